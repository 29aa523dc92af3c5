// AVX2 Base64 kernels: 24 bytes to 32 characters and 32 characters to 24
// bytes per step. This is the only file compiled for AVX2; it is called
// only after avx2Available() said yes. The last step of a text overlaps the
// one before it, so that short texts (a small record is about 76 characters)
// are three steps and a padded group, not steps and a per-group tail.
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

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace MeridelExtensionData::Base64::detail {
namespace {

// The index of the lowest set bit of a nonzero v.
inline unsigned lowestSetBit(uint64_t v) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index = 0;
  _BitScanForward64(&index, v);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctzll(v));
#endif
}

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

// The mask that takes a nibble as a shuffle index, which is "/" too, so that
// decoding needs one register for both: a shuffle reads bits 0..3 and 7 of
// its index only, and bit 5 may stay.
inline __m256i nibbleMask() { return _mm256_set1_epi8(0x2F); }

// The two lookups that find bytes outside the alphabet. A byte is an
// alphabet character unless the class bits of its high nibble meet those its
// low nibble excludes. Classes: 0x01 high nibble never valid (0, 1, 8..F),
// 0x02 high 2 ("+" "/" only), 0x04 high 3 (digits), 0x08 high 4 and 6 (low 0
// invalid), 0x10 high 5 and 7 (low B..F invalid).
inline __m256i lowNibbleClasses(__m256i in) {
  const __m256i lowClasses =
      _mm256_setr_epi8(0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07, 0x15, 0x17,
                       0x17, 0x17, 0x15, 0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03,
                       0x07, 0x15, 0x17, 0x17, 0x17, 0x15);
  return _mm256_shuffle_epi8(lowClasses, _mm256_and_si256(in, nibbleMask()));
}

inline __m256i highNibbleClasses(__m256i in) {
  const __m256i highClasses =
      _mm256_setr_epi8(0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x01, 0x01, 0x01, 0x01, 0x01,
                       0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x01, 0x01,
                       0x01, 0x01, 0x01, 0x01, 0x01, 0x01);
  return _mm256_shuffle_epi8(highClasses, _mm256_and_si256(_mm256_srli_epi32(in, 4), nibbleMask()));
}

// Nonzero bytes where the block holds a byte outside the alphabet.
inline __m256i badBytes(__m256i in) {
  return _mm256_and_si256(lowNibbleClasses(in), highNibbleClasses(in));
}

// True when the block is all alphabet characters: one test of both lookups.
inline bool isClean(__m256i in) {
  return _mm256_testz_si256(lowNibbleClasses(in), highNibbleClasses(in)) != 0;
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
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibbleMask());
  const __m256i slash = _mm256_cmpeq_epi8(in, nibbleMask());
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
// Input this large does not stay in the second-level cache, and the encoder
// prefetches it: the hardware prefetcher alone leaves the loop waiting.
constexpr size_t kPrefetchedInput = size_t{256} << 10;

template <bool kStreaming>
inline void storeChars(char* out, __m256i chars) {
  if (kStreaming) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), chars);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
  }
}

// The 32 bytes at src - 4, which hold the 24 bytes at src where
// encodeIndices wants them: the 4 bytes before src and the 4 after src + 24
// must be readable.
inline __m256i loadBefore(const uint8_t* src) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src - 4));
}

// The 32 characters of the 24 bytes at src, from one load at src - 4.
inline __m256i encodeLoadingBefore(const uint8_t* src) {
  return indicesToChars(encodeIndices(loadBefore(src)));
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

// Steps of 24 bytes from byte `from` (a multiple of 3, at least 6) until
// fewer than 24 bytes are left; returns where they end. Each step's result is
// stored at once, so that the loop keeps its constants in registers.
template <bool kStreaming, bool kPrefetch>
size_t encodeSteps(const uint8_t* src, size_t len, char* out, size_t from) {
  size_t i = from;
  char* o = out + from / 3 * 4;
  // Each load starts 4 bytes before its step: 28 bytes from the step's start
  // must be input, for the load to end inside it.
  while (len - i >= 7 * 24 + 28) {
    if (kPrefetch) {
      // A prefetch never faults, also past the end of the input.
      _mm_prefetch(reinterpret_cast<const char*>(src + i + kPrefetchAhead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(src + i + kPrefetchAhead + 64), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(src + i + kPrefetchAhead + 128), _MM_HINT_T0);
    }
    // Written out, as at -O2 a loop of eight stays rolled. Each load runs
    // three steps ahead of its arithmetic, which keeps the loop busy while
    // input comes from the second-level cache or beyond (about 5% less time
    // at 64 KiB and 1 MiB than loading in each step).
    const uint8_t* const s = src + i;
    __m256i a = loadBefore(s);
    __m256i b = loadBefore(s + 24);
    __m256i c = loadBefore(s + 48);
    __m256i d = loadBefore(s + 72);
    storeChars<kStreaming>(o, indicesToChars(encodeIndices(a)));
    a = loadBefore(s + 96);
    storeChars<kStreaming>(o + 32, indicesToChars(encodeIndices(b)));
    b = loadBefore(s + 120);
    storeChars<kStreaming>(o + 64, indicesToChars(encodeIndices(c)));
    c = loadBefore(s + 144);
    storeChars<kStreaming>(o + 96, indicesToChars(encodeIndices(d)));
    d = loadBefore(s + 168);
    storeChars<kStreaming>(o + 128, indicesToChars(encodeIndices(a)));
    storeChars<kStreaming>(o + 160, indicesToChars(encodeIndices(b)));
    storeChars<kStreaming>(o + 192, indicesToChars(encodeIndices(c)));
    storeChars<kStreaming>(o + 224, indicesToChars(encodeIndices(d)));
    i += 192;
    o += 256;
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

// The one or two bytes after the last whole group: a zero-padded group, then
// pad over the characters that carry no input bits.
inline void encodeFinalGroup(const uint8_t* src, size_t left, char* o) {
  const uint32_t b0 = src[0];
  const uint32_t b1 = left == 2 ? src[1] : 0;
  o[0] = kAlphabet[b0 >> 2];
  o[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
  o[2] = left == 2 ? kAlphabet[(b1 & 15) << 2] : '=';
  o[3] = '=';
}

// The end of a text whose first `done` bytes (a multiple of 3, at least 24)
// are encoded, with fewer than 24 bytes of whole groups left: one step over
// the last 24 bytes of whole groups writes them, and again some characters
// before them; then the final group.
inline size_t encodeEnd(const uint8_t* src, size_t len, char* out, size_t done) {
  const size_t whole = len / 3 * 3;
  if (done < whole) {
    const size_t at = whole - 24;
    storeChars<false>(out + at / 3 * 4, encodeLoadingExactly(src + at));
  }
  if (whole < len) encodeFinalGroup(src + whole, len - whole, out + whole / 3 * 4);
  return (len + 2) / 3 * 4;
}

// Input of 128 bytes and more: a first step, then runs of eight steps whose
// stores are 32-byte aligned when the text is 4-byte aligned (stores that
// straddle cache lines cost more once the text leaves the first-level cache),
// for large input streaming ones. The first aligned step overlaps the first
// step. Out of line, so that short input pays for none of its registers.
MERIDEL_BASE64_NOINLINE size_t encodeLongInput(const uint8_t* src, size_t len, char* out) {
  storeChars<false>(out, encodeLoadingExactly(src));
  // The first group after group 0 whose characters start at a 32-byte
  // boundary (group 8 when none does). The steps from there load from 4 bytes
  // before it, so group 1 gets a step of its own first.
  const auto address = reinterpret_cast<uintptr_t>(out);
  size_t lead = address % 4 == 0 ? ((0 - address) & 31) / 4 : 0;
  if (lead == 1) {
    storeChars<false>(out + 4, encodeLoadingExactly(src + 3));
    lead = 9;
  }
  const size_t from = 3 * (lead != 0 ? lead : 8);
  size_t i = 0;
  if (len / 3 * 4 >= kStreamingOutput && address % 4 == 0) {
    i = encodeSteps<true, true>(src, len, out, from);
    // Streaming stores are weakly ordered; later stores and other threads must
    // see them in program order.
    _mm_sfence();
  } else if (len >= kPrefetchedInput) {
    i = encodeSteps<false, true>(src, len, out, from);
  } else {
    i = encodeSteps<false, false>(src, len, out, from);
  }
  return encodeEnd(src, len, out, i);
}

}  // namespace

size_t encodeAvx2(const uint8_t* src, size_t len, char* out) noexcept {
  if (len < 24) return encodePortable(src, len, out);
  if (len >= 128) return encodeLongInput(src, len, out);
  // Steps that read exactly their 24 bytes; the last one ends with the last
  // whole group and overlaps the one before it.
  const size_t groups = len / 3;
  const uint8_t* const last = src + 3 * groups - 24;
  const uint8_t* s = src;
  char* o = out;
  // One loop for all steps, the last included: its constants are made once.
  for (;;) {
    if (s > last) {
      s = last;
      o = out + 4 * groups - 32;
    }
    storeChars<false>(o, encodeLoadingExactly(s));
    if (s == last) break;
    s += 24;
    o += 32;
  }
  if (3 * groups < len) encodeFinalGroup(src + 3 * groups, len - 3 * groups, out + 4 * groups);
  return 4 * groups + (3 * groups < len ? 4 : 0);
}

namespace {

inline __m256i loadBlock(const uint8_t* src, size_t block) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * block));
}

// Bitwise on purpose: the four tests run without a branch between them.
inline bool allClean(__m256i a, __m256i b, __m256i c, __m256i d) {
  return (static_cast<int>(isClean(a)) & static_cast<int>(isClean(b)) &
          static_cast<int>(isClean(c)) & static_cast<int>(isClean(d))) != 0;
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

inline bool bothClean(__m256i a, __m256i b) {
  return (static_cast<int>(isClean(a)) & static_cast<int>(isClean(b))) != 0;
}

// Clean pairs of blocks with regular stores, until a pair is not clean or
// fewer than 64 characters are left; at least one pair must be there. Returns
// the number of blocks decoded. Each block but the last is stored with
// storeBlockOver, whose 4 extra bytes the next block (clean, as its pair was
// checked first) writes again; so the last block of a pair waits for the
// next pair's check, and the last of all is stored exactly. Two blocks a
// check keep the loop's values in registers.
size_t decodeRuns(const uint8_t* src, size_t len, uint8_t* out) {
  const __m256i first = loadBlock(src, 0);
  const __m256i second = loadBlock(src, 1);
  if (!bothClean(first, second)) return 0;
  storeBlockOver(out, decodeBlock(first));
  __m256i waiting = decodeBlock(second);
  size_t blocks = 2;
  while (len - 32 * blocks >= 64) {
    const __m256i a = loadBlock(src, blocks);
    const __m256i b = loadBlock(src, blocks + 1);
    if (!bothClean(a, b)) break;
    storeBlockOver(out + 24 * (blocks - 1), waiting);
    storeBlockOver(out + 24 * blocks, decodeBlock(a));
    waiting = decodeBlock(b);
    blocks += 2;
  }
  storeBlockExactly(out + 24 * (blocks - 1), waiting);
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

// The number of leading groups of a block that hold no bad byte (0 to 8),
// from badBytes of the block.
inline size_t cleanGroupsOf(__m256i bad) {
  const auto good =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bad, _mm256_setzero_si256())));
  // Bit 32 stands for the byte after the block: 8 groups when all are good.
  return lowestSetBit(uint64_t{~good} | (uint64_t{1} << 32)) / 4;
}

// The clean groups among the first `groups` (fewer than 8) at src: one masked
// load, which reads nothing of the lanes it leaves out; those are zero, a bad
// byte. Writes their bytes and nothing after them, with two stores that
// overlap, and returns their number. Out of line, as the other rare paths:
// short text then needs no stack frame.
MERIDEL_BASE64_NOINLINE size_t decodeFewGroups(const uint8_t* src, size_t groups, uint8_t* out) {
  const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(groups)),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i in = _mm256_maskload_epi32(reinterpret_cast<const int*>(src), mask);
  const size_t clean = cleanGroupsOf(badBytes(in));
  uint8_t packed[32];
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(packed),
      _mm256_permutevar8x32_epi32(decodeBlock(in), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7)));
  const size_t n = 3 * clean;
  if (n >= 16) {
    std::memcpy(out, packed, 16);
    std::memcpy(out + n - 8, packed + n - 8, 8);
  } else if (n >= 8) {
    std::memcpy(out, packed, 8);
    std::memcpy(out + n - 8, packed + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, packed, 4);
    std::memcpy(out + n - 4, packed + n - 4, 4);
  } else if (n == 3) {
    std::memcpy(out, packed, 2);
    out[2] = packed[2];
  }
  return clean;
}

// The block at group `at` holds a bad byte (bad, its badBytes, is not zero),
// and the groups before `at` are decoded. Decodes the block's clean groups
// and returns the number of clean groups from the start of the text. When
// there are eight or more, the eight that end there are decoded again as one
// block, which writes exactly up to the end of the last.
inline size_t decodeUpToBadByte(const uint8_t* src, uint8_t* out, size_t at, __m256i bad) {
  const size_t end = at + cleanGroupsOf(bad);
  if (end == at) return end;
  if (end < 8) return at + decodeFewGroups(src + 4 * at, end - at, out + 3 * at);
  const size_t from = end - 8;
  storeBlockExactly(out + 3 * from, decodeBlock(loadBlock(src + 4 * from, 0)));
  return end;
}

// Single blocks from group `groups` on (the groups before it are decoded);
// the last block ends with the last group that can be clean, and overlaps
// groups already decoded. Returns the number of clean groups from the start.
inline size_t decodeLastBlocks(const uint8_t* src, size_t len, uint8_t* out, size_t groups) {
  // The groups that can be clean: a last group that ends in "=" is not.
  size_t total = len / 4;
  if (total > groups && src[4 * total - 1] == '=') --total;
  if (groups == total) return groups;
  // A single group costs fewer instructions on its own than in a block.
  if (total == 1) return decodeCleanGroupsPortable(src, 4, out);
  if (total < 8) return decodeFewGroups(src, total, out);
  const size_t last = total - 8;
  // One loop for all blocks, the last included: its constants are made once.
  for (size_t at = groups;; at += 8) {
    if (at > last) at = last;
    const __m256i in = loadBlock(src + 4 * at, 0);
    if (!isClean(in)) return decodeUpToBadByte(src, out, at, badBytes(in));
    storeBlockExactly(out + 3 * at, decodeBlock(in));
    if (at == last) return total;
  }
}

// Text of 128 characters and more: pairs of blocks, for large text runs of
// four with streaming stores, then the last blocks. Out of line, so that short
// text pays for none of its registers.
MERIDEL_BASE64_NOINLINE size_t decodeLongText(const uint8_t* src, size_t len, uint8_t* out) {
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
  return decodeLastBlocks(src, len, out, groups);
}

}  // namespace

size_t decodeCleanGroupsAvx2(const uint8_t* src, size_t len, uint8_t* out) noexcept {
  if (len >= 128) return decodeLongText(src, len, out);
  return decodeLastBlocks(src, len, out, 0);
}

}  // namespace MeridelExtensionData::Base64::detail

#endif  // MERIDEL_BASE64_AVX2_KERNELS
