/*
 * Converts UTF-16 to UTF-8 in one forward pass, joining surrogate pairs into code points and
 * passing what is not ASCII to AppendUtf8. The well-formedness check pairs units by the same rule,
 * but stops at the first lone surrogate where the conversion replaces it. No state outlives a
 * call.
 */
#include "meridel/text/UnicodeText.h"

#include <cstddef>

namespace MeridelExtensionData {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 gives C3 A9: the top bits 3 go in the lead, the low six (0x29) in the continuation.
    const char bytes[] = {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 2);
  } else if (cp < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | cp >> 12),
                          static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {
        static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
        static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 4);
  }
}

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  // Exact for ASCII only; other units can need up to three bytes each, so the string may still
  // grow.
  out.reserve(units.size());
  const std::size_t n = units.size();
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = units[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(units[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      c = kReplacementCharacter;
    }
    AppendUtf8(out, c);
  }
  return out;
}

bool IsWellFormedUtf16(std::u16string_view units) noexcept {
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (isHighSurrogate(units[i])) {
      if (i + 1 >= units.size() || !isLowSurrogate(units[i + 1])) return false;
      // Steps over the low half, which would otherwise be refused as lone.
      ++i;
    } else if (isLowSurrogate(units[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace MeridelExtensionData
