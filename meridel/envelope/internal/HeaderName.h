// Internal (not installed): how Serialization names a record's class in the
// record header.
//
// The header name of an object whose most-derived class has the run-time type
// `type` is libraryHeaderName(type) when that is not empty, else
// typeHeaderName(type). Nothing is cached: no state outlives a call, so a
// class whose type information has been unloaded (a plugin) is never looked
// at again.
//
// libraryHeaderName is declared here and defined by the records layer: the
// fixed name of the library's record class whose type is `type` (a static
// text), or empty for any other class. It allocates nothing.
//
// typeHeaderName works the name out from the run-time type on each call
// (demangled where the compiler's names are mangled). May throw
// std::bad_alloc.
//
// typeNameToHeaderName turns a compiler's type name into a header name: it
// removes the keywords "class ", "struct ", "union " and "enum " wherever they
// begin a name, as some compilers write them, also in template arguments
// ("class ns::A<struct ns::B,class C>" gives "ns::A<ns::B,C>"). A GCC or
// Clang demangled name has none and comes back as it is.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace MeridelExtensionData {

std::string_view libraryHeaderName(const std::type_info& type) noexcept;

std::string typeHeaderName(const std::type_info& type);

std::string typeNameToHeaderName(std::string_view typeName);

}  // namespace MeridelExtensionData
