// Errors of mdl-content. A ToolError is a fault of the input or of the command
// line: main prints its message as one line on standard error and exits with
// code 2. Anything else that escapes (std::bad_alloc) is an internal fault:
// exit code 3.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace mdlcontent {

inline constexpr int kExitOk = 0;
// check: some content is damaged or of unknown kind; decode and dump with --strict.
inline constexpr int kExitDamaged = 1;
inline constexpr int kExitInputError = 2;
inline constexpr int kExitInternalError = 3;

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

// A fault of one value of a JSON document, at `path` (a JSON pointer, "" for
// the document), so that the caller can say where it stands in the text.
// `occurrence` counts, from 1, the members of that name in their object: a
// member given twice is refused at its second occurrence.
class JsonValueError : public ToolError {
 public:
  JsonValueError(const std::string& message, std::string path, std::size_t occurrence = 1)
      : ToolError(message), path_(std::move(path)), occurrence_(occurrence) {}
  const std::string& path() const { return path_; }
  std::size_t occurrence() const { return occurrence_; }

 private:
  std::string path_;
  std::size_t occurrence_;
};

// A JSON syntax error at `line` and `column` (from 1), as nlohmann-json counts
// them; what() is "bad JSON at line L, column C: detail".
class JsonSyntaxError : public ToolError {
 public:
  JsonSyntaxError(std::size_t line, std::size_t column, const std::string& detail)
      : ToolError("bad JSON at line " + std::to_string(line) + ", column " +
                  std::to_string(column) + ": " + detail),
        line_(line),
        column_(column),
        detail_(detail) {}
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }
  const std::string& detail() const { return detail_; }

 private:
  std::size_t line_;
  std::size_t column_;
  std::string detail_;
};

}  // namespace mdlcontent
