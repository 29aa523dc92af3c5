// The built mdl-content over many content strings (--lines): a table of inputs
// (mixed kinds, blank lines, CRLF, a damaged line in the middle, a very long
// line, an empty file, a type identifier column, trimmed lines), each run with
// one job and with eight, whose JSON Lines, summary and exit code must match
// the golden files exactly; `check` held line by line against the library's
// own report; and `encode --lines` turning decode's output back into the same
// content strings.
//
// Set MDL_CONTENT_UPDATE_GOLDEN=1 to rewrite the golden files from the tool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Check.h"
#include "Lines.h"
#include "Text.h"
#include "meridel/inspect/ContentCheck.h"
#include "tests/support/Files.h"

namespace {

using MeridelTest::readFile;
using MeridelTest::shellQuoted;
using MeridelTest::writeFile;

namespace md = MeridelExtensionData;
using mdlcontent::Json;

const std::string kBin = MDL_CONTENT_BIN;
const std::string kDir = MDL_CONTENT_TESTS_DIR;
const std::string kExamples = MDL_CONTENT_EXAMPLES_DIR;
const std::string kScratch = MDL_CONTENT_SCRATCH;

struct Result {
  int exit = -1;
  std::string out;
  std::string err;
};

std::string scratch(const std::string& name) {
  return kScratch + "/lines-" + std::to_string(::getpid()) + "-" + name;
}

Result run(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null") {
  static int serial = 0;
  const std::string base = scratch("run" + std::to_string(serial++));
  std::string command = shellQuoted(kBin);
  for (const std::string& a : args) command += " " + shellQuoted(a);
  command += " < " + shellQuoted(stdinPath) + " > " + shellQuoted(base + ".out") + " 2> " +
             shellQuoted(base + ".err");
  const int status = std::system(command.c_str());
  Result r;
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(base + ".out");
  r.err = readFile(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

std::string fixture(const std::string& name) { return kDir + "/fixtures/" + name; }

// An asset content with a 200 000-byte blob: one line of about 267 000
// characters, longer than the tool's read chunks.
std::string longLineFile() {
  const std::string json = scratch("long.json");
  writeFile(json, "{\"kind\": \"asset\", \"blob\": \"" + std::string(400000, 'A') +
                      "\", \"assets\": []}");
  const Result r = run({"encode", json});
  EXPECT_EQ(r.exit, 0) << r.err;
  const std::string path = scratch("long-line.txt");
  writeFile(path,
            readFile(kExamples + "/node-id.txt") + r.out + readFile(kExamples + "/asset.txt"));
  return path;
}

struct Case {
  const char* name;  // golden/lines-<name>.jsonl and .summary.json
  std::vector<std::string> args;
  std::string input;  // a file; "" for longLineFile()
  int exit;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LinesGolden : public testing::TestWithParam<Case> {};

TEST_P(LinesGolden, MatchesTheGoldenFilesWithOneJobAndWithEight) {
  const Case& c = GetParam();
  const std::string input = c.input.empty() ? longLineFile() : c.input;
  const std::string golden = kDir + "/golden/lines-" + c.name;
  std::string first;
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::string summary = scratch(std::string(c.name) + "-summary.json");
    std::vector<std::string> args = c.args;
    for (const char* a : {"--lines", "--jobs", jobs, "--summary-json"}) args.push_back(a);
    args.push_back(summary);
    args.push_back(input);
    const Result r = run(args);
    EXPECT_EQ(r.exit, c.exit) << r.err;
    if (std::getenv("MDL_CONTENT_UPDATE_GOLDEN") != nullptr) {
      writeFile(golden + ".jsonl", r.out);
      writeFile(golden + ".summary.json", readFile(summary));
    }
    EXPECT_EQ(r.out, readFile(golden + ".jsonl")) << golden << ".jsonl";
    EXPECT_EQ(readFile(summary), readFile(golden + ".summary.json")) << golden << ".summary.json";
    std::remove(summary.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LinesGolden,
    testing::Values(
        Case{"mixed", {"check"}, kExamples + "/mixed.txt", 1},
        Case{"blank-lines", {"check"}, fixture("lines/blank-lines.txt"), 0},
        Case{"crlf", {"check"}, fixture("lines/crlf.txt"), 1},
        Case{"damaged-middle", {"check"}, fixture("lines/damaged-middle.txt"), 1},
        Case{"long-line", {"check"}, "", 0},
        Case{"empty", {"check"}, fixture("lines/empty.txt"), 0},
        Case{"type-id-column",
             {"check", "--type-id-column"},
             fixture("lines/type-id-column.txt"),
             2},
        Case{"trimmed", {"check"}, fixture("lines/trimmed.txt"), 0},
        Case{"trimmed-strict", {"check", "--strict"}, fixture("lines/trimmed.txt"), 1},
        Case{"forced-kind", {"check", "--kind", "node-id"}, fixture("lines/damaged-middle.txt"), 1},
        Case{"decode-mixed", {"decode"}, kExamples + "/mixed.txt", 0},
        Case{"decode-mixed-strict", {"decode", "--strict"}, kExamples + "/mixed.txt", 1},
        Case{"dump-damaged-middle", {"dump"}, fixture("lines/damaged-middle.txt"), 0}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = ch == '-' ? '_' : ch;
      return n;
    });

TEST(LinesCheck, CrlfGivesWhatLfGives) {
  const Result lf = run({"check", "--lines", "-q", kExamples + "/mixed.txt"});
  const Result crlf = run({"check", "--lines", "-q", fixture("lines/crlf.txt")});
  EXPECT_EQ(lf.out, crlf.out);
  EXPECT_EQ(crlf.err, "");
}

// Every object check --lines prints holds the library's own report of its line.
TEST(LinesCheck, AgreesLineByLineWithTheLibrarysReport) {
  for (const std::string& file : {kExamples + "/mixed.txt", fixture("lines/damaged-middle.txt"),
                                  fixture("lines/blank-lines.txt")}) {
    SCOPED_TRACE(file);
    const Result r = run({"check", "--lines", "-q", "-j", "4", file});
    std::istringstream out(r.out);
    std::istringstream in(readFile(file));
    std::string got, raw;
    std::uint64_t number = 0;
    while (std::getline(in, raw)) {
      ++number;
      const mdlcontent::FramedLine line = mdlcontent::frameLine(raw, false);
      if (line.blank) continue;
      ASSERT_TRUE(std::getline(out, got)) << "no object for line " << number;
      Json j = Json::parse(got);
      EXPECT_EQ(j["line"], number);
      md::ContentReport report = md::CheckContent(line.content);
      Json expected = mdlcontent::checkJson(report);
      EXPECT_EQ(j["verdict"], md::VerdictName(report.verdict())) << "line " << number;
      EXPECT_EQ(j["clean"], report.clean());
      EXPECT_EQ(j["kind"], report.kind ? Json(md::RecordKindName(*report.kind)) : Json(nullptr));
      ASSERT_EQ(j["notes"].size(), report.notes.size()) << "line " << number;
      for (std::size_t i = 0; i < report.notes.size(); ++i) {
        EXPECT_EQ(j["notes"][i]["code"], md::NoteCodeName(report.notes[i].code));
        EXPECT_EQ(j["notes"][i]["path"], report.notes[i].path);
        EXPECT_EQ(j["notes"][i]["offset"], report.notes[i].offset);
      }
      for (const md::NoteTally& t : report.tallies) {
        EXPECT_EQ(j["counts"][md::NoteCodeName(t.code)], t.count);
      }
      j.erase("line");
      EXPECT_EQ(j, expected) << "line " << number;
    }
    EXPECT_FALSE(std::getline(out, got)) << "an object too many: " << got;
  }
}

TEST(LinesEncode, TurnsDecodedLinesBackIntoTheContentStrings) {
  const std::string jsonl = scratch("records.jsonl");
  std::string records;
  std::string expected;
  for (const char* example : {"node-id.txt", "sheet-metal.txt", "asset.txt", "notification.txt"}) {
    std::string line = readFile(kExamples + "/" + example);
    line.pop_back();
    const Result d = run({"decode", "--compact", line});
    ASSERT_EQ(d.exit, 0) << d.err;
    records += d.out + "\n";  // and a blank line, skipped
    expected += line + "\n";
  }
  writeFile(jsonl, records);
  for (const char* jobs : {"1", "8"}) {
    const Result e = run({"encode", "--lines", "-q", "-j", jobs, jsonl});
    EXPECT_EQ(e.exit, 0) << e.err;
    EXPECT_EQ(e.out, expected);
  }
}

TEST(LinesEncode, ABadLineIsAnErrorAtItsPositionAndKeepsTheOthers) {
  const std::string jsonl = scratch("bad.jsonl");
  writeFile(jsonl,
            "{\"kind\": \"sheet-metal\", \"sheetMetal\": true}\n"
            "{\"kind\": \"sheet-metal\", \"sheetMetal\": 1}\n"
            "{\"kind\": \"sheet-metal\",\n"
            "{\"kind\": \"node-id\", \"typeId\": \"5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C\"}\n");
  const Result r = run({"encode", "--lines", "-q", jsonl});
  EXPECT_EQ(r.exit, 2);
  const std::string sheet = readFile(kExamples + "/sheet-metal.txt");
  EXPECT_EQ(r.out, sheet + "\n\n\n");
  EXPECT_NE(r.err.find(jsonl + ":2:39: wrong type at /sheetMetal"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(jsonl + ":3:24: bad JSON"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(jsonl + ":4:31: type identifier conflict"), std::string::npos) << r.err;
}

TEST(LinesCheck, ErrorsOfUse) {
  const Result missing = run({"check", "--lines", scratch("no-such-file")});
  EXPECT_EQ(missing.exit, 2);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
  const Result column = run({"check", "--type-id-column", "QUJD"});
  EXPECT_EQ(column.exit, 2);
  EXPECT_NE(column.err.find("--type-id-column needs --lines"), std::string::npos);
}

TEST(LinesCheck, QuietAndSummaryOnStandardError) {
  const Result loud = run({"check", "--lines", fixture("lines/blank-lines.txt")});
  EXPECT_EQ(loud.err,
            "mdl-content: 5 lines: 2 checked (node-id 1, sheet-metal 1, asset 0, notification 0, "
            "unknown kind 0), 2 clean, 0 damaged, 3 blank\n");
  const Result quiet = run({"check", "--lines", "-q", fixture("lines/blank-lines.txt")});
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, loud.out);
}

// With standard error on a terminal (script(1) gives it one), a progress bar
// is drawn there and cleared before the summary; --quiet draws neither. The
// output on standard output is the same either way.
TEST(LinesCheck, ProgressBarOnlyOnATerminalAndNotWithQuiet) {
  if (std::system("command -v script > /dev/null") != 0) GTEST_SKIP() << "no script(1)";
  const std::string input = kExamples + "/mixed.txt";
  const auto onTerminal = [&](const std::string& flags, std::string& out) {
    const std::string outPath = scratch("tty.out");
    const std::string typescript = scratch("tty.typescript");
    const std::string inner = shellQuoted(kBin) + " check --lines " + flags + " " +
                              shellQuoted(input) + " > " + shellQuoted(outPath) + " < /dev/null";
    const std::string command = "script -qec " + shellQuoted(inner) + " /dev/null > " +
                                shellQuoted(typescript) + " < /dev/null";
    std::system(command.c_str());
    out = readFile(outPath);
    const std::string terminal = readFile(typescript);
    std::remove(outPath.c_str());
    std::remove(typescript.c_str());
    return terminal;
  };
  std::string out;
  const std::string loud = onTerminal("", out);
  EXPECT_NE(loud.find("lines/s"), std::string::npos) << loud;
  EXPECT_NE(loud.find("%"), std::string::npos) << "a file's size is known: " << loud;
  // The bar is cleared, then the summary follows.
  EXPECT_NE(loud.find("\r\033[Kmdl-content: 5 lines: "), std::string::npos) << loud;
  EXPECT_EQ(out, run({"check", "--lines", "-q", input}).out);
  const std::string quiet = onTerminal("--quiet", out);
  EXPECT_EQ(quiet.find("lines/s"), std::string::npos) << quiet;
  EXPECT_EQ(quiet.find("mdl-content:"), std::string::npos) << quiet;
  // Not a terminal: the summary alone (see QuietAndSummaryOnStandardError).
  EXPECT_EQ(run({"check", "--lines", input}).err.find("lines/s"), std::string::npos);
}

}  // namespace
