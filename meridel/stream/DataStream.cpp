#include "meridel/stream/DataStream.h"

#include <algorithm>
#include <cstring>

#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

namespace {

// Wide texts move through the stream in chunks of this many bytes, so neither
// direction needs a heap buffer of its own.
constexpr std::size_t kChunkBytes = 512;

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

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

}  // namespace

DataStream::DataStream() = default;
DataStream::~DataStream() = default;

void DataStream::writeWString(const QelWString& value) {
  const std::size_t end = std::min(value.find(wchar_t(0)), value.size());
  std::size_t units = 0;
  bool wide = false;
  for (std::size_t i = 0; i < end; ++i) {
    const auto v = static_cast<std::uint32_t>(value[i]);
    const bool pair = v > 0xFFFF && v <= 0x10FFFF;
    units += pair ? 2 : 1;
    wide = wide || v > 0xFFFF;
  }
  writeU32(ioStream, static_cast<std::uint32_t>(units));
  if (units == 0) return;

  // One write for all units: small texts go through a stack buffer.
  std::uint8_t small[kChunkBytes];
  std::vector<std::uint8_t> large;
  std::uint8_t* out = small;
  if (2 * units > sizeof small) {
    large.resize(2 * units);
    out = large.data();
  }
  std::uint8_t* p = out;
  for (std::size_t i = 0; i < end; ++i) {
    const auto v = static_cast<std::uint32_t>(value[i]);
    if (!wide || v <= 0xFFFF) {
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
  ioStream.write(out, 2 * units);
}

void DataStream::readWString(QelWString& value) {
  const std::uint32_t n = readCount(ioStream);
  // Units past the data would read as 0 and end the text there, so only what
  // the data holds is ever materialised.
  QelWString text;
  text.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(n, ioStream.remaining() / 2 + 1)));
  readUnits(ioStream, n, [&text](std::uint64_t, std::uint16_t unit, bool) {
    if (unit == 0) return false;
    text.push_back(static_cast<wchar_t>(unit));
    return true;
  });
  value = std::move(text);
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
  std::uint32_t words[4];
  guidWords(value, words);
  std::uint8_t b[kGuidBytes];
  for (int w = 0; w < 4; ++w) store32(b + 4 * w, words[w]);
  ioStream.write(b, kGuidBytes);
}

void DataStream::readGuid(QelGUID& value) {
  std::uint8_t b[kGuidBytes] = {};
  ioStream.read(b, kGuidBytes);
  const unsigned long words[4] = {load32(b), load32(b + 4), load32(b + 8), load32(b + 12)};
  value.SetGUID(words);
}

void DataStream::readByteVector(std::vector<std::uint8_t>& value) {
  const std::uint32_t n = readCount(ioStream);
  if (n == 0) return;
  const auto m = static_cast<std::size_t>(ioStream.boundedCount(n, 1));
  const std::size_t old = value.size();
  if (value.capacity() < old + m) value.reserve(old + m);
  // One bulk read; bytes the data lacks stay as the zeros resize put there.
  value.resize(old + m);
  ioStream.read(value.data() + old, m);
  // A count beyond the allowance still consumes all that the data holds.
  ioStream.skip(static_cast<std::uint64_t>(n) - m);
}

std::string DataStream::toBase64() const { return ioStream.toBase64(); }

}  // namespace MeridelExtensionData
