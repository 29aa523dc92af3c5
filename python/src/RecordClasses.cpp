/*
 * Adds the Python classes to the module, NotificationField before the record that uses it.
 */
#include "RecordClasses.h"

#include "RecordBinding.h"

namespace meridelpy {

void bindRecords(py::module_& m) {
  bindNodeIdRecord(m);
  bindSheetMetalRecord(m);
  bindAsset(m);
  bindNotificationField(m);
  bindNotificationRecord(m);
}

}  // namespace meridelpy
