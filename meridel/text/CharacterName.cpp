/*
 * Quotes a byte only when it is a visible ASCII character; both forms end in the two digits that
 * AppendHexByte adds.
 */
#include "meridel/text/CharacterName.h"

#include "meridel/text/HexText.h"

namespace MeridelExtensionData {

std::string CharacterName(unsigned char c) {
  std::string name;
  // DEL (0x7F) falls outside.
  if (c >= 0x21 && c < 0x7F) {
    name += '\'';
    name += static_cast<char>(c);
    name += "' (0x";
    AppendHexByte(name, c);
    name += ')';
    return name;
  }
  name = c == ' ' ? "blank 0x" : c == '\t' ? "tab 0x" : c == 0 ? "NUL 0x" : "0x";
  AppendHexByte(name, c);
  return name;
}

}  // namespace MeridelExtensionData
