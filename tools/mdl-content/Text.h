// Value forms shared by dump, decode and encode: hex runs, GUID text, wide
// texts, asset keys and doubles, each as a JSON value (the decode schema, see
// docs/mdl-content.md) and as the text dump shows.
//
// JSON forms:
//   GUID       "0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4F" (uppercase on output, either
//              case on input)
//   wide text  a string when its UTF-16 units are well formed, else
//              {"utf16": [unit, ...]} (units 1 to 65535, unpaired surrogates kept)
//   key        a string when its bytes are valid UTF-8, else {"bytes": "HEX"}
//   blob       "HEX" (two digits a byte, uppercase on output)
//   double     a number, or {"bits": "16 hex digits"} for infinities and NaNs
// Parsers throw ToolError naming the JSON path of the bad value. GUID text,
// hex digits and UTF-8 come from the library's text toolkit (meridel/text/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mdlcontent {

using Json = nlohmann::ordered_json;

// "07 00 00 00"; past maxShown bytes, the first maxShown then " …".
std::string hexRun(const std::uint8_t* bytes, std::size_t n, std::size_t maxShown = 16);
// "0102FF": two uppercase digits a byte, no separators.
std::string hexString(const std::uint8_t* bytes, std::size_t n);
bool parseHexString(const std::string& text, std::vector<std::uint8_t>& out);

// GUID words w0..w3 as stored (see meridel/stream/DataStream.h) to and from
// the 8-4-4-4-12 text.
std::string guidText(const std::uint32_t words[4]);
bool parseGuidText(const std::string& text, std::uint32_t words[4]);
// The words of 16 stored bytes (little-endian u32 each).
void guidWordsFromBytes(const std::uint8_t bytes[16], std::uint32_t words[4]);

// True when `units` has no unpaired surrogate.
bool isWellFormedUtf16(const std::u16string& units);
bool isValidUtf8(const std::string& bytes);

Json wideTextJson(const std::u16string& units);
// Throws ToolError (at `path`) for a wrong type, a NUL or a unit out of range.
std::u16string wideTextFromJson(const Json& value, const std::string& path);
// Quoted, with \0 for NUL, \uXXXX for unpaired surrogates and control units,
// \" and \\; everything else as UTF-8.
std::string showWideText(const std::u16string& units);

Json keyJson(const std::string& bytes);
std::string keyFromJson(const Json& value, const std::string& path);
// Quoted bytes: valid UTF-8 as is, other bytes as \xNN, controls escaped.
std::string showBytesText(const std::string& bytes);

Json doubleJson(double value);
double doubleFromJson(const Json& value, const std::string& path);
std::string showDouble(double value);

}  // namespace mdlcontent
