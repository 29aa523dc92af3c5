// GUID text: the 8-4-4-4-12 form, its accepted variants (case, one pair of
// braces) and the texts it refuses.
#include "meridel/text/GuidText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "meridel/envelope/TypeIdentifiers.h"

namespace {

using MeridelExtensionData::GuidFromText;
using MeridelExtensionData::GuidToText;

// No two of its sixteen bytes are equal. The refusal tests preset this value, and none of their
// bad texts spells any of its groups, so even a partly written result differs from it.
const _GUID kGuidA = {0x0A0B0C0D, 0x1A1B, 0x2A2B, {0x3A, 0x3B, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F}};
const _GUID kGuidB = {0xF05BF89C, 0xE20A, 0x4282, {0xA2, 0x89, 0xE8, 0xA5, 0xAF, 0x97, 0xBA, 0xA5}};
const _GUID kNil = {0, 0, 0, {0}};
// Every field at its maximum: the first group, FFFFFFFF, needs all 32 bits, so a parser that goes
// through a signed 32-bit number fails here.
const _GUID kAllOnes = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {255, 255, 255, 255, 255, 255, 255, 255}};
// Each field distinct, so that a group read into the wrong field shows.
const _GUID kDistinct = {
    0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};

// Compares through QelGUID's own ==, after building a QelGUID from the plain struct, so these
// tests rest on that constructor and operator.
bool sameGuid(const QelGUID& guid, const _GUID& expected) { return guid == QelGUID(expected); }

// One table serves both directions: the text must parse to the GUID, and the GUID must format to
// the text once case and braces are evened out.
struct GoodText {
  const char* name;
  const char* text;
  _GUID guid;
};

// The last two groups together fill Data4: in the distinct row, 1032 gives Data4[0] = 0x10 and
// Data4[1] = 0x32, and 547698BADCFE gives Data4[2] to Data4[7].
const GoodText kGoodTexts[] = {
    {"upper case", "F05BF89C-E20A-4282-A289-E8A5AF97BAA5", kGuidB},
    {"lower case", "f05bf89c-e20a-4282-a289-e8a5af97baa5", kGuidB},
    {"mixed case", "F05bf89C-e20A-4282-a289-E8a5AF97baA5", kGuidB},
    {"braces", "{0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4F}", kGuidA},
    {"braces, lower case", "{0a0b0c0d-1a1b-2a2b-3a3b-4a4b4c4d4e4f}", kGuidA},
    {"distinct fields", "01234567-89AB-CDEF-1032-547698BADCFE", kDistinct},
    {"nil", "00000000-0000-0000-0000-000000000000", kNil},
    {"all ones", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", kAllOnes},
};

TEST(GuidText, ParsesGoodTexts) {
  for (const GoodText& row : kGoodTexts) {
    SCOPED_TRACE(row.name);
    QelGUID guid(QelGUID::kCreatePlaceholder);
    // A fatal check, because comparing a GUID that was not parsed would say nothing about the row.
    ASSERT_TRUE(GuidFromText(row.text, guid));
    EXPECT_TRUE(sameGuid(guid, row.guid));
  }
}

TEST(GuidText, FormatsUpperCaseWithoutBraces) {
  for (const GoodText& row : kGoodTexts) {
    SCOPED_TRACE(row.name);
    std::string expected = row.text;
    // A braced text has 38 characters; taking 36 from index 1 drops both braces.
    if (expected.front() == '{') expected = expected.substr(1, 36);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(GuidToText(QelGUID(row.guid)), expected);
    // WriteGuidText writes the same characters, and nothing after them.
    char written[MeridelExtensionData::kGuidTextChars + 1];
    // The extra element is a guard: it must still hold '#' afterwards, which also shows that no
    // terminating NUL is written.
    written[MeridelExtensionData::kGuidTextChars] = '#';
    MeridelExtensionData::WriteGuidText(QelGUID(row.guid), written);
    // The length is passed explicitly because the buffer holds no terminator.
    EXPECT_EQ(std::string(written, MeridelExtensionData::kGuidTextChars), expected);
    EXPECT_EQ(written[MeridelExtensionData::kGuidTextChars], '#');
  }
}

// The four type identifiers are GUID texts in mixed case.
TEST(GuidText, TypeIdentifiersRoundTripUpToCase) {
  for (const OXL::UTF8String* id :
       {&MeridelExtensionData::kTypeIdNodeId, &MeridelExtensionData::kTypeIdSheetMetal,
        &MeridelExtensionData::kTypeIdSelvane, &MeridelExtensionData::kTypeIdNfyNotification}) {
    SCOPED_TRACE(id->Value());
    QelGUID guid(QelGUID::kCreateNil);
    ASSERT_TRUE(GuidFromText(id->Value(), guid));
    // Formatting gives upper case whatever the input's case, so the identifier is raised to upper
    // case before the comparison.
    std::string upper = id->Value();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(GuidToText(guid), upper);
  }
}

struct BadText {
  const char* name;
  // A std::string and not a char pointer, so that the row with an embedded NUL keeps its full
  // length.
  std::string text;
};

// Several rows have the right length and fail on something else. The NUL row is 35 good characters
// plus the NUL, 36 in all, and the short text in braces is 34 + 2 = 36, the length of a plain GUID
// text. The rows with a sign, a leading blank or 0x hold forms that strtoul would accept.
const BadText kBadTexts[] = {
    {"empty", ""},
    {"one digit short", "F05BF89C-E20A-4282-A289-E8A5AF97BAA"},
    {"one digit long", "F05BF89C-E20A-4282-A289-E8A5AF97BAA55"},
    {"no hyphens", "F05BF89CE20A4282A289E8A5AF97BAA5"},
    {"hyphen moved", "F05BF89CE-20A-4282-A289-E8A5AF97BAA5"},
    {"underscore for hyphen", "F05BF89C_E20A-4282-A289-E8A5AF97BAA5"},
    {"non-hex letter", "G05BF89C-E20A-4282-A289-E8A5AF97BAA5"},
    {"blank inside", "F05BF89C-E20A-4282-A289-E8A5AF97BA A5"},
    {"leading blank", " F05BF89C-E20A-4282-A289-E8A5AF97BAA5"},
    {"trailing newline", "F05BF89C-E20A-4282-A289-E8A5AF97BAA5\n"},
    {"blanks inside braces", "{ F05BF89C-E20A-4282-A289-E8A5AF97BAA5 }"},
    {"sign", "+05BF89C-E20A-4282-A289-E8A5AF97BAA5"},
    {"0x prefix", "0xF05BF89C-E20A-4282-A289-E8A5AF97BAA5"},
    {"open brace only", "{F05BF89C-E20A-4282-A289-E8A5AF97BAA5"},
    {"close brace only", "F05BF89C-E20A-4282-A289-E8A5AF97BAA5}"},
    {"braces swapped", "}F05BF89C-E20A-4282-A289-E8A5AF97BAA5{"},
    {"two pairs of braces", "{{F05BF89C-E20A-4282-A289-E8A5AF97BAA5}}"},
    {"parentheses", "(F05BF89C-E20A-4282-A289-E8A5AF97BAA5)"},
    {"braces around a short text", "{F05BF89C-E20A-4282-A289-E8A5AF97BA}"},
    {"embedded NUL", std::string("F05BF89C-E20A-4282-A289-E8A5AF97BAA\0", 36)},
    {"braces only", "{}"},
};

TEST(GuidText, RefusesBadTextsAndLeavesTheGuid) {
  for (const BadText& row : kBadTexts) {
    SCOPED_TRACE(row.name);
    QelGUID guid(kGuidA);
    EXPECT_FALSE(GuidFromText(row.text, guid));
    EXPECT_TRUE(sameGuid(guid, kGuidA));
  }
}

// Every position of the text: a character that does not belong there makes
// the whole text bad, whatever position it takes.
TEST(GuidText, RefusesAWrongCharacterAtEveryPosition) {
  const std::string good = "F05BF89C-E20A-4282-A289-E8A5AF97BAA5";
  for (std::size_t i = 0; i < good.size(); ++i) {
    SCOPED_TRACE("position " + std::to_string(i));
    std::string bad = good;
    // Swaps the two classes of character: a digit becomes a hyphen, and the hyphens at 8, 13, 18
    // and 23 become a digit.
    bad[i] = good[i] == '-' ? '0' : '-';
    QelGUID guid(kGuidA);
    EXPECT_FALSE(GuidFromText(bad, guid));
    EXPECT_TRUE(sameGuid(guid, kGuidA));
    // 'g' is the first letter past the hexadecimal digits and is no hyphen either, so it is wrong
    // at all 36 positions.
    bad[i] = 'g';
    EXPECT_FALSE(GuidFromText(bad, guid));
    EXPECT_TRUE(sameGuid(guid, kGuidA));
  }
}

}  // namespace
