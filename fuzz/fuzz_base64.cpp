// libFuzzer entry point; the checks are in fuzz/Base64Driver.h.
//
// MERIDEL_FUZZ_BASE64_KERNEL (auto, portable, avx2; default auto) forces the
// kernel of the run through the test hook: the public functions and the
// dispatched decoders use it, and only its own entry points are checked.
// A kernel this CPU cannot run ends the run at once with exit code 2.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/Base64Driver.h"
#include "meridel/envelope/internal/Base64Kernels.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace D = MeridelExtensionData::Base64::detail;
  const char* name = std::getenv("MERIDEL_FUZZ_BASE64_KERNEL");
  D::Kernel kernel = D::Kernel::kAuto;
  if (name != nullptr && !D::kernelFromName(name, kernel)) {
    std::fprintf(stderr, "MERIDEL_FUZZ_BASE64_KERNEL=%s: not auto, portable or avx2\n", name);
    std::exit(2);
  }
  if (!D::forceKernel(kernel)) {
    std::fprintf(stderr, "MERIDEL_FUZZ_BASE64_KERNEL=%s: this CPU cannot run it\n", name);
    std::exit(2);
  }
  MeridelExtensionData::Fuzz::checkedBase64Kernel = kernel;
  std::fprintf(stderr, "base64 kernel: %s\n", D::kernelName(D::dispatchedKernel()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MeridelExtensionData::Fuzz::fuzzBase64(data, size);
  return 0;
}
