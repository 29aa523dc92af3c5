// The byte walk behind `dump`: reads a decoded content the way the library's
// readers do (header, then the payload of the kind), byte by byte, and records a
// row for every field it reads: offset, the bytes it covers, the field, the
// value the reader gets and a note where the data ends early or a value reads
// in a way worth saying. Alongside, `reads` collects those same values in the
// decode schema (docs/mdl-content.md), so tests can hold them against what the
// library itself reads; every value dump shows comes from the value put there.
//
// Missing data follows the library's read-at-end rules: integers keep the bytes
// they held before (0 for a fresh record), GUID bytes read as 0, a wide text
// ends at its first zero unit, counts beyond the data materialise at most
// kShortDataAllowance elements past the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Kinds.h"
#include "Text.h"

namespace mdlcontent {

struct Row {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // bytes of the data the row covers
  std::string field;
  std::string value;
  std::string note;
  bool marker = false;  // a line of its own, such as where the data ends
};

// Where one stored asset lies in the data: [begin, end) as its reader consumes it.
struct AssetSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::string key;  // the key as the reader keeps it
};

struct Walk {
  std::string headerName;  // the name bytes the data holds
  std::optional<Kind> headerKind;
  std::optional<Kind> kind;  // the kind walked: forced, else from the header name
  std::vector<Row> rows;
  Json reads;  // null when no kind was walked
  std::vector<AssetSpan> assetSpans;
  std::uint64_t unreadOffset = 0;  // the bytes from here on are left unread
};

Walk walkContent(const std::vector<std::uint8_t>& bytes, std::optional<Kind> forced);

// "guid-pair", "string", ..., "marker"; "none" for 8 to 255.
const char* valueTypeName(unsigned valueType);

}  // namespace mdlcontent
