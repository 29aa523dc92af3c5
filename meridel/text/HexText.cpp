/*
 * Turns a byte into hexadecimal digits by table lookup, and a digit back into its value by range
 * tests.
 */
#include "meridel/text/HexText.h"

namespace MeridelExtensionData {

void AppendHexByte(std::string& out, std::uint8_t byte) {
  // 0xC3 gives indexes 12 and 3.
  const char digits[] = {kUpperHexDigits[byte >> 4], kUpperHexDigits[byte & 0xF]};
  out.append(digits, 2);
}

int HexDigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace MeridelExtensionData
