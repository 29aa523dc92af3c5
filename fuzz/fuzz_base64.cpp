// libFuzzer entry point; the checks are in fuzz/Base64Driver.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/Base64Driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MeridelExtensionData::Fuzz::fuzzBase64(data, size);
  return 0;
}
