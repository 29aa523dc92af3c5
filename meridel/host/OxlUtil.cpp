#include "meridel/host/OxlUtil.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace OXL {

namespace {

// Replaces the current locale's decimal point (which snprintf writes) in the
// NUL-terminated `text` of `length` bytes with ".", so that numbers read the
// same in every locale; in place when the point is one byte, as it is in
// nearly all locales.
UTF8String withDecimalPoint(char* text, std::size_t length) {
  const char* point = std::localeconv()->decimal_point;
  const std::size_t pointLength = point != nullptr ? std::strlen(point) : 0;
  if (pointLength == 0 || (pointLength == 1 && point[0] == '.')) return UTF8String(text);
  if (pointLength == 1) {
    for (std::size_t i = 0; i < length; ++i) {
      if (text[i] == point[0]) text[i] = '.';
    }
    return UTF8String(text);
  }
  // A point of several bytes: copied piece by piece into a new text.
  std::string s;
  s.reserve(length);
  const char* const end = text + length;
  for (const char* p = text; p < end;) {
    if (static_cast<std::size_t>(end - p) >= pointLength &&
        std::memcmp(p, point, pointLength) == 0) {
      s += '.';
      p += pointLength;
    } else {
      s += *p++;
    }
  }
  return UTF8String(s.c_str());
}

template <typename T>
UTF8String format(const char* format, T value, bool number) {
  char small[64];
  // The format comes from the caller's code, never from data.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  const int n = std::snprintf(small, sizeof small, format, value);
  if (n < 0) return UTF8String("");
  const auto length = static_cast<std::size_t>(n);
  if (length < sizeof small) return number ? withDecimalPoint(small, length) : UTF8String(small);
  std::string big(length + 1, '\0');
  std::snprintf(big.data(), big.size(), format, value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  return number ? withDecimalPoint(big.data(), length) : UTF8String(big.c_str());
}

}  // namespace

UTF8String StringUtil::FromInt(int value, const char* fmt) { return format(fmt, value, false); }
UTF8String StringUtil::FromDouble(double value, const char* fmt) {
  return format(fmt, value, true);
}

const double MathUtil::kZEROTOLERANCE = 1e-10;

}  // namespace OXL
