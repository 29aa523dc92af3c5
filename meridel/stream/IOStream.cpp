#include "meridel/stream/IOStream.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "meridel/envelope/Base64Kernels.h"

namespace MeridelExtensionData {

namespace io = vellor::platform::core::io;

namespace {

// The first storage of a stream that nobody reserved: room for a small
// record's content without regrowing.
constexpr std::uint64_t kMinCapacity = 64;

// The byte at storageEnd: who frees the storage.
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

// Where a seek lands before its face decides what to do with it. An offset that
// would take the target outside the 64-bit range counts as before the start or
// past the end, as its sign says.
struct SeekTarget {
  enum Kind { kBeforeStart, kWithin, kPastEnd } kind;
  std::uint64_t position;  // meaningful for kWithin and kPastEnd
  bool representable;      // false when a kPastEnd target overflowed
};

SeekTarget seekTarget(std::uint64_t base, std::int64_t offset, std::uint64_t size) {
  if (offset < 0) {
    // |offset| without overflow, also for INT64_MIN.
    const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
    if (back > base) return {SeekTarget::kBeforeStart, 0, true};
    return {SeekTarget::kWithin, base - back, true};
  }
  const auto forward = static_cast<std::uint64_t>(offset);
  if (forward > std::numeric_limits<std::uint64_t>::max() - base) {
    return {SeekTarget::kPastEnd, 0, false};
  }
  const std::uint64_t target = base + forward;
  if (target > size) return {SeekTarget::kPastEnd, target, true};
  return {SeekTarget::kWithin, target, true};
}

bool baseOf(io::SeekOrigin origin, std::uint64_t cursor, std::uint64_t size, std::uint64_t& base) {
  switch (origin) {
    case io::fromStart:
      base = 0;
      return true;
    case io::fromCursor:
      base = cursor;
      return true;
    case io::fromEnd:
      base = size;
      return true;
    default:
      return false;
  }
}

}  // namespace

IOStream::IOStream() : cursor(0) {}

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
    ::operator delete(buffer.begin);
  }
}

void IOStream::lend(std::uint8_t* storage, std::size_t bytes) {
  buffer.begin = storage;
  buffer.end = storage;
  buffer.storageEnd = storage + (bytes - 1);
  *buffer.storageEnd = kLentStorage;
  cursor = 0;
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
  std::uint64_t base = 0;
  if (origin != io::fromCursor && origin != io::fromEnd) origin = io::fromStart;
  baseOf(origin, cursor, size(), base);
  const SeekTarget t = seekTarget(base, offset, size());
  switch (t.kind) {
    case SeekTarget::kBeforeStart:
      cursor = 0;
      break;
    case SeekTarget::kWithin:
      cursor = t.position;
      break;
    case SeekTarget::kPastEnd:
      cursor = size();
      break;
  }
  return cursor;
}

std::uint64_t IOStream::trySeekRead(std::int64_t offset, SeekOrigin origin) {
  std::uint64_t base = 0;
  if (!baseOf(origin, cursor, size(), base)) return cursor;
  const SeekTarget t = seekTarget(base, offset, size());
  if (t.kind == SeekTarget::kWithin) cursor = t.position;
  return cursor;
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
  // Grow before touching a byte: if that fails, the stream is as it was.
  const auto capacity = static_cast<std::uint64_t>(buffer.storageEnd - buffer.begin);
  if (end > capacity) reallocate(grownCapacity(capacity, end));
  std::memcpy(buffer.begin + cursor, source, static_cast<std::size_t>(n));
  if (end > size()) buffer.end = buffer.begin + end;
  cursor = end;
  return n;
}

bool IOStream::reservedWriteC() { return true; }

std::uint64_t IOStream::seekWrite(std::int64_t offset, SeekOrigin origin) {
  std::uint64_t base = 0;
  if (!baseOf(origin, cursor, size(), base)) return cursor;
  const SeekTarget t = seekTarget(base, offset, size());
  switch (t.kind) {
    case SeekTarget::kBeforeStart:
      cursor = 0;
      break;
    case SeekTarget::kWithin:
      cursor = t.position;
      break;
    case SeekTarget::kPastEnd:
      if (!t.representable) throw std::bad_alloc();
      growTo(t.position);
      cursor = t.position;
      break;
  }
  return cursor;
}

std::uint64_t IOStream::trySeekWrite(std::int64_t offset, SeekOrigin origin) {
  std::uint64_t base = 0;
  if (!baseOf(origin, cursor, size(), base)) return cursor;
  const SeekTarget t = seekTarget(base, offset, size());
  switch (t.kind) {
    case SeekTarget::kBeforeStart:
      break;
    case SeekTarget::kWithin:
      cursor = t.position;
      break;
    case SeekTarget::kPastEnd:
      if (!t.representable) throw std::bad_alloc();
      growTo(t.position);
      cursor = t.position;
      break;
  }
  return cursor;
}

// --- Whole-buffer Base64 ---

std::string IOStream::toBase64() const {
  const auto n = static_cast<std::size_t>(size());
  if (n == 0) return std::string();
  const std::size_t length = Base64::detail::encodedLength(n);
  // A text length past size_t (0) cannot occur for a buffer that exists; the
  // checks keep the promise that only std::bad_alloc leaves.
  if (length == 0 || length > std::string().max_size()) throw std::bad_alloc();
  std::string text(length, '\0');
  // The length is known and the text large enough: the kernel directly.
  Base64::detail::encodeDispatched(buffer.begin, n, text.data());
  return text;
}

void IOStream::fromBase64(const std::string& text) {
  const std::size_t bound = Base64::detail::decodedBound(text.size());
  // Decode straight into the storage, which is never zero-filled first, and
  // keep what was decoded: the decoder writes exactly the bytes it reports.
  // Storage too small is replaced before anything changes, so a failed
  // allocation leaves the stream as it was; the old bytes are not kept.
  if (bound > static_cast<std::uint64_t>(buffer.storageEnd - buffer.begin)) {
    if (bound > IOStream::kMaxSize) throw std::bad_alloc();
    std::uint8_t* const fresh = allocateStorage(bound);
    freeStorage();
    buffer.begin = fresh;
    buffer.storageEnd = fresh + bound;
  }
  const std::size_t n =
      bound == 0 ? 0 : Base64::detail::decodeDispatched(text.data(), text.size(), buffer.begin);
  buffer.end = buffer.begin + n;
  cursor = 0;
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
  const std::uint64_t n = size();
  std::uint8_t* const fresh = newCapacity == 0 ? nullptr : allocateStorage(newCapacity);
  if (n != 0) std::memcpy(fresh, buffer.begin, static_cast<std::size_t>(n));
  freeStorage();
  buffer.begin = fresh;
  buffer.end = fresh + n;
  buffer.storageEnd = fresh + newCapacity;
}

}  // namespace MeridelExtensionData
