#include "meridel/envelope/Serialization.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "meridel/envelope/internal/HeaderName.h"
#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

namespace {

// The payload room GetContent reserves beyond the header.
constexpr std::size_t kTypicalPayloadBytes = 64;

// The stack storage that GetContent and SetContent give their stream: the
// content of a small record fits (a notification record with a few dozen
// fields too), so its stream allocates nothing. Larger content moves to the
// heap as it grows.
constexpr std::size_t kLocalStreamBytes = 4096;

bool startsNameAt(std::string_view text, std::size_t at) {
  return at == 0 || text[at - 1] == '<' || text[at - 1] == ',' || text[at - 1] == ' ' ||
         text[at - 1] == '(' || text[at - 1] == '*' || text[at - 1] == '&';
}

}  // namespace

std::string typeNameToHeaderName(std::string_view typeName) {
  static constexpr std::string_view kKeywords[] = {"class ", "struct ", "union ", "enum "};
  std::string name;
  name.reserve(typeName.size());
  std::size_t i = 0;
  while (i < typeName.size()) {
    bool skipped = false;
    if (startsNameAt(typeName, i)) {
      for (std::string_view keyword : kKeywords) {
        if (typeName.compare(i, keyword.size(), keyword) == 0) {
          i += keyword.size();
          skipped = true;
          break;
        }
      }
    }
    if (!skipped) name.push_back(typeName[i++]);
  }
  return name;
}

std::string typeHeaderName(const std::type_info& type) {
#if defined(__GNUG__)
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  // -1: the demangler ran out of memory; a mangled name would be a wrong
  // header name, so fail as an allocation.
  if (status == -1) throw std::bad_alloc();
  return typeNameToHeaderName(status == 0 && demangled != nullptr ? demangled.get() : type.name());
#else
  return typeNameToHeaderName(type.name());
#endif
}

Serialization::Serialization() : contentVersion(0) {}
Serialization::Serialization(const Serialization& other) : contentVersion(other.contentVersion) {}
Serialization& Serialization::operator=(const Serialization& other) {
  contentVersion = other.contentVersion;
  return *this;
}
Serialization::~Serialization() = default;

std::string Serialization::GetContent() const {
  // Declared before the stream, so that it outlives it.
  std::uint8_t local[kLocalStreamBytes];
  DataStream stream(local, sizeof local);
  IOStream& io = stream.ioStream;
  const std::type_info& type = typeid(*this);
  std::string derivedName;
  std::string_view name = libraryHeaderName(type);
  if (name.empty()) {
    derivedName = typeHeaderName(type);
    name = derivedName;
  }
  // One allocation for the header and a small record's payload; a record
  // that knows a larger payload reserves it in serialize.
  io.reserve(2 * 4 + name.size() + kTypicalPayloadBytes);
  writeU32(io, static_cast<std::uint32_t>(name.size()));
  io.write(name.data(), name.size());
  writeI32(io, static_cast<std::int32_t>(version()));
  // serialize does not change the record, although it is not a const member.
  const_cast<Serialization*>(this)->serialize(stream);
  return stream.toBase64();
}

void Serialization::SetContent(std::string content) {
  std::uint8_t local[kLocalStreamBytes];
  DataStream stream(local, sizeof local);
  IOStream& io = stream.ioStream;
  io.fromBase64(content);
  const std::int32_t versionBefore = contentVersion;
  NullReporter silent;
  readRecordHeader(io, contentVersion, silent);
  try {
    deserialize(stream);
  } catch (...) {
    contentVersion = versionBefore;
    throw;
  }
}

}  // namespace MeridelExtensionData
