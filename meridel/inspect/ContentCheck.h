// ContentCheck: the checking read. Reads a content string exactly as the
// records' SetContent does, with the same code, and reports what it found:
// the kind the header names, how the Base64 text decoded, the header, every
// place the data is damaged, and notes on what reads correctly but is not in
// the form the library writes. The silent SetContent is unchanged; a check is
// the same read with its reporter switched on.
//
// Verdicts:
//   clean     a known kind, and no note of category kDamage or kFieldTable;
//   damaged   a known kind (found or forced), and at least one such note;
//   unknown   the header name names no record class of this library and no
//             kind was forced. The payload is not read. A class derived
//             outside the library writes its own name, so its content reads
//             as unknown unless the caller names its kind (CheckOptions::kind
//             or CheckInto); the foreign name is then damage.
//
// Definition of clean, held by the tests and the fuzz targets on every input:
//   - clean, with no kLeniency and no kNormalisation note, exactly when a
//     fresh record of the kind, after SetContent(text), gives GetContent() ==
//     text;
//   - for a text with no damage in the text itself: clean with no
//     kNormalisation note exactly when the decoded bytes equal the bytes that
//     fresh record writes back.
//
// Base64: the text is read by the decoder's own rules; any character other than
// the alphabet, "=", CR and LF (a blank too: "Zm9v YmFy") met before the first
// padded group fails it, and the record then reads an empty stream. What
// follows the first padded group is never examined.
//
// Paths name the field being read: "header.name", "header.version", "nodeId",
// "blob", "assets.count", "assets[2].secondText", "generalFields[0].valueType",
// "dvFields[1].value.guid", "activeDVName"; a note on a whole entry names the
// entry ("generalFields[0]").
//
// Bounded size: notes of one code are counted; only the first
// kListedNotesPerCode of each are listed. Field spans are recorded only when
// asked for (CheckOptions::recordFields), for tools that draw the bytes.
//
// Kinds: RecordKind and its names come from meridel/records/RecordKinds.h.
//
// Thread safety: every function here works on its arguments only; checks of
// different texts may run on different threads at once.
//
// Only std::bad_alloc leaves these functions. Damage never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meridel/Export.h"
#include "meridel/host/ExtensionDataContent.h"
#include "meridel/host/OxlStrings.h"
#include "meridel/records/RecordKinds.h"

namespace MeridelExtensionData {

class Serialization;
class MdlNodeIdExtensionData;
class MdlSheetMetalExtensionData;
class MdlSelvaneExtensionData;
class MdlNfyNotificationExtensionData;

// --- Notes ---

enum class Verdict : std::uint8_t { kClean, kDamaged, kUnknownKind };
// "clean", "damaged", "unknown".
MERIDEL_API const char* VerdictName(Verdict verdict);

enum class NoteCategory : std::uint8_t {
  kDamage,         // something the record does not hold as stored
  kFieldTable,     // a notification entry the linked field library drops
  kLeniency,       // a Base64 departure from the standard that loses nothing
  kDuplicateKey,   // equal keys in the asset table: both kept, lookups find the first
  kNormalisation,  // reads correctly, but is written back differently
};
// "damage", "field-table", "leniency", "duplicate-key", "normalisation".
MERIDEL_API const char* NoteCategoryName(NoteCategory category);

enum class NoteCode : std::uint8_t {
  // Base64 text. `offset` is a character offset in the text.
  kBadCharacter,           // damage: decoding fails here; the stream is empty
  kDroppedGroupWithBytes,  // damage: a final group of 2 or 3 characters, dropped
  kTextAfterPadding,       // damage: alphabet text after the first padded group, ignored
  kLineBreak,              // leniency: CR or LF, skipped
  kPadInsideGroup,         // leniency: "=" followed by an alphabet character in its group
  kNonZeroPadBits,         // leniency: the last group's unused bits are not zero
  kExtraPadding,           // leniency: a group of three or four pad characters
  kDroppedGroup,           // leniency: a final single character, dropped (carries no byte)
  kIgnoredAfterPadding,    // leniency: non-alphabet text after the first padded group
  // Decoded bytes. `offset` is a byte offset in the decoded bytes.
  kDataEndedEarly,      // damage: `path` is cut short or missing; `detail` says what it reads as
  kUnreadBytes,         // damage: bytes after the payload, ignored
  kCountBounded,        // damage: a count larger than the data; `detail` says how many are read
  kEntriesDropped,      // damage: entries past the data beyond the allowance, not read
  kTextCutAtNul,        // damage: a key or wide text that goes on after a zero
  kForeignHeaderName,   // damage: the header names another class than the forced kind
  kTypeIdMismatch,      // damage: the content's type identifier names another kind
  kUnknownFieldId,      // field table: an entry id the field library does not know
  kValueTypeMismatch,   // field table: an entry whose value type differs from the library's
  kEqualKeys,           // duplicate key: an asset key equal to an earlier one
  kHeaderVersion,       // normalisation: a header version other than the one written
  kBoolByte,            // normalisation: a bool8 byte other than 00 and 01
  kNegativeAssetCount,  // normalisation: a negative asset count, read as none
};
// A stable lower-case name, e.g. "data-ended-early".
MERIDEL_API const char* NoteCodeName(NoteCode code);
MERIDEL_API NoteCategory NoteCodeCategory(NoteCode code);

inline constexpr std::size_t kListedNotesPerCode = 8;

struct MERIDEL_API ContentNote {
  NoteCode code;
  NoteCategory category;
  // The field being read, e.g. "assets[2].secondText", "header.version";
  // empty for notes on the text.
  std::string path;
  // Where the note applies: the field's first byte (data that ended early, a
  // bounded count), the first unread byte, or a character of the text.
  std::uint64_t offset = 0;
  // One line of English: what happened and what the value reads as.
  std::string detail;
};

struct MERIDEL_API NoteTally {
  NoteCode code;
  std::uint64_t count = 0;  // all notes of this code, listed or not
};

// --- Field spans (only with CheckOptions::recordFields) ---

// One value as the reader read it: where its bytes lie, how many it wanted,
// and the value it got (in the member that its encoding names).
struct MERIDEL_API FieldSpan {
  enum class Encoding : std::uint8_t {
    kU8,
    kBool8,
    kU32,
    kI32,
    kF64,
    kGuid,         // guid: the 8-4-4-4-12 text, upper case
    kWideCount,    // u32 count of a wide string
    kWideUnits,    // text: UTF-8 of the units kept
    kNarrowCount,  // u32 byte count of a header name or key
    kNarrowBytes,  // text: the bytes kept
    kBlobBytes,    // number: bytes materialised
  };
  std::string path;
  Encoding encoding;
  std::uint64_t offset = 0;
  std::uint64_t held = 0;    // bytes the data supplied
  std::uint64_t wanted = 0;  // bytes the reader asked for
  std::uint64_t number = 0;  // integers and counts (i32 as its bits), f64 bits
  std::string text;
  std::u16string units;          // kWideUnits: the units kept
  std::optional<NoteCode> note;  // the note this value drew, if any
};

// One count-driven list (the asset table, each notification list) as read.
struct MERIDEL_API ListSummary {
  std::string path;           // "assets", "generalFields", "dvFields", "prFields"
  std::uint64_t offset = 0;   // of the count
  std::uint64_t stored = 0;   // the count as stored
  std::uint64_t bounded = 0;  // what the reader may read of it (IOStream::boundedCount)
  std::uint64_t read = 0;     // entries read, those past the end of the data included
  // Entries past the end of the data, read as zeros: [pastEndFirst,
  // pastEndFirst + pastEndCount).
  std::uint64_t pastEndFirst = 0;
  std::uint64_t pastEndCount = 0;
};

// --- The report ---

struct MERIDEL_API Base64Report {
  bool decoded = true;  // false: a bad character; the record reads an empty stream
  std::size_t firstBadOffset = std::string::npos;
  std::size_t textLength = 0;
  std::size_t byteCount = 0;  // bytes the decoder gave
  unsigned char badCharacter = 0;
  std::size_t lineBreaks = 0;         // CR and LF skipped
  bool stopped = false;               // a padded group ended the decode
  std::size_t stopGroupOffset = 0;    // its first character
  std::size_t stopPads = 0;           // its "=" count
  std::size_t stopBytes = 0;          // the bytes it gave
  std::size_t ignoredCharacters = 0;  // characters after it, never examined
  std::size_t droppedCharacters = 0;  // a final incomplete group, dropped
  std::size_t droppedOffset = 0;
};

struct MERIDEL_API HeaderReport {
  bool complete = false;  // length, name and version all present
  std::uint32_t nameLength = 0;
  std::string name;  // the name bytes the data holds
  bool versionPresent = false;
  std::int32_t version = 0;  // as read over 0
  std::uint64_t payloadOffset = 0;
};

class MERIDEL_API ContentReport {
 public:
  ContentReport();
  ContentReport(ContentReport&&) noexcept;
  ContentReport& operator=(ContentReport&&) noexcept;
  ContentReport(const ContentReport&) = delete;
  ContentReport& operator=(const ContentReport&) = delete;
  ~ContentReport();

  Verdict verdict() const;
  bool clean() const { return verdict() == Verdict::kClean; }
  // True when a note of the category was made (listed or not).
  bool has(NoteCategory category) const;
  bool has(NoteCode code) const;
  std::uint64_t count(NoteCode code) const;

  std::optional<RecordKind> headerKind;  // the kind the header name names
  std::optional<RecordKind> kind;        // the kind read: forced, else headerKind
  bool forced = false;
  std::optional<std::string> typeId;  // when the check was given host content
  std::optional<RecordKind> typeIdKind;

  Base64Report base64;
  HeaderReport header;
  std::vector<std::uint8_t> bytes;  // the decoded bytes
  std::uint64_t unreadOffset = 0;   // the bytes from here on were not read

  std::vector<ContentNote> notes;  // at most kListedNotesPerCode per code, in reading order
  std::vector<NoteTally> tallies;  // one per code that occurred, in first-seen order
  std::vector<FieldSpan> fields;   // with CheckOptions::recordFields
  std::vector<ListSummary> lists;  // one per count-driven list read, in reading order

  // The record as read, of class `kind`; null for an unknown kind, or when the
  // check filled a record of the caller's. Notification fields that the read
  // created belong to the report and are deleted with it. The report frees the
  // record by the class it made, which it remembers itself: changing `kind`
  // afterwards changes nothing about how the record is freed.
  const Serialization* record() const { return record_.get(); }

 private:
  // The checking read hands over the record it filled.
  friend class CheckingRead;

  std::unique_ptr<Serialization> record_;
  RecordKind recordKind_ = RecordKind::kNodeId;  // the class of record_, when set
};

struct MERIDEL_API CheckOptions {
  // Read the payload as this kind whatever the header name says.
  std::optional<RecordKind> kind;
  // Record a FieldSpan for every value read.
  bool recordFields = false;
};

// Checks a content string; the report holds a record of its kind, filled.
MERIDEL_API ContentReport CheckContent(const std::string& text, const CheckOptions& options = {});
// Checks host content: as above, and the type identifier must name the kind
// the header names (or the forced kind).
MERIDEL_API ContentReport CheckContent(const OXL::ExtensionDataContent& content,
                                       const CheckOptions& options = {});

// Fill the caller's record as SetContent(text) would, and report in the same
// pass. The kind is the record's; a header naming another class is damage.
// The record's state afterwards is exactly what SetContent(text) leaves. When
// std::bad_alloc leaves, the record is as a failed SetContent(text) leaves it
// (its header says how), its version included: the report is written during
// the read, before the reader commits what a failed read must not leave.
MERIDEL_API ContentReport CheckInto(MdlNodeIdExtensionData& record, const std::string& text,
                                    bool recordFields = false);
MERIDEL_API ContentReport CheckInto(MdlSheetMetalExtensionData& record, const std::string& text,
                                    bool recordFields = false);
MERIDEL_API ContentReport CheckInto(MdlSelvaneExtensionData& record, const std::string& text,
                                    bool recordFields = false);
MERIDEL_API ContentReport CheckInto(MdlNfyNotificationExtensionData& record,
                                    const std::string& text, bool recordFields = false);

}  // namespace MeridelExtensionData
