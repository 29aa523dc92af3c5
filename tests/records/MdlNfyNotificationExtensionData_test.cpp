// The notification record: its payload byte for byte, reading back (dropped
// entries, short and corrupt data), the list operations, and where the lists'
// storage comes from.
//
// Fields that reading creates belong to the test: every test deletes them
// (ReadRecord, deleteReadFields), so that leak checks stay clean.
#include "meridel/records/MdlNfyNotificationExtensionData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "meridel/envelope/TypeIdentifiers.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/Guids.h"
#include "tests/support/RecordKinds.h"

namespace {

using MeridelExtensionData::kShortDataAllowance;
using MeridelExtensionData::MdlNfyNotificationExtensionData;
using MeridelExtensionData::NfyxFieldList;
using MeridelTest::Bytes;
using MeridelTest::ByteWriter;
using MeridelTest::concat;
using MeridelTest::contentFor;
using MeridelTest::hex;
using MeridelTest::payloadOf;
using MeridelTest::truncated;
using Field = NfyxNotificationField;
using Record = MdlNfyNotificationExtensionData;

// The header name is looked up by kind, so the tests that build content put the same name in front
// of their payload as the one expected of the record.
const std::string kHeaderName = MeridelTest::headerNameOf(MeridelTest::Kind::kNotification);
const char* const kTypeId = MeridelTest::typeIdOf(MeridelTest::Kind::kNotification);

using MeridelTest::kWorkedGuid;
using MeridelTest::kWorkedGuidBytes;
// 01234567-89AB-CDEF-1032-547698BADCFE and its stored bytes.
const _GUID kGuidB = {0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
// The GUID is stored as four little-endian 32-bit words: 0x01234567, 0x89ABCDEF, 0x10325476 and
// 0x98BADCFE. That puts the third group before the second (EF CD, then AB 89) and reverses each
// half of the last eight bytes. No two bytes of this GUID are equal, so a wrong order shows up in
// a comparison.
const Bytes kGuidBBytes = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89,
                           0x76, 0x54, 0x32, 0x10, 0xFE, 0xDC, 0xBA, 0x98};

const QelGUID kNil(QelGUID::kCreateNil);

// Copies one UTF-16 unit into one wchar_t without decoding. A surrogate pair therefore stays two
// elements even where wchar_t has 32 bits, and lengths in the tests count UTF-16 units. An
// embedded NUL is copied like any other unit.
QelWString qel(const std::u16string& units) {
  QelWString text;
  for (char16_t u : units) text.push_back(static_cast<wchar_t>(u));
  return text;
}

// --- Fields ---

// Owns the fields a test makes itself, and names them for readable lists.
class FieldPool {
 public:
  // The returned pointer stays valid until the pool goes away, because each field is a separate
  // heap object and only the owning pointers move when the vector grows. Declare the pool before a
  // record that lists its fields, so that the record is destroyed first.
  Field* make(ENfyxFieldID id, const std::string& name = "") {
    fields_.push_back(std::make_unique<Field>(NfyxFieldInfo::Get(id)));
    Field* field = fields_.back().get();
    names_[field] = name;
    return field;
  }
  // Ownership is decided by address alone. A field read from content is not in the map even when
  // its values equal those of a pooled field.
  bool owns(const Field* field) const { return names_.count(field) != 0; }
  // "p1 p2 d1": the names of the listed fields, "?" for one not from this pool.
  std::string names(const NfyxFieldList& list) const {
    std::string text;
    for (const Field* field : list) {
      if (!text.empty()) text += ' ';
      const auto found = names_.find(field);
      text += found != names_.end() ? found->second : "?";
    }
    return text;
  }

 private:
  std::vector<std::unique_ptr<Field>> fields_;
  // Keyed by address, so a lookup does not touch the field itself. Fields made without a name are
  // entered too, with an empty one, because owns() depends on the entry.
  std::map<const Field*, std::string> names_;
};

// Deletes the fields in the record's lists that reading created: all of them
// but those of `keep`.
void deleteReadFields(Record& record, const FieldPool* keep = nullptr) {
  // The predicate answers true for fields that must survive. Without a pool it answers false for
  // all of them, so a record that also lists pooled fields needs `keep`; otherwise those would be
  // deleted here and again by their pool.
  MeridelTest::deleteReadFields(
      record, [keep](const Field* field) { return keep != nullptr && keep->owns(field); });
}

// Deletes the fields that reading added to `record` when it goes out of scope.
class ReadFieldsGuard {
 public:
  // Construct the guard after the record and the pool. Locals are destroyed in reverse order, so
  // both still exist when the destructor walks the lists and asks the pool what it owns. Placing
  // it before the first read also covers a test that leaves early on a failed ASSERT.
  explicit ReadFieldsGuard(Record& record, const FieldPool* keep = nullptr)
      : record_(record), keep_(keep) {}
  ~ReadFieldsGuard() { deleteReadFields(record_, keep_); }
  // A copy would delete the same fields a second time.
  ReadFieldsGuard(const ReadFieldsGuard&) = delete;
  ReadFieldsGuard& operator=(const ReadFieldsGuard&) = delete;

 private:
  Record& record_;
  const FieldPool* keep_;
};

// Packs a content string the way a host would hand it over, with the type identifier of the
// notification record. The text goes through c_str(), which is enough here because the contents
// are text without NULs.
OXL::ExtensionDataContent wrap(const std::string& content) {
  return OXL::ExtensionDataContent(OXL::UTF8String(kTypeId), OXL::UTF8String(content.c_str()),
                                   OXL::kUnitTypeUnspecified,
                                   OXL::ExtensionDataContent::kObjectPathNone);
}

// A record built from content, whose read fields are deleted with it.
struct ReadRecord {
  // Reads from content that is already complete, header included. The constructor below takes a
  // bare payload and puts the record header in front of it.
  explicit ReadRecord(const OXL::ExtensionDataContent& content) : record(content) {}
  explicit ReadRecord(const Bytes& payload) : record(wrap(contentFor(kHeaderName, payload))) {}
  // The body runs before the member `record` is destroyed, so the lists can still be walked. No
  // pool is passed, which means that a test must not add its own fields to this record.
  ~ReadRecord() { deleteReadFields(record); }
  ReadRecord(const ReadRecord&) = delete;
  ReadRecord& operator=(const ReadRecord&) = delete;
  Record record;
};

// Copies the representation instead of casting pointers, which would break the aliasing rules.
// Comparing bits tells -0.0 from 0.0, which == does not, and would let two equal NaNs match.
std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Compares the value members of all types, not only the one that belongs to the field's id. A
// reader that puts a value in the wrong member, or touches one it should leave alone, fails here
// as well.
void expectSameField(const Field& actual, const Field& expected) {
  EXPECT_EQ(actual.FieldID(), expected.FieldID());
  EXPECT_EQ(actual.FieldInfo(), expected.FieldInfo());
  EXPECT_TRUE(actual.Guid() == expected.Guid());
  EXPECT_TRUE(actual.GlobalGuid() == expected.GlobalGuid());
  EXPECT_TRUE(actual.String() == expected.String());
  EXPECT_EQ(bitsOf(actual.Double()), bitsOf(expected.Double()));
  EXPECT_EQ(actual.Integer(), expected.Integer());
  EXPECT_EQ(actual.Bool(), expected.Bool());
  EXPECT_EQ(actual.LocalPartOfCumulativeBool(), expected.LocalPartOfCumulativeBool());
  EXPECT_EQ(actual.ReferencedPartOfCumulativeBoolCount(),
            expected.ReferencedPartOfCumulativeBoolCount());
}

// A field of `id` holding only its initial value.
void expectInitialField(const Field& field, ENfyxFieldID id) {
  // The expectation comes from a newly constructed field rather than from written-out defaults, so
  // it follows the field class if its initial values change.
  const Field fresh(NfyxFieldInfo::Get(id));
  expectSameField(field, fresh);
}

// The size check is an ASSERT because the loop indexes both lists with one counter. It leaves only
// this helper: the calling test goes on after a mismatch. With `newObjects` the entries must be
// equal in value yet different in address, which shows that reading did not hand back the original
// pointers.
void expectSameLists(const NfyxFieldList& actual, const NfyxFieldList& expected, bool newObjects) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    if (newObjects) {
      EXPECT_NE(actual[i], expected[i]);
    }
    expectSameField(*actual[i], *expected[i]);
  }
}

// --- Payload bytes ---

Bytes f64Bytes(double value) {
  // The low half is written first, giving eight little-endian bytes. For 2.5, whose bits are
  // 0x4004000000000000, that is six zero bytes followed by 04 40.
  const std::uint64_t bits = bitsOf(value);
  return ByteWriter()
      .u32(static_cast<std::uint32_t>(bits))
      .u32(static_cast<std::uint32_t>(bits >> 32))
      .bytes();
}

// An entry is a four-byte id, a one-byte value type and the value, so the smallest one takes 5
// bytes. Id and type are separate arguments because the dropped-entry tests store combinations
// that do not belong together.
Bytes entry(std::uint32_t id, std::uint8_t valueType, const Bytes& value) {
  return ByteWriter().u32(id).u8(valueType).raw(value).bytes();
}

// The count is not derived from the entries, so that a test can announce more entries than it
// supplies.
Bytes block(std::uint32_t count, const Bytes& entries = {}) {
  return ByteWriter().u32(count).raw(entries).bytes();
}

// A stored string is a four-byte count of units followed by two bytes for each unit, without a
// terminator: u"abc" takes 4 + 6 = 10 bytes.
Bytes wideBytes(const std::u16string& units) { return ByteWriter().wide(units).bytes(); }

// Both ids and both names, as stored.
Bytes tail(const Bytes& dvId = Bytes(16, 0), const Bytes& prId = Bytes(16, 0),
           const std::u16string& dvName = u"", const std::u16string& prName = u"") {
  // With the defaults this is 16 + 16 bytes of ids and two zero counts of 4 bytes, 40 in all.
  return ByteWriter().raw(dvId).raw(prId).wide(dvName).wide(prName).bytes();
}

// The order is fixed: general list, DV list, PR list, then ids and names. Three empty lists take
// 12 bytes and the default tail 40, which makes the 52 bytes of a default record.
Bytes payload(const Bytes& general, const Bytes& dv = block(0), const Bytes& pr = block(0),
              const Bytes& rest = tail()) {
  return concat(concat(concat(general, dv), pr), rest);
}

// ---------------------------------------------------------------------------
// Writing

TEST(MdlNfyNotificationExtensionData, DefaultRecordIs52ZeroBytesBehindItsHeader) {
  // Header and payload are compared apart, so a failure tells which of the two changed.
  const Record record;
  const MeridelTest::SplitContent split = MeridelTest::splitContent(record.GetContent());
  EXPECT_EQ(hex(split.header), hex(MeridelTest::recordHeader(kHeaderName)));
  EXPECT_EQ(hex(split.payload), hex(Bytes(52, 0)));
}

TEST(MdlNfyNotificationExtensionData, HostContentCarriesTheTypeIdentifierAndTheContentString) {
  FieldPool pool;
  Record record;
  record.AddDVNotificationField(pool.make(kNfyxFieldRevision));
  record.SetActivePRName(qel(u"pr"));
  const OXL::ExtensionDataContent content = record.AsExtensionDataContent();
  EXPECT_STREQ(content.TypeId().Value(), kTypeId);
  EXPECT_TRUE(MeridelExtensionData::kTypeIdNfyNotification == OXL::UTF8String(kTypeId));
  // The host object must carry exactly the string that GetContent returns, so either route gives
  // the same stored data.
  EXPECT_EQ(content.Data().Value(), record.GetContent());
  EXPECT_EQ(content.UnitType(), 0);
  EXPECT_EQ(content.ObjectPathType(), 0);
}

// One field of each id of the library's table, with its value bytes.
struct ValueCase {
  const char* name;
  ENfyxFieldID id;
  std::uint8_t valueType;
  std::function<void(Field&)> set;
  // Only the value itself. The test puts the id and the value type in front of it through entry().
  Bytes valueBytes;
};

// Each call builds a new table. The setters work on whatever field they are given, so the test
// decides which pool owns it. Ids 0 to 8 each appear once with a value, and the two bool kinds
// appear again to cover false.
std::vector<ValueCase> valueCases() {
  return {
      {"0 guid pair", kNfyxFieldLink, 0,
       [](Field& f) {
         // Guid is stored first and GlobalGuid second. The two values differ, so swapping them on
         // either side would fail.
         f.Guid(QelGUID(kWorkedGuid));
         f.GlobalGuid(QelGUID(kGuidB));
       },
       concat(kWorkedGuidBytes, kGuidBBytes)},
      {"1 string",
       kNfyxFieldComment,
       1,
       [](Field& f) { f.String(qel(u"Zo\u00EB")); },
       {3, 0, 0, 0, 0x5A, 0, 0x6F, 0, 0xEB, 0}},
      {"2 guid", kNfyxFieldOwner, 2, [](Field& f) { f.Guid(QelGUID(kGuidB)); }, kGuidBBytes},
      {"3 double",
       kNfyxFieldTolerance,
       3,
       [](Field& f) { f.Double(-1.5); },
       {0, 0, 0, 0, 0, 0, 0xF8, 0xBF}},
      {"4 integer",
       kNfyxFieldRevision,
       4,
       [](Field& f) { f.Integer(-2); },
       {0xFE, 0xFF, 0xFF, 0xFF}},
      {"5 bool", kNfyxFieldApproved, 5, [](Field& f) { f.Bool(true); }, {1}},
      {"6 cumulative bool",
       kNfyxFieldSuppressed,
       6,
       [](Field& f) {
         // The local part is one byte and comes first; the count follows as four little-endian
         // bytes, so 0x01020304 gives 04 03 02 01.
         f.LocalPartOfCumulativeBool(true);
         f.ReferencedPartOfCumulativeBoolCount(0x01020304);
       },
       {1, 4, 3, 2, 1}},
      {"7 marker", kNfyxFieldMarker, 7, [](Field&) {}, {}},
      {"8 string",
       kNfyxFieldTitle,
       1,
       [](Field& f) { f.String(qel(u"Ab")); },
       {2, 0, 0, 0, 0x41, 0, 0x62, 0}},
      {"5 bool, false", kNfyxFieldApproved, 5, [](Field&) {}, {0}},
      {"6 cumulative bool, false and all ones",
       kNfyxFieldSuppressed,
       6,
       [](Field& f) { f.ReferencedPartOfCumulativeBoolCount(0xFFFFFFFF); },
       {0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
}

// Each case is checked alone in the PR list, and then all cases together in the general list. The
// second pass shows that no value takes a byte too many or too few when another entry follows it
// directly.
TEST(MdlNfyNotificationExtensionData, EachValueTypeWritesAndReadsItsValueBytes) {
  FieldPool pool;
  Record all;
  Bytes allEntries;
  for (const ValueCase& c : valueCases()) {
    SCOPED_TRACE(c.name);
    Field* field = pool.make(c.id);
    c.set(*field);
    const Bytes expectedEntry = entry(c.id, c.valueType, c.valueBytes);
    allEntries = concat(allEntries, expectedEntry);
    // The same field is listed in `all` and, below, in `one`. That works because records do not
    // delete the fields they list; the pool does.
    all.AddNotificationField(field);

    Record one;
    one.AddPRNotificationField(field);
    const Bytes expected = payload(block(0), block(0), block(1, expectedEntry));
    EXPECT_EQ(hex(payloadOf(one.GetContent())), hex(expected));

    // Reads the hand-built bytes rather than the record's own output. An error made alike in
    // writing and reading would cancel out in a round trip, but not here.
    ReadRecord read(expected);
    ASSERT_EQ(read.record.GetPRNotificationFields().size(), 1u);
    expectSameField(*read.record.GetPRNotificationFields()[0], *field);
  }

  // All of them in one list, back to back.
  const auto count = static_cast<std::uint32_t>(valueCases().size());
  // The count is 11, one for each case, and the entries follow without padding in the order in
  // which they were added.
  const Bytes expected = payload(block(count, allEntries));
  EXPECT_EQ(hex(payloadOf(all.GetContent())), hex(expected));
  ReadRecord read(expected);
  SCOPED_TRACE("all in one list");
  expectSameLists(read.record.GetNotificationFields(), all.GetNotificationFields(), true);
}

// The list entry, both ids and both names all have different values, so any two parts that change
// places alter the bytes. The field goes into the DV list, between two empty ones, which also
// fixes that list's position.
TEST(MdlNfyNotificationExtensionData, IdsAndNamesFollowTheThreeLists) {
  FieldPool pool;
  Record record;
  Field* revision = pool.make(kNfyxFieldRevision);
  revision->Integer(7);
  record.AddDVNotificationField(revision);
  record.SetActiveDVId(QelGUID(kWorkedGuid));
  record.SetActivePRId(QelGUID(kGuidB));
  record.SetActiveDVName(qel(u"Ab"));
  record.SetActivePRName(qel(u"\u00EB"));
  const Bytes expected = payload(block(0), block(1, entry(4, 4, {7, 0, 0, 0})), block(0),
                                 tail(kWorkedGuidBytes, kGuidBBytes, u"Ab", u"\u00EB"));
  EXPECT_EQ(hex(payloadOf(record.GetContent())), hex(expected));
}

// ---------------------------------------------------------------------------
// Reading

TEST(MdlNfyNotificationExtensionData, ContentWithoutPayloadGivesAnEmptyRecordWithNilIds) {
  // The constructor from content starts from placeholder ids; reading sets
  // them even when the data holds none.
  ReadRecord read(Bytes{});
  EXPECT_TRUE(read.record.GetNotificationFields().empty());
  EXPECT_TRUE(read.record.GetDVNotificationFields().empty());
  EXPECT_TRUE(read.record.GetPRNotificationFields().empty());
  EXPECT_TRUE(read.record.GetActiveDVId() == kNil);
  EXPECT_TRUE(read.record.GetActivePRId() == kNil);
  EXPECT_TRUE(read.record.GetActiveDVName().empty());
  EXPECT_TRUE(read.record.GetActivePRName().empty());
}

// The last member checks the test data itself: the bytes an entry takes when it is skipped by its
// stored value type.
struct DroppedCase {
  const char* name;
  Bytes entry;
  std::size_t consumedBytes;
};

TEST(MdlNfyNotificationExtensionData,
     DroppedEntriesAreConsumedByTheirStoredTypeAndKeepTheNextAligned) {
  // Two reasons lead to dropping: an id outside the table, whose ids run from 0 to 8, or a stored
  // type that differs from the one the id calls for. The size follows from the stored type in both
  // cases. An integer id stored as a double takes 5 + 8 = 13 bytes, not the 9 of a real integer
  // entry. Types such as 7 and 200 have no value bytes, leaving 5.
  const std::vector<DroppedCase> cases = {
      {"id equal to the field count, string of 3 units", entry(9, 1, wideBytes(u"abc")), 15},
      {"id far beyond the table, guid pair",
       entry(0xFFFFFFFF, 0, concat(kWorkedGuidBytes, kGuidBBytes)), 37},
      {"integer id stored as a double", entry(4, 3, f64Bytes(2.5)), 13},
      {"bool id stored as a string", entry(5, 1, wideBytes(u"xy")), 13},
      {"string id stored as a guid pair", entry(1, 0, concat(kWorkedGuidBytes, kWorkedGuidBytes)),
       37},
      {"guid pair id stored as a guid", entry(0, 2, kGuidBBytes), 21},
      {"marker id stored as a bool", entry(7, 5, {1}), 6},
      {"cumulative bool id stored as a bool", entry(6, 5, {1}), 6},
      {"integer id stored with value type 200", entry(4, 200, {}), 5},
      {"id beyond the table with value type 7", entry(20, 7, {}), 5},
  };
  for (const DroppedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.entry.size(), c.consumedBytes);
    // What follows the dropped entry shows whether reading is still aligned. One byte skipped too
    // many or too few would shift the 77, the DV list, the ids and the names. The count of 2
    // includes the dropped entry, so a dropped entry uses up its place in the count.
    const Bytes data =
        payload(block(2, concat(c.entry, entry(4, 4, {77, 0, 0, 0}))), block(1, entry(5, 5, {1})),
                block(0), tail(kWorkedGuidBytes, kGuidBBytes, u"dv", u"pr"));
    ReadRecord read(data);
    const Record& r = read.record;
    // One field from a count of 2: the dropped entry leaves no null or placeholder in the list.
    ASSERT_EQ(read.record.GetNotificationFields().size(), 1u);
    EXPECT_EQ(read.record.GetNotificationFields()[0]->FieldID(), kNfyxFieldRevision);
    EXPECT_EQ(read.record.GetNotificationFields()[0]->Integer(), 77);
    ASSERT_EQ(read.record.GetDVNotificationFields().size(), 1u);
    EXPECT_TRUE(read.record.GetDVNotificationFields()[0]->Bool());
    EXPECT_TRUE(read.record.GetPRNotificationFields().empty());
    EXPECT_TRUE(r.GetActiveDVId() == QelGUID(kWorkedGuid));
    EXPECT_TRUE(r.GetActivePRId() == QelGUID(kGuidB));
    EXPECT_TRUE(r.GetActiveDVName() == qel(u"dv"));
    EXPECT_TRUE(r.GetActivePRName() == qel(u"pr"));
  }
}

TEST(MdlNfyNotificationExtensionData,
     ValueTypeAboveSixWithAMatchingIdMakesAFieldWithItsInitialValue) {
  ReadRecord read(payload(
      block(3, concat(concat(entry(7, 7, {}), entry(4, 4, {5, 0, 0, 0})), entry(7, 7, {})))));
  // The three entries take 5, 9 and 5 bytes. The integer in the middle reads as 5 only if the
  // marker before it consumed nothing beyond its id and type.
  const NfyxFieldList& list = read.record.GetNotificationFields();
  ASSERT_EQ(list.size(), 3u);
  expectInitialField(*list[0], kNfyxFieldMarker);
  EXPECT_EQ(list[0]->FieldInfo(), NfyxFieldInfo::Get(kNfyxFieldMarker));
  EXPECT_EQ(list[1]->Integer(), 5);
  expectInitialField(*list[2], kNfyxFieldMarker);
  // Equal entries still give separate objects. If they shared one, deleting the fields of the list
  // would delete it twice.
  EXPECT_NE(list[0], list[2]);
}

TEST(MdlNfyNotificationExtensionData, ReadingAppendsToTheListsAndReplacesIdsAndNames) {
  FieldPool pool;
  Record record;
  // The pool is passed so that g0 and p0, which it owns, survive the cleanup; only the fields
  // added by reading are deleted.
  ReadFieldsGuard guard(record, &pool);
  record.AddNotificationField(pool.make(kNfyxFieldRevision, "g0"));
  record.AddPRNotificationField(pool.make(kNfyxFieldApproved, "p0"));
  record.SetActiveDVId(QelGUID(kWorkedGuid));
  record.SetActiveDVName(qel(u"old"));
  record.SetActivePRName(qel(u"old too"));

  record.SetContent(contentFor(
      kHeaderName,
      payload(block(2, concat(entry(4, 4, {1, 0, 0, 0}), entry(4, 4, {2, 0, 0, 0}))),
              block(1, entry(5, 5, {1})), block(0), tail(Bytes(16, 0), kGuidBBytes, u"new", u""))));
  // The names show old fields in front and read ones, printed as "?", behind. It is an ASSERT
  // because the next lines index entries 1 and 2.
  ASSERT_EQ(pool.names(record.GetNotificationFields()), "g0 ? ?");
  EXPECT_EQ(record.GetNotificationFields()[1]->Integer(), 1);
  EXPECT_EQ(record.GetNotificationFields()[2]->Integer(), 2);
  EXPECT_EQ(pool.names(record.GetDVNotificationFields()), "?");
  // A stored count of 0 adds nothing and does not clear the list either.
  EXPECT_EQ(pool.names(record.GetPRNotificationFields()), "p0");
  // Zero bytes in the data replace the id set earlier; a nil id is not taken as a missing one.
  EXPECT_TRUE(record.GetActiveDVId() == kNil);
  EXPECT_TRUE(record.GetActivePRId() == QelGUID(kGuidB));
  EXPECT_TRUE(record.GetActiveDVName() == qel(u"new"));
  EXPECT_TRUE(record.GetActivePRName().empty());

  // Text that is no Base64 reads as an empty stream: nothing is appended, the
  // ids and names are still replaced.
  record.SetActiveDVId(QelGUID(kWorkedGuid));
  record.SetContent("not base64 at all!");
  EXPECT_EQ(pool.names(record.GetNotificationFields()), "g0 ? ?");
  // The one field from the earlier read is still there, so a failed read takes nothing away.
  EXPECT_EQ(record.GetDVNotificationFields().size(), 1u);
  EXPECT_TRUE(record.GetActiveDVId() == kNil);
  EXPECT_TRUE(record.GetActiveDVName().empty());
}

TEST(MdlNfyNotificationExtensionData,
     FieldsOfEveryTypeInAllListsIdsAndNamesComeBackAsNewEqualFields) {
  FieldPool pool;
  Record original;
  // Makes a pooled field, fills it and adds it through the given member function, so that one
  // helper serves all three lists.
  const auto add = [&](void (Record::*adder)(Field*), ENfyxFieldID id,
                       const std::function<void(Field&)>& set) {
    Field* field = pool.make(id);
    set(*field);
    (original.*adder)(field);
  };
  add(&Record::AddNotificationField, kNfyxFieldLink, [](Field& f) {
    f.Guid(QelGUID(kGuidB));
    f.GlobalGuid(QelGUID(kWorkedGuid));
  });
  // U+1F600 as its surrogate pair, and a non-ASCII unit.
  add(&Record::AddNotificationField, kNfyxFieldComment,
      [](Field& f) { f.String(qel(u"a\u00EB\U0001F600z")); });
  add(&Record::AddNotificationField, kNfyxFieldOwner,
      [](Field& f) { f.Guid(QelGUID(kWorkedGuid)); });
  add(&Record::AddNotificationField, kNfyxFieldMarker, [](Field&) {});
  // Needs the comparison by bits: a reader that turned -0.0 into 0.0 would pass an ordinary ==.
  add(&Record::AddDVNotificationField, kNfyxFieldTolerance, [](Field& f) { f.Double(-0.0); });
  add(&Record::AddDVNotificationField, kNfyxFieldTolerance,
      [](Field& f) { f.Double(std::numeric_limits<double>::denorm_min()); });
  // The smallest 32-bit value has only its top bit set, so a mistake in sign handling or in the
  // highest byte would show.
  add(&Record::AddDVNotificationField, kNfyxFieldRevision,
      [](Field& f) { f.Integer(std::numeric_limits<std::int32_t>::min()); });
  add(&Record::AddDVNotificationField, kNfyxFieldApproved, [](Field& f) { f.Bool(true); });
  add(&Record::AddPRNotificationField, kNfyxFieldSuppressed, [](Field& f) {
    f.LocalPartOfCumulativeBool(true);
    f.ReferencedPartOfCumulativeBoolCount(0xFFFFFFFF);
  });
  // Left at its initial value, this covers a string entry with a count of 0 between entries that
  // carry data.
  add(&Record::AddPRNotificationField, kNfyxFieldTitle, [](Field&) {});
  add(&Record::AddPRNotificationField, kNfyxFieldTolerance, [](Field& f) { f.Double(6.02e23); });
  add(&Record::AddPRNotificationField, kNfyxFieldSuppressed, [](Field&) {});
  original.SetActiveDVId(QelGUID(kWorkedGuid));
  original.SetActivePRId(QelGUID(kGuidB));
  original.SetActiveDVName(qel(u"Design \u00EB"));
  original.SetActivePRName(qel(u"\U0001F600"));

  // Taken before anything is read, as the reference for both comparisons at the end.
  const std::string content = original.GetContent();
  ReadRecord read(original.AsExtensionDataContent());
  const Record& copy = read.record;
  {
    SCOPED_TRACE("general list");
    expectSameLists(read.record.GetNotificationFields(), original.GetNotificationFields(), true);
  }
  {
    SCOPED_TRACE("DV list");
    expectSameLists(read.record.GetDVNotificationFields(), original.GetDVNotificationFields(),
                    true);
  }
  {
    SCOPED_TRACE("PR list");
    expectSameLists(read.record.GetPRNotificationFields(), original.GetPRNotificationFields(),
                    true);
  }
  EXPECT_TRUE(copy.GetActiveDVId() == original.GetActiveDVId());
  EXPECT_TRUE(copy.GetActivePRId() == original.GetActivePRId());
  EXPECT_TRUE(copy.GetActiveDVName() == original.GetActiveDVName());
  EXPECT_TRUE(copy.GetActivePRName() == original.GetActivePRName());
  // Equal text from the copy shows that nothing that gets written was lost, including the order of
  // the entries.
  EXPECT_EQ(copy.GetContent(), content);
  // Writing changed nothing in the original.
  EXPECT_EQ(original.GetContent(), content);
}

TEST(MdlNfyNotificationExtensionData, ANulInANameOrStringIsKeptInMemoryAndWrittenUpToIt) {
  FieldPool pool;
  Record record;
  // The length is given explicitly because construction from the pointer alone would stop at the
  // NUL and yield just "A".
  const QelWString withNul = qel(std::u16string(u"A\0B", 3));
  record.SetActiveDVName(withNul);
  record.SetActivePRName(qel(std::u16string(u"\0x", 2)));
  Field* title = pool.make(kNfyxFieldTitle);
  title->String(withNul);
  record.AddNotificationField(title);
  EXPECT_EQ(record.GetActiveDVName().size(), 3u);
  EXPECT_TRUE(record.GetActiveDVName() == withNul);
  // Passing the member itself changes nothing.
  record.SetActiveDVName(record.GetActiveDVName());
  EXPECT_TRUE(record.GetActiveDVName() == withNul);

  // The stored count is that of the shortened text, 1 and not 3, so the data stays consistent for
  // a reader. The PR name begins with a NUL and is written with a count of 0.
  const Bytes expected = payload(block(1, entry(8, 1, {1, 0, 0, 0, 0x41, 0})), block(0), block(0),
                                 tail(Bytes(16, 0), Bytes(16, 0), u"A", u""));
  EXPECT_EQ(hex(payloadOf(record.GetContent())), hex(expected));

  ReadRecord read(record.AsExtensionDataContent());
  EXPECT_TRUE(read.record.GetActiveDVName() == qel(u"A"));
  EXPECT_TRUE(read.record.GetActivePRName().empty());
  ASSERT_EQ(read.record.GetNotificationFields().size(), 1u);
  EXPECT_TRUE(read.record.GetNotificationFields()[0]->String() == qel(u"A"));
}

TEST(MdlNfyNotificationExtensionData, AStoredStringWithANulReadsUpToIt) {
  // Count 3: A, NUL, B.
  ReadRecord read(payload(block(1, entry(1, 1, {3, 0, 0, 0, 0x41, 0, 0, 0, 0x42, 0})), block(0),
                          block(0),
                          ByteWriter()
                              .raw(Bytes(32, 0))
                              .raw(Bytes{2, 0, 0, 0, 0, 0, 0x43, 0})
                              .raw(Bytes{1, 0, 0, 0, 0x44, 0})
                              .bytes()));
  // Although the text ends at the NUL, all units that the count announces must be consumed. The DV
  // name is stored as two units, NUL and C, and reads as empty; the PR name behind it comes out as
  // D only if both strings were skipped in full.
  ASSERT_EQ(read.record.GetNotificationFields().size(), 1u);
  EXPECT_TRUE(read.record.GetNotificationFields()[0]->String() == qel(u"A"));
  EXPECT_TRUE(read.record.GetActiveDVName().empty());
  EXPECT_TRUE(read.record.GetActivePRName() == qel(u"D"));
}

// ---------------------------------------------------------------------------
// Short and corrupt data

// A record with a few fields in each list, ids and names.
struct FilledRecord {
  // Each list gets two fields, so all three counts are 2. The values have different sizes, which
  // makes the truncation test cut inside ids, types, counts, strings and numbers. The payload is
  // 187 bytes: 74, 22 and 23 for the lists, 32 for the ids and 36 for the names.
  FilledRecord() {
    Field* link = pool.make(kNfyxFieldLink);
    link->Guid(QelGUID(kWorkedGuid));
    link->GlobalGuid(QelGUID(kGuidB));
    original.AddNotificationField(link);
    Field* comment = pool.make(kNfyxFieldComment);
    comment->String(qel(u"comment text"));
    original.AddNotificationField(comment);
    Field* tolerance = pool.make(kNfyxFieldTolerance);
    tolerance->Double(0.125);
    original.AddDVNotificationField(tolerance);
    original.AddDVNotificationField(pool.make(kNfyxFieldMarker));
    Field* suppressed = pool.make(kNfyxFieldSuppressed);
    suppressed->LocalPartOfCumulativeBool(true);
    suppressed->ReferencedPartOfCumulativeBoolCount(9);
    original.AddPRNotificationField(suppressed);
    Field* revision = pool.make(kNfyxFieldRevision);
    revision->Integer(-1);
    original.AddPRNotificationField(revision);
    original.SetActiveDVId(QelGUID(kWorkedGuid));
    original.SetActivePRId(QelGUID(kGuidB));
    original.SetActiveDVName(qel(u"dv name"));
    original.SetActivePRName(qel(u"pr name"));
    valid = payloadOf(original.GetContent());
  }

  // Declared before the record that lists its fields, and so destroyed after it.
  FieldPool pool;
  Record original;
  Bytes valid;
};

TEST(MdlNfyNotificationExtensionData, EveryTruncationReadsWithoutHarm) {
  FilledRecord fixture;
  Record& original = fixture.original;
  const Bytes& valid = fixture.valid;
  // Runs from no payload at all up to and including the full length, so the last round reads
  // intact data. The record is created inside the loop, and each round deletes its own fields.
  for (std::size_t n = 0; n <= valid.size(); ++n) {
    SCOPED_TRACE("first " + std::to_string(n) + " bytes");
    ReadRecord read(truncated(valid, n));
    // A count cut short keeps only its low bytes, so no list grows past the
    // original.
    EXPECT_LE(read.record.GetNotificationFields().size(), original.GetNotificationFields().size());
    EXPECT_LE(read.record.GetDVNotificationFields().size(),
              original.GetDVNotificationFields().size());
    EXPECT_LE(read.record.GetPRNotificationFields().size(),
              original.GetPRNotificationFields().size());
    // Only the complete payload has to match. The PR list and the PR name are the last list and
    // the last item, so they come out right only if everything before them was read with the right
    // length.
    if (n == valid.size()) {
      expectSameLists(read.record.GetPRNotificationFields(), original.GetPRNotificationFields(),
                      true);
      EXPECT_TRUE(read.record.GetActivePRName() == original.GetActivePRName());
    }
  }
}

TEST(MdlNfyNotificationExtensionData, EntriesPastTheEndReadAsNilGuidPairFields) {
  const FilledRecord fixture;
  const Bytes& valid = fixture.valid;
  // Only the general list's count (2) is left: both entries read from zero
  // bytes, id 0 with value type 0.
  ReadRecord read(truncated(valid, 4));
  const NfyxFieldList& list = read.record.GetNotificationFields();
  ASSERT_EQ(list.size(), 2u);
  // An all-zero entry is a valid one: id 0 calls for value type 0, the GUID pair. It is therefore
  // kept, with nil GUIDs, instead of being dropped.
  for (const Field* field : list) expectInitialField(*field, kNfyxFieldLink);
  // The missing counts of the other lists read as zero, so no entries are made up for them.
  EXPECT_TRUE(read.record.GetDVNotificationFields().empty());
  EXPECT_TRUE(read.record.GetActiveDVId() == kNil);
}

struct HostileCountCase {
  const char* name;
  Bytes data;
  std::size_t expectedFields;  // exact, or 0 for "bounded only"
};

TEST(MdlNfyNotificationExtensionData, ListCountsAreExactForSmallOvershootsAndBoundedBeyond) {
  const std::uint32_t kAll = 0xFFFFFFFF;
  const auto allowance = static_cast<std::uint32_t>(kShortDataAllowance);
  // The first two cases stay within the allowance and must give exactly the announced number of
  // fields. The others announce far more than the data could hold, and for these only the upper
  // limit is fixed. In the last case the zero bytes of the remaining payload are taken as entries
  // of the general list.
  const std::vector<HostileCountCase> cases = {
      {"count 3, no entries", block(3), 3},
      {"count equal to the allowance, no entries", block(allowance), allowance},
      {"count 0xFFFFFFFF, no entries", block(kAll), 0},
      {"count 1000000, no entries", block(1000000), 0},
      {"0xFFFFFFFF in all three counts", ByteWriter().u32(kAll).u32(kAll).u32(kAll).bytes(), 0},
      {"count 0xFFFFFFFF, then the rest of a default payload", payload(block(kAll)), 0},
  };
  for (const HostileCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReadRecord read(c.data);
    // An entry takes at least 5 bytes, so the data holds at most size / 5 of them, plus one that
    // starts inside the data and runs past its end; the allowance covers entries read wholly
    // beyond it. For the 12 bytes of three huge counts the limit is 2 + 1 plus the allowance, for
    // each list.
    const std::size_t bound = c.data.size() / 5 + 1 + kShortDataAllowance;
    std::size_t total = 0;
    for (const NfyxFieldList* list :
         {&read.record.GetNotificationFields(), &read.record.GetDVNotificationFields(),
          &read.record.GetPRNotificationFields()}) {
      EXPECT_LE(list->size(), bound);
      total += list->size();
    }
    if (c.expectedFields != 0) {
      ASSERT_EQ(read.record.GetNotificationFields().size(), c.expectedFields);
      for (const Field* field : read.record.GetNotificationFields()) {
        expectInitialField(*field, kNfyxFieldLink);
      }
    }
    // The limit alone would also hold for a reader that gives up at once; a large count must still
    // yield some fields.
    EXPECT_GT(total, 0u);
  }
}

TEST(MdlNfyNotificationExtensionData,
     AHugeCountBeforeRealEntriesReadsThemAndStopsSoonAfterTheData) {
  Bytes entries;
  for (int i = 0; i < 100; ++i) entries = concat(entries, entry(5, 5, {1}));
  const Bytes data = block(0xFFFFFFFF, entries);
  ReadRecord read(data);
  const NfyxFieldList& list = read.record.GetNotificationFields();
  ASSERT_GE(list.size(), 100u);
  // The 100 bool entries take 6 bytes each, 600 in all, so the limit is 120 + 1 plus the
  // allowance.
  EXPECT_LE(list.size(), entries.size() / 5 + 1 + kShortDataAllowance);
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    if (i < 100) {
      EXPECT_EQ(list[i]->FieldID(), kNfyxFieldApproved);
      EXPECT_TRUE(list[i]->Bool());
    } else {
      // Whatever is read behind the real entries comes from zero bytes, and so has id 0 and its
      // initial value.
      expectInitialField(*list[i], kNfyxFieldLink);
    }
  }
}

TEST(MdlNfyNotificationExtensionData, AHugeStringLengthInAnEntryReadsWhatTheDataHolds) {
  ReadRecord read(block(2, entry(1, 1, ByteWriter().u32(0xFFFFFFFF).raw(Bytes{0x41, 0}).bytes())));
  const NfyxFieldList& list = read.record.GetNotificationFields();
  // The string takes all the data; the second entry reads from zero bytes.
  ASSERT_EQ(list.size(), 2u);
  // The announced length is far larger than the two bytes present; the text ends where the data
  // ends.
  EXPECT_TRUE(list[0]->String() == qel(u"A"));
  expectInitialField(*list[1], kNfyxFieldLink);
}

// ---------------------------------------------------------------------------
// List operations

struct ListedRecord {
  // The first letter of a name tells the list a field was added to and the digit its position
  // there, so a combined list shows where each entry came from.
  ListedRecord() {
    record.AddNotificationField(pool.make(kNfyxFieldRevision, "g1"));
    record.AddNotificationField(pool.make(kNfyxFieldComment, "g2"));
    record.AddDVNotificationField(pool.make(kNfyxFieldApproved, "d1"));
    record.AddPRNotificationField(pool.make(kNfyxFieldLink, "p1"));
    record.AddPRNotificationField(pool.make(kNfyxFieldMarker, "p2"));
  }

  // All three lists in one string, general | DV | PR, so a single comparison also reveals a change
  // in a list that should have been left alone.
  std::string lists() {
    return pool.names(record.GetNotificationFields()) + " | " +
           pool.names(record.GetDVNotificationFields()) + " | " +
           pool.names(record.GetPRNotificationFields());
  }

  FieldPool pool;
  Record record;
};

struct GetAllCase {
  bool withDV;
  bool withPR;
  const char* expected;
};

// All four combinations of the flags. The general fields are in each result; the flags only decide
// whether the PR and DV fields come before them.
const std::vector<GetAllCase> kGetAllCases = {
    {true, true, "p1 p2 d1 g1 g2"},
    {true, false, "d1 g1 g2"},
    {false, true, "p1 p2 g1 g2"},
    {false, false, "g1 g2"},
};

std::string flags(const GetAllCase& c) {
  return std::string("withDV ") + (c.withDV ? "true" : "false") + ", withPR " +
         (c.withPR ? "true" : "false");
}

TEST(MdlNfyNotificationExtensionData, ListsKeepTheOrderOfAddingAndAcceptRepeats) {
  ListedRecord fixture;
  Record& record = fixture.record;
  // The list then holds the same pointer twice. Adding does not look for duplicates, and this is
  // harmless here because the pool deletes the field once.
  record.AddNotificationField(record.GetNotificationFields()[0]);
  EXPECT_EQ(fixture.lists(), "g1 g2 g1 | d1 | p1 p2");
}

TEST(MdlNfyNotificationExtensionData, GetAllPutsPrThenDvThenGeneralWhateverOutHeld) {
  ListedRecord fixture;
  Record& record = fixture.record;
  FieldPool& pool = fixture.pool;
  Field* stray = pool.make(kNfyxFieldTitle, "x");
  const std::string before = fixture.lists();
  for (const GetAllCase& c : kGetAllCases) {
    // Besides an empty `out`, one is tried that holds a foreign field and g1, which is also part
    // of the result. Neither may remain from before, so g1 must not show up twice.
    for (const std::vector<Field*>& held :
         {std::vector<Field*>{}, std::vector<Field*>{stray, record.GetNotificationFields()[0]}}) {
      SCOPED_TRACE(flags(c) + ", out held " + std::to_string(held.size()));
      // Filled through iterators because the record's list type has its own allocator and is a
      // different type from std::vector<Field*>.
      NfyxFieldList out(held.begin(), held.end());
      record.GetAllNotificationFields(out, c.withDV, c.withPR);
      EXPECT_EQ(pool.names(out), c.expected);
      EXPECT_EQ(fixture.lists(), before);
    }
  }
}

// Here the target is also one of the sources. Clearing it first, or appending to it while copying,
// would lose or repeat its fields, so the result has to be complete before the target is replaced.
// With the DV list as target and withDV false, that list ends up as p1 p2 g1 g2 and d1 is in no
// list.
TEST(MdlNfyNotificationExtensionData, GetAllIntoOneOfTheRecordsOwnLists) {
  for (const GetAllCase& c : kGetAllCases) {
    for (int which = 0; which < 3; ++which) {
      SCOPED_TRACE(flags(c) + ", out is list " + std::to_string(which));
      FieldPool localPool;
      // A new record for each combination, because the call under test changes it.
      Record local;
      local.AddNotificationField(localPool.make(kNfyxFieldRevision, "g1"));
      local.AddNotificationField(localPool.make(kNfyxFieldComment, "g2"));
      local.AddDVNotificationField(localPool.make(kNfyxFieldApproved, "d1"));
      local.AddPRNotificationField(localPool.make(kNfyxFieldLink, "p1"));
      local.AddPRNotificationField(localPool.make(kNfyxFieldMarker, "p2"));
      const NfyxFieldList* own[] = {&local.GetNotificationFields(),
                                    &local.GetDVNotificationFields(),
                                    &local.GetPRNotificationFields()};
      const char* unchanged[] = {"g1 g2", "d1", "p1 p2"};
      // The getters return const references. Casting the const away is well defined, since the
      // record itself is not const.
      local.GetAllNotificationFields(const_cast<NfyxFieldList&>(*own[which]), c.withDV, c.withPR);
      for (int i = 0; i < 3; ++i) {
        // `unchanged` is in the same order as `own`, so the two lists that are not the target are
        // compared with what was put into them.
        EXPECT_EQ(localPool.names(*own[i]), i == which ? c.expected : unchanged[i]) << "list " << i;
      }
    }
  }
}

TEST(MdlNfyNotificationExtensionData, ClearEmptiesListsAndResetsIdsAndNamesButDeletesNoField) {
  FieldPool pool;
  Field* revision = pool.make(kNfyxFieldRevision);
  revision->Integer(11);
  Field* approved = pool.make(kNfyxFieldApproved);
  {
    Record record;
    // A header version other than 0, to see that Clear keeps it.
    record.SetContent(MeridelExtensionData::Base64::encodeToString(
        ByteWriter().narrow(kHeaderName).i32(7).raw(payload(block(0))).bytes()));
    // Confirms that the version was taken from the header; without that, the check after Clear
    // could pass with an untouched initial value. The payload has empty lists, so this read
    // creates no fields to delete.
    ASSERT_EQ(record.contentVersion, 7);
    record.AddNotificationField(revision);
    record.AddDVNotificationField(approved);
    // The same field is now in two lists, so a Clear that deleted fields would delete this one
    // twice.
    record.AddPRNotificationField(revision);
    record.SetActiveDVId(QelGUID(kWorkedGuid));
    record.SetActivePRId(QelGUID(kGuidB));
    record.SetActiveDVName(qel(u"dv"));
    record.SetActivePRName(qel(u"pr"));

    record.Clear();
    EXPECT_TRUE(record.GetNotificationFields().empty());
    EXPECT_TRUE(record.GetDVNotificationFields().empty());
    EXPECT_TRUE(record.GetPRNotificationFields().empty());
    EXPECT_TRUE(record.GetActiveDVId() == kNil);
    EXPECT_TRUE(record.GetActivePRId() == kNil);
    EXPECT_TRUE(record.GetActiveDVName().empty());
    EXPECT_TRUE(record.GetActivePRName().empty());
    EXPECT_EQ(record.contentVersion, 7);
    // After Clear the payload is that of a default record again. The header is left out of this
    // comparison because it still carries version 7.
    EXPECT_EQ(hex(payloadOf(record.GetContent())), hex(Bytes(52, 0)));

    // The record goes away holding a field: it must not delete it either.
    record.AddNotificationField(approved);
  }
  // Both fields are still alive (sanitizers report a use after free if not).
  EXPECT_EQ(revision->Integer(), 11);
  EXPECT_FALSE(approved->Bool());
}

// ---------------------------------------------------------------------------
// Where the lists' storage comes from

struct alignas(std::max_align_t) RecordArena {
  // The alignment matters because a record is constructed directly in these bytes; a plain
  // unsigned char array promises none.
  unsigned char bytes[4096];
};

// The segment is opened before the record is built, since the lists get their allocators during
// construction. Being declared after the arena, it also ends before the memory it covers.
TEST(MdlNfyNotificationExtensionData, ListsOfARecordInASegmentAllocateThroughIt) {
  static_assert(sizeof(Record) < sizeof(RecordArena), "the arena holds a record");
  FieldPool pool;
  RecordArena arena;
  KraSegment segment(arena.bytes, sizeof arena.bytes);

  Record* inside = new (arena.bytes) Record();
  for (const NfyxFieldList* list :
       {&inside->GetNotificationFields(), &inside->GetDVNotificationFields(),
        &inside->GetPRNotificationFields()}) {
    // The link to the segment exists before anything is added, so even the first allocation of a
    // list goes through it.
    EXPECT_EQ(list->get_allocator().segment(), &segment);
  }
  inside->AddNotificationField(pool.make(kNfyxFieldRevision, "g1"));
  inside->AddDVNotificationField(pool.make(kNfyxFieldApproved, "d1"));
  inside->AddPRNotificationField(pool.make(kNfyxFieldMarker, "p1"));
  const std::size_t afterAdds = segment.Allocations();
  // Each of the three lists needs storage of its own, hence at least three allocations. The pool's
  // fields are not in question here, only the lists.
  EXPECT_GE(afterAdds, 3u);

  // `out` keeps its own allocator: outside the segment, nothing is counted.
  NfyxFieldList out;
  inside->GetAllNotificationFields(out, true, true);
  EXPECT_EQ(pool.names(out), "p1 d1 g1");
  EXPECT_EQ(segment.Allocations(), afterAdds);
  // Into the record's own list, the segment serves the result.
  inside->GetAllNotificationFields(const_cast<NfyxFieldList&>(inside->GetNotificationFields()),
                                   true, true);
  EXPECT_EQ(pool.names(inside->GetNotificationFields()), "p1 d1 g1");
  EXPECT_GT(segment.Allocations(), afterAdds);

  // Reading into it grows the lists through the segment too.
  const std::size_t beforeRead = segment.Allocations();
  {
    // The inner scope matters: the guard has to delete the read fields while the record still
    // exists. In the outer scope it would run after the explicit destructor call below and walk
    // destroyed lists.
    ReadFieldsGuard guard(*inside, &pool);
    inside->SetContent(contentFor(
        kHeaderName,
        payload(block(0), block(2, concat(entry(4, 4, {1, 0, 0, 0}), entry(4, 4, {2, 0, 0, 0}))))));
    // The pooled d1 plus the two that were read.
    EXPECT_EQ(inside->GetDVNotificationFields().size(), 3u);
    EXPECT_GT(segment.Allocations(), beforeRead);
  }
  // A record made by placement new is not destroyed by leaving the scope, and delete would be
  // wrong because its memory belongs to the arena. The call also gives the lists' storage back
  // while the segment still exists.
  inside->~Record();
}

// A segment is open, but the record lies outside its range. What counts is where the record is,
// not whether some segment exists.
TEST(MdlNfyNotificationExtensionData, ARecordOutsideAnySegmentUsesTheGlobalHeap) {
  FieldPool pool;
  RecordArena arena;
  KraSegment open(arena.bytes, sizeof arena.bytes);
  Record outside;
  // Twenty additions make the list grow several times, so growth is covered and not just the first
  // allocation.
  for (int i = 0; i < 20; ++i) outside.AddNotificationField(pool.make(kNfyxFieldMarker));
  NfyxFieldList out;
  outside.GetAllNotificationFields(out, true, true);
  EXPECT_EQ(out.size(), 20u);
  // Zero covers the record's lists, `out` and the pooled fields, all of which were allocated while
  // the segment was open.
  EXPECT_EQ(open.Allocations(), 0u);
}

}  // namespace
