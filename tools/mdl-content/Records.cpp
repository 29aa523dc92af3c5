// decode and encode through the library's record classes (see Records.h).
#include "Records.h"

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "Api.h"
#include "Dump.h"
#include "Errors.h"
#include "Lines.h"
#include "meridel/MeridelExtensionData.h"
#include "meridel/host/NfyxNotificationField.h"
#include "meridel/text/GuidText.h"
#include "meridel/text/WideText.h"

namespace mdlcontent {

namespace {

using namespace MeridelExtensionData;

// --- Library values to JSON ---

std::string guidJson(const QelGUID& guid) { return GuidToText(guid); }

// Gives a JSON string when the units are well-formed UTF-16 and a {"utf16": [...]} object
// otherwise; textOf() accepts both forms.
Json textJson(const QelWString& text) { return wideTextJson(WideToUtf16(text)); }

// Starts the object that recordJson() fills with the members of one kind. encodeRecord() looks up
// these same three names.
Json header(Kind kind, std::int32_t version) {
  Json r = Json::object();
  r["kind"] = kindName(kind);
  r["typeId"] = typeIdOf(kind);
  r["version"] = version;
  return r;
}

// The getter has to match the value type of the field's info, so the switch goes by that type and
// not by the value. A type without a case keeps the null that a new Json holds, and that is the
// value makeField() accepts for a marker.
Json fieldJson(const NfyxNotificationField& field) {
  const NfyxNotificationFieldInfo* info = field.FieldInfo();
  const auto t = static_cast<unsigned>(info->ValueType());
  Json value;
  switch (t) {
    case kGuidPairValue:
      value = Json{{"guid", guidJson(field.Guid())}, {"globalGuid", guidJson(field.GlobalGuid())}};
      break;
    case kStringValue:
      value = textJson(field.String());
      break;
    case kGuidValue:
      value = guidJson(field.Guid());
      break;
    case kDoubleValue:
      value = doubleJson(field.Double());
      break;
    case kIntegerValue:
      value = field.Integer();
      break;
    case kBoolValue:
      value = field.Bool();
      break;
    case kCumulativeBoolValue:
      value = Json{{"local", field.LocalPartOfCumulativeBool()},
                   {"referencedCount", field.ReferencedPartOfCumulativeBoolCount()}};
      break;
    default:
      break;  // no value
  }
  return Json{{"id", static_cast<std::uint32_t>(field.FieldID())},
              {"name", info->Name()},
              {"valueType", valueTypeName(t)},
              {"value", std::move(value)}};
}

// The asset table in table order, equal keys included.
Json assetsJson(const MdlSelvaneExtensionData& record) {
  Json list = Json::array();
  // The list is captured by reference and returned right after, so the visitor has to run within
  // this call.
  record.VisitSelvaneAssets([&list](const SelvaneAsset& asset) {
    list.push_back(Json{{"key", keyJson(asset.key.Value())},
                        {"firstText", textJson(asset.value.firstText)},
                        {"secondText", textJson(asset.value.secondText)},
                        {"assetGuid", guidJson(asset.value.assetGuid)},
                        {"thirdText", textJson(asset.value.thirdText)}});
  });
  return list;
}

// --- JSON to library values ---

std::string at(const std::string& path) { return path.empty() ? "/" : path; }

// The three helpers below differ in the opening words of the message. Each passes the path twice:
// readable in the text, where at() turns the empty root path into "/", and unchanged as the
// exception's own argument.
[[noreturn]] void outOfRange(const std::string& path, const std::string& what) {
  throw JsonValueError("value out of range at " + at(path) + ": " + what, path);
}

[[noreturn]] void badValue(const std::string& path, const std::string& what) {
  throw JsonValueError("bad value at " + at(path) + ": " + what, path);
}

[[noreturn]] void wrongType(const std::string& path, const std::string& what) {
  throw JsonValueError("wrong type at " + at(path) + ": " + what, path);
}

// Reads the members of one JSON object and rejects the ones it did not use.
class Members {
 public:
  // Keeps a reference to the JSON object, not a copy, so the object has to outlive this reader.
  // Anything but an object is refused here, which lets the other methods rely on having keys.
  Members(const Json& value, std::string path) : value_(value), path_(std::move(path)) {
    if (!value_.is_object()) wrongType(path_, "expected an object");
  }

  const Json* find(const char* key) {
    // The key counts as used even when it is absent or its value is later refused. finish()
    // therefore reports just the names that the code never asked for.
    used_.insert(key);
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
  }

  const Json& need(const char* key) {
    const Json* v = find(key);
    if (v == nullptr) {
      throw JsonValueError("missing field \"" + std::string(key) + "\" at " + at(path_), path_);
    }
    return *v;
  }

  // Joins the key without JSON Pointer escaping, which is enough because the keys passed in are
  // fixed names without "/" or "~".
  std::string path(const char* key) const { return path_ + "/" + key; }

  // Call it after the last find() or need(): a key not yet asked for counts as unknown. The error
  // carries the path of the enclosing object and names the key in its text.
  void finish() const {
    for (auto it = value_.begin(); it != value_.end(); ++it) {
      if (used_.count(it.key()) == 0) {
        throw JsonValueError("unknown field \"" + it.key() + "\" at " + at(path_), path_);
      }
    }
  }

 private:
  const Json& value_;
  std::string path_;
  std::set<std::string> used_;
};

// Returns the integer when it lies in lo to hi. The unsigned branch does not test lo, so lo must
// be 0 or less and hi must not be negative. A number with a fraction or exponent, such as 5.0, is
// a wrong type and not a range error.
long long integerIn(const Json& v, const std::string& path, long long lo, long long hi) {
  if (!v.is_number_integer()) wrongType(path, "expected an integer");
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    // Compared as unsigned, before the cast: 18446744073709551615 would otherwise turn into -1 and
    // pass a range that starts below zero.
    if (u > static_cast<unsigned long long>(hi)) {
      outOfRange(path, std::to_string(u) + " is not in " + std::to_string(lo) + " to " +
                           std::to_string(hi));
    }
    return static_cast<long long>(u);
  }
  const auto s = v.get<long long>();
  if (s < lo || s > hi) {
    outOfRange(
        path, std::to_string(s) + " is not in " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return s;
}

std::uint32_t u32Of(const Json& v, const std::string& path) {
  // The range check makes the narrowing cast exact: 4294967295 passes, while 4294967296 and -1 are
  // reported as out of range.
  return static_cast<std::uint32_t>(integerIn(v, path, 0, 0xFFFFFFFFLL));
}

std::int32_t i32Of(const Json& v, const std::string& path) {
  return static_cast<std::int32_t>(integerIn(v, path, -2147483648LL, 2147483647LL));
}

bool boolOf(const Json& v, const std::string& path) {
  if (!v.is_boolean()) wrongType(path, "expected true or false");
  return v.get<bool>();
}

QelGUID guidOf(const Json& v, const std::string& path) {
  std::uint32_t words[4];
  // The type is tested before get<std::string>(), which on another JSON type would throw the JSON
  // library's own exception, without the path.
  if (!v.is_string()) wrongType(path, "expected a GUID text");
  if (!parseGuidText(v.get<std::string>(), words)) {
    badValue(path, "expected a GUID like \"0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4F\"");
  }
  // SetGUID() is given unsigned long words, which are 64 bits wide on many POSIX systems, so the
  // four 32-bit words are widened one by one instead of passing the array as it is.
  const unsigned long w[4] = {words[0], words[1], words[2], words[3]};
  QelGUID guid(QelGUID::kCreateNil);
  guid.SetGUID(w);
  return guid;
}

QelWString textOf(const Json& v, const std::string& path) {
  const std::u16string units = wideTextFromJson(v, path);
  QelWString text;
  // One UTF-16 unit becomes one wchar_t even where wchar_t has 32 bits, so a surrogate pair stays
  // two elements of the text.
  for (char16_t u : units) text.push_back(static_cast<wchar_t>(u));
  return text;
}

// Searches the names that valueTypeName() gives for 0 to 7, so both functions must keep the same
// bound. The result for an unknown name lies outside that range.
std::uint32_t valueTypeOf(const std::string& name) {
  for (unsigned t = 0; t < 8; ++t) {
    if (name == valueTypeName(t)) return t;
  }
  return 0xFFFFFFFFu;
}

// Builds one field from its JSON entry. The id alone decides the value type; name and valueType
// may be left out, but when given they must agree with the id. The new field belongs to owned, and
// the returned pointer stays valid when that vector grows, since the field itself lives on the
// heap.
NfyxNotificationField* makeField(const Json& entry, const std::string& path,
                                 std::vector<std::unique_ptr<NfyxNotificationField>>& owned) {
  Members m(entry, path);
  const std::uint32_t id = u32Of(m.need("id"), m.path("id"));
  // The id is compared with the field count before the cast to the enum and the lookup. An id too
  // large and a lookup that finds nothing both end in the same error.
  const NfyxNotificationFieldInfo* info = id < NfyxFieldInfo::GetFieldsCount()
                                              ? NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(id))
                                              : nullptr;
  if (info == nullptr) {
    outOfRange(m.path("id"), "no notification field has id " + std::to_string(id) + " (ids 0 to " +
                                 std::to_string(NfyxFieldInfo::GetFieldsCount() - 1) + ")");
  }
  const auto t = static_cast<unsigned>(info->ValueType());
  if (const Json* name = m.find("name")) {
    if (!name->is_string() || name->get<std::string>() != info->Name()) {
      badValue(m.path("name"),
               "field " + std::to_string(id) + " is named \"" + info->Name() + "\"");
    }
  }
  if (const Json* type = m.find("valueType")) {
    if (!type->is_string() || valueTypeOf(type->get<std::string>()) != t) {
      badValue(m.path("valueType"),
               "field " + std::to_string(id) + " has value type \"" + valueTypeName(t) + "\"");
    }
  }
  owned.push_back(std::make_unique<NfyxNotificationField>(info));
  NfyxNotificationField* field = owned.back().get();
  const std::string vp = m.path("value");
  // A marker carries no value, so "value" may be absent or null and anything else is an error. It
  // is still looked up, as finish() would otherwise reject the null that fieldJson() writes. This
  // branch returns early and so needs its own finish().
  if (t >= kMarkerValue) {
    const Json* v = m.find("value");
    if (v != nullptr && !v->is_null()) badValue(vp, "a marker field has no value: null");
    m.finish();
    return field;
  }
  const Json& v = m.need("value");
  switch (t) {
    case kGuidPairValue: {
      // A nested object gets its own reader and its own finish(), so a stray member inside "value"
      // is reported with the path of the value and not of the field.
      Members pair(v, vp);
      field->Guid(guidOf(pair.need("guid"), pair.path("guid")));
      field->GlobalGuid(guidOf(pair.need("globalGuid"), pair.path("globalGuid")));
      pair.finish();
      break;
    }
    case kStringValue:
      field->String(textOf(v, vp));
      break;
    case kGuidValue:
      field->Guid(guidOf(v, vp));
      break;
    case kDoubleValue:
      field->Double(doubleFromJson(v, vp));
      break;
    case kIntegerValue:
      field->Integer(i32Of(v, vp));
      break;
    case kBoolValue:
      field->Bool(boolOf(v, vp));
      break;
    case kCumulativeBoolValue: {
      Members cb(v, vp);
      // Local part and count are stored separately and both are required, the same two members
      // that fieldJson() writes for this type.
      field->LocalPartOfCumulativeBool(boolOf(cb.need("local"), cb.path("local")));
      field->ReferencedPartOfCumulativeBoolCount(
          u32Of(cb.need("referencedCount"), cb.path("referencedCount")));
      cb.finish();
      break;
    }
    default:
      break;
  }
  m.finish();
  return field;
}

}  // namespace

// The order of the names has to follow the numeric value types, because fieldJson() prints by that
// number and makeField() compares against it. The strings are static, so callers may keep the
// pointer.
const char* valueTypeName(unsigned valueType) {
  static const char* const kNames[] = {"guid-pair", "string",          "guid",  "double", "integer",
                                       "bool",      "cumulative-bool", "marker"};
  return valueType < 8 ? kNames[valueType] : "none";
}

// For callers that have no use for the notes on trimming and on Base64 that does not decode; they
// are gathered and dropped.
Json decodeContent(const std::string& content, std::optional<Kind> kind) {
  std::vector<std::string> warnings;
  return decodeContent(content, kind, warnings);
}

// Failed Base64 is named first, because the header name is then read from empty data and would say
// nothing about the cause.
std::string unknownKindMessage(const ContentReport& report) {
  if (!report.base64.decoded) {
    return "unknown kind: the Base64 text fails to decode at offset " +
           std::to_string(report.base64.firstBadOffset) +
           " (the library reads it as empty data); give --kind (" + kindList() + ")";
  }
  return "unknown kind: the header name " + showBytesText(report.header.name) +
         " names no known kind; give --kind (" + kindList() + ")";
}

Json decodeContent(const std::string& content, std::optional<Kind> forced,
                   std::vector<std::string>& warnings) {
  // As the tool reads a content given as an argument: trimmed, with a note.
  std::string text = content;
  // Works on a copy, so the caller's content stays as given. The note is added before the check
  // and is in warnings even when the kind turns out to be unknown and this throws.
  if (trimBlanks(text)) warnings.push_back(kTrimmedDetail);
  CheckOptions options;
  options.kind = forced;
  options.recordFields = true;
  const ContentReport report = CheckContent(text, options);
  // Must come before recordJson(), which uses the kind without testing it. Failed Base64 with a
  // forced kind is no error: it gets past this line and adds a warning instead.
  if (!report.kind) throw ToolError(unknownKindMessage(report));
  if (!report.base64.decoded) warnings.push_back(base64Notes(report).front());
  return recordJson(report);
}

Json recordJson(const ContentReport& report) {
  // The getters the listing makes non-const change nothing.
  Serialization& read = const_cast<Serialization&>(*report.record());
  // The version shown is the one read from the content, whereas encodeRecord() accepts only
  // kRecordFormatVersion.
  Json r = header(*report.kind, read.contentVersion);
  switch (*report.kind) {
    case Kind::kNodeId: {
      // This downcast, like those in the other cases, is unchecked: it relies on the report's kind
      // matching the class of the record it holds.
      auto& record = static_cast<MdlNodeIdExtensionData&>(read);
      r["nodeId"] = record.GetNodeId();
      r["participantId"] = record.GetParticipantId();
      r["participantGuid"] = guidJson(record.GetParticipantGUID());
      break;
    }
    case Kind::kSheetMetal:
      r["sheetMetal"] = static_cast<MdlSheetMetalExtensionData&>(read).IsSheetMetal();
      break;
    case Kind::kAsset: {
      auto& record = static_cast<MdlSelvaneExtensionData&>(read);
      std::vector<unsigned char> blob;
      record.GetSelvaneBlob(blob);
      r["blob"] = hexString(blob.data(), blob.size());
      r["assets"] = assetsJson(record);
      break;
    }
    case Kind::kNotification: {
      auto& record = static_cast<MdlNfyNotificationExtensionData&>(read);
      // Lists and names are paired by position, so the two arrays must keep the same order.
      // encodeRecord() uses the same three names in the same order.
      const NfyxFieldList* lists[] = {&record.GetNotificationFields(),
                                      &record.GetDVNotificationFields(),
                                      &record.GetPRNotificationFields()};
      const char* names[] = {"generalFields", "dvFields", "prFields"};
      for (int l = 0; l < 3; ++l) {
        Json list = Json::array();
        for (const NfyxNotificationField* field : *lists[l]) list.push_back(fieldJson(*field));
        r[names[l]] = std::move(list);
      }
      r["activeDVId"] = guidJson(record.GetActiveDVId());
      r["activePRId"] = guidJson(record.GetActivePRId());
      r["activeDVName"] = textJson(record.GetActiveDVName());
      r["activePRName"] = textJson(record.GetActivePRName());
      break;
    }
  }
  return r;
}

// Settles the kind first, since it decides which members are required, then reads them into a
// record of that kind. Each case calls finish() before taking the content, so a document with an
// unknown member yields an error and no output.
Encoded encodeRecord(const Json& document) {
  Members m(document, "");
  std::optional<Kind> kind;
  if (const Json* k = m.find("kind")) {
    // The assignment inside the condition runs only for a string, and an empty result counts as
    // failure. The message uses dump() so that a value of another type, such as 7, can be shown
    // too.
    if (!k->is_string() || !(kind = kindFromName(k->get<std::string>()))) {
      throw JsonValueError("unknown kind " + k->dump() + " at /kind (known: " + kindList() + ")",
                           "/kind");
    }
  }
  // Either "kind" or "typeId" is enough to choose the record. When both are given they must name
  // the same kind.
  if (const Json* t = m.find("typeId")) {
    const std::optional<Kind> byId =
        t->is_string() ? kindFromTypeId(t->get<std::string>()) : std::nullopt;
    if (!byId) {
      throw JsonValueError("unknown type identifier " + t->dump() + " at /typeId", "/typeId");
    }
    if (kind && *kind != *byId) {
      throw JsonValueError(std::string("type identifier conflict: /typeId names ") +
                               kindName(*byId) + " but /kind is " + kindName(*kind),
                           "/typeId");
    }
    kind = byId;
  }
  if (!kind) throw JsonValueError("missing field \"kind\" at /", "");
  if (const Json* v = m.find("version")) {
    // The wide range lets integerIn() deal with wrong types and numbers beyond 32 bits; a number
    // that fits but is not the supported version, such as 3, gets the error below.
    if (integerIn(*v, "/version", -2147483648LL, 2147483647LL) != kRecordFormatVersion) {
      outOfRange("/version", "the library writes only version 0");
    }
  }

  Encoded out;
  out.typeId = typeIdOf(*kind);
  switch (*kind) {
    case Kind::kNodeId: {
      MdlNodeIdExtensionData record;
      record.SetNodeId(u32Of(m.need("nodeId"), "/nodeId"));
      record.SetParticipantId(u32Of(m.need("participantId"), "/participantId"));
      record.SetParticipantGUID(guidOf(m.need("participantGuid"), "/participantGuid"));
      m.finish();
      out.content = record.GetContent();
      break;
    }
    case Kind::kSheetMetal: {
      MdlSheetMetalExtensionData record(boolOf(m.need("sheetMetal"), "/sheetMetal"));
      m.finish();
      out.content = record.GetContent();
      break;
    }
    case Kind::kAsset: {
      std::vector<unsigned char> blob;
      const Json& b = m.need("blob");
      if (!b.is_string()) wrongType("/blob", "expected a string of hex digits");
      if (!parseHexString(b.get<std::string>(), blob)) {
        badValue("/blob", "expected hex digits, two a byte");
      }
      const Json& assets = m.need("assets");
      if (!assets.is_array()) wrongType("/assets", "expected an array");
      // Runs of distinct keys, each written by a record of its own; reading
      // them one after another appends, so equal keys stay as they are.
      std::vector<MdlSelvaneExtensionData> runs(1);
      // Holds the keys of the current run only. For the keys A, B, A, C the second A is refused by
      // insert(), so the runs become A, B and A, C, and reading them in turn gives back the
      // original order.
      std::set<std::string> keys;
      for (std::size_t i = 0; i < assets.size(); ++i) {
        const std::string path = "/assets/" + std::to_string(i);
        Members a(assets[i], path);
        const std::string key = keyFromJson(a.need("key"), a.path("key"));
        const QelWString first = textOf(a.need("firstText"), a.path("firstText"));
        const QelWString second = textOf(a.need("secondText"), a.path("secondText"));
        const QelGUID guid = guidOf(a.need("assetGuid"), a.path("assetGuid"));
        const QelWString third = textOf(a.need("thirdText"), a.path("thirdText"));
        a.finish();
        // The new run has to start before the asset is added, because the line after this block
        // adds to the last run. The set is reset to this one key, not emptied, as the key already
        // belongs to the new run.
        if (!keys.insert(key).second) {
          runs.emplace_back();
          keys = {key};
        }
        runs.back().AddSelvaneAsset(OXL::UTF8String(key.c_str()), first, second, guid, third);
      }
      m.finish();
      MdlSelvaneExtensionData record;
      // There is at least one run, empty when the table has no assets, so the blob reaches the
      // record in that case as well. The runs are read in the order they were made, which keeps
      // the table order.
      for (MdlSelvaneExtensionData& run : runs) {
        run.AddSelvaneBlob(blob);
        record.SetContent(run.GetContent());
      }
      out.content = record.GetContent();
      break;
    }
    case Kind::kNotification: {
      // Declared before the record so that it is destroyed after it: the record is handed plain
      // pointers to fields that this vector owns.
      std::vector<std::unique_ptr<NfyxNotificationField>> owned;
      MdlNfyNotificationExtensionData record;
      const char* names[] = {"generalFields", "dvFields", "prFields"};
      for (int l = 0; l < 3; ++l) {
        const Json& list = m.need(names[l]);
        if (!list.is_array()) wrongType(m.path(names[l]), "expected an array");
        for (std::size_t i = 0; i < list.size(); ++i) {
          // Fields are added in array order, and the index goes into the path, so a fault in the
          // third entry of dvFields is reported under /dvFields/2.
          NfyxNotificationField* field =
              makeField(list[i], m.path(names[l]) + "/" + std::to_string(i), owned);
          if (l == 0) record.AddNotificationField(field);
          if (l == 1) record.AddDVNotificationField(field);
          if (l == 2) record.AddPRNotificationField(field);
        }
      }
      record.SetActiveDVId(guidOf(m.need("activeDVId"), "/activeDVId"));
      record.SetActivePRId(guidOf(m.need("activePRId"), "/activePRId"));
      record.SetActiveDVName(textOf(m.need("activeDVName"), "/activeDVName"));
      record.SetActivePRName(textOf(m.need("activePRName"), "/activePRName"));
      m.finish();
      out.content = record.GetContent();
      break;
    }
  }
  return out;
}

}  // namespace mdlcontent
