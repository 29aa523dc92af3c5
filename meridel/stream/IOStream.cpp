#include "meridel/stream/IOStream.h"

#include <cstring>
#include <limits>
#include <new>

#include "meridel/envelope/Base64.h"

namespace MeridelExtensionData {

namespace io = vellor::platform::core::io;

namespace {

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

bool baseOf(io::SeekOrigin origin, std::uint64_t cursor, std::uint64_t size,
            std::uint64_t& base) {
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
IOStream::IOStream(const IOStream& other)
    : IDataStream(other), buffer(other.buffer), cursor(other.cursor) {}
IOStream& IOStream::operator=(const IOStream& other) {
  buffer = other.buffer;
  cursor = other.cursor;
  return *this;
}
IOStream::~IOStream() = default;

// --- Reader face ---

bool IOStream::reservedReadA() { return true; }
bool IOStream::reservedReadB() { return true; }

bool IOStream::hasMoreData() { return cursor < buffer.size(); }

std::uint64_t IOStream::read(void* destination, std::uint64_t n) {
  if (!hasMoreData() || n == 0 || destination == nullptr) return 0;
  const std::uint64_t k = n < remaining() ? n : remaining();
  std::memcpy(destination, buffer.data() + cursor, static_cast<std::size_t>(k));
  cursor += k;
  return k;
}

bool IOStream::copyFromStart(void* destination, std::uint64_t n) {
  if (buffer.size() < n || destination == nullptr) return false;
  if (n != 0) std::memcpy(destination, buffer.data(), static_cast<std::size_t>(n));
  return true;
}

std::uint64_t IOStream::seekRead(std::int64_t offset, SeekOrigin origin) {
  std::uint64_t base = 0;
  if (origin != io::fromCursor && origin != io::fromEnd) origin = io::fromStart;
  baseOf(origin, cursor, buffer.size(), base);
  const SeekTarget t = seekTarget(base, offset, buffer.size());
  switch (t.kind) {
    case SeekTarget::kBeforeStart:
      cursor = 0;
      break;
    case SeekTarget::kWithin:
      cursor = t.position;
      break;
    case SeekTarget::kPastEnd:
      cursor = buffer.size();
      break;
  }
  return cursor;
}

std::uint64_t IOStream::trySeekRead(std::int64_t offset, SeekOrigin origin) {
  std::uint64_t base = 0;
  if (!baseOf(origin, cursor, buffer.size(), base)) return cursor;
  const SeekTarget t = seekTarget(base, offset, buffer.size());
  if (t.kind == SeekTarget::kWithin) cursor = t.position;
  return cursor;
}

bool IOStream::clearRead() {
  buffer.clear();
  cursor = 0;
  return true;
}

bool IOStream::reservedReadC() { return true; }
bool IOStream::reservedReadD() { return true; }

// --- Writer face ---

bool IOStream::clearWrite() {
  buffer.clear();
  cursor = 0;
  return true;
}

bool IOStream::reservedWriteA() { return true; }
bool IOStream::reservedWriteB() { return true; }

std::uint64_t IOStream::write(const void* source, std::uint64_t n) {
  if (n == 0) return 0;
  if (n > std::numeric_limits<std::uint64_t>::max() - cursor) throw std::bad_alloc();
  const std::uint64_t end = cursor + n;
  const auto* src = static_cast<const std::uint8_t*>(source);
  const std::uint64_t size = buffer.size();
  // Bytes that overwrite and bytes that extend. Extend first: if growing
  // fails, the buffer is as it was.
  const std::uint64_t overwrite = end <= size ? n : size - cursor;
  if (end > size) {
    if (end > buffer.max_size()) throw std::bad_alloc();
    buffer.insert(buffer.end(), src + overwrite, src + n);
  }
  if (overwrite != 0) {
    std::memcpy(buffer.data() + cursor, src, static_cast<std::size_t>(overwrite));
  }
  cursor = end;
  return n;
}

bool IOStream::reservedWriteC() { return true; }

std::uint64_t IOStream::seekWrite(std::int64_t offset, SeekOrigin origin) {
  std::uint64_t base = 0;
  if (!baseOf(origin, cursor, buffer.size(), base)) return cursor;
  const SeekTarget t = seekTarget(base, offset, buffer.size());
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
  if (!baseOf(origin, cursor, buffer.size(), base)) return cursor;
  const SeekTarget t = seekTarget(base, offset, buffer.size());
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
  if (buffer.empty()) return std::string();
  return Base64::encodeToString(buffer);
}

void IOStream::fromBase64(const std::string& text) {
  const std::size_t bound = Base64::decode(text.data(), text.size(), nullptr, 0);
  // Decode straight into the buffer, then trim it to what was decoded.
  buffer.resize(bound);
  const std::size_t n = Base64::decode(text.data(), text.size(), buffer.data(), buffer.size());
  buffer.resize(n);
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

void IOStream::growTo(std::uint64_t newSize) {
  if (newSize <= buffer.size()) return;
  if (newSize > buffer.max_size()) throw std::bad_alloc();
  buffer.resize(static_cast<std::size_t>(newSize));
}

}  // namespace MeridelExtensionData
