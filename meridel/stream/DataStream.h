// DataStream: the stream a record's serialize and deserialize receive, and the
// typed codec for the composite encodings.
//
//   wide string   u32 n = number of UTF-16 code units, then n units, each 16-bit
//                 little-endian. 00 00 00 00 is the empty string; A b is
//                 02 00 00 00 41 00 62 00.
//   GUID          16 bytes: the four GUID words w0..w3 as u32 each, where
//                 w0 = Data1, w1 = Data2 << 16 | Data3, w2 = Data4[0..3] and
//                 w3 = Data4[4..7] with the first byte most significant.
//                 F05BF89C-E20A-4282-A289-E8A5AF97BAA5 is stored as
//                 9C F8 5B F0 82 42 0A E2 A5 E8 89 A2 A5 BA 97 AF.
//   byte vector   u32 n, then the n bytes.
//
// Records reach raw bytes through `ioStream` (see Primitives.h for the simple
// encodings). The typed operations report nothing and never stop early: a
// count, unit, GUID byte or vector byte that the data no longer holds reads as
// 0. A count that overshoots the data by up to kShortDataAllowance elements
// reads exactly so; a larger one materialises only what the data holds plus
// that allowance, so no count makes a read loop or allocate beyond the data.
// Allocation failures propagate as std::bad_alloc; the argument then keeps its
// old value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "meridel/Export.h"
#include "meridel/host/QelGUID.h"
#include "meridel/host/QelWString.h"
#include "meridel/stream/IOStream.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

// Bytes of a stored GUID.
inline constexpr std::uint64_t kGuidBytes = 16;
// Bytes of the count in front of a wide string or byte vector.
inline constexpr std::uint64_t kCountBytes = 4;

class MERIDEL_API DataStream {
 public:
  DataStream();
  // A stream whose ioStream works in caller storage; see IOStream's
  // constructor for what the caller guarantees.
  DataStream(std::uint8_t* storage, std::size_t bytes);
  virtual ~DataStream();
  DataStream(const DataStream&) = delete;
  DataStream& operator=(const DataStream&) = delete;

  // Writes the code units before the first NUL element. An element above
  // 0xFFFF is written as its UTF-16 surrogate pair (U+FFFD when it is no code
  // point); the count is the number of 16-bit units written.
  void writeWString(const QelWString& value);
  // Reads a wide string and replaces `value` with its units up to the first
  // zero unit; at the end of the data `value` becomes empty. A unit of which
  // only one byte remains takes that byte as its low byte.
  void readWString(QelWString& value);
  // Reads a wide string keeping all n units, NUL units included: `value` is
  // resized to n (new units 0, old ones kept) and the units the data supplies
  // are read over it from its start.
  void readStdWString(std::wstring& value);
  void writeGuid(const QelGUID& value);
  // Always sets `value`: GUID bytes the data does not hold count as 0.
  void readGuid(QelGUID& value);
  // Writes a byte vector: the count, then the bytes, in one write each. A
  // vector longer than a u32 count can say writes its first 4,294,967,295
  // bytes.
  void writeByteVector(const std::vector<std::uint8_t>& value);
  // Appends the stored bytes to `value`; a count of 0 leaves it untouched.
  void readByteVector(std::vector<std::uint8_t>& value);

  // The Base64 text of the whole stream.
  std::string toBase64() const;

  IOStream ioStream;
};

}  // namespace MeridelExtensionData
