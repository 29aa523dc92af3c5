// The record classes as host code uses them: implicit construction from host
// content and from bool, copies and moves of the notification record (each
// list gets an allocator of its own, made as the default constructor makes
// it), and move operations of asset values that say truthfully whether they
// can throw.
#include <gtest/gtest.h>

#include <new>
#include <type_traits>
#include <vector>

#include "meridel/MeridelExtensionData.h"

namespace {

using namespace MeridelExtensionData;

// Builds the host value by hand from the record's content string, with no unit type and no object
// path, so that a test can hold it against what AsExtensionDataContent returns.
OXL::ExtensionDataContent hostValueOf(const Serialization& record, const OXL::UTF8String& typeId) {
  return OXL::ExtensionDataContent(typeId, OXL::UTF8String(record.GetContent().c_str()),
                                   OXL::kUnitTypeUnspecified,
                                   OXL::ExtensionDataContent::kObjectPathNone);
}

// The is_convertible_v checks fail to compile if one of these constructors becomes explicit. The
// run-time part then uses the same conversions: copy initialisation, push_back of host content
// into a vector of records, and a bool assigned at declaration.
TEST(RecordInterface, RecordsConvertImplicitlyFromHostContentAndBool) {
  static_assert(std::is_convertible_v<const OXL::ExtensionDataContent&, MdlNodeIdExtensionData>);
  static_assert(
      std::is_convertible_v<const OXL::ExtensionDataContent&, MdlSheetMetalExtensionData>);
  static_assert(std::is_convertible_v<const OXL::ExtensionDataContent&, MdlSelvaneExtensionData>);
  static_assert(
      std::is_convertible_v<const OXL::ExtensionDataContent&, MdlNfyNotificationExtensionData>);
  static_assert(std::is_convertible_v<bool, MdlSheetMetalExtensionData>);

  MdlNodeIdExtensionData source;
  source.SetNodeId(9);
  const OXL::ExtensionDataContent content = source.AsExtensionDataContent();
  MdlNodeIdExtensionData copy = content;
  EXPECT_EQ(copy.GetNodeId(), 9u);
  std::vector<MdlNodeIdExtensionData> records;
  records.push_back(content);
  EXPECT_EQ(records.back().GetNodeId(), 9u);
  MdlSheetMetalExtensionData flag = true;
  EXPECT_TRUE(flag.IsSheetMetal());
  EXPECT_EQ(hostValueOf(flag, kTypeIdSheetMetal).Data(), flag.AsExtensionDataContent().Data());
}

// The alignment lets a record be constructed in place at the start of the bytes, and also at
// offset 2048, a multiple of that alignment.
struct alignas(std::max_align_t) Arena {
  unsigned char bytes[4096];
};

// Each segment covers one arena, and a list's allocator names the segment its record lies in. The
// source is built in the first arena, the copy and the moved record in the second, so an allocator
// taken over from the source would show segmentA instead of segmentB.
TEST(RecordInterface, ACopiedNotificationRecordsListsAllocateWhereTheCopyLies) {
  using Record = MdlNfyNotificationExtensionData;
  static_assert(sizeof(Record) < sizeof(Arena), "an arena holds a record");
  Arena first;
  Arena second;
  KraSegment segmentA(first.bytes, sizeof first.bytes);
  KraSegment segmentB(second.bytes, sizeof second.bytes);
  NfyxNotificationField field(NfyxFieldInfo::Get(kNfyxFieldRevision));

  Record* source = new (first.bytes) Record();
  source->AddNotificationField(&field);
  source->SetActiveDVName(QelWString(L"design"));
  Record* copy = new (second.bytes) Record(*source);
  Record* moved = new (second.bytes + 2048) Record(std::move(*copy));
  for (Record* r : {copy, moved}) {
    for (const NfyxFieldList* list : {&r->GetNotificationFields(), &r->GetDVNotificationFields(),
                                      &r->GetPRNotificationFields()}) {
      EXPECT_EQ(list->get_allocator().segment(), &segmentB);
    }
  }
  // The lists hold pointers, so this equality means the very same field object, which lives on the
  // stack and is shared by all the records here.
  EXPECT_TRUE(moved->GetNotificationFields() == NfyxFieldList(1, &field));
  EXPECT_TRUE(moved->GetActiveDVName() == QelWString(L"design"));
  EXPECT_TRUE(copy->GetNotificationFields().empty()) << "a moved-from record keeps empty lists";

  // Assignment copies the pointers and keeps the target's allocators.
  Record outside;
  // This record lies on the stack, outside both arenas, so its allocator has a null segment. Had
  // assignment carried the source's allocator along, the check below would find segmentA.
  outside = *source;
  EXPECT_TRUE(outside.GetNotificationFields() == NfyxFieldList(1, &field));
  EXPECT_EQ(outside.GetNotificationFields().get_allocator().segment(), nullptr);

  // Records made by placement new are not destroyed automatically, so this must happen by hand
  // while the arenas and segments still exist. The moved-from copy needs it too.
  moved->~Record();
  copy->~Record();
  source->~Record();
}

TEST(RecordInterface, AssetValueMovesSayWhetherTheyCanThrow) {
  static_assert(std::is_nothrow_move_constructible_v<SelvaneAssetValue>);
  // Compares two answers instead of demanding true: assignment may throw exactly when the string's
  // own move assignment may.
  static_assert(std::is_nothrow_move_assignable_v<SelvaneAssetValue> ==
                std::is_nothrow_move_assignable_v<QelWString>);
  SelvaneAssetValue a;
  a.firstText = QelWString(L"one");
  SelvaneAssetValue b;
  // After the swap, a holds the empty text that b started with.
  b.swap(a);
  EXPECT_TRUE(b.firstText == QelWString(L"one"));
  EXPECT_TRUE(a.firstText.empty());
}

}  // namespace
