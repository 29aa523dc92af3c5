// The change key of a notification record: a text built from everything the
// record holds, so that records with equal contents give equal texts.
//
// Pieces, in order, with no separators: the DV name, the PR name, the DV id,
// the PR id, then one piece per field of the general, DV and PR lists. A text
// piece is the text up to its first NUL, in UTF-8. A GUID piece is its four
// GUID words, each as a signed 32-bit decimal. A field piece goes by the low 8
// bits of the field's value type:
//   0  GUID pieces of Guid() and GlobalGuid()   1  text piece of String()
//   2  GUID piece of Guid()                     3  Double(), see below, "%.6f"
//   4  Integer() "%d"                           5  "1" or "0" for Bool()
//   6  "1" or "0" for LocalPartOfCumulativeBool(), then
//      ReferencedPartOfCumulativeBoolCount() as a signed 32-bit decimal
//   7 to 255  nothing
// A double whose magnitude is not below 2^-52 is first moved away from zero by
// OXL::MathUtil::kZEROTOLERANCE, so that values a hair below a rounding
// boundary format like the value they stand for.
//
// Example: names Left and Right, ids 00000001-0002-0003-0405-060708090A0B and
// FFFFFFFF-8000-0000-0000-000000000010, an integer field -42, a cumulative bool
// (true, 3) and a bool false append
// LeftRight113107567438087134810123-1-2147483648016-42130.
#include <cmath>
#include <cstdint>
#include <limits>

#include "meridel/host/OxlUtil.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"

namespace MeridelExtensionData {

namespace {

void appendText(OXL::UTF8String& key, const QelWString& text) {
  // c_str() ends the text at its first NUL.
  const OXL::UTF16String utf16(text.c_str());
  key += OXL::UTF8String(utf16);
}

void appendInt(OXL::UTF8String& key, std::int32_t value) {
  key += OXL::StringUtil::FromInt(value, "%d");
}

void appendGuid(OXL::UTF8String& key, const QelGUID& guid) {
  std::uint32_t words[4];
  guidWords(guid, words);
  for (std::uint32_t w : words) appendInt(key, static_cast<std::int32_t>(w));
}

void appendFlag(OXL::UTF8String& key, bool value) { key += OXL::UTF8String(value ? "1" : "0"); }

void appendDouble(OXL::UTF8String& key, double x) {
  if (!(std::fabs(x) < std::numeric_limits<double>::epsilon())) {
    const double tol = OXL::MathUtil::kZEROTOLERANCE;
    x = x < 0 ? x - tol : tol + x;
  }
  key += OXL::StringUtil::FromDouble(x, "%.6f");
}

void appendField(OXL::UTF8String& key, const NfyxNotificationField& field) {
  switch (field.FieldInfo()->ValueType() & 0xFFu) {
    case kGuidPairValue:
      appendGuid(key, field.Guid());
      appendGuid(key, field.GlobalGuid());
      break;
    case kStringValue:
      appendText(key, field.String());
      break;
    case kGuidValue:
      appendGuid(key, field.Guid());
      break;
    case kDoubleValue:
      appendDouble(key, field.Double());
      break;
    case kIntegerValue:
      appendInt(key, field.Integer());
      break;
    case kBoolValue:
      appendFlag(key, field.Bool());
      break;
    case kCumulativeBoolValue:
      appendFlag(key, field.LocalPartOfCumulativeBool());
      appendInt(key, static_cast<std::int32_t>(field.ReferencedPartOfCumulativeBoolCount()));
      break;
    default:
      break;
  }
}

}  // namespace

void MdlNfyNotificationExtensionData::ChangeKey(OXL::UTF8String& key,
                                                OXL::SnapshotVersionEnum version) const {
  if (static_cast<int>(version) == 1) return;
  appendText(key, activeDVName);
  appendText(key, activePRName);
  appendGuid(key, activeDVId);
  appendGuid(key, activePRId);
  for (const NfyxFieldList* list :
       {&notificationFields, &dvNotificationFields, &prNotificationFields}) {
    for (const NfyxNotificationField* field : *list) appendField(key, *field);
  }
}

}  // namespace MeridelExtensionData
