// The checking read's reporter (see inspect/internal/ReportWriter.h): every
// note's English, and the report's notes, tallies, field spans and lists as
// the readers report them.
#include "meridel/inspect/internal/ReportWriter.h"

#include <cstring>
#include <utility>

#include "meridel/envelope/Serialization.h"
#include "meridel/envelope/internal/Base64Scan.h"
#include "meridel/text/CharacterName.h"
#include "meridel/text/GuidText.h"
#include "meridel/text/UnicodeText.h"

namespace MeridelExtensionData {

namespace {

constexpr std::size_t kNoteCodeCount = static_cast<std::size_t>(NoteCode::kNegativeAssetCount) + 1;

// The scanner's findings are the first nine codes, in order.
static_assert(static_cast<int>(NoteCode::kBadCharacter) ==
              static_cast<int>(Base64::Finding::kBadCharacter));
static_assert(static_cast<int>(NoteCode::kIgnoredAfterPadding) ==
              static_cast<int>(Base64::Finding::kIgnoredAfterPadding));

std::string base64Detail(Base64::Finding code, const Base64::Scan& scan) {
  switch (code) {
    case Base64::Finding::kBadCharacter:
      return "the character " + CharacterName(scan.badCharacter) +
             " fails the decode; the content reads as empty data";
    case Base64::Finding::kDroppedGroupWithBytes:
      return "a final group of " + std::to_string(scan.droppedCharacters) +
             " characters is dropped with the bytes it carries";
    case Base64::Finding::kTextAfterPadding:
      return std::to_string(scan.ignoredCharacters) +
             " characters after the first padded group, alphabet text among them, are ignored";
    case Base64::Finding::kLineBreak:
      return "CR or LF, skipped";
    case Base64::Finding::kPadInsideGroup:
      return "\"=\" inside a group counts as the value 0";
    case Base64::Finding::kNonZeroPadBits:
      return "the padded group's unused bits are not zero";
    case Base64::Finding::kExtraPadding:
      return "the group ends in " + std::to_string(scan.stopPads) + " \"=\" and still gives " +
             std::to_string(scan.stopBytes) + " bytes";
    case Base64::Finding::kDroppedGroup:
      return "a final single character is dropped; it carries no byte";
    case Base64::Finding::kIgnoredAfterPadding:
      return std::to_string(scan.ignoredCharacters) +
             " characters after the first padded group are ignored";
  }
  return {};
}

// What a count-driven read "reads as": the count, the bool, the number.
std::string shown(FieldSpan::Encoding encoding, std::uint64_t bits) {
  switch (encoding) {
    case FieldSpan::Encoding::kBool8:
      return bits != 0 ? "true" : "false";
    case FieldSpan::Encoding::kI32:
      return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
    case FieldSpan::Encoding::kF64: {
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return std::to_string(d);
    }
    default:
      return std::to_string(bits);
  }
}

std::uint64_t hashOf(std::string_view key) {
  std::uint64_t h = 0xCBF29CE484222325u;  // FNV-1a
  for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return h;
}

}  // namespace

ReportWriter::ReportWriter(ContentReport& report, bool recordFields)
    : report_(report), recordFields_(recordFields) {
  static_assert(kNoteCodeCount <= sizeof tallyAt_, "a tally slot per code");
  std::memset(tallyAt_, kNoTally, sizeof tallyAt_);
}

ReportWriter::~ReportWriter() = default;

// --- Notes ---

bool ReportWriter::listed(NoteCode code) {
  const auto c = static_cast<std::size_t>(code);
  if (tallyAt_[c] == kNoTally) {
    report_.tallies.push_back(NoteTally{code, 0});
    tallyAt_[c] = static_cast<std::uint8_t>(report_.tallies.size() - 1);
  }
  return report_.tallies[tallyAt_[c]].count++ < kListedNotesPerCode;
}

void ReportWriter::note(NoteCode code, const char* name, std::uint64_t offset, std::string detail) {
  std::string path;
  appendPath(path, name);
  report_.notes.push_back(
      ContentNote{code, NoteCodeCategory(code), std::move(path), offset, std::move(detail)});
}

template <typename ReadsAs>
void ReportWriter::ended(const char* name, std::uint64_t at, std::uint64_t held,
                         std::uint64_t wanted, ReadsAs&& readsAs) {
  noteIf(NoteCode::kDataEndedEarly, name, at, [&] {
    return (held == 0 ? std::string("missing")
                      : std::to_string(held) + " of " + std::to_string(wanted) + " bytes") +
           "; reads as " + readsAs();
  });
}

void ReportWriter::markLast(NoteCode code) {
  if (recordFields_ && !report_.fields.empty()) report_.fields.back().note = code;
}

void ReportWriter::span(const char* name, FieldSpan::Encoding encoding, std::uint64_t at,
                        std::uint64_t held, std::uint64_t wanted, std::uint64_t number,
                        std::optional<NoteCode> drew) {
  FieldSpan s;
  appendPath(s.path, name);
  s.encoding = encoding;
  s.offset = at;
  s.held = held;
  s.wanted = wanted;
  s.number = number;
  s.note = drew;
  report_.fields.push_back(std::move(s));
}

// --- What the check itself finds ---

void ReportWriter::base64(const std::string& text, bool plain, std::size_t byteCount) {
  Base64Report& b = report_.base64;
  b.textLength = text.size();
  b.byteCount = byteCount;
  if (plain) {
    // No departure: the text's facts follow from its last group.
    const std::size_t n = text.size();
    const std::size_t pads = n < 4 ? 0 : text[n - 2] == '=' ? 2 : text[n - 1] == '=' ? 1 : 0;
    if (pads != 0) {
      b.stopped = true;
      b.stopGroupOffset = n - 4;
      b.stopPads = pads;
      b.stopBytes = 3 - pads;
    }
    return;
  }
  const Base64::Scan scan = Base64::scanText(text.data(), text.size(), kListedNotesPerCode);
  b.decoded = scan.decoded;
  b.firstBadOffset = scan.badOffset;
  b.badCharacter = scan.badCharacter;
  b.lineBreaks = scan.counts[static_cast<std::size_t>(Base64::Finding::kLineBreak)];
  b.stopped = scan.stopped;
  b.stopGroupOffset = scan.stopGroupOffset;
  b.stopPads = scan.stopPads;
  b.stopBytes = scan.stopBytes;
  b.ignoredCharacters = scan.ignoredCharacters;
  b.droppedCharacters = scan.droppedCharacters;
  b.droppedOffset = scan.droppedOffset;
  for (const Base64::Found& f : scan.found) {
    noteIf(static_cast<NoteCode>(f.code), "", f.offset, [&] { return base64Detail(f.code, scan); });
  }
  // The scan counts every finding, listed or not.
  for (NoteTally& t : report_.tallies) t.count = scan.counts[static_cast<std::size_t>(t.code)];
}

void ReportWriter::kinds(std::optional<RecordKind> forced, const OXL::ExtensionDataContent* host) {
  ContentReport& r = report_;
  r.headerKind = RecordKindFromHeaderName(r.header.name);
  r.forced = forced.has_value();
  r.kind = forced ? forced : r.headerKind;
  if (r.header.versionPresent && r.header.version != kRecordFormatVersion) {
    noteIf(NoteCode::kHeaderVersion, "header.version", r.header.payloadOffset - 4, [&] {
      return "version " + std::to_string(r.header.version) + "; the record writes " +
             std::to_string(kRecordFormatVersion);
    });
  }
  if (r.kind && r.header.name != RecordKindHeaderName(*r.kind)) {
    noteIf(NoteCode::kForeignHeaderName, "header.name", 4, [&] {
      return std::string("the header names ") +
             (r.headerKind ? RecordKindName(*r.headerKind) : "no known class") + "; read as " +
             RecordKindName(*r.kind);
    });
  }
  if (host != nullptr) {
    r.typeId = host->TypeId().Value();
    r.typeIdKind = RecordKindFromTypeId(*r.typeId);
    if (r.kind && r.typeIdKind != r.kind) {
      noteIf(NoteCode::kTypeIdMismatch, "", 0, [&] {
        return "the type identifier " + *r.typeId + " does not name " + RecordKindName(*r.kind);
      });
    }
  }
}

// --- Values ---

void ReportWriter::integer(const char* name, FieldSpan::Encoding encoding, std::uint64_t at,
                           std::uint64_t held, std::uint64_t wanted, std::uint64_t bits) {
  std::optional<NoteCode> drew;
  if (held < wanted) {
    ended(name, at, held, wanted, [&] { return shown(encoding, bits); });
    drew = NoteCode::kDataEndedEarly;
  }
  if (recordFields_) span(name, encoding, at, held, wanted, bits, drew);
}

void ReportWriter::u8(const char* name, std::uint64_t at, std::uint64_t held, std::uint8_t value) {
  integer(name, FieldSpan::Encoding::kU8, at, held, 1, value);
}

void ReportWriter::bool8(const char* name, std::uint64_t at, std::uint64_t held,
                         std::uint8_t stored, bool value) {
  if (held == 1 && stored > 1) {
    noteIf(NoteCode::kBoolByte, name, at, [&] {
      return "the byte " + std::to_string(stored) + " reads as true and is written as 01";
    });
    if (recordFields_) span(name, FieldSpan::Encoding::kBool8, at, 1, 1, 1, NoteCode::kBoolByte);
    return;
  }
  integer(name, FieldSpan::Encoding::kBool8, at, held, 1, value ? 1 : 0);
}

void ReportWriter::u32(const char* name, std::uint64_t at, std::uint64_t held,
                       std::uint32_t value) {
  integer(name, FieldSpan::Encoding::kU32, at, held, 4, value);
}

void ReportWriter::i32(const char* name, std::uint64_t at, std::uint64_t held, std::int32_t value) {
  integer(name, FieldSpan::Encoding::kI32, at, held, 4, static_cast<std::uint32_t>(value));
}

void ReportWriter::f64(const char* name, std::uint64_t at, std::uint64_t held, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  integer(name, FieldSpan::Encoding::kF64, at, held, 8, bits);
}

void ReportWriter::byteCount(const char* name, std::uint64_t at, std::uint64_t held,
                             std::uint32_t value) {
  integer(name, FieldSpan::Encoding::kNarrowCount, at, held, kCountBytes, value);
}

void ReportWriter::guid(const char* name, std::uint64_t at, std::uint64_t held,
                        const QelGUID& value) {
  if (held == kGuidBytes && !recordFields_) return;
  std::optional<NoteCode> drew;
  if (held < kGuidBytes) {
    ended(name, at, held, kGuidBytes, [&] { return GuidToText(value); });
    drew = NoteCode::kDataEndedEarly;
  }
  if (recordFields_) {
    span(name, FieldSpan::Encoding::kGuid, at, held, kGuidBytes, 0, drew);
    report_.fields.back().text = GuidToText(value);
  }
}

void ReportWriter::wideString(const char* name, std::uint64_t at, std::uint64_t countHeld,
                              std::uint32_t count, std::uint64_t unitsHeld,
                              const QelWString& kept) {
  integer(name, FieldSpan::Encoding::kWideCount, at, countHeld, kCountBytes, count);
  const std::uint64_t unitsAt = at + countHeld;
  const std::uint64_t wanted = 2 * static_cast<std::uint64_t>(count);
  std::optional<NoteCode> drew;
  if (unitsHeld < wanted) {
    ended(name, unitsAt, unitsHeld, wanted,
          [&] { return "the " + std::to_string(kept.size()) + " units the data holds"; });
    drew = NoteCode::kDataEndedEarly;
  }
  if (kept.size() < unitsHeld / 2) {
    noteIf(NoteCode::kTextCutAtNul, name, unitsAt, [&] {
      return "a zero unit after " + std::to_string(kept.size()) +
             " units; the text read ends there";
    });
    drew = NoteCode::kTextCutAtNul;
  }
  if (!recordFields_) return;
  span(name, FieldSpan::Encoding::kWideUnits, unitsAt, unitsHeld, wanted, kept.size(), drew);
  FieldSpan& s = report_.fields.back();
  s.units.reserve(kept.size());
  for (const wchar_t c : kept) s.units.push_back(static_cast<char16_t>(c));
  s.text = Utf16ToUtf8(s.units);
}

void ReportWriter::narrowText(const char* name, std::uint64_t at, std::uint32_t stored,
                              std::uint64_t held, std::string_view kept) {
  std::optional<NoteCode> drew;
  if (held < stored) {
    ended(name, at, held, stored,
          [&] { return "the " + std::to_string(held) + " bytes the data holds"; });
    drew = NoteCode::kDataEndedEarly;
  }
  if (kept.size() < held) {
    noteIf(NoteCode::kTextCutAtNul, name, at, [&] {
      return "a zero byte after " + std::to_string(kept.size()) +
             " bytes; the text read ends there";
    });
    drew = NoteCode::kTextCutAtNul;
  }
  if (!recordFields_) return;
  span(name, FieldSpan::Encoding::kNarrowBytes, at, held, stored, kept.size(), drew);
  report_.fields.back().text.assign(kept.data(), kept.size());
}

void ReportWriter::byteVector(const char* name, std::uint64_t at, std::uint64_t countHeld,
                              std::uint32_t count, std::uint64_t held, std::uint64_t materialised) {
  integer(name, FieldSpan::Encoding::kNarrowCount, at, countHeld, kCountBytes, count);
  std::optional<NoteCode> drew;
  if (held < count) {
    ended(name, at + countHeld, held, count, [&] {
      return "the " + std::to_string(held) + " bytes the data holds and " +
             std::to_string(materialised - held) + " zero bytes";
    });
    drew = NoteCode::kDataEndedEarly;
  }
  if (materialised < count) {
    noteIf(NoteCode::kCountBounded, name, at, [&] {
      return "the count " + std::to_string(count) + " is larger than the data can hold; " +
             std::to_string(materialised) + " bytes are read";
    });
  }
  if (recordFields_) {
    span(name, FieldSpan::Encoding::kBlobBytes, at + countHeld, held, count, materialised, drew);
  }
}

// --- What only the reader knows ---

void ReportWriter::recordHeader(std::uint32_t nameLength, std::string_view name, bool complete,
                                bool versionPresent, std::int32_t version,
                                std::uint64_t payloadAt) {
  HeaderReport& h = report_.header;
  h.nameLength = nameLength;
  h.name.assign(name.data(), name.size());
  h.complete = complete;
  h.versionPresent = versionPresent;
  h.version = version;
  h.payloadOffset = payloadAt;
}

void ReportWriter::negativeAssetCount(const char* name, std::uint64_t at, std::int32_t count) {
  markLast(NoteCode::kNegativeAssetCount);
  noteIf(NoteCode::kNegativeAssetCount, name, at,
         [&] { return "the count " + std::to_string(count) + " reads as no asset; written as 0"; });
}

void ReportWriter::unknownFieldId(std::uint64_t at, std::uint32_t id) {
  markLast(NoteCode::kUnknownFieldId);
  noteIf(NoteCode::kUnknownFieldId, "", at,
         [&] { return "no field has id " + std::to_string(id) + "; the entry is dropped"; });
}

void ReportWriter::valueTypeMismatch(std::uint64_t at, std::uint32_t id, std::uint32_t library,
                                     std::uint32_t stored) {
  markLast(NoteCode::kValueTypeMismatch);
  noteIf(NoteCode::kValueTypeMismatch, "", at, [&] {
    return "field " + std::to_string(id) + " has value type " + std::to_string(library) +
           ", the entry " + std::to_string(stored) + "; the entry is dropped";
  });
}

void ReportWriter::assetKey(const char* name, std::uint64_t at, std::string_view key) {
  if (newKey(key)) return;
  markLast(NoteCode::kEqualKeys);
  noteIf(NoteCode::kEqualKeys, name, at,
         [] { return std::string("the key equals an earlier one"); });
}

void ReportWriter::list(const char* name, std::uint64_t countAt, std::uint64_t stored,
                        std::uint64_t bounded, std::uint64_t read, std::uint64_t pastEndFirst,
                        std::uint64_t pastEndCount, std::uint64_t endAt) {
  if (bounded < stored) {
    noteIf(NoteCode::kCountBounded, name, countAt, [&] {
      return "the count " + std::to_string(stored) + " is larger than the data can hold; at most " +
             std::to_string(bounded) + " are read";
    });
  }
  if (read < bounded) {
    noteIf(NoteCode::kEntriesDropped, name, endAt, [&] {
      return std::to_string(bounded - read) + " entries past the end of the data are not read";
    });
  }
  // Room for every list of a record at the first.
  if (report_.lists.empty()) report_.lists.reserve(4);
  std::string path;
  appendPath(path, name);
  report_.lists.push_back(
      ListSummary{std::move(path), countAt, stored, bounded, read, pastEndFirst, pastEndCount});
}

void ReportWriter::payloadEnd(std::uint64_t at, std::uint64_t unread) {
  if (unread == 0) return;
  noteIf(NoteCode::kUnreadBytes, "", at,
         [&] { return std::to_string(unread) + " bytes after the payload are not read"; });
}

// --- Asset keys ---

bool ReportWriter::newKey(std::string_view key) {
  if (keyCount_ < kInlineKeys) {
    for (std::size_t i = 0; i < keyCount_; ++i) {
      if (inlineKeys_[i] == key) return false;
    }
    inlineKeys_[keyCount_++] = key;
    return true;
  }
  if (keys_.empty()) keys_.assign(inlineKeys_, inlineKeys_ + kInlineKeys);
  // Half full at most: rebuilt at twice the size when it would be more.
  if (2 * (keys_.size() + 1) > slots_.size()) {
    std::vector<std::uint32_t> grown(slots_.empty() ? 4 * kInlineKeys : 2 * slots_.size(), 0);
    const std::size_t mask = grown.size() - 1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      std::size_t s = hashOf(keys_[i]) & mask;
      while (grown[s] != 0) s = (s + 1) & mask;
      grown[s] = static_cast<std::uint32_t>(i + 1);
    }
    slots_.swap(grown);
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = hashOf(key) & mask;
  while (slots_[s] != 0) {
    if (keys_[slots_[s] - 1] == key) return false;
    s = (s + 1) & mask;
  }
  keys_.push_back(key);
  slots_[s] = static_cast<std::uint32_t>(keys_.size());
  ++keyCount_;
  return true;
}

}  // namespace MeridelExtensionData
