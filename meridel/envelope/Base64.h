// Base64 text of extension-data records (alphabet A-Z a-z 0-9 + /, "=" pad).
//
// encode() writes the padded text of a byte range, never a line break and never
// a terminator. decode() reads text by length (not up to a NUL) and is lenient
// in a few fixed ways that existing content relies on; every byte of input is
// treated exactly as follows, in order:
//   - an alphabet character appends its value to the current group of four
//     values and resets the pad count to 0;
//   - "=" appends the value 0 and increments the pad count;
//   - CR and LF are ignored anywhere (group and pad count unchanged);
//   - any other byte (blank, tab, NUL, bytes >= 0x80, ...) fails the decode.
// A full group emits 3 bytes when the pad count is 0, 3 or 4; 2 bytes when it
// is 1; 1 byte when it is 2. After a group with a nonzero pad count decoding
// stops and the rest of the input is not examined at all. A final group of one
// to three values is dropped without error.
//
// Caller guarantees: src points to len readable bytes (it may be null when len
// is 0); out, when not null, points to outCapacity writable bytes that do not
// overlap src. Neither function throws, allocates or keeps state, so both are
// safe to call from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "meridel/Export.h"

namespace MeridelExtensionData::Base64 {

// With out null: returns the exact text length, 4 * ceil(len / 3), or 0 when
// that length does not fit in size_t. With out given: returns 0 and writes
// nothing if outCapacity is below that length; otherwise writes the text to
// out and returns its length.
MERIDEL_API size_t encode(const uint8_t* src, size_t len, char* out, size_t outCapacity) noexcept;

// With out null: returns the output bound, 3 * ceil(len / 4), which is never
// exceeded. With out given: returns 0 and writes nothing if outCapacity is
// below that bound; otherwise decodes src into out and returns the number of
// bytes produced, or 0 if the input holds a byte that fails the decode (see
// above). On failure out may already hold the bytes of earlier groups. Nothing
// is written to out past the bytes produced.
MERIDEL_API size_t decode(const char* src, size_t len, uint8_t* out, size_t outCapacity) noexcept;

// The Base64 text of all of bytes. Throws only std::bad_alloc.
MERIDEL_API std::string encodeToString(const std::vector<uint8_t>& bytes);

}  // namespace MeridelExtensionData::Base64
