// Reading the tool's input (see Input.h).
#include "Input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Errors.h"
#include "Lines.h"
#include "Platform.h"

namespace mdlcontent {

namespace {

// Used twice, and both uses must agree: DocumentBuilder refuses to open a container when this many
// are open, and openingBeyond then looks for that same opening in the text to give its position.
constexpr int kMaxJsonDepth = 64;

std::string tooLong(std::uint64_t maxBytes) {
  return "longer than --max-line-bytes (" + std::to_string(maxBytes) + " bytes)";
}

// The limit is inclusive: exactly maxBytes bytes are accepted. `what` only names the source in
// messages, and the stream is left open for the caller.
std::string readStream(std::FILE* f, const std::string& what, std::uint64_t maxBytes) {
  std::string out;
  // A regular file is refused before it is read, or read into one allocation
  // of its size.
  const std::uint64_t size = regularFileSize(f);
  // An early refusal only. A size of 0 gives no hint, and a file can grow while it is read, so the
  // loop checks the limit again for every block.
  if (size > maxBytes) throw ToolError("cannot read " + what + ": " + tooLong(maxBytes));
  if (size != 0) out.reserve(static_cast<std::size_t>(size) + 1);
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) != 0) {
    if (out.size() + n > maxBytes)
      throw ToolError("cannot read " + what + ": " + tooLong(maxBytes));
    // Grown by doubling, but never past the limit.
    if (out.capacity() - out.size() < n) {
      // The check above has shown that size plus n is within the limit, so the cap can never make
      // the buffer too small. With a limit of 150000, a full capacity of 131072 and 10000 new
      // bytes, doubling asks for 262144 and 150000 is reserved.
      const std::uint64_t wanted = std::max<std::uint64_t>(2 * out.capacity(), out.size() + n);
      out.reserve(static_cast<std::size_t>(std::min(wanted, maxBytes)));
    }
    out.append(buf, n);
  }
  // fread returns 0 both at the end and on a fault, and only ferror tells them apart. Without this
  // test, text cut short by a read error would pass as complete.
  if (std::ferror(f)) throw ToolError("cannot read " + what + ": " + std::strerror(errno));
  return out;
}

// Lets a unique_ptr close the file on every way out, including a throw from readStream. unique_ptr
// does not call it for a null pointer, so a failed fopen is no problem.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Tests the characters only, not length or padding, and is true for empty text. '/' is in the
// alphabet, so "dir/file" passes, while "a.txt" fails at the dot.
bool isBase64Text(const std::string& s) {
  for (unsigned char c : s) {
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!alphabet && c != '\r' && c != '\n') return false;
  }
  return true;
}

// Any failure of stat counts as no file, and a directory does not count either.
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
  // Keeps a reference, so the text must outlive the locator. The cursor is not reset between
  // calls; use a new locator for each lookup.
  explicit JsonLocator(const std::string& text) : s_(text) {}

  // The value at `tokens`, the last name taken at its `occurrence`th member.
  std::size_t find(const std::vector<std::string>& tokens, std::size_t occurrence) {
    // Goes down one token at a time, and each successful step leaves the cursor on the start of a
    // value. When a step fails, the result is the deepest value reached: for "/a/b" with no member
    // b, the start of the value of a. No tokens give the first character that is not blank.
    space();
    std::size_t found = i_;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const std::string& token = tokens[t];
      if (i_ >= s_.size()) break;
      if (s_[i_] == '{') {
        // Only the last name can be wanted at a later occurrence. In parseJson a repeated parent
        // is refused at its own key, before anything inside it is read.
        if (!member(token, t + 1 == tokens.size() ? occurrence : 1)) break;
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
      // A backslash is copied together with the character after it, so an escaped quote does not
      // end the string.
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) out += s_[i_++];
      out += s_[i_++];
    }
    ++i_;
    return out;
  }

  // Leaves the cursor just after the value, and calls itself for the elements of a container.
  // `member` and `element` use it to step over what they do not want.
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

  // In the object at the cursor: to the value of the `occurrence`th member
  // named `key`.
  bool member(const std::string& key, std::size_t occurrence) {
    const std::size_t start = i_;
    std::size_t seen = 0;
    ++i_;
    for (;;) {
      space();
      if (i_ >= s_.size() || s_[i_] == '}') break;
      const std::string name = string();
      space();
      ++i_;  // ':'
      space();
      // The counter goes up only for a matching name. In {"a":1,"b":2,"a":3} the second "a" stops
      // the walk with the cursor on 3.
      if (unescapedEquals(name, key) && ++seen == occurrence) return true;
      skipValue();
      space();
      if (i_ < s_.size() && s_[i_] == ',') ++i_;
    }
    // Back to the opening brace, so that a failed search does not move the position `find`
    // reports.
    i_ = start;
    return false;
  }

  // The token must be all digits; any other is refused before the cursor moves. In [10,20,30] the
  // token "2" skips two values and stops on 30, and an index past the end puts the cursor back on
  // the bracket.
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

// "/name" of a member or an element, as a JSON pointer writes it.
std::string pointerToken(const std::string& name) {
  // The reverse of the decoding in locateJsonValue, which has to find the member again: the name
  // "a/b~" becomes "/a~1b~0".
  std::string out = "/";
  for (char c : name)
    out += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
  return out;
}

// Thrown by DocumentBuilder::open, which does not know its offset in the text, and caught in
// parseDocument, which does the search for it.
struct TooDeep {};

// Builds the document from nlohmann-json's events, as its own parser does,
// and refuses what that parser lets through (see parseJson).
class DocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DocumentBuilder(Json& root) : root_(root) {}

  // Each handler returns true to let the parser go on; a refusal is always a throw.
  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return put(Json(value)); }
  bool string(string_t& value) { return put(Json(std::move(value))); }
  bool binary(binary_t& value) { return put(Json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    Level& top = levels_.back();
    // Checked when the name is read, before its value, while the message can still use `name`. For
    // {"a":1,"a":2} the error carries the path "/a" and occurrence 2, which leads the locator to
    // the second value.
    if (top.value->contains(name)) {
      throw JsonValueError("duplicate member \"" + name + "\" at " + at(pointer()) +
                               ": a member may be given only once",
                           pointer() + pointerToken(name), 2);
    }
    top.key = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string& token, const Json::exception& e) {
    if (e.id == 406) {  // a number beyond the range of a double
      // The refused number is not in the document yet, so the path is that of the value expected
      // next: the third element of "/list" gives "/list/2".
      const std::string path = pointer() + nextToken();
      throw JsonValueError(
          "value out of range at " + at(path) + ": " + token + " is beyond the range of a double",
          path);
    }
    // Ids of the hundreds group 1 are parse errors. The cast rethrows the full type; a throw of
    // `e` itself would copy only the base part, and the handler in parseDocument would not match
    // it.
    if (e.id / 100 == 1) throw *static_cast<const Json::parse_error*>(&e);
    throw ToolError(std::string("bad JSON: ") + e.what());
  }

 private:
  struct Level {
    Json* value;
    std::string token;  // how the parent reaches it: "/name" or "/3"
    std::string key;    // in an object: the member being read
  };

  static std::string at(const std::string& path) { return path.empty() ? "/" : path; }

  std::string pointer() const {
    // Starts at 1 because the outermost container has no token.
    std::string out;
    for (std::size_t i = 1; i < levels_.size(); ++i) out += levels_[i].token;
    return out;
  }

  // The token of the value read next in the innermost container.
  std::string nextToken() const {
    if (levels_.empty()) return std::string();
    const Level& top = levels_.back();
    // The elements read so far are already stored, so the size is the index of the next one.
    if (top.value->is_array()) return "/" + std::to_string(top.value->size());
    return pointerToken(top.key);
  }

  Json* place(Json&& value) {
    if (levels_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Level& top = levels_.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(value));
      return &top.value->back();
    }
    // `key` has refused duplicates, so the emplace inserts a new member and does not meet an old
    // one, which it would leave unchanged.
    return &*top.value->emplace(top.key, std::move(value)).first;
  }

  bool put(Json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(Json&& container) {
    if (levels_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) throw TooDeep();
    // Taken before `place`, which adds the container to its parent: afterwards the array's size
    // would be one higher, and the third element would be called "/3" instead of "/2".
    std::string token = nextToken();
    levels_.push_back({place(std::move(container)), std::move(token), std::string()});
    return true;
  }

  bool close() {
    levels_.pop_back();
    return true;
  }

  Json& root_;
  // The open arrays and objects, outermost first. A pointer stays valid: a
  // container gets no new element while one of its elements is open.
  std::vector<Level> levels_;
};

// The offset of the first '[' or '{' that opens a level deeper than `depth`.
std::size_t openingBeyond(const std::string& text, int depth) {
  // Brackets inside strings do not count, and an escaped quote does not end a string. With depth 1
  // the text "[[" gives offset 1; without a deeper opening the result is the length of the text.
  int level = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++level > depth) return i;
    } else if (c == ']' || c == '}') {
      --level;
    }
  }
  return text.size();
}

JsonSyntaxError syntaxErrorAt(const std::string& text, std::size_t offset,
                              const std::string& detail) {
  std::size_t line = 1, column = 1;
  lineColumn(text, offset, line, column);
  return JsonSyntaxError(line, column, detail);
}

// parseJson without a file: JsonSyntaxError and JsonValueError carry the
// position.
Json parseDocument(const std::string& text) {
  // Searches the whole text before parsing, so a NUL is reported ahead of a syntax error that
  // stands before it.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    throw syntaxErrorAt(text, nul,
                        "a NUL byte, which JSON text cannot hold (inside a string, write \\u0000)");
  }
  try {
    Json document;
    DocumentBuilder builder(document);
    // The returned flag needs no test: the builder's handlers return true or throw, so coming back
    // from here means the document is complete.
    Json::sax_parse(text, &builder);
    return document;
  } catch (const TooDeep&) {
    throw syntaxErrorAt(text, openingBeyond(text, kMaxJsonDepth),
                        "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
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
    throw JsonSyntaxError(line, column, detail);
  }
}

}  // namespace

// Without a file the label is empty, so a caller can put it in front of a message unconditionally.
// Otherwise it reads like "a.json:3:7: ".
std::string positionLabel(const std::string& file, std::uint64_t line, std::uint64_t column) {
  if (file.empty()) return std::string();
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

ContentInput readContentInput(const std::string& argument, std::uint64_t maxBytes) {
  ContentInput in;
  if (argument.empty() || argument == "-") {
    in.text = readStream(stdin, "standard input", maxBytes);
  } else if (argument[0] == '@') {
    in.file = argument.substr(1);
    // A lone "@" leaves the name empty, which readFileOrStdin would take for standard input; "./"
    // prevents that. "@-" does read standard input.
    in.text = readFileOrStdin(in.file.empty() ? std::string("./") : in.file, maxBytes);
  } else {
    // Only an argument that cannot be Base64 is looked up as a file. A name made of Base64
    // characters alone, such as "data", is taken as content.
    if (!isBase64Text(argument) && isExistingFile(argument)) {
      throw ToolError("'" + argument + "' is not a content string but names a file; give @" +
                      argument + " to read the content from it");
    }
    if (argument.size() > maxBytes) throw ToolError("the content argument is " + tooLong(maxBytes));
    in.text = argument;
  }
  // Where the text starts in the file: the trimmed prefix alone tells.
  const std::string prefix =
      in.file.empty() ? std::string() : in.text.substr(0, in.text.find_first_not_of(" \t\r\n"));
  std::size_t leading = 0;
  in.trimmed = trimBlanks(in.text, &leading);
  // Only input given with @ gets a counted position. If the text is all blanks, the prefix is the
  // whole text.
  if (!in.file.empty()) lineColumn(prefix, leading, in.line, in.column);
  return in;
}

std::string readContent(const std::string& argument) { return readContentInput(argument).text; }

std::string readFileOrStdin(const std::string& path, std::uint64_t maxBytes) {
  if (path.empty() || path == "-") return readStream(stdin, "standard input", maxBytes);
  // Cleared so that the message cannot report an older error if fopen fails without setting errno.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  return readStream(f.get(), path, maxBytes);
}

// Without a file name the typed errors pass through, so the caller can still read the position or
// path from them. With one, both become a plain ToolError with the position in front; other
// ToolErrors pass unchanged.
Json parseJson(const std::string& text, const std::string& file) {
  if (file.empty()) return parseDocument(text);
  try {
    return parseDocument(text);
  } catch (const JsonSyntaxError& e) {
    throw ToolError(positionLabel(file, e.line(), e.column()) + e.what());
  } catch (const JsonValueError& e) {
    std::size_t line = 1, column = 1;
    // A value error knows only its path, so the text is walked a second time to find the line and
    // column.
    locateJsonValue(text, e.path(), line, column, e.occurrence());
    throw ToolError(positionLabel(file, line, column) + e.what());
  }
}

void locateJsonValue(const std::string& text, const std::string& pointer, std::size_t& line,
                     std::size_t& column, std::size_t occurrence) {
  // Splits the pointer at each slash and decodes each token: "/a~1b/3" gives "a/b" and "3". An
  // empty pointer gives no tokens and so stands for the whole document.
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < pointer.size();) {
    std::size_t next = pointer.find('/', i + 1);
    if (next == std::string::npos) next = pointer.size();
    std::string token = pointer.substr(i + 1, next - i - 1);
    // Moves on past each replaced character, so that decoded text is not decoded again: "~01"
    // becomes "~1" and not "/".
    for (std::size_t k = 0; (k = token.find('~', k)) != std::string::npos; ++k) {
      if (k + 1 < token.size()) token.replace(k, 2, token[k + 1] == '1' ? "/" : "~");
    }
    tokens.push_back(std::move(token));
    i = next;
  }
  JsonLocator locator(text);
  lineColumn(text, locator.find(tokens, occurrence), line, column);
}

}  // namespace mdlcontent
