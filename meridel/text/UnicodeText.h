// Unicode text: UTF-16 code units to UTF-8, the encoding of one code point in
// UTF-8, and whether units are well-formed UTF-16.
//
// - Utf16ToUtf8: a high surrogate followed by a low one is one code point; a
//   surrogate that is not part of such a pair gives U+FFFD (EF BF BD). Every
//   other unit is its own code point, U+0000 included. The result is always
//   valid UTF-8, and for well-formed units it is their exact UTF-8 form.
// - AppendUtf8 appends the one to four bytes of `codePoint`.
//   REQUIRES: codePoint <= 0x10FFFF (surrogates are encoded as they come).
// - IsWellFormedUtf16: true when every high surrogate is followed by a low one
//   and every low surrogate follows a high one; empty text is well formed.
//
// Only std::bad_alloc leaves these functions (IsWellFormedUtf16 never fails).
// They work on their arguments only and may run on any number of threads at
// once.
#pragma once

#include <string>
#include <string_view>

#include "meridel/Export.h"

namespace MeridelExtensionData {

MERIDEL_API std::string Utf16ToUtf8(std::u16string_view units);
MERIDEL_API void AppendUtf8(std::string& out, char32_t codePoint);
MERIDEL_API bool IsWellFormedUtf16(std::u16string_view units) noexcept;

}  // namespace MeridelExtensionData
