// Unicode text: UTF-8 of UTF-16 units (pairs joined, lone surrogates as
// U+FFFD), the UTF-8 bytes of one code point at each length boundary, and
// well-formed UTF-16.
#include "meridel/text/UnicodeText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using MeridelExtensionData::AppendUtf8;
using MeridelExtensionData::IsWellFormedUtf16;
using MeridelExtensionData::Utf16ToUtf8;

// Each row drives both functions: wellFormed is false in just the rows whose UTF-8 holds a
// replacement for a lone surrogate.
struct UnitsRow {
  const char* name;
  std::u16string units;
  std::string utf8;
  bool wellFormed;
};

// A pair is joined as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00). In the row with two high
// surrogates, the first is replaced by itself and 0xD801, 0xDC02 still join to U+10402, which is
// F0 90 90 82; the search for a pair must therefore start again at the second unit.
const UnitsRow kUnitsRows[] = {
    {"empty", u"", "", true},
    {"ASCII", u"Ab1", "Ab1", true},
    {"NUL is a character", std::u16string(u"a\0b", 3), std::string("a\0b", 3), true},
    {"two bytes", u"\u00D8\u07FF", "\xC3\x98\xDF\xBF", true},
    {"three bytes", u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF", true},
    {"a pair", u"\U0001F529", "\xF0\x9F\x94\xA9", true},
    {"the last pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF", true},
    {"a lone high surrogate at the end", {u'D', 0xD800}, "D\xEF\xBF\xBD", false},
    {"a lone high surrogate before text",
     {0xD800, u'E'},
     "\xEF\xBF\xBD"
     "E",
     false},
    {"a lone low surrogate",
     {u'D', 0xDC00, u'E'},
     "D\xEF\xBF\xBD"
     "E",
     false},
    {"two high surrogates then a low",
     {0xD800, 0xD801, 0xDC02},
     "\xEF\xBF\xBD\xF0\x90\x90\x82",
     false},
    {"a low then a high surrogate", {0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
};

TEST(UnicodeText, Utf16ToUtf8JoinsPairsAndReplacesLoneSurrogates) {
  for (const UnitsRow& row : kUnitsRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf16ToUtf8(row.units), row.utf8);
    EXPECT_EQ(IsWellFormedUtf16(row.units), row.wellFormed);
  }
}

TEST(UnicodeText, AppendUtf8AtEachLengthBoundary) {
  // The rows stand at the first and last code point of each encoded length, such as 0x7FF with two
  // bytes and 0x800 with three.
  const struct {
    char32_t codePoint;
    std::string utf8;
  } rows[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<unsigned>(row.codePoint));
    // Starting with "x" shows that the bytes are appended and not assigned.
    std::string out = "x";
    AppendUtf8(out, row.codePoint);
    EXPECT_EQ(out, "x" + row.utf8);
  }
}

// Every unit alone: one code point each, U+FFFD for any surrogate.
TEST(UnicodeText, EveryUnitAloneIsItsCodePointOrTheReplacement) {
  // The counter is wider than a unit on purpose: a char16_t would wrap from 0xFFFF to 0 and the
  // loop would not end.
  for (char32_t u = 0; u <= 0xFFFF; ++u) {
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    std::string expected;
    // The expected bytes come from AppendUtf8 itself, so this test relies on the boundary test
    // above for that function's correctness.
    AppendUtf8(expected, surrogate ? 0xFFFD : u);
    ASSERT_EQ(Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(u))), expected)
        << static_cast<std::uint32_t>(u);
    ASSERT_EQ(IsWellFormedUtf16(std::u16string(1, static_cast<char16_t>(u))), !surrogate)
        << static_cast<std::uint32_t>(u);
  }
}

}  // namespace
