/*
 * Describes the known notification fields in a constant table and stores the values of one field.
 * A field is built on a description, which Get can supply, and takes its id from there. Each value
 * kind has its own member, and the setters do not compare the kind being set with the one
 * described, so callers must choose the matching accessor.
 */
#include "meridel/host/NfyxNotificationField.h"

namespace {

// Get uses the id as an index here, so a row's position must equal its id's numeric value;
// reordering rows would return wrong descriptions.
constexpr NfyxNotificationFieldInfo kFields[] = {
    {kNfyxFieldLink, kGuidPairValue, "Link"},
    {kNfyxFieldComment, kStringValue, "Comment"},
    {kNfyxFieldOwner, kGuidValue, "Owner"},
    {kNfyxFieldTolerance, kDoubleValue, "Tolerance"},
    {kNfyxFieldRevision, kIntegerValue, "Revision"},
    {kNfyxFieldApproved, kBoolValue, "Approved"},
    {kNfyxFieldSuppressed, kCumulativeBoolValue, "Suppressed"},
    {kNfyxFieldMarker, kMarkerValue, "Marker"},
    {kNfyxFieldTitle, kStringValue, "Title"},
};

constexpr std::uint32_t kFieldCount = sizeof kFields / sizeof kFields[0];

}  // namespace

namespace NfyxFieldInfo {

const NfyxNotificationFieldInfo* Get(ENfyxFieldID id) {
  // The unsigned cast lets one comparison reject both ends: with nine rows, 8 gives the "Title"
  // row, 9 gives null, and -1 becomes 4294967295 and also gives null.
  return static_cast<std::uint32_t>(id) < kFieldCount ? &kFields[id] : nullptr;
}

std::uint32_t GetFieldsCount() { return kFieldCount; }

}  // namespace NfyxFieldInfo

// Keeps the pointer without copying the description, so it must outlive the field; FieldID
// dereferences it unchecked, so null is not allowed there.
NfyxNotificationField::NfyxNotificationField(const NfyxNotificationFieldInfo* info)
    : info_(info), guid_(QelGUID::kCreateNil), globalGuid_(QelGUID::kCreateNil) {}

NfyxNotificationField::~NfyxNotificationField() = default;

ENfyxFieldID NfyxNotificationField::FieldID() const { return info_->FieldID(); }
const NfyxNotificationFieldInfo* NfyxNotificationField::FieldInfo() const { return info_; }

const QelGUID& NfyxNotificationField::Guid() const { return guid_; }
void NfyxNotificationField::Guid(const QelGUID& value) { guid_ = value; }
const QelGUID& NfyxNotificationField::GlobalGuid() const { return globalGuid_; }
void NfyxNotificationField::GlobalGuid(const QelGUID& value) { globalGuid_ = value; }
const QelWString& NfyxNotificationField::String() const { return string_; }
void NfyxNotificationField::String(const QelWString& value) { string_ = value; }
double NfyxNotificationField::Double() const { return double_; }
void NfyxNotificationField::Double(double value) { double_ = value; }
std::int32_t NfyxNotificationField::Integer() const { return integer_; }
void NfyxNotificationField::Integer(std::int32_t value) { integer_ = value; }
bool NfyxNotificationField::Bool() const { return bool_; }
void NfyxNotificationField::Bool(bool value) { bool_ = value; }
bool NfyxNotificationField::LocalPartOfCumulativeBool() const { return localCumulative_; }
void NfyxNotificationField::LocalPartOfCumulativeBool(bool value) { localCumulative_ = value; }
// Independent of the local part: setting either one leaves the other as it was, and nothing here
// combines them.
std::uint32_t NfyxNotificationField::ReferencedPartOfCumulativeBoolCount() const {
  return referencedCumulativeCount_;
}
void NfyxNotificationField::ReferencedPartOfCumulativeBoolCount(std::uint32_t value) {
  referencedCumulativeCount_ = value;
}
