#include "meridel/records/MdlNodeIdExtensionData.h"

#include "meridel/envelope/HostContent.h"
#include "meridel/envelope/TypeIdentifiers.h"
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
  readU32(stream.ioStream, nodeId);
  readU32(stream.ioStream, participantId);
  stream.readGuid(participantGuid);
}

int MdlNodeIdExtensionData::version() const { return kRecordFormatVersion; }

}  // namespace MeridelExtensionData
