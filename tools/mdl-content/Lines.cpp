// Line framing for --lines (see Lines.h).
#include "Lines.h"

#include <cerrno>
#include <cstring>

#include "Errors.h"

namespace mdlcontent {

namespace {

constexpr std::size_t kChunk = 1 << 16;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const char* const kTrimmedCode = "trimmed-blanks";
const char* const kTrimmedDetail =
    "surrounding blanks were removed; the library reads the untrimmed text as empty, since a "
    "blank is a bad Base64 character";

LineReader::LineReader(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

bool LineReader::fill() {
  if (eof_) return false;
  if (start_ != 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  const std::size_t n = std::fread(&buffer_[old], 1, kChunk, file_);
  buffer_.resize(old + n);
  if (n == 0) {
    if (std::ferror(file_)) throw ToolError("cannot read " + name_ + ": " + std::strerror(errno));
    eof_ = true;
    return false;
  }
  return true;
}

bool LineReader::next(std::string& line) {
  std::size_t searched = start_;
  for (;;) {
    const std::size_t lf = buffer_.find('\n', searched);
    if (lf != std::string::npos) {
      line.assign(buffer_, start_, lf - start_);
      consumed_ += lf + 1 - start_;
      start_ = lf + 1;
      ++number_;
      return true;
    }
    searched = buffer_.size() - start_;
    if (!fill()) break;
  }
  if (start_ >= buffer_.size()) return false;
  line.assign(buffer_, start_, std::string::npos);
  consumed_ += buffer_.size() - start_;
  start_ = buffer_.size();
  ++number_;
  return true;
}

bool trimBlanks(std::string& text, std::size_t* leading) {
  const auto isTrim = [](char c) { return isBlank(c) || c == '\r' || c == '\n'; };
  bool blank = false;
  std::size_t end = text.size();
  while (end > 0 && isTrim(text[end - 1])) blank |= isBlank(text[--end]);
  std::size_t begin = 0;
  while (begin < end && isTrim(text[begin])) blank |= isBlank(text[begin++]);
  if (leading) *leading = begin;
  if (begin != 0 || end != text.size()) text = text.substr(begin, end - begin);
  return blank;
}

FramedLine frameLine(std::string raw, bool typeIdColumn) {
  FramedLine f;
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  if (raw.find_first_not_of(" \t") == std::string::npos) {
    f.blank = true;
    return f;
  }
  std::size_t offset = 0;
  if (typeIdColumn) {
    const std::size_t tab = raw.find('\t', raw.find_first_not_of(" \t"));
    if (tab == std::string::npos) {
      f.error = "expected TYPEID<TAB>CONTENT, found no TAB";
      return f;
    }
    f.hasTypeId = true;
    f.typeId = raw.substr(0, tab);
    trimBlanks(f.typeId);
    offset = tab + 1;
    raw.erase(0, offset);
  }
  std::size_t leading = 0;
  f.trimmed = trimBlanks(raw, &leading);
  f.content = std::move(raw);
  f.column = offset + leading + 1;
  return f;
}

}  // namespace mdlcontent
