// RecordKinds: the library's four record kinds and the names each goes by.
//
// Every fact about a kind (its name here, the header name its class writes,
// its type identifier, how to make a fresh record of it, how the checking read
// reads it and how to free what a read created) is one row of the records
// layer's kind table (RecordKinds.cpp); everything else in the library looks
// it up there, and these functions are its public face.
//
//   kind           name            class                            type identifier
//   kNodeId        "node-id"       MdlNodeIdExtensionData           kTypeIdNodeId
//   kSheetMetal    "sheet-metal"   MdlSheetMetalExtensionData       kTypeIdSheetMetal
//   kAsset         "asset"         MdlSelvaneExtensionData          kTypeIdSelvane
//   kNotification  "notification"  MdlNfyNotificationExtensionData  kTypeIdNfyNotification
//
// A class's header name is its name in namespace MeridelExtensionData, e.g.
// "MeridelExtensionData::MdlNodeIdExtensionData".
//
// The From functions take exact matches only (case, blanks and braces count)
// and give no kind for any other text. None allocates; all may run on any
// number of threads at once. The returned texts are static.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "meridel/Export.h"
#include "meridel/host/OxlStrings.h"

namespace MeridelExtensionData {

enum class RecordKind : std::uint8_t { kNodeId, kSheetMetal, kAsset, kNotification };

// Every kind, in the order of RecordKind.
inline constexpr RecordKind kAllRecordKinds[] = {RecordKind::kNodeId, RecordKind::kSheetMetal,
                                                 RecordKind::kAsset, RecordKind::kNotification};

// "node-id", "sheet-metal", "asset", "notification".
MERIDEL_API const char* RecordKindName(RecordKind kind);
// The header name the kind's class writes, e.g.
// "MeridelExtensionData::MdlNodeIdExtensionData".
MERIDEL_API const char* RecordKindHeaderName(RecordKind kind);
// The kind's type identifier (kTypeIdNodeId and so on).
MERIDEL_API const OXL::UTF8String& RecordKindTypeId(RecordKind kind);
MERIDEL_API std::optional<RecordKind> RecordKindFromName(std::string_view name);
MERIDEL_API std::optional<RecordKind> RecordKindFromHeaderName(std::string_view headerName);
MERIDEL_API std::optional<RecordKind> RecordKindFromTypeId(std::string_view typeId);

}  // namespace MeridelExtensionData
