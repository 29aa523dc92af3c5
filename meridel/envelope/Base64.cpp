// Base64 entry points, the exact per-character decoder and the choice of
// kernel. This file is compiled without any instruction-set flags: it decides
// at run time whether the AVX2 kernels may be called.
#include "meridel/envelope/Base64.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "meridel/envelope/internal/Base64Kernels.h"

#if MERIDEL_BASE64_AVX2_KERNELS && defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace MeridelExtensionData::Base64 {
namespace detail {
namespace {

constexpr uint8_t kNotAlphabet = 0xFF;

constexpr std::array<uint8_t, 256> makeValueTable() {
  std::array<uint8_t, 256> table{};
  for (auto& value : table) value = kNotAlphabet;
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 256> kValues = makeValueTable();

enum class StepEnd : uint8_t {
  kResume,    // a group without pad was emitted; the group is empty again
  kFinished,  // padded group emitted, or input ended; the result is complete
  kFailed,    // a byte other than an alphabet character, "=", CR or LF
};

struct Step {
  StepEnd end;
  size_t consumed;
  size_t written;
};

// The exact state machine, started with an empty group and pad count 0. It
// runs until one group is emitted, the input ends or a byte fails, so that
// the caller can go back to the fast kernel after a group without pad.
Step decodeExactStep(const uint8_t* src, size_t len, uint8_t* out) noexcept {
  uint8_t group[4] = {};
  size_t count = 0;
  uint32_t pad = 0;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t c = src[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      group[count++] = 0;
      ++pad;
    } else {
      const uint8_t value = kValues[c];
      if (value == kNotAlphabet) return {StepEnd::kFailed, 0, 0};
      group[count++] = value;
      pad = 0;
    }
    if (count < 4) continue;
    size_t n = 0;
    out[n++] = static_cast<uint8_t>((group[0] << 2) | (group[1] >> 4));
    if (pad != 2) out[n++] = static_cast<uint8_t>(((group[1] & 15) << 4) | (group[2] >> 2));
    if (pad != 1 && pad != 2) out[n++] = static_cast<uint8_t>(((group[2] & 3) << 6) | group[3]);
    // After a padded group the rest of the input is not looked at, valid or not.
    return {pad == 0 ? StepEnd::kResume : StepEnd::kFinished, i + 1, n};
  }
  // A final group of one to three values is dropped.
  return {StepEnd::kFinished, len, 0};
}

using CleanGroupDecoder = size_t (*)(const uint8_t*, size_t, uint8_t*) noexcept;

// The usual end of a text: one padded group, "xx==" or "xxx=", with no line
// break inside (the caller saw "=" in its last place). Decoded as the state
// machine would (one or two bytes, and the rest of the input is not looked
// at), without its loop over characters. Returns the number of bytes written,
// or 0 when the group is not of that shape; *zeroBits says whether the bits
// that no byte takes are zero.
inline size_t decodePaddedGroup(const uint8_t* group, uint8_t* out, bool& zeroBits) noexcept {
  const uint8_t v0 = kValues[group[0]];
  const uint8_t v1 = kValues[group[1]];
  const bool twoPads = group[2] == '=';
  const uint8_t v2 = twoPads ? 0 : kValues[group[2]];
  // Alphabet values are below 64, kNotAlphabet is not.
  if ((v0 | v1 | v2) >= 64) return 0;
  out[0] = static_cast<uint8_t>((v0 << 2) | (v1 >> 4));
  if (twoPads) {
    zeroBits = (v1 & 15) == 0;
    return 1;
  }
  out[1] = static_cast<uint8_t>(((v1 & 15) << 4) | (v2 >> 2));
  zeroBits = (v2 & 3) == 0;
  return 2;
}

// Everything after the first run of clean groups, which ended at pos (before
// it: `written` bytes): line breaks, padded groups, the state machine, and
// the clean-group kernel again at every group boundary. Out of line: most
// texts never get here.
MERIDEL_BASE64_NOINLINE size_t decodeAfterFirstRun(CleanGroupDecoder decodeCleanGroups,
                                                   const uint8_t* src, size_t len, uint8_t* out,
                                                   size_t pos, size_t written) noexcept {
  for (;;) {
    // CR and LF at a group boundary leave the state as it is; skipping them
    // here keeps text wrapped at a multiple of four on the fast path.
    if (src[pos] == '\r' || src[pos] == '\n') {
      do {
        ++pos;
      } while (pos < len && (src[pos] == '\r' || src[pos] == '\n'));
      if (pos == len) return written;
    } else {
      if (len - pos >= 4 && src[pos + 3] == '=') {
        bool zeroBits = false;
        const size_t n = decodePaddedGroup(src + pos, out + written, zeroBits);
        if (n != 0) return written + n;
      }
      // Any other group goes to the state machine.
      const Step step = decodeExactStep(src + pos, len - pos, out + written);
      if (step.end == StepEnd::kFailed) return 0;
      pos += step.consumed;
      written += step.written;
      if (step.end == StepEnd::kFinished) return written;
    }
    const size_t groups = decodeCleanGroups(src + pos, len - pos, out + written);
    pos += 4 * groups;
    written += 3 * groups;
    if (pos == len) return written;
  }
}

// `plain`, when given, is set to whether the text is plain (see
// decodeDispatched). Only the first run of clean groups and a padded group
// that ends the text right after it, with zero pad bits, make a plain text,
// so the answer costs nothing; every other way on is not plain.
template <CleanGroupDecoder kDecodeCleanGroups>
inline size_t decodeWith(const char* text, size_t len, uint8_t* out, bool* plain) noexcept {
  const auto* src = reinterpret_cast<const uint8_t*>(text);
  const size_t groups = kDecodeCleanGroups(src, len, out);
  const size_t pos = 4 * groups;
  const size_t written = 3 * groups;
  if (pos == len) {
    if (plain != nullptr) *plain = true;
    return written;
  }
  if (plain != nullptr) *plain = false;
  if (len - pos >= 4 && src[pos + 3] == '=') {
    bool zeroBits = false;
    const size_t n = decodePaddedGroup(src + pos, out + written, zeroBits);
    if (n != 0) {
      if (plain != nullptr) *plain = pos + 4 == len && zeroBits;
      return written + n;
    }
  }
  return decodeAfterFirstRun(kDecodeCleanGroups, src, len, out, pos, written);
}

// The kernel in use; kAuto until the first call decides it. Constant
// initialised, so that records written by other libraries' static
// constructors find it ready. Relaxed order suffices: any value read is a
// kernel that can run here, and all kernels give the same results.
std::atomic<Kernel> activeKernel{Kernel::kAuto};

Kernel widestKernel() noexcept { return avx2Available() ? Kernel::kAvx2 : Kernel::kPortable; }

// The first call, and the first after forceKernel(kAuto). A compare-exchange,
// so that a forced choice made meanwhile by another thread is kept.
MERIDEL_BASE64_NOINLINE Kernel decideKernel() noexcept {
  Kernel expected = Kernel::kAuto;
  const Kernel widest = widestKernel();
  return activeKernel.compare_exchange_strong(expected, widest, std::memory_order_relaxed)
             ? widest
             : expected;
}

inline Kernel currentKernel() noexcept {
  const Kernel kernel = activeKernel.load(std::memory_order_relaxed);
  return kernel != Kernel::kAuto ? kernel : decideKernel();
}

}  // namespace

const char* kernelName(Kernel kernel) noexcept {
  switch (kernel) {
    case Kernel::kAuto:
      return "auto";
    case Kernel::kPortable:
      return "portable";
    case Kernel::kAvx2:
      return "avx2";
  }
  return "?";
}

bool kernelFromName(const char* name, Kernel& kernel) noexcept {
  if (name == nullptr) return false;
  for (const Kernel k : {Kernel::kAuto, Kernel::kPortable, Kernel::kAvx2}) {
    const std::string_view known = kernelName(k);
    if (known == name) {
      kernel = k;
      return true;
    }
  }
  return false;
}

bool kernelAvailable(Kernel kernel) noexcept { return kernel != Kernel::kAvx2 || avx2Available(); }

bool forceKernel(Kernel kernel) noexcept {
  if (!kernelAvailable(kernel)) return false;
  activeKernel.store(kernel, std::memory_order_relaxed);
  return true;
}

Kernel dispatchedKernel() noexcept { return currentKernel(); }

size_t encodeDispatched(const uint8_t* src, size_t len, char* out) noexcept {
#if MERIDEL_BASE64_AVX2_KERNELS
  if (currentKernel() == Kernel::kAvx2) return encodeAvx2(src, len, out);
#endif
  return encodePortable(src, len, out);
}

size_t decodeDispatched(const char* src, size_t len, uint8_t* out) noexcept {
  return decodeDispatched(src, len, out, nullptr);
}

size_t decodeDispatched(const char* src, size_t len, uint8_t* out, bool* plain) noexcept {
#if MERIDEL_BASE64_AVX2_KERNELS
  if (currentKernel() == Kernel::kAvx2) return decodeAvx2(src, len, out, plain);
#endif
  return decodePortable(src, len, out, plain);
}

size_t encodedLength(size_t len) noexcept {
  const size_t groups = len / 3 + (len % 3 != 0 ? 1 : 0);
  // More groups than this have a text length that size_t cannot represent;
  // 0 tells the caller so, since no such input can be encoded anyway.
  if (groups > std::numeric_limits<size_t>::max() / 4) return 0;
  return groups * 4;
}

size_t decodedBound(size_t len) noexcept { return (len / 4 + (len % 4 != 0 ? 1 : 0)) * 3; }

size_t decodePortable(const char* src, size_t len, uint8_t* out) noexcept {
  return decodeWith<decodeCleanGroupsPortable>(src, len, out, nullptr);
}

size_t decodePortable(const char* src, size_t len, uint8_t* out, bool* plain) noexcept {
  return decodeWith<decodeCleanGroupsPortable>(src, len, out, plain);
}

#if MERIDEL_BASE64_AVX2_KERNELS
size_t decodeAvx2(const char* src, size_t len, uint8_t* out) noexcept {
  return decodeWith<decodeCleanGroupsAvx2>(src, len, out, nullptr);
}

size_t decodeAvx2(const char* src, size_t len, uint8_t* out, bool* plain) noexcept {
  return decodeWith<decodeCleanGroupsAvx2>(src, len, out, plain);
}
#endif

bool avx2Available() noexcept {
#if MERIDEL_BASE64_AVX2_KERNELS
  // A function-local static is initialised exactly once, also under concurrent
  // first calls. The CPU check includes OS support for the YMM registers.
  static const bool available = [] {
#if defined(_MSC_VER) && !defined(__clang__)
    // CPUID leaf 1: the OS saves the YMM registers (OSXSAVE, then XCR0 bits 1
    // and 2) and the CPU has AVX; leaf 7: it has AVX2.
    int regs[4];
    __cpuidex(regs, 0, 0);
    if (regs[0] < 7) return false;
    __cpuidex(regs, 1, 0);
    const bool osxsave = (regs[2] & (1 << 27)) != 0;
    const bool avx = (regs[2] & (1 << 28)) != 0;
    if (!osxsave || !avx || (_xgetbv(0) & 6) != 6) return false;
    __cpuidex(regs, 7, 0);
    return (regs[1] & (1 << 5)) != 0;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#endif
  }();
  return available;
#else
  return false;
#endif
}

}  // namespace detail

size_t encode(const uint8_t* src, size_t len, char* out, size_t outCapacity) noexcept {
  const size_t length = detail::encodedLength(len);
  if (out == nullptr) return length;
  // length is 0 for empty input and for input whose text length overflows.
  if (length == 0 || outCapacity < length) return 0;
  return detail::encodeDispatched(src, len, out);
}

size_t decode(const char* src, size_t len, uint8_t* out, size_t outCapacity) noexcept {
  const size_t bound = detail::decodedBound(len);
  if (out == nullptr) return bound;
  if (len == 0 || outCapacity < bound) return 0;
  return detail::decodeDispatched(src, len, out);
}

std::string encodeToString(const std::vector<uint8_t>& bytes) {
  std::string text;
  const size_t length = detail::encodedLength(bytes.size());
  // No vector is large enough for either check to fire; they only keep the
  // promise that nothing but bad_alloc escapes.
  if ((length == 0 && !bytes.empty()) || length > text.max_size()) throw std::bad_alloc();
  text.resize(length);
  if (length != 0) detail::encodeDispatched(bytes.data(), bytes.size(), text.data());
  return text;
}

}  // namespace MeridelExtensionData::Base64
