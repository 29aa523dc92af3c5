/*
 * Converts content strings to and from the host's extension data value, with both enum arguments
 * fixed at 0.
 */
#include "meridel/envelope/internal/HostContent.h"

namespace MeridelExtensionData {

OXL::ExtensionDataContent wrapContent(const OXL::UTF8String& typeId, const std::string& content) {
  // Passed as a C string, so content would end at its first zero byte.
  const OXL::UTF8String data(content.c_str());
  return OXL::ExtensionDataContent(typeId, data, static_cast<OXL::UnitTypeEnum>(0),
                                   static_cast<OXL::ExtensionDataContent::ObjectPathTypeEnum>(0));
}

std::string unwrapContent(const OXL::ExtensionDataContent& value) {
  const OXL::UTF8String data = value.Data();
  return std::string(data.Value());
}

}  // namespace MeridelExtensionData
