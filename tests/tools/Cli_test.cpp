// The built mdl-content, run as a user runs it: golden outputs of dump and
// decode for each kind and for damaged contents, decode then encode giving the
// same content string for every kind, help and version, each error case
// (exit code 2, one line on standard error, nothing on standard output), and
// output that cannot be written.
//
// Set MDL_CONTENT_UPDATE_GOLDEN=1 to rewrite the golden files from the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves the declaration of environ to the program. runProcess hands it to posix_spawnp, so
// the tool sees the same environment as the test.
extern char** environ;
#endif

#include "tests/support/Files.h"

namespace {

using MeridelTest::readFile;
using MeridelTest::shellQuoted;
using MeridelTest::writeFile;

// The build supplies these as macros: the tool's path, the directory holding fixtures/ and
// golden/, and a directory the tests may write to.
const std::string kBin = MDL_CONTENT_BIN;
const std::string kDir = MDL_CONTENT_TESTS_DIR;
const std::string kScratch = MDL_CONTENT_SCRATCH;

std::string fixturePath(const std::string& name) { return kDir + "/fixtures/" + name; }

// The content string of a fixture without its closing line ends, so that it can be given as an
// argument and compared exactly. Only the end is stripped: line breaks or blanks elsewhere in the
// fixture stay.
std::string fixtureText(const std::string& name) {
  std::string text = readFile(fixturePath(name));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// What one run left behind. An exit of -1 means that the tool could not be started, or on POSIX
// that a signal ended it; it matches none of the codes 0, 1 and 2 that the tests expect.
struct Result {
  int exit = -1;
  std::string out;
  std::string err;
};

int processId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

// A scratch file of this process: CTest runs the tests of this binary as
// parallel processes, which must not share one.
std::string scratchFile(const std::string& name) {
  // The process number keeps parallel test processes apart, as in 4711-stdin.txt. Within one
  // process the same name gives the same path, so a test that loops over cases writes over its own
  // file.
  return kScratch + "/" + std::to_string(processId()) + "-" + name;
}

// An empty file, the standard input of a run that is given none.
const std::string& noInput() {
  // A static local runs the lambda at the first call only, so the file is written once per process
  // and later runs share its path. It must stay empty.
  static const std::string path = [] {
    const std::string p = scratchFile("empty-input");
    writeFile(p, "");
    return p;
  }();
  return path;
}

// The command that starts the tool: in a cross build the emulator's words
// ("|"-separated) come first.
std::vector<std::string> toolCommand() {
  // Splits the emulator setting at each bar and drops empty words: "a|b||" gives a and b, then the
  // tool's path. An empty setting skips the loop and leaves the path as the only word. The path
  // has to come last, because run appends the tool's arguments behind it.
  std::vector<std::string> words;
  const std::string emulator = MDL_CONTENT_EMULATOR;
  for (std::size_t start = 0; start < emulator.size();) {
    // find gives npos after the last bar, and min turns that into the text's length. Without it,
    // end + 1 would wrap round to 0 and the loop would start again from the front.
    const std::size_t end = std::min(emulator.find('|', start), emulator.size());
    if (end > start) words.push_back(emulator.substr(start, end - start));
    start = end + 1;
  }
  words.push_back(kBin);
  return words;
}

#if defined(_WIN32)
// One argument as the C runtime's command-line parser reads it back:
// quoted, with backslashes doubled where they precede a quote.
std::string windowsQuoted(const std::string& arg) {
  // Backslashes are counted first and written once the next character is known, because their
  // meaning depends on it. The four characters a\"b come out as "a\\\"b", and a plain path such as
  // C:\x keeps its single backslash.
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1: the doubled ones read back as n, and the odd
    // one makes the quote a literal character. Before any other character they are written
    // unchanged.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows these, so they are doubled too. An argument ending in one backslash
  // would otherwise escape the closing quote and run on into the next argument.
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

// Starts the command with its standard streams on the three files and waits
// for it; the exit code, or -1 when it could not start.
int runProcess(const std::vector<std::string>& command, const std::string& in,
               const std::string& out, const std::string& err) {
  // _spawnv joins the words with blanks into one command line, so each is quoted beforehand. The
  // vector is filled before pointers into it are taken, since growth may move the strings, and it
  // must outlive the call.
  std::vector<std::string> quoted;
  for (const std::string& word : command) quoted.push_back(windowsQuoted(word));
  std::vector<const char*> argv;
  for (const std::string& word : quoted) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  // Opened in binary mode, so that these descriptors do not translate line ends and the tests can
  // compare bytes.
  const int files[3] = {
      _open(in.c_str(), _O_RDONLY | _O_BINARY),
      _open(out.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE),
      _open(err.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE)};
  // Text still buffered here belongs to the test's own output. It has to go out before descriptors
  // 1 and 2 are redirected, or it would end up in the files meant for the tool.
  std::fflush(stdout);
  std::fflush(stderr);
  int saved[3];
  // The child inherits descriptors 0 to 2 of this process, so they are pointed at the files for
  // the length of the run. A copy of each is kept for putting them back, and the extra descriptor
  // is closed once it has been duplicated.
  for (int fd = 0; fd < 3; ++fd) {
    saved[fd] = _dup(fd);
    _dup2(files[fd], fd);
    _close(files[fd]);
  }
  // With _P_WAIT the call returns the child's exit code, or -1 when it could not start. The
  // program path is passed unquoted; only the argument list takes the quoted form.
  const intptr_t status = _spawnv(_P_WAIT, command[0].c_str(), argv.data());
  // Restored before the result is looked at, so that a failed start also gives the test its own
  // streams back.
  for (int fd = 0; fd < 3; ++fd) {
    _dup2(saved[fd], fd);
    _close(saved[fd]);
  }
  return status < 0 ? -1 : static_cast<int>(status);
}
#else
// The same contract as the Windows version: the three streams on files, and -1 when there is no
// exit code to give. Here the files are opened in the child, so the test's own descriptors are not
// touched. No quoting is needed, as the arguments travel as separate strings.
int runProcess(const std::vector<std::string>& command, const std::string& in,
               const std::string& out, const std::string& err) {
  std::vector<char*> argv;
  // posix_spawnp takes char* for historical reasons but does not change the strings, which makes
  // the cast acceptable. The pointers lead into command, which outlives the call.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The descriptor numbers 0, 1 and 2 make these the child's standard streams. Truncation means
  // that an output file used by an earlier run holds nothing of it, and the mode 0644 matters only
  // when the file is created.
  posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // The p variant searches PATH for a name without a slash, so an emulator can be given by its
  // bare name. The result is an error number, not -1 with errno set, hence the comparison with 0
  // below.
  const int started = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
  // Released before the result is tested, so that both ways out are covered. The child no longer
  // needs it once the call has returned.
  posix_spawn_file_actions_destroy(&files);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A tool ended by a signal has no exit code and gives -1, so a crash fails every check of the
  // exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// Runs the tool with `args`, standard input from `stdinPath` (or nothing).
// With `stdoutPath` (a device such as /dev/full), standard output goes there
// and is neither read back nor removed.
Result run(const std::vector<std::string>& args, const std::string& stdinPath = "",
           const std::string& stdoutPath = "") {
  // Counts the runs of this process, so that each gets its own output names, such as
  // run-4711-0.out and then run-4711-1.out.
  static int serial = 0;
  const std::string base =
      kScratch + "/run-" + std::to_string(processId()) + "-" + std::to_string(serial++);
  // Emulator words and tool path first, the test's arguments after them. Under an emulator the
  // same arguments therefore still reach the tool.
  std::vector<std::string> command = toolCommand();
  command.insert(command.end(), args.begin(), args.end());
  const std::string out = stdoutPath.empty() ? base + ".out" : stdoutPath;
  Result r;
  // A run without input reads an empty file, not the test's own standard input, so it meets the
  // end of input at once and cannot wait for a terminal.
  r.exit = runProcess(command, stdinPath.empty() ? noInput() : stdinPath, out, base + ".err");
  if (stdoutPath.empty()) {
    r.out = readFile(out);
    std::remove(out.c_str());
  }
  // Standard error is captured in every run, also when standard output goes to a device, since the
  // error message is what those tests look at.
  r.err = readFile(base + ".err");
  std::remove((base + ".err").c_str());
  return r;
}

// One run and the file its output must match. The name serves three times: as file name, as test
// name and in failure messages. It must be unique and, apart from hyphens, made of letters, digits
// and underscores.
struct Golden {
  const char* name;  // golden/<name>.txt
  std::vector<std::string> args;
  const char* stdinFixture;  // or null
  bool damaged = false;      // decode then reports damage on standard error
};

// GoogleTest finds this through Golden's namespace and prints the name as the parameter of a
// failing test. Without it the struct would be shown as raw bytes.
void PrintTo(const Golden& golden, std::ostream* os) { *os << golden.name; }

class GoldenOutput : public testing::TestWithParam<Golden> {};

// The checks are EXPECT and not ASSERT, so a wrong exit code still lets the output be compared.
// Entries marked as damaged must exit 0 as well; only their standard error is left unchecked here.
TEST_P(GoldenOutput, MatchesTheGoldenFile) {
  const Golden& g = GetParam();
  const Result r = run(g.args, g.stdinFixture ? fixturePath(g.stdinFixture) : "");
  EXPECT_EQ(r.exit, 0) << r.err;
  if (!g.damaged) {
    EXPECT_EQ(r.err, "");
  }
  const std::string path = kDir + "/golden/" + g.name + ".txt";
  // The presence of the variable counts, not its value: setting it to 0 also rewrites. The write
  // comes before the comparison and happens even if a check above has failed, so read the
  // resulting changes before keeping them.
  if (std::getenv("MDL_CONTENT_UPDATE_GOLDEN") != nullptr) writeFile(path, r.out);
  EXPECT_EQ(r.out, readFile(path)) << "golden file " << path;
}

// The dump entries leave damaged unset even for damaged contents: dump must keep standard error
// empty and show the damage in its output. Between them the entries give the content as an
// argument, as "-" and by leaving it out. A new entry needs its golden file, which an update run
// writes.
std::vector<Golden> goldens() {
  std::vector<Golden> g = {
      {"dump-node-id", {"dump", fixtureText("node-id.txt")}, nullptr},
      {"dump-sheet-metal", {"dump", "-"}, "sheet-metal.txt"},
      {"dump-asset", {"dump"}, "asset.txt"},
      {"dump-notification", {"dump"}, "notification.txt"},
      {"dump-notification-truncated", {"dump"}, "notification-truncated.txt"},
      {"dump-notification-half-unit", {"dump"}, "notification-half-unit.txt"},
      {"dump-notification-dropped", {"dump"}, "notification-dropped.txt"},
      {"dump-notification-zero-unit", {"dump"}, "notification-zero-unit.txt"},
      {"dump-asset-overshoot", {"dump"}, "asset-overshoot.txt"},
      {"dump-node-id-trailing", {"dump"}, "node-id-trailing.txt"},
      {"dump-unknown-header", {"dump"}, "node-id-unknown-header.txt"},
      {"dump-unknown-header-forced", {"dump", "--kind", "node-id"}, "node-id-unknown-header.txt"},
      {"dump-bad-base64", {"dump"}, "bad-base64.txt"},
      {"dump-base64-lenient", {"dump"}, "base64-lenient.txt"},
      {"dump-sheet-metal-odd-flag", {"dump"}, "sheet-metal-odd-flag.txt"},
      {"decode-node-id", {"decode"}, "node-id.txt"},
      {"decode-sheet-metal", {"decode"}, "sheet-metal.txt"},
      {"decode-asset", {"decode"}, "asset.txt"},
      {"decode-notification", {"decode"}, "notification.txt"},
      {"decode-notification-truncated", {"decode", "-"}, "notification-truncated.txt", true},
      {"decode-compact-forced",
       {"decode", "--compact", "--kind", "sheet-metal"},
       "node-id-unknown-header.txt",
       true},
  };
  return g;
}

// Turns every table entry into a test of its own. The last argument names them, because GoogleTest
// accepts only letters, digits and underscores there: dump-node-id becomes dump_node_id.
INSTANTIATE_TEST_SUITE_P(Cli, GoldenOutput, testing::ValuesIn(goldens()),
                         [](const testing::TestParamInfo<Golden>& info) {
                           std::string n = info.param.name;
                           for (char& c : n) c = (c == '-') ? '_' : c;
                           return n;
                         });

TEST(Cli, DecodeThenEncodeGivesTheSameContentForEveryKind) {
  // The identifiers are compared as text, so the lower-case letters in two of them are part of
  // what encode must print.
  const struct {
    const char* fixture;
    const char* typeId;
  } kinds[] = {
      {"node-id.txt", "F05BF89C-E20A-4282-A289-E8A5AF97BAA5"},
      {"sheet-metal.txt", "5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C"},
      {"asset.txt", "7D37DCE5-B727-4a43-8E21-5832461DE44F"},
      {"notification.txt", "C2F85F55-1A2F-4aae-96F5-292D2C207A67"},
      // Equal keys, which a read keeps, are written back as read.
      {"asset-equal-keys.txt", "7D37DCE5-B727-4a43-8E21-5832461DE44F"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.fixture);
    const std::string content = fixtureText(k.fixture);
    const Result decoded = run({"decode", content});
    // ASSERT, because encoding the output of a failed decode would only add misleading failures.
    // It ends the whole test, so the kinds after a failing one are not tried.
    ASSERT_EQ(decoded.exit, 0) << decoded.err;
    const std::string json = scratchFile("roundtrip.json");
    writeFile(json, decoded.out);
    // encode gets the same document twice, first by file name and then on standard input. With
    // --with-type-id the identifier takes the first line and the content the second.
    const Result encoded = run({"encode", json});
    EXPECT_EQ(encoded.exit, 0) << encoded.err;
    // The whole output is compared: the content and one line end. fixtureText has removed the
    // fixture's own line end, so exactly one is added back.
    EXPECT_EQ(encoded.out, content + "\n");
    const Result fromStdin = run({"encode", "--with-type-id"}, json);
    EXPECT_EQ(fromStdin.out, std::string(k.typeId) + "\n" + content + "\n");
  }
}

TEST(Cli, HelpAndVersion) {
  const Result version = run({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out, std::string("mdl-content ") + MDL_CONTENT_VERSION + "\n");
  const Result help = run({"--help"});
  EXPECT_EQ(help.exit, 0);
  for (const char* word : {"check", "dump", "decode", "encode", "--version", "man mdl-content"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // Pairs of a subcommand and an option its help must mention. Subcommands recur, with one run for
  // each pair.
  const struct {
    const char* subcommand;
    const char* option;
  } subs[] = {{"check", "--type-id-column"}, {"dump", "--html"},      {"dump", "--hex-offsets"},
              {"dump", "--color"},           {"decode", "--compact"}, {"decode", "--strict"},
              {"encode", "--with-type-id"},  {"encode", "--lines"},   {"check", "--max-line-bytes"},
              {"encode", "--max-line-bytes"}};
  for (const auto& s : subs) {
    const Result r = run({s.subcommand, "--help"});
    EXPECT_EQ(r.exit, 0) << s.subcommand;
    EXPECT_NE(r.out.find(s.option), std::string::npos) << s.subcommand;
  }
}

// One faulty call. An empty stdinText still gives the tool an empty file to read, which suits the
// cases whose fault lies in the arguments.
struct Failure {
  const char* name;
  std::vector<std::string> args;
  std::string stdinText;
  std::string message;  // a part of the single line on standard error
};

// The tool must refuse before it prints anything: a script that reads standard output gets
// nothing, not half a result. New error cases belong in this table, which checks all four
// properties for each.
TEST(Cli, ErrorsGiveOneLineAndExitCode2) {
  // Some cases sit just past a limit. "1k" means 1024 bytes and meets 1025 letters; 65 brackets
  // exceed 64 levels at column 65; the sheet-metal document is 43 bytes long, so the NUL behind it
  // is at column 44. That NUL is added as a character, since a plain literal would be cut off
  // there. In the type identifier conflict nodeId is missing too, and the conflict is what must be
  // reported.
  std::vector<Failure> cases = {
      {"no subcommand", {}, "", "A subcommand is required"},
      {"unknown subcommand", {"show"}, "", "show"},
      {"unreadable file", {"encode", kScratch + "/no-such-file.json"}, "", "cannot read"},
      {"directory as input", {"encode", kScratch}, "", "cannot read"},
      {"bad JSON",
       {"encode"},
       "{\n  \"kind\": \"node-id\",\n  nodeId: 7\n}",
       "bad JSON at line 3, column 4"},
      {"unknown kind option", {"dump", "--kind", "gadget"}, "", "unknown kind 'gadget'"},
      {"unknown kind in JSON", {"encode"}, R"({"kind": "gadget"})", "unknown kind \"gadget\""},
      {"unknown field",
       {"encode"},
       R"({"kind": "sheet-metal", "sheetMetal": true, "flag": 1})",
       "unknown field \"flag\""},
      {"value out of range",
       {"encode"},
       R"({"kind": "node-id", "nodeId": 1, "participantId": 99999999999,
           "participantGuid": "00000000-0000-0000-0000-000000000000"})",
       "value out of range at /participantId"},
      {"wrong type",
       {"encode"},
       R"({"kind": "sheet-metal", "sheetMetal": 1})",
       "wrong type at /sheetMetal: expected true or false"},
      {"type identifier conflict",
       {"encode"},
       R"({"kind": "node-id", "typeId": "5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C"})",
       "type identifier conflict: /typeId names sheet-metal but /kind is node-id"},
      {"a file name given as content",
       {"check", fixturePath("node-id.txt")},
       "",
       "give @" + fixturePath("node-id.txt")},
      {"unreadable @FILE", {"decode", "@" + kScratch + "/no-such-file"}, "", "cannot read"},
      {"decode of no known kind",
       {"decode", fixtureText("node-id-unknown-header.txt")},
       "",
       "unknown kind: the header name"},
      {"decode of bad Base64",
       {"decode"},
       fixtureText("bad-base64.txt"),
       "fails to decode at offset 10"},
      {"a number beyond a double",
       {"encode"},
       R"({"kind": "node-id", "nodeId": 1e400})",
       "value out of range at /nodeId: 1e400 is beyond the range of a double"},
      {"a member given twice",
       {"encode"},
       R"({"kind": "sheet-metal", "sheetMetal": true, "sheetMetal": false})",
       "duplicate member \"sheetMetal\" at /"},
      {"a NUL after the document",
       {"encode"},
       std::string(R"({"kind": "sheet-metal", "sheetMetal": true})") + '\0' + "garbage",
       "bad JSON at line 1, column 44: a NUL byte"},
      {"nested too deep",
       {"encode"},
       std::string(65, '[') + std::string(65, ']'),
       "bad JSON at line 1, column 65: nested more than 64 levels deep"},
      {"a content longer than --max-line-bytes",
       {"check", "--max-line-bytes", "1k"},
       std::string(1025, 'A'),
       "cannot read standard input: longer than --max-line-bytes (1024 bytes)"},
      {"a document longer than --max-line-bytes",
       {"encode", "--max-line-bytes", "16"},
       R"({"kind": "sheet-metal", "sheetMetal": true})",
       "cannot read standard input: longer than --max-line-bytes (16 bytes)"},
      {"an argument longer than --max-line-bytes",
       {"check", "--max-line-bytes", "3", "QUJD"},
       "",
       "the content argument is longer than --max-line-bytes (3 bytes)"},
      {"--max-line-bytes 0", {"check", "--max-line-bytes", "0", "QUJD"}, "", "must be 1 or more"},
  };
#if !defined(_WIN32)
  // This input neither ends nor holds a line break, so the tool has to stop reading at the limit;
  // checking the length after reading everything would never finish. 1M is 1024 * 1024 = 1048576
  // bytes.
  cases.push_back({"an endless content",
                   {"check", "--max-line-bytes", "1M", "@/dev/zero"},
                   "",
                   "cannot read /dev/zero: longer than --max-line-bytes (1048576 bytes)"});
#endif
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = scratchFile("stdin.txt");
    writeFile(in, c.stdinText);
    const Result r = run(c.args, in);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the start, so this is a test for a prefix that does
    // not search the rest of the text.
    EXPECT_EQ(r.err.rfind("mdl-content: ", 0), 0u) << r.err;
    // One line end in all: a message that quotes its input must not carry a line break over from
    // it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// Forcing the kind sends the same bytes through the reader of all four kinds, even where no header
// names one: 8 inputs and 4 kinds make 32 runs. The text with a NUL is built with its length of 5,
// or it would end after two characters. A crash shows as an exit code other than 0.
TEST(Cli, DamagedOrStrangeInputNeverCrashesDump) {
  // Each is dumped from standard input; exit 0 and a table every time.
  const std::string inputs[] = {
      "",
      "====",
      "A",
      "\n\n\n",
      std::string("QU\0JD", 5),
      "////////////////",
      std::string(4096, 'A'),
      "/////wAAAAA=",  // name length 0xFFFFFFFF, no name
  };
  for (const std::string& text : inputs) {
    const std::string in = scratchFile("stdin.txt");
    writeFile(in, text);
    for (const char* kind : {"node-id", "sheet-metal", "asset", "notification"}) {
      const Result r = run({"dump", "--kind", kind}, in);
      EXPECT_EQ(r.exit, 0) << r.err;
      // This row must be there even for empty input, which proves that a table was printed and not
      // just nothing with exit code 0.
      EXPECT_NE(r.out.find("header name length"), std::string::npos);
    }
  }
}

// Errors about input read from a file start with FILE:LINE:COLUMN:.
TEST(Cli, ErrorsOnAFileNameTheirPosition) {
  // Lines and columns count from 1. In the first document the third line has two blanks, eight
  // characters of quoted name, a colon and a blank, so the value true starts at column 13. Errors
  // about a value point at the value, not at its name.
  const std::string json = scratchFile("position.json");
  writeFile(json, "{\n  \"kind\": \"node-id\",\n  \"nodeId\": true\n}\n");
  Result r = run({"encode", json});
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, "mdl-content: " + json + ":3:13: wrong type at /nodeId: expected an integer\n");
  writeFile(json, "{\n  \"kind\": \"node-id\",\n  nodeId: 7\n}");
  r = run({"encode", json});
  EXPECT_EQ(r.exit, 2);
  // Only the start is compared, because the parser's own wording follows it. The position appears
  // twice, in the prefix and in the message. Column 4 is the o of nodeId: the n before it could
  // still have begun null.
  EXPECT_EQ(r.err.rfind("mdl-content: " + json + ":3:4: bad JSON at line 3, column 4: ", 0), 0u)
      << r.err;
  writeFile(json, "{\n  \"kind\": \"node-id\",\n  \"nodeId\": 1e400\n}\n");
  r = run({"encode", json});
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, "mdl-content: " + json +
                       ":3:13: value out of range at /nodeId: 1e400 is beyond the range of a "
                       "double\n");
  writeFile(json, "{\"kind\": \"node-id\",\n \"kind\": \"asset\"}\n");
  r = run({"encode", json});
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err.rfind("mdl-content: " + json + ":2:10: duplicate member \"kind\" at /", 0), 0u)
      << r.err;
  const std::string content = scratchFile("unknown.txt");
  writeFile(content, "\n" + fixtureText("node-id-unknown-header.txt") + "\n");
  r = run({"decode", "@" + content});
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err.rfind("mdl-content: " + content + ":2:1: unknown kind", 0), 0u) << r.err;
  writeFile(content, "\n" + fixtureText("bad-base64.txt") + "\n");
  r = run({"decode", "@" + content});
  EXPECT_EQ(
      r.err.rfind("mdl-content: " + content + ":2:11: unknown kind: the Base64 text fails", 0), 0u)
      << r.err;
}

// check prints one JSON object; exit 0 clean, 1 damaged or unknown kind.
TEST(Cli, CheckGivesAVerdictAndAnExitCode) {
  const struct {
    const char* fixture;
    const char* verdict;
    int exit;
  } cases[] = {
      {"node-id.txt", "clean", 0},
      {"notification-truncated.txt", "damaged", 1},
      {"bad-base64.txt", "unknown", 1},  // the library reads empty data
      {"node-id-unknown-header.txt", "unknown", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Result r = run({"check", "@" + fixturePath(c.fixture)});
    EXPECT_EQ(r.exit, c.exit) << r.err;
    // The text is searched as printed, without blanks around the colon, so a change in the JSON
    // layout breaks this check as well.
    EXPECT_NE(r.out.find(std::string("\"verdict\":\"") + c.verdict + "\""), std::string::npos)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  }
  // The same fixture is clean with exit code 0 in the table above, so the 1 here comes from the
  // identifier alone: it names sheet-metal while the content is a node-id.
  const Result typeId = run(
      {"check", "--type-id", "5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C", fixtureText("node-id.txt")});
  EXPECT_EQ(typeId.exit, 1);
  EXPECT_NE(typeId.out.find("\"typeIdKind\":\"sheet-metal\""), std::string::npos) << typeId.out;
}

// The same content string given as an argument, as @FILE, on standard input,
// with surrounding blanks, and wrapped over lines: the same record each time;
// blanks give a note, and --strict makes them damage.
TEST(Cli, ContentFromEveryPlaceReadsTheSame) {
  const std::string content = fixtureText("asset.txt");
  const Result plain = run({"decode", content});
  // The other places are compared with this result, so the test stops if it is not good itself.
  ASSERT_EQ(plain.exit, 0);
  EXPECT_EQ(run({"decode", "@" + fixturePath("asset.txt")}).out, plain.out);
  EXPECT_EQ(run({"decode"}, fixturePath("asset.txt")).out, plain.out);

  std::string wrapped;
  // Cuts the content every 76 characters, the usual line length for wrapped Base64, and ends each
  // piece with a line break, the last one too. 100 characters would give lines of 76 and 24.
  for (std::size_t i = 0; i < content.size(); i += 76) wrapped += content.substr(i, 76) + "\n";
  const std::string wrappedFile = scratchFile("wrapped.txt");
  writeFile(wrappedFile, wrapped);
  const Result fromWrapped = run({"decode", "@" + wrappedFile});
  EXPECT_EQ(fromWrapped.out, plain.out);
  EXPECT_EQ(fromWrapped.exit, 0);

  // Two blanks in front and one behind: still clean and exit 0, with a note that says so. The same
  // argument with --strict below turns into damage and exit 1, so the option alone makes the
  // difference.
  const Result blanks = run({"check", "  " + content + " "});
  EXPECT_EQ(blanks.exit, 0);
  EXPECT_NE(blanks.out.find("\"verdict\":\"clean\""), std::string::npos) << blanks.out;
  EXPECT_NE(blanks.out.find("\"code\":\"trimmed-blanks\""), std::string::npos) << blanks.out;
  const Result strict = run({"check", "--strict", "  " + content + " "});
  EXPECT_EQ(strict.exit, 1);
  EXPECT_NE(strict.out.find("\"verdict\":\"damaged\""), std::string::npos) << strict.out;
  const Result trimmedDecode = run({"decode", content + " "});
  EXPECT_EQ(trimmedDecode.out, plain.out);
  EXPECT_EQ(trimmedDecode.exit, 0);
  // Content given as an argument has no file name, so the message says "input" and gives an offset
  // instead of a line and column.
  EXPECT_EQ(trimmedDecode.err.rfind("mdl-content: input: trimmed-blanks (offset 0): ", 0), 0u)
      << trimmedDecode.err;
  EXPECT_EQ(run({"decode", "--strict", content + " "}).exit, 1);
}

// decode and dump report damage but exit 0, unless --strict.
TEST(Cli, StrictMakesDamageExit1) {
  const std::string damaged = "@" + fixturePath("notification-truncated.txt");
  const std::string clean = "@" + fixturePath("notification.txt");
  const Result decode = run({"decode", damaged});
  EXPECT_EQ(decode.exit, 0);
  // The message names the file without the @ of the argument, followed by the place where the
  // content starts.
  EXPECT_NE(decode.err.find("mdl-content: " + fixturePath("notification-truncated.txt") +
                            ":1:1: damage: "),
            std::string::npos)
      << decode.err;
  // One line a note: the 8 listed notes of the code, then the 7 more it counts.
  EXPECT_EQ(std::count(decode.err.begin(), decode.err.end(), '\n'), 9) << decode.err;
  EXPECT_NE(decode.err.find(":1:1: damage: data-ended-early: 7 more, not listed\n"),
            std::string::npos)
      << decode.err;
  EXPECT_EQ(run({"decode", "--strict", damaged}).exit, 1);
  EXPECT_EQ(run({"dump", damaged}).exit, 0);
  EXPECT_EQ(run({"dump", "--strict", damaged}).exit, 1);
  EXPECT_EQ(run({"decode", "--strict", clean}).exit, 0);
  EXPECT_EQ(run({"dump", "--strict", clean}).exit, 0);
  EXPECT_EQ(run({"decode", clean}).err, "");
}

#if !defined(_WIN32)
// Output that cannot be written (standard output or --summary-json on a full
// disk) is an error with its reason, exit code 2, for every subcommand.
TEST(Cli, OutputThatCannotBeWrittenIsAnError) {
  // On /dev/full every write fails as on a full disk. Short output may sit in a buffer until it is
  // flushed, so the tool can learn of the failure only at the very end and must still report it.
  const std::string content = "@" + fixturePath("node-id.txt");
  const std::string json = scratchFile("full.json");
  writeFile(json, run({"decode", content}).out);
  const std::string output = scratchFile("full-output.txt");
  const std::string stdoutFull = "cannot write standard output: No space left on device\n";
  const std::string summaryFull = "cannot write /dev/full: No space left on device\n";
  // The --summary-json cases send standard output to an ordinary file, so that the summary is the
  // only thing that fails. The others are the reverse.
  const struct {
    std::vector<std::string> args;
    bool toFull;  // standard output on /dev/full, else to a file
    std::string message;
  } cases[] = {
      {{"check", content}, true, stdoutFull},
      {{"decode", content}, true, stdoutFull},
      {{"dump", content}, true, stdoutFull},
      {{"dump", "--html", content}, true, stdoutFull},
      {{"encode", json}, true, stdoutFull},
      {{"check", "--lines", "-q", fixturePath("lines/blank-lines.txt")}, true, stdoutFull},
      {{"--help"}, true, stdoutFull},
      {{"check", "--summary-json", "/dev/full", content}, false, summaryFull},
      {{"check", "--lines", "--summary-json", "/dev/full", fixturePath("lines/blank-lines.txt")},
       false,
       summaryFull},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    // The third argument makes run leave the output file alone. The cases can share it, as each
    // run truncates it, and the test removes it after the loop.
    const Result r = run(c.args, "", c.toFull ? "/dev/full" : output);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err.rfind("mdl-content: " + c.message, 0), 0u) << r.err;
  }
  std::remove(output.c_str());
}
#endif

// Colour only when asked for or on a terminal, never with NO_COLOR or
// --color=never; offsets in hex with --hex-offsets.
TEST(Cli, DumpColourAndHexOffsets) {
  // This fixture is used because its dump contains a marked fault. The escape sequences are the
  // standard terminal ones: 31 is red, here for the fault, and 36 is cyan, here for the header
  // name.
  const std::string content = "@" + fixturePath("asset-overshoot.txt");
  const Result always = run({"dump", "--color=always", content});
  EXPECT_NE(always.out.find("\033[31m[overshoots the data"), std::string::npos) << always.out;
  EXPECT_NE(always.out.find("\033[36mheader name"), std::string::npos);
  const Result never = run({"dump", "--color=never", content});
  EXPECT_EQ(never.out, run({"dump", content}).out);  // standard output is no terminal
  EXPECT_EQ(never.out.find('\033'), std::string::npos);
#if !defined(_WIN32)
  // On a terminal (script(1) gives it one, where it is installed) colour is
  // on, unless NO_COLOR is set or --color=never is given.
  const auto onTerminal = [&](const std::string& environment, const std::string& flags) {
    const std::string path = scratchFile("terminal.out");
    // Two shells read this line, hence the double quoting: the inner quotes are for the shell that
    // script starts, the outer ones for the shell of std::system. script runs the tool on a
    // terminal, keeps no typescript, and its output goes to the scratch file. The environment
    // prefix applies to script and so to the tool.
    const std::string command =
        environment + " script -qec " +
        shellQuoted(shellQuoted(kBin) + " dump " + flags + " " + shellQuoted(content)) +
        " /dev/null > " + shellQuoted(path) + " < /dev/null";
    const bool ran = std::system(command.c_str()) == 0;
    const std::string out = readFile(path);
    std::remove(path.c_str());
    // The substitute text holds no colour sequence, so a failed run cannot pass the check that
    // expects colour.
    return ran ? out : std::string("(did not run)");
  };
  // The command above starts the tool directly and not through toolCommand, so it cannot work
  // where an emulator is needed. script is an optional program, so its absence skips these checks
  // and does not fail them.
  if (std::string(MDL_CONTENT_EMULATOR).empty() &&
      std::system("command -v script > /dev/null") == 0) {
    // env -u removes a NO_COLOR inherited from whoever runs the tests; it would switch the
    // expected colour off.
    EXPECT_NE(onTerminal("env -u NO_COLOR", "").find("\033[36mheader name"), std::string::npos);
    EXPECT_EQ(onTerminal("NO_COLOR=1", "").find('\033'), std::string::npos);
    EXPECT_EQ(onTerminal("env -u NO_COLOR", "--color=never").find('\033'), std::string::npos);
  }
#endif
  // The leading line break and two blanks tie the match to the start of a row. 0x3C is offset 60.
  const Result hex = run({"dump", "--hex-offsets", content});
  EXPECT_NE(hex.out.find("\n  0x3C  E8 03 00 00"), std::string::npos) << hex.out;
}

}  // namespace
