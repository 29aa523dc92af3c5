// The record classes of the module: one Python class per record kind, each
// holding the library's record and reading and writing through it, plus the
// value classes Asset (a named tuple) and NotificationField.
#pragma once

#include <pybind11/pybind11.h>

namespace meridelpy {

void bindRecords(pybind11::module_& module);

}  // namespace meridelpy
