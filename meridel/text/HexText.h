// Hexadecimal digits: a byte as two digits, and the value of one digit.
//
// - kUpperHexDigits: "0123456789ABCDEF", the digits every text of the library
//   writes (GUID text, hex runs), indexed by value.
// - AppendHexByte appends the two upper-case digits of `byte`, the high one
//   first ("0A" for 10).
// - HexDigitValue gives 0 to 15 for '0'-'9', 'A'-'F' and 'a'-'f', and -1 for
//   any other character; it accepts no sign, blank or "0x".
//
// AppendHexByte may throw std::bad_alloc only; HexDigitValue never fails.
// Both work on their arguments only and may run on any number of threads at
// once.
#pragma once

#include <cstdint>
#include <string>

#include "meridel/Export.h"

namespace MeridelExtensionData {

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

MERIDEL_API void AppendHexByte(std::string& out, std::uint8_t byte);
MERIDEL_API int HexDigitValue(char c) noexcept;

}  // namespace MeridelExtensionData
