// The module functions that mirror mdl-content: decode, encode and check of one
// content string or record document, and their *_many forms over an iterable.
//
// Every call runs the tool core's own code (Api.h, Records.h) with the GIL
// released. The *_many forms first take their inputs from the iterable (with
// the GIL), then spread the work over `jobs` threads (None: one per core), and
// return a list in input order. An error of use in an item raises ValueError
// "item N: <the tool's message>" for the first such item in input order; an
// input of a wrong type raises TypeError "item N: ...".
#pragma once

#include <pybind11/pybind11.h>

namespace meridelpy {

void bindFunctions(pybind11::module_& module);

}  // namespace meridelpy
