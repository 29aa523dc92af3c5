// Internal (not installed): how the record readers grow the lists and tables
// they append to, so that a run of SetContent calls on one record costs time
// in proportion to what it reads.
//
//   grownCapacity     the capacity to grow to for `needed` elements: at least
//                     twice the current one, so that appends copy or move each
//                     element a bounded number of times.
//   trimmedCapacity   the most capacity a read may leave behind: the larger of
//                     the capacity before the read and twice the size. A
//                     reserve made from a claimed count that the data did not
//                     fill is cut back to it; never to the size itself, which
//                     would make the next append reallocate.
//   reserveForAppend  makes room for n more elements by grownCapacity.
//   trimAfterRead     cuts the capacity back to trimmedCapacity when it is
//                     above it. Trimming is an optimisation: when its
//                     allocation fails, the vector keeps its storage.
// The two templates serve vectors whose elements move without throwing; they
// change no element and keep the vector's allocator.
#pragma once

#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>

namespace MeridelExtensionData {

inline std::size_t grownCapacity(std::size_t capacity, std::size_t needed) {
  const std::size_t doubled = capacity > static_cast<std::size_t>(-1) / 2 ? needed : 2 * capacity;
  return needed > doubled ? needed : doubled;
}

inline std::size_t trimmedCapacity(std::size_t capacityBefore, std::size_t size) {
  const std::size_t twice = size > static_cast<std::size_t>(-1) / 2 ? size : 2 * size;
  return capacityBefore > twice ? capacityBefore : twice;
}

template <typename Vector>
void reserveForAppend(Vector& v, std::size_t n) {
  static_assert(std::is_nothrow_move_constructible_v<typename Vector::value_type>);
  if (v.capacity() - v.size() < n) v.reserve(grownCapacity(v.capacity(), v.size() + n));
}

template <typename Vector>
void trimAfterRead(Vector& v, std::size_t capacityBefore) {
  static_assert(std::is_nothrow_move_constructible_v<typename Vector::value_type>);
  const std::size_t limit = trimmedCapacity(capacityBefore, v.size());
  if (v.capacity() <= limit) return;
  try {
    Vector trimmed(v.get_allocator());
    trimmed.reserve(limit);
    trimmed.insert(trimmed.end(), std::make_move_iterator(v.begin()),
                   std::make_move_iterator(v.end()));
    v.swap(trimmed);
  } catch (const std::bad_alloc&) {
    // The larger storage stays.
  }
}

}  // namespace MeridelExtensionData
