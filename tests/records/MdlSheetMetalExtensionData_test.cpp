// The sheet-metal record: its one-byte payload, and what a payload that is
// longer, shorter or another byte does to the flag.
#include "meridel/records/MdlSheetMetalExtensionData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "meridel/envelope/Base64.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/RecordKinds.h"

namespace {

using MeridelExtensionData::MdlSheetMetalExtensionData;
using MeridelTest::Bytes;
using MeridelTest::hex;

const char* const kHeaderName = MeridelTest::headerNameOf(MeridelTest::Kind::kSheetMetal);
const char* const kTypeId = MeridelTest::typeIdOf(MeridelTest::Kind::kSheetMetal);

std::string contentFor(const Bytes& payload) {
  return MeridelTest::contentFor(kHeaderName, payload);
}

OXL::ExtensionDataContent hostContentFor(const std::string& content) {
  return OXL::ExtensionDataContent(kTypeId, content.c_str(), OXL::kUnitTypeUnspecified,
                                   OXL::ExtensionDataContent::kObjectPathNone);
}

TEST(MdlSheetMetalExtensionData, WritesOneFlagByte) {
  struct Row {
    bool flag;
    std::string payload;
  };
  for (const Row& row : {Row{true, "01"}, Row{false, "00"}}) {
    SCOPED_TRACE(row.flag);
    MdlSheetMetalExtensionData record(row.flag);
    EXPECT_EQ(record.IsSheetMetal(), row.flag);
    const auto split = MeridelTest::splitContent(record.GetContent());
    EXPECT_EQ(hex(split.header), hex(MeridelTest::recordHeader(kHeaderName)));
    EXPECT_EQ(hex(split.payload), row.payload);

    const MdlSheetMetalExtensionData back(record.AsExtensionDataContent());
    EXPECT_EQ(back.IsSheetMetal(), row.flag);
    EXPECT_EQ(back.GetContent(), record.GetContent());
  }
  EXPECT_FALSE(MdlSheetMetalExtensionData().IsSheetMetal());
}

// SetContent with each payload on a record holding each flag. A payload with
// no byte leaves the flag; only its first byte counts.
TEST(MdlSheetMetalExtensionData, SetContentReadsTheFirstPayloadByte) {
  struct Row {
    const char* name;
    Bytes payload;
    bool afterTrue;
    bool afterFalse;
  };
  const std::vector<Row> rows = {
      {"01", {0x01}, true, true},
      {"00", {0x00}, false, false},
      {"01 then more bytes", {0x01, 0x00, 0xFF, 0x00}, true, true},
      {"00 then more bytes", {0x00, 0x01, 0x01}, false, false},
      {"no payload byte", {}, true, false},
      {"7F reads as true", {0x7F}, true, true},
      {"FF reads as true", {0xFF}, true, true},
  };
  for (const Row& row : rows) {
    for (bool initial : {true, false}) {
      SCOPED_TRACE(std::string(row.name) +
                   (initial ? ", on a true record" : ", on a false record"));
      MdlSheetMetalExtensionData record(initial);
      record.SetContent(contentFor(row.payload));
      EXPECT_EQ(record.IsSheetMetal(), initial ? row.afterTrue : row.afterFalse);
      EXPECT_EQ(record.contentVersion, 0);
      // What it writes back is always one of the two bytes.
      EXPECT_EQ(hex(MeridelTest::payloadOf(record.GetContent())),
                record.IsSheetMetal() ? "01" : "00");
    }
  }
}

TEST(MdlSheetMetalExtensionData, BuiltFromContentWithoutPayloadIsFalse) {
  for (const std::string& content : {contentFor({}), std::string(), std::string("not base64")}) {
    SCOPED_TRACE(content);
    const MdlSheetMetalExtensionData record(hostContentFor(content));
    EXPECT_FALSE(record.IsSheetMetal());
  }
}

// Every truncation of the true record's content: the flag changes only once
// the payload byte is there; before that, the record keeps its flag.
TEST(MdlSheetMetalExtensionData, EveryTruncationKeepsTheFlagUntilThePayloadByte) {
  const Bytes full = MeridelTest::decodeContent(MdlSheetMetalExtensionData(true).GetContent());
  ASSERT_EQ(full.size(), 57u);
  for (std::size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE("cut to " + std::to_string(n));
    const std::string content =
        MeridelExtensionData::Base64::encodeToString(MeridelTest::truncated(full, n));
    MdlSheetMetalExtensionData record(false);
    record.SetContent(content);
    EXPECT_EQ(record.IsSheetMetal(), n == full.size());
    const MdlSheetMetalExtensionData fromHost(hostContentFor(content));
    EXPECT_EQ(fromHost.IsSheetMetal(), n == full.size());
  }
}

}  // namespace
