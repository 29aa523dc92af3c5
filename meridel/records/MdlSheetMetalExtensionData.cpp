/*
 * Carries a single flag to and from host content. The constructors set it, either directly or by
 * passing the unwrapped string to SetContent, and ToExtensionDataContent wraps the string from the
 * inherited GetContent. Both reads go through readPayload, and only the reporting one guards the
 * flag against a failure.
 */
#include "meridel/records/MdlSheetMetalExtensionData.h"

#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/envelope/internal/HostContent.h"
#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

// Inside the parentheses the name means the parameter, which hides the member being set.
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
  NullReporter silent;
  readPayload(stream, silent);
}

void MdlSheetMetalExtensionData::DeserializeReporting(DataStream& stream, ReadReporter& reporter) {
  // A reporter that fails puts the flag back, as a read that cannot fail
  // leaves the record whole.
  const bool flag = sheetMetal;
  try {
    readPayload(stream, reporter);
  } catch (...) {
    // The flag may already hold the new value here, since payloadEnd runs after it is read.
    sheetMetal = flag;
    throw;
  }
}

template <typename Reporter>
void MdlSheetMetalExtensionData::readPayload(DataStream& stream, Reporter& reporter) {
  traced::readBool8(stream.ioStream, sheetMetal, reporter, "sheetMetal");
  // With a payload of 01 00 00 the flag is true and 2 bytes are reported as remaining.
  reporter.payloadEnd(stream.ioStream.position(), stream.ioStream.remaining());
}

int MdlSheetMetalExtensionData::version() const { return kRecordFormatVersion; }

}  // namespace MeridelExtensionData
