// Stand-in for the host framework's number formatting (OXL::StringUtil) and
// numeric constants (OXL::MathUtil).
//
// FromInt and FromDouble format with the standard formatted-output conversions
// (snprintf) and the format the caller gives; the library only ever passes
// "%d" and "%.6f". A format must take exactly one argument of the given type.
// The texts do not depend on the process locale: FromDouble always writes "."
// as the decimal point (under de_DE.UTF-8 too, whose own is ",").
#pragma once

#include "meridel/host/HostExport.h"

#include "meridel/host/OxlStrings.h"

namespace OXL {

class MERIDEL_OXL_API StringUtil {
 public:
  static UTF8String FromInt(int value, const char* format);
  static UTF8String FromDouble(double value, const char* format);
};

class MERIDEL_OXL_API MathUtil {
 public:
  // Tolerance for comparisons of lengths and angles: 1e-10.
  static const double kZEROTOLERANCE;
};

}  // namespace OXL
