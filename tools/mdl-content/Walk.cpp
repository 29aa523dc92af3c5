// The byte walk behind dump (see Walk.h).
#include "Walk.h"

#include <algorithm>
#include <cstring>

#include "meridel/host/NfyxNotificationField.h"
#include "meridel/stream/IOStream.h"  // kShortDataAllowance

namespace mdlcontent {

namespace {

using MeridelExtensionData::kShortDataAllowance;

// The smallest asset, with an empty key and three empty texts, still takes these 32 bytes. asset()
// divides the remaining bytes by this to limit a stored count, so a larger figure could cut off
// entries the data really holds.
constexpr std::uint64_t kMinAssetBytes = 4 * 4 + 16;  // key count, three text counts, GUID
// An entry whose value type is 7 or higher has no value bytes, so id and type are all it is sure
// to take.
constexpr std::uint64_t kMinFieldEntryBytes = 4 + 1;  // field id, value type
// This limits only the text shown in rows and notes. The strings put into the JSON keep their full
// length.
constexpr std::size_t kShownUnits = 120;

const char* const kNilGuid = "00000000-0000-0000-0000-000000000000";

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Sets `cut` on each call, so the caller need not reset it. A text of exactly 120 units is
// returned whole; one of 121 loses its last unit.
std::u16string shortened(const std::u16string& units, bool& cut) {
  cut = units.size() > kShownUnits;
  return cut ? units.substr(0, kShownUnits) : units;
}

// The count after the ellipsis is the full length, not what was dropped: a text of 300 units shows
// its first 120 and then "(300 units)".
std::string shownText(const std::u16string& units) {
  bool cut = false;
  std::string out = showWideText(shortened(units, cut));
  if (cut) out += "\u2026 (" + plural(units.size(), "unit", "units") + ")";
  return out;
}

// Walks one content from front to back with a single cursor, pos_. Each reading method takes its
// bytes at the cursor, adds its rows to walk_ and returns the value the reader would get, which
// the payload methods put into walk_.reads. An object serves for one run, since run() moves walk_
// out at the end.
class Walker {
 public:
  explicit Walker(const std::vector<std::uint8_t>& data) : data_(data) {}

  // The header has to be read first: it places the cursor at the payload and gives the kind used
  // when none is forced. A forced kind wins even when the header names another one, and headerKind
  // still records what the header said.
  Walk run(std::optional<Kind> forced) {
    header();
    walk_.kind = forced ? forced : walk_.headerKind;
    if (!walk_.kind) {
      // Without a kind the payload cannot be split into fields, so one row covers all of it and
      // `reads` stays null. A content that ends with its header gets no payload row.
      const std::uint64_t at = pos_;
      const std::uint64_t n = remaining();
      if (n != 0) {
        pos_ += n;
        push(at, n, "payload", plural(n, "byte", "bytes") + ", not read",
             "the header name names no known kind: give --kind to read the payload as one");
      }
      walk_.unreadOffset = pos_;
      return std::move(walk_);
    }
    // `r` refers into walk_, so the payload methods fill the result in place and must be done
    // before walk_ is moved out. The JSON type keeps insertion order, so the order of these
    // assignments is the order of the output.
    Json& r = walk_.reads;
    r = Json::object();
    r["kind"] = kindName(*walk_.kind);
    r["typeId"] = typeIdOf(*walk_.kind);
    r["version"] = version_;
    switch (*walk_.kind) {
      case Kind::NodeId:
        nodeId(r);
        break;
      case Kind::SheetMetal:
        sheetMetal(r);
        break;
      case Kind::Asset:
        asset(r);
        break;
      case Kind::Notification:
        notification(r);
        break;
    }
    // The cursor stays at the first byte after the payload. The row for trailing bytes goes
    // through push(), because nothing was wanted there and so no end marker is due.
    walk_.unreadOffset = pos_;
    if (remaining() != 0) {
      const std::uint64_t n = remaining();
      push(pos_, n, "(unread)", plural(n, "byte", "bytes") + " after the payload",
           "the reader ignores them");
    }
    return std::move(walk_);
  }

 private:
  // The subtraction is unsigned and relies on pos_ never passing the data size. take() keeps to
  // that by moving the cursor no further than what remains.
  std::uint64_t remaining() const { return data_.size() - pos_; }

  // Consumes up to `want` bytes; returns how many the data held.
  std::uint64_t take(std::uint64_t want) {
    const std::uint64_t got = std::min(want, remaining());
    pos_ += got;
    return got;
  }

  void push(std::uint64_t offset, std::uint64_t size, std::string field, std::string value,
            std::string note = {}) {
    Row row;
    row.offset = offset;
    row.size = size;
    row.field = std::move(field);
    row.value = std::move(value);
    row.note = std::move(note);
    walk_.rows.push_back(std::move(row));
  }

  // Marks where the data ends, once, the first time a field finds less than it
  // wants: before the field when it found nothing, after it when it found some.
  void pushField(std::uint64_t offset, std::uint64_t got, std::uint64_t want, std::string field,
                 std::string value, std::string note = {}) {
    // With 2 bytes left for a 4-byte field, the row covers 2 bytes and the marker follows it; with
    // none left, the marker comes first and the row has size 0. A field that wants 0 bytes is not
    // short, so an empty text at the very end sets no marker.
    const bool short_ = got < want && !endMarked_;
    if (short_ && got == 0) markEnd();
    push(offset, got, std::move(field), std::move(value), std::move(note));
    if (short_ && got != 0) markEnd();
  }

  // Does not test endMarked_ itself. Callers check the flag first, or the marker would appear
  // twice.
  void markEnd() {
    endMarked_ = true;
    Row row;
    row.offset = data_.size();
    row.marker = true;
    row.value = "the data ends here (" + plural(data_.size(), "byte", "bytes") + ")";
    walk_.rows.push_back(std::move(row));
  }

  // Gives an empty string when the field is complete, which callers use to decide whether a
  // further note needs a "; " before it. One-byte fields pass an empty `partial`, since they are
  // either whole or missing.
  static std::string shortNote(std::uint64_t got, std::uint64_t want, const char* missing,
                               const char* partial) {
    if (got >= want) return {};
    if (got == 0) return std::string("past the end: ") + missing;
    return "cut short: " + std::to_string(got) + " of " + std::to_string(want) + " bytes; " +
           partial;
  }

  // Little-endian integer of `width` bytes read over `former`, as the library's
  // readers do: bytes the data lacks keep their former value.
  std::uint64_t readOver(std::uint64_t former, std::uint64_t width, std::uint64_t& got) {
    const std::uint64_t at = pos_;
    got = take(width);
    std::uint64_t v = former;
    for (std::uint64_t k = 0; k < got; ++k) {
      // Only bytes the data holds are cleared and replaced. With former 0 and width 4, the two
      // last bytes 34 12 give 0x1234 and `got` 2. The width may be at most 8, or the shift would
      // exceed the 64-bit value.
      v &= ~(std::uint64_t{0xFF} << (8 * k));
      v |= std::uint64_t{data_[at + k]} << (8 * k);
    }
    return v;
  }

  // `show` changes only how the row prints the number; the return value is the plain integer in
  // either case.
  std::uint32_t u32(const std::string& field, std::string (*show)(std::uint32_t) = nullptr,
                    std::string extraNote = {}) {
    const std::uint64_t at = pos_;
    std::uint64_t got;
    const auto v = static_cast<std::uint32_t>(readOver(0, 4, got));
    std::string note = shortNote(got, 4, "reads as 0", "the missing high bytes read as 0");
    if (!extraNote.empty()) note += (note.empty() ? "" : "; ") + extraNote;
    pushField(at, got, 4, field, show ? show(v) : std::to_string(v), note);
    return v;
  }

  // The sign comes from bit 31 after missing bytes are filled with 0. FE FF FF FF reads as -2, but
  // FE FF at the end of the data reads as 65534.
  std::int32_t i32(const std::string& field) {
    const std::uint64_t at = pos_;
    std::uint64_t got;
    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(readOver(0, 4, got)));
    pushField(at, got, 4, field, std::to_string(v),
              shortNote(got, 4, "reads as 0", "the missing high bytes read as 0"));
    return v;
  }

  bool bool8(const std::string& field) {
    const std::uint64_t at = pos_;
    const std::uint64_t got = take(1);
    // The test of `got` must come first: at the end of the data, `at` equals the data size and
    // there is no byte to index.
    const bool v = got != 0 && data_[at] != 0;
    std::string note = shortNote(got, 1, "reads as false", "");
    if (got != 0 && data_[at] > 1) note = "any byte other than 00 reads as true";
    pushField(at, got, 1, field, v ? "true" : "false", note);
    return v;
  }

  std::string guid(const std::string& field) {
    const std::uint64_t at = pos_;
    const std::uint64_t got = take(16);
    // The zero fill gives missing bytes their value, so a GUID cut after 5 bytes keeps those 5 and
    // has 11 zero bytes. The copy is skipped when nothing was read, because an empty vector may
    // hand out a null pointer, which memcpy does not allow.
    std::uint8_t b[16] = {};
    if (got != 0) std::memcpy(b, data_.data() + at, static_cast<std::size_t>(got));
    std::uint32_t words[4];
    guidWordsFromBytes(b, words);
    const std::string text = guidText(words);
    pushField(at, got, 16, field, text,
              shortNote(got, 16, "reads as the nil GUID", "the missing bytes read as 0"));
    return text;
  }

  // A wide string: the count row and the units row. Returns the text the
  // reader keeps: the units up to the first zero unit.
  std::u16string wideString(const std::string& field) {
    const std::uint32_t n =
        u32(field + " length", [](std::uint32_t v) { return plural(v, "unit", "units"); });
    const std::uint64_t at = pos_;
    // The count is in units, so it is widened to 64 bits before doubling; the largest count,
    // 4294967295, would wrap in 32 bits. take() then limits the read to the bytes held, so a huge
    // count builds no huge string.
    const std::uint64_t want = 2 * std::uint64_t{n};
    const std::uint64_t got = take(want);
    std::u16string stored;
    // Takes whole units only, low byte first. The condition k + 1 < got keeps the high byte's
    // index inside what was read.
    for (std::uint64_t k = 0; k + 1 < got; k += 2) {
      stored += static_cast<char16_t>(data_[at + k] | (data_[at + k + 1] << 8));
    }
    // `want` is even, so an odd `got` means the data ended inside a unit. The bytes 41 00 42 give
    // the units 0x0041 and 0x0042, the missing high byte counting as 0.
    if (got % 2 != 0) stored += static_cast<char16_t>(data_[at + got - 1]);
    // The zero unit shortens the text but not the read: for a stored "A", zero, "B" the text is
    // "A", while the row covers 6 bytes and the cursor has passed all of them.
    const std::size_t zero = stored.find(u'\0');
    const std::u16string text = zero == std::u16string::npos ? stored : stored.substr(0, zero);
    std::string note;
    if (got < want && got != 0) {
      note = "cut short: " + std::to_string(got) + " of " + std::to_string(want) +
             " bytes; the text is what the data holds";
      if (got % 2 != 0) note += " (the last unit has only its low byte)";
    } else if (got < want) {
      note = "past the end: reads as empty";
    }
    if (zero != std::u16string::npos) {
      if (!note.empty()) note += "; ";
      note += "the stored units go on after a zero unit: " + shownText(stored) +
              "; the reader keeps the text before it";
    }
    pushField(at, got, want, field, shownText(text), note);
    return text;
  }

  void header() {
    std::uint64_t got;
    const auto nameLength = static_cast<std::uint32_t>(readOver(0, 4, got));
    pushField(0, got, 4, "header name length", std::to_string(nameLength),
              shortNote(got, 4, "reads as 0", "the missing high bytes read as 0"));
    const std::uint64_t at = pos_;
    const std::uint64_t nameGot = take(nameLength);
    // Only the bytes present are kept, so a name cut by the end of the data is looked up in its
    // shortened form.
    walk_.headerName.assign(reinterpret_cast<const char*>(data_.data() + at),
                            static_cast<std::size_t>(nameGot));
    walk_.headerKind = kindFromHeaderName(walk_.headerName);
    std::string note;
    if (nameGot < nameLength) {
      note = "cut short: " + std::to_string(nameGot) + " of " + std::to_string(nameLength) +
             " bytes; the reader skips what there is";
    }
    if (walk_.headerKind) {
      note = std::string("kind ") + kindName(*walk_.headerKind);
    } else {
      note += std::string(note.empty() ? "" : "; ") + "names no known kind";
    }
    pushField(at, nameGot, nameLength, "header name", showBytesText(walk_.headerName), note);
    // The version follows the name directly. If the name took the rest of the data, the version
    // reads as 0 and its row has size 0. It is held in version_ because `reads` is not set up
    // until the kind is settled.
    const std::uint64_t vAt = pos_;
    version_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(readOver(0, 4, got)));
    pushField(vAt, got, 4, "version", std::to_string(version_),
              shortNote(got, 4, "reads as 0", "the missing high bytes read as 0"));
  }

  // The calls must stay in stored order, since each one reads at the cursor and moves it on. The
  // other payload methods depend on the same thing.
  void nodeId(Json& r) {
    r["nodeId"] = u32("nodeId");
    r["participantId"] = u32("participantId");
    r["participantGuid"] = guid("participantGuid");
  }

  // Reads the byte as bool8() does; only the note for missing data differs.
  void sheetMetal(Json& r) {
    const std::uint64_t at = pos_;
    const std::uint64_t got = take(1);
    const bool v = got != 0 && data_[at] != 0;
    std::string note;
    if (got == 0)
      note = "past the end: the flag stays false";
    else if (data_[at] > 1)
      note = "any byte other than 00 reads as true";
    pushField(at, got, 1, "sheetMetal", v ? "true" : "false", note);
    r["sheetMetal"] = v;
  }

  void asset(Json& r) {
    const std::uint32_t n = u32("blob length");
    const std::uint64_t held = remaining();
    // A blob length beyond the data is followed only up to kShortDataAllowance bytes past the end.
    // With 100 bytes held and a length of 1000, the blob has the 100 bytes and then 900 zero bytes
    // or the allowance, whichever is less.
    const std::uint64_t materialised = std::min<std::uint64_t>(n, held + kShortDataAllowance);
    const std::uint64_t at = pos_;
    const std::uint64_t got = take(n);
    std::vector<std::uint8_t> blob(data_.begin() + static_cast<std::ptrdiff_t>(at),
                                   data_.begin() + static_cast<std::ptrdiff_t>(at + got));
    // Adds the zero bytes the reader would see after the data ends. A short blob has used up the
    // data, so the asset count after it reads as 0 and no assets follow.
    blob.resize(static_cast<std::size_t>(std::max(materialised, got)), 0);
    std::string note;
    if (got < n) {
      note =
          (got == 0 ? std::string("past the end")
                    : "cut short: " + std::to_string(got) + " of " + std::to_string(n) + " bytes") +
          "; the blob reads as " + plural(got, "byte", "bytes") + " of data and " +
          plural(blob.size() - got, "zero byte", "zero bytes");
    }
    pushField(at, got, n, "blob", plural(blob.size(), "byte", "bytes"), note);
    r["blob"] = hexString(blob.data(), blob.size());

    const std::uint64_t countAt = pos_;
    std::uint64_t countGot;
    // The count is signed here, unlike the list counts in fieldList(): FF FF FF FF is -1 and
    // yields no assets rather than four billion. It is read without i32() so that the note on a
    // negative count can go into the same row.
    const auto count =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(readOver(0, 4, countGot)));
    std::uint64_t entries = 0;
    std::string countNote =
        shortNote(countGot, 4, "reads as 0", "the missing high bytes read as 0");
    if (count < 0) {
      countNote += std::string(countNote.empty() ? "" : "; ") +
                   "the reader takes the count as signed and reads no asset";
    } else if (count > 0) {
      // Must run after the count has been consumed, as bounded() measures what is left from the
      // cursor. The result is an upper limit, because assets with texts take more than the
      // minimum.
      entries = bounded(static_cast<std::uint64_t>(count), kMinAssetBytes);
    }
    // Taken before the row is pushed, for noteOvershoot() later. An end marker would take this
    // index only when no count byte was held, but then the count is 0 and the index is not used.
    const std::size_t countRow = walk_.rows.size();
    pushField(countAt, countGot, 4, "asset count", std::to_string(count), countNote);

    Json list = Json::array();
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::string name = "assets[" + std::to_string(i) + "]";
      if (remaining() == 0) {
        // Past the end of the data the reader takes at most the allowance.
        const std::uint64_t left = std::min<std::uint64_t>(entries - i, kShortDataAllowance);
        // Lowers the limit to what the reader takes from here. If the data ends exactly after two
        // assets and `entries` is 10, `left` is 8 or the allowance, whichever is less, and the
        // loop below fills up to 2 + left.
        entries = i + left;
        if (!endMarked_) markEnd();
        // One row stands for all the missing assets, such as "assets[2..9]", while the JSON list
        // gets an element for each. An asset that starts inside the data and is cut does not come
        // here; its fields are read below and carry their own notes.
        push(pos_, 0,
             left == 1 ? name
                       : name.substr(0, name.size() - 1) + ".." + std::to_string(entries - 1) + "]",
             plural(left, "asset", "assets") + " past the end of the data",
             "each reads as an empty key, empty texts and the nil GUID");
        for (; i < entries; ++i) {
          list.push_back(Json{{"key", ""},
                              {"firstText", ""},
                              {"secondText", ""},
                              {"assetGuid", kNilGuid},
                              {"thirdText", ""}});
          // Keeps assetSpans in step with the JSON list, so the same index names the same asset in
          // both. These spans are empty and lie at the end of the data.
          walk_.assetSpans.push_back(AssetSpan{pos_, pos_, ""});
        }
        break;
      }
      // The span starts before the key length and ends after the third text, so it covers the
      // length fields too.
      AssetSpan span;
      span.begin = pos_;
      const std::uint32_t keyLength = u32(name + ".key length");
      const std::uint64_t keyAt = pos_;
      const std::uint64_t keyGot = take(keyLength);
      const std::string stored(reinterpret_cast<const char*>(data_.data() + keyAt),
                               static_cast<std::size_t>(keyGot));
      // When there is no zero byte, find() gives npos and substr() keeps everything. The sizes
      // therefore differ below exactly when a zero byte was stored.
      const std::string key = stored.substr(0, stored.find('\0'));
      std::string keyNote;
      if (keyGot < keyLength) {
        keyNote = keyGot == 0
                      ? "past the end: reads as empty"
                      : "cut short: " + std::to_string(keyGot) + " of " +
                            std::to_string(keyLength) + " bytes; the key is what the data holds";
      }
      if (key.size() != stored.size()) {
        keyNote += std::string(keyNote.empty() ? "" : "; ") +
                   "the stored key goes on after a zero byte: " + showBytesText(stored) +
                   "; the reader keeps the bytes before it";
      }
      pushField(keyAt, keyGot, keyLength, name + ".key", showBytesText(key), keyNote);
      Json entry = Json::object();
      entry["key"] = keyJson(key);
      entry["firstText"] = wideTextJson(wideString(name + ".firstText"));
      entry["secondText"] = wideTextJson(wideString(name + ".secondText"));
      entry["assetGuid"] = guid(name + ".assetGuid");
      entry["thirdText"] = wideTextJson(wideString(name + ".thirdText"));
      list.push_back(std::move(entry));
      span.end = pos_;
      span.key = key;
      walk_.assetSpans.push_back(std::move(span));
    }
    // The list size is what was really read, after both the limit and the end of the data. The
    // test for a positive count comes first because a negative one would turn into a huge number
    // in the cast.
    if (count > 0 && list.size() < static_cast<std::uint64_t>(count)) {
      noteOvershoot(countRow, plural(list.size(), "asset", "assets"));
    }
    r["assets"] = std::move(list);
  }

  // Adds to the note of a count row how many elements the reader really takes.
  void noteOvershoot(std::size_t row, const std::string& taken) {
    std::string& note = walk_.rows[row].note;
    note += std::string(note.empty() ? "" : "; ") + "overshoots the data: the reader reads only " +
            taken;
  }

  // IOStream::boundedCount at the cursor.
  std::uint64_t bounded(std::uint64_t count, std::uint64_t elementBytes) const {
    const std::uint64_t left = remaining();
    // Rounds up, so a partly held last element counts: 70 bytes left at 32 bytes an element give 2
    // + 1 = 3. The allowance is then added for elements past the end, and the stored count is used
    // if it is smaller.
    const std::uint64_t fit = left / elementBytes + (left % elementBytes != 0 ? 1 : 0);
    return std::min(count, fit + kShortDataAllowance);
  }

  // Reads one counted list. An entry is kept when its id is known and its stored value type
  // matches the field's own; the others are left out of the JSON but still get rows, use up their
  // bytes and count toward `entries`.
  Json fieldList(const std::string& list) {
    const std::uint32_t count = u32(list + " count");
    const std::size_t countRow = walk_.rows.size() - 1;
    std::uint64_t entries = bounded(count, kMinFieldEntryBytes);
    const std::uint32_t known = NfyxFieldInfo::GetFieldsCount();
    Json out = Json::array();
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::string name = list + "[" + std::to_string(i) + "]";
      if (remaining() == 0) {
        // Every entry from here reads as id 0 with value type 0 and no value
        // bytes; the reader takes at most the allowance of them.
        const std::uint64_t left = std::min<std::uint64_t>(entries - i, kShortDataAllowance);
        entries = i + left;
        const NfyxNotificationFieldInfo* info = NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(0));
        // The same rule as for stored entries, applied to the id 0 and type 0 that missing bytes
        // give. All the entries past the end share this answer, so it is worked out once.
        const bool kept = info != nullptr && info->ValueType() == 0;
        if (!endMarked_) markEnd();
        push(pos_, 0,
             left == 1 ? name
                       : list + "[" + std::to_string(i) + ".." + std::to_string(entries - 1) + "]",
             plural(left, "entry", "entries") + " past the end of the data",
             std::string("each reads as id 0") +
                 (info != nullptr ? std::string(" (") + info->Name() + ")" : "") +
                 " with value type 0 (guid-pair) and nil GUIDs; the reader " +
                 (kept ? "keeps them" : "drops them"));
        // If they are dropped, `entries` still includes them, so the note on the count row tells
        // how many the reader takes, not how many it keeps.
        if (kept) {
          for (; i < entries; ++i) {
            out.push_back(Json{{"id", 0},
                               {"name", info->Name()},
                               {"valueType", valueTypeName(0)},
                               {"value", Json{{"guid", kNilGuid}, {"globalGuid", kNilGuid}}}});
          }
        }
        break;
      }
      const std::uint32_t id = u32(name + ".id", nullptr);
      // The id comes straight from the data, so it is checked against the field count before it is
      // turned into the enum and looked up.
      const NfyxNotificationFieldInfo* info =
          id < known ? NfyxFieldInfo::Get(static_cast<ENfyxFieldID>(id)) : nullptr;
      walk_.rows.back().value += info ? std::string(" (") + info->Name() + ")" : " (unknown field)";
      const std::uint64_t tAt = pos_;
      const std::uint64_t tGot = take(1);
      // A missing type byte reads as 0, so the value that follows is taken as a pair of nil GUIDs.
      const unsigned t = tGot != 0 ? data_[tAt] : 0;
      std::string tNote = shortNote(tGot, 1, "reads as 0", "");
      const bool kept = info != nullptr && static_cast<unsigned>(info->ValueType()) == t;
      if (!kept) {
        tNote += std::string(tNote.empty() ? "" : "; ") + "the reader drops this entry: " +
                 (info == nullptr ? "id " + std::to_string(id) + " is no known field"
                                  : std::string("the field's value type is ") +
                                        valueTypeName(info->ValueType()));
      }
      pushField(tAt, tGot, 1, name + ".valueType",
                std::to_string(t) + " (" + valueTypeName(t) + ")", tNote);
      // The value is read even for a dropped entry, since its bytes have to be passed to reach the
      // next one. Its layout follows the stored type `t`, not the type the field is declared with.
      Json value = fieldValue(name + ".value", t);
      if (kept) {
        out.push_back(Json{{"id", id},
                           {"name", info->Name()},
                           {"valueType", valueTypeName(t)},
                           {"value", std::move(value)}});
      }
    }
    // `entries` is now how many entries the reader takes.
    if (entries < count) noteOvershoot(countRow, plural(entries, "entry", "entries"));
    return out;
  }

  // `t` may be any byte value. The bytes consumed depend on it alone, so a wrong width in one case
  // would shift every later field.
  Json fieldValue(const std::string& name, unsigned t) {
    switch (t) {
      case 0: {
        Json v = Json::object();
        v["guid"] = guid(name + ".guid");
        v["globalGuid"] = guid(name + ".globalGuid");
        return v;
      }
      case 1:
        return wideTextJson(wideString(name));
      case 2:
        return guid(name);
      case 3: {
        const std::uint64_t at = pos_;
        std::uint64_t got;
        // The eight bytes are gathered as an integer and copied into the double bit for bit. For
        // 1.0, stored as 00 00 00 00 00 00 F0 3F, data that ends after six bytes gives 0, because
        // the bytes that matter come last.
        const std::uint64_t bits = readOver(0, 8, got);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        pushField(at, got, 8, name, showDouble(d),
                  shortNote(got, 8, "reads as 0", "the missing high bytes read as 0"));
        return doubleJson(d);
      }
      case 4:
        return i32(name);
      case 5:
        return bool8(name);
      case 6: {
        Json v = Json::object();
        v["local"] = bool8(name + ".local");
        v["referencedCount"] = u32(name + ".referencedCount");
        return v;
      }
      // Covers type 7 and everything above it. No row is added and the cursor stays, so the next
      // entry starts right after the type byte; a kept entry has null as its value.
      default:
        return nullptr;  // no value bytes
    }
  }

  // Where each list starts is known only once the one before it has been read. If the data ends
  // early, the later fields are still read, giving rows of size 0 and empty or nil values.
  void notification(Json& r) {
    r["generalFields"] = fieldList("generalFields");
    r["dvFields"] = fieldList("dvFields");
    r["prFields"] = fieldList("prFields");
    r["activeDVId"] = guid("activeDVId");
    r["activePRId"] = guid("activePRId");
    r["activeDVName"] = wideTextJson(wideString("activeDVName"));
    r["activePRName"] = wideTextJson(wideString("activePRName"));
  }

  // A reference, not a copy: the vector must outlive the walker and stay unchanged during the
  // walk.
  const std::vector<std::uint8_t>& data_;
  std::uint64_t pos_ = 0;
  // Shared by all fields, so later short fields add their notes without a second marker.
  bool endMarked_ = false;
  std::int32_t version_ = 0;
  Walk walk_;
};

}  // namespace

const char* valueTypeName(unsigned valueType) {
  // The position in the table is the stored type number, so the order must match the cases of
  // fieldValue().
  static const char* const kNames[] = {"guid-pair", "string",          "guid",  "double", "integer",
                                       "bool",      "cumulative-bool", "marker"};
  return valueType < 8 ? kNames[valueType] : "none";
}

// The result owns its strings, rows and JSON, so it stays valid after `bytes` is gone. An empty
// `forced` leaves the choice of kind to the header name.
Walk walkContent(const std::vector<std::uint8_t>& bytes, std::optional<Kind> forced) {
  return Walker(bytes).run(forced);
}

}  // namespace mdlcontent
