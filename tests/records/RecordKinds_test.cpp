// The kind table as the one source of every fact about a kind: the public
// names, the header name a record writes, the type identifier of its host
// content, the record the checking read makes and how it is freed all agree
// with the kind's row, for every kind in one loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "meridel/MeridelExtensionData.h"
#include "meridel/envelope/internal/HeaderName.h"
#include "meridel/records/internal/KindTable.h"
#include "tests/support/RecordKinds.h"

namespace {

using namespace MeridelExtensionData;

// The header name at the front of a content string.
std::string headerNameIn(const std::string& content) {
  std::vector<std::uint8_t> bytes(Base64::decode(content.data(), content.size(), nullptr, 0));
  bytes.resize(Base64::decode(content.data(), content.size(), bytes.data(), bytes.size()));
  if (bytes.size() < 4) return {};
  const std::uint32_t n = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  if (bytes.size() < 4 + n) return {};
  return std::string(bytes.begin() + 4, bytes.begin() + 4 + n);
}

TEST(RecordKinds, EveryFactOfAKindComesFromItsRow) {
  std::set<std::string> names;
  std::set<std::string> headerNames;
  std::set<std::string> typeIds;
  for (const RecordKind kind : kAllRecordKinds) {
    const KindRow& row = kindRow(kind);
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.kind, kind);
    names.insert(std::string(row.name));
    headerNames.insert(std::string(row.headerName));
    typeIds.insert(row.typeId->Value());

    // The public names are the row's, and lead back to the kind.
    EXPECT_EQ(RecordKindName(kind), row.name);
    EXPECT_EQ(RecordKindHeaderName(kind), row.headerName);
    EXPECT_EQ(&RecordKindTypeId(kind), row.typeId);
    EXPECT_EQ(RecordKindFromName(row.name), kind);
    EXPECT_EQ(RecordKindFromHeaderName(row.headerName), kind);
    EXPECT_EQ(RecordKindFromTypeId(row.typeId->Value()), kind);
    // As the format documents them.
    EXPECT_EQ(row.headerName, MeridelTest::headerNameOf(MeridelTest::kindOf(kind)));
    EXPECT_STREQ(row.typeId->Value(), MeridelTest::typeIdOf(MeridelTest::kindOf(kind)));

    // The record the row makes is of the row's class, and writes its header name.
    const std::unique_ptr<Serialization> made(row.make());
    ASSERT_NE(made, nullptr);
    const Serialization& madeRecord = *made;
    EXPECT_TRUE(typeid(madeRecord) == *row.type);
    EXPECT_EQ(kindRowOfType(*row.type), &row);
    EXPECT_EQ(libraryHeaderName(*row.type), row.headerName);
    const std::string content = made->GetContent();
    EXPECT_EQ(headerNameIn(content), row.headerName);

    // The checking read finds the kind by the header name and by the type
    // identifier, and makes a record of the row's class.
    const OXL::ExtensionDataContent host(*row.typeId, OXL::UTF8String(content.c_str()),
                                         OXL::kUnitTypeUnspecified,
                                         OXL::ExtensionDataContent::kObjectPathNone);
    const ContentReport report = CheckContent(host);
    EXPECT_EQ(report.verdict(), Verdict::kClean);
    EXPECT_EQ(report.headerKind, kind);
    EXPECT_EQ(report.typeIdKind, kind);
    ASSERT_NE(report.record(), nullptr);
    const Serialization& read = *report.record();
    EXPECT_TRUE(typeid(read) == *row.type);
    EXPECT_EQ(report.record()->GetContent(), content);
  }
  // No two kinds share a name of any sort.
  EXPECT_EQ(names.size(), std::size(kAllRecordKinds));
  EXPECT_EQ(headerNames.size(), std::size(kAllRecordKinds));
  EXPECT_EQ(typeIds.size(), std::size(kAllRecordKinds));
  EXPECT_EQ(kindRowOfType(typeid(Serialization)), nullptr);
}

// What a read creates is freed by the row's releaseRead: a record filled from
// content of each kind and released holds nothing that would leak (the
// sanitizer and valgrind builds see a leak) and writes what an empty record of
// a kind that reads replaces, or no more entries for one that appends.
TEST(RecordKinds, ReleaseReadFreesWhatAReadCreated) {
  for (const RecordKind kind : kAllRecordKinds) {
    const KindRow& row = kindRow(kind);
    SCOPED_TRACE(row.name);
    const std::unique_ptr<Serialization> source(row.make());
    if (kind == RecordKind::kNotification) {
      auto& n = static_cast<MdlNfyNotificationExtensionData&>(*source);
      NfyxNotificationField comment(NfyxFieldInfo::Get(kNfyxFieldComment));
      comment.String(QelWString(L"read me"));
      n.AddNotificationField(&comment);
      n.AddDVNotificationField(&comment);
      const std::string content = n.GetContent();
      n.Clear();
      const std::unique_ptr<Serialization> read(row.make());
      read->SetContent(content);
      EXPECT_EQ(static_cast<MdlNfyNotificationExtensionData&>(*read).NotificationFields().size(),
                1u);
      row.releaseRead(*read);
      EXPECT_TRUE(
          static_cast<MdlNfyNotificationExtensionData&>(*read).NotificationFields().empty());
      continue;
    }
    const std::unique_ptr<Serialization> read(row.make());
    read->SetContent(source->GetContent());
    row.releaseRead(*read);
    EXPECT_EQ(read->GetContent(), source->GetContent());
  }
}

TEST(RecordKinds, OnlyExactNamesNameAKind) {
  EXPECT_EQ(RecordKindFromName("Node-Id"), std::nullopt);
  EXPECT_EQ(RecordKindFromName("node-id "), std::nullopt);
  EXPECT_EQ(RecordKindFromName(""), std::nullopt);
  EXPECT_EQ(RecordKindFromHeaderName("MdlNodeIdExtensionData"), std::nullopt);
  EXPECT_EQ(RecordKindFromTypeId("{F05BF89C-E20A-4282-A289-E8A5AF97BAA5}"), std::nullopt);
  EXPECT_EQ(RecordKindFromTypeId("f05bf89c-e20a-4282-a289-e8a5af97baa5"), std::nullopt);
}

}  // namespace
