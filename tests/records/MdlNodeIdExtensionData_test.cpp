// The node-id record: accessors, its 24-byte payload, short payloads and the
// host content round trip.
#include "meridel/records/MdlNodeIdExtensionData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "meridel/envelope/TypeIdentifiers.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/Guids.h"
#include "tests/support/RecordKinds.h"

namespace {

using MeridelExtensionData::MdlNodeIdExtensionData;
using MeridelTest::Bytes;
using MeridelTest::ByteWriter;
using MeridelTest::hex;

// Runs the node-id record in both directions. Outgoing tests set the fields and compare the header
// and payload split out of GetContent; incoming tests wrap payload bytes with contentFor for
// SetContent, or with hostContentFor for the constructor. The two ways in differ in starting
// state: SetContent works on a record that may already hold ids, so a short payload can leave a
// mix of old and new bytes, while the constructor starts from zero ids. In both cases the GUID is
// overwritten even when the payload has no bytes for it.
const char* const kHeaderName = MeridelTest::headerNameOf(MeridelTest::Kind::kNodeId);
const char* const kTypeId = MeridelTest::typeIdOf(MeridelTest::Kind::kNodeId);

using MeridelTest::kNilGuid;
using MeridelTest::kSteppedGuid;
using MeridelTest::kWorkedGuid;

// Node 7, participant 258, kSteppedGuid.
const Bytes kExamplePayload = {0x07, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00,
                               0x0D, 0x0C, 0x0B, 0x0A, 0x2B, 0x2A, 0x1B, 0x1A,
                               0x4B, 0x4A, 0x3B, 0x3A, 0x4F, 0x4E, 0x4D, 0x4C};

// Fixes the header name, so that tests vary nothing but the payload bytes.
std::string contentFor(const Bytes& payload) {
  return MeridelTest::contentFor(kHeaderName, payload);
}

// Adds the type id and neutral unit and path kinds, giving the form that the record's constructor
// takes.
OXL::ExtensionDataContent hostContentFor(const Bytes& payload) {
  return OXL::ExtensionDataContent(kTypeId, contentFor(payload).c_str(), OXL::kUnitTypeUnspecified,
                                   OXL::ExtensionDataContent::kObjectPathNone);
}

// Builds the record whose payload is kExamplePayload. Participant 258 is 0x0102, so its stored
// bytes 02 01 show the byte order, which a one-byte value would not.
MdlNodeIdExtensionData exampleRecord() {
  MdlNodeIdExtensionData r;
  r.SetNodeId(7);
  r.SetParticipantId(258);
  r.SetParticipantGUID(QelGUID(kSteppedGuid));
  return r;
}

// A fresh record still writes its header and the full 24 bytes; the nil GUID accounts for 16 of
// the zeros.
TEST(MdlNodeIdExtensionData, DefaultRecordIsZeroWithNilGuid) {
  MdlNodeIdExtensionData r;
  EXPECT_EQ(r.GetNodeId(), 0u);
  EXPECT_EQ(r.GetParticipantId(), 0u);
  EXPECT_TRUE(r.GetParticipantGUID() == QelGUID(QelGUID::kCreateNil));
  const auto split = MeridelTest::splitContent(r.GetContent());
  EXPECT_EQ(hex(split.header), hex(MeridelTest::recordHeader(kHeaderName)));
  EXPECT_EQ(hex(split.payload), hex(Bytes(24, 0)));
}

TEST(MdlNodeIdExtensionData, AccessorsStoreEveryValueUnchanged) {
  MdlNodeIdExtensionData r;
  for (std::uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(v);
    r.SetNodeId(v);
    // The complement differs from v in every bit, so accessors that mixed up the two ids would
    // fail: v = 1 pairs with 0xFFFFFFFE.
    r.SetParticipantId(~v);
    EXPECT_EQ(r.GetNodeId(), v);
    EXPECT_EQ(r.GetParticipantId(), ~v);
  }
  r.SetParticipantGUID(QelGUID(kSteppedGuid));
  EXPECT_TRUE(r.GetParticipantGUID() == QelGUID(kSteppedGuid));
}

TEST(MdlNodeIdExtensionData, WritesExamplePayload) {
  const auto split = MeridelTest::splitContent(exampleRecord().GetContent());
  EXPECT_EQ(hex(split.header), hex(MeridelTest::recordHeader(kHeaderName)));
  EXPECT_EQ(hex(split.payload), hex(kExamplePayload));
}

// Counterpart of the write test: the same 24 bytes must give back the three values, with
// contentVersion at 0.
TEST(MdlNodeIdExtensionData, ReadsExamplePayload) {
  MdlNodeIdExtensionData r(hostContentFor(kExamplePayload));
  EXPECT_EQ(r.GetNodeId(), 7u);
  EXPECT_EQ(r.GetParticipantId(), 258u);
  EXPECT_TRUE(r.GetParticipantGUID() == QelGUID(kSteppedGuid));
  EXPECT_EQ(r.contentVersion, 0);
}

TEST(MdlNodeIdExtensionData, AllOnesIdsStayUnsigned) {
  MdlNodeIdExtensionData r;
  r.SetNodeId(0xFFFFFFFF);
  r.SetParticipantId(0xFFFFFFFF);
  const Bytes payload = MeridelTest::payloadOf(r.GetContent());
  // The cut at 8 leaves the two ids and drops the GUID, which this test does not set.
  EXPECT_EQ(hex(MeridelTest::truncated(payload, 8)), "FF FF FF FF FF FF FF FF");
  MdlNodeIdExtensionData back(r.AsExtensionDataContent());
  EXPECT_EQ(back.GetNodeId(), 4294967295u);
  EXPECT_EQ(back.GetParticipantId(), 4294967295u);
}

// Eight bytes end exactly after the second id, so both ids are complete and the GUID has no data
// at all.
TEST(MdlNodeIdExtensionData, IdsOnlyPayloadGivesNilGuid) {
  MdlNodeIdExtensionData r(hostContentFor(MeridelTest::truncated(kExamplePayload, 8)));
  EXPECT_EQ(r.GetNodeId(), 7u);
  EXPECT_EQ(r.GetParticipantId(), 258u);
  EXPECT_TRUE(r.GetParticipantGUID() == QelGUID(kNilGuid));
}

TEST(MdlNodeIdExtensionData, BytesAfterThePayloadAreIgnored) {
  MdlNodeIdExtensionData r(hostContentFor(MeridelTest::concat(kExamplePayload, {1, 2, 3, 4, 5})));
  EXPECT_EQ(r.GetNodeId(), 7u);
  EXPECT_EQ(r.GetParticipantId(), 258u);
  EXPECT_TRUE(r.GetParticipantGUID() == QelGUID(kSteppedGuid));
}

// SetContent on a filled record with the example payload cut to n bytes: each
// id has only the low-order bytes that the data supplies replaced; the GUID is
// always set, missing bytes counting as 0.
TEST(MdlNodeIdExtensionData, ShortPayloadFillsEachIdOnlyWithTheBytesSupplied) {
  // One cut length with the state expected after reading into a filled record.
  struct Row {
    std::size_t length;
    std::uint32_t nodeId;
    std::uint32_t participantId;
    _GUID guid;
  };
  // The bytes of the held ids are non-zero and distinct, so any that survive can be recognised:
  // three payload bytes 07 00 00 turn 0xAABBCCDD into 0xAA000007.
  const std::uint32_t heldNode = 0xAABBCCDD;
  const std::uint32_t heldParticipant = 0x11223344;
  // The GUID is stored as four little-endian words, which decides the order in which its fields
  // fill. At 14 bytes the second word has just 2B 2A, its low half, so Data3 is set while Data2 is
  // 0. At 19 bytes the third word has 4B 4A 3B and lacks its top byte, so Data4 starts 00 3B 4A
  // 4B.
  const std::vector<Row> rows = {
      {0, heldNode, heldParticipant, kNilGuid},
      {1, 0xAABBCC07, heldParticipant, kNilGuid},
      {2, 0xAABB0007, heldParticipant, kNilGuid},
      {3, 0xAA000007, heldParticipant, kNilGuid},
      {4, 7, heldParticipant, kNilGuid},
      {5, 7, 0x11223302, kNilGuid},
      {6, 7, 0x11220102, kNilGuid},
      {7, 7, 0x11000102, kNilGuid},
      {8, 7, 258, kNilGuid},
      {9, 7, 258, {0x0000000D, 0, 0, {0}}},
      {12, 7, 258, {0x0A0B0C0D, 0, 0, {0}}},
      {14, 7, 258, {0x0A0B0C0D, 0x0000, 0x2A2B, {0}}},
      {16, 7, 258, {0x0A0B0C0D, 0x1A1B, 0x2A2B, {0}}},
      {19, 7, 258, {0x0A0B0C0D, 0x1A1B, 0x2A2B, {0x00, 0x3B, 0x4A, 0x4B, 0, 0, 0, 0}}},
      {20, 7, 258, {0x0A0B0C0D, 0x1A1B, 0x2A2B, {0x3A, 0x3B, 0x4A, 0x4B, 0, 0, 0, 0}}},
      {23, 7, 258, {0x0A0B0C0D, 0x1A1B, 0x2A2B, {0x3A, 0x3B, 0x4A, 0x4B, 0x00, 0x4D, 0x4E, 0x4F}}},
      {24, 7, 258, kSteppedGuid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("payload of " + std::to_string(row.length) + " bytes");
    // A new record per row keeps bytes read by one row from showing in the next.
    MdlNodeIdExtensionData r;
    r.SetNodeId(heldNode);
    r.SetParticipantId(heldParticipant);
    // Starting from a GUID other than the stored one shows that missing bytes become 0 instead of
    // keeping the held value.
    r.SetParticipantGUID(QelGUID(kWorkedGuid));
    r.SetContent(contentFor(MeridelTest::truncated(kExamplePayload, row.length)));
    EXPECT_EQ(r.GetNodeId(), row.nodeId);
    EXPECT_EQ(r.GetParticipantId(), row.participantId);
    EXPECT_TRUE(r.GetParticipantGUID() == QelGUID(row.guid));
  }
}

// The same cut payloads through the constructor, which starts from zero ids,
// never leak the placeholder GUID the constructor begins with.
TEST(MdlNodeIdExtensionData, EveryTruncationBuildsFromZeroIds) {
  // The bound is inclusive, so both the empty and the complete payload are covered.
  for (std::size_t n = 0; n <= kExamplePayload.size(); ++n) {
    SCOPED_TRACE("payload of " + std::to_string(n) + " bytes");
    MdlNodeIdExtensionData r(hostContentFor(MeridelTest::truncated(kExamplePayload, n)));
    // Node 7 is 07 00 00 00, so its first byte alone already gives the final value.
    const std::uint32_t node = n >= 1 ? 7u : 0u;
    // Five bytes supply just the 02 of the participant id; the sixth adds 01 and makes 0x0102 =
    // 258.
    const std::uint32_t participant = n >= 6 ? 258u : (n == 5 ? 2u : 0u);
    EXPECT_EQ(r.GetNodeId(), node);
    EXPECT_EQ(r.GetParticipantId(), participant);
    EXPECT_FALSE(r.GetParticipantGUID() == QelGUID(QelGUID::kCreatePlaceholder));
    // Up to 8 bytes the data ends before the GUID starts.
    if (n <= 8) {
      EXPECT_TRUE(r.GetParticipantGUID() == QelGUID(kNilGuid));
    }
  }
}

// Both texts act like a payload of length 0: the held ids stay and the GUID becomes nil.
TEST(MdlNodeIdExtensionData, EmptyOrInvalidContentReadsAsNoPayload) {
  for (const char* text : {"", "not base64!"}) {
    SCOPED_TRACE(text);
    MdlNodeIdExtensionData r;
    r.SetNodeId(5);
    r.SetParticipantId(6);
    r.SetParticipantGUID(QelGUID(kSteppedGuid));
    r.SetContent(text);
    EXPECT_EQ(r.GetNodeId(), 5u);
    EXPECT_EQ(r.GetParticipantId(), 6u);
    EXPECT_TRUE(r.GetParticipantGUID() == QelGUID(kNilGuid));
  }
}

// The getter returns a reference to storage that the setter and SetContent update in place, so a
// reference taken earlier keeps following the record while the record lives.
TEST(MdlNodeIdExtensionData, GuidReferenceShowsLaterChanges) {
  MdlNodeIdExtensionData r;
  const QelGUID& guid = r.GetParticipantGUID();
  r.SetParticipantGUID(QelGUID(kWorkedGuid));
  EXPECT_TRUE(guid == QelGUID(kWorkedGuid));
  r.SetContent(contentFor(kExamplePayload));
  EXPECT_TRUE(guid == QelGUID(kSteppedGuid));
  EXPECT_EQ(&guid, &r.GetParticipantGUID());
}

TEST(MdlNodeIdExtensionData, HostContentRoundTrip) {
  MdlNodeIdExtensionData r;
  // Ids with the top bit set would show a sign error on the way out or back.
  r.SetNodeId(0x80000001);
  r.SetParticipantId(0xFFFFFFFE);
  r.SetParticipantGUID(QelGUID(kWorkedGuid));
  const OXL::ExtensionDataContent content = r.AsExtensionDataContent();
  EXPECT_STREQ(content.TypeId().Value(), kTypeId);
  EXPECT_TRUE(content.TypeId() == MeridelExtensionData::kTypeIdNodeId);
  EXPECT_EQ(std::string(content.Data().Value()), r.GetContent());
  // The unspecified unit type and the path kind "none" both have the value 0.
  EXPECT_EQ(static_cast<int>(content.UnitType()), 0);
  EXPECT_EQ(static_cast<int>(content.ObjectPathType()), 0);

  MdlNodeIdExtensionData back(content);
  EXPECT_EQ(back.GetNodeId(), 0x80000001u);
  EXPECT_EQ(back.GetParticipantId(), 0xFFFFFFFEu);
  EXPECT_TRUE(back.GetParticipantGUID() == QelGUID(kWorkedGuid));
  // Writing what was read must give the identical string, not merely equal fields.
  EXPECT_EQ(back.GetContent(), r.GetContent());
}

TEST(MdlNodeIdExtensionData, CopiesAreIndependent) {
  MdlNodeIdExtensionData r = exampleRecord();
  MdlNodeIdExtensionData copy(r);
  r.SetNodeId(1);
  r.SetParticipantGUID(QelGUID(kWorkedGuid));
  EXPECT_EQ(copy.GetNodeId(), 7u);
  EXPECT_TRUE(copy.GetParticipantGUID() == QelGUID(kSteppedGuid));
  // Assignment onto an existing record is checked apart from copy construction; it must replace
  // the values the copy held.
  copy = r;
  EXPECT_EQ(copy.GetNodeId(), 1u);
  EXPECT_TRUE(copy.GetParticipantGUID() == QelGUID(kWorkedGuid));
}

}  // namespace
