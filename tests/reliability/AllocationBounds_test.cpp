// What one SetContent allocates is bounded by the content's length: at most
// kBytesPerCharacter bytes per content character plus kFixedBytes, counted as
// the total of all allocations and as the peak of live bytes, for a table of
// hostile contents (counts that say 0x7FFFFFFF or 0xFFFFFFFF elements in front
// of little or much data) and a few honest ones. A check of clean content
// allocates a fixed number of blocks more than SetContent, however many values
// it reads.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "meridel/MeridelExtensionData.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/RecordKinds.h"

namespace meridel_reliability {
namespace {

using namespace MeridelExtensionData;

constexpr std::size_t kBytesPerCharacter = 64;
constexpr std::size_t kFixedBytes = 64 * 1024;

using MeridelTest::Bytes;
using MeridelTest::ByteWriter;
using MeridelTest::headerNameOf;
using MeridelTest::Kind;

struct Row {
  std::string name;
  Kind kind;
  std::string content;
};

Row row(std::string name, Kind kind, const Bytes& payload) {
  return Row{std::move(name), kind, MeridelTest::contentFor(headerNameOf(kind), payload)};
}

std::vector<Row> hostileContents() {
  const Bytes minimalAsset = ByteWriter().u32(0).u32(0).u32(0).raw(Bytes(16, 0)).u32(0).bytes();
  const Bytes marker = ByteWriter().u32(kNfyxFieldMarker).u8(kMarkerValue).bytes();
  const Bytes emptyString = ByteWriter().u32(kNfyxFieldComment).u8(kStringValue).u32(0).bytes();
  const Bytes shortGuidPair = ByteWriter().u32(kNfyxFieldLink).u8(kGuidPairValue).bytes();
  std::vector<Row> rows = {
      row("asset blob length 0xFFFFFFFF, 3 bytes", Kind::kSelvane,
          ByteWriter().u32(0xFFFFFFFFu).raw("abc").bytes()),
      row("asset blob length 0x7FFFFFFF, 10000 bytes", Kind::kSelvane,
          ByteWriter().u32(0x7FFFFFFFu).raw(Bytes(10000, 7)).bytes()),
      row("asset count 0x7FFFFFFF, no data", Kind::kSelvane,
          ByteWriter().u32(0).u32(0x7FFFFFFFu).bytes()),
      row("asset count 0x7FFFFFFF, 2000 smallest assets", Kind::kSelvane,
          ByteWriter().u32(0).u32(0x7FFFFFFFu).repeat(minimalAsset, 2000).bytes()),
      row("asset key length 0xFFFFFFFF, 10000 bytes", Kind::kSelvane,
          ByteWriter().u32(0).u32(1).u32(0xFFFFFFFFu).raw(Bytes(10000, 'k')).bytes()),
      row("asset text count 0xFFFFFFFF, 10000 units", Kind::kSelvane,
          ByteWriter().u32(0).u32(1).u32(0).u32(0xFFFFFFFFu).units(10000).bytes()),
      row("asset count 0x7FFFFFFF, 1000 assets with text counts 0x7FFFFFFF", Kind::kSelvane,
          ByteWriter()
              .u32(0)
              .u32(0x7FFFFFFFu)
              .repeat(ByteWriter().u32(0).u32(0x7FFFFFFFu).bytes(), 1000)
              .bytes()),
      row("list count 0xFFFFFFFF, no data", Kind::kNotification,
          ByteWriter().u32(0xFFFFFFFFu).bytes()),
      row("three list counts 0x7FFFFFFF, no data", Kind::kNotification,
          ByteWriter().u32(0x7FFFFFFFu).bytes()),
      row("list count 0xFFFFFFFF, 5000 five-byte entries", Kind::kNotification,
          ByteWriter().u32(0xFFFFFFFFu).repeat(marker, 5000).bytes()),
      row("list count 0xFFFFFFFF, 3000 empty-string entries", Kind::kNotification,
          ByteWriter().u32(0xFFFFFFFFu).repeat(emptyString, 3000).bytes()),
      row("list count 0xFFFFFFFF, GUID-pair entries cut to 5 bytes", Kind::kNotification,
          ByteWriter().u32(0xFFFFFFFFu).repeat(shortGuidPair, 1).bytes()),
      row("field string count 0xFFFFFFFF, 10000 units", Kind::kNotification,
          ByteWriter()
              .u32(1)
              .u32(kNfyxFieldComment)
              .u8(kStringValue)
              .u32(0xFFFFFFFFu)
              .units(10000)
              .bytes()),
      row("active name count 0xFFFFFFFF, 10000 units", Kind::kNotification,
          ByteWriter()
              .u32(0)
              .u32(0)
              .u32(0)
              .raw(Bytes(32, 0))
              .u32(0xFFFFFFFFu)
              .units(10000)
              .bytes()),
      row("node id, no payload", Kind::kNodeId, {}),
      row("sheet metal, no payload", Kind::kSheetMetal, {}),
  };
  // A header name length beyond the data, for every kind.
  for (const Kind kind : MeridelTest::kAllKinds) {
    rows.push_back(
        Row{std::string("name length 0xFFFFFFFF: ") + headerNameOf(kind), kind,
            Base64::encodeToString(ByteWriter().u32(0xFFFFFFFFu).raw(Bytes(64, 0xFF)).bytes())});
  }
  // Honest contents of some size, and text that is no Base64.
  MdlSelvaneExtensionData big;
  big.AddSelvaneBlob(std::vector<unsigned char>(100000, 0x42));
  big.AddSelvaneAsset("key", L"first", L"second", QelGUID(QelGUID::kCreateNil), L"third");
  rows.push_back(Row{"asset record with a 100000-byte blob", Kind::kSelvane, big.GetContent()});
  rows.push_back(
      Row{"100000 characters that are not Base64", Kind::kNotification, std::string(100000, '!')});
  rows.push_back(
      Row{"100000 characters, the last not Base64", Kind::kSelvane, std::string(99999, 'A') + "!"});
  return rows;
}

// Runs SetContent on a fresh record of `kind` under the counter and returns
// what it allocated; the fields a notification reader makes are deleted after.
AllocationStats measure(Kind kind, const std::string& content) {
  std::string argument = content;
  const MeridelTest::RecordPtr record = MeridelTest::freshRecord(kind);
  AllocationScope scope;
  record->SetContent(std::move(argument));
  return scope.stats();
}

TEST(Serialization, SetContentAllocatesInProportionToTheContent) {
  if (!countingActive()) {
    GTEST_SKIP() << countingOffReason();
  }
  for (const Row& r : hostileContents()) {
    SCOPED_TRACE(r.name + " (" + std::to_string(r.content.size()) + " characters)");
    const std::size_t limit = kBytesPerCharacter * r.content.size() + kFixedBytes;
    const AllocationStats stats = measure(r.kind, r.content);
    EXPECT_LE(stats.totalBytes, limit);
    EXPECT_LE(stats.peakBytes, limit);
  }
}

// A clean content of `entries` assets (distinct keys) or notification fields
// (every value type in turn).
std::string cleanContent(Kind kind, std::size_t entries) {
  if (kind == Kind::kSelvane) {
    MdlSelvaneExtensionData r;
    r.AddSelvaneBlob({1, 2, 3});
    for (std::size_t i = 0; i < entries; ++i) {
      r.AddSelvaneAsset(OXL::UTF8String(("asset key number " + std::to_string(i)).c_str()),
                        L"a first text", L"", QelGUID(QelGUID::kCreateNil), L"third text");
    }
    return r.GetContent();
  }
  MdlNfyNotificationExtensionData r;
  std::vector<std::unique_ptr<NfyxNotificationField>> fields;
  for (std::size_t i = 0; i < entries; ++i) {
    const auto id = static_cast<ENfyxFieldID>(i % NfyxFieldInfo::GetFieldsCount());
    fields.push_back(std::make_unique<NfyxNotificationField>(NfyxFieldInfo::Get(id)));
    fields.back()->String(L"a field text");
    r.AddNotificationField(fields.back().get());
  }
  r.SetActiveDVName(L"design view");
  const std::string content = r.GetContent();
  r.Clear();
  return content;
}

// What CheckContent allocates beyond a SetContent into a fresh record: the
// report's bytes, header name and lists, and the check's record, a fixed
// number of blocks whatever the number of values (no note, no span, no key
// costs a block of its own).
TEST(ContentCheck, CleanContentCostsNoAllocationPerValue) {
  if (!countingActive()) {
    GTEST_SKIP() << countingOffReason();
  }
  for (const Kind kind : {Kind::kSelvane, Kind::kNotification}) {
    SCOPED_TRACE(headerNameOf(kind));
    std::size_t extra[2] = {};
    const std::size_t sizes[2] = {300, 3000};
    for (int i = 0; i < 2; ++i) {
      const std::string content = cleanContent(kind, sizes[i]);
      const std::size_t set = measure(kind, content).allocations;
      std::size_t check = 0;
      {
        AllocationScope scope;
        const ContentReport report = CheckContent(content);
        check = scope.stats().allocations;
        EXPECT_TRUE(report.clean());
      }
      ASSERT_GT(check, set);
      extra[i] = check - set;
    }
    EXPECT_EQ(extra[0], extra[1]) << "allocations that grow with the values";
    EXPECT_LE(extra[1], 8u);
  }
}

// The counter itself sees the reader's work: a content that makes a reader
// build 64 fields past the data allocates at least their size.
TEST(CountingAllocator, SeesTheReadersAllocations) {
  if (!countingActive()) {
    GTEST_SKIP() << countingOffReason();
  }
  const AllocationStats stats =
      measure(Kind::kNotification, MeridelTest::contentFor(headerNameOf(Kind::kNotification),
                                                           ByteWriter().u32(0xFFFFFFFFu).bytes()));
  EXPECT_GE(stats.allocations, kShortDataAllowance);
  EXPECT_GE(stats.totalBytes, kShortDataAllowance * sizeof(NfyxNotificationField));
  EXPECT_GE(stats.peakBytes, kShortDataAllowance * sizeof(NfyxNotificationField));
}

}  // namespace
}  // namespace meridel_reliability
