// The notification record's ownership helpers (the owning read and the
// deletion of every field) and its const access to the lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/Guids.h"

namespace {

using MeridelExtensionData::MdlNfyNotificationExtensionData;
using MeridelExtensionData::NfyxFieldList;
using MeridelExtensionData::OwnedNotificationFields;
using MeridelTest::ByteWriter;

const char kHeaderName[] = "MeridelExtensionData::MdlNfyNotificationExtensionData";

// A field that counts its deletions, to show what was deleted and how often.
int deletions = 0;
class CountedField : public NfyxNotificationField {
 public:
  explicit CountedField(ENfyxFieldID id) : NfyxNotificationField(NfyxFieldInfo::Get(id)) {}
  ~CountedField() override { ++deletions; }
};

// Integer entries with these values, as one list block.
ByteWriter& integerBlock(ByteWriter& w, const std::vector<std::int32_t>& values) {
  w.u32(static_cast<std::uint32_t>(values.size()));
  for (std::int32_t v : values) w.u32(kNfyxFieldRevision).u8(kIntegerValue).i32(v);
  return w;
}

// A payload with integer fields `general`, `dv` and `pr`, a long string field
// at the end of the general list when `withText`, the DV id MeridelTest::kSteppedGuid and the
// names "dv" and "pr".
std::string contentOf(const std::vector<std::int32_t>& general, const std::vector<std::int32_t>& dv,
                      const std::vector<std::int32_t>& pr, bool withText = false) {
  ByteWriter w;
  if (withText) {
    w.u32(static_cast<std::uint32_t>(general.size() + 1));
    for (std::int32_t v : general) w.u32(kNfyxFieldRevision).u8(kIntegerValue).i32(v);
    w.u32(kNfyxFieldComment).u8(kStringValue).wide(u"a text long enough to allocate");
  } else {
    integerBlock(w, general);
  }
  integerBlock(w, dv);
  integerBlock(w, pr);
  w.guid(MeridelTest::kSteppedGuid).guid(_GUID{}).wide(u"dv").wide(u"pr");
  return MeridelTest::contentFor(kHeaderName, w.bytes());
}

std::vector<std::int32_t> integersOf(const std::vector<std::unique_ptr<NfyxNotificationField>>& v) {
  std::vector<std::int32_t> out;
  for (const auto& field : v) out.push_back(field->Integer());
  return out;
}

// The owning read hands over exactly the fields it created, each list's new
// tail, while the host's own fields stay where they were.
TEST(MdlNfyNotificationExtensionDataAccessors, ReadOwnedHandsOverTheNewTails) {
  NfyxNotificationField hostField(NfyxFieldInfo::Get(kNfyxFieldApproved));
  MdlNfyNotificationExtensionData r;
  r.AddNotificationField(&hostField);
  r.AddPRNotificationField(&hostField);

  OwnedNotificationFields owned = r.ReadOwned(contentOf({1, 2}, {3}, {}));
  EXPECT_EQ(integersOf(owned.general), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(integersOf(owned.dv), (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(owned.pr.empty());

  const NfyxFieldList& general = r.NotificationFields();
  ASSERT_EQ(general.size(), 3u);
  EXPECT_EQ(general[0], &hostField);
  EXPECT_EQ(general[1], owned.general[0].get());
  EXPECT_EQ(general[2], owned.general[1].get());
  ASSERT_EQ(r.DVNotificationFields().size(), 1u);
  EXPECT_EQ(r.DVNotificationFields()[0], owned.dv[0].get());
  ASSERT_EQ(r.PRNotificationFields().size(), 1u);
  EXPECT_EQ(r.PRNotificationFields()[0], &hostField);
  // Ids and names are replaced, as SetContent replaces them.
  EXPECT_TRUE(r.GetActiveDVId() == QelGUID(MeridelTest::kSteppedGuid));
  EXPECT_EQ(r.GetActiveDVName(), QelWString(L"dv"));

  // A second read appends again, and hands over only its own fields.
  OwnedNotificationFields again = r.ReadOwned(contentOf({}, {}, {4, 5}));
  EXPECT_TRUE(again.general.empty() && again.dv.empty());
  EXPECT_EQ(integersOf(again.pr), (std::vector<std::int32_t>{4, 5}));
  EXPECT_EQ(r.PRNotificationFields().size(), 3u);
  r.Clear();  // the record no longer points to the fields the owners free
}

// Entries the field library drops create nothing, so nothing is handed over
// for them.
TEST(MdlNfyNotificationExtensionDataAccessors, ReadOwnedOfDroppedEntries) {
  ByteWriter w;
  w.u32(2);
  w.u32(NfyxFieldInfo::GetFieldsCount()).u8(kIntegerValue).i32(9);       // unknown id
  w.u32(kNfyxFieldRevision).u8(kDoubleValue).raw(std::string(8, '\0'));  // wrong type
  w.u32(0).u32(0).guid(_GUID{}).guid(_GUID{}).u32(0).u32(0);
  MdlNfyNotificationExtensionData r;
  const OwnedNotificationFields owned =
      r.ReadOwned(MeridelTest::contentFor(kHeaderName, w.bytes()));
  EXPECT_TRUE(owned.general.empty() && owned.dv.empty() && owned.pr.empty());
  EXPECT_TRUE(r.NotificationFields().empty());
}

// Fails every wide-string allocation while installed.
class FailingStringAllocations : public QelShared::StringAllocHooks {
 public:
  FailingStringAllocations() : previous_(QelShared::SetStringAllocHooks(this)) {}
  ~FailingStringAllocations() override { QelShared::SetStringAllocHooks(previous_); }
  void* hint(void*) override { return nullptr; }
  void allocating(std::size_t, wchar_t*) override { throw std::bad_alloc(); }

 private:
  QelShared::StringAllocHooks* previous_;
};

// When the read fails part way, the fields it created so far are taken out of
// the lists and deleted (a leak shows under the sanitizers); the host's stay.
TEST(MdlNfyNotificationExtensionDataAccessors, ReadOwnedThatFailsDeletesWhatItCreated) {
  NfyxNotificationField hostField(NfyxFieldInfo::Get(kNfyxFieldApproved));
  MdlNfyNotificationExtensionData r;
  r.AddNotificationField(&hostField);
  const std::string content = contentOf({1, 2}, {}, {}, /*withText=*/true);
  {
    FailingStringAllocations failing;
    EXPECT_THROW(r.ReadOwned(content), std::bad_alloc);
  }
  ASSERT_EQ(r.NotificationFields().size(), 1u);
  EXPECT_EQ(r.NotificationFields()[0], &hostField);
  EXPECT_TRUE(r.DVNotificationFields().empty());
  EXPECT_TRUE(r.PRNotificationFields().empty());

  // Without the failure the same content reads whole.
  const OwnedNotificationFields owned = r.ReadOwned(content);
  ASSERT_EQ(owned.general.size(), 3u);
  EXPECT_EQ(owned.general[2]->String(), QelWString(L"a text long enough to allocate"));
  r.Clear();
}

// Each distinct pointer is deleted once, wherever and however often it
// stands; the lists are emptied and the ids and names stay.
TEST(MdlNfyNotificationExtensionDataAccessors, DeleteAllDeletesEachFieldOnce) {
  auto* inAll = new CountedField(kNfyxFieldRevision);
  auto* generalAndDV = new CountedField(kNfyxFieldComment);
  auto* twiceInPR = new CountedField(kNfyxFieldApproved);
  auto* alone = new CountedField(kNfyxFieldTolerance);
  MdlNfyNotificationExtensionData r;
  r.AddNotificationField(inAll);
  r.AddDVNotificationField(inAll);
  r.AddPRNotificationField(inAll);
  r.AddNotificationField(generalAndDV);
  r.AddDVNotificationField(generalAndDV);
  r.AddPRNotificationField(twiceInPR);
  r.AddPRNotificationField(twiceInPR);
  r.AddDVNotificationField(alone);
  r.SetActiveDVName(QelWString(L"kept"));
  r.SetActivePRId(QelGUID(MeridelTest::kSteppedGuid));

  deletions = 0;
  r.DeleteAllNotificationFields();
  EXPECT_EQ(deletions, 4);
  EXPECT_TRUE(r.NotificationFields().empty());
  EXPECT_TRUE(r.DVNotificationFields().empty());
  EXPECT_TRUE(r.PRNotificationFields().empty());
  EXPECT_EQ(r.GetActiveDVName(), QelWString(L"kept"));
  EXPECT_TRUE(r.GetActivePRId() == QelGUID(MeridelTest::kSteppedGuid));

  deletions = 0;
  r.DeleteAllNotificationFields();  // nothing left to delete
  EXPECT_EQ(deletions, 0);
}

// The fields reads created, and the host's own, all go (a leak shows under the
// sanitizers).
TEST(MdlNfyNotificationExtensionDataAccessors, DeleteAllAfterReads) {
  MdlNfyNotificationExtensionData r(
      OXL::ExtensionDataContent("", contentOf({1}, {2, 3}, {4}).c_str(), OXL::kUnitTypeUnspecified,
                                OXL::ExtensionDataContent::kObjectPathNone));
  r.SetContent(contentOf({5}, {}, {}, /*withText=*/true));
  r.AddPRNotificationField(new CountedField(kNfyxFieldRevision));
  EXPECT_EQ(r.NotificationFields().size() + r.DVNotificationFields().size() +
                r.PRNotificationFields().size(),
            7u);
  deletions = 0;
  r.DeleteAllNotificationFields();
  EXPECT_EQ(deletions, 1);
  EXPECT_TRUE(r.NotificationFields().empty() && r.PRNotificationFields().empty());
}

// The const forms return the same lists, and CollectAllNotificationFields the
// same result as GetAllNotificationFields, for every pair of flags.
TEST(MdlNfyNotificationExtensionDataAccessors, ConstFormsAnswerAsTheListedOnes) {
  NfyxNotificationField g1(NfyxFieldInfo::Get(kNfyxFieldRevision));
  NfyxNotificationField g2(NfyxFieldInfo::Get(kNfyxFieldRevision));
  NfyxNotificationField d1(NfyxFieldInfo::Get(kNfyxFieldRevision));
  NfyxNotificationField p1(NfyxFieldInfo::Get(kNfyxFieldRevision));
  NfyxNotificationField p2(NfyxFieldInfo::Get(kNfyxFieldRevision));
  MdlNfyNotificationExtensionData r;
  r.AddNotificationField(&g1);
  r.AddNotificationField(&g2);
  r.AddDVNotificationField(&d1);
  r.AddPRNotificationField(&p1);
  r.AddPRNotificationField(&p2);
  const MdlNfyNotificationExtensionData& constRecord = r;
  EXPECT_EQ(&constRecord.NotificationFields(), &r.GetNotificationFields());
  EXPECT_EQ(&constRecord.DVNotificationFields(), &r.GetDVNotificationFields());
  EXPECT_EQ(&constRecord.PRNotificationFields(), &r.GetPRNotificationFields());

  struct Row {
    bool withDV;
    bool withPR;
    std::vector<NfyxNotificationField*> expected;
  };
  const Row rows[] = {
      {true, true, {&p1, &p2, &d1, &g1, &g2}},
      {true, false, {&d1, &g1, &g2}},
      {false, true, {&p1, &p2, &g1, &g2}},
      {false, false, {&g1, &g2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.withDV) + ", " + std::to_string(row.withPR));
    NfyxFieldList collected{&d1};
    constRecord.CollectAllNotificationFields(collected, row.withDV, row.withPR);
    NfyxFieldList got{&d1};
    r.GetAllNotificationFields(got, row.withDV, row.withPR);
    EXPECT_EQ(std::vector<NfyxNotificationField*>(collected.begin(), collected.end()),
              row.expected);
    EXPECT_EQ(collected, got);
  }
}

// Where wchar_t is 32 bits wide, an element above 0xFFFF in a name is written
// as its surrogate pair and so reads back as the pair.
TEST(MdlNfyNotificationExtensionDataAccessors, NameElementAboveFFFFReadsBackAsItsPair) {
  if (sizeof(wchar_t) < 4) GTEST_SKIP() << "wchar_t holds no element above 0xFFFF";
  QelWString name;
  name.push_back(static_cast<wchar_t>(0x10437));
  MdlNfyNotificationExtensionData written;
  written.SetActiveDVName(name);
  written.SetActivePRName(name);
  const MdlNfyNotificationExtensionData read(written.ToExtensionDataContent());
  QelWString pair;
  pair.push_back(static_cast<wchar_t>(0xD801));
  pair.push_back(static_cast<wchar_t>(0xDC37));
  EXPECT_EQ(read.GetActiveDVName(), pair);
  EXPECT_EQ(read.GetActivePRName(), pair);
}

}  // namespace
