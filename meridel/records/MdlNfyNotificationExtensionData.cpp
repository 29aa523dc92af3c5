#include "meridel/records/MdlNfyNotificationExtensionData.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/envelope/internal/HostContent.h"
#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/records/internal/Growth.h"
#include "meridel/stream/Primitives.h"
#include "meridel/stream/internal/GuidWords.h"

namespace MeridelExtensionData {

namespace {

// The smallest stored entry: a field id and a value type with no value bytes.
constexpr std::uint64_t kMinFieldEntryBytes = 4 + 1;
// The largest value of fixed size, a GUID pair, and the largest entry with one.
constexpr std::size_t kMaxFixedValueBytes = 2 * kGuidBytes;
constexpr std::size_t kMaxFixedEntryBytes = kMinFieldEntryBytes + kMaxFixedValueBytes;
// The payload after the lists: two GUIDs and two wide-string counts.
constexpr std::uint64_t kTailBytes = 2 * kGuidBytes + 2 * kCountBytes;

// Each list gets an allocator copied from a default-made one, so that it
// remembers the segment the record itself lies in.
NfyxFieldAllocator listAllocator() {
  const NfyxFieldAllocator fresh;
  return NfyxFieldAllocator(fresh);
}

// The value bytes of a value of fixed size, stored at `out` (room for
// kMaxFixedValueBytes); returns their number. A string value (written by
// DataStream::writeWString) and the value types above 6 store none.
std::size_t storeFixedValue(std::uint8_t* out, unsigned long valueType,
                            const NfyxNotificationField* field) {
  switch (valueType) {
    case kGuidPairValue:
      storeGuid(out, field->Guid());
      storeGuid(out + kGuidBytes, field->GlobalGuid());
      return 2 * kGuidBytes;
    case kGuidValue:
      storeGuid(out, field->Guid());
      return kGuidBytes;
    case kDoubleValue: {
      const double number = field->Double();
      std::uint64_t bits;
      std::memcpy(&bits, &number, sizeof bits);
      store64(out, bits);
      return 8;
    }
    case kIntegerValue:
      store32(out, static_cast<std::uint32_t>(field->Integer()));
      return 4;
    case kBoolValue:
      out[0] = field->Bool() ? 1 : 0;
      return 1;
    case kCumulativeBoolValue:
      out[0] = field->LocalPartOfCumulativeBool() ? 1 : 0;
      store32(out + 1, field->ReferencedPartOfCumulativeBoolCount());
      return 5;
    default:
      return 0;
  }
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

MdlNfyNotificationExtensionData::MdlNfyNotificationExtensionData(
    const MdlNfyNotificationExtensionData& other)
    : Serialization(other),
      notificationFields(other.notificationFields, listAllocator()),
      dvNotificationFields(other.dvNotificationFields, listAllocator()),
      prNotificationFields(other.prNotificationFields, listAllocator()),
      activeDVId(other.activeDVId),
      activePRId(other.activePRId),
      activeDVName(other.activeDVName),
      activePRName(other.activePRName) {}

MdlNfyNotificationExtensionData::MdlNfyNotificationExtensionData(
    MdlNfyNotificationExtensionData&& other) noexcept
    : Serialization(other),
      notificationFields(listAllocator()),
      dvNotificationFields(listAllocator()),
      prNotificationFields(listAllocator()),
      activeDVId(other.activeDVId),
      activePRId(other.activePRId),
      activeDVName(std::move(other.activeDVName)),
      activePRName(std::move(other.activePRName)) {
  // Every list allocator frees every other's blocks, so the storage moves.
  notificationFields.swap(other.notificationFields);
  dvNotificationFields.swap(other.dvNotificationFields);
  prNotificationFields.swap(other.prNotificationFields);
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
  NullReporter silent;
  readPayload(stream, silent);
}

void MdlNfyNotificationExtensionData::DeserializeReporting(DataStream& stream,
                                                           ReadReporter& reporter) {
  // The PR name is read last, in place; a reporter that fails after it puts
  // it back (the read itself takes the lists' new entries out again).
  QelWString prName(activePRName);
  try {
    readPayload(stream, reporter);
  } catch (...) {
    activePRName.swap(prName);
    throw;
  }
}

template <typename Reporter>
void MdlNfyNotificationExtensionData::readPayload(DataStream& stream, Reporter& reporter) {
  // A failed read leaves the record as it was: the lists lose the entries it
  // appended (their fields are deleted), and the ids and names change only
  // once the steps that can fail are done.
  NfyxFieldList* const lists[] = {&notificationFields, &dvNotificationFields,
                                  &prNotificationFields};
  static constexpr const char* kListNames[] = {"generalFields", "dvFields", "prFields"};
  std::size_t sizes[3];
  std::size_t capacities[3];
  for (int i = 0; i < 3; ++i) {
    sizes[i] = lists[i]->size();
    capacities[i] = lists[i]->capacity();
  }
  // One scratch text for every string value of the read, then the DV name.
  QelWString text;
  QelGUID dvId(activeDVId);
  QelGUID prId(activePRId);
  try {
    for (int i = 0; i < 3; ++i) readList(stream, *lists[i], kListNames[i], text, reporter);
    traced::readGuid(stream, dvId, reporter, "activeDVId");
    traced::readGuid(stream, prId, reporter, "activePRId");
    traced::readWString(stream, text, reporter, "activeDVName");
    // The last read that can fail; it leaves the name as it was if it does.
    traced::readWString(stream, activePRName, reporter, "activePRName");
    reporter.payloadEnd(stream.ioStream.position(), stream.ioStream.remaining());
  } catch (...) {
    for (int i = 0; i < 3; ++i) {
      NfyxFieldList& list = *lists[i];
      for (std::size_t j = sizes[i]; j < list.size(); ++j) delete list[j];
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(sizes[i]), list.end());
    }
    throw;
  }
  activeDVId = dvId;
  activePRId = prId;
  activeDVName.swap(text);
  for (int i = 0; i < 3; ++i) trimAfterRead(*lists[i], capacities[i]);
}

int MdlNfyNotificationExtensionData::version() const { return kRecordFormatVersion; }

void MdlNfyNotificationExtensionData::serialize(DataStream& stream, const NfyxFieldList& list) {
  IOStream& io = stream.ioStream;
  writeU32(io, static_cast<std::uint32_t>(list.size()));
  for (const NfyxNotificationField* field : list) {
    // The id, the value type and a value of fixed size go out in one write.
    std::uint8_t entry[kMaxFixedEntryBytes];
    store32(entry, static_cast<std::uint32_t>(field->FieldID()));
    const auto valueType = static_cast<std::uint8_t>(field->FieldInfo()->ValueType() & 0xFFu);
    entry[4] = valueType;
    if (valueType == kStringValue) {
      io.write(entry, kMinFieldEntryBytes);
      Write(stream, valueType, field);
    } else {
      io.write(entry, kMinFieldEntryBytes +
                          storeFixedValue(entry + kMinFieldEntryBytes, valueType, field));
    }
  }
}

void MdlNfyNotificationExtensionData::deserialize(DataStream& stream, NfyxFieldList& list) {
  QelWString text;
  NullReporter silent;
  readList(stream, list, "", text, silent);
}

template <typename Reporter>
void MdlNfyNotificationExtensionData::readList(DataStream& stream, NfyxFieldList& list,
                                               const char* name, QelWString& text,
                                               Reporter& reporter) {
  IOStream& io = stream.ioStream;
  const std::uint64_t countAt = io.position();
  std::uint32_t count = 0;
  reporter.enter(name);
  traced::readU32(io, count, reporter, "count");
  reporter.leave();
  const std::uint64_t n = io.boundedCount(count, kMinFieldEntryBytes);
  const std::uint32_t known = NfyxFieldInfo::GetFieldsCount();
  // n is bounded by the data, so this reserves no more than the data can fill
  // (or twice the list, when that is more).
  reserveForAppend(list, static_cast<std::size_t>(n));
  reporter.listBegins(name, n);
  std::uint64_t pastEnd = 0;
  std::uint64_t pastEndFirst = 0;
  std::uint64_t i = 0;
  for (; i < n; ++i) {
    // Once the data is used up, only the allowance of zero entries is read.
    if (io.remaining() == 0 && pastEnd == 0) pastEndFirst = i;
    if (io.remaining() == 0 && ++pastEnd > kShortDataAllowance) break;
    reporter.enter(name, i);
    const std::uint64_t entryAt = io.position();
    std::uint32_t id = 0;
    traced::readU32(io, id, reporter, "id");
    std::uint8_t valueType = 0;
    traced::readU8(io, valueType, reporter, "valueType");
    std::unique_ptr<NfyxNotificationField> field;
    if (id < known) {
      const NfyxNotificationFieldInfo* info = NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(id));
      if (static_cast<std::uint32_t>(info->ValueType()) == valueType) {
        field = std::make_unique<NfyxNotificationField>(info);
      } else if constexpr (Reporter::kActive) {
        reporter.valueTypeMismatch(entryAt, id, static_cast<std::uint32_t>(info->ValueType()),
                                   valueType);
      }
    } else if constexpr (Reporter::kActive) {
      reporter.unknownFieldId(entryAt, id);
    }
    // The value bytes go by the stored type whether or not a field was made,
    // so a dropped entry leaves the next one aligned.
    if (readValue(stream, valueType, field.get(), text, reporter)) {
      list.push_back(field.get());
      field.release();
    }
    reporter.leave();
  }
  reporter.list(name, countAt, count, n, i, pastEndFirst,
                pastEnd < kShortDataAllowance ? pastEnd : kShortDataAllowance, io.position());
}

void MdlNfyNotificationExtensionData::Write(DataStream& stream, unsigned long valueType,
                                            const NfyxNotificationField* field) {
  if (valueType == kStringValue) {
    stream.writeWString(field->String());
    return;
  }
  std::uint8_t value[kMaxFixedValueBytes];
  stream.ioStream.write(value, storeFixedValue(value, valueType, field));
}

bool MdlNfyNotificationExtensionData::Read(DataStream& stream, unsigned long valueType,
                                           NfyxNotificationField* field) {
  QelWString text;
  NullReporter silent;
  return readValue(stream, valueType, field, text, silent);
}

template <typename Reporter>
bool MdlNfyNotificationExtensionData::readValue(DataStream& stream, unsigned long valueType,
                                                NfyxNotificationField* field, QelWString& text,
                                                Reporter& reporter) {
  IOStream& io = stream.ioStream;
  switch (valueType) {
    case kGuidPairValue: {
      QelGUID guid(QelGUID::kCreateNil);
      QelGUID globalGuid(QelGUID::kCreateNil);
      reporter.enter("value");
      traced::readGuid(stream, guid, reporter, "guid");
      traced::readGuid(stream, globalGuid, reporter, "globalGuid");
      reporter.leave();
      if (field != nullptr) {
        field->Guid(guid);
        field->GlobalGuid(globalGuid);
      }
      break;
    }
    case kStringValue: {
      // The field keeps the text up to its first NUL unit, which is exactly
      // what readWString yields; it never materialises units past the data.
      traced::readWString(stream, text, reporter, "value");
      if (field != nullptr) field->String(text);
      break;
    }
    case kGuidValue: {
      QelGUID guid(QelGUID::kCreateNil);
      traced::readGuid(stream, guid, reporter, "value");
      if (field != nullptr) field->Guid(guid);
      break;
    }
    case kDoubleValue: {
      double number = 0.0;
      traced::readF64(io, number, reporter, "value");
      if (field != nullptr) field->Double(number);
      break;
    }
    case kIntegerValue: {
      std::int32_t number = 0;
      traced::readI32(io, number, reporter, "value");
      if (field != nullptr) field->Integer(number);
      break;
    }
    case kBoolValue: {
      bool flag = false;
      traced::readBool8(io, flag, reporter, "value");
      if (field != nullptr) field->Bool(flag);
      break;
    }
    case kCumulativeBoolValue: {
      bool local = false;
      std::uint32_t referenced = 0;
      reporter.enter("value");
      traced::readBool8(io, local, reporter, "local");
      traced::readU32(io, referenced, reporter, "referencedCount");
      reporter.leave();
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
