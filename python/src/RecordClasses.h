// The record classes of the module: one Python class per record kind, each
// holding the library's record and reading and writing through it, plus the
// value classes Asset (a named tuple) and NotificationField. Each class is
// bound in the file named after it (NodeIdRecord.cpp, ...); RecordBinding.h
// holds what they share.
#pragma once

#include <pybind11/pybind11.h>

namespace meridelpy {

// Adds every record and value class to `module`; needs the GIL.
void bindRecords(pybind11::module_& module);

}  // namespace meridelpy
