// Internal (not installed): the Base64 kernels behind encode() and decode(),
// and the hook that lets tests, benchmarks and fuzz drivers force one of them.
//
// encodePortable / encodeAvx2 / decodePortable / decodeAvx2 behave exactly as
// Base64::encode / Base64::decode with a large enough buffer: the caller
// guarantees that out holds at least the encoded length (encode) or the output
// bound 3 * ceil(len / 4) (decode). They never write past the bytes they
// produce. The AVX2 kernels exist only on x86-64 builds (GCC, Clang, MSVC:
// MERIDEL_BASE64_AVX2_KERNELS) and may be called only when avx2Available().
//
// The decoders share one structure: a fast kernel decodes the longest prefix of
// clean groups (four alphabet characters each), and the exact per-character
// state machine takes over at the group boundary where it stopped, with an
// empty group and pad count 0, which is the state the state machine itself
// would be in there. CR and LF met at such a boundary are skipped on the spot,
// and the fast kernel is tried again whenever the state machine is back at a
// boundary, so line breaks cost a few characters of slow decoding each, not
// the rest of the input.
//
// The AVX2 kernels read only their input and write only what they produce:
// the last step of a text overlaps the one before it (and writes some bytes
// again, with the same values), and text of fewer than eight groups is read
// with one masked load of whole groups.
//
// encodeAvx2 writes text of 4 MiB and more with streaming (cache-bypassing)
// stores when out is 4-byte aligned. decodeCleanGroupsAvx2 does the same for
// text of 4 MiB and more whose first 4096 characters are clean, from the first
// group boundary where the output is 32-byte aligned. Both prefetch their
// input ahead there and fence the streaming stores before they return.
#pragma once

#include <cstddef>
#include <cstdint>

// A build may set it to 0 to leave the AVX2 kernels out (then Base64Avx2.cpp
// needs no -mavx2); it cannot enable them where they do not apply.
#if !defined(MERIDEL_BASE64_AVX2_KERNELS)
#if defined(__x86_64__) || defined(__amd64__) || defined(_M_X64)
#define MERIDEL_BASE64_AVX2_KERNELS 1
#else
#define MERIDEL_BASE64_AVX2_KERNELS 0
#endif
#elif MERIDEL_BASE64_AVX2_KERNELS && !(defined(__x86_64__) || defined(__amd64__) || defined(_M_X64))
#error "MERIDEL_BASE64_AVX2_KERNELS needs an x86-64 target"
#endif

// Keeps a rare path out of line, so that the common one needs no stack frame.
#if defined(_MSC_VER) && !defined(__clang__)
#define MERIDEL_BASE64_NOINLINE __declspec(noinline)
#else
#define MERIDEL_BASE64_NOINLINE __attribute__((noinline))
#endif

namespace MeridelExtensionData::Base64::detail {

inline constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 4 * ceil(len / 3), or 0 if that does not fit in size_t.
size_t encodedLength(size_t len) noexcept;
// 3 * ceil(len / 4); cannot overflow (at most 3/4 of SIZE_MAX plus 3).
size_t decodedBound(size_t len) noexcept;

// encode() and decode() past their checks, with the kernels this CPU allows:
// out holds at least the encoded length (encode) or the output bound, and len
// is not 0 (decode). For the library's own streams, which know their sizes:
// a small record's text pays for the checks once, not twice.
//
// The decoders set *plain, when `plain` is given, to whether the text is
// plain: alphabet characters only, but for one or two "=" that end it, a
// length that is a multiple of four, and zero unused bits in a padded last
// group. None of the departures that Base64Scan.h lists can occur in a plain
// text, so the checking read scans only texts that are not plain. A text that
// is not plain may still depart from nothing (a scan then finds nothing).
size_t encodeDispatched(const uint8_t* src, size_t len, char* out) noexcept;
size_t decodeDispatched(const char* src, size_t len, uint8_t* out) noexcept;
size_t decodeDispatched(const char* src, size_t len, uint8_t* out, bool* plain) noexcept;

size_t encodePortable(const uint8_t* src, size_t len, char* out) noexcept;
size_t decodePortable(const char* src, size_t len, uint8_t* out) noexcept;
size_t decodePortable(const char* src, size_t len, uint8_t* out, bool* plain) noexcept;

// Decodes clean groups from the start of src until a group holds a byte that
// is not an alphabet character or fewer than four characters remain. Writes 3
// bytes per group and returns the number of groups decoded.
size_t decodeCleanGroupsPortable(const uint8_t* src, size_t len, uint8_t* out) noexcept;

// True when the CPU and OS support AVX2; decided once, safe from any thread.
// Always false on builds without the AVX2 kernels.
bool avx2Available() noexcept;

// The kernels that encodeDispatched and decodeDispatched (and so encode(),
// decode(), encodeToString() and the library's streams) use. kAuto stands
// for the widest kernel the CPU and OS allow, and is the default.
enum class Kernel : uint8_t { kAuto, kPortable, kAvx2 };

// "auto", "portable", "avx2".
const char* kernelName(Kernel kernel) noexcept;
// The kernel that kernelName gives `name` for; false for any other text.
bool kernelFromName(const char* name, Kernel& kernel) noexcept;
// True when `kernel` can run here: kAuto and kPortable always, kAvx2 when
// avx2Available().
bool kernelAvailable(Kernel kernel) noexcept;

// Test hook: every later call of the dispatched functions uses `kernel`;
// kAuto gives the default back. Returns false, and changes nothing, when the
// kernel cannot run here. The library never calls it and reads no
// configuration: tests, benchmarks and fuzz drivers call it with a choice of
// their own. Thread safety: it may be called from any thread at any time. A
// call that runs at the same time as an encode or decode on another thread
// makes that one use either the old or the new kernel; all kernels give the
// same results, so only the speed can tell.
bool forceKernel(Kernel kernel) noexcept;
// The kernel that the dispatched functions use now; never kAuto.
Kernel dispatchedKernel() noexcept;

#if MERIDEL_BASE64_AVX2_KERNELS
size_t encodeAvx2(const uint8_t* src, size_t len, char* out) noexcept;
size_t decodeAvx2(const char* src, size_t len, uint8_t* out) noexcept;
size_t decodeAvx2(const char* src, size_t len, uint8_t* out, bool* plain) noexcept;
// As decodeCleanGroupsPortable, 32 characters at a time.
size_t decodeCleanGroupsAvx2(const uint8_t* src, size_t len, uint8_t* out) noexcept;
#endif

}  // namespace MeridelExtensionData::Base64::detail
