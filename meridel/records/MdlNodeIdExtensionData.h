// The node-id record: a node id, a participant id and a participant GUID.
//
// Payload (after the record header), 24 bytes:
//   offset  size  field            encoding
//   0       4     nodeId           u32
//   4       4     participantId    u32
//   8       16    participantGuid  GUID
//
// Example: node id 7, participant id 258 and the GUID
// 0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4F give
//   07 00 00 00 | 02 01 00 00 | 0D 0C 0B 0A 2B 2A 1B 1A 4B 4A 3B 3A 4F 4E 4D 4C
//
// Header name "MeridelExtensionData::MdlNodeIdExtensionData", type identifier
// kTypeIdNodeId.
//
// Reading: an id cut short by the end of the data has only its low-order bytes
// replaced by the bytes that remain (a record built from content starts from
// 0); the GUID is always set, bytes missing at the end counting as zero. Bytes
// after the 24 payload bytes are ignored.
//
// Shapes the host interface fixes, not the library's choice:
//   SetContent(std::string)   takes the content by value (Serialization).
//   GetParticipantGUID        returns a reference into the record.
//   AsExtensionDataContent    is not const; ToExtensionDataContent is the const form.
// Thread safety: one thread at a time may change a record; its const members may
// run on many threads at once while no thread changes it. Records are independent.
// Failure: reading allocates nothing beyond the stream, so a failed SetContent
// (std::bad_alloc, before the payload is read) leaves the record as it was.
// Checking content: CheckContent(text) or CheckInto(record, text) in
// meridel/inspect/ContentCheck.h reads as SetContent does and reports the kind,
// every place the data is damaged and what reads back differently.
#pragma once

#include <cstdint>

#include "meridel/Export.h"
#include "meridel/envelope/Serialization.h"
#include "meridel/host/ExtensionDataContent.h"
#include "meridel/host/QelGUID.h"

namespace MeridelExtensionData {

class ReadReporter;

class MERIDEL_API MdlNodeIdExtensionData : public Serialization {
 public:
  // Both ids 0 and the nil GUID.
  MdlNodeIdExtensionData();
  MdlNodeIdExtensionData(const OXL::ExtensionDataContent& content);
  ~MdlNodeIdExtensionData() override;

  void SetNodeId(std::uint32_t id);
  std::uint32_t GetNodeId() const;
  void SetParticipantId(std::uint32_t id);
  std::uint32_t GetParticipantId() const;
  void SetParticipantGUID(const QelGUID& guid);
  // A reference to the record's own GUID: later changes show through it.
  const QelGUID& GetParticipantGUID() const;

  // The record as host content: kTypeIdNodeId and the content string.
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

  std::uint32_t nodeId;
  std::uint32_t participantId;
  QelGUID participantGuid;
};

}  // namespace MeridelExtensionData
