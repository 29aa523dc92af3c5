// The checking read's reporter (see inspect/internal/ReportWriter.h): every
// note's English, and the report's notes, tallies, field spans and lists as
// the readers report them.
#include "meridel/inspect/internal/ReportWriter.h"

#include <charconv>
#include <cstring>
#include <type_traits>
#include <utility>

#include "meridel/envelope/Serialization.h"
#include "meridel/envelope/internal/Base64Scan.h"
#include "meridel/text/CharacterName.h"
#include "meridel/text/GuidText.h"
#include "meridel/text/UnicodeText.h"

namespace MeridelExtensionData {

namespace {

// Builds the finished ContentReport from what the checking read reports: offsets, the bytes the
// data held, the bytes wanted and the value obtained. Each value that came up short or is written
// back differently goes through listed(), which counts it, and only while the code is under its
// listing limit is English made and note() called. Field spans are kept beside the notes when
// asked for, and markLast() ties a later finding to the newest span. Order matters: base64()
// rewrites every tally, so it must run before any other note; recordHeader() must precede kinds();
// listBegins() must precede the keys of its list.
constexpr std::size_t kNoteCodeCount = static_cast<std::size_t>(NoteCode::kNegativeAssetCount) + 1;
// Room for a note's detail or a path, written in place before it is made.
constexpr std::size_t kLineRoom = 128;
// Room for the notes a small content draws (a block the allocator keeps at
// hand), and for their codes.
constexpr std::size_t kNotesRoom = kListedNotesPerCode;
// Only a first reservation: there are 22 codes, and a report that draws more than eight of them
// makes the vector grow.
constexpr std::size_t kTalliesRoom = 8;
// Room for the lists of any record.
constexpr std::size_t kListsRoom = 4;

// The scanner's findings are the first nine codes, in order.
static_assert(static_cast<int>(NoteCode::kBadCharacter) ==
              static_cast<int>(Base64::Finding::kBadCharacter));
// base64() casts a Finding straight to a NoteCode and uses a NoteCode as an index into the scan's
// counts. Both rest on the two enums agreeing over this range, so a text code inserted in one must
// be inserted at the same place in the other.
static_assert(static_cast<int>(NoteCode::kIgnoredAfterPadding) ==
              static_cast<int>(Base64::Finding::kIgnoredAfterPadding));

// --- Pieces of a detail ---

// A line of text written piece by piece: in place while it fits, so that the
// finished text is made with one allocation at most.
class Line {
 public:
  // The size test subtracts from the room instead of adding to size_, so a huge piece cannot
  // overflow it. Once spilled_ is set the room is never written again, which keeps the pieces in
  // order.
  void put(std::string_view piece) {
    if (!spilled_ && piece.size() <= sizeof room_ - size_) {
      std::memcpy(room_ + size_, piece.data(), piece.size());
      size_ += piece.size();
      return;
    }
    spill(piece);
  }
  void put(char c) {
    if (!spilled_ && size_ < sizeof room_) {
      room_[size_++] = c;
      return;
    }
    spill(std::string_view(&c, 1));
  }
  // The decimal digits of `n`, two at a time from the end.
  void putNumber(std::uint64_t n, bool negative) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Twenty digits hold the largest 64-bit value, 18446744073709551615, and one more character
    // holds the sign. The number is built backwards from the end: 1234 first stores "34", leaves n
    // = 12, then stores "12" in front of it.
    char digits[21];
    char* p = digits + sizeof digits;
    while (n >= 100) {
      const auto pair = static_cast<std::size_t>(n % 100) * 2;
      n /= 100;
      *--p = kPairs[pair + 1];
      *--p = kPairs[pair];
    }
    if (n >= 10) {
      *--p = kPairs[2 * n + 1];
      *--p = kPairs[2 * n];
    } else {
      *--p = static_cast<char>('0' + n);
    }
    if (negative) *--p = '-';
    put(std::string_view(p, static_cast<std::size_t>(digits + sizeof digits - p)));
  }
  // A spilled line is moved out, so a Line is finished after take(); a line that never spilled is
  // copied from the room.
  std::string take() { return spilled_ ? std::move(long_) : std::string(room_, size_); }

 private:
  // A line longer than the room goes on in a string of its own.
  void spill(std::string_view piece) {
    // The first spill carries over what the room already holds and reserves a further room's
    // length, so that short pieces after it rarely allocate again. Later spills only append.
    if (!spilled_) {
      long_.reserve(size_ + piece.size() + sizeof room_);
      long_.assign(room_, size_);
      spilled_ = true;
    }
    long_.append(piece.data(), piece.size());
  }

  char room_[kLineRoom];
  std::size_t size_ = 0;
  bool spilled_ = false;
  std::string long_;
};

// An integer as the value it reads as, by its encoding.
struct Shown {
  // Tells put() how to print `bits`: the same 64 bits are a signed number, a truth value or a
  // double depending on the encoding.
  FieldSpan::Encoding encoding;
  std::uint64_t bits;
};

// Takes the length from the array type, so a literal is not measured at run time; N counts the
// closing zero, hence N - 1.
template <std::size_t N>
void put(Line& out, const char (&literal)[N]) {
  out.put(std::string_view(literal, N - 1));
}

// Any other text: a std::string, a view, or a C text (which is measured).
void put(Line& out, std::string_view text) { out.put(text); }

// Takes every integral type, the 8-bit ones included, so a std::uint8_t of 2 prints as "2" and not
// as a control character.
template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
void put(Line& out, Integer n) {
  if constexpr (std::is_signed_v<Integer>) {
    // |n| without overflow, also for the smallest value.
    const auto magnitude =
        n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    out.putNumber(magnitude, n < 0);
  } else {
    out.putNumber(n, false);
  }
}

// The length is passed along explicitly, so nothing here relies on a closing zero after the GUID
// text.
void put(Line& out, const QelGUID& guid) {
  char text[kGuidTextChars];
  WriteGuidText(guid, text);
  out.put(std::string_view(text, kGuidTextChars));
}

void put(Line& out, const Shown& value) {
  switch (value.encoding) {
    case FieldSpan::Encoding::kBool8:
      put(out, value.bits != 0 ? "true" : "false");
      return;
    case FieldSpan::Encoding::kI32:
      // Undoes the widening done in i32(): bits 0xFFFFFFFF become -1 again. Printing the 64 bits
      // directly would give 4294967295.
      put(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(value.bits)));
      return;
    case FieldSpan::Encoding::kF64: {
      double d;
      std::memcpy(&d, &value.bits, sizeof d);
      // std::to_string writes six decimals, so a tiny value such as 0.0000001 shows as "0.000000".
      // The exact bits are in the field span, when spans are recorded.
      put(out, std::to_string(d));
      return;
    }
    default:
      put(out, value.bits);
      return;
  }
}

// Each piece picks its put() overload by type, in argument order, so a detail can mix literals,
// numbers and GUIDs without a format string.
template <typename... Pieces>
std::string text(const Pieces&... pieces) {
  Line out;
  (put(out, pieces), ...);
  return out.take();
}

// Most details draw on totals of the whole scan, not on the single finding, so this needs the
// completed Scan. Two findings of one code therefore have the same detail and differ only in their
// offset.
std::string base64Detail(Base64::Finding code, const Base64::Scan& scan) {
  switch (code) {
    case Base64::Finding::kBadCharacter:
      return text("the character ", CharacterName(scan.badCharacter),
                  " fails the decode; the content reads as empty data");
    case Base64::Finding::kDroppedGroupWithBytes:
      return text("a final group of ", scan.droppedCharacters,
                  " characters is dropped with the bytes it carries");
    case Base64::Finding::kTextAfterPadding:
      return text(scan.ignoredCharacters,
                  " characters after the first padded group, alphabet text among them, are "
                  "ignored");
    case Base64::Finding::kLineBreak:
      return text("CR or LF, skipped");
    case Base64::Finding::kPadInsideGroup:
      return text("\"=\" inside a group counts as the value 0");
    case Base64::Finding::kNonZeroPadBits:
      return text("the padded group's unused bits are not zero");
    case Base64::Finding::kExtraPadding:
      return text("the group ends in ", scan.stopPads, " \"=\" and still gives ", scan.stopBytes,
                  " bytes");
    case Base64::Finding::kDroppedGroup:
      return text("a final single character is dropped; it carries no byte");
    case Base64::Finding::kIgnoredAfterPadding:
      return text(scan.ignoredCharacters, " characters after the first padded group are ignored");
  }
  return {};
}

// Used only to choose a slot in the key table; newKey() still compares the keys themselves, so two
// keys with the same hash are not taken for equal.
std::uint64_t hashOf(std::string_view key) {
  std::uint64_t h = 0xCBF29CE484222325u;  // FNV-1a
  for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return h;
}

}  // namespace

ReportWriter::ReportWriter(ContentReport& report, bool recordFields)
    : report_(report), recordFields_(recordFields) {
  static_assert(kNoteCodeCount <= sizeof tallyAt_, "a tally slot per code");
  // memset fills byte by byte, which is right only while a tally slot is one byte wide; the
  // assertion above also counts slots by sizeof.
  std::memset(tallyAt_, kNoTally, sizeof tallyAt_);
}

ReportWriter::~ReportWriter() = default;

// --- Notes ---

bool ReportWriter::listed(NoteCode code) {
  const auto c = static_cast<std::size_t>(code);
  // tallyAt_ maps a code to its place in report_.tallies, so tallies stay in first-seen order and
  // are found without a search.
  if (tallyAt_[c] == kNoTally) {
    if (report_.tallies.empty()) report_.tallies.reserve(kTalliesRoom);
    report_.tallies.push_back(NoteTally{code, 0});
    tallyAt_[c] = static_cast<std::uint8_t>(report_.tallies.size() - 1);
  }
  // Counts the note and answers whether it may still be listed, so it must be called exactly once
  // per note. The test uses the count before the increment: the eighth note sees 7 and is listed,
  // the ninth sees 8 and is only counted.
  return report_.tallies[tallyAt_[c]].count++ < kListedNotesPerCode;
}

// Appends without counting or checking the limit; callers must have had true from listed() first.
// The path is taken from the entries open at this moment, so a note on an entry has to be made
// before the reader leaves it.
void ReportWriter::note(NoteCode code, const char* name, std::uint64_t offset, std::string detail) {
  if (report_.notes.empty()) report_.notes.reserve(kNotesRoom);
  ContentNote& n = report_.notes.emplace_back();
  n.code = code;
  n.category = NoteCodeCategory(code);
  n.path = pathOf(name);
  n.offset = offset;
  n.detail = std::move(detail);
}

// The pieces are passed by reference and turned into text only after listed() agrees. Damaged data
// can draw a note for each of very many entries, and those past the limit cost no string.
template <typename... Pieces>
void ReportWriter::noteIf(NoteCode code, const char* name, std::uint64_t offset,
                          const Pieces&... detail) {
  if (listed(code)) note(code, name, offset, text(detail...));
}

// Makes the note for a value the data cuts short; callers ensure held < wanted. With held 3 and
// wanted 4 the detail begins "3 of 4 bytes; reads as ", with held 0 it begins "missing; reads as
// ", and `readsAs` completes it.
template <typename... Pieces>
void ReportWriter::ended(const char* name, std::uint64_t at, std::uint64_t held,
                         std::uint64_t wanted, const Pieces&... readsAs) {
  if (!listed(NoteCode::kDataEndedEarly)) return;
  Line detail;
  if (held == 0) {
    put(detail, "missing");
  } else {
    put(detail, held);
    put(detail, " of ");
    put(detail, wanted);
    put(detail, " bytes");
  }
  put(detail, "; reads as ");
  (put(detail, readsAs), ...);
  note(NoteCode::kDataEndedEarly, name, at, detail.take());
}

// Joins the open entries, outermost first, with the field name. An open entry "assets" with index
// 2 and the name "secondText" give "assets[2].secondText"; an empty name names the entry itself,
// "assets[2]", with no dot after it.
std::string ReportWriter::pathOf(const char* name) const {
  if (depth() == 0) return std::string(name);
  // Written in place while it fits (paths are short), then made at once.
  char room[kLineRoom];
  char* p = room;
  char* const end = room + sizeof room;
  const std::size_t nameLength = std::strlen(name);
  for (int i = 0; i < depth(); ++i) {
    const std::size_t length = std::strlen(entryName(i));
    // The longest entry: its name, "[", 20 digits, "]" and ".".
    if (static_cast<std::size_t>(end - p) < length + 23) return longPathOf(name);
    std::memcpy(p, entryName(i), length);
    p += length;
    if (entryIndex(i) != kNoIndex) {
      *p++ = '[';
      p = std::to_chars(p, end, entryIndex(i)).ptr;
      *p++ = ']';
    }
    if (nameLength != 0 || i + 1 < depth()) *p++ = '.';
  }
  // The check in the loop covers entries only, so the field name needs its own.
  if (static_cast<std::size_t>(end - p) < nameLength) return longPathOf(name);
  std::memcpy(p, name, nameLength);
  p += nameLength;
  return std::string(room, static_cast<std::size_t>(p - room));
}

// Must follow the same rules for brackets and dots as pathOf(), since which of the two runs
// depends only on the length of the path.
std::string ReportWriter::longPathOf(const char* name) const {
  std::string path;
  for (int i = 0; i < depth(); ++i) {
    path += entryName(i);
    if (entryIndex(i) != kNoIndex) {
      path += '[';
      path += std::to_string(entryIndex(i));
      path += ']';
    }
    if (*name != 0 || i + 1 < depth()) path += '.';
  }
  path += name;
  return path;
}

// Applies to the span recorded last, so it must be called before another value is reported. It
// replaces a code already there, kDataEndedEarly included, and marks the span even when the note
// itself is past the listing limit.
void ReportWriter::markLast(NoteCode code) {
  if (recordFields_ && !report_.fields.empty()) report_.fields.back().note = code;
}

// Records unconditionally; callers test recordFields_ first. Those that also keep text fill it in
// afterwards through fields.back(), so nothing may be recorded in between.
void ReportWriter::span(const char* name, FieldSpan::Encoding encoding, std::uint64_t at,
                        std::uint64_t held, std::uint64_t wanted, std::uint64_t number,
                        std::optional<NoteCode> drew) {
  FieldSpan s;
  s.path = pathOf(name);
  s.encoding = encoding;
  s.offset = at;
  s.held = held;
  s.wanted = wanted;
  s.number = number;
  s.note = drew;
  report_.fields.push_back(std::move(s));
}

// --- What the check itself finds ---

void ReportWriter::base64(const std::string& content, bool plain, std::size_t byteCount) {
  Base64Report& b = report_.base64;
  b.textLength = content.size();
  b.byteCount = byteCount;
  if (plain) {
    // No departure: the text's facts follow from its last group.
    const std::size_t n = content.size();
    // The length test comes first because an empty text has no last character to look at. "Zg=="
    // gives 2 pads and 1 byte, "Zm8=" gives 1 pad and 2 bytes; the group starts at n - 4 in both.
    const std::size_t pads = n < 4 ? 0 : content[n - 2] == '=' ? 2 : content[n - 1] == '=' ? 1 : 0;
    if (pads != 0) {
      b.stopped = true;
      b.stopGroupOffset = n - 4;
      b.stopPads = pads;
      b.stopBytes = 3 - pads;
    }
    return;
  }
  // Only a text that departs from the plain form pays for this second pass, which gathers the
  // offsets and totals for the notes.
  const Base64::Scan scan = Base64::scanText(content.data(), content.size(), kListedNotesPerCode);
  b.decoded = scan.decoded;
  b.firstBadOffset = scan.badOffset;
  b.badCharacter = scan.badCharacter;
  b.lineBreaks = scan.counts[static_cast<std::size_t>(Base64::Finding::kLineBreak)];
  b.stopped = scan.stopped;
  b.stopGroupOffset = scan.stopGroupOffset;
  b.stopPads = scan.stopPads;
  b.stopBytes = scan.stopBytes;
  b.ignoredCharacters = scan.ignoredCharacters;
  b.droppedCharacters = scan.droppedCharacters;
  b.droppedOffset = scan.droppedOffset;
  for (const Base64::Found& f : scan.found) {
    const auto code = static_cast<NoteCode>(f.code);
    // listed() counts only the findings the scan handed over. The loop below then replaces each
    // tally with the scan's full count, looked up by code, which is why no note about the decoded
    // bytes may exist yet.
    if (listed(code)) note(code, "", f.offset, base64Detail(f.code, scan));
  }
  // The scan counts every finding, listed or not.
  for (NoteTally& t : report_.tallies) t.count = scan.counts[static_cast<std::size_t>(t.code)];
}

// Settles which kind the payload is read as, from the header that recordHeader() stored. A forced
// kind wins over the header name; with neither, `kind` stays empty and no mismatch is noted, as
// there is nothing to compare with.
void ReportWriter::kinds(std::optional<RecordKind> forced, const OXL::ExtensionDataContent* host) {
  ContentReport& r = report_;
  r.headerKind = RecordKindFromHeaderName(r.header.name);
  r.forced = forced.has_value();
  r.kind = forced ? forced : r.headerKind;
  if (r.header.versionPresent && r.header.version != kRecordFormatVersion) {
    // The version is the last four bytes of the header, so it starts 4 before the payload.
    noteIf(NoteCode::kHeaderVersion, "header.version", r.header.payloadOffset - 4, "version ",
           r.header.version, "; the record writes ", kRecordFormatVersion);
  }
  // Header names are distinct, so the header names the kind read exactly when
  // its kind is that one.
  if (r.kind && r.headerKind != r.kind) {
    // Offset 4 is where the name starts, after its four-byte length. An empty headerKind also
    // differs from a set kind, so an unknown name read under a forced kind is noted as "no known
    // class".
    noteIf(NoteCode::kForeignHeaderName, "header.name", 4, "the header names ",
           r.headerKind ? RecordKindName(*r.headerKind) : "no known class", "; read as ",
           RecordKindName(*r.kind));
  }
  if (host != nullptr) {
    r.typeId = host->TypeId().Value();
    r.typeIdKind = RecordKindFromTypeId(*r.typeId);
    // A type identifier that names no kind counts as a mismatch too. The note has no path and
    // offset 0 because the identifier lies outside the decoded bytes.
    if (r.kind && r.typeIdKind != r.kind) {
      noteIf(NoteCode::kTypeIdMismatch, "", 0, "the type identifier ", *r.typeId, " does not name ",
             RecordKindName(*r.kind));
    }
  }
}

// --- Values ---

inline void ReportWriter::integer(const char* name, FieldSpan::Encoding encoding, std::uint64_t at,
                                  std::uint64_t held, std::uint64_t wanted, std::uint64_t bits) {
  // Every fixed-size number passes through here. A complete value costs one comparison when spans
  // are off; the work of a short one is kept in shortInteger().
  if (held < wanted) {
    shortInteger(name, encoding, at, held, wanted, bits);
  } else if (recordFields_) {
    span(name, encoding, at, held, wanted, bits, std::nullopt);
  }
}

void ReportWriter::shortInteger(const char* name, FieldSpan::Encoding encoding, std::uint64_t at,
                                std::uint64_t held, std::uint64_t wanted, std::uint64_t bits) {
  ended(name, at, held, wanted, Shown{encoding, bits});
  if (recordFields_) span(name, encoding, at, held, wanted, bits, NoteCode::kDataEndedEarly);
}

void ReportWriter::u8(const char* name, std::uint64_t at, std::uint64_t held, std::uint8_t value) {
  integer(name, FieldSpan::Encoding::kU8, at, held, 1, value);
}

// A stored byte of 2 reads as true but would be written back as 01, so it is noted and its span
// holds 1, the value read, not the byte. Bytes 00 and 01, and a missing byte, take the ordinary
// path.
void ReportWriter::bool8(const char* name, std::uint64_t at, std::uint64_t held,
                         std::uint8_t stored, bool value) {
  if (held == 1 && stored > 1) {
    noteIf(NoteCode::kBoolByte, name, at, "the byte ", stored,
           " reads as true and is written as 01");
    if (recordFields_) span(name, FieldSpan::Encoding::kBool8, at, 1, 1, 1, NoteCode::kBoolByte);
    return;
  }
  integer(name, FieldSpan::Encoding::kBool8, at, held, 1, value ? 1 : 0);
}

void ReportWriter::u32(const char* name, std::uint64_t at, std::uint64_t held,
                       std::uint32_t value) {
  integer(name, FieldSpan::Encoding::kU32, at, held, 4, value);
}

void ReportWriter::i32(const char* name, std::uint64_t at, std::uint64_t held, std::int32_t value) {
  // The cast to 32 bits comes before the widening to 64, so -1 is kept as 0xFFFFFFFF and not as 64
  // set bits. FieldSpan::number promises this form and put() reverses it.
  integer(name, FieldSpan::Encoding::kI32, at, held, 4, static_cast<std::uint32_t>(value));
}

void ReportWriter::f64(const char* name, std::uint64_t at, std::uint64_t held, double value) {
  std::uint64_t bits;
  // Copies the bits unchanged, so NaN payloads and the sign of zero survive in the span.
  std::memcpy(&bits, &value, sizeof bits);
  integer(name, FieldSpan::Encoding::kF64, at, held, 8, bits);
}

void ReportWriter::byteCount(const char* name, std::uint64_t at, std::uint64_t held,
                             std::uint32_t value) {
  integer(name, FieldSpan::Encoding::kNarrowCount, at, held, kCountBytes, value);
}

void ReportWriter::guid(const char* name, std::uint64_t at, std::uint64_t held,
                        const QelGUID& value) {
  std::optional<NoteCode> drew;
  if (held < kGuidBytes) {
    ended(name, at, held, kGuidBytes, value);
    drew = NoteCode::kDataEndedEarly;
  }
  if (recordFields_) {
    // The number is 0 because a GUID does not fit it; the value is carried by the text set on the
    // next line.
    span(name, FieldSpan::Encoding::kGuid, at, held, kGuidBytes, 0, drew);
    report_.fields.back().text = GuidToText(value);
  }
}

// Reports two values, the count and then the units, each with its own span and its own possible
// note. `unitsHeld` is in bytes, while `count` and kept.size() are in units.
void ReportWriter::wideString(const char* name, std::uint64_t at, std::uint64_t countHeld,
                              std::uint32_t count, std::uint64_t unitsHeld,
                              const QelWString& kept) {
  integer(name, FieldSpan::Encoding::kWideCount, at, countHeld, kCountBytes, count);
  const std::uint64_t unitsAt = at + countHeld;
  // Widened before doubling: a count of 0x80000000 would wrap to 0 in 32 bits and hide that the
  // data is short.
  const std::uint64_t wanted = 2 * static_cast<std::uint64_t>(count);
  std::optional<NoteCode> drew;
  if (unitsHeld < wanted) {
    ended(name, unitsAt, unitsHeld, wanted, "the ", kept.size(), " units the data holds");
    drew = NoteCode::kDataEndedEarly;
  }
  // Halving drops an odd last byte, which makes no unit. With count 5 and 7 bytes held, 3 whole
  // units are there: keeping 3 draws only the short-data note, keeping 1 draws this one as well.
  // The span has room for one code and then shows this one.
  if (kept.size() < unitsHeld / 2) {
    noteIf(NoteCode::kTextCutAtNul, name, unitsAt, "a zero unit after ", kept.size(),
           " units; the text read ends there");
    drew = NoteCode::kTextCutAtNul;
  }
  if (!recordFields_) return;
  span(name, FieldSpan::Encoding::kWideUnits, unitsAt, unitsHeld, wanted, kept.size(), drew);
  FieldSpan& s = report_.fields.back();
  s.units.reserve(kept.size());
  for (const wchar_t c : kept) s.units.push_back(static_cast<char16_t>(c));
  s.text = Utf16ToUtf8(s.units);
}

// Here `at` is the first byte of the text itself; its count is reported separately through
// byteCount(). As with wide text, short data and a zero byte can both be noted, and the span keeps
// the later code.
void ReportWriter::narrowText(const char* name, std::uint64_t at, std::uint32_t stored,
                              std::uint64_t held, std::string_view kept) {
  std::optional<NoteCode> drew;
  if (held < stored) {
    ended(name, at, held, stored, "the ", held, " bytes the data holds");
    drew = NoteCode::kDataEndedEarly;
  }
  if (kept.size() < held) {
    noteIf(NoteCode::kTextCutAtNul, name, at, "a zero byte after ", kept.size(),
           " bytes; the text read ends there");
    drew = NoteCode::kTextCutAtNul;
  }
  if (!recordFields_) return;
  span(name, FieldSpan::Encoding::kNarrowBytes, at, held, stored, kept.size(), drew);
  report_.fields.back().text.assign(kept.data(), kept.size());
}

// Three sizes matter: the count stored, the bytes the data held, and the bytes the reader
// materialised, zeros included. With 100, 10 and 64 the notes say that 10 bytes and 54 zero bytes
// are read, and that the count was bounded to 64.
void ReportWriter::byteVector(const char* name, std::uint64_t at, std::uint64_t countHeld,
                              std::uint32_t count, std::uint64_t held, std::uint64_t materialised) {
  integer(name, FieldSpan::Encoding::kNarrowCount, at, countHeld, kCountBytes, count);
  std::optional<NoteCode> drew;
  if (held < count) {
    // The subtraction is unsigned, so the reader must never report fewer bytes materialised than
    // held.
    ended(name, at + countHeld, held, count, "the ", held, " bytes the data holds and ",
          materialised - held, " zero bytes");
    drew = NoteCode::kDataEndedEarly;
  }
  // This note points at the count, the one above at the first blob byte. `drew` is left alone, so
  // the span of the bytes shows only that the data ended early.
  if (materialised < count) {
    noteIf(NoteCode::kCountBounded, name, at, "the count ", count,
           " is larger than the data can hold; ", materialised, " bytes are read");
  }
  if (recordFields_) {
    span(name, FieldSpan::Encoding::kBlobBytes, at + countHeld, held, count, materialised, drew);
  }
}

// --- What only the reader knows ---

void ReportWriter::recordHeader(std::uint32_t nameLength, std::string_view name, bool complete,
                                bool versionPresent, std::int32_t version,
                                std::uint64_t payloadAt) {
  HeaderReport& h = report_.header;
  h.nameLength = nameLength;
  // The report keeps its own copy, as `name` is only a view of bytes held elsewhere.
  h.name = std::string(name.data(), name.size());
  h.complete = complete;
  h.versionPresent = versionPresent;
  h.version = version;
  h.payloadOffset = payloadAt;
}

void ReportWriter::negativeAssetCount(const char* name, std::uint64_t at, std::int32_t count) {
  // The count must have been reported through i32() just before, so that its span is the one
  // marked.
  markLast(NoteCode::kNegativeAssetCount);
  noteIf(NoteCode::kNegativeAssetCount, name, at, "the count ", count,
         " reads as no asset; written as 0");
}

void ReportWriter::unknownFieldId(std::uint64_t at, std::uint32_t id) {
  // Marks the value reported last, while the empty name below makes the note's path the whole
  // entry, for example "generalFields[0]".
  markLast(NoteCode::kUnknownFieldId);
  noteIf(NoteCode::kUnknownFieldId, "", at, "no field has id ", id, "; the entry is dropped");
}

void ReportWriter::valueTypeMismatch(std::uint64_t at, std::uint32_t id, std::uint32_t library,
                                     std::uint32_t stored) {
  markLast(NoteCode::kValueTypeMismatch);
  noteIf(NoteCode::kValueTypeMismatch, "", at, "field ", id, " has value type ", library,
         ", the entry ", stored, "; the entry is dropped");
}

void ReportWriter::assetKey(const char* name, std::uint64_t at, std::string_view key) {
  // newKey() also remembers the key, so each key must be passed exactly once; a second call with
  // the same key would report it as equal to itself.
  if (newKey(key)) return;
  markLast(NoteCode::kEqualKeys);
  noteIf(NoteCode::kEqualKeys, name, at, "the key equals an earlier one");
}

// The bound is used by newKey() to size its table in one step.
void ReportWriter::listBegins(const char*, std::uint64_t bounded) { listBound_ = bounded; }

// Called once the list has been read. The two notes are independent: with 1000 stored, 100 bounded
// and 40 read, one says at most 100 are read and the other that 60 entries are not. The summary is
// added for every list, with or without notes.
void ReportWriter::list(const char* name, std::uint64_t countAt, std::uint64_t stored,
                        std::uint64_t bounded, std::uint64_t read, std::uint64_t pastEndFirst,
                        std::uint64_t pastEndCount, std::uint64_t endAt) {
  if (bounded < stored) {
    noteIf(NoteCode::kCountBounded, name, countAt, "the count ", stored,
           " is larger than the data can hold; at most ", bounded, " are read");
  }
  if (read < bounded) {
    noteIf(NoteCode::kEntriesDropped, name, endAt, bounded - read,
           " entries past the end of the data are not read");
  }
  if (report_.lists.empty()) report_.lists.reserve(kListsRoom);
  report_.lists.push_back(
      ListSummary{pathOf(name), countAt, stored, bounded, read, pastEndFirst, pastEndCount});
}

void ReportWriter::payloadEnd(std::uint64_t at, std::uint64_t unread) {
  if (unread == 0) return;
  noteIf(NoteCode::kUnreadBytes, "", at, unread, " bytes after the payload are not read");
}

// --- Asset keys ---

bool ReportWriter::newKey(std::string_view key) {
  // Few keys are compared one by one with no hashing or allocation. An equal key is not stored
  // again, so the set stays distinct and a third copy is reported like the second.
  if (keyCount_ < kInlineKeys) {
    for (std::size_t i = 0; i < keyCount_; ++i) {
      if (std::string_view(inlineKeys_[i].data, inlineKeys_[i].size) == key) return false;
    }
    // Only the pointer and length are kept, so the key's bytes must stay where they are while
    // later keys are compared with it.
    inlineKeys_[keyCount_++] = Key{key.data(), key.size()};
    return true;
  }
  // Runs once, for the first key that finds the inline array full; the inline keys move over so
  // that later keys are still compared with them.
  if (keys_.empty()) {
    // Room for every key the list may hold (the reader bounds that by the
    // data), so that a key costs no allocation of its own.
    const std::size_t expected =
        listBound_ > kInlineKeys ? static_cast<std::size_t>(listBound_) : 2 * kInlineKeys;
    keys_.reserve(expected);
    for (const Key& k : inlineKeys_) keys_.emplace_back(k.data, k.size);
    // Doubling from here keeps the slot count a power of two as long as kInlineKeys is one, and
    // the masks here and in rehash() depend on that.
    std::size_t slots = 4 * kInlineKeys;
    while (slots < 2 * expected) slots *= 2;
    rehash(slots);
  } else if (2 * (keys_.size() + 1) > slots_.size()) {
    // Half full at most.
    rehash(2 * slots_.size());
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = hashOf(key) & mask;
  // A slot holds an index into keys_ plus one, so 0 can mean empty. The search ends because the
  // table is at most half full and an empty slot is therefore always met.
  while (slots_[s] != 0) {
    if (keys_[slots_[s] - 1] == key) return false;
    s = (s + 1) & mask;
  }
  keys_.push_back(key);
  slots_[s] = static_cast<std::uint32_t>(keys_.size());
  ++keyCount_;
  return true;
}

void ReportWriter::rehash(std::size_t slots) {
  // The new table is filled completely before the swap, so a failed allocation leaves the old one
  // in use.
  std::vector<std::uint32_t> table(slots, 0);
  const std::size_t mask = slots - 1;
  // The stored keys are already distinct, so they are placed without being compared; only a free
  // slot is looked for.
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    std::size_t s = hashOf(keys_[i]) & mask;
    while (table[s] != 0) s = (s + 1) & mask;
    table[s] = static_cast<std::uint32_t>(i + 1);
  }
  slots_.swap(table);
}

}  // namespace MeridelExtensionData
