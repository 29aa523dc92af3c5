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

// readWString widens this many units at a time on the stack, and texts of up
// to kShortUnits straight into the string.
constexpr std::size_t kChunkUnits = 256;
constexpr std::size_t kShortUnits = 16;

// Widens the units at `units` into `out` up to the first zero unit or `count`
// units, whichever comes first; returns how many it widened. A little-endian
// host tests four units at a time for a zero one (a word whose 16-bit lanes
// hold no zero widens without a branch per unit).
std::size_t widenUntilZero(const std::uint8_t* units, std::size_t count, wchar_t* out) {
  std::size_t i = 0;
  if (kLittleEndianHost) {
    constexpr std::uint64_t kLow = 0x0001000100010001u;
    constexpr std::uint64_t kHigh = 0x8000800080008000u;
    for (; i + 4 <= count; i += 4) {
      const std::uint64_t word = load64(units + 2 * i);
      if (((word - kLow) & ~word & kHigh) != 0) break;
      out[i] = static_cast<wchar_t>(word & 0xFFFF);
      out[i + 1] = static_cast<wchar_t>((word >> 16) & 0xFFFF);
      out[i + 2] = static_cast<wchar_t>((word >> 32) & 0xFFFF);
      out[i + 3] = static_cast<wchar_t>(word >> 48);
    }
  }
  for (; i < count; ++i) {
    const std::uint16_t unit = load16(units + 2 * i);
    if (unit == 0) break;
    out[i] = static_cast<wchar_t>(unit);
  }
  return i;
}

// Replaces `out` with the first `whole` units at `units` up to the first zero
// unit, then the half unit `units[2 * whole]` when `half` and no zero came
// first. Widens through a chunk on the stack.
void appendUntilZero(QelWString& out, const std::uint8_t* units, std::size_t whole, bool half) {
  out.clear();
  if (whole <= kShortUnits) {
    // A short text unit by unit: no chunk to copy.
    for (std::size_t i = 0; i < whole; ++i) {
      const std::uint16_t unit = load16(units + 2 * i);
      if (unit == 0) return;
      out.push_back(static_cast<wchar_t>(unit));
    }
    if (half) out.push_back(static_cast<wchar_t>(units[2 * whole]));
    return;
  }
  wchar_t chunk[kChunkUnits];
  std::size_t k = 0;
  while (k < whole) {
    const std::size_t want = std::min(whole - k, kChunkUnits);
    const std::size_t got = widenUntilZero(units + 2 * k, want, chunk);
    out.append(chunk, got);
    k += got;
    if (got < want) return;
  }
  if (half) out.push_back(static_cast<wchar_t>(units[2 * whole]));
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
  // A final unit of which only one byte remains takes it as its low byte.
  const bool half = bytes % 2 != 0 && units[bytes - 1] != 0;
  const std::size_t most = whole + (half ? 1 : 0);
  // One pass: each unit is tested for the zero and widened, into `value`'s
  // own storage when it has room for all the units the data holds (no step
  // can fail then), else into a new string swapped in at the end (so a failed
  // allocation leaves `value` as it was).
  if (value.capacity() >= most) {
    appendUntilZero(value, units, whole, half);
  } else {
    QelWString fresh;
    fresh.reserve(std::min(most, kChunkUnits));
    appendUntilZero(fresh, units, whole, half);
    value.swap(fresh);
  }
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
