// --lines (see LinesMode.h).
#include "LinesMode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Api.h"
#include "Check.h"
#include "Dump.h"
#include "Errors.h"
#include "Html.h"
#include "Input.h"
#include "Lines.h"
#include "Output.h"
#include "Platform.h"
#include "Progress.h"
#include "Records.h"
#include "meridel/parallel/OrderedRun.h"

namespace mdlcontent {

namespace md = MeridelExtensionData;

namespace {

// A batch ends after this many lines or bytes, whichever comes first.
constexpr std::size_t kBatchLines = 256;
constexpr std::size_t kBatchBytes = 1 << 18;

// The lines of a batch share one buffer, so that the serial reader makes no
// allocation per line; each worker copies out its lines (allocating and freeing
// them on its own thread, which keeps the allocator's arenas apart).
struct LineSpan {
  std::uint64_t number;
  std::size_t offset;
  std::size_t size;
  bool overlong;  // longer than --max-line-bytes: not read, an error of the line
};

struct Batch {
  std::string text;
  std::vector<LineSpan> lines;
  std::uint64_t bytesEnd = 0;  // input bytes read up to the end of this batch
  std::string out;
  std::string err;
  Summary summary;
  std::vector<HtmlTocEntry> toc;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

class LineWorker {
 public:
  LineWorker(const LinesOptions& options, std::string label)
      : o_(options), label_(std::move(label)) {}

  void work(Batch& batch) const {
    for (const LineSpan& span : batch.lines) {
      const std::uint64_t number = span.number;
      ++batch.summary.lines;
      if (span.overlong) {
        lineError(batch, number, o_.maxLineBytes + 1,
                  "line longer than --max-line-bytes (" + std::to_string(o_.maxLineBytes) +
                      " bytes); not read");
        continue;
      }
      std::string raw = lineText(batch, span);
      if (o_.command == LinesCommand::kEncode) {
        encodeLine(batch, number, raw);
        continue;
      }
      FramedLine line = frameLine(std::move(raw), o_.typeIdColumn);
      if (line.blank) {
        ++batch.summary.blank;
        continue;
      }
      if (!line.error.empty()) {
        lineError(batch, number, 1, line.error);
        continue;
      }
      if (line.trimmed) ++batch.summary.trimmed;
      if (o_.command == LinesCommand::kDump) {
        dumpLine(batch, number, line);
      } else {
        jsonLine(batch, number, line);
      }
    }
  }

 private:
  // A copy of the line, but for a long line at the end of the batch, which
  // takes the batch's buffer: a line of a gigabyte is not held twice.
  static std::string lineText(Batch& batch, const LineSpan& span) {
    if (span.size < kBatchBytes || &span != &batch.lines.back()) {
      return std::string(batch.text, span.offset, span.size);
    }
    std::string raw = std::move(batch.text);
    raw.erase(0, span.offset);
    return raw;
  }

  void lineError(Batch& batch, std::uint64_t number, std::uint64_t column,
                 const std::string& message) const {
    ++batch.summary.errors;
    batch.err += "mdl-content: " + positionLabel(label_, number, column) + message + "\n";
    if (o_.command == LinesCommand::kEncode) {
      batch.out += "\n";
    } else if (o_.command != LinesCommand::kDump) {
      Json j = Json::object();
      j["line"] = number;
      j["error"] = message;
      batch.out += j.dump() + "\n";
    }
  }

  md::ContentReport report(const FramedLine& line, bool recordFields) const {
    return checkReport(line.content, o_.kind, line.hasTypeId ? &line.typeId : nullptr,
                       recordFields);
  }

  // The tool's note on a trimmed line, or null.
  const ToolNote* noteOf(const FramedLine& line) const {
    if (!line.trimmed) return nullptr;
    return o_.strict ? &strictTrimmed_ : &trimmed_;
  }

  void jsonLine(Batch& batch, std::uint64_t number, const FramedLine& line) const {
    const bool decode = o_.command == LinesCommand::kDecode;
    const md::ContentReport r = report(line, decode);
    const ToolNote* note = noteOf(line);
    batch.summary.count(checkVerdict(r, note), r.kind);
    if (!decode || !r.kind) {
      appendCheckJson(batch.out, r, note, number);
      batch.out += '\n';
      return;
    }
    // The check object, then the record's members but its "kind".
    std::string check;
    appendCheckJson(check, r, note, number);
    check.pop_back();
    batch.out += check;
    const std::string record = recordJson(r).dump(-1, ' ', false, Json::error_handler_t::replace);
    // With a type identifier column, "typeId" is the line's, already written.
    const std::size_t from = record.find(r.typeId ? ",\"version\"" : ",\"typeId\"");
    batch.out.append(record, from == std::string::npos ? 1 : from, std::string::npos);
    batch.out += '\n';
  }

  void dumpLine(Batch& batch, std::uint64_t number, const FramedLine& line) const {
    const md::ContentReport r = report(line, true);
    const Json j = checkJson(r, noteOf(line));
    batch.summary.count(checkVerdict(r, noteOf(line)), r.kind);
    const std::string heading = "line " + std::to_string(number);
    if (o_.html) {
      const std::string id = "line-" + std::to_string(number);
      batch.out += htmlSection(r, j, line.content, id, heading);
      batch.toc.push_back({id, heading, j["kind"].is_string() ? j["kind"].get<std::string>() : "",
                           j["verdict"].get<std::string>()});
      return;
    }
    batch.out += "\u2500\u2500 " + heading + " \u2500\u2500\n";
    if (line.trimmed) batch.out += std::string("note     ") + kTrimmedDetail + "\n";
    DumpOptions dump;
    dump.hexOffsets = o_.hexOffsets;
    dump.color = o_.color;
    batch.out += renderDump(r, line.content, dump);
    batch.out += '\n';
  }

  void encodeLine(Batch& batch, std::uint64_t number, std::string& raw) const {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.find_first_not_of(" \t") == std::string::npos) {
      ++batch.summary.blank;
      return;
    }
    try {
      const Encoded encoded = encodeRecord(parseJson(raw));
      ++batch.summary.checked;
      if (auto k = md::RecordKindFromTypeId(encoded.typeId))
        ++batch.summary.perKind[static_cast<int>(*k)];
      batch.out += encoded.content;
      batch.out += '\n';
    } catch (const JsonValueError& e) {
      std::size_t line = 1, column = 1;
      locateJsonValue(raw, e.path(), line, column, e.occurrence());
      lineError(batch, number, column, e.what());
    } catch (const JsonSyntaxError& e) {
      lineError(batch, number, e.column(), "bad JSON: " + e.detail());
    } catch (const ToolError& e) {
      // Any other error of use is this line's too; the run goes on.
      lineError(batch, number, 1, e.what());
    }
  }

  const LinesOptions& o_;
  std::string label_;
  const ToolNote trimmed_{"input", kTrimmedCode, kTrimmedDetail};
  const ToolNote strictTrimmed_{"damage", kTrimmedCode, kTrimmedDetail};
};

}  // namespace

int runLines(const LinesOptions& o) {
  const bool fromStdin = o.input.empty() || o.input == "-";
  std::string path = o.input;
  if (!fromStdin && path[0] == '@') path.erase(0, 1);
  std::unique_ptr<std::FILE, FileCloser> file;
  std::FILE* in = stdin;
  if (!fromStdin) {
    errno = 0;
    file.reset(std::fopen(path.c_str(), "rb"));
    if (!file) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
    in = file.get();
  }
  const std::uint64_t totalBytes = regularFileSize(in);
  const std::string label = fromStdin ? std::string("<stdin>") : path;

  LineReader reader(in, label, o.maxLineBytes);
  const LineWorker worker(o, label);
  Progress progress(o.progress && !o.quiet, totalBytes);
  Summary summary;
  std::vector<HtmlTocEntry> toc;
  static char outBuffer[1 << 20];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  if (o.html) writeStandardOutput(htmlDocumentStart("mdl-content dump --lines"));

  std::string line;  // the reader's, reused from line to line
  const std::function<bool(Batch&)> read = [&](Batch& batch) {
    while (batch.lines.size() < kBatchLines && batch.text.size() < kBatchBytes &&
           reader.next(line)) {
      batch.lines.push_back(
          {reader.lineNumber(), batch.text.size(), line.size(), reader.overlong()});
      if (line.size() < kBatchBytes) {
        batch.text += line;
        continue;
      }
      // A long line moves into an empty batch, and the reader's line buffer
      // does not keep its size.
      if (batch.text.empty()) {
        batch.text.swap(line);
      } else {
        batch.text += line;
      }
      std::string().swap(line);
    }
    batch.bytesEnd = reader.bytesRead();
    return !batch.lines.empty();
  };
  const std::function<void(Batch&)> work = [&](Batch& batch) { worker.work(batch); };
  const std::function<void(Batch&)> write = [&](Batch& batch) {
    if (!batch.err.empty()) progress.message(batch.err);
    writeStandardOutput(batch.out);
    summary.add(batch.summary);
    for (HtmlTocEntry& e : batch.toc) toc.push_back(std::move(e));
    progress.update(summary.lines, batch.bytesEnd);
  };
  // Said once, before any line is read; the output is the same on any number
  // of threads.
  const auto shortfall = [&](const MeridelParallel::Shortfall& s) {
    const std::string reason = s.reason.empty() ? std::string() : " (" + s.reason + ")";
    progress.message(s.workers == 0 ? "mdl-content: the threads could not start" + reason +
                                          "; working on one thread\n"
                                    : "mdl-content: " + std::to_string(s.workers) + " of " +
                                          std::to_string(s.asked) + " threads started" + reason +
                                          "; working with " + std::to_string(s.workers) + "\n");
  };
  MeridelParallel::RunOptions run;
  run.jobs = o.jobs;
  run.shortfall = shortfall;
  MeridelParallel::runOrdered<Batch>(run, read, work, write);

  if (o.html) writeStandardOutput(htmlToc(toc) + htmlDocumentEnd());
  finishStandardOutput();
  progress.finish();

  if (!o.summaryJson.empty()) {
    writeWholeFile(o.summaryJson, summary.json().dump(2) + "\n");
  } else if (!o.quiet) {
    std::fprintf(stderr, "mdl-content: %s\n",
                 summary.text(o.command == LinesCommand::kEncode).c_str());
  }

  if (summary.errors != 0) return kExitInputError;
  const bool bad = summary.damaged != 0 || summary.unknown != 0;
  if (bad && (o.command == LinesCommand::kCheck || o.strict)) return kExitDamaged;
  return kExitOk;
}

}  // namespace mdlcontent
