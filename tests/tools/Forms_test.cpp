// The JSON value forms (Text.h) and encode's checks of a document (Records.h):
// forms that must survive a round trip exactly, and documents that must be
// refused with a message naming the fault and where it is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Errors.h"
#include "Input.h"
#include "Records.h"
#include "Text.h"

namespace mdlcontent {
namespace {

// A wide text is any sequence of 16-bit units, while a JSON string must be proper Unicode. A text
// with a lone surrogate therefore needs a form other than a string, and either form must give back
// the same units.
TEST(Forms, WideTextsKeepEveryUnitThroughJson) {
  const std::u16string cases[] = {
      u"",
      u"ab",
      u"Bracket \u00D812",
      u"steel \U0001F529",
      std::u16string{u'D', char16_t(0xD800), u'E'},        // unpaired high surrogate
      std::u16string{char16_t(0xDC00)},                    // lone low surrogate
      std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)},  // the last pair
  };
  for (const std::u16string& units : cases) {
    const Json j = wideTextJson(units);
    SCOPED_TRACE(j.dump());
    // The form must follow from the text: a string exactly when the units are well formed. Writing
    // every text in the other form would pass the round trip but fail here.
    EXPECT_EQ(j.is_string(), isWellFormedUtf16(units));
    // Goes through printed text and the parser, not just through the Json value, so that escaping
    // is covered too.
    EXPECT_EQ(wideTextFromJson(Json::parse(j.dump()), "/t"), units);
  }
  // The display form is for people. NUL and the unpaired surrogate appear as escapes, and the
  // quote is escaped as in a string literal.
  EXPECT_EQ(showWideText(std::u16string{u'a', 0, char16_t(0xD800), u'"'}), "\"a\\0\\uD800\\\"\"");
}

// All four forms must survive exactly. The second key, FF 80 and z, is not valid UTF-8 and could
// not stand in a JSON string as it is; the third is a valid two-byte character.
TEST(Forms, KeysGuidsBlobsAndDoublesRoundTrip) {
  for (const std::string& key :
       {std::string("A1"), std::string("\xFF\x80z"), std::string("\xC3\xA9")}) {
    EXPECT_EQ(keyFromJson(Json::parse(keyJson(key).dump()), "/k"), key);
  }
  std::uint32_t words[4];
  // Lower case is accepted and upper case comes back, so the text may change while the four words
  // keep the value. ASSERT, since the words would mean nothing after a failed parse.
  ASSERT_TRUE(parseGuidText("0a0b0c0d-1a1b-2a2b-3a3b-4a4b4c4d4e4f", words));
  EXPECT_EQ(guidText(words), "0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4F");
  // This text has the full 36 characters but lacks the first hyphen, so a check of the length
  // alone would let it through. The next one has G, no hex digit, in last place.
  EXPECT_FALSE(parseGuidText("0A0B0C0D1A1B-2A2B-3A3B-4A4B4C4D4E4F0", words));
  EXPECT_FALSE(parseGuidText("0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4G", words));

  // A quiet NaN with extra low bits set, to show that the payload survives and not merely the fact
  // of being NaN. memcpy sets the bits without breaking the aliasing rules.
  std::uint64_t nanBits = 0x7FF8000000000123ull;
  double payloadNaN;
  std::memcpy(&payloadNaN, &nanBits, sizeof payloadNaN);
  const double doubles[] = {0.0,
                            -0.0,
                            0.1,
                            -12.5e300,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            payloadNaN};
  for (double d : doubles) {
    const double back = doubleFromJson(Json::parse(doubleJson(d).dump()), "/d");
    // Compares bytes, because == would fail for the NaN, which equals nothing, and would pass if
    // -0.0 came back as 0.0.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << doubleJson(d).dump();
  }
}

struct Refusal {
  const char* name;
  const char* document;
  const char* message;  // a part of the ToolError's text
};

TEST(Encode, RefusesFaultyDocumentsNamingTheFault) {
  // Paths count array elements from 0: in utf16 [65, 65536] the fault is at index 1, as 65 is
  // allowed. Numbers sit one past their limit: 4294967296 for an unsigned and 2147483648 for a
  // signed 32-bit field. Where a document has a fault inside a field, the rest of it is filled in,
  // so that a missing field is not reported instead.
  const Refusal cases[] = {
      {"no kind", R"({"nodeId": 1})", "missing field \"kind\""},
      {"unknown kind", R"({"kind": "gadget"})", "unknown kind \"gadget\""},
      {"type id of no kind", R"({"typeId": "1234"})",
       "unknown type identifier \"1234\" at /typeId"},
      {"kind and type id disagree",
       R"({"kind": "asset", "typeId": "F05BF89C-E20A-4282-A289-E8A5AF97BAA5"})",
       "/typeId names node-id but /kind is asset"},
      {"unknown top-level field", R"({"kind": "sheet-metal", "sheetMetal": true, "colour": 1})",
       "unknown field \"colour\" at /"},
      {"unknown nested field",
       R"({"kind": "asset", "blob": "", "assets": [{"key": "k", "firstText": "", "secondText": "",
           "assetGuid": "00000000-0000-0000-0000-000000000000", "thirdText": "", "x": 0}]})",
       "unknown field \"x\" at /assets/0"},
      {"missing field", R"({"kind": "node-id", "nodeId": 1, "participantId": 2})",
       "missing field \"participantGuid\""},
      {"u32 too large",
       R"({"kind": "node-id", "nodeId": 4294967296, "participantId": 0,
           "participantGuid": "00000000-0000-0000-0000-000000000000"})",
       "value out of range at /nodeId: 4294967296 is not in 0 to 4294967295"},
      {"u32 negative",
       R"({"kind": "node-id", "nodeId": -1, "participantId": 0,
           "participantGuid": "00000000-0000-0000-0000-000000000000"})",
       "value out of range at /nodeId"},
      {"not an integer",
       R"({"kind": "node-id", "nodeId": 1.5, "participantId": 0,
           "participantGuid": "00000000-0000-0000-0000-000000000000"})",
       "wrong type at /nodeId: expected an integer"},
      {"bad GUID",
       R"({"kind": "node-id", "nodeId": 1, "participantId": 0, "participantGuid": "nil"})",
       "bad value at /participantGuid: expected a GUID"},
      {"version other than 0", R"({"kind": "sheet-metal", "version": 1, "sheetMetal": true})",
       "value out of range at /version: the library writes only version 0"},
      {"odd blob", R"({"kind": "asset", "blob": "ABC", "assets": []})", "at /blob"},
      {"NUL in a text",
       R"({"kind": "asset", "blob": "", "assets": [{"key": "k", "firstText": "a\u0000b",
           "secondText": "", "assetGuid": "00000000-0000-0000-0000-000000000000", "thirdText": ""}]})",
       "at /assets/0/firstText: a text cannot hold NUL"},
      {"unit out of range",
       R"({"kind": "notification", "generalFields": [{"id": 1, "value": {"utf16": [65, 65536]}}],
           "dvFields": [], "prFields": [], "activeDVId": "00000000-0000-0000-0000-000000000000",
           "activePRId": "00000000-0000-0000-0000-000000000000", "activeDVName": "", "activePRName": ""})",
       "value out of range at /generalFields/0/value/utf16/1: a UTF-16 unit must be 1 to 65535"},
      {"unknown field id",
       R"({"kind": "notification", "generalFields": [], "dvFields": [{"id": 9, "value": 1}],
           "prFields": [], "activeDVId": "00000000-0000-0000-0000-000000000000",
           "activePRId": "00000000-0000-0000-0000-000000000000", "activeDVName": "", "activePRName": ""})",
       "at /dvFields/0/id: no notification field has id 9"},
      {"value type not the field's",
       R"({"kind": "notification", "generalFields": [{"id": 4, "valueType": "double", "value": 1}],
           "dvFields": [], "prFields": [], "activeDVId": "00000000-0000-0000-0000-000000000000",
           "activePRId": "00000000-0000-0000-0000-000000000000", "activeDVName": "", "activePRName": ""})",
       "at /generalFields/0/valueType: field 4 has value type \"integer\""},
      {"i32 too large",
       R"({"kind": "notification", "generalFields": [{"id": 4, "value": 2147483648}],
           "dvFields": [], "prFields": [], "activeDVId": "00000000-0000-0000-0000-000000000000",
           "activePRId": "00000000-0000-0000-0000-000000000000", "activeDVName": "", "activePRName": ""})",
       "value out of range at /generalFields/0/value: 2147483648 is not in -2147483648 to "
       "2147483647"},
      {"marker with a value",
       R"({"kind": "notification", "generalFields": [], "dvFields": [], "prFields": [{"id": 7, "value": 1}],
           "activeDVId": "00000000-0000-0000-0000-000000000000",
           "activePRId": "00000000-0000-0000-0000-000000000000", "activeDVName": "", "activePRName": ""})",
       "at /prFields/0/value: a marker field has no value"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Both calls are inside the try, so a refusal by the parser would count as well; the message
      // check tells them apart. ADD_FAILURE is reached only when nothing was thrown, and an
      // exception of another type fails the test through GoogleTest.
      encodeRecord(parseJson(c.document));
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Input, JsonErrorsGiveLineAndColumn) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"{\n  \"kind\": \"node-id\",\n  nodeId: 7\n}", "line 3, column 4"},
      {"", "line 1, column 1"},
      {"{\"kind\": \"asset\"", "line 1, column 17"},
      {"[1,\n2,\n\n  x]", "line 4, column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseJson(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("bad JSON at ") + c.where),
                std::string::npos)
          << e.what();
    }
  }
  // A parser or destructor that recursed once per level could run out of stack here. The depth
  // limit has to turn this into an ordinary error first.
  EXPECT_THROW(parseJson(std::string(100000, '[') + std::string(100000, ']')), ToolError);
}

// What JSON text can hold but a record cannot, and what the parser alone
// would take without a word, refused at its place in the file.
TEST(Input, RefusesWhatWouldBeLostOrMisread) {
  const std::string deep64 = std::string(64, '[') + std::string(64, ']');
  const std::string deep65 = "[\"[[\",\n" + std::string(64, '[') + std::string(65, ']');
  // The NUL is added as a character and text follows it, so a parser that took NUL for the end of
  // input would accept the document.
  const std::string nul =
      std::string("{\"kind\": \"sheet-metal\", \"sheetMetal\": true}\n") + '\0' + "garbage";
  const struct {
    const char* name;
    std::string text;
    const char* error;  // "doc.json:LINE:COLUMN: ..." up to its detail
  } cases[] = {
      {"a number beyond a double", "{\"kind\": \"node-id\",\n \"nodeId\": 1e400}",
       "doc.json:2:12: value out of range at /nodeId: 1e400 is beyond the range of a double"},
      {"a negative one in an array", "[1,\n  -1e400]", "doc.json:2:3: value out of range at /1"},
      {"a member twice",
       "{\"kind\": \"sheet-metal\",\n \"sheetMetal\": true,\n \"sheetMetal\": false,\n "
       "\"sheetMetal\": 1}",
       "doc.json:3:16: duplicate member \"sheetMetal\" at /"},
      {"a nested member twice", "{\"assets\": [{}, {\"key\": \"a\", \"key\": \"b\"}]}",
       "doc.json:1:37: duplicate member \"key\" at /assets/1"},
      {"a name that a pointer escapes", "{\"a/b~\": 1, \"a/b~\": 2}",
       "doc.json:1:21: duplicate member \"a/b~\" at /"},
      {"a NUL after the document", nul, "doc.json:2:1: bad JSON at line 2, column 1: a NUL byte"},
      {"a NUL in a string", std::string("[\"a") + '\0' + "\"]",
       "doc.json:1:4: bad JSON at line 1, column 4: a NUL byte"},
      {"65 levels", deep65,
       "doc.json:2:64: bad JSON at line 2, column 64: nested more than 64 levels deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The second argument is the name to put before the position. The table above this test
      // calls parseJson without it and looks for the position inside the message.
      parseJson(c.text, "doc.json");
      ADD_FAILURE() << "parsed";
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
  // Equal names in different objects, names that differ in case, and 64
  // levels are all fine.
  EXPECT_EQ(parseJson(R"([{"a": 1}, {"a": {"a": 2}}, {"a": 3, "A": 4}])").dump(),
            R"([{"a":1},{"a":{"a":2}},{"a":3,"A":4}])");
  EXPECT_EQ(parseJson(deep64).dump(), deep64);
}

}  // namespace
}  // namespace mdlcontent
