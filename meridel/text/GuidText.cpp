#include "meridel/text/GuidText.h"

#include <cstddef>
#include <cstdint>

#include "meridel/text/HexText.h"

namespace MeridelExtensionData {

namespace {

// Where the hyphens stand in the 36-character form.
constexpr std::size_t kHyphens[] = {8, 13, 18, 23};

// Writes the `bytes` low-order bytes of `value` at p, most significant
// first, two digits each; returns the end.
char* putHex(char* p, std::uint32_t value, int bytes) {
  for (int shift = 8 * bytes - 4; shift >= 0; shift -= 4)
    *p++ = kUpperHexDigits[value >> shift & 0xF];
  return p;
}

}  // namespace

void WriteGuidText(const QelGUID& guid, char* out) noexcept {
  _GUID g{};
  guid.GetGUID(g);
  char* p = putHex(out, g.Data1, 4);
  *p++ = '-';
  p = putHex(p, g.Data2, 2);
  *p++ = '-';
  p = putHex(p, g.Data3, 2);
  *p++ = '-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) *p++ = '-';
    p = putHex(p, g.Data4[i], 1);
  }
}

std::string GuidToText(const QelGUID& guid) {
  char text[kGuidTextChars];
  WriteGuidText(guid, text);
  return std::string(text, kGuidTextChars);
}

bool GuidFromText(std::string_view text, QelGUID& guid) {
  if (text.size() == kGuidTextChars + 2) {
    if (text.front() != '{' || text.back() != '}') return false;
    text = text.substr(1, kGuidTextChars);
  }
  if (text.size() != kGuidTextChars) return false;

  // The 32 digits, in text order, as the GUID's 16 bytes in _GUID order.
  std::uint8_t bytes[16] = {};
  std::size_t digit = 0;
  std::size_t nextHyphen = 0;
  for (std::size_t i = 0; i < kGuidTextChars; ++i) {
    if (nextHyphen < 4 && i == kHyphens[nextHyphen]) {
      if (text[i] != '-') return false;
      ++nextHyphen;
      continue;
    }
    const int value = HexDigitValue(text[i]);
    if (value < 0) return false;
    bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] << 4 | value);
    ++digit;
  }

  // The GUID words: w0 = Data1, w1 = Data2 << 16 | Data3, w2 and w3 the bytes
  // of Data4, the first of each four the most significant. In text order the
  // 16 bytes are exactly w0, w1, w2, w3, each most significant byte first.
  unsigned long words[4] = {};
  for (int w = 0; w < 4; ++w) {
    std::uint32_t word = 0;
    for (int b = 0; b < 4; ++b) word = word << 8 | bytes[4 * w + b];
    words[w] = word;
  }
  guid.SetGUID(words);
  return true;
}

}  // namespace MeridelExtensionData
