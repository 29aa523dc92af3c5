// The example contents of tools/examples/, one of each kind: read into a
// record and written again, each gives back the same content string, byte for
// byte, on every platform the suite runs on (Windows, big-endian, 32-bit,
// libc++). A record read from the example also differs from a fresh one, so
// the read took the values in.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>

#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"

namespace {

using namespace MeridelExtensionData;

std::string exampleContent(const std::string& name) {
  std::ifstream in(std::string(MERIDEL_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
    content.pop_back();
  }
  return content;
}

struct Outcome {
  std::string fresh;       // GetContent of a new record
  std::string reencoded;   // GetContent after SetContent(example)
  std::string viaContent;  // the same, through the record's host content
  std::string typeId;      // the host content's type identifier
};

// Frees what a read created: the fields a notification record's read made.
template <typename Record>
void freeRead(Record& record) {
  if constexpr (std::is_same_v<Record, MdlNfyNotificationExtensionData>) {
    record.DeleteAllNotificationFields();
  }
}

template <typename Record>
Outcome roundTrip(const std::string& content) {
  Outcome outcome;
  outcome.fresh = Record().GetContent();
  Record record;
  record.SetContent(content);
  outcome.reencoded = record.GetContent();
  const OXL::ExtensionDataContent host = record.AsExtensionDataContent();
  outcome.typeId = host.TypeId().Value();
  Record fromHost(host);
  outcome.viaContent = fromHost.GetContent();
  freeRead(fromHost);
  freeRead(record);
  return outcome;
}

struct Example {
  const char* file;
  std::function<Outcome(const std::string&)> roundTrip;
  const OXL::UTF8String& typeId;
};

void PrintTo(const Example& example, std::ostream* os) { *os << example.file; }

class ExampleContent : public testing::TestWithParam<Example> {};

TEST_P(ExampleContent, ReadsAndWritesBackByteIdentically) {
  const Example& example = GetParam();
  const std::string content = exampleContent(example.file);
  ASSERT_FALSE(content.empty()) << "cannot read tools/examples/" << example.file;
  const Outcome outcome = example.roundTrip(content);
  EXPECT_EQ(outcome.reencoded, content);
  EXPECT_EQ(outcome.viaContent, content);
  EXPECT_EQ(outcome.typeId, example.typeId.Value());
  EXPECT_NE(outcome.fresh, content);
}

INSTANTIATE_TEST_SUITE_P(
    ToolExamples, ExampleContent,
    testing::Values(Example{"node-id.txt", roundTrip<MdlNodeIdExtensionData>, kTypeIdNodeId},
                    Example{"sheet-metal.txt", roundTrip<MdlSheetMetalExtensionData>,
                            kTypeIdSheetMetal},
                    Example{"asset.txt", roundTrip<MdlSelvaneExtensionData>, kTypeIdSelvane},
                    Example{"notification.txt", roundTrip<MdlNfyNotificationExtensionData>,
                            kTypeIdNfyNotification}),
    [](const testing::TestParamInfo<Example>& info) {
      std::string name;
      for (const char* c = info.param.file; *c != '.'; ++c) {
        if (*c != '-') name += *c;
      }
      return name;
    });

}  // namespace
