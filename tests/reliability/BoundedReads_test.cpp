// Records read from content whose counts say far more than the data holds:
// every record reader materialises at most what the data holds plus
// kShortDataAllowance elements, and a count that overshoots by up to the
// allowance still reads exactly. The stream's own counts are tested beside the
// stream (tests/stream/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meridel/MeridelExtensionData.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/RecordKinds.h"

namespace meridel_reliability {
namespace {

using namespace MeridelExtensionData;
using MeridelTest::Bytes;
using MeridelTest::ByteWriter;
using MeridelTest::decodeContent;
using MeridelTest::headerNameOf;
using MeridelTest::Kind;
using MeridelTest::recordHeader;
using MeridelTest::u32At;

const char* const kSelvaneName = headerNameOf(Kind::kSelvane);
const char* const kNotificationName = headerNameOf(Kind::kNotification);

std::string contentOf(const char* headerName, const Bytes& payload) {
  return MeridelTest::contentFor(headerName, payload);
}

// Narrowed to 32 bits so that it can be added to the u32 counts in the row tables below.
constexpr std::uint32_t kAllowance = static_cast<std::uint32_t>(kShortDataAllowance);

// The content a record of each kind writes must stay small when the content it
// read was tiny: a fixed amount per count in the format.
constexpr std::size_t kWrittenBytesLimit = 16 * 1024;

// Finds the asset count in the bytes the record writes back. After the header come the u32 blob
// length, the blob and then the u32 asset count, so the offset depends on the blob: with an empty
// blob the count sits 4 bytes past the header, with a 3-byte blob 7 bytes past it.
std::size_t assetCountWritten(MdlSelvaneExtensionData& r) {
  const Bytes b = decodeContent(r.GetContent());
  const std::size_t blobAt = recordHeader(kSelvaneName).size();
  return u32At(b, blobAt + 4 + u32At(b, blobAt));
}

TEST(MdlSelvaneExtensionData, BlobLengthIsBoundedByTheData) {
  struct Row {
    const char* name;
    std::uint32_t count;
    std::uint32_t dataBytes;
    std::size_t expected;
  };
  // With 3 data bytes, a count of 13 gives 13 elements: 3 from the data and 10 zeros. The last two
  // rows pin the exact edge, where one more than data plus allowance gives the same size as the
  // edge itself. Counts with the top bit set are large lengths here, not negative ones.
  const Row rows[] = {
      {"count 0xFFFFFFFF", 0xFFFFFFFFu, 3, 3 + kAllowance},
      {"count 0x7FFFFFFF", 0x7FFFFFFFu, 3, 3 + kAllowance},
      {"count 0x80000000, no data", 0x80000000u, 0, kAllowance},
      {"count = data", 3, 3, 3},
      {"count = data + 10 reads exactly", 13, 3, 13},
      {"count = data + allowance reads exactly", 3 + kAllowance, 3, 3 + kAllowance},
      {"count = data + allowance + 1 is cut", 3 + kAllowance + 1, 3, 3 + kAllowance},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ByteWriter p;
    p.u32(row.count);
    // The data bytes are 1, 2, 3 and never zero, so they can be told from the zero fill that
    // follows them.
    for (std::uint32_t i = 0; i < row.dataBytes; ++i) p.u8(static_cast<std::uint8_t>(i + 1));
    MdlSelvaneExtensionData r;
    r.SetContent(contentOf(kSelvaneName, p.bytes()));
    std::vector<unsigned char> blob;
    r.GetSelvaneBlob(blob);
    // The size must be asserted, not just expected, because the loops below index the blob up to
    // row.dataBytes.
    ASSERT_EQ(blob.size(), row.expected);
    for (std::uint32_t i = 0; i < row.dataBytes; ++i) EXPECT_EQ(blob[i], i + 1);
    for (std::size_t i = row.dataBytes; i < blob.size(); ++i) EXPECT_EQ(blob[i], 0) << i;
  }
}

TEST(MdlSelvaneExtensionData, AssetCountIsBoundedByTheData) {
  // The smallest stored asset: empty key, three empty texts and a GUID.
  const Bytes oneAsset =
      ByteWriter().u32(1).raw("k").u32(0).u32(0).raw(Bytes(16, 0)).u32(0).bytes();
  // An asset of 56 bytes, larger than the smallest (32).
  const Bytes largeAsset = ByteWriter()
                               .u32(4)
                               .raw("key!")
                               .u32(4)
                               .units(4)
                               .u32(4)
                               .units(4)
                               .raw(Bytes(16, 1))
                               .u32(2)
                               .units(2)
                               .bytes();
  struct Row {
    const char* name;
    std::uint32_t count;
    // Bytes placed directly after the asset count.
    Bytes tail;
    std::size_t expected;
  };
  // Ten 56-byte assets are 560 bytes. A bound worked out as 560 / 32 would let 17 assets plus the
  // allowance through; the expected 10 plus the allowance means that the allowance is used up only
  // by assets read past the end of the data. Unlike the blob length, this count is signed, so a
  // set top bit gives no assets at all.
  const Row rows[] = {
      {"count 0x7FFFFFFF, no data", 0x7FFFFFFFu, {}, kAllowance},
      {"count 0x7FFFFFFF after one asset: it and the allowance past the data", 0x7FFFFFFFu,
       oneAsset, 1 + kAllowance},
      {"count 0x7FFFFFFF after ten 56-byte assets: only the allowance past the data", 0x7FFFFFFFu,
       ByteWriter().repeat(largeAsset, 10).bytes(), 10 + kAllowance},
      {"count 0xFFFFFFFF is negative", 0xFFFFFFFFu, oneAsset, 0},
      {"count 0x80000000 is negative", 0x80000000u, {}, 0},
      {"count 10, no data, reads exactly", 10, {}, 10},
      {"count = allowance + 1, no data, is cut", kAllowance + 1, {}, kAllowance},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A zero blob length comes first, so the asset count follows it at once and the tail starts at
    // payload offset 8.
    const Bytes payload = ByteWriter().u32(0).u32(row.count).raw(row.tail).bytes();
    MdlSelvaneExtensionData r;
    r.SetContent(contentOf(kSelvaneName, payload));
    // The ten large assets share one key and still count as ten, so the reader has to keep entries
    // with equal keys apart.
    EXPECT_EQ(assetCountWritten(r), row.expected);
    EXPECT_LE(decodeContent(r.GetContent()).size(), kWrittenBytesLimit);
  }
}

TEST(MdlSelvaneExtensionData, KeyAndTextCountsTakeOnlyWhatTheDataHolds) {
  QelWString first, second, third;
  QelGUID guid(QelGUID::kCreatePlaceholder);
  {
    SCOPED_TRACE("key length 0xFFFFFFFF");
    MdlSelvaneExtensionData r;
    // The key claims 0xFFFFFFFF bytes but only three follow. It takes those three, and the texts
    // and the GUID behind it then lie past the data and read as empty and nil.
    r.SetContent(
        contentOf(kSelvaneName, ByteWriter().u32(0).u32(1).u32(0xFFFFFFFFu).raw("abc").bytes()));
    ASSERT_TRUE(r.GetSelvaneAsset("abc", first, second, guid, third));
    EXPECT_EQ(first, QelWString());
    EXPECT_EQ(third, QelWString());
    EXPECT_EQ(guid, QelGUID(QelGUID::kCreateNil));
  }
  // One count has the top bit set, the other is the largest without it, so both signed and
  // unsigned handling of the count are covered.
  for (const std::uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
    SCOPED_TRACE("first text count " + std::to_string(count));
    MdlSelvaneExtensionData r;
    // An empty key, then a text whose four units (8 bytes) are the last data. The text ends with
    // them, and the second text and the GUID find nothing left.
    r.SetContent(
        contentOf(kSelvaneName, ByteWriter().u32(0).u32(1).u32(0).u32(count).units(4).bytes()));
    ASSERT_TRUE(r.GetSelvaneAsset("", first, second, guid, third));
    EXPECT_EQ(first, QelWString(L"abcd"));
    EXPECT_EQ(second, QelWString());
    EXPECT_EQ(guid, QelGUID(QelGUID::kCreateNil));
    EXPECT_LE(decodeContent(r.GetContent()).size(), kWrittenBytesLimit);
  }
}

// A notification record and the fields its reader made, deleted at the end.
struct NotificationRead {
  // The fields that SetContent creates belong to the caller, so each payload is read through this
  // holder and not through a bare record.
  explicit NotificationRead(const Bytes& payload) {
    record.SetContent(contentOf(kNotificationName, payload));
  }
  // Runs also when an ASSERT leaves the test early. The record is a member and is destroyed after
  // this body, so its lists still exist while the fields are deleted.
  ~NotificationRead() { MeridelTest::deleteReadFields(record); }
  MdlNfyNotificationExtensionData record;
};

TEST(MdlNfyNotificationExtensionData, ListCountsAreBoundedByTheData) {
  const Bytes marker = ByteWriter().u32(kNfyxFieldMarker).u8(kMarkerValue).bytes();  // 5 bytes
  const Bytes guidPair =
      ByteWriter().u32(kNfyxFieldLink).u8(kGuidPairValue).raw(Bytes(32, 0x11)).bytes();  // 37 bytes
  struct Row {
    const char* name;
    Bytes payload;
    // Expected sizes of the three lists, in the order in which their counts stand in the payload.
    // Once one list has used up the data, the next count reads as zero, which is why an oversized
    // general list leaves the other two empty.
    std::size_t general, dv, pr;
  };
  // Ten 5-byte entries (50 bytes) and ten 37-byte entries (370 bytes) must both give 10 plus the
  // allowance, so the bound may not be derived from the byte count and a smallest entry size. In
  // the string row a single entry swallows all 200 units, and everything after it counts against
  // the allowance.
  const Row rows[] = {
      {"general count 0xFFFFFFFF, no data", ByteWriter().u32(0xFFFFFFFFu).bytes(), kAllowance, 0,
       0},
      {"DV count 0x7FFFFFFF, no data", ByteWriter().u32(0).u32(0x7FFFFFFFu).bytes(), 0, kAllowance,
       0},
      {"PR count 0xFFFFFFFF, no data", ByteWriter().u32(0).u32(0).u32(0xFFFFFFFFu).bytes(), 0, 0,
       kAllowance},
      {"general count 0xFFFFFFFF before 10 five-byte entries",
       ByteWriter().u32(0xFFFFFFFFu).repeat(marker, 10).bytes(), 10 + kAllowance, 0, 0},
      {"general count 0xFFFFFFFF before 10 GUID-pair entries: only the allowance past the data",
       ByteWriter().u32(0xFFFFFFFFu).repeat(guidPair, 10).bytes(), 10 + kAllowance, 0, 0},
      {"general count 0xFFFFFFFF before a string entry that takes all the data",
       ByteWriter()
           .u32(0xFFFFFFFFu)
           .u32(kNfyxFieldComment)
           .u8(kStringValue)
           .u32(0xFFFFFFFFu)
           .units(200)
           .bytes(),
       1 + kAllowance, 0, 0},
      {"general count 20, no data, reads exactly", ByteWriter().u32(20).bytes(), 20, 0, 0},
      {"general count = allowance + 1, no data, is cut", ByteWriter().u32(kAllowance + 1).bytes(),
       kAllowance, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NotificationRead read(row.payload);
    MdlNfyNotificationExtensionData& r = read.record;
    EXPECT_EQ(r.GetNotificationFields().size(), row.general);
    EXPECT_EQ(r.GetDVNotificationFields().size(), row.dv);
    EXPECT_EQ(r.GetPRNotificationFields().size(), row.pr);
    EXPECT_LE(decodeContent(r.GetContent()).size(), kWrittenBytesLimit);
  }
}

TEST(MdlNfyNotificationExtensionData, EntriesPastTheDataReadAsZero) {
  const Bytes marker = ByteWriter().u32(kNfyxFieldMarker).u8(kMarkerValue).bytes();
  // The data holds three 5-byte entries, 15 bytes in all, so index 3 is the first entry read past
  // the end.
  NotificationRead read(ByteWriter().u32(0xFFFFFFFFu).repeat(marker, 3).bytes());
  const NfyxFieldList& list = read.record.GetNotificationFields();
  ASSERT_EQ(list.size(), 3 + kAllowance);
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    // An entry made of zeros is still a real field: its ID comes out as kNfyxFieldLink and its
    // value as a nil GUID.
    EXPECT_EQ(list[i]->FieldID(), i < 3 ? kNfyxFieldMarker : kNfyxFieldLink);
    if (i >= 3) {
      EXPECT_EQ(list[i]->Guid(), QelGUID(QelGUID::kCreateNil));
    }
  }
}

TEST(MdlNfyNotificationExtensionData, WideStringCountsTakeOnlyWhatTheDataHolds) {
  for (const std::uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
    SCOPED_TRACE(count);
    {
      SCOPED_TRACE("field string");
      // One general entry whose string takes the last three units. The DV count after it lies past
      // the data and reads as zero, so the DV list stays empty.
      NotificationRead read(
          ByteWriter().u32(1).u32(kNfyxFieldComment).u8(kStringValue).u32(count).units(3).bytes());
      ASSERT_EQ(read.record.GetNotificationFields().size(), 1u);
      EXPECT_EQ(read.record.GetNotificationFields()[0]->String(), QelWString(L"abc"));
      EXPECT_TRUE(read.record.GetDVNotificationFields().empty());
    }
    {
      SCOPED_TRACE("active DV name");
      // Three zero list counts and 32 zero bytes lead up to the DV name. The name takes the two
      // units that are left, and the PR name behind it is empty.
      NotificationRead read(
          ByteWriter().u32(0).u32(0).u32(0).raw(Bytes(32, 0)).u32(count).units(2).bytes());
      EXPECT_EQ(read.record.GetActiveDVName(), QelWString(L"ab"));
      EXPECT_EQ(read.record.GetActivePRName(), QelWString());
    }
  }
}

// A header name length beyond the data skips everything: each record reads as
// if its payload were empty.
TEST(Serialization, HeaderNameLengthBeyondTheDataLeavesDefaults) {
  for (const std::uint32_t length : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
    // Only 12 bytes follow the length. They end in a huge count, so a reader that carried on from
    // them as payload could end up with more than its defaults.
    const std::string content =
        Base64::encodeToString(ByteWriter().u32(length).raw("abcdefgh").u32(0xFFFFFFFFu).bytes());
    for (const Kind kind : MeridelTest::kAllKinds) {
      SCOPED_TRACE(std::string(headerNameOf(kind)) + ", length " + std::to_string(length));
      const MeridelTest::RecordPtr record = MeridelTest::freshRecord(kind);
      record->SetContent(content);
      // Written content is compared because it works the same way for every kind. The reference is
      // a second fresh record, one that has never read anything.
      EXPECT_EQ(record->GetContent(), MeridelTest::freshRecord(kind)->GetContent());
    }
  }
}

}  // namespace
}  // namespace meridel_reliability
