// The four record kinds: their command-line names, header names and type
// identifiers. A kind is found from a content's header name by exact match.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace mdlcontent {

enum class Kind { NodeId, SheetMetal, Asset, Notification };

inline constexpr Kind kAllKinds[] = {Kind::NodeId, Kind::SheetMetal, Kind::Asset,
                                     Kind::Notification};

// "node-id", "sheet-metal", "asset", "notification".
const char* kindName(Kind kind);
// The qualified class name the library writes into the record header.
const char* headerName(Kind kind);
// The kind's type identifier (the library's kTypeId... text).
std::string typeIdOf(Kind kind);

std::optional<Kind> kindFromName(const std::string& name);
std::optional<Kind> kindFromHeaderName(const std::string& header);
std::optional<Kind> kindFromTypeId(const std::string& typeId);
// "node-id, sheet-metal, asset, notification", for messages.
std::string kindList();

}  // namespace mdlcontent
