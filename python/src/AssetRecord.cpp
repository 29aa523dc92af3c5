// AssetRecord: the asset record (MdlSelvaneExtensionData) as a Python class,
// and Asset, the named tuple of one entry of its table.
#include <memory>
#include <string>
#include <vector>

#include "Convert.h"
#include "RecordBinding.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/records/MdlSelvaneExtensionData.h"

namespace meridelpy {

using namespace MeridelExtensionData;

namespace {

// collections.namedtuple "Asset", made at import and kept for the life of the
// process (never destroyed after the interpreter).
py::object* assetClass = nullptr;

// The length is passed along with the pointer, so the text is not cut at a zero byte, as it would
// be if built from the pointer alone.
std::string keyBytes(const OXL::UTF8String& key) { return std::string(key.Value(), key.Length()); }

// Builds one Asset from positional arguments, in the field order given to namedtuple in bindAsset:
// the GUID is fourth, before the third text. A change of order there needs the same change here.
// bindAsset must have run first, since it sets assetClass.
py::object assetTuple(const SelvaneAsset& asset) {
  return (*assetClass)(keyToPython(keyBytes(asset.key)), wideToPython(asset.value.firstText),
                       wideToPython(asset.value.secondText), guidToPython(asset.value.assetGuid),
                       wideToPython(asset.value.thirdText));
}

// All five values are converted before the record is touched, so one of a wrong type throws and
// leaves the table as it was. The key has its own statement, so a bad key is reported ahead of any
// other bad value.
void addAsset(MdlSelvaneExtensionData& record, py::handle key, py::handle firstText,
              py::handle secondText, py::handle assetGuid, py::handle thirdText) {
  const std::string keyText = keyFromPython(key, "an asset key");
  record.AddSelvaneAsset(
      OXL::UTF8String(keyText.data(), keyText.size()), wideFromPython(firstText, "first_text"),
      wideFromPython(secondText, "second_text"), guidFromPython(assetGuid, "asset_guid"),
      wideFromPython(thirdText, "third_text"));
}

// Entries are added one by one, so a bad item throws after those before it have gone in. Both
// callers therefore fill a record that Python cannot see yet: the constructor a new one, the
// assets setter a temporary one.
void addAssets(MdlSelvaneExtensionData& record, py::handle assets) {
  for (py::handle item : py::iter(assets)) {
    // An Asset passes as a tuple, since a namedtuple is one. Without this test a str of five
    // characters would pass the size test below and be taken apart into five one-character values.
    if (!py::isinstance<py::tuple>(item) && !py::isinstance<py::list>(item)) {
      throw py::type_error(
          "an asset is an Asset or a tuple (key, first_text, second_text, "
          "asset_guid, third_text)");
    }
    // A list is copied into a new tuple here, while a tuple is used as it is. Either way the
    // number of values cannot change between the size test and the conversions.
    py::tuple entry = py::tuple(py::reinterpret_borrow<py::object>(item));
    if (entry.size() != 5) throw py::value_error("an asset has five values");
    addAsset(record, entry[0], entry[1], entry[2], entry[3], entry[4]);
  }
}

// The list is new on each call, so a change made to it in Python, such as record.assets.append(x),
// does not reach the record. The property has to be set, or add_asset called.
py::list assetList(const MdlSelvaneExtensionData& record) {
  py::list result;
  for (const SelvaneAsset& asset : record.ListSelvaneAssets()) result.append(assetTuple(asset));
  return result;
}

// Turns the out-parameter of GetSelvaneBlob into a return value, so that two blobs can be
// compared, or one handed on, in a single expression.
std::vector<unsigned char> blobOf(const MdlSelvaneExtensionData& record) {
  std::vector<unsigned char> blob;
  record.GetSelvaneBlob(blob);
  return blob;
}

py::bytes blobToPython(const MdlSelvaneExtensionData& record) {
  const std::vector<unsigned char> blob = blobOf(record);
  return py::bytes(reinterpret_cast<const char*>(blob.data()), blob.size());
}

// The type test is narrower than PyBytes_FromObject, which would also take a list of ints and turn
// [1, 2] into a blob of two bytes.
void setBlob(MdlSelvaneExtensionData& record, py::handle blob) {
  if (!PyBytes_Check(blob.ptr()) && !PyByteArray_Check(blob.ptr()) &&
      !PyMemoryView_Check(blob.ptr())) {
    throw py::type_error(std::string("blob must be bytes, not ") + Py_TYPE(blob.ptr())->tp_name);
  }
  // Makes one contiguous bytes object from any of the three types, so a memoryview with a step
  // works too: memoryview(b"abcd")[::2] gives b"ac". The record is changed only after this copy
  // has succeeded.
  py::object copy = py::reinterpret_steal<py::object>(PyBytes_FromObject(blob.ptr()));
  if (!copy) throw py::error_already_set();
  const std::string bytes = copy.cast<std::string>();
  record.AddSelvaneBlob(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

std::unique_ptr<MdlSelvaneExtensionData> fromContent(py::handle text) {
  auto record = std::make_unique<MdlSelvaneExtensionData>();
  record->SetContent(contentFromPython(text));
  return record;
}

}  // namespace

void bindAsset(py::module_& m) {
  // The module argument sets the class's __module__, the name under which pickle looks the class
  // up. Without it namedtuple would take the module from the calling frame.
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
  addRecordBasics<MdlSelvaneExtensionData>(
      asset, RecordKind::kAsset, kTypeIdSelvane,
      [](const MdlSelvaneExtensionData& self) { return self.GetContent(); }, fromContent);
  asset
      .def(py::init([](py::handle blob, py::handle assets) {
             // A failed conversion throws before the record is handed to Python, so no half-filled
             // AssetRecord is ever seen. The default arguments are made once, at binding, and
             // shared by later calls, which is harmless because empty bytes and an empty tuple are
             // immutable.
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
            // The new table is built in a temporary record and assigned at the end, so a bad item
            // leaves self with its old entries. The blob and contentVersion are carried over
            // because the assignment replaces the whole record, not just its table.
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
            // The key in the result is the one asked for, not one read back from the table; the
            // values come from the out-parameters filled above.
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
      .def_static("from_content", &fromContent, py::arg("content"),
                  "from_content(content) -> AssetRecord\n\n"
                  "A record read from a content string, as SetContent reads it into a new record.")
      .def(
          "read_content",
          [](MdlSelvaneExtensionData& self, py::handle text) {
            // The argument is converted first, so a wrong type leaves the record alone. Because
            // reading appends, reading a content of two assets twice into an empty record gives
            // four entries.
            self.SetContent(contentFromPython(text));
          },
          py::arg("content"),
          "read_content(content) -> None\n\n"
          "Reads a content string into this record (SetContent): replaces the blob\n"
          "and appends the stored assets to the table.")
      .def(
          "__eq__",
          [](const MdlSelvaneExtensionData& self, py::handle other) -> py::object {
            // NotImplemented lets Python try the other operand and then fall back to identity, so
            // comparing a record with an int gives False and not an error.
            if (!py::isinstance<MdlSelvaneExtensionData>(other))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            const auto& o = other.cast<const MdlSelvaneExtensionData&>();
            // The tables are compared as Python lists, so order and repeated keys count.
            // contentVersion is not compared: two records that differ only in version are equal.
            return py::bool_(blobOf(self) == blobOf(o) && assetList(self).equal(assetList(o)));
          },
          py::arg("other"))
      .def("__repr__", [](const MdlSelvaneExtensionData& self) {
        return "AssetRecord(blob=" + py::repr(blobToPython(self)).cast<std::string>() +
               ", assets=" + py::repr(assetList(self)).cast<std::string>() + ")";
      });
  // Records are mutable and compare by value, so a hash could change while a record sits in a set
  // or dict. With None here hash(record) raises TypeError.
  asset.attr("__hash__") = py::none();
}

}  // namespace meridelpy
