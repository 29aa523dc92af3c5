// ToExtensionDataContent, the const form of AsExtensionDataContent, gives the
// same value for every record kind.
#include <gtest/gtest.h>

#include <string>

#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"
#include "tests/support/Guids.h"

namespace {

using namespace MeridelExtensionData;

// Takes a non-const record for AsExtensionDataContent, then calls ToExtensionDataContent through a
// const reference, which compiles only while that method stays const. The two results are compared
// by type identifier, data, unit type and object path type; the strings are compared by their
// characters, not their addresses.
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

// Every record is given values first, so that the compared data carries more than an empty record
// would.
TEST(ToExtensionDataContent, SameValueAsAsExtensionDataContent) {
  MdlNodeIdExtensionData nodeId;
  nodeId.SetNodeId(7);
  nodeId.SetParticipantGUID(QelGUID(MeridelTest::kSteppedGuid));
  expectSameContent(nodeId);

  MdlSheetMetalExtensionData sheetMetal(true);
  expectSameContent(sheetMetal);

  MdlSelvaneExtensionData asset;
  asset.AddSelvaneBlob({1, 2, 3});
  asset.AddSelvaneAsset("A1", QelWString(L"ab"), QelWString(), QelGUID(MeridelTest::kSteppedGuid),
                        QelWString(L"x"));
  expectSameContent(asset);

  // The record keeps a pointer to this field, so the field is declared first and outlives it.
  NfyxNotificationField field(NfyxFieldInfo::Get(kNfyxFieldComment));
  field.String(QelWString(L"checked"));
  MdlNfyNotificationExtensionData notification;
  notification.AddDVNotificationField(&field);
  notification.SetActivePRName(QelWString(L"pr"));
  expectSameContent(notification);
}

}  // namespace
