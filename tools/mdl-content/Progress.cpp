// Progress bar and summary (see Progress.h).
#include "Progress.h"

#include <cstdio>

#include "meridel/inspect/ContentCheck.h"

namespace mdlcontent {

namespace md = MeridelExtensionData;

// Adds field by field, so a new counter has to be added here too or sums of several summaries lose
// it. The bound 4 is the size of perKind.
void Summary::add(const Summary& o) {
  lines += o.lines;
  blank += o.blank;
  checked += o.checked;
  clean += o.clean;
  damaged += o.damaged;
  unknown += o.unknown;
  errors += o.errors;
  trimmed += o.trimmed;
  for (int i = 0; i < 4; ++i) perKind[i] += o.perKind[i];
}

// Moves just checked, one verdict counter and perKind; lines, blank, trimmed and errors are left
// to the caller. The kind is counted apart from the verdict, so a damaged string of a known kind
// raises both damaged and its kind's count.
void Summary::count(md::Verdict verdict, const std::optional<md::RecordKind>& kind) {
  ++checked;
  if (verdict == md::Verdict::kClean) {
    ++clean;
  } else if (verdict == md::Verdict::kDamaged) {
    ++damaged;
  } else {
    ++unknown;
  }
  if (kind) ++perKind[static_cast<int>(*kind)];
}

std::string Summary::text(bool encoded) const {
  std::string out = std::to_string(lines) + (lines == 1 ? " line: " : " lines: ") +
                    std::to_string(checked) + (encoded ? " encoded (" : " checked (");
  for (md::RecordKind k : md::kAllRecordKinds) {
    out += std::string(md::RecordKindName(k)) + " " + std::to_string(perKind[static_cast<int>(k)]) +
           ", ";
  }
  if (encoded) {
    // The loop leaves ", " after the last kind. With verdicts the unknown count follows it; here
    // nothing does, so the two characters are cut.
    out.erase(out.size() - 2);
    out += "), " + std::to_string(blank) + " blank";
  } else {
    out += "unknown kind " + std::to_string(unknown) + "), " + std::to_string(clean) + " clean, " +
           std::to_string(damaged) + " damaged, " + std::to_string(blank) + " blank";
  }
  if (trimmed != 0) out += ", " + std::to_string(trimmed) + " trimmed";
  if (errors != 0) out += ", " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
  return out;
}

Json Summary::json() const {
  Json j = Json::object();
  j["lines"] = lines;
  j["blank"] = blank;
  j["checked"] = checked;
  Json kinds = Json::object();
  for (md::RecordKind k : md::kAllRecordKinds)
    kinds[md::RecordKindName(k)] = perKind[static_cast<int>(k)];
  j["kinds"] = std::move(kinds);
  j["clean"] = clean;
  j["damaged"] = damaged;
  j["unknown"] = unknown;
  j["trimmed"] = trimmed;
  j["errors"] = errors;
  return j;
}

// last_ can start at the clock's epoch because update() reads it only once shown_ is true.
Progress::Progress(bool enabled, std::uint64_t totalBytes)
    : enabled_(enabled), total_(totalBytes), start_(std::chrono::steady_clock::now()), last_() {}

Progress::~Progress() { finish(); }

void Progress::clear() {
  if (shown_) {
    std::fputs("\r\033[K", stderr);
    shown_ = false;
  }
}

void Progress::update(std::uint64_t lines, std::uint64_t bytes) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The limit holds only while the bar is visible, so the first call, and the first after
  // message(), draws at once.
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(lines) / seconds : 0.0;
  char buf[160];
  int n = std::snprintf(buf, sizeof buf, "\r\033[K%llu lines  %.0f lines/s",
                        static_cast<unsigned long long>(lines), rate);
  // A total of 0 would divide by zero, and more bytes than the total would overfill the bar; both
  // leave just the count and rate.
  if (total_ != 0 && bytes <= total_ && n > 0) {
    const double share = static_cast<double>(bytes) / static_cast<double>(total_);
    const int width = 24;
    const int filled = static_cast<int>(share * width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    // Assumes the rest runs at the average speed so far: a share of 0.25 after 30 seconds gives 30
    // * 0.75 / 0.25 = 90, shown as 1:30, with 6 of 24 cells filled.
    const double left = share > 0 ? seconds * (1 - share) / share : 0;
    const auto l = static_cast<unsigned long long>(left);
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n),
                  "  [%s] %3.0f%%  %llu:%02llu left", bar.c_str(), share * 100, l / 60, l % 60);
  }
  std::fputs(buf, stderr);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::message(const std::string& text) {
  clear();
  std::fputs(text.c_str(), stderr);
}

// May be called more than once, as the destructor does after an explicit call: clear() writes
// nothing when no bar is shown.
void Progress::finish() {
  clear();
  std::fflush(stderr);
}

}  // namespace mdlcontent
