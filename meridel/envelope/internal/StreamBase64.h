// Internal (not installed): the decode behind IOStream::fromBase64, which also
// says whether the text was plain (internal/Base64Kernels.h), so that the
// checking read decodes a text once and scans it only when it is not plain.
//
// Replaces the stream's bytes with the decoded text (none when decoding fails)
// and sets the cursor to 0, exactly as fromBase64 does. Only std::bad_alloc
// leaves, with the stream as it was.
#pragma once

#include <cstddef>
#include <string>

#include "meridel/stream/IOStream.h"

namespace MeridelExtensionData {

// Returns true when the text is plain; an empty text is.
bool decodeBase64Into(IOStream& io, const std::string& text);
// The most bytes decodeBase64Into gives for `text`, which it asks the stream
// for before decoding: a stream working in storage of one byte more needs no
// allocation.
std::size_t decodedBase64Bound(const std::string& text) noexcept;

}  // namespace MeridelExtensionData
