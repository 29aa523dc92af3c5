// The primitive encodings of every content: little-endian, unaligned, no
// terminators, no padding.
//
//   u8      1 byte
//   bool8   1 byte: 01 for true, 00 for false; any other byte reads as true
//   u32     4 bytes, unsigned, least significant byte first
//   i32     4 bytes, two's complement, least significant byte first
//   f64     8 bytes, IEEE-754 binary64, least significant byte first
//
// Composite encodings (wide string, GUID, byte vector) are DataStream's.
//
// Each write is one IOStream::write of the value's bytes. Each read is one
// IOStream::read over the bytes of the value the caller already holds: bytes the
// data no longer supplies keep their former value (so a value read at the end
// of the data stays what it was, and a value cut short has only its low-order
// bytes replaced). Callers that want a missing value to read as 0 set it to 0
// first.
#pragma once

#include <cstdint>
#include <cstring>

#include "meridel/stream/IOStream.h"

namespace MeridelExtensionData {

// --- Byte order ---
//
// A little-endian host copies a value's bytes as they are (one unaligned load
// or store); other hosts fix the order with shifts.

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr bool kLittleEndianHost = false;
#else
inline constexpr bool kLittleEndianHost = true;
#endif

inline void store16(std::uint8_t* p, std::uint16_t v) {
  if (kLittleEndianHost) {
    std::memcpy(p, &v, 2);
    return;
  }
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void store32(std::uint8_t* p, std::uint32_t v) {
  if (kLittleEndianHost) {
    std::memcpy(p, &v, 4);
    return;
  }
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void store64(std::uint8_t* p, std::uint64_t v) {
  store32(p, static_cast<std::uint32_t>(v));
  store32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline std::uint16_t load16(const std::uint8_t* p) {
  if (kLittleEndianHost) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t load32(const std::uint8_t* p) {
  if (kLittleEndianHost) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t load64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(load32(p)) | (static_cast<std::uint64_t>(load32(p + 4)) << 32);
}

// --- Writers ---

inline void writeU8(IOStream& s, std::uint8_t v) { s.write(&v, 1); }

inline void writeBool8(IOStream& s, bool v) { writeU8(s, v ? 1 : 0); }

inline void writeU32(IOStream& s, std::uint32_t v) {
  std::uint8_t b[4];
  store32(b, v);
  s.write(b, 4);
}

inline void writeI32(IOStream& s, std::int32_t v) { writeU32(s, static_cast<std::uint32_t>(v)); }

inline void writeF64(IOStream& s, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::uint8_t b[8];
  store64(b, bits);
  s.write(b, 8);
}

// --- Readers: missing bytes keep the value's former bytes ---

inline void readU8(IOStream& s, std::uint8_t& v) { s.read(&v, 1); }

inline void readBool8(IOStream& s, bool& v) {
  std::uint8_t b = v ? 1 : 0;
  s.read(&b, 1);
  v = b != 0;
}

inline void readU32(IOStream& s, std::uint32_t& v) {
  std::uint8_t b[4];
  store32(b, v);
  s.read(b, 4);
  v = load32(b);
}

inline void readI32(IOStream& s, std::int32_t& v) {
  auto u = static_cast<std::uint32_t>(v);
  readU32(s, u);
  v = static_cast<std::int32_t>(u);
}

inline void readF64(IOStream& s, double& v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::uint8_t b[8];
  store64(b, bits);
  s.read(b, 8);
  bits = load64(b);
  std::memcpy(&v, &bits, sizeof v);
}

}  // namespace MeridelExtensionData
