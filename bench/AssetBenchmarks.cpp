// The asset record end to end with large blobs, beside the copies that the
// host interface forces on any implementation.
//
// Names: Asset/GetContent/<n>, Asset/GetContentForced/<n>, Asset/SetContent/<n>
// and Asset/SetContentForced/<n>, n the blob size in bytes (1 KiB to 64 MiB).
// The record holds only the blob (no assets), so the time is the per-byte cost
// plus the record's fixed cost. bytes_per_second counts the blob bytes.
//
// What each timed loop holds:
//   GetContent         rec.GetContent() and freeing the returned string.
//   GetContentForced   the bytes must pass through a stream buffer and end up
//                      in a content string: one memcpy of the record into a
//                      fresh buffer, one Base64 encode into a fresh buffer,
//                      both freed.
//   SetContent         a fresh record, rec.SetContent(content) with an lvalue
//                      (so the by-value parameter's copy is timed), and the
//                      record's destruction.
//   SetContentForced   the host's copy of the content string (memcpy into a
//                      fresh buffer), one Base64 decode into a fresh buffer
//                      and one memcpy of the blob into a fresh buffer (the
//                      record's own), all freed.
// The fresh buffers are allocated without being zeroed: what remains is the
// least that any implementation of this interface must do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "Benchmarks.h"
#include "Samples.h"
#include "meridel/envelope/Base64.h"
#include "meridel/envelope/internal/Base64Kernels.h"

namespace MeridelBench {

namespace {

namespace mx = MeridelExtensionData;
namespace Base64 = MeridelExtensionData::Base64;

constexpr char kAssetName[] = "MeridelExtensionData::MdlSelvaneExtensionData";
constexpr std::size_t kNameBytes = sizeof kAssetName - 1;
// Name length, name, version, blob length; the asset count follows the blob.
constexpr std::size_t kBlobOffset = 4 + kNameBytes + 4 + 4;

struct BlobSample {
  explicit BlobSample(std::size_t n) : blob(randomBytes(n, static_cast<std::uint32_t>(n) ^ 5)) {
    record.AddSelvaneBlob(blob);
    content = record.GetContent();
  }
  std::vector<std::uint8_t> blob;
  mx::MdlSelvaneExtensionData record;
  std::string content;
};

BlobSample& sampleOf(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<BlobSample>> cache;
  auto& slot = cache[n];
  if (!slot) slot = std::make_unique<BlobSample>(n);
  return *slot;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The forced work of GetContent; `sink` sees the text before it is freed.
template <typename Sink>
void forcedGet(const std::vector<std::uint8_t>& blob, Sink sink) {
  const std::size_t n = blob.size();
  const std::size_t total = kBlobOffset + n + 4;
  std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[total]);
  std::uint8_t* p = stream.get();
  put32(p, static_cast<std::uint32_t>(kNameBytes));
  std::memcpy(p + 4, kAssetName, kNameBytes);
  put32(p + 4 + kNameBytes, 0);
  put32(p + kBlobOffset - 4, static_cast<std::uint32_t>(n));
  std::memcpy(p + kBlobOffset, blob.data(), n);
  put32(p + kBlobOffset + n, 0);
  const std::size_t length = Base64::encode(stream.get(), total, nullptr, 0);
  std::unique_ptr<char[]> text(new char[length]);
  Base64::encode(stream.get(), total, text.get(), length);
  sink(text.get(), length);
}

// The forced work of SetContent; `sink` sees the blob before it is freed.
template <typename Sink>
void forcedSet(const std::string& content, Sink sink) {
  const std::size_t length = content.size();
  std::unique_ptr<char[]> copy(new char[length]);
  std::memcpy(copy.get(), content.data(), length);
  const std::size_t bound = Base64::decode(copy.get(), length, nullptr, 0);
  std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[bound]);
  const std::size_t m = Base64::decode(copy.get(), length, stream.get(), bound);
  if (m < kBlobOffset) return sink(nullptr, 0);
  const std::size_t n =
      std::min<std::size_t>(get32(stream.get() + kBlobOffset - 4), m - kBlobOffset);
  std::unique_ptr<std::uint8_t[]> blob(new std::uint8_t[n]);
  std::memcpy(blob.get(), stream.get() + kBlobOffset, n);
  sink(blob.get(), n);
}

void setBytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

void getContent(benchmark::State& state, std::size_t n) {
  const BlobSample& s = sampleOf(n);
  for (auto _ : state) {
    std::string text = s.record.GetContent();
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  setBytes(state, n);
}

void getContentForced(benchmark::State& state, std::size_t n) {
  const BlobSample& s = sampleOf(n);
  for (auto _ : state) {
    forcedGet(s.blob, [](const char* text, std::size_t) {
      benchmark::DoNotOptimize(text);
      benchmark::ClobberMemory();
    });
  }
  setBytes(state, n);
}

void setContent(benchmark::State& state, std::size_t n) {
  const BlobSample& s = sampleOf(n);
  for (auto _ : state) {
    mx::MdlSelvaneExtensionData record;
    record.SetContent(s.content);
    benchmark::DoNotOptimize(&record);
    benchmark::ClobberMemory();
  }
  setBytes(state, n);
}

void setContentForced(benchmark::State& state, std::size_t n) {
  const BlobSample& s = sampleOf(n);
  for (auto _ : state) {
    forcedSet(s.content, [](const std::uint8_t* blob, std::size_t) {
      benchmark::DoNotOptimize(blob);
      benchmark::ClobberMemory();
    });
  }
  setBytes(state, n);
}

std::vector<std::size_t> sizes() {
  std::vector<std::size_t> out;
  for (std::size_t n = 1024; n <= (std::size_t{64} << 20); n *= 4) out.push_back(n);
  return out;
}

}  // namespace

bool checkAssetCopies(std::string& failure) {
  std::ostringstream why;
  for (std::size_t n : {std::size_t{0}, std::size_t{1024}, std::size_t{65537}}) {
    BlobSample s(n);
    std::string text;
    forcedGet(s.blob, [&text](const char* t, std::size_t k) { text.assign(t, k); });
    if (text != s.content) why << "forced GetContent differs from the library at n = " << n << "\n";
    std::vector<std::uint8_t> blob;
    forcedSet(s.content, [&blob](const std::uint8_t* b, std::size_t k) { blob.assign(b, b + k); });
    mx::MdlSelvaneExtensionData r;
    r.SetContent(s.content);
    std::vector<std::uint8_t> read;
    r.GetSelvaneBlob(read);
    if (blob != s.blob || read != s.blob) why << "blob read back differs at n = " << n << "\n";
  }
  failure = why.str();
  return failure.empty();
}

void registerAssetBenchmarks() {
  for (std::size_t n : sizes()) {
    const std::string size = "/" + std::to_string(n);
    benchmark::RegisterBenchmark(("Asset/GetContent" + size).c_str(), getContent, n);
    benchmark::RegisterBenchmark(("Asset/GetContentForced" + size).c_str(), getContentForced, n);
    benchmark::RegisterBenchmark(("Asset/SetContent" + size).c_str(), setContent, n);
    benchmark::RegisterBenchmark(("Asset/SetContentForced" + size).c_str(), setContentForced, n);
  }
}

}  // namespace MeridelBench
