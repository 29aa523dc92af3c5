// The built mdl-content over many content strings (--lines): a table of inputs
// (mixed kinds, blank lines, CRLF, a damaged line in the middle, a very long
// line, an empty file, a type identifier column, trimmed lines), each run with
// one job and with eight, whose JSON Lines, summary and exit code must match
// the golden files exactly; `check` held line by line against the library's
// own report; `encode --lines` turning decode's output back into the same
// content strings; and lines that cannot be taken (bad JSON, overlong), and
// threads that cannot start, which leave the other lines' output as it is.
//
// Set MDL_CONTENT_UPDATE_GOLDEN=1 to rewrite the golden files from the tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// The tool with `args`, as words for the shell.
std::string tool(const std::vector<std::string>& args) {
  std::string command = shellQuoted(kBin);
  for (const std::string& a : args) command += " " + shellQuoted(a);
  return command;
}

// Runs a shell command whose last part is the tool (tool()), with its
// standard output and error captured.
Result shell(const std::string& command) {
  static int serial = 0;
  const std::string base = scratch("run" + std::to_string(serial++));
  const std::string captured =
      command + " > " + shellQuoted(base + ".out") + " 2> " + shellQuoted(base + ".err");
  const int status = std::system(captured.c_str());
  Result r;
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(base + ".out");
  r.err = readFile(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

Result run(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null") {
  return shell(tool(args) + " < " + shellQuoted(stdinPath));
}

// Sanitizers reserve far more address space than the limits below allow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The shell words that limit the tool's address space to `kib` KiB.
std::string addressSpaceLimit(unsigned kib) { return "ulimit -v " + std::to_string(kib) + " && "; }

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

// Each line that cannot be taken gives an empty line and an error at its
// place; the lines after it are still encoded, with any number of jobs.
TEST(LinesEncode, ABadLineIsAnErrorAtItsPositionAndKeepsTheOthers) {
  const std::string jsonl = scratch("bad.jsonl");
  const std::string good = R"({"kind": "sheet-metal", "sheetMetal": true})";
  const std::string lines[] = {
      good,
      R"({"kind": "sheet-metal", "sheetMetal": 1})",
      R"({"kind": "sheet-metal",)",
      R"({"kind": "node-id", "typeId": "5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C"})",
      R"({"kind": "node-id", "nodeId": 1e400})",
      std::string(65, '[') + std::string(65, ']'),
      R"({"kind": "sheet-metal", "sheetMetal": true, "sheetMetal": false})",
      good + '\0' + "x",
      R"({"kind": "asset", "blob": ")" + std::string(300, '0') + "\"}",
      good,
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  writeFile(jsonl, text);
  const std::string sheet = readFile(kExamples + "/sheet-metal.txt");
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const Result r = run({"encode", "--lines", "-j", jobs, "--max-line-bytes", "256", jsonl});
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.out, sheet + std::string(8, '\n') + sheet);
    for (const std::string error :
         {":2:39: wrong type at /sheetMetal", ":3:24: bad JSON", ":4:31: type identifier conflict",
          ":5:31: value out of range at /nodeId: 1e400 is beyond the range of a double",
          ":6:65: bad JSON: nested more than 64 levels deep",
          ":7:59: duplicate member \"sheetMetal\" at /", ":8:44: bad JSON: a NUL byte",
          ":9:257: line longer than --max-line-bytes (256 bytes)"}) {
      EXPECT_NE(r.err.find("mdl-content: " + jsonl + error), std::string::npos) << error << "\n"
                                                                                << r.err;
    }
    EXPECT_NE(r.err.find("mdl-content: 10 lines: 2 encoded (node-id 0, sheet-metal 2, asset 0, "
                         "notification 0), 0 blank, 8 errors\n"),
              std::string::npos)
        << r.err;
  }
}

// A line longer than --max-line-bytes is an error of that line, skipped
// without being held: 512 MiB in one line pass through a tool limited to
// 128 MiB of address space. The lines around it are checked.
TEST(LinesCheck, AnOverlongLineIsAnErrorOfThatLineAndIsNotHeld) {
  const std::string input = scratch("overlong.txt");
  writeFile(input, readFile(kExamples + "/node-id.txt") + std::string(5000, 'A') + "\n" +
                       readFile(kExamples + "/sheet-metal.txt"));
  const Result r = run({"check", "--lines", "-q", "--max-line-bytes", "4096", input});
  EXPECT_EQ(r.exit, 2);
  const std::string error =
      R"({"line":2,"error":"line longer than --max-line-bytes (4096 bytes); not read"})";
  const Result good = run({"check", "--lines", "-q", kExamples + "/node-id.txt"});
  std::string third = run({"check", "--lines", "-q", kExamples + "/sheet-metal.txt"}).out;
  third.replace(0, 9, "{\"line\":3");
  EXPECT_EQ(r.out, good.out + error + "\n" + third);
  EXPECT_EQ(r.err, "mdl-content: " + input +
                       ":2:4097: line longer than --max-line-bytes (4096 bytes); not read\n");

  if (kSanitized) GTEST_SKIP() << "the address-space limit is too small for a sanitizer";
  const Result endless =
      shell("head -c 536870912 /dev/zero | (" + addressSpaceLimit(131072) +
            tool({"check", "--lines", "-j", "1", "--max-line-bytes", "1M"}) + ")");
  EXPECT_EQ(endless.exit, 2) << endless.err;
  EXPECT_EQ(endless.out,
            R"({"line":1,"error":"line longer than --max-line-bytes (1048576 bytes); not read"})"
            "\n");
  EXPECT_NE(endless.err.find("<stdin>:1:1048577: line longer"), std::string::npos) << endless.err;
}

// With far more jobs than the address space has room for thread stacks, the
// threads that start do the work: the output is the same, and a note says so
// once.
TEST(LinesCheck, AThreadThatCannotStartChangesNothingButANote) {
  if (kSanitized) GTEST_SKIP() << "the address-space limit is too small for a sanitizer";
  const std::string input = kExamples + "/mixed.txt";
  const Result r = shell(addressSpaceLimit(1048576) +
                         tool({"check", "--lines", "--jobs", "2000", input}) + " < /dev/null");
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_EQ(r.out, readFile(kDir + "/golden/lines-mixed.jsonl"));
  const std::string said = " of 2000 threads started (";
  const std::size_t note = r.err.find(said);
  EXPECT_NE(note, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(said, note + said.size()), std::string::npos) << "said once: " << r.err;
  EXPECT_NE(r.err.find("mdl-content: 5 lines: 5 checked"), std::string::npos) << r.err;
}

// The number of threads /proc gives for process `pid`, or -1.
int threadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// The most threads `check --lines` (with `args`) has while it waits for input
// on a FIFO, run with an affinity mask of the first `cpus` CPUs this process
// may use. The tool starts its workers before its first read, and the FIFO
// stays open and empty for a while after it has been opened, so every thread
// that is going to start does so in that time.
int mostThreadsWhileWaiting(const std::vector<int>& allowed, std::size_t cpus,
                            const std::vector<std::string>& args) {
  const std::string fifo = scratch("jobs.fifo");
  std::remove(fifo.c_str());
  if (::mkfifo(fifo.c_str(), 0600) != 0) return -1;
  std::vector<std::string> words = {kBin, "check", "--lines", "-q"};
  words.insert(words.end(), args.begin(), args.end());
  words.push_back(fifo);
  const pid_t pid = ::fork();
  if (pid == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t i = 0; i < cpus; ++i) CPU_SET(allowed[i], &set);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (::sched_setaffinity(0, sizeof set, &set) == 0) ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Opened for writing once the tool has opened it for reading.
  int writer = -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
         ::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  int most = -1;
  if (writer >= 0) {
    for (int i = 0; i < 150; ++i) {
      most = std::max(most, threadsOf(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(writer);
  } else {
    ::kill(pid, SIGKILL);
  }
  ::waitpid(pid, &status, 0);
  std::remove(fifo.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return most;
}

// Without --jobs the tool runs as with --jobs N, N the CPUs its affinity mask
// holds (as taskset sets it), not the machine's count; with one CPU that is
// the calling thread alone. Threads are counted beside an explicit --jobs N,
// so that a sanitizer's own threads count on both sides.
TEST(LinesCheck, DefaultJobsAreTheCpusOfTheAffinityMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
  }
  if (allowed.size() < 3) GTEST_SKIP() << "fewer than three CPUs to run on";
  for (std::size_t cpus : {1, 3}) {
    SCOPED_TRACE(std::to_string(cpus) + " CPUs");
    const int asked =
        mostThreadsWhileWaiting(allowed, allowed.size(), {"--jobs", std::to_string(cpus)});
    ASSERT_GE(asked, static_cast<int>(cpus));
    EXPECT_EQ(mostThreadsWhileWaiting(allowed, cpus, {}), asked);
  }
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
