// Reading the tool's input: a content string from an argument or standard
// input, a JSON document from a file or standard input. Failures to read and
// JSON syntax errors (with line and column) throw ToolError.
#pragma once

#include <string>

#include "Text.h"

namespace mdlcontent {

// `argument` itself, or standard input when it is empty or "-" (then with
// trailing whitespace removed).
std::string readContent(const std::string& argument);

// The whole of the file `path`, or of standard input for "" or "-".
std::string readFileOrStdin(const std::string& path);

// Parses `text`; nesting deeper than 64 levels is refused, as no record needs it.
Json parseJson(const std::string& text);

}  // namespace mdlcontent
