/*
 * Fills, copies and compares a 16-byte GUID; comparing raw memory works because the structure's
 * members leave no padding between them.
 */
#include "meridel/host/QelGUID.h"

#include <cstring>

QelGUID::QelGUID(E_Create mode) {
  std::memset(&guid_, mode == kCreateNil ? 0x00 : 0xFF, sizeof guid_);
}

QelGUID::QelGUID(const _GUID& guid) : guid_(guid) {}

void QelGUID::GetGUID(_GUID& out) const { out = guid_; }

void QelGUID::SetGUID(const unsigned long words[4]) {
  const auto w0 = static_cast<std::uint32_t>(words[0]);
  const auto w1 = static_cast<std::uint32_t>(words[1]);
  guid_.Data1 = w0;
  guid_.Data2 = static_cast<std::uint16_t>(w1 >> 16);
  guid_.Data3 = static_cast<std::uint16_t>(w1);
  for (int i = 0; i < 8; ++i) {
    const auto w = static_cast<std::uint32_t>(words[2 + i / 4]);
    // The shift runs 24, 16, 8, 0 within each word, so words[2] = 0x01020304 stores 01 02 03 04
    // whatever the machine's byte order.
    guid_.Data4[i] = static_cast<std::uint8_t>(w >> (24 - 8 * (i % 4)));
  }
}

bool QelGUID::operator==(const QelGUID& other) const {
  return std::memcmp(&guid_, &other.guid_, sizeof guid_) == 0;
}
