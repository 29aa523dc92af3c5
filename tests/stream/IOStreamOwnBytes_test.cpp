// IOStream's writes from its own bytes (growing, or overlapping after a seek
// back), a stream working in caller storage, and the whole-buffer primitives
// overwriteAll and truncate.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "meridel/stream/IOStream.h"

namespace {

using MeridelExtensionData::IOStream;
using Bytes = std::vector<std::uint8_t>;
namespace io = vellor::platform::core::io;

Bytes bytesOf(const IOStream& s) { return Bytes(s.data(), s.data() + s.size()); }

Bytes counting(std::size_t n) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), std::uint8_t{1});
  return b;
}

TEST(IOStreamOwnBytes, AWriteOfTheWholeBufferToItsEndGrowsAndCopiesTheOldBytes) {
  // Sizes on both sides of the first storage and of a doubling.
  for (std::size_t n : {1u, 40u, 64u, 100u, 5000u}) {
    SCOPED_TRACE(n);
    IOStream s;
    const Bytes start = counting(n);
    s.write(start.data(), start.size());
    // The source is the stream's storage, which the growth replaces.
    s.write(s.data(), s.size());
    Bytes twice = start;
    twice.insert(twice.end(), start.begin(), start.end());
    EXPECT_EQ(bytesOf(s), twice);
    EXPECT_EQ(s.position(), 2 * n);
  }
}

TEST(IOStreamOwnBytes, OverlappingWritesAfterASeekBackCopyAsIfThroughABuffer) {
  struct Row {
    const char* name;
    std::uint64_t cursor;  // where the write starts
    std::uint64_t from;    // the source offset in the buffer
    std::uint64_t n;
  };
  const Row rows[] = {
      {"source after the destination", 2, 4, 10},
      {"source before the destination", 4, 2, 10},
      {"source before, past the end", 10, 2, 14},
      {"same place", 3, 3, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IOStream s;
    const Bytes start = counting(20);
    s.write(start.data(), start.size());
    Bytes expected = start;
    const Bytes source(start.begin() + row.from, start.begin() + row.from + row.n);
    if (row.cursor + row.n > expected.size()) expected.resize(row.cursor + row.n);
    std::copy(source.begin(), source.end(), expected.begin() + row.cursor);
    s.trySeekWrite(static_cast<std::int64_t>(row.cursor), io::fromStart);
    s.write(s.data() + row.from, row.n);
    EXPECT_EQ(bytesOf(s), expected);
  }
}

TEST(IOStreamOwnBytes, AStreamInCallerStorageUsesItThenMovesOut) {
  std::uint8_t storage[33];
  IOStream s(storage, sizeof storage);
  EXPECT_EQ(s.size(), 0u);
  const Bytes small = counting(32);
  s.write(small.data(), small.size());
  EXPECT_EQ(s.data(), storage) << "32 bytes fit in the storage";
  EXPECT_EQ(bytesOf(s), small);
  // Growing past it moves the bytes, including a source in the storage.
  s.write(s.data(), 16);
  EXPECT_NE(s.data(), storage);
  Bytes expected = small;
  expected.insert(expected.end(), small.begin(), small.begin() + 16);
  EXPECT_EQ(bytesOf(s), expected);
  // A copy has storage of its own.
  const IOStream copy(s);
  EXPECT_EQ(bytesOf(copy), expected);
  EXPECT_NE(copy.data(), s.data());
}

TEST(IOStreamOwnBytes, OverwriteAllThenTruncateReplacesTheBuffer) {
  std::uint8_t storage[16];
  IOStream s(storage, sizeof storage);
  const Bytes old = counting(10);
  s.write(old.data(), old.size());
  // Within the storage: no new storage, the cursor rewinds.
  std::uint8_t* p = s.overwriteAll(8);
  EXPECT_EQ(p, storage);
  EXPECT_EQ(s.size(), 8u);
  EXPECT_EQ(s.position(), 0u);
  p[0] = 0xAA;
  s.truncate(1);
  EXPECT_EQ(bytesOf(s), Bytes{0xAA});
  // Past it: new storage of that size.
  p = s.overwriteAll(1000);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, storage);
  EXPECT_EQ(s.size(), 1000u);
  // truncate moves a cursor past the new end to it, and never grows.
  s.seekRead(900, io::fromStart);
  s.truncate(100);
  EXPECT_EQ(s.position(), 100u);
  s.truncate(5000);
  EXPECT_EQ(s.size(), 100u);
  // An empty stream with no storage: null for 0 bytes.
  IOStream empty;
  EXPECT_EQ(empty.overwriteAll(0), nullptr);
  EXPECT_EQ(empty.size(), 0u);
}

}  // namespace
