// A character-by-character account of how the library's Base64 decoder reads a
// content string (the rules of meridel/envelope/Base64.h), for dump's notes: the
// first character that fails the decode, CR/LF skipped, "=" inside a group
// counting as zero, where decoding stops after a padded group and what is then
// ignored, and a final incomplete group that is dropped. `bytes` is what the
// decoder yields (empty when it fails), which tests compare with the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mdlcontent {

struct Base64Scan {
  std::vector<std::uint8_t> bytes;
  bool failed = false;
  std::size_t badOffset = 0;  // character offset (0-based) of the failing byte
  unsigned char badChar = 0;
  std::size_t lineBreaksSkipped = 0;
  std::vector<std::size_t> zeroPadOffsets;  // "=" that a later character follows in its group
  bool stopped = false;                     // a padded group ended the decode
  std::size_t stopGroupOffset = 0;          // offset of that group's first character
  std::size_t stopPads = 0;                 // its pad count
  std::size_t stopBytes = 0;                // bytes it gave
  std::size_t ignoredChars = 0;             // characters after it, never examined
  std::size_t droppedValues = 0;            // values of a final incomplete group
  std::size_t droppedOffset = 0;
};

Base64Scan scanBase64(const std::string& text);

}  // namespace mdlcontent
