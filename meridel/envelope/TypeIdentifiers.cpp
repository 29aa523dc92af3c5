#include "meridel/envelope/TypeIdentifiers.h"

namespace MeridelExtensionData {

// The texts are fixed for ever: stored host content names its kind by them,
// lower-case groups included.
const OXL::UTF8String kTypeIdNodeId("F05BF89C-E20A-4282-A289-E8A5AF97BAA5");
const OXL::UTF8String kTypeIdSelvane("7D37DCE5-B727-4a43-8E21-5832461DE44F");
const OXL::UTF8String kTypeIdSheetMetal("5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C");
const OXL::UTF8String kTypeIdNfyNotification("C2F85F55-1A2F-4aae-96F5-292D2C207A67");

}  // namespace MeridelExtensionData
