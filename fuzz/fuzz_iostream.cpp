// libFuzzer entry point; the checks are in fuzz/IOStreamDriver.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/IOStreamDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MeridelExtensionData::Fuzz::fuzzIOStream(data, size);
  return 0;
}
