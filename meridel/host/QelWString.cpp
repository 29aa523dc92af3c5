#include "meridel/host/QelWString.h"

namespace QelShared {

// The stand-in has a single heap: no hint.
void* StringAllocHint(void*) { return nullptr; }

wchar_t* StringAllocate(std::size_t units, wchar_t*) {
  if (units > static_cast<std::size_t>(-1) / sizeof(wchar_t)) throw std::bad_alloc();
  return static_cast<wchar_t*>(::operator new(units * sizeof(wchar_t)));
}

void StringDeallocate(void* storage) { ::operator delete(storage); }

}  // namespace QelShared
