// The typed codec (wide strings, GUIDs, byte vectors) and the primitive
// encodings, including reads that meet the end of the data and corrupt counts.
#include "meridel/stream/DataStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "meridel/stream/Primitives.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/Guids.h"

namespace {

using MeridelExtensionData::DataStream;
using MeridelExtensionData::IOStream;
using MeridelExtensionData::kShortDataAllowance;
using MeridelTest::Bytes;
using MeridelTest::ByteWriter;
using MeridelTest::hex;
using MeridelTest::kWorkedGuid;
using MeridelTest::kWorkedGuidBytes;
namespace io = vellor::platform::core::io;

// Puts `bytes` into the stream and rewinds it for reading.
void load(IOStream& s, const Bytes& bytes) {
  s.write(bytes.data(), bytes.size());
  // Writing moves the stream's position to the end of what was written, as the writeWString test
  // checks, so without this rewind the reads under test would find no data.
  s.seekRead(0, io::fromStart);
}

// Takes the whole buffer from its first byte whatever the current position, so a test can look at
// what was written without rewinding.
Bytes contents(const IOStream& s) {
  return Bytes(s.data(), s.data() + static_cast<std::ptrdiff_t>(s.size()));
}

// Built from iterators rather than a character pointer, so that NULs inside the text survive; the
// "A NUL B" rows depend on it in both directions.
QelWString qel(const std::wstring& w) { return QelWString(w.begin(), w.end()); }
std::wstring plain(const QelWString& q) { return std::wstring(q.begin(), q.end()); }

// Takes a wide signed argument so that 0xFFFF, 0x110000 and -1 all pass through one helper without
// narrowing errors in braced lists. Where wchar_t has 16 bits, 0x1F600 becomes 0xF600, which is
// why rows with larger values are skipped there.
wchar_t wc(std::int64_t v) { return static_cast<wchar_t>(v); }

// Nothing ties the count to the length of `rest`: the short-data tests use this to store a count
// that the bytes do not fill.
Bytes countThen(std::uint32_t count, const Bytes& rest) {
  return ByteWriter().u32(count).raw(rest).bytes();
}

// The allowance in the 32-bit type of a stored count, for rows that put a count right at the limit
// or one past it.
constexpr std::uint32_t kAllowance = static_cast<std::uint32_t>(kShortDataAllowance);

// Counts no real data holds.
constexpr std::uint32_t kHostileCounts[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

std::string countName(std::uint32_t count) {
  // "0x", eight digits and the terminator take 11 of the 16 characters.
  char name[16];
  std::snprintf(name, sizeof name, "0x%08X", count);
  return name;
}

// n UTF-16 units 'a', 'b', ...
Bytes unitsOf(std::size_t n) { return ByteWriter().units(static_cast<std::uint32_t>(n)).bytes(); }

// ---------------------------------------------------------------------------
// writeWString

struct WriteWStringCase {
  const char* name;
  std::wstring value;
  // The whole stream: a 32-bit count of units, then two bytes for each unit, low byte first.
  Bytes expected;
};

TEST(DataStream, WriteWStringWritesCountAndUnitsBeforeFirstNul) {
  // Rows with a NUL inside give the length explicitly, because a constructor from a pointer alone
  // would stop at it. "A NUL B" has three elements but stores a count of 1 and 6 bytes in all: the
  // count is of the units written, not of the elements held.
  const std::vector<WriteWStringCase> cases = {
      {"empty", L"", {0, 0, 0, 0}},
      {"Ab", L"Ab", {2, 0, 0, 0, 0x41, 0, 0x62, 0}},
      {"Zo e-diaeresis", L"Zo\u00EB", {3, 0, 0, 0, 0x5A, 0, 0x6F, 0, 0xEB, 0}},
      {"A NUL B", std::wstring(L"A\0B", 3), {1, 0, 0, 0, 0x41, 0}},
      {"NUL first", std::wstring(L"\0AB", 3), {0, 0, 0, 0}},
      {"unit FFFF unchanged", std::wstring(1, wc(0xFFFF)), {1, 0, 0, 0, 0xFF, 0xFF}},
      {"lone surrogate unchanged", std::wstring(1, wc(0xD800)), {1, 0, 0, 0, 0x00, 0xD8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataStream s;
    s.writeWString(qel(c.value));
    EXPECT_EQ(hex(contents(s.ioStream)), hex(c.expected));
    // The position ends just past the last byte written, so a following write appends: "Ab" leaves
    // it at 4 + 2 * 2 = 8.
    EXPECT_EQ(s.ioStream.position(), c.expected.size());
  }
}

// The count is of UTF-16 units, so "A U+1F600 B" stores 4 for three elements. For U+1F600,
// subtracting 0x10000 leaves 0xF600; its top ten bits, 0x3D, give D83D and its low ten, 0x200,
// give DE00, stored as 3D D8 00 DE. An element that is negative or above 0x10FFFF is stored as the
// single unit FFFD, whereas a lone surrogate goes out as it is.
TEST(DataStream, WriteWStringWritesElementsAboveFFFFAsSurrogatePairs) {
  if (sizeof(wchar_t) < 4) GTEST_SKIP() << "wchar_t cannot hold values above 0xFFFF here";
  const std::vector<WriteWStringCase> cases = {
      {"U+10000", std::wstring(1, wc(0x10000)), {2, 0, 0, 0, 0x00, 0xD8, 0x00, 0xDC}},
      {"U+1F600", std::wstring(1, wc(0x1F600)), {2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}},
      {"U+10FFFF", std::wstring(1, wc(0x10FFFF)), {2, 0, 0, 0, 0xFF, 0xDB, 0xFF, 0xDF}},
      {"0x110000 is no code point", std::wstring(1, wc(0x110000)), {1, 0, 0, 0, 0xFD, 0xFF}},
      {"negative element", std::wstring(1, wc(-1)), {1, 0, 0, 0, 0xFD, 0xFF}},
      {"A U+1F600 B",
       {L'A', wc(0x1F600), L'B'},
       {4, 0, 0, 0, 0x41, 0, 0x3D, 0xD8, 0x00, 0xDE, 0x42, 0}},
      {"pair after NUL not counted", {L'A', wc(0), wc(0x1F600)}, {1, 0, 0, 0, 0x41, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataStream s;
    s.writeWString(qel(c.value));
    EXPECT_EQ(hex(contents(s.ioStream)), hex(c.expected));
  }
}

TEST(DataStream, WriteWStringLongTextWithPairsReadsBackAsItsUnits) {
  // Longer than any stack buffer a writer might use, with pairs throughout.
  std::wstring text;
  // What a read should give back: one element for each stored unit, so each pair counts as two
  // here but as one in `text`.
  std::wstring units;
  for (int i = 0; i < 700; ++i) {
    // With a 32-bit wchar_t, 100 of the 700 elements become pairs, which makes 800 units and a
    // stream of 4 + 1600 bytes. With a 16-bit one, only letters are used.
    if (sizeof(wchar_t) >= 4 && i % 7 == 3) {
      text += wc(0x1F600);
      units += wc(0xD83D);
      units += wc(0xDE00);
    } else {
      text += static_cast<wchar_t>(L'a' + i % 26);
      units += static_cast<wchar_t>(L'a' + i % 26);
    }
  }
  DataStream s;
  s.writeWString(qel(text));
  ASSERT_EQ(s.ioStream.size(), 4 + 2 * units.size());
  s.ioStream.seekRead(0, io::fromStart);
  QelWString back;
  s.readWString(back);
  // Compared with `units`, not `text`: readWString leaves the two halves of a pair as separate
  // elements and does not join them.
  EXPECT_EQ(plain(back), units);
  EXPECT_FALSE(s.ioStream.hasMoreData());
}

// ---------------------------------------------------------------------------
// readWString and readStdWString

struct ReadWStringCase {
  std::string name;
  Bytes data;
  // What the argument holds before the call; readWString discards it, while readStdWString lets it
  // show through where data is missing.
  std::wstring before;
  std::wstring expected;
  // The position after the read, with the bytes of the count included.
  std::uint64_t consumed;
};

// A zero unit ends the text but not the reading: "A NUL B" yields "A" yet consumes all 4 + 6
// bytes. When data runs out, the text ends there too, except that a lone last byte still makes a
// unit with a zero high byte, so 0x42 alone reads as 'B'. The argument is emptied even if not a
// single byte is left.
TEST(DataStream, ReadWStringReadsUpToFirstZeroUnitAndReplacesArgument) {
  std::vector<ReadWStringCase> cases = {
      {"empty", {0, 0, 0, 0}, L"old", L"", 4},
      {"Ab", {2, 0, 0, 0, 0x41, 0, 0x62, 0}, L"", L"Ab", 8},
      {"Zo e-diaeresis", {3, 0, 0, 0, 0x5A, 0, 0x6F, 0, 0xEB, 0}, L"", L"Zo\u00EB", 10},
      {"A NUL B", {3, 0, 0, 0, 0x41, 0, 0, 0, 0x42, 0}, L"", L"A", 10},
      {"count 5, two units present", {5, 0, 0, 0, 0x41, 0, 0x42, 0}, L"", L"AB", 8},
      {"half of the last unit present", {2, 0, 0, 0, 0x41, 0, 0x42}, L"", L"AB", 7},
      {"at the end of the data", {}, L"xyz", L"", 0},
      {"count cut short", {2, 0}, L"xyz", L"", 2},
      {"count smaller than data", {1, 0, 0, 0, 0x41, 0, 0x43, 0}, L"", L"A", 6},
      {"unit with high byte", {1, 0, 0, 0, 0x3D, 0xD8}, L"", std::wstring(1, wc(0xD83D)), 6},
      {"count 0x7FFFFFFF", countThen(0x7FFFFFFF, {0x41, 0, 0x42, 0}), L"xyz", L"AB", 8},
      {"count 0xFFFFFFFF", countThen(0xFFFFFFFF, {0x41, 0}), L"xyz", L"A", 6},
      {"count 0xFFFFFFFF, no units", countThen(0xFFFFFFFF, {}), L"xyz", L"", 4},
      {"count 0xFFFFFFFF over three units", countThen(0xFFFFFFFF, unitsOf(3)), L"old", L"abc", 10},
  };
  // These counts also probe the arithmetic on sizes: 0x80000000 is negative as a signed 32-bit
  // number, and doubled to a byte length it would wrap to 0 in 32 bits.
  for (const std::uint32_t count : kHostileCounts) {
    cases.push_back({"count " + countName(count) + " over two units",
                     countThen(count, {0x41, 0, 0x42, 0}), L"old", L"AB", 8});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataStream s;
    load(s.ioStream, c.data);
    QelWString value = qel(c.before);
    s.readWString(value);
    EXPECT_EQ(plain(value), c.expected);
    EXPECT_EQ(s.ioStream.position(), c.consumed);
  }
}

TEST(DataStream, ReadWStringConsumesWholeCountAfterZeroUnitInLongText) {
  // 400 units (past any chunk a reader works in) with a NUL at index 3, then a
  // second string: the second read must start right after the first.
  std::u16string units(400, u'x');
  units[0] = u'A';
  units[1] = u'B';
  units[2] = u'C';
  units[3] = 0;
  DataStream s;
  // The first string takes 4 + 800 bytes, so the second count lies at offset 804.
  load(s.ioStream, ByteWriter().wide(units).wide(u"D").bytes());
  QelWString first;
  QelWString second;
  s.readWString(first);
  s.readWString(second);
  EXPECT_EQ(plain(first), L"ABC");
  // Had the first read stopped just after its zero unit, the second would have taken the next two
  // 'x' units for a count, 0x00780078.
  EXPECT_EQ(plain(second), L"D");
  EXPECT_FALSE(s.ioStream.hasMoreData());
}

TEST(DataStream, ReadWStringLongTextCutInsideAUnit) {
  // Count 300, but the data ends after 256 units and one byte.
  ByteWriter w;
  w.u32(300);
  std::wstring expected;
  for (int i = 0; i < 256; ++i) {
    const auto unit = static_cast<std::uint8_t>('a' + i % 26);
    w.u8(unit).u8(0);
    expected += static_cast<wchar_t>(unit);
  }
  // The low byte of unit 257, whose high byte is missing and reads as zero, so that the text gains
  // a whole 'Z'.
  w.u8('Z');
  expected += L'Z';
  DataStream s;
  load(s.ioStream, w.bytes());
  QelWString value;
  s.readWString(value);
  EXPECT_EQ(plain(value), expected);
  EXPECT_FALSE(s.ioStream.hasMoreData());
}

// Unlike readWString, this reader sizes the argument to the count and then overwrites it in place,
// so zero units are kept and missing ones show what was there. With "WXYZ", a count of 3 and one
// unit present, the argument is cut to "WXY" and only the W is replaced, giving "AXY". For a half
// unit the same holds by byte: 0x1234 with a low byte of 0x42 becomes 0x1242.
TEST(DataStream, ReadStdWStringKeepsAllUnitsAndOverwritesFromStart) {
  const std::vector<ReadWStringCase> cases = {
      {"A NUL B keeps three units",
       {3, 0, 0, 0, 0x41, 0, 0, 0, 0x42, 0},
       L"",
       std::wstring(L"A\0B", 3),
       10},
      {"at the end of the data", {}, L"xyz", L"", 0},
      {"count 0", {0, 0, 0, 0}, L"xyz", L"", 4},
      {"shrinks a longer argument", {2, 0, 0, 0, 0x41, 0, 0x42, 0}, L"WXYZ", L"AB", 8},
      {"missing units keep old values", {3, 0, 0, 0, 0x41, 0}, L"WXYZ", L"AXY", 6},
      {"missing units past old length are 0",
       {5, 0, 0, 0, 0x41, 0, 0x42, 0},
       L"",
       std::wstring(L"AB\0\0\0", 5),
       8},
      {"half unit keeps its old high byte",
       {2, 0, 0, 0, 0x41, 0, 0x42},
       {L'W', wc(0x1234)},
       {L'A', wc(0x1242)},
       7},
      {"half unit past old length", {2, 0, 0, 0, 0x41, 0, 0x42}, L"", L"AB", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataStream s;
    load(s.ioStream, c.data);
    std::wstring value = c.before;
    s.readStdWString(value);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(value.size(), c.expected.size());
    EXPECT_EQ(s.ioStream.position(), c.consumed);
  }
}

TEST(DataStream, ReadStdWStringLongTextAcrossChunks) {
  std::u16string units;
  std::wstring expected;
  for (int i = 0; i < 1000; ++i) {
    // Units run from 0x0100 to 0x04E7, each different and with a high byte set, so a unit lost,
    // repeated or cut to one byte where two chunks meet would show.
    const auto u = static_cast<char16_t>(0x0100 + i);
    units += u;
    expected += static_cast<wchar_t>(u);
  }
  DataStream s;
  load(s.ioStream, ByteWriter().wide(units).bytes());
  std::wstring value;
  s.readStdWString(value);
  EXPECT_EQ(value, expected);
}

// ---------------------------------------------------------------------------
// GUIDs

TEST(DataStream, GuidWritesWorkedExample) {
  DataStream s;
  s.writeGuid(QelGUID(kWorkedGuid));
  EXPECT_EQ(hex(contents(s.ioStream)), hex(kWorkedGuidBytes));
}

TEST(DataStream, GuidReadsWorkedExampleAndNothingMore) {
  DataStream s;
  // The extra byte must stay unread: the position check below expects exactly 16.
  load(s.ioStream, MeridelTest::concat(kWorkedGuidBytes, {0xEE}));
  QelGUID value(QelGUID::kCreateNil);
  s.readGuid(value);
  _GUID g;
  value.GetGUID(g);
  // Checked field by field first, so that a byte order mistake shows which field it hit.
  EXPECT_EQ(g.Data1, 0xF05BF89Cu);
  EXPECT_EQ(g.Data2, 0xE20Au);
  EXPECT_EQ(g.Data3, 0x4282u);
  EXPECT_TRUE(value == QelGUID(kWorkedGuid));
  EXPECT_EQ(s.ioStream.position(), 16u);
}

TEST(DataStream, GuidBytesMissingAtEndReadAsZero) {
  struct Case {
    const char* name;
    std::size_t present;
    _GUID expected;
  };
  // The rows also pin the stored order, which is not that of the struct. With 7 bytes, Data3 is
  // complete while Data2 has only its low byte, 0x0A, so Data3 is finished before Data2. With 15
  // bytes the one byte missing is Data4[4], so that is the last one stored.
  const std::vector<Case> cases = {
      {"no bytes left", 0, {0, 0, 0, {0}}},
      {"4 bytes left", 4, {0xF05BF89C, 0, 0, {0}}},
      {"7 bytes left", 7, {0xF05BF89C, 0x000A, 0x4282, {0}}},
      {"15 bytes left",
       15,
       {0xF05BF89C, 0xE20A, 0x4282, {0xA2, 0x89, 0xE8, 0xA5, 0x00, 0x97, 0xBA, 0xA5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataStream s;
    load(s.ioStream, MeridelTest::truncated(kWorkedGuidBytes, c.present));
    QelGUID value(QelGUID::kCreatePlaceholder);  // all bytes FF: every one must be set
    s.readGuid(value);
    EXPECT_TRUE(value == QelGUID(c.expected));
    EXPECT_FALSE(s.ioStream.hasMoreData());
  }
}

// A round trip alone would pass if writer and reader shared the same mistake in the layout; the
// worked example above is what fixes the bytes.
TEST(DataStream, GuidRoundTripsArbitraryValues) {
  // The third value has sixteen different bytes, so any swap shows. The fourth has top bits set in
  // several fields, which would spread into neighbouring bytes if one were widened as a signed
  // number.
  const std::vector<_GUID> guids = {
      {0, 0, 0, {0}},
      {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x0A0B0C0D, 0x1A1B, 0x2A2B, {0x3A, 0x3B, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F}},
      {0x80000001, 0x8001, 0x0180, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x80}},
  };
  for (const _GUID& g : guids) {
    SCOPED_TRACE(g.Data1);
    DataStream s;
    s.writeGuid(QelGUID(g));
    s.ioStream.seekRead(0, io::fromStart);
    QelGUID back(QelGUID::kCreatePlaceholder);
    s.readGuid(back);
    EXPECT_TRUE(back == QelGUID(g));
  }
}

// ---------------------------------------------------------------------------
// readByteVector

TEST(DataStream, ReadByteVectorAppendsStoredBytes) {
  // Unlike the two string readers, this one adds to what the vector holds and never clears it, so
  // a caller who reuses a vector gets both contents.
  struct Case {
    const char* name;
    Bytes data;
    Bytes before;
    Bytes expected;
    std::uint64_t consumed;
  };
  // Bytes the count promises but the data lacks are appended as zeros: a count of 4 over two bytes
  // adds 0A 0B 00 00. A count cut short is completed with zero high bytes, so {2, 0} still means 2
  // and adds two zeros, with only 2 bytes consumed.
  const std::vector<Case> cases = {
      {"three bytes", {3, 0, 0, 0, 0x0A, 0x0B, 0x0C}, {}, {0x0A, 0x0B, 0x0C}, 7},
      {"appends after held bytes",
       {3, 0, 0, 0, 0x0A, 0x0B, 0x0C},
       {1, 2},
       {1, 2, 0x0A, 0x0B, 0x0C},
       7},
      {"count 0 leaves the vector", {0, 0, 0, 0}, {1, 2}, {1, 2}, 4},
      {"at the end of the data", {}, {1, 2}, {1, 2}, 0},
      {"count 4, two bytes present", {4, 0, 0, 0, 0x0A, 0x0B}, {}, {0x0A, 0x0B, 0, 0}, 6},
      {"count cut short", {2, 0}, {}, {0, 0}, 2},
      {"count smaller than data", {1, 0, 0, 0, 0x0A, 0x0B}, {}, {0x0A}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataStream s;
    load(s.ioStream, c.data);
    Bytes value = c.before;
    s.readByteVector(value);
    EXPECT_EQ(hex(value), hex(c.expected));
    EXPECT_EQ(s.ioStream.position(), c.consumed);
  }
}

TEST(DataStream, ReadByteVectorOfALargeVectorReadsExactly) {
  // A size above 0xFFFF, so the third byte of the count matters: 100000 is 0x000186A0.
  Bytes payload(100000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  DataStream s;
  load(s.ioStream, countThen(static_cast<std::uint32_t>(payload.size()), payload));
  Bytes value;
  s.readByteVector(value);
  EXPECT_EQ(value, payload);
  EXPECT_FALSE(s.ioStream.hasMoreData());
}

// ---------------------------------------------------------------------------
// Counts larger than the data
//
// A count that overshoots the data by up to the allowance reads exactly as if
// the data went on with zero bytes; a larger count reads what the data holds
// and the allowance past it. Either way the reader consumes all the data.

struct ShortDataRow {
  std::string name;
  std::uint32_t count;
  Bytes data;                // after the count
  std::size_t elementsRead;  // the elements the count yields
};

// The length read is the smaller of the count and the units present plus the allowance. Over 2
// units, a count of 2 + allowance is honoured in full and 3 + allowance is cut by one. A trailing
// half unit counts as present: 5 bytes make 3 units.
TEST(DataStream, ReadStdWStringCountPastTheDataReadsTheDataAndZeros) {
  std::vector<ShortDataRow> rows = {
      {"2 + 1 over 2 units reads exactly", 2 + 1, unitsOf(2), 2 + 1},
      {"2 + 16 over 2 units reads exactly", 2 + 16, unitsOf(2), 2 + 16},
      {"2 + allowance over 2 units reads exactly", 2 + kAllowance, unitsOf(2), 2 + kAllowance},
      {"2 + allowance + 1 over 2 units is cut", 3 + kAllowance, unitsOf(2), 2 + kAllowance},
      {"0xFFFFFFFF over 5 bytes (a half unit counts)",
       0xFFFFFFFFu,
       {'a', 0, 'b', 0, 'c'},
       3 + kAllowance},
  };
  for (const std::uint32_t count : kHostileCounts) {
    for (const std::size_t present : {0, 2, 300}) {
      rows.push_back({countName(count) + " over " + std::to_string(present) + " units", count,
                      unitsOf(present), present + kAllowance});
    }
  }
  for (const ShortDataRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts as all zeros, which is what units past the data must be; the loop then lays the
    // stored bytes over it. Byte i goes into unit i / 2, shifted up by 8 when i is odd, so the
    // fifth byte becomes the low half of unit 2.
    std::wstring expected(row.elementsRead, L'\0');
    for (std::size_t i = 0; i < row.data.size(); ++i) {
      expected[i / 2] |= static_cast<wchar_t>(row.data[i] << (8 * (i % 2)));
    }
    DataStream s;
    load(s.ioStream, countThen(row.count, row.data));
    std::wstring value;
    s.readStdWString(value);
    EXPECT_EQ(value, expected);
    EXPECT_FALSE(s.ioStream.hasMoreData());
  }
}

// What the argument held stays in front of the units a hostile count reads;
// the missing units keep its values.
TEST(DataStream, ReadStdWStringHostileCountKeepsTheArgumentsUnits) {
  for (const std::uint32_t count : kHostileCounts) {
    SCOPED_TRACE(countName(count));
    DataStream s;
    load(s.ioStream, countThen(count, unitsOf(2)));
    std::wstring value = L"WXYZ";
    s.readStdWString(value);
    // The limit is measured from the 2 units in the data, not from the 4 the argument held.
    ASSERT_EQ(value.size(), 2 + kShortDataAllowance);
    EXPECT_EQ(value.substr(0, 4), L"abYZ");
    EXPECT_FALSE(s.ioStream.hasMoreData());
  }
}

TEST(DataStream, ReadByteVectorCountPastTheDataAppendsTheDataAndZeros) {
  Bytes hello(5);
  // Copied by index so that the terminating NUL of the literal stays out; the data must be exactly
  // 5 bytes for the 5 + allowance row.
  for (std::size_t i = 0; i < hello.size(); ++i) hello[i] = static_cast<std::uint8_t>("hello"[i]);
  std::vector<ShortDataRow> rows = {
      {"2 + 1 over 2 bytes reads exactly", 2 + 1, {0x0A, 0x0B}, 2 + 1},
      {"2 + 16 over 2 bytes reads exactly", 2 + 16, {0x0A, 0x0B}, 2 + 16},
      {"2 + allowance over 2 bytes reads exactly", 2 + kAllowance, {0x0A, 0x0B}, 2 + kAllowance},
      {"2 + allowance + 1 over 2 bytes is cut", 3 + kAllowance, {0x0A, 0x0B}, 2 + kAllowance},
      {"0xFFFFFFFF over 5 bytes", 0xFFFFFFFFu, hello, 5 + kAllowance},
  };
  for (const std::uint32_t count : kHostileCounts) {
    for (const std::size_t present : {0, 2, 1000}) {
      Bytes data(present);
      // Starts at 1 so that the first bytes differ from the zeros that fill the rest.
      for (std::size_t i = 0; i < present; ++i) data[i] = static_cast<std::uint8_t>(i + 1);
      rows.push_back({countName(count) + " over " + std::to_string(present) + " bytes", count, data,
                      present + kAllowance});
    }
  }
  for (const ShortDataRow& row : rows) {
    SCOPED_TRACE(row.name);
    // 0xEE stands for what the vector held before the call and must remain in front of the bytes
    // read.
    Bytes expected = MeridelTest::concat({0xEE}, row.data);
    expected.resize(1 + row.elementsRead, 0);
    DataStream s;
    load(s.ioStream, countThen(row.count, row.data));
    Bytes value = {0xEE};
    s.readByteVector(value);
    EXPECT_EQ(hex(value), hex(expected));
    EXPECT_FALSE(s.ioStream.hasMoreData());
  }
}

// ---------------------------------------------------------------------------
// Primitive encodings

TEST(Primitives, WritersAreLittleEndian) {
  using namespace MeridelExtensionData;
  IOStream s;
  writeU8(s, 0xAB);
  writeBool8(s, true);
  writeBool8(s, false);
  writeU32(s, 0x01020304);
  writeI32(s, -2);
  writeF64(s, 1.0);
  // In order: the U8, one byte for each bool, the two 32-bit numbers (-2 being FFFFFFFE), and 1.0,
  // whose bits are 3FF0000000000000, so that its only non-zero bytes come last.
  EXPECT_EQ(hex(contents(s)), hex({0xAB, 0x01, 0x00, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                                   0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(Primitives, ReadBackWhatWasWritten) {
  using namespace MeridelExtensionData;
  IOStream s;
  writeU8(s, 0xAB);
  writeBool8(s, true);
  writeU32(s, 0xFFFFFFFF);
  // The smallest 32-bit value, written as a subtraction because 2147483648 does not fit an int.
  writeI32(s, -2147483647 - 1);
  // -0.1 has no exact binary form and so fills the low bits of the mantissa; the exact comparison
  // below fails if even one of them is lost.
  writeF64(s, -0.1);
  s.seekRead(0, io::fromStart);
  std::uint8_t u8 = 0;
  bool b = false;
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  double f64 = 0;
  // The stream holds bare bytes with no type marks, so the reads must follow the order of the
  // writes.
  readU8(s, u8);
  readBool8(s, b);
  readU32(s, u32);
  readI32(s, i32);
  readF64(s, f64);
  EXPECT_EQ(u8, 0xAB);
  EXPECT_TRUE(b);
  EXPECT_EQ(u32, 0xFFFFFFFFu);
  EXPECT_EQ(i32, -2147483647 - 1);
  EXPECT_EQ(f64, -0.1);
  EXPECT_FALSE(s.hasMoreData());
}

TEST(Primitives, Bool8AnyNonZeroByteIsTrue) {
  using namespace MeridelExtensionData;
  // 0x02 and 0x80 have a clear lowest bit and would read as false if only that bit were tested.
  for (std::uint8_t byte : {0x00, 0x01, 0x02, 0x80, 0xFF}) {
    // Converted to int because a std::uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(byte));
    IOStream s;
    load(s, {byte});
    bool v = byte == 0;  // the opposite of what the byte says
    readBool8(s, v);
    EXPECT_EQ(v, byte != 0);
  }
}

// A value cut short by the end of the data has only its low-order bytes
// replaced; at the end of the data it keeps its value.
TEST(Primitives, ValueCutShortKeepsItsHighOrderBytes) {
  using namespace MeridelExtensionData;
  const Bytes data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  // Indexed by the number of bytes available: with two, 11 and 22 replace DD and CC, giving
  // AABB2211.
  const std::uint32_t u32Expected[] = {0xAABBCCDD, 0xAABBCC11, 0xAABB2211, 0xAA332211, 0x44332211};
  for (std::size_t n = 0; n <= 4; ++n) {
    SCOPED_TRACE("u32 with " + std::to_string(n) + " bytes");
    IOStream s;
    load(s, MeridelTest::truncated(data, n));
    std::uint32_t v = 0xAABBCCDD;
    readU32(s, v);
    EXPECT_EQ(v, u32Expected[n]);
    // A short read still consumes the bytes it found, so the position ends at the end of the data.
    EXPECT_EQ(s.position(), n);
  }
  for (std::size_t n = 0; n <= 8; ++n) {
    SCOPED_TRACE("f64 with " + std::to_string(n) + " bytes");
    IOStream s;
    load(s, MeridelTest::truncated(data, n));
    const std::uint64_t before = 0xF0E0D0C0B0A09080ull;
    std::uint64_t expectedBits = before;
    for (std::size_t i = 0; i < n; ++i) {
      // Clears byte i of the old value and then puts in the stored one: with one byte, the final
      // 80 becomes 11. The operands are 64 bits wide before the shift, since shifting an int by 32
      // or more is undefined.
      expectedBits &= ~(std::uint64_t{0xFF} << (8 * i));
      expectedBits |= std::uint64_t{data[i]} << (8 * i);
    }
    double v;
    // Bits are copied in and out through memcpy, so that the check is on each byte of the value
    // and not on floating-point equality.
    std::memcpy(&v, &before, sizeof v);
    readF64(s, v);
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    EXPECT_EQ(bits, expectedBits);
  }
  {
    SCOPED_TRACE("i32 with 1 byte");
    IOStream s;
    load(s, {0x05});
    std::int32_t v = -1;
    readI32(s, v);
    // -1 is FFFFFFFF; replacing its low byte with 05 gives FFFFFF05, which is -251. The sign comes
    // from the bytes that were kept.
    EXPECT_EQ(v, static_cast<std::int32_t>(0xFFFFFF05u));
  }
  {
    SCOPED_TRACE("u8 and bool8 at the end");
    IOStream s;
    std::uint8_t u8 = 0x5A;
    // Starts as true, so that a reader which stored false at the end of the data would be noticed.
    bool b = true;
    readU8(s, u8);
    readBool8(s, b);
    EXPECT_EQ(u8, 0x5A);
    EXPECT_TRUE(b);
  }
}

TEST(Primitives, LoadAndStoreAreLittleEndian) {
  using namespace MeridelExtensionData;
  std::uint8_t b[8];
  store16(b, 0xBEEF);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[1], 0xBE);
  EXPECT_EQ(load16(b), 0xBEEF);
  store64(b, 0x0102030405060708ull);
  EXPECT_EQ(hex(Bytes(b, b + 8)), "08 07 06 05 04 03 02 01");
  EXPECT_EQ(load64(b), 0x0102030405060708ull);
  // The last four bytes are 04 03 02 01, the high half of the 64-bit value, since the low half is
  // stored first.
  EXPECT_EQ(load32(b + 4), 0x01020304u);
  // The bytes FF and 80 have their top bit set and would corrupt the bytes above them if they were
  // widened as signed characters.
  store32(b, 0x80FF7F01);
  EXPECT_EQ(load32(b), 0x80FF7F01u);
}

}  // namespace
