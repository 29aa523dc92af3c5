// The four record kinds, as the library's kind table names them
// (meridel/records/RecordKinds.h); the tool adds only the list it prints in
// messages.
#pragma once

#include <optional>
#include <string>

#include "meridel/records/RecordKinds.h"

namespace mdlcontent {

using Kind = MeridelExtensionData::RecordKind;

// "node-id", "sheet-metal", "asset", "notification".
inline const char* kindName(Kind kind) { return MeridelExtensionData::RecordKindName(kind); }
// The kind's type identifier (the library's kTypeId... text).
inline std::string typeIdOf(Kind kind) {
  return MeridelExtensionData::RecordKindTypeId(kind).Value();
}
inline std::optional<Kind> kindFromName(const std::string& name) {
  return MeridelExtensionData::RecordKindFromName(name);
}
inline std::optional<Kind> kindFromTypeId(const std::string& typeId) {
  return MeridelExtensionData::RecordKindFromTypeId(typeId);
}
// "node-id, sheet-metal, asset, notification", for messages: every kind of
// the table, in its order.
std::string kindList();

}  // namespace mdlcontent
