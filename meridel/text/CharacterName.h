// Character names: one byte of text named for a message, as the checking
// read names a character that fails a Base64 decode.
//
//   a printable ASCII character other than blank   'A' (0x41)
//   blank, tab, NUL                                 blank 0x20, tab 0x09, NUL 0x00
//   any other byte                                  0x0A, 0xC3
//
// Hexadecimal digits are upper case, always two. Only std::bad_alloc leaves;
// the function works on its argument only and may run on any number of
// threads at once.
#pragma once

#include <string>

#include "meridel/Export.h"

namespace MeridelExtensionData {

MERIDEL_API std::string CharacterName(unsigned char c);

}  // namespace MeridelExtensionData
