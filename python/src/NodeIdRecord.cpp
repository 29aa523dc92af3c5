// NodeIdRecord: the node-id record (MdlNodeIdExtensionData) as a Python class.
#include <memory>
#include <string>

#include "Convert.h"
#include "RecordBinding.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/records/MdlNodeIdExtensionData.h"

namespace meridelpy {

using namespace MeridelExtensionData;

namespace {

// Conversion comes before reading: an argument that is neither str nor bytes throws TypeError, and
// the unique_ptr frees the unused record.
std::unique_ptr<MdlNodeIdExtensionData> fromContent(py::handle text) {
  auto record = std::make_unique<MdlNodeIdExtensionData>();
  record->SetContent(contentFromPython(text));
  return record;
}

}  // namespace

// Registers the class on the module. Constructor and setters take py::handle and not integer
// types, so that a wrong type or range is reported by the converters in Convert.cpp, with the name
// of the field, and not by pybind11's general message about incompatible arguments.
void bindNodeIdRecord(py::module_& m) {
  py::class_<MdlNodeIdExtensionData> nodeId(m, "NodeIdRecord", R"doc(
The node-id record: a node id, a participant id and a participant GUID.

NodeIdRecord(node_id=0, participant_id=0, participant_guid=None)
Both ids are unsigned 32-bit; the GUID is a uuid.UUID (None: the nil GUID).
Payload: node_id u32, participant_id u32, participant_guid (16 bytes).)doc");
  // The same fromContent is bound as from_content further down, so both routes read a content
  // string in the same way.
  addRecordBasics<MdlNodeIdExtensionData>(
      nodeId, RecordKind::kNodeId, kTypeIdNodeId,
      [](const MdlNodeIdExtensionData& self) { return self.GetContent(); }, fromContent);
  nodeId
      .def(py::init([](py::handle nodeIdValue, py::handle participantId, py::handle guid) {
             // The values are converted in the order of the parameters, so with several bad ones
             // the first is reported. The record reaches Python only when all three have been set.
             auto record = std::make_unique<MdlNodeIdExtensionData>();
             record->SetNodeId(u32FromPython(nodeIdValue, "node_id"));
             record->SetParticipantId(u32FromPython(participantId, "participant_id"));
             record->SetParticipantGUID(guidFromPython(guid, "participant_guid"));
             return record;
           }),
           py::arg("node_id") = 0, py::arg("participant_id") = 0,
           py::arg("participant_guid") = py::none())
      .def_property(
          "node_id", &MdlNodeIdExtensionData::GetNodeId,
          [](MdlNodeIdExtensionData& self, py::handle v) {
            // The conversion runs before the setter, so a refused value such as -1 or True leaves
            // the old id in place.
            self.SetNodeId(u32FromPython(v, "node_id"));
          },
          "The node id, 0 to 4294967295.")
      .def_property(
          "participant_id", &MdlNodeIdExtensionData::GetParticipantId,
          [](MdlNodeIdExtensionData& self, py::handle v) {
            self.SetParticipantId(u32FromPython(v, "participant_id"));
          },
          "The participant id, 0 to 4294967295.")
      .def_property(
          "participant_guid",
          [](const MdlNodeIdExtensionData& self) {
            return guidToPython(self.GetParticipantGUID());
          },
          [](MdlNodeIdExtensionData& self, py::handle v) {
            // Setting None stores the nil GUID, which then reads back as a UUID of all zeros and
            // not as None.
            self.SetParticipantGUID(guidFromPython(v, "participant_guid"));
          },
          "The participant GUID (uuid.UUID).")
      .def_property_readonly(
          "version", [](const MdlNodeIdExtensionData& self) { return self.contentVersion; },
          kVersionDoc)
      .def("to_content", &MdlNodeIdExtensionData::GetContent, kToContentDoc)
      .def_static("from_content", &fromContent, py::arg("content"),
                  "from_content(content) -> NodeIdRecord\n\n"
                  "A record read from a content string, as SetContent reads it into a new\n"
                  "record. Never fails: damage reads as zeros (see meridel.check).")
      .def(
          "read_content",
          [](MdlNodeIdExtensionData& self, py::handle text) {
            self.SetContent(contentFromPython(text));
          },
          py::arg("content"),
          "read_content(content) -> None\n\nReads a content string into this record (SetContent).")
      .def(
          "__eq__",
          [](const MdlNodeIdExtensionData& self, py::handle other) -> py::object {
            // For another type Python tries the other operand's comparison next, so == with an
            // unrelated object ends as False without an exception.
            if (!py::isinstance<MdlNodeIdExtensionData>(other))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            const auto& o = other.cast<const MdlNodeIdExtensionData&>();
            // Equality covers the three payload values only; contentVersion is left out, so
            // records read from contents of different versions can be equal.
            return py::bool_(self.GetNodeId() == o.GetNodeId() &&
                             self.GetParticipantId() == o.GetParticipantId() &&
                             self.GetParticipantGUID() == o.GetParticipantGUID());
          },
          py::arg("other"))
      .def("__repr__", [](const MdlNodeIdExtensionData& self) {
        // Written like a constructor call. With all values at their defaults it reads
        // NodeIdRecord(node_id=0, participant_id=0,
        // participant_guid=UUID('00000000-0000-0000-0000-000000000000')).
        return "NodeIdRecord(node_id=" + std::to_string(self.GetNodeId()) +
               ", participant_id=" + std::to_string(self.GetParticipantId()) +
               ", participant_guid=" +
               py::repr(guidToPython(self.GetParticipantGUID())).cast<std::string>() + ")";
      });
  // The setters can change what __eq__ compares, so a stored hash could go stale; None makes the
  // class unhashable.
  nodeId.attr("__hash__") = py::none();
}

}  // namespace meridelpy
