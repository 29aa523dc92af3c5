// Reading the tool's input (see Input.h).
#include "Input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Errors.h"
#include "Lines.h"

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

bool isBase64Text(const std::string& s) {
  for (unsigned char c : s) {
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!alphabet && c != '\r' && c != '\n') return false;
  }
  return true;
}

bool isExistingFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Line and column (from 1) of `offset` in `text`.
void lineColumn(const std::string& text, std::size_t offset, std::size_t& line,
                std::size_t& column) {
  line = 1;
  column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

// A walk over valid JSON text to the start of one value.
class JsonLocator {
 public:
  explicit JsonLocator(const std::string& text) : s_(text) {}

  std::size_t find(const std::vector<std::string>& tokens) {
    space();
    std::size_t found = i_;
    for (const std::string& token : tokens) {
      if (i_ >= s_.size()) break;
      if (s_[i_] == '{') {
        if (!member(token)) break;
      } else if (s_[i_] == '[') {
        if (!element(token)) break;
      } else {
        break;
      }
      found = i_;
    }
    return found;
  }

 private:
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  // The raw text of a string (escapes kept), the cursor after it.
  std::string string() {
    std::string out;
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) out += s_[i_++];
      out += s_[i_++];
    }
    ++i_;
    return out;
  }

  void skipValue() {
    space();
    if (i_ >= s_.size()) return;
    const char c = s_[i_];
    if (c == '"') {
      string();
    } else if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i_;
      space();
      while (i_ < s_.size() && s_[i_] != close) {
        if (close == '}') {
          space();
          string();
          space();
          ++i_;  // ':'
        }
        skipValue();
        space();
        if (i_ < s_.size() && s_[i_] == ',') ++i_;
        space();
      }
      ++i_;
    } else {
      while (i_ < s_.size() && std::strchr(",]} \t\r\n", s_[i_]) == nullptr) ++i_;
    }
  }

  // In the object at the cursor: to the last value of member `key`.
  bool member(const std::string& key) {
    const std::size_t start = i_;
    std::size_t hit = std::string::npos;
    ++i_;
    for (;;) {
      space();
      if (i_ >= s_.size() || s_[i_] == '}') break;
      const std::string name = string();
      space();
      ++i_;  // ':'
      space();
      if (unescapedEquals(name, key)) hit = i_;
      skipValue();
      space();
      if (i_ < s_.size() && s_[i_] == ',') ++i_;
    }
    i_ = hit == std::string::npos ? start : hit;
    return hit != std::string::npos;
  }

  bool element(const std::string& token) {
    const std::size_t start = i_;
    std::size_t index = 0;
    for (char c : token) {
      if (c < '0' || c > '9') return false;
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    ++i_;
    for (std::size_t k = 0;; ++k) {
      space();
      if (i_ >= s_.size() || s_[i_] == ']') break;
      if (k == index) return true;
      skipValue();
      space();
      if (i_ < s_.size() && s_[i_] == ',') ++i_;
    }
    i_ = start;
    return false;
  }

  // Keys the tool's paths name hold no escapes; a raw key with one is
  // compared through the parser.
  static bool unescapedEquals(const std::string& raw, const std::string& key) {
    if (raw.find('\\') == std::string::npos) return raw == key;
    try {
      return Json::parse("\"" + raw + "\"").get<std::string>() == key;
    } catch (const std::exception&) {
      return false;
    }
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

std::string positionLabel(const std::string& file, std::size_t line, std::size_t column) {
  if (file.empty()) return std::string();
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

ContentInput readContentInput(const std::string& argument) {
  ContentInput in;
  if (argument.empty() || argument == "-") {
    in.text = readStream(stdin, "standard input");
  } else if (argument[0] == '@') {
    in.file = argument.substr(1);
    in.text = readFileOrStdin(in.file.empty() ? std::string("./") : in.file);
  } else {
    if (!isBase64Text(argument) && isExistingFile(argument)) {
      throw ToolError("'" + argument + "' is not a content string but names a file; give @" +
                      argument + " to read the content from it");
    }
    in.text = argument;
  }
  std::size_t leading = 0;
  const std::string original = in.file.empty() ? std::string() : in.text;
  in.trimmed = trimBlanks(in.text, &leading);
  if (!in.file.empty()) lineColumn(original, leading, in.line, in.column);
  return in;
}

std::string readContent(const std::string& argument) { return readContentInput(argument).text; }

std::string readFileOrStdin(const std::string& path) {
  if (path.empty() || path == "-") return readStream(stdin, "standard input");
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  return readStream(f.get(), path);
}

Json parseJson(const std::string& text, const std::string& file) {
  try {
    return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxJsonDepth) {
        throw ToolError("bad JSON: nested more than " + std::to_string(kMaxJsonDepth) +
                        " levels deep");
      }
      return true;
    });
  } catch (const Json::parse_error& e) {
    // nlohmann-json's message: "[json.exception.parse_error.101] parse error
    // at line L, column C: detail".
    const std::string message = e.what();
    unsigned long line = 1, column = 1;
    const std::size_t at = message.find(" at line ");
    if (at != std::string::npos) {
      std::sscanf(message.c_str() + at, " at line %lu, column %lu", &line, &column);
    }
    const std::size_t colon = message.find(": ", at == std::string::npos ? 0 : at);
    const std::string detail = colon == std::string::npos ? message : message.substr(colon + 2);
    if (file.empty()) throw JsonSyntaxError(line, column, detail);
    throw ToolError(positionLabel(file, line, column) +
                    JsonSyntaxError(line, column, detail).what());
  }
}

void locateJsonValue(const std::string& text, const std::string& pointer, std::size_t& line,
                     std::size_t& column) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < pointer.size();) {
    std::size_t next = pointer.find('/', i + 1);
    if (next == std::string::npos) next = pointer.size();
    std::string token = pointer.substr(i + 1, next - i - 1);
    for (std::size_t k = 0; (k = token.find('~', k)) != std::string::npos; ++k) {
      if (k + 1 < token.size()) token.replace(k, 2, token[k + 1] == '1' ? "/" : "~");
    }
    tokens.push_back(std::move(token));
    i = next;
  }
  JsonLocator locator(text);
  lineColumn(text, locator.find(tokens), line, column);
}

}  // namespace mdlcontent
