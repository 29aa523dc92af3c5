/*
 * Turns Python objects into the library's values and back, for the record classes and functions of
 * the module. Failures leave as C++ exceptions that pybind11 raises in Python, and where a
 * parameter name is passed in, the message begins with it. Results of the C API go through steal
 * or stealStr, which take over the new reference and turn a null into the pending Python error.
 * Texts and keys pass through explicit byte buffers with a codec error handler chosen per kind of
 * text, so that odd input survives the trip. Two caches, of short texts and of the UUID class,
 * live as long as the process.
 */
#include "Convert.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "meridel/text/WideText.h"

namespace meridelpy {

using mdlcontent::Json;

namespace {

// Deeper nesting than any record's document; a guard against unbounded
// recursion on a self-made structure.
constexpr int kMaxJsonDepth = 256;

// Only for calls that return a new reference. A borrowed one passed here would be released once
// too often.
py::object steal(PyObject* object) {
  if (object == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(object);
}

// The same for calls known to give a str: reinterpret_steal does not check the type.
py::str stealStr(PyObject* object) {
  if (object == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(object);
}

// Keys and short texts recur in every result (member names, kinds, verdicts,
// note codes): each distinct one is made once, and later results share it.
// Guarded by the GIL; bounded in count and length; kept for the process.
constexpr std::size_t kCachedTextBytes = 32;
constexpr std::size_t kCachedTexts = 4096;

// Returns a new reference in every case, which the caller must take over with steal. Each cache
// entry owns one further reference that is never released, so a cached text cannot die while the
// map points to it. Bytes that are not UTF-8 do not fail: 0xFF becomes U+DCFF.
PyObject* sharedText(const std::string& text) {
  static auto* cache = new std::unordered_map<std::string, PyObject*>();
  if (text.size() <= kCachedTextBytes) {
    auto found = cache->find(text);
    if (found != cache->end()) {
      Py_INCREF(found->second);
      return found->second;
    }
  }
  PyObject* made =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
  if (made == nullptr) throw py::error_already_set();
  // Once the cache is full, or for a longer text, the str is still made but belongs to the caller
  // alone.
  if (text.size() <= kCachedTextBytes && cache->size() < kCachedTexts) {
    // Interning may swap the pointer for an equal str that already exists, so it has to come
    // before the extra reference is taken and the pointer stored.
    PyUnicode_InternInPlace(&made);
    Py_INCREF(made);
    cache->emplace(text, made);
  }
  return made;
}

// Recurses once per level of nesting. Signed and unsigned integers are kept apart because a value
// such as 18446744073709551615 does not fit a signed 64-bit integer.
py::object jsonToPythonAt(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return py::none();
    case Json::value_t::boolean:
      return py::bool_(value.get<bool>());
    case Json::value_t::number_integer:
      return steal(PyLong_FromLongLong(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
      return steal(PyLong_FromUnsignedLongLong(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
      return steal(PyFloat_FromDouble(value.get<double>()));
    case Json::value_t::string:
      return steal(sharedText(value.get_ref<const std::string&>()));
    case Json::value_t::array: {
      py::object list = steal(PyList_New(static_cast<Py_ssize_t>(value.size())));
      Py_ssize_t i = 0;
      for (const Json& element : value) {
        // PyList_SET_ITEM takes over the reference, hence release(). If an element throws, the
        // slots not yet filled are null, which the list's destructor accepts.
        PyList_SET_ITEM(list.ptr(), i++, jsonToPythonAt(element).release().ptr());
      }
      return list;
    }
    case Json::value_t::object: {
      py::object dict = steal(PyDict_New());
      for (auto it = value.begin(); it != value.end(); ++it) {
        py::object name = steal(sharedText(it.key()));
        py::object member = jsonToPythonAt(it.value());
        // Unlike the list macro, PyDict_SetItem takes references of its own, so name and member
        // keep theirs and release them at the end of the loop body. Insertion order keeps the
        // order of the JSON members.
        if (PyDict_SetItem(dict.ptr(), name.ptr(), member.ptr()) != 0) {
          throw py::error_already_set();
        }
      }
      return dict;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  return py::none();
}

// PyUnicode_AsUTF8AndSize fails on a surrogate code point. Its error is cleared and replaced by
// one that says how to give such a text.
std::string utf8Strict(py::handle text, const char* what) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (data == nullptr) {
    PyErr_Clear();
    throw py::value_error(std::string(what) +
                          " holds an unpaired surrogate, which JSON text cannot carry; give the "
                          "text as {\"utf16\": [unit, ...]}");
  }
  return std::string(data, static_cast<std::size_t>(size));
}

// Picks the JSON type by testing the Python type, in an order that matters: bool is a subclass of
// int, so it is tested first, or True would become 1. The depth starts at 0 and 256 is still
// accepted; a list that contains itself ends at 257 with ValueError and not in a stack overflow.
Json pythonToJsonAt(py::handle value, int depth) {
  if (depth > kMaxJsonDepth) throw py::value_error("the document is nested too deeply");
  PyObject* object = value.ptr();
  if (object == Py_None) return nullptr;
  if (PyBool_Check(object)) return object == Py_True;
  // Tries int64, then uint64, then double. So 9223372036854775807 stays signed,
  // 9223372036854775808 becomes unsigned and 18446744073709551616 becomes a double. An int too
  // large even for a double becomes an infinity of its sign.
  if (PyLong_Check(object)) {
    int overflow = 0;
    const long long signedValue = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow == 0) {
      // -1 is both a valid value and the error return, so the pending error decides which it is.
      if (signedValue == -1 && PyErr_Occurred()) throw py::error_already_set();
      return static_cast<std::int64_t>(signedValue);
    }
    if (overflow > 0) {
      const unsigned long long unsignedValue = PyLong_AsUnsignedLongLong(object);
      if (!(unsignedValue == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
        return static_cast<std::uint64_t>(unsignedValue);
      }
      // The failed attempt left an OverflowError set, which must be cleared before the next call
      // into Python.
      PyErr_Clear();
    }
    const double number = PyLong_AsDouble(object);
    if (number == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return overflow > 0 ? std::numeric_limits<double>::infinity()
                          : -std::numeric_limits<double>::infinity();
    }
    return number;
  }
  if (PyFloat_Check(object)) return PyFloat_AS_DOUBLE(object);
  if (PyUnicode_Check(object)) return utf8Strict(value, "a text");
  if (PyDict_Check(object)) {
    // Starting from an explicit object, and below from an explicit array, keeps an empty dict as
    // {} and an empty list as []; a default Json would be null.
    Json result = Json::object();
    PyObject* key = nullptr;
    PyObject* member = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(object, &position, &key, &member)) {
      if (!PyUnicode_Check(key)) {
        throw py::type_error("a JSON object's keys are str, not " +
                             std::string(Py_TYPE(key)->tp_name));
      }
      result[utf8Strict(key, "a key")] = pythonToJsonAt(member, depth + 1);
    }
    return result;
  }
  if (PyList_Check(object) || PyTuple_Check(object)) {
    Json result = Json::array();
    py::sequence sequence = py::reinterpret_borrow<py::sequence>(value);
    for (py::handle element : sequence) result.push_back(pythonToJsonAt(element, depth + 1));
    return result;
  }
  throw py::type_error(std::string("a ") + Py_TYPE(object)->tp_name +
                       " has no JSON form (use dict, list, str, int, float, bool or None)");
}

// Imported on first use and held through a heap pointer, so no destructor touches the object after
// the interpreter has shut down.
py::object uuidClass() {
  static py::object* cls = nullptr;
  if (cls == nullptr) cls = new py::object(py::module_::import("uuid").attr("UUID"));
  return *cls;
}

}  // namespace

py::object jsonToPython(const Json& value) { return jsonToPythonAt(value); }

Json pythonToJson(py::handle value) { return pythonToJsonAt(value, 0); }

// uuid.UUID wants its 16 bytes most significant first, so the three integer fields are split by
// shifts, whatever the byte order of the machine. Data1 0x00112233 gives 00 11 22 33, the first
// group of the text. Data4 is already a byte array and is copied as it is.
py::object guidToPython(const QelGUID& guid) {
  _GUID fields{};
  guid.GetGUID(fields);
  unsigned char bytes[16];
  bytes[0] = static_cast<unsigned char>(fields.Data1 >> 24);
  bytes[1] = static_cast<unsigned char>(fields.Data1 >> 16);
  bytes[2] = static_cast<unsigned char>(fields.Data1 >> 8);
  bytes[3] = static_cast<unsigned char>(fields.Data1);
  bytes[4] = static_cast<unsigned char>(fields.Data2 >> 8);
  bytes[5] = static_cast<unsigned char>(fields.Data2);
  bytes[6] = static_cast<unsigned char>(fields.Data3 >> 8);
  bytes[7] = static_cast<unsigned char>(fields.Data3);
  std::memcpy(bytes + 8, fields.Data4, 8);
  return uuidClass()(py::arg("bytes") = py::bytes(reinterpret_cast<const char*>(bytes), 16));
}

// None gives the nil GUID. For a str the uuid.UUID constructor decides what is valid, so forms
// with braces or without hyphens pass too.
QelGUID guidFromPython(py::handle value, const char* what) {
  py::object uuid;
  if (value.is_none()) return QelGUID(QelGUID::kCreateNil);
  if (py::isinstance(value, uuidClass())) {
    uuid = py::reinterpret_borrow<py::object>(value);
  } else if (py::isinstance<py::str>(value)) {
    try {
      uuid = uuidClass()(value);
    } catch (py::error_already_set& e) {
      // Only a ValueError means a malformed text; anything else, such as MemoryError, goes on
      // unchanged.
      if (!e.matches(PyExc_ValueError)) throw;
      throw py::value_error(std::string(what) +
                            ": not a GUID text: " + py::repr(value).cast<std::string>());
    }
  } else {
    throw py::type_error(std::string(what) + " must be a uuid.UUID, not " +
                         std::string(Py_TYPE(value.ptr())->tp_name));
  }
  const std::string bytes = uuid.attr("bytes").cast<std::string>();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  _GUID fields{};
  // The inverse of guidToPython. The casts come before the shifts because a byte promotes to int,
  // and 0x80 << 24 does not fit a signed 32-bit int.
  fields.Data1 = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                 static_cast<std::uint32_t>(b[2]) << 8 | b[3];
  fields.Data2 = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
  fields.Data3 = static_cast<std::uint16_t>(b[6] << 8 | b[7]);
  std::memcpy(fields.Data4, b + 8, 8);
  return QelGUID(fields);
}

py::str wideToPython(const QelWString& text) {
  const std::u16string units = MeridelExtensionData::WideToUtf16(text);
  // With a fixed byte order the decoder also keeps a leading U+FEFF as a character; with 0 it
  // would take it as a byte order mark and drop it.
  int byteOrder = -1;  // little-endian, as the units are laid out below
  std::string bytes(units.size() * 2, '\0');
  // A surrogate pair comes out as one character: units D83D DE00 are laid out as 3D D8 00 DE and
  // decode to U+1F600.
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return stealStr(PyUnicode_DecodeUTF16(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                        "surrogatepass", &byteOrder));
}

QelWString wideFromPython(py::handle value, const char* what) {
  if (!py::isinstance<py::str>(value)) {
    throw py::type_error(std::string(what) + " must be a str, not " +
                         std::string(Py_TYPE(value.ptr())->tp_name));
  }
  // The codec name with "-le" writes no byte order mark; plain "utf-16" would put one in front of
  // the text.
  py::object encoded = steal(PyUnicode_AsEncodedString(value.ptr(), "utf-16-le", "surrogatepass"));
  const char* data = PyBytes_AS_STRING(encoded.ptr());
  const std::size_t size = static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr()));
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    // The casts to unsigned char prevent sign extension: where char is signed, the byte E9 would
    // otherwise turn the unit 0x00E9 into 0xFFE9.
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                     static_cast<unsigned char>(data[2 * i + 1]) << 8);
  }
  return MeridelExtensionData::WideFromUtf16(units);
}

// Undone by keyFromPython: the key bytes 61 FF become "a" and U+DCFF, which encode back to 61 FF.
py::str keyToPython(const std::string& bytes) {
  return stealStr(
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape"));
}

// bytes are taken unchanged and a str is encoded, so b"a" and "a" name the same key. A surrogate
// outside U+DC80 to U+DCFF stands for no byte and makes the encoding fail.
std::string keyFromPython(py::handle value, const char* what) {
  std::string bytes;
  if (PyBytes_Check(value.ptr())) {
    bytes = value.cast<std::string>();
  } else if (py::isinstance<py::str>(value)) {
    py::object encoded = steal(PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape"));
    bytes.assign(PyBytes_AS_STRING(encoded.ptr()),
                 static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
  } else {
    throw py::type_error(std::string(what) + " must be a str or bytes, not " +
                         std::string(Py_TYPE(value.ptr())->tp_name));
  }
  // mdl-content's encode refuses such a key with the same words.
  if (bytes.find('\0') != std::string::npos) {
    throw py::value_error(std::string(what) +
                          " cannot hold a zero byte (the library writes up to the first)");
  }
  return bytes;
}

std::string contentFromPython(py::handle value) {
  PyObject* object = value.ptr();
  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    // The usual case needs no second Python object. Only a str with surrogates fails here and
    // takes the slower path below, where U+D800 becomes the bytes ED A0 80.
    if (const char* data = PyUnicode_AsUTF8AndSize(object, &size)) {
      return std::string(data, static_cast<std::size_t>(size));
    }
    PyErr_Clear();
    py::object encoded = steal(PyUnicode_AsEncodedString(object, "utf-8", "surrogatepass"));
    return std::string(PyBytes_AS_STRING(encoded.ptr()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
  }
  if (PyBytes_Check(object)) {
    return std::string(PyBytes_AS_STRING(object),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(object)));
  }
  throw py::type_error(std::string("a content string must be a str or bytes, not ") +
                       Py_TYPE(object)->tp_name);
}

// None means that no kind was given and is not an error. An unknown name raises ValueError listing
// the names in the order of kAllRecordKinds.
std::optional<MeridelExtensionData::RecordKind> kindFromPython(py::handle value) {
  using namespace MeridelExtensionData;
  if (value.is_none()) return std::nullopt;
  if (!py::isinstance<py::str>(value)) {
    throw py::type_error(std::string("kind must be a str or None, not ") +
                         Py_TYPE(value.ptr())->tp_name);
  }
  const std::string name = value.cast<std::string>();
  if (auto kind = RecordKindFromName(name)) return kind;
  std::string known;
  for (RecordKind kind : kAllRecordKinds) {
    if (!known.empty()) known += ", ";
    known += RecordKindName(kind);
  }
  throw py::value_error("unknown kind '" + name + "' (known: " + known + ")");
}

std::uint32_t u32FromPython(py::handle value, const char* what) {
  // bool is excluded by name because it is a subclass of int, and True would otherwise be stored
  // as 1.
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " must be an int, not " +
                         Py_TYPE(value.ptr())->tp_name);
  }
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // On overflow the call returns -1 and sets the flag without raising, so no Python error has to
  // be cleared. 4294967295 passes, while 4294967296 and -1 raise ValueError.
  if (overflow != 0 || number < 0 || number > 0xFFFFFFFFLL) {
    throw py::value_error(std::string(what) + " must be 0 to 4294967295");
  }
  return static_cast<std::uint32_t>(number);
}

std::int32_t i32FromPython(py::handle value, const char* what) {
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " must be an int, not " +
                         Py_TYPE(value.ptr())->tp_name);
  }
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // Same steps as u32FromPython with the signed limits: -2147483648 passes and 2147483648 does
  // not.
  if (overflow != 0 || number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    throw py::value_error(std::string(what) + " must be -2147483648 to 2147483647");
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace meridelpy
