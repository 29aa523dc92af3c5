#include "meridel/envelope/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "meridel/envelope/internal/Base64Kernels.h"
#include "tests/support/Base64Reference.h"

namespace {

using namespace MeridelExtensionData;
using Base64Reference::referenceDecode;
using Base64Reference::referenceEncode;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xA5;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The public functions with exactly the capacity they ask for, in the kernels'
// shape, so every path test also covers them.
size_t publicEncode(const uint8_t* src, size_t len, char* out) noexcept {
  return Base64::encode(src, len, out, Base64::encode(src, len, nullptr, 0));
}
size_t publicDecode(const char* src, size_t len, uint8_t* out) noexcept {
  return Base64::decode(src, len, out, Base64::decode(src, len, nullptr, 0));
}

using Base64::detail::Kernel;

// A path through the codec: the public functions as dispatched, or one
// kernel's entry points. While a path's test runs, the dispatch is forced to
// its kernel, so that decodeDispatched (which says whether a text is plain)
// takes the same path.
struct Path {
  const char* name;
  Kernel kernel;
  size_t (*encode)(const uint8_t*, size_t, char*) noexcept;
  size_t (*decode)(const char*, size_t, uint8_t*) noexcept;
};

void PrintTo(const Path& path, std::ostream* os) { *os << path.name; }

std::vector<Path> allPaths() {
  return {
    {"Public", Kernel::kAuto, publicEncode, publicDecode},
        {"Portable", Kernel::kPortable, Base64::detail::encodePortable,
         Base64::detail::decodePortable},
#if MERIDEL_BASE64_AVX2_KERNELS
        {"Avx2", Kernel::kAvx2, Base64::detail::encodeAvx2, Base64::detail::decodeAvx2},
#else
        {"Avx2", Kernel::kAvx2, nullptr, nullptr},
#endif
  };
}

class Base64Kernels : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    const Path& path = GetParam();
    if (path.encode == nullptr) GTEST_SKIP() << "the avx2 kernel is not in this build";
    if (!Base64::detail::forceKernel(path.kernel)) {
      GTEST_SKIP() << "this CPU cannot run the " << Base64::detail::kernelName(path.kernel)
                   << " kernel";
    }
  }
  void TearDown() override { Base64::detail::forceKernel(Kernel::kAuto); }

  // Input and output live in buffers of exactly the contracted size, so that
  // the sanitizer sees any read or write past them.
  std::string encode(const Bytes& bytes) const {
    const size_t length = Base64::encode(nullptr, bytes.size(), nullptr, 0);
    std::vector<char> out(length);
    const Bytes in = bytes;
    EXPECT_EQ(GetParam().encode(in.data(), in.size(), out.data()), length);
    return std::string(out.begin(), out.end());
  }

  // Decodes from an exactly sized copy of text into a buffer of exactly the
  // bound, prefilled so that writes past the result show.
  size_t decodeInto(const std::string& text, Bytes& out) const {
    const std::vector<char> in(text.begin(), text.end());
    out.assign(Base64::decode(nullptr, in.size(), nullptr, 0), kUntouched);
    const size_t n = GetParam().decode(in.data(), in.size(), out.data());
    EXPECT_LE(n, out.size());
    return n;
  }

  Bytes decode(const std::string& text) const {
    Bytes out;
    out.resize(decodeInto(text, out));
    return out;
  }

  // expected nullopt: decoding must fail, that is return 0.
  void expectDecode(const std::string& text, const std::optional<Bytes>& expected) const {
    Bytes out;
    const size_t n = decodeInto(text, out);
    if (!expected) {
      EXPECT_EQ(n, 0u);
      return;
    }
    ASSERT_EQ(n, expected->size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), *expected);
    for (size_t i = n; i < out.size(); ++i) ASSERT_EQ(out[i], kUntouched) << "written at " << i;
  }

  void expectDecodeMatchesReference(const std::string& text) const {
    expectDecode(text, referenceDecode(text));
  }

  // What the decoder that SetContent uses says about the text, beside what it
  // must say: plain exactly when the encoder writes this text.
  void expectPlainFlag(const std::string& text, const std::optional<Bytes>& bytes) const {
    if (text.empty()) return;  // decodeDispatched needs text
    const bool plain = bytes && referenceEncode(*bytes) == text;
    Bytes out(Base64::decode(nullptr, text.size(), nullptr, 0));
    bool said = !plain;
    Base64::detail::decodeDispatched(text.data(), text.size(), out.data(), &said);
    EXPECT_EQ(said, plain) << "plain";
  }
};

TEST_P(Base64Kernels, KnownVectorsBothWays) {
  struct Row {
    std::string bytes;
    std::string text;
  };
  const Row rows[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\x00\x00", 3), "AAAA"},
      {"\xff\xff\xff", "////"},
      {"\xfb\xef\xbe", "++++"},
      {std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97"
                   "\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf"
                   "\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf",
                   48),
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(encode(bytesOf(row.bytes)), row.text);
    EXPECT_EQ(decode(row.text), bytesOf(row.bytes));
  }
}

TEST_P(Base64Kernels, LenientDecodingRules) {
  struct Row {
    std::string text;
    std::optional<std::string> bytes;  // nullopt: decoding fails
  };
  const Row rows[] = {
      // A final group of one to three values is dropped.
      {"Zm9vYg", "foo"},
      {"Zm9vY", "foo"},
      {"Zm9vYmE", "foo"},
      {"Zm9v=", "foo"},
      {"=", ""},
      // CR and LF are ignored anywhere, also inside a group and among pads.
      {"Zm9v\r\nYmFy", "foobar"},
      {"Zm9vYmFy\r\n", "foobar"},
      {"\r\nZ\rm\n9\r\nv\n", "foo"},
      {"Zg=\r\n=", "f"},
      {"\r\n\r\n", ""},
      {"", ""},
      // Any other byte fails, also in a group that would have been dropped.
      {"Zm9v YmFy", std::nullopt},
      {"Zm9v\tYmFy", std::nullopt},
      {std::string("Zm9v\0YmFy", 9), std::nullopt},
      {"Zm9v\x80YmFy", std::nullopt},
      {"Zm9vYmF\xff", std::nullopt},
      {"Zm9vY ", std::nullopt},
      {"Zm9v-_", std::nullopt},
      {" Zm9v", std::nullopt},
      // A padded group ends decoding; what follows is never looked at.
      {"Zg==Zm9v", "f"},
      {"Zg==!", "f"},
      {std::string("Zg==\x80\x00", 6), "f"},
      {"Zm9=", "fo"},
      {"Zm9=YmFy", "fo"},
      {"Zm9v====Zg==", std::string("foo\0\0\0", 6)},
      // Pad count decides the byte count; bits under "=" are kept.
      {"Zh==", "f"},
      {"Z===", std::string("\x64\x00\x00", 3)},
      {"====", std::string("\0\0\0", 3)},
      {"Zm9w", "fop"},
      // An alphabet character after "=" resets the pad count.
      {"Zm=v", "\x66\x60\x2f"},
      {"Zm=vZg==", "\x66\x60\x2f\x66"},
      {"=Zm9", "\x01\x99\xbd"},
      {"Z=g=", "\x64\x08"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.text));
    std::optional<Bytes> expected;
    if (row.bytes) expected = bytesOf(*row.bytes);
    // Guards the table itself against a wrong expectation.
    ASSERT_EQ(referenceDecode(row.text), expected);
    expectDecode(row.text, expected);
  }
}

// Every byte value in place of one character, at the start, inside and at the
// edges of 32-character blocks and in the tail: catches a wrong class or
// offset for any byte in any lane.
TEST_P(Base64Kernels, EveryByteValueAtBlockEdges) {
  std::mt19937 rng(7);
  Bytes bytes(120);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  const std::string clean = referenceEncode(bytes);  // 160 characters
  for (const size_t pos : {0, 3, 5, 31, 32, 33, 63, 64, 100, 127, 128, 156, 159}) {
    for (int value = 0; value < 256; ++value) {
      SCOPED_TRACE(::testing::Message() << "byte " << value << " at " << pos);
      std::string text = clean;
      text[pos] = static_cast<char>(value);
      expectDecodeMatchesReference(text);
    }
  }
}

// Random text mixing alphabet characters with "=", CR, LF and invalid bytes.
TEST_P(Base64Kernels, MatchesReferenceOnNoisyText) {
  struct Mix {
    const char* name;
    uint32_t padPerMille;
    uint32_t lineBreakPerMille;
    uint32_t invalidPerMille;
  };
  const Mix mixes[] = {
      {"clean", 0, 0, 0},  {"rare", 3, 5, 2},     {"line breaks", 0, 60, 0},
      {"pads", 40, 10, 0}, {"heavy", 50, 80, 30},
  };
  const std::string invalid(" \t\v\f!\"#$%&'()*,-.:;<>?@[\\]^_`{|}~\x7f\x80\xc3\xff", 37);
  std::mt19937 rng(42);
  for (const Mix& mix : mixes) {
    for (int trial = 0; trial < 1500; ++trial) {
      const size_t len = rng() % 301;
      std::string text;
      for (size_t i = 0; i < len; ++i) {
        uint32_t roll = rng() % 1000;
        if (roll < mix.padPerMille) {
          text += '=';
        } else if ((roll -= mix.padPerMille) < mix.lineBreakPerMille) {
          text += (rng() & 1) ? '\r' : '\n';
        } else if ((roll -= mix.lineBreakPerMille) < mix.invalidPerMille) {
          text += invalid[rng() % invalid.size()];
        } else {
          text += Base64Reference::alphabet()[rng() % 64];
        }
      }
      SCOPED_TRACE(::testing::Message()
                   << mix.name << " trial " << trial << ": " << ::testing::PrintToString(text));
      expectDecodeMatchesReference(text);
      if (HasFailure()) return;  // one trace is enough
    }
  }
}

TEST_P(Base64Kernels, RandomBytesRoundTrip) {
  std::mt19937 rng(1);
  std::vector<size_t> lengths;
  // Every length up to 4096 bytes passes every block boundary of every
  // kernel with every remainder.
  for (size_t len = 0; len <= 4096; ++len) lengths.push_back(len);
  lengths.push_back(100000);
  for (const size_t len : lengths) {
    SCOPED_TRACE(::testing::Message() << len << " bytes");
    Bytes bytes(len);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    const std::string text = encode(bytes);
    ASSERT_EQ(text, referenceEncode(bytes));
    ASSERT_EQ(decode(text), bytes);
  }
}

// Text of every length from 0 to 4096 characters: whole groups, then a
// final group of one to three characters, which is dropped; at lengths that
// are a multiple of four also ending in "=" and "==". The clean prefix ends at
// every place of a block, so every way a kernel ends a text is taken.
TEST_P(Base64Kernels, DecodesTextOfEveryLength) {
  std::mt19937 rng(9);
  for (size_t len = 0; len <= 4096; ++len) {
    SCOPED_TRACE(::testing::Message() << len << " characters");
    Bytes bytes(3 * (len / 4) + 3);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    const std::string text = referenceEncode(bytes).substr(0, len);
    const Bytes whole(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(3 * (len / 4)));
    expectDecode(text, whole);
    expectPlainFlag(text, whole);
    if (len % 4 != 0 || len == 0) continue;
    for (const size_t cut : {1, 2}) {
      const Bytes padded(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
      expectDecode(referenceEncode(padded), padded);
      expectPlainFlag(referenceEncode(padded), padded);
    }
    if (HasFailure()) return;  // one trace is enough
  }
}

// Each departure from plain text at every place of a block: in a text as
// short as a small record's (blocks and an overlapping last block) and in one
// long enough for pairs of blocks, each ending with and without a padded
// group. CR and LF are inserted, "=" and bad bytes put in place of a
// character, and a padded group with unused bits set in place of a group.
TEST_P(Base64Kernels, DeparturesAtEveryPlaceOfABlock) {
  // Bad bytes next to each class of valid ones, and the extremes.
  const std::string bad("\0 -.:@[`{\x7f\x80\xff", 12);
  std::mt19937 rng(13);
  for (const size_t n : {57u, 56u, 225u, 224u}) {
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    const std::string clean = referenceEncode(bytes);
    std::vector<std::pair<std::string, std::string>> texts;
    for (size_t at = 0; at < clean.size(); ++at) {
      const std::string where = " at " + std::to_string(at);
      texts.push_back({"CR" + where, std::string(clean).insert(at, "\r")});
      texts.push_back({"LF" + where, std::string(clean).insert(at, "\n")});
      std::string text = clean;
      text[at] = '=';
      texts.push_back({"pad" + where, text});
      text[at] = bad[at % bad.size()];
      texts.push_back({"bad byte" + where, text});
      if (at % 4 == 0) {
        // "QR==" and "QUJ=" leave bits set that no byte takes.
        for (const char* group : {"QR==", "QUJ="}) {
          text = clean;
          text.replace(at, 4, group);
          texts.push_back({std::string(group) + where, text});
        }
      }
    }
    for (const auto& [name, text] : texts) {
      SCOPED_TRACE(::testing::Message() << name << " of " << clean.size() << " characters");
      const std::optional<Bytes> expected = referenceDecode(text);
      expectDecode(text, expected);
      expectPlainFlag(text, expected);
      if (HasFailure()) return;  // one trace is enough
    }
  }
}

// Text wrapped at 76 characters with CRLF, as mail and some exporters write
// it: line breaks land on group boundaries, inside SIMD blocks.
TEST_P(Base64Kernels, DecodesWrappedText) {
  std::mt19937 rng(3);
  for (const size_t len : {0u, 1u, 57u, 58u, 114u, 1000u, 4321u}) {
    for (const size_t width : {64u, 76u, 77u}) {
      SCOPED_TRACE(::testing::Message() << len << " bytes, width " << width);
      Bytes bytes(len);
      for (auto& b : bytes) b = static_cast<uint8_t>(rng());
      const std::string flat = referenceEncode(bytes);
      std::string wrapped;
      for (size_t i = 0; i < flat.size(); i += width) wrapped += flat.substr(i, width) + "\r\n";
      EXPECT_EQ(decode(wrapped), bytes);
    }
  }
}

// Megabytes of text take the encoder's streaming-store path, which first
// aligns the output when it can; text of a kilobyte, the path with aligned
// regular stores. Every output address modulo 32 must give the same text and
// bytes with nothing written outside them, and noise deep inside long clean
// runs must still be seen.
const Bytes& largeBytes() {
  static const Bytes bytes = [] {
    std::mt19937 rng(11);
    Bytes b(6 << 20);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  }();
  return bytes;
}

const std::string& largeText() {
  static const std::string text = referenceEncode(largeBytes());
  return text;
}

// The first address at or after p that is a multiple of 32.
template <typename T>
T* aligned32(T* p) {
  return p + (32 - reinterpret_cast<uintptr_t>(p) % 32) % 32;
}

TEST_P(Base64Kernels, LargeDataAtAnyOutputAlignment) {
  std::mt19937 rng(17);
  Bytes kilobyte(1000);
  for (auto& b : kilobyte) b = static_cast<uint8_t>(rng());
  const std::string kilobyteText = referenceEncode(kilobyte);
  struct Row {
    const Bytes& bytes;
    const std::string& text;
    std::vector<size_t> offsets;
  };
  std::vector<size_t> everyOffset(32);
  for (size_t i = 0; i < 32; ++i) everyOffset[i] = i;
  const Row rows[] = {
      {kilobyte, kilobyteText, everyOffset},
      {largeBytes(), largeText(), {0, 1, 4, 13, 16, 28, 31}},
  };
  constexpr size_t kSlack = 96;
  for (const Row& row : rows) {
    const size_t n = row.bytes.size();
    // Exactly sized input, so that a read outside it shows under the sanitizer.
    const Bytes in = row.bytes;
    const std::vector<char> textIn(row.text.begin(), row.text.end());
    std::vector<char> chars(row.text.size() + kSlack);
    Bytes out(n + kSlack);
    for (const size_t offset : row.offsets) {
      SCOPED_TRACE(::testing::Message() << n << " bytes at 32-byte boundary + " << offset);
      std::fill(chars.begin(), chars.end(), '#');
      char* const text = aligned32(chars.data()) + offset;
      ASSERT_EQ(GetParam().encode(in.data(), n, text), row.text.size());
      EXPECT_TRUE(std::equal(row.text.begin(), row.text.end(), text));
      EXPECT_TRUE(std::all_of(chars.data(), text, [](char c) { return c == '#'; }));
      EXPECT_EQ(text[row.text.size()], '#');

      std::fill(out.begin(), out.end(), kUntouched);
      uint8_t* const bytes = aligned32(out.data()) + offset;
      ASSERT_EQ(GetParam().decode(textIn.data(), textIn.size(), bytes), n);
      EXPECT_TRUE(std::equal(row.bytes.begin(), row.bytes.end(), bytes));
      EXPECT_TRUE(std::all_of(out.data(), bytes, [](uint8_t b) { return b == kUntouched; }));
      EXPECT_EQ(bytes[n], kUntouched);
    }
  }

  const Bytes& bytes = largeBytes();
  const std::string& text = largeText();
  const size_t n = bytes.size();
  const size_t middle = text.size() / 2 / 4 * 4;  // a group boundary
  Bytes out(n, kUntouched);
  std::string withBreak = text;
  withBreak.insert(middle + 2, "\r\n");
  EXPECT_EQ(GetParam().decode(withBreak.data(), withBreak.size(), out.data()), n);
  EXPECT_EQ(out, bytes);

  std::string withInvalid = text;
  withInvalid[middle + 5] = '*';
  EXPECT_EQ(GetParam().decode(withInvalid.data(), withInvalid.size(), out.data()), 0u);

  // One pad in the last place of a group: two bytes of it, then stop.
  std::string withPad = text;
  withPad[middle + 3] = '=';
  std::fill(out.begin(), out.end(), kUntouched);
  const size_t kept = middle / 4 * 3 + 2;
  ASSERT_EQ(GetParam().decode(withPad.data(), withPad.size(), out.data()), kept);
  EXPECT_TRUE(
      std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept), out.begin()));
  EXPECT_EQ(std::count(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end(), kUntouched),
            static_cast<std::ptrdiff_t>(n - kept));
}

// Large clean text switches to other stores after its first few thousand
// characters, once the output is aligned: damage at and around that switch,
// at several output alignments (which move it), and near the end must give
// exactly what the rules say, with nothing written outside the result.
TEST_P(Base64Kernels, LargeTextDamagedAroundTheSwitchToLargeStores) {
  const Bytes& bytes = largeBytes();
  const std::string& text = largeText();
  const size_t n = bytes.size();
  const size_t last = text.size();
  enum class Damage { kInvalid, kLineBreak, kPad };
  struct Row {
    const char* name;
    Damage damage;
  };
  const Row damages[] = {
      {"invalid byte", Damage::kInvalid},
      {"CR LF inserted", Damage::kLineBreak},
      {"pad at a group's end", Damage::kPad},
  };
  constexpr size_t kSlack = 32;
  Bytes out(n + 2 * kSlack);
  for (const size_t offset : {0u, 1u, 7u, 31u}) {
    for (const size_t group :
         {size_t{1}, size_t{1022}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{1040},
          size_t{1055}, size_t{1056}, size_t{1060}, last / 4 - 33, last / 4 - 32, last / 4 - 1}) {
      for (const Row& row : damages) {
        SCOPED_TRACE(::testing::Message()
                     << row.name << " in group " << group << ", output offset " << offset);
        std::string damaged = text;
        size_t expected = n;
        switch (row.damage) {
          case Damage::kInvalid:
            damaged[4 * group + 1] = '.';
            expected = 0;
            break;
          case Damage::kLineBreak:
            damaged.insert(4 * group + 1, "\r\n");
            break;
          case Damage::kPad:
            damaged[4 * group + 3] = '=';
            expected = 3 * group + 2;
            break;
        }
        std::fill(out.begin(), out.end(), kUntouched);
        uint8_t* const at = out.data() + kSlack + offset;
        ASSERT_EQ(GetParam().decode(damaged.data(), damaged.size(), at), expected);
        ASSERT_TRUE(
            std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(expected), at));
        const auto untouched = [](uint8_t b) { return b == kUntouched; };
        ASSERT_TRUE(std::all_of(
            out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kSlack + offset), untouched));
        // A failed decode may leave the bytes of earlier groups behind it.
        if (expected != 0) {
          ASSERT_TRUE(
              std::all_of(out.begin() + static_cast<std::ptrdiff_t>(kSlack + offset + expected),
                          out.end(), untouched));
        }
      }
    }
  }
}

// The decoders that SetContent and the checking read use say whether a text is
// plain: exactly what the encoder writes, so that no departure can apply. Each
// departure is placed at the start, in the middle and at the end of texts
// short enough for the portable tail and long enough for the wide kernels.
TEST(Base64, DecodersSayWhetherTheTextIsPlain) {
  using Decoder = size_t (*)(const char*, size_t, uint8_t*, bool*) noexcept;
  std::vector<std::pair<const char*, Decoder>> decoders = {
      {"portable", Base64::detail::decodePortable},
      {"dispatched", Base64::detail::decodeDispatched},
  };
#if MERIDEL_BASE64_AVX2_KERNELS
  if (Base64::detail::avx2Available()) decoders.push_back({"avx2", Base64::detail::decodeAvx2});
#endif
  std::mt19937 random(7);
  std::vector<std::string> texts = {"QUJD",   "QQ==",  "QUI=",  "QR==",   "QUJ=",     "QQ=A",
                                    "QQ===",  "Q===",  "QUJDQ", "QUJDQQ", "QQ==QQ==", "QQ==\n",
                                    "QU\rJD", "QUJD ", "QU-D",  "===="};
  for (size_t groups : {1, 2, 7, 8, 9, 19, 24, 25, 31, 33, 200}) {
    Bytes bytes(3 * groups);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    for (size_t cut = 0; cut < 3; ++cut) {
      const std::string plain = referenceEncode(Bytes(bytes.begin(), bytes.end() - cut));
      texts.push_back(plain);
      for (const char* departure : {"\n", "=", " ", "A", "QQ"}) {
        for (size_t at : {size_t{0}, plain.size() / 2, plain.size()}) {
          texts.push_back(std::string(plain).insert(at, departure));
        }
      }
    }
  }
  for (const std::string& text : texts) {
    const std::optional<Bytes> bytes = referenceDecode(text);
    const bool plain = bytes && referenceEncode(*bytes) == text;
    for (const auto& [name, decode] : decoders) {
      SCOPED_TRACE(std::string(name) + " on \"" + text.substr(0, 40) + "\"");
      Bytes out(Base64::decode(nullptr, text.size(), nullptr, 0) + 1);
      bool said = !plain;
      decode(text.data(), text.size(), out.data(), &said);
      EXPECT_EQ(said, plain);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Base64Kernels, ::testing::ValuesIn(allPaths()),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           return info.param.name;
                         });

// The hook that forces a kernel: refuses what the CPU or the build cannot
// run, says which kernel the dispatch uses, and gives the default back.
TEST(Base64, KernelHook) {
  using namespace Base64::detail;
  const Kernel widest = avx2Available() ? Kernel::kAvx2 : Kernel::kPortable;
  for (const Kernel kernel : {Kernel::kPortable, Kernel::kAvx2, Kernel::kAuto}) {
    SCOPED_TRACE(kernelName(kernel));
    Kernel named = Kernel::kAuto;
    ASSERT_TRUE(kernelFromName(kernelName(kernel), named));
    EXPECT_EQ(named, kernel);
    EXPECT_EQ(forceKernel(kernel), kernelAvailable(kernel));
    if (kernelAvailable(kernel)) {
      EXPECT_EQ(dispatchedKernel(), kernel == Kernel::kAuto ? widest : kernel);
    }
  }
  EXPECT_EQ(kernelAvailable(Kernel::kAvx2), avx2Available());
  Kernel named = Kernel::kPortable;
  EXPECT_FALSE(kernelFromName("AVX2", named));
  EXPECT_FALSE(kernelFromName(nullptr, named));
  EXPECT_EQ(named, Kernel::kPortable);
  // Refused: the choice stays as it was.
  if (!kernelAvailable(Kernel::kAvx2)) {
    ASSERT_TRUE(forceKernel(Kernel::kPortable));
    EXPECT_FALSE(forceKernel(Kernel::kAvx2));
    EXPECT_EQ(dispatchedKernel(), Kernel::kPortable);
  }
  forceKernel(Kernel::kAuto);
  EXPECT_EQ(dispatchedKernel(), widest);
}

TEST(Base64, EncodeLengthQueryAndCapacity) {
  const Bytes bytes = bytesOf("foobar!");
  struct Row {
    size_t len;
    size_t length;
  };
  for (const Row row : {Row{0, 0}, Row{1, 4}, Row{2, 4}, Row{3, 4}, Row{4, 8}, Row{7, 12}}) {
    SCOPED_TRACE(row.len);
    EXPECT_EQ(Base64::encode(bytes.data(), row.len, nullptr, 0), row.length);
    EXPECT_EQ(Base64::encode(bytes.data(), row.len, nullptr, 1000), row.length);
    if (row.length == 0) continue;
    std::vector<char> out(row.length + 1, '#');
    EXPECT_EQ(Base64::encode(bytes.data(), row.len, out.data(), row.length - 1), 0u);
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string(row.length + 1, '#'));
    EXPECT_EQ(Base64::encode(bytes.data(), row.len, out.data(), row.length + 1), row.length);
    EXPECT_EQ(out[row.length], '#');
  }
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(Base64::encode(nullptr, 0, out, sizeof out), 0u);
  EXPECT_EQ(out[0], '#');
}

TEST(Base64, EncodeLengthAtTheLimitOfSizeT) {
  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  const size_t largest = kMax / 4 * 3;  // kMax / 4 full groups
  EXPECT_EQ(Base64::encode(nullptr, largest, nullptr, 0), kMax / 4 * 4);
  EXPECT_EQ(Base64::encode(nullptr, largest + 1, nullptr, 0), 0u);
  EXPECT_EQ(Base64::encode(nullptr, kMax, nullptr, 0), 0u);
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(Base64::encode(reinterpret_cast<const uint8_t*>("x"), kMax, out, sizeof out), 0u);
  EXPECT_EQ(out[0], '#');
}

TEST(Base64, EncodeNoLineBreaksInLongText) {
  const Bytes bytes(57, 0xfe);
  EXPECT_EQ(Base64::encodeToString(bytes).size(), 76u);
  const std::string longText = Base64::encodeToString(Bytes(10000, 0x0d));
  EXPECT_EQ(longText.size(), 13336u);
  EXPECT_EQ(longText.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, EncodeToStringMatchesReference) {
  std::mt19937 rng(5);
  for (const size_t len : {0u, 1u, 2u, 3u, 23u, 24u, 25u, 100u, 1000u}) {
    SCOPED_TRACE(len);
    Bytes bytes(len);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(Base64::encodeToString(bytes), referenceEncode(bytes));
  }
}

TEST(Base64, DecodeBoundQueryAndCapacity) {
  struct Row {
    size_t len;
    size_t bound;
  };
  for (const Row row :
       {Row{0, 0}, Row{1, 3}, Row{3, 3}, Row{4, 3}, Row{5, 6}, Row{6, 6}, Row{8, 6}, Row{9, 9}}) {
    SCOPED_TRACE(row.len);
    EXPECT_EQ(Base64::decode("", row.len, nullptr, 0), row.bound);
  }
  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  EXPECT_EQ(Base64::decode(nullptr, kMax, nullptr, 0), (kMax / 4 + 1) * 3);

  // Below the bound nothing is decoded, even if the bytes would fit.
  const std::string text = "Zm9vYg";
  Bytes out(8, kUntouched);
  EXPECT_EQ(Base64::decode(text.data(), text.size(), out.data(), 5), 0u);
  EXPECT_EQ(out, Bytes(8, kUntouched));
  EXPECT_EQ(Base64::decode(text.data(), text.size(), out.data(), 6), 3u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{'f', 'o', 'o', kUntouched}));
  EXPECT_EQ(Base64::decode(nullptr, 0, out.data(), 0), 0u);
}

}  // namespace
