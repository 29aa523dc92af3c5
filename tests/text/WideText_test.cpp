// Wide text: QelWString to and from UTF-16 units and UTF-8, with surrogate
// pairs, lone surrogates, elements above 0xFFFF and bad UTF-8.
#include "meridel/text/WideText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "meridel/stream/DataStream.h"

namespace {

using MeridelExtensionData::WideFromUtf16;
using MeridelExtensionData::WideFromUtf8;
using MeridelExtensionData::WideFromUtf8Strict;
using MeridelExtensionData::WideToUtf16;
using MeridelExtensionData::WideToUtf8;

using Values = std::vector<std::uint32_t>;

// wchar_t has four bytes on Linux and two on Windows. Where it has two, rows with elements above
// 0xFFFF cannot be built and are skipped.
constexpr bool kWideElements = sizeof(wchar_t) >= 4;

// Puts each value into one element without joining or splitting pairs. With a two-byte wchar_t the
// cast would cut 0x1F600 to 0xF600, so callers check needsWideElements first.
QelWString wide(const Values& values) {
  QelWString text;
  for (std::uint32_t v : values) text.push_back(static_cast<wchar_t>(v));
  return text;
}

// The cast to unsigned brings an element back as the number it was made from, even where wchar_t
// is signed: 0xFFFFFFFF is stored as -1 and reads as 0xFFFFFFFF again.
Values valuesOf(const QelWString& text) {
  Values values;
  for (wchar_t e : text) values.push_back(static_cast<std::uint32_t>(e));
  return values;
}

// Widens units to the same number type as the elements, so both kinds of text compare with one
// table.
Values valuesOf(const std::u16string& units) { return Values(units.begin(), units.end()); }

// Narrows each value to 16 bits, so the values passed must already be UTF-16 units.
std::u16string units(const Values& values) { return std::u16string(values.begin(), values.end()); }

// "41 C3 A9": bytes as hexadecimal text.
std::string hex(const std::string& bytes) {
  std::string text;
  char two[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast, a byte such as 0xC3 would be sign-extended where char is signed and print
    // as FFFFFFC3, cut to the buffer.
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(bytes[i]));
    if (i != 0) text += ' ';
    text += two;
  }
  return text;
}

// The code units DataStream::writeWString stores for `text`.
Values streamUnits(const QelWString& text) {
  MeridelExtensionData::DataStream stream;
  stream.writeWString(text);
  const std::uint8_t* bytes = stream.ioStream.data();
  Values out;
  // Starts after the first four bytes, which are not part of the units. Testing at + 1 against the
  // size keeps both bytes of a unit inside the buffer and avoids a subtraction that could wrap on
  // a short stream.
  for (std::uint64_t at = 4; at + 1 < stream.ioStream.size(); at += 2) {
    // Low byte first: the stored bytes 3D D8 give 0xD83D.
    out.push_back(static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8));
  }
  return out;
}

// --- QelWString to UTF-16 and UTF-8 ---

struct WideRow {
  const char* name;
  Values elements;
  // Equal to the elements except where an element is above 0xFFFF, which becomes a pair or, beyond
  // U+10FFFF, one U+FFFD.
  Values utf16;
  std::string utf8;
  bool needsWideElements;  // holds an element above 0xFFFF
};

// For the element 0x1F600, subtracting 0x10000 leaves 0xF600; its upper ten bits, 0x3D, give
// 0xD83D and its lower ten, 0x200, give 0xDE00. A lone surrogate stays as it is in UTF-16 and is
// replaced only in UTF-8.
const WideRow kWideRows[] = {
    {"empty", {}, {}, "", false},
    {"ASCII", {0x41, 0x62}, {0x41, 0x62}, "Ab", false},
    {"embedded NUL kept", {0x41, 0, 0x42}, {0x41, 0, 0x42}, std::string("A\0B", 3), false},
    {"two-byte UTF-8", {0xEB}, {0xEB}, "\xC3\xAB", false},
    {"three-byte UTF-8", {0x20AC}, {0x20AC}, "\xE2\x82\xAC", false},
    {"U+FFFF", {0xFFFF}, {0xFFFF}, "\xEF\xBF\xBF", false},
    {"surrogate pair", {0xD83D, 0xDE00}, {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", false},
    {"highest pair", {0xDBFF, 0xDFFF}, {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", false},
    {"lone high surrogate", {0xD800}, {0xD800}, "\xEF\xBF\xBD", false},
    {"lone low surrogate", {0xDC00}, {0xDC00}, "\xEF\xBF\xBD", false},
    {"high surrogate then a letter",
     {0xD83D, 0x41},
     {0xD83D, 0x41},
     "\xEF\xBF\xBD"
     "A",
     false},
    {"pair reversed", {0xDE00, 0xD83D}, {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
    {"two high surrogates then a low",
     {0xD83D, 0xD83D, 0xDE00},
     {0xD83D, 0xD83D, 0xDE00},
     "\xEF\xBF\xBD\xF0\x9F\x98\x80",
     false},
    {"element above 0xFFFF", {0x1F600}, {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", true},
    {"element U+10FFFF", {0x10FFFF}, {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", true},
    {"element above U+10FFFF", {0x110000}, {0xFFFD}, "\xEF\xBF\xBD", true},
    {"element with the top bit set", {0x41, 0xFFFFFFFF}, {0x41, 0xFFFD}, "A\xEF\xBF\xBD", true},
};

TEST(WideText, ToUtf16AndUtf8) {
  for (const WideRow& row : kWideRows) {
    SCOPED_TRACE(row.name);
    if (row.needsWideElements && !kWideElements) continue;
    const QelWString text = wide(row.elements);
    EXPECT_EQ(valuesOf(WideToUtf16(text)), row.utf16);
    // Compared as hexadecimal text so that a failure shows the bytes even when they are not
    // printable.
    EXPECT_EQ(hex(WideToUtf8(text)), hex(row.utf8));
  }
}

// WideToUtf16 gives the units the stream stores (for texts without a NUL,
// where the stream stops).
TEST(WideText, ToUtf16MatchesTheStream) {
  for (const WideRow& row : kWideRows) {
    SCOPED_TRACE(row.name);
    if (row.needsWideElements && !kWideElements) continue;
    const QelWString text = wide(row.elements);
    if (text.find(wchar_t(0)) != QelWString::npos) continue;
    EXPECT_EQ(valuesOf(WideToUtf16(text)), streamUnits(text));
  }
}

// One element per unit, so any units, lone surrogates included, come back.
TEST(WideText, Utf16UnitsSurviveARoundTrip) {
  const Values cases[] = {
      {},
      {0x41, 0, 0x42},
      {0xD800},
      {0xDFFF, 0xD800},
      {0xD83D, 0xDE00, 0xDC00, 0x41},
      {0xFFFD, 0xFFFE, 0xFFFF},
  };
  for (const Values& units16 : cases) {
    const QelWString text = WideFromUtf16(units(units16));
    // A pair stays two elements even where wchar_t could hold the code point in one, which is what
    // makes the way back exact for any units.
    EXPECT_EQ(valuesOf(text), units16);
    EXPECT_EQ(valuesOf(WideToUtf16(text)), units16);
  }
}

// The round trip through UTF-8 returns the elements of any text without lone
// surrogates; an element above 0xFFFF comes back as its pair.
TEST(WideText, Utf8RoundTrip) {
  for (const WideRow& row : kWideRows) {
    SCOPED_TRACE(row.name);
    if (row.needsWideElements && !kWideElements) continue;
    // EF BF BD in the expected text marks a row where the conversion lost the original value, so
    // it cannot come back.
    if (row.utf8.find("\xEF\xBF\xBD") != std::string::npos) continue;  // replaced
    // The expected value is the UTF-16 column and not the elements, because 0x1F600 returns as
    // 0xD83D, 0xDE00.
    EXPECT_EQ(valuesOf(WideFromUtf8(WideToUtf8(wide(row.elements)))), row.utf16);
  }
}

// --- UTF-8 to QelWString ---

constexpr std::uint32_t R = 0xFFFD;

struct Utf8Row {
  const char* name;
  std::string utf8;
  Values elements;  // lenient result
  // Also the result expected from the strict conversion.
  bool valid;
};

// The number of replacements depends on how far a sequence could still be valid. E2 82 is a good
// start that is cut off, so it gives one. After F4 the second byte may be at most 8F, so in F4 90
// 80 80 the F4 stands alone and each byte after it is a stray continuation: four. E0 80 AF and ED
// A0 80 give three in the same way.
const Utf8Row kUtf8Rows[] = {
    {"empty", "", {}, true},
    {"ASCII", "Ab", {0x41, 0x62}, true},
    {"embedded NUL kept", std::string("A\0B", 3), {0x41, 0, 0x42}, true},
    {"two bytes", "\xC3\xAB", {0xEB}, true},
    {"three bytes", "\xE2\x82\xAC", {0x20AC}, true},
    {"U+FFFF", "\xEF\xBF\xBF", {0xFFFF}, true},
    {"four bytes become a pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, true},
    {"U+10000", "\xF0\x90\x80\x80", {0xD800, 0xDC00}, true},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}, true},
    {"lone continuation", "\x80", {R}, false},
    {"continuation after a letter", "A\xBF", {0x41, R}, false},
    {"cut two-byte sequence", "\xC3", {R}, false},
    {"cut two-byte sequence, then a letter",
     "\xC3"
     "A",
     {R, 0x41},
     false},
    {"cut three-byte sequence is one replacement", "\xE2\x82", {R}, false},
    {"cut three-byte sequence, then a letter",
     "\xE2\x82"
     "A",
     {R, 0x41},
     false},
    {"cut four-byte sequence is one replacement", "\xF0\x9F\x98", {R}, false},
    {"overlong two bytes", "\xC0\xAF", {R, R}, false},
    {"overlong two bytes, C1", "\xC1\xBF", {R, R}, false},
    {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}, false},
    {"overlong four bytes", "\xF0\x80\x80\x80", {R, R, R, R}, false},
    {"encoded high surrogate", "\xED\xA0\x80", {R, R, R}, false},
    {"encoded low surrogate", "\xED\xBF\xBF", {R, R, R}, false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, false},
    {"lead byte F5", "\xF5\x80\x80\x80", {R, R, R, R}, false},
    {"bytes FE and FF", "\xFE\xFF", {R, R}, false},
    {"a pair of sequences, each cut", "\xE2\x82\xE2\x82", {R, R}, false},
    // The example of maximal subparts in the Unicode standard (Table 3-8).
    {"maximal subparts",
     "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     {0x61, R, R, R, 0x62, R, 0x63, R, R, 0x64},
     false},
};

TEST(WideText, FromUtf8ReplacesEachMaximalSubpart) {
  for (const Utf8Row& row : kUtf8Rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(valuesOf(WideFromUtf8(row.utf8)), row.elements);
  }
}

TEST(WideText, StrictFromUtf8RefusesBadTextAndLeavesTheOutput) {
  for (const Utf8Row& row : kUtf8Rows) {
    SCOPED_TRACE(row.name);
    // Preset to "xy": a refused text must leave it there, and a valid one must replace it, so the
    // valid empty text has to give an empty result.
    QelWString out = wide({0x78, 0x79});
    EXPECT_EQ(WideFromUtf8Strict(row.utf8, out), row.valid);
    // The outer parentheses keep the comma in the braces from being read as a separator between
    // macro arguments.
    EXPECT_EQ(valuesOf(out), (row.valid ? row.elements : Values{0x78, 0x79}));
  }
}

// Every lead byte and every byte alone: a single byte decodes to itself when it
// is ASCII and to one U+FFFD otherwise, never to nothing and never to more.
TEST(WideText, EverySingleByte) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    // From 0x80 up, a byte is either a continuation without a lead or a lead without its
    // continuations, or it has no place in UTF-8 at all, so alone it gives one replacement.
    const Values expected = b < 0x80 ? Values{static_cast<std::uint32_t>(b)} : Values{R};
    EXPECT_EQ(valuesOf(WideFromUtf8(one)), expected);
    QelWString out;
    EXPECT_EQ(WideFromUtf8Strict(one, out), b < 0x80);
  }
}

}  // namespace
