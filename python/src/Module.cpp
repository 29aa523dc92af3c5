// meridel._meridel: the extension module behind the Python package `meridel`.
#include <pybind11/pybind11.h>

#include "RecordClasses.h"
#include "TextSignatures.h"
#include "ToolFunctions.h"

PYBIND11_MODULE(_meridel, m) {
  // Every docstring starts with its own signature, in Python terms; the
  // signature inspect.signature reads comes from the py::arg names.
  pybind11::options options;
  options.disable_function_signatures();
  m.doc() =
      "Records, content strings and checks of the Meridel extension-data library.\n\n"
      "Record classes: NodeIdRecord, SheetMetalRecord, AssetRecord, NotificationRecord\n"
      "(with Asset and NotificationField). Functions mirroring mdl-content: decode,\n"
      "encode, check, and decode_many, encode_many, check_many for many at once.";
  meridelpy::bindRecords(m);
  meridelpy::bindFunctions(m);
  meridelpy::addTextSignatures(m);
  m.attr("__version__") = MERIDEL_PYTHON_VERSION;
}
