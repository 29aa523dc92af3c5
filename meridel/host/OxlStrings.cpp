/*
 * Holds text as UTF-8 bytes or as 16-bit units, and converts wide C text to units and units to
 * bytes. Units are stored without a check of their pairing; surrogates are joined or replaced only
 * when bytes are made from them. Comparing and appending work on the raw bytes, so two spellings
 * of the same accented letter stay different.
 */
#include "meridel/host/OxlStrings.h"

#include <cstdint>
#include <cstring>

namespace OXL {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The caller passes a code point of at most 0x10FFFF that is no surrogate. Each trailing byte
// carries six bits and the lead byte the rest: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

UTF8String::UTF8String() = default;
UTF8String::UTF8String(const char* text) : bytes_(text != nullptr ? text : "") {}
UTF8String::UTF8String(const char* bytes, std::size_t length)
    : bytes_(bytes != nullptr ? std::string(bytes, length) : std::string()) {}
UTF8String::UTF8String(const UTF8String& other) = default;
UTF8String& UTF8String::operator=(const UTF8String& other) = default;
UTF8String::~UTF8String() = default;

UTF8String::UTF8String(const UTF16String& text) {
  const std::u16string& units = text.Units();
  // A lower bound, exact for ASCII; other text grows past it.
  bytes_.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // The bound test guards the look ahead: a high surrogate in last place falls to the
    // replacement branch.
    if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      appendUtf8(bytes_, cp);
      // Skips the low half, which would otherwise be read again as unpaired.
      ++i;
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      appendUtf8(bytes_, kReplacement);
    } else {
      appendUtf8(bytes_, u);
    }
  }
}

const char* UTF8String::Value() const { return bytes_.c_str(); }
bool UTF8String::operator==(const UTF8String& other) const { return bytes_ == other.bytes_; }
UTF8String& UTF8String::operator+=(const UTF8String& other) {
  bytes_ += other.bytes_;
  return *this;
}
std::size_t UTF8String::Length() const { return bytes_.size(); }

UTF16String::UTF16String() = default;
UTF16String::UTF16String(const UTF16String& other) = default;
UTF16String& UTF16String::operator=(const UTF16String& other) = default;
UTF16String::~UTF16String() = default;

UTF16String::UTF16String(const wchar_t* text) {
  if (text == nullptr) return;
  for (const wchar_t* p = text; *p != 0; ++p) {
    // wchar_t may be signed and 32 bits wide: look at the value as unsigned.
    const auto v = static_cast<std::uint32_t>(*p);
    // Surrogate values pass here unchanged, so text already in UTF-16 keeps its pairs.
    if (v <= 0xFFFF) {
      units_.push_back(static_cast<char16_t>(v));
    } else if (v <= 0x10FFFF) {
      // 0x1F600 leaves 0xF600: the upper bits 0x3D give D83D, the lower ten, 0x200, give DE00.
      const std::uint32_t s = v - 0x10000;
      units_.push_back(static_cast<char16_t>(0xD800 + (s >> 10)));
      units_.push_back(static_cast<char16_t>(0xDC00 + (s & 0x3FF)));
    } else {
      units_.push_back(static_cast<char16_t>(kReplacement));
    }
  }
}

const std::u16string& UTF16String::Units() const { return units_; }

}  // namespace OXL
