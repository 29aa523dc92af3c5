// The four record kinds, as the library names them (meridel/inspect/
// ContentCheck.h holds the one table of kind, name, header name and type
// identifier); the tool adds only the list it prints in messages.
#pragma once

#include <optional>
#include <string>

#include "meridel/inspect/ContentCheck.h"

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
// "node-id, sheet-metal, asset, notification", for messages.
std::string kindList();

}  // namespace mdlcontent
