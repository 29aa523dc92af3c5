#include "meridel/text/WideText.h"

#include <cstddef>
#include <cstdint>

#include "meridel/text/UnicodeText.h"

namespace MeridelExtensionData {

namespace {

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

bool isHighSurrogate(std::uint32_t v) { return v >= 0xD800 && v <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t v) { return v >= 0xDC00 && v <= 0xDFFF; }

// An element's value, as the stream takes it: the unsigned value of wchar_t.
std::uint32_t elementValue(wchar_t e) { return static_cast<std::uint32_t>(e); }

void appendCodePoint(QelWString& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<wchar_t>(cp));
    return;
  }
  const std::uint32_t s = cp - 0x10000;
  out.push_back(static_cast<wchar_t>(0xD800 + (s >> 10)));
  out.push_back(static_cast<wchar_t>(0xDC00 + (s & 0x3FF)));
}

// Decodes `utf8` into `out`, each maximal subpart of an invalid sequence as
// U+FFFD. Returns whether the whole text was valid; with `stopAtBad` it
// returns false at the first invalid sequence.
bool decodeUtf8(std::string_view utf8, QelWString& out, bool stopAtBad) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  out.reserve(out.size() + n);
  bool valid = true;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    // Continuation bytes needed, and the range allowed for the first of them
    // (narrower after E0, ED, F0 and F4, which rules out overlong forms,
    // surrogates and values above U+10FFFF).
    int need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::uint32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t j = i + 1;
    bool complete = need > 0;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n || s[j] < low || s[j] > high) {
        complete = false;
        break;
      }
      cp = cp << 6 | (s[j] & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    if (complete) {
      appendCodePoint(out, cp);
      i = j;
      continue;
    }
    // The lead byte and the valid continuations after it are one maximal
    // subpart; the byte that broke the sequence starts afresh.
    if (stopAtBad) return false;
    valid = false;
    out.push_back(static_cast<wchar_t>(kReplacementCharacter));
    i = need == 0 ? i + 1 : j;
  }
  return valid;
}

}  // namespace

std::u16string WideToUtf16(const QelWString& text) {
  std::u16string out;
  out.reserve(text.size());
  for (const wchar_t e : text) {
    const std::uint32_t v = elementValue(e);
    if (v <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(v));
    } else if (v <= kMaxCodePoint) {
      const std::uint32_t s = v - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (s >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (s & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(kReplacementCharacter));
    }
  }
  return out;
}

QelWString WideFromUtf16(std::u16string_view units) {
  QelWString out;
  out.reserve(units.size());
  for (const char16_t u : units) out.push_back(static_cast<wchar_t>(u));
  return out;
}

std::string WideToUtf8(const QelWString& text) {
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v = elementValue(text[i]);
    if (isHighSurrogate(v) && i + 1 < n && isLowSurrogate(elementValue(text[i + 1]))) {
      v = 0x10000 + ((v - 0xD800) << 10) + (elementValue(text[i + 1]) - 0xDC00);
      ++i;
    } else if (isHighSurrogate(v) || isLowSurrogate(v) || v > kMaxCodePoint) {
      v = kReplacementCharacter;
    }
    AppendUtf8(out, v);
  }
  return out;
}

QelWString WideFromUtf8(std::string_view utf8) {
  QelWString out;
  decodeUtf8(utf8, out, false);
  return out;
}

bool WideFromUtf8Strict(std::string_view utf8, QelWString& out) {
  QelWString decoded;
  if (!decodeUtf8(utf8, decoded, true)) return false;
  out.swap(decoded);
  return true;
}

}  // namespace MeridelExtensionData
