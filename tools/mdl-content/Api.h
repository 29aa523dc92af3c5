// The entry points of mdl-content's core, shared by the command line and the
// Python module, so that both print and return exactly the same JSON.
//
//   decodeContent  the record a content string holds, in the decode schema of
//                  docs/mdl-content.md; throws ToolError when the kind is
//                  unknown and none is given.
//   checkContent   the check object of one content string (the JSON Lines
//                  object of `check --lines`, without "line"): at least
//                  "kind", "clean", "verdict" and "notes".
//   encodeRecord   (Records.h) the content string of a record given as JSON.
//
// Both read `content` as the tool reads a content string given as an argument:
// surrounding blanks and line breaks are trimmed first, and checkContent notes
// trimmed blanks ("trimmed-blanks", category "input"), since the library itself
// reads the untrimmed text as empty.
//
// Damage never throws: it is in the check object, and decode reports it on the
// side. Only ToolError (errors of use) and std::bad_alloc leave.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Text.h"  // Json
#include "meridel/inspect/ContentCheck.h"

namespace mdlcontent {

Json decodeContent(const std::string& content,
                   std::optional<MeridelExtensionData::RecordKind> kind = std::nullopt);
// As above, and the warnings decode prints on the side (a text that fails to
// decode as Base64, read as empty data under the given kind) go to `warnings`.
Json decodeContent(const std::string& content, std::optional<MeridelExtensionData::RecordKind> kind,
                   std::vector<std::string>& warnings);

Json checkContent(const std::string& content,
                  std::optional<MeridelExtensionData::RecordKind> kind = std::nullopt);

}  // namespace mdlcontent
