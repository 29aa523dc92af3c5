// The sample records of the benchmarks, built once from plain values so that
// the record and its floor hold exactly the same data, and the conversions
// between the library's types and the plain twins (used by the start-up
// checks, never inside a timed loop).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Floors.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"

namespace MeridelBench {

// Typical sizes: node-id and sheet-metal as they come; an asset record with
// four assets and a 256-byte blob; a notification record with 24 fields (8 in
// each list, every value type) and both names set.
NodeIdPlain sampleNodeId();
SheetMetalPlain sampleSheetMetal();
AssetPlain sampleAsset(std::size_t blobBytes, std::size_t assetCount);
NotificationPlain sampleNotification();

// Deterministic pseudo-random bytes.
std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed);

QelGUID toQelGuid(const GuidWords& words);
GuidWords toWords(const QelGUID& guid);
QelWString toQelWString(const std::u16string& text);
std::u16string toU16(const QelWString& text);

void fillRecord(MeridelExtensionData::MdlNodeIdExtensionData& record, const NodeIdPlain& value);
void fillRecord(MeridelExtensionData::MdlSelvaneExtensionData& record, const AssetPlain& value);
// The fields are created here and kept in `owned`, which must outlive the
// record's use of them.
void fillRecord(MeridelExtensionData::MdlNfyNotificationExtensionData& record,
                const NotificationPlain& value,
                std::vector<std::unique_ptr<NfyxNotificationField>>& owned);

NodeIdPlain toPlain(const MeridelExtensionData::MdlNodeIdExtensionData& record);
SheetMetalPlain toPlain(const MeridelExtensionData::MdlSheetMetalExtensionData& record);
// The table cannot be listed: the entries are looked up by the keys of `keys`.
AssetPlain toPlain(MeridelExtensionData::MdlSelvaneExtensionData& record, const AssetPlain& keys);
NotificationPlain toPlain(MeridelExtensionData::MdlNfyNotificationExtensionData& record);

// Deletes the fields in the record's three lists (which its reader created
// and which belong to the caller) and clears the record.
void deleteFields(MeridelExtensionData::MdlNfyNotificationExtensionData& record);

}  // namespace MeridelBench
