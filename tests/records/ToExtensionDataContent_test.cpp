// ToExtensionDataContent, the const form of AsExtensionDataContent, gives the
// same value for every record kind.
#include <gtest/gtest.h>

#include <string>

#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"

namespace {

using namespace MeridelExtensionData;

const _GUID kGuidA = {0x0A0B0C0D, 0x1A1B, 0x2A2B, {0x3A, 0x3B, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F}};

template <typename Record>
void expectSameContent(Record& record) {
  const OXL::ExtensionDataContent listed = record.AsExtensionDataContent();
  const Record& constRecord = record;
  const OXL::ExtensionDataContent fromConst = constRecord.ToExtensionDataContent();
  EXPECT_STREQ(fromConst.TypeId().Value(), listed.TypeId().Value());
  EXPECT_STREQ(fromConst.Data().Value(), listed.Data().Value());
  EXPECT_EQ(fromConst.UnitType(), listed.UnitType());
  EXPECT_EQ(fromConst.ObjectPathType(), listed.ObjectPathType());
}

TEST(ToExtensionDataContent, SameValueAsAsExtensionDataContent) {
  MdlNodeIdExtensionData nodeId;
  nodeId.SetNodeId(7);
  nodeId.SetParticipantGUID(QelGUID(kGuidA));
  expectSameContent(nodeId);

  MdlSheetMetalExtensionData sheetMetal(true);
  expectSameContent(sheetMetal);

  MdlSelvaneExtensionData asset;
  asset.AddSelvaneBlob({1, 2, 3});
  asset.AddSelvaneAsset("A1", QelWString(L"ab"), QelWString(), QelGUID(kGuidA), QelWString(L"x"));
  expectSameContent(asset);

  NfyxNotificationField field(NfyxFieldInfo::Get(kNfyxFieldComment));
  field.String(QelWString(L"checked"));
  MdlNfyNotificationExtensionData notification;
  notification.AddDVNotificationField(&field);
  notification.SetActivePRName(QelWString(L"pr"));
  expectSameContent(notification);
}

}  // namespace
