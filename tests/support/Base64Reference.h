// Plain Base64 reference for tests and fuzzing: one character at a time, no
// tables, no fast paths, written to be checked by reading.
//
// referenceEncode returns the padded text of bytes. referenceDecode applies the
// decoder's rules literally and returns the decoded bytes, or nullopt when a
// byte other than an alphabet character, "=", CR or LF is reached before
// decoding stops (where Base64::decode returns 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace MeridelExtensionData::Base64Reference {

inline const char* alphabet() {
  return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

inline std::string referenceEncode(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const uint8_t b0 = bytes[i];
    const uint8_t b1 = left > 1 ? bytes[i + 1] : 0;
    const uint8_t b2 = left > 2 ? bytes[i + 2] : 0;
    std::string group;
    group += alphabet()[b0 >> 2];
    group += alphabet()[((b0 & 3) << 4) | (b1 >> 4)];
    group += alphabet()[((b1 & 15) << 2) | (b2 >> 6)];
    group += alphabet()[b2 & 63];
    if (left == 1) group.replace(2, 2, "==");
    if (left == 2) group.replace(3, 1, "=");
    text += group;
  }
  return text;
}

inline std::optional<std::vector<uint8_t>> referenceDecode(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> group;
  int pad = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      group.push_back(0);
      ++pad;
    } else {
      int value = -1;
      for (int i = 0; i < 64; ++i) {
        if (static_cast<unsigned char>(alphabet()[i]) == c) value = i;
      }
      if (value < 0) return std::nullopt;
      group.push_back(static_cast<uint32_t>(value));
      pad = 0;
    }
    if (group.size() < 4) continue;
    bytes.push_back(static_cast<uint8_t>((group[0] << 2) | (group[1] >> 4)));
    if (pad != 2) bytes.push_back(static_cast<uint8_t>(((group[1] & 15) << 4) | (group[2] >> 2)));
    if (pad != 1 && pad != 2)
      bytes.push_back(static_cast<uint8_t>(((group[2] & 3) << 6) | group[3]));
    if (pad != 0) return bytes;
    group.clear();
  }
  return bytes;
}

}  // namespace MeridelExtensionData::Base64Reference
