// Reading the tool's input (see Input.h).
#include "Input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Errors.h"

namespace mdlcontent {

namespace {

constexpr int kMaxJsonDepth = 64;

std::string readStream(std::FILE* f, const std::string& what) {
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) != 0) out.append(buf, n);
  if (std::ferror(f)) throw ToolError("cannot read " + what + ": " + std::strerror(errno));
  return out;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string readContent(const std::string& argument) {
  if (!argument.empty() && argument != "-") return argument;
  std::string text = readStream(stdin, "standard input");
  const auto end = text.find_last_not_of(" \t\r\n\v\f");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string readFileOrStdin(const std::string& path) {
  if (path.empty() || path == "-") return readStream(stdin, "standard input");
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  return readStream(f.get(), path);
}

Json parseJson(const std::string& text) {
  try {
    return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxJsonDepth) {
        throw ToolError("bad JSON: nested more than " + std::to_string(kMaxJsonDepth) +
                        " levels deep");
      }
      return true;
    });
  } catch (const Json::parse_error& e) {
    // Line and column of the byte where the parser gave up (e.byte counts from 1).
    std::size_t line = 1, column = 1;
    const std::size_t end = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    for (std::size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    std::string detail = e.what();
    const std::size_t at = detail.find("parse error");
    const std::size_t colon = at == std::string::npos ? at : detail.find(": ", at);
    if (colon != std::string::npos) detail = detail.substr(colon + 2);
    throw ToolError("bad JSON at line " + std::to_string(line) + ", column " +
                    std::to_string(column) + ": " + detail);
  }
}

}  // namespace mdlcontent
