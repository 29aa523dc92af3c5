// The check object: a content string's ContentReport as JSON, the object that
// `check` prints (and, with "line" in front, each line of `check --lines`).
//
//   {"kind": "node-id" | null,         the kind read (forced, else the header's)
//    "headerKind": "node-id" | null,   the kind the header name names
//    "forced": true,                   only with a forced kind
//    "typeId": "...", "typeIdKind": "node-id" | null,   only for host content
//    "clean": bool, "verdict": "clean" | "damaged" | "unknown",
//    "bytes": decoded byte count,
//    "notes": [{"category", "code", "path", "offset", "detail"}, ...],
//    "counts": {"code": count, ...}}   every note code that occurred, listed or not
//
// "notes" lists at most kListedNotesPerCode notes of one code, in reading
// order; "counts" has them all. The schema is in docs/mdl-content.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Text.h"
#include "meridel/inspect/ContentCheck.h"

namespace mdlcontent {

// A note the tool adds to a check object (on trimmed input); a note of
// category "damage" makes the object damaged.
struct ToolNote {
  const char* category;
  const char* code;
  const char* detail;
};

// The verdict of `report` with `extra` (or none) added.
MeridelExtensionData::Verdict checkVerdict(const MeridelExtensionData::ContentReport& report,
                                           const ToolNote* extra = nullptr);

// Appends the check object of `report`, with `extra` added to its notes, as
// one line of JSON text without the newline; with line != 0 "line" comes first.
// This is the one writer of the check object: checkJson parses what it writes.
void appendCheckJson(std::string& out, const MeridelExtensionData::ContentReport& report,
                     const ToolNote* extra = nullptr, std::uint64_t line = 0);

// The check object of `report`.
Json checkJson(const MeridelExtensionData::ContentReport& report, const ToolNote* extra = nullptr);

// Checks `content`, as host content with `typeId` when it is given.
MeridelExtensionData::ContentReport checkReport(
    const std::string& content, std::optional<MeridelExtensionData::RecordKind> kind,
    const std::string* typeId = nullptr, bool recordFields = false);

// checkContent (Api.h) for host content: the type identifier must name the kind.
Json checkHostContent(const std::string& typeId, const std::string& content,
                      std::optional<MeridelExtensionData::RecordKind> kind = std::nullopt);

}  // namespace mdlcontent
