// NotificationField: one notification field of the linked field library as a
// Python value class.
#include "NotificationField.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "Convert.h"
#include "RecordBinding.h"
#include "Records.h"  // mdl-content: valueTypeName, the names its JSON uses

namespace meridelpy {

using namespace MeridelExtensionData;

namespace {

// Gives the library's info for a Python id and never returns null, so callers may dereference the
// result. The range is checked before the cast to the enum, which keeps a number at or above the
// field count away from Get. A null from Get for a number inside the range ends in the same
// ValueError.
const NfyxNotificationFieldInfo* fieldInfo(py::handle id) {
  const std::uint32_t number = u32FromPython(id, "a field id");
  const NfyxNotificationFieldInfo* info =
      number < NfyxFieldInfo::GetFieldsCount() ? NfyxFieldInfo::Get(ENfyxFieldID(number)) : nullptr;
  if (info == nullptr) {
    throw py::value_error("no field has id " + std::to_string(number) + " (ids 0 to " +
                          std::to_string(NfyxFieldInfo::GetFieldsCount() - 1) + ")");
  }
  return info;
}

// The shapes returned here are the ones setFieldValue takes, and __reduce__ depends on that: it
// hands this result back to the constructor. A change to one switch needs the same change in the
// other.
py::object fieldValue(const NfyxNotificationField& field) {
  switch (field.FieldInfo()->ValueType()) {
    case kGuidPairValue:
      return py::make_tuple(guidToPython(field.Guid()), guidToPython(field.GlobalGuid()));
    case kStringValue:
      return wideToPython(field.String());
    case kGuidValue:
      return guidToPython(field.Guid());
    case kDoubleValue:
      return py::float_(field.Double());
    case kIntegerValue:
      return py::int_(field.Integer());
    case kBoolValue:
      return py::bool_(field.Bool());
    case kCumulativeBoolValue:
      // The local part comes first and the count second, so a local part of true with a count of 3
      // gives (True, 3).
      return py::make_tuple(py::bool_(field.LocalPartOfCumulativeBool()),
                            py::int_(field.ReferencedPartOfCumulativeBoolCount()));
    default:
      // Markers and types without a case land here. None is also what setFieldValue takes for
      // them, so such a field can still be printed and rebuilt.
      return py::none();
  }
}

// Takes only a tuple or a list, so that a two-character str or some other iterable is refused
// instead of being split into two values. A wrong container is a TypeError, a wrong length a
// ValueError.
py::tuple pairFromPython(py::handle value, const char* what) {
  if (!py::isinstance<py::tuple>(value) && !py::isinstance<py::list>(value)) {
    throw py::type_error(std::string(what) + " must be a pair (a tuple of two values)");
  }
  // A list is copied into a new tuple here, so the size checked next still holds while the two
  // elements are converted. A tuple only gains a reference.
  py::tuple pair = py::tuple(py::reinterpret_borrow<py::object>(value));
  if (pair.size() != 2) throw py::value_error(std::string(what) + " must hold two values");
  return pair;
}

// None gives the field library's initial value of the field's type.
void setFieldValue(NfyxNotificationField& field, py::handle value) {
  // Handled before the switch because None is valid for all value types, markers included.
  // Building a new field from the same info keeps the id and drops the old value.
  if (value.is_none()) {
    field = NfyxNotificationField(field.FieldInfo());
    return;
  }
  switch (field.FieldInfo()->ValueType()) {
    case kGuidPairValue: {
      py::tuple pair = pairFromPython(value, "a guid-pair value");
      // Both halves are converted before either is stored. If the second conversion throws, the
      // field keeps its old pair instead of ending up half changed.
      QelGUID guid = guidFromPython(pair[0], "a guid-pair value's guid");
      QelGUID global = guidFromPython(pair[1], "a guid-pair value's global guid");
      field.Guid(guid);
      field.GlobalGuid(global);
      break;
    }
    case kStringValue:
      field.String(wideFromPython(value, "a string value"));
      break;
    case kGuidValue:
      field.Guid(guidFromPython(value, "a guid value"));
      break;
    case kDoubleValue:
      // Accepts an int as well as a float, so 2 is stored as 2.0. As bool is a subclass of int in
      // Python, True passes too and is stored as 1.0. A str is stopped here with a TypeError.
      if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr())) {
        throw py::type_error("a double value must be a float");
      }
      field.Double(value.cast<double>());
      break;
    case kIntegerValue:
      field.Integer(i32FromPython(value, "an integer value"));
      break;
    case kBoolValue:
      field.Bool(boolFromPython(value, "a bool value"));
      break;
    case kCumulativeBoolValue: {
      py::tuple pair = pairFromPython(value, "a cumulative-bool value");
      // As with the guid pair, the local part and the count are both converted before the field is
      // touched.
      const bool local = boolFromPython(pair[0], "a cumulative-bool value's local part");
      const std::uint32_t count = u32FromPython(pair[1], "a cumulative-bool value's count");
      field.LocalPartOfCumulativeBool(local);
      field.ReferencedPartOfCumulativeBoolCount(count);
      break;
    }
    default:
      // Only a value other than None gets this far, since None has returned above.
      throw py::type_error("a marker field carries no value (give None)");
  }
}

// The value goes through Python's own repr, so strings come out quoted and escaped, and a marker
// prints as None. The text has the form of the constructor call.
std::string fieldRepr(const NfyxNotificationField& field) {
  std::string text = "NotificationField(" + std::to_string(field.FieldID()) + ", ";
  text += py::repr(fieldValue(field)).cast<std::string>() + ")";
  return text;
}

}  // namespace

bool sameField(const NfyxNotificationField& a, const NfyxNotificationField& b) {
  // The infos are compared by address. Once they match, both fields have the same value type, so
  // the switch on a's type picks the right accessor for b too.
  if (a.FieldID() != b.FieldID() || a.FieldInfo() != b.FieldInfo()) return false;
  switch (a.FieldInfo()->ValueType()) {
    case kGuidPairValue:
      return a.Guid() == b.Guid() && a.GlobalGuid() == b.GlobalGuid();
    case kStringValue:
      return a.String() == b.String();
    case kGuidValue:
      return a.Guid() == b.Guid();
    case kDoubleValue: {
      const double x = a.Double(), y = b.Double();
      // Comparing bytes differs from == in two cases: 0.0 and -0.0 are unequal, and a NaN equals a
      // NaN with the same bits. A copy of a field holding NaN therefore still compares equal to
      // it.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case kIntegerValue:
      return a.Integer() == b.Integer();
    case kBoolValue:
      return a.Bool() == b.Bool();
    case kCumulativeBoolValue:
      return a.LocalPartOfCumulativeBool() == b.LocalPartOfCumulativeBool() &&
             a.ReferencedPartOfCumulativeBoolCount() == b.ReferencedPartOfCumulativeBoolCount();
    default:
      // No value is compared here, so for a marker the id alone decides.
      return true;
  }
}

py::list fieldList(const NfyxFieldList& list) {
  py::list result;
  // Field's constructor copies the pointed-to field, so the Python list stays valid after the
  // record drops or deletes its own. The pointers in the list must not be null.
  for (const NfyxNotificationField* field : list) result.append(Field(*field));
  return result;
}

void bindNotificationField(py::module_& m) {
  py::class_<Field> field(m, "NotificationField", R"doc(
A notification field: a field id of the linked field library and a value of
the id's value type.

NotificationField(id, value=None); value None gives the library's initial value.
Values by value type:
  guid-pair        (uuid.UUID guid, uuid.UUID global_guid)
  string           str (lone surrogates kept)
  guid             uuid.UUID
  double           float
  integer          int, -2147483648 to 2147483647
  bool             bool
  cumulative-bool  (bool local, int referenced_count 0 to 4294967295)
  marker           None

A field is a value: a record holds its own copy of each field added to it and
hands out copies, so no field is shared between Python and a record. Fields
compare equal when id and value are (doubles bit for bit).)doc");
  field.attr("__module__") = "meridel";
  field
      .def(py::init([](py::handle id, py::handle value) {
             // An unknown id throws here, before the value is looked at. The field starts with the
             // library's initial value, and setFieldValue needs its info in place to choose the
             // conversion.
             Field result{NfyxNotificationField(fieldInfo(id))};
             setFieldValue(result.field, value);
             return result;
           }),
           py::arg("id"), py::arg("value") = py::none())
      .def_property_readonly(
          "id", [](const Field& self) { return static_cast<std::uint32_t>(self.field.FieldID()); },
          "The field id (int).")
      .def_property_readonly(
          "name", [](const Field& self) { return std::string(self.field.FieldInfo()->Name()); },
          "The field library's name of the id, e.g. 'Comment'.")
      .def_property_readonly(
          "value_type",
          [](const Field& self) {
            return std::string(mdlcontent::valueTypeName(
                static_cast<unsigned>(self.field.FieldInfo()->ValueType())));
          },
          "The id's value type: 'guid-pair', 'string', 'guid', 'double', 'integer',\n"
          "'bool', 'cumulative-bool' or 'marker'; 'none' for a type above 'marker',\n"
          "which content does not define (as mdl-content names them).")
      .def_property(
          "value", [](const Field& self) { return fieldValue(self.field); },
          [](Field& self, py::handle value) { setFieldValue(self.field, value); },
          "The value, in the form of the value type (see the class).")
      .def(
          "__eq__",
          [](const Field& self, py::handle other) -> py::object {
            // NotImplemented instead of False lets Python ask the other operand and then fall back
            // to identity, so comparing with an unrelated object gives False and no error.
            if (!py::isinstance<Field>(other))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(sameField(self.field, other.cast<const Field&>().field));
          },
          py::arg("other"))
      .def("__repr__", [](const Field& self) { return fieldRepr(self.field); })
      .def("__reduce__", [field](const Field& self) {
        // Unpickling calls the class with (id, value), so it passes through the same checks as a
        // call from Python. The lambda's captured copy of the class object supplies the callable.
        return py::make_tuple(field,
                              py::make_tuple(static_cast<std::uint32_t>(self.field.FieldID()),
                                             fieldValue(self.field)));
      });
  // The value can be changed through its setter and equality follows the value, so a hash could
  // change while the field sits in a dict or set.
  field.attr("__hash__") = py::none();
}

}  // namespace meridelpy
