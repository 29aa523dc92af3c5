// The Base64 codec alone, beside memcpy and OpenSSL.
//
// Names: Base64/Encode/<Impl>/<n>, Base64/Decode/<Impl>/<n> and
// Base64/Memcpy/<n>, where n is the number of binary bytes and Impl one of
//   Dispatched  Base64::encode / Base64::decode (AVX2 when the CPU has it)
//   Portable    the portable kernels, forced (detail::encodePortable, ...)
//   OpenSSL     EVP_EncodeBlock / EVP_DecodeBlock
// Every benchmark reports n bytes per iteration (bytes_per_second counts the
// binary side for encode and decode alike, and the copied bytes for memcpy),
// so the rates compare the same work. Inputs and outputs are allocated and
// touched before the timed loop: only the codec is timed.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <map>
#include <sstream>

#include "Benchmarks.h"
#include "Samples.h"
#include "meridel/envelope/Base64.h"
#include "meridel/envelope/internal/Base64Kernels.h"

namespace MeridelBench {

namespace {

namespace Base64 = MeridelExtensionData::Base64;
namespace detail = MeridelExtensionData::Base64::detail;

constexpr std::size_t kSizes[] = {60, 1024, std::size_t{1} << 20, std::size_t{64} << 20};

const std::vector<std::uint8_t>& bytesOf(std::size_t n) {
  static std::map<std::size_t, std::vector<std::uint8_t>> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, randomBytes(n, static_cast<std::uint32_t>(n))).first;
  return it->second;
}

const std::string& textOf(std::size_t n) {
  static std::map<std::size_t, std::string> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, Base64::encodeToString(bytesOf(n))).first;
  return it->second;
}

enum class Impl { kDispatched, kPortable, kOpenSsl };

const char* implName(Impl impl) {
  switch (impl) {
    case Impl::kDispatched:
      return "Dispatched";
    case Impl::kPortable:
      return "Portable";
    case Impl::kOpenSsl:
      return "OpenSSL";
  }
  return "?";
}

std::size_t encodeWith(Impl impl, const std::uint8_t* src, std::size_t n, char* out,
                       std::size_t capacity) {
  switch (impl) {
    case Impl::kDispatched:
      return Base64::encode(src, n, out, capacity);
    case Impl::kPortable:
      return detail::encodePortable(src, n, out);
    case Impl::kOpenSsl:
      return static_cast<std::size_t>(
          EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), src, static_cast<int>(n)));
  }
  return 0;
}

std::size_t decodeWith(Impl impl, const std::string& text, std::uint8_t* out,
                       std::size_t capacity) {
  switch (impl) {
    case Impl::kDispatched:
      return Base64::decode(text.data(), text.size(), out, capacity);
    case Impl::kPortable:
      return detail::decodePortable(text.data(), text.size(), out);
    case Impl::kOpenSsl: {
      const int n = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()));
      return n < 0 ? 0 : static_cast<std::size_t>(n);
    }
  }
  return 0;
}

void encodeBench(benchmark::State& state, Impl impl, std::size_t n) {
  const std::vector<std::uint8_t>& src = bytesOf(n);
  // One more byte for the terminator that OpenSSL writes.
  const std::size_t capacity = detail::encodedLength(n) + 1;
  std::vector<char> out(capacity, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(encodeWith(impl, src.data(), n, out.data(), capacity));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

void decodeBench(benchmark::State& state, Impl impl, std::size_t n) {
  const std::string& text = textOf(n);
  const std::size_t capacity = detail::decodedBound(text.size());
  std::vector<std::uint8_t> out(capacity, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decodeWith(impl, text, out.data(), capacity));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

void memcpyBench(benchmark::State& state, std::size_t n) {
  const std::vector<std::uint8_t>& src = bytesOf(n);
  std::vector<std::uint8_t> out(n, 0);
  for (auto _ : state) {
    std::memcpy(out.data(), src.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

}  // namespace

bool checkBase64(std::string& failure) {
  std::ostringstream why;
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{60},
                        std::size_t{1024}, std::size_t{100003}}) {
    const auto src = randomBytes(n, 7);
    const std::string expected = Base64::encodeToString(src);
    for (Impl impl : {Impl::kDispatched, Impl::kPortable, Impl::kOpenSsl}) {
      std::string text(expected.size() + 1, '\0');
      const std::size_t m = encodeWith(impl, src.data(), n, text.data(), text.size());
      text.resize(m);
      if (text != expected) why << implName(impl) << " encode differs at n = " << n << "\n";
      std::vector<std::uint8_t> back(detail::decodedBound(expected.size()) + 3, 0);
      const std::size_t k = decodeWith(impl, expected, back.data(), back.size());
      // OpenSSL keeps the bytes that the padding stands for; ours drops them.
      const std::size_t kept = impl == Impl::kOpenSsl ? std::min(k, n) : k;
      back.resize(kept);
      if (back != src) why << implName(impl) << " decode differs at n = " << n << "\n";
    }
  }
  failure = why.str();
  return failure.empty();
}

void registerBase64Benchmarks() {
  for (const char* op : {"Encode", "Decode"}) {
    for (Impl impl : {Impl::kDispatched, Impl::kPortable, Impl::kOpenSsl}) {
      for (std::size_t n : kSizes) {
        const std::string name =
            std::string("Base64/") + op + "/" + implName(impl) + "/" + std::to_string(n);
        if (std::strcmp(op, "Encode") == 0) {
          benchmark::RegisterBenchmark(name.c_str(), encodeBench, impl, n);
        } else {
          benchmark::RegisterBenchmark(name.c_str(), decodeBench, impl, n);
        }
      }
    }
  }
  for (std::size_t n : kSizes) {
    const std::string name = "Base64/Memcpy/" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), memcpyBench, n);
  }
}

}  // namespace MeridelBench
