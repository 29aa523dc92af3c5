// mdl-content: the command line. Parses the arguments (CLI11), runs one of
// check, dump, decode and encode, and turns every failure into one line on
// standard error: exit code 2 for faults of the input or the command line, 3
// for an internal fault; check (and decode and dump with --strict) exits 1 on
// damage. Output that cannot be written is an error too (exit code 2): every
// run ends by flushing standard output and checking it (Output.h).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "Api.h"
#include "Check.h"
#include "Dump.h"
#include "Errors.h"
#include "Html.h"
#include "Input.h"
#include "Kinds.h"
#include "Lines.h"
#include "LinesMode.h"
#include "Output.h"
#include "Platform.h"
#include "Progress.h"
#include "Records.h"
#include "meridel/parallel/OrderedRun.h"

#ifndef MERIDEL_VERSION
// Stands in when the build defines no version, so --version then prints "mdl-content unknown".
#define MERIDEL_VERSION "unknown"
#endif

namespace mdlcontent {
namespace {

namespace md = MeridelExtensionData;

// One object serves all four subcommands. CLI11 stores references to these fields and fills them
// during app.parse, so a field whose option is not given, or not offered by the chosen subcommand,
// keeps the default written here. The empty strings and the zero in jobs mean "not given".
struct Options {
  std::string content;
  std::string kind;
  std::string file;
  std::string typeId;
  std::string color = "auto";
  std::string summaryJson;
  unsigned jobs = 0;
  std::uint64_t maxLineBytes = kDefaultMaxLineBytes;
  bool withTypeId = false;
  bool compact = false;
  bool lines = false;
  bool typeIdColumn = false;
  bool strict = false;
  bool quiet = false;
  bool html = false;
  bool hexOffsets = false;
};

// CLI11 reads the returned string as the verdict: empty accepts the value, anything else is the
// error text shown to the user.
CLI::Validator kindValidator() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (kindFromName(value)) return {};
        return "unknown kind '" + value + "' (known: " + kindList() + ")";
      },
      "", "kind");
}

// Without --kind the result is nullopt, which leaves the choice of kind to the data. A name given
// on the command line has already passed kindValidator by the time this runs.
std::optional<md::RecordKind> forcedKind(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return md::RecordKindFromName(name);
}

// An explicit always or never wins over the environment; only auto looks at NO_COLOR and then at
// the terminal.
bool useColor(const std::string& mode) {
  if (mode == "always") return true;
  if (mode == "never") return false;
  const char* noColor = std::getenv("NO_COLOR");
  // A variable that is set but empty does not count, so NO_COLOR= still leaves the choice to the
  // terminal test.
  if (noColor != nullptr && noColor[0] != '\0') return false;
  return isTerminal(stdout);
}

unsigned jobsOf(unsigned jobs) { return jobs != 0 ? jobs : MeridelParallel::defaultJobs(); }

// Copies the parsed options into the form runLines takes. The input comes as a parameter of its
// own because encode keeps its argument in Options::file and the other subcommands in
// Options::content.
int runLinesMode(LinesCommand command, const Options& o, const std::string& input) {
  LinesOptions lo;
  lo.command = command;
  lo.input = input;
  lo.kind = forcedKind(o.kind);
  lo.typeIdColumn = o.typeIdColumn;
  lo.strict = o.strict;
  lo.quiet = o.quiet;
  // Tied to standard error, not standard output, because that is where the progress bar goes;
  // redirecting the results does not turn it off.
  lo.progress = isTerminal(stderr);
  lo.html = o.html;
  lo.hexOffsets = o.hexOffsets;
  lo.color = !o.html && useColor(o.color);
  lo.jobs = jobsOf(o.jobs);
  lo.summaryJson = o.summaryJson;
  lo.maxLineBytes = o.maxLineBytes;
  return runLines(lo);
}

// The check of one content string, with the tool's note on trimmed input.
struct Checked {
  ContentInput input;
  md::ContentReport report;
  Json check;
};

// The common first half of check, dump and decode for a single content string: read and trim,
// build the report, then derive the JSON from it. recordFields is false for check, which prints
// only the JSON verdict, and true for dump and decode, which go on to use the report itself.
Checked checkInput(const Options& o, bool recordFields) {
  Checked c;
  c.input = readContentInput(o.content, o.maxLineBytes);
  // An empty --type-id is treated like a missing one, since the test is on the string and not on
  // whether the option was seen.
  c.report = checkReport(c.input.text, forcedKind(o.kind), o.typeId.empty() ? nullptr : &o.typeId,
                         recordFields);
  // With --strict the trimming is filed as damage instead of as a remark on the input. The note is
  // a local whose address goes to checkJson, so it has to live until that call returns.
  const ToolNote trimmed{o.strict ? "damage" : "input", kTrimmedCode, kTrimmedDetail};
  c.check = checkJson(c.report, c.input.trimmed ? &trimmed : nullptr);
  return c;
}

// positionLabel of the character at `offset` of the content (after trimming).
std::string positionIn(const ContentInput& in, std::size_t offset) {
  // Content that did not come from a file has no position to name; the empty result lets callers
  // put it in front of a message without a test.
  if (in.file.empty()) return std::string();
  std::size_t line = in.line, column = in.column;
  for (std::size_t i = 0; i < offset && i < in.text.size(); ++i) {
    if (in.text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return positionLabel(in.file, line, column);
}

// Builds the summary for a run over one content string, so lines and checked are both 1. Does
// nothing without --summary-json.
void writeSummaryJson(const Options& o, const Json& check) {
  if (o.summaryJson.empty()) return;
  Summary s;
  s.lines = 1;
  ++s.checked;
  const std::string verdict = check["verdict"].get<std::string>();
  // The conditional yields the counter itself, not a copy, which works only while the three
  // members share one type. Any verdict other than clean or damaged is counted as unknown.
  ++(verdict == "clean" ? s.clean : verdict == "damaged" ? s.damaged : s.unknown);
  // The kind is not a string when none was recognised; such content adds to no per-kind counter.
  if (check["kind"].is_string()) {
    // The dereference relies on RecordKindFromName knowing each kind name that checkJson writes,
    // so the two must stay in step.
    ++s.perKind[static_cast<int>(*md::RecordKindFromName(check["kind"].get<std::string>()))];
  }
  writeWholeFile(o.summaryJson, s.json().dump(2) + "\n");
}

// An unknown kind exits like damage, because only the verdict "clean" gives kExitOk.
int runCheck(const Options& o) {
  if (o.lines) return runLinesMode(LinesCommand::kCheck, o, o.content);
  const Checked c = checkInput(o, false);
  // Indent -1 keeps the object on one line. Damaged content can carry bytes that are not valid
  // UTF-8, on which dump throws by default; the replace handler writes a replacement character
  // instead.
  writeStandardOutput(c.check.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
  writeSummaryJson(o, c.check);
  return c.check["verdict"] == "clean" ? kExitOk : kExitDamaged;
}

// Damage leaves the exit code at kExitOk unless --strict is given; with it, an unknown kind also
// counts as not clean.
int runDump(const Options& o) {
  if (o.lines) return runLinesMode(LinesCommand::kDump, o, o.content);
  const Checked c = checkInput(o, true);
  if (o.html) {
    writeStandardOutput(htmlDocumentStart("mdl-content dump") +
                        htmlSection(c.report, c.check, c.input.text, "content", "content") +
                        htmlDocumentEnd());
  } else {
    // The text table is rendered from the report alone, which lacks the note on trimming, so it is
    // printed first. The HTML section is given c.check, which already holds that note.
    if (c.input.trimmed) writeStandardOutput(std::string("note     ") + kTrimmedDetail + "\n");
    DumpOptions dump;
    dump.hexOffsets = o.hexOffsets;
    dump.color = useColor(o.color);
    writeStandardOutput(renderDump(c.report, c.input.text, dump));
  }
  writeSummaryJson(o, c.check);
  return o.strict && c.check["verdict"] != "clean" ? kExitDamaged : kExitOk;
}

// The record goes to standard output and the notes to standard error, so the output stays one
// parseable JSON document even for damaged content.
int runDecode(const Options& o) {
  if (o.lines) return runLinesMode(LinesCommand::kDecode, o, o.content);
  const Checked c = checkInput(o, true);
  const std::string label = positionLabel(c.input.file, c.input.line, c.input.column);
  // Without a kind there is no record to print. The throw leaves before any output or summary file
  // is written, and main turns it into kExitInputError.
  if (!c.report.kind) {
    // At the bad character when the text fails to decode, else at the content.
    const std::string where =
        c.report.base64.decoded ? label : positionIn(c.input, c.report.base64.firstBadOffset);
    throw ToolError(where + unknownKindMessage(c.report));
  }
  const Json record = recordJson(c.report);
  writeStandardOutput(record.dump(o.compact ? -1 : 2, ' ', false, Json::error_handler_t::replace) +
                      "\n");
  // Damage and the note on trimmed input on standard error, one note a line;
  // notes past the listed ones of a code are summed up in one line.
  std::map<std::string, std::uint64_t> listed;
  // The map sorts by code, so this vector is what preserves the order in which the codes first
  // appeared.
  std::vector<std::pair<std::string, std::string>> codes;  // code, category, in order
  for (const Json& n : c.check["notes"]) {
    const std::string category = n["category"].get<std::string>();
    // Notes of other categories are dropped here; check still shows them in its JSON.
    if (category != "damage" && category != "field-table" && category != "input") continue;
    const std::string code = n["code"].get<std::string>();
    // A new map entry starts at 0 and the increment comes after the comparison, so a code is added
    // once however often it recurs, while listed ends up as the number of its notes.
    if (listed[code]++ == 0) codes.emplace_back(code, category);
    std::string where = n["path"].get<std::string>();
    where = where.empty() ? std::string() : " at " + where;
    std::cerr << "mdl-content: " << label << category << ": " << code << where << " (offset "
              << n["offset"].get<std::uint64_t>() << "): " << n["detail"].get<std::string>()
              << '\n';
  }
  for (const auto& [code, category] : codes) {
    // counts holds the full total for a code, while notes may list fewer. With a total of 120 and
    // 100 listed, the line reads "20 more, not listed". A code missing from counts gives 0 and so
    // no line.
    const std::uint64_t all = c.check["counts"].value(code, std::uint64_t{0});
    // Both numbers are unsigned; this test also keeps the subtraction below from wrapping around.
    if (all > listed[code]) {
      std::cerr << "mdl-content: " << label << category << ": " << code << ": "
                << all - listed[code] << " more, not listed\n";
    }
  }
  writeSummaryJson(o, c.check);
  return o.strict && c.check["verdict"] != "clean" ? kExitDamaged : kExitOk;
}

// Reads one JSON document and prints its content string. Encoding finishes before anything is
// written, so a refused document leaves standard output empty.
int runEncode(const Options& o) {
  if (o.lines) return runLinesMode(LinesCommand::kEncode, o, o.file);
  // An empty name and "-" both stand for standard input, which has no file name to put in
  // messages.
  const bool fromFile = !o.file.empty() && o.file != "-";
  const std::string text = readFileOrStdin(o.file, o.maxLineBytes);
  const Json document = parseJson(text, fromFile ? o.file : std::string());
  try {
    const Encoded encoded = encodeRecord(document);
    writeStandardOutput((o.withTypeId ? encoded.typeId + "\n" : std::string()) + encoded.content +
                        "\n");
  } catch (const JsonValueError& e) {
    if (!fromFile) throw;
    std::size_t line = 1, column = 1;
    // The error carries only the path of the offending value, so the source text, kept for this
    // purpose, is searched again to turn that path into a line and column.
    locateJsonValue(text, e.path(), line, column, e.occurrence());
    throw ToolError(positionLabel(o.file, line, column) + e.what());
  }
  return kExitOk;
}

// Adds the options the subcommands share. checking is true for check, dump and decode and false
// for encode; it selects the help wording and whether the options after the early return exist.
void addLinesOptions(CLI::App* sub, Options& o, bool checking) {
  sub->add_flag("--lines", o.lines,
                checking ? "The input (a FILE argument, or standard input) holds one content "
                           "string a line"
                         : "The input holds one JSON document a line; one content string a "
                           "line out");
  sub->add_option("--jobs,-j", o.jobs,
                  "With --lines: threads to use (default: one per CPU it may run on)")
      ->type_name("N");
  sub->add_flag("--quiet,-q", o.quiet, "No progress bar and no summary on standard error");
  sub->add_option("--summary-json", o.summaryJson,
                  checking ? "Write the summary as JSON to FILE instead of standard error"
                           : "With --lines: write the summary as JSON to FILE instead of "
                             "standard error")
      ->type_name("FILE");
  // The transform runs before the check, so the check sees plain digits: "2k" has become "2048",
  // and "0k" has become "0" and is refused.
  sub->add_option("--max-line-bytes", o.maxLineBytes,
                  std::string(checking ? "Refuse a content string" : "Refuse a JSON document") +
                      " (with --lines: a line) over N bytes (k, M, G: 1024s; default 1G)")
      ->type_name("N")
      ->transform(CLI::AsSizeValue(false).description(""))
      ->check(CLI::Validator(
          [](std::string& value) {
            // True when the value has no character other than 0, which covers "0" and "000" alike.
            return value.find_first_not_of('0') == std::string::npos ? "must be 1 or more"
                                                                     : std::string();
          },
          ""));
  // encode stops here, so its typeIdColumn, typeId and strict keep their defaults.
  if (!checking) return;
  sub->add_flag("--type-id-column", o.typeIdColumn,
                "With --lines: each line is TYPEID<TAB>CONTENT; a type identifier of another "
                "kind is damage");
  sub->add_option("--type-id", o.typeId,
                  "Check the content as host content with this type identifier")
      ->type_name("ID");
  sub->add_flag("--strict", o.strict,
                "Trimmed blanks are damage; for dump and decode, damage exits 1");
}

// Declares the command line, parses it, checks combinations of options and hands over to one
// subcommand. Its result is the exit code for runs that complete; faults leave as exceptions for
// main to translate.
int run(int argc, char** argv) {
  CLI::App app{
      "Checks, inspects and makes the content strings of Meridel extension-data records.\n"
      "A content string is read from the argument, from FILE for @FILE, or from standard\n"
      "input for \"-\" or none; surrounding blanks are trimmed, with a note. With --lines the\n"
      "input holds one content string a line. Exit codes: 0 done, 1 damage found (check;\n"
      "dump and decode with --strict), 2 bad input or usage or output that cannot be\n"
      "written, 3 internal fault.",
      "mdl-content"};
  app.set_version_flag("--version", std::string("mdl-content ") + MERIDEL_VERSION,
                       "Print the version and exit");
  // Exactly one subcommand is required, which is what allows the last line of this function to
  // call runEncode without a test.
  app.require_subcommand(1, 1);
  // Options are written --name or -n on every platform; an argument that
  // starts with "/" is a path or a value.
  app.allow_windows_style_options(false);
  app.footer(
      "Run 'mdl-content SUBCOMMAND --help' for a subcommand's options. The manual is\n"
      "'man mdl-content'; every option and the JSON and JSON Lines schemas are in\n"
      "mdl-content.md, installed in share/doc/MeridelExtensionData/ (docs/ in the sources).");

  // The add_option and add_flag calls below bind to this object by reference, so it must exist
  // before them and outlive app.parse.
  Options o;
  const std::string kindHelp =
      "Read the payload as this kind (" + kindList() + ") whatever the header name says";
  const std::string contentHelp =
      "The content string, @FILE, or - for standard input; with --lines, a FILE or -";

  CLI::App* check = app.add_subcommand(
      "check", "Print a verdict (clean, damaged, unknown) per content string, as JSON");
  check->footer(
      "One JSON object per content string (JSON Lines with --lines). Exit 0 when all are\n"
      "clean, 1 when any is damaged or of unknown kind, 2 on an error of use.");
  check->add_option("content", o.content, contentHelp);
  check->add_option("--kind", o.kind, kindHelp)->type_name("KIND")->check(kindValidator());
  addLinesOptions(check, o, true);

  CLI::App* dump =
      app.add_subcommand("dump", "Print a content string's bytes as an annotated table");
  dump->footer(
      "Rows give offset, bytes, field and the value the library reads, with notes where the\n"
      "data is damaged or ends early. A damaged content string is not an error (see --strict).");
  dump->add_option("content", o.content, contentHelp);
  dump->add_option("--kind", o.kind, kindHelp)->type_name("KIND")->check(kindValidator());
  dump->add_flag("--html", o.html, "Write a self-contained HTML byte map instead");
  dump->add_flag("--hex-offsets", o.hexOffsets, "Show offsets in hexadecimal");
  dump->add_option("--color", o.color,
                   "Colour: auto (on a terminal, unless NO_COLOR), always, never")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  addLinesOptions(dump, o, true);

  CLI::App* decode =
      app.add_subcommand("decode", "Print the record a content string holds as JSON");
  decode->footer(
      "The record as the library reads it; the schema is in docs/mdl-content.md. Damage is\n"
      "reported on standard error, one note a line.");
  decode->add_option("content", o.content, contentHelp);
  decode->add_option("--kind", o.kind, kindHelp)->type_name("KIND")->check(kindValidator());
  decode->add_flag("--compact", o.compact, "Print the JSON on one line");
  addLinesOptions(decode, o, true);

  CLI::App* encode =
      app.add_subcommand("encode", "Print the content string of a record given as JSON");
  encode->footer(
      "The JSON is in the schema decode prints (docs/mdl-content.md); a member given twice,\n"
      "a number beyond the range of a double and a NUL byte are refused. With --lines, one\n"
      "JSON document a line in, one content string a line out; a bad line gives an empty one.");
  // Not marked as required: when it is missing, file stays empty and runEncode reads standard
  // input.
  encode->add_option("file", o.file, "The JSON file, or - for standard input (the default)");
  encode->add_flag("--with-type-id", o.withTypeId,
                   "Print the kind's type identifier on a line before the content string");
  addLinesOptions(encode, o, false);

  // Runs before CLI11 so that a mistyped subcommand gets a message listing the valid ones. The
  // names repeat those given to add_subcommand; a new subcommand must be added here too or it is
  // refused.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string first = argv[1];
    if (first != "check" && first != "dump" && first != "decode" && first != "encode") {
      throw ToolError("unknown subcommand '" + first +
                      "' (check, dump, decode, encode; see mdl-content --help)");
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions with exit code 0. Their text is caught in a
    // string and sent through writeStandardOutput, so a failed write is noticed as for other
    // output.
    if (e.get_exit_code() == 0) {  // --help, --version
      std::ostringstream text;
      const int code = app.exit(e, text);
      writeStandardOutput(text.str());
      return code;
    }
    // Rethrown as ToolError so that usage faults end in kExitInputError rather than in CLI11's own
    // exit codes.
    throw ToolError(std::string(e.what()) + " (see mdl-content --help)");
  }
  // Rules that span two options are tested after parsing, because the validators above see one
  // value at a time.
  if (o.lines && !o.typeId.empty())
    throw ToolError("--type-id is for one content string; with --lines give --type-id-column");
  if (o.typeIdColumn && !o.lines) throw ToolError("--type-id-column needs --lines");
  // A subcommand pointer tests true through CLI11's conversion to bool when that subcommand was on
  // the command line.
  if (*check) return runCheck(o);
  if (*dump) return runDump(o);
  if (*decode) return runDecode(o);
  return runEncode(o);
}

}  // namespace
}  // namespace mdlcontent

int main(int argc, char** argv) {
  try {
    const int code = mdlcontent::run(argc, argv);
    // Has to come after run and inside the try block: output that fails only at the flush then
    // still reaches the handlers below, and the code from run is not returned.
    mdlcontent::finishStandardOutput();
    return code;
  } catch (const mdlcontent::ToolError& e) {
    std::cerr << "mdl-content: " << e.what() << '\n';
    return mdlcontent::kExitInputError;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler must stand before the general one to
    // be reached.
    std::cerr << "mdl-content: out of memory\n";
    return mdlcontent::kExitInternalError;
  } catch (const std::exception& e) {
    std::cerr << "mdl-content: internal error: " << e.what() << '\n';
    return mdlcontent::kExitInternalError;
  }
}
