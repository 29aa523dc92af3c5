// Fuzz driver for the in-memory stream: a random sequence of operations on an
// IOStream and on a model of it (a byte vector and a cursor), compared after
// every operation.
//
// Offsets are any int64 and origins any int32. A write seek whose target is
// past the end and beyond kModelLimit bytes is skipped (it would only allocate).
// Targets are computed exactly in 64-bit arithmetic, so the driver builds on
// every target, 32-bit ones included.
#pragma once

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "meridel/stream/IOStream.h"
#include "tests/support/Base64Reference.h"

namespace MeridelExtensionData::Fuzz {

namespace iostream_detail {

inline constexpr std::uint64_t kModelLimit = 1u << 20;

struct Model {
  std::vector<std::uint8_t> buffer;
  std::uint64_t cursor = 0;
};

inline bool sameAs(const IOStream& s, const Model& m) {
  if (s.size() != m.buffer.size() || s.position() != m.cursor) return false;
  if (s.remaining() != m.buffer.size() - m.cursor) return false;
  return m.buffer.empty() || std::memcmp(s.data(), m.buffer.data(), m.buffer.size()) == 0;
}

inline std::int64_t offsetFrom(ByteReader& in) {
  const std::uint8_t form = in.u8();
  switch (form % 4) {
    case 0:
      return static_cast<std::int64_t>(in.u64());
    case 1: {
      const std::uint8_t edge = in.u8() % 4;
      if (edge == 0) return std::numeric_limits<std::int64_t>::min();
      if (edge == 1) return std::numeric_limits<std::int64_t>::max();
      if (edge == 2) return -1;
      return std::numeric_limits<std::int64_t>::min() + 1;
    }
    default:
      return static_cast<std::int16_t>(in.u16());
  }
}

inline std::int32_t originFrom(ByteReader& in) {
  const std::uint8_t form = in.u8();
  if (form < 0xF0) return form % 4;  // the three origins and one unknown value
  return static_cast<std::int32_t>(in.u32());
}

inline bool knownOrigin(std::int32_t origin) { return origin >= 0 && origin <= 2; }

// Where a seek aims, base + offset, exactly: the base (a model position) is
// far below 2^63, so the sum is negative or fits in 64 unsigned bits.
struct Target {
  bool negative;
  std::uint64_t value;  // when not negative
  bool above(std::uint64_t limit) const { return !negative && value > limit; }
};

inline Target targetOf(const Model& m, std::int64_t offset, std::int32_t origin) {
  const std::uint64_t base = origin == 1   ? m.cursor
                             : origin == 2 ? static_cast<std::uint64_t>(m.buffer.size())
                                           : 0;
  if (offset >= 0) return {false, base + static_cast<std::uint64_t>(offset)};
  const std::uint64_t below = 0 - static_cast<std::uint64_t>(offset);  // also for INT64_MIN
  if (below > base) return {true, 0};
  return {false, base - below};
}

// A destination of exactly n bytes, filled with `fill`.
struct Destination {
  explicit Destination(std::size_t n, std::uint8_t fill) : size(n), bytes(new std::uint8_t[n]) {
    if (n != 0) std::memset(bytes.get(), fill, n);
  }
  std::size_t size;
  std::unique_ptr<std::uint8_t[]> bytes;
};

inline void checkWriteSeek(IOStream& s, Model& m, std::int64_t offset, std::int32_t origin,
                           bool strict) {
  if (!knownOrigin(origin)) {
    MERIDEL_FUZZ_CHECK((strict ? s.trySeekWrite(offset, origin) : s.seekWrite(offset, origin)) ==
                       m.cursor);
    return;
  }
  const Target target = targetOf(m, offset, origin);
  const std::uint64_t size = m.buffer.size();
  // Growing past the model's limit only allocates; it is not modelled.
  if (target.above(size) && target.above(kModelLimit)) return;
  if (target.negative) {
    if (!strict) m.cursor = 0;
  } else {
    if (target.value > size) m.buffer.resize(static_cast<std::size_t>(target.value), 0);
    m.cursor = target.value;
  }
  const std::uint64_t got = strict ? s.trySeekWrite(offset, origin) : s.seekWrite(offset, origin);
  MERIDEL_FUZZ_CHECK(got == m.cursor);
}

inline void step(IOStream& s, Model& m, ByteReader& in) {
  const std::uint8_t op = in.u8() % 16;
  switch (op) {
    case 0: {  // write
      const std::vector<std::uint8_t> bytes = in.bytes(in.u16() % 512);
      const std::uint64_t n = s.write(bytes.data(), bytes.size());
      MERIDEL_FUZZ_CHECK(n == bytes.size());
      if (m.cursor + bytes.size() > m.buffer.size()) m.buffer.resize(m.cursor + bytes.size());
      if (!bytes.empty()) std::memcpy(m.buffer.data() + m.cursor, bytes.data(), bytes.size());
      m.cursor += bytes.size();
      break;
    }
    case 1: {  // read into exactly n bytes
      const std::size_t n = in.u16();
      const std::uint8_t fill = in.u8();
      Destination d(n, fill);
      const std::uint64_t k = s.read(d.bytes.get(), n);
      const std::uint64_t left = m.buffer.size() - m.cursor;
      MERIDEL_FUZZ_CHECK(k == (n < left ? n : left));
      MERIDEL_FUZZ_CHECK(k == 0 || std::memcmp(d.bytes.get(), m.buffer.data() + m.cursor, k) == 0);
      for (std::size_t i = k; i < n; ++i) MERIDEL_FUZZ_CHECK(d.bytes[i] == fill);
      m.cursor += k;
      break;
    }
    case 2:  // read into nothing
      MERIDEL_FUZZ_CHECK(s.read(nullptr, in.u8()) == 0);
      break;
    case 3: {  // clamping read seek; unknown origins count from the start
      const std::int64_t offset = offsetFrom(in);
      const std::int32_t origin = originFrom(in);
      const Target target = targetOf(m, offset, knownOrigin(origin) ? origin : 0);
      m.cursor = target.negative                 ? 0
                 : target.above(m.buffer.size()) ? m.buffer.size()
                                                 : target.value;
      MERIDEL_FUZZ_CHECK(s.seekRead(offset, origin) == m.cursor);
      break;
    }
    case 4: {  // strict read seek
      const std::int64_t offset = offsetFrom(in);
      const std::int32_t origin = originFrom(in);
      if (knownOrigin(origin)) {
        const Target target = targetOf(m, offset, origin);
        if (!target.negative && !target.above(m.buffer.size())) m.cursor = target.value;
      }
      MERIDEL_FUZZ_CHECK(s.trySeekRead(offset, origin) == m.cursor);
      break;
    }
    case 5:
    case 6: {
      const std::int64_t offset = offsetFrom(in);
      const std::int32_t origin = originFrom(in);
      checkWriteSeek(s, m, offset, origin, op == 6);
      break;
    }
    case 7:
    case 8:
      MERIDEL_FUZZ_CHECK(op == 7 ? s.clearRead() : s.clearWrite());
      m.buffer.clear();
      m.cursor = 0;
      break;
    case 9: {  // copyFromStart into exactly n bytes, and into nothing
      const std::size_t n = in.u16() % (m.buffer.size() + 8);
      Destination d(n, 0xEE);
      const bool fits = n <= m.buffer.size();
      MERIDEL_FUZZ_CHECK(s.copyFromStart(d.bytes.get(), n) == fits);
      if (fits) {
        MERIDEL_FUZZ_CHECK(n == 0 || std::memcmp(d.bytes.get(), m.buffer.data(), n) == 0);
      } else {
        for (std::size_t i = 0; i < n; ++i) MERIDEL_FUZZ_CHECK(d.bytes[i] == 0xEE);
      }
      MERIDEL_FUZZ_CHECK(!s.copyFromStart(nullptr, n));
      break;
    }
    case 10: {  // skip
      const std::uint64_t n = in.u8() < 0x80 ? in.u16() : in.u64();
      const std::uint64_t left = m.buffer.size() - m.cursor;
      const std::uint64_t k = n < left ? n : left;
      MERIDEL_FUZZ_CHECK(s.skip(n) == k);
      m.cursor += k;
      break;
    }
    case 11: {  // boundedCount
      const std::uint64_t count = in.u8() < 0x80 ? in.u32() : in.u64();
      const std::uint64_t elementBytes = in.u8() < 0xF0 ? in.u8() % 40 : in.u64();
      const std::uint64_t left = m.buffer.size() - m.cursor;
      const std::uint64_t per = elementBytes == 0 ? 1 : elementBytes;
      const std::uint64_t limit = left / per + (left % per != 0 ? 1 : 0) + kShortDataAllowance;
      MERIDEL_FUZZ_CHECK(s.boundedCount(count, elementBytes) == (count < limit ? count : limit));
      break;
    }
    case 12: {  // Base64 of the whole buffer, read back into a copy
      IOStream copy(s);
      MERIDEL_FUZZ_CHECK(sameAs(copy, m));
      copy.fromBase64(s.toBase64());
      Model rewound{m.buffer, 0};
      MERIDEL_FUZZ_CHECK(sameAs(copy, rewound));
      break;
    }
    case 13: {  // fromBase64 of arbitrary text
      const std::vector<std::uint8_t> raw = in.bytes(in.u8());
      const std::string text(raw.begin(), raw.end());
      const auto decoded = Base64Reference::referenceDecode(text);
      s.fromBase64(text);
      m.buffer = decoded ? *decoded : std::vector<std::uint8_t>();
      m.cursor = 0;
      break;
    }
    case 14: {  // copy assignment both ways
      IOStream other;
      other = s;
      MERIDEL_FUZZ_CHECK(sameAs(other, m));
      s = other;
      break;
    }
    default:
      MERIDEL_FUZZ_CHECK(s.hasMoreData() == (m.cursor < m.buffer.size()));
      MERIDEL_FUZZ_CHECK(s.reservedReadA() && s.reservedReadB() && s.reservedReadC() &&
                         s.reservedReadD());
      MERIDEL_FUZZ_CHECK(s.reservedWriteA() && s.reservedWriteB() && s.reservedWriteC());
      MERIDEL_FUZZ_CHECK(s.write(nullptr, 0) == 0);
      break;
  }
  MERIDEL_FUZZ_CHECK(sameAs(s, m));
}

}  // namespace iostream_detail

inline void fuzzIOStream(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  IOStream stream;
  iostream_detail::Model model;
  while (!in.empty()) iostream_detail::step(stream, model, in);
}

}  // namespace MeridelExtensionData::Fuzz
