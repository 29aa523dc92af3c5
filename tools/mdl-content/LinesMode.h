// --lines: check, decode, dump or encode every line of an input, on `jobs`
// threads, with the output in input order (meridel/parallel/OrderedRun.h) and
// memory bounded by a few batches of lines (Lines.h), whatever the size of the
// input.
//
// Output: JSON Lines for check and decode (one object per non-blank line, with
// "line" first), the dumps one after another for dump (each headed by its line
// number; with html, one page with a section per line), one content string a
// line for encode. A line that cannot be taken (longer than maxLineBytes, no
// TAB with typeIdColumn, bad JSON for encode) is an error of that line: a message
// "mdl-content: FILE:LINE:COLUMN: ..." on standard error, {"line": N, "error": "..."} (or an empty
// line for encode) in the output, and exit code 2 at the end.
//
// Exit code: 2 when a line had an error; otherwise for check 1 when any
// content is damaged or of unknown kind; for decode and dump the same only
// with strict; else 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Lines.h"  // kDefaultMaxLineBytes

#include "meridel/inspect/ContentCheck.h"

namespace mdlcontent {

enum class LinesCommand { kCheck, kDecode, kDump, kEncode };

struct LinesOptions {
  LinesCommand command = LinesCommand::kCheck;
  std::string input;  // a file, or "" / "-" for standard input
  std::optional<MeridelExtensionData::RecordKind> kind;
  bool typeIdColumn = false;
  bool strict = false;    // surrounding blanks count as damage; damage exits 1
  bool quiet = false;     // no progress bar and no summary on standard error
  bool progress = false;  // standard error is a terminal
  bool html = false;      // dump: one HTML page
  bool hexOffsets = false;
  bool color = false;
  unsigned jobs = 1;
  std::string summaryJson;  // write the summary here instead of standard error
  // A longer line is an error of that line, skipped unread (Lines.h).
  std::uint64_t maxLineBytes = kDefaultMaxLineBytes;
};

int runLines(const LinesOptions& options);

}  // namespace mdlcontent
