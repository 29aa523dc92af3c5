// Writes the seed corpora (corpus/<target>/) and dictionaries (dict/<target>.dict)
// of the fuzz targets from records built with the library itself:
//   meridel_fuzz_seeds <fuzz folder>
// The output is committed; rerun after a change of the content format.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordDriver.h"
#include "meridel/MeridelExtensionData.h"
#include "meridel/envelope/Base64Kernels.h"
#include "tests/support/Base64Reference.h"

namespace fs = std::filesystem;
using MeridelExtensionData::Base64::encodeToString;
using MeridelExtensionData::Fuzz::appendU32;
using MeridelExtensionData::Fuzz::recordHeader;
namespace rd = MeridelExtensionData::Fuzz::record_detail;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Collects the corpus and dictionary of one fuzz target. Seeds go to disk as soon as they are
// added, while tokens wait in dict_ until the destructor writes them, so a dictionary exists only
// once its Target has gone out of scope. That is why main gives each target a block of its own.
class Target {
 public:
  Target(const fs::path& root, std::string name) : root_(root), name_(std::move(name)) {
    fs::create_directories(root_ / "corpus" / name_);
    fs::create_directories(root_ / "dict");
  }
  ~Target() {
    std::ofstream dict(root_ / "dict" / (name_ + ".dict"), std::ios::binary);
    dict << "# Tokens of the " << name_ << " fuzz target (written by meridel_fuzz_seeds).\n";
    for (const auto& entry : dict_) dict << entry << "\n";
  }

  // Binary mode keeps line-end translation on Windows from altering the bytes. A label is the file
  // name, so using one twice in a target replaces the earlier seed.
  void seed(const std::string& label, const Bytes& bytes) {
    std::ofstream out(root_ / "corpus" / name_ / label, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // A record-target seed: mode byte, then the content (see RecordDriver.h).
  void content(const std::string& label, const std::string& text) {
    // Byte 0 selects mode 0 (0 % 3) and a fresh record ((0 / 3) % 2 == 0), so the text reaches
    // SetContent as it stands.
    Bytes b{0};
    b.insert(b.end(), text.begin(), text.end());
    seed(label, b);
  }
  void payload(const std::string& label, const Bytes& payload) {
    // Byte 2 selects mode 2 with a fresh record: the driver puts the header in front and does the
    // Base64 encoding, so the payload here must contain neither.
    Bytes b{2};
    b.insert(b.end(), payload.begin(), payload.end());
    seed(label, b);
  }

  // Formats one entry in libFuzzer's dictionary syntax, name="value". Quotes, backslashes and
  // bytes outside printable ASCII become \xNN: the bytes 0xFF 'A' give \xFFA, where exactly two
  // hex digits belong to the escape.
  void token(const std::string& label, const Bytes& value) {
    std::string line = label + "=\"";
    for (const std::uint8_t c : value) {
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        line += static_cast<char>(c);
      } else {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\x%02X", c);
        line += esc;
      }
    }
    dict_.push_back(line + "\"");
  }
  void token(const std::string& label, const std::string& value) { token(label, bytesOf(value)); }

 private:
  fs::path root_;
  std::string name_;
  std::vector<std::string> dict_;
};

// Tokens every record target shares: counts, Base64 of the usual prefixes.
void commonRecordTokens(Target& t, const char* headerName) {
  const Bytes header = recordHeader(headerName);
  t.token("header_name", std::string(headerName));
  t.token("header", header);
  // Base64 of the header's first 3k bytes: a prefix every content string has.
  t.token("header_b64", encodeToString(Bytes(header.begin(), header.begin() + 48)));
  // Rounding down to a multiple of 3 avoids padding here too; a header of 50 bytes would
  // contribute its first 48.
  t.token("header_full_b64",
          encodeToString(Bytes(header.begin(), header.begin() + header.size() / 3 * 3)));
  // The two zero bytes bring the four-byte count up to 6 bytes, which encode without padding as
  // "/////wAA".
  t.token("count_max_b64", encodeToString({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
  t.token("count_int_max_b64", encodeToString({0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00}));
  t.token("zero_b64", std::string("AAAA"));
  // Raw bytes suit modes 1 and 2, where the driver encodes the input itself; the Base64 forms
  // above suit mode 0. Counts are little-endian, so FF FF FF 7F is 0x7FFFFFFF.
  t.token("count_max", Bytes{0xFF, 0xFF, 0xFF, 0xFF});
  t.token("count_int_max", Bytes{0xFF, 0xFF, 0xFF, 0x7F});
  t.token("count_zero", Bytes{0x00, 0x00, 0x00, 0x00});
  t.token("count_one", Bytes{0x01, 0x00, 0x00, 0x00});
  t.token("pad1", std::string("="));
  t.token("pad2", std::string("=="));
  t.token("crlf", std::string("\r\n"));
  t.token("type_node_id", std::string(MeridelExtensionData::kTypeIdNodeId.Value()));
  t.token("type_selvane", std::string(MeridelExtensionData::kTypeIdSelvane.Value()));
  t.token("type_sheet_metal", std::string(MeridelExtensionData::kTypeIdSheetMetal.Value()));
  t.token("type_notification", std::string(MeridelExtensionData::kTypeIdNfyNotification.Value()));
}

// Seeds shared by the record targets: the record's text, cut short at a few
// lengths, and with its name length damaged.
template <typename Record>
void recordSeeds(Target& t, const std::string& label, const Record& record) {
  const std::string text = record.GetContent();
  t.content(label, text);
  auto bytes = MeridelExtensionData::Base64Reference::referenceDecode(text);
  if (!bytes) return;
  // The first cut falls inside the four-byte name length, the last drops only the final byte. For
  // an empty result size() - 1 wraps to the largest size_t, and the check below skips it.
  for (const std::size_t cut : {std::size_t{3}, bytes->size() / 2, bytes->size() - 1}) {
    if (cut >= bytes->size()) continue;
    // The shortened bytes are encoded afresh, so the text stays well-formed Base64 and only the
    // record inside it is incomplete.
    t.content(label + "-cut" + std::to_string(cut),
              encodeToString(Bytes(bytes->begin(), bytes->begin() + cut)));
  }
  Bytes longName = *bytes;
  longName[0] = longName[1] = longName[2] = longName[3] = 0xFF;
  t.content(label + "-name-length-max", encodeToString(longName));
}

QelWString wide(const wchar_t* text) { return QelWString(text); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <fuzz folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  using namespace MeridelExtensionData;

  {
    Target t(root, "record_node_id");
    commonRecordTokens(t, rd::NodeIdKind::kName);
    recordSeeds(t, "default", MdlNodeIdExtensionData());
    MdlNodeIdExtensionData r;
    r.SetNodeId(7);
    r.SetParticipantId(258);
    r.SetParticipantGUID(rd::guidOf(5));
    recordSeeds(t, "filled", r);
    t.content("empty", "");
    t.content("not-base64", "not base64!");
  }
  {
    Target t(root, "record_sheet_metal");
    commonRecordTokens(t, rd::SheetMetalKind::kName);
    recordSeeds(t, "false", MdlSheetMetalExtensionData(false));
    recordSeeds(t, "true", MdlSheetMetalExtensionData(true));
    // A flag byte that is neither 0 nor 1.
    t.payload("flag-7f", {0x7F});
    t.content("empty", "");
  }
  {
    Target t(root, "record_selvane");
    commonRecordTokens(t, rd::SelvaneKind::kName);
    recordSeeds(t, "empty-record", MdlSelvaneExtensionData());
    auto filled = rd::SelvaneKind::filled();
    recordSeeds(t, "filled", *filled);
    MdlSelvaneExtensionData many;
    many.AddSelvaneBlob(Bytes(300, 0xAB));
    for (int i = 0; i < 12; ++i) {
      const std::string key = "key" + std::to_string(i);
      // U+D7FF is the last code point before the surrogate range.
      many.AddSelvaneAsset(key.c_str(), wide(L"a"), wide(L"bc"), rd::guidOf(i), wide(L"\xD7FF"));
    }
    recordSeeds(t, "many", many);
    Bytes p;
    appendU32(p, 0xFFFFFFFFu);  // blob length larger than the data
    p.push_back(1);
    t.payload("blob-count-max", p);
    p.clear();
    // An empty blob, so that the next four bytes are taken as the asset count.
    appendU32(p, 0);
    appendU32(p, 0x7FFFFFFFu);  // asset count larger than the data
    appendU32(p, 0xFFFFFFFFu);  // key length larger than the data
    t.payload("asset-count-max", p);
    // Little-endian 0x80000000, the smallest value of a signed 32-bit count.
    t.token("asset_count_negative", Bytes{0x00, 0x00, 0x00, 0x80});
  }
  {
    Target t(root, "record_notification");
    commonRecordTokens(t, rd::NotificationKind::kName);
    recordSeeds(t, "empty-record", MdlNfyNotificationExtensionData());
    {
      // filled() allocates its fields with new and the record does not free them; Held deletes
      // them at the end of this block.
      rd::Held<rd::NotificationKind> filled(rd::NotificationKind::filled());
      recordSeeds(t, "filled", *filled);
    }
    Bytes p;
    appendU32(p, 0xFFFFFFFFu);  // general list count larger than the data
    // The first list entry: field id 1, then type byte 1, in the same order as the entry tokens
    // below.
    appendU32(p, 1);
    p.push_back(1);
    appendU32(p, 0xFFFFFFFFu);  // string count larger than the data
    t.payload("list-count-max", p);
    // The loop runs one id past the last field. That id has no field info to look up, so Get is
    // not called for it and a fixed type byte is used.
    for (std::uint32_t id = 0; id < NfyxFieldInfo::GetFieldsCount() + 1; ++id) {
      const std::uint8_t type =
          id < NfyxFieldInfo::GetFieldsCount()
              ? static_cast<std::uint8_t>(
                    NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(id))->ValueType())
              : 9;
      Bytes entry;
      appendU32(entry, id);
      entry.push_back(type);
      t.token("entry_" + std::to_string(id), entry);
    }
  }
  {
    Target t(root, "base64");
    t.seed("empty", {});
    // One, two and three bytes give texts with two, one and no pad characters.
    for (const auto& bytes : {Bytes{0}, Bytes{0xFF, 0xFE}, Bytes{1, 2, 3}}) {
      t.seed("text-" + std::to_string(bytes.size()), bytesOf(encodeToString(bytes)));
    }
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    const std::string text = encodeToString(all);
    t.seed("all-bytes", bytesOf(text));
    std::string lines;
    // 76 is a multiple of 4, so each break falls on a group boundary, where the decoder can return
    // to its fast kernel. The 344 characters make four full lines and one of 40, which also ends
    // in CR LF.
    for (std::size_t i = 0; i < text.size(); i += 76) lines += text.substr(i, 76) + "\r\n";
    t.seed("all-bytes-lines", bytesOf(lines));
    t.seed("content", bytesOf(MdlSheetMetalExtensionData(true).GetContent()));
    // Decodes to "A" alone: nothing after a padded group is looked at.
    t.seed("pad-then-more", bytesOf("QQ==QUJD"));
    // The padded-group shortcut declines this because its second character is a pad. The state
    // machine then emits 0x40 0x00 0x00 and stops.
    t.seed("pad-three", bytesOf("Q==="));
    // The blank is not skipped as CR and LF are: it fails the whole decode, which returns 0
    // although the first group was already written.
    t.seed("bad-byte", bytesOf("QUJD QUJD"));
    // Decodes to "ABC"; the two characters left over do not fill a group and are dropped.
    t.seed("short-group", bytesOf("QUJDQU"));
    t.token("pad1", std::string("="));
    t.token("pad2", std::string("=="));
    t.token("pad3", std::string("==="));
    t.token("cr", std::string("\r"));
    t.token("lf", std::string("\n"));
    t.token("crlf", std::string("\r\n"));
    t.token("group", std::string("QUJD"));
    t.token("blank", std::string(" "));
    t.token("high", Bytes{0x80});
    t.token("nul", Bytes{0x00});
    t.token("alphabet", std::string(Base64::detail::kAlphabet));
    t.token("header_b64", std::string("MAAAAE1lcmlkZWxFeHRlbnNpb25EYXRh"));
  }
  {
    Target t(root, "iostream");
    // op codes (see IOStreamDriver.h): write, seeks, reads, Base64.
    t.seed("write-read",
           {0, 8, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 3, 2, 0, 0, 0, 1, 16, 0, 0x55});
    t.seed("seek-write-grow", {5, 2, 0, 1, 1, 12, 0, 12, 15});
    t.seed("seek-extremes", {3, 1, 0, 0, 4, 1, 1, 1, 5, 1, 0, 2, 6, 1, 1, 0, 5, 1, 1, 1});
    t.seed("base64", {13, 8, 'Q', 'U', 'J', 'D', 'R', 'A', '=', '=', 1, 4, 0, 0, 12, 14});
    t.seed("bounded", {0,    5,    0,    1,    2,    3,    4,    5,    3, 2, 0,  0, 0, 11, 0x81,
                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 4, 10, 0, 3, 0});
    // Eight-byte values in little-endian order, so the sign bit is in the last byte; in one_mib,
    // 0x10 in the third byte is 0x100000, or 1048576.
    t.token("i64_min", Bytes{0, 0, 0, 0, 0, 0, 0, 0x80});
    t.token("i64_max", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    t.token("minus_one", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    t.token("one_mib", Bytes{0, 0, 0x10, 0, 0, 0, 0, 0});
    t.token("u32_max", Bytes{0xFF, 0xFF, 0xFF, 0xFF});
  }
  return 0;
}
