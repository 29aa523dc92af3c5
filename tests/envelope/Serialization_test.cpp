// The serialization envelope: the record header that GetContent writes (the
// most-derived class's qualified name and version()), and what SetContent hands
// to deserialize for good, short, damaged and foreign content.
#include "meridel/envelope/Serialization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "meridel/envelope/Base64.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"
#include "tests/support/ContentBytes.h"

// Classes derived here write their own names: they live in a named namespace
// (an anonymous one would show in the name).
namespace MeridelEnvelopeTest {

using MeridelExtensionData::DataStream;
using MeridelTest::Bytes;

// Writes `payload` after the header and records what its deserialize saw.
class ProbeRecord : public MeridelExtensionData::Serialization {
 public:
  Bytes payload;
  int formatVersion = 0;

  int deserializeCalls = 0;
  std::uint64_t cursorSeen = 0;  // where the payload starts
  std::uint64_t sizeSeen = 0;    // bytes decoded
  Bytes remainingSeen;           // the bytes from the cursor to the end

 private:
  void serialize(DataStream& stream) override {
    stream.ioStream.write(payload.data(), payload.size());
  }
  void deserialize(DataStream& stream) override {
    const auto& io = stream.ioStream;
    ++deserializeCalls;
    cursorSeen = io.position();
    sizeSeen = io.size();
    remainingSeen.assign(io.data() + io.position(), io.data() + io.size());
  }
  int version() const override { return formatVersion; }
};

class ProbeChild : public ProbeRecord {};

namespace inner {
class NestedRecord : public ProbeRecord {};
}  // namespace inner

template <int N>
class Tagged : public ProbeRecord {};

class FlagRecord : public MeridelExtensionData::MdlSheetMetalExtensionData {
 public:
  using MdlSheetMetalExtensionData::MdlSheetMetalExtensionData;
};

}  // namespace MeridelEnvelopeTest

namespace {

using MeridelEnvelopeTest::ProbeRecord;
using MeridelExtensionData::MdlSheetMetalExtensionData;
using MeridelExtensionData::Serialization;
using MeridelTest::Bytes;
using MeridelTest::ByteWriter;
using MeridelTest::hex;

const char kSheetMetalName[] = "MeridelExtensionData::MdlSheetMetalExtensionData";
const char kWorkedExample[] =
    "MAAAAE1lcmlkZWxFeHRlbnNpb25EYXRhOjpNZGxTaGVldE1ldGFsRXh0ZW5zaW9uRGF0YQAAAAAB";

std::string encode(const Bytes& bytes) {
  return MeridelExtensionData::Base64::encodeToString(bytes);
}

// A record header with any version, followed by `payload`.
Bytes headerThen(const std::string& name, std::int32_t version, const Bytes& payload = {}) {
  return ByteWriter().narrow(name).i32(version).raw(payload).bytes();
}

// Puts `version` into the record's contentVersion through a content string.
void loadVersion(Serialization& record, std::int32_t version) {
  record.SetContent(encode(headerThen("Any", version)));
  ASSERT_EQ(record.contentVersion, version);
}

// ---------------------------------------------------------------------------
// GetContent

TEST(Serialization, GetContentSheetMetalWorkedExample) {
  const std::string content = MdlSheetMetalExtensionData(true).GetContent();
  EXPECT_EQ(content, kWorkedExample);
  EXPECT_EQ(content.size(), 76u);
  const Bytes bytes = MeridelTest::decodeContent(content);
  EXPECT_EQ(bytes.size(), 57u);
  EXPECT_EQ(hex(bytes), hex(headerThen(kSheetMetalName, 0, {0x01})));

  std::string falseContent = kWorkedExample;
  falseContent.back() = 'A';
  EXPECT_EQ(MdlSheetMetalExtensionData(false).GetContent(), falseContent);

  MdlSheetMetalExtensionData back(false);
  back.contentVersion = 5;
  back.SetContent(kWorkedExample);
  EXPECT_TRUE(back.IsSheetMetal());
  EXPECT_EQ(back.contentVersion, 0);
}

TEST(Serialization, GetContentEachRecordClassWritesItsQualifiedName) {
  struct Row {
    std::string name;
    std::string firstFour;
    std::string content;
  };
  const std::vector<Row> rows = {
      {"MeridelExtensionData::MdlNodeIdExtensionData", "2C 00 00 00",
       MeridelExtensionData::MdlNodeIdExtensionData().GetContent()},
      {"MeridelExtensionData::MdlSelvaneExtensionData", "2D 00 00 00",
       MeridelExtensionData::MdlSelvaneExtensionData().GetContent()},
      {kSheetMetalName, "30 00 00 00", MdlSheetMetalExtensionData(false).GetContent()},
      {"MeridelExtensionData::MdlNfyNotificationExtensionData", "35 00 00 00",
       MeridelExtensionData::MdlNfyNotificationExtensionData().GetContent()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes bytes = MeridelTest::decodeContent(row.content);
    EXPECT_EQ(hex(MeridelTest::truncated(bytes, 4)), row.firstFour);
    EXPECT_EQ(hex(MeridelTest::splitContent(row.content).header),
              hex(MeridelTest::recordHeader(row.name)));
    // One line of standard Base64: its length follows from the byte count.
    EXPECT_EQ(row.content.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(row.content.find_first_of("\r\n"), std::string::npos);
  }
}

TEST(Serialization, GetContentDerivedClassesWriteTheirOwnQualifiedName) {
  MeridelEnvelopeTest::ProbeRecord probe;
  MeridelEnvelopeTest::ProbeChild child;
  MeridelEnvelopeTest::inner::NestedRecord nested;
  MeridelEnvelopeTest::Tagged<7> tagged;
  MeridelEnvelopeTest::FlagRecord flag(true);
  struct Row {
    std::string name;
    const Serialization* record;  // the name comes from the object, not the pointer
    Bytes payload;
  };
  const std::vector<Row> rows = {
      {"MeridelEnvelopeTest::ProbeRecord", &probe, {}},
      {"MeridelEnvelopeTest::ProbeChild", &child, {}},
      {"MeridelEnvelopeTest::inner::NestedRecord", &nested, {}},
      {"MeridelEnvelopeTest::Tagged<7>", &tagged, {}},
      {"MeridelEnvelopeTest::FlagRecord", &flag, {0x01}},
  };
  // Twice round, so that a name computed once is still given to its own class.
  for (int round = 0; round < 2; ++round) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name + ", round " + std::to_string(round));
      EXPECT_EQ(hex(MeridelTest::decodeContent(row.record->GetContent())),
                hex(headerThen(row.name, 0, row.payload)));
    }
  }
}

TEST(Serialization, GetContentHeaderNameIsTheSameFromManyThreads) {
  // A class that nothing else names, so that the threads race for its name.
  constexpr int kThreads = 8;
  std::vector<std::string> contents(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&contents, t] {
      MeridelEnvelopeTest::Tagged<123> record;
      for (int i = 0; i < 20; ++i) contents[static_cast<std::size_t>(t)] = record.GetContent();
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string expected = encode(headerThen("MeridelEnvelopeTest::Tagged<123>", 0));
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(contents[static_cast<std::size_t>(t)], expected);
  }
}

// The header carries version(), never the loaded contentVersion.
TEST(Serialization, GetContentWritesVersionNotContentVersion) {
  for (int formatVersion : {0, 3, -2, 0x7FFFFFFF}) {
    SCOPED_TRACE(formatVersion);
    ProbeRecord probe;
    probe.formatVersion = formatVersion;
    probe.payload = {0xC1, 0xC2};
    loadVersion(probe, 99);
    EXPECT_EQ(hex(MeridelTest::decodeContent(probe.GetContent())),
              hex(headerThen("MeridelEnvelopeTest::ProbeRecord", formatVersion, {0xC1, 0xC2})));
    EXPECT_EQ(probe.contentVersion, 99);
  }

  MdlSheetMetalExtensionData record(false);
  record.SetContent(encode(headerThen(kSheetMetalName, 7, {0x01})));
  EXPECT_EQ(record.contentVersion, 7);
  EXPECT_TRUE(record.IsSheetMetal());
  EXPECT_EQ(record.GetContent(), kWorkedExample);
  EXPECT_EQ(record.contentVersion, 7);
}

TEST(Serialization, GetContentTwiceOnAnUnchangedRecordIsIdentical) {
  ProbeRecord probe;
  probe.payload = {1, 2, 3, 4, 5};
  const std::string first = probe.GetContent();
  EXPECT_EQ(probe.GetContent(), first);
  EXPECT_EQ(probe.deserializeCalls, 0);

  MdlSheetMetalExtensionData record(true);
  EXPECT_EQ(record.GetContent(), record.GetContent());
}

// ---------------------------------------------------------------------------
// contentVersion

TEST(Serialization, ContentVersionIsStoredFromTheHeaderAndCopied) {
  for (std::int32_t v : {0, 7, -1, std::int32_t{-2147483647 - 1}, 2147483647}) {
    SCOPED_TRACE(v);
    ProbeRecord probe;
    EXPECT_EQ(probe.contentVersion, 0);
    probe.SetContent(encode(headerThen("Whatever", v, {0xAB})));
    EXPECT_EQ(probe.contentVersion, v);
    EXPECT_EQ(hex(probe.remainingSeen), "AB");
  }
}

TEST(Serialization, CopyAndAssignmentCopyContentVersion) {
  ProbeRecord source;
  loadVersion(source, 7);
  const ProbeRecord copy(source);
  EXPECT_EQ(copy.contentVersion, 7);
  ProbeRecord assigned;
  loadVersion(assigned, 3);
  assigned = source;
  EXPECT_EQ(assigned.contentVersion, 7);

  // Through the record classes' own copies as well.
  MdlSheetMetalExtensionData record(false);
  record.SetContent(encode(headerThen(kSheetMetalName, 7, {0x01})));
  const MdlSheetMetalExtensionData recordCopy(record);
  EXPECT_EQ(recordCopy.contentVersion, 7);
  EXPECT_TRUE(recordCopy.IsSheetMetal());
  MdlSheetMetalExtensionData recordAssigned(false);
  recordAssigned = record;
  EXPECT_EQ(recordAssigned.contentVersion, 7);
  EXPECT_TRUE(recordAssigned.IsSheetMetal());

  // Base-class assignment copies the version alone.
  Serialization& base = assigned;
  loadVersion(base, 11);
  static_cast<Serialization&>(source) = base;
  EXPECT_EQ(source.contentVersion, 11);
}

// ---------------------------------------------------------------------------
// SetContent

TEST(Serialization, SetContentPayloadFollowsTheHeaderWhateverItsName) {
  // The sheet-metal content read by another class: the name is not compared.
  ProbeRecord probe;
  probe.SetContent(kWorkedExample);
  EXPECT_EQ(probe.deserializeCalls, 1);
  EXPECT_EQ(probe.cursorSeen, 56u);
  EXPECT_EQ(probe.sizeSeen, 57u);
  EXPECT_EQ(hex(probe.remainingSeen), "01");
  EXPECT_EQ(probe.contentVersion, 0);

  // And a probe's content read by the sheet-metal record.
  ProbeRecord writer;
  writer.payload = {0x01, 0x00, 0x00};
  MdlSheetMetalExtensionData record(false);
  record.SetContent(writer.GetContent());
  EXPECT_TRUE(record.IsSheetMetal());
}

TEST(Serialization, SetContentEmptyContentRunsDeserializeOnAnEmptyStream) {
  ProbeRecord probe;
  loadVersion(probe, 9);
  probe.deserializeCalls = 0;
  probe.SetContent("");
  EXPECT_EQ(probe.deserializeCalls, 1);
  EXPECT_EQ(probe.sizeSeen, 0u);
  EXPECT_EQ(probe.cursorSeen, 0u);
  EXPECT_EQ(probe.contentVersion, 9);
}

// A character outside the alphabet, other than CR and LF, met before any pad
// character: the content reads as empty, wherever the character stands.
TEST(Serialization, SetContentInvalidCharacterReadsAsEmptyContent) {
  const std::vector<std::pair<const char*, char>> characters = {
      {"blank", ' '}, {"tab", '\t'}, {"minus", '-'},      {"underscore", '_'},
      {"dot", '.'},   {"NUL", '\0'}, {"byte 80", '\x80'}, {"byte FF", '\xFF'},
      {"VT", '\v'},   {"FF", '\f'},  {"star", '*'},       {"quote", '"'},
  };
  const std::string valid = kWorkedExample;
  for (const auto& [name, c] : characters) {
    for (std::size_t at :
         {std::size_t{0}, std::size_t{1}, std::size_t{37}, valid.size() - 1, valid.size()}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(at));
      std::string content = valid;
      content.insert(at, 1, c);
      ProbeRecord probe;
      loadVersion(probe, 9);
      probe.deserializeCalls = 0;
      probe.SetContent(content);
      EXPECT_EQ(probe.deserializeCalls, 1);
      EXPECT_EQ(probe.sizeSeen, 0u);
      EXPECT_EQ(probe.contentVersion, 9);

      MdlSheetMetalExtensionData record(true);
      record.SetContent(content);
      EXPECT_TRUE(record.IsSheetMetal());
    }
  }
}

// CR and LF are skipped anywhere: every position, singly and in runs.
TEST(Serialization, SetContentLineBreaksAnywhereGiveTheSameRecord) {
  // A payload whose length needs padding, so that breaks also fall between
  // and after the pad characters.
  const Bytes bytes = headerThen("MeridelEnvelopeTest::ProbeRecord", 7, {0xC1, 0xC2, 0xC3});
  const std::string content = encode(bytes);
  ASSERT_EQ(content.substr(content.size() - 2), "==");
  const std::vector<std::pair<const char*, const char*>> breaks = {
      {"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}, {"CR LF CR LF LF", "\r\n\r\n\n"}};
  for (const auto& [breakName, breakText] : breaks) {
    for (std::size_t at = 0; at <= content.size(); ++at) {
      SCOPED_TRACE(std::string(breakName) + " at " + std::to_string(at));
      std::string broken = content;
      broken.insert(at, breakText);
      ProbeRecord probe;
      probe.SetContent(broken);
      EXPECT_EQ(probe.contentVersion, 7);
      EXPECT_EQ(probe.sizeSeen, bytes.size());
      EXPECT_EQ(hex(probe.remainingSeen), "C1 C2 C3");
    }
  }
  // A break after every character of the sheet-metal example.
  std::string spread;
  for (char c : std::string(kWorkedExample)) {
    spread += c;
    spread += "\r\n";
  }
  MdlSheetMetalExtensionData record(false);
  record.SetContent(spread);
  EXPECT_TRUE(record.IsSheetMetal());
  EXPECT_EQ(record.contentVersion, 0);
}

// The two bytes 2A 00: a name length of 42 with nothing behind it.
TEST(Serialization, SetContentTwoByteHeaderGivesNameLengthAndNothingElse) {
  ProbeRecord probe;
  loadVersion(probe, 9);
  probe.SetContent(encode({0x2A, 0x00}));
  EXPECT_EQ(probe.sizeSeen, 2u);
  EXPECT_EQ(probe.cursorSeen, 2u);
  EXPECT_EQ(probe.contentVersion, 9);
  // Text after the pad characters is not examined, even when invalid.
  probe.SetContent(encode({0x2A, 0x00}) + " not base64 ");
  EXPECT_EQ(probe.sizeSeen, 2u);
  EXPECT_EQ(probe.cursorSeen, 2u);
  EXPECT_EQ(probe.contentVersion, 9);
}

// Every truncation of a header with a 5-byte name, version 0A0B0C0D and two
// payload bytes, loaded into a record whose contentVersion is 71727374: the
// name takes what it finds, and a version cut short replaces only its
// low-order bytes.
TEST(Serialization, SetContentEveryTruncationOfTheHeader) {
  const std::int32_t kOld = 0x71727374;
  const std::uint32_t kNew = 0x0A0B0C0D;
  const Bytes full = headerThen("ABCDE", static_cast<std::int32_t>(kNew), {0xC1, 0xC2});
  ASSERT_EQ(full.size(), 15u);
  const std::uint64_t kVersionAt = 9;
  const std::uint64_t kPayloadAt = 13;
  for (std::uint64_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE("cut to " + std::to_string(n));
    ProbeRecord probe;
    loadVersion(probe, kOld);
    probe.deserializeCalls = 0;
    probe.SetContent(encode(MeridelTest::truncated(full, n)));
    const std::uint64_t versionBytes = n <= kVersionAt      ? 0
                                       : n - kVersionAt > 4 ? 4
                                                            : n - kVersionAt;
    const std::uint32_t mask =
        versionBytes == 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (8 * versionBytes)) - 1;
    const auto expectedVersion =
        static_cast<std::int32_t>((static_cast<std::uint32_t>(kOld) & ~mask) | (kNew & mask));
    EXPECT_EQ(probe.contentVersion, expectedVersion);
    EXPECT_EQ(probe.deserializeCalls, 1);
    EXPECT_EQ(probe.cursorSeen, n < kPayloadAt ? n : kPayloadAt);
    EXPECT_EQ(probe.sizeSeen, n);
    EXPECT_EQ(hex(probe.remainingSeen),
              hex(n <= kPayloadAt ? Bytes{} : Bytes(full.begin() + kPayloadAt, full.begin() + n)));
  }
}

// The name length decides where the version is looked for; a length beyond
// the data consumes it all.
TEST(Serialization, SetContentNameLengthDecidesWhereTheVersionStands) {
  const Bytes full = headerThen("ABCDE", 0x0A0B0C0D, {0xC1, 0xC2});
  struct Row {
    const char* name;
    std::uint32_t nameLength;
    std::int32_t version;
    std::uint64_t cursor;
  };
  const std::vector<Row> rows = {
      {"the right length", 5, 0x0A0B0C0D, 13},
      {"zero: the name bytes are the version", 0, 0x44434241, 8},
      {"one longer", 6, static_cast<std::int32_t>(0xC10A0B0C), 14},
      {"up to the last four bytes", 7, static_cast<std::int32_t>(0xC2C10A0B), 15},
      {"leaving three bytes for the version", 8, 0x71C2C10A, 15},
      {"exactly the rest of the data", 11, 0x71727374, 15},
      {"beyond the data", 100, 0x71727374, 15},
      {"largest", 0xFFFFFFFFu, 0x71727374, 15},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProbeRecord probe;
    loadVersion(probe, 0x71727374);
    probe.SetContent(encode(MeridelTest::withU32(full, 0, row.nameLength)));
    EXPECT_EQ(probe.contentVersion, row.version);
    EXPECT_EQ(probe.cursorSeen, row.cursor);
  }
}

TEST(Serialization, SetContentBytesAfterThePayloadAreIgnored) {
  MdlSheetMetalExtensionData record(false);
  record.SetContent(encode(headerThen(kSheetMetalName, 0, {0x01, 0x00, 0xFF, 0x7F})));
  EXPECT_TRUE(record.IsSheetMetal());
  EXPECT_EQ(record.GetContent(), kWorkedExample);
}

}  // namespace
