/*
 * Finds the open segment an address lies in and allocates blocks counted against a segment.
 * Constructing a KraSegment enters it in a process-wide list that SegmentOf searches, and
 * destroying it takes it out. One mutex guards the list and the allocation counts, while an atomic
 * count of open segments lets SegmentOf return early.
 */
#include "meridel/host/KraAllocator.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// The open segments. Opening and closing are rare; lookups are short scans.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::vector<KraSegment*>& registry() {
  static std::vector<KraSegment*> segments;
  return segments;
}

// Lets the common case, no segment open, answer without the lock.
std::atomic<int> gOpenSegments{0};

KraMetaType gVoidMeta{0, 8};
KraMetaType gEndMeta{0, 0};

}  // namespace

KraSegment::KraSegment(void* begin, std::size_t size)
    : begin_(static_cast<const unsigned char*>(begin)), size_(size) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry().push_back(this);
  // Raised after the push, so a push_back that throws leaves this count equal to the list's size.
  gOpenSegments.fetch_add(1, std::memory_order_release);
}

KraSegment::~KraSegment() {
  std::lock_guard<std::mutex> lock(registryMutex());
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  gOpenSegments.fetch_sub(1, std::memory_order_release);
}

// Takes no lock: SegmentOf calls it with the registry mutex held, and std::mutex is not recursive.
bool KraSegment::Contains(const void* address) const {
  const auto* p = static_cast<const unsigned char*>(address);
  if (p == reinterpret_cast<const unsigned char*>(this)) return true;
  // std::less orders even unrelated pointers, which plain < need not do. The end is exclusive:
  // with size 16, offset 15 is inside and 16 is not.
  return std::less_equal<const unsigned char*>()(begin_, p) &&
         std::less<const unsigned char*>()(p, begin_ + size_);
}

std::size_t KraSegment::Allocations() const {
  std::lock_guard<std::mutex> lock(registryMutex());
  return allocations_;
}

void KraSegment::CountAllocation() {
  std::lock_guard<std::mutex> lock(registryMutex());
  ++allocations_;
}

namespace Kra {

KraSegment* SegmentOf(const void* address) {
  if (address == nullptr || gOpenSegments.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex());
  for (KraSegment* s : registry()) {
    if (s->Contains(address)) return s;
  }
  return nullptr;
}

KraMetaType* GetMetaVoid(int kind, int size) {
  (void)kind;
  return size == 0 ? &gEndMeta : &gVoidMeta;
}

}  // namespace Kra

void* operator new(std::size_t bytes, KraMetaType*, KraSegment* segment) {
  // The block comes from the global heap, not from the segment's region; if this throws, nothing
  // is counted.
  void* block = ::operator new(bytes);
  if (segment != nullptr) segment->CountAllocation();
  return block;
}

void operator delete(void* block, KraMetaType*, KraSegment*) noexcept { ::operator delete(block); }
