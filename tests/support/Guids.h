// GUIDs the tests share, each with the 16 bytes a record stores for it (the
// four GUID words as little-endian u32: Data1; Data2 << 16 | Data3; Data4[0..3]
// and Data4[4..7], first byte most significant).
#pragma once

#include "meridel/host/QelGUID.h"
#include "tests/support/ContentBytes.h"

namespace MeridelTest {

// F05BF89C-E20A-4282-A289-E8A5AF97BAA5: the worked example of the encoding.
inline const _GUID kWorkedGuid = {
    0xF05BF89C, 0xE20A, 0x4282, {0xA2, 0x89, 0xE8, 0xA5, 0xAF, 0x97, 0xBA, 0xA5}};
inline const Bytes kWorkedGuidBytes = {0x9C, 0xF8, 0x5B, 0xF0, 0x82, 0x42, 0x0A, 0xE2,
                                       0xA5, 0xE8, 0x89, 0xA2, 0xA5, 0xBA, 0x97, 0xAF};

// 0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4F: every byte differs, so a byte in the
// wrong place shows.
inline const _GUID kSteppedGuid = {
    0x0A0B0C0D, 0x1A1B, 0x2A2B, {0x3A, 0x3B, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F}};
inline const Bytes kSteppedGuidBytes = {0x0D, 0x0C, 0x0B, 0x0A, 0x2B, 0x2A, 0x1B, 0x1A,
                                        0x4B, 0x4A, 0x3B, 0x3A, 0x4F, 0x4E, 0x4D, 0x4C};

inline const _GUID kNilGuid = {0, 0, 0, {0}};

}  // namespace MeridelTest
