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
// Skipped when chromium is not installed, except in CI (CI set), where
// scripts/install-deps.sh installs it: there a missing browser fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "meridel/inspect/ContentCheck.h"
#include "tests/support/Files.h"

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

// Runs headless chromium on `url` with `what` (--dump-dom or --screenshot=...).
int browse(const std::string& url, const std::string& what, const std::string& outPath) {
  static int profile = 0;
  const std::string dir = kScratch + "/chromium-profile-" + std::to_string(::getpid()) + "-" +
                          std::to_string(profile++);
  std::string command = "timeout 120 " + shellQuoted(chromium()) + " --headless";
  if (::geteuid() == 0) command += " --no-sandbox";
  command +=
      " --disable-gpu --no-first-run --disable-background-networking --disable-component-update"
      " --disable-sync --window-size=1280,900 --user-data-dir=" +
      shellQuoted(dir) + " " + what + " " + shellQuoted(url) + " > " + shellQuoted(outPath) +
      " 2>/dev/null";
  const int rc = shell(command);
  shell("rm -rf " + shellQuoted(dir));
  return rc;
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

class HtmlInBrowser : public testing::TestWithParam<Page> {};

TEST_P(HtmlInBrowser, LoadsWithOneRowPerFieldAndHighlightsBothWays) {
  if (chromium().empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "chromium is not installed (CI is set)";
    GTEST_SKIP() << "chromium is not installed";
  }
  const Page& page = GetParam();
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
  ASSERT_EQ(browse("file://" + html + "#selftest", "--dump-dom", domPath), 0);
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

  ::mkdir((kScratch + "/screenshots").c_str(), 0755);
  const std::string png = kScratch + "/screenshots/" + page.name + ".png";
  std::remove(png.c_str());
  EXPECT_EQ(browse("file://" + html, "--screenshot=" + shellQuoted(png), "/dev/null"), 0);
  struct stat st;
  EXPECT_TRUE(::stat(png.c_str(), &st) == 0 && st.st_size > 0) << png;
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

}  // namespace
