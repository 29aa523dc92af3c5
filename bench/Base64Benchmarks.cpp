// The Base64 codec alone, beside memcpy, OpenSSL and, when built with them,
// simdutf and aklomp/base64.
//
// Names: Base64/Encode/<Impl>/<n>, Base64/Decode/<Impl>/<n> and
// Base64/Memcpy/<n>, where n is the number of binary bytes and Impl one of
//   Dispatched  Base64::encode / Base64::decode, with the kernel the dispatch
//               picks (or the one MERIDEL_BENCH_BASE64_KERNEL names: auto,
//               portable, avx2; the process then runs everything with it)
//   Portable    the portable kernels, forced (detail::encodePortable, ...)
//   Avx2        the AVX2 kernels, forced, when the CPU has AVX2
//   OpenSSL     EVP_EncodeBlock / EVP_DecodeBlock
//   Simdutf     simdutf::binary_to_base64 / simdutf::base64_to_binary, with
//               its AVX2 implementation ("haswell") forced when it has one
//   Aklomp      base64_encode / base64_decode of aklomp/base64, its AVX2
//               codec forced once for the whole process (the choice is global)
// The last two exist when the benchmarks are configured with
// -DMERIDEL_BENCH_PEERS_PREFIX=<prefix holding both> (docs/performance.md).
// Every benchmark reports n bytes per iteration (bytes_per_second counts the
// binary side for encode and decode alike, and the copied bytes for memcpy),
// so the rates compare the same work. All implementations are called as the
// library's callers call it, on the same input into the same output buffer of
// the library's size, made and touched before any timing; small outputs move
// on each iteration (see kMovedOutput).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#if MERIDEL_BENCH_PEERS
#include <libbase64.h>
#include <simdutf.h>
#endif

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

enum class Impl { kDispatched, kPortable, kAvx2, kOpenSsl, kSimdutf, kAklomp };

const char* implName(Impl impl) {
  switch (impl) {
    case Impl::kDispatched:
      return "Dispatched";
    case Impl::kPortable:
      return "Portable";
    case Impl::kAvx2:
      return "Avx2";
    case Impl::kOpenSsl:
      return "OpenSSL";
    case Impl::kSimdutf:
      return "Simdutf";
    case Impl::kAklomp:
      return "Aklomp";
  }
  return "?";
}

// The implementations this build and this CPU can run.
std::vector<Impl> implementations() {
  std::vector<Impl> impls = {Impl::kDispatched, Impl::kPortable};
  if (detail::kernelAvailable(detail::Kernel::kAvx2)) impls.push_back(Impl::kAvx2);
  impls.push_back(Impl::kOpenSsl);
#if MERIDEL_BENCH_PEERS
  impls.push_back(Impl::kSimdutf);
  impls.push_back(Impl::kAklomp);
#endif
  return impls;
}

std::size_t encodeWith(Impl impl, const std::uint8_t* src, std::size_t n, char* out,
                       std::size_t capacity) {
  switch (impl) {
    case Impl::kDispatched:
      return Base64::encode(src, n, out, capacity);
    case Impl::kPortable:
      return detail::encodePortable(src, n, out);
    case Impl::kAvx2:
#if MERIDEL_BASE64_AVX2_KERNELS
      return detail::encodeAvx2(src, n, out);
#else
      return 0;
#endif
    case Impl::kOpenSsl:
      return static_cast<std::size_t>(
          EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), src, static_cast<int>(n)));
    case Impl::kSimdutf:
#if MERIDEL_BENCH_PEERS
      return simdutf::binary_to_base64(reinterpret_cast<const char*>(src), n, out);
#else
      return 0;
#endif
    case Impl::kAklomp: {
#if MERIDEL_BENCH_PEERS
      std::size_t written = 0;
      base64_encode(reinterpret_cast<const char*>(src), n, out, &written, 0);
      return written;
#else
      return 0;
#endif
    }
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
    case Impl::kAvx2:
#if MERIDEL_BASE64_AVX2_KERNELS
      return detail::decodeAvx2(text.data(), text.size(), out);
#else
      return 0;
#endif
    case Impl::kOpenSsl: {
      const int n = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()));
      return n < 0 ? 0 : static_cast<std::size_t>(n);
    }
    case Impl::kSimdutf: {
#if MERIDEL_BENCH_PEERS
      const simdutf::result r =
          simdutf::base64_to_binary(text.data(), text.size(), reinterpret_cast<char*>(out));
      return r.error == simdutf::error_code::SUCCESS ? r.count : 0;
#else
      return 0;
#endif
    }
    case Impl::kAklomp: {
#if MERIDEL_BENCH_PEERS
      std::size_t written = 0;
      const int ok =
          base64_decode(text.data(), text.size(), reinterpret_cast<char*>(out), &written, 0);
      return ok == 1 ? written : 0;
#else
      return 0;
#endif
    }
  }
  return 0;
}

// The kernel choice of MERIDEL_BENCH_BASE64_KERNEL, made through the test hook
// before anything is measured; the context line says which kernel the
// dispatch then uses.
void chooseKernel() {
  const char* name = std::getenv("MERIDEL_BENCH_BASE64_KERNEL");
  detail::Kernel kernel = detail::Kernel::kAuto;
  if (name != nullptr && !detail::kernelFromName(name, kernel)) {
    std::fprintf(stderr, "MERIDEL_BENCH_BASE64_KERNEL=%s: not auto, portable or avx2\n", name);
    std::exit(2);
  }
  if (!detail::forceKernel(kernel)) {
    std::fprintf(stderr, "MERIDEL_BENCH_BASE64_KERNEL=%s: this CPU cannot run it\n", name);
    std::exit(2);
  }
  std::string what = detail::kernelName(detail::dispatchedKernel());
  what += kernel == detail::Kernel::kAuto ? " (auto)" : " (forced)";
  benchmark::AddCustomContext("base64_kernel", what);
}

#if MERIDEL_BENCH_PEERS
// aklomp/base64 keeps one codec for the whole process, chosen on first use or
// when a call passes a codec flag: forced here once, before any timing, so
// that the timed calls (flags 0) neither choose again nor see another one.
// simdutf chooses its implementation on first use too; its AVX2 one is forced
// when it was compiled in and the CPU runs it.
void choosePeerCodecs() {
  char text[8];
  std::size_t written = 0;
  base64_encode("abc", 3, text, &written, BASE64_FORCE_AVX2);
  benchmark::AddCustomContext("aklomp_codec", "avx2 (forced)");

  const simdutf::implementation* haswell = simdutf::get_available_implementations()["haswell"];
  if (haswell != nullptr && haswell->supported_by_runtime_system()) {
    simdutf::get_active_implementation() = haswell;
  }
  benchmark::AddCustomContext("simdutf_implementation",
                              std::string(simdutf::get_active_implementation()->name()));
}
#endif

// Where the output goes. At small sizes any implementation's time depends on
// where its output lies: a store whose address matches that of a later load
// in its low 12 bits delays the load (by up to 2.5x for 60 bytes, for the
// library, simdutf and aklomp alike). Outputs of up to kMovedOutput bytes
// are therefore written at a new place each iteration, 67 bytes on, modulo
// 4096, so that every place recurs equally for every implementation. The
// buffers are made, and so touched, once, and shared by all implementations.
constexpr std::size_t kMovedOutput = 4096;
constexpr std::size_t kPlaces = 4096;
constexpr std::size_t kPlaceStep = 67;

std::size_t placesFor(std::size_t outputSize) { return outputSize <= kMovedOutput ? kPlaces : 1; }

template <typename T>
std::vector<T>& bufferOf(std::size_t size) {
  static std::map<std::size_t, std::vector<T>> cache;
  auto it = cache.find(size);
  if (it == cache.end()) it = cache.emplace(size, std::vector<T>(size + placesFor(size))).first;
  return it->second;
}

// The next place, in [0, places).
std::size_t nextPlace(std::size_t place, std::size_t places) {
  return places == 1 ? 0 : (place + kPlaceStep) % places;
}

void encodeBench(benchmark::State& state, Impl impl, std::size_t n) {
  const std::vector<std::uint8_t>& src = bytesOf(n);
  // One more byte for the terminator that OpenSSL writes.
  const std::size_t capacity = detail::encodedLength(n) + 1;
  std::vector<char>& out = bufferOf<char>(capacity);
  const std::size_t places = placesFor(capacity);
  std::size_t place = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(encodeWith(impl, src.data(), n, out.data() + place, capacity));
    benchmark::ClobberMemory();
    place = nextPlace(place, places);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

void decodeBench(benchmark::State& state, Impl impl, std::size_t n) {
  const std::string& text = textOf(n);
  const std::size_t capacity = detail::decodedBound(text.size());
  std::vector<std::uint8_t>& out = bufferOf<std::uint8_t>(capacity);
  const std::size_t places = placesFor(capacity);
  std::size_t place = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decodeWith(impl, text, out.data() + place, capacity));
    benchmark::ClobberMemory();
    place = nextPlace(place, places);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

void memcpyBench(benchmark::State& state, std::size_t n) {
  const std::vector<std::uint8_t>& src = bytesOf(n);
  std::vector<std::uint8_t> out(n + placesFor(n), 0);
  const std::size_t places = placesFor(n);
  std::size_t place = 0;
  for (auto _ : state) {
    std::memcpy(out.data() + place, src.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    place = nextPlace(place, places);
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
    for (Impl impl : implementations()) {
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
  chooseKernel();
#if MERIDEL_BENCH_PEERS
  choosePeerCodecs();
#endif
  for (const char* op : {"Encode", "Decode"}) {
    for (Impl impl : implementations()) {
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
