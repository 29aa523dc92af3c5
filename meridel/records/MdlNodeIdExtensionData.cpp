/*
 * Converts a record of two 32-bit ids and a GUID to host content and back. On the way out,
 * ToExtensionDataContent wraps the string from the inherited GetContent; on the way in, the
 * content constructor unwraps the host object and passes its string to SetContent. The quiet and
 * the reporting read both run readPayload, so they cannot come to differ in what they store.
 */
#include "meridel/records/MdlNodeIdExtensionData.h"

#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/envelope/internal/HostContent.h"
#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

MdlNodeIdExtensionData::MdlNodeIdExtensionData()
    : nodeId(0), participantId(0), participantGuid(QelGUID::kCreateNil) {}

// The ids must start at 0 because a short payload fills only their low-order bytes: the two bytes
// 02 01 alone give node id 258.
MdlNodeIdExtensionData::MdlNodeIdExtensionData(const OXL::ExtensionDataContent& content)
    : nodeId(0), participantId(0), participantGuid(QelGUID::kCreatePlaceholder) {
  SetContent(unwrapContent(content));
}

MdlNodeIdExtensionData::~MdlNodeIdExtensionData() = default;

void MdlNodeIdExtensionData::SetNodeId(std::uint32_t id) { nodeId = id; }
std::uint32_t MdlNodeIdExtensionData::GetNodeId() const { return nodeId; }
void MdlNodeIdExtensionData::SetParticipantId(std::uint32_t id) { participantId = id; }
std::uint32_t MdlNodeIdExtensionData::GetParticipantId() const { return participantId; }
void MdlNodeIdExtensionData::SetParticipantGUID(const QelGUID& guid) { participantGuid = guid; }
const QelGUID& MdlNodeIdExtensionData::GetParticipantGUID() const { return participantGuid; }

OXL::ExtensionDataContent MdlNodeIdExtensionData::AsExtensionDataContent() {
  return ToExtensionDataContent();
}

OXL::ExtensionDataContent MdlNodeIdExtensionData::ToExtensionDataContent() const {
  return wrapContent(kTypeIdNodeId, GetContent());
}

// The fields carry no tags, so their order here must stay the same as in readPayload.
void MdlNodeIdExtensionData::serialize(DataStream& stream) {
  writeU32(stream.ioStream, nodeId);
  writeU32(stream.ioStream, participantId);
  stream.writeGuid(participantGuid);
}

void MdlNodeIdExtensionData::deserialize(DataStream& stream) {
  NullReporter silent;
  readPayload(stream, silent);
}

void MdlNodeIdExtensionData::DeserializeReporting(DataStream& stream, ReadReporter& reporter) {
  // The read sets the values as it goes; a reporter that fails puts them back,
  // as a read that cannot fail leaves the record whole.
  const std::uint32_t node = nodeId;
  const std::uint32_t participant = participantId;
  const QelGUID guid(participantGuid);
  try {
    readPayload(stream, reporter);
  } catch (...) {
    nodeId = node;
    participantId = participant;
    participantGuid = guid;
    throw;
  }
}

template <typename Reporter>
void MdlNodeIdExtensionData::readPayload(DataStream& stream, Reporter& reporter) {
  traced::readU32(stream.ioStream, nodeId, reporter, "nodeId");
  traced::readU32(stream.ioStream, participantId, reporter, "participantId");
  traced::readGuid(stream, participantGuid, reporter, "participantGuid");
  // Runs after all three fields, so a 30-byte payload reports 6 bytes remaining, which are left
  // unread.
  reporter.payloadEnd(stream.ioStream.position(), stream.ioStream.remaining());
}

int MdlNodeIdExtensionData::version() const { return kRecordFormatVersion; }

}  // namespace MeridelExtensionData
