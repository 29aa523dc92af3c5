// Stand-in for the GUID and string library's wide string, QelWString.
//
// QelWString is a standard wide string whose storage comes from the library's
// QelShared functions through QelStringAllocator<wchar_t>. Each wchar_t holds
// one UTF-16 code unit (on platforms where wchar_t is 32 bits wide too).
//
// The allocator holds one pointer, an allocation hint. A default-made
// allocator asks StringAllocHint for it, given the hint's own address; a copied
// allocator takes its source's hint and asks only when that is null. A copied
// QelWString starts from a default-made allocator, not from its source's.
#pragma once

#include "meridel/host/HostExport.h"

#include <cstddef>
#include <new>
#include <string>

namespace QelShared {
// An allocation hint for the allocator whose hint lives at `hintAddress`;
// possibly null.
MERIDEL_QEL_API void* StringAllocHint(void* hintAddress);
// Storage for `units` characters; throws std::bad_alloc on failure.
MERIDEL_QEL_API wchar_t* StringAllocate(std::size_t units, wchar_t* hint);
MERIDEL_QEL_API void StringDeallocate(void* storage);

// Extras for tests and tools: the stand-in has a single heap and no hints of
// its own. Installed hooks supply the hints that StringAllocHint returns and
// watch each StringAllocate call before it allocates.
class MERIDEL_QEL_API StringAllocHooks {
 public:
  virtual ~StringAllocHooks();
  // The hint StringAllocHint returns for the allocator whose hint lives at
  // `hintAddress`.
  virtual void* hint(void* hintAddress) = 0;
  // Told of each StringAllocate call, with its arguments, before it allocates.
  virtual void allocating(std::size_t units, wchar_t* hint) = 0;
};
// Installs `hooks` (null: none, StringAllocHint then returns null) and returns
// the hooks it replaces. The caller keeps `hooks` alive while installed.
MERIDEL_QEL_API StringAllocHooks* SetStringAllocHooks(StringAllocHooks* hooks);
}  // namespace QelShared

template <typename T>
class QelStringAllocator {
 public:
  using value_type = T;

  QelStringAllocator() : hint_(nullptr) { hint_ = QelShared::StringAllocHint(&hint_); }
  QelStringAllocator(const QelStringAllocator& other) : hint_(other.hint_) {
    if (hint_ == nullptr) hint_ = QelShared::StringAllocHint(&hint_);
  }
  template <typename U>
  QelStringAllocator(const QelStringAllocator<U>& other)  // NOLINT: rebinding copy
      : hint_(other.hint()) {
    if (hint_ == nullptr) hint_ = QelShared::StringAllocHint(&hint_);
  }
  QelStringAllocator& operator=(const QelStringAllocator& other) = default;

  T* allocate(std::size_t n) {
    // The library counts in characters of the string's own type.
    static_assert(sizeof(T) <= sizeof(wchar_t), "QelStringAllocator serves character types");
    wchar_t* where =
        hint_ != nullptr ? static_cast<wchar_t*>(hint_) : reinterpret_cast<wchar_t*>(this);
    return reinterpret_cast<T*>(QelShared::StringAllocate(n, where));
  }
  void deallocate(T* p, std::size_t) noexcept { QelShared::StringDeallocate(p); }

  // A copied string starts from a default-made allocator.
  QelStringAllocator select_on_container_copy_construction() const { return QelStringAllocator(); }

  void* hint() const { return hint_; }

  // All storage comes from, and goes back to, the same library functions.
  template <typename U>
  bool operator==(const QelStringAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const QelStringAllocator<U>&) const {
    return false;
  }

 private:
  void* hint_;
};

using QelWString =
    std::basic_string<wchar_t, std::char_traits<wchar_t>, QelStringAllocator<wchar_t>>;
