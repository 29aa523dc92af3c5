#include "meridel/records/MdlSelvaneExtensionData.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/envelope/internal/HostContent.h"
#include "meridel/envelope/internal/ReadReporter.h"
#include "meridel/records/internal/Growth.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

namespace {

// The smallest stored asset: a key count, three wide-string counts and a GUID.
constexpr std::uint64_t kMinAssetBytes = 4 * kCountBytes + kGuidBytes;

constexpr std::uint64_t kMaxBlobBytes = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxKeyBytes = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxAssets = std::numeric_limits<std::int32_t>::max();

// The key as the payload stores it: up to its first zero byte. Built from
// Value(), the one view of the text the host type gives.
OXL::UTF8String storedKey(const OXL::UTF8String& key) { return OXL::UTF8String(key.Value()); }

// The first entry whose key equals `key` (the stored key on the left), or null.
SelvaneAsset* findAsset(std::vector<SelvaneAsset>& assets, const OXL::UTF8String& key) {
  for (SelvaneAsset& asset : assets) {
    if (asset.key == key) return &asset;
  }
  return nullptr;
}

// Moves the table into new storage of `capacity` entries. An entry's key can
// only be copied, so each new entry gets a copy of its key and takes its
// value's texts by swapping; a failed copy swaps the values back, leaving the
// table as it was.
void relocateAssets(std::vector<SelvaneAsset>& assets, std::size_t capacity) {
  std::vector<SelvaneAsset> fresh;
  fresh.reserve(capacity);
  fresh.resize(assets.size());
  std::size_t i = 0;
  try {
    for (; i < assets.size(); ++i) {
      fresh[i].key = assets[i].key;
      fresh[i].value.swap(assets[i].value);
    }
  } catch (...) {
    for (std::size_t j = 0; j < i; ++j) fresh[j].value.swap(assets[j].value);
    throw;
  }
  assets.swap(fresh);
}

void reserveAssetsForAppend(std::vector<SelvaneAsset>& assets, std::size_t n) {
  if (assets.capacity() - assets.size() < n) {
    relocateAssets(assets, grownCapacity(assets.capacity(), assets.size() + n));
  }
}

void trimAssetsAfterRead(std::vector<SelvaneAsset>& assets, std::size_t capacityBefore) {
  const std::size_t limit = trimmedCapacity(capacityBefore, assets.size());
  if (assets.capacity() <= limit) return;
  try {
    relocateAssets(assets, limit);
  } catch (const std::bad_alloc&) {
    // The larger storage stays.
  }
}

}  // namespace

void SelvaneAssetValue::swap(SelvaneAssetValue& other) noexcept {
  firstText.swap(other.firstText);
  secondText.swap(other.secondText);
  std::swap(assetGuid, other.assetGuid);
  thirdText.swap(other.thirdText);
}

SelvaneAssetValue::SelvaneAssetValue() : assetGuid(QelGUID::kCreatePlaceholder) {}

SelvaneAssetValue::SelvaneAssetValue(const SelvaneAssetValue& other)
    : firstText(other.firstText),
      secondText(other.secondText),
      assetGuid(QelGUID::kCreatePlaceholder),
      thirdText(other.thirdText) {
  assetGuid = other.assetGuid;
}

SelvaneAssetValue::~SelvaneAssetValue() = default;

MdlSelvaneExtensionData::MdlSelvaneExtensionData() = default;

MdlSelvaneExtensionData::MdlSelvaneExtensionData(const OXL::ExtensionDataContent& content) {
  // A failure leaves nothing to release: the members free what they hold.
  SetContent(unwrapContent(content));
}

MdlSelvaneExtensionData::~MdlSelvaneExtensionData() = default;

void MdlSelvaneExtensionData::AddSelvaneBlob(const std::vector<unsigned char>& bytes) {
  blob = bytes;
}

void MdlSelvaneExtensionData::GetSelvaneBlob(std::vector<unsigned char>& bytes) const {
  bytes = blob;
}

void MdlSelvaneExtensionData::AddSelvaneAsset(OXL::UTF8String key, const QelWString& firstText,
                                              const QelWString& secondText,
                                              const QelGUID& assetGuid,
                                              const QelWString& thirdText) {
  key = storedKey(key);
  if (SelvaneAsset* asset = findAsset(assets, key)) {
    asset->value.firstText = firstText;
    asset->value.secondText = secondText;
    asset->value.assetGuid = assetGuid;
    asset->value.thirdText = thirdText;
    return;
  }
  SelvaneAssetValue value;
  value.firstText = firstText;
  value.secondText = secondText;
  value.assetGuid = assetGuid;
  value.thirdText = thirdText;
  assets.push_back(SelvaneAsset{key, std::move(value)});
}

bool MdlSelvaneExtensionData::GetSelvaneAsset(OXL::UTF8String key, QelWString& firstText,
                                              QelWString& secondText, QelGUID& assetGuid,
                                              QelWString& thirdText) {
  return FindSelvaneAsset(key, firstText, secondText, assetGuid, thirdText);
}

OXL::ExtensionDataContent MdlSelvaneExtensionData::AsExtensionDataContent() {
  return ToExtensionDataContent();
}

// --- Const access ---

std::size_t MdlSelvaneExtensionData::CountSelvaneAssets() const { return assets.size(); }

std::vector<SelvaneAsset> MdlSelvaneExtensionData::ListSelvaneAssets() const { return assets; }

bool MdlSelvaneExtensionData::FindSelvaneAsset(const OXL::UTF8String& key, QelWString& firstText,
                                               QelWString& secondText, QelGUID& assetGuid,
                                               QelWString& thirdText) const {
  const OXL::UTF8String wanted = storedKey(key);
  for (const SelvaneAsset& asset : assets) {
    if (!(asset.key == wanted)) continue;
    firstText = asset.value.firstText;
    secondText = asset.value.secondText;
    assetGuid = asset.value.assetGuid;
    thirdText = asset.value.thirdText;
    return true;
  }
  return false;
}

OXL::ExtensionDataContent MdlSelvaneExtensionData::ToExtensionDataContent() const {
  return wrapContent(kTypeIdSelvane, GetContent());
}

void MdlSelvaneExtensionData::serialize(DataStream& stream) {
  IOStream& io = stream.ioStream;
  const std::uint64_t blobBytes = std::min<std::uint64_t>(blob.size(), kMaxBlobBytes);
  const std::uint64_t count = std::min<std::uint64_t>(assets.size(), kMaxAssets);
  // The whole payload in one allocation: a large blob is then copied once,
  // and no write after it regrows the buffer. Exact unless a text holds a NUL
  // or an element above 0xFFFF.
  std::uint64_t payload = 4 + blobBytes + 4;
  for (std::uint64_t i = 0; i < count; ++i) {
    const SelvaneAsset& asset = assets[static_cast<std::size_t>(i)];
    payload += kMinAssetBytes + std::strlen(asset.key.Value()) +
               2 * (asset.value.firstText.size() + asset.value.secondText.size() +
                    asset.value.thirdText.size());
  }
  io.reserve(io.position() + payload);

  stream.writeByteVector(blob);

  writeI32(io, static_cast<std::int32_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const SelvaneAsset& asset = assets[static_cast<std::size_t>(i)];
    const char* key = asset.key.Value();
    const std::uint64_t keyBytes = std::min<std::uint64_t>(std::strlen(key), kMaxKeyBytes);
    writeU32(io, static_cast<std::uint32_t>(keyBytes));
    io.write(key, keyBytes);
    stream.writeWString(asset.value.firstText);
    stream.writeWString(asset.value.secondText);
    stream.writeGuid(asset.value.assetGuid);
    stream.writeWString(asset.value.thirdText);
  }
}

void MdlSelvaneExtensionData::deserialize(DataStream& stream) {
  NullReporter silent;
  readPayload(stream, silent);
}

void MdlSelvaneExtensionData::DeserializeReporting(DataStream& stream, ReadReporter& reporter) {
  readPayload(stream, reporter);
}

template <typename Reporter>
void MdlSelvaneExtensionData::readPayload(DataStream& stream, Reporter& reporter) {
  IOStream& io = stream.ioStream;
  // Read aside and swapped in once the table is read, so that a failure
  // leaves the old blob.
  std::vector<unsigned char> bytes;
  traced::readByteVector(stream, bytes, reporter, "blob");

  const std::uint64_t countAt = io.position();
  std::int32_t count = 0;
  reporter.enter("assets");
  traced::readI32(io, count, reporter, "count");
  reporter.leave();
  if (count < 0) reporter.negativeAssetCount("assets", countAt, count);
  if (count <= 0) {
    reporter.payloadEnd(io.position(), io.remaining());
    blob.swap(bytes);
    return;
  }
  const std::uint64_t n = io.boundedCount(static_cast<std::uint64_t>(count), kMinAssetBytes);
  // n is bounded by the data, so this reserves no more than the data can
  // fill (or twice the table, when that is more).
  const std::size_t capacityBefore = assets.capacity();
  reserveAssetsForAppend(assets, static_cast<std::size_t>(n));
  reporter.listBegins("assets", n);
  std::string keyBytes;
  std::uint64_t pastEnd = 0;
  std::uint64_t pastEndFirst = 0;
  std::uint64_t i = 0;
  for (; i < n; ++i) {
    // Once the data is used up, only the allowance of empty assets is read.
    if (io.remaining() == 0 && pastEnd == 0) pastEndFirst = i;
    if (io.remaining() == 0 && ++pastEnd > kShortDataAllowance) break;
    reporter.enter("assets", i);
    std::uint32_t keyLength = 0;
    traced::readByteCount(io, keyLength, reporter, "key");
    // The key ends at its first zero byte or at the end of the data (bytes
    // past it would be zeros): only those bytes are copied, then all the key
    // bytes that the data holds are consumed.
    const std::uint64_t keyAt = io.position();
    const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(keyLength, io.remaining()));
    const auto* key = reinterpret_cast<const char*>(io.data() + io.position());
    keyBytes.assign(key, static_cast<std::size_t>(std::find(key, key + held, '\0') - key));
    io.skip(held);
    if constexpr (Reporter::kActive) {
      const std::string_view kept(key, keyBytes.size());
      reporter.narrowText("key", keyAt, keyLength, held, kept);
      reporter.assetKey("key", keyAt, kept);
    }
    // Read in place into a new last entry, which a failed allocation takes
    // away again, so the table keeps only whole entries.
    SelvaneAsset& asset = assets.emplace_back();
    try {
      asset.key = OXL::UTF8String(keyBytes.c_str());
      traced::readWString(stream, asset.value.firstText, reporter, "firstText");
      traced::readWString(stream, asset.value.secondText, reporter, "secondText");
      traced::readGuid(stream, asset.value.assetGuid, reporter, "assetGuid");
      traced::readWString(stream, asset.value.thirdText, reporter, "thirdText");
    } catch (...) {
      assets.pop_back();
      throw;
    }
    reporter.leave();
  }
  reporter.list("assets", countAt, static_cast<std::uint64_t>(count), n, i, pastEndFirst,
                pastEnd < kShortDataAllowance ? pastEnd : kShortDataAllowance, io.position());
  reporter.payloadEnd(io.position(), io.remaining());
  trimAssetsAfterRead(assets, capacityBefore);
  blob.swap(bytes);
}

int MdlSelvaneExtensionData::version() const { return kRecordFormatVersion; }

}  // namespace MeridelExtensionData
