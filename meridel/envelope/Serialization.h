// Serialization: the abstract base of every record, and the one format all
// records share.
//
// A content string is the Base64 text (standard alphabet, "=" padding, one
// line) of a record header followed by the record's payload:
//
//   offset  size  field         encoding
//   0       4     name length n u32
//   4       n     header name   n bytes of ASCII, no terminator
//   4 + n   4     version       i32, the value of version() (0 for every record)
//   8 + n   rest  payload       the record's own encoding
//
// The header name is the fully qualified name of the object's most-derived
// class, namespaces joined by "::" (for example
// "MeridelExtensionData::MdlSheetMetalExtensionData"); a class derived outside
// the library writes its own name in the same form. The library's four record
// classes have fixed names; any other class is named from its run-time type
// (typeid, demangled) on each call. Nothing is cached, so GetContent works
// from static destructors and after a plugin that wrote records is unloaded.
//
// REQUIRES: a class derived outside the library is compiled with RTTI (no
// -fno-rtti or /GR-). Code that only uses the library's own classes needs
// none. With GCC and Clang, code compiled without RTTI that constructs a
// class derived directly from Serialization does not compile: the call to
// Serialization() is an error that says why. A class derived from one of the
// library's record classes is not caught, nor is anything under MSVC. The
// names of classes in anonymous namespaces, local classes, templates and
// inline namespaces differ between compilers; derive from named, non-template
// classes.
//
// Reading never fails and reports nothing. The header name is skipped
// unchecked, and the version is stored in contentVersion for information only.
// Empty or invalid Base64 reads as an empty stream; content shorter than its
// header, a name length larger than the data, and bytes left after the payload
// are all taken as they come, and deserialize runs on whatever is left. Only
// std::bad_alloc ever leaves GetContent or SetContent.
//
// A derived class implements serialize and deserialize (privately, if it
// likes); they read and write at the stream's cursor through
// DataStream::ioStream and the typed operations of DataStream.
#pragma once

#include <cstdint>
#include <string>

#include "meridel/Export.h"
#include "meridel/stream/DataStream.h"

// Marks Serialization() in code compiled without RTTI. Outside the library
// only a derived class's constructor calls it: the library's classes call it
// from their constructors inside the library, and their implicit copies call
// the copy constructor, which stays unmarked. So code that merely uses the
// library's classes is untouched. The attribute changes no type, name or
// layout, only the diagnostic.
#if defined(__GNUC__) && !defined(__GXX_RTTI) && defined(__has_attribute)
#if __has_attribute(error)
#define MERIDEL_DERIVING_NEEDS_RTTI                                           \
  __attribute__((                                                             \
      error("a class derived from MeridelExtensionData::Serialization needs " \
            "RTTI: GetContent names it from typeid; compile it without "      \
            "-fno-rtti")))
#endif
#endif
#ifndef MERIDEL_DERIVING_NEEDS_RTTI
#define MERIDEL_DERIVING_NEEDS_RTTI
#endif

namespace MeridelExtensionData {

// The version every record class of this library writes into its header.
inline constexpr std::int32_t kRecordFormatVersion = 0;

class MERIDEL_API Serialization {
 public:
  MERIDEL_DERIVING_NEEDS_RTTI Serialization();
  Serialization(const Serialization& other);
  Serialization& operator=(const Serialization& other);
  virtual ~Serialization();

  // The content string of the record. Does not change the record.
  std::string GetContent() const;
  // Fills the record from a content string.
  void SetContent(std::string content);

  // The header version of the content last loaded by SetContent; 0 until one
  // supplied it. Nothing depends on it, and GetContent never writes it.
  std::int32_t contentVersion;

 protected:
  // Writes the payload at the stream's cursor. Must not change the record.
  virtual void serialize(DataStream& stream) = 0;
  // Reads the payload from the stream's cursor into the record.
  virtual void deserialize(DataStream& stream) = 0;
  // The format version written into the header.
  virtual int version() const = 0;
};

}  // namespace MeridelExtensionData

#undef MERIDEL_DERIVING_NEEDS_RTTI
