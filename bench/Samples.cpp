/*
 * Makes the fixed sample values and carries them between the plain twins and the library's records
 * in both directions. The sample functions derive their values from counters and a constant seed,
 * so repeated runs work on the same data. The fillRecord overloads turn a twin into a record
 * through toQelGuid and toQelWString, and the toPlain overloads come back through toWords and
 * toU16, which lets a record that was read from content be compared with the twin it started from.
 * Notification records hold raw field pointers, so who frees the fields depends on how the record
 * was filled.
 */
#include "Samples.h"

#include "meridel/stream/DataStream.h"
#include "meridel/stream/internal/GuidWords.h"

namespace MeridelBench {

using MeridelExtensionData::MdlNfyNotificationExtensionData;
using MeridelExtensionData::MdlNodeIdExtensionData;
using MeridelExtensionData::MdlSelvaneExtensionData;
using MeridelExtensionData::MdlSheetMetalExtensionData;

namespace {

// Different k give different GUIDs, because the first word is a constant plus k. For k = 1 the
// words are 0x0A0B0C0E, 0x1A1B2B2B, 0x3A3B4A52 and 0x4C4D4E4E. Callers keep to separate ranges of
// k so that a mixed-up GUID shows in a comparison.
GuidWords guidFor(std::uint32_t k) {
  return {0x0A0B0C0Du + k, 0x1A1B2A2Bu ^ (k << 8), 0x3A3B4A4Bu + 7 * k, 0x4C4D4E4Fu ^ k};
}

// Widens char by char without decoding, so the input must be plain ASCII.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(n);
  // The xorshift steps below would stay at zero forever from a zero state. The seed has 32 bits
  // and changes only the low half of the constant, so the state starts nonzero for any seed.
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    bytes[i] = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

NodeIdPlain sampleNodeId() {
  NodeIdPlain v;
  v.nodeId = 7;
  v.participantId = 258;
  v.participantGuid = guidFor(0);
  return v;
}

SheetMetalPlain sampleSheetMetal() { return SheetMetalPlain{true}; }

AssetPlain sampleAsset(std::size_t blobBytes, std::size_t assetCount) {
  AssetPlain v;
  v.blob = randomBytes(blobBytes, 1);
  for (std::size_t i = 0; i < assetCount; ++i) {
    AssetPlain::Entry e;
    // The index keeps the keys distinct, which matters because toPlain finds entries by key alone.
    e.key = "part/bracket-" + std::to_string(i);
    e.firstText = u"Structural steel S235";
    e.secondText = i % 2 == 0 ? u"EN 10025-2" : u"";
    e.assetGuid = guidFor(static_cast<std::uint32_t>(100 + i));
    e.thirdText = u16("Catalogue 2026, page " + std::to_string(10 + i));
    v.assets.push_back(std::move(e));
  }
  return v;
}

NotificationPlain sampleNotification() {
  NotificationPlain v;
  std::uint32_t k = 0;
  for (auto& list : v.lists) {
    // k runs on across the three lists, from 0 to 23, so the second list starts at k = 8 and the
    // values differ from list to list.
    for (int j = 0; j < 8; ++j, ++k) {
      FieldPlain f;
      // Wraps round when the library knows fewer than 24 fields; the field table must not be
      // empty.
      f.id = k % NfyxFieldInfo::GetFieldsCount();
      f.valueType = static_cast<std::uint8_t>(
          NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(f.id))->ValueType());
      // Sets only the members that the value type uses, as toPlain does when it reads a field
      // back. A value set in any other member would be lost on the way through content and make
      // the twins differ.
      switch (f.valueType) {
        case kGuidPairValue:
          f.guid = guidFor(200 + k);
          f.globalGuid = guidFor(300 + k);
          break;
        case kStringValue:
          f.text = u16("Review note " + std::to_string(k));
          break;
        case kGuidValue:
          f.guid = guidFor(400 + k);
          break;
        case kDoubleValue:
          // Steps of 0.125 are exact in binary, so the value can be compared with ==; k = 4 gives
          // 2.0.
          f.number = 1.5 + 0.125 * k;
          break;
        case kIntegerValue:
          f.integer = -42 + static_cast<std::int32_t>(k);
          break;
        case kBoolValue:
          f.flag = k % 2 != 0;
          break;
        case kCumulativeBoolValue:
          f.flag = true;
          f.count = k;
          break;
        default:
          break;
      }
      list.push_back(std::move(f));
    }
  }
  v.activeDVId = guidFor(500);
  v.activePRId = guidFor(501);
  v.activeDVName = u"Design variant A";
  v.activePRName = u"Production run 7";
  return v;
}

QelGUID toQelGuid(const GuidWords& words) {
  QelGUID guid(QelGUID::kCreateNil);
  // SetGUID takes unsigned long, which is wider than 32 bits on some platforms, so the words are
  // copied one by one instead of casting the array.
  const unsigned long w[4] = {words[0], words[1], words[2], words[3]};
  guid.SetGUID(w);
  return guid;
}

GuidWords toWords(const QelGUID& guid) {
  std::uint32_t w[4];
  MeridelExtensionData::guidWords(guid, w);
  return {w[0], w[1], w[2], w[3]};
}

// Each UTF-16 unit becomes one wchar_t, even where wchar_t has 32 bits. Surrogate pairs stay two
// units, so toU16 restores the same text.
QelWString toQelWString(const std::u16string& text) {
  QelWString out;
  for (char16_t u : text) out.push_back(static_cast<wchar_t>(u));
  return out;
}

std::u16string toU16(const QelWString& text) {
  std::u16string out;
  for (wchar_t w : text) out.push_back(static_cast<char16_t>(w));
  return out;
}

void fillRecord(MdlNodeIdExtensionData& record, const NodeIdPlain& value) {
  record.SetNodeId(value.nodeId);
  record.SetParticipantId(value.participantId);
  record.SetParticipantGUID(toQelGuid(value.participantGuid));
}

void fillRecord(MdlSelvaneExtensionData& record, const AssetPlain& value) {
  record.AddSelvaneBlob(value.blob);
  for (const auto& a : value.assets) {
    record.AddSelvaneAsset(a.key.c_str(), toQelWString(a.firstText), toQelWString(a.secondText),
                           toQelGuid(a.assetGuid), toQelWString(a.thirdText));
  }
}

void fillRecord(MdlNfyNotificationExtensionData& record, const NotificationPlain& value,
                std::vector<std::unique_ptr<NfyxNotificationField>>& owned) {
  for (std::size_t l = 0; l < value.lists.size(); ++l) {
    for (const FieldPlain& f : value.lists[l]) {
      auto field = std::make_unique<NfyxNotificationField>(
          NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(f.id)));
      field->Guid(toQelGuid(f.guid));
      field->GlobalGuid(toQelGuid(f.globalGuid));
      field->String(toQelWString(f.text));
      field->Double(f.number);
      field->Integer(f.integer);
      field->Bool(f.flag);
      // The twin has one flag for both kinds of bool, so it goes to both setters, whatever the
      // field's type.
      field->LocalPartOfCumulativeBool(f.flag);
      field->ReferencedPartOfCumulativeBoolCount(f.count);
      // Taken before the move, which leaves field empty. The record gets this raw pointer, and it
      // stays valid when owned grows, since only the unique_ptrs move and not the fields.
      NfyxNotificationField* p = field.get();
      owned.push_back(std::move(field));
      if (l == 0) record.AddNotificationField(p);
      if (l == 1) record.AddDVNotificationField(p);
      if (l == 2) record.AddPRNotificationField(p);
    }
  }
  record.SetActiveDVId(toQelGuid(value.activeDVId));
  record.SetActivePRId(toQelGuid(value.activePRId));
  record.SetActiveDVName(toQelWString(value.activeDVName));
  record.SetActivePRName(toQelWString(value.activePRName));
}

NodeIdPlain toPlain(const MdlNodeIdExtensionData& record) {
  NodeIdPlain v;
  v.nodeId = record.GetNodeId();
  v.participantId = record.GetParticipantId();
  v.participantGuid = toWords(record.GetParticipantGUID());
  return v;
}

SheetMetalPlain toPlain(const MdlSheetMetalExtensionData& record) {
  return SheetMetalPlain{record.IsSheetMetal()};
}

AssetPlain toPlain(MdlSelvaneExtensionData& record, const AssetPlain& keys) {
  AssetPlain v;
  record.GetSelvaneBlob(v.blob);
  for (const auto& k : keys.assets) {
    QelWString first, second, third;
    QelGUID guid(QelGUID::kCreateNil);
    // A key the record lacks is left out, so the result comes back shorter than keys. Entries
    // follow the order of keys, and an entry stored under some other key goes unnoticed.
    if (!record.GetSelvaneAsset(k.key.c_str(), first, second, guid, third)) continue;
    AssetPlain::Entry e;
    e.key = k.key;
    e.firstText = toU16(first);
    e.secondText = toU16(second);
    e.assetGuid = toWords(guid);
    e.thirdText = toU16(third);
    v.assets.push_back(std::move(e));
  }
  return v;
}

NotificationPlain toPlain(MdlNfyNotificationExtensionData& record) {
  NotificationPlain v;
  // Same order as the lists of the twin and the indexes in fillRecord: general, DV, PR.
  const MeridelExtensionData::NfyxFieldList* lists[3] = {&record.GetNotificationFields(),
                                                         &record.GetDVNotificationFields(),
                                                         &record.GetPRNotificationFields()};
  for (std::size_t l = 0; l < 3; ++l) {
    for (const NfyxNotificationField* field : *lists[l]) {
      FieldPlain f;
      f.id = field->FieldID();
      f.valueType = static_cast<std::uint8_t>(field->FieldInfo()->ValueType());
      // Only the value that the type names is stored; the others stay default.
      switch (f.valueType) {
        case kGuidPairValue:
          f.guid = toWords(field->Guid());
          f.globalGuid = toWords(field->GlobalGuid());
          break;
        case kStringValue:
          f.text = toU16(field->String());
          break;
        case kGuidValue:
          f.guid = toWords(field->Guid());
          break;
        case kDoubleValue:
          f.number = field->Double();
          break;
        case kIntegerValue:
          f.integer = field->Integer();
          break;
        case kBoolValue:
          f.flag = field->Bool();
          break;
        case kCumulativeBoolValue:
          f.flag = field->LocalPartOfCumulativeBool();
          f.count = field->ReferencedPartOfCumulativeBoolCount();
          break;
        default:
          break;
      }
      v.lists[l].push_back(std::move(f));
    }
  }
  v.activeDVId = toWords(record.GetActiveDVId());
  v.activePRId = toWords(record.GetActivePRId());
  v.activeDVName = toU16(record.GetActiveDVName());
  v.activePRName = toU16(record.GetActivePRName());
  return v;
}

// Only for records whose fields came from a reader. On a record filled by fillRecord the fields
// belong to owned and would be deleted twice.
void deleteFields(MdlNfyNotificationExtensionData& record) {
  for (const auto* list : {&record.GetNotificationFields(), &record.GetDVNotificationFields(),
                           &record.GetPRNotificationFields()}) {
    for (NfyxNotificationField* field : *list) delete field;
  }
  // The lists still hold the deleted pointers at this point, so they must be emptied before the
  // record is used again.
  record.Clear();
}

}  // namespace MeridelBench
