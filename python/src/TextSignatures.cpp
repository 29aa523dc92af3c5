/*
 * Rewrites C-level docstrings in place so that CPython finds a signature at their start. The walk
 * in addTextSignatures hands functions to signFunction and a class with its __init__ to signClass.
 * Both take the pybind11 record from recordOf, turn it into a parameter list with parameters, and
 * store the text built by withSignature. Text that hasSignature already accepts is left alone, so
 * a second run changes nothing.
 */
#include "TextSignatures.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace meridelpy {

namespace py = pybind11;

namespace {

constexpr const char* kSignatureEnd = "\n--\n\n";

// The pybind11 record behind a function (unwrapping an instance method or a
// static method), or null for anything else.
py::detail::function_record* recordOf(py::handle object) {
  // Holds its own reference, because the __func__ attribute below may come back as a new object.
  py::object unwrapped = py::reinterpret_borrow<py::object>(object);
  if (PyObject_TypeCheck(object.ptr(), &PyStaticMethod_Type))
    unwrapped = unwrapped.attr("__func__");
  const py::handle function = py::detail::get_function(unwrapped);
  if (!function || !PyCFunction_Check(function.ptr())) return nullptr;
  // pybind11 keeps its record in a capsule passed as the function's self; other built-ins have a
  // module, an instance or null there.
  const py::handle self = PyCFunction_GET_SELF(function.ptr());
  if (!self || !PyCapsule_CheckExact(self.ptr())) return nullptr;
  const auto capsule = py::reinterpret_borrow<py::capsule>(self);
#if PYBIND11_VERSION_HEX >= 0x020A0300
  // A capsule from another extension holds some other struct, so its pointer must not be read as a
  // record.
  if (!py::detail::is_function_record_capsule(capsule)) return nullptr;
#endif
  return capsule.get_pointer<py::detail::function_record>();
}

// "a, b=1" from the record's names and defaults, with "/" and "*" where
// pybind11 has positional-only and keyword-only parameters, and "self" first
// for a method unless `withSelf` is false; none when a parameter has no name.
std::optional<std::string> parameters(const py::detail::function_record& record, bool withSelf) {
  if (record.next != nullptr || record.has_args || record.has_kwargs) return std::nullopt;
  const std::size_t count = record.nargs;
  // pybind11 adds an entry for self only once a method names an argument, so a method with self
  // alone has nargs 1 and no entries.
  const bool selfOnly = record.is_method && count == 1 && record.args.empty();
  if (!selfOnly && record.args.size() != count) return std::nullopt;
  std::vector<std::string> items;
  for (std::size_t i = 0; i < count; ++i) {
    // With nargs_pos 1, parameters a and b=1 become "a, *, b=1". If nargs_pos equals count, no
    // star is written.
    if (i == record.nargs_pos) items.emplace_back("*");
    if (!(record.is_method && i == 0 && !withSelf)) {
      const py::detail::argument_record* arg = selfOnly ? nullptr : &record.args[i];
      std::string item = arg != nullptr ? arg->name : "self";
      if (arg != nullptr && arg->value) item += "=" + py::repr(arg->value).cast<std::string>();
      items.push_back(std::move(item));
    }
    // When self was left out and nothing precedes the slash, it is dropped, since "(/, a)" is not
    // valid Python.
    if (i + 1 == record.nargs_pos_only && !items.empty()) items.emplace_back("/");
  }
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Both ends are needed: a docstring opening "decode(content, kind=None) -> dict" matches the name
// but lacks the end marker, so it still gets a signature.
bool hasSignature(const char* name, const char* doc) {
  const std::size_t length = std::strlen(name);
  return doc != nullptr && std::strncmp(doc, name, length) == 0 && doc[length] == '(' &&
         std::strstr(doc, kSignatureEnd) != nullptr;
}

std::string withSignature(const char* name, const std::string& params, const char* doc) {
  return std::string(name) + "(" + params + ")" + kSignatureEnd + (doc != nullptr ? doc : "");
}

void signFunction(py::handle object) {
  py::detail::function_record* record = recordOf(object);
  if (record == nullptr || record->def == nullptr) return;
  PyMethodDef* def = record->def;
  if (hasSignature(def->ml_name, def->ml_doc)) return;
  const std::optional<std::string> params = parameters(*record, true);
  if (!params) return;
  // pybind11 owns ml_doc as a malloc'd copy (strdup) and frees it with std::free.
  const std::string text = withSignature(def->ml_name, *params, def->ml_doc);
  auto* doc = static_cast<char*>(std::malloc(text.size() + 1));
  if (doc == nullptr) throw std::bad_alloc();
  std::memcpy(doc, text.c_str(), text.size() + 1);
  // The old docstring is freed only after its text has been copied into the new one, and after the
  // allocation that can throw.
  std::free(const_cast<char*>(def->ml_doc));
  def->ml_doc = doc;
}

// The class's signature: its __init__'s parameters without self. CPython
// frees a heap type's tp_doc with PyObject_Free.
void signClass(PyTypeObject* type, py::handle init) {
  py::detail::function_record* record = recordOf(init);
  if (record == nullptr || (type->tp_flags & Py_TPFLAGS_HEAPTYPE) == 0) return;
  // CPython compares the signature's name with the part of tp_name after the last dot: "pkg.Thing"
  // needs "Thing(".
  const char* dot = std::strrchr(type->tp_name, '.');
  const char* name = dot != nullptr ? dot + 1 : type->tp_name;
  if (hasSignature(name, type->tp_doc)) return;
  const std::optional<std::string> params = parameters(*record, false);
  if (!params) return;
  const std::string text = withSignature(name, *params, type->tp_doc);
  auto* doc = static_cast<char*>(PyObject_Malloc(text.size() + 1));
  if (doc == nullptr) throw std::bad_alloc();
  std::memcpy(doc, text.c_str(), text.size() + 1);
  PyObject_Free(const_cast<char*>(type->tp_doc));
  type->tp_doc = doc;
}

}  // namespace

void addTextSignatures(py::module_& module) {
  for (const auto& item : module.attr("__dict__").cast<py::dict>()) {
    const py::handle value = item.second;
    if (!PyType_Check(value.ptr())) {
      signFunction(value);
      continue;
    }
    auto* type = reinterpret_cast<PyTypeObject*>(value.ptr());
    for (const auto& member : py::reinterpret_borrow<py::dict>(type->tp_dict)) {
      // __init__ serves twice: here its record describes the class, and below it gets its own
      // signature with self.
      if (member.first.cast<std::string>() == "__init__") signClass(type, member.second);
      signFunction(member.second);
    }
  }
}

}  // namespace meridelpy
