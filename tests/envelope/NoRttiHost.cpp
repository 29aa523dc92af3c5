// A host compiled without RTTI that uses only the library's own record
// classes: it must build (the deriving check stays out of its way) and work,
// since their type information lives inside the library. Exits with status 0,
// or 2 at the first record whose content does not read back.
#include <string>

#include "meridel/MeridelExtensionData.h"

namespace {

using namespace MeridelExtensionData;

// Writes, copies, assigns and reads back one record through its own class.
template <typename Record>
bool roundTrips(const Record& written) {
  const std::string content = written.GetContent();
  Record copy(written);
  Record assigned;
  assigned = copy;
  Record read;
  read.SetContent(content);
  return copy.GetContent() == content && assigned.GetContent() == content &&
         read.GetContent() == content && content.size() > 40;
}

}  // namespace

int main() {
  MdlNodeIdExtensionData nodeId;
  nodeId.SetNodeId(7);
  nodeId.SetParticipantId(258);
  MdlSelvaneExtensionData asset;
  asset.AddSelvaneBlob(std::vector<unsigned char>{1, 2, 3});
  MdlNfyNotificationExtensionData notification;
  notification.SetActiveDVName(QelWString(L"view"));
  const bool ok = roundTrips(nodeId) && roundTrips(MdlSheetMetalExtensionData(true)) &&
                  roundTrips(asset) && roundTrips(notification);
  return ok ? 0 : 2;
}
