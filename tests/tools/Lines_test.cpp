// Line framing: the reader's line boundaries and numbers (across chunk
// boundaries, with and without a final LF), and frameLine's table of blank,
// CR, trimmed and TYPEID<TAB>CONTENT lines.
#include "Lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace mdlcontent {
namespace {

std::vector<std::string> readAll(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  LineReader reader(f, "test");
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) {
    lines.push_back(line);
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
