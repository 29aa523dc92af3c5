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

namespace MeridelExtensionData {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Building contents ---

void putU32(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void putText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void putWide(Bytes& b, const std::u16string& s) {
  putU32(b, static_cast<std::uint32_t>(s.size()));
  for (char16_t u : s) {
    b.push_back(static_cast<std::uint8_t>(u));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
  }
}
void putGuid(Bytes& b, std::uint8_t fill) { b.insert(b.end(), 16, fill); }

Bytes header(RecordKind kind, std::int32_t version = 0) {
  Bytes b;
  const std::string name = RecordKindHeaderName(kind);
  putU32(b, static_cast<std::uint32_t>(name.size()));
  putText(b, name);
  putU32(b, static_cast<std::uint32_t>(version));
  return b;
}

Bytes decoded(const std::string& text) {
  Bytes bytes(Base64::decode(text.data(), text.size(), nullptr, 0));
  bytes.resize(Base64::decode(text.data(), text.size(), bytes.data(), bytes.size()));
  return bytes;
}
std::string encoded(const Bytes& bytes) { return Base64::encodeToString(bytes); }

// The payloads of the small fixtures, one per kind.
Bytes payloadOf(RecordKind kind) {
  Bytes b;
  switch (kind) {
    case RecordKind::kNodeId:
      putU32(b, 7);
      putU32(b, 258);
      putGuid(b, 0x0A);
      break;
    case RecordKind::kSheetMetal:
      b.push_back(1);
      break;
    case RecordKind::kAsset:
      putU32(b, 3);
      putText(b, "\x01\x02\x03");
      putU32(b, 2);
      for (const char* key : {"A1", "B"}) {
        putU32(b, static_cast<std::uint32_t>(std::string(key).size()));
        putText(b, key);
        putWide(b, u"ab");
        putWide(b, u"");
        putGuid(b, 0x0B);
        putWide(b, u"x");
      }
      break;
    case RecordKind::kNotification:
      putU32(b, 2);                  // general list
      putU32(b, kNfyxFieldComment);  // string
      b.push_back(kStringValue);
      putWide(b, u"hi");
      putU32(b, kNfyxFieldApproved);  // bool
      b.push_back(kBoolValue);
      b.push_back(1);
      putU32(b, 1);                   // DV list
      putU32(b, kNfyxFieldRevision);  // integer
      b.push_back(kIntegerValue);
      putU32(b, 0xFFFFFFF4u);
      putU32(b, 0);  // PR list
      putGuid(b, 0x0C);
      putGuid(b, 0x00);
      putWide(b, u"Design");
      putWide(b, u"");
      break;
  }
  return b;
}

Bytes contentBytes(RecordKind kind) {
  Bytes b = header(kind);
  const Bytes p = payloadOf(kind);
  b.insert(b.end(), p.begin(), p.end());
  return b;
}

// --- What the library writes back ---

std::unique_ptr<Serialization> fresh(RecordKind kind) {
  switch (kind) {
    case RecordKind::kNodeId:
      return std::make_unique<MdlNodeIdExtensionData>();
    case RecordKind::kSheetMetal:
      return std::make_unique<MdlSheetMetalExtensionData>(false);
    case RecordKind::kAsset:
      return std::make_unique<MdlSelvaneExtensionData>();
    case RecordKind::kNotification:
      return std::make_unique<MdlNfyNotificationExtensionData>();
  }
  return nullptr;
}

// GetContent of a fresh record of `kind` after SetContent(text).
std::string writtenBack(RecordKind kind, const std::string& text) {
  std::unique_ptr<Serialization> record = fresh(kind);
  record->SetContent(text);
  std::string back = record->GetContent();
  if (kind == RecordKind::kNotification) {
    auto& n = static_cast<MdlNfyNotificationExtensionData&>(*record);
    NfyxFieldList all(n.GetNotificationFields().get_allocator());
    n.GetAllNotificationFields(all, true, true);
    for (NfyxNotificationField* field : all) delete field;
    n.Clear();
  }
  return back;
}

bool textDamaged(const ContentReport& r) {
  return r.has(NoteCode::kBadCharacter) || r.has(NoteCode::kDroppedGroupWithBytes) ||
         r.has(NoteCode::kTextAfterPadding);
}

// The definition of clean, on one content read as `kind`.
void expectDefinitionHolds(const std::string& text, RecordKind kind) {
  CheckOptions options;
  options.kind = kind;
  const ContentReport r = CheckContent(text, options);
  const std::string back = writtenBack(kind, text);
  ASSERT_NE(r.record(), nullptr);
  EXPECT_EQ(r.record()->GetContent(), back) << "the report's record is what SetContent leaves";
  const bool canonical =
      r.clean() && !r.has(NoteCategory::kLeniency) && !r.has(NoteCategory::kNormalisation);
  EXPECT_EQ(canonical, back == text) << "text round trip";
  if (!textDamaged(r)) {
    EXPECT_EQ(r.clean() && !r.has(NoteCategory::kNormalisation), decoded(back) == r.bytes)
        << "byte round trip";
  }
  const Base64::Scan scan = Base64::scanText(text.data(), text.size(), 8);
  EXPECT_EQ(scan.bytes, decoded(text)) << "the scanner decodes as the decoder";
}

// --- Clean contents ---

TEST(ContentCheck, CleanContentOfEachKind) {
  for (RecordKind kind : kAllRecordKinds) {
    SCOPED_TRACE(RecordKindName(kind));
    const std::string text = encoded(contentBytes(kind));
    const ContentReport r = CheckContent(text);
    EXPECT_EQ(r.verdict(), Verdict::kClean);
    EXPECT_TRUE(r.notes.empty()) << NoteCodeName(r.notes.front().code);
    EXPECT_EQ(r.kind, kind);
    EXPECT_EQ(r.headerKind, kind);
    EXPECT_FALSE(r.forced);
    EXPECT_TRUE(r.header.complete);
    EXPECT_EQ(r.header.name, RecordKindHeaderName(kind));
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
  ASSERT_EQ(r.fields.size(), 6u);
  EXPECT_EQ(r.fields[3].path, "nodeId");
  EXPECT_EQ(r.fields[3].number, 7u);
  EXPECT_EQ(r.fields[4].offset, 56u);
  EXPECT_EQ(r.fields[5].text, "0A0A0A0A-0A0A-0A0A-0A0A-0A0A0A0A0A0A");
  EXPECT_TRUE(CheckContent(encoded(contentBytes(RecordKind::kNodeId))).fields.empty());
}

TEST(ContentCheck, KindsFromTheirNames) {
  for (RecordKind kind : kAllRecordKinds) {
    EXPECT_EQ(RecordKindFromName(RecordKindName(kind)), kind);
    EXPECT_EQ(RecordKindFromHeaderName(RecordKindHeaderName(kind)), kind);
    EXPECT_EQ(RecordKindFromTypeId(RecordKindTypeId(kind).Value()), kind);
  }
  EXPECT_EQ(RecordKindFromName("Node-Id"), std::nullopt);
  EXPECT_EQ(RecordKindFromHeaderName("MdlNodeIdExtensionData"), std::nullopt);
}

// --- Damage, leniency and normalisation ---

// A content, as bytes or as text, and what its check must say.
struct Case {
  const char* name;
  RecordKind kind;  // the fixture damaged, and the kind read
  std::function<std::string()> text;
  NoteCode code;    // a note the check must make
  Verdict verdict;  // read as `kind`
  bool forced = false;
};

std::string withPayload(RecordKind kind, const Bytes& payload, std::int32_t version = 0) {
  Bytes b = header(kind, version);
  b.insert(b.end(), payload.begin(), payload.end());
  return encoded(b);
}

std::vector<Case> damageCases() {
  std::vector<Case> cases;
  for (RecordKind kind : kAllRecordKinds) {
    const Bytes whole = contentBytes(kind);
    const std::string text = encoded(whole);
    cases.push_back({"cut by one byte", kind,
                     [whole] { return encoded(Bytes(whole.begin(), whole.end() - 1)); },
                     NoteCode::kDataEndedEarly, Verdict::kDamaged});
    cases.push_back({"cut inside the header", kind,
                     [whole] { return encoded(Bytes(whole.begin(), whole.begin() + 10)); },
                     NoteCode::kDataEndedEarly, Verdict::kDamaged, true});
    cases.push_back({"a byte after the payload", kind,
                     [whole] {
                       Bytes b = whole;
                       b.push_back(0x55);
                       return encoded(b);
                     },
                     NoteCode::kUnreadBytes, Verdict::kDamaged});
    const RecordKind other =
        kind == RecordKind::kNodeId ? RecordKind::kSheetMetal : RecordKind::kNodeId;
    cases.push_back({"another class's header name", kind,
                     [kind, other] { return withPayload(other, payloadOf(kind)); },
                     NoteCode::kForeignHeaderName, Verdict::kDamaged, true});
    cases.push_back({"header version 7", kind,
                     [kind] { return withPayload(kind, payloadOf(kind), 7); },
                     NoteCode::kHeaderVersion, Verdict::kClean});
    cases.push_back({"a blank", kind, [text] { return text.substr(0, 8) + " " + text.substr(8); },
                     NoteCode::kBadCharacter, Verdict::kDamaged, true});
    if (text.back() != '=') {
      cases.push_back({"a dropped group that carries a byte", kind, [text] { return text + "QU"; },
                       NoteCode::kDroppedGroupWithBytes, Verdict::kDamaged});
      cases.push_back({"a dropped single character", kind, [text] { return text + "Q"; },
                       NoteCode::kDroppedGroup, Verdict::kClean});
    }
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
                       b.insert(b.end(), 3 + (3 - whole.size() % 3) % 3, 0x00);
                       std::string t = encoded(b);
                       t[t.size() - 2] = '=';
                       return t;
                     },
                     NoteCode::kPadInsideGroup, Verdict::kDamaged});
  }
  const auto asset = [](std::function<void(Bytes&)> payload) {
    return [payload] {
      Bytes p;
      payload(p);
      return withPayload(RecordKind::kAsset, p);
    };
  };
  const auto assetEntry = [](Bytes& p, const std::string& key) {
    putU32(p, static_cast<std::uint32_t>(key.size()));
    putText(p, key);
    putWide(p, u"");
    putWide(p, u"");
    putGuid(p, 1);
    putWide(p, u"");
  };
  cases.push_back({"bool byte 02", RecordKind::kSheetMetal,
                   [] { return withPayload(RecordKind::kSheetMetal, {2}); }, NoteCode::kBoolByte,
                   Verdict::kClean});
  cases.push_back({"asset count far past the data", RecordKind::kAsset, asset([&](Bytes& p) {
                     putU32(p, 0);
                     putU32(p, 1000);
                     assetEntry(p, "k");
                   }),
                   NoteCode::kCountBounded, Verdict::kDamaged});
  cases.push_back({"assets dropped past the data", RecordKind::kAsset, asset([&](Bytes& p) {
                     putU32(p, 0);
                     putU32(p, 1000);
                     assetEntry(p, "k");
                   }),
                   NoteCode::kEntriesDropped, Verdict::kDamaged});
  cases.push_back({"blob length past the data", RecordKind::kAsset, asset([](Bytes& p) {
                     putU32(p, 5000);
                     putU32(p, 0);
                   }),
                   NoteCode::kCountBounded, Verdict::kDamaged});
  cases.push_back({"a key with a zero byte", RecordKind::kAsset, asset([&](Bytes& p) {
                     putU32(p, 0);
                     putU32(p, 1);
                     assetEntry(p, std::string("a\0b", 3));
                   }),
                   NoteCode::kTextCutAtNul, Verdict::kDamaged});
  cases.push_back({"equal keys", RecordKind::kAsset, asset([&](Bytes& p) {
                     putU32(p, 0);
                     putU32(p, 2);
                     assetEntry(p, "k");
                     assetEntry(p, "k");
                   }),
                   NoteCode::kEqualKeys, Verdict::kClean});
  cases.push_back({"a negative asset count", RecordKind::kAsset, asset([](Bytes& p) {
                     putU32(p, 0);
                     putU32(p, 0xFFFFFFFFu);
                   }),
                   NoteCode::kNegativeAssetCount, Verdict::kClean});
  const auto notification = [](std::function<void(Bytes&)> general) {
    return [general] {
      Bytes p;
      general(p);
      putU32(p, 0);
      putU32(p, 0);
      putGuid(p, 0);
      putGuid(p, 0);
      putWide(p, u"");
      putWide(p, u"");
      return withPayload(RecordKind::kNotification, p);
    };
  };
  cases.push_back({"an unknown field id", RecordKind::kNotification, notification([](Bytes& p) {
                     putU32(p, 1);
                     putU32(p, 99);
                     p.push_back(kStringValue);
                     putWide(p, u"abc");
                   }),
                   NoteCode::kUnknownFieldId, Verdict::kDamaged});
  cases.push_back({"a value type the field does not have", RecordKind::kNotification,
                   notification([](Bytes& p) {
                     putU32(p, 1);
                     putU32(p, kNfyxFieldComment);
                     p.push_back(kIntegerValue);
                     putU32(p, 5);
                   }),
                   NoteCode::kValueTypeMismatch, Verdict::kDamaged});
  cases.push_back({"a bool field byte 07", RecordKind::kNotification, notification([](Bytes& p) {
                     putU32(p, 1);
                     putU32(p, kNfyxFieldApproved);
                     p.push_back(kBoolValue);
                     p.push_back(7);
                   }),
                   NoteCode::kBoolByte, Verdict::kClean});
  cases.push_back({"a string value with a zero unit", RecordKind::kNotification,
                   notification([](Bytes& p) {
                     putU32(p, 1);
                     putU32(p, kNfyxFieldComment);
                     p.push_back(kStringValue);
                     putWide(p, std::u16string(u"a\0b", 3));
                   }),
                   NoteCode::kTextCutAtNul, Verdict::kDamaged});
  cases.push_back({"a list count far past the data", RecordKind::kNotification,
                   [] {
                     return withPayload(RecordKind::kNotification, {0xFF, 0xFF, 0xFF, 0x7F});
                   },
                   NoteCode::kCountBounded, Verdict::kDamaged});
  return cases;
}

TEST(ContentCheck, EveryDamageKindOnEachFixture) {
  for (const Case& c : damageCases()) {
    SCOPED_TRACE(std::string(RecordKindName(c.kind)) + ": " + c.name);
    const std::string text = c.text();
    CheckOptions options;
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
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      SCOPED_TRACE("cut to " + std::to_string(n));
      expectDefinitionHolds(encoded(Bytes(whole.begin(), whole.begin() + n)), kind);
    }
    for (std::size_t at = 0; at < whole.size(); ++at) {
      for (std::uint8_t value : {0x00, 0x02, 0x80, 0xFF}) {
        SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
        Bytes b = whole;
        b[at] = value;
        expectDefinitionHolds(encoded(b), kind);
      }
    }
  }
}

TEST(ContentCheck, UnknownKindUnlessNamed) {
  Bytes b;
  const std::string name = "Host::MdlDerivedExtensionData";
  putU32(b, static_cast<std::uint32_t>(name.size()));
  putText(b, name);
  putU32(b, 0);
  putU32(b, 7);
  const std::string text = encoded(b);
  const ContentReport unknown = CheckContent(text);
  EXPECT_EQ(unknown.verdict(), Verdict::kUnknownKind);
  EXPECT_EQ(unknown.header.name, name);
  EXPECT_EQ(unknown.record(), nullptr);
  EXPECT_EQ(unknown.unreadOffset, unknown.header.payloadOffset);

  CheckOptions options;
  options.kind = RecordKind::kSheetMetal;
  const ContentReport named = CheckContent(text, options);
  EXPECT_EQ(named.kind, RecordKind::kSheetMetal);
  EXPECT_TRUE(named.forced);
  EXPECT_TRUE(named.has(NoteCode::kForeignHeaderName));
  EXPECT_TRUE(named.has(NoteCode::kUnreadBytes));
}

TEST(ContentCheck, TypeIdentifierOfHostContent) {
  MdlNodeIdExtensionData record;
  record.SetNodeId(7);
  const OXL::ExtensionDataContent matching = record.AsExtensionDataContent();
  EXPECT_EQ(CheckContent(matching).verdict(), Verdict::kClean);
  const OXL::ExtensionDataContent other(kTypeIdSheetMetal, matching.Data(), OXL::UnitTypeEnum(0),
                                        OXL::ExtensionDataContent::ObjectPathTypeEnum(0));
  const ContentReport r = CheckContent(other);
  EXPECT_TRUE(r.has(NoteCode::kTypeIdMismatch));
  EXPECT_EQ(r.typeIdKind, RecordKind::kSheetMetal);
  EXPECT_EQ(r.verdict(), Verdict::kDamaged);
}

TEST(ContentCheck, Base64FailureGivesTheOffsetOfTheFirstBadCharacter) {
  const ContentReport r = CheckContent("Zm9v YmFy");
  EXPECT_FALSE(r.base64.decoded);
  EXPECT_EQ(r.base64.firstBadOffset, 4u);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_TRUE(r.has(NoteCode::kBadCharacter));
}

TEST(ContentCheck, Base64Departures) {
  const struct {
    const char* text;
    NoteCode code;
  } rows[] = {
      {"Zm9v\r\nYmFy", NoteCode::kLineBreak},
      {"Zh==", NoteCode::kNonZeroPadBits},
      {"Z===", NoteCode::kExtraPadding},
      {"Zm9vY", NoteCode::kDroppedGroup},
      {"Zm9vYg", NoteCode::kDroppedGroupWithBytes},
      {"Zg==!", NoteCode::kIgnoredAfterPadding},
      {"Zg==Zm9v", NoteCode::kTextAfterPadding},
      {"Z=9v", NoteCode::kPadInsideGroup},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const ContentReport r = CheckContent(row.text);
    EXPECT_TRUE(r.has(row.code));
    EXPECT_EQ(r.bytes, decoded(row.text));
    EXPECT_EQ(
        NoteCodeCategory(row.code) == NoteCategory::kDamage,
        row.code == NoteCode::kDroppedGroupWithBytes || row.code == NoteCode::kTextAfterPadding);
  }
}

TEST(ContentCheck, RepeatedNotesAreCountedAndAFewListed) {
  // 3000 entries of an unknown field: each is dropped, each is counted.
  Bytes p;
  putU32(p, 3000);
  for (int i = 0; i < 3000; ++i) {
    putU32(p, 99);
    p.push_back(kMarkerValue);
  }
  const ContentReport r = CheckContent(withPayload(RecordKind::kNotification, p));
  EXPECT_EQ(r.count(NoteCode::kUnknownFieldId), 3000u);
  std::size_t listed = 0;
  for (const ContentNote& note : r.notes) listed += note.code == NoteCode::kUnknownFieldId;
  EXPECT_EQ(listed, kListedNotesPerCode);
  EXPECT_EQ(r.notes.front().path, "generalFields[0]");
  EXPECT_EQ(r.verdict(), Verdict::kDamaged);
  EXPECT_TRUE(r.has(NoteCategory::kFieldTable));
}

TEST(ContentCheck, NotesNameTheFieldBeingRead) {
  Bytes whole = contentBytes(RecordKind::kAsset);
  whole.resize(whole.size() - 20);  // inside the second asset's GUID
  const ContentReport r = CheckContent(encoded(whole));
  ASSERT_TRUE(r.has(NoteCode::kDataEndedEarly));
  EXPECT_EQ(r.notes.front().path, "assets[1].assetGuid");
  EXPECT_EQ(r.notes.front().offset, whole.size());
}

TEST(ContentCheck, CheckIntoFillsTheCallersRecordAsSetContentDoes) {
  const std::string text = encoded(contentBytes(RecordKind::kAsset));
  MdlSelvaneExtensionData checked;
  checked.AddSelvaneAsset("held", L"", L"", QelGUID(QelGUID::kCreateNil), L"");
  MdlSelvaneExtensionData loaded;
  loaded.AddSelvaneAsset("held", L"", L"", QelGUID(QelGUID::kCreateNil), L"");
  const ContentReport r = CheckInto(checked, text);
  loaded.SetContent(text);
  EXPECT_EQ(r.verdict(), Verdict::kClean);
  EXPECT_EQ(r.record(), nullptr);
  EXPECT_EQ(checked.GetContent(), loaded.GetContent());

  MdlNfyNotificationExtensionData notification;
  const ContentReport n = CheckInto(notification, encoded(contentBytes(RecordKind::kNotification)));
  EXPECT_EQ(n.verdict(), Verdict::kClean);
  ASSERT_EQ(notification.GetNotificationFields().size(), 2u);
  NfyxFieldList all(notification.GetNotificationFields().get_allocator());
  notification.GetAllNotificationFields(all, true, true);
  for (NfyxNotificationField* field : all) delete field;
  notification.Clear();
}

}  // namespace
}  // namespace MeridelExtensionData
