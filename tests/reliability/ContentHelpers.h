// Small helpers to build hostile content strings byte by byte and to look
// inside the content a record writes back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meridel/MeridelExtensionData.h"

namespace meridel_reliability {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kNodeIdName = "MeridelExtensionData::MdlNodeIdExtensionData";
inline constexpr const char* kSheetMetalName = "MeridelExtensionData::MdlSheetMetalExtensionData";
inline constexpr const char* kSelvaneName = "MeridelExtensionData::MdlSelvaneExtensionData";
inline constexpr const char* kNotificationName =
    "MeridelExtensionData::MdlNfyNotificationExtensionData";

// Appends little-endian values and raw bytes.
class Payload {
 public:
  Payload& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Payload& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Payload& raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  Payload& text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // n UTF-16 units, each 'a' + i.
  Payload& units(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) u8(static_cast<std::uint8_t>('a' + i % 26)).u8(0);
    return *this;
  }
  Payload& repeat(const Bytes& b, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) raw(b);
    return *this;
  }
  Bytes bytes;
};

// The record header of `name` (u32 length, name, i32 version 0).
inline Bytes header(const std::string& name) {
  return Payload().u32(static_cast<std::uint32_t>(name.size())).text(name).u32(0).bytes;
}

// The content string of `name`'s header followed by `payload`.
inline std::string contentOf(const std::string& name, const Bytes& payload) {
  Bytes all = header(name);
  all.insert(all.end(), payload.begin(), payload.end());
  return MeridelExtensionData::Base64::encodeToString(all);
}

inline Bytes decoded(const std::string& text) {
  MeridelExtensionData::IOStream s;
  s.fromBase64(text);
  return Bytes(s.data(), s.data() + s.size());
}

inline std::uint32_t u32At(const Bytes& b, std::size_t offset) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && offset + i < b.size(); ++i) {
    v |= static_cast<std::uint32_t>(b[offset + i]) << (8 * i);
  }
  return v;
}

// Deletes every field in a notification record's lists (the caller owns them).
inline void deleteFields(MeridelExtensionData::MdlNfyNotificationExtensionData& r) {
  MeridelExtensionData::NfyxFieldList all(r.GetNotificationFields().get_allocator());
  r.GetAllNotificationFields(all, true, true);
  for (NfyxNotificationField* field : all) delete field;
  r.Clear();
}

}  // namespace meridel_reliability
