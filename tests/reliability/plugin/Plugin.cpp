// A translator plugin as a host loads it: its own record class, derived from a
// library record, written by a function the host looks up by name.
#include <string>

#include "meridel/MeridelExtensionData.h"

#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace plugin_records {
class PluginRecord : public MeridelExtensionData::MdlNodeIdExtensionData {
 public:
  PluginRecord() { SetNodeId(77); }
};
}  // namespace plugin_records

// Writes the content string of a plugin record into *out.
PLUGIN_EXPORT void meridelPluginWriteRecord(std::string* out) {
  *out = plugin_records::PluginRecord().GetContent();
}
