/*
 * Turns plain record structs into Base64 content text and back, working on raw bytes rather than
 * through the record classes. Each floorContent sizes its payload, fills one buffer through put
 * functions that return the next write position, and hands the buffer to encodeText. Each
 * floorParse goes through parseContent, which decodes the text, steps over the header and passes a
 * bounds-checked Reader to a lambda that fills the struct. Integers are stored low byte first, and
 * counts precede strings, blobs and lists. The size, write and read code for a record must agree
 * on the same field order and widths.
 */
#include "Floors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "meridel/envelope/Base64.h"
#include "meridel/host/NfyxNotificationField.h"

namespace MeridelBench {

namespace {

namespace Base64 = MeridelExtensionData::Base64;

constexpr char kNodeIdName[] = "MeridelExtensionData::MdlNodeIdExtensionData";
constexpr char kSheetMetalName[] = "MeridelExtensionData::MdlSheetMetalExtensionData";
constexpr char kAssetName[] = "MeridelExtensionData::MdlSelvaneExtensionData";
constexpr char kNotificationName[] = "MeridelExtensionData::MdlNfyNotificationExtensionData";

// --- A local byte buffer: on the stack when it fits, else one heap block ---

class LocalBytes {
 public:
  // The bytes start uninitialized, so a caller may read only what it has written. A request of
  // exactly 4096 bytes still fits on the stack; 4097 goes to the heap.
  explicit LocalBytes(std::size_t n) {
    if (n > sizeof stack_) {
      heap_.reset(new std::uint8_t[n]);
      data_ = heap_.get();
    }
  }
  // Copying is disabled because data_ may point into the object's own stack_, and a copied pointer
  // would still refer to the source object.
  LocalBytes(const LocalBytes&) = delete;
  LocalBytes& operator=(const LocalBytes&) = delete;
  std::uint8_t* data() { return data_; }

 private:
  std::uint8_t stack_[4096];
  std::unique_ptr<std::uint8_t[]> heap_;
  std::uint8_t* data_ = stack_;
};

// --- Writing ---

std::uint8_t* put8(std::uint8_t* p, std::uint8_t v) {
  *p = v;
  return p + 1;
}

std::uint8_t* put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  return p + 2;
}

// Shifting the value out byte by byte fixes the stored order whatever the host's byte order:
// 0x01020304 is written as 04 03 02 01.
std::uint8_t* put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
  return p + 4;
}

std::uint8_t* put64(std::uint8_t* p, std::uint64_t v) {
  p = put32(p, static_cast<std::uint32_t>(v));
  return put32(p, static_cast<std::uint32_t>(v >> 32));
}

std::uint8_t* putBytes(std::uint8_t* p, const void* bytes, std::size_t n) {
  // An empty vector may return a null data pointer, and memcpy does not allow null even for zero
  // bytes.
  if (n != 0) std::memcpy(p, bytes, n);
  return p + n;
}

std::uint8_t* putGuid(std::uint8_t* p, const GuidWords& g) {
  for (std::uint32_t w : g) p = put32(p, w);
  return p;
}

std::uint8_t* putWide(std::uint8_t* p, const std::u16string& s) {
  // The count is in 16-bit units, not bytes, and no terminator is stored. "ab" becomes 02 00 00 00
  // 61 00 62 00, the 8 bytes that wideBytes predicts.
  p = put32(p, static_cast<std::uint32_t>(s.size()));
  for (char16_t u : s) p = put16(p, static_cast<std::uint16_t>(u));
  return p;
}

std::size_t wideBytes(const std::u16string& s) { return 4 + 2 * s.size(); }

template <std::size_t N>
constexpr std::size_t headerBytes(const char (&)[N]) {
  // N includes the literal's terminating zero, which is not stored. The node id name has 44
  // characters, so its header takes 4 + 44 + 4 = 52 bytes.
  return 4 + (N - 1) + 4;
}

template <std::size_t N>
std::uint8_t* putHeader(std::uint8_t* p, const char (&name)[N]) {
  p = put32(p, static_cast<std::uint32_t>(N - 1));
  p = putBytes(p, name, N - 1);
  // The version field, written as zero and ignored by parseContent.
  return put32(p, 0);
}

std::string encodeText(const std::uint8_t* bytes, std::size_t n) {
  // With a null output the call only reports the text length; the second call then writes into a
  // string of just that size.
  const std::size_t length = Base64::encode(bytes, n, nullptr, 0);
  std::string text(length, '\0');
  Base64::encode(bytes, n, text.data(), length);
  return text;
}

// --- Reading ---

std::uint16_t get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t get32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before shifting, since a plain byte promotes to int and a
  // high bit shifted by 24 would land in the sign.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

class Reader {
 public:
  Reader(const std::uint8_t* begin, std::size_t n) : p_(begin), end_(begin + n) {}

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

  void skip(std::uint64_t n) {
    // Clamping to what is left keeps p_ from passing end_, so a damaged length moves the reader to
    // the end instead of out of the buffer.
    p_ += static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining()));
  }

  std::uint8_t u8() { return p_ == end_ ? 0 : *p_++; }

  std::uint32_t u32() {
    if (remaining() >= 4) {
      const std::uint32_t v = get32(p_);
      p_ += 4;
      return v;
    }
    // Fewer than four bytes are left: the missing high bytes count as zero and the reader is then
    // at its end. A tail of 01 02 reads as 0x0201, and an empty tail as 0.
    std::uint8_t b[4] = {};
    std::memcpy(b, p_, remaining());
    p_ = end_;
    return get32(b);
  }

  std::uint64_t u64() {
    // The low half is read in its own statement because the operands of | have no fixed evaluation
    // order, and both reads advance the reader.
    const std::uint64_t low = u32();
    return low | (static_cast<std::uint64_t>(u32()) << 32);
  }

  double f64() {
    const std::uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  GuidWords guid() {
    GuidWords g;
    for (auto& w : g) w = u32();
    return g;
  }

  // The units up to the first zero unit; consumes the whole stored string.
  void wide(std::u16string& out) {
    // The stored count is a claim, so the scan is limited to the whole units really present. For
    // count 4 and units a, b, 0, c, the result is "ab" but all 8 bytes are consumed, leaving the
    // reader at the next field.
    const std::uint32_t n = u32();
    const std::size_t avail = std::min<std::size_t>(n, remaining() / 2);
    std::size_t k = 0;
    while (k < avail && get16(p_ + 2 * k) != 0) ++k;
    out.resize(k);
    for (std::size_t i = 0; i < k; ++i) out[i] = static_cast<char16_t>(get16(p_ + 2 * i));
    // Widened to 64 bits before doubling: a count of 0x80000000 would wrap to 0 in 32 bits and
    // skip nothing.
    skip(2 * static_cast<std::uint64_t>(n));
  }

  // A key: u32 byte count, then bytes up to the first zero byte.
  void key(std::string& out) {
    const std::uint32_t n = u32();
    const std::size_t avail = std::min<std::size_t>(n, remaining());
    const auto* text = reinterpret_cast<const char*>(p_);
    // strnlen stops at avail, so a key without a zero byte cannot be read past the buffer. The
    // skip below still covers the full stored count.
    out.assign(text, strnlen(text, avail));
    skip(n);
  }

  void bytes(std::vector<std::uint8_t>& out) {
    const std::uint32_t n = u32();
    const std::size_t avail = std::min<std::size_t>(n, remaining());
    // Replaces the previous contents. When the count exceeds the data, only the bytes present are
    // kept.
    out.assign(p_, p_ + avail);
    skip(n);
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// Decodes the text into a local buffer, skips the record header and hands the
// payload to `parse`.
template <typename Parse>
void parseContent(const char* text, std::size_t length, Parse parse) {
  // A null output yields the buffer size needed; the second decode returns the count actually
  // written, and the reader is limited to that, so uninitialized bytes beyond it are not read.
  const std::size_t bound = Base64::decode(text, length, nullptr, 0);
  LocalBytes bytes(bound);
  const std::size_t n = length == 0 ? 0 : Base64::decode(text, length, bytes.data(), bound);
  Reader r(bytes.data(), n);
  // The inner read consumes the name length first, then that many bytes are skipped. On empty text
  // both steps do nothing and parse sees a reader with nothing remaining.
  r.skip(r.u32());  // header name, unchecked
  (void)r.u32();    // version
  parse(r);
}

std::size_t fieldValueBytes(const FieldPlain& f) {
  // Must match putFieldValue byte for byte, because floorContent allocates and encodes exactly
  // this total. A type outside the list has no value bytes here, in the writer or in the reader.
  switch (f.valueType) {
    case kGuidPairValue:
      return 32;
    case kStringValue:
      return wideBytes(f.text);
    case kGuidValue:
      return 16;
    case kDoubleValue:
      return 8;
    case kIntegerValue:
      return 4;
    case kBoolValue:
      return 1;
    case kCumulativeBoolValue:
      // One byte for the flag and four for the count.
      return 5;
    default:
      return 0;
  }
}

std::uint8_t* putFieldValue(std::uint8_t* p, const FieldPlain& f) {
  switch (f.valueType) {
    case kGuidPairValue:
      return putGuid(putGuid(p, f.guid), f.globalGuid);
    case kStringValue:
      return putWide(p, f.text);
    case kGuidValue:
      return putGuid(p, f.guid);
    case kDoubleValue: {
      std::uint64_t bits;
      // The bit pattern is copied, not converted, so the double survives a round trip exactly.
      std::memcpy(&bits, &f.number, sizeof bits);
      return put64(p, bits);
    }
    case kIntegerValue:
      return put32(p, static_cast<std::uint32_t>(f.integer));
    case kBoolValue:
      return put8(p, f.flag ? 1 : 0);
    case kCumulativeBoolValue:
      return put32(put8(p, f.flag ? 1 : 0), f.count);
    default:
      return p;
  }
}

void readFieldValue(Reader& r, FieldPlain& f) {
  // Sets only the members that belong to the value type; the others keep what the entry held
  // before. An unknown type consumes nothing, so the next entry is taken to start right after the
  // type byte.
  switch (f.valueType) {
    case kGuidPairValue:
      f.guid = r.guid();
      f.globalGuid = r.guid();
      break;
    case kStringValue:
      r.wide(f.text);
      break;
    case kGuidValue:
      f.guid = r.guid();
      break;
    case kDoubleValue:
      f.number = r.f64();
      break;
    case kIntegerValue:
      f.integer = static_cast<std::int32_t>(r.u32());
      break;
    case kBoolValue:
      f.flag = r.u8() != 0;
      break;
    case kCumulativeBoolValue:
      f.flag = r.u8() != 0;
      f.count = r.u32();
      break;
    default:
      break;
  }
}

}  // namespace

// --- Equality ---

bool operator==(const NodeIdPlain& a, const NodeIdPlain& b) {
  return std::tie(a.nodeId, a.participantId, a.participantGuid) ==
         std::tie(b.nodeId, b.participantId, b.participantGuid);
}

bool operator==(const SheetMetalPlain& a, const SheetMetalPlain& b) {
  return a.sheetMetal == b.sheetMetal;
}

bool operator==(const AssetPlain::Entry& a, const AssetPlain::Entry& b) {
  return std::tie(a.key, a.firstText, a.secondText, a.assetGuid, a.thirdText) ==
         std::tie(b.key, b.firstText, b.secondText, b.assetGuid, b.thirdText);
}

bool operator==(const AssetPlain& a, const AssetPlain& b) {
  return a.blob == b.blob && a.assets == b.assets;
}

bool operator==(const FieldPlain& a, const FieldPlain& b) {
  // All members take part, including those the value type does not use. The number is compared by
  // value, so a NaN makes two otherwise equal fields differ.
  return std::tie(a.id, a.valueType, a.guid, a.globalGuid, a.text, a.number, a.integer, a.flag,
                  a.count) == std::tie(b.id, b.valueType, b.guid, b.globalGuid, b.text, b.number,
                                       b.integer, b.flag, b.count);
}

bool operator==(const NotificationPlain& a, const NotificationPlain& b) {
  return std::tie(a.lists, a.activeDVId, a.activePRId, a.activeDVName, a.activePRName) ==
         std::tie(b.lists, b.activeDVId, b.activePRId, b.activeDVName, b.activePRName);
}

// --- Content ---

std::string floorContent(const NodeIdPlain& value) {
  // The payload is fixed at two 32-bit ids and a 16-byte GUID, so the size is known at compile
  // time: 52 + 24 = 76 bytes, which encode to 104 characters.
  std::uint8_t bytes[headerBytes(kNodeIdName) + 24];
  std::uint8_t* p = putHeader(bytes, kNodeIdName);
  p = put32(p, value.nodeId);
  p = put32(p, value.participantId);
  p = putGuid(p, value.participantGuid);
  return encodeText(bytes, static_cast<std::size_t>(p - bytes));
}

std::string floorContent(const SheetMetalPlain& value) {
  std::uint8_t bytes[headerBytes(kSheetMetalName) + 1];
  std::uint8_t* p = putHeader(bytes, kSheetMetalName);
  p = put8(p, value.sheetMetal ? 1 : 0);
  return encodeText(bytes, static_cast<std::size_t>(p - bytes));
}

std::string floorContent(const AssetPlain& value) {
  // Header, blob count, blob and asset count; the loop adds each entry. The terms must mirror the
  // writes below, since a total too small overruns the buffer and one too large encodes unwritten
  // bytes.
  std::size_t size = headerBytes(kAssetName) + 4 + value.blob.size() + 4;
  for (const auto& a : value.assets) {
    size += 4 + a.key.size() + wideBytes(a.firstText) + wideBytes(a.secondText) + 16 +
            wideBytes(a.thirdText);
  }
  LocalBytes bytes(size);
  std::uint8_t* p = putHeader(bytes.data(), kAssetName);
  p = put32(p, static_cast<std::uint32_t>(value.blob.size()));
  p = putBytes(p, value.blob.data(), value.blob.size());
  p = put32(p, static_cast<std::uint32_t>(value.assets.size()));
  for (const auto& a : value.assets) {
    p = put32(p, static_cast<std::uint32_t>(a.key.size()));
    p = putBytes(p, a.key.data(), a.key.size());
    p = putWide(p, a.firstText);
    p = putWide(p, a.secondText);
    p = putGuid(p, a.assetGuid);
    p = putWide(p, a.thirdText);
  }
  return encodeText(bytes.data(), size);
}

std::string floorContent(const NotificationPlain& value) {
  // The 32 covers the two active GUIDs. Each list adds a 4-byte count, and each field 5 bytes for
  // id and type plus its value.
  std::size_t size = headerBytes(kNotificationName) + 32 + wideBytes(value.activeDVName) +
                     wideBytes(value.activePRName);
  for (const auto& list : value.lists) {
    size += 4;
    for (const auto& f : list) size += 5 + fieldValueBytes(f);
  }
  LocalBytes bytes(size);
  std::uint8_t* p = putHeader(bytes.data(), kNotificationName);
  for (const auto& list : value.lists) {
    p = put32(p, static_cast<std::uint32_t>(list.size()));
    for (const auto& f : list) {
      p = put32(p, f.id);
      p = put8(p, f.valueType);
      p = putFieldValue(p, f);
    }
  }
  p = putGuid(p, value.activeDVId);
  p = putGuid(p, value.activePRId);
  p = putWide(p, value.activeDVName);
  p = putWide(p, value.activePRName);
  return encodeText(bytes.data(), size);
}

// --- Parsing ---

void floorParse(const char* text, std::size_t length, NodeIdPlain& out) {
  parseContent(text, length, [&out](Reader& r) {
    out.nodeId = r.u32();
    out.participantId = r.u32();
    out.participantGuid = r.guid();
  });
}

void floorParse(const char* text, std::size_t length, SheetMetalPlain& out) {
  parseContent(text, length, [&out](Reader& r) {
    // With no payload byte left, the flag keeps the caller's value instead of becoming false.
    if (r.remaining() != 0) out.sheetMetal = r.u8() != 0;
  });
}

void floorParse(const char* text, std::size_t length, AssetPlain& out) {
  parseContent(text, length, [&out](Reader& r) {
    r.bytes(out.blob);
    const auto count = static_cast<std::int32_t>(r.u32());
    // The count is taken as signed, so 0xFFFFFFFF is -1 and adds no assets.
    if (count <= 0) return;
    // The smallest asset: four counts and a GUID.
    out.assets.reserve(out.assets.size() +
                       std::min<std::size_t>(static_cast<std::size_t>(count), r.remaining() / 32));
    // Stopping at the end of the data keeps a damaged count from creating endless zero entries. An
    // entry cut off midway is still kept, its missing parts zero or empty. Entries are appended to
    // whatever out already holds.
    for (std::int32_t i = 0; i < count && r.remaining() != 0; ++i) {
      AssetPlain::Entry& a = out.assets.emplace_back();
      r.key(a.key);
      r.wide(a.firstText);
      r.wide(a.secondText);
      a.assetGuid = r.guid();
      r.wide(a.thirdText);
    }
  });
}

void floorParse(const char* text, std::size_t length, NotificationPlain& out) {
  parseContent(text, length, [&out](Reader& r) {
    const std::uint32_t known = NfyxFieldInfo::GetFieldsCount();
    for (auto& list : out.lists) {
      // The lists carry no tags and are told apart by order alone, so each must be consumed in
      // full before the next count is read.
      const std::uint32_t count = r.u32();
      // The smallest entry: an id and a value type.
      list.reserve(list.size() + std::min<std::size_t>(count, r.remaining() / 5));
      // The reserve above is bounded by the data too: a count of 1000000 with 50 bytes left
      // reserves room for 10 more entries.
      for (std::uint32_t i = 0; i < count && r.remaining() != 0; ++i) {
        FieldPlain& f = list.emplace_back();
        f.id = r.u32();
        f.valueType = r.u8();
        readFieldValue(r, f);
        // Entries the field table does not know, or of the wrong type, are
        // consumed and dropped, as the record's reader does.
        const bool keep =
            f.id < known &&
            static_cast<std::uint32_t>(
                NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(f.id))->ValueType()) == f.valueType;
        // The entry has to be read before it can be rejected, because its type decides how many
        // bytes to consume. A dropped entry still counts toward the stored count.
        if (!keep) list.pop_back();
      }
    }
    // If the data ran out in the lists, these reads yield zero GUIDs and empty names.
    out.activeDVId = r.guid();
    out.activePRId = r.guid();
    r.wide(out.activeDVName);
    r.wide(out.activePRName);
  });
}

}  // namespace MeridelBench
