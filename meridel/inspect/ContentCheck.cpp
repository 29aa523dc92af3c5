// The checking read (see ContentCheck.h): the Base64 scan, then the header and
// payload readers that SetContent runs, with a ReadTrace as their reporter; the
// trace becomes the report.
#include "meridel/inspect/ContentCheck.h"

#include <cstdio>
#include <utility>

#include "meridel/envelope/Serialization.h"
#include "meridel/envelope/internal/Base64Scan.h"
#include "meridel/envelope/internal/HostContent.h"
#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/envelope/internal/StreamBase64.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"
#include "meridel/records/internal/KindTable.h"

namespace MeridelExtensionData {

namespace {

// --- Notes ---

struct CodeRow {
  NoteCode code;
  NoteCategory category;
  const char* name;
};

const CodeRow kCodes[] = {
    {NoteCode::kBadCharacter, NoteCategory::kDamage, "bad-character"},
    {NoteCode::kDroppedGroupWithBytes, NoteCategory::kDamage, "dropped-group-with-bytes"},
    {NoteCode::kTextAfterPadding, NoteCategory::kDamage, "text-after-padding"},
    {NoteCode::kLineBreak, NoteCategory::kLeniency, "line-break"},
    {NoteCode::kPadInsideGroup, NoteCategory::kLeniency, "pad-inside-group"},
    {NoteCode::kNonZeroPadBits, NoteCategory::kLeniency, "non-zero-pad-bits"},
    {NoteCode::kExtraPadding, NoteCategory::kLeniency, "extra-padding"},
    {NoteCode::kDroppedGroup, NoteCategory::kLeniency, "dropped-group"},
    {NoteCode::kIgnoredAfterPadding, NoteCategory::kLeniency, "ignored-after-padding"},
    {NoteCode::kDataEndedEarly, NoteCategory::kDamage, "data-ended-early"},
    {NoteCode::kUnreadBytes, NoteCategory::kDamage, "unread-bytes"},
    {NoteCode::kCountBounded, NoteCategory::kDamage, "count-bounded"},
    {NoteCode::kEntriesDropped, NoteCategory::kDamage, "entries-dropped"},
    {NoteCode::kTextCutAtNul, NoteCategory::kDamage, "text-cut-at-nul"},
    {NoteCode::kForeignHeaderName, NoteCategory::kDamage, "foreign-header-name"},
    {NoteCode::kTypeIdMismatch, NoteCategory::kDamage, "type-id-mismatch"},
    {NoteCode::kUnknownFieldId, NoteCategory::kFieldTable, "unknown-field-id"},
    {NoteCode::kValueTypeMismatch, NoteCategory::kFieldTable, "value-type-mismatch"},
    {NoteCode::kEqualKeys, NoteCategory::kDuplicateKey, "equal-keys"},
    {NoteCode::kHeaderVersion, NoteCategory::kNormalisation, "header-version"},
    {NoteCode::kBoolByte, NoteCategory::kNormalisation, "bool-byte"},
    {NoteCode::kNegativeAssetCount, NoteCategory::kNormalisation, "negative-asset-count"},
};
constexpr std::size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

const CodeRow& rowOf(NoteCode code) { return kCodes[static_cast<std::size_t>(code)]; }

// The scanner's findings are the first nine codes, in order.
static_assert(static_cast<int>(NoteCode::kBadCharacter) ==
              static_cast<int>(Base64::Finding::kBadCharacter));
static_assert(static_cast<int>(NoteCode::kIgnoredAfterPadding) ==
              static_cast<int>(Base64::Finding::kIgnoredAfterPadding));
static_assert(static_cast<int>(FieldSpan::Encoding::kBlobBytes) ==
              static_cast<int>(ReadValueKind::kBlobBytes));

NoteCode noteOf(ReadEvent event) {
  switch (event) {
    case ReadEvent::kDataEndedEarly:
      return NoteCode::kDataEndedEarly;
    case ReadEvent::kCountBounded:
      return NoteCode::kCountBounded;
    case ReadEvent::kEntriesDropped:
      return NoteCode::kEntriesDropped;
    case ReadEvent::kTextCutAtNul:
      return NoteCode::kTextCutAtNul;
    case ReadEvent::kUnknownFieldId:
      return NoteCode::kUnknownFieldId;
    case ReadEvent::kValueTypeMismatch:
      return NoteCode::kValueTypeMismatch;
    case ReadEvent::kEqualKeys:
      return NoteCode::kEqualKeys;
    case ReadEvent::kBoolByte:
      return NoteCode::kBoolByte;
    case ReadEvent::kNegativeAssetCount:
      return NoteCode::kNegativeAssetCount;
  }
  return NoteCode::kDataEndedEarly;
}

std::string characterName(unsigned char c) {
  char buf[32];
  if (c >= 0x21 && c < 0x7F) {
    std::snprintf(buf, sizeof buf, "'%c' (0x%02X)", c, c);
  } else {
    const char* name = c == ' ' ? "blank " : c == '\t' ? "tab " : c == 0 ? "NUL " : "";
    std::snprintf(buf, sizeof buf, "%s0x%02X", name, c);
  }
  return buf;
}

std::string base64Detail(Base64::Finding code, const Base64::Scan& scan) {
  switch (code) {
    case Base64::Finding::kBadCharacter:
      return "the character " + characterName(scan.badCharacter) +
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

class Builder {
 public:
  explicit Builder(ContentReport& report) : report_(report) {}

  void add(NoteCode code, std::string path, std::uint64_t offset, std::string detail) {
    NoteTally* tally = nullptr;
    for (NoteTally& t : report_.tallies) {
      if (t.code == code) tally = &t;
    }
    if (tally == nullptr) {
      report_.tallies.push_back(NoteTally{code, 0});
      tally = &report_.tallies.back();
    }
    if (tally->count++ < kListedNotesPerCode) {
      report_.notes.push_back(
          ContentNote{code, rowOf(code).category, std::move(path), offset, std::move(detail)});
    }
  }

  // The scan's counts of the Base64 codes, listed or not.
  void setCounts(const std::size_t (&counts)[Base64::kFindingCount]) {
    for (NoteTally& t : report_.tallies) t.count = counts[static_cast<std::size_t>(t.code)];
  }

  // The trace's events from `first` on; their counts are set at the end.
  void addEvents(const ReadTrace& trace, std::size_t first) {
    for (std::size_t i = first; i < trace.events().size(); ++i) {
      const TracedEvent& e = trace.events()[i];
      add(noteOf(e.code), e.path, e.offset, e.detail);
    }
  }

  void countEvents(const ReadTrace& trace) {
    for (NoteTally& t : report_.tallies) {
      for (std::size_t e = 0; e < kReadEventCount; ++e) {
        if (noteOf(static_cast<ReadEvent>(e)) == t.code)
          t.count = trace.count(static_cast<ReadEvent>(e));
      }
    }
  }

 private:
  ContentReport& report_;
};

// Frees a record the check made, by the class it was made as.
void freeRecord(std::unique_ptr<Serialization>& record, RecordKind kind) {
  // What the read created belongs to the report.
  if (record) kindRow(kind).releaseRead(*record);
  record.reset();
}

}  // namespace

class CheckingRead {
 public:
  static void handOver(ContentReport& report, std::unique_ptr<Serialization> record,
                       RecordKind kind) {
    freeRecord(report.record_, report.recordKind_);
    report.record_ = std::move(record);
    report.recordKind_ = kind;
  }
  static void release(ContentReport& report) { freeRecord(report.record_, report.recordKind_); }
};

namespace {

// The Base64 part of the report. A plain text has no departure: its facts
// follow from its last group. Any other text is scanned by the decoder's rules.
void describeBase64(const std::string& text, bool plain, std::size_t byteCount, Base64Report& b,
                    Builder& notes) {
  b.textLength = text.size();
  b.byteCount = byteCount;
  if (plain) {
    const std::size_t pads = text.size() < 4                ? 0
                             : text[text.size() - 2] == '=' ? 2
                             : text[text.size() - 1] == '=' ? 1
                                                            : 0;
    if (pads != 0) {
      b.stopped = true;
      b.stopGroupOffset = text.size() - 4;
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
    notes.add(static_cast<NoteCode>(f.code), {}, f.offset, base64Detail(f.code, scan));
  }
  notes.setCounts(scan.counts);
}

// The one check. `into` is the caller's record (its kind forced), or null for a
// fresh record of the kind found.
ContentReport check(const std::string& text, std::optional<RecordKind> forced, bool recordFields,
                    Serialization* into, const OXL::ExtensionDataContent* host) {
  ContentReport report;
  Builder notes(report);

  // The bytes, from the decoder SetContent uses, which also says whether the
  // text departs from plain Base64 at all; only then is it scanned.
  DataStream stream;
  IOStream& io = stream.ioStream;
  const bool plain = decodeBase64Into(io, text);
  report.bytes.assign(io.data(), io.data() + io.size());
  describeBase64(text, plain, report.bytes.size(), report.base64, notes);

  // The header, read by SetContent's reader over the record's version.
  ReadTrace trace(io, true, kListedNotesPerCode);
  std::int32_t version = into != nullptr ? into->contentVersion : 0;
  readRecordHeader(io, version, trace);
  {
    const std::vector<TracedValue>& h = trace.values();
    HeaderReport& header = report.header;
    header.nameLength = static_cast<std::uint32_t>(h[0].number);
    header.name = h[1].text;
    header.versionPresent = h[2].held == h[2].wanted;
    header.version = version;
    header.complete = h[0].held == h[0].wanted && h[1].held == h[1].wanted && header.versionPresent;
    header.payloadOffset = io.position();
  }
  notes.addEvents(trace, 0);
  const std::size_t headerEvents = trace.events().size();
  report.headerKind = RecordKindFromHeaderName(report.header.name);
  report.forced = forced.has_value();
  report.kind = forced ? forced : report.headerKind;
  if (report.header.versionPresent && report.header.version != kRecordFormatVersion) {
    notes.add(NoteCode::kHeaderVersion, "header.version", report.header.payloadOffset - 4,
              "version " + std::to_string(report.header.version) + "; the record writes " +
                  std::to_string(kRecordFormatVersion));
  }
  if (report.kind && report.header.name != kindRow(*report.kind).headerName) {
    notes.add(NoteCode::kForeignHeaderName, "header.name", 4,
              std::string("the header names ") +
                  (report.headerKind ? RecordKindName(*report.headerKind) : "no known class") +
                  "; read as " + RecordKindName(*report.kind));
  }
  if (host != nullptr) {
    report.typeId = host->TypeId().Value();
    report.typeIdKind = RecordKindFromTypeId(*report.typeId);
    if (report.kind && report.typeIdKind != report.kind) {
      notes.add(NoteCode::kTypeIdMismatch, {}, 0,
                "the type identifier " + *report.typeId + " does not name " +
                    RecordKindName(*report.kind));
    }
  }
  trace.setRecording(recordFields);

  // The payload, read by the record's own reader.
  if (report.kind) {
    Serialization* record = into;
    if (record == nullptr) {
      // The report owns it from the start, so that a failure anywhere later
      // frees it with the fields its read created.
      std::unique_ptr<Serialization> fresh(kindRow(*report.kind).make());
      record = fresh.get();
      CheckingRead::handOver(report, std::move(fresh), *report.kind);
    }
    record->contentVersion = version;
    kindRow(*report.kind).readReporting(*record, stream, trace);
    notes.addEvents(trace, headerEvents);
    if (io.remaining() != 0) {
      notes.add(NoteCode::kUnreadBytes, {}, io.position(),
                std::to_string(io.remaining()) + " bytes after the payload are not read");
    }
  } else if (into != nullptr) {
    into->contentVersion = version;
  }
  report.unreadOffset = io.position();
  notes.countEvents(trace);

  if (recordFields) {
    for (TracedValue& v : trace.values()) {
      FieldSpan span;
      span.path = std::move(v.path);
      span.encoding = static_cast<FieldSpan::Encoding>(v.kind);
      span.offset = v.offset;
      span.held = v.held;
      span.wanted = v.wanted;
      span.number = v.number;
      span.text = std::move(v.text);
      span.units = std::move(v.units);
      if (v.event >= 0) span.note = noteOf(static_cast<ReadEvent>(v.event));
      report.fields.push_back(std::move(span));
    }
  }
  for (const TracedList& l : trace.lists()) {
    report.lists.push_back(
        ListSummary{l.path, l.offset, l.stored, l.bounded, l.read, l.pastEndFirst, l.pastEndCount});
  }
  return report;
}

}  // namespace

// --- Notes ---

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kClean:
      return "clean";
    case Verdict::kDamaged:
      return "damaged";
    case Verdict::kUnknownKind:
      return "unknown";
  }
  return "";
}

const char* NoteCategoryName(NoteCategory category) {
  switch (category) {
    case NoteCategory::kDamage:
      return "damage";
    case NoteCategory::kFieldTable:
      return "field-table";
    case NoteCategory::kLeniency:
      return "leniency";
    case NoteCategory::kDuplicateKey:
      return "duplicate-key";
    case NoteCategory::kNormalisation:
      return "normalisation";
  }
  return "";
}

const char* NoteCodeName(NoteCode code) {
  return static_cast<std::size_t>(code) < kCodeCount ? rowOf(code).name : "";
}

NoteCategory NoteCodeCategory(NoteCode code) { return rowOf(code).category; }

// --- The report ---

ContentReport::ContentReport() = default;
ContentReport::ContentReport(ContentReport&&) noexcept = default;
ContentReport& ContentReport::operator=(ContentReport&& other) noexcept {
  if (this != &other) {
    CheckingRead::release(*this);
    headerKind = other.headerKind;
    kind = other.kind;
    forced = other.forced;
    typeId = std::move(other.typeId);
    typeIdKind = other.typeIdKind;
    base64 = other.base64;
    header = std::move(other.header);
    bytes = std::move(other.bytes);
    unreadOffset = other.unreadOffset;
    notes = std::move(other.notes);
    tallies = std::move(other.tallies);
    fields = std::move(other.fields);
    lists = std::move(other.lists);
    record_ = std::move(other.record_);
    recordKind_ = other.recordKind_;
  }
  return *this;
}
ContentReport::~ContentReport() { CheckingRead::release(*this); }

Verdict ContentReport::verdict() const {
  if (!kind) return Verdict::kUnknownKind;
  return has(NoteCategory::kDamage) || has(NoteCategory::kFieldTable) ? Verdict::kDamaged
                                                                      : Verdict::kClean;
}

bool ContentReport::has(NoteCategory category) const {
  for (const NoteTally& t : tallies) {
    if (t.count != 0 && NoteCodeCategory(t.code) == category) return true;
  }
  return false;
}

bool ContentReport::has(NoteCode code) const { return count(code) != 0; }

std::uint64_t ContentReport::count(NoteCode code) const {
  for (const NoteTally& t : tallies) {
    if (t.code == code) return t.count;
  }
  return 0;
}

// --- Checks ---

ContentReport CheckContent(const std::string& text, const CheckOptions& options) {
  return check(text, options.kind, options.recordFields, nullptr, nullptr);
}

ContentReport CheckContent(const OXL::ExtensionDataContent& content, const CheckOptions& options) {
  // The text the record constructors hand to SetContent: up to its first NUL.
  const std::string text = unwrapContent(content);
  return check(text, options.kind, options.recordFields, nullptr, &content);
}

namespace {

// As SetContent does: a check that fails keeps the version the record had.
ContentReport checkInto(Serialization& record, RecordKind kind, const std::string& text,
                        bool recordFields) {
  const std::int32_t versionBefore = record.contentVersion;
  try {
    return check(text, kind, recordFields, &record, nullptr);
  } catch (...) {
    record.contentVersion = versionBefore;
    throw;
  }
}

}  // namespace

ContentReport CheckInto(MdlNodeIdExtensionData& record, const std::string& text,
                        bool recordFields) {
  return checkInto(record, RecordKind::kNodeId, text, recordFields);
}
ContentReport CheckInto(MdlSheetMetalExtensionData& record, const std::string& text,
                        bool recordFields) {
  return checkInto(record, RecordKind::kSheetMetal, text, recordFields);
}
ContentReport CheckInto(MdlSelvaneExtensionData& record, const std::string& text,
                        bool recordFields) {
  return checkInto(record, RecordKind::kAsset, text, recordFields);
}
ContentReport CheckInto(MdlNfyNotificationExtensionData& record, const std::string& text,
                        bool recordFields) {
  return checkInto(record, RecordKind::kNotification, text, recordFields);
}

}  // namespace MeridelExtensionData
