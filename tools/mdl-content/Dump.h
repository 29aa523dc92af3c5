// `dump`: the annotated table of a content string. Decodes the text as the
// library does (IOStream::fromBase64), explains the decoder's leniencies and
// failure from a Base64Scan, walks the bytes (Walk.h) and lays the rows out as
// offset, bytes, field, value and [note]. Never fails on damaged content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Base64Scan.h"
#include "Kinds.h"

namespace mdlcontent {

// The bytes the library decodes from `text`: what SetContent reads.
std::vector<std::uint8_t> libraryBytes(const std::string& text);

// One line each for what the Base64 decoder did beyond plain decoding; empty
// for clean text.
std::vector<std::string> base64Notes(const Base64Scan& scan);

std::string renderDump(const std::string& text, std::optional<Kind> forced);

}  // namespace mdlcontent
