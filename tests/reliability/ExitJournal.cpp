// A host whose static object writes records in its destructor, after main has
// returned: the header names need no state that ends before it, so the
// program exits cleanly (status 0). A wrong content exits with status 2.
#include <cstdlib>
#include <string>

#include "meridel/MeridelExtensionData.h"

namespace exit_journal {
class JournalRecord : public MeridelExtensionData::MdlNodeIdExtensionData {};
}  // namespace exit_journal

namespace {

using exit_journal::JournalRecord;

const char kTrueContent[] =
    "MAAAAE1lcmlkZWxFeHRlbnNpb25EYXRhOjpNZGxTaGVldE1ldGFsRXh0ZW5zaW9uRGF0YQAAAAAB";

struct Journal {
  ~Journal() {
    MeridelExtensionData::MdlSheetMetalExtensionData r(true);
    if (r.GetContent() != kTrueContent) std::_Exit(2);
    // A class derived in the host, named from its run-time type.
    MeridelExtensionData::IOStream stream;
    stream.fromBase64(JournalRecord().GetContent());
    const std::string name = "exit_journal::JournalRecord";
    if (stream.size() < 4 + name.size() ||
        std::string(reinterpret_cast<const char*>(stream.data()) + 4, name.size()) != name) {
      std::_Exit(2);
    }
  }
} journal;

}  // namespace

int main() {
  MeridelExtensionData::MdlSheetMetalExtensionData(false).GetContent();
  JournalRecord().GetContent();
  return 0;
}
