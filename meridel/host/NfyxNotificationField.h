// Stand-in for the notification-field library: field descriptions
// (NfyxNotificationFieldInfo, found by id with NfyxFieldInfo::Get) and field
// values (NfyxNotificationField).
//
// The field table has dense ids 0 to GetFieldsCount() - 1; each id has one value
// type. A new field holds its type's initial value: nil GUIDs, empty text, 0,
// false. A field keeps every kind of value; only the one its value type names
// is meaningful.
#pragma once

#include "meridel/host/HostExport.h"

#include <cstdint>

#include "meridel/host/QelGUID.h"
#include "meridel/host/QelWString.h"

enum ENfyxFieldID : std::uint32_t {
  kNfyxFieldLink = 0,        // kGuidPairValue
  kNfyxFieldComment = 1,     // kStringValue
  kNfyxFieldOwner = 2,       // kGuidValue
  kNfyxFieldTolerance = 3,   // kDoubleValue
  kNfyxFieldRevision = 4,    // kIntegerValue
  kNfyxFieldApproved = 5,    // kBoolValue
  kNfyxFieldSuppressed = 6,  // kCumulativeBoolValue
  kNfyxFieldMarker = 7,      // kMarkerValue: carries no value
  kNfyxFieldTitle = 8,       // kStringValue
};

enum ENfyxFieldValueType : std::uint32_t {
  kGuidPairValue = 0,
  kStringValue = 1,
  kGuidValue = 2,
  kDoubleValue = 3,
  kIntegerValue = 4,
  kBoolValue = 5,
  kCumulativeBoolValue = 6,
  // A field whose presence is its whole meaning.
  kMarkerValue = 7,
};

class MERIDEL_NFYX_API NfyxNotificationFieldInfo {
 public:
  constexpr NfyxNotificationFieldInfo(ENfyxFieldID id, ENfyxFieldValueType type, const char* name)
      : id_(id), type_(type), name_(name) {}

  ENfyxFieldID FieldID() const { return id_; }
  ENfyxFieldValueType ValueType() const { return type_; }
  const char* Name() const { return name_; }

 private:
  ENfyxFieldID id_;
  ENfyxFieldValueType type_;
  const char* name_;
};

namespace NfyxFieldInfo {
// The description of `id`; null for an id not below GetFieldsCount().
MERIDEL_NFYX_API const NfyxNotificationFieldInfo* Get(ENfyxFieldID id);
MERIDEL_NFYX_API std::uint32_t GetFieldsCount();
}  // namespace NfyxFieldInfo

class MERIDEL_NFYX_API NfyxNotificationField {
 public:
  // `info` must be one of the descriptions that NfyxFieldInfo::Get returns.
  explicit NfyxNotificationField(const NfyxNotificationFieldInfo* info);
  NfyxNotificationField(const NfyxNotificationField&) = default;
  NfyxNotificationField& operator=(const NfyxNotificationField&) = default;
  virtual ~NfyxNotificationField();

  ENfyxFieldID FieldID() const;
  const NfyxNotificationFieldInfo* FieldInfo() const;

  const QelGUID& Guid() const;
  void Guid(const QelGUID& value);
  const QelGUID& GlobalGuid() const;
  void GlobalGuid(const QelGUID& value);
  const QelWString& String() const;
  void String(const QelWString& value);
  double Double() const;
  void Double(double value);
  std::int32_t Integer() const;
  void Integer(std::int32_t value);
  bool Bool() const;
  void Bool(bool value);
  bool LocalPartOfCumulativeBool() const;
  void LocalPartOfCumulativeBool(bool value);
  std::uint32_t ReferencedPartOfCumulativeBoolCount() const;
  void ReferencedPartOfCumulativeBoolCount(std::uint32_t value);

 private:
  const NfyxNotificationFieldInfo* info_;
  QelGUID guid_;
  QelGUID globalGuid_;
  QelWString string_;
  double double_ = 0.0;
  std::int32_t integer_ = 0;
  bool bool_ = false;
  bool localCumulative_ = false;
  std::uint32_t referencedCumulativeCount_ = 0;
};
