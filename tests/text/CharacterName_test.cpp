// Character names: the printable ASCII characters by themselves and their
// code, blank, tab and NUL by name, every other byte by its code.
#include "meridel/text/CharacterName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using MeridelExtensionData::CharacterName;

TEST(CharacterName, NamedByTheCharacterOrByItsCode) {
  EXPECT_EQ(CharacterName('A'), "'A' (0x41)");
  EXPECT_EQ(CharacterName('!'), "'!' (0x21)");
  EXPECT_EQ(CharacterName('~'), "'~' (0x7E)");
  EXPECT_EQ(CharacterName('\''), "''' (0x27)");
  EXPECT_EQ(CharacterName(' '), "blank 0x20");
  EXPECT_EQ(CharacterName('\t'), "tab 0x09");
  EXPECT_EQ(CharacterName(0), "NUL 0x00");
  EXPECT_EQ(CharacterName('\n'), "0x0A");
  EXPECT_EQ(CharacterName(0x7F), "0x7F");
  EXPECT_EQ(CharacterName(0xC3), "0xC3");
}

TEST(CharacterName, EveryByte) {
  for (int c = 0; c < 256; ++c) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    std::string expected = code;
    if (c > 0x20 && c < 0x7F)
      expected = std::string("'") + static_cast<char>(c) + "' (" + code + ")";
    if (c == ' ') expected = std::string("blank ") + code;
    if (c == '\t') expected = std::string("tab ") + code;
    if (c == 0) expected = std::string("NUL ") + code;
    ASSERT_EQ(CharacterName(static_cast<unsigned char>(c)), expected) << c;
  }
}

}  // namespace
