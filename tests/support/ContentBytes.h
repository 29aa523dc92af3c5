// Test helpers: payload bytes to and from content strings, and small tools to
// build and damage encodings.
//
// A content string is the Base64 text of a record header (u32 name length, the
// header name, i32 version 0) followed by the payload. Tests build the payload
// bytes they mean, wrap them with contentFor(), and read a record's output back
// with payloadOf().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "meridel/envelope/Base64.h"
#include "meridel/host/QelGUID.h"

namespace MeridelTest {

using Bytes = std::vector<std::uint8_t>;

// "0A 0B 0C": bytes as hexadecimal text, for readable comparisons.
inline std::string hex(const Bytes& bytes) {
  std::string text;
  char two[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    if (i != 0) text += ' ';
    text += two;
  }
  return text;
}

// Builds little-endian byte sequences field by field.
class ByteWriter {
 public:
  ByteWriter& u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteWriter& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  ByteWriter& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  ByteWriter& raw(const std::string& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // u32 byte count, then the bytes.
  ByteWriter& narrow(const std::string& text) {
    u32(static_cast<std::uint32_t>(text.size()));
    return raw(text);
  }
  // u32 unit count, then each UTF-16 unit little-endian.
  ByteWriter& wide(const std::u16string& units) {
    u32(static_cast<std::uint32_t>(units.size()));
    for (char16_t u : units) {
      bytes_.push_back(static_cast<std::uint8_t>(u));
      bytes_.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return *this;
  }
  // n UTF-16 units 'a', 'b', ... 'z', 'a', ... with no count in front.
  ByteWriter& units(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) u8(static_cast<std::uint8_t>('a' + i % 26)).u8(0);
    return *this;
  }
  // `b`, `times` times over.
  ByteWriter& repeat(const Bytes& b, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) raw(b);
    return *this;
  }
  // The four GUID words as u32 each: Data1; Data2 << 16 | Data3; Data4[0..3]
  // and Data4[4..7], first byte most significant.
  ByteWriter& guid(const _GUID& g) {
    u32(g.Data1);
    u32((static_cast<std::uint32_t>(g.Data2) << 16) | g.Data3);
    for (int w = 0; w < 2; ++w) {
      const std::uint8_t* d = g.Data4 + 4 * w;
      u32((static_cast<std::uint32_t>(d[0]) << 24) | (static_cast<std::uint32_t>(d[1]) << 16) |
          (static_cast<std::uint32_t>(d[2]) << 8) | d[3]);
    }
    return *this;
  }

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The record header for `headerName`: u32 name length, the name, i32 version 0.
inline Bytes recordHeader(const std::string& headerName) {
  return ByteWriter().narrow(headerName).i32(0).bytes();
}

// The content string of `headerName`'s header followed by `payload`.
inline std::string contentFor(const std::string& headerName, const Bytes& payload) {
  Bytes all = recordHeader(headerName);
  all.insert(all.end(), payload.begin(), payload.end());
  return MeridelExtensionData::Base64::encodeToString(all);
}

// The bytes of a content string.
inline Bytes decodeContent(const std::string& content) {
  namespace B64 = MeridelExtensionData::Base64;
  Bytes out(B64::decode(content.data(), content.size(), nullptr, 0));
  out.resize(B64::decode(content.data(), content.size(), out.data(), out.size()));
  return out;
}

// A content string split into its header and payload.
struct SplitContent {
  Bytes header;
  Bytes payload;
};

inline SplitContent splitContent(const std::string& content) {
  const Bytes all = decodeContent(content);
  std::size_t headerBytes = all.size();
  if (all.size() >= 4) {
    const std::uint64_t nameLength =
        static_cast<std::uint64_t>(all[0]) | (static_cast<std::uint64_t>(all[1]) << 8) |
        (static_cast<std::uint64_t>(all[2]) << 16) | (static_cast<std::uint64_t>(all[3]) << 24);
    if (8 + nameLength <= all.size()) headerBytes = static_cast<std::size_t>(8 + nameLength);
  }
  SplitContent split;
  split.header.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(headerBytes));
  split.payload.assign(all.begin() + static_cast<std::ptrdiff_t>(headerBytes), all.end());
  return split;
}

// The payload of a content string: its bytes after the record header.
inline Bytes payloadOf(const std::string& content) { return splitContent(content).payload; }

// The u32 at `offset` (little-endian); bytes past the end count as 0.
inline std::uint32_t u32At(const Bytes& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && offset + i < bytes.size(); ++i) {
    v |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  }
  return v;
}

// --- Damage helpers ---

// The first n bytes of `bytes` (all of them when n is larger).
inline Bytes truncated(const Bytes& bytes, std::size_t n) {
  return Bytes(bytes.begin(),
               bytes.begin() + static_cast<std::ptrdiff_t>(n < bytes.size() ? n : bytes.size()));
}

// `bytes` with the u32 at `offset` replaced by `value` (little-endian).
inline Bytes withU32(Bytes bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

// `a` followed by `b`.
inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace MeridelTest
