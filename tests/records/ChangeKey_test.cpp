// The change key of the notification record: the pieces of names, ids and
// field values, in payload order, with no separators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "meridel/host/OxlUtil.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"

namespace {

using MeridelExtensionData::MdlNfyNotificationExtensionData;
using Field = NfyxNotificationField;
using Record = MdlNfyNotificationExtensionData;

// 00000001-0002-0003-0405-060708090A0B: words 1, 131075, 67438087, 134810123.
const _GUID kSmallWords = {0x00000001, 0x0002, 0x0003, {4, 5, 6, 7, 8, 9, 0x0A, 0x0B}};
// FFFFFFFF-8000-0000-0000-000000000010: words as signed -1, -2147483648, 0, 16.
const _GUID kSignedWords = {0xFFFFFFFF, 0x8000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0x10}};
// The two 16-bit parts share one word, the first in the high half: 0x0002 and 0x0003 give
// 0x00020003, which is 131075. The eight bytes make two words, first byte highest: 0x04050607 is
// 67438087. No word is padded, so the four decimals simply run together.
const char* const kSmallWordsText = "113107567438087134810123";
// The trailing "016" is the word 0 followed by the word 16.
const char* const kSignedWordsText = "-1-2147483648016";
// The two nil ids of a new record.
const char* const kNilIds = "00000000";

// Copies one UTF-16 unit to one element, so a character above 0xFFFF stays a surrogate pair even
// where wchar_t is 32 bits wide. The loop goes by the length of the string, so NUL units are
// passed on too.
QelWString qel(const std::u16string& units) {
  QelWString text;
  for (char16_t u : units) text.push_back(static_cast<wchar_t>(u));
  return text;
}

// A non-empty `start` puts text in the key before the call, so a test can tell appending from
// overwriting. The record is taken as const because ChangeKey must work on one.
std::string keyOf(const Record& record, const std::string& start = "",
                  OXL::SnapshotVersionEnum version = OXL::kSnapshotVersionCurrent) {
  OXL::UTF8String key(start.c_str());
  record.ChangeKey(key, version);
  return key.Value();
}

// Owns the fields a test makes.
class FieldPool {
 public:
  // The pool keeps ownership and the record gets a bare pointer, so a test must not also call
  // DeleteAllNotificationFields on that record. Tests declare the pool before the record, which
  // makes it outlive the record. An empty `set` leaves the field at its initial value.
  Field* make(ENfyxFieldID id, const std::function<void(Field&)>& set = {}) {
    fields_.push_back(std::make_unique<Field>(NfyxFieldInfo::Get(id)));
    if (set) set(*fields_.back());
    return fields_.back().get();
  }

 private:
  // Held through unique_ptr so that growth of the vector moves the owners and not the fields;
  // pointers already given to a record stay valid.
  std::vector<std::unique_ptr<Field>> fields_;
};

// The record of the worked example, with the fields in `pool`.
void fillExample(Record& record, FieldPool& pool) {
  record.SetActiveDVName(qel(u"Left"));
  record.SetActivePRName(qel(u"Right"));
  record.SetActiveDVId(QelGUID(kSmallWords));
  record.SetActivePRId(QelGUID(kSignedWords));
  record.AddNotificationField(pool.make(kNfyxFieldRevision, [](Field& f) { f.Integer(-42); }));
  // A cumulative bool gives two numbers, the local part and then the count: here "1" and "3".
  record.AddDVNotificationField(pool.make(kNfyxFieldSuppressed, [](Field& f) {
    f.LocalPartOfCumulativeBool(true);
    f.ReferencedPartOfCumulativeBoolCount(3);
  }));
  record.AddPRNotificationField(pool.make(kNfyxFieldApproved, [](Field& f) { f.Bool(false); }));
}

// After the start "K:" come both names, both ids in the same DV, PR order, then the fields: -42
// from the general list, 1 and 3 from the DV list, 0 from the PR list. The last three run together
// as "-42130".
const char* const kExampleKey = "K:LeftRight113107567438087134810123-1-2147483648016-42130";

TEST(MdlNfyNotificationExtensionData, ChangeKeyWorkedExample) {
  FieldPool pool;
  Record record;
  fillExample(record, pool);
  EXPECT_EQ(keyOf(record, "K:"), kExampleKey);
}

TEST(MdlNfyNotificationExtensionData, ChangeKeyEveryVersionButOneAppendsTheSameKey) {
  FieldPool pool;
  Record record;
  fillExample(record, pool);
  for (const OXL::SnapshotVersionEnum version :
       {OXL::kSnapshotVersion0, OXL::kSnapshotVersion2, static_cast<OXL::SnapshotVersionEnum>(3)}) {
    SCOPED_TRACE("version " + std::to_string(static_cast<int>(version)));
    EXPECT_EQ(keyOf(record, "K:", version), kExampleKey);
  }
}

TEST(MdlNfyNotificationExtensionData, ChangeKeyVersionOneAppendsNothingEvenForAFullRecord) {
  FieldPool pool;
  Record record;
  fillExample(record, pool);
  // The extra string makes the record differ from the worked example, and still version 1 adds
  // nothing. The key keeps its "K:", so it is left alone and not cleared.
  record.AddNotificationField(
      pool.make(kNfyxFieldComment, [](Field& f) { f.String(qel(u"more")); }));
  EXPECT_EQ(keyOf(record, "K:", OXL::kSnapshotVersion1), "K:");
  EXPECT_EQ(keyOf(record, "", OXL::kSnapshotVersion1), "");
}

TEST(MdlNfyNotificationExtensionData, ChangeKeyDefaultRecordAppendsItsTwoNilIds) {
  // Empty names and empty lists leave no trace, not even a count. What remains is four zero words
  // for each of the two ids, eight "0" characters in all.
  const Record record;
  EXPECT_EQ(keyOf(record, "x"), std::string("x") + kNilIds);
}

TEST(MdlNfyNotificationExtensionData, ChangeKeyAppendsAndNeverClearsTheKeyNorChangesTheRecord) {
  FieldPool pool;
  Record record;
  fillExample(record, pool);
  // Taken before any ChangeKey call, to be compared with the content after three of them.
  const std::string content = record.GetContent();
  const std::string once = keyOf(record);
  OXL::UTF8String key("K:");
  record.ChangeKey(key, OXL::kSnapshotVersionCurrent);
  record.ChangeKey(key, OXL::kSnapshotVersionCurrent);
  EXPECT_EQ(std::string(key.Value()), "K:" + once + once);
  EXPECT_EQ(record.GetContent(), content);
}

// The piece each value type contributes, behind the nil ids of a new record.
struct PieceCase {
  const char* name;
  ENfyxFieldID id;
  // Left empty in the rows that test a field's initial value.
  std::function<void(Field&)> set;
  std::string piece;
};

TEST(MdlNfyNotificationExtensionData, ChangeKeyEachValueTypeContributesItsPiece) {
  const std::vector<PieceCase> cases = {
      {"0 guid pair", kNfyxFieldLink,
       [](Field& f) {
         // The piece holds Guid first and GlobalGuid second; the two texts differ, so a swap would
         // show.
         f.Guid(QelGUID(kSmallWords));
         f.GlobalGuid(QelGUID(kSignedWords));
       },
       std::string(kSmallWordsText) + kSignedWordsText},
      {"0 guid pair, initial", kNfyxFieldLink, {}, "00000000"},
      {"1 string, UTF-8 of the units", kNfyxFieldComment,
       [](Field& f) { f.String(qel(u"h\u00E9\U0001F600!")); }, "h\xC3\xA9\xF0\x9F\x98\x80!"},
      {"1 string, empty", kNfyxFieldComment, {}, ""},
      {"2 guid", kNfyxFieldOwner, [](Field& f) { f.Guid(QelGUID(kSignedWords)); },
       kSignedWordsText},
      {"3 double", kNfyxFieldTolerance, [](Field& f) { f.Double(1.5); }, "1.500000"},
      {"3 double, negative", kNfyxFieldTolerance, [](Field& f) { f.Double(-2.25); }, "-2.250000"},
      {"4 integer", kNfyxFieldRevision, [](Field& f) { f.Integer(-42); }, "-42"},
      {"4 integer, lowest", kNfyxFieldRevision,
       [](Field& f) { f.Integer(std::numeric_limits<std::int32_t>::min()); }, "-2147483648"},
      {"4 integer, initial", kNfyxFieldRevision, {}, "0"},
      {"5 bool true", kNfyxFieldApproved, [](Field& f) { f.Bool(true); }, "1"},
      {"5 bool false", kNfyxFieldApproved, {}, "0"},
      {"6 cumulative bool", kNfyxFieldSuppressed,
       [](Field& f) {
         f.LocalPartOfCumulativeBool(true);
         f.ReferencedPartOfCumulativeBoolCount(12);
       },
       "112"},
      {"6 cumulative bool, count 4294967295", kNfyxFieldSuppressed,
       [](Field& f) { f.ReferencedPartOfCumulativeBoolCount(4294967295u); }, "0-1"},
      {"6 cumulative bool, count 2147483648", kNfyxFieldSuppressed,
       [](Field& f) {
         // The count is unsigned in the field but enters the key as a signed 32-bit number:
         // 2147483648 is 0x80000000 and prints as -2147483648, just as 4294967295 prints as -1 in
         // the row before.
         f.LocalPartOfCumulativeBool(true);
         f.ReferencedPartOfCumulativeBoolCount(2147483648u);
       },
       "1-2147483648"},
      {"7 marker, whatever the field holds", kNfyxFieldMarker,
       [](Field& f) {
         // Three setters of other types are called to show that a marker adds nothing even when
         // the field holds values.
         f.Integer(5);
         f.Bool(true);
         f.String(qel(u"ignored"));
       },
       ""},
      {"8 string", kNfyxFieldTitle, [](Field& f) { f.String(qel(u"Title")); }, "Title"},
      // Only the value its type names counts.
      {"4 integer with other values set", kNfyxFieldRevision,
       [](Field& f) {
         f.Integer(3);
         f.Double(9.5);
         f.Guid(QelGUID(kSmallWords));
       },
       "3"},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    FieldPool pool;
    // Runs each case through all three lists, since a field must give the same piece in any of
    // them. With the other lists and the names empty, the piece always stands right behind the nil
    // ids.
    for (void (Record::*add)(Field*) :
         {&Record::AddNotificationField, &Record::AddDVNotificationField,
          &Record::AddPRNotificationField}) {
      // A new record for each list, or the pieces of the earlier lists would pile up in the key.
      Record record;
      (record.*add)(pool.make(c.id, c.set));
      EXPECT_EQ(keyOf(record), kNilIds + c.piece);
    }
  }
}

// What the key holds for a double x: x moved away from zero by the host's
// tolerance unless its magnitude is below 2^-52, then "%.6f".
std::string expectedDouble(double x) {
  const double tol = OXL::MathUtil::kZEROTOLERANCE;
  // The comparison is strict, so exactly 2^-52 is moved. Zero is not: adding the tolerance to -0.0
  // would give a positive number and lose the "-" of "-0.000000".
  if (!(std::fabs(x) < 0x1p-52)) x = x < 0 ? x - tol : x + tol;
  // "%.6f" writes every digit before the point: 1e300 takes 301 digits, the point and six
  // decimals, 308 characters.
  char text[512];
  std::snprintf(text, sizeof text, "%.6f", x);
  return text;
}

// The same format without the move, to find out whether the tolerance shows in a row's text.
std::string plainDouble(double x) {
  char text[512];
  std::snprintf(text, sizeof text, "%.6f", x);
  return text;
}

TEST(MdlNfyNotificationExtensionData,
     ChangeKeyDoublesAreMovedAwayFromZeroByTheToleranceBeforeRounding) {
  // The offsets in the table are chosen around this value, so with another tolerance the rows
  // would no longer test the boundary.
  ASSERT_EQ(OXL::MathUtil::kZEROTOLERANCE, 1e-10);
  struct DoubleCase {
    const char* name;
    double value;
    bool toleranceChangesTheText;
  };
  // Traced for the first row: 2.5e-6 - 5e-11 is 0.00000249995 and rounds to 0.000002; with 1e-10
  // added it is 0.00000250005 and rounds to 0.000003. Starting 2e-10 below the boundary, the sum
  // is 0.0000024999, which still rounds to 0.000002.
  const std::vector<DoubleCase> cases = {
      {"positive, a hair below a rounding boundary", 2.5e-6 - 5e-11, true},
      {"negative, a hair above a rounding boundary", -(2.5e-6 - 5e-11), true},
      {"larger positive below a boundary", 1234.5678905 - 6e-11, true},
      {"larger negative above a boundary", -(1234.5678905 - 6e-11), true},
      {"positive just past the boundary's reach", 2.5e-6 - 2e-10, false},
      {"zero", 0.0, false},
      {"negative zero keeps its sign", -0.0, false},
      {"magnitude below 2^-52, positive", 1e-17, false},
      {"magnitude below 2^-52, negative", -1e-300, false},
      {"exactly 2^-52", 0x1p-52, false},
      {"a value far longer than 64 characters", 1e300, false},
      {"infinity", std::numeric_limits<double>::infinity(), false},
      {"negative infinity", -std::numeric_limits<double>::infinity(), false},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The table says which rows the tolerance shows in: check the row itself.
    EXPECT_EQ(expectedDouble(c.value) != plainDouble(c.value), c.toleranceChangesTheText)
        << expectedDouble(c.value) << " against " << plainDouble(c.value);
    FieldPool pool;
    Record record;
    record.AddNotificationField(
        pool.make(kNfyxFieldTolerance, [&](Field& f) { f.Double(c.value); }));
    EXPECT_EQ(keyOf(record), kNilIds + expectedDouble(c.value));
  }
  // Named expectations for the boundary rows, independent of the helper.
  FieldPool pool;
  Record record;
  record.AddNotificationField(pool.make(kNfyxFieldTolerance, [](Field& f) { f.Double(-0.0); }));
  record.AddNotificationField(
      pool.make(kNfyxFieldTolerance, [](Field& f) { f.Double(2.5e-6 - 5e-11); }));
  record.AddNotificationField(
      pool.make(kNfyxFieldTolerance, [](Field& f) { f.Double(-(2.5e-6 - 5e-11)); }));
  EXPECT_EQ(keyOf(record), std::string(kNilIds) + "-0.000000" + "0.000003" + "-0.000003");
}

TEST(MdlNfyNotificationExtensionData, ChangeKeyANulEndsTheTextPieceOfANameOrString) {
  FieldPool pool;
  Record record;
  // The explicit length is needed, since a string built from the bare literal would end at its
  // first NUL. A NUL cuts its own piece and nothing after it: "ab" from this name, nothing from
  // the next, then the ids, "x" and 5.
  record.SetActiveDVName(qel(std::u16string(u"ab\0cd", 5)));
  record.SetActivePRName(qel(std::u16string(u"\0zz", 3)));
  record.AddNotificationField(
      pool.make(kNfyxFieldComment, [](Field& f) { f.String(qel(std::u16string(u"x\0y", 3))); }));
  record.AddNotificationField(pool.make(kNfyxFieldRevision, [](Field& f) { f.Integer(5); }));
  EXPECT_EQ(keyOf(record), std::string("ab") + kNilIds + "x5");
}

TEST(MdlNfyNotificationExtensionData, ChangeKeyFieldIdsDoNotEnterTheKey) {
  FieldPool pool;
  Record comment;
  comment.AddDVNotificationField(
      pool.make(kNfyxFieldComment, [](Field& f) { f.String(qel(u"same")); }));
  Record title;
  title.AddDVNotificationField(
      pool.make(kNfyxFieldTitle, [](Field& f) { f.String(qel(u"same")); }));
  // The contents differ while the keys agree, so equal keys do not prove equal records.
  EXPECT_NE(comment.GetContent(), title.GetContent());
  EXPECT_EQ(keyOf(comment), keyOf(title));
  EXPECT_EQ(keyOf(comment), std::string(kNilIds) + "same");
}

TEST(MdlNfyNotificationExtensionData, ChangeKeyWhereOneTextEndsAndTheNextBeginsDoesNotShow) {
  Record abC;
  abC.SetActiveDVName(qel(u"ab"));
  abC.SetActivePRName(qel(u"c"));
  Record aBc;
  aBc.SetActiveDVName(qel(u"a"));
  aBc.SetActivePRName(qel(u"bc"));
  // "ab" with "c" and "a" with "bc" both join to "abc", another way for different records to share
  // a key.
  EXPECT_EQ(keyOf(abC), keyOf(aBc));
  EXPECT_EQ(keyOf(abC), std::string("abc") + kNilIds);
}

TEST(MdlNfyNotificationExtensionData, ChangeKeyListsContributeInGeneralDvPrOrder) {
  FieldPool pool;
  Record record;
  // Added in the order PR, DV, general, the reverse of the key's order, so the result cannot come
  // from the order of the calls. Within the general list the order of adding counts: 1, nothing
  // for the marker, 4. Then DV gives 2 and PR gives 3, hence "1423".
  record.AddPRNotificationField(pool.make(kNfyxFieldRevision, [](Field& f) { f.Integer(3); }));
  record.AddDVNotificationField(pool.make(kNfyxFieldRevision, [](Field& f) { f.Integer(2); }));
  record.AddNotificationField(pool.make(kNfyxFieldRevision, [](Field& f) { f.Integer(1); }));
  record.AddNotificationField(pool.make(kNfyxFieldMarker));
  record.AddNotificationField(pool.make(kNfyxFieldRevision, [](Field& f) { f.Integer(4); }));
  EXPECT_EQ(keyOf(record), std::string(kNilIds) + "1423");
}

}  // namespace
