// What the bindings of the record classes share: one binder per Python class
// (each in the file named after its class), the members every record class
// has, and the docstrings of the members whose text is the same in each.
//
// Every binder needs the GIL and adds its class to `module`; bindRecords
// (RecordClasses.h) calls them in the order the classes depend on each other.
// A record class is a value: equal when its values are, unhashable, pickled
// as its content string.
#pragma once

#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "meridel/host/OxlStrings.h"
#include "meridel/inspect/ContentCheck.h"

namespace meridelpy {

namespace py = pybind11;

void bindAsset(py::module_& module);  // Asset (a named tuple) and AssetRecord
void bindNotificationField(py::module_& module);
void bindNodeIdRecord(py::module_& module);
void bindSheetMetalRecord(py::module_& module);
void bindNotificationRecord(py::module_& module);  // needs NotificationField

// A Python bool only (not an int, as a C++ bool cast would take); TypeError
// "<what> must be a bool, not <type>" otherwise.
bool boolFromPython(py::handle value, const char* what);

inline constexpr const char* kToContentDoc =
    "to_content() -> str\n\n"
    "The record's content string, as GetContent writes it (the header version\n"
    "written is always 0).";
inline constexpr const char* kVersionDoc =
    "The header version the last read found (0 for a record made in Python).\n"
    "Nothing depends on it and to_content never writes it.";

// The class attributes kind, type_id and header_name, the module "meridel",
// and pickling as the 1-tuple (content,): `content(const Record&)` gives the
// content string, `read(py::handle)` a new record read from it (a unique_ptr).
template <typename Record, typename Class, typename Content, typename Read>
void addRecordBasics(Class& cls, MeridelExtensionData::RecordKind kind,
                     const OXL::UTF8String& typeId, Content content, Read read) {
  cls.attr("kind") = MeridelExtensionData::RecordKindName(kind);
  cls.attr("type_id") = typeId.Value();
  cls.attr("header_name") = MeridelExtensionData::RecordKindHeaderName(kind);
  cls.attr("__module__") = "meridel";
  cls.def(py::pickle([content](const Record& self) { return py::make_tuple(content(self)); },
                     [read](const py::tuple& state) {
                       if (state.size() != 1) throw py::value_error("bad pickled record");
                       return read(state[0]);
                     }));
}

}  // namespace meridelpy
