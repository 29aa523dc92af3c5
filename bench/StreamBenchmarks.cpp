// The wide-string reader alone: DataStream::readWString of one stored text of
// n units into a reused string (Stream/ReadWString/<n>), beside a floor that
// reads the same units into a reused std::u16string with a plain loop
// (Stream/ReadWStringFloor/<n>).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "meridel/stream/DataStream.h"

namespace MeridelBench {

namespace {

namespace mx = MeridelExtensionData;
namespace io = vellor::platform::core::io;

// Times the library's wide-string reader against a hand-written loop that decodes the same bytes.
// storedText builds the input for both: a little-endian 32-bit unit count, then the 16-bit units,
// low byte first. Each benchmark prepares its input and output string before the timed loop, so
// only the reading repeats. Both count units as items, which makes their rates directly
// comparable.
std::vector<std::uint8_t> storedText(std::size_t units) {
  std::vector<std::uint8_t> b;
  const auto n = static_cast<std::uint32_t>(units);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  for (std::size_t i = 0; i < units; ++i) {
    // No unit is zero, since the floor loop stops at a zero unit. Every seventh one has a nonzero
    // high byte: i = 7 gives 'h' + 0x100 = 0x168, stored as 68 01.
    const auto u = static_cast<std::uint16_t>('a' + i % 26 + (i % 7 == 0 ? 0x100 : 0));
    b.push_back(static_cast<std::uint8_t>(u));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return b;
}

void readWString(benchmark::State& state) {
  const auto units = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> bytes = storedText(units);
  mx::DataStream stream;
  stream.ioStream.write(bytes.data(), bytes.size());
  QelWString value;
  for (auto _ : state) {
    // Reading moves the cursor past the text, so each pass must return to the count first.
    stream.ioStream.seekRead(0, io::fromStart);
    stream.readWString(value);
    benchmark::DoNotOptimize(value.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * units));
}

void readWStringFloor(benchmark::State& state) {
  const auto units = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> bytes = storedText(units);
  std::u16string value;
  for (auto _ : state) {
    const std::uint8_t* p = bytes.data();
    const std::uint32_t n = static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
                            static_cast<std::uint32_t>(p[3]) << 24;
    // Caps the stored count at the units really present: 8 units make 20 bytes, and (20 - 4) / 2 =
    // 8.
    const std::size_t avail = std::min<std::size_t>(n, (bytes.size() - 4) / 2);
    value.clear();
    for (std::size_t i = 0; i < avail; ++i) {
      const auto u = static_cast<char16_t>(p[4 + 2 * i] | p[5 + 2 * i] << 8);
      if (u == 0) break;
      value.push_back(u);
    }
    benchmark::DoNotOptimize(value.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * units));
}

}  // namespace

void registerStreamBenchmarks() {
  for (std::int64_t units : {8, 64, 1024}) {
    benchmark::RegisterBenchmark("Stream/ReadWString", readWString)->Arg(units);
    benchmark::RegisterBenchmark("Stream/ReadWStringFloor", readWStringFloor)->Arg(units);
  }
}

}  // namespace MeridelBench
