// The segment allocator of the notification-field library: which segment an
// allocator remembers, which path an allocation takes, and that every block
// goes back through the global operator delete.
#include "meridel/host/KraAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

using PtrAllocator = KraAllocator<void*>;

// A buffer with room for a few objects, over which a test opens a segment.
struct alignas(std::max_align_t) Arena {
  unsigned char bytes[1024];
};

// Builds a T inside `arena` at `offset` and destroys it when it goes away.
template <typename T>
class Placed {
 public:
  template <typename... Args>
  Placed(Arena& arena, std::size_t offset, Args&&... args)
      : object_(new (arena.bytes + offset) T(std::forward<Args>(args)...)) {}
  ~Placed() { object_->~T(); }
  Placed(const Placed&) = delete;
  Placed& operator=(const Placed&) = delete;
  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }

 private:
  T* object_;
};

TEST(KraSegment, ContainsItsRangeAndItsOwnAddressWhileOpen) {
  // The segment covers the middle of the arena, so the bytes just outside its
  // range are the arena's own and nothing else (such as the segment object)
  // can lie there.
  Arena arena;
  unsigned char* const begin = arena.bytes + 16;
  const std::size_t size = sizeof arena.bytes - 32;
  std::optional<KraSegment> segment(std::in_place, begin, size);
  const KraSegment* where = &*segment;
  EXPECT_EQ(Kra::SegmentOf(begin), where);
  EXPECT_EQ(Kra::SegmentOf(begin + size - 1), where);
  EXPECT_EQ(Kra::SegmentOf(begin - 1), nullptr);
  EXPECT_EQ(Kra::SegmentOf(begin + size), nullptr);
  EXPECT_EQ(Kra::SegmentOf(where), where);
  EXPECT_EQ(Kra::SegmentOf(nullptr), nullptr);
  segment.reset();
  EXPECT_EQ(Kra::SegmentOf(begin), nullptr);
  EXPECT_EQ(Kra::SegmentOf(where), nullptr);
}

TEST(KraAllocatorConstruction, DefaultRemembersTheSegmentItLiesIn) {
  Arena arena;
  KraSegment segment(arena.bytes, sizeof arena.bytes);
  const PtrAllocator outside;
  EXPECT_EQ(outside.segment(), nullptr);
  const Placed<PtrAllocator> inside(arena, 64);
  EXPECT_EQ(inside->segment(), &segment);
}

TEST(KraAllocatorConstruction, CopyTakesTheSourcesSegmentOrAsksForItsOwn) {
  Arena arenaA;
  Arena arenaB;
  KraSegment a(arenaA.bytes, sizeof arenaA.bytes);
  KraSegment b(arenaB.bytes, sizeof arenaB.bytes);
  const Placed<PtrAllocator> inA(arenaA, 0);
  const PtrAllocator outside;

  {
    SCOPED_TRACE("source with a segment, copy outside any segment");
    const PtrAllocator copy(*inA);
    EXPECT_EQ(copy.segment(), &a);
  }
  {
    SCOPED_TRACE("source with a segment, copy inside another segment");
    const Placed<PtrAllocator> copy(arenaB, 0, *inA);
    EXPECT_EQ(copy->segment(), &a);
  }
  {
    SCOPED_TRACE("source without a segment, copy inside a segment");
    const Placed<PtrAllocator> copy(arenaB, 64, outside);
    EXPECT_EQ(copy->segment(), &b);
  }
  {
    SCOPED_TRACE("source without a segment, copy outside any segment");
    const PtrAllocator copy(outside);
    EXPECT_EQ(copy.segment(), nullptr);
  }
  {
    SCOPED_TRACE("rebinding copy with a segment");
    const KraAllocator<std::uint64_t> copy(*inA);
    EXPECT_EQ(copy.segment(), &a);
  }
  {
    SCOPED_TRACE("rebinding copy without a segment, inside a segment");
    const Placed<KraAllocator<std::uint64_t>> copy(arenaB, 128, outside);
    EXPECT_EQ(copy->segment(), &b);
  }
}

TEST(KraAllocatorAllocation, BlocksOfARememberedOpenSegmentAreCountedThere) {
  Arena arena;
  KraSegment segment(arena.bytes, sizeof arena.bytes);
  Placed<PtrAllocator> allocator(arena, 0);
  ASSERT_EQ(segment.Allocations(), 0u);

  void** first = allocator->allocate(3);
  EXPECT_EQ(segment.Allocations(), 1u);
  void** second = allocator->allocate(1000);  // far larger than the arena: not placed in it
  EXPECT_EQ(segment.Allocations(), 2u);
  // The blocks are usable for their whole size.
  first[0] = first[2] = nullptr;
  second[0] = second[999] = nullptr;
  allocator->deallocate(first, 3);
  allocator->deallocate(second, 1000);
  EXPECT_EQ(segment.Allocations(), 2u);
}

TEST(KraAllocatorAllocation, AllocatorsWithoutAnOpenSegmentUseTheGlobalHeap) {
  Arena arena;
  KraSegment open(arena.bytes, sizeof arena.bytes);

  {
    SCOPED_TRACE("no segment remembered");
    PtrAllocator allocator;
    void** block = allocator.allocate(4);
    block[3] = nullptr;
    allocator.deallocate(block, 4);
    EXPECT_EQ(open.Allocations(), 0u);
  }
  {
    SCOPED_TRACE("the remembered segment has been closed");
    Arena other;
    auto closing = std::make_unique<KraSegment>(other.bytes, sizeof other.bytes);
    const Placed<PtrAllocator> inside(other, 0);
    const PtrAllocator copy(*inside);  // remembers `closing`, lies outside it
    ASSERT_EQ(copy.segment(), closing.get());
    closing.reset();
    // A closed segment is never touched again (ASan reports a use after free
    // if it is) and its blocks come from the global heap.
    PtrAllocator user(copy);
    void** block = user.allocate(2);
    block[1] = nullptr;
    user.deallocate(block, 2);
    EXPECT_EQ(open.Allocations(), 0u);
  }
}

TEST(KraAllocatorAllocation, ACountTooLargeForMemoryThrowsBadAlloc) {
  PtrAllocator allocator;
  const std::size_t tooMany = std::numeric_limits<std::size_t>::max() / sizeof(void*) + 1;
  EXPECT_THROW(allocator.allocate(tooMany), std::bad_alloc);
}

TEST(KraAllocatorDeallocation, GlobalDeleteReleasesBlocksOfBothPaths) {
  Arena arena;
  KraSegment segment(arena.bytes, sizeof arena.bytes);
  Placed<PtrAllocator> inSegment(arena, 0);
  PtrAllocator outside;

  // A segment block released by plain operator delete, and a plain block
  // released by a segment allocator: sanitizers report any mismatch.
  void** segmentBlock = inSegment->allocate(8);
  ::operator delete(segmentBlock);
  void** plainBlock = static_cast<void**>(::operator new(8 * sizeof(void*)));
  inSegment->deallocate(plainBlock, 8);
  // Blocks of one allocator are released by any other.
  void** crossed = outside.allocate(5);
  inSegment->deallocate(crossed, 5);
  EXPECT_TRUE(outside == *inSegment);
  EXPECT_FALSE(outside != *inSegment);

  // The library's allocation form itself.
  void* tagged = operator new(24, Kra::GetMetaVoid(0, 8), &segment);
  EXPECT_EQ(segment.Allocations(), 2u);
  ::operator delete(tagged);
}

TEST(KraAllocatorVector, AVectorInASegmentAllocatesThroughIt) {
  using Vector = std::vector<void*, PtrAllocator>;
  Arena arena;
  KraSegment segment(arena.bytes, sizeof arena.bytes);
  std::size_t growths = 0;
  {
    // The vector lies in the segment; its allocator is made from a default one
    // outside it, which remembers no segment, so the copy asks for its own.
    Placed<Vector> inside(arena, 0, PtrAllocator());
    ASSERT_EQ(inside->get_allocator().segment(), &segment);
    const void* lastData = nullptr;
    for (int i = 0; i < 100; ++i) {
      inside->push_back(nullptr);
      if (inside->data() != lastData) ++growths;
      lastData = inside->data();
    }
  }
  EXPECT_GT(growths, 0u);
  EXPECT_EQ(segment.Allocations(), growths);

  Vector outside;
  for (int i = 0; i < 100; ++i) outside.push_back(nullptr);
  EXPECT_EQ(segment.Allocations(), growths);
}

}  // namespace
