// The header name of a record's class: fixed names for the library's own
// classes, and a name from the run-time type for classes derived elsewhere,
// with the keywords that some compilers put in type names removed.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "meridel/MeridelExtensionData.h"
#include "meridel/envelope/internal/HeaderName.h"

namespace headername_test {

class NamedRecord : public MeridelExtensionData::MdlSheetMetalExtensionData {};

namespace inner {
struct NestedRecord : MeridelExtensionData::MdlNodeIdExtensionData {};
}  // namespace inner

}  // namespace headername_test

namespace {

using namespace MeridelExtensionData;

struct Row {
  const char* typeName;
  const char* headerName;
};

TEST(HeaderName, TypeNamesLoseTheirKeywordsWhereverANameBegins) {
  const Row rows[] = {
      // As MSVC writes them.
      {"class MeridelExtensionData::MdlNodeIdExtensionData",
       "MeridelExtensionData::MdlNodeIdExtensionData"},
      {"struct ns::A", "ns::A"},
      {"class ns::Outer::Inner", "ns::Outer::Inner"},
      {"class ns::Outer<class ns::A,struct B>", "ns::Outer<ns::A,B>"},
      {"class A<class B<struct C>,class D *>", "A<B<C>,D *>"},
      {"class `anonymous namespace'::A", "`anonymous namespace'::A"},
      {"union U", "U"},
      {"enum E", "E"},
      {"class A<enum E,union U>", "A<E,U>"},
      // Keywords only as whole words at the start of a name.
      {"class ns::classic", "ns::classic"},
      {"ns::subclass", "ns::subclass"},
      {"class ns::struct_like", "ns::struct_like"},
      {"class ns::myclass ", "ns::myclass "},
      // As GCC and Clang demangle them: unchanged.
      {"ns::A<int, ns::B>", "ns::A<int, ns::B>"},
      {"(anonymous namespace)::A", "(anonymous namespace)::A"},
      {"ns::v1::B", "ns::v1::B"},
      {"", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(typeNameToHeaderName(row.typeName), row.headerName) << row.typeName;
  }
}

TEST(HeaderName, LibraryClassesHaveFixedNamesAndOthersNone) {
  EXPECT_EQ(libraryHeaderName(typeid(MdlNodeIdExtensionData)),
            "MeridelExtensionData::MdlNodeIdExtensionData");
  EXPECT_EQ(libraryHeaderName(typeid(MdlSheetMetalExtensionData)),
            "MeridelExtensionData::MdlSheetMetalExtensionData");
  EXPECT_EQ(libraryHeaderName(typeid(MdlSelvaneExtensionData)),
            "MeridelExtensionData::MdlSelvaneExtensionData");
  EXPECT_EQ(libraryHeaderName(typeid(MdlNfyNotificationExtensionData)),
            "MeridelExtensionData::MdlNfyNotificationExtensionData");
  EXPECT_TRUE(libraryHeaderName(typeid(headername_test::NamedRecord)).empty());
  EXPECT_TRUE(libraryHeaderName(typeid(Serialization)).empty());
}

TEST(HeaderName, DerivedClassesAreNamedFromTheirRunTimeType) {
  EXPECT_EQ(typeHeaderName(typeid(headername_test::NamedRecord)), "headername_test::NamedRecord");
  EXPECT_EQ(typeHeaderName(typeid(headername_test::inner::NestedRecord)),
            "headername_test::inner::NestedRecord");
  // Through the base, the most-derived class names the content.
  const headername_test::inner::NestedRecord nested;
  const Serialization& base = nested;
  IOStream stream;
  stream.fromBase64(base.GetContent());
  const std::string expected = "headername_test::inner::NestedRecord";
  ASSERT_GE(stream.size(), 4 + expected.size());
  EXPECT_EQ(stream.data()[0], expected.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()) + 4, expected.size()),
            expected);
}

}  // namespace
