// Line framing for --lines (see Lines.h).
#include "Lines.h"

#include <cerrno>
#include <cstring>

#include "Errors.h"

namespace mdlcontent {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kShrinkAbove = 64 * kChunk;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const char* const kTrimmedCode = "trimmed-blanks";
const char* const kTrimmedDetail =
    "surrounding blanks were removed; the library reads the untrimmed text as empty, since a "
    "blank is a bad Base64 character";

LineReader::LineReader(std::FILE* file, std::string name, std::uint64_t maxLineBytes)
    : file_(file), name_(std::move(name)), max_(maxLineBytes) {}

// Drops the lines already given; after a long line the buffer gives back the
// memory it no longer needs.
void LineReader::compact() {
  if (start_ == 0) return;
  buffer_.erase(0, start_);
  start_ = 0;
  if (buffer_.capacity() > kShrinkAbove && buffer_.size() < buffer_.capacity() / 4) {
    buffer_.shrink_to_fit();
  }
}

bool LineReader::fill() {
  if (eof_) return false;
  compact();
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

// Drops what the buffer holds of an overlong line and reads on, a chunk at a
// time, to just after its LF (or to the end of the input).
void LineReader::skipRestOfLine() {
  consumed_ += buffer_.size() - start_;
  std::string().swap(buffer_);  // the memory the long line took goes back
  start_ = 0;
  while (fill()) {
    const std::size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      consumed_ += lf + 1;
      start_ = lf + 1;
      return;
    }
    consumed_ += buffer_.size();
    buffer_.clear();
  }
}

bool LineReader::next(std::string& line) {
  overlong_ = false;
  std::size_t searched = start_;
  for (;;) {
    const std::size_t lf = buffer_.find('\n', searched);
    if (lf != std::string::npos) {
      overlong_ = lf - start_ > max_;
      if (overlong_) {
        line.clear();
      } else {
        line.assign(buffer_, start_, lf - start_);
      }
      consumed_ += lf + 1 - start_;
      start_ = lf + 1;
      ++number_;
      if (line.size() > kShrinkAbove) compact();  // not held twice while it is used
      return true;
    }
    if (buffer_.size() - start_ > max_) {
      skipRestOfLine();
      overlong_ = true;
      line.clear();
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
  // In place: a content of a gigabyte is not copied to drop a final LF.
  text.erase(end);
  text.erase(0, begin);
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
