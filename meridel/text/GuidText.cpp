#include "meridel/text/GuidText.h"

#include <cstddef>
#include <cstdint>

#include "meridel/text/HexText.h"

namespace MeridelExtensionData {

namespace {

constexpr std::size_t kGuidTextChars = 36;
// Where the hyphens stand in the 36-character form.
constexpr std::size_t kHyphens[] = {8, 13, 18, 23};

// The `bytes` low-order bytes of `value`, most significant first.
void appendHex(std::string& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    AppendHexByte(out, static_cast<std::uint8_t>(value >> shift));
  }
}

}  // namespace

std::string GuidToText(const QelGUID& guid) {
  _GUID g{};
  guid.GetGUID(g);
  std::string out;
  out.reserve(kGuidTextChars);
  appendHex(out, g.Data1, 4);
  out.push_back('-');
  appendHex(out, g.Data2, 2);
  out.push_back('-');
  appendHex(out, g.Data3, 2);
  out.push_back('-');
  for (int i = 0; i < 8; ++i) {
    if (i == 2) out.push_back('-');
    AppendHexByte(out, g.Data4[i]);
  }
  return out;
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
