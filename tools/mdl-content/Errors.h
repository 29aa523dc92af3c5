// Errors of mdl-content. A ToolError is a fault of the input or of the command
// line: main prints its message as one line on standard error and exits with
// code 2. Anything else that escapes (std::bad_alloc) is an internal fault:
// exit code 3.
#pragma once

#include <stdexcept>
#include <string>

namespace mdlcontent {

inline constexpr int kExitOk = 0;
inline constexpr int kExitInputError = 2;
inline constexpr int kExitInternalError = 3;

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace mdlcontent
