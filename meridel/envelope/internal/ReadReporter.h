// Internal (not installed): what a reader of stored data reports through.
//
// The record header's reader (readRecordHeader below, which SetContent runs)
// and every record's payload reader are templates on a reporter, and make
// their reads through the helpers of namespace `traced`, which read exactly
// as Primitives.h and DataStream do and then tell the reporter what the read
// took. Two reporters exist:
//
//   NullReporter  what SetContent reads with. kActive is false: every helper
//                 is the plain read and every report compiles to nothing, so
//                 the silent read pays nothing for the reporting one.
//   ReadReporter  the interface below. The checking read implements it
//                 (meridel/inspect/) and the readers are compiled once for it.
//
// Each report comes right after its read and says where the value lies (`at`,
// its first byte), how many of its bytes the data held (`held`: fewer than the
// value takes when the data ended early) and what it reads as. The reporter
// decides what is worth a note and says it. What only the reader knows (a
// count read as none, an entry dropped, a key, a list's bounds) it reports
// through a call of its own.
//
// A reader names each value as it reads it, inside the entries it has
// entered (a name, and an index for an entry of a list); the reporter joins
// them into paths such as "assets[2].secondText" when it needs one, so that
// naming costs nothing otherwise.
//
// REQUIRES of a reader: enter and leave pair up, at most kMaxDepth deep. A
// payload reader calls payloadEnd once, after its last read and before it
// commits what a failed read must not leave, and what it sets in place as it
// goes its reporting entry puts back when the reporter throws; so a reporter
// that throws (std::bad_alloc is the only exception a reporter may throw)
// leaves the record exactly as a read failing at that point leaves it. Text
// passed as a view lies in the stream's bytes (which do not change during a
// read) or in the reader's values, and is valid for the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "meridel/host/QelGUID.h"
#include "meridel/host/QelWString.h"
#include "meridel/stream/DataStream.h"
#include "meridel/stream/IOStream.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

// The silent reporter.
struct NullReporter {
  static constexpr bool kActive = false;
  void enter(const char*) {}
  void enter(const char*, std::uint64_t) {}
  void leave() {}
  void negativeAssetCount(const char*, std::uint64_t, std::int32_t) {}
  void unknownFieldId(std::uint64_t, std::uint32_t) {}
  void valueTypeMismatch(std::uint64_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
  void listBegins(const char*, std::uint64_t) {}
  void list(const char*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
            std::uint64_t, std::uint64_t) {}
  void payloadEnd(std::uint64_t, std::uint64_t) {}
};

class ReadReporter {
 public:
  static constexpr bool kActive = true;
  static constexpr int kMaxDepth = 4;

  // --- Names ---
  void enter(const char* name) { frames_[depth_++] = Frame{name, kNoIndex}; }
  void enter(const char* name, std::uint64_t index) { frames_[depth_++] = Frame{name, index}; }
  void leave() { --depth_; }

  // --- Values, each right after its read ---
  virtual void u8(const char* name, std::uint64_t at, std::uint64_t held, std::uint8_t value) = 0;
  // `stored` is the byte the data holds, when it holds one.
  virtual void bool8(const char* name, std::uint64_t at, std::uint64_t held, std::uint8_t stored,
                     bool value) = 0;
  virtual void u32(const char* name, std::uint64_t at, std::uint64_t held, std::uint32_t value) = 0;
  virtual void i32(const char* name, std::uint64_t at, std::uint64_t held, std::int32_t value) = 0;
  virtual void f64(const char* name, std::uint64_t at, std::uint64_t held, double value) = 0;
  // The u32 byte count in front of a header name or a key.
  virtual void byteCount(const char* name, std::uint64_t at, std::uint64_t held,
                         std::uint32_t value) = 0;
  virtual void guid(const char* name, std::uint64_t at, std::uint64_t held,
                    const QelGUID& value) = 0;
  // A wide string whose count lies at `at`: the data held `countHeld` bytes of
  // the count, which reads as `count`, and `unitsHeld` bytes of its units;
  // `kept` is the text read.
  virtual void wideString(const char* name, std::uint64_t at, std::uint64_t countHeld,
                          std::uint32_t count, std::uint64_t unitsHeld, const QelWString& kept) = 0;
  // The bytes of a header name or a key at `at`: `stored` of them stored,
  // `held` of those in the data; `kept` is the text read.
  virtual void narrowText(const char* name, std::uint64_t at, std::uint32_t stored,
                          std::uint64_t held, std::string_view kept) = 0;
  // A byte vector whose count lies at `at`: the data held `countHeld` bytes of
  // the count, which reads as `count`, and `held` bytes of its own;
  // `materialised` bytes were read (those held, then zeros).
  virtual void byteVector(const char* name, std::uint64_t at, std::uint64_t countHeld,
                          std::uint32_t count, std::uint64_t held, std::uint64_t materialised) = 0;

  // --- What only the reader knows ---
  // The record header as read: the name length, the name bytes the data
  // holds, whether length, name and version were all there, the version as
  // read over the one before, and where the payload starts.
  virtual void recordHeader(std::uint32_t nameLength, std::string_view name, bool complete,
                            bool versionPresent, std::int32_t version, std::uint64_t payloadAt) = 0;
  // The asset count, read at `at` as `count` (below zero), reads as no asset.
  virtual void negativeAssetCount(const char* name, std::uint64_t at, std::int32_t count) = 0;
  // The entry at `at` names field `id`, which the field library lacks; dropped.
  virtual void unknownFieldId(std::uint64_t at, std::uint32_t id) = 0;
  // The entry at `at` stores value type `stored` for field `id`, whose type in
  // the field library is `library`; dropped.
  virtual void valueTypeMismatch(std::uint64_t at, std::uint32_t id, std::uint32_t library,
                                 std::uint32_t stored) = 0;
  // An asset key as read, right after its text: `key` lies in the stream's
  // bytes, valid until the read ends.
  virtual void assetKey(const char* name, std::uint64_t at, std::string_view key) = 0;
  // A count-driven list begins, of which the reader may read `bounded`
  // entries (so that a reporter can make room for what it keeps of each).
  virtual void listBegins(const char* name, std::uint64_t bounded) = 0;
  // A count-driven list as read: its count at `countAt` stored as `stored`, of which
  // the reader may read `bounded` (IOStream::boundedCount) and read `read`;
  // entries [pastEndFirst, pastEndFirst + pastEndCount) were past the end of
  // the data. The read ended at `endAt`.
  virtual void list(const char* name, std::uint64_t countAt, std::uint64_t stored,
                    std::uint64_t bounded, std::uint64_t read, std::uint64_t pastEndFirst,
                    std::uint64_t pastEndCount, std::uint64_t endAt) = 0;
  // The payload read ends at `at`, with `unread` bytes after it.
  virtual void payloadEnd(std::uint64_t at, std::uint64_t unread) = 0;

 protected:
  ReadReporter() = default;
  ReadReporter(const ReadReporter&) = delete;
  ReadReporter& operator=(const ReadReporter&) = delete;
  ~ReadReporter() = default;

  // The entries entered, outermost first, for the reporter to name a value
  // by: entry i's name, and its index (kNoIndex when it has none).
  static constexpr std::uint64_t kNoIndex = ~std::uint64_t{0};
  int depth() const { return depth_; }
  const char* entryName(int i) const { return frames_[i].name; }
  std::uint64_t entryIndex(int i) const { return frames_[i].index; }

 private:
  struct Frame {
    const char* name;
    std::uint64_t index;
  };
  Frame frames_[kMaxDepth];
  int depth_ = 0;
};

// --- The reads, each with its report ---
namespace traced {

template <typename R>
inline void readU8(IOStream& io, std::uint8_t& v, R& r, const char* name) {
  const std::uint64_t at = io.position();
  MeridelExtensionData::readU8(io, v);
  if constexpr (R::kActive) r.u8(name, at, io.position() - at, v);
}

template <typename R>
inline void readBool8(IOStream& io, bool& v, R& r, const char* name) {
  const std::uint64_t at = io.position();
  MeridelExtensionData::readBool8(io, v);
  if constexpr (R::kActive) {
    const std::uint64_t held = io.position() - at;
    r.bool8(name, at, held, held != 0 ? io.data()[at] : 0, v);
  }
}

template <typename R>
inline void readU32(IOStream& io, std::uint32_t& v, R& r, const char* name) {
  const std::uint64_t at = io.position();
  MeridelExtensionData::readU32(io, v);
  if constexpr (R::kActive) r.u32(name, at, io.position() - at, v);
}

// A u32 byte count (of a header name or a key).
template <typename R>
inline void readByteCount(IOStream& io, std::uint32_t& v, R& r, const char* name) {
  const std::uint64_t at = io.position();
  MeridelExtensionData::readU32(io, v);
  if constexpr (R::kActive) r.byteCount(name, at, io.position() - at, v);
}

template <typename R>
inline void readI32(IOStream& io, std::int32_t& v, R& r, const char* name) {
  const std::uint64_t at = io.position();
  MeridelExtensionData::readI32(io, v);
  if constexpr (R::kActive) r.i32(name, at, io.position() - at, v);
}

template <typename R>
inline void readF64(IOStream& io, double& v, R& r, const char* name) {
  const std::uint64_t at = io.position();
  MeridelExtensionData::readF64(io, v);
  if constexpr (R::kActive) r.f64(name, at, io.position() - at, v);
}

template <typename R>
inline void readGuid(DataStream& s, QelGUID& v, R& r, const char* name) {
  const std::uint64_t at = s.ioStream.position();
  s.readGuid(v);
  if constexpr (R::kActive) r.guid(name, at, s.ioStream.position() - at, v);
}

// The count in front of a wide string or byte vector read at `at`, as
// DataStream read it (the bytes the data held, zeros for the rest), and how
// many of its bytes the data held.
inline std::uint32_t countReadAt(const IOStream& io, std::uint64_t at, std::uint64_t& held) {
  held = io.position() - at < kCountBytes ? io.position() - at : kCountBytes;
  std::uint8_t b[kCountBytes] = {};
  if (held != 0) std::memcpy(b, io.data() + at, static_cast<std::size_t>(held));
  return load32(b);
}

template <typename R>
inline void readWString(DataStream& s, QelWString& v, R& r, const char* name) {
  const std::uint64_t at = s.ioStream.position();
  s.readWString(v);
  if constexpr (R::kActive) {
    std::uint64_t countHeld = 0;
    const std::uint32_t count = countReadAt(s.ioStream, at, countHeld);
    r.wideString(name, at, countHeld, count, s.ioStream.position() - at - countHeld, v);
  }
}

template <typename R>
inline void readByteVector(DataStream& s, std::vector<std::uint8_t>& v, R& r, const char* name) {
  const std::uint64_t at = s.ioStream.position();
  const std::size_t old = v.size();
  s.readByteVector(v);
  if constexpr (R::kActive) {
    std::uint64_t countHeld = 0;
    const std::uint32_t count = countReadAt(s.ioStream, at, countHeld);
    r.byteVector(name, at, countHeld, count, s.ioStream.position() - at - countHeld,
                 v.size() - old);
  }
}

}  // namespace traced

// The record header, as SetContent reads it: the name length, the name
// (skipped unchecked) and the version read over `version`.
template <typename R>
void readRecordHeader(IOStream& io, std::int32_t& version, R& r) {
  const std::uint64_t lengthAt = io.position();
  std::uint32_t nameLength = 0;
  traced::readByteCount(io, nameLength, r, "header.name");
  const std::uint64_t nameAt = io.position();
  // The name is never compared with our own: skip it.
  io.skip(nameLength);
  const std::uint64_t versionAt = io.position();
  if constexpr (R::kActive) {
    const std::string_view name(
        versionAt != nameAt ? reinterpret_cast<const char*>(io.data()) + nameAt : "",
        static_cast<std::size_t>(versionAt - nameAt));
    r.narrowText("header.name", nameAt, nameLength, name.size(), name);
    traced::readI32(io, version, r, "header.version");
    const bool versionPresent = io.position() - versionAt == 4;
    r.recordHeader(nameLength, name,
                   nameAt - lengthAt == kCountBytes && name.size() == nameLength && versionPresent,
                   versionPresent, version, io.position());
  } else {
    traced::readI32(io, version, r, "header.version");
  }
}

}  // namespace MeridelExtensionData
