// The type identifiers of the four record kinds: the text that names a record's
// kind in the host's OXL::ExtensionDataContent. Built when the library is
// loaded, never changed, readable from any thread.
#pragma once

#include "meridel/Export.h"
#include "meridel/host/OxlStrings.h"

namespace MeridelExtensionData {

// "F05BF89C-E20A-4282-A289-E8A5AF97BAA5"
MERIDEL_API extern const OXL::UTF8String kTypeIdNodeId;
// "7D37DCE5-B727-4a43-8E21-5832461DE44F"
MERIDEL_API extern const OXL::UTF8String kTypeIdSelvane;
// "5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C"
MERIDEL_API extern const OXL::UTF8String kTypeIdSheetMetal;
// "C2F85F55-1A2F-4aae-96F5-292D2C207A67"
MERIDEL_API extern const OXL::UTF8String kTypeIdNfyNotification;

}  // namespace MeridelExtensionData
