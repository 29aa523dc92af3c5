// Counts the bytes that the global allocation functions hand out, for the
// allocation-bound tests of meridel_bounds_tests (the replacement is linked
// into that executable only).
//
// Under AddressSanitizer or ThreadSanitizer the sanitizer's own allocation
// functions stay in place (replacing them would clash with the runtime), and
// under valgrind its own functions take the place of ours. On Windows a
// replacement in the executable does not reach the allocations made inside
// the DLLs, and blocks that pass between the two would be freed by the wrong
// allocator, so it is not compiled there. countingActive() is then false, and
// the tests that need counts skip with countingOffReason().
#pragma once

#include <cstddef>

namespace meridel_reliability {

#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MERIDEL_COUNTING_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define MERIDEL_COUNTING_ALLOCATOR 0
#endif
#endif
#ifndef MERIDEL_COUNTING_ALLOCATOR
#define MERIDEL_COUNTING_ALLOCATOR 1
#endif

inline constexpr bool kCountingAvailable = MERIDEL_COUNTING_ALLOCATOR != 0;

// True when the replacement is compiled in and is what the library's
// allocations call.
bool countingActive();

// Why countingActive() is false, for the message of a skipped test.
const char* countingOffReason();

struct AllocationStats {
  std::size_t totalBytes = 0;  // bytes of every allocation since the start
  std::size_t peakBytes = 0;   // most bytes live at once, above those live at the start
  std::size_t allocations = 0;
};

// Counts the allocations of the current thread's work between construction
// and stats(). One at a time; not meant for concurrent code.
class AllocationScope {
 public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
  AllocationStats stats() const;
};

}  // namespace meridel_reliability
