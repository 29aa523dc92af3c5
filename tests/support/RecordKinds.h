// The four record kinds for tests that run over all of them: each kind's
// header name and type identifier, the kind the checking read names, a fresh record of a kind
// behind the common base, and the deletion of the fields a notification record's reader made (the
// record never deletes them itself).
#pragma once

#include <functional>
#include <memory>

#include "meridel/MeridelExtensionData.h"

namespace MeridelTest {

enum class Kind { kNodeId, kSheetMetal, kSelvane, kNotification };

inline constexpr Kind kAllKinds[] = {Kind::kNodeId, Kind::kSheetMetal, Kind::kSelvane,
                                     Kind::kNotification};

// The test kind of a kind that the checking read names (the same four).
inline Kind kindOf(MeridelExtensionData::RecordKind kind) {
  using MeridelExtensionData::RecordKind;
  switch (kind) {
    case RecordKind::kNodeId:
      return Kind::kNodeId;
    case RecordKind::kSheetMetal:
      return Kind::kSheetMetal;
    case RecordKind::kAsset:
      return Kind::kSelvane;
    case RecordKind::kNotification:
      return Kind::kNotification;
  }
  return Kind::kNodeId;
}

// The header name a record of `kind` writes.
inline const char* headerNameOf(Kind kind) {
  switch (kind) {
    case Kind::kNodeId:
      return "MeridelExtensionData::MdlNodeIdExtensionData";
    case Kind::kSheetMetal:
      return "MeridelExtensionData::MdlSheetMetalExtensionData";
    case Kind::kSelvane:
      return "MeridelExtensionData::MdlSelvaneExtensionData";
    case Kind::kNotification:
      return "MeridelExtensionData::MdlNfyNotificationExtensionData";
  }
  return "";
}

// The type identifier of `kind`'s host content.
inline const char* typeIdOf(Kind kind) {
  switch (kind) {
    case Kind::kNodeId:
      return "F05BF89C-E20A-4282-A289-E8A5AF97BAA5";
    case Kind::kSheetMetal:
      return "5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C";
    case Kind::kSelvane:
      return "7D37DCE5-B727-4a43-8E21-5832461DE44F";
    case Kind::kNotification:
      return "C2F85F55-1A2F-4aae-96F5-292D2C207A67";
  }
  return "";
}

// Deletes every field in a notification record's three lists, except those
// `keep` says the caller owns, then clears the record.
inline void deleteReadFields(
    MeridelExtensionData::MdlNfyNotificationExtensionData& record,
    const std::function<bool(const NfyxNotificationField*)>& keep = nullptr) {
  MeridelExtensionData::NfyxFieldList all(record.GetNotificationFields().get_allocator());
  record.GetAllNotificationFields(all, true, true);
  for (NfyxNotificationField* field : all) {
    if (!keep || !keep(field)) delete field;
  }
  record.Clear();
}

// Deletes a record made by freshRecord, with the fields a notification record
// read.
struct RecordDeleter {
  Kind kind;
  void operator()(MeridelExtensionData::Serialization* record) const {
    if (kind == Kind::kNotification) {
      deleteReadFields(
          *static_cast<MeridelExtensionData::MdlNfyNotificationExtensionData*>(record));
    }
    delete record;
  }
};

using RecordPtr = std::unique_ptr<MeridelExtensionData::Serialization, RecordDeleter>;

// A default-constructed record of `kind`.
inline RecordPtr freshRecord(Kind kind) {
  using namespace MeridelExtensionData;
  switch (kind) {
    case Kind::kNodeId:
      return RecordPtr(new MdlNodeIdExtensionData, RecordDeleter{kind});
    case Kind::kSheetMetal:
      return RecordPtr(new MdlSheetMetalExtensionData, RecordDeleter{kind});
    case Kind::kSelvane:
      return RecordPtr(new MdlSelvaneExtensionData, RecordDeleter{kind});
    case Kind::kNotification:
      return RecordPtr(new MdlNfyNotificationExtensionData, RecordDeleter{kind});
  }
  return RecordPtr(nullptr, RecordDeleter{kind});
}

}  // namespace MeridelTest
