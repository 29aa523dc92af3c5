// Stand-in for the host framework's OXL::ExtensionDataContent: the value in
// which the host stores a record, a type identifier and a data text, with a unit
// type and an object path type the library always passes as 0.
#pragma once

#include "meridel/host/HostExport.h"

#include "meridel/host/OxlStrings.h"

namespace OXL {

enum UnitTypeEnum {
  kUnitTypeUnspecified = 0,
  kUnitTypeMillimeter = 1,
  kUnitTypeInch = 2,
};

class MERIDEL_OXL_API ExtensionDataContent {
 public:
  enum ObjectPathTypeEnum {
    kObjectPathNone = 0,
    kObjectPathAbsolute = 1,
    kObjectPathRelative = 2,
  };

  // Keeps its own copies of both texts.
  ExtensionDataContent(const UTF8String& typeId, const UTF8String& data, UnitTypeEnum unitType,
                       ObjectPathTypeEnum objectPathType);
  ExtensionDataContent(const ExtensionDataContent& other);
  ExtensionDataContent& operator=(const ExtensionDataContent& other);
  virtual ~ExtensionDataContent();

  // The data text given at construction.
  UTF8String Data() const;
  UTF8String TypeId() const;
  UnitTypeEnum UnitType() const;
  ObjectPathTypeEnum ObjectPathType() const;

 private:
  UTF8String typeId_;
  UTF8String data_;
  UnitTypeEnum unitType_;
  ObjectPathTypeEnum objectPathType_;
};

// The host's snapshot versions; the change key of a notification record is
// empty for version 1.
enum SnapshotVersionEnum {
  kSnapshotVersion0 = 0,
  kSnapshotVersion1 = 1,
  kSnapshotVersion2 = 2,
  kSnapshotVersionCurrent = kSnapshotVersion2,
};

}  // namespace OXL
