// Internal (not installed): the kind table, one row per record kind, the one
// home of what the library knows about each kind (see RecordKinds.h).
//
// Adding a kind is one row here (RecordKinds.cpp) beside its enumerator in
// RecordKinds.h, plus the record's own files.
//
// The table is constant data, initialised before any code runs and never
// destroyed, so its rows may be read from static destructors too. Nothing in a
// row allocates but `make`.
#pragma once

#include <string_view>
#include <typeinfo>

#include "meridel/envelope/Serialization.h"
#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/host/OxlStrings.h"
#include "meridel/records/RecordKinds.h"
#include "meridel/stream/DataStream.h"

namespace MeridelExtensionData {

struct KindRow {
  RecordKind kind;
  // Views of static, NUL-terminated texts.
  std::string_view name;        // "node-id", ...
  std::string_view headerName;  // the fixed header name of the kind's class
  const OXL::UTF8String* typeId;
  const std::type_info* type;  // the kind's class
  // A default-made record of the kind, with plain new. May throw std::bad_alloc.
  Serialization* (*make)();
  // The payload reader of the kind's class, reporting: `record` is of the class.
  void (*readReporting)(Serialization& record, DataStream& stream, ReadReporter& reporter);
  // Frees what reads into `record` created and the record holds but does not
  // own (the notification fields), leaving the record empty of them.
  void (*releaseRead)(Serialization& record) noexcept;
};

// The row of `kind`, a valid RecordKind.
const KindRow& kindRow(RecordKind kind);
// The row whose class is exactly `type`, or null.
const KindRow* kindRowOfType(const std::type_info& type) noexcept;

}  // namespace MeridelExtensionData
