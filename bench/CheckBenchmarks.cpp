// The checking read beside the silent read, on the four bundled single-record
// examples and on a damaged form of each (the payload cut to half its bytes).
//
// Names: Check/<kind>/<form>/CheckContent and Check/<kind>/<form>/SetContent,
// form one of example, damaged. SetContent reads into a fresh record, as the
// check does, and frees what a notification read created, so that both loops
// hold the same work but the reporting. bench/ratios.py prints the ratio.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "meridel/MeridelExtensionData.h"
#include "meridel/records/internal/KindTable.h"

namespace MeridelBench {

namespace {

namespace mx = MeridelExtensionData;

std::string exampleOf(const char* name) {
  std::ifstream in(std::string(MERIDEL_EXAMPLES_DIR) + "/" + name + ".txt");
  std::string text;
  std::getline(in, text);
  return text;
}

// The example with its decoded bytes cut to half: damage all through the
// payload, read as zeros.
std::string damagedOf(const std::string& text) {
  mx::IOStream io;
  io.fromBase64(text);
  const std::vector<std::uint8_t> bytes(io.data(), io.data() + io.size() / 2 + 4);
  return mx::Base64::encodeToString(bytes);
}

// A fresh record of the kind, and the release of what its read created, from
// the kind table, as the check makes and frees its own.
std::unique_ptr<mx::Serialization> freshRecord(mx::RecordKind kind) {
  return std::unique_ptr<mx::Serialization>(mx::kindRow(kind).make());
}

void freeRecord(mx::RecordKind kind, std::unique_ptr<mx::Serialization>& record) {
  mx::kindRow(kind).releaseRead(*record);
  record.reset();
}

void registerKind(mx::RecordKind kind, const char* form, const std::string& text) {
  const std::string stem = std::string("Check/") + mx::RecordKindName(kind) + "/" + form + "/";
  benchmark::RegisterBenchmark((stem + "CheckContent").c_str(), [text](benchmark::State& state) {
    for (auto _ : state) {
      mx::ContentReport report = mx::CheckContent(text);
      benchmark::DoNotOptimize(report.verdict());
    }
  });
  benchmark::RegisterBenchmark((stem + "SetContent").c_str(),
                               [kind, text](benchmark::State& state) {
                                 for (auto _ : state) {
                                   std::unique_ptr<mx::Serialization> record = freshRecord(kind);
                                   record->SetContent(text);
                                   benchmark::DoNotOptimize(record.get());
                                   freeRecord(kind, record);
                                 }
                               });
}

const bool kRegistered = [] {
  for (const mx::RecordKind kind : mx::kAllRecordKinds) {
    const std::string text = exampleOf(mx::RecordKindName(kind));
    registerKind(kind, "example", text);
    registerKind(kind, "damaged", damagedOf(text));
  }
  return true;
}();

}  // namespace

}  // namespace MeridelBench
