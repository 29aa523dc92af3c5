// The checking read (see ContentCheck.h): the text decoded once, by the
// decoder SetContent uses, straight into the report's bytes; then the header
// and payload readers that SetContent runs, with a ReportWriter as their
// reporter, which writes the report as they read.
#include "meridel/inspect/ContentCheck.h"

#include <utility>

#include "meridel/envelope/Serialization.h"
#include "meridel/envelope/internal/HostContent.h"
#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/envelope/internal/StreamBase64.h"
#include "meridel/inspect/internal/ReportWriter.h"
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

// The stack storage a check decodes a small content in: SetContent's.
constexpr std::size_t kLocalStreamBytes = 4096;

// The one check. `into` is the caller's record (its kind forced), or null for a
// fresh record of the kind found. Everything that can fail comes before the
// payload read or inside it (the writer reports before the reader commits), so
// a failure leaves `into` as a failing SetContent leaves it.
ContentReport check(const std::string& text, std::optional<RecordKind> forced, bool recordFields,
                    Serialization* into, const OXL::ExtensionDataContent* host) {
  ContentReport report;
  ReportWriter writer(report, recordFields);

  // The bytes, decoded once: a small content on the stack, as SetContent
  // decodes it, then copied into the report; a larger one straight into the
  // report's own bytes, one more than the decoder may give (the stream's
  // bookkeeping byte), cut to the decoded ones at the end.
  std::uint8_t local[kLocalStreamBytes];
  const std::size_t bound = decodedBase64Bound(text);
  const bool inReport = bound >= sizeof local;
  if (inReport) report.bytes.resize(bound + 1);
  DataStream stream(inReport ? report.bytes.data() : local,
                    inReport ? report.bytes.size() : sizeof local);
  IOStream& io = stream.ioStream;
  const bool plain = decodeBase64Into(io, text);
  const auto byteCount = static_cast<std::size_t>(io.size());
  if (!inReport) report.bytes.assign(io.data(), io.data() + byteCount);
  writer.base64(text, plain, byteCount);

  // The header, read by SetContent's reader over the record's version.
  std::int32_t version = into != nullptr ? into->contentVersion : 0;
  readRecordHeader(io, version, writer);
  writer.kinds(forced, host);

  // The payload, read by the record's own reader.
  if (report.kind) {
    const KindRow& row = kindRow(*report.kind);
    Serialization* record = into;
    if (record == nullptr) {
      // The report owns it from the start, so that a failure anywhere later
      // frees it with the fields its read created.
      std::unique_ptr<Serialization> fresh(row.make());
      record = fresh.get();
      CheckingRead::handOver(report, std::move(fresh), row.kind);
    }
    record->contentVersion = version;
    row.readReporting(*record, stream, writer);
  } else if (into != nullptr) {
    into->contentVersion = version;
  }
  report.unreadOffset = io.position();
  if (inReport) report.bytes.resize(byteCount);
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
