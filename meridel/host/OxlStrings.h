// Stand-in for the host framework's text types, OXL::UTF8String and
// OXL::UTF16String.
//
// The extension-data library only calls the operations it needs of these types
// (construction from C texts, copy, Value(), ==, +=, and UTF-16 to UTF-8
// conversion). A real host links its own implementation in place of this one;
// everything beyond those operations here serves tests and tools.
//
// UTF8String keeps its text as bytes: those up to (not including) the first NUL
// of the C text it was built from, or all given bytes. UTF16String keeps 16-bit
// code units.
#pragma once

#include "meridel/host/HostExport.h"

#include <cstddef>
#include <string>

namespace OXL {

class UTF16String;

class MERIDEL_OXL_API UTF8String {
 public:
  UTF8String();
  // Copies a NUL-terminated UTF-8 text; a null pointer gives the empty text.
  UTF8String(const char* text);  // NOLINT(google-explicit-constructor): host API
  // Extra for tests and tools: exactly `length` bytes, NUL bytes included (a
  // host text may hold them; Value() then ends at the first). A null pointer
  // gives the empty text.
  UTF8String(const char* bytes, std::size_t length);
  UTF8String(const UTF8String& other);
  // The UTF-8 form of a UTF-16 text: a surrogate pair becomes one code point,
  // an unpaired surrogate becomes U+FFFD.
  explicit UTF8String(const UTF16String& text);
  UTF8String& operator=(const UTF8String& other);
  virtual ~UTF8String();

  // The NUL-terminated bytes; valid while the string lives unchanged.
  const char* Value() const;
  bool operator==(const UTF8String& other) const;
  bool operator!=(const UTF8String& other) const { return !(*this == other); }
  UTF8String& operator+=(const UTF8String& other);

  // Byte length of the text (not counting the terminator).
  std::size_t Length() const;

 private:
  std::string bytes_;
};

class MERIDEL_OXL_API UTF16String {
 public:
  UTF16String();
  // Copies a NUL-terminated text of UTF-16 code units held one per wchar_t.
  // An element above 0xFFFF that is a code point becomes its surrogate pair;
  // one that is no code point becomes U+FFFD. A null pointer gives the empty text.
  explicit UTF16String(const wchar_t* text);
  UTF16String(const UTF16String& other);
  UTF16String& operator=(const UTF16String& other);
  virtual ~UTF16String();

  const std::u16string& Units() const;

 private:
  std::u16string units_;
};

}  // namespace OXL
