// Fuzz driver for the Base64 codec: bounds, round trip, and agreement of
// Base64::decode, the dispatched decoders and each kernel's own entry points
// with the plain reference decoder.
//
// The public functions and the dispatched decoders run with the kernel the
// dispatch uses (the libFuzzer entry point may force one through the test
// hook). The kernels' own entry points are checked for checkedKernel: by
// default every kernel this CPU runs (as the replay test runs the driver);
// the entry point narrows it to the kernel it forces.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "meridel/envelope/Base64.h"
#include "meridel/envelope/internal/Base64Kernels.h"
#include "tests/support/Base64Reference.h"

namespace MeridelExtensionData::Fuzz {

// kAuto: every kernel this CPU runs; otherwise that one only.
inline Base64::detail::Kernel checkedBase64Kernel = Base64::detail::Kernel::kAuto;

namespace base64_detail {

namespace B = MeridelExtensionData::Base64;
namespace D = MeridelExtensionData::Base64::detail;
namespace R = MeridelExtensionData::Base64Reference;

constexpr std::uint8_t kFills[2] = {0x5A, 0xA5};

inline bool isAlphabet(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

inline bool isAccepted(unsigned char c) {
  return isAlphabet(c) || c == '=' || c == '\r' || c == '\n';
}

// A heap block of exactly n bytes, so that ASan sees the first byte past it.
struct ExactBuffer {
  explicit ExactBuffer(std::size_t n, std::uint8_t fill) : size(n), bytes(new std::uint8_t[n]) {
    if (n != 0) std::memset(bytes.get(), fill, n);
  }
  bool untouchedFrom(std::size_t from, std::uint8_t fill) const {
    for (std::size_t i = from; i < size; ++i) {
      if (bytes[i] != fill) return false;
    }
    return true;
  }
  std::size_t size;
  std::unique_ptr<std::uint8_t[]> bytes;
};

// What decoding `text` produces, and how far it may write when it fails: the
// bytes of the groups completed before the failing byte.
// A plain text is exactly one that the encoder writes: decoding it and encoding
// the bytes again gives the text back.
struct Expected {
  std::optional<std::vector<std::uint8_t>> bytes;
  std::size_t mayWrite = 0;
  bool plain = false;
};

inline Expected expectedDecode(const std::string& text) {
  Expected e;
  e.bytes = R::referenceDecode(text);
  if (e.bytes) {
    e.mayWrite = e.bytes->size();
    e.plain = R::referenceEncode(*e.bytes) == text;
    return e;
  }
  std::size_t bad = 0;
  while (bad < text.size() && isAccepted(static_cast<unsigned char>(text[bad]))) ++bad;
  const auto prefix = R::referenceDecode(text.substr(0, bad));
  MERIDEL_FUZZ_CHECK(prefix.has_value());
  e.mayWrite = prefix ? prefix->size() : 0;
  return e;
}

// A decoder with the kernels' signature, which also says whether the text is
// plain; the public decode, which does not, gives nullopt.
using PlainFlag = std::optional<bool>;

// A kernel's entry point that says whether the text is plain, in checkDecoder's
// shape.
using PlainDecoder = std::size_t (*)(const char*, std::size_t, std::uint8_t*, bool*) noexcept;

template <PlainDecoder kDecode>
inline std::size_t askingPlain(const char* s, std::size_t len, std::uint8_t* out,
                               PlainFlag& plain) {
  bool p = false;
  const std::size_t n = kDecode(s, len, out, &p);
  plain = p;
  return n;
}

// Whether the kernel's own entry points are checked on this run.
inline bool checks(D::Kernel kernel) {
  return D::kernelAvailable(kernel) &&
         (checkedBase64Kernel == D::Kernel::kAuto || checkedBase64Kernel == kernel);
}

template <typename Decoder>
inline void checkDecoder(const std::string& text, const Expected& expected, Decoder decoder) {
  const std::size_t bound = D::decodedBound(text.size());
  for (const std::uint8_t fill : kFills) {
    ExactBuffer out(bound, fill);
    PlainFlag plain;
    const std::size_t n = decoder(text.data(), text.size(), out.bytes.get(), plain);
    MERIDEL_FUZZ_CHECK(n <= bound);
    MERIDEL_FUZZ_CHECK(!plain || *plain == expected.plain);
    if (expected.bytes) {
      MERIDEL_FUZZ_CHECK(n == expected.bytes->size());
      MERIDEL_FUZZ_CHECK(n == 0 || std::memcmp(out.bytes.get(), expected.bytes->data(), n) == 0);
      MERIDEL_FUZZ_CHECK(out.untouchedFrom(n, fill));
    } else {
      MERIDEL_FUZZ_CHECK(n == 0);
      MERIDEL_FUZZ_CHECK(out.untouchedFrom(expected.mayWrite, fill));
    }
  }
}

inline void checkDecode(const std::string& text) {
  const std::size_t bound = B::decode(text.data(), text.size(), nullptr, 0);
  MERIDEL_FUZZ_CHECK(bound == 3 * (text.size() / 4 + (text.size() % 4 != 0 ? 1 : 0)));
  MERIDEL_FUZZ_CHECK(bound == D::decodedBound(text.size()));
  const Expected expected = expectedDecode(text);

  checkDecoder(text, expected,
               [bound](const char* s, std::size_t len, std::uint8_t* out, PlainFlag&) {
                 return B::decode(s, len, out, bound);
               });
  // decodeDispatched asks for text; its callers check for empty text first.
  if (!text.empty()) checkDecoder(text, expected, askingPlain<D::decodeDispatched>);
  if (checks(D::Kernel::kPortable)) checkDecoder(text, expected, askingPlain<D::decodePortable>);
#if MERIDEL_BASE64_AVX2_KERNELS
  if (checks(D::Kernel::kAvx2)) checkDecoder(text, expected, askingPlain<D::decodeAvx2>);
#endif

  // A buffer one byte short of the bound: nothing decoded, nothing written.
  if (bound != 0) {
    ExactBuffer small(bound - 1, kFills[0]);
    MERIDEL_FUZZ_CHECK(B::decode(text.data(), text.size(), small.bytes.get(), bound - 1) == 0);
    MERIDEL_FUZZ_CHECK(small.untouchedFrom(0, kFills[0]));
  }

  // The clean-group kernels: the leading run of four-alphabet-character groups.
  std::size_t groups = 0;
  while (4 * groups + 4 <= text.size()) {
    bool clean = true;
    for (std::size_t i = 4 * groups; i < 4 * groups + 4; ++i) {
      clean = clean && isAlphabet(static_cast<unsigned char>(text[i]));
    }
    if (!clean) break;
    ++groups;
  }
  const auto cleanBytes = R::referenceDecode(text.substr(0, 4 * groups));
  MERIDEL_FUZZ_CHECK(cleanBytes && cleanBytes->size() == 3 * groups);
  auto checkClean = [&](auto kernel) {
    ExactBuffer out(3 * (text.size() / 4), kFills[1]);
    const auto* src = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t g = kernel(src, text.size(), out.bytes.get());
    MERIDEL_FUZZ_CHECK(g == groups);
    MERIDEL_FUZZ_CHECK(g == 0 || std::memcmp(out.bytes.get(), cleanBytes->data(), 3 * g) == 0);
    MERIDEL_FUZZ_CHECK(out.untouchedFrom(3 * g, kFills[1]));
  };
  if (checks(D::Kernel::kPortable)) checkClean(D::decodeCleanGroupsPortable);
#if MERIDEL_BASE64_AVX2_KERNELS
  if (checks(D::Kernel::kAvx2)) checkClean(D::decodeCleanGroupsAvx2);
#endif
}

template <typename Encoder>
inline void checkEncoder(const std::vector<std::uint8_t>& bytes, const std::string& expected,
                         Encoder encoder) {
  ExactBuffer out(expected.size(), kFills[0]);
  const std::size_t n =
      encoder(bytes.data(), bytes.size(), reinterpret_cast<char*>(out.bytes.get()));
  MERIDEL_FUZZ_CHECK(n == expected.size());
  MERIDEL_FUZZ_CHECK(n == 0 || std::memcmp(out.bytes.get(), expected.data(), n) == 0);
}

inline void checkRoundTrip(const std::vector<std::uint8_t>& bytes, std::size_t lineLength) {
  const std::string expected = R::referenceEncode(bytes);
  const std::size_t length = B::encode(bytes.data(), bytes.size(), nullptr, 0);
  MERIDEL_FUZZ_CHECK(length == expected.size());
  MERIDEL_FUZZ_CHECK(length == D::encodedLength(bytes.size()));

  checkEncoder(bytes, expected, [length](const std::uint8_t* s, std::size_t len, char* out) {
    return B::encode(s, len, out, length);
  });
  checkEncoder(bytes, expected, [](const std::uint8_t* s, std::size_t len, char* out) {
    return D::encodeDispatched(s, len, out);
  });
  if (checks(D::Kernel::kPortable)) checkEncoder(bytes, expected, D::encodePortable);
#if MERIDEL_BASE64_AVX2_KERNELS
  if (checks(D::Kernel::kAvx2)) checkEncoder(bytes, expected, D::encodeAvx2);
#endif
  MERIDEL_FUZZ_CHECK(B::encodeToString(bytes) == expected);
  if (length != 0) {
    ExactBuffer small(length - 1, kFills[1]);
    MERIDEL_FUZZ_CHECK(B::encode(bytes.data(), bytes.size(),
                                 reinterpret_cast<char*>(small.bytes.get()), length - 1) == 0);
    MERIDEL_FUZZ_CHECK(small.untouchedFrom(0, kFills[1]));
  }

  // Decoding gives the bytes back, also with CR LF breaks every lineLength
  // characters (which the decoder skips).
  std::string broken;
  for (std::size_t i = 0; i < expected.size(); i += lineLength) {
    broken.append(expected, i, lineLength);
    broken += "\r\n";
  }
  const std::string* texts[] = {&expected, &broken};
  for (const std::string* text : texts) {
    const std::size_t bound = D::decodedBound(text->size());
    ExactBuffer out(bound, kFills[0]);
    const std::size_t n = B::decode(text->data(), text->size(), out.bytes.get(), bound);
    MERIDEL_FUZZ_CHECK(n == bytes.size());
    MERIDEL_FUZZ_CHECK(n == 0 || std::memcmp(out.bytes.get(), bytes.data(), n) == 0);
    const Expected back{bytes, bytes.size(), *text == expected};
    if (!text->empty()) checkDecoder(*text, back, askingPlain<D::decodeDispatched>);
    if (checks(D::Kernel::kPortable)) checkDecoder(*text, back, askingPlain<D::decodePortable>);
#if MERIDEL_BASE64_AVX2_KERNELS
    if (checks(D::Kernel::kAvx2)) checkDecoder(*text, back, askingPlain<D::decodeAvx2>);
#endif
  }
}

}  // namespace base64_detail

// The input is both a text to decode and a byte string to encode and decode
// back; its first byte also picks the line length of the broken-line variant.
inline void fuzzBase64(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  base64_detail::checkDecode(text);
  const std::vector<std::uint8_t> bytes(data, data + size);
  base64_detail::checkRoundTrip(bytes, size == 0 ? 76 : 1 + data[0] % 80);
  MERIDEL_FUZZ_CHECK(Base64::decode(nullptr, 0, nullptr, 0) == 0);
}

}  // namespace MeridelExtensionData::Fuzz
