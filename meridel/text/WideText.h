// Wide text: QelWString to and from UTF-16 code units and UTF-8, for hosts and
// bindings that hold text in those forms.
//
// A QelWString holds UTF-16 code units, one per element, whatever the width of
// wchar_t. Where wchar_t is 32 bits wide an element may also hold a value above
// 0xFFFF; the stream writes such an element as its surrogate pair, or as
// U+FFFD when it is above 0x10FFFF, and these functions treat it the same way.
// Embedded NULs are kept by every function here (the stream's writer, by
// contrast, stops at the first NUL).
//
// - WideToUtf16: each element up to 0xFFFF is one unit, unchanged (lone
//   surrogates included); an element above 0xFFFF and up to 0x10FFFF is its
//   surrogate pair; an element above that is U+FFFD. The units the stream
//   writes for the same text.
// - WideFromUtf16: one element per unit, unchanged, as the stream's reads
//   make them, so that any unit sequence, lone surrogates included, survives
//   WideFromUtf16 then WideToUtf16.
// - WideToUtf8: a high surrogate followed by a low one is one code point; a
//   surrogate that is not part of such a pair gives U+FFFD (EF BF BD); an
//   element above 0xFFFF is its code point, above 0x10FFFF U+FFFD.
// - WideFromUtf8: code points above 0xFFFF are stored as surrogate pairs (two
//   elements). Bad UTF-8 is never refused: each maximal subpart of an invalid
//   sequence becomes one U+FFFD, the replacement practice of the Unicode
//   standard and of the WHATWG encoding standard. So "\xE2\x82" (a cut
//   three-byte sequence) gives one U+FFFD, "\xC0\xAF" (overlong) two, and
//   "\xED\xA0\x80" (an encoded surrogate) three. Overlong forms, encoded
//   surrogates and values above U+10FFFF are invalid.
// - WideFromUtf8Strict: the same decoding, but any invalid sequence returns
//   false and leaves `out` untouched.
//
// Only std::bad_alloc leaves these functions. They work on their arguments
// only and may run on any number of threads at once.
#pragma once

#include <string>
#include <string_view>

#include "meridel/Export.h"
#include "meridel/host/QelWString.h"

namespace MeridelExtensionData {

MERIDEL_API std::u16string WideToUtf16(const QelWString& text);
MERIDEL_API QelWString WideFromUtf16(std::u16string_view units);

MERIDEL_API std::string WideToUtf8(const QelWString& text);
MERIDEL_API QelWString WideFromUtf8(std::string_view utf8);
// True and `out` replaced when `utf8` is valid UTF-8; false and `out` as it
// was otherwise.
MERIDEL_API bool WideFromUtf8Strict(std::string_view utf8, QelWString& out);

}  // namespace MeridelExtensionData
