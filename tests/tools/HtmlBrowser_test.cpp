// `dump --html` in a real browser: Debian's chromium, headless. For each page
// (one per bundled example, damaged fixtures, and a --lines page of mixed
// content), the test checks that the page loads with no script error (the
// page's window.onerror writes into #script-errors, read back with
// --dump-dom), that the DOM holds one row per field of the library's report
// with the same path and byte range, that every byte is marked read or unread
// and damaged or not as the report says, that the table of contents marks each
// line's verdict, and that selecting each row highlights exactly its bytes and
// selecting each byte its row (the page's #selftest). It takes a screenshot of
// each page into the build folder (screenshots/).
//
// A busy machine sometimes kills the browser before it loads the page: a load
// is tried again, three times in all, when the browser dies by a signal or
// writes no document, and never for what the page itself does (the fake
// browsers of BrowserFailure hold both). A failed load shows chromium's
// standard error.
//
// Skipped when chromium is not installed, except in CI (CI set), where
// scripts/install-deps.sh installs it: there a missing browser fails.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "meridel/inspect/ContentCheck.h"
#include "tests/support/Files.h"

extern char** environ;

namespace {

using MeridelTest::readFile;
using MeridelTest::shellQuoted;

namespace md = MeridelExtensionData;

const std::string kBin = MDL_CONTENT_BIN;
const std::string kDir = MDL_CONTENT_TESTS_DIR;
const std::string kExamples = MDL_CONTENT_EXAMPLES_DIR;
const std::string kScratch = MDL_CONTENT_SCRATCH;

int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return std::string();
}

// The browser a page is loaded in, and how long one load may take, its
// retries included. Sanitizer builds run beside heavy instrumented suites, so
// CMake passes a larger factor there (and scales the test's own timeout).
struct Browser {
  std::string program;
  int seconds = 120 * MDL_CONTENT_TIME_FACTOR;
};

constexpr int kAttempts = 3;
constexpr std::size_t kShownErrorBytes = 4000;

// How one run of the browser ended.
struct Exit {
  std::string startError;  // why it could not be started, if it was not
  bool timedOut = false;
  int signal = 0;  // the signal it died by, directly or as 128+N from its wrapper shell
  int code = 0;
};

// Runs `argv` in a process group of its own, standard output to `out` and
// standard error to `err`, until it exits or `deadline` passes; then kills
// what is left of the group (chromium's helper processes) before reaping it,
// so that the group's id cannot have been reused.
Exit run(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
         std::chrono::steady_clock::time_point deadline) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &files, &attributes, args.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&files);
  Exit ended;
  if (spawned != 0) {
    ended.startError = std::strerror(spawned);
    return ended;
  }
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ended.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (ended.timedOut) return ended;
  if (WIFSIGNALED(status)) {
    ended.signal = WTERMSIG(status);
  } else {
    ended.code = WEXITSTATUS(status);
    if (ended.code > 128 && ended.code < 128 + 32) ended.signal = ended.code - 128;
  }
  return ended;
}

// The end of `text`, at most `limit` bytes of it from a line's start.
std::string tail(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t from = text.find('\n', text.size() - limit);
  from = from == std::string::npos ? text.size() - limit : from + 1;
  return "[" + std::to_string(from) + " bytes before these]\n" + text.substr(from);
}

std::string describe(const Exit& exit, int seconds) {
  if (!exit.startError.empty()) return "could not be started: " + exit.startError;
  if (exit.timedOut) return "did not finish within " + std::to_string(seconds) + " s";
  if (exit.signal != 0 && exit.code != 0) {
    return "exited " + std::to_string(exit.code) + " (signal " + std::to_string(exit.signal) +
           ", " + strsignal(exit.signal) + ")";
  }
  if (exit.signal != 0) {
    return "died by signal " + std::to_string(exit.signal) + " (" + strsignal(exit.signal) + ")";
  }
  return "exited " + std::to_string(exit.code);
}

struct Load {
  bool ok = false;
  std::string failure;  // for the test's failure message
};

// Loads `url` in `browser` with `option` (--dump-dom or --screenshot=PATH),
// its standard output to `out`, and expects `document` (the dumped DOM, or
// the screenshot) to be written. The load is tried again, up to kAttempts in
// all, only when the browser itself failed: it could not start, died by a
// signal, or wrote no document. Whatever the page does shows in the document,
// and a browser that ran out of time or exited with an error after writing it
// fails at once. The failure names every attempt and shows the last one's
// standard error.
Load load(const Browser& browser, const std::string& url, const std::string& option,
          const std::string& out, const std::string& document) {
  static int profile = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(browser.seconds);
  const std::string err = out + ".stderr";
  const std::string what = browser.program + " " + option + " " + url;
  Load load;
  for (int attempt = 1;; ++attempt) {
    const std::string dir = kScratch + "/chromium-profile-" + std::to_string(::getpid()) + "-" +
                            std::to_string(profile++);
    std::vector<std::string> argv = {browser.program, "--headless"};
    // Chromium refuses to start its sandbox as root.
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    for (const char* flag :
         {"--disable-gpu", "--no-first-run", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--window-size=1280,900"}) {
      argv.push_back(flag);
    }
    argv.push_back("--user-data-dir=" + dir);
    argv.push_back(option);
    argv.push_back(url);
    std::remove(document.c_str());
    const Exit exit = run(argv, out, err, deadline);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    const bool wrote = std::filesystem::file_size(document, error) > 0 && !error;
    const bool browserFailed = !exit.timedOut && (exit.signal != 0 || !wrote);
    if (wrote && !exit.timedOut && exit.signal == 0 && exit.code == 0) {
      load.ok = true;
      return load;
    }
    std::string how = describe(exit, browser.seconds);
    if (!wrote) how += " without writing " + document;
    load.failure += "attempt " + std::to_string(attempt) + " of " + std::to_string(kAttempts) +
                    ": " + how + "\n";
    std::string errors = tail(readFile(err), kShownErrorBytes);
    if (errors.empty()) errors = "(none)\n";
    if (!browserFailed && attempt < kAttempts) {
      load.failure += "not tried again: the browser did not die before the page loaded\n";
    }
    if (!browserFailed || attempt == kAttempts) {
      load.failure = what + "\n" + load.failure + "its standard error:\n" + errors;
      return load;
    }
    std::cerr << what << "\nattempt " << attempt << " of " << kAttempts << ": " << how
              << "; trying again. Its standard error:\n"
              << errors << "\n";
  }
}

std::string unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += std::strlen(to)) {
      s.replace(at, std::strlen(from), to);
    }
  }
  return s;
}

struct Row {
  std::string path;
  std::uint64_t start, end;
};

// The field rows of the section with id `id` in the dumped DOM.
std::vector<Row> rowsOf(const std::string& dom, const std::string& id) {
  std::vector<Row> rows;
  const std::size_t begin = dom.find("<section class=\"content\" id=\"" + id + "\"");
  if (begin == std::string::npos) return rows;
  const std::size_t end = dom.find("</section>", begin);
  const std::string section = dom.substr(begin, end - begin);
  static const std::regex row(
      "<tr class=\"field[^\"]*\" data-f=\"[0-9]+\" data-path=\"([^\"]*)\" "
      "data-start=\"([0-9]+)\" data-end=\"([0-9]+)\"");
  for (std::sregex_iterator it(section.begin(), section.end(), row), last; it != last; ++it) {
    rows.push_back({unescape((*it)[1]), std::stoull((*it)[2]), std::stoull((*it)[3])});
  }
  return rows;
}

struct Cell {
  std::uint64_t index;
  bool read;  // belongs to a field
  bool unread, damage;
};

// The byte cells of the section with id `id` in the dumped DOM.
std::vector<Cell> cellsOf(const std::string& dom, const std::string& id) {
  std::vector<Cell> cells;
  const std::size_t begin = dom.find("<section class=\"content\" id=\"" + id + "\"");
  if (begin == std::string::npos) return cells;
  const std::size_t end = dom.find("</section>", begin);
  const std::string section = dom.substr(begin, end - begin);
  static const std::regex cell("<span class=\"b( [^\"]*)\" data-i=\"([0-9]+)\"( data-f=)?");
  for (std::sregex_iterator it(section.begin(), section.end(), cell), last; it != last; ++it) {
    const std::string classes = (*it)[1].str() + " ";
    cells.push_back({std::stoull((*it)[2]), (*it)[3].matched,
                     classes.find(" unread ") != std::string::npos,
                     classes.find(" damage ") != std::string::npos});
  }
  return cells;
}

// One row per field of the library's report, with its path and byte range;
// one cell per byte, marked unread exactly where no field read it, and marked
// damaged at every byte of a field cut short and at every damage note on a
// field (and nowhere in a clean content).
void expectSectionMatchesReport(const std::string& dom, const std::string& id,
                                const std::string& content) {
  SCOPED_TRACE("section " + id);
  md::CheckOptions options;
  options.recordFields = true;
  const md::ContentReport report = md::CheckContent(content, options);
  const std::vector<Row> rows = rowsOf(dom, id);
  ASSERT_EQ(rows.size(), report.fields.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const md::FieldSpan& f = report.fields[i];
    EXPECT_EQ(rows[i].path, f.path) << "row " << i;
    EXPECT_EQ(rows[i].start, f.offset) << f.path;
    EXPECT_EQ(rows[i].end, f.offset + f.held) << f.path;
  }

  const std::vector<Cell> cells = cellsOf(dom, id);
  ASSERT_EQ(cells.size(), report.bytes.size());
  std::vector<char> read(cells.size(), 0), damaged(cells.size(), 0);
  for (const md::FieldSpan& f : report.fields) {
    for (std::uint64_t b = f.offset; b < f.offset + f.held && b < cells.size(); ++b) {
      read[b] = 1;
      if (f.held < f.wanted) damaged[b] = 1;
    }
  }
  for (const md::ContentNote& n : report.notes) {
    if (n.category == md::NoteCategory::kDamage && !n.path.empty() && n.offset < cells.size()) {
      damaged[n.offset] = 1;
    }
  }
  for (std::size_t b = 0; b < cells.size(); ++b) {
    EXPECT_EQ(cells[b].index, b);
    EXPECT_EQ(cells[b].read, read[b] != 0) << "byte " << b;
    EXPECT_EQ(cells[b].unread, read[b] == 0) << "byte " << b;
    EXPECT_EQ(cells[b].damage, damaged[b] != 0) << "byte " << b;
    if (report.clean()) {
      EXPECT_FALSE(cells[b].damage) << "byte " << b;
    }
  }
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

struct Page {
  const char* name;
  std::vector<std::string> files;  // one content string each; more than one: --lines
};

void PrintTo(const Page& page, std::ostream* os) { *os << page.name; }

// Dumps `page` as HTML, loads it in `browser` and holds its DOM against the
// library's report, then takes a screenshot into `screenshots`.
void checkPageInBrowser(const Page& page, const Browser& browser, const std::string& screenshots) {
  const std::string base = kScratch + "/html-" + page.name;
  const std::string html = base + ".html";
  std::vector<std::string> contents;
  for (const std::string& f : page.files) contents.push_back(trimmed(readFile(f)));
  std::string command = shellQuoted(kBin) + " dump --html --quiet ";
  if (contents.size() == 1) {
    command += shellQuoted("@" + page.files[0]);
  } else {
    const std::string list = base + ".txt";
    std::ofstream out(list, std::ios::binary);
    for (const std::string& c : contents) out << c << "\n";
    out.close();
    command += "--lines " + shellQuoted(list);
  }
  ASSERT_EQ(shell(command + " > " + shellQuoted(html)), 0);

  const std::string domPath = base + ".dom.html";
  const Load loaded = load(browser, "file://" + html + "#selftest", "--dump-dom", domPath, domPath);
  ASSERT_TRUE(loaded.ok) << loaded.failure;
  const std::string dom = readFile(domPath);
  ASSERT_NE(dom.find("data-ready=\"1\""), std::string::npos) << "the page's script did not run";
  EXPECT_NE(dom.find("<div id=\"script-errors\"></div>"), std::string::npos)
      << dom.substr(dom.find("script-errors"), 400);
  const std::size_t self = dom.find("<pre id=\"self-test\">");
  ASSERT_NE(self, std::string::npos);
  EXPECT_EQ(dom.compare(self + 20, 3, "OK "), 0) << dom.substr(self, 600);

  if (contents.size() == 1) {
    expectSectionMatchesReport(dom, "content", contents[0]);
  } else {
    EXPECT_NE(dom.find("<nav id=\"toc\">"), std::string::npos);
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const std::string id = "line-" + std::to_string(i + 1);
      expectSectionMatchesReport(dom, id, contents[i]);
      // The table of contents marks each line with its verdict.
      const std::string verdict = md::VerdictName(md::CheckContent(contents[i]).verdict());
      EXPECT_NE(dom.find("<li class=\"" + verdict + "\"><a href=\"#" + id + "\">"),
                std::string::npos)
          << id << " " << verdict;
    }
  }

  ::mkdir(screenshots.c_str(), 0755);
  const std::string png = screenshots + "/" + page.name + ".png";
  const Load shot = load(browser, "file://" + html, "--screenshot=" + png, base + ".out", png);
  EXPECT_TRUE(shot.ok) << shot.failure;
}

// Whether chromium is missing; in CI, where it is installed, that also fails.
bool chromiumMissing() {
  if (!chromium().empty()) return false;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << "chromium is not installed (CI is set)";
  return true;
}

class HtmlInBrowser : public testing::TestWithParam<Page> {};

TEST_P(HtmlInBrowser, LoadsWithOneRowPerFieldAndHighlightsBothWays) {
  if (chromiumMissing()) GTEST_SKIP() << "chromium is not installed";
  checkPageInBrowser(GetParam(), Browser{chromium()}, kScratch + "/screenshots");
}

std::string example(const char* name) { return kExamples + "/" + name; }
std::string fixture(const char* name) { return kDir + "/fixtures/" + name; }

INSTANTIATE_TEST_SUITE_P(
    Pages, HtmlInBrowser,
    testing::Values(Page{"node_id", {example("node-id.txt")}},
                    Page{"sheet_metal", {example("sheet-metal.txt")}},
                    Page{"asset", {example("asset.txt")}},
                    Page{"notification", {example("notification.txt")}},
                    Page{"notification_truncated", {fixture("notification-truncated.txt")}},
                    Page{"asset_overshoot", {fixture("asset-overshoot.txt")}},
                    Page{"unknown_header", {fixture("node-id-unknown-header.txt")}},
                    Page{"node_id_trailing", {fixture("node-id-trailing.txt")}},
                    Page{"mixed_lines",
                         {example("asset.txt"), fixture("notification-truncated.txt"),
                          example("node-id.txt"), fixture("node-id-unknown-header.txt")}}),
    [](const testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

// A stand-in for chromium, a shell script: `body` runs after the script has
// counted its run in $run (1 on the first) and $chromium names the real one.
struct FakeBrowser {
  const char* name;
  const char* body;  // those that pass hand over to chromium
  int seconds;       // its time to load a page; 0: the usual
  // What checking a page through it gives: passes, or fails with `message`
  // among its failures; and how many times the script ran.
  bool passes;
  const char* message;
  int runs;
};

void PrintTo(const FakeBrowser& fake, std::ostream* os) { *os << fake.name; }

class BrowserFailure : public testing::TestWithParam<FakeBrowser> {};

// A browser that dies or writes nothing is tried again (a passing page takes
// two runs for its DOM and one for its screenshot); a wrong page, a failing
// self-test or a page that never finishes fails on the first run.
TEST_P(BrowserFailure, IsRetriedOnlyWhenTheBrowserDiesBeforeThePageLoads) {
  const FakeBrowser& fake = GetParam();
  if (fake.passes && chromiumMissing()) GTEST_SKIP() << "chromium is not installed";
  const std::string script = kScratch + "/fake-browser-" + fake.name + ".sh";
  const std::string runs = kScratch + "/fake-browser-" + fake.name + ".runs";
  std::remove(runs.c_str());
  MeridelTest::writeFile(script, "#!/bin/sh\necho run >> " + shellQuoted(runs) +
                                     "\nrun=$(wc -l < " + shellQuoted(runs) +
                                     ")\nchromium=" + shellQuoted(chromium()) + "\nulimit -c 0\n" +
                                     fake.body + "\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  Browser browser{script};
  if (fake.seconds != 0) browser.seconds = fake.seconds;

  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter intercept(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    checkPageInBrowser(Page{fake.name, {example("node-id.txt")}}, browser,
                       kScratch + "/fake-browser-screenshots");
  }
  std::string failures;
  for (int i = 0; i < results.size(); ++i) {
    if (results.GetTestPartResult(i).failed()) {
      failures += std::string(results.GetTestPartResult(i).message()) + "\n";
    }
  }
  if (fake.passes) {
    EXPECT_EQ(failures, "");
  } else {
    EXPECT_NE(failures.find(fake.message), std::string::npos) << failures;
  }
  const std::string counted = readFile(runs);
  EXPECT_EQ(std::count(counted.begin(), counted.end(), '\n'), fake.runs) << failures;
}

// Writes a page whose script ran and whose self-test failed, and a screenshot.
const char* const kFailingSelfTest =
    "for arg; do case $arg in --screenshot=*) echo png > \"${arg#--screenshot=}\";; esac; done\n"
    "echo '<html><body data-ready=\"1\"><div id=\"script-errors\"></div>"
    "<pre id=\"self-test\">FAIL row 1 highlights bytes 0-3</pre></body></html>'";

INSTANTIATE_TEST_SUITE_P(
    Fakes, BrowserFailure,
    testing::Values(
        // Dies by a signal after writing part of the document, then works.
        FakeBrowser{
            "traps_once",
            "[ $run -gt 1 ] || { echo '<html>'; kill -TRAP $$; }\nexec \"$chromium\" \"$@\"", 0,
            true, "", 3},
        // As a wrapper shell reports its child's SIGABRT.
        FakeBrowser{
            "exits_134_once",
            "[ $run -gt 1 ] || { echo '<html><body>'; exit 134; }\nexec \"$chromium\" \"$@\"", 0,
            true, "", 3},
        FakeBrowser{"writes_nothing_once", "[ $run -gt 1 ] || exit 0\nexec \"$chromium\" \"$@\"", 0,
                    true, "", 3},
        // Fails all three times; its standard error is in the failure.
        FakeBrowser{"crashes_every_time", "echo 'fake browser: segfault' >&2\nkill -SEGV $$", 0,
                    false, "fake browser: segfault", 3},
        FakeBrowser{"writes_another_page", "echo '<html><body>another page</body></html>'", 0,
                    false, "the page's script did not run", 1},
        // The DOM's checks fail, then the screenshot is taken: two runs.
        FakeBrowser{"page_fails_its_self_test", kFailingSelfTest, 0, false,
                    "FAIL row 1 highlights bytes 0-3", 2},
        FakeBrowser{"never_finishes", "exec sleep 600", 2, false, "did not finish within 2 s", 1}),
    [](const testing::TestParamInfo<FakeBrowser>& info) { return std::string(info.param.name); });

}  // namespace
