// Hexadecimal digits: every byte as two upper-case digits and every character's
// digit value, against the C library's own reading of them.
#include "meridel/text/HexText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using MeridelExtensionData::AppendHexByte;
using MeridelExtensionData::HexDigitValue;

TEST(HexText, EveryByteIsTwoUpperCaseDigits) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", b);
    // The leading '-' shows that the digits are appended and that what the string already held is
    // kept.
    std::string out = "-";
    AppendHexByte(out, static_cast<std::uint8_t>(b));
    ASSERT_EQ(out, std::string("-") + expected) << b;
    AppendHexByte(all, static_cast<std::uint8_t>(b));
  }
  EXPECT_EQ(all.size(), 512u);
  EXPECT_EQ(all.substr(0, 6), "000102");
  // 256 bytes give 512 digits, so index 506 starts the last three bytes, FD, FE and FF.
  EXPECT_EQ(all.substr(506), "FDFEFF");
}

TEST(HexText, OnlyHexDigitsHaveAValue) {
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    const char text[2] = {ch, 0};
    // strtol returns 0 for a text that is no number, the same as for "0", so the expected -1 has
    // to come from the range check above.
    ASSERT_EQ(HexDigitValue(ch), digit ? static_cast<int>(std::strtol(text, nullptr, 16)) : -1)
        << c;
  }
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(HexDigitValue(MeridelExtensionData::kUpperHexDigits[v]), v);
  }
}

}  // namespace
