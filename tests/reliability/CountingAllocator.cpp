#include "CountingAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "meridel/stream/IOStream.h"

namespace meridel_reliability {

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> startLive{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> total{0};
std::atomic<std::size_t> count{0};

}  // namespace

#if MERIDEL_COUNTING_ALLOCATOR

namespace {

// Every block carries a header in front of it: its size, so that deletes
// without a size can be counted too, and the start of the malloc block it was
// carved from. The header is as large as the block's alignment, which is at
// least the default new alignment and room for both.
constexpr std::size_t kHeaderBytes = 2 * sizeof(void*);
constexpr std::size_t kDefaultAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__ > kHeaderBytes
                                          ? __STDCPP_DEFAULT_NEW_ALIGNMENT__
                                          : kHeaderBytes;

void noteAllocation(std::size_t bytes) {
  const std::size_t now = live.fetch_add(bytes) + bytes;
  if (counting.load(std::memory_order_relaxed)) {
    total.fetch_add(bytes);
    count.fetch_add(1);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
}

void* allocate(std::size_t bytes, std::size_t align, bool nothrow) {
  if (align < kDefaultAlign) align = kDefaultAlign;
  void* block = nullptr;
  for (;;) {
    // Room for the header and for aligning the user block within the block.
    if (bytes <= static_cast<std::size_t>(-1) - 2 * align &&
        (block = std::malloc(bytes + 2 * align)) != nullptr) {
      break;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    handler();
  }
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  auto* user = reinterpret_cast<unsigned char*>((start + 2 * align - 1) / align * align);
  reinterpret_cast<std::size_t*>(user)[-1] = bytes;
  reinterpret_cast<void**>(user)[-2] = block;
  noteAllocation(bytes);
  return user;
}

// The alignment does not matter: the block start is stored before `p`.
void release(void* p, std::size_t) noexcept {
  if (p == nullptr) return;
  auto* user = static_cast<unsigned char*>(p);
  live.fetch_sub(reinterpret_cast<std::size_t*>(user)[-1]);
  std::free(reinterpret_cast<void**>(user)[-2]);
}

}  // namespace

#endif

AllocationScope::AllocationScope() {
  startLive = live.load();
  peak = live.load();
  total = 0;
  count = 0;
  counting = true;
}

AllocationScope::~AllocationScope() { counting = false; }

AllocationStats AllocationScope::stats() const {
  AllocationStats s;
  s.totalBytes = total.load();
  const std::size_t p = peak.load();
  s.peakBytes = p > startLive.load() ? p - startLive.load() : 0;
  s.allocations = count.load();
  return s;
}

bool countingActive() {
  if (!kCountingAvailable) return false;
  // The probe allocates inside the library: a tool may redirect the library's
  // calls and leave this executable's own calls alone.
  const std::vector<std::uint8_t> bytes(4096, 1);
  MeridelExtensionData::IOStream stream;
  AllocationScope scope;
  stream.write(bytes.data(), bytes.size());
  return scope.stats().totalBytes >= bytes.size();
}

const char* countingOffReason() {
#if defined(_WIN32)
  return "allocation counting is off: on Windows a replacement operator new in the executable "
         "does not reach the allocations made inside the DLLs";
#else
  if (!kCountingAvailable) {
    return "allocation counting is off: a sanitizer's allocator owns operator new here";
  }
  return "allocation counting is off: operator new is not this executable's (valgrind or another "
         "tool took its place)";
#endif
}

}  // namespace meridel_reliability

#if MERIDEL_COUNTING_ALLOCATOR
#include "tests/reliability/GlobalAllocationFunctions.h"
#endif
