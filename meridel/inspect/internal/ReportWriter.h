// Internal (not installed): the reporter of the checking read. It is the
// ReadReporter (envelope/internal/ReadReporter.h) that the header and payload
// readers report to during a check, and it writes what they tell it straight
// into a ContentReport: notes (with their tallies), field spans and list
// summaries, in reading order, and the header. The notes the check makes
// itself (on the Base64 text, the kind and the type identifier) go through it
// too, so that the English of every note is written here, once.
//
// Notes of one code are counted; only the first kListedNotesPerCode are made,
// so a note's path and detail are formed only when it is listed. A clean
// content without field spans costs no allocation per value: values only
// draw a note when they are short or not in written form, and asset keys are
// compared as views of the decoded bytes.
//
// Only std::bad_alloc leaves its functions, with the report holding what was
// written before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/host/ExtensionDataContent.h"
#include "meridel/inspect/ContentCheck.h"

namespace MeridelExtensionData {

class ReportWriter final : public ReadReporter {
 public:
  ReportWriter(ContentReport& report, bool recordFields);
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;
  ~ReportWriter();

  // --- What the check itself finds ---
  // The Base64 part of the report for `text`, which decoded to `byteCount`
  // bytes and was `plain` by the decoder's account (none of the Base64 notes
  // can apply). Any other text is scanned for its departures.
  void base64(const std::string& text, bool plain, std::size_t byteCount);
  // Once the header is read: the kind the header names, the kind read
  // (`forced`, else that one), and with host content its type identifier; the
  // notes on a header version, a foreign header name and a type identifier
  // of another kind.
  void kinds(std::optional<RecordKind> forced, const OXL::ExtensionDataContent* host);

  // --- ReadReporter ---
  void u8(const char* name, std::uint64_t at, std::uint64_t held, std::uint8_t value) override;
  void bool8(const char* name, std::uint64_t at, std::uint64_t held, std::uint8_t stored,
             bool value) override;
  void u32(const char* name, std::uint64_t at, std::uint64_t held, std::uint32_t value) override;
  void i32(const char* name, std::uint64_t at, std::uint64_t held, std::int32_t value) override;
  void f64(const char* name, std::uint64_t at, std::uint64_t held, double value) override;
  void byteCount(const char* name, std::uint64_t at, std::uint64_t held,
                 std::uint32_t value) override;
  void guid(const char* name, std::uint64_t at, std::uint64_t held, const QelGUID& value) override;
  void wideString(const char* name, std::uint64_t at, std::uint64_t countHeld, std::uint32_t count,
                  std::uint64_t unitsHeld, const QelWString& kept) override;
  void narrowText(const char* name, std::uint64_t at, std::uint32_t stored, std::uint64_t held,
                  std::string_view kept) override;
  void byteVector(const char* name, std::uint64_t at, std::uint64_t countHeld, std::uint32_t count,
                  std::uint64_t held, std::uint64_t materialised) override;
  void recordHeader(std::uint32_t nameLength, std::string_view name, bool complete,
                    bool versionPresent, std::int32_t version, std::uint64_t payloadAt) override;
  void negativeAssetCount(const char* name, std::uint64_t at, std::int32_t count) override;
  void unknownFieldId(std::uint64_t at, std::uint32_t id) override;
  void valueTypeMismatch(std::uint64_t at, std::uint32_t id, std::uint32_t library,
                         std::uint32_t stored) override;
  void assetKey(const char* name, std::uint64_t at, std::string_view key) override;
  void listBegins(const char* name, std::uint64_t bounded) override;
  void list(const char* name, std::uint64_t countAt, std::uint64_t stored, std::uint64_t bounded,
            std::uint64_t read, std::uint64_t pastEndFirst, std::uint64_t pastEndCount,
            std::uint64_t endAt) override;
  void payloadEnd(std::uint64_t at, std::uint64_t unread) override;

 private:
  // Counts a note of `code` and tells whether it is listed (made).
  bool listed(NoteCode code);
  // Makes a listed note at the path of `name`.
  void note(NoteCode code, const char* name, std::uint64_t offset, std::string detail);
  // A note of `code`, its detail the pieces written one after the other, only
  // when it is listed.
  template <typename... Pieces>
  void noteIf(NoteCode code, const char* name, std::uint64_t offset, const Pieces&... detail);
  // The data ended `held` bytes into a value of `wanted` bytes at `at`; the
  // pieces say what it reads as.
  template <typename... Pieces>
  void ended(const char* name, std::uint64_t at, std::uint64_t held, std::uint64_t wanted,
             const Pieces&... readsAs);
  // An integer of `wanted` bytes: a note when short, then its span. The
  // short case is out of line, so that a whole value costs a test or two.
  void integer(const char* name, FieldSpan::Encoding encoding, std::uint64_t at, std::uint64_t held,
               std::uint64_t wanted, std::uint64_t bits);
  void shortInteger(const char* name, FieldSpan::Encoding encoding, std::uint64_t at,
                    std::uint64_t held, std::uint64_t wanted, std::uint64_t bits);
  // The path of `name` inside the entries entered; "" names the innermost
  // entry itself ("generalFields[0]").
  std::string pathOf(const char* name) const;
  std::string longPathOf(const char* name) const;
  // A span, when spans are recorded.
  void span(const char* name, FieldSpan::Encoding encoding, std::uint64_t at, std::uint64_t held,
            std::uint64_t wanted, std::uint64_t number, std::optional<NoteCode> note);
  // Marks the span of the value just read with the note it drew.
  void markLast(NoteCode code);
  // False when an equal key was read before.
  bool newKey(std::string_view key);
  // Rebuilds the table of keys_ with `slots` slots, a power of two.
  void rehash(std::size_t slots);

  ContentReport& report_;
  bool recordFields_;
  // Where each code's tally stands in report_.tallies (kNoTally: none yet).
  static constexpr std::uint8_t kNoTally = 0xFF;
  std::uint8_t tallyAt_[32];
  // Keys of the asset table read so far: the first few inline (set only up
  // to keyCount_), the rest in keys_, found through an open-addressed table
  // of indexes into it.
  struct Key {
    const char* data;
    std::size_t size;
  };
  static constexpr std::size_t kInlineKeys = 8;
  Key inlineKeys_[kInlineKeys];
  std::size_t keyCount_ = 0;
  std::uint64_t listBound_ = 0;  // entries the list being read may have
  std::vector<std::string_view> keys_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace MeridelExtensionData
