// DataStream's byte-vector writer, and readWString, which looks for the end
// four units at a time: a zero unit at every place in and around those words
// (between units whose bits are all set, or only the top or bottom one), a
// half unit, long texts, and a target with room to spare or without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "meridel/stream/DataStream.h"

namespace {

using MeridelExtensionData::DataStream;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const DataStream& s) {
  return Bytes(s.ioStream.data(), s.ioStream.data() + s.ioStream.size());
}

TEST(DataStreamByteVector, WriteByteVectorWritesTheCountThenTheBytes) {
  for (const Bytes& value : {Bytes{}, Bytes{0x0A, 0x0B, 0x0C}, Bytes(1000, 0x5A)}) {
    DataStream s;
    s.writeByteVector(value);
    Bytes expected(4 + value.size());
    expected[0] = static_cast<std::uint8_t>(value.size());
    expected[1] = static_cast<std::uint8_t>(value.size() >> 8);
    std::copy(value.begin(), value.end(), expected.begin() + 4);
    EXPECT_EQ(bytesOf(s), expected);
    // And readByteVector reads it back.
    s.ioStream.seekRead(0, vellor::platform::core::io::fromStart);
    Bytes back;
    s.readByteVector(back);
    EXPECT_EQ(back, value);
  }
}

// The stored wide string of `units`, with `count` in front and, when `half`,
// one extra byte (the low byte of a unit the data ends in).
Bytes storedText(const std::u16string& units, std::uint32_t count, bool half) {
  Bytes b = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
             static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
  for (char16_t u : units) {
    b.push_back(static_cast<std::uint8_t>(u));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  if (half) b.push_back(0x42);
  return b;
}

std::u16string textOf(std::size_t n) {
  std::u16string t;
  for (std::size_t i = 0; i < n; ++i) t.push_back(static_cast<char16_t>(0x100 + i % 0xE000));
  return t;
}

// A text of n units that are not zero but lie next to it in some bit: the
// four-units-at-a-time test must not take them for one.
std::u16string edgeTextOf(std::size_t n) {
  static const char16_t kEdges[] = {0x0001, 0x8000, 0xFFFF, 0x0100, 0x00FF,
                                    0xFF00, 0x7FFF, 0x8001, 0x0002};
  std::u16string t;
  for (std::size_t i = 0; i < n; ++i) t.push_back(kEdges[i % (sizeof kEdges / sizeof kEdges[0])]);
  return t;
}

TEST(DataStreamWideText, ReadWStringStopsAtTheFirstZeroUnit) {
  struct Row {
    std::size_t units;
    std::size_t zeroAt;  // npos: none
    bool half;
    std::size_t roomBefore;  // capacity of the target before the read
    bool edge = false;       // units of edgeTextOf rather than textOf
  };
  const std::size_t none = std::string::npos;
  std::vector<Row> rows = {
      {255, none, false, 0},   {256, none, false, 0},    {256, none, true, 0},
      {257, none, false, 0},   {257, none, true, 0},     {511, none, true, 0},
      {512, none, true, 0},    {600, 256, false, 0},     {600, 257, false, 0},
      {600, 511, true, 0},     {600, 0, false, 0},       {3000, none, true, 0},
      {3000, 1000, false, 0},  {3000, none, true, 4000}, {3000, 2999, true, 4000},
      {700, none, false, 700}, {700, none, true, 701},
  };
  // Short texts: no zero, or one at every place, with and without a half unit.
  for (std::size_t units = 1; units <= 13; ++units) {
    for (std::size_t zeroAt = 0; zeroAt <= units; ++zeroAt) {
      for (bool half : {false, true}) {
        rows.push_back({units, zeroAt == units ? none : zeroAt, half, 0, true});
      }
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE("units " + std::to_string(row.units) + " zero at " + std::to_string(row.zeroAt) +
                 (row.half ? " half" : "") + " room " + std::to_string(row.roomBefore) +
                 (row.edge ? " edge units" : ""));
    std::u16string units = row.edge ? edgeTextOf(row.units) : textOf(row.units);
    if (row.zeroAt != none) units[row.zeroAt] = 0;
    const auto count = static_cast<std::uint32_t>(row.units + (row.half ? 1 : 0) + 3);
    DataStream s;
    const Bytes stored = storedText(units, count, row.half);
    s.ioStream.write(stored.data(), stored.size());
    s.ioStream.seekRead(0, vellor::platform::core::io::fromStart);

    QelWString value(L"old");
    value.reserve(row.roomBefore);
    s.readWString(value);

    QelWString expected;
    for (char16_t u : units) {
      if (u == 0) break;
      expected.push_back(static_cast<wchar_t>(u));
    }
    if (row.half && row.zeroAt == none) expected.push_back(L'\x42');
    EXPECT_TRUE(value == expected)
        << "got " << value.size() << " units, expected " << expected.size();
    EXPECT_EQ(s.ioStream.remaining(), 0u) << "all the bytes the data holds are consumed";
  }
}

}  // namespace
