// IOStream: the growable in-memory byte buffer on which every content string is
// built and from which it is read back.
//
// One buffer, one cursor, two faces: the platform reader face (hasMoreData,
// read, copyFromStart, seekRead, trySeekRead, clearRead) and the writer face
// (write, seekWrite, trySeekWrite, clearWrite) share the cursor, so a read right
// after writes finds the cursor at the end and yields nothing.
//
// Invariant: 0 <= cursor <= size after every operation.
//
// Short data is not an error: a read at the end returns 0 and leaves the
// destination as it was; a read that finds fewer bytes than asked copies those
// that remain to the front of the destination and leaves the rest untouched.
// Nothing is zero-filled. Seeks never fail: they clamp, refuse or grow and
// report the resulting cursor (see each seek below). Growing the buffer may
// throw std::bad_alloc; the stream then keeps its old bytes and cursor.
//
// Readers of stored data ask boundedCount() before materialising a count, so
// that a corrupt count never makes them loop or allocate beyond what the data
// holds plus kShortDataAllowance elements.
//
// read and write are inline: on an IOStream (which is final) they compile to
// one bounds check and a copy, and what that check does not cover goes to the
// out-of-line readShort and writeGrowing. read, write and both slow paths are
// exported.
//
// Storage: a stream allocates its own storage, or starts in storage its
// creator gives it (see the constructor) and moves to storage of its own when
// it must grow past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "meridel/Export.h"
#include "meridel/host/PlatformIO.h"

namespace MeridelExtensionData {

// How many elements past the end of the data a reader still materialises, as
// the zero (or kept) values that a short read yields. A count that overshoots
// the data by up to this many elements reads exactly as if the data went on
// with zero bytes; beyond it, the reader stops materialising.
inline constexpr std::uint64_t kShortDataAllowance = 64;

class MERIDEL_API IOStream final : public vellor::platform::core::io::IDataStream {
 public:
  using SeekOrigin = vellor::platform::core::io::SeekOrigin;

  IOStream();
  // An empty stream that works in `bytes` bytes at `storage` until it must
  // grow past them, so that content that fits needs no allocation.
  // REQUIRES: bytes >= 1; the storage stays valid, and is touched by nobody
  // else, until the stream is destroyed. The stream never frees it; one byte of
  // it (the last) is the stream's own bookkeeping, so bytes - 1 are usable.
  IOStream(std::uint8_t* storage, std::size_t bytes);
  // A copy allocates storage of its own.
  IOStream(const IOStream& other);
  IOStream& operator=(const IOStream& other);
  ~IOStream() override;

  // --- Reader face, in the platform's slot order ---
  bool reservedReadA() override;
  bool reservedReadB() override;
  // True while the cursor is before the end.
  bool hasMoreData() override;
  // Copies up to n bytes at the cursor to `destination` and advances past them;
  // returns the count copied. 0, with nothing touched, at the end, for n = 0 or
  // for a null destination.
  MERIDEL_INLINE_API std::uint64_t read(void* destination, std::uint64_t n) override;
  // Copies the first n bytes of the buffer, whatever the cursor; false (nothing
  // copied) when the buffer is shorter than n or the destination is null.
  bool copyFromStart(void* destination, std::uint64_t n) override;
  // Clamping seek: a target before the start gives 0, past the end gives the
  // size. Every origin other than fromCursor and fromEnd counts from the start.
  std::uint64_t seekRead(std::int64_t offset, SeekOrigin origin) override;
  // Strict seek: a target outside [0, size] or an unknown origin leaves the
  // cursor where it is.
  std::uint64_t trySeekRead(std::int64_t offset, SeekOrigin origin) override;
  // Empties the buffer (its storage stays allocated) and rewinds.
  bool clearRead() override;
  bool reservedReadC() override;
  bool reservedReadD() override;

  // --- Writer face, in the platform's slot order ---
  bool clearWrite() override;
  bool reservedWriteA() override;
  bool reservedWriteB() override;
  // Writes n bytes at the cursor, overwriting and growing the buffer as needed;
  // returns n. The source must be readable for n bytes (n = 0 touches nothing);
  // it may lie in the stream's own bytes, overlapping the destination.
  MERIDEL_INLINE_API std::uint64_t write(const void* source, std::uint64_t n) override;
  bool reservedWriteC() override;
  // Growing seek: a target before the start gives 0, past the end grows the
  // buffer with zero bytes to reach it; an unknown origin leaves the cursor.
  std::uint64_t seekWrite(std::int64_t offset, SeekOrigin origin) override;
  // As seekWrite, but a target before the start leaves the cursor.
  std::uint64_t trySeekWrite(std::int64_t offset, SeekOrigin origin) override;

  // --- Whole-buffer Base64 (defined by the content envelope) ---
  // The Base64 text of the whole buffer, whatever the cursor (which stays).
  std::string toBase64() const;
  // Makes the decoded text the whole buffer and rewinds. Text that fails to
  // decode leaves an empty buffer.
  void fromBase64(const std::string& text);

  // --- Whole-buffer access ---
  // Makes the buffer n bytes long, with bytes whose values are unspecified,
  // rewinds, and returns the start of the bytes (null when n is 0 and the
  // stream has no storage). The old bytes are gone. The caller fills the
  // bytes it keeps and then drops the rest with truncate. May throw
  // std::bad_alloc, leaving the stream as it was.
  std::uint8_t* overwriteAll(std::uint64_t n);
  // Drops the bytes from n on (nothing when n >= size()); a cursor past the
  // new end moves to it. The storage stays allocated.
  void truncate(std::uint64_t n);

  // --- Inspection and bounds (not part of the platform faces) ---
  // The largest size, as for std::vector<std::uint8_t>: growing past it fails
  // as an allocation would.
  static constexpr std::uint64_t kMaxSize =
      static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
  std::uint64_t size() const { return static_cast<std::uint64_t>(buffer.end - buffer.begin); }
  std::uint64_t position() const { return cursor; }
  std::uint64_t remaining() const { return size() - cursor; }
  const std::uint8_t* data() const { return buffer.begin; }
  // Makes room for a buffer of n bytes, so that writes up to that size do not
  // reallocate; never shrinks, and changes neither the bytes nor the cursor.
  // May throw std::bad_alloc, leaving the stream as it was.
  void reserve(std::uint64_t n);
  // Moves the cursor past up to n bytes without reading them; returns how many.
  std::uint64_t skip(std::uint64_t n);
  // The number of elements, each taking at least `elementBytes` bytes of data,
  // that a reader may materialise for a stored `count`: the count itself when
  // the remaining data could hold all but kShortDataAllowance of them, else
  // what the data can hold plus the allowance.
  std::uint64_t boundedCount(std::uint64_t count, std::uint64_t elementBytes) const;

 private:
  // Frees the storage if the stream allocated it; given storage stays.
  MERIDEL_LOCAL void freeStorage();
  // New storage of `capacity` bytes and the ownership byte after them.
  MERIDEL_LOCAL static std::uint8_t* allocateStorage(std::uint64_t capacity);
  // Grows the buffer with zero bytes to `target` when it is past the end, then
  // puts the cursor there; returns the cursor. The seeks end here.
  MERIDEL_LOCAL std::uint64_t moveCursor(std::uint64_t target);

  // Grows the buffer with zero bytes to `newSize` (never shrinks it).
  void growTo(std::uint64_t newSize);
  // read for what its inline check leaves: fewer than n bytes remain, n = 0
  // or a null destination.
  std::uint64_t readShort(void* destination, std::uint64_t n);
  // write for what its inline check leaves: n = 0, or the write ends past the
  // storage and the buffer must grow first.
  std::uint64_t writeGrowing(const void* source, std::uint64_t n);
  // Moves the bytes to new storage of `newCapacity` bytes (at least the size).
  MERIDEL_LOCAL void reallocate(std::uint64_t newCapacity);
  // Makes the storage's old bytes current in new storage of `newCapacity`
  // bytes and returns the old storage, which the caller frees with
  // releaseStorage once it is done reading it (null: nothing to free).
  MERIDEL_LOCAL std::uint8_t* moveToNewStorage(std::uint64_t newCapacity);
  MERIDEL_LOCAL static void releaseStorage(std::uint8_t* storage);

  // The bytes [begin, end) and spare storage up to storageEnd; all null when
  // the stream has no storage. Spare bytes are never initialised, so growing
  // by a write copies each byte once. Storage that is not null has one more
  // byte, at storageEnd, that says whether the stream allocated it (and frees
  // it) or was given it; the inline read and write never look past
  // storageEnd. Three pointers in this order, then the cursor: the layout is
  // part of the binary interface.
  struct Storage {
    std::uint8_t* begin = nullptr;
    std::uint8_t* end = nullptr;
    std::uint8_t* storageEnd = nullptr;
  };

  Storage buffer;
  std::uint64_t cursor;
};

// Both fast paths take n from 1 to what the storage holds: n - 1 wraps for
// n = 0, which the slow paths answer. The test against kMaxSize never decides
// anything; it tells the compiler how large a copy can be.
inline std::uint64_t IOStream::read(void* destination, std::uint64_t n) {
  if (n - 1 < remaining() && n <= kMaxSize && destination != nullptr) {
    std::memcpy(destination, buffer.begin + cursor, static_cast<std::size_t>(n));
    cursor += n;
    return n;
  }
  return readShort(destination, n);
}

inline std::uint64_t IOStream::write(const void* source, std::uint64_t n) {
  // Within the storage, overwriting and extending are one copy; memmove, as
  // the source may be the stream's own bytes.
  std::uint8_t* const at = buffer.begin + cursor;
  if (n - 1 < static_cast<std::uint64_t>(buffer.storageEnd - at) && n <= kMaxSize) {
    std::memmove(at, source, static_cast<std::size_t>(n));
    cursor += n;
    if (at + n > buffer.end) buffer.end = at + n;
    return n;
  }
  return writeGrowing(source, n);
}

}  // namespace MeridelExtensionData
