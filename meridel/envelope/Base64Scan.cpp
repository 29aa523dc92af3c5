// The decoder's rules, character by character (see internal/Base64Scan.h).
#include "meridel/envelope/internal/Base64Scan.h"

namespace MeridelExtensionData::Base64 {

namespace {

int alphabetValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

class Findings {
 public:
  Findings(Scan& scan, std::size_t listed) : scan_(scan), listed_(listed) {}
  void add(Finding code, std::size_t offset) {
    // The count goes up even when the list is full, so counts stay exact while found holds at most
    // listed_ entries per code.
    if (scan_.counts[static_cast<std::size_t>(code)]++ < listed_) {
      scan_.found.push_back(Found{code, offset});
    }
  }

 private:
  Scan& scan_;
  std::size_t listed_;
};

}  // namespace

// Collects four characters at a time into values, offsets and isPad, and emits a group's bytes
// once it is full. The scan ends at a bad character, at the first group that ends in "=", or at
// the end of the text.
Scan scanText(const char* text, std::size_t length, std::size_t listedPerCode) {
  Scan scan;
  Findings findings(scan, listedPerCode);
  std::uint32_t values[4] = {0, 0, 0, 0};
  std::size_t offsets[4] = {0, 0, 0, 0};
  bool isPad[4] = {false, false, false, false};
  std::size_t n = 0;
  std::size_t pads = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int v = alphabetValue(c);
    if (v >= 0) {
      values[n] = static_cast<std::uint32_t>(v);
      isPad[n] = false;
      // pads counts only the unbroken run of "=" at the group's end, so "A=B=" reaches the group
      // step with pads 1.
      pads = 0;
    } else if (c == '=') {
      values[n] = 0;
      isPad[n] = true;
      ++pads;
    } else if (c == '\r' || c == '\n') {
      // n and pads stay as they are, so a group may continue across a line break.
      findings.add(Finding::kLineBreak, i);
      continue;
    } else {
      // One bad character voids the whole text: bytes and findings gathered so far are discarded,
      // and only this finding remains.
      scan = Scan();
      scan.decoded = false;
      scan.badOffset = i;
      scan.badCharacter = c;
      scan.counts[static_cast<std::size_t>(Finding::kBadCharacter)] = 1;
      scan.found.push_back(Found{Finding::kBadCharacter, i});
      return scan;
    }
    offsets[n] = i;
    if (++n < 4) continue;

    // A full group. "=" that is not among the trailing pads counts as zero.
    for (std::size_t k = 0; k + pads < 4; ++k) {
      if (isPad[k]) findings.add(Finding::kPadInsideGroup, offsets[k]);
    }
    const std::uint32_t bits = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
    // Three or four pads still emit three bytes, the missing values counting as zero: "Q===" gives
    // 0x40, 0, 0.
    const std::size_t emit = (pads == 1) ? 2 : (pads == 2) ? 1 : 3;
    for (std::size_t k = 0; k < emit; ++k) {
      scan.bytes.push_back(static_cast<std::uint8_t>(bits >> (16 - 8 * k)));
    }
    if (pads == 0) {
      n = 0;
      continue;
    }
    // These are the low bits that the emitted bytes leave out. In "QR==", R is 17, so 17 & 15
    // leaves 1.
    if ((pads == 1 && (values[2] & 3) != 0) || (pads == 2 && (values[1] & 15) != 0)) {
      findings.add(Finding::kNonZeroPadBits, offsets[0]);
    }
    if (pads > 2) findings.add(Finding::kExtraPadding, offsets[0]);
    scan.stopped = true;
    scan.stopGroupOffset = offsets[0];
    scan.stopPads = pads;
    scan.stopBytes = emit;
    scan.ignoredCharacters = length - (i + 1);
    // The tail is only classified, never decoded, so a bad character here does not void the text.
    if (scan.ignoredCharacters != 0) {
      bool alphabet = false;
      for (std::size_t k = i + 1; k < length && !alphabet; ++k) {
        alphabet = alphabetValue(static_cast<unsigned char>(text[k])) >= 0;
      }
      findings.add(alphabet ? Finding::kTextAfterPadding : Finding::kIgnoredAfterPadding, i + 1);
    }
    return scan;
  }
  if (n != 0) {
    // One to three characters are left and yield no bytes. A single one carries six bits, less
    // than a byte.
    scan.droppedCharacters = n;
    scan.droppedOffset = offsets[0];
    findings.add(n == 1 ? Finding::kDroppedGroup : Finding::kDroppedGroupWithBytes, offsets[0]);
  }
  return scan;
}

}  // namespace MeridelExtensionData::Base64
