// decode and encode through the library (public API only), so that what they
// show is what the library reads and what they make is what it writes. The
// JSON schema is documented in docs/mdl-content.md.
//
// decodeContent (Api.h) runs the library's checking read; the record it fills
// gives the values (the asset table listed in table order, equal keys
// included). The notification fields the read creates belong to the report and
// go with it.
//
// encodeRecord checks the document (unknown fields, types, ranges) and throws
// ToolError with the JSON path of the first fault; otherwise it builds the
// record and returns its type identifier and GetContent(). An asset table with
// equal keys (which a read keeps) is built by reading runs of distinct keys one
// after another, since reading appends, so the library writes it as read.
#pragma once

#include <string>

#include "Kinds.h"
#include "Text.h"
#include "meridel/inspect/ContentCheck.h"

namespace mdlcontent {

// The decode object of a report of a known kind, made with field spans
// (CheckOptions::recordFields): what decodeContent prints, with no second read.
Json recordJson(const MeridelExtensionData::ContentReport& report);

// The error of use for a report of unknown kind: why no kind was read, and the
// advice to give one.
std::string unknownKindMessage(const MeridelExtensionData::ContentReport& report);

struct Encoded {
  std::string typeId;
  std::string content;
};

Encoded encodeRecord(const Json& document);

// "guid-pair", "string", ..., "marker"; "none" for 8 to 255.
const char* valueTypeName(unsigned valueType);

}  // namespace mdlcontent
