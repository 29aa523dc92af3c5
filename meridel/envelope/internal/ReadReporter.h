// Internal (not installed): the reporters of the one content reader.
//
// Every reader of stored data (the record header in Serialization, each
// record's payload) is a template on a reporter and makes its reads through the
// helpers in namespace `traced` below. Two reporters exist:
//
//   NullReporter  what SetContent reads with. kActive is false: every helper
//                 compiles to the plain read of Primitives.h or DataStream and
//                 every reporter call to nothing, so the silent read pays
//                 nothing for the reporting one.
//   ReadTrace     what the checking read (meridel/inspect/ContentCheck.h) reads
//                 with. It looks at the bytes each read consumed, right after
//                 the read, and records the value read (when asked), every
//                 place the data ended early, and what the reader itself tells
//                 it (bounded counts, dropped entries, equal keys).
//
// A reader names each value as it reads it; ReadTrace joins the names of the
// entries it is inside into paths such as "assets[2].secondText".
//
// ReadTrace keeps at most `listedPerEvent` events of each code (and counts all
// of them), so that a hostile content with a million entries gives a small
// trace; recorded values are kept only while recording is on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "meridel/host/QelGUID.h"
#include "meridel/host/QelWString.h"
#include "meridel/stream/DataStream.h"
#include "meridel/stream/IOStream.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

// The encodings a value is read in; the same order as FieldSpan::Encoding.
enum class ReadValueKind : std::uint8_t {
  kU8,
  kBool8,
  kU32,
  kI32,
  kF64,
  kGuid,
  kWideCount,
  kWideUnits,
  kNarrowCount,
  kNarrowBytes,
  kBlobBytes,
};

// What a read found, beside the value.
enum class ReadEvent : std::uint8_t {
  kDataEndedEarly,      // the value was cut short or missing
  kCountBounded,        // a count larger than the data could hold
  kEntriesDropped,      // entries past the data beyond the allowance, not read
  kTextCutAtNul,        // a key or wide text that goes on after a zero
  kUnknownFieldId,      // a notification entry with an id the field library lacks
  kValueTypeMismatch,   // a notification entry whose value type is not the library's
  kEqualKeys,           // an asset key equal to an earlier one of the same read
  kBoolByte,            // a bool8 byte other than 00 and 01
  kNegativeAssetCount,  // a negative asset count, read as none
};
inline constexpr std::size_t kReadEventCount = 9;

// The silent reporter.
struct NullReporter {
  static constexpr bool kActive = false;
  void enter(const char*) {}
  void enter(const char*, std::uint64_t) {}
  void leave() {}
  void event(ReadEvent, const char*, std::uint64_t, std::string = {}) {}
  void assetKey(const char*, std::uint64_t, const std::string&) {}
  void list(const char*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
            std::uint64_t) {}
};

// One value as read: where it lies, how many bytes the reader wanted and got.
struct TracedValue {
  std::string path;
  ReadValueKind kind;
  std::uint64_t offset = 0;
  std::uint64_t held = 0;
  std::uint64_t wanted = 0;
  std::uint64_t number = 0;  // integers (i32 as its bits), counts, f64 bits
  std::string text;          // GUID text, kept key or name bytes, UTF-8 of kept units
  std::u16string units;      // kWideUnits: the units kept
  int event = -1;            // the ReadEvent this value drew, if any
};

struct TracedEvent {
  ReadEvent code;
  std::string path;
  std::uint64_t offset = 0;
  std::string detail;
};

// One count-driven list as read.
struct TracedList {
  std::string path;          // "assets", "generalFields", ...
  std::uint64_t offset = 0;  // of the count
  std::uint64_t stored = 0;  // the count as stored (0 for a negative asset count)
  std::uint64_t bounded = 0;
  std::uint64_t read = 0;  // entries read, past the end included
  std::uint64_t pastEndFirst = 0;
  std::uint64_t pastEndCount = 0;
};

// The 8-4-4-4-12 text of a GUID, upper case.
std::string guidText(const QelGUID& guid);
// UTF-8 of UTF-16 units; a unit of an unpaired surrogate gives U+FFFD.
std::string utf8OfUnits(const std::u16string& units);

class ReadTrace {
 public:
  static constexpr bool kActive = true;

  ReadTrace(const IOStream& io, bool recording, std::size_t listedPerEvent)
      : io_(io), recording_(recording), listed_(listedPerEvent) {}

  // --- Names ---
  void enter(const char* name) {
    marks_.push_back(prefix_.size());
    prefix_ += name;
    prefix_ += '.';
  }
  void enter(const char* name, std::uint64_t index) {
    marks_.push_back(prefix_.size());
    prefix_ += name;
    prefix_ += '[';
    prefix_ += std::to_string(index);
    prefix_ += "].";
  }
  void leave() {
    prefix_.resize(marks_.back());
    marks_.pop_back();
  }
  // The path of `name` inside the current entries; "" names the entry itself.
  std::string path(const char* name) const {
    if (*name != 0) return prefix_ + name;
    return prefix_.empty() ? std::string() : prefix_.substr(0, prefix_.size() - 1);
  }

  // --- What the reader tells ---
  void event(ReadEvent code, const char* name, std::uint64_t offset, std::string detail = {}) {
    const auto c = static_cast<std::size_t>(code);
    // An entry dropped, or a count read as none, marks the value just read.
    if (recording_ && !values_.empty() &&
        (code == ReadEvent::kUnknownFieldId || code == ReadEvent::kValueTypeMismatch ||
         code == ReadEvent::kNegativeAssetCount)) {
      values_.back().event = static_cast<int>(code);
    }
    if (counts_[c]++ >= listed_) return;
    events_.push_back(TracedEvent{code, path(name), offset, std::move(detail)});
  }
  void assetKey(const char* name, std::uint64_t offset, const std::string& key) {
    if (!keys_.insert(key).second) {
      if (recording_ && !values_.empty())
        values_.back().event = static_cast<int>(ReadEvent::kEqualKeys);
      event(ReadEvent::kEqualKeys, name, offset, "the key equals an earlier one");
    }
  }
  void list(const char* name, std::uint64_t offset, std::uint64_t stored, std::uint64_t bounded,
            std::uint64_t read, std::uint64_t pastEndFirst, std::uint64_t pastEndCount) {
    if (bounded < stored) {
      event(ReadEvent::kCountBounded, name, offset,
            "the count " + std::to_string(stored) + " is larger than the data can hold; at most " +
                std::to_string(bounded) + " are read");
    }
    if (read < bounded) {
      event(ReadEvent::kEntriesDropped, name, io_.position(),
            std::to_string(bounded - read) + " entries past the end of the data are not read");
    }
    lists_.push_back(
        TracedList{path(name), offset, stored, bounded, read, pastEndFirst, pastEndCount});
  }

  // --- Values, recorded right after the read ---
  // An integer of `wanted` bytes read at `at`; `bits` is the value read.
  void integer(const char* name, ReadValueKind kind, std::uint64_t at, std::uint64_t wanted,
               std::uint64_t bits) {
    integerHeld(name, kind, at, io_.position() - at, wanted, bits);
  }
  // As integer, for a value of which the data held `held` bytes.
  void integerHeld(const char* name, ReadValueKind kind, std::uint64_t at, std::uint64_t held,
                   std::uint64_t wanted, std::uint64_t bits) {
    int drew = -1;
    if (held < wanted) drew = ended(name, at, held, wanted, "reads as " + show(kind, bits));
    if (kind == ReadValueKind::kBool8 && held == 1 && io_.data()[at] > 1) {
      drew = static_cast<int>(ReadEvent::kBoolByte);
      event(ReadEvent::kBoolByte, name, at,
            "the byte " + std::to_string(io_.data()[at]) + " reads as true and is written as 01");
    }
    record(name, kind, at, held, wanted, bits, {}, {}, drew);
  }
  void guid(const char* name, std::uint64_t at, const QelGUID& value) {
    const std::uint64_t held = io_.position() - at;
    const std::string text = guidText(value);
    int drew = -1;
    if (held < kGuidBytes) drew = ended(name, at, held, kGuidBytes, "reads as " + text);
    record(name, ReadValueKind::kGuid, at, held, kGuidBytes, 0, text, {}, drew);
  }
  // A wide string read from `at` (its count) into `kept`.
  void wideString(const char* name, std::uint64_t at, const QelWString& kept) {
    const std::uint64_t consumed = io_.position() - at;
    const std::uint64_t countHeld = std::min<std::uint64_t>(kCountBytes, consumed);
    std::uint8_t b[4] = {};
    if (countHeld != 0) std::memcpy(b, io_.data() + at, static_cast<std::size_t>(countHeld));
    const std::uint32_t n = load32(b);
    integerHeld(name, ReadValueKind::kWideCount, at, countHeld, kCountBytes, n);
    const std::uint64_t unitsAt = at + countHeld;
    const std::uint64_t held = consumed - countHeld;
    const std::uint64_t wanted = 2 * static_cast<std::uint64_t>(n);
    std::u16string units;
    if (recording_) {
      units.reserve(kept.size());
      for (wchar_t c : kept) units.push_back(static_cast<char16_t>(c));
    }
    int drew = -1;
    if (held < wanted) {
      drew = ended(name, unitsAt, held, wanted,
                   "reads as the " + std::to_string(kept.size()) + " units the data holds");
    }
    if (kept.size() < held / 2) {
      drew = static_cast<int>(ReadEvent::kTextCutAtNul);
      event(
          ReadEvent::kTextCutAtNul, name, unitsAt,
          "a zero unit after " + std::to_string(kept.size()) + " units; the text read ends there");
    }
    if (recording_) {
      std::string text = utf8OfUnits(units);
      record(name, ReadValueKind::kWideUnits, unitsAt, held, wanted, kept.size(), std::move(text),
             std::move(units), drew);
    }
  }
  // Narrow bytes (a header name or key) at `at`: `wanted` stored, `kept` read.
  void narrow(const char* name, std::uint64_t at, std::uint64_t wanted, const std::string& kept) {
    const std::uint64_t held = io_.position() - at;
    int drew = -1;
    if (held < wanted) {
      drew = ended(name, at, held, wanted,
                   "reads as the " + std::to_string(held) + " bytes the data holds");
    }
    if (kept.size() < held) {
      drew = static_cast<int>(ReadEvent::kTextCutAtNul);
      event(
          ReadEvent::kTextCutAtNul, name, at,
          "a zero byte after " + std::to_string(kept.size()) + " bytes; the text read ends there");
    }
    record(name, ReadValueKind::kNarrowBytes, at, held, wanted, kept.size(), kept, {}, drew);
  }
  // A byte vector read from `at` (its count); `materialised` bytes were appended.
  void byteVector(const char* name, std::uint64_t at, std::uint64_t materialised) {
    const std::uint64_t consumed = io_.position() - at;
    const std::uint64_t countHeld = std::min<std::uint64_t>(kCountBytes, consumed);
    std::uint8_t b[4] = {};
    if (countHeld != 0) std::memcpy(b, io_.data() + at, static_cast<std::size_t>(countHeld));
    const std::uint32_t n = load32(b);
    integerHeld(name, ReadValueKind::kNarrowCount, at, countHeld, kCountBytes, n);
    const std::uint64_t held = consumed - countHeld;
    int drew = -1;
    if (held < n) {
      drew = ended(name, at + countHeld, held, n,
                   "reads as the " + std::to_string(held) + " bytes the data holds and " +
                       std::to_string(materialised - held) + " zero bytes");
    }
    if (materialised < n) {
      event(ReadEvent::kCountBounded, name, at,
            "the count " + std::to_string(n) + " is larger than the data can hold; " +
                std::to_string(materialised) + " bytes are read");
    }
    record(name, ReadValueKind::kBlobBytes, at + countHeld, held, n, materialised, {}, {}, drew);
  }

  // --- Switches ---
  void setRecording(bool on) { recording_ = on; }

  // --- Results ---
  const std::vector<TracedValue>& values() const { return values_; }
  std::vector<TracedValue>& values() { return values_; }
  const std::vector<TracedEvent>& events() const { return events_; }
  const std::vector<TracedList>& lists() const { return lists_; }
  std::uint64_t count(ReadEvent code) const { return counts_[static_cast<std::size_t>(code)]; }

 private:
  int ended(const char* name, std::uint64_t at, std::uint64_t held, std::uint64_t wanted,
            std::string reads) {
    event(ReadEvent::kDataEndedEarly, name, at,
          (held == 0 ? std::string("missing")
                     : std::to_string(held) + " of " + std::to_string(wanted) + " bytes") +
              "; " + reads);
    return static_cast<int>(ReadEvent::kDataEndedEarly);
  }
  static std::string show(ReadValueKind kind, std::uint64_t bits) {
    switch (kind) {
      case ReadValueKind::kBool8:
        return bits != 0 ? "true" : "false";
      case ReadValueKind::kI32:
        return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
      case ReadValueKind::kF64: {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return std::to_string(d);
      }
      default:
        return std::to_string(bits);
    }
  }
  void record(const char* name, ReadValueKind kind, std::uint64_t at, std::uint64_t held,
              std::uint64_t wanted, std::uint64_t number, std::string text, std::u16string units,
              int drew) {
    if (!recording_) return;
    values_.push_back(TracedValue{path(name), kind, at, held, wanted, number, std::move(text),
                                  std::move(units), drew});
  }

  const IOStream& io_;
  bool recording_;
  std::size_t listed_;
  std::string prefix_;
  std::vector<std::size_t> marks_;
  std::vector<TracedValue> values_;
  std::vector<TracedEvent> events_;
  std::vector<TracedList> lists_;
  std::uint64_t counts_[kReadEventCount] = {};
  std::set<std::string> keys_;
};

// --- The reads, each with its report ---
namespace traced {

template <typename R>
inline void readU8(IOStream& io, std::uint8_t& v, R& r, const char* name) {
  if constexpr (R::kActive) {
    const std::uint64_t at = io.position();
    MeridelExtensionData::readU8(io, v);
    r.integer(name, ReadValueKind::kU8, at, 1, v);
  } else {
    MeridelExtensionData::readU8(io, v);
  }
}

template <typename R>
inline void readBool8(IOStream& io, bool& v, R& r, const char* name) {
  if constexpr (R::kActive) {
    const std::uint64_t at = io.position();
    MeridelExtensionData::readBool8(io, v);
    r.integer(name, ReadValueKind::kBool8, at, 1, v ? 1 : 0);
  } else {
    MeridelExtensionData::readBool8(io, v);
  }
}

template <typename R>
inline void readU32(IOStream& io, std::uint32_t& v, R& r, const char* name,
                    ReadValueKind kind = ReadValueKind::kU32) {
  if constexpr (R::kActive) {
    const std::uint64_t at = io.position();
    MeridelExtensionData::readU32(io, v);
    r.integer(name, kind, at, 4, v);
  } else {
    MeridelExtensionData::readU32(io, v);
  }
}

template <typename R>
inline void readI32(IOStream& io, std::int32_t& v, R& r, const char* name) {
  if constexpr (R::kActive) {
    const std::uint64_t at = io.position();
    MeridelExtensionData::readI32(io, v);
    r.integer(name, ReadValueKind::kI32, at, 4, static_cast<std::uint32_t>(v));
  } else {
    MeridelExtensionData::readI32(io, v);
  }
}

template <typename R>
inline void readF64(IOStream& io, double& v, R& r, const char* name) {
  if constexpr (R::kActive) {
    const std::uint64_t at = io.position();
    MeridelExtensionData::readF64(io, v);
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    r.integer(name, ReadValueKind::kF64, at, 8, bits);
  } else {
    MeridelExtensionData::readF64(io, v);
  }
}

template <typename R>
inline void readGuid(DataStream& s, QelGUID& v, R& r, const char* name) {
  if constexpr (R::kActive) {
    const std::uint64_t at = s.ioStream.position();
    s.readGuid(v);
    r.guid(name, at, v);
  } else {
    s.readGuid(v);
  }
}

template <typename R>
inline void readWString(DataStream& s, QelWString& v, R& r, const char* name) {
  if constexpr (R::kActive) {
    const std::uint64_t at = s.ioStream.position();
    s.readWString(v);
    r.wideString(name, at, v);
  } else {
    s.readWString(v);
  }
}

template <typename R>
inline void readByteVector(DataStream& s, std::vector<std::uint8_t>& v, R& r, const char* name) {
  if constexpr (R::kActive) {
    const std::uint64_t at = s.ioStream.position();
    const std::size_t old = v.size();
    s.readByteVector(v);
    r.byteVector(name, at, v.size() - old);
  } else {
    s.readByteVector(v);
  }
}

}  // namespace traced

// The record header, as SetContent reads it: the name length, the name
// (skipped unchecked) and the version read over `version`.
template <typename R>
void readRecordHeader(IOStream& io, std::int32_t& version, R& r) {
  std::uint32_t nameLength = 0;
  traced::readU32(io, nameLength, r, "header.name", ReadValueKind::kNarrowCount);
  const std::uint64_t nameAt = io.position();
  // The name is never compared with our own: skip it.
  io.skip(nameLength);
  if constexpr (R::kActive) {
    std::string name;
    if (io.position() != nameAt) {
      name.assign(reinterpret_cast<const char*>(io.data() + nameAt),
                  static_cast<std::size_t>(io.position() - nameAt));
    }
    r.narrow("header.name", nameAt, nameLength, name);
  }
  traced::readI32(io, version, r, "header.version");
}

}  // namespace MeridelExtensionData
