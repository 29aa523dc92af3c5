// libFuzzer entry point; the checks are in fuzz/RecordDriver.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/RecordDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MeridelExtensionData::Fuzz::fuzzNodeIdRecord(data, size);
  return 0;
}
