// Kind names, header names and type identifiers (see Kinds.h).
#include "Kinds.h"

#include "meridel/envelope/TypeIdentifiers.h"

namespace mdlcontent {

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::NodeId:
      return "node-id";
    case Kind::SheetMetal:
      return "sheet-metal";
    case Kind::Asset:
      return "asset";
    case Kind::Notification:
      return "notification";
  }
  return "?";
}

const char* headerName(Kind kind) {
  switch (kind) {
    case Kind::NodeId:
      return "MeridelExtensionData::MdlNodeIdExtensionData";
    case Kind::SheetMetal:
      return "MeridelExtensionData::MdlSheetMetalExtensionData";
    case Kind::Asset:
      return "MeridelExtensionData::MdlSelvaneExtensionData";
    case Kind::Notification:
      return "MeridelExtensionData::MdlNfyNotificationExtensionData";
  }
  return "";
}

std::string typeIdOf(Kind kind) {
  using namespace MeridelExtensionData;
  switch (kind) {
    case Kind::NodeId:
      return kTypeIdNodeId.Value();
    case Kind::SheetMetal:
      return kTypeIdSheetMetal.Value();
    case Kind::Asset:
      return kTypeIdSelvane.Value();
    case Kind::Notification:
      return kTypeIdNfyNotification.Value();
  }
  return "";
}

std::optional<Kind> kindFromName(const std::string& name) {
  for (Kind k : kAllKinds) {
    if (name == kindName(k)) return k;
  }
  return std::nullopt;
}

std::optional<Kind> kindFromHeaderName(const std::string& header) {
  for (Kind k : kAllKinds) {
    if (header == headerName(k)) return k;
  }
  return std::nullopt;
}

std::optional<Kind> kindFromTypeId(const std::string& typeId) {
  for (Kind k : kAllKinds) {
    if (typeId == typeIdOf(k)) return k;
  }
  return std::nullopt;
}

std::string kindList() {
  std::string out;
  for (Kind k : kAllKinds) {
    if (!out.empty()) out += ", ";
    out += kindName(k);
  }
  return out;
}

}  // namespace mdlcontent
