// The kind list for messages (see Kinds.h).
#include "Kinds.h"

namespace mdlcontent {

std::string kindList() {
  std::string out;
  for (Kind kind : MeridelExtensionData::kAllRecordKinds) {
    if (!out.empty()) out += ", ";
    out += kindName(kind);
  }
  return out;
}

}  // namespace mdlcontent
