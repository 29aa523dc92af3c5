// The module functions that mirror mdl-content: decode, encode and check of one
// content string or record document, and their *_many forms over an iterable.
//
// Every call runs the tool core's own code (Api.h, Records.h) with the GIL
// released. The *_many forms first take their inputs from the iterable (with
// the GIL), then spread the work over `jobs` threads (None: one per core), and
// return a list in input order. An error of use in an item raises ValueError
// "item N: <the tool's message>" for the first such item in input order; an
// input of a wrong type raises TypeError "item N: ...". jobs outside 1 to
// 4294967295 raises ValueError; more than 1024 run as 1024.
//
// Signals: the calling thread runs Python's signal handlers (which Python runs
// on the main thread only) after each input it takes, at least every 50 ms
// while it works or waits for the workers, and after each block of results; an
// item it works itself delays that by that item's time. While it converts with
// the GIL held, it lets other Python threads take the GIL about every other
// switch interval (sys.getswitchinterval()). An exception from a handler
// (KeyboardInterrupt on Ctrl-C) stops the workers after the item each is
// working on, joins them, frees everything and is raised.
#pragma once

#include <pybind11/pybind11.h>

namespace meridelpy {

void bindFunctions(pybind11::module_& module);

}  // namespace meridelpy
