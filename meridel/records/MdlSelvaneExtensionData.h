// The asset record: an opaque byte blob and a table of assets, each key text
// mapping to three wide texts and a GUID.
//
// Payload (after the record header). The fields marked | repeat, once per
// asset, in table order:
//     field         encoding
//     blob length   u32 N
//     blob bytes    N bytes
//     asset count   i32 M (the reader takes it as signed: 0 or less reads none)
//   | key           u32 byte count, then the key's UTF-8 bytes up to its first NUL
//   | firstText     wide string
//   | secondText    wide string
//   | assetGuid     GUID
//   | thirdText     wide string
//
// Example: blob 01 02 03 and one asset A1 -> (ab, "", 0A0B0C0D-1A1B-2A2B-3A3B-
// 4A4B4C4D4E4F, x) is the 51-byte payload
//   03 00 00 00 01 02 03 01 00 00 00 02 00 00 00 41 31 02 00 00 00 61 00 62 00
//   00 00 00 00 0D 0C 0B 0A 2B 2A 1B 1A 4B 4A 3B 3A 4F 4E 4D 4C 01 00 00 00 78 00
// and an empty record is eight zero bytes.
//
// Header name "MeridelExtensionData::MdlSelvaneExtensionData", type identifier
// kTypeIdSelvane.
//
// The table: AddSelvaneAsset replaces the values of the first entry with an
// equal key, or appends a new entry; GetSelvaneAsset finds the first entry with
// an equal key. Keys compare with OXL::UTF8String::operator==, the stored key on
// the left. A key is taken as the content string stores it: up to its first
// zero byte (a host text may hold zero bytes; Value() ends at the first). So
// AddSelvaneAsset("a\0b") stores the key "a", which a round trip through content
// gives back unchanged, and GetSelvaneAsset("a\0b") looks up "a"; the table never
// holds a key that its content string cannot carry. CountSelvaneAssets,
// ListSelvaneAssets and VisitSelvaneAssets show
// the whole table, in table order, equal keys included; the table cannot be
// emptied.
//
// Reading replaces the blob and appends every stored asset to the table, with no
// lookup: equal keys read from data become separate entries, and SetContent on
// a filled record grows its table. Short data: assets past the end of the data
// read with an empty key, empty texts and the nil GUID; a key ends at its first
// zero byte or at the end of the data. A count that overshoots the data by more
// than kShortDataAllowance assets reads only that many past the end.
//
// Failure: only std::bad_alloc leaves. A failed SetContent leaves
// contentVersion and the blob as they were, and the table holds its old entries
// followed by the whole assets read before the failure (never part of one). A
// read's table ends with at most the larger of its capacity before the read
// and twice its size.
//
// Writing caps what the format cannot carry: at most 4,294,967,295 blob or key
// bytes and 2,147,483,647 assets are written, and the counts say what was.
//
// Shapes the host interface fixes, not the library's choice:
//   SetContent(std::string)   takes the content by value (Serialization).
//   AddSelvaneAsset           takes the key by value.
//   GetSelvaneAsset           takes the key by value, fills four out-parameters
//                             and is not const; FindSelvaneAsset is the const form.
//   GetSelvaneBlob            fills an out-parameter.
//   AsExtensionDataContent    is not const; ToExtensionDataContent is the const form.
// The texts: AddSelvaneAsset stores each text as given. An element above 0xFFFF
// (possible where wchar_t is 32 bits wide) is written as its surrogate pair, so
// after a round trip through content the text holds the pair, two elements.
// Thread safety: one thread at a time may change a record; its const members may
// run on many threads at once while no thread changes it. Records are independent.
// Checking content: CheckContent(text) or CheckInto(record, text) in
// meridel/inspect/ContentCheck.h reads as SetContent does and reports the kind,
// every place the data is damaged and what reads back differently.
#pragma once

#include <cstddef>
#include <vector>

#include "meridel/Export.h"
#include "meridel/envelope/Serialization.h"
#include "meridel/host/ExtensionDataContent.h"
#include "meridel/host/OxlStrings.h"
#include "meridel/host/QelGUID.h"
#include "meridel/host/QelWString.h"

namespace MeridelExtensionData {

class ReadReporter;

// What a key maps to. Fields in payload order.
struct MERIDEL_API SelvaneAssetValue {
  // Three empty texts and a placeholder GUID, to be read over.
  SelvaneAssetValue();
  SelvaneAssetValue(const SelvaneAssetValue& other);
  SelvaneAssetValue(SelvaneAssetValue&& other) noexcept = default;
  SelvaneAssetValue& operator=(const SelvaneAssetValue& other) = default;
  // May throw: a wide text's move assignment allocates when the two texts'
  // allocators differ.
  SelvaneAssetValue& operator=(SelvaneAssetValue&& other) = default;
  ~SelvaneAssetValue();

  // Exchanges the values of the four fields.
  void swap(SelvaneAssetValue& other) noexcept;

  QelWString firstText;
  QelWString secondText;
  QelGUID assetGuid;
  QelWString thirdText;
};

// One entry of the asset table.
struct SelvaneAsset {
  OXL::UTF8String key;
  SelvaneAssetValue value;
};

class MERIDEL_API MdlSelvaneExtensionData : public Serialization {
 public:
  // An empty table and an empty blob.
  MdlSelvaneExtensionData();
  MdlSelvaneExtensionData(const OXL::ExtensionDataContent& content);
  ~MdlSelvaneExtensionData() override;

  // Replaces the blob with a copy of `blob` (also when it is empty).
  void AddSelvaneBlob(const std::vector<unsigned char>& blob);
  // Replaces the contents of `blob` with a copy of the record's blob.
  void GetSelvaneBlob(std::vector<unsigned char>& blob) const;

  // Stores the four values under `key` (up to its first zero byte): replaces
  // those of the first entry with an equal key, else appends a new entry.
  void AddSelvaneAsset(OXL::UTF8String key, const QelWString& firstText,
                       const QelWString& secondText, const QelGUID& assetGuid,
                       const QelWString& thirdText);
  // Copies out the values of the first entry whose key equals `key` (up to its
  // first zero byte) and returns true; returns false, touching no argument,
  // when no key is equal.
  bool GetSelvaneAsset(OXL::UTF8String key, QelWString& firstText, QelWString& secondText,
                       QelGUID& assetGuid, QelWString& thirdText);

  // The record as host content: kTypeIdSelvane and the content string.
  OXL::ExtensionDataContent AsExtensionDataContent();

  // --- Const access to the table and the content ---
  // The number of entries, equal keys counted separately.
  std::size_t CountSelvaneAssets() const;
  // Copies of every entry, in table order, equal keys included.
  std::vector<SelvaneAsset> ListSelvaneAssets() const;
  // Calls visit(const SelvaneAsset&) once per entry, in table order, equal keys
  // included, copying nothing. The reference is valid only during that call;
  // visit must not change the record.
  template <typename Visitor>
  void VisitSelvaneAssets(Visitor&& visit) const {
    for (const SelvaneAsset& asset : assets) visit(asset);
  }
  // GetSelvaneAsset as a const member: the same lookup, the same result and the
  // same outputs (none touched when no key is equal).
  bool FindSelvaneAsset(const OXL::UTF8String& key, QelWString& firstText, QelWString& secondText,
                        QelGUID& assetGuid, QelWString& thirdText) const;
  // AsExtensionDataContent as a const member: the same value.
  OXL::ExtensionDataContent ToExtensionDataContent() const;

  // The checking read's entry: reads the payload exactly as deserialize does
  // (the same code), telling `reporter` what it reads. Hosts use CheckInto or
  // CheckContent (meridel/inspect/ContentCheck.h), not this.
  MERIDEL_LOCAL void DeserializeReporting(DataStream& stream, ReadReporter& reporter);

 private:
  void serialize(DataStream& stream) override;
  void deserialize(DataStream& stream) override;
  int version() const override;
  // The payload reader, shared by deserialize (silent) and DeserializeReporting.
  template <typename Reporter>
  MERIDEL_LOCAL void readPayload(DataStream& stream, Reporter& reporter);

  std::vector<SelvaneAsset> assets;
  std::vector<unsigned char> blob;
};

}  // namespace MeridelExtensionData
