// Portable Base64 kernels: table driven, 64 bits at a time, any byte order.
//
// Words are loaded and stored in a fixed byte order, whatever the host's: the
// helpers below compile to single (byte-swapping) loads and stores.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "meridel/envelope/internal/Base64Kernels.h"

namespace MeridelExtensionData::Base64::detail {
namespace {

// Two output characters for every 12-bit value, first character in the low
// byte: one lookup per half group instead of one per character.
constexpr std::array<uint16_t, 4096> makePairTable() {
  std::array<uint16_t, 4096> table{};
  for (uint32_t i = 0; i < 4096; ++i) {
    const auto first = static_cast<uint8_t>(kAlphabet[i >> 6]);
    const auto second = static_cast<uint8_t>(kAlphabet[i & 63]);
    table[i] = static_cast<uint16_t>(first | (second << 8));
  }
  return table;
}
constexpr std::array<uint16_t, 4096> kPairs = makePairTable();

// Decoding: each character position in a group has its own table holding the
// value already shifted into the three output bytes (first output byte in the
// low byte), so a group is four lookups ORed together. A byte outside the
// alphabet sets bit 24 in every table, which no valid group can have.
constexpr uint32_t kInvalid = 0x01000000;

constexpr int32_t alphabetValue(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int32_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int32_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct DecodeTables {
  std::array<uint32_t, 256> position[4];
};

constexpr DecodeTables makeDecodeTables() {
  DecodeTables t{};
  for (uint32_t c = 0; c < 256; ++c) {
    const int32_t value = alphabetValue(c);
    if (value < 0) {
      for (auto& table : t.position) table[c] = kInvalid;
      continue;
    }
    const auto v = static_cast<uint32_t>(value);
    t.position[0][c] = v << 2;
    t.position[1][c] = (v >> 4) | ((v & 15) << 12);
    t.position[2][c] = ((v >> 2) << 8) | ((v & 3) << 22);
    t.position[3][c] = v << 16;
  }
  return t;
}
constexpr DecodeTables kDecode = makeDecodeTables();

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndianHost = true;
#else
constexpr bool kBigEndianHost = false;
#endif

inline uint64_t byteSwap64(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(v);
#else
  uint64_t swapped = 0;
  for (int i = 0; i < 8; ++i) swapped |= ((v >> (8 * i)) & 0xFF) << (56 - 8 * i);
  return swapped;
#endif
}

// A whole-word copy, then a swap if needed: both compilers keep it one load
// even when only six of the eight bytes are used afterwards.
inline uint64_t loadBigEndian64(const uint8_t* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, 8);
  return kBigEndianHost ? v : byteSwap64(v);
}

// Stores the low n bytes of v, least significant first.
inline void storeLittleEndian(void* p, uint64_t v, size_t n) {
  if (kBigEndianHost) v = byteSwap64(v);
  std::memcpy(p, &v, n);
}

// Eight characters for the six bytes in the top 48 bits of v.
inline uint64_t encode48(uint64_t v) {
  return uint64_t{kPairs[v >> 52]} | (uint64_t{kPairs[(v >> 40) & 0xFFF]} << 16) |
         (uint64_t{kPairs[(v >> 28) & 0xFFF]} << 32) | (uint64_t{kPairs[(v >> 16) & 0xFFF]} << 48);
}

// The three output bytes of a group in the low 24 bits, or kInvalid set.
inline uint32_t decodeGroup(const uint8_t* s) {
  return kDecode.position[0][s[0]] | kDecode.position[1][s[1]] | kDecode.position[2][s[2]] |
         kDecode.position[3][s[3]];
}

}  // namespace

size_t encodePortable(const uint8_t* src, size_t len, char* out) noexcept {
  size_t i = 0;
  char* o = out;
  // Each 8-byte load uses its top six bytes, so the loop needs two spare bytes
  // after the last group it encodes.
  while (len - i >= 26) {
    storeLittleEndian(o, encode48(loadBigEndian64(src + i)), 8);
    storeLittleEndian(o + 8, encode48(loadBigEndian64(src + i + 6)), 8);
    storeLittleEndian(o + 16, encode48(loadBigEndian64(src + i + 12)), 8);
    storeLittleEndian(o + 24, encode48(loadBigEndian64(src + i + 18)), 8);
    i += 24;
    o += 32;
  }
  while (len - i >= 14) {
    storeLittleEndian(o, encode48(loadBigEndian64(src + i)), 8);
    storeLittleEndian(o + 8, encode48(loadBigEndian64(src + i + 6)), 8);
    i += 12;
    o += 16;
  }
  while (len - i >= 3) {
    const uint32_t n = (uint32_t{src[i]} << 16) | (uint32_t{src[i + 1]} << 8) | src[i + 2];
    const uint32_t chars = kPairs[n >> 12] | (uint32_t{kPairs[n & 0xFFF]} << 16);
    for (int k = 0; k < 4; ++k) o[k] = static_cast<char>(static_cast<uint8_t>(chars >> (8 * k)));
    i += 3;
    o += 4;
  }
  if (i < len) {
    // One or two bytes left: encode a zero-padded group, then pad over the
    // characters that carry no input bits.
    const size_t left = len - i;
    const uint32_t b0 = src[i];
    const uint32_t b1 = left == 2 ? src[i + 1] : 0;
    o[0] = kAlphabet[b0 >> 2];
    o[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    o[2] = left == 2 ? kAlphabet[(b1 & 15) << 2] : '=';
    o[3] = '=';
    o += 4;
  }
  return static_cast<size_t>(o - out);
}

size_t decodeCleanGroupsPortable(const uint8_t* src, size_t len, uint8_t* out) noexcept {
  const size_t groups = len / 4;
  size_t g = 0;
  while (groups - g >= 4) {
    const uint8_t* s = src + 4 * g;
    const uint32_t a = decodeGroup(s);
    const uint32_t b = decodeGroup(s + 4);
    const uint32_t c = decodeGroup(s + 8);
    const uint32_t d = decodeGroup(s + 12);
    if ((a | b | c | d) & kInvalid) break;
    storeLittleEndian(out + 3 * g, a | (uint64_t{b} << 24) | (uint64_t{c} << 48), 8);
    storeLittleEndian(out + 3 * g + 8, (c >> 16) | (d << 8), 4);
    g += 4;
  }
  while (groups - g >= 2) {
    const uint8_t* s = src + 4 * g;
    const uint32_t first = decodeGroup(s);
    const uint32_t second = decodeGroup(s + 4);
    if ((first | second) & kInvalid) break;
    storeLittleEndian(out + 3 * g, first | (uint64_t{second} << 24), 6);
    g += 2;
  }
  // What the loops above left: fewer than four groups, or a run of four or two
  // whose first groups may still be clean.
  for (; g < groups; ++g) {
    const uint32_t bytes = decodeGroup(src + 4 * g);
    if (bytes & kInvalid) break;
    uint8_t* o = out + 3 * g;
    o[0] = static_cast<uint8_t>(bytes);
    o[1] = static_cast<uint8_t>(bytes >> 8);
    o[2] = static_cast<uint8_t>(bytes >> 16);
  }
  return g;
}

}  // namespace MeridelExtensionData::Base64::detail
