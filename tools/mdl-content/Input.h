// Reading the tool's input: a content string from an argument, a file
// (@FILE) or standard input, a JSON document from a file or standard input.
// Failures to read and JSON syntax errors throw ToolError; a message about
// input read from a file starts with FILE:LINE:COLUMN:.
#pragma once

#include <cstddef>
#include <string>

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
ContentInput readContentInput(const std::string& argument);

// readContentInput(argument).text.
std::string readContent(const std::string& argument);

// The whole of the file `path`, or of standard input for "" or "-".
std::string readFileOrStdin(const std::string& path);

// "FILE:LINE:COLUMN: " for a position in `file`; "" when file is empty.
std::string positionLabel(const std::string& file, std::size_t line, std::size_t column);

// Parses `text`; nesting deeper than 64 levels is refused, as no record needs
// it. A syntax error names its line and column as nlohmann-json reports them,
// after positionLabel(file, ...) when `file` is given.
Json parseJson(const std::string& text, const std::string& file = std::string());

// The line and column (from 1) where the value at JSON pointer `pointer`
// starts in the valid JSON `text` (the object holding the nearest existing
// ancestor when the value is missing).
void locateJsonValue(const std::string& text, const std::string& pointer, std::size_t& line,
                     std::size_t& column);

}  // namespace mdlcontent
