// Stand-in for the GUID and string library's GUID value, QelGUID, and the
// platform GUID structure _GUID in which it hands a GUID out.
//
// A QelGUID is 16 bytes held by value. The library calls only the E_Create
// constructor, copy, GetGUID and SetGUID. SetGUID takes the four 32-bit GUID
// words: w0 = Data1, w1 = Data2 << 16 | Data3, w2 and w3 = Data4[0..3] and
// Data4[4..7], the first byte of each four the most significant.
#pragma once

#include "meridel/host/HostExport.h"

#include <cstdint>

#if defined(_WIN32)
// The platform's own structure, so that host code including <windows.h> sees
// one _GUID.
#include <guiddef.h>
#else
struct _GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
#endif

class MERIDEL_QEL_API QelGUID {
 public:
  enum E_Create {
    // The nil GUID, all 16 bytes zero: what a new or cleared record holds.
    kCreateNil = 0,
    // A placeholder that its user overwrites before reading it. The stand-in
    // gives a fixed non-nil value (all bytes FF) so that a leak of it shows.
    kCreatePlaceholder = 1,
  };

  explicit QelGUID(E_Create mode);
  // Extra for tests and tools: a GUID from its structure.
  explicit QelGUID(const _GUID& guid);
  QelGUID(const QelGUID& other) = default;
  QelGUID& operator=(const QelGUID& other) = default;
  ~QelGUID() = default;

  void GetGUID(_GUID& out) const;
  // words[i] holds the 32-bit GUID word wi in its low 32 bits.
  void SetGUID(const unsigned long words[4]);

  // Extras for tests and tools.
  bool operator==(const QelGUID& other) const;
  bool operator!=(const QelGUID& other) const { return !(*this == other); }

 private:
  _GUID guid_;
};

static_assert(sizeof(QelGUID) == 16, "a QelGUID is 16 bytes");
