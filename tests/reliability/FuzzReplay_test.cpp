// Replays through the fuzz drivers every input that once made a fuzz target
// fail (fuzz/regressions/<target>/) and every seed (fuzz/corpus/<target>/), so
// the fuzzers' checks run in the ordinary test suite too. Passes trivially when
// no regression has been committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/Base64Driver.h"
#include "fuzz/IOStreamDriver.h"
#include "fuzz/RecordDriver.h"

namespace {

namespace fs = std::filesystem;
namespace Fuzz = MeridelExtensionData::Fuzz;
using Driver = void (*)(const std::uint8_t*, std::size_t);

const std::map<std::string, Driver>& drivers() {
  static const std::map<std::string, Driver> table = {
      {"base64", Fuzz::fuzzBase64},
      {"iostream", Fuzz::fuzzIOStream},
      {"record_node_id", Fuzz::fuzzNodeIdRecord},
      {"record_sheet_metal", Fuzz::fuzzSheetMetalRecord},
      {"record_selvane", Fuzz::fuzzSelvaneRecord},
      {"record_notification", Fuzz::fuzzNotificationRecord},
  };
  return table;
}

void reportFailure(const char* check, const char* file, int line) {
  ADD_FAILURE_AT(file, line) << "fuzz check failed: " << check;
}

// Runs every file under root/<target>/ through its driver; returns the number
// of files replayed.
std::size_t replayAll(const fs::path& root) {
  std::size_t replayed = 0;
  if (!fs::is_directory(root)) return replayed;
  Fuzz::failureHandler = reportFailure;
  for (const fs::directory_entry& folder : fs::directory_iterator(root)) {
    if (!folder.is_directory()) continue;
    const std::string target = folder.path().filename().string();
    const auto driver = drivers().find(target);
    if (driver == drivers().end()) {
      ADD_FAILURE() << folder.path() << " names no fuzz target";
      continue;
    }
    for (const fs::directory_entry& file : fs::directory_iterator(folder.path())) {
      if (!file.is_regular_file()) continue;
      SCOPED_TRACE(file.path().string());
      std::ifstream in(file.path(), std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
      driver->second(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  Fuzz::failureHandler = Fuzz::abortOnFailure;
  return replayed;
}

TEST(Fuzz, CommittedRegressionInputsPass) { replayAll(MERIDEL_FUZZ_REGRESSIONS_DIR); }

TEST(Fuzz, SeedCorporaPass) {
  EXPECT_GT(replayAll(MERIDEL_FUZZ_CORPUS_DIR), 0u) << "no seed found in " MERIDEL_FUZZ_CORPUS_DIR;
}

}  // namespace
