// Writes a sheet-metal record to host content and reads it back.
#include <iostream>

#include "meridel/MeridelExtensionData.h"

// Round-trips one flag: a second object is built from the first one's content alone, and the exit
// status is 0 only if it still reports sheet metal.
int main() {
  using MeridelExtensionData::MdlSheetMetalExtensionData;

  MdlSheetMetalExtensionData written(true);
  const OXL::ExtensionDataContent content = written.AsExtensionDataContent();
  std::cout << "type identifier: " << content.TypeId().Value() << "\n"
            << "content string:  " << content.Data().Value() << "\n";

  const MdlSheetMetalExtensionData read(content);
  std::cout << "read back:       sheet metal = " << (read.IsSheetMetal() ? "true" : "false")
            << "\n";
  return read.IsSheetMetal() ? 0 : 1;
}
