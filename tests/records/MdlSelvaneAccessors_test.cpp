// The asset record's const access: counting, listing and visiting the table in
// table order with equal keys, and the const lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "meridel/records/MdlSelvaneExtensionData.h"
#include "tests/support/ContentBytes.h"

namespace {

using MeridelExtensionData::MdlSelvaneExtensionData;
using MeridelExtensionData::SelvaneAsset;
using MeridelTest::Bytes;
using MeridelTest::ByteWriter;

const char kHeaderName[] = "MeridelExtensionData::MdlSelvaneExtensionData";

const _GUID kGuidA = {0x0A0B0C0D, 0x1A1B, 0x2A2B, {0x3A, 0x3B, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F}};
const _GUID kGuidB = {0xF05BF89C, 0xE20A, 0x4282, {0xA2, 0x89, 0xE8, 0xA5, 0xAF, 0x97, 0xBA, 0xA5}};

// One entry as a test describes it: its key and, standing for its values, the
// first text and the GUID.
struct Entry {
  std::string key;
  std::wstring first;
  _GUID guid;
};

QelWString qel(const std::wstring& w) { return QelWString(w.begin(), w.end()); }
std::u16string units(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

// The content of a payload holding `entries`, in this order, with no blob.
std::string contentOf(const std::vector<Entry>& entries) {
  ByteWriter w;
  w.u32(0).i32(static_cast<std::int32_t>(entries.size()));
  for (const Entry& e : entries) {
    w.narrow(e.key).wide(units(e.first)).wide(u"second").guid(e.guid).wide(u"third");
  }
  return MeridelTest::contentFor(kHeaderName, w.bytes());
}

void add(MdlSelvaneExtensionData& r, const Entry& e) {
  r.AddSelvaneAsset(e.key.c_str(), qel(e.first), qel(L"second"), QelGUID(e.guid), qel(L"third"));
}

// What the three ways of showing the table show, each checked against the
// expected entries.
void expectTable(const MdlSelvaneExtensionData& r, const std::vector<Entry>& expected) {
  EXPECT_EQ(r.CountSelvaneAssets(), expected.size());

  const std::vector<SelvaneAsset> listed = r.ListSelvaneAssets();
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_STREQ(listed[i].key.Value(), expected[i].key.c_str());
    EXPECT_EQ(listed[i].value.firstText, qel(expected[i].first));
    EXPECT_EQ(listed[i].value.secondText, qel(L"second"));
    EXPECT_TRUE(listed[i].value.assetGuid == QelGUID(expected[i].guid));
    EXPECT_EQ(listed[i].value.thirdText, qel(L"third"));
  }

  std::vector<std::string> visitedKeys;
  std::vector<QelWString> visitedFirst;
  r.VisitSelvaneAssets([&](const SelvaneAsset& asset) {
    visitedKeys.push_back(asset.key.Value());
    visitedFirst.push_back(asset.value.firstText);
  });
  ASSERT_EQ(visitedKeys.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(visitedKeys[i], expected[i].key);
    EXPECT_EQ(visitedFirst[i], qel(expected[i].first));
  }
}

TEST(MdlSelvaneExtensionDataAccessors, EmptyRecordShowsNoEntry) {
  expectTable(MdlSelvaneExtensionData(), {});
}

// AddSelvaneAsset keeps one entry per key: the table shows A then B, with A
// holding the last values given for it.
TEST(MdlSelvaneExtensionDataAccessors, AddedAssetsInTableOrder) {
  MdlSelvaneExtensionData r;
  add(r, {"A", L"a1", kGuidA});
  add(r, {"B", L"b", kGuidB});
  add(r, {"A", L"a2", kGuidB});
  expectTable(r, {{"A", L"a2", kGuidB}, {"B", L"b", kGuidB}});
}

// A read keeps every stored entry, equal keys included, after those held.
TEST(MdlSelvaneExtensionDataAccessors, ReadEntriesWithEqualKeys) {
  MdlSelvaneExtensionData r;
  add(r, {"K1", L"held 1", kGuidA});
  add(r, {"K2", L"held 2", kGuidA});
  r.SetContent(contentOf(
      {{"K2", L"read 2", kGuidB}, {"K3", L"read 3", kGuidB}, {"K3", L"read 3 again", kGuidA}}));
  expectTable(r, {{"K1", L"held 1", kGuidA},
                  {"K2", L"held 2", kGuidA},
                  {"K2", L"read 2", kGuidB},
                  {"K3", L"read 3", kGuidB},
                  {"K3", L"read 3 again", kGuidA}});
}

// The list is a copy: changing the record afterwards does not change it.
TEST(MdlSelvaneExtensionDataAccessors, ListIsACopy) {
  MdlSelvaneExtensionData r;
  add(r, {"A", L"before", kGuidA});
  const std::vector<SelvaneAsset> listed = r.ListSelvaneAssets();
  add(r, {"A", L"after", kGuidB});
  add(r, {"B", L"new", kGuidB});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].value.firstText, qel(L"before"));
}

// FindSelvaneAsset answers exactly as GetSelvaneAsset, on a table with equal
// keys: the first equal entry, or false with the outputs untouched.
TEST(MdlSelvaneExtensionDataAccessors, FindAnswersAsGet) {
  MdlSelvaneExtensionData r(OXL::ExtensionDataContent(
      "",
      contentOf({{"K", L"first K", kGuidA}, {"K", L"second K", kGuidB}, {"", L"empty key", kGuidB}})
          .c_str(),
      OXL::kUnitTypeUnspecified, OXL::ExtensionDataContent::kObjectPathNone));
  const MdlSelvaneExtensionData& constRecord = r;
  for (const char* key : {"K", "", "missing", "k"}) {
    SCOPED_TRACE(std::string("key '") + key + "'");
    QelWString found[3] = {qel(L"x"), qel(L"y"), qel(L"z")};
    QelGUID foundGuid(QelGUID::kCreatePlaceholder);
    QelWString got[3] = {qel(L"x"), qel(L"y"), qel(L"z")};
    QelGUID gotGuid(QelGUID::kCreatePlaceholder);
    const bool findResult =
        constRecord.FindSelvaneAsset(key, found[0], found[1], foundGuid, found[2]);
    const bool getResult = r.GetSelvaneAsset(key, got[0], got[1], gotGuid, got[2]);
    EXPECT_EQ(findResult, getResult);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(found[i], got[i]);
    EXPECT_TRUE(foundGuid == gotGuid);
  }
  QelWString first, second, third;
  QelGUID guid(QelGUID::kCreateNil);
  ASSERT_TRUE(constRecord.FindSelvaneAsset("K", first, second, guid, third));
  EXPECT_EQ(first, qel(L"first K"));
  EXPECT_TRUE(guid == QelGUID(kGuidA));
}

}  // namespace

namespace {

// Where wchar_t is 32 bits wide, an element above 0xFFFF is written as its
// surrogate pair and so reads back as the pair.
TEST(MdlSelvaneExtensionDataAccessors, ElementAboveFFFFReadsBackAsItsPair) {
  if (sizeof(wchar_t) < 4) GTEST_SKIP() << "wchar_t holds no element above 0xFFFF";
  QelWString text;
  text.push_back(L'a');
  text.push_back(static_cast<wchar_t>(0x1F600));
  MdlSelvaneExtensionData written;
  written.AddSelvaneAsset("K", text, text, QelGUID(kGuidA), text);
  const MdlSelvaneExtensionData read(written.ToExtensionDataContent());
  QelWString first, second, third;
  QelGUID guid(QelGUID::kCreateNil);
  ASSERT_TRUE(read.FindSelvaneAsset("K", first, second, guid, third));
  QelWString pair;
  pair.push_back(L'a');
  pair.push_back(static_cast<wchar_t>(0xD83D));
  pair.push_back(static_cast<wchar_t>(0xDE00));
  EXPECT_EQ(first, pair);
  EXPECT_EQ(second, pair);
  EXPECT_EQ(third, pair);
}

}  // namespace
