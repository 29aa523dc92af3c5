// SetContent called again and again on one record costs the same each time:
// the asset table and the notification lists grow geometrically and move
// their elements, so that over N calls the storage is reallocated about
// log N times and no call copies what earlier calls read. Measured by
// counting allocations, never by timing. A read whose claimed count the data
// does not fill leaves at most twice its size of spare capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "meridel/MeridelExtensionData.h"
#include "tests/support/RecordKinds.h"

namespace meridel_reliability {
namespace {

using namespace MeridelExtensionData;

constexpr std::size_t kCalls = 4000;

// Texts longer than the small-string buffer, so that copying one allocates.
QelWString longText(wchar_t c) { return QelWString(40, c); }

// Allocations of each of kCalls calls of `call`.
template <typename Call>
std::vector<std::size_t> allocationsPerCall(Call call) {
  std::vector<std::size_t> counts;
  counts.reserve(kCalls);
  for (std::size_t i = 0; i < kCalls; ++i) {
    const std::size_t before = allocationCount();
    call();
    counts.push_back(allocationCount() - before);
  }
  return counts;
}

// Checks that most calls make the same number of allocations, that the
// others make at most `growing` more (new storage for each vector that grows,
// with every element moved into it), and that those grow like log N.
void expectLinear(const std::vector<std::size_t>& counts, std::size_t vectors) {
  std::size_t base = counts.back();
  for (std::size_t c : counts) base = std::min(base, c);
  std::size_t growing = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    EXPECT_LE(counts[i], base + vectors) << "call " << i << " copied elements";
    if (counts[i] > base) ++growing;
  }
  const auto logN = static_cast<std::size_t>(std::log2(static_cast<double>(counts.size())));
  EXPECT_LE(growing, logN + 2) << "reallocations over " << counts.size() << " calls";
  EXPECT_GE(growing, 1u);
}

class RepeatedReads : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!replacementActive()) GTEST_SKIP() << "allocations cannot be counted: " << whyInactive();
  }
};

TEST_F(RepeatedReads, AssetTableGrowsGeometricallyAndMovesItsEntries) {
  MdlSelvaneExtensionData source;
  source.AddSelvaneAsset(OXL::UTF8String("k"), longText(L'a'), longText(L'b'),
                         QelGUID(QelGUID::kCreateNil), longText(L'c'));
  const std::string content = source.GetContent();
  MdlSelvaneExtensionData record;
  expectLinear(allocationsPerCall([&] { record.SetContent(content); }), 1);
  QelWString a, b, d;
  QelGUID g(QelGUID::kCreateNil);
  EXPECT_TRUE(record.GetSelvaneAsset(OXL::UTF8String("k"), a, b, g, d));
  EXPECT_EQ(a, longText(L'a'));
}

TEST_F(RepeatedReads, NotificationListsGrowGeometrically) {
  MdlNfyNotificationExtensionData source;
  NfyxNotificationField field(NfyxFieldInfo::Get(kNfyxFieldComment));
  field.String(longText(L'x'));
  source.AddNotificationField(&field);
  source.AddDVNotificationField(&field);
  source.AddPRNotificationField(&field);
  const std::string content = source.GetContent();
  MdlNfyNotificationExtensionData record;
  // The three lists grow at the same calls.
  expectLinear(allocationsPerCall([&] { record.SetContent(content); }), 3);
  EXPECT_EQ(record.GetNotificationFields().size(), kCalls);
  MeridelTest::deleteReadFields(record);
}

TEST_F(RepeatedReads, AClaimedCountTheDataDoesNotFillLeavesLittleSpareCapacity) {
  // An asset count of 0x7FFFFFFF before 100 assets of 500 key bytes each: the
  // count is bounded by what the data could hold at the smallest asset size,
  // some 17 times what it does hold.
  std::vector<std::uint8_t> bytes;
  const auto u32 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::string name = "MeridelExtensionData::MdlSelvaneExtensionData";
  u32(static_cast<std::uint32_t>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  u32(0);            // version
  u32(0);            // blob
  u32(0x7FFFFFFFu);  // asset count
  constexpr std::size_t kAssets = 100;
  constexpr std::size_t kKeyBytes = 500;
  for (std::size_t i = 0; i < kAssets; ++i) {
    u32(kKeyBytes);
    bytes.insert(bytes.end(), kKeyBytes, static_cast<std::uint8_t>('a' + i % 26));
    u32(0);
    u32(0);
    bytes.insert(bytes.end(), 16, 0);
    u32(0);
  }
  const std::string content = Base64::encodeToString(bytes);

  auto record = std::make_unique<MdlSelvaneExtensionData>();
  const std::size_t before = liveBytes();
  record->SetContent(content);
  const std::size_t kept = liveBytes() - before;
  // 100 assets and up to kShortDataAllowance empty ones past the data; the
  // table may keep twice that many entries, plus the keys' storage.
  const std::size_t entries = kAssets + kShortDataAllowance;
  const std::size_t bound = 2 * entries * sizeof(SelvaneAsset) + kAssets * (kKeyBytes + 64);
  EXPECT_LE(kept, bound);
}

}  // namespace
}  // namespace meridel_reliability
