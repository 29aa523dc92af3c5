// Internal (not installed): an account of how Base64::decode reads a text, for
// the checking read. It follows the decoder's rules character by character
// (meridel/envelope/Base64.h) and says where the text departs from the
// standard; its bytes equal the decoder's on every text (held so by the tests
// and the fuzz targets).
//
// Findings, in the order of NoteCode's first nine codes:
//   bad character            decoding fails at this offset; there are no bytes
//   dropped group with bytes a final group of 2 or 3 characters, dropped
//   text after padding       alphabet text after the first padded group, ignored
//   line break               CR or LF, skipped
//   pad inside group         "=" followed by an alphabet character in its group
//   non-zero pad bits        the padded group's unused bits are not zero
//   extra padding            the padded group has three or four "="
//   dropped group            a final single character, dropped
//   ignored after padding    only non-alphabet text after the first padded group
// At most `listedPerCode` findings of each code are listed; all are counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MeridelExtensionData::Base64 {

enum class Finding : std::uint8_t {
  kBadCharacter,
  kDroppedGroupWithBytes,
  kTextAfterPadding,
  kLineBreak,
  kPadInsideGroup,
  kNonZeroPadBits,
  kExtraPadding,
  kDroppedGroup,
  kIgnoredAfterPadding,
};
inline constexpr std::size_t kFindingCount = 9;

struct Found {
  Finding code;
  std::size_t offset;  // character offset in the text
};

struct Scan {
  std::vector<std::uint8_t> bytes;  // what decode gives (empty when it fails)
  bool decoded = true;
  std::size_t badOffset = std::string::npos;
  unsigned char badCharacter = 0;
  bool stopped = false;               // a padded group ended the decode
  std::size_t stopGroupOffset = 0;    // that group's first character
  std::size_t stopPads = 0;           // its pad count
  std::size_t stopBytes = 0;          // the bytes it gave
  std::size_t ignoredCharacters = 0;  // characters after it, not examined
  std::size_t droppedCharacters = 0;  // values of a final incomplete group
  std::size_t droppedOffset = 0;
  std::vector<Found> found;  // in text order, at most listedPerCode per code
  std::size_t counts[kFindingCount] = {};
};

Scan scanText(const char* text, std::size_t length, std::size_t listedPerCode);

}  // namespace MeridelExtensionData::Base64
