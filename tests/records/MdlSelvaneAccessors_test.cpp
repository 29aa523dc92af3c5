// The asset record's const access: counting, listing and visiting the table in
// table order with equal keys, and the const lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "meridel/records/MdlSelvaneExtensionData.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/Guids.h"

namespace {

using MeridelExtensionData::MdlSelvaneExtensionData;
using MeridelExtensionData::SelvaneAsset;
using MeridelTest::Bytes;
using MeridelTest::ByteWriter;

const char kHeaderName[] = "MeridelExtensionData::MdlSelvaneExtensionData";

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
  add(r, {"A", L"a1", MeridelTest::kSteppedGuid});
  add(r, {"B", L"b", MeridelTest::kWorkedGuid});
  add(r, {"A", L"a2", MeridelTest::kWorkedGuid});
  expectTable(r, {{"A", L"a2", MeridelTest::kWorkedGuid}, {"B", L"b", MeridelTest::kWorkedGuid}});
}

// A read keeps every stored entry, equal keys included, after those held.
TEST(MdlSelvaneExtensionDataAccessors, ReadEntriesWithEqualKeys) {
  MdlSelvaneExtensionData r;
  add(r, {"K1", L"held 1", MeridelTest::kSteppedGuid});
  add(r, {"K2", L"held 2", MeridelTest::kSteppedGuid});
  r.SetContent(contentOf({{"K2", L"read 2", MeridelTest::kWorkedGuid},
                          {"K3", L"read 3", MeridelTest::kWorkedGuid},
                          {"K3", L"read 3 again", MeridelTest::kSteppedGuid}}));
  expectTable(r, {{"K1", L"held 1", MeridelTest::kSteppedGuid},
                  {"K2", L"held 2", MeridelTest::kSteppedGuid},
                  {"K2", L"read 2", MeridelTest::kWorkedGuid},
                  {"K3", L"read 3", MeridelTest::kWorkedGuid},
                  {"K3", L"read 3 again", MeridelTest::kSteppedGuid}});
}

// The list is a copy: changing the record afterwards does not change it.
TEST(MdlSelvaneExtensionDataAccessors, ListIsACopy) {
  MdlSelvaneExtensionData r;
  add(r, {"A", L"before", MeridelTest::kSteppedGuid});
  const std::vector<SelvaneAsset> listed = r.ListSelvaneAssets();
  add(r, {"A", L"after", MeridelTest::kWorkedGuid});
  add(r, {"B", L"new", MeridelTest::kWorkedGuid});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].value.firstText, qel(L"before"));
}

// FindSelvaneAsset answers exactly as GetSelvaneAsset, on a table with equal
// keys: the first equal entry, or false with the outputs untouched.
TEST(MdlSelvaneExtensionDataAccessors, FindAnswersAsGet) {
  MdlSelvaneExtensionData r(OXL::ExtensionDataContent(
      "",
      contentOf({{"K", L"first K", MeridelTest::kSteppedGuid},
                 {"K", L"second K", MeridelTest::kWorkedGuid},
                 {"", L"empty key", MeridelTest::kWorkedGuid}})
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
  EXPECT_TRUE(guid == QelGUID(MeridelTest::kSteppedGuid));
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
  written.AddSelvaneAsset("K", text, text, QelGUID(MeridelTest::kSteppedGuid), text);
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
