// Fuzz driver for SetContent of the four record kinds.
//
// The first input byte picks how the rest becomes a content string:
//   0  the rest is the content string itself (Base64 text, or not);
//   1  the rest is the decoded content: it is Base64-encoded first;
//   2  the rest is a payload: the kind's own record header goes in front and the
//      whole is Base64-encoded.
// (byte % 3); (byte / 3) % 2 picks a fresh record (loaded twice) or one already
// filled. Either must survive, and writing either out and loading that text into
// a fresh record of the kind must give the same text again (a fixed point).
// Every notification field the reader creates is deleted afterwards. The
// checking read runs on every content too (checkVerdict), and into the filled
// record, where it must leave what SetContent leaves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "meridel/MeridelExtensionData.h"
#include "meridel/envelope/internal/Base64Scan.h"

namespace MeridelExtensionData::Fuzz {

namespace record_detail {

inline QelGUID guidOf(std::uint32_t seed) {
  const unsigned long words[4] = {seed, seed * 3u + 1u, seed * 5u + 2u, seed * 7u + 3u};
  QelGUID guid(QelGUID::kCreateNil);
  guid.SetGUID(words);
  return guid;
}

struct NodeIdKind {
  using Record = MdlNodeIdExtensionData;
  static constexpr const char* kName = "MeridelExtensionData::MdlNodeIdExtensionData";
  static constexpr RecordKind kKind = RecordKind::kNodeId;
  static constexpr bool kReadReplaces = true;
  static const OXL::UTF8String& typeId() { return kTypeIdNodeId; }
  static std::unique_ptr<Record> filled() {
    auto r = std::make_unique<Record>();
    r->SetNodeId(0xA1B2C3D4u);
    r->SetParticipantId(0x01020304u);
    r->SetParticipantGUID(guidOf(99));
    return r;
  }
  static void release(Record&) {}
};

struct SheetMetalKind {
  using Record = MdlSheetMetalExtensionData;
  static constexpr const char* kName = "MeridelExtensionData::MdlSheetMetalExtensionData";
  static constexpr RecordKind kKind = RecordKind::kSheetMetal;
  static constexpr bool kReadReplaces = true;
  static const OXL::UTF8String& typeId() { return kTypeIdSheetMetal; }
  static std::unique_ptr<Record> filled() { return std::make_unique<Record>(true); }
  static void release(Record&) {}
};

struct SelvaneKind {
  using Record = MdlSelvaneExtensionData;
  static constexpr const char* kName = "MeridelExtensionData::MdlSelvaneExtensionData";
  static constexpr RecordKind kKind = RecordKind::kAsset;
  // Reading appends to the asset table.
  static constexpr bool kReadReplaces = false;
  static const OXL::UTF8String& typeId() { return kTypeIdSelvane; }
  static std::unique_ptr<Record> filled() {
    auto r = std::make_unique<Record>();
    r->AddSelvaneBlob({1, 2, 3, 0, 255});
    r->AddSelvaneAsset("ab", L"first", L"", guidOf(1), L"third");
    r->AddSelvaneAsset("", L"", L"\x263A", guidOf(2), L"");
    return r;
  }
  static void release(Record&) {}
};

struct NotificationKind {
  using Record = MdlNfyNotificationExtensionData;
  static constexpr const char* kName = "MeridelExtensionData::MdlNfyNotificationExtensionData";
  static constexpr RecordKind kKind = RecordKind::kNotification;
  // Reading appends to the three lists.
  static constexpr bool kReadReplaces = false;
  static const OXL::UTF8String& typeId() { return kTypeIdNfyNotification; }
  static std::unique_ptr<Record> filled() {
    auto r = std::make_unique<Record>();
    for (std::uint32_t id = 0; id < NfyxFieldInfo::GetFieldsCount(); ++id) {
      auto* field = new NfyxNotificationField(NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(id)));
      field->Guid(guidOf(id));
      field->GlobalGuid(guidOf(id + 100));
      field->String(L"text");
      field->Double(id * 0.25);
      field->Integer(-static_cast<std::int32_t>(id));
      field->Bool(true);
      field->LocalPartOfCumulativeBool(true);
      field->ReferencedPartOfCumulativeBoolCount(id);
      if (id % 3 == 0) r->AddNotificationField(field);
      if (id % 3 == 1) r->AddDVNotificationField(field);
      if (id % 3 == 2) r->AddPRNotificationField(field);
    }
    r->SetActiveDVId(guidOf(7));
    r->SetActivePRId(guidOf(8));
    r->SetActiveDVName(L"dv");
    r->SetActivePRName(L"pr");
    return r;
  }
  // Deletes every field in the record's lists (the caller owns them all).
  static void release(Record& r) {
    NfyxFieldList all(r.GetNotificationFields().get_allocator());
    r.GetAllNotificationFields(all, true, true);
    for (NfyxNotificationField* field : all) delete field;
    r.Clear();
  }
};

// Owns a record and releases what it holds when it goes.
template <typename Kind>
struct Held {
  explicit Held(std::unique_ptr<typename Kind::Record> r) : record(std::move(r)) {}
  Held() : record(std::make_unique<typename Kind::Record>()) {}
  ~Held() { Kind::release(*record); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  typename Kind::Record* operator->() { return record.get(); }
  typename Kind::Record& operator*() { return *record; }
  std::unique_ptr<typename Kind::Record> record;
};

// Base64 through the library's codec (the base64 target checks it against the
// reference decoder; the reference is too slow to run here on every input).
inline std::vector<std::uint8_t> decodedOf(const std::string& text) {
  std::vector<std::uint8_t> bytes(Base64::decode(text.data(), text.size(), nullptr, 0));
  bytes.resize(Base64::decode(text.data(), text.size(), bytes.data(), bytes.size()));
  return bytes;
}

inline void checkNotificationExtras(MdlNfyNotificationExtensionData& a,
                                    MdlNfyNotificationExtensionData& b) {
  for (const auto version :
       {OXL::kSnapshotVersion0, OXL::kSnapshotVersion1, OXL::kSnapshotVersion2}) {
    OXL::UTF8String keyA;
    OXL::UTF8String keyB;
    a.ChangeKey(keyA, version);
    b.ChangeKey(keyB, version);
    MERIDEL_FUZZ_CHECK(keyA == keyB);
  }
}

// Writes `record` out and checks that the text is a fixed point: a fresh record
// that loads it (through SetContent and through host content) writes it again.
template <typename Kind>
std::string checkFixedPoint(typename Kind::Record& record) {
  const std::string text = record.GetContent();
  const std::vector<std::uint8_t> bytes = decodedOf(text);
  const std::vector<std::uint8_t> header = recordHeader(Kind::kName);
  MERIDEL_FUZZ_CHECK(bytes.size() >= header.size());
  MERIDEL_FUZZ_CHECK(std::equal(header.begin(), header.end(), bytes.begin()));
  MERIDEL_FUZZ_CHECK(Base64::encodeToString(bytes) == text);

  Held<Kind> again;
  again->SetContent(text);
  MERIDEL_FUZZ_CHECK(again->GetContent() == text);

  const OXL::ExtensionDataContent host = record.AsExtensionDataContent();
  MERIDEL_FUZZ_CHECK(host.TypeId() == Kind::typeId());
  Held<Kind> fromHost(std::make_unique<typename Kind::Record>(host));
  MERIDEL_FUZZ_CHECK(fromHost->GetContent() == text);

  if constexpr (std::is_same_v<Kind, NotificationKind>) checkNotificationExtras(record, *again);
  return text;
}

inline bool textDamaged(const ContentReport& r) {
  return r.has(NoteCode::kBadCharacter) || r.has(NoteCode::kDroppedGroupWithBytes) ||
         r.has(NoteCode::kTextAfterPadding);
}

// The checking read on `content`, read as the kind and as its header says: its
// record is what SetContent leaves, and the definition of clean holds against
// the text and the byte round trips. The scanner decodes as the decoder.
template <typename Kind>
void checkVerdict(const std::string& content) {
  const Base64::Scan scan = Base64::scanText(content.data(), content.size(), 8);
  MERIDEL_FUZZ_CHECK(scan.bytes == decodedOf(content));

  CheckOptions options;
  options.kind = Kind::kKind;
  const ContentReport report = CheckContent(content, options);
  Held<Kind> fresh;
  fresh->SetContent(content);
  const std::string back = fresh->GetContent();
  MERIDEL_FUZZ_CHECK(report.record() != nullptr && report.record()->GetContent() == back);
  MERIDEL_FUZZ_CHECK(report.bytes == scan.bytes);
  // What the report says of the text, scanned or (for plain text) not, is what
  // the scan says.
  const Base64Report& b = report.base64;
  MERIDEL_FUZZ_CHECK(
      b.decoded == scan.decoded && b.firstBadOffset == scan.badOffset &&
      b.badCharacter == scan.badCharacter && b.stopped == scan.stopped &&
      b.stopGroupOffset == scan.stopGroupOffset && b.stopPads == scan.stopPads &&
      b.stopBytes == scan.stopBytes && b.ignoredCharacters == scan.ignoredCharacters &&
      b.droppedCharacters == scan.droppedCharacters && b.droppedOffset == scan.droppedOffset &&
      b.textLength == content.size() && b.byteCount == scan.bytes.size());
  for (std::size_t code = 0; code < Base64::kFindingCount; ++code) {
    MERIDEL_FUZZ_CHECK(report.count(static_cast<NoteCode>(code)) == scan.counts[code]);
  }
  const bool canonical = report.clean() && !report.has(NoteCategory::kLeniency) &&
                         !report.has(NoteCategory::kNormalisation);
  MERIDEL_FUZZ_CHECK(canonical == (back == content));
  if (!textDamaged(report)) {
    MERIDEL_FUZZ_CHECK((report.clean() && !report.has(NoteCategory::kNormalisation)) ==
                       (decodedOf(back) == report.bytes));
  }
  std::size_t listed = 0;
  for (const NoteTally& tally : report.tallies) {
    MERIDEL_FUZZ_CHECK(tally.count != 0);
    listed += tally.count < kListedNotesPerCode ? tally.count : kListedNotesPerCode;
  }
  MERIDEL_FUZZ_CHECK(listed == report.notes.size());

  // Read as the header says: the same verdict when it names this kind.
  const ContentReport unforced = CheckContent(content);
  if (unforced.headerKind == Kind::kKind) {
    MERIDEL_FUZZ_CHECK(unforced.verdict() == report.verdict());
    MERIDEL_FUZZ_CHECK(unforced.notes.size() == report.notes.size());
  } else if (!unforced.headerKind) {
    MERIDEL_FUZZ_CHECK(unforced.verdict() == Verdict::kUnknownKind);
  }
}

template <typename Kind>
void fuzzRecord(const std::uint8_t* data, std::size_t size) {
  const int mode = size == 0 ? 0 : data[0] % 3;
  const bool intoFilled = size != 0 && (data[0] / 3) % 2 == 1;
  const std::uint8_t* rest = size == 0 ? data : data + 1;
  const std::size_t restSize = size == 0 ? 0 : size - 1;
  std::string content;
  if (mode == 0) {
    content.assign(reinterpret_cast<const char*>(rest), restSize);
  } else {
    std::vector<std::uint8_t> bytes;
    if (mode == 2) bytes = recordHeader(Kind::kName);
    bytes.insert(bytes.end(), rest, rest + restSize);
    content = Base64::encodeToString(bytes);
  }

  checkVerdict<Kind>(content);

  if (intoFilled) {
    // A record already filled.
    Held<Kind> filled(Kind::filled());
    filled->SetContent(content);
    // The checking read into a filled record leaves what SetContent leaves.
    Held<Kind> checked(Kind::filled());
    const ContentReport report = CheckInto(*checked, content);
    MERIDEL_FUZZ_CHECK(report.record() == nullptr && report.kind == Kind::kKind);
    MERIDEL_FUZZ_CHECK(checked->GetContent() == filled->GetContent());
    checkFixedPoint<Kind>(*filled);
    return;
  }

  // A fresh record: what it writes stays within the data plus a fixed amount
  // (each count reads at most kShortDataAllowance elements past the data).
  Held<Kind> fresh;
  fresh->SetContent(content);
  const std::string text = checkFixedPoint<Kind>(*fresh);
  MERIDEL_FUZZ_CHECK(decodedOf(text).size() <= decodedOf(content).size() + 16384);

  // Loading the same content again: kinds whose read replaces everything write
  // the same text; the others grow but stay consistent.
  fresh->SetContent(content);
  const std::string twice = fresh->GetContent();
  if (Kind::kReadReplaces) MERIDEL_FUZZ_CHECK(twice == text);
  Held<Kind> again;
  again->SetContent(twice);
  MERIDEL_FUZZ_CHECK(again->GetContent() == twice);
}

}  // namespace record_detail

inline void fuzzNodeIdRecord(const std::uint8_t* data, std::size_t size) {
  record_detail::fuzzRecord<record_detail::NodeIdKind>(data, size);
}
inline void fuzzSheetMetalRecord(const std::uint8_t* data, std::size_t size) {
  record_detail::fuzzRecord<record_detail::SheetMetalKind>(data, size);
}
inline void fuzzSelvaneRecord(const std::uint8_t* data, std::size_t size) {
  record_detail::fuzzRecord<record_detail::SelvaneKind>(data, size);
}
inline void fuzzNotificationRecord(const std::uint8_t* data, std::size_t size) {
  record_detail::fuzzRecord<record_detail::NotificationKind>(data, size);
}

}  // namespace MeridelExtensionData::Fuzz
