// The check object (see Check.h and Api.h).
#include "Check.h"

#include "Api.h"
#include "meridel/host/ExtensionDataContent.h"

namespace mdlcontent {

namespace md = MeridelExtensionData;

namespace {

Json kindOrNull(const std::optional<md::RecordKind>& kind) {
  return kind ? Json(md::RecordKindName(*kind)) : Json(nullptr);
}

}  // namespace

Json checkJson(const md::ContentReport& report) {
  Json j = Json::object();
  j["kind"] = kindOrNull(report.kind);
  j["headerKind"] = kindOrNull(report.headerKind);
  if (report.forced) j["forced"] = true;
  if (report.typeId) {
    j["typeId"] = *report.typeId;
    j["typeIdKind"] = kindOrNull(report.typeIdKind);
  }
  const md::Verdict verdict = report.verdict();
  j["clean"] = verdict == md::Verdict::kClean;
  j["verdict"] = md::VerdictName(verdict);
  j["bytes"] = report.bytes.size();
  Json notes = Json::array();
  for (const md::ContentNote& note : report.notes) {
    Json n = Json::object();
    n["category"] = md::NoteCategoryName(note.category);
    n["code"] = md::NoteCodeName(note.code);
    n["path"] = note.path;
    n["offset"] = note.offset;
    n["detail"] = note.detail;
    notes.push_back(std::move(n));
  }
  j["notes"] = std::move(notes);
  Json counts = Json::object();
  for (const md::NoteTally& tally : report.tallies)
    counts[md::NoteCodeName(tally.code)] = tally.count;
  j["counts"] = std::move(counts);
  return j;
}

md::ContentReport checkReport(const std::string& content, std::optional<md::RecordKind> kind,
                              const std::string* typeId, bool recordFields) {
  md::CheckOptions options;
  options.kind = kind;
  options.recordFields = recordFields;
  if (typeId == nullptr) return md::CheckContent(content, options);
  const OXL::ExtensionDataContent host(OXL::UTF8String(typeId->data(), typeId->size()),
                                       OXL::UTF8String(content.data(), content.size()),
                                       OXL::kUnitTypeUnspecified,
                                       OXL::ExtensionDataContent::kObjectPathNone);
  return md::CheckContent(host, options);
}

Json checkContent(const std::string& content, std::optional<md::RecordKind> kind) {
  return checkJson(checkReport(content, kind));
}

Json checkHostContent(const std::string& typeId, const std::string& content,
                      std::optional<md::RecordKind> kind) {
  return checkJson(checkReport(content, kind, &typeId));
}

void addToolNote(Json& check, const char* category, const char* code, const std::string& detail) {
  Json n = Json::object();
  n["category"] = category;
  n["code"] = code;
  n["path"] = "";
  n["offset"] = 0;
  n["detail"] = detail;
  check["notes"].push_back(std::move(n));
  check["counts"][code] = 1;
  if (std::string(category) == "damage" && check["verdict"] == "clean") {
    check["clean"] = false;
    check["verdict"] = "damaged";
  }
}

}  // namespace mdlcontent
