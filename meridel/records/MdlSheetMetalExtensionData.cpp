#include "meridel/records/MdlSheetMetalExtensionData.h"

#include "meridel/envelope/HostContent.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

MdlSheetMetalExtensionData::MdlSheetMetalExtensionData(bool sheetMetal) : sheetMetal(sheetMetal) {}

MdlSheetMetalExtensionData::MdlSheetMetalExtensionData(const OXL::ExtensionDataContent& content)
    : sheetMetal(false) {
  SetContent(unwrapContent(content));
}

MdlSheetMetalExtensionData::~MdlSheetMetalExtensionData() = default;

bool MdlSheetMetalExtensionData::IsSheetMetal() const { return sheetMetal; }

OXL::ExtensionDataContent MdlSheetMetalExtensionData::AsExtensionDataContent() {
  return ToExtensionDataContent();
}

OXL::ExtensionDataContent MdlSheetMetalExtensionData::ToExtensionDataContent() const {
  return wrapContent(kTypeIdSheetMetal, GetContent());
}

void MdlSheetMetalExtensionData::serialize(DataStream& stream) {
  writeBool8(stream.ioStream, sheetMetal);
}

void MdlSheetMetalExtensionData::deserialize(DataStream& stream) {
  readBool8(stream.ioStream, sheetMetal);
}

int MdlSheetMetalExtensionData::version() const { return kRecordFormatVersion; }

}  // namespace MeridelExtensionData
