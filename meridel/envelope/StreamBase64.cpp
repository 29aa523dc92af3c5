// IOStream::toBase64 and IOStream::fromBase64: the whole-buffer Base64 of the
// content envelope, on the stream's public whole-buffer primitives (data,
// size, overwriteAll, truncate).
#include <new>
#include <string>

#include "meridel/envelope/internal/Base64Kernels.h"
#include "meridel/envelope/internal/StreamBase64.h"
#include "meridel/stream/DataStream.h"
#include "meridel/stream/IOStream.h"

namespace MeridelExtensionData {

std::string IOStream::toBase64() const {
  const auto n = static_cast<std::size_t>(size());
  if (n == 0) return std::string();
  const std::size_t length = Base64::detail::encodedLength(n);
  // A text length past size_t (0) cannot occur for a buffer that exists; the
  // checks keep the promise that only std::bad_alloc leaves.
  if (length == 0 || length > std::string().max_size()) throw std::bad_alloc();
  std::string text(length, '\0');
  // The length is known and the text large enough: the kernel directly.
  Base64::detail::encodeDispatched(data(), n, text.data());
  return text;
}

bool decodeBase64Into(IOStream& io, const std::string& text) {
  // Decoded straight into the stream's bytes, which are not zero-filled
  // first; the decoder writes exactly the bytes it reports, and the rest go.
  const std::size_t bound = Base64::detail::decodedBound(text.size());
  std::uint8_t* const out = io.overwriteAll(bound);
  bool plain = true;
  const std::size_t n =
      bound == 0 ? 0 : Base64::detail::decodeDispatched(text.data(), text.size(), out, &plain);
  io.truncate(n);
  return plain;
}

std::size_t decodedBase64Bound(const std::string& text) noexcept {
  return Base64::detail::decodedBound(text.size());
}

void IOStream::fromBase64(const std::string& text) { decodeBase64Into(*this, text); }

std::string DataStream::toBase64() const { return ioStream.toBase64(); }

}  // namespace MeridelExtensionData
