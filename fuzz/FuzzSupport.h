// Shared helpers of the fuzz drivers: a failure hook, a byte reader over the
// fuzz input and small encoding helpers.
//
// Every driver is a plain function over (data, size) so that the libFuzzer
// entry points in this folder and the regression replay test under
// tests/reliability/ run exactly the same checks. A failed check calls
// failureHandler: libFuzzer builds abort (the input becomes an artifact); the
// replay test reports a test failure instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace MeridelExtensionData::Fuzz {

using FailureHandler = void (*)(const char* check, const char* file, int line);

inline void abortOnFailure(const char* check, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, check);
  std::abort();
}

inline FailureHandler failureHandler = abortOnFailure;

#define MERIDEL_FUZZ_CHECK(condition)                                               \
  do {                                                                              \
    if (!(condition))                                                               \
      ::MeridelExtensionData::Fuzz::failureHandler(#condition, __FILE__, __LINE__); \
  } while (false)

// Consumes the fuzz input front to back; past the end every value reads as 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  std::size_t remaining() const { return size_ - pos_; }

  std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return v;
  }
  std::uint64_t u64() {
    const std::uint64_t low = u32();
    return low | (static_cast<std::uint64_t>(u32()) << 32);
  }
  // Up to n bytes (fewer at the end of the input).
  std::vector<std::uint8_t> bytes(std::size_t n) {
    const std::size_t k = n < remaining() ? n : remaining();
    std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + k);
    pos_ += k;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The record header a class with header name `name` writes: u32 length, the
// name, i32 version 0.
inline std::vector<std::uint8_t> recordHeader(const std::string& name) {
  // Sized once and filled by index: growing it byte by byte trips a false
  // buffer-overflow warning in g++ 12 at -O3.
  const auto n = static_cast<std::uint32_t>(name.size());
  std::vector<std::uint8_t> out(8 + name.size(), 0);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(n >> (8 * i));
  for (std::size_t i = 0; i < name.size(); ++i) out[4 + i] = static_cast<std::uint8_t>(name[i]);
  return out;
}

}  // namespace MeridelExtensionData::Fuzz
