// Internal (not installed): the GUID words of a QelGUID, for the writers of
// the stream codec and the records.
//
// guidWords gives the four words w0..w3 that a stored GUID holds (see
// DataStream.h for the encoding); storeGuid stores them as the 16 bytes that
// DataStream::writeGuid writes. Neither allocates nor fails.
#pragma once

#include <cstdint>

#include "meridel/host/QelGUID.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

// The four GUID words of `guid`, w0 first, as stored and as QelGUID::SetGUID
// takes them.
inline void guidWords(const QelGUID& guid, std::uint32_t words[4]) {
  _GUID g;
  guid.GetGUID(g);
  words[0] = g.Data1;
  words[1] = (static_cast<std::uint32_t>(g.Data2) << 16) | g.Data3;
  for (int w = 0; w < 2; ++w) {
    const std::uint8_t* d = g.Data4 + 4 * w;
    words[2 + w] = (static_cast<std::uint32_t>(d[0]) << 24) |
                   (static_cast<std::uint32_t>(d[1]) << 16) |
                   (static_cast<std::uint32_t>(d[2]) << 8) | d[3];
  }
}

// Stores the 16 bytes of `guid` at p. Word by word, so that each word is one
// store.
inline void storeGuid(std::uint8_t* p, const QelGUID& guid) {
  std::uint32_t words[4];
  guidWords(guid, words);
  store32(p, words[0]);
  store32(p + 4, words[1]);
  store32(p + 8, words[2]);
  store32(p + 12, words[3]);
}

}  // namespace MeridelExtensionData
