// The host content adapter: each record kind's OXL::ExtensionDataContent (type
// identifier, content string, unit and object path types 0), and the
// constructor from content, which looks at nothing but the data text up to its
// first NUL.
#include "meridel/envelope/HostContent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"
#include "tests/support/Guids.h"
#include "tests/support/RecordKinds.h"

namespace {

using MeridelExtensionData::MdlNfyNotificationExtensionData;
using MeridelExtensionData::MdlNodeIdExtensionData;
using MeridelExtensionData::MdlSelvaneExtensionData;
using MeridelExtensionData::MdlSheetMetalExtensionData;

const char* const kNodeIdTypeId = MeridelTest::typeIdOf(MeridelTest::Kind::kNodeId);
const char* const kSelvaneTypeId = MeridelTest::typeIdOf(MeridelTest::Kind::kSelvane);
const char* const kSheetMetalTypeId = MeridelTest::typeIdOf(MeridelTest::Kind::kSheetMetal);
const char* const kNfyNotificationTypeId = MeridelTest::typeIdOf(MeridelTest::Kind::kNotification);
const char kWorkedExample[] =
    "MAAAAE1lcmlkZWxFeHRlbnNpb25EYXRhOjpNZGxTaGVldE1ldGFsRXh0ZW5zaW9uRGF0YQAAAAAB";

using MeridelTest::kSteppedGuid;

OXL::ExtensionDataContent valueOf(const OXL::UTF8String& typeId, const OXL::UTF8String& data) {
  return OXL::ExtensionDataContent(typeId, data, OXL::kUnitTypeUnspecified,
                                   OXL::ExtensionDataContent::kObjectPathNone);
}

std::string text(const OXL::UTF8String& s) { return s.Value(); }

// One record kind, filled with values that show in its content.
struct Kind {
  const char* name;
  const char* typeId;
  std::function<OXL::ExtensionDataContent()> asContent;
  std::function<std::string()> content;
  // The content string of a record of this kind built from `value`.
  std::function<std::string(const OXL::ExtensionDataContent& value)> rebuilt;
};

std::vector<Kind> kinds() {
  auto nodeId = std::make_shared<MdlNodeIdExtensionData>();
  nodeId->SetNodeId(7);
  nodeId->SetParticipantId(258);
  nodeId->SetParticipantGUID(QelGUID(kSteppedGuid));
  auto selvane = std::make_shared<MdlSelvaneExtensionData>();
  selvane->AddSelvaneBlob({1, 2, 3});
  selvane->AddSelvaneAsset("key", QelWString(L"first"), QelWString(L"second"),
                           QelGUID(kSteppedGuid), QelWString(L"third"));
  auto sheetMetal = std::make_shared<MdlSheetMetalExtensionData>(true);
  auto notification = std::make_shared<MdlNfyNotificationExtensionData>();
  notification->SetActiveDVId(QelGUID(kSteppedGuid));
  notification->SetActiveDVName(QelWString(L"dv"));
  notification->SetActivePRName(QelWString(L"pr"));
  return {
      {"node id", kNodeIdTypeId, [=] { return nodeId->AsExtensionDataContent(); },
       [=] { return nodeId->GetContent(); },
       [](const OXL::ExtensionDataContent& v) { return MdlNodeIdExtensionData(v).GetContent(); }},
      {"asset", kSelvaneTypeId, [=] { return selvane->AsExtensionDataContent(); },
       [=] { return selvane->GetContent(); },
       [](const OXL::ExtensionDataContent& v) { return MdlSelvaneExtensionData(v).GetContent(); }},
      {"sheet metal", kSheetMetalTypeId, [=] { return sheetMetal->AsExtensionDataContent(); },
       [=] { return sheetMetal->GetContent(); },
       [](const OXL::ExtensionDataContent& v) {
         return MdlSheetMetalExtensionData(v).GetContent();
       }},
      {"notification", kNfyNotificationTypeId,
       [=] { return notification->AsExtensionDataContent(); },
       [=] { return notification->GetContent(); },
       [](const OXL::ExtensionDataContent& v) {
         return MdlNfyNotificationExtensionData(v).GetContent();
       }},
  };
}

TEST(HostContent, TypeIdsAreTheFixedTextsCharacterForCharacter) {
  EXPECT_STREQ(MeridelExtensionData::kTypeIdNodeId.Value(), kNodeIdTypeId);
  EXPECT_STREQ(MeridelExtensionData::kTypeIdSelvane.Value(), kSelvaneTypeId);
  EXPECT_STREQ(MeridelExtensionData::kTypeIdSheetMetal.Value(), kSheetMetalTypeId);
  EXPECT_STREQ(MeridelExtensionData::kTypeIdNfyNotification.Value(), kNfyNotificationTypeId);
  for (const OXL::UTF8String* id :
       {&MeridelExtensionData::kTypeIdNodeId, &MeridelExtensionData::kTypeIdSelvane,
        &MeridelExtensionData::kTypeIdSheetMetal, &MeridelExtensionData::kTypeIdNfyNotification}) {
    EXPECT_EQ(id->Length(), 36u);
  }
}

TEST(HostContent, AsExtensionDataContentEachKindWrapsItsTypeIdAndContent) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string content = kind.content();
    const OXL::ExtensionDataContent value = kind.asContent();
    EXPECT_EQ(text(value.TypeId()), kind.typeId);
    EXPECT_EQ(text(value.Data()), content);
    EXPECT_EQ(value.Data().Length(), content.size());
    EXPECT_EQ(static_cast<int>(value.UnitType()), 0);
    EXPECT_EQ(static_cast<int>(value.ObjectPathType()), 0);
    // Wrapping changes nothing in the record, and each value stands alone.
    EXPECT_EQ(kind.content(), content);
    EXPECT_EQ(text(kind.asContent().Data()), content);
    // The constructor from content restores what the record wrote.
    EXPECT_EQ(kind.rebuilt(value), content);
  }
}

TEST(HostContent, AsExtensionDataContentSheetMetalWorkedExample) {
  MdlSheetMetalExtensionData record(true);
  const OXL::ExtensionDataContent value = record.AsExtensionDataContent();
  EXPECT_EQ(text(value.TypeId()), kSheetMetalTypeId);
  EXPECT_EQ(text(value.Data()), kWorkedExample);
  EXPECT_EQ(static_cast<int>(value.UnitType()), 0);
  EXPECT_EQ(static_cast<int>(value.ObjectPathType()), 0);
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    MdlSheetMetalExtensionData source(flag);
    const MdlSheetMetalExtensionData back(source.AsExtensionDataContent());
    EXPECT_EQ(back.IsSheetMetal(), flag);
    EXPECT_EQ(back.contentVersion, 0);
  }
}

// Neither the type identifier nor the unit and object path types are looked at.
TEST(HostContent, ConstructorForeignTypeIdAndTypesAreNotRefused) {
  const std::vector<const char*> typeIds = {kNodeIdTypeId,
                                            kSelvaneTypeId,
                                            kSheetMetalTypeId,
                                            kNfyNotificationTypeId,
                                            "",
                                            "not a type identifier",
                                            "5f7f5bc8-a032-4c23-8ae7-86e6e7b9a64c"};
  for (const Kind& kind : kinds()) {
    const std::string content = kind.content();
    for (const char* typeId : typeIds) {
      SCOPED_TRACE(std::string(kind.name) + ", type id \"" + typeId + "\"");
      const OXL::ExtensionDataContent value(typeId, content.c_str(), OXL::kUnitTypeInch,
                                            OXL::ExtensionDataContent::kObjectPathRelative);
      EXPECT_EQ(kind.rebuilt(value), content);
    }
  }
}

// Sheet-metal content under the sheet-metal type identifier, given to the
// node-id record: decoded as node-id content. Its one payload byte is the low
// byte of the node id; the GUID, always set by the read, finds no bytes.
TEST(HostContent, ConstructorOtherKindsContentIsDecodedAsOwn) {
  const MdlNodeIdExtensionData record(valueOf(kSheetMetalTypeId, kWorkedExample));
  EXPECT_EQ(record.GetNodeId() & 0xFF, 1u);
  EXPECT_TRUE(record.GetParticipantGUID() == QelGUID(QelGUID::kCreateNil));
  EXPECT_EQ(record.contentVersion, 0);

  // And node-id content under the sheet-metal type identifier: its first
  // payload byte (07) is not 00.
  MdlNodeIdExtensionData nodeId;
  nodeId.SetNodeId(7);
  const MdlSheetMetalExtensionData sheetMetal(
      valueOf(kSheetMetalTypeId, nodeId.AsExtensionDataContent().Data()));
  EXPECT_TRUE(sheetMetal.IsSheetMetal());
}

TEST(HostContent, ConstructorEmptyDataTextReadsAsEmptyContent) {
  const MdlSheetMetalExtensionData sheetMetal(valueOf(kSheetMetalTypeId, ""));
  EXPECT_FALSE(sheetMetal.IsSheetMetal());
  EXPECT_EQ(sheetMetal.contentVersion, 0);

  const MdlNodeIdExtensionData nodeId(valueOf(kNodeIdTypeId, ""));
  EXPECT_TRUE(nodeId.GetParticipantGUID() == QelGUID(QelGUID::kCreateNil));
  EXPECT_EQ(nodeId.contentVersion, 0);

  MdlSelvaneExtensionData selvane(valueOf(kSelvaneTypeId, ""));
  std::vector<unsigned char> blob = {9};
  selvane.GetSelvaneBlob(blob);
  EXPECT_TRUE(blob.empty());
  EXPECT_EQ(selvane.GetContent(), MdlSelvaneExtensionData().GetContent());

  MdlNfyNotificationExtensionData notification(valueOf(kNfyNotificationTypeId, ""));
  EXPECT_TRUE(notification.GetNotificationFields().empty());
  EXPECT_TRUE(notification.GetDVNotificationFields().empty());
  EXPECT_TRUE(notification.GetPRNotificationFields().empty());
}

// A NUL in the data text ends what reaches SetContent. Passing the NUL (or
// what follows it) on would fail the decode and read as empty content.
TEST(HostContent, ConstructorDataTextEndsAtItsFirstNul) {
  const std::string example = kWorkedExample;
  struct Row {
    const char* name;
    std::string data;
    bool flag;
  };
  const std::vector<Row> rows = {
      {"content, NUL, junk", example + std::string(1, '\0') + "!! not base64 !!", true},
      {"content, NUL", example + std::string(1, '\0'), true},
      {"content, NUL, other content",
       example + std::string(1, '\0') + MdlSheetMetalExtensionData(false).GetContent(), true},
      // 72 characters hold all but the last two header bytes and the flag
      // byte: the record keeps the flag it was built from content with.
      {"most of the header, NUL, the rest",
       example.substr(0, 72) + std::string(1, '\0') + example.substr(72), false},
      {"NUL first", std::string(1, '\0') + example, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const OXL::UTF8String data(row.data.data(), row.data.size());
    ASSERT_EQ(data.Length(), row.data.size());
    const MdlSheetMetalExtensionData record(valueOf(kSheetMetalTypeId, data));
    EXPECT_EQ(record.IsSheetMetal(), row.flag);
    EXPECT_EQ(record.contentVersion, 0);
  }
}

}  // namespace
