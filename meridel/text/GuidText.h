// GUID text: a QelGUID to and from its 8-4-4-4-12 hexadecimal form, such as
// "F05BF89C-E20A-4282-A289-E8A5AF97BAA5".
//
// The groups are, in order, Data1 (8 digits), Data2 (4), Data3 (4), Data4[0]
// and Data4[1] (4), and Data4[2] to Data4[7] (12), each most significant digit
// first: the form the type identifiers use. This is the text form only; the
// stored 16 bytes of a GUID are the four GUID words, as the stream writes them.
//
// - GuidToText writes upper-case digits, with hyphens and no braces;
//   WriteGuidText writes the same kGuidTextChars characters (no terminator)
//   to `out`, which must have room for them.
// - GuidFromText accepts upper- and lower-case digits, mixed freely, and
//   either no braces or exactly one pair around the whole text ("{...}"). It
//   accepts nothing else: no blanks, no other separators, no missing or extra
//   digits, no "0x". A text it refuses returns false and leaves `guid` as it
//   was; it never repairs or guesses.
//
// All work on their arguments only, allocate nothing beyond the text they
// return or append to, and may run on any number of threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "meridel/Export.h"
#include "meridel/host/QelGUID.h"

namespace MeridelExtensionData {

// The 36 characters of `guid`'s text form, upper case.
inline constexpr std::size_t kGuidTextChars = 36;

MERIDEL_API std::string GuidToText(const QelGUID& guid);
// REQUIRES: `out` has room for kGuidTextChars characters.
MERIDEL_API void WriteGuidText(const QelGUID& guid, char* out) noexcept;

// Sets `guid` from a 36-character text, or a 38-character one in braces, and
// returns true; returns false, leaving `guid` untouched, for any other text.
MERIDEL_API bool GuidFromText(std::string_view text, QelGUID& guid);

}  // namespace MeridelExtensionData
