#include "meridel/host/OxlUtil.h"

#include <cstdio>
#include <string>

namespace OXL {

namespace {

template <typename T>
UTF8String format(const char* format, T value) {
  char small[64];
  // The format comes from the caller's code, never from data.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  const int n = std::snprintf(small, sizeof small, format, value);
  if (n < 0) return UTF8String("");
  if (static_cast<std::size_t>(n) < sizeof small) return UTF8String(small);
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  return UTF8String(big.c_str());
}

}  // namespace

UTF8String StringUtil::FromInt(int value, const char* fmt) { return format(fmt, value); }
UTF8String StringUtil::FromDouble(double value, const char* fmt) { return format(fmt, value); }

const double MathUtil::kZEROTOLERANCE = 1e-10;

}  // namespace OXL
