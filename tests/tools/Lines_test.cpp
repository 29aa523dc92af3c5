// Line framing: the reader's line boundaries and numbers (across chunk
// boundaries, with and without a final LF), lines past the longest allowed,
// and frameLine's table of blank, CR, trimmed and TYPEID<TAB>CONTENT lines.
#include "Lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mdlcontent {
namespace {

// The lines of `text`; an overlong line is given as "(overlong)".
std::vector<std::string> readAll(const std::string& text,
                                 std::uint64_t maxLineBytes = kDefaultMaxLineBytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  LineReader reader(f, "test", maxLineBytes);
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) {
    if (reader.overlong()) {
      EXPECT_EQ(line, "");
    }
    lines.push_back(reader.overlong() ? "(overlong)" : line);
    EXPECT_EQ(reader.lineNumber(), lines.size());
  }
  EXPECT_EQ(reader.bytesRead(), text.size());
  std::fclose(f);
  return lines;
}

TEST(LineReader, SplitsAtLfAcrossChunks) {
  const std::string longLine(200000, 'A');  // longer than three chunks
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"one LF", "\n", {""}},
      {"no final LF", "ab\ncd", {"ab", "cd"}},
      {"final LF", "ab\ncd\n", {"ab", "cd"}},
      {"blank lines kept", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"CR stays for the framer", "a\r\nb\r\n", {"a\r", "b\r"}},
      {"long line", "x\n" + longLine + "\ny", {"x", longLine, "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.text), c.lines);
  }
}

// A line longer than the limit is skipped to its LF, and the lines after it
// keep their numbers; the limit counts the bytes before the LF.
TEST(LineReader, SkipsAnOverlongLineAndGoesOn) {
  const std::string atLimit(1000, 'x');
  const std::string overLimit(1001, 'x');
  const std::string longLine(300000, 'x');  // longer than several chunks
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"at the limit", atLimit + "\nb", {atLimit, "b"}},
      {"one byte over", "a\n" + overLimit + "\nb", {"a", "(overlong)", "b"}},
      {"a CR counts", atLimit + "\r\nb", {"(overlong)", "b"}},
      {"over many chunks", "a\n" + longLine + "\nb\n", {"a", "(overlong)", "b"}},
      {"the last line, with no LF", "a\n" + longLine, {"a", "(overlong)"}},
      {"two in a row", longLine + "\n" + longLine + "\n\nc", {"(overlong)", "(overlong)", "", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.text, 1000), c.lines);
  }
}

TEST(FrameLine, Table) {
  const struct {
    const char* raw;
    bool typeIdColumn;
    bool blank;
    bool trimmed;
    const char* typeId;
    const char* content;
    std::size_t column;
    bool error;
  } cases[] = {
      {"QUJD", false, false, false, "", "QUJD", 1, false},
      {"QUJD\r", false, false, false, "", "QUJD", 1, false},
      {"", false, true, false, "", "", 1, false},
      {"  \t ", false, true, false, "", "", 1, false},
      {"\r", false, true, false, "", "", 1, false},
      {"  QUJD\t", false, false, true, "", "QUJD", 3, false},
      {"QU JD", false, false, false, "", "QU JD", 1, false},  // inner blanks stay
      {"ID\tQUJD", true, false, false, "ID", "QUJD", 4, false},
      {" ID \t QUJD \r", true, false, true, "ID", "QUJD", 7, false},
      {"ID\t", true, false, false, "ID", "", 4, false},
      {"QUJD", true, false, false, "", "", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    const FramedLine f = frameLine(c.raw, c.typeIdColumn);
    EXPECT_EQ(f.blank, c.blank);
    EXPECT_EQ(!f.error.empty(), c.error);
    if (c.blank || c.error) continue;
    EXPECT_EQ(f.trimmed, c.trimmed);
    EXPECT_EQ(f.hasTypeId, c.typeIdColumn);
    EXPECT_EQ(f.typeId, c.typeId);
    EXPECT_EQ(f.content, c.content);
    EXPECT_EQ(f.column, c.column);
  }
}

TEST(TrimBlanks, OnlySpacesAndTabsCount) {
  std::string text = "\nQUJD\r\n";
  EXPECT_FALSE(trimBlanks(text));  // the library skips CR and LF itself
  EXPECT_EQ(text, "QUJD");
  text = " QUJD\n";
  EXPECT_TRUE(trimBlanks(text));
  EXPECT_EQ(text, "QUJD");
}

}  // namespace
}  // namespace mdlcontent
