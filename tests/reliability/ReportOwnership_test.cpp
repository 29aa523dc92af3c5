// A report frees the record its check made by the class it made, whatever its
// public `kind` says by then: relabelling a report in either direction neither
// calls the notification record's clean-up on another class (UBSan's vptr check
// sees that) nor leaves the fields a notification read created (the block count
// sees that here, LeakSanitizer under ASan).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "FailingAllocator.h"
#include "meridel/MeridelExtensionData.h"

namespace meridel_reliability {
namespace {

using namespace MeridelExtensionData;

// Content of `kind` whose read creates objects (the notification record's
// fields), so that freeing it by the wrong class shows.
std::string contentOf(RecordKind kind) {
  switch (kind) {
    case RecordKind::kNodeId: {
      MdlNodeIdExtensionData r;
      r.SetNodeId(7);
      return r.GetContent();
    }
    case RecordKind::kSheetMetal:
      return MdlSheetMetalExtensionData(true).GetContent();
    case RecordKind::kAsset: {
      MdlSelvaneExtensionData r;
      r.AddSelvaneAsset("key", QelWString(L"first"), QelWString(), QelGUID(QelGUID::kCreateNil),
                        QelWString(L"third"));
      return r.GetContent();
    }
    case RecordKind::kNotification: {
      NfyxNotificationField comment(NfyxFieldInfo::Get(kNfyxFieldComment));
      comment.String(QelWString(40, L'c'));
      NfyxNotificationField owner(NfyxFieldInfo::Get(kNfyxFieldOwner));
      MdlNfyNotificationExtensionData r;
      r.AddNotificationField(&comment);
      r.AddDVNotificationField(&owner);
      const std::string content = r.GetContent();
      r.Clear();
      return content;
    }
  }
  return std::string();
}

TEST(ReportOwnership, ARelabelledReportFreesItsRecordByWhatItIs) {
  for (const RecordKind made : kAllRecordKinds) {
    const std::string content = contentOf(made);
    for (const RecordKind label : kAllRecordKinds) {
      SCOPED_TRACE(std::string(RecordKindName(made)) + " relabelled " + RecordKindName(label));
      const std::size_t blocksBefore = liveBlocks();
      {
        ContentReport report = CheckContent(content);
        ASSERT_EQ(report.kind, made);
        report.kind = label;
      }
      {
        // Move assignment frees the record the target held.
        ContentReport target = CheckContent(content);
        target.kind = label;
        ContentReport source = CheckContent(contentOf(label));
        source.kind = made;
        target = std::move(source);
      }
      if (replacementActive()) {
        EXPECT_EQ(liveBlocks(), blocksBefore) << "blocks leaked";
      }
    }
  }
}

}  // namespace
}  // namespace meridel_reliability
