// Stand-in for the notification-field library's segment allocator.
//
// A segment (KraSegment) is a region of memory that an application opens for a
// group of objects; Kra::SegmentOf tells which open segment an address lies in
// (null for none). A segment's own address counts as lying in it while it is
// open, so asking for the segment a KraAllocator remembered tells whether that
// segment is still open.
//
// KraAllocator<T> remembers one segment:
// - default construction remembers Kra::SegmentOf(this allocator's address);
// - construction from another allocator remembers the other's segment or, when
//   that is null, Kra::SegmentOf(this allocator's address);
// - allocate(n): s = Kra::SegmentOf(remembered segment). With s null the block
//   comes from the global operator new; otherwise from operator new(bytes,
//   Kra::GetMetaVoid(0, 8), s), after which Kra::GetMetaVoid(0, 0) is called once
//   more;
// - deallocate passes the block to the global operator delete, which accepts
//   blocks from both paths.
#pragma once

#include "meridel/host/HostExport.h"

#include <cstddef>
#include <cstdint>
#include <new>

struct KraMetaType {
  std::uint32_t kind;
  std::uint32_t size;
};

class MERIDEL_NFYX_API KraSegment {
 public:
  // Opens a segment over [begin, begin + size). The memory stays the caller's.
  KraSegment(void* begin, std::size_t size);
  ~KraSegment();
  KraSegment(const KraSegment&) = delete;
  KraSegment& operator=(const KraSegment&) = delete;

  bool Contains(const void* address) const;
  // Blocks allocated in this segment so far (for tests).
  std::size_t Allocations() const;
  void CountAllocation();

 private:
  const unsigned char* begin_;
  std::size_t size_;
  std::size_t allocations_ = 0;
};

namespace Kra {
// The open segment that `address` lies in, or null.
MERIDEL_NFYX_API KraSegment* SegmentOf(const void* address);
// The meta type the allocator tags a block with; (0, 0) ends a tagged allocation.
MERIDEL_NFYX_API KraMetaType* GetMetaVoid(int kind, int size);
}  // namespace Kra

// The library's allocation form: a block in `segment`, tagged with `meta`.
// Such blocks are released with the global operator delete.
MERIDEL_NFYX_API void* operator new(std::size_t bytes, KraMetaType* meta, KraSegment* segment);
// Matching placement delete, used only when a constructor throws.
MERIDEL_NFYX_API void operator delete(void* block, KraMetaType* meta, KraSegment* segment) noexcept;

template <typename T>
class KraAllocator {
 public:
  using value_type = T;

  // The member is set before the allocator's own address is looked up, so that
  // compilers do not take the lookup for a read of an unfinished object.
  KraAllocator() noexcept : segment_(nullptr) { segment_ = Kra::SegmentOf(this); }
  KraAllocator(const KraAllocator& other) noexcept : segment_(other.segment_) {
    if (segment_ == nullptr) segment_ = Kra::SegmentOf(this);
  }
  template <typename U>
  KraAllocator(const KraAllocator<U>& other) noexcept  // NOLINT: rebinding copy
      : segment_(other.segment()) {
    if (segment_ == nullptr) segment_ = Kra::SegmentOf(this);
  }
  KraAllocator& operator=(const KraAllocator& other) = default;

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    KraSegment* s = Kra::SegmentOf(segment_);
    if (s == nullptr) return static_cast<T*>(::operator new(bytes));
    KraMetaType* meta = Kra::GetMetaVoid(0, 8);
    void* block = operator new(bytes, meta, s);
    Kra::GetMetaVoid(0, 0);
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }

  KraSegment* segment() const noexcept { return segment_; }

  // Every block goes back through the global operator delete, so any two
  // allocators can free each other's blocks.
  template <typename U>
  bool operator==(const KraAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const KraAllocator<U>&) const noexcept {
    return false;
  }

 private:
  KraSegment* segment_;
};
