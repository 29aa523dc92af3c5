// Replays the library's Base64 decoding rules on a text (see Base64Scan.h).
#include "Base64Scan.h"

namespace mdlcontent {

namespace {

int alphabetValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Base64Scan scanBase64(const std::string& text) {
  Base64Scan scan;
  std::uint32_t values[4] = {0, 0, 0, 0};
  std::size_t offsets[4] = {0, 0, 0, 0};
  bool isPad[4] = {false, false, false, false};
  std::size_t n = 0;
  std::size_t pads = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int v = alphabetValue(c);
    if (v >= 0) {
      values[n] = static_cast<std::uint32_t>(v);
      isPad[n] = false;
      // A value after "=" makes the earlier pads inner ones, so `pads` counts just the unbroken
      // run ending the group.
      pads = 0;
    } else if (c == '=') {
      values[n] = 0;
      isPad[n] = true;
      ++pads;
    } else if (c == '\r' || c == '\n') {
      ++scan.lineBreaksSkipped;
      // Leaves `n` and `pads` alone, so a group or its padding may span line breaks.
      continue;
    } else {
      scan.failed = true;
      scan.badOffset = i;
      scan.badChar = c;
      // One bad character voids the bytes of earlier groups too; one after a padded group is never
      // reached.
      scan.bytes.clear();
      return scan;
    }
    offsets[n] = i;
    if (++n < 4) continue;

    // A full group. "=" that is not among the trailing pads counted as zero.
    for (std::size_t k = 0; k + pads < 4; ++k) {
      if (isPad[k]) scan.zeroPadOffsets.push_back(offsets[k]);
    }
    const std::uint32_t bits = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
    // "QUI=" has one pad and gives 2 bytes, 0x41 0x42. Three or four pads give 3 bytes, as none
    // do.
    const std::size_t emit = (pads == 1) ? 2 : (pads == 2) ? 1 : 3;
    for (std::size_t k = 0; k < emit; ++k) {
      scan.bytes.push_back(static_cast<std::uint8_t>(bits >> (16 - 8 * k)));
    }
    if (pads != 0) {
      scan.stopped = true;
      scan.stopGroupOffset = offsets[0];
      scan.stopPads = pads;
      scan.stopBytes = emit;
      // Counts everything after the padded group, line breaks included.
      scan.ignoredChars = text.size() - (i + 1);
      return scan;
    }
    n = 0;
  }
  // An unfinished group yields no bytes: "QUJDQQ" keeps the 3 bytes of "QUJD" and reports 2
  // dropped values from offset 4.
  if (n != 0) {
    scan.droppedValues = n;
    scan.droppedOffset = offsets[0];
  }
  return scan;
}

}  // namespace mdlcontent
