// The notification record: three lists of notification fields (general, DV and
// PR), an active DV id and name and an active PR id and name.
//
// Payload (after the record header):
//   1  general list   list block
//   2  DV list        list block
//   3  PR list        list block
//   4  activeDVId     GUID
//   5  activePRId     GUID
//   6  activeDVName   wide string
//   7  activePRName   wide string
// A list block is a u32 entry count N, then N entries, each
//   field id u32 (FieldID()), value type u8 (low 8 bits of the field's value
//   type), then the value bytes by value type:
//     0 kGuidPairValue         GUID Guid(), GUID GlobalGuid()     32 bytes
//     1 kStringValue           wide string String()
//     2 kGuidValue             GUID Guid()                        16 bytes
//     3 kDoubleValue           f64 Double()                       8 bytes
//     4 kIntegerValue          i32 Integer()                      4 bytes
//     5 kBoolValue             bool8 Bool()                       1 byte
//     6 kCumulativeBoolValue   bool8 LocalPartOfCumulativeBool(),
//                              u32 ReferencedPartOfCumulativeBoolCount()  5 bytes
//     7 to 255                 nothing
// A default record's payload is 52 bytes: three zero counts, two nil GUIDs, two
// empty names.
//
// Header name "MeridelExtensionData::MdlNfyNotificationExtensionData", type
// identifier kTypeIdNfyNotification.
//
// Ownership, for the whole record:
//   - The lists hold raw pointers that the record does not own. A field the
//     host adds (AddNotificationField, AddDVNotificationField,
//     AddPRNotificationField) stays the host's.
//   - A field that a read creates (SetContent, the constructor from content,
//     ReadOwned) is made with plain new and belongs to the caller from then on.
//     ReadOwned hands those fields over as std::unique_ptr, list by list. After
//     SetContent or the constructor they are the new tail of each list (reads
//     only append), and the caller deletes them itself.
//   - Clear() and the destructor delete no field; they only drop the pointers.
//     DeleteAllNotificationFields deletes every field in the lists, each
//     distinct pointer once, the host's own fields too.
//   - Copying or assigning a record copies the pointers, not the fields: both
//     records then point to the same fields. Delete them once, and only when
//     neither record will write, build a change key or delete them again.
//   - Every pointer in a list must be non-null and stay valid while the record
//     may write its payload or build its change key.
//
// Making a field: construct it from the field library's description of its id,
// which fixes its value type, and set the value that type names:
//   auto comment = std::make_unique<NfyxNotificationField>(
//       NfyxFieldInfo::Get(kNfyxFieldComment));  // kStringValue
//   comment->String(QelWString(L"checked"));
//   record.AddNotificationField(comment.get());  // `comment` outlives the use
//
// Reading appends to the three lists (SetContent on a filled record grows them)
// and replaces the ids and names. An entry whose id is not below
// NfyxFieldInfo::GetFieldsCount(), or whose stored value type differs from the
// library's for that id, is consumed by its stored type and dropped. Short data:
// every value missing at the end reads as zero, so entries past the end of the
// data read as id 0 with value type 0; a list count that overshoots the data by
// more than kShortDataAllowance entries reads only that many past the end.
//
// Names and field strings are written up to their first NUL, and read back so.
//
// Shapes the host interface fixes, not the library's choice:
//   SetContent(std::string)    takes the content by value (Serialization).
//   Add*NotificationField      take raw pointers, which the record does not own.
//   reading                    creates fields and leaves them as raw owning
//                              pointers in the lists; ReadOwned is the owning form.
//   Get*NotificationFields     are not const; NotificationFields(),
//                              DVNotificationFields() and PRNotificationFields()
//                              are the const forms.
//   GetAllNotificationFields   fills an out-parameter and is not const;
//                              CollectAllNotificationFields is the const form.
//   ChangeKey                  appends to an out-parameter.
//   AsExtensionDataContent     is not const; ToExtensionDataContent is the const form.
// The texts: SetActiveDVName, SetActivePRName and a field's String keep the text
// as given. An element above 0xFFFF (possible where wchar_t is 32 bits wide) is
// written as its surrogate pair, so after a round trip through content the text
// holds the pair, two elements.
// Thread safety: one thread at a time may change a record; its const members may
// run on many threads at once while no thread changes it or the fields it points
// to. Records are independent.
// Failure: only std::bad_alloc leaves, and a failed SetContent leaves the
// record exactly as it was (lists, ids, names and contentVersion): the entries
// it appended are taken out again and their fields deleted. A read's lists end
// with at most the larger of their capacity before it and twice their size.
// Checking content: CheckContent(text) or CheckInto(record, text) in
// meridel/inspect/ContentCheck.h reads as SetContent does and reports the kind,
// every place the data is damaged and what reads back differently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meridel/Export.h"
#include "meridel/envelope/Serialization.h"
#include "meridel/host/ExtensionDataContent.h"
#include "meridel/host/KraAllocator.h"
#include "meridel/host/NfyxNotificationField.h"
#include "meridel/host/OxlStrings.h"
#include "meridel/host/QelGUID.h"
#include "meridel/host/QelWString.h"

namespace MeridelExtensionData {

class ReadReporter;

using NfyxFieldAllocator = KraAllocator<NfyxNotificationField*>;
using NfyxFieldList = std::vector<NfyxNotificationField*, NfyxFieldAllocator>;

// The fields one read created, list by list, in list order: the owning
// counterparts of the pointers the read appended to the record's lists.
struct OwnedNotificationFields {
  std::vector<std::unique_ptr<NfyxNotificationField>> general;
  std::vector<std::unique_ptr<NfyxNotificationField>> dv;
  std::vector<std::unique_ptr<NfyxNotificationField>> pr;
};

class MERIDEL_API MdlNfyNotificationExtensionData : public Serialization {
 public:
  // Empty lists, nil ids, empty names.
  MdlNfyNotificationExtensionData();
  // Reads the content into an empty record. On failure (std::bad_alloc) the
  // fields already read are deleted before the exception leaves.
  MdlNfyNotificationExtensionData(const OXL::ExtensionDataContent& content);
  // Copies the lists' pointers (not the fields), ids and names; each list of
  // the copy has an allocator of its own, made as the other constructors make
  // it. Assignment copies likewise and keeps the target's allocators.
  MdlNfyNotificationExtensionData(const MdlNfyNotificationExtensionData& other);
  MdlNfyNotificationExtensionData& operator=(const MdlNfyNotificationExtensionData& other) =
      default;
  // Takes the lists' storage and the names; `other` keeps empty lists.
  MdlNfyNotificationExtensionData(MdlNfyNotificationExtensionData&& other) noexcept;
  MdlNfyNotificationExtensionData& operator=(MdlNfyNotificationExtensionData&& other) = default;
  // Releases the lists' storage and the names; deletes no field.
  ~MdlNfyNotificationExtensionData() override;

  void SetActiveDVId(const QelGUID& id);
  const QelGUID& GetActiveDVId() const;
  void SetActivePRId(const QelGUID& id);
  const QelGUID& GetActivePRId() const;
  // Keeps the whole text, embedded NULs included.
  void SetActiveDVName(const QelWString& name);
  const QelWString& GetActiveDVName() const;
  void SetActivePRName(const QelWString& name);
  const QelWString& GetActivePRName() const;

  // Append `field` (non-null, not owned) to a list.
  void AddNotificationField(NfyxNotificationField* field);
  void AddDVNotificationField(NfyxNotificationField* field);
  void AddPRNotificationField(NfyxNotificationField* field);
  const NfyxFieldList& GetNotificationFields();
  const NfyxFieldList& GetDVNotificationFields();
  const NfyxFieldList& GetPRNotificationFields();
  // Replaces `out` (which keeps its allocator) with the PR list if withPR, then
  // the DV list if withDV, then the general list. `out` may be one of the
  // record's own lists.
  void GetAllNotificationFields(NfyxFieldList& out, bool withDV, bool withPR);
  // Empties the lists (deleting no field), resets both ids to nil and both
  // names to empty.
  void Clear();

  // The record as host content: kTypeIdNfyNotification and the content string.
  OXL::ExtensionDataContent AsExtensionDataContent();

  // --- Owning read and deletion ---
  // Reads `content` as SetContent does (the lists grow by what is read; the ids
  // and names are replaced) and returns the fields this read created, each
  // list's new tail. The lists still hold the same pointers: keep the returned
  // owners alive while the record may use them, or Clear() the record first.
  // If an allocation fails, the fields this read created are taken out of the
  // lists again and deleted, and std::bad_alloc passes on.
  OwnedNotificationFields ReadOwned(std::string content);
  // Deletes every field in the three lists, each distinct pointer once (one
  // pointer may stand in several lists), and empties the lists; the ids and
  // names stay. WARNING: this deletes the fields the host added as well as
  // those reads created. Only for a host that owns every field in the record,
  // and never for fields still owned elsewhere (for example by ReadOwned's
  // result). If an allocation fails, nothing is deleted and the lists stay.
  void DeleteAllNotificationFields();

  // --- Const access ---
  // The general, DV and PR lists, as their Get forms return them.
  const NfyxFieldList& NotificationFields() const;
  const NfyxFieldList& DVNotificationFields() const;
  const NfyxFieldList& PRNotificationFields() const;
  // GetAllNotificationFields as a const member: the same result in `out`.
  void CollectAllNotificationFields(NfyxFieldList& out, bool withDV, bool withPR) const;
  // AsExtensionDataContent as a const member: the same value.
  OXL::ExtensionDataContent ToExtensionDataContent() const;

  // Appends the record's change key to `key`: the two names, the two ids and
  // the value of every field, in payload order, as decimal and fixed-point
  // text with no separators. Appends nothing for snapshot version 1.
  void ChangeKey(OXL::UTF8String& key, OXL::SnapshotVersionEnum version) const;

  // The checking read's entry: reads the payload exactly as deserialize does
  // (the same code), telling `reporter` what it reads. Hosts use CheckInto or
  // CheckContent (meridel/inspect/ContentCheck.h), not this.
  MERIDEL_LOCAL void DeserializeReporting(DataStream& stream, ReadReporter& reporter);

 private:
  void serialize(DataStream& stream) override;
  void deserialize(DataStream& stream) override;
  int version() const override;
  // The payload reader, shared by deserialize (silent) and DeserializeReporting.
  template <typename Reporter>
  MERIDEL_LOCAL void readPayload(DataStream& stream, Reporter& reporter);

  // One list block; one field's value bytes (by `valueType`, the stored u8),
  // read into `field` unless it is null. The silent forms of readList and
  // readValue.
  MERIDEL_LOCAL void serialize(DataStream& stream, const NfyxFieldList& list);
  MERIDEL_LOCAL void deserialize(DataStream& stream, NfyxFieldList& list);
  MERIDEL_LOCAL void Write(DataStream& stream, unsigned long valueType,
                           const NfyxNotificationField* field);
  MERIDEL_LOCAL bool Read(DataStream& stream, unsigned long valueType,
                          NfyxNotificationField* field);
  // The readers behind them, on a reporter; `text` is room for a string value
  // that every entry of one read shares.
  template <typename Reporter>
  MERIDEL_LOCAL void readList(DataStream& stream, NfyxFieldList& list, const char* name,
                              QelWString& text, Reporter& reporter);
  template <typename Reporter>
  MERIDEL_LOCAL bool readValue(DataStream& stream, unsigned long valueType,
                               NfyxNotificationField* field, QelWString& text, Reporter& reporter);

  NfyxFieldList notificationFields;
  NfyxFieldList dvNotificationFields;
  NfyxFieldList prNotificationFields;
  QelGUID activeDVId;
  QelGUID activePRId;
  QelWString activeDVName;
  QelWString activePRName;
};

}  // namespace MeridelExtensionData
