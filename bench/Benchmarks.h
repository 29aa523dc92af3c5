// The three groups of benchmarks and their start-up checks. Each check runs
// once, outside any timing, and says what differs when its floor or copy model
// would not produce exactly what the library produces.
#pragma once

#include <string>

namespace MeridelBench {

// Small records: GetContent, SetContent, AsExtensionDataContent and the
// constructor from content of each kind, each beside its floor.
bool checkRecordFloors(std::string& failure);
void registerRecordBenchmarks();

// The Base64 codec alone: dispatched and portable kernels, OpenSSL, memcpy.
bool checkBase64(std::string& failure);
void registerBase64Benchmarks();

// The wide-string reader alone, beside a plain loop.
void registerStreamBenchmarks();

// The asset record end to end with large blobs, beside the forced copies.
bool checkAssetCopies(std::string& failure);
void registerAssetBenchmarks();

}  // namespace MeridelBench
