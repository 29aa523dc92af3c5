// The checking read: the verdict and the notes on a small fixture of each kind,
// damaged in every way the report names, and the definition of clean held
// against the byte round trip on every one of them.
#include "meridel/inspect/ContentCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meridel/MeridelExtensionData.h"
#include "meridel/envelope/internal/Base64Scan.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/RecordKinds.h"

namespace MeridelExtensionData {
namespace {

using MeridelTest::Bytes;
using MeridelTest::ByteWriter;
using MeridelTest::decodeContent;

// 16 bytes of `fill`: a GUID whose bytes show where it stands.
Bytes guidBytes(std::uint8_t fill) { return Bytes(16, fill); }

// The name is stored with a 4-byte length before it and a 4-byte version after it. A 44-byte name,
// as for kNodeId, puts the name at offset 4, the version at 48 and the payload at 52. Version 0 is
// the one that draws no note.
Bytes header(RecordKind kind, std::int32_t version = 0) {
  return ByteWriter().narrow(RecordKindHeaderName(kind)).i32(version).bytes();
}

std::string encoded(const Bytes& bytes) { return Base64::encodeToString(bytes); }

// The payloads of the small fixtures, one per kind.
Bytes payloadOf(RecordKind kind) {
  // Offsets and lengths in later tests are worked out from these payloads, above all the table of
  // early ends, so a changed value or text moves them. The payload lengths also decide which
  // fixtures end in Base64 padding, and with that which damage cases apply to them.
  ByteWriter w;
  switch (kind) {
    case RecordKind::kNodeId:
      // 258 is 01 02 in hexadecimal, stored lowest byte first, so a participant id cut after one
      // byte reads as 2 and can be told from both a whole value and a missing one.
      w.u32(7).u32(258).raw(guidBytes(0x0A));
      break;
    case RecordKind::kSheetMetal:
      w.u8(1);
      break;
    case RecordKind::kAsset:
      w.narrow("\x01\x02\x03").u32(2);
      for (const char* key : {"A1", "B"}) {
        // The empty second text puts a bare length between two filled fields, and keys of two
        // lengths make the two entries differ in size, so an offset worked out with the wrong
        // entry's size does not match.
        w.narrow(key).wide(u"ab").wide(u"").raw(guidBytes(0x0B)).wide(u"x");
      }
      break;
    case RecordKind::kNotification:
      w.u32(2);                                               // general list
      w.u32(kNfyxFieldComment).u8(kStringValue).wide(u"hi");  // string
      w.u32(kNfyxFieldApproved).u8(kBoolValue).u8(1);         // bool
      w.u32(1);                                               // DV list
      w.u32(kNfyxFieldRevision).u8(kIntegerValue).i32(-12);   // integer
      w.u32(0);                                               // PR list
      w.raw(guidBytes(0x0C)).raw(guidBytes(0x00)).wide(u"Design").wide(u"");
      break;
  }
  return w.bytes();
}

Bytes contentBytes(RecordKind kind) {
  return ByteWriter().raw(header(kind)).raw(payloadOf(kind)).bytes();
}

// --- What the library writes back ---

// GetContent of a fresh record of `kind` after SetContent(text).
std::string writtenBack(RecordKind kind, const std::string& text) {
  // A fresh record on every call keeps values of an earlier read out of the comparison.
  MeridelTest::RecordPtr record = MeridelTest::freshRecord(MeridelTest::kindOf(kind));
  record->SetContent(text);
  return record->GetContent();
}

// These notes mean that characters of the text were lost before there were any bytes to read.
// Comparing bytes cannot show such a loss: with "QU" added to a whole content, the decoded bytes
// are unchanged and still round-trip, although the verdict is damaged. The byte check is therefore
// left out for such texts.
bool textDamaged(const ContentReport& r) {
  return r.has(NoteCode::kBadCharacter) || r.has(NoteCode::kDroppedGroupWithBytes) ||
         r.has(NoteCode::kTextAfterPadding);
}

// The definition of clean, on one content read as `kind`.
void expectDefinitionHolds(const std::string& text, RecordKind kind) {
  // The kind is named so that the check and writtenBack() read the text as the same class, even
  // where the header is cut or foreign.
  CheckOptions options;
  options.kind = kind;
  const ContentReport r = CheckContent(text, options);
  const std::string back = writtenBack(kind, text);
  ASSERT_NE(r.record(), nullptr);
  EXPECT_EQ(r.record()->GetContent(), back) << "the report's record is what SetContent leaves";
  // Both directions are tested: a text without these notes must come back character for character,
  // and a text with one of them must not. A line break, for example, leaves the verdict clean, but
  // the library writes the text back without it.
  const bool canonical =
      r.clean() && !r.has(NoteCategory::kLeniency) && !r.has(NoteCategory::kNormalisation);
  EXPECT_EQ(canonical, back == text) << "text round trip";
  if (!textDamaged(r)) {
    // Leniency is left out here because it concerns the spelling of the text, not its bytes.
    // Normalisation does change bytes: header version 7 is clean, yet it comes back as 0.
    EXPECT_EQ(r.clean() && !r.has(NoteCategory::kNormalisation), decodeContent(back) == r.bytes)
        << "byte round trip";
  }
  const Base64::Scan scan = Base64::scanText(text.data(), text.size(), 8);
  EXPECT_EQ(scan.bytes, decodeContent(text)) << "the scanner decodes as the decoder";
}

// The first note of `code`, or null.
const ContentNote* firstNote(const ContentReport& r, NoteCode code) {
  // The result points into r.notes, so the report must outlive it; a report passed as a temporary
  // would leave the pointer dangling.
  for (const ContentNote& note : r.notes) {
    if (note.code == code) return &note;
  }
  return nullptr;
}

// --- Clean contents ---

TEST(ContentCheck, CleanContentOfEachKind) {
  for (RecordKind kind : kAllRecordKinds) {
    SCOPED_TRACE(RecordKindName(kind));
    const std::string text = encoded(contentBytes(kind));
    const ContentReport r = CheckContent(text);
    EXPECT_EQ(r.verdict(), Verdict::kClean);
    // The streamed part is evaluated only when the expectation fails, that is when there is a
    // note, so front() is not called on an empty list.
    EXPECT_TRUE(r.notes.empty()) << NoteCodeName(r.notes.front().code);
    EXPECT_EQ(r.kind, kind);
    EXPECT_EQ(r.headerKind, kind);
    EXPECT_FALSE(r.forced);
    EXPECT_TRUE(r.header.complete);
    EXPECT_EQ(r.header.name, RecordKindHeaderName(kind));
    // An unread offset equal to the size means that the read used up every byte.
    EXPECT_EQ(r.unreadOffset, r.bytes.size());
    ASSERT_NE(r.record(), nullptr);
    EXPECT_EQ(r.record()->GetContent(), text);
    expectDefinitionHolds(text, kind);
  }
}

TEST(ContentCheck, RecordsTheValuesReadWhenAsked) {
  CheckOptions options;
  options.recordFields = true;
  const ContentReport r = CheckContent(encoded(contentBytes(RecordKind::kNodeId)), options);
  // The first three entries belong to the header; the node id, participant id and GUID follow. The
  // node id stands at 4 + 44 + 4 = 52, which puts the participant id at 56.
  ASSERT_EQ(r.fields.size(), 6u);
  EXPECT_EQ(r.fields[3].path, "nodeId");
  EXPECT_EQ(r.fields[3].number, 7u);
  EXPECT_EQ(r.fields[4].offset, 56u);
  EXPECT_EQ(r.fields[5].text, "0A0A0A0A-0A0A-0A0A-0A0A-0A0A0A0A0A0A");
  EXPECT_TRUE(CheckContent(encoded(contentBytes(RecordKind::kNodeId))).fields.empty());
}

// --- Damage, leniency and normalisation ---

// A content, as bytes or as text, and what its check must say.
struct Case {
  const char* name;
  RecordKind kind;  // the fixture damaged, and the kind read
  // Builds the text when the case is run, not when the list is made, so whatever it needs has to
  // be captured by value.
  std::function<std::string()> text;
  NoteCode code;    // a note the check must make
  Verdict verdict;  // read as `kind`
  // Set where the text can no longer tell its own kind: the header is cut, it names another class,
  // or the text does not decode at all. The test then names the kind in the options; otherwise the
  // check must find it from the header.
  bool forced = false;
};

std::string withPayload(RecordKind kind, const Bytes& payload, std::int32_t version = 0) {
  return encoded(ByteWriter().raw(header(kind, version)).raw(payload).bytes());
}

// The text with the unused bits of its padded last group set: the character
// before the pads goes one value up (its unused bits are zero, so the bytes
// stay the same).
std::string withPadBitsSet(std::string text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The text must end in one or two pads. Two pads leave four unused bits and one pad leaves two,
  // so the character's value is a multiple of 16 or 4, at most 60, and the next one is still in
  // the alphabet. "Zg==" becomes "Zh==", and "Zm8=" becomes "Zm9=".
  const std::size_t pads = text[text.size() - 2] == '=' ? 2 : 1;
  char& last = text[text.size() - 1 - pads];
  last = kAlphabet[kAlphabet.find(last) + 1];
  return text;
}

// One asset entry with empty texts and the GUID 01 01 ...
void assetEntry(ByteWriter& w, const std::string& key, const std::u16string& firstText = u"") {
  // With the key "k" an entry takes 33 bytes: 5 for the key, 4 for each of the three empty texts
  // and 16 for the GUID.
  w.narrow(key).wide(firstText).wide(u"").raw(guidBytes(1)).wide(u"");
}

std::vector<Case> damageCases() {
  std::vector<Case> cases;
  for (RecordKind kind : kAllRecordKinds) {
    // The cases below capture copies of these two, because they run after the loop and this
    // function have ended.
    const Bytes whole = contentBytes(kind);
    const std::string text = encoded(whole);
    cases.push_back({"cut by one byte", kind,
                     [whole] { return encoded(Bytes(whole.begin(), whole.end() - 1)); },
                     NoteCode::kDataEndedEarly, Verdict::kDamaged});
    // Ten bytes are the 4-byte length and six characters of the name, too few to recognise a class
    // by.
    cases.push_back({"cut inside the header", kind,
                     [whole] { return encoded(Bytes(whole.begin(), whole.begin() + 10)); },
                     NoteCode::kDataEndedEarly, Verdict::kDamaged, true});
    cases.push_back({"a byte after the payload", kind,
                     [whole] { return encoded(ByteWriter().raw(whole).u8(0x55).bytes()); },
                     NoteCode::kUnreadBytes, Verdict::kDamaged});
    // Any kind but the fixture's own will do, so the node id fixture takes sheet metal and the
    // other three take node id.
    const RecordKind other =
        kind == RecordKind::kNodeId ? RecordKind::kSheetMetal : RecordKind::kNodeId;
    cases.push_back({"another class's header name", kind,
                     [kind, other] { return withPayload(other, payloadOf(kind)); },
                     NoteCode::kForeignHeaderName, Verdict::kDamaged, true});
    cases.push_back({"header version 7", kind,
                     [kind] { return withPayload(kind, payloadOf(kind), 7); },
                     NoteCode::kHeaderVersion, Verdict::kClean});
    // One character outside the alphabet makes the whole text undecodable, so no header is left to
    // find the kind by.
    cases.push_back({"a blank", kind, [text] { return text.substr(0, 8) + " " + text.substr(8); },
                     NoteCode::kBadCharacter, Verdict::kDamaged, true});
    // Which endings can be tried depends on the length. The sheet-metal fixture has 57 bytes and
    // the notification 153, both multiples of 3, so their texts end without padding; the node id
    // with 76 and the asset with 143 are padded. Fixtures of other lengths could leave one branch
    // without a run.
    if (text.back() != '=') {
      // Two characters carry twelve bits and so one whole byte: "QU" holds 0x41, and dropping it
      // is damage. The single "Q" of the next case has six bits, less than a byte, so nothing is
      // lost with it.
      cases.push_back({"a dropped group that carries a byte", kind, [text] { return text + "QU"; },
                       NoteCode::kDroppedGroupWithBytes, Verdict::kDamaged});
      cases.push_back({"a dropped single character", kind, [text] { return text + "Q"; },
                       NoteCode::kDroppedGroup, Verdict::kClean});
      cases.push_back({"LF at the end", kind, [text] { return text + "\n"; }, NoteCode::kLineBreak,
                       Verdict::kClean});
    } else {
      cases.push_back({"non-zero pad bits", kind, [text] { return withPadBitsSet(text); },
                       NoteCode::kNonZeroPadBits, Verdict::kClean});
      cases.push_back({"pad characters and a line break after padding", kind,
                       [text] { return text + "=\r\n="; }, NoteCode::kIgnoredAfterPadding,
                       Verdict::kClean});
    }
    // There must be a padded group for the text to come after, so a text without one first gets
    // "QQ==". That adds a byte 0x41 which the payload does not use; the "QUJD" behind it is not
    // decoded.
    cases.push_back({"alphabet text after padding", kind,
                     [text] { return text + (text.back() == '=' ? "" : "QQ==") + "QUJD"; },
                     NoteCode::kTextAfterPadding, Verdict::kDamaged});
    cases.push_back({"CR LF inside", kind,
                     [text] { return text.substr(0, 8) + "\r\n" + text.substr(8); },
                     NoteCode::kLineBreak, Verdict::kClean});
    cases.push_back({"\"=\" inside a group", kind,
                     [whole] {
                       // A group whose third value is 0 may spell it "=": zero
                       // bytes after the payload end the text in "AAAA".
                       Bytes b = whole;
                       // Fills the length up to a multiple of 3 and adds three zero bytes more, so
                       // the last group is "AAAA" and becomes "AA=A". For the 76 bytes of the node
                       // id that is 3 + 2 = 5 zeros, 81 bytes in all. The same zeros are unread
                       // bytes, and they are what makes the verdict damaged; the pad alone is a
                       // leniency.
                       b.insert(b.end(), 3 + (3 - whole.size() % 3) % 3, 0x00);
                       std::string t = encoded(b);
                       t[t.size() - 2] = '=';
                       return t;
                     },
                     NoteCode::kPadInsideGroup, Verdict::kDamaged});
  }
  const auto asset = [](std::function<void(ByteWriter&)> payload) {
    // Returns the function that a Case stores, with its own copy of `payload`, so it stays usable
    // after this function has returned.
    return [payload] {
      ByteWriter w;
      payload(w);
      return withPayload(RecordKind::kAsset, w.bytes());
    };
  };
  cases.push_back({"bool byte 02", RecordKind::kSheetMetal,
                   [] { return withPayload(RecordKind::kSheetMetal, {2}); }, NoteCode::kBoolByte,
                   Verdict::kClean});
  // A case checks for one code, so this payload stands twice in the list: here for the count that
  // is cut down, and in the next case for the entries dropped after that.
  cases.push_back({"asset count far past the data", RecordKind::kAsset, asset([](ByteWriter& w) {
                     w.u32(0).u32(1000);
                     assetEntry(w, "k");
                   }),
                   NoteCode::kCountBounded, Verdict::kDamaged});
  cases.push_back({"assets dropped past the data", RecordKind::kAsset, asset([](ByteWriter& w) {
                     w.u32(0).u32(1000);
                     assetEntry(w, "k");
                   }),
                   NoteCode::kEntriesDropped, Verdict::kDamaged});
  cases.push_back({"blob length past the data", RecordKind::kAsset,
                   asset([](ByteWriter& w) { w.u32(5000).u32(0); }), NoteCode::kCountBounded,
                   Verdict::kDamaged});
  // The explicit length 3 keeps the zero byte and the "b" in the string; built from the literal
  // alone it would end after "a", and there would be nothing to cut.
  cases.push_back({"a key with a zero byte", RecordKind::kAsset, asset([](ByteWriter& w) {
                     w.u32(0).u32(1);
                     assetEntry(w, std::string("a\0b", 3));
                   }),
                   NoteCode::kTextCutAtNul, Verdict::kDamaged});
  cases.push_back({"an asset text with a zero unit", RecordKind::kAsset, asset([](ByteWriter& w) {
                     w.u32(0).u32(1);
                     assetEntry(w, "k", std::u16string(u"a\0b", 3));
                   }),
                   NoteCode::kTextCutAtNul, Verdict::kDamaged});
  cases.push_back({"equal keys", RecordKind::kAsset, asset([](ByteWriter& w) {
                     w.u32(0).u32(2);
                     assetEntry(w, "k");
                     assetEntry(w, "k");
                   }),
                   NoteCode::kEqualKeys, Verdict::kClean});
  cases.push_back({"a negative asset count", RecordKind::kAsset,
                   asset([](ByteWriter& w) { w.u32(0).i32(-1); }), NoteCode::kNegativeAssetCount,
                   Verdict::kClean});
  // A negative count reads no entries. With nothing behind it that loses nothing, as in the case
  // before, but here a whole entry follows and stays unread, so the verdict changes to damaged.
  cases.push_back({"a negative asset count before an asset", RecordKind::kAsset,
                   asset([](ByteWriter& w) {
                     w.u32(0).i32(-2);
                     assetEntry(w, "k");
                   }),
                   NoteCode::kUnreadBytes, Verdict::kDamaged});
  // A notification payload: `general` writes the general list, `rest` what
  // follows it up to the names (the DV and PR lists and the two ids).
  const auto notification = [](std::function<void(ByteWriter&)> general,
                               const std::u16string& dvName = u"") {
    // `general` has to write the count of its list as well, even when that is 0, because what
    // follows starts directly with the two empty lists.
    return [general, dvName] {
      ByteWriter w;
      general(w);
      w.u32(0).u32(0).raw(guidBytes(0)).raw(guidBytes(0)).wide(dvName).wide(u"");
      return withPayload(RecordKind::kNotification, w.bytes());
    };
  };
  cases.push_back(
      {"an unknown field id", RecordKind::kNotification,
       notification([](ByteWriter& w) { w.u32(1).u32(99).u8(kStringValue).wide(u"abc"); }),
       NoteCode::kUnknownFieldId, Verdict::kDamaged});
  // The comment field holds a string, but the entry is marked as an integer. It is well formed for
  // the type it states, so the reader can step over its four value bytes and go on with the lists
  // behind it.
  cases.push_back({"a value type the field does not have", RecordKind::kNotification,
                   notification([](ByteWriter& w) {
                     w.u32(1).u32(kNfyxFieldComment).u8(kIntegerValue).u32(5);
                   }),
                   NoteCode::kValueTypeMismatch, Verdict::kDamaged});
  cases.push_back(
      {"a bool field byte 07", RecordKind::kNotification,
       notification([](ByteWriter& w) { w.u32(1).u32(kNfyxFieldApproved).u8(kBoolValue).u8(7); }),
       NoteCode::kBoolByte, Verdict::kClean});
  cases.push_back(
      {"a string value with a zero unit", RecordKind::kNotification,
       notification([](ByteWriter& w) {
         w.u32(1).u32(kNfyxFieldComment).u8(kStringValue).wide(std::u16string(u"a\0b", 3));
       }),
       NoteCode::kTextCutAtNul, Verdict::kDamaged});
  cases.push_back({"a DV name with a zero unit", RecordKind::kNotification,
                   notification([](ByteWriter& w) { w.u32(0); }, std::u16string(u"dv\0x", 4)),
                   NoteCode::kTextCutAtNul, Verdict::kDamaged});
  cases.push_back({"a list count far past the data", RecordKind::kNotification,
                   [] {
                     return withPayload(RecordKind::kNotification, {0xFF, 0xFF, 0xFF, 0x7F});
                   },
                   NoteCode::kCountBounded, Verdict::kDamaged});
  // Entries larger than the smallest entry: the data runs out before the
  // bounded count does.
  cases.push_back(
      {"entries dropped past the data", RecordKind::kNotification, notification([](ByteWriter& w) {
         // This one entry takes 4 + 1 + 4 + 400 = 409 bytes. A bound worked out from the smallest
         // entry therefore still allows more entries than the data really has.
         w.u32(1000).u32(kNfyxFieldComment).u8(kStringValue).wide(std::u16string(200, u'x'));
       }),
       NoteCode::kEntriesDropped, Verdict::kDamaged});
  return cases;
}

TEST(ContentCheck, EveryDamageKindOnEachFixture) {
  for (const Case& c : damageCases()) {
    SCOPED_TRACE(std::string(RecordKindName(c.kind)) + ": " + c.name);
    const std::string text = c.text();
    CheckOptions options;
    // For all other cases the kind must come from the header, which the comparison of r.kind below
    // then proves.
    if (c.forced) options.kind = c.kind;
    const ContentReport r = CheckContent(text, options);
    EXPECT_TRUE(r.has(c.code)) << "no " << NoteCodeName(c.code);
    EXPECT_EQ(r.verdict(), c.verdict) << VerdictName(r.verdict());
    EXPECT_EQ(r.kind, c.kind);
    for (const ContentNote& note : r.notes) {
      EXPECT_EQ(note.category, NoteCodeCategory(note.code));
      EXPECT_FALSE(note.detail.empty()) << NoteCodeName(note.code);
    }
    expectDefinitionHolds(text, c.kind);
  }
}

TEST(ContentCheck, DefinitionOfCleanOnEveryTruncationAndByteFlip) {
  for (RecordKind kind : kAllRecordKinds) {
    SCOPED_TRACE(RecordKindName(kind));
    const Bytes whole = contentBytes(kind);
    // The upper limit is included, so the last round checks the undamaged content, and 0 checks an
    // empty text.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      SCOPED_TRACE("cut to " + std::to_string(n));
      expectDefinitionHolds(encoded(Bytes(whole.begin(), whole.begin() + n)), kind);
    }
    for (std::size_t at = 0; at < whole.size(); ++at) {
      // 02 is neither of the two regular bool bytes, 80 sets just the top bit, which makes a
      // signed number negative when it falls on its highest byte, and FF turns lengths and counts
      // into very large ones. Where the byte already has the value, the content is unchanged and
      // the definition must hold all the same.
      for (std::uint8_t value : {0x00, 0x02, 0x80, 0xFF}) {
        SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
        Bytes b = whole;
        b[at] = value;
        expectDefinitionHolds(encoded(b), kind);
      }
    }
  }
}

// --- Kinds ---

// Record classes a host derives: each writes its own class name in the header.
namespace host_side {
// Adding no members keeps the payload that of the base class, so just the header tells these
// contents from the library's own.
class PlantNodeId : public MdlNodeIdExtensionData {};
class PlantAssets : public MdlSelvaneExtensionData {};
}  // namespace host_side

TEST(ContentCheck, UnknownKindUnlessNamed) {
  const std::string name = "Host::MdlDerivedExtensionData";
  const std::string text = encoded(ByteWriter().narrow(name).i32(0).u32(7).bytes());
  const ContentReport unknown = CheckContent(text);
  EXPECT_EQ(unknown.verdict(), Verdict::kUnknownKind);
  EXPECT_EQ(unknown.header.name, name);
  EXPECT_EQ(unknown.record(), nullptr);
  // Nothing after the header was read, since without a kind there is no layout to read it by.
  EXPECT_EQ(unknown.unreadOffset, unknown.header.payloadOffset);

  CheckOptions options;
  options.kind = RecordKind::kSheetMetal;
  const ContentReport named = CheckContent(text, options);
  EXPECT_EQ(named.kind, RecordKind::kSheetMetal);
  EXPECT_TRUE(named.forced);
  EXPECT_TRUE(named.has(NoteCode::kForeignHeaderName));
  // The payload is the four bytes 07 00 00 00. Sheet metal takes the first as its bool and leaves
  // three unread.
  EXPECT_TRUE(named.has(NoteCode::kUnreadBytes));
}

TEST(ContentCheck, AClassDerivedOutsideTheLibraryIsUnknownUnlessItsKindIsNamed) {
  host_side::PlantNodeId nodeId;
  nodeId.SetNodeId(41);
  host_side::PlantAssets assets;
  assets.AddSelvaneAsset("k", L"one", L"", QelGUID(QelGUID::kCreateNil), L"three");
  const struct {
    RecordKind kind;
    const Serialization* record;
  } rows[] = {{RecordKind::kNodeId, &nodeId}, {RecordKind::kAsset, &assets}};
  for (const auto& row : rows) {
    SCOPED_TRACE(RecordKindName(row.kind));
    const std::string text = row.record->GetContent();
    const ContentReport unknown = CheckContent(text);
    EXPECT_EQ(unknown.verdict(), Verdict::kUnknownKind);
    EXPECT_EQ(unknown.headerKind, std::nullopt);
    // Only a part of the name is compared, since the enclosing namespaces, one of them unnamed,
    // also go into the class name.
    EXPECT_NE(unknown.header.name.find("host_side::Plant"), std::string::npos)
        << unknown.header.name;
    EXPECT_EQ(unknown.record(), nullptr);

    // Named, it reads as that kind: the values are the host's, and the
    // foreign header name is the only note.
    CheckOptions options;
    options.kind = row.kind;
    const ContentReport named = CheckContent(text, options);
    EXPECT_EQ(named.verdict(), Verdict::kDamaged);
    ASSERT_EQ(named.notes.size(), 1u) << NoteCodeName(named.notes.front().code);
    EXPECT_EQ(named.notes.front().code, NoteCode::kForeignHeaderName);
    EXPECT_EQ(named.notes.front().path, "header.name");
    EXPECT_EQ(named.notes.front().category, NoteCategory::kDamage);
    ASSERT_NE(named.record(), nullptr);
    // The host's payload bytes behind the library's own header. The payload is cut out at
    // payloadOffset because the host's class name has a different length, which moves everything
    // after it.
    const std::string asTheLibraryWrites =
        encoded(ByteWriter()
                    .raw(header(row.kind))
                    .raw(Bytes(named.bytes.begin() +
                                   static_cast<std::ptrdiff_t>(named.header.payloadOffset),
                               named.bytes.end()))
                    .bytes());
    EXPECT_EQ(named.record()->GetContent(), asTheLibraryWrites);
  }
  CheckOptions asNodeId;
  asNodeId.kind = RecordKind::kNodeId;
  const ContentReport named = CheckContent(nodeId.GetContent(), asNodeId);
  // The cast is valid because the kind was named as kNodeId, so the report's record is of that
  // class.
  EXPECT_EQ(static_cast<const MdlNodeIdExtensionData&>(*named.record()).GetNodeId(), 41u);
}

TEST(ContentCheck, ReadUnderAForcedKind) {
  // A sheet-metal content read as each kind: the header is foreign to the
  // other three, and the byte 01 is all their payload has.
  const std::string text = encoded(contentBytes(RecordKind::kSheetMetal));
  for (RecordKind kind : kAllRecordKinds) {
    SCOPED_TRACE(RecordKindName(kind));
    CheckOptions options;
    options.kind = kind;
    const ContentReport r = CheckContent(text, options);
    EXPECT_TRUE(r.forced);
    EXPECT_EQ(r.kind, kind);
    EXPECT_EQ(r.headerKind, RecordKind::kSheetMetal);
    ASSERT_NE(r.record(), nullptr);
    EXPECT_EQ(r.record()->GetContent(), writtenBack(kind, text));
    if (kind == RecordKind::kSheetMetal) {
      EXPECT_EQ(r.verdict(), Verdict::kClean);
      EXPECT_TRUE(r.notes.empty());
    } else {
      EXPECT_EQ(r.verdict(), Verdict::kDamaged);
      const ContentNote* foreign = firstNote(r, NoteCode::kForeignHeaderName);
      ASSERT_NE(foreign, nullptr);
      // Offset 4 is where the characters of the name begin, after their length.
      EXPECT_EQ(foreign->offset, 4u);
      EXPECT_NE(foreign->detail.find("sheet-metal"), std::string::npos) << foreign->detail;
      EXPECT_TRUE(r.has(NoteCode::kDataEndedEarly));
    }
  }
}

TEST(ContentCheck, TypeIdentifierOfHostContent) {
  MdlNodeIdExtensionData record;
  record.SetNodeId(7);
  const OXL::ExtensionDataContent matching = record.AsExtensionDataContent();
  EXPECT_EQ(CheckContent(matching).verdict(), Verdict::kClean);
  EXPECT_EQ(CheckContent(matching).typeIdKind, RecordKind::kNodeId);
  const struct {
    const char* typeId;
    std::optional<RecordKind> typeIdKind;
    std::optional<RecordKind> forced;
    Verdict verdict;
  } rows[] = {
      {kTypeIdSheetMetal.Value(), RecordKind::kSheetMetal, std::nullopt, Verdict::kDamaged},
      {"not a type identifier", std::nullopt, std::nullopt, Verdict::kDamaged},
      // Type identifiers compare exactly, as the host compares them.
      {"f05bf89c-e20a-4282-a289-e8a5af97baa5", std::nullopt, std::nullopt, Verdict::kDamaged},
      // Forced, the identifier must name the forced kind.
      {kTypeIdNodeId.Value(), RecordKind::kNodeId, RecordKind::kSheetMetal, Verdict::kDamaged},
  };
  // The data is that of the node id record in all rows, so any mismatch comes from the identifier.
  // In the last row the identifier agrees with the header but not with the forced kind, which
  // shows that it is compared with the kind the content is read as.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typeId);
    const OXL::ExtensionDataContent other(OXL::UTF8String(row.typeId), matching.Data(),
                                          OXL::UnitTypeEnum(0),
                                          OXL::ExtensionDataContent::ObjectPathTypeEnum(0));
    CheckOptions options;
    options.kind = row.forced;
    const ContentReport r = CheckContent(other, options);
    EXPECT_EQ(r.typeId, std::string(row.typeId));
    EXPECT_EQ(r.typeIdKind, row.typeIdKind);
    EXPECT_EQ(r.verdict(), row.verdict);
    const ContentNote* mismatch = firstNote(r, NoteCode::kTypeIdMismatch);
    ASSERT_NE(mismatch, nullptr);
    EXPECT_EQ(mismatch->category, NoteCategory::kDamage);
  }
  // A text has no type identifier to compare.
  EXPECT_EQ(CheckContent(record.GetContent()).typeId, std::nullopt);
}

// --- The text ---

TEST(ContentCheck, Base64FailureGivesTheOffsetOfTheFirstBadCharacter) {
  const struct {
    std::string text;
    std::size_t offset;
    // Unsigned, so that the byte C3 compares as 0xC3; as a signed char it would be -61.
    unsigned char character;
  } rows[] = {
      {"Zm9v YmFy", 4, ' '},
      {"Zm9v\r\n YmFy", 6, ' '},
      {"Zm9v\tYmFy", 4, '\t'},
      {" Zm9v", 0, ' '},
      {"Zm9vYmFy ", 8, ' '},
      {"Zm-v", 2, '-'},
      {std::string("Zm9v\0YmFy", 9), 4, 0},
      {"Zm9v\xC3\xA9", 4, 0xC3},
      // The first bad character, not the last.
      {"Zm!v_", 2, '!'},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const ContentReport r = CheckContent(row.text);
    EXPECT_FALSE(r.base64.decoded);
    // Offsets count the characters of the text as given, line breaks included: in "Zm9v\r\n YmFy"
    // the blank is at 6.
    EXPECT_EQ(r.base64.firstBadOffset, row.offset);
    EXPECT_EQ(r.base64.badCharacter, row.character);
    EXPECT_TRUE(r.bytes.empty());
    const ContentNote* bad = firstNote(r, NoteCode::kBadCharacter);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->offset, row.offset);
    EXPECT_EQ(bad->category, NoteCategory::kDamage);
    // One note covers the whole text, even for "Zm!v_", which has two bad characters, because
    // decoding has already failed at the first.
    EXPECT_EQ(r.count(NoteCode::kBadCharacter), 1u);
  }
  // After the first padded group nothing is looked at, not even a blank.
  const ContentReport stopped = CheckContent("Zg== !");
  EXPECT_TRUE(stopped.base64.decoded);
  EXPECT_EQ(stopped.base64.firstBadOffset, std::string::npos);
  EXPECT_FALSE(stopped.has(NoteCode::kBadCharacter));
  EXPECT_TRUE(stopped.has(NoteCode::kIgnoredAfterPadding));
}

TEST(ContentCheck, Base64Departures) {
  // Each departure from the standard, where it is noted, and whether it loses
  // anything (damage) or not (leniency).
  const struct {
    const char* text;
    NoteCode code;
    std::size_t offset;
    // What is counted depends on the code: line breaks and pads inside a group count per
    // character, so "==9v" gives 2, while a dropped group counts once, even when "YmE" carries two
    // bytes.
    std::size_t count;
  } rows[] = {
      {"Zm9v\r\nYmFy", NoteCode::kLineBreak, 4, 2},
      {"\nZm9vYmFy\r", NoteCode::kLineBreak, 0, 2},
      {"Zh==", NoteCode::kNonZeroPadBits, 0, 1},
      {"Zm9=", NoteCode::kNonZeroPadBits, 0, 1},
      {"Z===", NoteCode::kExtraPadding, 0, 1},
      {"Zm9v====", NoteCode::kExtraPadding, 4, 1},
      {"Zm9vY", NoteCode::kDroppedGroup, 4, 1},
      {"Zm9v=", NoteCode::kDroppedGroup, 4, 1},
      {"Zm9vYg", NoteCode::kDroppedGroupWithBytes, 4, 1},
      {"Zm9vYmE", NoteCode::kDroppedGroupWithBytes, 4, 1},
      {"Zg==!", NoteCode::kIgnoredAfterPadding, 4, 1},
      {"Zg==\r\n", NoteCode::kIgnoredAfterPadding, 4, 1},
      {"Zg==Zm9v", NoteCode::kTextAfterPadding, 4, 1},
      {"Zg==!!Zm", NoteCode::kTextAfterPadding, 4, 1},
      {"Z=9v", NoteCode::kPadInsideGroup, 1, 1},
      {"==9v", NoteCode::kPadInsideGroup, 0, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const ContentReport r = CheckContent(row.text);
    EXPECT_TRUE(r.base64.decoded);
    EXPECT_EQ(r.bytes, decodeContent(row.text));
    EXPECT_EQ(r.count(row.code), row.count);
    const ContentNote* note = firstNote(r, row.code);
    ASSERT_NE(note, nullptr);
    // For text after padding this is where the ignored part starts, not its first alphabet
    // character: "Zg==!!Zm" gives 4, not 6.
    EXPECT_EQ(note->offset, row.offset);
    // An empty path marks a note about the text itself. Notes from reading the bytes carry the
    // path of a field, and the loop over the standard texts below relies on that difference.
    EXPECT_TRUE(note->path.empty());
    EXPECT_EQ(
        NoteCodeCategory(row.code) == NoteCategory::kDamage,
        row.code == NoteCode::kDroppedGroupWithBytes || row.code == NoteCode::kTextAfterPadding);
  }
  // A standard text has no departure.
  for (const char* text : {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYmFy"}) {
    SCOPED_TRACE(text);
    // These texts decode to a few bytes at most, far less than a content, so notes about missing
    // fields are expected; what must not appear is a leniency or a note without a path.
    const ContentReport r = CheckContent(text);
    for (const ContentNote& note : r.notes) {
      EXPECT_NE(note.category, NoteCategory::kLeniency) << NoteCodeName(note.code);
      EXPECT_FALSE(note.path.empty()) << NoteCodeName(note.code);
    }
  }
}

TEST(ContentCheck, Base64Account) {
  // The text has 4 + 2 + 4 + 3 = 13 characters. "Zm9v" gives three bytes, and the group at offset
  // 6, "Zm8=", gives two and stops the decoding, so "ABC" is counted as ignored.
  const ContentReport r = CheckContent("Zm9v\r\nZm8=ABC");
  EXPECT_EQ(r.base64.textLength, 13u);
  EXPECT_EQ(r.base64.byteCount, 5u);
  EXPECT_EQ(r.base64.lineBreaks, 2u);
  EXPECT_TRUE(r.base64.stopped);
  EXPECT_EQ(r.base64.stopGroupOffset, 6u);
  EXPECT_EQ(r.base64.stopPads, 1u);
  EXPECT_EQ(r.base64.stopBytes, 2u);
  EXPECT_EQ(r.base64.ignoredCharacters, 3u);

  const ContentReport dropped = CheckContent("Zm9vYm");
  EXPECT_FALSE(dropped.base64.stopped);
  EXPECT_EQ(dropped.base64.droppedCharacters, 2u);
  EXPECT_EQ(dropped.base64.droppedOffset, 4u);
}

// --- The header ---

TEST(ContentCheck, HeaderVersionAndTheNameAsStored) {
  const std::string nodeName = RecordKindHeaderName(RecordKind::kNodeId);
  const struct {
    const char* name;
    Bytes bytes;
    bool complete;
    std::string storedName;
    std::int32_t version;
    // A version is noted only when all of its bytes were there: the row cut after 05 00 reads as 5
    // but draws no version note, since the early end already accounts for it.
    bool versionNoted;
  } rows[] = {
      {"version 0", header(RecordKind::kNodeId), true, nodeName, 0, false},
      {"version 7", header(RecordKind::kNodeId, 7), true, nodeName, 7, true},
      {"version -1", header(RecordKind::kNodeId, -1), true, nodeName, -1, true},
      {"a name with a zero byte", ByteWriter().narrow(std::string("ab\0c", 4)).i32(3).bytes(), true,
       std::string("ab\0c", 4), 3, true},
      {"the version cut short", ByteWriter().narrow("ab").u8(5).u8(0).bytes(), false, "ab", 5,
       false},
      {"the name cut short", ByteWriter().u32(10).raw(std::string("abc")).bytes(), false, "abc", 0,
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ContentReport r = CheckContent(encoded(row.bytes));
    EXPECT_EQ(r.header.complete, row.complete);
    EXPECT_EQ(r.header.name, row.storedName);
    EXPECT_EQ(r.header.version, row.version);
    EXPECT_EQ(r.has(NoteCode::kHeaderVersion), row.versionNoted);
    if (row.versionNoted) {
      EXPECT_EQ(firstNote(r, NoteCode::kHeaderVersion)->category, NoteCategory::kNormalisation);
      EXPECT_EQ(firstNote(r, NoteCode::kHeaderVersion)->path, "header.version");
    }
    EXPECT_FALSE(r.has(NoteCode::kTextCutAtNul)) << "the header name is skipped, not cut";
  }
}

// --- The bytes ---

TEST(ContentCheck, EveryEarlyEndNamesTheFieldItsOffsetAndWhatItReadsAs) {
  // Each fixture cut to `size` bytes; the first early end the check notes.
  const struct {
    RecordKind kind;
    // The number of bytes kept, header included. Header names differ in length, so payloads start
    // at 52 for the node id, 56 for sheet metal, 53 for the asset and 61 for the notification.
    std::size_t size;
    const char* path;
    // Where the part that came up short begins, not where the data ends. A text has two parts, its
    // length and its characters: the first asset key is noted at 64 when the length is cut and at
    // 68 when the characters are.
    std::uint64_t offset;
    // Missing high bytes of a number read as zero. The revision -12 is stored as F4 FF FF FF, so
    // its first two bytes read as 0xFFF4 = 65524.
    const char* detail;
  } rows[] = {
      {RecordKind::kNodeId, 0, "header.name", 0, "missing; reads as 0"},
      {RecordKind::kNodeId, 2, "header.name", 0, "2 of 4 bytes; reads as 44"},
      {RecordKind::kNodeId, 20, "header.name", 4, "16 of 44 bytes; reads as the 16 bytes"},
      {RecordKind::kNodeId, 49, "header.version", 48, "1 of 4 bytes; reads as 0"},
      {RecordKind::kNodeId, 54, "nodeId", 52, "2 of 4 bytes; reads as 7"},
      {RecordKind::kNodeId, 57, "participantId", 56, "1 of 4 bytes; reads as 2"},
      {RecordKind::kNodeId, 60, "participantGuid", 60,
       "missing; reads as 00000000-0000-0000-0000-000000000000"},
      {RecordKind::kSheetMetal, 56, "sheetMetal", 56, "missing; reads as false"},
      {RecordKind::kAsset, 55, "blob", 53, "2 of 4 bytes; reads as 3"},
      {RecordKind::kAsset, 59, "blob", 57,
       "2 of 3 bytes; reads as the 2 bytes the data holds and 1 zero bytes"},
      {RecordKind::kAsset, 62, "assets.count", 60, "2 of 4 bytes; reads as 2"},
      {RecordKind::kAsset, 65, "assets[0].key", 64, "1 of 4 bytes; reads as 2"},
      {RecordKind::kAsset, 69, "assets[0].key", 68, "1 of 2 bytes; reads as the 1 bytes"},
      {RecordKind::kAsset, 76, "assets[0].firstText", 74,
       "2 of 4 bytes; reads as the 1 units the data holds"},
      {RecordKind::kAsset, 119, "assets[1].secondText", 117, "2 of 4 bytes; reads as 0"},
      {RecordKind::kAsset, 123, "assets[1].assetGuid", 121, "2 of 16 bytes; reads as "},
      {RecordKind::kAsset, 142, "assets[1].thirdText", 141, "1 of 2 bytes"},
      {RecordKind::kNotification, 63, "generalFields.count", 61, "2 of 4 bytes; reads as 2"},
      {RecordKind::kNotification, 69, "generalFields[0].valueType", 69, "missing; reads as 0"},
      {RecordKind::kNotification, 72, "generalFields[0].value", 70, "2 of 4 bytes; reads as 2"},
      {RecordKind::kNotification, 83, "generalFields[1].value", 83, "missing; reads as false"},
      {RecordKind::kNotification, 95, "dvFields[0].value", 93, "2 of 4 bytes; reads as 65524"},
      {RecordKind::kNotification, 99, "prFields.count", 97, "2 of 4 bytes; reads as 0"},
      {RecordKind::kNotification, 110, "activeDVId", 101, "9 of 16 bytes"},
      {RecordKind::kNotification, 141, "activeDVName", 137,
       "4 of 12 bytes; reads as the 2 units the data holds"},
      {RecordKind::kNotification, 150, "activePRName", 149, "1 of 4 bytes; reads as 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(RecordKindName(row.kind)) + " cut to " + std::to_string(row.size));
    const Bytes whole = contentBytes(row.kind);
    CheckOptions options;
    options.kind = row.kind;
    const ContentReport r =
        CheckContent(encoded(Bytes(whole.begin(), whole.begin() + row.size)), options);
    EXPECT_EQ(r.verdict(), Verdict::kDamaged);
    // Fields after the cut are missing too and draw notes of their own; the first note is the one
    // for the field the cut falls in.
    const ContentNote* early = firstNote(r, NoteCode::kDataEndedEarly);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->path, row.path);
    EXPECT_EQ(early->offset, row.offset);
    // rfind from position 0 tests for a prefix, so a row may leave out the end of a long detail
    // text.
    EXPECT_EQ(early->detail.rfind(row.detail, 0), 0u) << early->detail;
    EXPECT_EQ(early->category, NoteCategory::kDamage);
  }
}

TEST(ContentCheck, BoundedCountsAndDroppedEntriesSayWhy) {
  // Asset count 1000 before one asset: bounded by what the data can hold,
  // then the allowance of empty assets past the end, then the rest dropped.
  ByteWriter w;
  w.u32(0).u32(1000);
  assetEntry(w, "k");
  const ContentReport r = CheckContent(withPayload(RecordKind::kAsset, w.bytes()));
  const ContentNote* bounded = firstNote(r, NoteCode::kCountBounded);
  ASSERT_NE(bounded, nullptr);
  EXPECT_EQ(bounded->path, "assets");
  // The asset payload starts at 53 and the empty blob takes the four bytes of its length, so the
  // count stands at 57.
  EXPECT_EQ(bounded->offset, 57u);
  EXPECT_EQ(bounded->detail.rfind("the count 1000 is larger than the data can hold", 0), 0u)
      << bounded->detail;
  const ContentNote* dropped = firstNote(r, NoteCode::kEntriesDropped);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->path, "assets");
  EXPECT_NE(dropped->detail.find("past the end of the data are not read"), std::string::npos)
      << dropped->detail;
  ASSERT_EQ(r.lists.size(), 1u);
  const ListSummary& list = r.lists.front();
  EXPECT_EQ(list.path, "assets");
  EXPECT_EQ(list.stored, 1000u);
  EXPECT_LT(list.bounded, 1000u);
  // The one asset the data holds, then empty ones up to the allowance. This limit keeps a false
  // count from filling the record with entries that have no data behind them.
  EXPECT_EQ(list.read, 1 + kShortDataAllowance);
  // An index into the list: entry 0 comes from the data, entry 1 is the first without any.
  EXPECT_EQ(list.pastEndFirst, 1u);
  EXPECT_EQ(list.pastEndCount, kShortDataAllowance);
  EXPECT_EQ(static_cast<const MdlSelvaneExtensionData*>(r.record())->CountSelvaneAssets(),
            1 + kShortDataAllowance);
}

TEST(ContentCheck, FieldTableNotesAreACategoryOfTheirOwn) {
  // Entries the linked field library drops: damaged, but not by the data.
  const struct {
    const char* name;
    // The whole general list with its count. Each entry is well formed for the value type it
    // states; what does not fit is the field table.
    Bytes general;
    NoteCode code;
  } rows[] = {
      {"an unknown id", ByteWriter().u32(1).u32(99).u8(kGuidValue).raw(guidBytes(3)).bytes(),
       NoteCode::kUnknownFieldId},
      {"another value type",
       ByteWriter().u32(1).u32(kNfyxFieldApproved).u8(kIntegerValue).i32(1).bytes(),
       NoteCode::kValueTypeMismatch},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ContentReport r =
        CheckContent(withPayload(RecordKind::kNotification, ByteWriter()
                                                                .raw(row.general)
                                                                .u32(0)
                                                                .u32(0)
                                                                .raw(guidBytes(0))
                                                                .raw(guidBytes(0))
                                                                .wide(u"")
                                                                .wide(u"")
                                                                .bytes()));
    EXPECT_EQ(r.verdict(), Verdict::kDamaged);
    EXPECT_TRUE(r.has(NoteCategory::kFieldTable));
    EXPECT_FALSE(r.has(NoteCategory::kDamage));
    const ContentNote* note = firstNote(r, row.code);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->category, NoteCategory::kFieldTable);
    EXPECT_EQ(note->path, "generalFields[0]");
    // The count of the list stands at 61, so its first entry begins at 65.
    EXPECT_EQ(note->offset, 65u);
    EXPECT_EQ(r.unreadOffset, r.bytes.size()) << "the value bytes are consumed all the same";
  }
}

TEST(ContentCheck, RepeatedNotesAreCountedAndAFewListed) {
  std::string lineBreaks = encoded(contentBytes(RecordKind::kSheetMetal));
  // Inserted in front of the last group, so the breaks fall between groups and leave the decoded
  // bytes as they were.
  for (int i = 0; i < 5000; ++i) lineBreaks.insert(lineBreaks.size() - 4, "\r");
  ByteWriter unknownFields;
  unknownFields.u32(3000);
  for (int i = 0; i < 3000; ++i) unknownFields.u32(99).u8(kMarkerValue);
  ByteWriter equalKeys;
  equalKeys.u32(0).u32(2000);
  // The first key has none before it to be equal to, so 2000 entries give 1999 notes.
  for (int i = 0; i < 2000; ++i) assetEntry(equalKeys, "k");
  const struct {
    const char* name;
    std::string text;
    NoteCode code;
    std::uint64_t count;
  } rows[] = {
      {"line breaks", lineBreaks, NoteCode::kLineBreak, 5000},
      // 3000 entries of an unknown field: each is dropped, each is counted.
      {"unknown fields", withPayload(RecordKind::kNotification, unknownFields.bytes()),
       NoteCode::kUnknownFieldId, 3000},
      {"equal keys", withPayload(RecordKind::kAsset, equalKeys.bytes()), NoteCode::kEqualKeys,
       1999},
      // A count of 0x7FFFFFFF on empty data: the allowance of entries, each
      // missing its id, its value type and the two GUIDs of value type 0; then
      // the two counts, the two ids and the two names.
      {"entries past the end",
       withPayload(RecordKind::kNotification, ByteWriter().u32(0x7FFFFFFF).bytes()),
       NoteCode::kDataEndedEarly, 4 * kShortDataAllowance + 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ContentReport r = CheckContent(row.text);
    EXPECT_EQ(r.count(row.code), row.count);
    std::size_t listed = 0;
    std::size_t all = 0;
    for (const ContentNote& note : r.notes) listed += note.code == row.code;
    for (const NoteTally& tally : r.tallies) {
      // A code contributes its full count or the limit, whichever is smaller, and the sum over all
      // codes must be the length of the note list. Limiting the list this way keeps a report small
      // however often a note repeats, while the tallies stay exact.
      all += tally.count < kListedNotesPerCode ? tally.count : kListedNotesPerCode;
    }
    EXPECT_EQ(listed, kListedNotesPerCode);
    EXPECT_EQ(r.notes.size(), all);
  }
  const ContentReport fields = CheckContent(rows[1].text);
  EXPECT_EQ(fields.notes.front().path, "generalFields[0]");
  EXPECT_EQ(fields.verdict(), Verdict::kDamaged);
}

// Keys are compared with every key read before, however many: distinct keys
// draw nothing, and each repeat draws a note at its own key, early or late.
TEST(ContentCheck, EqualKeysAmongManyAreFoundWhereverTheyStand) {
  const int repeats[] = {3, 9, 57, 199};  // the keys read again, in order
  ByteWriter w;
  // The count must include the four repeats, or they would be left over as unread bytes.
  w.u32(0).u32(200 + 4);
  for (int i = 0; i < 200; ++i) assetEntry(w, "key-" + std::to_string(i));
  for (const int i : repeats) assetEntry(w, "key-" + std::to_string(i));
  CheckOptions options;
  options.recordFields = true;
  const ContentReport r = CheckContent(withPayload(RecordKind::kAsset, w.bytes()), options);
  EXPECT_EQ(r.verdict(), Verdict::kClean);
  ASSERT_EQ(r.count(NoteCode::kEqualKeys), 4u);
  for (std::size_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    // The repeats follow the 200 distinct keys, so they are entries 200 to 203. Indexing the notes
    // directly needs all four to be listed and no other note to come between them.
    EXPECT_EQ(r.notes[n].path, "assets[" + std::to_string(200 + n) + "].key");
  }
  std::size_t marked = 0;
  for (const FieldSpan& span : r.fields) {
    if (span.note == NoteCode::kEqualKeys) {
      EXPECT_EQ(span.encoding, FieldSpan::Encoding::kNarrowBytes);
      // Spans come in reading order, so the n-th marked span must hold the n-th repeated key. That
      // the mark is on the repeat and not on the earlier key shows in the paths checked above.
      EXPECT_EQ(span.text, "key-" + std::to_string(repeats[marked++]));
    }
  }
  EXPECT_EQ(marked, 4u);
}

// --- Values ---

TEST(ContentCheck, TheReportHoldsTheRecordAsRead) {
  const ContentReport assets = CheckContent(encoded(contentBytes(RecordKind::kAsset)));
  ASSERT_NE(assets.record(), nullptr);
  // A reference into the report's record, valid as long as `assets` lives.
  const auto& asset = static_cast<const MdlSelvaneExtensionData&>(*assets.record());
  const std::vector<SelvaneAsset> table = asset.ListSelvaneAssets();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_STREQ(table[0].key.Value(), "A1");
  EXPECT_STREQ(table[1].key.Value(), "B");
  EXPECT_EQ(table[1].value.firstText, QelWString(L"ab"));
  std::vector<unsigned char> blob;
  asset.GetSelvaneBlob(blob);
  EXPECT_EQ(blob, (std::vector<unsigned char>{1, 2, 3}));

  // Fields a notification read created go with the report.
  const ContentReport notification = CheckContent(encoded(contentBytes(RecordKind::kNotification)));
  const auto& n = static_cast<const MdlNfyNotificationExtensionData&>(*notification.record());
  ASSERT_EQ(n.NotificationFields().size(), 2u);
  EXPECT_EQ(n.NotificationFields()[0]->String(), QelWString(L"hi"));
  ASSERT_EQ(n.DVNotificationFields().size(), 1u);
  EXPECT_EQ(n.DVNotificationFields()[0]->Integer(), -12);
}

TEST(ContentCheck, CheckIntoFillsTheCallersRecordAsSetContentDoes) {
  const std::string text = encoded(contentBytes(RecordKind::kAsset));
  MdlSelvaneExtensionData checked;
  // Both records hold the same asset before the read, so the comparison also covers what a read
  // does with values already there, without fixing what that is.
  checked.AddSelvaneAsset("held", L"", L"", QelGUID(QelGUID::kCreateNil), L"");
  MdlSelvaneExtensionData loaded;
  loaded.AddSelvaneAsset("held", L"", L"", QelGUID(QelGUID::kCreateNil), L"");
  const ContentReport r = CheckInto(checked, text);
  loaded.SetContent(text);
  EXPECT_EQ(r.verdict(), Verdict::kClean);
  // The values went into the caller's record, so the report has none of its own to hand out.
  EXPECT_EQ(r.record(), nullptr);
  EXPECT_EQ(checked.GetContent(), loaded.GetContent());

  MdlNfyNotificationExtensionData notification;
  const ContentReport n = CheckInto(notification, encoded(contentBytes(RecordKind::kNotification)));
  EXPECT_EQ(n.verdict(), Verdict::kClean);
  ASSERT_EQ(notification.GetNotificationFields().size(), 2u);
  // Here the fields were created in the caller's record, not in one that the report keeps, so the
  // test has to delete them itself.
  MeridelTest::deleteReadFields(notification);

  // The caller's record names the kind: another class's header is foreign.
  MdlNodeIdExtensionData nodeId;
  const ContentReport foreign = CheckInto(nodeId, encoded(contentBytes(RecordKind::kSheetMetal)));
  // No options are given: the class of the record passed in counts as naming the kind.
  EXPECT_TRUE(foreign.forced);
  EXPECT_TRUE(foreign.has(NoteCode::kForeignHeaderName));
  EXPECT_EQ(foreign.verdict(), Verdict::kDamaged);
}

}  // namespace
}  // namespace MeridelExtensionData
