#include "meridel/records/MdlNodeIdExtensionData.h"

#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/envelope/internal/HostContent.h"
#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

MdlNodeIdExtensionData::MdlNodeIdExtensionData()
    : nodeId(0), participantId(0), participantGuid(QelGUID::kCreateNil) {}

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
  readPayload(stream, reporter);
}

template <typename Reporter>
void MdlNodeIdExtensionData::readPayload(DataStream& stream, Reporter& reporter) {
  // Read over copies and committed at the end, so that a reporter's failure
  // leaves the record as it was.
  std::uint32_t node = nodeId;
  std::uint32_t participant = participantId;
  QelGUID guid(participantGuid);
  traced::readU32(stream.ioStream, node, reporter, "nodeId");
  traced::readU32(stream.ioStream, participant, reporter, "participantId");
  traced::readGuid(stream, guid, reporter, "participantGuid");
  reporter.payloadEnd(stream.ioStream.position(), stream.ioStream.remaining());
  nodeId = node;
  participantId = participant;
  participantGuid = guid;
}

int MdlNodeIdExtensionData::version() const { return kRecordFormatVersion; }

}  // namespace MeridelExtensionData
