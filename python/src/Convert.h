// Conversions between Python objects and the values of the library and of
// mdl-content's core, shared by the module's parts. All of them need the GIL.
//
//   JSON       mdlcontent::Json (nlohmann::ordered_json) <-> dict, list, str,
//              int, float, bool, None, keeping the order of members. Python
//              to JSON: an object of another type, or a dict key that is not a
//              str, raises TypeError; a str with an unpaired surrogate raises
//              ValueError (JSON text cannot hold one: give {"utf16": [...]});
//              an int beyond 64 bits becomes a double, as a JSON parser reads
//              such a number.
//   GUID       QelGUID <-> uuid.UUID (the 8-4-4-4-12 text reads the same in
//              both); a str in that form is accepted as input too.
//   wide text  QelWString <-> str through the UTF-16 code units, lone
//              surrogates kept both ways ("surrogatepass"), so that every
//              sequence of units survives a round trip. An element of a str
//              above U+FFFF becomes a surrogate pair.
//   key        the bytes of an asset key <-> str: UTF-8, with bytes that are
//              not UTF-8 kept as lone surrogates ("surrogateescape"); bytes are
//              accepted as input too. A key holding a zero byte raises
//              ValueError: content stores a key up to its first zero byte, so
//              no key read from content, nor any that survives a round trip,
//              holds one.
//   content    a content string from str (UTF-8, lone surrogates passed
//              through as the bad characters they are) or bytes.
//   kind       a kind name ("node-id", ...) or None; another name raises
//              ValueError with mdl-content's message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "Api.h"
#include "meridel/host/QelGUID.h"
#include "meridel/host/QelWString.h"
#include "meridel/inspect/ContentCheck.h"

namespace meridelpy {

namespace py = pybind11;

py::object jsonToPython(const mdlcontent::Json& value);
mdlcontent::Json pythonToJson(py::handle value);

py::object guidToPython(const QelGUID& guid);
QelGUID guidFromPython(py::handle value, const char* what);

py::str wideToPython(const QelWString& text);
QelWString wideFromPython(py::handle value, const char* what);

py::str keyToPython(const std::string& bytes);
std::string keyFromPython(py::handle value, const char* what);

std::string contentFromPython(py::handle value);

std::optional<MeridelExtensionData::RecordKind> kindFromPython(py::handle value);

// An unsigned 32-bit value; TypeError for a non-integer, ValueError out of range.
std::uint32_t u32FromPython(py::handle value, const char* what);
std::int32_t i32FromPython(py::handle value, const char* what);

}  // namespace meridelpy
