// The kind table (records/internal/KindTable.h) and the look-ups built on it:
// the public names of RecordKinds.h and the fixed header names that
// Serialization asks for (envelope/internal/HeaderName.h).
#include "meridel/records/RecordKinds.h"

#include <cstddef>
#include <iterator>

#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/envelope/internal/HeaderName.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"
#include "meridel/records/internal/KindTable.h"

namespace MeridelExtensionData {

namespace {

// Instantiated once per record class, so that each row's `make` is a plain function pointer. The
// caller receives the new object through its Serialization base.
template <typename Record>
Serialization* makeRecord() {
  return new Record();
}

// Adapts a class's own DeserializeReporting to the one signature the table can hold.
template <typename Record>
void readReporting(Serialization& record, DataStream& stream, ReadReporter& reporter) {
  // The cast is unchecked: `record` must really be a Record, so take this function from the row of
  // the record's own class.
  static_cast<Record&>(record).DeserializeReporting(stream, reporter);
}

// Fills `releaseRead` for kinds with nothing to free, so a caller can call through any row without
// testing for null.
void releaseNothing(Serialization&) noexcept {}

// The fields in a notification record's lists are all the reads' (a record the
// library made holds no field of the host's).
void releaseNotificationFields(Serialization& record) noexcept {
  auto& notification = static_cast<MdlNfyNotificationExtensionData&>(record);
  for (const NfyxFieldList* list :
       {&notification.NotificationFields(), &notification.DVNotificationFields(),
        &notification.PRNotificationFields()}) {
    // Fields are deleted while the lists still hold their pointers. Each field must stand in one
    // list only, once, or it would be deleted twice.
    for (NfyxNotificationField* field : *list) delete field;
  }
  // Without this the lists would keep pointers to deleted fields.
  notification.Clear();
}

// Rows hold addresses of the type identifiers and type_info objects, not copies, which lets the
// table be constexpr.
constexpr KindRow kRows[] = {
    {RecordKind::kNodeId, "node-id", "MeridelExtensionData::MdlNodeIdExtensionData", &kTypeIdNodeId,
     &typeid(MdlNodeIdExtensionData), makeRecord<MdlNodeIdExtensionData>,
     readReporting<MdlNodeIdExtensionData>, releaseNothing},
    {RecordKind::kSheetMetal, "sheet-metal", "MeridelExtensionData::MdlSheetMetalExtensionData",
     &kTypeIdSheetMetal, &typeid(MdlSheetMetalExtensionData),
     makeRecord<MdlSheetMetalExtensionData>, readReporting<MdlSheetMetalExtensionData>,
     releaseNothing},
    {RecordKind::kAsset, "asset", "MeridelExtensionData::MdlSelvaneExtensionData", &kTypeIdSelvane,
     &typeid(MdlSelvaneExtensionData), makeRecord<MdlSelvaneExtensionData>,
     readReporting<MdlSelvaneExtensionData>, releaseNothing},
    {RecordKind::kNotification, "notification",
     "MeridelExtensionData::MdlNfyNotificationExtensionData", &kTypeIdNfyNotification,
     &typeid(MdlNfyNotificationExtensionData), makeRecord<MdlNfyNotificationExtensionData>,
     readReporting<MdlNfyNotificationExtensionData>, releaseNotificationFields},
};

// One row per kind, each at the index of its kind, so that kindRow indexes.
constexpr bool rowsInKindOrder() {
  // Compared first, so that the loop cannot index past kAllRecordKinds.
  if (std::size(kRows) != std::size(kAllRecordKinds)) return false;
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    // A row must match both the list and its enumerator's value: kAsset is 2, so its row must be
    // kRows[2]. Swapping the sheet-metal and asset rows fails at i = 1.
    if (kRows[i].kind != kAllRecordKinds[i] || static_cast<std::size_t>(kRows[i].kind) != i) {
      return false;
    }
  }
  return true;
}
// The check compares with kAllRecordKinds, so a new enumerator needs an entry there as well as a
// row.
static_assert(rowsInKindOrder(), "the kind table has one row per kind, in RecordKind order");

}  // namespace

// No range check: `kind` must be one of the enumerators, 0 to 3.
const KindRow& kindRow(RecordKind kind) { return kRows[static_cast<std::size_t>(kind)]; }

const KindRow* kindRowOfType(const std::type_info& type) noexcept {
  for (const KindRow& row : kRows) {
    // Compares the type_info objects, not their addresses, which need not be unique per type. A
    // class derived from a record class matches no row.
    if (*row.type == type) return &row;
  }
  return nullptr;
}

std::string_view libraryHeaderName(const std::type_info& type) noexcept {
  const KindRow* row = kindRowOfType(type);
  // A class outside the table gets an empty view.
  return row != nullptr ? row->headerName : std::string_view();
}

// --- Names ---

const char* RecordKindName(RecordKind kind) { return kindRow(kind).name.data(); }
// data() serves as a C string because the row's view covers a whole literal, terminator included.
const char* RecordKindHeaderName(RecordKind kind) { return kindRow(kind).headerName.data(); }
const OXL::UTF8String& RecordKindTypeId(RecordKind kind) { return *kindRow(kind).typeId; }

std::optional<RecordKind> RecordKindFromName(std::string_view name) {
  for (const KindRow& row : kRows) {
    // Length counts too: "node" does not match "node-id".
    if (name == row.name) return row.kind;
  }
  return std::nullopt;
}

std::optional<RecordKind> RecordKindFromHeaderName(std::string_view headerName) {
  for (const KindRow& row : kRows) {
    if (headerName == row.headerName) return row.kind;
  }
  return std::nullopt;
}

std::optional<RecordKind> RecordKindFromTypeId(std::string_view typeId) {
  for (const KindRow& row : kRows) {
    if (typeId == row.typeId->Value()) return row.kind;
  }
  return std::nullopt;
}

}  // namespace MeridelExtensionData
