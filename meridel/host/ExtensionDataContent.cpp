/*
 * Holds one stored record as a plain value: the constructor takes two texts and two type codes,
 * and the getters hand them back without parsing or checking them.
 */
#include "meridel/host/ExtensionDataContent.h"

namespace OXL {

ExtensionDataContent::ExtensionDataContent(const UTF8String& typeId, const UTF8String& data,
                                           UnitTypeEnum unitType, ObjectPathTypeEnum objectPathType)
    : typeId_(typeId), data_(data), unitType_(unitType), objectPathType_(objectPathType) {}
ExtensionDataContent::ExtensionDataContent(const ExtensionDataContent& other) = default;
ExtensionDataContent& ExtensionDataContent::operator=(const ExtensionDataContent& other) = default;
ExtensionDataContent::~ExtensionDataContent() = default;

// Returns by value, so the caller gets a string object of its own, not a reference to the member.
UTF8String ExtensionDataContent::Data() const { return data_; }
UTF8String ExtensionDataContent::TypeId() const { return typeId_; }
UnitTypeEnum ExtensionDataContent::UnitType() const { return unitType_; }
ExtensionDataContent::ObjectPathTypeEnum ExtensionDataContent::ObjectPathType() const {
  return objectPathType_;
}

}  // namespace OXL
