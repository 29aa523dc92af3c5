// The fixed header names of the library's four record classes, found by
// comparing a run-time type with theirs (see envelope/internal/HeaderName.h).
#include <typeinfo>

#include "meridel/envelope/internal/HeaderName.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"

namespace MeridelExtensionData {

std::string_view libraryHeaderName(const std::type_info& type) noexcept {
  if (type == typeid(MdlNodeIdExtensionData)) {
    return "MeridelExtensionData::MdlNodeIdExtensionData";
  }
  if (type == typeid(MdlSheetMetalExtensionData)) {
    return "MeridelExtensionData::MdlSheetMetalExtensionData";
  }
  if (type == typeid(MdlSelvaneExtensionData)) {
    return "MeridelExtensionData::MdlSelvaneExtensionData";
  }
  if (type == typeid(MdlNfyNotificationExtensionData)) {
    return "MeridelExtensionData::MdlNfyNotificationExtensionData";
  }
  return {};
}

}  // namespace MeridelExtensionData
