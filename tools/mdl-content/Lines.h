// Line framing for --lines: the input holds one content string (or, for
// `encode --lines`, one JSON document) per line.
//
//   - Lines end at LF; a final line without LF counts. A CR before the LF is
//     removed.
//   - A line that holds nothing but blanks (space, tab) is blank: skipped by
//     the callers and counted.
//   - Surrounding blanks are trimmed, and the line says so (`trimmed`): the
//     library itself reads the untrimmed text as empty, since a blank is a bad
//     Base64 character.
//   - With a type identifier column, a line is TYPEID<TAB>CONTENT, each part
//     trimmed; a line with no TAB is an error of that line.
//
// LineReader reads in chunks, so that memory holds one line and one chunk,
// never the whole input. A line longer than `maxLineBytes` (its bytes before
// the LF, a CR included) is overlong: the reader holds at most that many bytes
// of it and one chunk, skips the rest up to its LF unread, and gives it as an
// empty line marked overlong(), so that the caller can make it an error of
// that line and go on with the next.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace mdlcontent {

// The longest content string, JSON document or line the tool takes by default
// (--max-line-bytes): far beyond any record, and far below what makes a
// machine run out of memory.
inline constexpr std::uint64_t kDefaultMaxLineBytes = std::uint64_t{1} << 30;

class LineReader {
 public:
  // Reads `file`, named `name` in messages; does not close it.
  LineReader(std::FILE* file, std::string name, std::uint64_t maxLineBytes = kDefaultMaxLineBytes);

  // The next line without its LF; false at the end. Throws ToolError when the
  // input cannot be read.
  bool next(std::string& line);
  // The line next() gave last was longer than maxLineBytes; it was skipped
  // and given as empty.
  bool overlong() const { return overlong_; }
  // The physical number (from 1) of the line next() gave last.
  std::uint64_t lineNumber() const { return number_; }
  std::uint64_t bytesRead() const { return consumed_; }

 private:
  bool fill();
  void compact();
  void skipRestOfLine();

  std::FILE* file_;
  std::string name_;
  std::uint64_t max_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool eof_ = false;
  bool overlong_ = false;
  std::uint64_t number_ = 0;
  std::uint64_t consumed_ = 0;
};

struct FramedLine {
  bool blank = false;
  bool trimmed = false;  // surrounding blanks were removed from the content
  bool hasTypeId = false;
  std::string typeId;
  std::string content;
  std::size_t column = 1;  // where the content starts on the line, from 1
  std::string error;       // a fault of the line's form (no TAB), else empty
};

FramedLine frameLine(std::string raw, bool typeIdColumn);

// Removes surrounding space, tab, CR and LF from `text`; true when a space or
// a tab was among them (CR and LF the library skips anyway). `leading` is set
// to the number of characters removed at the start.
bool trimBlanks(std::string& text, std::size_t* leading = nullptr);

// The note a trimmed content gets, as the check object's notes hold it.
extern const char* const kTrimmedCode;
extern const char* const kTrimmedDetail;

}  // namespace mdlcontent
