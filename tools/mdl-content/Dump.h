// `dump`: the annotated table of a content string. The library's checking read
// (meridel/inspect/ContentCheck.h, with field spans) reads the content exactly
// as SetContent does; this lays its report out as offset, bytes, field, value
// and [note], with a note line for each Base64 departure. Never fails on
// damaged content.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Kinds.h"
#include "meridel/inspect/ContentCheck.h"

namespace mdlcontent {

// One line each for what the Base64 decoder did beyond plain decoding; empty
// for clean text.
std::vector<std::string> base64Notes(const MeridelExtensionData::ContentReport& report);

struct DumpOptions {
  bool hexOffsets = false;  // offsets as 0x2C
  bool color = false;       // ANSI colours: fields, values, notes, damage
};

std::string renderDump(const std::string& text, std::optional<Kind> forced,
                       const DumpOptions& options = {});
// The same from a report made with field spans (CheckOptions::recordFields)
// of `text`, with no second read. An unknown kind's payload is shown as a
// plain hex dump with offsets.
std::string renderDump(const MeridelExtensionData::ContentReport& report, const std::string& text,
                       const DumpOptions& options = {});

}  // namespace mdlcontent
