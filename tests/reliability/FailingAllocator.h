// A replacement of the global allocation functions that counts blocks and can
// make one chosen allocation fail, for the fault-injection and repeated-read
// tests of meridel_fault_tests (the replacement is linked into that
// executable only).
//
// The replacement takes effect only where the executable's operator new is
// the one the library calls: not under AddressSanitizer, ThreadSanitizer or
// MemorySanitizer (their runtimes own the allocation functions), not under
// valgrind (which puts its own in place), and not on Windows (a DLL keeps the
// allocation functions of its own runtime). replacementActive() tells, by
// watching an allocation the library makes; tests that need it skip with the
// reason from whyInactive().
#pragma once

#include <cstddef>
#include <string>

namespace meridel_reliability {

#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MERIDEL_FAILING_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define MERIDEL_FAILING_ALLOCATOR 0
#endif
#endif
#ifndef MERIDEL_FAILING_ALLOCATOR
#define MERIDEL_FAILING_ALLOCATOR 1
#endif

// True when the replacement is compiled in and is what the library calls.
bool replacementActive();
// Why replacementActive() is false (empty when it is true).
std::string whyInactive();

// Blocks and bytes handed out and not yet freed, by anyone.
std::size_t liveBlocks();
std::size_t liveBytes();
// Allocations since the start of the process.
std::size_t allocationCount();

// Makes the nth allocation from now (1 = the next) fail: it throws
// std::bad_alloc (the nothrow forms return null). Only that one fails.
void failAllocation(std::size_t n);
// Cancels a pending failure; returns true if the failure took place.
bool stopFailing();

}  // namespace meridel_reliability
