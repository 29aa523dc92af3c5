/*
 * Serves string storage from the global operator new and delete, while one process-wide hooks
 * pointer, swapped atomically, can supply hints and watch allocations.
 */
#include "meridel/host/QelWString.h"

#include <atomic>

namespace QelShared {

namespace {
std::atomic<StringAllocHooks*> installedHooks{nullptr};
}  // namespace

StringAllocHooks::~StringAllocHooks() = default;

StringAllocHooks* SetStringAllocHooks(StringAllocHooks* hooks) {
  return installedHooks.exchange(hooks, std::memory_order_acq_rel);
}

// The stand-in has a single heap: no hint unless hooks supply one.
void* StringAllocHint(void* hintAddress) {
  // Loaded once, so the null test and the call see the same pointer even if another thread swaps
  // it between them.
  StringAllocHooks* hooks = installedHooks.load(std::memory_order_acquire);
  return hooks != nullptr ? hooks->hint(hintAddress) : nullptr;
}

wchar_t* StringAllocate(std::size_t units, wchar_t* hint) {
  StringAllocHooks* hooks = installedHooks.load(std::memory_order_acquire);
  if (hooks != nullptr) hooks->allocating(units, hint);
  // Without this test the byte count could wrap and yield too small a block.
  if (units > static_cast<std::size_t>(-1) / sizeof(wchar_t)) throw std::bad_alloc();
  return static_cast<wchar_t*>(::operator new(units * sizeof(wchar_t)));
}

void StringDeallocate(void* storage) { ::operator delete(storage); }

}  // namespace QelShared
