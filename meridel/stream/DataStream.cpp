#include "meridel/stream/DataStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "meridel/stream/Primitives.h"
#include "meridel/stream/internal/GuidWords.h"

namespace MeridelExtensionData {

namespace {

// Wide texts move through the stream in chunks of this many bytes, and are
// written from a stack buffer of this size when they fit.
constexpr std::size_t kChunkBytes = 512;

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// The length of the text at `units` up to its first zero unit, at most
// `count` units. A little-endian host tests four units at a time (a word whose
// 16-bit lanes hold no zero needs no branch per unit).
std::size_t unitsBeforeZero(const std::uint8_t* units, std::size_t count) {
  std::size_t k = 0;
  if (kLittleEndianHost) {
    constexpr std::uint64_t kLow = 0x0001000100010001u;
    constexpr std::uint64_t kHigh = 0x8000800080008000u;
    for (; k + 4 <= count; k += 4) {
      const std::uint64_t word = load64(units + 2 * k);
      if (((word - kLow) & ~word & kHigh) != 0) break;
    }
  }
  while (k < count && load16(units + 2 * k) != 0) ++k;
  return k;
}

// Reads the u32 count in front of a wide string or byte vector; missing bytes
// count as 0.
std::uint32_t readCount(IOStream& s) {
  std::uint32_t n = 0;
  readU32(s, n);
  return n;
}

// Calls `unit(index, value, complete)` for each code unit of a stored wide string
// of n units, in order, as far as the data holds it; `complete` is false for a
// final unit of which only the low byte remains. Consumes min(2n, remaining)
// bytes. Stops calling (but still consumes) once `unit` returns false.
template <typename UnitFn>
void readUnits(IOStream& s, std::uint32_t n, UnitFn unit) {
  std::uint64_t bytes = std::min<std::uint64_t>(2 * static_cast<std::uint64_t>(n), s.remaining());
  std::uint8_t chunk[kChunkBytes];
  std::uint64_t index = 0;
  bool wanted = true;
  while (bytes != 0 && wanted) {
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kChunkBytes));
    s.read(chunk, k);
    bytes -= k;
    std::size_t i = 0;
    for (; i + 1 < k && wanted; i += 2) wanted = unit(index++, load16(chunk + i), true);
    if (i < k && wanted) wanted = unit(index++, chunk[i], false);
  }
  s.skip(bytes);
}

// The bytes of one wide string on their way to the stream: on the stack when
// they fit in a chunk, else on the heap.
class WriteBuffer {
 public:
  explicit WriteBuffer(std::size_t bytes) {
    if (bytes > sizeof small_) large_.resize(bytes);
  }
  std::uint8_t* data() { return large_.empty() ? small_ : large_.data(); }

 private:
  std::uint8_t small_[kChunkBytes];
  std::vector<std::uint8_t> large_;
};

// writeWString for a text that holds an element above 0xFFFF: such an
// element takes two units (a surrogate pair), or one (U+FFFD) when it is no
// code point, so the count is known only after a first pass.
void writeWideUnits(IOStream& io, const wchar_t* begin, const wchar_t* end) {
  std::size_t units = 0;
  for (const wchar_t* e = begin; e != end; ++e) {
    const auto v = static_cast<std::uint32_t>(*e);
    units += v > 0xFFFF && v <= 0x10FFFF ? 2 : 1;
  }
  const std::size_t bytes = static_cast<std::size_t>(kCountBytes) + 2 * units;
  WriteBuffer buffer(bytes);
  std::uint8_t* const out = buffer.data();
  store32(out, static_cast<std::uint32_t>(units));
  std::uint8_t* p = out + kCountBytes;
  for (const wchar_t* e = begin; e != end; ++e) {
    const auto v = static_cast<std::uint32_t>(*e);
    if (v <= 0xFFFF) {
      store16(p, static_cast<std::uint16_t>(v));
      p += 2;
    } else if (v <= 0x10FFFF) {
      const std::uint32_t s = v - 0x10000;
      store16(p, static_cast<std::uint16_t>(0xD800 + (s >> 10)));
      store16(p + 2, static_cast<std::uint16_t>(0xDC00 + (s & 0x3FF)));
      p += 4;
    } else {
      store16(p, static_cast<std::uint16_t>(kReplacementCharacter));
      p += 2;
    }
  }
  io.write(out, bytes);
}

}  // namespace

DataStream::DataStream() = default;
DataStream::DataStream(std::uint8_t* storage, std::size_t bytes) : ioStream(storage, bytes) {}
DataStream::~DataStream() = default;

void DataStream::writeWString(const QelWString& value) {
  const wchar_t* const begin = value.data();
  const wchar_t* const end = begin + std::min(value.find(wchar_t(0)), value.size());
  const auto elements = static_cast<std::size_t>(end - begin);

  // Count and units go out in one write.
  const std::size_t bytes = static_cast<std::size_t>(kCountBytes) + 2 * elements;
  WriteBuffer buffer(bytes);
  std::uint8_t* const out = buffer.data();
  // One pass for the usual text, every element one unit; an element above
  // 0xFFFF shows in `high` afterwards and sends the text to the surrogate
  // path. No early exit and local pointers only, so that it vectorises.
  std::uint8_t* const units = out + kCountBytes;
  std::uint32_t high = 0;
  for (std::size_t i = 0; i < elements; ++i) {
    const auto v = static_cast<std::uint32_t>(begin[i]);
    high |= v;
    store16(units + 2 * i, static_cast<std::uint16_t>(v));
  }
  if (high > 0xFFFF) return writeWideUnits(ioStream, begin, end);
  store32(out, static_cast<std::uint32_t>(elements));
  ioStream.write(out, bytes);
}

void DataStream::readWString(QelWString& value) {
  const std::uint32_t n = readCount(ioStream);
  // Units past the data would read as 0 and end the text there, so only what
  // the data holds is looked at, in place in the stream's bytes.
  const std::uint64_t bytes =
      std::min<std::uint64_t>(2 * static_cast<std::uint64_t>(n), ioStream.remaining());
  const std::uint8_t* const units = ioStream.data() + ioStream.position();
  const auto whole = static_cast<std::size_t>(bytes / 2);
  // Find the end, size the string once, then widen: a loop with no exit the
  // compiler vectorises. Measured (bench Stream/ReadWString) faster than one
  // pass that tests and widens each unit, whose exit test per unit keeps the
  // widening scalar; the zero fill of resize costs less than that.
  const std::size_t k = unitsBeforeZero(units, whole);
  // A final unit of which only one byte remains takes it as its low byte.
  const bool half = k == whole && bytes % 2 != 0 && units[bytes - 1] != 0;
  // resize either throws, leaving `value` as it was, or succeeds; nothing
  // after it can fail.
  value.resize(k + (half ? 1 : 0));
  wchar_t* const out = value.data();
  for (std::size_t i = 0; i < k; ++i) out[i] = static_cast<wchar_t>(load16(units + 2 * i));
  if (half) out[k] = static_cast<wchar_t>(units[bytes - 1]);
  ioStream.skip(bytes);
}

void DataStream::readStdWString(std::wstring& value) {
  const std::uint32_t n = readCount(ioStream);
  const auto kept = static_cast<std::size_t>(ioStream.boundedCount(n, 2));
  value.resize(kept);
  readUnits(ioStream, n, [&value](std::uint64_t i, std::uint16_t unit, bool complete) {
    if (complete) {
      value[static_cast<std::size_t>(i)] = static_cast<wchar_t>(unit);
    } else {
      // Only the low byte is supplied; the unit's high byte stays.
      auto& w = value[static_cast<std::size_t>(i)];
      w = static_cast<wchar_t>((static_cast<std::uint32_t>(w) & ~0xFFu) | unit);
    }
    return true;
  });
}

void DataStream::writeGuid(const QelGUID& value) {
  std::uint8_t b[kGuidBytes];
  storeGuid(b, value);
  ioStream.write(b, kGuidBytes);
}

void DataStream::readGuid(QelGUID& value) {
  std::uint8_t b[kGuidBytes] = {};
  ioStream.read(b, kGuidBytes);
  const unsigned long words[4] = {load32(b), load32(b + 4), load32(b + 8), load32(b + 12)};
  value.SetGUID(words);
}

void DataStream::writeByteVector(const std::vector<std::uint8_t>& value) {
  const std::uint64_t n =
      std::min<std::uint64_t>(value.size(), std::numeric_limits<std::uint32_t>::max());
  writeU32(ioStream, static_cast<std::uint32_t>(n));
  ioStream.write(value.data(), n);
}

void DataStream::readByteVector(std::vector<std::uint8_t>& value) {
  const std::uint32_t n = readCount(ioStream);
  if (n == 0) return;
  const auto m = static_cast<std::size_t>(ioStream.boundedCount(n, 1));
  const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(n, ioStream.remaining()));
  const std::size_t old = value.size();
  // The only step that can fail comes first, so `value` stays as it was.
  if (value.capacity() < old + m) value.reserve(old + m);
  // Copied once, from the stream's bytes; only the bytes the data lacks (up
  // to the allowance) are zero-filled.
  const std::uint8_t* const from = ioStream.data() + ioStream.position();
  value.insert(value.end(), from, from + held);
  value.resize(old + m);
  // A count beyond the allowance still consumes all that the data holds.
  ioStream.skip(held);
}

}  // namespace MeridelExtensionData
