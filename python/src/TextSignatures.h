// Signatures that inspect.signature and help() read, for every function and
// class the module binds, made from the names and defaults that the bindings
// give pybind11 (py::arg): no second list of parameters to keep in step (the
// "name(...)" a docstring opens with is held to them by tests/test_stubs.py).
//
// CPython takes a built-in function's signature from the start of its C-level
// docstring, "name(params)\n--\n\n", and strips that part from __doc__; a
// class's, from its tp_doc. addTextSignatures puts that prefix on the
// docstring of each pybind11 function among the module's attributes and in its
// classes' own dictionaries (methods with "self" first, static methods,
// constructors), and gives each class the parameters of its __init__. __doc__
// reads exactly as before.
//
// A function is left without a signature when pybind11 does not know every
// parameter's name (no py::arg), when it has overloads, *args or **kwargs, or
// when its docstring already holds one. A default is written as its repr(),
// so it must be a literal (None, a number, a str, bytes, a tuple) for
// inspect.signature to read it.
//
// It reads pybind11's function records (pybind11/attr.h), as pybind11's own
// class_ does to find a property's getter.
//
// REQUIRES: the GIL, and every binding of the module made (call it last).
// Each docstring it replaces is freed as pybind11 frees its own.
#pragma once

#include <pybind11/pybind11.h>

namespace meridelpy {

void addTextSignatures(pybind11::module_& module);

}  // namespace meridelpy
