#include "RecordClasses.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Convert.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/host/NfyxNotificationField.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"

namespace meridelpy {

using namespace MeridelExtensionData;

namespace {

// --- Notification fields ------------------------------------------------------

const char* valueTypeName(std::uint32_t type) {
  switch (type) {
    case kGuidPairValue:
      return "guid-pair";
    case kStringValue:
      return "string";
    case kGuidValue:
      return "guid";
    case kDoubleValue:
      return "double";
    case kIntegerValue:
      return "integer";
    case kBoolValue:
      return "bool";
    case kCumulativeBoolValue:
      return "cumulative-bool";
    default:
      return "marker";
  }
}

// A field as Python holds it: a value of its own, copied into a record when
// added and out of it when read, so that no pointer is shared with Python.
struct Field {
  explicit Field(const NfyxNotificationField& other) : field(other) {}
  NfyxNotificationField field;
};

const NfyxNotificationFieldInfo* fieldInfo(py::handle id) {
  const std::uint32_t number = u32FromPython(id, "a field id");
  const NfyxNotificationFieldInfo* info =
      number < NfyxFieldInfo::GetFieldsCount() ? NfyxFieldInfo::Get(ENfyxFieldID(number)) : nullptr;
  if (info == nullptr) {
    throw py::value_error("no field has id " + std::to_string(number) + " (ids 0 to " +
                          std::to_string(NfyxFieldInfo::GetFieldsCount() - 1) + ")");
  }
  return info;
}

py::object fieldValue(const NfyxNotificationField& field) {
  switch (field.FieldInfo()->ValueType()) {
    case kGuidPairValue:
      return py::make_tuple(guidToPython(field.Guid()), guidToPython(field.GlobalGuid()));
    case kStringValue:
      return wideToPython(field.String());
    case kGuidValue:
      return guidToPython(field.Guid());
    case kDoubleValue:
      return py::float_(field.Double());
    case kIntegerValue:
      return py::int_(field.Integer());
    case kBoolValue:
      return py::bool_(field.Bool());
    case kCumulativeBoolValue:
      return py::make_tuple(py::bool_(field.LocalPartOfCumulativeBool()),
                            py::int_(field.ReferencedPartOfCumulativeBoolCount()));
    default:
      return py::none();
  }
}

bool boolFromPython(py::handle value, const char* what) {
  if (!PyBool_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " must be a bool, not " +
                         Py_TYPE(value.ptr())->tp_name);
  }
  return value.ptr() == Py_True;
}

py::tuple pairFromPython(py::handle value, const char* what) {
  if (!py::isinstance<py::tuple>(value) && !py::isinstance<py::list>(value)) {
    throw py::type_error(std::string(what) + " must be a pair (a tuple of two values)");
  }
  py::tuple pair = py::tuple(py::reinterpret_borrow<py::object>(value));
  if (pair.size() != 2) throw py::value_error(std::string(what) + " must hold two values");
  return pair;
}

// None gives the field library's initial value of the field's type.
void setFieldValue(NfyxNotificationField& field, py::handle value) {
  if (value.is_none()) {
    field = NfyxNotificationField(field.FieldInfo());
    return;
  }
  switch (field.FieldInfo()->ValueType()) {
    case kGuidPairValue: {
      py::tuple pair = pairFromPython(value, "a guid-pair value");
      QelGUID guid = guidFromPython(pair[0], "a guid-pair value's guid");
      QelGUID global = guidFromPython(pair[1], "a guid-pair value's global guid");
      field.Guid(guid);
      field.GlobalGuid(global);
      break;
    }
    case kStringValue:
      field.String(wideFromPython(value, "a string value"));
      break;
    case kGuidValue:
      field.Guid(guidFromPython(value, "a guid value"));
      break;
    case kDoubleValue:
      if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr())) {
        throw py::type_error("a double value must be a float");
      }
      field.Double(value.cast<double>());
      break;
    case kIntegerValue:
      field.Integer(i32FromPython(value, "an integer value"));
      break;
    case kBoolValue:
      field.Bool(boolFromPython(value, "a bool value"));
      break;
    case kCumulativeBoolValue: {
      py::tuple pair = pairFromPython(value, "a cumulative-bool value");
      const bool local = boolFromPython(pair[0], "a cumulative-bool value's local part");
      const std::uint32_t count = u32FromPython(pair[1], "a cumulative-bool value's count");
      field.LocalPartOfCumulativeBool(local);
      field.ReferencedPartOfCumulativeBoolCount(count);
      break;
    }
    default:
      throw py::type_error("a marker field carries no value (give None)");
  }
}

bool sameField(const NfyxNotificationField& a, const NfyxNotificationField& b) {
  if (a.FieldID() != b.FieldID() || a.FieldInfo() != b.FieldInfo()) return false;
  switch (a.FieldInfo()->ValueType()) {
    case kGuidPairValue:
      return a.Guid() == b.Guid() && a.GlobalGuid() == b.GlobalGuid();
    case kStringValue:
      return a.String() == b.String();
    case kGuidValue:
      return a.Guid() == b.Guid();
    case kDoubleValue: {
      const double x = a.Double(), y = b.Double();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case kIntegerValue:
      return a.Integer() == b.Integer();
    case kBoolValue:
      return a.Bool() == b.Bool();
    case kCumulativeBoolValue:
      return a.LocalPartOfCumulativeBool() == b.LocalPartOfCumulativeBool() &&
             a.ReferencedPartOfCumulativeBoolCount() == b.ReferencedPartOfCumulativeBoolCount();
    default:
      return true;
  }
}

std::string fieldRepr(const NfyxNotificationField& field) {
  std::string text = "NotificationField(" + std::to_string(field.FieldID()) + ", ";
  text += py::repr(fieldValue(field)).cast<std::string>() + ")";
  return text;
}

// --- The notification record and the fields it owns ---------------------------

// The library's record never deletes a field; this one owns every field its
// lists point to (copies of what Python added, and the fields reads created)
// and deletes them with itself.
struct NotificationRecord {
  MdlNfyNotificationExtensionData record;
  std::vector<std::unique_ptr<NfyxNotificationField>> owned;

  NfyxNotificationField* adopt(const NfyxNotificationField& field) {
    owned.push_back(std::make_unique<NfyxNotificationField>(field));
    return owned.back().get();
  }

  void read(const std::string& content) {
    OwnedNotificationFields created = record.ReadOwned(content);
    for (auto* list : {&created.general, &created.dv, &created.pr}) {
      for (auto& field : *list) owned.push_back(std::move(field));
    }
  }

  // Replaces the three lists, keeping the ids and names, and deletes the
  // fields no list points to any more.
  void setLists(const std::vector<NfyxNotificationField*>& general,
                const std::vector<NfyxNotificationField*>& dv,
                const std::vector<NfyxNotificationField*>& pr) {
    const QelGUID dvId = record.GetActiveDVId();
    const QelGUID prId = record.GetActivePRId();
    const QelWString dvName = record.GetActiveDVName();
    const QelWString prName = record.GetActivePRName();
    record.Clear();
    record.SetActiveDVId(dvId);
    record.SetActivePRId(prId);
    record.SetActiveDVName(dvName);
    record.SetActivePRName(prName);
    for (auto* field : general) record.AddNotificationField(field);
    for (auto* field : dv) record.AddDVNotificationField(field);
    for (auto* field : pr) record.AddPRNotificationField(field);
    std::unordered_set<NfyxNotificationField*> used(general.begin(), general.end());
    used.insert(dv.begin(), dv.end());
    used.insert(pr.begin(), pr.end());
    std::vector<std::unique_ptr<NfyxNotificationField>> kept;
    for (auto& field : owned) {
      if (used.count(field.get()) != 0) kept.push_back(std::move(field));
    }
    owned = std::move(kept);
  }
};

std::vector<NfyxNotificationField*> pointers(const NfyxFieldList& list) {
  return std::vector<NfyxNotificationField*>(list.begin(), list.end());
}

std::vector<NfyxNotificationField*> adoptAll(NotificationRecord& self, py::handle fields) {
  std::vector<NfyxNotificationField*> result;
  for (py::handle item : py::iter(fields)) {
    if (!py::isinstance<Field>(item)) {
      throw py::type_error(
          std::string("a notification list holds NotificationField objects, not ") +
          Py_TYPE(item.ptr())->tp_name);
    }
    result.push_back(self.adopt(item.cast<const Field&>().field));
  }
  return result;
}

py::list fieldList(const NfyxFieldList& list) {
  py::list result;
  for (const NfyxNotificationField* field : list) result.append(Field(*field));
  return result;
}

bool sameLists(const NfyxFieldList& a, const NfyxFieldList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameField(*a[i], *b[i])) return false;
  }
  return true;
}

// --- Assets -------------------------------------------------------------------

// collections.namedtuple "Asset", made at import and kept for the life of the
// process (never destroyed after the interpreter).
py::object* assetClass = nullptr;

std::string keyBytes(const OXL::UTF8String& key) { return std::string(key.Value(), key.Length()); }

py::object assetTuple(const SelvaneAsset& asset) {
  return (*assetClass)(keyToPython(keyBytes(asset.key)), wideToPython(asset.value.firstText),
                       wideToPython(asset.value.secondText), guidToPython(asset.value.assetGuid),
                       wideToPython(asset.value.thirdText));
}

void addAsset(MdlSelvaneExtensionData& record, py::handle key, py::handle firstText,
              py::handle secondText, py::handle assetGuid, py::handle thirdText) {
  const std::string keyText = keyFromPython(key, "an asset key");
  record.AddSelvaneAsset(
      OXL::UTF8String(keyText.data(), keyText.size()), wideFromPython(firstText, "first_text"),
      wideFromPython(secondText, "second_text"), guidFromPython(assetGuid, "asset_guid"),
      wideFromPython(thirdText, "third_text"));
}

void addAssets(MdlSelvaneExtensionData& record, py::handle assets) {
  for (py::handle item : py::iter(assets)) {
    if (!py::isinstance<py::tuple>(item) && !py::isinstance<py::list>(item)) {
      throw py::type_error(
          "an asset is an Asset or a tuple (key, first_text, second_text, "
          "asset_guid, third_text)");
    }
    py::tuple entry = py::tuple(py::reinterpret_borrow<py::object>(item));
    if (entry.size() != 5) throw py::value_error("an asset has five values");
    addAsset(record, entry[0], entry[1], entry[2], entry[3], entry[4]);
  }
}

py::list assetList(const MdlSelvaneExtensionData& record) {
  py::list result;
  for (const SelvaneAsset& asset : record.ListSelvaneAssets()) result.append(assetTuple(asset));
  return result;
}

std::vector<unsigned char> blobOf(const MdlSelvaneExtensionData& record) {
  std::vector<unsigned char> blob;
  record.GetSelvaneBlob(blob);
  return blob;
}

py::bytes blobToPython(const MdlSelvaneExtensionData& record) {
  const std::vector<unsigned char> blob = blobOf(record);
  return py::bytes(reinterpret_cast<const char*>(blob.data()), blob.size());
}

void setBlob(MdlSelvaneExtensionData& record, py::handle blob) {
  if (!PyBytes_Check(blob.ptr()) && !PyByteArray_Check(blob.ptr()) &&
      !PyMemoryView_Check(blob.ptr())) {
    throw py::type_error(std::string("blob must be bytes, not ") + Py_TYPE(blob.ptr())->tp_name);
  }
  py::object copy = py::reinterpret_steal<py::object>(PyBytes_FromObject(blob.ptr()));
  if (!copy) throw py::error_already_set();
  const std::string bytes = copy.cast<std::string>();
  record.AddSelvaneBlob(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// --- Shared parts of every record class ---------------------------------------

std::string contentOf(const Serialization& record) { return record.GetContent(); }
std::string contentOf(const NotificationRecord& self) { return self.record.GetContent(); }

template <typename Record>
std::unique_ptr<Record> fromContent(py::handle text) {
  auto record = std::make_unique<Record>();
  record->SetContent(contentFromPython(text));
  return record;
}

template <>
std::unique_ptr<MdlSheetMetalExtensionData> fromContent(py::handle text) {
  auto record = std::make_unique<MdlSheetMetalExtensionData>(false);
  record->SetContent(contentFromPython(text));
  return record;
}

template <>
std::unique_ptr<NotificationRecord> fromContent(py::handle text) {
  auto self = std::make_unique<NotificationRecord>();
  self->read(contentFromPython(text));
  return self;
}

// Class attributes, and pickling through the content string.
template <typename Record, typename Class>
void commonMembers(Class& cls, RecordKind kind, const OXL::UTF8String& typeId) {
  cls.attr("kind") = RecordKindName(kind);
  cls.attr("type_id") = typeId.Value();
  cls.attr("header_name") = RecordKindHeaderName(kind);
  cls.attr("__module__") = "meridel";
  cls.def(py::pickle([](const Record& self) { return py::make_tuple(contentOf(self)); },
                     [](const py::tuple& state) {
                       if (state.size() != 1) throw py::value_error("bad pickled record");
                       return fromContent<Record>(state[0]);
                     }));
}

constexpr const char* kToContentDoc =
    "to_content() -> str\n\n"
    "The record's content string, as GetContent writes it (the header version\n"
    "written is always 0).";
constexpr const char* kVersionDoc =
    "The header version the last read found (0 for a record made in Python).\n"
    "Nothing depends on it and to_content never writes it.";

}  // namespace

void bindRecords(py::module_& m) {
  assetClass = new py::object(
      py::module_::import("collections")
          .attr("namedtuple")("Asset", "key first_text second_text asset_guid third_text",
                              py::arg("module") = "meridel"));
  assetClass->attr("__doc__") =
      "One entry of an asset record's table, in table order.\n\n"
      "key: the key text (str; bytes that are not UTF-8 are kept as lone surrogates,\n"
      "     as with the 'surrogateescape' error handler)\n"
      "first_text, second_text, third_text: wide texts (str)\n"
      "asset_guid: uuid.UUID";
  m.attr("Asset") = *assetClass;

  // NotificationField
  py::class_<Field> field(m, "NotificationField", R"doc(
A notification field: a field id of the linked field library and a value of
the id's value type.

NotificationField(id, value=None); value None gives the library's initial value.
Values by value type:
  guid-pair        (uuid.UUID guid, uuid.UUID global_guid)
  string           str (lone surrogates kept)
  guid             uuid.UUID
  double           float
  integer          int, -2147483648 to 2147483647
  bool             bool
  cumulative-bool  (bool local, int referenced_count 0 to 4294967295)
  marker           None

A field is a value: a record holds its own copy of each field added to it and
hands out copies, so no field is shared between Python and a record. Fields
compare equal when id and value are (doubles bit for bit).)doc");
  field.attr("__module__") = "meridel";
  field
      .def(py::init([](py::handle id, py::handle value) {
             Field result{NfyxNotificationField(fieldInfo(id))};
             setFieldValue(result.field, value);
             return result;
           }),
           py::arg("id"), py::arg("value") = py::none())
      .def_property_readonly(
          "id", [](const Field& self) { return static_cast<std::uint32_t>(self.field.FieldID()); },
          "The field id (int).")
      .def_property_readonly(
          "name", [](const Field& self) { return std::string(self.field.FieldInfo()->Name()); },
          "The field library's name of the id, e.g. 'Comment'.")
      .def_property_readonly(
          "value_type",
          [](const Field& self) {
            return std::string(valueTypeName(self.field.FieldInfo()->ValueType()));
          },
          "The id's value type: 'guid-pair', 'string', 'guid', 'double', 'integer',\n"
          "'bool', 'cumulative-bool' or 'marker'.")
      .def_property(
          "value", [](const Field& self) { return fieldValue(self.field); },
          [](Field& self, py::handle value) { setFieldValue(self.field, value); },
          "The value, in the form of the value type (see the class).")
      .def("__eq__",
           [](const Field& self, py::handle other) -> py::object {
             if (!py::isinstance<Field>(other))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             return py::bool_(sameField(self.field, other.cast<const Field&>().field));
           })
      .def("__repr__", [](const Field& self) { return fieldRepr(self.field); })
      .def("__reduce__", [field](const Field& self) {
        return py::make_tuple(field,
                              py::make_tuple(static_cast<std::uint32_t>(self.field.FieldID()),
                                             fieldValue(self.field)));
      });
  field.attr("__hash__") = py::none();

  // NodeIdRecord
  py::class_<MdlNodeIdExtensionData> nodeId(m, "NodeIdRecord", R"doc(
The node-id record: a node id, a participant id and a participant GUID.

NodeIdRecord(node_id=0, participant_id=0, participant_guid=None)
Both ids are unsigned 32-bit; the GUID is a uuid.UUID (None: the nil GUID).
Payload: node_id u32, participant_id u32, participant_guid (16 bytes).)doc");
  commonMembers<MdlNodeIdExtensionData>(nodeId, RecordKind::kNodeId, kTypeIdNodeId);
  nodeId
      .def(py::init([](py::handle nodeIdValue, py::handle participantId, py::handle guid) {
             auto record = std::make_unique<MdlNodeIdExtensionData>();
             record->SetNodeId(u32FromPython(nodeIdValue, "node_id"));
             record->SetParticipantId(u32FromPython(participantId, "participant_id"));
             record->SetParticipantGUID(guidFromPython(guid, "participant_guid"));
             return record;
           }),
           py::arg("node_id") = 0, py::arg("participant_id") = 0,
           py::arg("participant_guid") = py::none())
      .def_property(
          "node_id", &MdlNodeIdExtensionData::GetNodeId,
          [](MdlNodeIdExtensionData& self, py::handle v) {
            self.SetNodeId(u32FromPython(v, "node_id"));
          },
          "The node id, 0 to 4294967295.")
      .def_property(
          "participant_id", &MdlNodeIdExtensionData::GetParticipantId,
          [](MdlNodeIdExtensionData& self, py::handle v) {
            self.SetParticipantId(u32FromPython(v, "participant_id"));
          },
          "The participant id, 0 to 4294967295.")
      .def_property(
          "participant_guid",
          [](const MdlNodeIdExtensionData& self) {
            return guidToPython(self.GetParticipantGUID());
          },
          [](MdlNodeIdExtensionData& self, py::handle v) {
            self.SetParticipantGUID(guidFromPython(v, "participant_guid"));
          },
          "The participant GUID (uuid.UUID).")
      .def_property_readonly(
          "version", [](const MdlNodeIdExtensionData& self) { return self.contentVersion; },
          kVersionDoc)
      .def("to_content", &MdlNodeIdExtensionData::GetContent, kToContentDoc)
      .def_static(
          "from_content", [](py::handle text) { return fromContent<MdlNodeIdExtensionData>(text); },
          py::arg("content"),
          "from_content(content) -> NodeIdRecord\n\n"
          "A record read from a content string, as SetContent reads it into a new\n"
          "record. Never fails: damage reads as zeros (see meridel.check).")
      .def(
          "read_content",
          [](MdlNodeIdExtensionData& self, py::handle text) {
            self.SetContent(contentFromPython(text));
          },
          py::arg("content"),
          "read_content(content) -> None\n\nReads a content string into this record (SetContent).")
      .def("__eq__",
           [](const MdlNodeIdExtensionData& self, py::handle other) -> py::object {
             if (!py::isinstance<MdlNodeIdExtensionData>(other))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             const auto& o = other.cast<const MdlNodeIdExtensionData&>();
             return py::bool_(self.GetNodeId() == o.GetNodeId() &&
                              self.GetParticipantId() == o.GetParticipantId() &&
                              self.GetParticipantGUID() == o.GetParticipantGUID());
           })
      .def("__repr__", [](const MdlNodeIdExtensionData& self) {
        return "NodeIdRecord(node_id=" + std::to_string(self.GetNodeId()) +
               ", participant_id=" + std::to_string(self.GetParticipantId()) +
               ", participant_guid=" +
               py::repr(guidToPython(self.GetParticipantGUID())).cast<std::string>() + ")";
      });
  nodeId.attr("__hash__") = py::none();

  // SheetMetalRecord
  py::class_<MdlSheetMetalExtensionData> sheetMetal(m, "SheetMetalRecord", R"doc(
The sheet-metal record: one flag, whether the translated object is sheet metal.

SheetMetalRecord(sheet_metal=False). The flag has no setter, as in the library:
it is fixed when the record is made and changes only by read_content.
Payload: one byte, 01 for true, 00 for false.)doc");
  commonMembers<MdlSheetMetalExtensionData>(sheetMetal, RecordKind::kSheetMetal, kTypeIdSheetMetal);
  sheetMetal
      .def(py::init([](py::handle flag) {
             return std::make_unique<MdlSheetMetalExtensionData>(
                 boolFromPython(flag, "sheet_metal"));
           }),
           py::arg("sheet_metal") = false)
      .def_property_readonly("sheet_metal", &MdlSheetMetalExtensionData::IsSheetMetal,
                             "Whether the object is sheet metal (read-only).")
      .def_property_readonly(
          "version", [](const MdlSheetMetalExtensionData& self) { return self.contentVersion; },
          kVersionDoc)
      .def("to_content", &MdlSheetMetalExtensionData::GetContent, kToContentDoc)
      .def_static(
          "from_content",
          [](py::handle text) { return fromContent<MdlSheetMetalExtensionData>(text); },
          py::arg("content"),
          "from_content(content) -> SheetMetalRecord\n\n"
          "A record read from a content string, as SetContent reads it into a new\n"
          "record (flag false when the payload holds no byte).")
      .def(
          "read_content",
          [](MdlSheetMetalExtensionData& self, py::handle text) {
            self.SetContent(contentFromPython(text));
          },
          py::arg("content"),
          "read_content(content) -> None\n\n"
          "Reads a content string into this record (SetContent); a payload with no\n"
          "byte leaves the flag as it was.")
      .def("__eq__",
           [](const MdlSheetMetalExtensionData& self, py::handle other) -> py::object {
             if (!py::isinstance<MdlSheetMetalExtensionData>(other))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             return py::bool_(self.IsSheetMetal() ==
                              other.cast<const MdlSheetMetalExtensionData&>().IsSheetMetal());
           })
      .def("__repr__", [](const MdlSheetMetalExtensionData& self) {
        return std::string("SheetMetalRecord(sheet_metal=") +
               (self.IsSheetMetal() ? "True" : "False") + ")";
      });
  sheetMetal.attr("__hash__") = py::none();

  // AssetRecord
  py::class_<MdlSelvaneExtensionData> asset(m, "AssetRecord", R"doc(
The asset record: an opaque byte blob and a table of assets, each key mapping
to three wide texts and a GUID.

AssetRecord(blob=b"", assets=()); assets is an iterable of Asset or of
5-tuples (key, first_text, second_text, asset_guid, third_text), added in
order with add_asset.

The table keeps insertion order. add_asset replaces the values of the first
entry with an equal key, or appends; a read appends every stored asset, so a
table read from content can hold equal keys, and get_asset finds the first.
Content holds a key up to its first zero byte, so a key holding one is
refused with ValueError wherever a key is given (add_asset, get_asset, assets
and the constructor).)doc");
  commonMembers<MdlSelvaneExtensionData>(asset, RecordKind::kAsset, kTypeIdSelvane);
  asset
      .def(py::init([](py::handle blob, py::handle assets) {
             auto record = std::make_unique<MdlSelvaneExtensionData>();
             setBlob(*record, blob);
             addAssets(*record, assets);
             return record;
           }),
           py::arg("blob") = py::bytes(), py::arg("assets") = py::tuple())
      .def_property(
          "blob", [](const MdlSelvaneExtensionData& self) { return blobToPython(self); },
          [](MdlSelvaneExtensionData& self, py::handle v) { setBlob(self, v); },
          "The opaque blob (bytes); setting it replaces the whole blob.")
      .def_property(
          "assets", [](const MdlSelvaneExtensionData& self) { return assetList(self); },
          [](MdlSelvaneExtensionData& self, py::handle assets) {
            MdlSelvaneExtensionData fresh;
            fresh.AddSelvaneBlob(blobOf(self));
            addAssets(fresh, assets);
            fresh.contentVersion = self.contentVersion;
            self = fresh;
          },
          "The asset table, a list of Asset in table order (equal keys included).\n"
          "Setting it empties the table and adds the given assets with add_asset.")
      .def_property_readonly("asset_count", &MdlSelvaneExtensionData::CountSelvaneAssets,
                             "The number of entries in the table.")
      .def(
          "add_asset",
          [](MdlSelvaneExtensionData& self, py::handle key, py::handle first, py::handle second,
             py::handle guid,
             py::handle third) { addAsset(self, key, first, second, guid, third); },
          py::arg("key"), py::arg("first_text") = "", py::arg("second_text") = "",
          py::arg("asset_guid") = py::none(), py::arg("third_text") = "",
          "add_asset(key, first_text='', second_text='', asset_guid=None, third_text='') -> "
          "None\n\n"
          "Stores the values under key (str or bytes): replaces those of the first\n"
          "entry with an equal key, else appends an entry. asset_guid None: nil GUID.\n"
          "A key holding a zero byte raises ValueError (content stores a key up to its\n"
          "first zero byte), and the table is left as it was.")
      .def(
          "get_asset",
          [](MdlSelvaneExtensionData& self, py::handle key) -> py::object {
            const std::string keyText = keyFromPython(key, "an asset key");
            const OXL::UTF8String keyString(keyText.data(), keyText.size());
            QelWString first, second, third;
            QelGUID guid(QelGUID::kCreateNil);
            if (!self.FindSelvaneAsset(keyString, first, second, guid, third)) return py::none();
            SelvaneAsset found{keyString, SelvaneAssetValue()};
            found.value.firstText = first;
            found.value.secondText = second;
            found.value.assetGuid = guid;
            found.value.thirdText = third;
            return assetTuple(found);
          },
          py::arg("key"),
          "get_asset(key) -> Asset | None\n\nThe Asset of the first entry with an equal key, or "
          "None.\nA key holding a zero byte raises ValueError, as in add_asset: no entry can "
          "hold one.")
      .def_property_readonly(
          "version", [](const MdlSelvaneExtensionData& self) { return self.contentVersion; },
          kVersionDoc)
      .def("to_content", &MdlSelvaneExtensionData::GetContent, kToContentDoc)
      .def_static(
          "from_content",
          [](py::handle text) { return fromContent<MdlSelvaneExtensionData>(text); },
          py::arg("content"),
          "from_content(content) -> AssetRecord\n\n"
          "A record read from a content string, as SetContent reads it into a new record.")
      .def(
          "read_content",
          [](MdlSelvaneExtensionData& self, py::handle text) {
            self.SetContent(contentFromPython(text));
          },
          py::arg("content"),
          "read_content(content) -> None\n\n"
          "Reads a content string into this record (SetContent): replaces the blob\n"
          "and appends the stored assets to the table.")
      .def("__eq__",
           [](const MdlSelvaneExtensionData& self, py::handle other) -> py::object {
             if (!py::isinstance<MdlSelvaneExtensionData>(other))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             const auto& o = other.cast<const MdlSelvaneExtensionData&>();
             return py::bool_(blobOf(self) == blobOf(o) && assetList(self).equal(assetList(o)));
           })
      .def("__repr__", [](const MdlSelvaneExtensionData& self) {
        return "AssetRecord(blob=" + py::repr(blobToPython(self)).cast<std::string>() +
               ", assets=" + py::repr(assetList(self)).cast<std::string>() + ")";
      });
  asset.attr("__hash__") = py::none();

  // NotificationRecord
  py::class_<NotificationRecord> notification(m, "NotificationRecord", R"doc(
The notification record: three lists of notification fields (general, DV and
PR), an active DV id and name and an active PR id and name.

NotificationRecord(general_fields=(), dv_fields=(), pr_fields=(),
                   active_dv_id=None, active_pr_id=None,
                   active_dv_name="", active_pr_name="")

Ownership is handled here: the record keeps its own copy of every field given
to it, owns the fields a read creates, and deletes them all with itself. The
list properties hand out copies; change a field by setting the list again.
Reading appends to the three lists and replaces the ids and names. Names and
field strings are written up to their first NUL.)doc");
  commonMembers<NotificationRecord>(notification, RecordKind::kNotification,
                                    kTypeIdNfyNotification);
  auto listProperty = [&notification](const char* name, int which, const char* doc) {
    notification.def_property(
        name,
        [which](NotificationRecord& self) {
          const MdlNfyNotificationExtensionData& r = self.record;
          return fieldList(which == 0   ? r.NotificationFields()
                           : which == 1 ? r.DVNotificationFields()
                                        : r.PRNotificationFields());
        },
        [which](NotificationRecord& self, py::handle fields) {
          const MdlNfyNotificationExtensionData& r = self.record;
          std::vector<NfyxNotificationField*> lists[3] = {pointers(r.NotificationFields()),
                                                          pointers(r.DVNotificationFields()),
                                                          pointers(r.PRNotificationFields())};
          lists[which] = adoptAll(self, fields);
          self.setLists(lists[0], lists[1], lists[2]);
        },
        doc);
  };
  notification.def(py::init([](py::handle general, py::handle dv, py::handle pr, py::handle dvId,
                               py::handle prId, py::handle dvName, py::handle prName) {
                     auto self = std::make_unique<NotificationRecord>();
                     self->record.SetActiveDVId(guidFromPython(dvId, "active_dv_id"));
                     self->record.SetActivePRId(guidFromPython(prId, "active_pr_id"));
                     self->record.SetActiveDVName(wideFromPython(dvName, "active_dv_name"));
                     self->record.SetActivePRName(wideFromPython(prName, "active_pr_name"));
                     for (auto* f : adoptAll(*self, general)) self->record.AddNotificationField(f);
                     for (auto* f : adoptAll(*self, dv)) self->record.AddDVNotificationField(f);
                     for (auto* f : adoptAll(*self, pr)) self->record.AddPRNotificationField(f);
                     return self;
                   }),
                   py::arg("general_fields") = py::tuple(), py::arg("dv_fields") = py::tuple(),
                   py::arg("pr_fields") = py::tuple(), py::arg("active_dv_id") = py::none(),
                   py::arg("active_pr_id") = py::none(), py::arg("active_dv_name") = "",
                   py::arg("active_pr_name") = "");
  listProperty("general_fields", 0, "The general list: a list of NotificationField copies.");
  listProperty("dv_fields", 1, "The DV list: a list of NotificationField copies.");
  listProperty("pr_fields", 2, "The PR list: a list of NotificationField copies.");
  notification
      .def_property(
          "active_dv_id",
          [](const NotificationRecord& self) { return guidToPython(self.record.GetActiveDVId()); },
          [](NotificationRecord& self, py::handle v) {
            self.record.SetActiveDVId(guidFromPython(v, "active_dv_id"));
          },
          "The active DV id (uuid.UUID).")
      .def_property(
          "active_pr_id",
          [](const NotificationRecord& self) { return guidToPython(self.record.GetActivePRId()); },
          [](NotificationRecord& self, py::handle v) {
            self.record.SetActivePRId(guidFromPython(v, "active_pr_id"));
          },
          "The active PR id (uuid.UUID).")
      .def_property(
          "active_dv_name",
          [](const NotificationRecord& self) {
            return wideToPython(self.record.GetActiveDVName());
          },
          [](NotificationRecord& self, py::handle v) {
            self.record.SetActiveDVName(wideFromPython(v, "active_dv_name"));
          },
          "The active DV name (str; kept whole in memory, written up to its first NUL).")
      .def_property(
          "active_pr_name",
          [](const NotificationRecord& self) {
            return wideToPython(self.record.GetActivePRName());
          },
          [](NotificationRecord& self, py::handle v) {
            self.record.SetActivePRName(wideFromPython(v, "active_pr_name"));
          },
          "The active PR name (str; kept whole in memory, written up to its first NUL).")
      .def(
          "add_field",
          [](NotificationRecord& self, const Field& f) {
            self.record.AddNotificationField(self.adopt(f.field));
          },
          py::arg("field"),
          "add_field(field) -> None\n\nAppends a copy of field to the general list.")
      .def(
          "add_dv_field",
          [](NotificationRecord& self, const Field& f) {
            self.record.AddDVNotificationField(self.adopt(f.field));
          },
          py::arg("field"),
          "add_dv_field(field) -> None\n\nAppends a copy of field to the DV list.")
      .def(
          "add_pr_field",
          [](NotificationRecord& self, const Field& f) {
            self.record.AddPRNotificationField(self.adopt(f.field));
          },
          py::arg("field"),
          "add_pr_field(field) -> None\n\nAppends a copy of field to the PR list.")
      .def(
          "all_fields",
          [](const NotificationRecord& self, bool withDV, bool withPR) {
            NfyxFieldList out;
            self.record.CollectAllNotificationFields(out, withDV, withPR);
            return fieldList(out);
          },
          py::arg("with_dv") = true, py::arg("with_pr") = true,
          "all_fields(with_dv=True, with_pr=True) -> list[NotificationField]\n\n"
          "The PR list if with_pr, then the DV list if with_dv, then the general list.")
      .def(
          "clear",
          [](NotificationRecord& self) {
            self.record.Clear();
            self.owned.clear();
          },
          "clear() -> None\n\nEmpties the three lists, resets both ids to the nil GUID and both "
          "names to\n"
          "empty (the version read stays).")
      .def(
          "change_key",
          [](const NotificationRecord& self, int snapshotVersion) {
            OXL::UTF8String key;
            self.record.ChangeKey(key, static_cast<OXL::SnapshotVersionEnum>(snapshotVersion));
            return std::string(key.Value(), key.Length());
          },
          py::arg("snapshot_version") = 2,
          "change_key(snapshot_version=2) -> str\n\nThe record's change key for a snapshot version "
          "(0, 1 or 2); empty for 1.")
      .def_property_readonly(
          "version", [](const NotificationRecord& self) { return self.record.contentVersion; },
          kVersionDoc)
      .def(
          "to_content", [](const NotificationRecord& self) { return self.record.GetContent(); },
          kToContentDoc)
      .def_static(
          "from_content", [](py::handle text) { return fromContent<NotificationRecord>(text); },
          py::arg("content"),
          "from_content(content) -> NotificationRecord\n\n"
          "A record read from a content string, as SetContent reads it into a new\n"
          "record. Entries the linked field library does not know are dropped (see\n"
          "meridel.check).")
      .def(
          "read_content",
          [](NotificationRecord& self, py::handle text) { self.read(contentFromPython(text)); },
          py::arg("content"),
          "read_content(content) -> None\n\n"
          "Reads a content string into this record (SetContent): appends the stored\n"
          "fields to the three lists and replaces the ids and names.")
      .def("__eq__",
           [](const NotificationRecord& self, py::handle other) -> py::object {
             if (!py::isinstance<NotificationRecord>(other))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             const MdlNfyNotificationExtensionData& a = self.record;
             const MdlNfyNotificationExtensionData& b =
                 other.cast<const NotificationRecord&>().record;
             return py::bool_(sameLists(a.NotificationFields(), b.NotificationFields()) &&
                              sameLists(a.DVNotificationFields(), b.DVNotificationFields()) &&
                              sameLists(a.PRNotificationFields(), b.PRNotificationFields()) &&
                              a.GetActiveDVId() == b.GetActiveDVId() &&
                              a.GetActivePRId() == b.GetActivePRId() &&
                              a.GetActiveDVName() == b.GetActiveDVName() &&
                              a.GetActivePRName() == b.GetActivePRName());
           })
      .def("__repr__", [](const NotificationRecord& self) {
        const MdlNfyNotificationExtensionData& r = self.record;
        auto list = [](const NfyxFieldList& l) {
          return py::repr(fieldList(l)).cast<std::string>();
        };
        return "NotificationRecord(general_fields=" + list(r.NotificationFields()) +
               ", dv_fields=" + list(r.DVNotificationFields()) +
               ", pr_fields=" + list(r.PRNotificationFields()) +
               ", active_dv_id=" + py::repr(guidToPython(r.GetActiveDVId())).cast<std::string>() +
               ", active_pr_id=" + py::repr(guidToPython(r.GetActivePRId())).cast<std::string>() +
               ", active_dv_name=" +
               py::repr(wideToPython(r.GetActiveDVName())).cast<std::string>() +
               ", active_pr_name=" +
               py::repr(wideToPython(r.GetActivePRName())).cast<std::string>() + ")";
      });
  notification.attr("__hash__") = py::none();
}

}  // namespace meridelpy
