#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "meridel/stream/IOStream.h"

namespace meridel_reliability {

namespace {

std::atomic<std::size_t> blocks{0};
std::atomic<std::size_t> bytesLive{0};
std::atomic<std::size_t> allocations{0};
// Allocations left before the one that fails; 0: none fails.
std::atomic<std::size_t> countdown{0};
std::atomic<bool> failed{false};

}  // namespace

#if MERIDEL_FAILING_ALLOCATOR

namespace {

constexpr std::size_t kDefaultAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// True when this allocation is the one chosen to fail.
bool chosenToFail() {
  std::size_t left = countdown.load(std::memory_order_relaxed);
  while (left != 0) {
    if (countdown.compare_exchange_weak(left, left - 1)) {
      if (left == 1) {
        failed = true;
        return true;
      }
      return false;
    }
  }
  return false;
}

// Every block carries its size in a header in front of it, as large as the
// block's alignment.
void* allocate(std::size_t bytes, std::size_t align, bool nothrow) {
  if (align < kDefaultAlign) align = kDefaultAlign;
  if (chosenToFail()) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  void* block = nullptr;
  if (bytes > static_cast<std::size_t>(-1) - align ||
      posix_memalign(&block, align, bytes + align) != 0) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  auto* user = static_cast<unsigned char*>(block) + align;
  reinterpret_cast<std::size_t*>(user)[-1] = bytes;
  blocks.fetch_add(1);
  bytesLive.fetch_add(bytes);
  allocations.fetch_add(1);
  return user;
}

void release(void* p, std::size_t align) noexcept {
  if (p == nullptr) return;
  if (align < kDefaultAlign) align = kDefaultAlign;
  auto* user = static_cast<unsigned char*>(p);
  blocks.fetch_sub(1);
  bytesLive.fetch_sub(reinterpret_cast<std::size_t*>(user)[-1]);
  std::free(user - align);
}

}  // namespace

#endif

std::size_t liveBlocks() { return blocks.load(); }
std::size_t liveBytes() { return bytesLive.load(); }
std::size_t allocationCount() { return allocations.load(); }

void failAllocation(std::size_t n) {
  failed = false;
  countdown = n;
}

bool stopFailing() {
  countdown = 0;
  return failed.exchange(false);
}

bool replacementActive() {
  if (MERIDEL_FAILING_ALLOCATOR == 0) return false;
  // The probe allocates inside the library: a tool may redirect the library's
  // calls and leave this executable's own calls alone.
  const std::vector<std::uint8_t> bytes(4096, 1);
  MeridelExtensionData::IOStream stream;
  const std::size_t before = allocationCount();
  stream.write(bytes.data(), bytes.size());
  return allocationCount() > before;
}

std::string whyInactive() {
  if (replacementActive()) return std::string();
#if defined(_WIN32)
  return "on Windows the library's DLL keeps its own runtime's operator new, which a "
         "replacement in the test executable does not reach";
#else
  if (MERIDEL_FAILING_ALLOCATOR == 0) {
    return "built with a sanitizer, whose runtime owns the allocation functions";
  }
  return "the library's allocations do not reach this executable's operator new (valgrind or "
         "another tool replaced it)";
#endif
}

}  // namespace meridel_reliability

#if MERIDEL_FAILING_ALLOCATOR
#include "tests/reliability/GlobalAllocationFunctions.h"
#endif
