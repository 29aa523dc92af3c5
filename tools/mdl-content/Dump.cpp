// `dump`: the annotated table of a content string (see Dump.h).
#include "Dump.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "Text.h"
#include "Walk.h"
#include "meridel/stream/IOStream.h"

namespace mdlcontent {

namespace {

// Display width of UTF-8 text: one column a code point.
std::size_t columns(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string pad(const std::string& s, std::size_t width) {
  const std::size_t w = columns(s);
  return w >= width ? s : s + std::string(width - w, ' ');
}

std::string padLeft(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string offsetList(const std::vector<std::size_t>& offsets) {
  std::string out;
  const std::size_t shown = std::min<std::size_t>(offsets.size(), 8);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(offsets[i]);
  }
  if (shown < offsets.size()) out += ", \u2026 (" + std::to_string(offsets.size()) + " in all)";
  return out;
}

std::string charName(unsigned char c) {
  char buf[32];
  if (c >= 0x21 && c < 0x7F) {
    std::snprintf(buf, sizeof buf, "'%c' (0x%02X)", c, c);
  } else {
    const char* name = c == ' ' ? "blank " : c == '\t' ? "tab " : c == 0 ? "NUL " : "";
    std::snprintf(buf, sizeof buf, "%s0x%02X", name, c);
  }
  return buf;
}

}  // namespace

std::vector<std::uint8_t> libraryBytes(const std::string& text) {
  MeridelExtensionData::IOStream io;
  io.fromBase64(text);
  return std::vector<std::uint8_t>(io.data(), io.data() + io.size());
}

std::vector<std::string> base64Notes(const Base64Scan& scan) {
  std::vector<std::string> notes;
  if (scan.failed) {
    notes.push_back("Base64: the character " + charName(scan.badChar) + " at offset " +
                    std::to_string(scan.badOffset) +
                    " fails the decode; the library reads the content as empty data");
    return notes;
  }
  if (scan.lineBreaksSkipped != 0) {
    notes.push_back("Base64: " + std::to_string(scan.lineBreaksSkipped) +
                    " CR/LF characters skipped");
  }
  if (!scan.zeroPadOffsets.empty()) {
    notes.push_back("Base64: \"=\" inside a group (offset " + offsetList(scan.zeroPadOffsets) +
                    ") counts as the value 0");
  }
  if (scan.stopped && scan.stopPads > 2) {
    notes.push_back("Base64: the group at offset " + std::to_string(scan.stopGroupOffset) +
                    " ends in " + std::to_string(scan.stopPads) + " \"=\" and still gives " +
                    std::to_string(scan.stopBytes) + " bytes");
  }
  if (scan.stopped && scan.ignoredChars != 0) {
    notes.push_back("Base64: decoding stops after the padded group at offset " +
                    std::to_string(scan.stopGroupOffset) + "; the " +
                    std::to_string(scan.ignoredChars) + " characters after it are ignored");
  }
  if (scan.droppedValues != 0) {
    notes.push_back("Base64: the last " + std::to_string(scan.droppedValues) +
                    " characters (from offset " + std::to_string(scan.droppedOffset) +
                    ") form an incomplete group and are dropped");
  }
  return notes;
}

std::string renderDump(const std::string& text, std::optional<Kind> forced) {
  const Base64Scan scan = scanBase64(text);
  const std::vector<std::uint8_t> bytes = libraryBytes(text);
  if (scan.bytes != bytes) {
    throw std::logic_error("the tool's account of the Base64 decoder disagrees with the library");
  }
  const Walk walk = walkContent(bytes, forced);

  std::ostringstream out;
  out << "content  " << text.size() << " characters of Base64, " << bytes.size() << " bytes\n";
  out << "kind     ";
  if (forced) {
    out << kindName(*forced) << " (--kind)";
    if (walk.headerKind != forced) {
      out << "; the header name "
          << (walk.headerKind ? std::string("is of kind ") + kindName(*walk.headerKind)
                              : std::string("names no known kind"));
    }
  } else if (walk.headerKind) {
    out << kindName(*walk.headerKind) << " (from the header name)";
  } else {
    out << "unknown: the header name names no known kind; only the header is shown"
           " (give --kind to read the payload as one)";
  }
  out << '\n';
  for (const std::string& note : base64Notes(scan)) out << "note     " << note << '\n';
  out << '\n';

  std::size_t offsetWidth = std::max<std::size_t>(6, std::to_string(bytes.size()).size());
  const std::size_t bytesWidth = 16 * 3 - 1 + 2;
  std::size_t fieldWidth = 5;
  for (const Row& row : walk.rows) fieldWidth = std::max(fieldWidth, columns(row.field));
  fieldWidth = std::min<std::size_t>(fieldWidth, 44);

  out << padLeft("offset", offsetWidth) << "  " << pad("bytes", bytesWidth) << "  "
      << pad("field", fieldWidth) << "  value\n";
  for (const Row& row : walk.rows) {
    std::string line = padLeft(std::to_string(row.offset), offsetWidth) + "  ";
    if (row.marker) {
      line += "\u2500\u2500 " + row.value + " \u2500\u2500";
    } else {
      line +=
          pad(hexRun(bytes.data() + row.offset, static_cast<std::size_t>(row.size)), bytesWidth) +
          "  " + pad(row.field, fieldWidth) + "  " + row.value;
      if (!row.note.empty()) line += "  [" + row.note + "]";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
  return out.str();
}

}  // namespace mdlcontent
