// meridel_bench: checks once that every floor and copy model produces exactly
// what the library produces, then runs the benchmarks (all Google Benchmark
// flags apply, e.g. --benchmark_filter=Record/ --benchmark_format=json).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Benchmarks.h"
#include "meridel/envelope/internal/Base64Kernels.h"

namespace {

// Runs the benchmarks only when all the consistency checks pass, so no timing is reported against
// a floor that computes something else. The CPU model and the Base64 kernel in use go into the
// report's context, so that results from different machines can be told apart. The register
// functions must come before the run call, which sees only what is already registered. Exit status
// 1 means an unknown argument and 2 a failed check.
std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 10, "model name") == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the flags it recognises out of argv, so what remains for the next call is
  // unknown.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  bool ok = true;
  std::string failure;
  if (!MeridelBench::checkRecordFloors(failure)) {
    std::fprintf(stderr, "record floors do not match the library:\n%s", failure.c_str());
    ok = false;
  }
  if (!MeridelBench::checkBase64(failure)) {
    std::fprintf(stderr, "Base64 implementations disagree:\n%s", failure.c_str());
    ok = false;
  }
  if (!MeridelBench::checkAssetCopies(failure)) {
    std::fprintf(stderr, "asset copy model does not match the library:\n%s", failure.c_str());
    ok = false;
  }
  // Tested after all three checks, so that one run reports every mismatch.
  if (!ok) return 2;

  benchmark::AddCustomContext("cpu_model", cpuModel());
  benchmark::AddCustomContext(
      "base64_dispatch",
      MeridelExtensionData::Base64::detail::avx2Available() ? "avx2" : "portable");

  MeridelBench::registerRecordBenchmarks();
  MeridelBench::registerBase64Benchmarks();
  MeridelBench::registerAssetBenchmarks();
  MeridelBench::registerStreamBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
