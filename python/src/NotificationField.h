// NotificationField, the Python class of one notification field, and what the
// notification record's binding needs of it. All of it needs the GIL.
//
// A field is a value: Python holds its own NfyxNotificationField, copied into a
// record when added and out of it when read, so that no pointer is shared
// between Python and a record.
#pragma once

#include <pybind11/pybind11.h>

#include "meridel/host/NfyxNotificationField.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"

namespace meridelpy {

struct Field {
  explicit Field(const NfyxNotificationField& other) : field(other) {}
  NfyxNotificationField field;
};

// Same id and same value of the id's value type (doubles bit for bit).
bool sameField(const NfyxNotificationField& a, const NfyxNotificationField& b);

// A list of NotificationField copies of the list's fields, in list order.
pybind11::list fieldList(const MeridelExtensionData::NfyxFieldList& list);

}  // namespace meridelpy
