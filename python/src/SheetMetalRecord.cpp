// SheetMetalRecord: the sheet-metal record (MdlSheetMetalExtensionData) as a
// Python class. The flag has no setter, as in the library.
#include <memory>
#include <string>

#include "Convert.h"
#include "RecordBinding.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"

namespace meridelpy {

using namespace MeridelExtensionData;

namespace {

// Serves both from_content and unpickling.
std::unique_ptr<MdlSheetMetalExtensionData> fromContent(py::handle text) {
  // The starting flag matters: SetContent leaves it alone when the payload holds no byte, so such
  // content gives a record with false.
  auto record = std::make_unique<MdlSheetMetalExtensionData>(false);
  record->SetContent(contentFromPython(text));
  return record;
}

}  // namespace

void bindSheetMetalRecord(py::module_& m) {
  py::class_<MdlSheetMetalExtensionData> sheetMetal(m, "SheetMetalRecord", R"doc(
The sheet-metal record: one flag, whether the translated object is sheet metal.

SheetMetalRecord(sheet_metal=False). The flag has no setter, as in the library:
it is fixed when the record is made and changes only by read_content.
Payload: one byte, 01 for true, 00 for false.)doc");
  // Pickled state is the content string alone, and fromContent rebuilds the record from it.
  addRecordBasics<MdlSheetMetalExtensionData>(
      sheetMetal, RecordKind::kSheetMetal, kTypeIdSheetMetal,
      [](const MdlSheetMetalExtensionData& self) { return self.GetContent(); }, fromContent);
  sheetMetal
      .def(py::init([](py::handle flag) {
             // boolFromPython takes the raw handle so that pybind11 does not convert first:
             // SheetMetalRecord(1) is a TypeError, not a record with true.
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
      .def_static("from_content", &fromContent, py::arg("content"),
                  "from_content(content) -> SheetMetalRecord\n\n"
                  "A record read from a content string, as SetContent reads it into a new\n"
                  "record (flag false when the payload holds no byte).")
      .def(
          "read_content",
          [](MdlSheetMetalExtensionData& self, py::handle text) {
            // Reads into the existing record, so a payload without a byte keeps a flag of true,
            // where from_content would give false. The text is converted first, so a refused
            // argument leaves the record unchanged.
            self.SetContent(contentFromPython(text));
          },
          py::arg("content"),
          "read_content(content) -> None\n\n"
          "Reads a content string into this record (SetContent); a payload with no\n"
          "byte leaves the flag as it was.")
      .def(
          "__eq__",
          [](const MdlSheetMetalExtensionData& self, py::handle other) -> py::object {
            // Lets Python try the other operand, then identity, when the types differ.
            if (!py::isinstance<MdlSheetMetalExtensionData>(other))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            // Only the flag counts. The header version plays no part, so records read from
            // different versions can be equal.
            return py::bool_(self.IsSheetMetal() ==
                             other.cast<const MdlSheetMetalExtensionData&>().IsSheetMetal());
          },
          py::arg("other"))
      .def("__repr__", [](const MdlSheetMetalExtensionData& self) {
        // Spells the flag as Python does, so the text is a valid constructor call such as
        // SheetMetalRecord(sheet_metal=True).
        return std::string("SheetMetalRecord(sheet_metal=") +
               (self.IsSheetMetal() ? "True" : "False") + ")";
      });
  // read_content can change the flag in place, and with it equality, so the record must not serve
  // as a dict key.
  sheetMetal.attr("__hash__") = py::none();
}

}  // namespace meridelpy
