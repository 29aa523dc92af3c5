// Reading the tool's input: a content string from an argument, a file
// (@FILE) or standard input, a JSON document from a file or standard input.
// Failures to read and JSON syntax errors throw ToolError; a message about
// input read from a file starts with FILE:LINE:COLUMN:. An input longer than
// `maxBytes` (--max-line-bytes) is refused as soon as the reader has that many
// bytes, so that an endless input (@/dev/zero) costs at most that much memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Lines.h"  // kDefaultMaxLineBytes
#include "Text.h"

namespace mdlcontent {

// A content string as the tool takes it.
struct ContentInput {
  std::string text;      // surrounding blanks and line breaks removed
  std::string file;      // the file it came from (@FILE), else empty
  std::size_t line = 1;  // where `text` starts in the file, from 1
  std::size_t column = 1;
  bool trimmed = false;  // a space or tab was removed (see Lines.h)
};

// `argument` itself; the file FILE for "@FILE"; standard input for "" or "-".
// Inside, line breaks stay: wrapped Base64 is one content string, as the
// library reads it. An argument that is not Base64 text but names an existing
// file is refused with a hint to give @FILE.
ContentInput readContentInput(const std::string& argument,
                              std::uint64_t maxBytes = kDefaultMaxLineBytes);

// readContentInput(argument).text.
std::string readContent(const std::string& argument);

// The whole of the file `path`, or of standard input for "" or "-".
std::string readFileOrStdin(const std::string& path, std::uint64_t maxBytes = kDefaultMaxLineBytes);

// "FILE:LINE:COLUMN: " for a position in `file`; "" when file is empty.
std::string positionLabel(const std::string& file, std::uint64_t line, std::uint64_t column);

// Parses `text` into a document, refusing what JSON text may hold but no
// record does, and what would otherwise be lost without a word:
//   - a syntax error (JsonSyntaxError), at its line and column as
//     nlohmann-json reports them;
//   - a NUL byte anywhere (JsonSyntaxError at the NUL): the parser would take
//     it for the end of the text and ignore what follows;
//   - nesting deeper than 64 arrays and objects (JsonSyntaxError at the
//     opening bracket of the 65th);
//   - a number beyond the range of a double, such as 1e400 (JsonValueError
//     "value out of range" at its path);
//   - a member given twice in one object (JsonValueError "duplicate member"
//     at its second occurrence): the parser would keep the last silently.
// With `file` given, each is a ToolError that starts positionLabel(file, ...).
Json parseJson(const std::string& text, const std::string& file = std::string());

// The line and column (from 1) where the value at JSON pointer `pointer`
// starts in the JSON `text`, taking the `occurrence`th member (from 1) of the
// last name of the pointer (the object holding the nearest existing ancestor
// when the value is missing). `text` need only be valid up to that value.
void locateJsonValue(const std::string& text, const std::string& pointer, std::size_t& line,
                     std::size_t& column, std::size_t occurrence = 1);

}  // namespace mdlcontent
