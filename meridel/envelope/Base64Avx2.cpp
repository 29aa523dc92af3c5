// AVX2 Base64 kernels: 24 bytes to 32 characters and 32 characters to 24
// bytes per step. This is the only file compiled with -mavx2; it is called
// only after avx2Available() said yes, and only on the bulk of the data, the
// ends being handed to the portable code.
#include "meridel/envelope/Base64Kernels.h"

#if MERIDEL_BASE64_AVX2_KERNELS

#ifndef __AVX2__
#error "Base64Avx2.cpp must be compiled with -mavx2"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace MeridelExtensionData::Base64::detail {
namespace {

// Twelve input bytes per 128-bit lane to four 32-bit words holding the 6-bit
// indices of one group each, first index in the low byte.
inline __m256i encodeIndices(__m256i in) {
  // Lane 0 holds bytes 0..11 at offsets 0..11, lane 1 bytes 12..23 at offsets
  // 4..15. Each word gets the group's bytes as b1 b0 b2 b1, so its 16-bit
  // halves read b0:b1 and b1:b2 and every index is one masked shift away.
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14);
  const __m256i words = _mm256_shuffle_epi8(in, spread);
  // Indices 0 (b0:b1 bits 10..15) and 2 (b1:b2 bits 6..11) shift right by 10
  // and 6: a high multiply by 2^6 and 2^10.
  const __m256i right = _mm256_mulhi_epu16(_mm256_and_si256(words, _mm256_set1_epi32(0x0FC0FC00)),
                                           _mm256_set1_epi32(0x04000040));
  // Indices 1 (b0:b1 bits 4..9) and 3 (b1:b2 bits 0..5) shift left by 4 and 8
  // into the high byte of their half.
  const __m256i left = _mm256_mullo_epi16(_mm256_and_si256(words, _mm256_set1_epi32(0x003F03F0)),
                                          _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(right, left);
}

// Indices 0..63 to alphabet characters by adding a per-range offset, the range
// found by a saturating subtract and one compare.
inline __m256i indicesToChars(__m256i indices) {
  // 0 for 0..51, 1..12 for 52..63; then 13 for 0..25.
  __m256i range = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
  const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
  range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
  const __m256i offsets =
      _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0,  //
                       71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
  return _mm256_add_epi8(indices, _mm256_shuffle_epi8(offsets, range));
}

// Nonzero bytes where the block holds a byte outside the alphabet. A byte is
// an alphabet character unless the class bits of its high nibble meet those
// its low nibble excludes. Classes: 0x01 high nibble never valid (0, 1,
// 8..F), 0x02 high 2 ("+" "/" only), 0x04 high 3 (digits), 0x08 high 4 and 6
// (low 0 invalid), 0x10 high 5 and 7 (low B..F invalid).
inline __m256i badBytes(__m256i in) {
  const __m256i lowClasses =
      _mm256_setr_epi8(0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07, 0x15, 0x17,
                       0x17, 0x17, 0x15, 0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03,
                       0x07, 0x15, 0x17, 0x17, 0x17, 0x15);
  const __m256i highClasses =
      _mm256_setr_epi8(0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x01, 0x01, 0x01, 0x01, 0x01,
                       0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x01, 0x01,
                       0x01, 0x01, 0x01, 0x01, 0x01, 0x01);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
  return _mm256_and_si256(_mm256_shuffle_epi8(lowClasses, _mm256_and_si256(in, nibble)),
                          _mm256_shuffle_epi8(highClasses, high));
}

// A block of alphabet characters to its 24 bytes: per 128-bit lane in 32-bit
// words 0..2, words 3 and 7 zero.
inline __m256i decodeBlock(__m256i in) {
  // Character to value offset by high nibble; "/" shares high nibble 2 with
  // "+" and is moved to slot 1 by adding its compare mask (-1).
  const __m256i offsets =
      _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                       0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  // The three bytes of each 24-bit group value, most significant first.
  const __m256i packBytes =
      _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                       2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), _mm256_set1_epi8(0x0F));
  const __m256i slash = _mm256_cmpeq_epi8(in, _mm256_set1_epi8('/'));
  const __m256i values =
      _mm256_add_epi8(in, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(high, slash)));
  // v0<<6|v1 and v2<<6|v3 in 16 bits, then the 24-bit group value in 32.
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  return _mm256_shuffle_epi8(groups, packBytes);
}

// Encoded text this large is written with streaming stores: it cannot stay in
// the cache anyway, and regular stores would first read every output line
// from memory. (Decoding gained nothing from them in measurements: its
// output is a quarter smaller than its input and its stores are not aligned.)
constexpr size_t kStreamingOutput = size_t{4} << 20;

inline void encodeStep(const uint8_t* src, char* out, bool streaming) {
  // Two 16-byte loads at +0 and +8 cover exactly the 24 bytes of a step, so
  // nothing past the input is read.
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
  const __m256i chars =
      indicesToChars(encodeIndices(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1)));
  if (streaming) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), chars);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
  }
}

}  // namespace

size_t encodeAvx2(const uint8_t* src, size_t len, char* out) noexcept {
  size_t i = 0;
  char* o = out;
  // Streaming stores need 32-byte aligned addresses, reachable in whole groups
  // of four characters only from a 4-byte aligned start.
  if (len / 3 * 4 >= kStreamingOutput && reinterpret_cast<uintptr_t>(out) % 4 == 0) {
    const size_t lead = ((0 - reinterpret_cast<uintptr_t>(out)) & 31) / 4;
    o += encodePortable(src, 3 * lead, o);
    i = 3 * lead;
    while (len - i >= 24) {
      encodeStep(src + i, o, true);
      i += 24;
      o += 32;
    }
    // Streaming stores are weakly ordered; later stores and other threads must
    // see them in program order.
    _mm_sfence();
  }
  while (len - i >= 24) {
    encodeStep(src + i, o, false);
    i += 24;
    o += 32;
  }
  return static_cast<size_t>(o - out) + encodePortable(src + i, len - i, o);
}

size_t decodeCleanGroupsAvx2(const uint8_t* src, size_t len, uint8_t* out) noexcept {
  const __m256i packLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  size_t blocks = 0;
  while (len - 32 * blocks >= 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * blocks));
    const __m256i bad = badBytes(in);
    // A block with anything else goes to the group-wise code, which decodes
    // its clean groups and stops at the first that is not.
    if (!_mm256_testz_si256(bad, bad)) break;
    const __m256i bytes = _mm256_permutevar8x32_epi32(decodeBlock(in), packLanes);
    // Two exact stores rather than one of 32 bytes: nothing is written past
    // the bytes produced.
    uint8_t* o = out + 24 * blocks;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(bytes, 1));
    ++blocks;
  }
  const size_t groups = 8 * blocks;
  return groups + decodeCleanGroupsPortable(src + 4 * groups, len - 4 * groups, out + 3 * groups);
}

}  // namespace MeridelExtensionData::Base64::detail

#endif  // MERIDEL_BASE64_AVX2_KERNELS
