#include "meridel/stream/IOStream.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace MeridelExtensionData {

namespace io = vellor::platform::core::io;

namespace {

// The first storage of a stream that nobody reserved: room for a small
// record's content without regrowing.
constexpr std::uint64_t kMinCapacity = 64;

// The byte at storageEnd: whether the stream frees the storage.
constexpr std::uint8_t kOwnStorage = 0;
constexpr std::uint8_t kLentStorage = 1;

// The capacity to grow to for a buffer of `needed` bytes: at least double the
// current one, so that a run of writes copies each byte a bounded number of
// times.
std::uint64_t grownCapacity(std::uint64_t capacity, std::uint64_t needed) {
  std::uint64_t doubled = capacity > IOStream::kMaxSize / 2 ? IOStream::kMaxSize : 2 * capacity;
  if (doubled < kMinCapacity) doubled = kMinCapacity;
  return needed > doubled ? needed : doubled;
}

// The seek table, one row per face: what a target before the start, a target
// past the end and an origin other than fromStart, fromCursor and fromEnd do.
enum class Edge { kClamp, kRefuse, kGrow };
struct SeekRules {
  Edge beforeStart;
  Edge pastEnd;
  bool unknownOriginFromStart;  // else an unknown origin leaves the cursor
};
constexpr SeekRules kSeekRead = {Edge::kClamp, Edge::kClamp, true};
constexpr SeekRules kTrySeekRead = {Edge::kRefuse, Edge::kRefuse, false};
constexpr SeekRules kSeekWrite = {Edge::kClamp, Edge::kGrow, false};
constexpr SeekRules kTrySeekWrite = {Edge::kRefuse, Edge::kGrow, false};

// Where a seek puts the cursor by `rules`: a position up to the size, or past
// it only for Edge::kGrow. A target beyond the 64-bit range is past the end
// (UINT64_MAX, which no buffer can grow to) or before the start, as the
// offset's sign says.
std::uint64_t seekLanding(std::uint64_t cursor, std::uint64_t size, std::int64_t offset,
                          io::SeekOrigin origin, SeekRules rules) {
  std::uint64_t base = 0;
  switch (origin) {
    case io::fromStart:
      break;
    case io::fromCursor:
      base = cursor;
      break;
    case io::fromEnd:
      base = size;
      break;
    default:
      if (!rules.unknownOriginFromStart) return cursor;
      break;
  }
  if (offset < 0) {
    // |offset| without overflow, also for INT64_MIN.
    const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
    if (back <= base) return base - back;
    return rules.beforeStart == Edge::kClamp ? 0 : cursor;
  }
  const auto forward = static_cast<std::uint64_t>(offset);
  const std::uint64_t target = forward > std::numeric_limits<std::uint64_t>::max() - base
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : base + forward;
  if (target <= size) return target;
  switch (rules.pastEnd) {
    case Edge::kClamp:
      return size;
    case Edge::kRefuse:
      return cursor;
    case Edge::kGrow:
      break;
  }
  return target;
}

}  // namespace

IOStream::IOStream() : cursor(0) {}

IOStream::IOStream(std::uint8_t* storage, std::size_t bytes) : cursor(0) {
  buffer.begin = storage;
  buffer.end = storage;
  buffer.storageEnd = storage + (bytes - 1);
  *buffer.storageEnd = kLentStorage;
}

IOStream::IOStream(const IOStream& other) : IDataStream(other), cursor(0) {
  const std::uint64_t n = other.size();
  reallocate(n);
  if (n != 0) std::memcpy(buffer.begin, other.buffer.begin, static_cast<std::size_t>(n));
  buffer.end = buffer.begin + n;
  cursor = other.cursor;
}

IOStream& IOStream::operator=(const IOStream& other) {
  if (this == &other) return *this;
  // Copy first, so that a failed allocation leaves this stream as it was.
  IOStream copy(other);
  std::swap(buffer, copy.buffer);
  cursor = copy.cursor;
  return *this;
}

IOStream::~IOStream() { freeStorage(); }

std::uint8_t* IOStream::allocateStorage(std::uint64_t capacity) {
  // One byte more than kMaxSize fits in size_t; operator new refuses it.
  auto* fresh = static_cast<std::uint8_t*>(::operator new(static_cast<std::size_t>(capacity) + 1));
  fresh[capacity] = kOwnStorage;
  return fresh;
}

void IOStream::freeStorage() {
  if (buffer.storageEnd != nullptr && *buffer.storageEnd == kOwnStorage) {
    releaseStorage(buffer.begin);
  }
}

// --- Reader face ---

bool IOStream::reservedReadA() { return true; }
bool IOStream::reservedReadB() { return true; }

bool IOStream::hasMoreData() { return cursor < size(); }

std::uint64_t IOStream::readShort(void* destination, std::uint64_t n) {
  if (!hasMoreData() || n == 0 || destination == nullptr) return 0;
  const std::uint64_t k = n < remaining() ? n : remaining();
  std::memcpy(destination, buffer.begin + cursor, static_cast<std::size_t>(k));
  cursor += k;
  return k;
}

bool IOStream::copyFromStart(void* destination, std::uint64_t n) {
  if (size() < n || destination == nullptr) return false;
  if (n != 0) std::memcpy(destination, buffer.begin, static_cast<std::size_t>(n));
  return true;
}

std::uint64_t IOStream::seekRead(std::int64_t offset, SeekOrigin origin) {
  return moveCursor(seekLanding(cursor, size(), offset, origin, kSeekRead));
}

std::uint64_t IOStream::trySeekRead(std::int64_t offset, SeekOrigin origin) {
  return moveCursor(seekLanding(cursor, size(), offset, origin, kTrySeekRead));
}

bool IOStream::clearRead() {
  buffer.end = buffer.begin;
  cursor = 0;
  return true;
}

bool IOStream::reservedReadC() { return true; }
bool IOStream::reservedReadD() { return true; }

// --- Writer face ---

bool IOStream::clearWrite() {
  buffer.end = buffer.begin;
  cursor = 0;
  return true;
}

bool IOStream::reservedWriteA() { return true; }
bool IOStream::reservedWriteB() { return true; }

std::uint64_t IOStream::writeGrowing(const void* source, std::uint64_t n) {
  if (n == 0) return 0;
  if (n > IOStream::kMaxSize - cursor) throw std::bad_alloc();
  const std::uint64_t end = cursor + n;
  // Grow before touching a byte: if that fails, the stream is as it was. The
  // old storage lives until the copy is done, as the source may lie in it.
  const auto capacity = static_cast<std::uint64_t>(buffer.storageEnd - buffer.begin);
  std::uint8_t* const old =
      end > capacity ? moveToNewStorage(grownCapacity(capacity, end)) : nullptr;
  std::memmove(buffer.begin + cursor, source, static_cast<std::size_t>(n));
  releaseStorage(old);
  if (end > size()) buffer.end = buffer.begin + end;
  cursor = end;
  return n;
}

bool IOStream::reservedWriteC() { return true; }

std::uint64_t IOStream::seekWrite(std::int64_t offset, SeekOrigin origin) {
  return moveCursor(seekLanding(cursor, size(), offset, origin, kSeekWrite));
}

std::uint64_t IOStream::trySeekWrite(std::int64_t offset, SeekOrigin origin) {
  return moveCursor(seekLanding(cursor, size(), offset, origin, kTrySeekWrite));
}

std::uint64_t IOStream::moveCursor(std::uint64_t target) {
  growTo(target);
  cursor = target;
  return cursor;
}

// --- Whole-buffer access ---

std::uint8_t* IOStream::overwriteAll(std::uint64_t n) {
  // Storage too small is replaced before anything changes, and the old bytes
  // are not copied.
  if (n > static_cast<std::uint64_t>(buffer.storageEnd - buffer.begin)) {
    if (n > IOStream::kMaxSize) throw std::bad_alloc();
    std::uint8_t* const fresh = allocateStorage(n);
    freeStorage();
    buffer.begin = fresh;
    buffer.storageEnd = fresh + n;
  }
  buffer.end = buffer.begin + n;
  cursor = 0;
  return buffer.begin;
}

void IOStream::truncate(std::uint64_t n) {
  if (n >= size()) return;
  buffer.end = buffer.begin + n;
  if (cursor > n) cursor = n;
}

// --- Inspection and bounds ---

std::uint64_t IOStream::skip(std::uint64_t n) {
  const std::uint64_t k = n < remaining() ? n : remaining();
  cursor += k;
  return k;
}

std::uint64_t IOStream::boundedCount(std::uint64_t count, std::uint64_t elementBytes) const {
  const std::uint64_t per = elementBytes == 0 ? 1 : elementBytes;
  const std::uint64_t fit = remaining() / per + (remaining() % per != 0 ? 1 : 0);
  const std::uint64_t limit = fit + kShortDataAllowance;
  return count < limit ? count : limit;
}

void IOStream::reserve(std::uint64_t n) {
  if (n <= static_cast<std::uint64_t>(buffer.storageEnd - buffer.begin)) return;
  if (n > IOStream::kMaxSize) throw std::bad_alloc();
  reallocate(n);
}

void IOStream::growTo(std::uint64_t newSize) {
  if (newSize <= size()) return;
  if (newSize > IOStream::kMaxSize) throw std::bad_alloc();
  const auto capacity = static_cast<std::uint64_t>(buffer.storageEnd - buffer.begin);
  if (newSize > capacity) reallocate(grownCapacity(capacity, newSize));
  std::memset(buffer.end, 0, static_cast<std::size_t>(newSize - size()));
  buffer.end = buffer.begin + newSize;
}

void IOStream::reallocate(std::uint64_t newCapacity) {
  releaseStorage(moveToNewStorage(newCapacity));
}

std::uint8_t* IOStream::moveToNewStorage(std::uint64_t newCapacity) {
  const std::uint64_t n = size();
  std::uint8_t* const fresh = newCapacity == 0 ? nullptr : allocateStorage(newCapacity);
  if (n != 0) std::memcpy(fresh, buffer.begin, static_cast<std::size_t>(n));
  std::uint8_t* const old =
      buffer.storageEnd != nullptr && *buffer.storageEnd == kOwnStorage ? buffer.begin : nullptr;
  buffer.begin = fresh;
  buffer.end = fresh + n;
  buffer.storageEnd = fresh + newCapacity;
  return old;
}

void IOStream::releaseStorage(std::uint8_t* storage) { ::operator delete(storage); }

}  // namespace MeridelExtensionData
