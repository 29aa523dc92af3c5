// The progress bar and the summary of a run over many content strings.
//
// Progress draws one line on standard error, redrawn at most ten times a
// second: lines done, the rate, and, when the input's size is known, the share
// done and the time left. It draws nothing unless it is enabled (the caller
// enables it only when standard error is a terminal and --quiet is not given).
// Anything else written to standard error while it is shown goes through
// message(), which clears the bar first.
//
// Summary counts what a run saw; text() is the line printed on standard error
// at the end, json() the object --summary-json writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Text.h"
#include "meridel/inspect/ContentCheck.h"

namespace mdlcontent {

struct Summary {
  std::uint64_t lines = 0;    // physical lines read
  std::uint64_t blank = 0;    // blank lines, skipped
  std::uint64_t checked = 0;  // content strings read
  std::uint64_t clean = 0;
  std::uint64_t damaged = 0;
  std::uint64_t unknown = 0;  // of no known kind
  std::uint64_t errors = 0;   // lines that could not be taken (errors of use)
  std::uint64_t trimmed = 0;  // content strings with surrounding blanks
  std::uint64_t perKind[4] = {0, 0, 0, 0};

  void add(const Summary& other);
  // Counts one content string of `kind` (none: unknown) with `verdict`.
  void count(MeridelExtensionData::Verdict verdict,
             const std::optional<MeridelExtensionData::RecordKind>& kind);
  // `encoded`: the summary of encode --lines, which has no verdicts.
  std::string text(bool encoded = false) const;
  Json json() const;
};

class Progress {
 public:
  // `totalBytes` 0: the size of the input is unknown.
  Progress(bool enabled, std::uint64_t totalBytes);
  ~Progress();

  void update(std::uint64_t lines, std::uint64_t bytes);
  // Writes `text` (one or more whole lines) to standard error.
  void message(const std::string& text);
  // Removes the bar.
  void finish();

 private:
  void clear();

  bool enabled_;
  bool shown_ = false;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace mdlcontent
