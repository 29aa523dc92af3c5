// mdl-content: the command line. Parses the arguments (CLI11), runs one of
// dump, decode and encode, and turns every failure into one line on standard
// error: exit code 2 for faults of the input or the command line, 3 for an
// internal fault. Nothing else in the tool writes to the standard streams.
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "Base64Scan.h"
#include "Dump.h"
#include "Errors.h"
#include "Input.h"
#include "Kinds.h"
#include "Records.h"
#include "Walk.h"

#ifndef MERIDEL_VERSION
#define MERIDEL_VERSION "unknown"
#endif

namespace mdlcontent {
namespace {

CLI::Validator kindValidator() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (kindFromName(value)) return {};
        return "unknown kind '" + value + "' (known: " + kindList() + ")";
      },
      "KIND", "kind");
}

std::optional<Kind> forcedKind(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return kindFromName(name);
}

int runDump(const std::string& argument, const std::string& kind) {
  std::cout << renderDump(readContent(argument), forcedKind(kind));
  return kExitOk;
}

int runDecode(const std::string& argument, const std::string& kindArg, bool compact) {
  const std::string content = readContent(argument);
  const Base64Scan scan = scanBase64(content);
  const std::vector<std::uint8_t> bytes = libraryBytes(content);
  const std::optional<Kind> forced = forcedKind(kindArg);
  const Walk walk = walkContent(bytes, forced);
  if (!walk.kind) {
    std::string why =
        scan.failed ? base64Notes(scan).front() + ", which names no kind"
                    : "the header name " + showBytesText(walk.headerName) + " names no known kind";
    throw ToolError("unknown kind: " + why + "; give --kind (" + kindList() + ")");
  }
  if (scan.failed) std::cerr << "mdl-content: warning: " << base64Notes(scan).front() << '\n';
  const Json record = decodeRecord(content, bytes, *walk.kind, walk);
  std::cout << record.dump(compact ? -1 : 2) << '\n';
  return kExitOk;
}

int runEncode(const std::string& path, bool withTypeId) {
  const Json document = parseJson(readFileOrStdin(path));
  const Encoded encoded = encodeRecord(document);
  if (withTypeId) std::cout << encoded.typeId << '\n';
  std::cout << encoded.content << '\n';
  return kExitOk;
}

int run(int argc, char** argv) {
  CLI::App app{
      "Inspects and makes the content strings of Meridel extension-data records.\n"
      "A content string is read from the argument, or from standard input for \"-\" or\n"
      "none (trailing whitespace removed). Exit codes: 0 done, 2 bad input or usage,\n"
      "3 internal fault.",
      "mdl-content"};
  app.set_version_flag("--version", std::string("mdl-content ") + MERIDEL_VERSION,
                       "Print the version and exit");
  app.require_subcommand(1, 1);
  // Options are written --name or -n on every platform; an argument that
  // starts with "/" is a path or a value.
  app.allow_windows_style_options(false);
  app.footer("Run 'mdl-content SUBCOMMAND --help' for a subcommand's options.");

  std::string content;
  std::string kind;
  std::string file;
  bool withTypeId = false;
  bool compact = false;
  const std::string kindHelp =
      "Read the payload as this kind (" + kindList() + ") whatever the header name says";

  CLI::App* dump =
      app.add_subcommand("dump", "Print a content string's bytes as an annotated table");
  dump->footer(
      "Rows give offset, bytes, field and the value the library reads, with notes where the\n"
      "data is damaged or ends early. A damaged content string is not an error.");
  dump->add_option("content", content, "The content string, or - for standard input");
  dump->add_option("--kind", kind, kindHelp)->check(kindValidator());

  CLI::App* decode =
      app.add_subcommand("decode", "Print the record a content string holds as JSON");
  decode->footer("The record as the library reads it; the schema is in docs/mdl-content.md.");
  decode->add_option("content", content, "The content string, or - for standard input");
  decode->add_option("--kind", kind, kindHelp)->check(kindValidator());
  decode->add_flag("--compact", compact, "Print the JSON on one line");

  CLI::App* encode =
      app.add_subcommand("encode", "Print the content string of a record given as JSON");
  encode->footer("The JSON is in the schema decode prints (docs/mdl-content.md).");
  encode->add_option("file", file, "The JSON file, or - for standard input (the default)");
  encode->add_flag("--with-type-id", withTypeId,
                   "Print the kind's type identifier on a line before the content string");

  if (argc > 1 && argv[1][0] != '-') {
    const std::string first = argv[1];
    if (first != "dump" && first != "decode" && first != "encode") {
      throw ToolError("unknown subcommand '" + first +
                      "' (dump, decode, encode; see mdl-content --help)");
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    throw ToolError(std::string(e.what()) + " (see mdl-content --help)");
  }
  if (*dump) return runDump(content, kind);
  if (*decode) return runDecode(content, kind, compact);
  return runEncode(file, withTypeId);
}

}  // namespace
}  // namespace mdlcontent

int main(int argc, char** argv) {
  try {
    return mdlcontent::run(argc, argv);
  } catch (const mdlcontent::ToolError& e) {
    std::cerr << "mdl-content: " << e.what() << '\n';
    return mdlcontent::kExitInputError;
  } catch (const std::bad_alloc&) {
    std::cerr << "mdl-content: out of memory\n";
    return mdlcontent::kExitInternalError;
  } catch (const std::exception& e) {
    std::cerr << "mdl-content: internal error: " << e.what() << '\n';
    return mdlcontent::kExitInternalError;
  }
}
