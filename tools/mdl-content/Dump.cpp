// `dump`: the annotated table of a content string (see Dump.h).
#include "Dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "Records.h"  // valueTypeName
#include "Text.h"
#include "meridel/host/NfyxNotificationField.h"
#include "meridel/text/CharacterName.h"

namespace mdlcontent {

namespace {

using MeridelExtensionData::ContentReport;
using MeridelExtensionData::FieldSpan;
using MeridelExtensionData::ListSummary;
using MeridelExtensionData::NoteCode;
using Encoding = FieldSpan::Encoding;

// Counted in UTF-16 units, not in characters or bytes.
constexpr std::size_t kShownUnits = 120;

// Display width of UTF-8 text: one column a code point.
std::size_t columns(const std::string& s) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted: "é" is the two bytes C3 A9 but
  // adds 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Pads by columns rather than bytes, so names with multi-byte characters still line up. Text wider
// than the column is returned whole, never cut.
std::string pad(const std::string& s, std::size_t width) {
  const std::size_t w = columns(s);
  return w >= width ? s : s + std::string(width - w, ' ');
}

// Measures bytes, which equals columns only for ASCII; it is used for offsets and their heading.
std::string padLeft(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Longer text shows its first 120 units, then an ellipsis and the full count, as in "… (300
// units)", so the reader of the table can tell that it was shortened.
std::string shownText(const std::u16string& units) {
  if (units.size() <= kShownUnits) return showWideText(units);
  return showWideText(units.substr(0, kShownUnits)) + "\u2026 (" +
         plural(units.size(), "unit", "units") + ")";
}

// An empty addition leaves the note untouched, so callers can pass the result of a check that
// found nothing without testing it first.
void join(std::string& note, const std::string& more) {
  if (more.empty()) return;
  if (!note.empty()) note += "; ";
  note += more;
}

// Gives no note when everything wanted was found, which includes a want of 0. With 2 of 4 bytes it
// says "cut short: 2 of 4 bytes; " and then partial. renderDump recognises damage by the openings
// "past the end" and "cut short", so these words must stay in step with it.
std::string shortNote(std::uint64_t got, std::uint64_t want, const char* missing,
                      const char* partial) {
  if (got >= want) return {};
  if (got == 0) return std::string("past the end: ") + missing;
  return "cut short: " + std::to_string(got) + " of " + std::to_string(want) + " bytes; " + partial;
}

// One line of the table. Offset and size index the decoded bytes, not the Base64 characters. At
// most one of marker and hexDump is set; with neither, the row is an ordinary field.
struct Row {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // bytes of the data the row covers
  std::string field;
  std::string value;
  std::string note;
  bool marker = false;   // a line of its own, such as where the data ends
  bool hexDump = false;  // a line of a plain hex dump: bytes and their characters
};

const char* const kReset = "\033[0m";
const char* const kFieldColor = "\033[36m";   // cyan
const char* const kValueColor = "\033[32m";   // green
const char* const kNoteColor = "\033[33m";    // yellow
const char* const kDamageColor = "\033[31m";  // red

// Empty text gets no colour codes, so an empty value leaves nothing behind that would stop
// renderDump from trimming the spaces at the end of the line.
std::string paint(const std::string& text, const char* color, bool on) {
  if (!on || text.empty()) return text;
  return color + text + kReset;
}

// Bytes outside 0x20 to 0x7E become a dot, so each byte takes exactly one column and control bytes
// never reach the terminal.
std::string printable(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
  }
  return out;
}

std::string offsetText(std::uint64_t offset, bool hex) {
  if (!hex) return std::to_string(offset);
  // The longest result is "0x", 16 digits and the terminator, 19 characters in all.
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(offset));
  return buf;
}

// The rows of a report, in reading order.
class Table {
 public:
  // Keeps references only, so the report has to outlive the table.
  explicit Table(const ContentReport& report) : report_(report), bytes_(report.bytes) {}

  // Walks the recorded fields in order, folding entries past the end of the data into one row per
  // run, then adds whatever bytes were left unread. It hands its rows away, so it is meant to be
  // called once on a table.
  std::vector<Row> build() {
    const std::vector<FieldSpan>& fields = report_.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldSpan& span = fields[i];
      if (const ListSummary* run = pastEndRunOf(span.path)) {
        // Every field of every entry in the run leads here, but only the first adds a row.
        // Comparing addresses works because the lists belong to the report, which does not change
        // meanwhile.
        if (run != shownRun_) {
          shownRun_ = run;
          pastEndRow(*run);
        }
        continue;
      }
      // The previous field goes along because an entry's value type can only be explained with the
      // id read just before it.
      spanRow(span, i == 0 ? nullptr : &fields[i - 1]);
    }
    // An unsigned difference: it relies on unreadOffset being no greater than the byte count.
    const std::uint64_t unread = bytes_.size() - report_.unreadOffset;
    if (unread != 0 && report_.kind) {
      // A want of 0 keeps push from taking this row for a short value and marking the end of the
      // data.
      push(report_.unreadOffset, unread, 0, "(unread)",
           plural(unread, "byte", "bytes") + " after the payload", "the reader ignores them");
    } else if (unread != 0) {
      Row row;
      row.offset = report_.unreadOffset;
      row.marker = true;
      // renderDump looks for the opening "payload:" to colour this marker as a note instead of as
      // damage.
      row.value = "payload: " + plural(unread, "byte", "bytes") +
                  " of no known kind, not read (give --kind to read them as one)";
      rows_.push_back(std::move(row));
      // Sixteen bytes a row, the last one shorter: 40 unread bytes give rows of 16, 16 and 8.
      for (std::uint64_t at = report_.unreadOffset; at < bytes_.size(); at += 16) {
        Row hex;
        hex.offset = at;
        hex.size = std::min<std::uint64_t>(16, bytes_.size() - at);
        hex.hexDump = true;
        rows_.push_back(std::move(hex));
      }
    }
    // A member is not moved on return by itself; without the explicit move all rows would be
    // copied.
    return std::move(rows_);
  }

 private:
  // The list run past the end of the data that `path` lies in, if any.
  const ListSummary* pastEndRunOf(const std::string& path) const {
    // For the path "assets[12].key" the head is "assets[" and the number parsed after it is 12,
    // since strtoull stops at the bracket. With pastEndFirst 10 and pastEndCount 5, the indexes 10
    // to 14 match and 15 does not.
    for (const ListSummary& list : report_.lists) {
      if (list.pastEndCount == 0) continue;
      const std::string head = list.path + "[";
      if (path.compare(0, head.size(), head) != 0) continue;
      const std::uint64_t index = std::strtoull(path.c_str() + head.size(), nullptr, 10);
      if (index >= list.pastEndFirst && index < list.pastEndFirst + list.pastEndCount) return &list;
    }
    return nullptr;
  }

  const ListSummary* listOf(const std::string& path) const {
    for (const ListSummary& list : report_.lists) {
      if (list.path == path) return &list;
    }
    return nullptr;
  }

  // Adds an ordinary row covering the got bytes. The want is not stored; it only serves to detect
  // the first value that comes up short.
  void push(std::uint64_t offset, std::uint64_t got, std::uint64_t want, std::string field,
            std::string value, std::string note = {}) {
    // Where the data ends is marked once, at the first value that finds less
    // than it wants: before it when it found nothing, after it when it found some.
    const bool first = got < want && !endMarked_;
    if (first && got == 0) markEnd();
    Row row;
    row.offset = offset;
    row.size = got;
    row.field = std::move(field);
    row.value = std::move(value);
    row.note = std::move(note);
    rows_.push_back(std::move(row));
    if (first && got != 0) markEnd();
  }

  // Does not test endMarked_ itself, so callers must do so first to keep the marker from appearing
  // twice.
  void markEnd() {
    endMarked_ = true;
    Row row;
    row.offset = bytes_.size();
    row.marker = true;
    row.value = "the data ends here (" + plural(bytes_.size(), "byte", "bytes") + ")";
    rows_.push_back(std::move(row));
  }

  void pastEndRow(const ListSummary& list) {
    // Needs a count of at least 1, or the subtraction would wrap; pastEndRunOf skips empty runs.
    // First 3 and count 4 give "[3..6]", while a count of 1 gives just "[3]".
    const std::uint64_t last = list.pastEndFirst + list.pastEndCount - 1;
    const std::string field =
        list.path + "[" + std::to_string(list.pastEndFirst) +
        (list.pastEndCount == 1 ? std::string() : ".." + std::to_string(last)) + "]";
    std::string value;
    std::string note;
    if (list.path == "assets") {
      value = plural(list.pastEndCount, "asset", "assets") + " past the end of the data";
      note = "each reads as an empty key, empty texts and the nil GUID";
    } else {
      // An entry read from nothing has id 0 and value type 0, so the reader keeps it only if field
      // 0 exists and its declared type is 0 too. The count is tested first so that Get is not
      // asked for a field from an empty table.
      const bool known = NfyxFieldInfo::GetFieldsCount() != 0;
      const NfyxNotificationFieldInfo* info =
          known ? NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(0)) : nullptr;
      const bool kept = info != nullptr && info->ValueType() == 0;
      value = plural(list.pastEndCount, "entry", "entries") + " past the end of the data";
      note = std::string("each reads as id 0") +
             (info != nullptr ? std::string(" (") + info->Name() + ")" : "") +
             " with value type 0 (guid-pair) and nil GUIDs; the reader " +
             (kept ? "keeps them" : "drops them");
    }
    // The run may be the first sign of the end, when the data stops exactly between two entries
    // and no value was cut short; then the marker is still due.
    if (!endMarked_) markEnd();
    Row row;
    // The row keeps size 0 and sits at the end of the data, so its bytes column is blank and
    // nothing beyond the buffer is read.
    row.offset = bytes_.size();
    row.field = field;
    row.value = std::move(value);
    row.note = std::move(note);
    rows_.push_back(std::move(row));
  }

  static bool endsWith(const std::string& s, const char* tail) {
    // The size test comes first because the subtraction after it would wrap for a string shorter
    // than the tail.
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
  }

  // Turns a report path into the name shown in the field column. The two fixed names return early,
  // before the general rules could reword them. Otherwise "header.name" becomes "header name", a
  // ".count" ending becomes " count", and the length in front of a text adds " length".
  static std::string label(const FieldSpan& span) {
    std::string path = span.path;
    if (path == "header.version") return "version";
    if (path.compare(0, 7, "header.") == 0) path = "header " + path.substr(7);
    if (path == "assets.count") return "asset count";
    if (endsWith(path, ".count")) path = path.substr(0, path.size() - 6) + " count";
    if (span.encoding == Encoding::kWideCount || span.encoding == Encoding::kNarrowCount) {
      path += " length";
    }
    return path;
  }

  // The count row's note when the reader reads fewer entries than stored.
  std::string overshoot(const std::string& listPath) const {
    // Says nothing for a path that is no list, or for a list read in full.
    const ListSummary* list = listOf(listPath);
    if (list == nullptr || list->read >= list->stored) return {};
    return "overshoots the data: the reader reads only " +
           plural(list->read, listPath == "assets" ? "asset" : "entry",
                  listPath == "assets" ? "assets" : "entries");
  }

  // Rebuilds the text from the raw bytes, low byte first, including what follows a zero unit. An
  // odd last byte becomes a unit with a zero high byte: 41 00 42 gives "A" and "B".
  std::u16string storedUnits(const FieldSpan& span) const {
    std::u16string units;
    const std::uint8_t* p = bytes_.data() + span.offset;
    for (std::uint64_t k = 0; k + 1 < span.held; k += 2) {
      units += static_cast<char16_t>(p[k] | (p[k + 1] << 8));
    }
    if (span.held % 2 != 0) units += static_cast<char16_t>(p[span.held - 1]);
    return units;
  }

  // Words one field for the table. Each encoding picks its own value text and says what the reader
  // makes of missing bytes; push then places the row and, if needed, the end marker.
  void spanRow(const FieldSpan& span, const FieldSpan* previous) {
    const std::string field = label(span);
    const std::uint64_t got = span.held;
    const std::uint64_t want = span.wanted;
    std::string value;
    std::string note;
    switch (span.encoding) {
      case Encoding::kU8: {
        // A notification entry's value type.
        value = std::to_string(span.number) + " (" +
                valueTypeName(static_cast<unsigned>(span.number)) + ")";
        note = shortNote(got, want, "reads as 0", "");
        // The value type is explained through the id, which must be the field recorded directly
        // before it.
        const std::uint64_t id = previous != nullptr ? previous->number : 0;
        if (span.note == NoteCode::kUnknownFieldId) {
          join(note,
               "the reader drops this entry: id " + std::to_string(id) + " is no known field");
        } else if (span.note == NoteCode::kValueTypeMismatch) {
          // The result is used without a null test: this note has to come only with an id that is
          // a known field. Unknown ids are handled by the branch above.
          const NfyxNotificationFieldInfo* info = NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(id));
          join(note, std::string("the reader drops this entry: the field's value type is ") +
                         valueTypeName(static_cast<unsigned>(info->ValueType())));
        }
        break;
      }
      case Encoding::kBool8:
        value = span.number != 0 ? "true" : "false";
        // This flag gets its own wording, but still opens with "past the end" so that it is
        // coloured as damage.
        if (span.path == "sheetMetal" && got == 0) {
          note = "past the end: the flag stays false";
        } else {
          note = shortNote(got, want, "reads as false", "");
        }
        if (span.note == NoteCode::kBoolByte) note = "any byte other than 00 reads as true";
        break;
      case Encoding::kU32:
      case Encoding::kNarrowCount:
      case Encoding::kWideCount:
        value = span.encoding == Encoding::kWideCount ? plural(span.number, "unit", "units")
                                                      : std::to_string(span.number);
        note = shortNote(got, want, "reads as 0", "the missing high bytes read as 0");
        // Matches the id of a list entry, whatever the list is called. Known ids run from 0 to one
        // less than the field count, and Get is called only for those.
        if (endsWith(span.path, "].id")) {
          const bool known = span.number < NfyxFieldInfo::GetFieldsCount();
          value += known ? std::string(" (") +
                               NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(span.number))->Name() +
                               ")"
                         : std::string(" (unknown field)");
        }
        // Dropping the six characters of ".count" leaves the path of the list itself, which is
        // what overshoot looks up.
        if (endsWith(span.path, ".count")) {
          join(note, overshoot(span.path.substr(0, span.path.size() - 6)));
        }
        break;
      case Encoding::kI32:
        // The number is held as unsigned 64 bits. Narrowing it to 32 bits before making it signed
        // recovers negative values: 0xFFFFFFFF shows as -1.
        value = std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(span.number)));
        note = shortNote(got, want, "reads as 0", "the missing high bytes read as 0");
        if (span.note == NoteCode::kNegativeAssetCount) {
          join(note, "the reader takes the count as signed and reads no asset");
        }
        if (span.path == "assets.count") join(note, overshoot("assets"));
        break;
      case Encoding::kF64: {
        double d;
        // The number holds the bit pattern, not a numeric value, so it is copied rather than
        // converted: 0x3FF0000000000000 becomes 1.0, where a cast would give a huge integer.
        std::memcpy(&d, &span.number, sizeof d);
        value = showDouble(d);
        note = shortNote(got, want, "reads as 0", "the missing high bytes read as 0");
        break;
      }
      case Encoding::kGuid:
        value = span.text;
        note = shortNote(got, want, "reads as the nil GUID", "the missing bytes read as 0");
        break;
      case Encoding::kWideUnits:
        value = shownText(span.units);
        // Text that is cut short keeps the units that are there, unlike a number, whose missing
        // bytes count as 0. An odd byte count means that the last unit was split.
        if (got < want && got != 0) {
          note = "cut short: " + std::to_string(got) + " of " + std::to_string(want) +
                 " bytes; the text is what the data holds";
          if (got % 2 != 0) note += " (the last unit has only its low byte)";
        } else if (got < want) {
          note = "past the end: reads as empty";
        }
        // The value column shows the text as read, up to the zero unit; the note goes back to the
        // stored bytes to show the rest.
        if (span.note == NoteCode::kTextCutAtNul) {
          join(note, "the stored units go on after a zero unit: " + shownText(storedUnits(span)) +
                         "; the reader keeps the text before it");
        }
        break;
      case Encoding::kNarrowBytes:
        value = showBytesText(span.text);
        // The header name is skipped rather than kept as text when short, and it decides the kind,
        // so its notes differ from those of a key.
        if (span.path == "header.name") {
          if (got < want) {
            note = "cut short: " + std::to_string(got) + " of " + std::to_string(want) +
                   " bytes; the reader skips what there is";
          }
          if (report_.headerKind) {
            note = std::string("kind ") + kindName(*report_.headerKind);
          } else {
            join(note, "names no known kind");
          }
        } else {
          if (got < want) {
            note = got == 0 ? "past the end: reads as empty"
                            : "cut short: " + std::to_string(got) + " of " + std::to_string(want) +
                                  " bytes; the key is what the data holds";
          }
          if (span.note == NoteCode::kTextCutAtNul) {
            // Built with an explicit length, because a plain C string would stop at the very zero
            // byte the note is about.
            const std::string stored(reinterpret_cast<const char*>(bytes_.data() + span.offset),
                                     static_cast<std::size_t>(got));
            join(note, "the stored key goes on after a zero byte: " + showBytesText(stored) +
                           "; the reader keeps the bytes before it");
          }
        }
        break;
      case Encoding::kBlobBytes:
        value = plural(span.number, "byte", "bytes");
        // The blob keeps its declared length and the missing part is filled with zeros. With 10
        // declared and 4 held, the note speaks of 4 bytes of data and 6 zero bytes.
        if (got < want) {
          note = (got == 0 ? std::string("past the end")
                           : "cut short: " + std::to_string(got) + " of " + std::to_string(want) +
                                 " bytes") +
                 "; the blob reads as " + plural(got, "byte", "bytes") + " of data and " +
                 plural(span.number - got, "zero byte", "zero bytes");
        }
        break;
    }
    // Field and note are complete by now; push has to come last, since it also decides whether the
    // end marker goes before or after this row.
    push(span.offset, got, want, field, value, note);
  }

  const ContentReport& report_;
  const std::vector<std::uint8_t>& bytes_;
  std::vector<Row> rows_;
  // Set by the first value that comes up short, or by the first run past the end, whichever comes
  // first.
  bool endMarked_ = false;
  // The run that was given a row last. One pointer is enough as long as the fields of a run follow
  // each other in the report.
  const ListSummary* shownRun_ = nullptr;
};

// The report may list fewer notes of a code than occurred, while its count covers them all. When
// they differ the total is added, as in "12, 40, … (9 in all)".
std::string offsetList(const ContentReport& report, NoteCode code) {
  std::string out;
  std::size_t shown = 0;
  for (const auto& note : report.notes) {
    if (note.code != code) continue;
    if (shown++ != 0) out += ", ";
    out += std::to_string(note.offset);
  }
  const std::uint64_t all = report.count(code);
  if (shown < all) out += ", \u2026 (" + std::to_string(all) + " in all)";
  return out;
}

}  // namespace

std::vector<std::string> base64Notes(const ContentReport& report) {
  const MeridelExtensionData::Base64Report& b = report.base64;
  std::vector<std::string> notes;
  // A failed decode gives this single note, since the notes further down describe a decode that
  // went through.
  if (!b.decoded) {
    notes.push_back("Base64: the character " + MeridelExtensionData::CharacterName(b.badCharacter) +
                    " at offset " + std::to_string(b.firstBadOffset) +
                    " fails the decode; the library reads the content as empty data");
    return notes;
  }
  if (b.lineBreaks != 0) {
    notes.push_back("Base64: " + std::to_string(b.lineBreaks) + " CR/LF characters skipped");
  }
  if (report.has(NoteCode::kPadInsideGroup)) {
    notes.push_back("Base64: \"=\" inside a group (offset " +
                    offsetList(report, NoteCode::kPadInsideGroup) + ") counts as the value 0");
  }
  // One or two "=" at the end are ordinary Base64 padding and get no note; only longer padding
  // does.
  if (b.stopped && b.stopPads > 2) {
    notes.push_back("Base64: the group at offset " + std::to_string(b.stopGroupOffset) +
                    " ends in " + std::to_string(b.stopPads) + " \"=\" and still gives " +
                    std::to_string(b.stopBytes) + " bytes");
  }
  // A padded group that ends the text is normal, so the stop is mentioned only when characters
  // follow it.
  if (b.stopped && b.ignoredCharacters != 0) {
    notes.push_back("Base64: decoding stops after the padded group at offset " +
                    std::to_string(b.stopGroupOffset) + "; the " +
                    std::to_string(b.ignoredCharacters) + " characters after it are ignored");
  }
  // Characters left over at the end that do not fill a group give no bytes, so their number and
  // place are reported.
  if (b.droppedCharacters != 0) {
    notes.push_back("Base64: the last " + std::to_string(b.droppedCharacters) +
                    " characters (from offset " + std::to_string(b.droppedOffset) +
                    ") form an incomplete group and are dropped");
  }
  return notes;
}

std::string renderDump(const std::string& text, std::optional<Kind> forced,
                       const DumpOptions& options) {
  MeridelExtensionData::CheckOptions check;
  check.kind = forced;
  // The table is built from the recorded field spans; without this option it would have no field
  // rows.
  check.recordFields = true;
  return renderDump(MeridelExtensionData::CheckContent(text, check), text, options);
}

// The text is used only for its length here, everything else comes from the report, so both must
// belong to the same content.
std::string renderDump(const ContentReport& report, const std::string& text,
                       const DumpOptions& options) {
  const std::vector<std::uint8_t>& bytes = report.bytes;
  const bool color = options.color;

  std::ostringstream out;
  out << "content  " << text.size() << " characters of Base64, " << bytes.size() << " bytes\n";
  out << "kind     ";
  if (report.forced && report.kind) {
    const Kind forced = *report.kind;
    out << kindName(forced) << " (--kind)";
    // An empty headerKind also compares as different, so this covers both a header of another kind
    // and one that names none.
    if (report.headerKind != forced) {
      out << paint("; the header name " + (report.headerKind ? std::string("is of kind ") +
                                                                   kindName(*report.headerKind)
                                                             : std::string("names no known kind")),
                   kDamageColor, color);
    }
  } else if (report.headerKind) {
    out << kindName(*report.headerKind) << " (from the header name)";
  } else {
    out << paint(
        "unknown: the header name names no known kind; its payload is shown as a hex"
        " dump (give --kind to read it as one)",
        kNoteColor, color);
  }
  out << '\n';
  for (const std::string& note : base64Notes(report)) {
    out << "note     " << paint(note, report.base64.decoded ? kNoteColor : kDamageColor, color)
        << '\n';
  }
  out << '\n';

  // The temporary table is gone after this line; the rows own their strings and refer to the bytes
  // by offset only, so they remain valid.
  const std::vector<Row> rows = Table(report).build();
  // At least as wide as the heading "offset". The byte count is the largest offset that can
  // appear, so its text, in the chosen notation, sets the width for all rows.
  const std::size_t offsetWidth =
      std::max<std::size_t>(6, offsetText(bytes.size(), options.hexOffsets).size());
  // Sixteen bytes at three columns each, less the last space, make 47; two more give 49.
  const std::size_t bytesWidth = 16 * 3 - 1 + 2;
  std::size_t fieldWidth = 5;
  for (const Row& row : rows) fieldWidth = std::max(fieldWidth, columns(row.field));
  // The cap keeps one long path from pushing every value far to the right. A longer field name is
  // still printed whole and shifts only its own line.
  fieldWidth = std::min<std::size_t>(fieldWidth, 44);

  out << padLeft("offset", offsetWidth) << "  " << pad("bytes", bytesWidth) << "  "
      << pad("field", fieldWidth) << "  value\n";
  for (const Row& row : rows) {
    std::string line = padLeft(offsetText(row.offset, options.hexOffsets), offsetWidth) + "  ";
    if (row.marker) {
      // Every marker except the one for an unread payload reports the end of the data, so all
      // others count as damage.
      const bool damage = row.value.compare(0, 8, "payload:") != 0;
      line += paint("\u2500\u2500 " + row.value + " \u2500\u2500",
                    damage ? kDamageColor : kNoteColor, color);
    } else if (row.hexDump) {
      const std::uint8_t* p = bytes.data() + row.offset;
      const auto n = static_cast<std::size_t>(row.size);
      line += pad(hexRun(p, n), bytesWidth) + "  |" + printable(p, n) + "|";
    } else {
      // Padded before it is painted, because the colour codes would otherwise be counted as
      // columns and spoil the alignment.
      const std::string field = pad(row.field, fieldWidth);
      // Damage is judged from the wording of the note, so rewording a note in Table can change its
      // colour here.
      const bool damage = row.note.compare(0, 9, "cut short") == 0 ||
                          row.note.compare(0, 12, "past the end") == 0 ||
                          row.note.find("drops") != std::string::npos ||
                          row.note.find("overshoots") != std::string::npos ||
                          row.field == "(unread)";
      line +=
          pad(hexRun(bytes.data() + row.offset, static_cast<std::size_t>(row.size)), bytesWidth) +
          "  " + paint(field, kFieldColor, color) + "  " + paint(row.value, kValueColor, color);
      if (!row.note.empty()) {
        line += "  " + paint("[" + row.note + "]", damage ? kDamageColor : kNoteColor, color);
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
  return out.str();
}

}  // namespace mdlcontent
