// The check object (see Check.h and Api.h).
#include "Check.h"

#include <cstring>

#include "Api.h"
#include "Lines.h"
#include "meridel/host/ExtensionDataContent.h"

namespace mdlcontent {

namespace md = MeridelExtensionData;

namespace {

// Appends `text` as a JSON string, as nlohmann-json dumps it (ensure_ascii off,
// bad UTF-8 replaced): plain text directly, anything else through the library.
void appendString(std::string& out, const std::string& text) {
  // Only printable ASCII without a quote or backslash can be copied as it stands. Bytes from 0x7F
  // up take the library path, so bad UTF-8 is replaced there instead of reaching the output.
  bool plain = true;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// The name goes in unescaped, so RecordKindName has to return text that needs no JSON escape. No
// kind becomes the bare word null, without quotes.
void appendKind(std::string& out, const std::optional<md::RecordKind>& kind) {
  if (kind) {
    out += '"';
    out += md::RecordKindName(*kind);
    out += '"';
  } else {
    out += "null";
  }
}

// Only path and detail are escaped. The category and code are written raw and must stay plain
// identifiers.
void appendNote(std::string& out, const char* category, const char* code, const std::string& path,
                std::uint64_t offset, const std::string& detail) {
  out += "{\"category\":\"";
  out += category;
  out += "\",\"code\":\"";
  out += code;
  out += "\",\"path\":";
  appendString(out, path);
  out += ",\"offset\":";
  out += std::to_string(offset);
  out += ",\"detail\":";
  appendString(out, detail);
  out += '}';
}

}  // namespace

md::Verdict checkVerdict(const md::ContentReport& report, const ToolNote* extra) {
  const md::Verdict verdict = report.verdict();
  // A "damage" extra only turns clean into damaged. Any other verdict is kept, so an unknown kind
  // stays unknown, and an extra of another category changes nothing.
  if (verdict == md::Verdict::kClean && extra != nullptr &&
      std::strcmp(extra->category, "damage") == 0) {
    return md::Verdict::kDamaged;
  }
  return verdict;
}

void appendCheckJson(std::string& out, const md::ContentReport& report, const ToolNote* extra,
                     std::uint64_t line) {
  out += '{';
  // Zero stands for no line number, so callers that want one must count lines from 1.
  if (line != 0) {
    out += "\"line\":";
    out += std::to_string(line);
    out += ',';
  }
  out += "\"kind\":";
  appendKind(out, report.kind);
  out += ",\"headerKind\":";
  appendKind(out, report.headerKind);
  if (report.forced) out += ",\"forced\":true";
  if (report.typeId) {
    out += ",\"typeId\":";
    appendString(out, *report.typeId);
    out += ",\"typeIdKind\":";
    appendKind(out, report.typeIdKind);
  }
  // Both "clean" and "verdict" come from this one value, extra included, so the two cannot
  // disagree.
  const md::Verdict verdict = checkVerdict(report, extra);
  out += verdict == md::Verdict::kClean ? ",\"clean\":true" : ",\"clean\":false";
  out += ",\"verdict\":\"";
  out += md::VerdictName(verdict);
  out += "\",\"bytes\":";
  out += std::to_string(report.bytes.size());
  out += ",\"notes\":[";
  bool first = true;
  for (const md::ContentNote& note : report.notes) {
    if (!first) out += ',';
    first = false;
    appendNote(out, md::NoteCategoryName(note.category), md::NoteCodeName(note.code), note.path,
               note.offset, note.detail);
  }
  // The extra note comes after the report's own, with an empty path and offset 0, because it
  // belongs to no place in the content.
  if (extra != nullptr) {
    if (!first) out += ',';
    appendNote(out, extra->category, extra->code, std::string(), 0, extra->detail);
  }
  out += "],\"counts\":{";
  first = true;
  for (const md::NoteTally& tally : report.tallies) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += md::NoteCodeName(tally.code);
    out += "\":";
    out += std::to_string(tally.count);
  }
  // The extra is counted as its own key with count 1, so its code must differ from every name in
  // the tallies or the object would hold the same key twice.
  if (extra != nullptr) {
    if (!first) out += ',';
    out += '"';
    out += extra->code;
    out += "\":1";
  }
  out += "}}";
}

// Parsing throws on malformed text, so each piece appendCheckJson writes has to be valid JSON.
Json checkJson(const md::ContentReport& report, const ToolNote* extra) {
  std::string text;
  appendCheckJson(text, report, extra);
  return Json::parse(text);
}

md::ContentReport checkReport(const std::string& content, std::optional<md::RecordKind> kind,
                              const std::string* typeId, bool recordFields) {
  md::CheckOptions options;
  options.kind = kind;
  options.recordFields = recordFields;
  // Without a type identifier the string is checked directly. With one, it is first wrapped as a
  // host object, using explicit lengths rather than terminators.
  if (typeId == nullptr) return md::CheckContent(content, options);
  const OXL::ExtensionDataContent host(OXL::UTF8String(typeId->data(), typeId->size()),
                                       OXL::UTF8String(content.data(), content.size()),
                                       OXL::kUnitTypeUnspecified,
                                       OXL::ExtensionDataContent::kObjectPathNone);
  return md::CheckContent(host, options);
}

Json checkContent(const std::string& content, std::optional<md::RecordKind> kind) {
  // As `check` reads a content given as an argument: trimmed, with a note.
  std::string text = content;
  // The category is "input", not "damage", so trimming alone leaves a clean verdict clean.
  static const ToolNote trimmed{"input", kTrimmedCode, kTrimmedDetail};
  // Trimming changes text in place and must come before the check, so the offsets in the notes
  // count from the trimmed text.
  const bool blanks = trimBlanks(text);
  return checkJson(checkReport(text, kind), blanks ? &trimmed : nullptr);
}

// Host content is not trimmed here: blanks around it reach the check unchanged.
Json checkHostContent(const std::string& typeId, const std::string& content,
                      std::optional<md::RecordKind> kind) {
  return checkJson(checkReport(content, kind, &typeId));
}

}  // namespace mdlcontent
