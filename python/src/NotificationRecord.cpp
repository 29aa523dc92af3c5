// NotificationRecord: the notification record (MdlNfyNotificationExtensionData)
// as a Python class that owns the fields its lists point to.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Convert.h"
#include "NotificationField.h"
#include "RecordBinding.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"

namespace meridelpy {

using namespace MeridelExtensionData;

namespace {

// The library's record never deletes a field; this one owns every field its
// lists point to (copies of what Python added, and the fields reads created)
// and deletes them with itself.
struct NotificationRecord {
  MdlNfyNotificationExtensionData record;
  // Each pointer in the record's lists must have its owner here. Growing the vector moves the
  // unique_ptrs but not the fields they point to, so the pointers held by the record stay valid.
  std::vector<std::unique_ptr<NfyxNotificationField>> owned;

  // Stores a copy and returns its address, but puts it in no list; the caller has to do that. The
  // pointer is good until clear or setLists drops the field, or the record is destroyed. A field
  // that is in no list stays owned until one of those happens.
  NfyxNotificationField* adopt(const NfyxNotificationField& field) {
    owned.push_back(std::make_unique<NfyxNotificationField>(field));
    return owned.back().get();
  }

  void read(const std::string& content) {
    // The fields created by the read are already in the record's lists, and the returned struct
    // holds their ownership. It has to be moved into owned before created goes out of scope, or
    // the lists would point to deleted fields.
    OwnedNotificationFields created = record.ReadOwned(content);
    for (auto* list : {&created.general, &created.dv, &created.pr}) {
      // Moving a unique_ptr leaves the field at its address. Fields from earlier reads stay in
      // owned, because a read appends to the lists and the old pointers remain in use.
      for (auto& field : *list) owned.push_back(std::move(field));
    }
  }

  // Replaces the three lists, keeping the ids and names, and deletes the
  // fields no list points to any more.
  void setLists(const std::vector<NfyxNotificationField*>& general,
                const std::vector<NfyxNotificationField*>& dv,
                const std::vector<NfyxNotificationField*>& pr) {
    // Copies are taken because Clear resets the ids and names along with the lists.
    const QelGUID dvId = record.GetActiveDVId();
    const QelGUID prId = record.GetActivePRId();
    const QelWString dvName = record.GetActiveDVName();
    const QelWString prName = record.GetActivePRName();
    // Empties the lists without deleting the fields, which owned still holds. The three arguments
    // must therefore be separate vectors, such as pointers() makes, and not views of the record's
    // own lists.
    record.Clear();
    record.SetActiveDVId(dvId);
    record.SetActivePRId(prId);
    record.SetActiveDVName(dvName);
    record.SetActivePRName(prName);
    for (auto* field : general) record.AddNotificationField(field);
    for (auto* field : dv) record.AddDVNotificationField(field);
    for (auto* field : pr) record.AddPRNotificationField(field);
    // Gathers the addresses in use across the three lists, so a field survives if at least one of
    // them points to it.
    std::unordered_set<NfyxNotificationField*> used(general.begin(), general.end());
    used.insert(dv.begin(), dv.end());
    used.insert(pr.begin(), pr.end());
    std::vector<std::unique_ptr<NfyxNotificationField>> kept;
    // Suppose owned holds A, B, C and the DV list changes from B to a new D. adoptAll has made
    // owned A, B, C, D, and used is A, C, D, so B is the one left behind.
    for (auto& field : owned) {
      if (used.count(field.get()) != 0) kept.push_back(std::move(field));
    }
    // Deletes the fields that were not moved to kept. This comes last, when the record has its new
    // lists and no longer points to them.
    owned = std::move(kept);
  }
};

// Takes a snapshot of the addresses, which stays usable after the record's own list is cleared.
// Ownership does not change.
std::vector<NfyxNotificationField*> pointers(const NfyxFieldList& list) {
  return std::vector<NfyxNotificationField*>(list.begin(), list.end());
}

// Copies the items of any Python iterable into owned and returns the copies in order, without
// linking them to a list. If an item is refused, the lists are therefore unchanged, and copies
// made before it wait in owned until the next setLists or clear.
std::vector<NfyxNotificationField*> adoptAll(NotificationRecord& self, py::handle fields) {
  std::vector<NfyxNotificationField*> result;
  for (py::handle item : py::iter(fields)) {
    if (!py::isinstance<Field>(item)) {
      throw py::type_error(
          std::string("a notification list holds NotificationField objects, not ") +
          Py_TYPE(item.ptr())->tp_name);
    }
    result.push_back(self.adopt(item.cast<const Field&>().field));
  }
  return result;
}

// Compares position by position, so the same fields in another order are unequal. The size check
// comes first because the loop indexes b with a's length. Fields are compared by value, as two
// records never share a pointer.
bool sameLists(const NfyxFieldList& a, const NfyxFieldList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameField(*a[i], *b[i])) return false;
  }
  return true;
}

// Serves both from_content and unpickling. The read appends to a new, empty record, so the result
// holds only what the content stores.
std::unique_ptr<NotificationRecord> fromContent(py::handle text) {
  auto self = std::make_unique<NotificationRecord>();
  self->read(contentFromPython(text));
  return self;
}

}  // namespace

void bindNotificationRecord(py::module_& m) {
  py::class_<NotificationRecord> notification(m, "NotificationRecord", R"doc(
The notification record: three lists of notification fields (general, DV and
PR), an active DV id and name and an active PR id and name.

NotificationRecord(general_fields=(), dv_fields=(), pr_fields=(),
                   active_dv_id=None, active_pr_id=None,
                   active_dv_name="", active_pr_name="")

Ownership is handled here: the record keeps its own copy of every field given
to it, owns the fields a read creates, and deletes them all with itself. The
list properties hand out copies; change a field by setting the list again.
Reading appends to the three lists and replaces the ids and names. Names and
field strings are written up to their first NUL.)doc");
  // Pickling goes through the content string, so a pickled record keeps only what that string
  // carries. A name such as "a\0b" is whole in memory but comes back as "a".
  addRecordBasics<NotificationRecord>(
      notification, RecordKind::kNotification, kTypeIdNfyNotification,
      [](const NotificationRecord& self) { return self.record.GetContent(); }, fromContent);
  // Defines one list property for each call; which is 0 for general, 1 for DV and 2 for PR. It is
  // captured by value because the getter and setter outlive this function, while notification is
  // used only during the call.
  auto listProperty = [&notification](const char* name, int which, const char* doc) {
    notification.def_property(
        name,
        [which](NotificationRecord& self) {
          const MdlNfyNotificationExtensionData& r = self.record;
          // This order must match the array in the setter, or a property would read one list and
          // write another.
          return fieldList(which == 0   ? r.NotificationFields()
                           : which == 1 ? r.DVNotificationFields()
                                        : r.PRNotificationFields());
        },
        [which](NotificationRecord& self, py::handle fields) {
          const MdlNfyNotificationExtensionData& r = self.record;
          // All three lists are taken because setLists replaces them together. The two that are
          // not being set keep their existing pointers, so their fields are not copied again.
          std::vector<NfyxNotificationField*> lists[3] = {pointers(r.NotificationFields()),
                                                          pointers(r.DVNotificationFields()),
                                                          pointers(r.PRNotificationFields())};
          // Runs before setLists, so a TypeError from a wrong item leaves the record's lists as
          // they were. Assigning a property to itself also works: the getter gave copies, these
          // are copied again, and setLists then deletes the old fields.
          lists[which] = adoptAll(self, fields);
          self.setLists(lists[0], lists[1], lists[2]);
        },
        doc);
  };
  notification.def(py::init([](py::handle general, py::handle dv, py::handle pr, py::handle dvId,
                               py::handle prId, py::handle dvName, py::handle prName) {
                     // The unique_ptr frees the half-built record, with the fields it has adopted,
                     // if a later argument is refused.
                     auto self = std::make_unique<NotificationRecord>();
                     self->record.SetActiveDVId(guidFromPython(dvId, "active_dv_id"));
                     self->record.SetActivePRId(guidFromPython(prId, "active_pr_id"));
                     self->record.SetActiveDVName(wideFromPython(dvName, "active_dv_name"));
                     self->record.SetActivePRName(wideFromPython(prName, "active_pr_name"));
                     // adoptAll finishes the whole iterable before the first field is added.
                     // Adding directly is enough here, since a new record has no old fields for
                     // setLists to drop.
                     for (auto* f : adoptAll(*self, general)) self->record.AddNotificationField(f);
                     for (auto* f : adoptAll(*self, dv)) self->record.AddDVNotificationField(f);
                     for (auto* f : adoptAll(*self, pr)) self->record.AddPRNotificationField(f);
                     return self;
                   }),
                   py::arg("general_fields") = py::tuple(), py::arg("dv_fields") = py::tuple(),
                   py::arg("pr_fields") = py::tuple(), py::arg("active_dv_id") = py::none(),
                   py::arg("active_pr_id") = py::none(), py::arg("active_dv_name") = "",
                   py::arg("active_pr_name") = "");
  listProperty("general_fields", 0, "The general list: a list of NotificationField copies.");
  listProperty("dv_fields", 1, "The DV list: a list of NotificationField copies.");
  listProperty("pr_fields", 2, "The PR list: a list of NotificationField copies.");
  notification
      .def_property(
          "active_dv_id",
          [](const NotificationRecord& self) { return guidToPython(self.record.GetActiveDVId()); },
          [](NotificationRecord& self, py::handle v) {
            // The conversion comes first, so a refused value leaves the old id in place.
            self.record.SetActiveDVId(guidFromPython(v, "active_dv_id"));
          },
          "The active DV id (uuid.UUID).")
      .def_property(
          "active_pr_id",
          [](const NotificationRecord& self) { return guidToPython(self.record.GetActivePRId()); },
          [](NotificationRecord& self, py::handle v) {
            self.record.SetActivePRId(guidFromPython(v, "active_pr_id"));
          },
          "The active PR id (uuid.UUID).")
      .def_property(
          "active_dv_name",
          [](const NotificationRecord& self) {
            return wideToPython(self.record.GetActiveDVName());
          },
          [](NotificationRecord& self, py::handle v) {
            self.record.SetActiveDVName(wideFromPython(v, "active_dv_name"));
          },
          "The active DV name (str; kept whole in memory, written up to its first NUL).")
      .def_property(
          "active_pr_name",
          [](const NotificationRecord& self) {
            return wideToPython(self.record.GetActivePRName());
          },
          [](NotificationRecord& self, py::handle v) {
            self.record.SetActivePRName(wideFromPython(v, "active_pr_name"));
          },
          "The active PR name (str; kept whole in memory, written up to its first NUL).")
      .def(
          "add_field",
          [](NotificationRecord& self, const Field& f) {
            // The record gets the address of its own copy, so later changes to the Python field do
            // not reach it. Appending makes no field unused, so setLists is not needed.
            self.record.AddNotificationField(self.adopt(f.field));
          },
          py::arg("field"),
          "add_field(field) -> None\n\nAppends a copy of field to the general list.")
      .def(
          "add_dv_field",
          [](NotificationRecord& self, const Field& f) {
            // The copy must come from adopt; a pointer to f.field itself would dangle once Python
            // frees the object.
            self.record.AddDVNotificationField(self.adopt(f.field));
          },
          py::arg("field"),
          "add_dv_field(field) -> None\n\nAppends a copy of field to the DV list.")
      .def(
          "add_pr_field",
          [](NotificationRecord& self, const Field& f) {
            self.record.AddPRNotificationField(self.adopt(f.field));
          },
          py::arg("field"),
          "add_pr_field(field) -> None\n\nAppends a copy of field to the PR list.")
      .def(
          "all_fields",
          [](const NotificationRecord& self, bool withDV, bool withPR) {
            // Receives borrowed pointers to fields the record still owns. fieldList copies them
            // before the list goes out of scope, so the caller may change the result freely.
            NfyxFieldList out;
            self.record.CollectAllNotificationFields(out, withDV, withPR);
            return fieldList(out);
          },
          py::arg("with_dv") = true, py::arg("with_pr") = true,
          "all_fields(with_dv=True, with_pr=True) -> list[NotificationField]\n\n"
          "The PR list if with_pr, then the DV list if with_dv, then the general list.")
      .def(
          "clear",
          [](NotificationRecord& self) {
            // The record lets go of its pointers before owned deletes the fields; in the other
            // order its lists would briefly point to freed memory.
            self.record.Clear();
            self.owned.clear();
          },
          "clear() -> None\n\nEmpties the three lists, resets both ids to the nil GUID and both "
          "names to\n"
          "empty (the version read stays).")
      .def(
          "change_key",
          [](const NotificationRecord& self, int snapshotVersion) {
            OXL::UTF8String key;
            self.record.ChangeKey(key, static_cast<OXL::SnapshotVersionEnum>(snapshotVersion));
            // Built with an explicit length, so the key is not cut at a NUL. pybind11 decodes the
            // bytes as UTF-8 to make the str.
            return std::string(key.Value(), key.Length());
          },
          py::arg("snapshot_version") = 2,
          "change_key(snapshot_version=2) -> str\n\nThe record's change key for a snapshot version "
          "(0, 1 or 2); empty for 1.")
      .def_property_readonly(
          "version", [](const NotificationRecord& self) { return self.record.contentVersion; },
          kVersionDoc)
      .def(
          "to_content", [](const NotificationRecord& self) { return self.record.GetContent(); },
          kToContentDoc)
      .def_static("from_content", &fromContent, py::arg("content"),
                  "from_content(content) -> NotificationRecord\n\n"
                  "A record read from a content string, as SetContent reads it into a new\n"
                  "record. Entries the linked field library does not know are dropped (see\n"
                  "meridel.check).")
      .def(
          "read_content",
          [](NotificationRecord& self, py::handle text) { self.read(contentFromPython(text)); },
          py::arg("content"),
          "read_content(content) -> None\n\n"
          "Reads a content string into this record (SetContent): appends the stored\n"
          "fields to the three lists and replaces the ids and names.")
      .def(
          "__eq__",
          [](const NotificationRecord& self, py::handle other) -> py::object {
            // As for NotificationField, Python settles the comparison with a foreign type.
            if (!py::isinstance<NotificationRecord>(other))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            const MdlNfyNotificationExtensionData& a = self.record;
            const MdlNfyNotificationExtensionData& b =
                other.cast<const NotificationRecord&>().record;
            // The lists, ids and names decide. The header version is left out, so a record read
            // from content can equal one made in Python whatever version the read found.
            return py::bool_(sameLists(a.NotificationFields(), b.NotificationFields()) &&
                             sameLists(a.DVNotificationFields(), b.DVNotificationFields()) &&
                             sameLists(a.PRNotificationFields(), b.PRNotificationFields()) &&
                             a.GetActiveDVId() == b.GetActiveDVId() &&
                             a.GetActivePRId() == b.GetActivePRId() &&
                             a.GetActiveDVName() == b.GetActiveDVName() &&
                             a.GetActivePRName() == b.GetActivePRName());
          },
          py::arg("other"))
      .def("__repr__", [](const NotificationRecord& self) {
        const MdlNfyNotificationExtensionData& r = self.record;
        // Goes through fieldList so that the entries print with NotificationField's own repr.
        auto list = [](const NfyxFieldList& l) {
          return py::repr(fieldList(l)).cast<std::string>();
        };
        // The text follows the constructor's keyword arguments and their order, so a new argument
        // there belongs here too.
        return "NotificationRecord(general_fields=" + list(r.NotificationFields()) +
               ", dv_fields=" + list(r.DVNotificationFields()) +
               ", pr_fields=" + list(r.PRNotificationFields()) +
               ", active_dv_id=" + py::repr(guidToPython(r.GetActiveDVId())).cast<std::string>() +
               ", active_pr_id=" + py::repr(guidToPython(r.GetActivePRId())).cast<std::string>() +
               ", active_dv_name=" +
               py::repr(wideToPython(r.GetActiveDVName())).cast<std::string>() +
               ", active_pr_name=" +
               py::repr(wideToPython(r.GetActivePRName())).cast<std::string>() + ")";
      });
  // The lists, ids and names can all be changed in place, so no hash could stay in step with
  // equality.
  notification.attr("__hash__") = py::none();
}

}  // namespace meridelpy
