#include "meridel/envelope/Serialization.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

namespace {

// The header name of a class, from its run-time type: demangled, with no
// leading "class " or "struct " as some compilers give.
std::string qualifiedName(const std::type_info& type) {
  std::string name;
#if defined(__GNUG__)
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  // -1: the demangler ran out of memory. Caching the mangled name would give
  // the class a wrong header name for good; fail as an allocation instead.
  if (status == -1) throw std::bad_alloc();
  name = status == 0 && demangled != nullptr ? demangled.get() : type.name();
#else
  name = type.name();
#endif
  for (std::string_view keyword : {"class ", "struct "}) {
    if (name.compare(0, keyword.size(), keyword) == 0) {
      name.erase(0, keyword.size());
      break;
    }
  }
  return name;
}

// Header names, computed once per class. A lock-free push-only list: readers
// walk it without locks; two threads naming a new class at once may both push a
// node, which is harmless. Freed when the library is unloaded.
struct NameNode {
  const std::type_info* type;
  std::string name;
  NameNode* next;
};

class HeaderNameCache {
 public:
  ~HeaderNameCache() {
    NameNode* n = head_.load(std::memory_order_acquire);
    while (n != nullptr) {
      NameNode* next = n->next;
      delete n;
      n = next;
    }
  }

  const std::string& nameOf(const std::type_info& type) {
    NameNode* first = head_.load(std::memory_order_acquire);
    // Type objects of one class are usually one object; compare addresses
    // first, names only when that finds nothing.
    for (NameNode* n = first; n != nullptr; n = n->next) {
      if (n->type == &type) return n->name;
    }
    for (NameNode* n = first; n != nullptr; n = n->next) {
      if (*n->type == type) return n->name;
    }
    auto* node = new NameNode{&type, qualifiedName(type), first};
    while (!head_.compare_exchange_weak(node->next, node, std::memory_order_release,
                                        std::memory_order_acquire)) {
    }
    return node->name;
  }

 private:
  std::atomic<NameNode*> head_{nullptr};
};

HeaderNameCache& headerNames() {
  static HeaderNameCache cache;
  return cache;
}

// The payload room GetContent reserves beyond the header.
constexpr std::size_t kTypicalPayloadBytes = 64;

// The stack storage that GetContent and SetContent lend their stream: the
// content of a small record fits (a notification record with a few dozen
// fields too), so its stream allocates nothing (an allocation and its free
// cost about as much as the rest of a node-id record's stream work). Larger
// content moves to the heap as it grows.
constexpr std::size_t kLocalStreamBytes = 4096;

}  // namespace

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
  DataStream stream;
  IOStream& io = stream.ioStream;
  io.lend(local, sizeof local);
  const std::string& name = headerNames().nameOf(typeid(*this));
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
  DataStream stream;
  IOStream& io = stream.ioStream;
  io.lend(local, sizeof local);
  io.fromBase64(content);
  NullReporter silent;
  readRecordHeader(io, contentVersion, silent);
  deserialize(stream);
}

}  // namespace MeridelExtensionData
