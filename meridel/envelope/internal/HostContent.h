// The bridge between a record's content string and the host's
// OXL::ExtensionDataContent, shared by the four record classes.
//
// Nothing is checked on the way in: neither the type identifier nor the unit
// and object path types of the given value are looked at, so a value of
// another kind is decoded as if it were of the receiving kind.
#pragma once

#include <string>

#include "meridel/host/ExtensionDataContent.h"

namespace MeridelExtensionData {

// A new value holding `typeId`, `content`, unit type 0 and object path type 0.
OXL::ExtensionDataContent wrapContent(const OXL::UTF8String& typeId, const std::string& content);

// The value's data text, up to its first NUL.
std::string unwrapContent(const OXL::ExtensionDataContent& value);

}  // namespace MeridelExtensionData
