#include "meridel/records/MdlNfyNotificationExtensionData.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "meridel/envelope/HostContent.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

namespace {

// The smallest stored entry: a field id and a value type with no value bytes.
constexpr std::uint64_t kMinFieldEntryBytes = 4 + 1;
// The largest entry with a value of fixed size: id, type and a GUID pair.
constexpr std::size_t kMaxFixedEntryBytes = kMinFieldEntryBytes + 2 * kGuidBytes;
// The payload after the lists: two GUIDs and two wide-string counts.
constexpr std::uint64_t kTailBytes = 2 * kGuidBytes + 2 * kCountBytes;

// Each list gets an allocator copied from a default-made one, so that it
// remembers the segment the record itself lies in.
NfyxFieldAllocator listAllocator() {
  const NfyxFieldAllocator fresh;
  return NfyxFieldAllocator(fresh);
}

}  // namespace

MdlNfyNotificationExtensionData::MdlNfyNotificationExtensionData()
    : notificationFields(listAllocator()),
      dvNotificationFields(listAllocator()),
      prNotificationFields(listAllocator()),
      activeDVId(QelGUID::kCreateNil),
      activePRId(QelGUID::kCreateNil) {}

MdlNfyNotificationExtensionData::MdlNfyNotificationExtensionData(
    const OXL::ExtensionDataContent& content)
    : notificationFields(listAllocator()),
      dvNotificationFields(listAllocator()),
      prNotificationFields(listAllocator()),
      activeDVId(QelGUID::kCreatePlaceholder),
      activePRId(QelGUID::kCreatePlaceholder) {
  SetContent(unwrapContent(content));
}

MdlNfyNotificationExtensionData::~MdlNfyNotificationExtensionData() = default;

void MdlNfyNotificationExtensionData::SetActiveDVId(const QelGUID& id) { activeDVId = id; }
const QelGUID& MdlNfyNotificationExtensionData::GetActiveDVId() const { return activeDVId; }
void MdlNfyNotificationExtensionData::SetActivePRId(const QelGUID& id) { activePRId = id; }
const QelGUID& MdlNfyNotificationExtensionData::GetActivePRId() const { return activePRId; }

void MdlNfyNotificationExtensionData::SetActiveDVName(const QelWString& name) {
  if (&name != &activeDVName) activeDVName = name;
}
const QelWString& MdlNfyNotificationExtensionData::GetActiveDVName() const { return activeDVName; }
void MdlNfyNotificationExtensionData::SetActivePRName(const QelWString& name) {
  if (&name != &activePRName) activePRName = name;
}
const QelWString& MdlNfyNotificationExtensionData::GetActivePRName() const { return activePRName; }

void MdlNfyNotificationExtensionData::AddNotificationField(NfyxNotificationField* field) {
  notificationFields.push_back(field);
}
void MdlNfyNotificationExtensionData::AddDVNotificationField(NfyxNotificationField* field) {
  dvNotificationFields.push_back(field);
}
void MdlNfyNotificationExtensionData::AddPRNotificationField(NfyxNotificationField* field) {
  prNotificationFields.push_back(field);
}

const NfyxFieldList& MdlNfyNotificationExtensionData::GetNotificationFields() {
  return notificationFields;
}
const NfyxFieldList& MdlNfyNotificationExtensionData::GetDVNotificationFields() {
  return dvNotificationFields;
}
const NfyxFieldList& MdlNfyNotificationExtensionData::GetPRNotificationFields() {
  return prNotificationFields;
}

void MdlNfyNotificationExtensionData::GetAllNotificationFields(NfyxFieldList& out, bool withDV,
                                                               bool withPR) {
  CollectAllNotificationFields(out, withDV, withPR);
}

void MdlNfyNotificationExtensionData::CollectAllNotificationFields(NfyxFieldList& out, bool withDV,
                                                                   bool withPR) const {
  // Built aside and swapped in, so that `out` may be one of our own lists.
  NfyxFieldList result(out.get_allocator());
  result.reserve((withPR ? prNotificationFields.size() : 0) +
                 (withDV ? dvNotificationFields.size() : 0) + notificationFields.size());
  if (withPR) result.insert(result.end(), prNotificationFields.begin(), prNotificationFields.end());
  if (withDV) result.insert(result.end(), dvNotificationFields.begin(), dvNotificationFields.end());
  result.insert(result.end(), notificationFields.begin(), notificationFields.end());
  out.swap(result);
}

void MdlNfyNotificationExtensionData::Clear() {
  notificationFields.clear();
  dvNotificationFields.clear();
  prNotificationFields.clear();
  activeDVId = QelGUID(QelGUID::kCreateNil);
  activePRId = QelGUID(QelGUID::kCreateNil);
  activeDVName.clear();
  activePRName.clear();
}

OXL::ExtensionDataContent MdlNfyNotificationExtensionData::AsExtensionDataContent() {
  return ToExtensionDataContent();
}

// --- Owning read, deletion and const access ---

OwnedNotificationFields MdlNfyNotificationExtensionData::ReadOwned(std::string content) {
  NfyxFieldList* const lists[] = {&notificationFields, &dvNotificationFields,
                                  &prNotificationFields};
  OwnedNotificationFields owned;
  std::vector<std::unique_ptr<NfyxNotificationField>>* const owners[] = {&owned.general, &owned.dv,
                                                                         &owned.pr};
  // Reads only append, so what lies past these sizes afterwards is new.
  std::size_t before[3];
  for (int i = 0; i < 3; ++i) before[i] = lists[i]->size();
  try {
    SetContent(std::move(content));
    for (int i = 0; i < 3; ++i) owners[i]->reserve(lists[i]->size() - before[i]);
  } catch (...) {
    for (int i = 0; i < 3; ++i) {
      NfyxFieldList& list = *lists[i];
      for (std::size_t k = before[i]; k < list.size(); ++k) delete list[k];
      list.resize(before[i]);
    }
    throw;
  }
  for (int i = 0; i < 3; ++i) {
    const NfyxFieldList& list = *lists[i];
    for (std::size_t k = before[i]; k < list.size(); ++k) owners[i]->emplace_back(list[k]);
  }
  return owned;
}

void MdlNfyNotificationExtensionData::DeleteAllNotificationFields() {
  std::vector<NfyxNotificationField*> distinct;
  distinct.reserve(notificationFields.size() + dvNotificationFields.size() +
                   prNotificationFields.size());
  distinct.insert(distinct.end(), notificationFields.begin(), notificationFields.end());
  distinct.insert(distinct.end(), dvNotificationFields.begin(), dvNotificationFields.end());
  distinct.insert(distinct.end(), prNotificationFields.begin(), prNotificationFields.end());
  std::sort(distinct.begin(), distinct.end(), std::less<NfyxNotificationField*>());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  notificationFields.clear();
  dvNotificationFields.clear();
  prNotificationFields.clear();
  for (NfyxNotificationField* field : distinct) delete field;
}

const NfyxFieldList& MdlNfyNotificationExtensionData::NotificationFields() const {
  return notificationFields;
}
const NfyxFieldList& MdlNfyNotificationExtensionData::DVNotificationFields() const {
  return dvNotificationFields;
}
const NfyxFieldList& MdlNfyNotificationExtensionData::PRNotificationFields() const {
  return prNotificationFields;
}

OXL::ExtensionDataContent MdlNfyNotificationExtensionData::ToExtensionDataContent() const {
  return wrapContent(kTypeIdNfyNotification, GetContent());
}

// --- Payload ---

void MdlNfyNotificationExtensionData::serialize(DataStream& stream) {
  // One allocation for the usual payload: every entry at most as large as a
  // GUID pair (a longer string makes the buffer grow once more).
  const std::uint64_t entries =
      notificationFields.size() + dvNotificationFields.size() + prNotificationFields.size();
  stream.ioStream.reserve(stream.ioStream.position() + 3 * kCountBytes +
                          kMaxFixedEntryBytes * entries + kTailBytes +
                          2 * (activeDVName.size() + activePRName.size()));
  serialize(stream, notificationFields);
  serialize(stream, dvNotificationFields);
  serialize(stream, prNotificationFields);
  stream.writeGuid(activeDVId);
  stream.writeGuid(activePRId);
  stream.writeWString(activeDVName);
  stream.writeWString(activePRName);
}

void MdlNfyNotificationExtensionData::deserialize(DataStream& stream) {
  deserialize(stream, notificationFields);
  deserialize(stream, dvNotificationFields);
  deserialize(stream, prNotificationFields);
  stream.readGuid(activeDVId);
  stream.readGuid(activePRId);
  stream.readWString(activeDVName);
  stream.readWString(activePRName);
}

int MdlNfyNotificationExtensionData::version() const { return kRecordFormatVersion; }

void MdlNfyNotificationExtensionData::serialize(DataStream& stream, const NfyxFieldList& list) {
  IOStream& io = stream.ioStream;
  writeU32(io, static_cast<std::uint32_t>(list.size()));
  for (const NfyxNotificationField* field : list) Write(stream, field);
}

void MdlNfyNotificationExtensionData::deserialize(DataStream& stream, NfyxFieldList& list) {
  IOStream& io = stream.ioStream;
  std::uint32_t count = 0;
  readU32(io, count);
  const std::uint64_t n = io.boundedCount(count, kMinFieldEntryBytes);
  const std::uint32_t known = NfyxFieldInfo::GetFieldsCount();
  // n is bounded by the data, so this reserves no more than the data can fill.
  list.reserve(list.size() + static_cast<std::size_t>(n));
  // One text for all string values of the list, so that each read reuses
  // its storage; the field's setter copies it.
  QelWString text;
  std::uint64_t pastEnd = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Once the data is used up, only the allowance of zero entries is read.
    if (io.remaining() == 0 && ++pastEnd > kShortDataAllowance) break;
    std::uint32_t id = 0;
    readU32(io, id);
    std::uint8_t t = 0;
    readU8(io, t);
    std::unique_ptr<NfyxNotificationField> field;
    if (id < known) {
      const NfyxNotificationFieldInfo* info = NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(id));
      if (static_cast<std::uint32_t>(info->ValueType()) == t) {
        field = std::make_unique<NfyxNotificationField>(info);
      }
    }
    // The value bytes go by the stored type whether or not a field was made,
    // so a dropped entry leaves the next one aligned.
    if (Read(stream, t, field.get(), text)) {
      list.push_back(field.get());
      field.release();
    }
  }
}

void MdlNfyNotificationExtensionData::Write(DataStream& stream,
                                            const NfyxNotificationField* field) {
  // Id, value type and a value of fixed size go out in one write.
  std::uint8_t b[kMaxFixedEntryBytes];
  store32(b, static_cast<std::uint32_t>(field->FieldID()));
  const auto t = static_cast<std::uint8_t>(field->FieldInfo()->ValueType() & 0xFFu);
  b[4] = t;
  std::uint8_t* p = b + kMinFieldEntryBytes;
  switch (t) {
    case kGuidPairValue:
      storeGuid(p, field->Guid());
      storeGuid(p + kGuidBytes, field->GlobalGuid());
      p += 2 * kGuidBytes;
      break;
    case kStringValue:
      break;  // written after the entry's first bytes
    case kGuidValue:
      storeGuid(p, field->Guid());
      p += kGuidBytes;
      break;
    case kDoubleValue: {
      const double value = field->Double();
      std::uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      store64(p, bits);
      p += 8;
      break;
    }
    case kIntegerValue:
      store32(p, static_cast<std::uint32_t>(field->Integer()));
      p += 4;
      break;
    case kBoolValue:
      *p++ = field->Bool() ? 1 : 0;
      break;
    case kCumulativeBoolValue:
      *p++ = field->LocalPartOfCumulativeBool() ? 1 : 0;
      store32(p, field->ReferencedPartOfCumulativeBoolCount());
      p += 4;
      break;
    default:
      break;  // value types above 6 carry no value bytes
  }
  stream.ioStream.write(b, static_cast<std::uint64_t>(p - b));
  if (t == kStringValue) stream.writeWString(field->String());
}

bool MdlNfyNotificationExtensionData::Read(DataStream& stream, unsigned long valueType,
                                           NfyxNotificationField* field, QelWString& text) {
  IOStream& io = stream.ioStream;
  switch (valueType) {
    case kGuidPairValue: {
      QelGUID guid(QelGUID::kCreateNil);
      QelGUID globalGuid(QelGUID::kCreateNil);
      stream.readGuid(guid);
      stream.readGuid(globalGuid);
      if (field != nullptr) {
        field->Guid(guid);
        field->GlobalGuid(globalGuid);
      }
      break;
    }
    case kStringValue: {
      // The field keeps the text up to its first NUL unit, which is exactly
      // what readWString yields; it never materialises units past the data.
      stream.readWString(text);
      if (field != nullptr) field->String(text);
      break;
    }
    case kGuidValue: {
      QelGUID guid(QelGUID::kCreateNil);
      stream.readGuid(guid);
      if (field != nullptr) field->Guid(guid);
      break;
    }
    case kDoubleValue: {
      double value = 0.0;
      readF64(io, value);
      if (field != nullptr) field->Double(value);
      break;
    }
    case kIntegerValue: {
      std::int32_t value = 0;
      readI32(io, value);
      if (field != nullptr) field->Integer(value);
      break;
    }
    case kBoolValue: {
      bool value = false;
      readBool8(io, value);
      if (field != nullptr) field->Bool(value);
      break;
    }
    case kCumulativeBoolValue: {
      bool local = false;
      std::uint32_t referenced = 0;
      readBool8(io, local);
      readU32(io, referenced);
      if (field != nullptr) {
        field->LocalPartOfCumulativeBool(local);
        field->ReferencedPartOfCumulativeBoolCount(referenced);
      }
      break;
    }
    default:
      break;  // nothing to read
  }
  return field != nullptr;
}

}  // namespace MeridelExtensionData
