// What dump shows against what the library reads: the byte walk's values
// (Walk::reads, the values dump prints) must equal decode's, which come from the
// library's record classes, on every fixture, on every truncation of each kind's
// example, and on the examples damaged at every offset. And decode's values,
// written back by the library, must give what the library itself writes after
// reading the same content, so decode shows the whole of the record's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Base64Scan.h"
#include "Dump.h"
#include "Records.h"
#include "Walk.h"
#include "meridel/MeridelExtensionData.h"

namespace mdlcontent {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Drops white space at the end, such as a final newline or blank, so that it does not become part
// of the Base64 text. A text of nothing but white space becomes empty.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(MDL_CONTENT_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  const auto end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// The way back from bytes to content text, which lets the tests damage raw bytes and still hand
// the library the Base64 it expects.
std::string contentOf(const Bytes& bytes) {
  return MeridelExtensionData::Base64::encodeToString(bytes);
}

// The minimum matters: resize to a larger count would add zero bytes instead of leaving the data
// as it is.
Bytes truncated(Bytes bytes, std::size_t n) {
  bytes.resize(std::min(n, bytes.size()));
  return bytes;
}

// Stores v low byte first, so 0x80000000 becomes 00 00 00 80. Nothing is checked here: offset + 4
// must not exceed the size.
Bytes withU32At(Bytes bytes, std::size_t offset, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>(v >> (8 * k));
  return bytes;
}

Bytes withByteAt(Bytes bytes, std::size_t offset, std::uint8_t v) {
  bytes[offset] = v;
  return bytes;
}

// The library reads `content` into a record of `kind` and writes it back.
std::string libraryRewrite(const std::string& content, Kind kind) {
  using namespace MeridelExtensionData;
  switch (kind) {
    case Kind::NodeId: {
      MdlNodeIdExtensionData r;
      r.SetContent(content);
      return r.GetContent();
    }
    case Kind::SheetMetal: {
      MdlSheetMetalExtensionData r;
      r.SetContent(content);
      return r.GetContent();
    }
    case Kind::Asset: {
      MdlSelvaneExtensionData r;
      r.SetContent(content);
      return r.GetContent();
    }
    // The fields the reader made are not deleted by the record, so this case has to do it. The
    // content is taken first because the record still needs its fields while writing, and the
    // pointers are collected in a separate list before they are deleted.
    case Kind::Notification: {
      MdlNfyNotificationExtensionData r;
      r.SetContent(content);
      const std::string out = r.GetContent();
      NfyxFieldList all;
      r.GetAllNotificationFields(all, true, true);
      for (NfyxNotificationField* f : all) delete f;
      return out;
    }
  }
  return {};
}

// Sorting brings equal keys next to each other, so one pass over neighbours finds any duplicate.
// Records without an assets list have no keys to compare and give false.
bool hasEqualKeys(const Json& reads) {
  if (!reads.contains("assets")) return false;
  std::vector<std::string> keys;
  for (const Json& a : reads["assets"]) keys.push_back(a["key"].dump());
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

// Walks `content` as `kind` and holds the result against the library.
void expectAgreement(const std::string& content, Kind kind) {
  const Bytes bytes = libraryBytes(content);
  // The walk and the library start from the same bytes, and the kind is imposed by the caller, so
  // content of another kind is also compared.
  const Walk walk = walkContent(bytes, kind);
  const Json decoded = decodeRecord(content, bytes, kind, walk);
  // A fatal check leaves this function but not the caller's loop, so later cases still run. Both
  // values are printed because the trace names the input but not the difference.
  ASSERT_EQ(walk.reads, decoded) << "walk:    " << walk.reads.dump()
                                 << "\nlibrary: " << decoded.dump();
  if (hasEqualKeys(decoded)) return;  // such a table cannot be written
  Json rewritable = decoded;
  // The version that was read is replaced by 0 before encoding, so the comparison does not ask the
  // library's rewrite to keep a damaged or different version.
  rewritable["version"] = 0;
  EXPECT_EQ(encodeRecord(rewritable).content, libraryRewrite(content, kind));
}

// One example for each kind. The tests below find the kind by walking the content, so the list
// needs no kinds beside the names.
const char* const kExamples[] = {"node-id.txt", "sheet-metal.txt", "asset.txt", "notification.txt"};

TEST(DumpAgreesWithLibrary, OnEveryFixtureReadAsEveryKind) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MDL_CONTENT_FIXTURES)) {
    if (entry.path().extension() != ".txt") continue;
    ++seen;
    const std::string name = entry.path().filename().string();
    const std::string content = fixture(name);
    // Without a given kind the walk has to recognise it, which may fail; the check after the loop
    // therefore runs only if a kind was found.
    const Walk walk = walkContent(libraryBytes(content), std::nullopt);
    for (Kind kind : kAllKinds) {
      SCOPED_TRACE(name + " as " + kindName(kind));
      expectAgreement(content, kind);
    }
    if (walk.kind) {
      EXPECT_EQ(walk.reads["kind"], kindName(*walk.kind)) << name;
    }
  }
  // Guards against passing on an empty or wrong fixture directory, where the loop would check
  // nothing.
  EXPECT_GE(seen, 15);
}

TEST(DumpAgreesWithLibrary, OnEveryTruncationOfEachExample) {
  for (const char* name : kExamples) {
    const Bytes bytes = libraryBytes(fixture(name));
    // Taken from the whole example, because a short prefix may not hold enough to tell its kind.
    // The dereference requires that each example is recognised.
    const Kind kind = *walkContent(bytes, std::nullopt).kind;
    // Runs from no bytes at all to the complete example, both included.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(n) + " bytes");
      expectAgreement(contentOf(truncated(bytes, n)), kind);
    }
  }
}

TEST(DumpAgreesWithLibrary, OnEachExampleDamagedAtEveryOffset) {
  // Values at the edges of signed and unsigned reading: read as signed 32-bit numbers, the last
  // three are the largest, the smallest and -1. The small ones are plausible but wrong where a
  // count or length stands.
  const std::uint32_t words[] = {0, 1, 3, 1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  const std::uint8_t bytesTo[] = {0x00, 0x02, 0x07, 0xFF};
  for (const char* name : kExamples) {
    const Bytes bytes = libraryBytes(fixture(name));
    const Kind kind = *walkContent(bytes, std::nullopt).kind;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      for (std::uint8_t b : bytesTo) {
        SCOPED_TRACE(std::string(name) + ": byte " + std::to_string(at) + " set to " +
                     std::to_string(b));
        expectAgreement(contentOf(withByteAt(bytes, at, b)), kind);
      }
      // The last three offsets have no room for four bytes, so they get the single-byte damage
      // only.
      if (at + 4 > bytes.size()) continue;
      for (std::uint32_t w : words) {
        SCOPED_TRACE(std::string(name) + ": u32 at " + std::to_string(at) + " set to " +
                     std::to_string(w));
        expectAgreement(contentOf(withU32At(bytes, at, w)), kind);
      }
    }
  }
}

TEST(DumpAgreesWithLibrary, AssetsWithEqualKeysKeepTheirOwnValues) {
  // Two stored assets with the key "A1": the reader keeps both, each with its
  // own texts, and decode must show the second one's, not the first's again.
  Bytes bytes = libraryBytes(fixture("asset.txt"));
  // Tied to the layout of asset.txt; the next check stops the test if no length of 9 begins here
  // any more.
  const std::size_t secondKey = 104;  // assets[1].key length
  ASSERT_EQ(bytes[secondKey], 9);
  // Length and characters must change together: the length goes from 9 to 2, the nine old
  // characters are erased and two are inserted. The content becomes 7 bytes shorter and everything
  // after the key still lines up.
  bytes = withU32At(bytes, secondKey, 2);
  bytes.erase(bytes.begin() + secondKey + 4, bytes.begin() + secondKey + 4 + 9);
  bytes.insert(bytes.begin() + secondKey + 4, {'A', '1'});
  const std::string content = contentOf(bytes);
  // With equal keys this checks the walk against decode and then returns before the rewrite, since
  // such a table cannot be written.
  expectAgreement(content, Kind::Asset);
  const Walk walk = walkContent(bytes, std::nullopt);
  const Json decoded = decodeRecord(content, bytes, Kind::Asset, walk);
  ASSERT_EQ(decoded["assets"].size(), 2u);
  EXPECT_EQ(decoded["assets"][1]["key"], "A1");
  EXPECT_EQ(decoded["assets"][1]["firstText"], "Bracket \u00D812");
}

TEST(DumpAgreesWithLibrary, RowsMarkTheEndOfTheDataOnceAndUnreadBytes) {
  const Bytes bytes = libraryBytes(fixture("node-id.txt"));
  const Walk cut = walkContent(truncated(bytes, 58), std::nullopt);
  int markers = 0;
  // Adds up the flags, so a marker repeated for each field past the cut would give more than 1.
  for (const Row& row : cut.rows) markers += row.marker;
  EXPECT_EQ(markers, 1);
  Bytes longer = bytes;
  longer.push_back(0xAB);
  const Walk extra = walkContent(longer, std::nullopt);
  // The added byte sits right after the original data, so its offset is the original size.
  EXPECT_EQ(extra.unreadOffset, bytes.size());
  EXPECT_EQ(extra.rows.back().field, "(unread)");
}

// --- The Base64 account against the library's decoder ---

struct Base64Case {
  const char* name;
  std::string text;
  bool failed;
  // Compared only in rows that fail.
  std::size_t badOffset;
  std::size_t lineBreaks;
  std::size_t zeroPads;
  std::size_t ignored;
  std::size_t dropped;
};

TEST(Base64Scan, ReplaysTheLibrarysDecoder) {
  // Worked counts: the text with breaks holds \r, \n, \n and \r, so 4. In "QUI=QUJD!!" decoding
  // ends after the first four characters, which leaves 6 ignored, and the '!' after that point is
  // no failure. "QUJDQU" ends with 2 values that do not fill a group.
  const Base64Case cases[] = {
      {"clean", "QUJD", false, 0, 0, 0, 0, 0},
      {"empty", "", false, 0, 0, 0, 0, 0},
      {"padded", "QUI=", false, 0, 0, 0, 0, 0},
      {"two pads", "QQ==", false, 0, 0, 0, 0, 0},
      {"three pads give three bytes", "Q===", false, 0, 0, 0, 0, 0},
      {"line breaks anywhere", "QU\r\nJD\nQUJD\r", false, 0, 4, 0, 0, 0},
      {"= mid-group is zero", "Q=JD", false, 0, 0, 1, 0, 0},
      {"stops after padded group", "QUI=QUJD!!", false, 0, 0, 0, 6, 0},
      {"incomplete tail dropped", "QUJDQU", false, 0, 0, 0, 0, 2},
      {"blank fails", "QUJD QUJD", true, 4, 0, 0, 0, 0},
      {"NUL fails", std::string("QU\0D", 4), true, 2, 0, 0, 0, 0},
      {"high byte fails", "QUJD\xC3\xA9", true, 4, 0, 0, 0, 0},
      {"dash fails", "QU-D", true, 2, 0, 0, 0, 0},
  };
  for (const Base64Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Base64Scan scan = scanBase64(c.text);
    // Checked in failing rows too, so both decoders must also agree on what they return after a
    // bad character.
    EXPECT_EQ(scan.bytes, libraryBytes(c.text));
    EXPECT_EQ(scan.failed, c.failed);
    if (c.failed) {
      EXPECT_EQ(scan.badOffset, c.badOffset);
    }
    EXPECT_EQ(scan.lineBreaksSkipped, c.lineBreaks);
    EXPECT_EQ(scan.zeroPadOffsets.size(), c.zeroPads);
    EXPECT_EQ(scan.ignoredChars, c.ignored);
    EXPECT_EQ(scan.droppedValues, c.dropped);
  }
}

TEST(Base64Scan, AgreesWithTheLibraryOnEveryShortText) {
  // Every text of up to five characters over an alphabet that reaches each rule.
  const std::string alphabet = "A/=\n*";
  std::vector<std::string> texts = {""};
  for (int len = 1; len <= 5; ++len) {
    std::vector<std::string> longer;
    for (const std::string& t : texts) {
      // Extends only the texts of the previous length; otherwise shorter ones would be extended
      // again and repeated. The sum is 1 + 5 + 25 + 125 + 625 + 3125 = 3906 texts.
      if (t.size() != static_cast<std::size_t>(len - 1)) continue;
      for (char c : alphabet) longer.push_back(t + c);
    }
    // Added after the inner loop, because growing texts while iterating over it would invalidate
    // the iterators.
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const std::string& t : texts) {
    // Printed as JSON so that a newline in the text shows as an escape.
    EXPECT_EQ(scanBase64(t).bytes, libraryBytes(t)) << "text: " << Json(t).dump();
  }
}

}  // namespace
}  // namespace mdlcontent
