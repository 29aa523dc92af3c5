/*
 * Turns a Python bool into a C++ one for the bindings, refusing ints and other truthy values.
 */
#include "RecordBinding.h"

#include <string>

namespace meridelpy {

bool boolFromPython(py::handle value, const char* what) {
  if (!PyBool_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " must be a bool, not " +
                         Py_TYPE(value.ptr())->tp_name);
  }
  // True is a single object in Python, so comparing addresses is enough.
  return value.ptr() == Py_True;
}

}  // namespace meridelpy
