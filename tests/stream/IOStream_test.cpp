// The in-memory stream: reads that meet the end, writes that grow, the four
// seeks (including offsets at the limits of 64 bits), the clears, the two faces
// over one cursor, and the whole-buffer Base64 operations.
#include "meridel/stream/IOStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "tests/support/ContentBytes.h"

// Address and thread sanitizers report an allocation of 2^63 bytes instead of
// failing it, so the rows that really try one are left out under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MERIDEL_TEST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// This branch serves compilers that offer __has_feature. The call sits in an #if of its own
// because a preprocessor without that macro still has to parse the whole condition, and would
// reject the call even behind a false defined() test.
#define MERIDEL_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

using MeridelExtensionData::IOStream;
using MeridelTest::Bytes;
using MeridelTest::hex;
namespace io = vellor::platform::core::io;

// The two extremes a seek offset can take. Adding either to a cursor or size may leave the signed
// 64-bit range: 3 + INT64_MAX does, so a seek has to bound its target without relying on a plain
// signed sum.
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// A stream holding `bytes` with the cursor at `cursor`.
IOStream streamOf(const Bytes& bytes, std::uint64_t cursor) {
  // The write leaves the cursor at the end, so a seek has to bring it back. trySeekRead refuses a
  // target past the end where seekRead would clamp it, so a cursor larger than bytes.size() shows
  // up here as a failed expectation. The check is an EXPECT because an ASSERT cannot be used in a
  // function that returns a value.
  IOStream s;
  s.write(bytes.data(), bytes.size());
  EXPECT_EQ(s.trySeekRead(static_cast<std::int64_t>(cursor), io::fromStart), cursor);
  return s;
}

// Goes through data() and size() rather than read(), so looking at the buffer leaves the cursor
// where it was and tests can check position() afterwards. An empty stream gives an empty range.
Bytes contents(const IOStream& s) {
  return Bytes(s.data(), s.data() + static_cast<std::ptrdiff_t>(s.size()));
}

// Six distinct values, offset i holding 0x11 * (i + 1), so a wrong byte in a failure message tells
// which offset it came from.
const Bytes kSix = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

// ---------------------------------------------------------------------------
// read

TEST(IOStream, ReadEmptyStreamYieldsNothingAndKeepsTheDestination) {
  IOStream s;
  EXPECT_FALSE(s.hasMoreData());
  // Filled with recognisable values rather than zeros, so a read that cleared the destination
  // would be noticed.
  Bytes dest = {0xA1, 0xA2, 0xA3, 0xA4};
  EXPECT_EQ(s.read(dest.data(), 4), 0u);
  EXPECT_EQ(hex(dest), "A1 A2 A3 A4");
  EXPECT_EQ(s.position(), 0u);
}

// Every read of n bytes from every cursor of a six-byte stream: the bytes that
// remain go to the front of the destination, the rest of it keeps its bytes.
TEST(IOStream, ShortReadFillsOnlyTheFrontOfTheDestination) {
  for (std::uint64_t cursor = 0; cursor <= kSix.size(); ++cursor) {
    for (std::uint64_t n = 0; n <= 8; ++n) {
      SCOPED_TRACE("cursor " + std::to_string(cursor) + ", n " + std::to_string(n));
      IOStream s = streamOf(kSix, cursor);
      // Eight bytes because n runs to 8, two more than the stream can ever supply. The EE filler
      // shows where the copying stopped.
      Bytes dest(8, 0xEE);
      const std::uint64_t available = kSix.size() - cursor;
      // The count is clamped to what remains. For cursor 4 and n 5, available is 2, so k is 2, the
      // destination becomes 55 66 followed by six EE, and the cursor ends at 6.
      const std::uint64_t k = n < available ? n : available;
      Bytes expected(8, 0xEE);
      for (std::uint64_t i = 0; i < k; ++i) expected[i] = kSix[cursor + i];
      EXPECT_EQ(s.read(dest.data(), n), k);
      EXPECT_EQ(hex(dest), hex(expected));
      EXPECT_EQ(s.position(), cursor + k);
      EXPECT_EQ(s.hasMoreData(), cursor + k < kSix.size());
      EXPECT_EQ(hex(contents(s)), hex(kSix));
    }
  }
}

TEST(IOStream, ReadAfterTheEndIsReachedReturnsZero) {
  IOStream s = streamOf(kSix, 4);
  Bytes dest = {0xA1, 0xA2, 0xA3, 0xA4};
  EXPECT_EQ(s.read(dest.data(), 4), 2u);
  EXPECT_EQ(hex(dest), "55 66 A3 A4");
  EXPECT_EQ(s.position(), 6u);
  // New filler values, so that a second read copying the same two bytes again, or anything else,
  // would differ from what is expected.
  dest = {0xB1, 0xB2, 0xB3, 0xB4};
  EXPECT_EQ(s.read(dest.data(), 4), 0u);
  EXPECT_EQ(hex(dest), "B1 B2 B3 B4");
}

TEST(IOStream, ReadNullDestinationOrZeroCountDoesNothing) {
  // The cursor starts at 2 with four bytes left, so a zero result comes from the arguments and not
  // from reaching the end. A null destination must not consume bytes either, or they would be lost
  // to the next read.
  IOStream s = streamOf(kSix, 2);
  EXPECT_EQ(s.read(nullptr, 3), 0u);
  EXPECT_EQ(s.position(), 2u);
  Bytes dest = {0xA1};
  EXPECT_EQ(s.read(dest.data(), 0), 0u);
  EXPECT_EQ(hex(dest), "A1");
  EXPECT_EQ(s.position(), 2u);
}

TEST(IOStream, ReadHugeCountReadsWhatRemains) {
  IOStream s = streamOf(kSix, 3);
  // The destination is far smaller than the requested count, so the clamp has to come before the
  // copy. A bound computed as cursor + n would wrap here: 3 + (2^64 - 1) gives 2, which looks as
  // if it lies inside the stream.
  Bytes dest(6, 0);
  EXPECT_EQ(s.read(dest.data(), std::numeric_limits<std::uint64_t>::max()), 3u);
  EXPECT_EQ(hex(dest), "44 55 66 00 00 00");
  EXPECT_EQ(s.position(), 6u);
}

// ---------------------------------------------------------------------------
// copyFromStart

TEST(IOStream, CopyFromStartCopiesTheFirstBytesWhateverTheCursor) {
  // Unlike read, this call is all or nothing and reports a bool: when ok is false, the destination
  // keeps its four EE bytes.
  struct Row {
    const char* name;
    Bytes stream;
    std::uint64_t cursor;
    std::uint64_t n;
    bool nullDestination;
    bool ok;
    std::string destination;  // after the call, starting from four EE bytes
  };
  // A null destination fails even for n 0, while a real destination with n 0 succeeds, even on an
  // empty stream. Asking for 4 bytes of a three-byte buffer copies none of them instead of the
  // three that exist.
  const std::vector<Row> rows = {
      {"empty, n 0", {}, 0, 0, false, true, "EE EE EE EE"},
      {"empty, n 1", {}, 0, 1, false, false, "EE EE EE EE"},
      {"empty, n 0, null destination", {}, 0, 0, true, false, "EE EE EE EE"},
      {"six, cursor 5, n 3", kSix, 5, 3, false, true, "11 22 33 EE"},
      {"six, cursor 0, n 4", kSix, 0, 4, false, true, "11 22 33 44"},
      {"six, n 0", kSix, 3, 0, false, true, "EE EE EE EE"},
      {"three, n 4 (longer than the buffer)", {1, 2, 3}, 1, 4, false, false, "EE EE EE EE"},
      {"six, null destination", kSix, 0, 2, true, false, "EE EE EE EE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IOStream s = streamOf(row.stream, row.cursor);
    Bytes dest(4, 0xEE);
    EXPECT_EQ(s.copyFromStart(row.nullDestination ? nullptr : dest.data(), row.n), row.ok);
    EXPECT_EQ(hex(dest), row.destination);
    // The cursor neither limits the copy nor moves with it: with the cursor at 5, three bytes
    // still come from offset 0.
    EXPECT_EQ(s.position(), row.cursor);
    EXPECT_EQ(hex(contents(s)), hex(row.stream));
  }
}

// ---------------------------------------------------------------------------
// write

TEST(IOStream, WriteZeroCountChangesNothingEvenWithNullSource) {
  IOStream s = streamOf(kSix, 2);
  EXPECT_EQ(s.write(nullptr, 0), 0u);
  EXPECT_EQ(s.position(), 2u);
  EXPECT_EQ(hex(contents(s)), hex(kSix));
}

TEST(IOStream, WriteOverwritesAtTheCursorAndGrowsToExactlyCursorPlusN) {
  // Each row starts from the six bytes of kSix, and expected is the whole buffer afterwards, so it
  // shows both the bytes kept around the write and the new size.
  struct Row {
    const char* name;
    std::uint64_t cursor;
    Bytes source;
    std::string expected;
  };
  // The size becomes the larger of 6 and cursor + n. For "across the end", 5 + 3 gives 8: one old
  // byte is replaced and two are appended. For "inside", 1 + 2 gives 3, so the size stays at 6 and
  // the tail survives.
  const std::vector<Row> rows = {
      {"inside", 1, {0xA1, 0xA2}, "11 A1 A2 44 55 66"},
      {"up to the end", 4, {0xA1, 0xA2}, "11 22 33 44 A1 A2"},
      {"across the end", 5, {0xA1, 0xA2, 0xA3}, "11 22 33 44 55 A1 A2 A3"},
      {"at the end", 6, {0xA1}, "11 22 33 44 55 66 A1"},
      {"from the start, longer", 0, Bytes(8, 0xA0), "A0 A0 A0 A0 A0 A0 A0 A0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IOStream s = streamOf(kSix, row.cursor);
    EXPECT_EQ(s.write(row.source.data(), row.source.size()), row.source.size());
    EXPECT_EQ(hex(contents(s)), row.expected);
    EXPECT_EQ(s.position(), row.cursor + row.source.size());
  }
}

// A write whose end cannot be reached fails as an allocation would, before
// touching the source or the stream.
TEST(IOStream, WriteUnreachableEndThrowsBadAllocAndKeepsTheStream) {
  // With the cursor at 3, the first two counts wrap a 64-bit sum: 2^64 - 1 gives 2 and 2^64 - 3
  // gives 0, ends that would seem to fit. The last one, 2^63 + 3, does not wrap and has to be
  // refused for its size alone.
  for (std::uint64_t n : {std::numeric_limits<std::uint64_t>::max(),
                          std::numeric_limits<std::uint64_t>::max() - 2, std::uint64_t{1} << 63}) {
    SCOPED_TRACE(n);
    IOStream s = streamOf(kSix, 3);
    // A single byte stands behind a huge count, so the exception has to come before any copying:
    // reading a second byte would already leave the source.
    const std::uint8_t byte = 0xA1;
    EXPECT_THROW(s.write(&byte, n), std::bad_alloc);
    EXPECT_EQ(hex(contents(s)), hex(kSix));
    EXPECT_EQ(s.position(), 3u);
  }
}

// ---------------------------------------------------------------------------
// The two faces

TEST(IOStream, ReaderAndWriterShareOneCursor) {
  IOStream s;
  // Both references are bases of the same object, so whatever one of them does to the cursor or
  // the buffer must be seen through the other.
  io::IDataWriteStream& writer = s;
  io::IDataReadStream& reader = s;
  const Bytes bytes = {1, 2, 3, 4};
  EXPECT_EQ(writer.write(bytes.data(), bytes.size()), 4u);
  // Right after the writes the cursor stands at the end: nothing to read.
  EXPECT_FALSE(reader.hasMoreData());
  Bytes dest = {0xEE, 0xEE};
  EXPECT_EQ(reader.read(dest.data(), 2), 0u);
  EXPECT_EQ(hex(dest), "EE EE");
  // A seek on the writer face moves what the reader face reads.
  EXPECT_EQ(writer.seekWrite(1, io::fromStart), 1u);
  EXPECT_EQ(reader.read(dest.data(), 2), 2u);
  EXPECT_EQ(hex(dest), "02 03");
  // A seek on the reader face moves where the writer face writes.
  EXPECT_EQ(reader.trySeekRead(0, io::fromStart), 0u);
  const std::uint8_t b = 0xA1;
  EXPECT_EQ(writer.write(&b, 1), 1u);
  EXPECT_EQ(hex(contents(s)), "A1 02 03 04");
  EXPECT_EQ(s.position(), 1u);
}

TEST(IOStream, WriteAfterReaderSeekOverwritesAndExtends) {
  // The cursor is set to 5 first so that the reader's seek to 2 matters: 2 + 8 gives the ten bytes
  // expected below, whereas a write that still used 5 would leave thirteen.
  IOStream s = streamOf(kSix, 5);
  io::IDataReadStream& reader = s;
  io::IDataWriteStream& writer = s;
  EXPECT_EQ(reader.trySeekRead(2, io::fromStart), 2u);
  const Bytes eight(8, 0xB0);
  EXPECT_EQ(writer.write(eight.data(), eight.size()), 8u);
  EXPECT_EQ(hex(contents(s)), "11 22 B0 B0 B0 B0 B0 B0 B0 B0");
  EXPECT_EQ(s.position(), 10u);
}

TEST(IOStream, DestroyedThroughEitherFace) {
  // Each stream receives bytes before it is deleted, so the destructor reached through a base
  // pointer has a non-empty stream to tear down. Both bases need a virtual destructor for this,
  // since the object deleted is an IOStream.
  const Bytes bytes = {1, 2, 3};
  io::IDataWriter* writer = new IOStream;
  writer->write(bytes.data(), bytes.size());
  delete writer;
  io::IDataReader* reader = new IOStream;
  static_cast<IOStream*>(reader)->write(bytes.data(), bytes.size());
  delete reader;
}

TEST(IOStream, PlatformAttachOperationsAreLeftToThePlatform) {
  IOStream s;
  io::IDataReader& reader = s;
  EXPECT_FALSE(reader.detachFromRead(nullptr));
  EXPECT_FALSE(reader.reattachToRead(nullptr));
}

// ---------------------------------------------------------------------------
// clearRead, clearWrite

TEST(IOStream, ClearReadAndClearWriteEmptyAndRewind) {
  for (bool throughWriter : {false, true}) {
    SCOPED_TRACE(throughWriter ? "clearWrite" : "clearRead");
    IOStream s = streamOf(kSix, 4);
    // Both clears have the same effect on the shared buffer and cursor, and both report success,
    // so one set of checks covers them.
    EXPECT_TRUE(throughWriter ? s.clearWrite() : s.clearRead());
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.position(), 0u);
    EXPECT_FALSE(s.hasMoreData());
    // The stream is usable from scratch: nothing of the old bytes shows again.
    EXPECT_EQ(s.seekWrite(2, io::fromStart), 2u);
    // Growing after a clear has to write zeros anew. If the clear kept the storage and the seek
    // merely raised the size, 11 22 would appear here.
    EXPECT_EQ(hex(contents(s)), "00 00");
  }
}

// ---------------------------------------------------------------------------
// Seeks

constexpr std::uint64_t kThrows = std::numeric_limits<std::uint64_t>::max();

// One seek request and the cursor each of the four operations must give. A target before the start
// becomes 0 for seekRead and seekWrite, and leaves the try forms in place. A target past the end
// becomes the size for seekRead, is refused by trySeekRead, and grows the buffer for both write
// seeks. With size 6 and cursor 3, fromStart -5 gives 0, 3, 0, 3 and fromStart 9 gives 6, 3, 9, 9.
struct SeekRow {
  const char* name;
  std::int64_t offset;
  io::SeekOrigin origin;
  // Cursor afterwards for seekRead, trySeekRead, seekWrite, trySeekWrite;
  // kThrows: std::bad_alloc, the stream unchanged.
  std::uint64_t seekRead;
  // A refused try returns the unchanged cursor, so 3 stands for a refusal in this table, except
  // where the target itself is 3, as in "fromCursor 0".
  std::uint64_t trySeekRead;
  std::uint64_t seekWrite;
  std::uint64_t trySeekWrite;
  // The row's write seeks try to allocate a buffer of about 2^63 bytes, which
  // a sanitizer run reports instead of failing the allocation.
  bool triesHugeAllocation;
};

// On a six-byte stream with the cursor at 3.
const std::vector<SeekRow> kSeekRows = {
    {"fromStart -5 (before the start)", -5, io::fromStart, 0, 3, 0, 3, false},
    {"fromStart 0", 0, io::fromStart, 0, 0, 0, 0, false},
    {"fromStart 4", 4, io::fromStart, 4, 4, 4, 4, false},
    {"fromStart 6 (the end)", 6, io::fromStart, 6, 6, 6, 6, false},
    {"fromStart 9 (past the end)", 9, io::fromStart, 6, 3, 9, 9, false},
    {"fromStart INT64_MIN", kMin64, io::fromStart, 0, 3, 0, 3, false},
    {"fromStart INT64_MAX", kMax64, io::fromStart, 6, 3, kThrows, kThrows, true},
    {"fromCursor -4 (before the start)", -4, io::fromCursor, 0, 3, 0, 3, false},
    {"fromCursor -3 (the start)", -3, io::fromCursor, 0, 0, 0, 0, false},
    {"fromCursor 0", 0, io::fromCursor, 3, 3, 3, 3, false},
    {"fromCursor 2", 2, io::fromCursor, 5, 5, 5, 5, false},
    {"fromCursor 3 (the end)", 3, io::fromCursor, 6, 6, 6, 6, false},
    {"fromCursor 5 (past the end)", 5, io::fromCursor, 6, 3, 8, 8, false},
    {"fromCursor INT64_MIN", kMin64, io::fromCursor, 0, 3, 0, 3, false},
    {"fromCursor INT64_MAX", kMax64, io::fromCursor, 6, 3, kThrows, kThrows, false},
    {"fromEnd -7 (before the start)", -7, io::fromEnd, 0, 3, 0, 3, false},
    {"fromEnd -6 (the start)", -6, io::fromEnd, 0, 0, 0, 0, false},
    {"fromEnd -2", -2, io::fromEnd, 4, 4, 4, 4, false},
    {"fromEnd 0 (the end)", 0, io::fromEnd, 6, 6, 6, 6, false},
    {"fromEnd 3 (past the end)", 3, io::fromEnd, 6, 3, 9, 9, false},
    {"fromEnd INT64_MIN", kMin64, io::fromEnd, 0, 3, 0, 3, false},
    {"fromEnd INT64_MAX", kMax64, io::fromEnd, 6, 3, kThrows, kThrows, false},
    // Unknown origins: seekRead counts from the start, the others stay.
    {"origin 3, offset 1", 1, 3, 1, 3, 3, 3, false},
    {"origin 7, offset 5", 5, 7, 5, 3, 3, 3, false},
    {"origin -1, offset 2", 2, -1, 2, 3, 3, 3, false},
    {"origin INT32_MAX, offset 9", 9, std::numeric_limits<std::int32_t>::max(), 6, 3, 3, 3, false},
    {"origin INT32_MIN, offset -1", -1, std::numeric_limits<std::int32_t>::min(), 0, 3, 3, 3,
     false},
    {"origin 7, offset INT64_MAX", kMax64, 7, 6, 3, 3, 3, false},
    {"origin 7, offset INT64_MIN", kMin64, 7, 0, 3, 3, 3, false},
};

// Names the operation as a value, so that one loop can run each table row through all four seeks.
enum class SeekOp { kSeekRead, kTrySeekRead, kSeekWrite, kTrySeekWrite };

const char* nameOf(SeekOp op) {
  // There is no default case, so compilers that warn about unhandled enumerators can point here
  // when SeekOp gains one. The return after the switch covers values outside the enumeration.
  switch (op) {
    case SeekOp::kSeekRead:
      return "seekRead";
    case SeekOp::kTrySeekRead:
      return "trySeekRead";
    case SeekOp::kSeekWrite:
      return "seekWrite";
    case SeekOp::kTrySeekWrite:
      return "trySeekWrite";
  }
  return "?";
}

// Maps an operation to its member call and passes the result or exception straight through. The
// offset and origin go on unchecked, because the table deliberately includes extreme offsets and
// unknown origins.
std::uint64_t seek(IOStream& s, SeekOp op, std::int64_t offset, io::SeekOrigin origin) {
  // Through the faces, as the platform calls them.
  io::IDataReadStream& reader = s;
  io::IDataWriteStream& writer = s;
  switch (op) {
    case SeekOp::kSeekRead:
      return reader.seekRead(offset, origin);
    case SeekOp::kTrySeekRead:
      return reader.trySeekRead(offset, origin);
    case SeekOp::kSeekWrite:
      return writer.seekWrite(offset, origin);
    case SeekOp::kTrySeekWrite:
      return writer.trySeekWrite(offset, origin);
  }
  return 0;
}

TEST(IOStream, SeekTableOfTargetsOriginsAndFaces) {
  for (const SeekRow& row : kSeekRows) {
    for (SeekOp op :
         {SeekOp::kSeekRead, SeekOp::kTrySeekRead, SeekOp::kSeekWrite, SeekOp::kTrySeekWrite}) {
      SCOPED_TRACE(std::string(nameOf(op)) + ", " + row.name);
      // Used twice below: to skip the huge allocation under a sanitizer, and to decide whether the
      // buffer may have grown.
      const bool writes = op == SeekOp::kSeekWrite || op == SeekOp::kTrySeekWrite;
#if defined(MERIDEL_TEST_SANITIZER_ALLOCATOR)
      // Skips just the two write seeks of a marked row; its read seeks still run. The mark is on
      // fromStart INT64_MAX, whose target is a representable 2^63 - 1. The fromCursor and fromEnd
      // rows with that offset aim past the signed range, are marked false, and run here too.
      if (writes && row.triesHugeAllocation) continue;
#endif
      const std::uint64_t expected = op == SeekOp::kSeekRead      ? row.seekRead
                                     : op == SeekOp::kTrySeekRead ? row.trySeekRead
                                     : op == SeekOp::kSeekWrite   ? row.seekWrite
                                                                  : row.trySeekWrite;
      // A fresh stream for each operation, since a growing seek would change the size that the
      // next one is measured against. Cursor 3 and size 6 are the values the table was worked out
      // for.
      IOStream s = streamOf(kSix, 3);
      if (expected == kThrows) {
        // The seek must fail without a trace: neither the cursor nor the size may move before the
        // allocation succeeds. The continue below is needed because the ordinary check would call
        // the seek again, with nothing to catch the exception.
        EXPECT_THROW(seek(s, op, row.offset, row.origin), std::bad_alloc);
        EXPECT_EQ(s.position(), 3u);
        EXPECT_EQ(hex(contents(s)), hex(kSix));
        continue;
      }
      EXPECT_EQ(seek(s, op, row.offset, row.origin), expected);
      EXPECT_EQ(s.position(), expected);
      // Only the write seeks grow the buffer, and only with zero bytes.
      Bytes bytes = kSix;
      // For "fromEnd 3", seekWrite lands on 9, so three zeros follow the six old bytes. A seek to
      // a smaller cursor leaves the bytes as they are, because moving back does not shorten the
      // buffer.
      if (writes && expected > bytes.size()) bytes.resize(expected, 0);
      EXPECT_EQ(hex(contents(s)), hex(bytes));
    }
  }
}

TEST(IOStream, WriteSeeksFromAnEmptyStream) {
  IOStream s;
  EXPECT_EQ(s.seekWrite(10, io::fromStart), 10u);
  EXPECT_EQ(hex(contents(s)), hex(Bytes(10, 0)));
  // The target is 10 - 11 = -1. The try form refuses it and stays at 10, while seekWrite, two
  // lines further on, clamps the same target to 0.
  EXPECT_EQ(s.trySeekWrite(-11, io::fromCursor), 10u);
  EXPECT_EQ(s.position(), 10u);
  EXPECT_EQ(s.seekWrite(-11, io::fromCursor), 0u);
  EXPECT_EQ(s.position(), 0u);
  // Rewinding by a seek keeps the ten bytes; the size is independent of the cursor.
  EXPECT_EQ(s.size(), 10u);
}

TEST(IOStream, SeekEveryFromEndZeroLandsOnTheSize) {
  // Offset 0 from the end is the boundary where reading and writing seeks agree: the target equals
  // the size, so it is neither refused nor a reason to grow.
  for (SeekOp op :
       {SeekOp::kSeekRead, SeekOp::kTrySeekRead, SeekOp::kSeekWrite, SeekOp::kTrySeekWrite}) {
    for (std::uint64_t size : {0u, 1u, 6u}) {
      SCOPED_TRACE(std::string(nameOf(op)) + ", size " + std::to_string(size));
      // Starts at cursor 0, so for sizes 1 and 6 the result shows that the seek really moved.
      IOStream s = streamOf(Bytes(size, 0x5A), 0);
      EXPECT_EQ(seek(s, op, 0, io::fromEnd), size);
      EXPECT_EQ(s.size(), size);
    }
  }
}

// A grown buffer keeps growing from where the seek left it: a write past a
// seek's end lands after the zero bytes.
TEST(IOStream, WriteAfterGrowingSeekAppendsAfterTheZeros) {
  IOStream s = streamOf({1, 2, 3, 4}, 0);
  // The target is 4 + 3 = 7, which makes offsets 4 to 6 zero. The byte written next goes to offset
  // 7 and brings the size to 8.
  EXPECT_EQ(s.seekWrite(3, io::fromEnd), 7u);
  const std::uint8_t b = 0xA1;
  s.write(&b, 1);
  EXPECT_EQ(hex(contents(s)), "01 02 03 04 00 00 00 A1");
  // The target 8 + 3 = 11 lies past the end, so the read seek is refused and returns the cursor,
  // which the write already left at 8. Reading seeks do not grow the buffer.
  EXPECT_EQ(s.trySeekRead(3, io::fromEnd), 8u);
}

// ---------------------------------------------------------------------------
// skip and boundedCount (the readers' bounds)

TEST(IOStream, SkipMovesPastWhatRemainsOnly) {
  IOStream s = streamOf(kSix, 2);
  EXPECT_EQ(s.skip(3), 3u);
  EXPECT_EQ(s.position(), 5u);
  // One byte remains, so the result is 1, the distance moved and not the count asked for. An
  // unclamped cursor would wrap: 5 + (2^64 - 1) gives 4, a step backwards.
  EXPECT_EQ(s.skip(std::numeric_limits<std::uint64_t>::max()), 1u);
  EXPECT_EQ(s.position(), 6u);
  EXPECT_EQ(s.skip(1), 0u);
}

TEST(IOStream, BoundedCountClampsToTheDataPlusTheAllowance) {
  using MeridelExtensionData::kShortDataAllowance;
  // remaining is the number of bytes after the cursor. elementBytes is the size of one element,
  // with 0 treated as 1.
  struct Row {
    const char* name;
    std::uint64_t remaining;
    std::uint64_t count;
    std::uint64_t elementBytes;
    std::uint64_t expected;
  };
  const std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
  // Each result is the smaller of count and the elements held, rounded up, plus
  // kShortDataAllowance. With 9 bytes of 4-byte elements, 9 / 4 rounds up to 3. The first row
  // needs an allowance of at least 5. The row with huge elements guards the rounding: 10 + kHuge -
  // 1 would wrap to 8 and give 0 elements where 1 is expected.
  const std::vector<Row> rows = {
      {"nothing left, small count", 0, 5, 4, 5},
      {"nothing left, huge count", 0, kHuge, 4, kShortDataAllowance},
      {"overshooting by exactly the allowance", 8, 2 + kShortDataAllowance, 4,
       2 + kShortDataAllowance},
      {"overshooting by one more", 8, 3 + kShortDataAllowance, 4, 2 + kShortDataAllowance},
      {"huge count", 8, kHuge, 4, 2 + kShortDataAllowance},
      {"a partly held element counts as held", 9, kHuge, 4, 3 + kShortDataAllowance},
      {"zero-byte elements count as one byte", 3, kHuge, 0, 3 + kShortDataAllowance},
      {"count 0xFFFFFFFF of bytes", 10, 0xFFFFFFFFu, 1, 10 + kShortDataAllowance},
      {"count 0xFFFFFFFF of 4-byte elements, 3 partly held", 10, 0xFFFFFFFFu, 4,
       3 + kShortDataAllowance},
      {"count 0xFFFFFFFF of zero-byte elements", 10, 0xFFFFFFFFu, 0, 10 + kShortDataAllowance},
      {"huge count of huge elements", 10, kHuge, kHuge, 1 + kShortDataAllowance},
      {"count below the data", 10, 7, 1, 7},
      {"nothing left, count 0xFFFFFFFF", 0, 0xFFFFFFFFu, 5, kShortDataAllowance},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Two extra bytes lie before the cursor, so the bound must come from what remains and not from
    // the size. With remaining 8, counting all 10 bytes would give 3 four-byte elements instead of
    // 2.
    IOStream s = streamOf(Bytes(row.remaining + 2, 0), 2);
    EXPECT_EQ(s.boundedCount(row.count, row.elementBytes), row.expected);
  }
}

// ---------------------------------------------------------------------------
// toBase64, fromBase64

TEST(IOStream, ToBase64EncodesTheWholeBufferWhateverTheCursor) {
  struct Row {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  // The rows cover each padding form. The byte 01 splits into the six-bit values 0 and 16, giving
  // "AQ" and two pads; FF FE gives 63, 63 and 56, hence "//4" and one pad; whole groups of three
  // bytes need none.
  const std::vector<Row> rows = {
      {"empty", {}, ""},
      {"one byte", {0x01}, "AQ=="},
      {"two bytes", {0xFF, 0xFE}, "//4="},
      {"three bytes", {0x4D, 0x61, 0x6E}, "TWFu"},
      {"six bytes", kSix, "ESIzRFVm"},
  };
  for (const Row& row : rows) {
    // Runs up to and including the size, so the cursor also stands at the end, where read would
    // return nothing but the encoding must still be complete.
    for (std::uint64_t cursor = 0; cursor <= row.bytes.size(); ++cursor) {
      SCOPED_TRACE(std::string(row.name) + ", cursor " + std::to_string(cursor));
      const IOStream s = streamOf(row.bytes, cursor);
      EXPECT_EQ(s.toBase64(), row.text);
      EXPECT_EQ(s.position(), cursor);
    }
  }
}

TEST(IOStream, FromBase64ReplacesTheWholeBufferAndRewinds) {
  struct Row {
    const char* name;
    std::string text;
    std::string bytes;
  };
  // A character that is refused empties the result, even when a complete group came before it, as
  // in "TWFu" followed by C3 A9. The leftover "T" in the last row carries six bits, too few for a
  // byte, and is dropped without losing the group before it. The text with a NUL is built with its
  // length, 9, because the constructor taking just a literal would stop at the NUL.
  const std::vector<Row> rows = {
      {"empty text", "", ""},
      {"one byte", "AQ==", "01"},
      {"three bytes", "TWFu", "4D 61 6E"},
      {"CR LF anywhere", "\r\nTW\r\nFu\n\r", "4D 61 6E"},
      {"blank", "TW Fu", ""},
      {"tab", "\tTWFu", ""},
      {"NUL inside", std::string("TWFu\0TWFu", 9), ""},
      {"byte above 0x7F", "TWFu\xC3\xA9", ""},
      {"final partial group dropped", "TWFuT", "4D 61 6E"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A longer old buffer with the cursor inside: nothing of it survives.
    IOStream s = streamOf(Bytes(20, 0x77), 7);
    s.fromBase64(row.text);
    EXPECT_EQ(hex(contents(s)), row.bytes);
    // The cursor must rewind from 7 even when the text was refused, since the buffer is then empty
    // and 7 would lie past its end.
    EXPECT_EQ(s.position(), 0u);
  }
}

TEST(IOStream, Base64RoundTripOfEveryByteValue) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  // The sizes run 0, 37, 74, 111 and so on to 222. The step leaves a remainder of 1 when divided
  // by 3, so the sizes pass through all three padding cases.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    SCOPED_TRACE(n);
    const Bytes bytes = MeridelTest::truncated(all, n);
    // The cursor stands at the end of the data, so the round trip also relies on toBase64 ignoring
    // it.
    IOStream s = streamOf(bytes, n);
    IOStream back;
    back.fromBase64(s.toBase64());
    EXPECT_EQ(hex(contents(back)), hex(bytes));
  }
}

}  // namespace
