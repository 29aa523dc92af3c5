// decode and encode through the library's own record classes (public API only),
// so that what they show is what the library reads and what they make is what
// it writes. The JSON schema is documented in docs/mdl-content.md.
//
// decodeRecord fills a record of `kind` with SetContent(content) and reports its
// values. The asset table cannot be listed through the record's API, so each
// stored asset (located by the byte walk in `walk`) is read by the library on
// its own, from a content holding just that asset, and looked up by its key; a
// full re-encoding then checks that the table so shown is the one the library
// read. The notification fields the reader creates are deleted before return.
//
// encodeRecord checks the document (unknown fields, types, ranges) and throws
// ToolError with the JSON path of the first fault; otherwise it builds the
// record and returns its type identifier and GetContent().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kinds.h"
#include "Text.h"
#include "Walk.h"

namespace mdlcontent {

Json decodeRecord(const std::string& content, const std::vector<std::uint8_t>& bytes, Kind kind,
                  const Walk& walk);

struct Encoded {
  std::string typeId;
  std::string content;
};

Encoded encodeRecord(const Json& document);

}  // namespace mdlcontent
