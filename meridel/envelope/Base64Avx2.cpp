// AVX2 Base64 kernels: 24 bytes to 32 characters and 32 characters to 24
// bytes per step. This is the only file compiled for AVX2; it is called
// only after avx2Available() said yes, and only on the bulk of the data, the
// ends being handed to the portable code.
#include "meridel/envelope/internal/Base64Kernels.h"

#if MERIDEL_BASE64_AVX2_KERNELS

// MSVC compiles AVX2 intrinsics without a flag; GCC and Clang need -mavx2.
#if !defined(__AVX2__) && !defined(_MSC_VER)
#error "Base64Avx2.cpp must be compiled with -mavx2"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace MeridelExtensionData::Base64::detail {
namespace {

// Twelve input bytes per 128-bit lane to four 32-bit words holding the 6-bit
// indices of one group each, first index in the low byte. The step's 24 bytes
// sit at lane offsets 4..15 (bytes 0..11) and 0..11 (bytes 12..23): the layout
// of one 32-byte load that starts 4 bytes before the step.
inline __m256i encodeIndices(__m256i in) {
  // Each word gets the group's bytes as b1 b0 b2 b1, so its 16-bit halves
  // read b0:b1 and b1:b2 and every index is one masked shift away.
  const __m256i spread =
      _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,  //
                       1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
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

// Indices 0..63 to alphabet characters by adding a per-range offset. The
// saturating subtract gives 0 for 0..51 and 1..12 for 52..63; subtracting the
// "above 25" mask (-1) moves 26..51 to 1 and 52..63 to 2..13.
inline __m256i indicesToChars(__m256i indices) {
  const __m256i range = _mm256_sub_epi8(_mm256_subs_epu8(indices, _mm256_set1_epi8(51)),
                                        _mm256_cmpgt_epi8(indices, _mm256_set1_epi8(25)));
  const __m256i offsets =
      _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0,  //
                       65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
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

// Encoded text this large is written with streaming (cache-bypassing)
// stores: it cannot stay in the cache anyway, and regular stores would first
// read every output line from memory.
constexpr size_t kStreamingOutput = size_t{4} << 20;
// How far ahead of the loads the large-data loops prefetch their input.
constexpr size_t kPrefetchAhead = 2048;

template <bool kStreaming>
inline void storeChars(char* out, __m256i chars) {
  if (kStreaming) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), chars);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
  }
}

// The 32 characters of the 24 bytes at src, from one 32-byte load at src - 4:
// the 4 bytes before src and the 4 after src + 24 must be readable.
inline __m256i encodeLoadingBefore(const uint8_t* src) {
  return indicesToChars(
      encodeIndices(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src - 4))));
}

// The same, reading exactly the 24 bytes at src: two 16-byte loads shifted
// into place, for the first step and the last.
inline __m256i encodeLoadingExactly(const uint8_t* src) {
  const __m128i low = _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), 4);
  const __m128i high =
      _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8)), 4);
  return indicesToChars(
      encodeIndices(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1)));
}

// Whole 24-byte steps from src; returns the number of bytes encoded (a
// multiple of 24, at most len).
template <bool kStreaming>
size_t encodeSteps(const uint8_t* src, size_t len, char* out) {
  if (len < 24) return 0;
  storeChars<kStreaming>(out, encodeLoadingExactly(src));
  size_t i = 24;
  char* o = out + 32;
  // From here on 4 bytes before each step are input; 28 bytes from the
  // step's start must be, for the load to end inside it.
  while (len - i >= 3 * 24 + 28) {
    if (kStreaming) {
      // Input this large comes from memory; the hardware prefetcher alone
      // leaves the loop waiting for it. (A prefetch never faults, also past
      // the end of the input.)
      _mm_prefetch(reinterpret_cast<const char*>(src + i + kPrefetchAhead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(src + i + kPrefetchAhead + 64), _MM_HINT_T0);
    }
    const __m256i a = encodeLoadingBefore(src + i);
    const __m256i b = encodeLoadingBefore(src + i + 24);
    const __m256i c = encodeLoadingBefore(src + i + 48);
    const __m256i d = encodeLoadingBefore(src + i + 72);
    storeChars<kStreaming>(o, a);
    storeChars<kStreaming>(o + 32, b);
    storeChars<kStreaming>(o + 64, c);
    storeChars<kStreaming>(o + 96, d);
    i += 96;
    o += 128;
  }
  while (len - i >= 28) {
    storeChars<kStreaming>(o, encodeLoadingBefore(src + i));
    i += 24;
    o += 32;
  }
  if (len - i >= 24) {
    storeChars<kStreaming>(o, encodeLoadingExactly(src + i));
    i += 24;
  }
  return i;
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
    const size_t done = encodeSteps<true>(src + i, len - i, o);
    i += done;
    o += done / 3 * 4;
    // Streaming stores are weakly ordered; later stores and other threads must
    // see them in program order.
    _mm_sfence();
  } else {
    const size_t done = encodeSteps<false>(src, len, o);
    i += done;
    o += done / 3 * 4;
  }
  return static_cast<size_t>(o - out) + encodePortable(src + i, len - i, o);
}

namespace {

inline __m256i loadBlock(const uint8_t* src, size_t block) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * block));
}

inline bool allClean(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i bad = _mm256_or_si256(_mm256_or_si256(badBytes(a), badBytes(b)),
                                      _mm256_or_si256(badBytes(c), badBytes(d)));
  return _mm256_testz_si256(bad, bad) != 0;
}

// The 24 bytes of a decoded block (decodeBlock's layout) to out, as two
// 16-byte stores of 12 bytes each: the 4 bytes after the first are
// overwritten by the second, and the 4 bytes after the second, out[24..27],
// are written too. Callers write those again right after.
inline void storeBlockOver(uint8_t* out, __m256i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(bytes, 1));
}

// The same, writing exactly the 24 bytes.
inline void storeBlockExactly(uint8_t* out, __m256i bytes) {
  const __m128i high = _mm256_extracti128_si256(bytes, 1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
  const auto last = static_cast<uint32_t>(_mm_extract_epi32(high, 2));
  std::memcpy(out + 20, &last, 4);
}

// Text this large is decoded with streaming stores, three aligned 32-byte
// stores per four blocks, and its input is prefetched ahead; but only once
// its first kProbeText characters were clean: text with line breaks every
// few dozen characters keeps to the regular stores, and pays for no fences.
constexpr size_t kStreamingText = size_t{4} << 20;
constexpr size_t kProbeText = 4096;

// Four decoded blocks (decodeBlock's layout: bytes in 32-bit words 0..2 and
// 4..6) to 96 bytes at the 32-byte aligned out.
inline void streamFourBlocks(uint8_t* out, __m256i a, __m256i b, __m256i c, __m256i d) {
  const auto words = [](__m256i v, int w0, int w1, int w2, int w3, int w4, int w5, int w6, int w7) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(w0, w1, w2, w3, w4, w5, w6, w7));
  };
  const __m256i first =
      _mm256_blend_epi32(words(a, 0, 1, 2, 4, 5, 6, 0, 0), words(b, 0, 0, 0, 0, 0, 0, 0, 1), 0xC0);
  const __m256i second =
      _mm256_blend_epi32(words(b, 2, 4, 5, 6, 0, 0, 0, 0), words(c, 0, 0, 0, 0, 0, 1, 2, 4), 0xF0);
  const __m256i third =
      _mm256_blend_epi32(words(c, 5, 6, 0, 0, 0, 0, 0, 0), words(d, 0, 0, 0, 1, 2, 4, 5, 6), 0xFC);
  _mm256_stream_si256(reinterpret_cast<__m256i*>(out), first);
  _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 32), second);
  _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 64), third);
}

// Clean runs of four blocks with regular stores, until a run is not clean or
// fewer than 128 characters are left. Returns the number of blocks decoded.
size_t decodeRuns(const uint8_t* src, size_t len, uint8_t* out) {
  size_t blocks = 0;
  while (len - 32 * blocks >= 128) {
    const __m256i a = loadBlock(src, blocks);
    const __m256i b = loadBlock(src, blocks + 1);
    const __m256i c = loadBlock(src, blocks + 2);
    const __m256i d = loadBlock(src, blocks + 3);
    if (!allClean(a, b, c, d)) break;
    uint8_t* o = out + 24 * blocks;
    storeBlockOver(o, decodeBlock(a));
    storeBlockOver(o + 24, decodeBlock(b));
    storeBlockOver(o + 48, decodeBlock(c));
    storeBlockExactly(o + 72, decodeBlock(d));
    blocks += 4;
  }
  return blocks;
}

// As decodeRuns with streaming stores; out must be 32-byte aligned.
size_t decodeRunsStreaming(const uint8_t* src, size_t len, uint8_t* out) {
  size_t blocks = 0;
  while (len - 32 * blocks >= 128) {
    const uint8_t* s = src + 32 * blocks;
    _mm_prefetch(reinterpret_cast<const char*>(s + kPrefetchAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(s + kPrefetchAhead + 64), _MM_HINT_T0);
    const __m256i a = loadBlock(s, 0);
    const __m256i b = loadBlock(s, 1);
    const __m256i c = loadBlock(s, 2);
    const __m256i d = loadBlock(s, 3);
    if (!allClean(a, b, c, d)) break;
    streamFourBlocks(out + 24 * blocks, decodeBlock(a), decodeBlock(b), decodeBlock(c),
                     decodeBlock(d));
    blocks += 4;
  }
  // Streaming stores are weakly ordered; later stores and other threads must
  // see them in program order.
  _mm_sfence();
  return blocks;
}

}  // namespace

size_t decodeCleanGroupsAvx2(const uint8_t* src, size_t len, uint8_t* out) noexcept {
  size_t groups = 8 * decodeRuns(src, len < kStreamingText ? len : kProbeText, out);
  if (len >= kStreamingText && groups == kProbeText / 4) {
    // 3 is invertible modulo 32 (3 * 11 = 33): the groups that bring the
    // output to a multiple of 32 bytes.
    const size_t lead = ((0 - reinterpret_cast<uintptr_t>(out + 3 * groups)) & 31) * 11 % 32;
    const size_t leadGroups =
        decodeCleanGroupsPortable(src + 4 * groups, 4 * lead, out + 3 * groups);
    groups += leadGroups;
    if (leadGroups < lead) return groups;
    groups += 8 * decodeRunsStreaming(src + 4 * groups, len - 4 * groups, out + 3 * groups);
  }
  size_t blocks = 0;
  const uint8_t* s = src + 4 * groups;
  const size_t left = len - 4 * groups;
  while (left - 32 * blocks >= 32) {
    const __m256i in = loadBlock(s, blocks);
    const __m256i bad = badBytes(in);
    // A block with anything else goes to the group-wise code, which decodes
    // its clean groups and stops at the first that is not.
    if (!_mm256_testz_si256(bad, bad)) break;
    storeBlockExactly(out + 3 * groups + 24 * blocks, decodeBlock(in));
    ++blocks;
  }
  groups += 8 * blocks;
  return groups + decodeCleanGroupsPortable(src + 4 * groups, len - 4 * groups, out + 3 * groups);
}

}  // namespace MeridelExtensionData::Base64::detail

#endif  // MERIDEL_BASE64_AVX2_KERNELS
