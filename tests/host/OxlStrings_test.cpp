// The host stand-ins the library relies on: UTF-16 to UTF-8 conversion, number
// texts, ExtensionDataContent copies, the QelGUID word mapping and the
// QelWString allocator's hints.
#include "meridel/host/OxlStrings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "meridel/host/ExtensionDataContent.h"
#include "meridel/host/OxlUtil.h"
#include "meridel/host/QelGUID.h"
#include "meridel/host/QelWString.h"
#include "meridel/stream/DataStream.h"
#include "meridel/stream/internal/GuidWords.h"
#include "tests/support/ContentBytes.h"

namespace {

using MeridelTest::Bytes;
using MeridelTest::hex;

// Taking the bytes by Length() keeps a NUL inside the text visible in the result. Expected strings
// need the same form, two upper-case digits per byte with one blank between, as in "C3 A9" for
// U+00E9.
std::string bytesOf(const OXL::UTF8String& s) {
  return hex(Bytes(s.Value(), s.Value() + s.Length()));
}

// A NUL-terminated wchar_t text of the given element values.
std::vector<wchar_t> wide(const std::vector<std::uint32_t>& values) {
  // The cast cuts a value to the width of wchar_t: with 16 bits, 0x1F600 becomes 0xF600 and
  // 0x10000 becomes 0, which ends the text at once. Tests with values above 0xFFFF therefore look
  // at sizeof(wchar_t) first. Keep the result in a variable while its data() is in use.
  std::vector<wchar_t> text;
  for (std::uint32_t v : values) text.push_back(static_cast<wchar_t>(v));
  text.push_back(0);
  return text;
}

std::string unitsOf(const OXL::UTF16String& s) {
  std::string out;
  char four[8];
  for (char16_t u : s.Units()) {
    std::snprintf(four, sizeof four, "%04X", static_cast<unsigned>(u));
    if (!out.empty()) out += ' ';
    out += four;
  }
  return out;
}

// ---------------------------------------------------------------------------
// UTF-16 to UTF-8

TEST(OxlUtf8String, FromUtf16) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> units;
    std::string utf8;
  };
  // For the pair D83D DE00, 0x3D shifted left by 10 gives 0xF400; adding 0x200 and 0x10000 makes
  // U+1F600, which is F0 9F 98 80. A surrogate without its partner becomes U+FFFD, EF BF BD, and
  // the unit after it must not be swallowed: in D800 D800 DC00 the first is replaced and the
  // second still forms a pair.
  const std::vector<Row> rows = {
      {"empty", {}, ""},
      {"ASCII", {0x01, 0x41, 0x62, 0x7F}, "01 41 62 7F"},
      {"two bytes, lowest", {0x80}, "C2 80"},
      {"two bytes", {0xE9}, "C3 A9"},
      {"two bytes, highest", {0x7FF}, "DF BF"},
      {"three bytes, lowest", {0x800}, "E0 A0 80"},
      {"three bytes", {0x20AC}, "E2 82 AC"},
      {"three bytes, below the surrogates", {0xD7FF}, "ED 9F BF"},
      {"three bytes, above the surrogates", {0xE000}, "EE 80 80"},
      {"three bytes, highest", {0xFFFF}, "EF BF BF"},
      {"pair, lowest", {0xD800, 0xDC00}, "F0 90 80 80"},
      {"pair", {0xD83D, 0xDE00}, "F0 9F 98 80"},
      {"pair, highest", {0xDBFF, 0xDFFF}, "F4 8F BF BF"},
      {"pair between ASCII", {0x41, 0xD83D, 0xDE00, 0x42}, "41 F0 9F 98 80 42"},
      {"lone high at the end", {0x41, 0xD800}, "41 EF BF BD"},
      {"lone high before ASCII", {0xD800, 0x41}, "EF BF BD 41"},
      {"lone low", {0xDC00}, "EF BF BD"},
      {"lone low, highest", {0xDFFF, 0x41}, "EF BF BD 41"},
      {"low before high", {0xDC00, 0xD800}, "EF BF BD EF BF BD"},
      {"two highs, then a low", {0xD800, 0xD800, 0xDC00}, "EF BF BD F0 90 80 80"},
      {"high before a three-byte unit", {0xDBFF, 0xE000}, "EF BF BD EE 80 80"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<wchar_t> text = wide(row.units);
    const OXL::UTF16String utf16(text.data());
    // The unit count must match the row even for lone surrogates, which shows that the first step
    // keeps them and that the replacement happens in the step to UTF-8.
    EXPECT_EQ(utf16.Units().size(), row.units.size());
    EXPECT_EQ(bytesOf(OXL::UTF8String(utf16)), row.utf8);
  }
}

TEST(OxlUtf16String, FromWideElements) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> elements;
    std::string units;
  };
  // Splitting 0x1F600 takes off 0x10000, leaving 0xF600: its upper ten bits 0x3D give D83D and its
  // lower ten bits 0x200 give DE00. Elements above 0x10FFFF become a single FFFD. Where wchar_t is
  // a signed 32-bit type, 0xFFFFFFFF arrives as -1, so a signed comparison with the upper limit
  // would let it through.
  const std::vector<Row> rows = {
      {"empty", {}, ""},
      {"16-bit units as they are", {0x41, 0xFFFF, 0xD800, 0xDC00}, "0041 FFFF D800 DC00"},
      {"above 0xFFFF, lowest", {0x10000}, "D800 DC00"},
      {"above 0xFFFF", {0x1F600, 0x41}, "D83D DE00 0041"},
      {"above 0xFFFF, highest code point", {0x10FFFF}, "DBFF DFFF"},
      {"no code point", {0x110000, 0x42}, "FFFD 0042"},
      {"all bits set", {0xFFFFFFFF}, "FFFD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only the first element is looked at, so a new row must put its value above 0xFFFF first, or
    // a 16-bit wchar_t would run it with cut values.
    if (sizeof(wchar_t) < 4 && !row.elements.empty() && row.elements[0] > 0xFFFF) continue;
    const std::vector<wchar_t> text = wide(row.elements);
    EXPECT_EQ(unitsOf(OXL::UTF16String(text.data())), row.units);
  }
  EXPECT_TRUE(OXL::UTF16String(nullptr).Units().empty());
  // A text ends at its first NUL element.
  const std::vector<wchar_t> cut = {L'a', 0, L'b', 0};
  EXPECT_EQ(unitsOf(OXL::UTF16String(cut.data())), "0061");
  // Through both conversions, an element above 0xFFFF is one code point (only
  // a 32-bit wchar_t holds one).
  if (sizeof(wchar_t) >= 4) {
    const std::vector<wchar_t> emoji = wide({0x1F600});
    EXPECT_EQ(bytesOf(OXL::UTF8String(OXL::UTF16String(emoji.data()))), "F0 9F 98 80");
  }
}

TEST(OxlUtf8String, TextsAreIndependentCopies) {
  OXL::UTF8String a("abc");
  OXL::UTF8String b(a);
  // Appending to `a` after the copy would show in `b` if the two shared one buffer.
  a += OXL::UTF8String("def");
  EXPECT_STREQ(a.Value(), "abcdef");
  EXPECT_STREQ(b.Value(), "abc");
  EXPECT_TRUE(b == OXL::UTF8String("abc"));
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_TRUE(a == b);
  EXPECT_STREQ(OXL::UTF8String(static_cast<const char*>(nullptr)).Value(), "");
  // A C text ends at its NUL; a text given by length keeps its NUL bytes.
  EXPECT_EQ(OXL::UTF8String("ab\0cd").Length(), 2u);
  const OXL::UTF8String withNul("ab\0cd", 5);
  EXPECT_EQ(withNul.Length(), 5u);
  EXPECT_STREQ(withNul.Value(), "ab");
  // Equality has to take in the bytes after the NUL: a comparison that stops there, as strcmp
  // does, would find both texts to be "ab".
  EXPECT_FALSE(withNul == OXL::UTF8String("ab"));
}

// ---------------------------------------------------------------------------
// Number texts

TEST(OxlStringUtil, FromIntDecimal) {
  const std::vector<std::pair<int, std::string>> rows = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {1000000, "1000000"},
      {INT_MAX, "2147483647"},
      {INT_MIN, "-2147483648"},
  };
  for (const auto& [value, expected] : rows) {
    SCOPED_TRACE(value);
    EXPECT_EQ(std::string(OXL::StringUtil::FromInt(value, "%d").Value()), expected);
  }
}

TEST(OxlStringUtil, FromDoubleSixDigits) {
  // The rows around 2.0 stand on both sides of half a unit in the sixth decimal, 0.0000005. The
  // double nearest to 1e20 is exactly 1e20, so its zeros are real digits, and the value is too
  // large for a 64-bit integer.
  const std::vector<std::pair<double, std::string>> rows = {
      {0.0, "0.000000"},
      {1.5, "1.500000"},
      {-2.25, "-2.250000"},
      {2.0000004, "2.000000"},
      {2.0000006, "2.000001"},
      {-0.0000006, "-0.000001"},
      {123456.789, "123456.789000"},
      {1e20, "100000000000000000000.000000"},
  };
  for (const auto& [value, expected] : rows) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(std::string(OXL::StringUtil::FromDouble(value, "%.6f").Value()), expected);
  }
  // Texts longer than any small buffer come out whole.
  const std::string big = OXL::StringUtil::FromDouble(1e300, "%.6f").Value();
  // 301 digits before the point, the point and six decimals make 308 characters. Just the leading
  // 17 digits are compared, because no double equals 10^300 exactly and the digits further on are
  // those of the nearest double.
  EXPECT_EQ(big.size(), 308u);
  EXPECT_EQ(big.substr(0, 17), "10000000000000000");
  EXPECT_EQ(big.substr(big.size() - 7), ".000000");
  const std::string negative = OXL::StringUtil::FromDouble(-1e300, "%.6f").Value();
  EXPECT_EQ(negative, "-" + big);
}

// ---------------------------------------------------------------------------
// ExtensionDataContent

TEST(OxlExtensionDataContent, KeepsItsOwnCopies) {
  OXL::UTF8String typeId("type");
  OXL::UTF8String data("data");
  // The value lives on the heap so that it can be destroyed before its copies are read; a copy
  // that merely pointed into it would then be left dangling.
  auto original = std::make_unique<OXL::ExtensionDataContent>(
      typeId, data, OXL::kUnitTypeInch, OXL::ExtensionDataContent::kObjectPathAbsolute);
  typeId += OXL::UTF8String("-changed");
  data += OXL::UTF8String("-changed");
  EXPECT_STREQ(original->TypeId().Value(), "type");
  EXPECT_STREQ(original->Data().Value(), "data");

  const OXL::ExtensionDataContent copy(*original);
  // All four values differ from those of the original, so an assignment that forgets one of them
  // fails a check below.
  OXL::ExtensionDataContent assigned("other", "other", OXL::kUnitTypeUnspecified,
                                     OXL::ExtensionDataContent::kObjectPathNone);
  assigned = *original;
  original.reset();
  const std::vector<const OXL::ExtensionDataContent*> values = {&copy, &assigned};
  for (const OXL::ExtensionDataContent* value : values) {
    EXPECT_STREQ(value->TypeId().Value(), "type");
    EXPECT_STREQ(value->Data().Value(), "data");
    EXPECT_EQ(value->UnitType(), OXL::kUnitTypeInch);
    EXPECT_EQ(value->ObjectPathType(), OXL::ExtensionDataContent::kObjectPathAbsolute);
  }
  // Data() hands out a copy: changing it changes nothing in the value.
  OXL::UTF8String out = copy.Data();
  out += OXL::UTF8String("!");
  EXPECT_STREQ(copy.Data().Value(), "data");
}

// ---------------------------------------------------------------------------
// QelGUID

std::string guidText(const _GUID& g) {
  char text[64];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

TEST(QelGuid, SetGuidMapsTheFourWords) {
  struct Row {
    const char* name;
    unsigned long words[4];
    std::string guid;
  };
  // The first word is Data1, the second holds Data2 above Data3, and the last two give the Data4
  // bytes from the highest down: 0xE20A4282 becomes E20A-4282, and 0xA289E8A5 becomes A2 89 E8 A5.
  // The words are split by value, so the expected texts do not depend on the machine's byte order.
  const std::vector<Row> rows = {
      {"type identifier",
       {0xF05BF89Cul, 0xE20A4282ul, 0xA289E8A5ul, 0xAF97BAA5ul},
       "F05BF89C-E20A-4282-A289-E8A5AF97BAA5"},
      {"distinct bytes",
       {0x0A0B0C0Dul, 0x1A1B2A2Bul, 0x3A3B4A4Bul, 0x4C4D4E4Ful},
       "0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4F"},
      {"nil", {0, 0, 0, 0}, "00000000-0000-0000-0000-000000000000"},
      {"all ones",
       {0xFFFFFFFFul, 0xFFFFFFFFul, 0xFFFFFFFFul, 0xFFFFFFFFul},
       "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
      {"one bit per word",
       {0x1ul, 0x00010000ul, 0x80000000ul, 0x1ul},
       "00000001-0001-0000-8000-000000000001"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A placeholder differs from nil, as ModesAndCopies checks, so the nil row passes only if
    // SetGUID really overwrites the GUID.
    QelGUID guid(QelGUID::kCreatePlaceholder);
    guid.SetGUID(row.words);
    _GUID out;
    guid.GetGUID(out);
    EXPECT_EQ(guidText(out), row.guid);
    // And the stored words of that GUID are the words given.
    std::uint32_t back[4];
    MeridelExtensionData::guidWords(guid, back);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], row.words[i]) << "word " << i;
  }
}

TEST(QelGuid, SetGuidUsesTheLow32BitsOfEachWord) {
  if (sizeof(unsigned long) <= 4) GTEST_SKIP() << "unsigned long holds 32 bits here";
  // Two shifts by 16 instead of one by 32, because this line is compiled even where unsigned long
  // has 32 bits, and a shift by the full width is undefined. With 64 bits the first word becomes
  // 0xDEADBEEFF05BF89C, of which F05BF89C must remain.
  const unsigned long high = static_cast<unsigned long>(0xDEADBEEF) << 16 << 16;
  const unsigned long words[4] = {high | 0xF05BF89Cul, high | 0xE20A4282ul, high | 0xA289E8A5ul,
                                  high | 0xAF97BAA5ul};
  QelGUID guid(QelGUID::kCreateNil);
  guid.SetGUID(words);
  _GUID out;
  guid.GetGUID(out);
  EXPECT_EQ(guidText(out), "F05BF89C-E20A-4282-A289-E8A5AF97BAA5");
}

TEST(QelGuid, ModesAndCopies) {
  _GUID nil;
  QelGUID(QelGUID::kCreateNil).GetGUID(nil);
  EXPECT_EQ(guidText(nil), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(QelGUID(QelGUID::kCreatePlaceholder) != QelGUID(QelGUID::kCreateNil));

  const _GUID g = {0x0A0B0C0D, 0x1A1B, 0x2A2B, {0x3A, 0x3B, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F}};
  const QelGUID source(g);
  const QelGUID copy(source);
  QelGUID assigned(QelGUID::kCreateNil);
  assigned = source;
  const std::vector<const QelGUID*> values = {&copy, &assigned};
  for (const QelGUID* value : values) {
    _GUID out;
    value->GetGUID(out);
    EXPECT_EQ(guidText(out), "0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4F");
  }
}

// ---------------------------------------------------------------------------
// QelWString and its allocator

// Hints handed out in order (0x1000, 0x2000, ...; never dereferenced by the
// stand-in's heap), or null while `nullHints` is set; records every call.
class RecordingHooks : public QelShared::StringAllocHooks {
 public:
  // Installs itself and keeps the hooks it replaces, which the destructor puts back. Objects of
  // this class must therefore end in the reverse order of their creation, and a test declares one
  // before the strings and allocators it watches.
  RecordingHooks() : previous_(QelShared::SetStringAllocHooks(this)) {}
  ~RecordingHooks() override { QelShared::SetStringAllocHooks(previous_); }

  void* hint(void* hintAddress) override {
    hintAddresses.push_back(hintAddress);
    // The counter moves only when a real hint is given, so null answers leave no gap, and hints
    // are non-null and differ from one another.
    void* h = nullHints ? nullptr : reinterpret_cast<void*>(0x1000 * (++given_));
    hintsGiven.push_back(h);
    return h;
  }
  void allocating(std::size_t units, wchar_t* hint) override {
    allocations.emplace_back(units, hint);
  }

  bool nullHints = false;
  std::vector<void*> hintAddresses;
  std::vector<void*> hintsGiven;
  std::vector<std::pair<std::size_t, wchar_t*>> allocations;

 private:
  QelShared::StringAllocHooks* previous_;
  std::uintptr_t given_ = 0;
};

using Allocator = QelStringAllocator<wchar_t>;

TEST(QelStringAllocator, DefaultMadeAsksWithItsHintsOwnAddress) {
  RecordingHooks hooks;
  const Allocator a;
  ASSERT_EQ(hooks.hintAddresses.size(), 1u);
  EXPECT_EQ(hooks.hintAddresses[0], static_cast<const void*>(&a));
  EXPECT_EQ(a.hint(), hooks.hintsGiven[0]);
  EXPECT_NE(a.hint(), nullptr);
}

TEST(QelStringAllocator, CopyTakesTheSourcesHintAndAsksOnlyWhenNull) {
  RecordingHooks hooks;
  const Allocator a;
  const Allocator b(a);
  const QelStringAllocator<char16_t> rebound(a);
  EXPECT_EQ(hooks.hintAddresses.size(), 1u);
  EXPECT_EQ(b.hint(), a.hint());
  EXPECT_EQ(rebound.hint(), a.hint());

  hooks.nullHints = true;
  const Allocator none;
  EXPECT_EQ(none.hint(), nullptr);
  hooks.nullHints = false;
  // Counted after `none` has asked for its own hint, so the one further call expected below can
  // come only from making `c`.
  const std::size_t before = hooks.hintAddresses.size();
  const Allocator c(none);
  ASSERT_EQ(hooks.hintAddresses.size(), before + 1);
  EXPECT_EQ(hooks.hintAddresses.back(), static_cast<const void*>(&c));
  EXPECT_EQ(c.hint(), hooks.hintsGiven.back());
  EXPECT_NE(c.hint(), nullptr);
}

TEST(QelStringAllocator, AllocatePassesTheHintOrTheAllocatorsAddress) {
  RecordingHooks hooks;
  Allocator withHint;
  wchar_t* p = withHint.allocate(5);
  ASSERT_EQ(hooks.allocations.size(), 1u);
  EXPECT_EQ(hooks.allocations[0].first, 5u);
  EXPECT_EQ(static_cast<void*>(hooks.allocations[0].second), withHint.hint());
  withHint.deallocate(p, 5);

  hooks.nullHints = true;
  Allocator without;
  p = without.allocate(3);
  ASSERT_EQ(hooks.allocations.size(), 2u);
  EXPECT_EQ(hooks.allocations[1].first, 3u);
  // With no hint to pass on, the allocator's own address takes its place, so the hook still gets a
  // non-null value.
  EXPECT_EQ(static_cast<void*>(hooks.allocations[1].second), static_cast<void*>(&without));
  without.deallocate(p, 3);
}

TEST(QelWString, StorageHoldsCapacityPlusTerminator) {
  RecordingHooks hooks;
  const QelWString s(100, L'x');
  ASSERT_FALSE(hooks.allocations.empty());
  // The hook counts units, not bytes, and the one extra unit is the terminating NUL. The last call
  // is taken because a standard library may allocate something else before the characters.
  EXPECT_EQ(hooks.allocations.back().first, s.capacity() + 1);
}

TEST(QelWString, CopyStartsFromADefaultMadeAllocator) {
  RecordingHooks hooks;
  // Long enough to need storage from the allocator.
  const QelWString source(L"a text longer than any small-string buffer");
  // get_allocator() returns a copy of the string's allocator. Copying a non-null hint asks for
  // nothing new, so this is the string's own hint; with a null one the copy would fetch another,
  // hence the check that follows.
  void* const sourceHint = source.get_allocator().hint();
  ASSERT_NE(sourceHint, nullptr);
  const std::size_t asked = hooks.hintsGiven.size();

  const QelWString copy(source);
  EXPECT_EQ(copy, source);
  void* const copyHint = copy.get_allocator().hint();
  // A new hint, asked for during the copy, not the source's.
  EXPECT_NE(copyHint, sourceHint);
  ASSERT_GT(hooks.hintsGiven.size(), asked);
  bool askedDuringCopy = false;
  // The number of allocators made during the copy is up to the standard library, so the test looks
  // through all the hints given since `asked` rather than expecting one position.
  for (std::size_t i = asked; i < hooks.hintsGiven.size(); ++i) {
    askedDuringCopy = askedDuringCopy || hooks.hintsGiven[i] == copyHint;
  }
  EXPECT_TRUE(askedDuringCopy);
  // The copy's storage comes through its own hint.
  EXPECT_EQ(static_cast<void*>(hooks.allocations.back().second), copyHint);
}

TEST(QelWString, AllocationFailureThrowsBadAlloc) {
  EXPECT_THROW(QelShared::StringAllocate(static_cast<std::size_t>(-1), nullptr), std::bad_alloc);
  // The smallest count whose size in bytes overflows: with a 4-byte wchar_t and a 64-bit size_t it
  // is 2^62 units, whose 2^64 bytes wrap to 0. Without a check before the multiplication this
  // would ask for an empty block and succeed.
  EXPECT_THROW(
      QelShared::StringAllocate(static_cast<std::size_t>(-1) / sizeof(wchar_t) + 1, nullptr),
      std::bad_alloc);
}

}  // namespace
