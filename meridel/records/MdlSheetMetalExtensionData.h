// The sheet-metal record: one flag, whether the translated object is sheet
// metal.
//
// Payload (after the record header):
//   offset  size  field       encoding
//   0       1     sheetMetal  bool8: 01 true, 00 false
//
// Header name "MeridelExtensionData::MdlSheetMetalExtensionData", type
// identifier kTypeIdSheetMetal. A flag of true gives the content string
// MAAAAE1lcmlkZWxFeHRlbnNpb25EYXRhOjpNZGxTaGVldE1ldGFsRXh0ZW5zaW9uRGF0YQAAAAAB
// (false ends in A).
//
// Reading: a payload with no byte leaves the flag as it was before the read
// (false for a record built from such content); any byte other than 00 reads
// as true; bytes after the first are ignored. The flag has no setter: it is
// fixed at construction and changes only through SetContent.
//
// Shapes the host interface fixes, not the library's choice:
//   SetContent(std::string)   takes the content by value (Serialization).
//   MdlSheetMetalExtensionData(bool)  sets the flag; there is no setter.
//   AsExtensionDataContent    is not const; ToExtensionDataContent is the const form.
// Thread safety: one thread at a time may change a record; its const members may
// run on many threads at once while no thread changes it. Records are independent.
// Failure: reading allocates nothing beyond the stream, so a failed SetContent
// (std::bad_alloc, before the payload is read) leaves the record as it was.
// Checking content: CheckContent(text) or CheckInto(record, text) in
// meridel/inspect/ContentCheck.h reads as SetContent does and reports the kind,
// every place the data is damaged and what reads back differently.
#pragma once

#include "meridel/Export.h"
#include "meridel/envelope/Serialization.h"
#include "meridel/host/ExtensionDataContent.h"

namespace MeridelExtensionData {

class ReadReporter;

class MERIDEL_API MdlSheetMetalExtensionData : public Serialization {
 public:
  MdlSheetMetalExtensionData(bool sheetMetal = false);
  MdlSheetMetalExtensionData(const OXL::ExtensionDataContent& content);
  ~MdlSheetMetalExtensionData() override;

  bool IsSheetMetal() const;

  // The record as host content: kTypeIdSheetMetal and the content string.
  OXL::ExtensionDataContent AsExtensionDataContent();

  // --- Const access to the content ---
  // AsExtensionDataContent as a const member: the same value.
  OXL::ExtensionDataContent ToExtensionDataContent() const;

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

  bool sheetMetal;
};

}  // namespace MeridelExtensionData
