#include "meridel/records/MdlSelvaneExtensionData.h"

#include <cstring>
#include <limits>
#include <string>

#include "meridel/envelope/HostContent.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/stream/Primitives.h"

namespace MeridelExtensionData {

namespace {

// The smallest stored asset: a key count, three wide-string counts and a GUID.
constexpr std::uint64_t kMinAssetBytes = 4 * kCountBytes + kGuidBytes;

constexpr std::uint64_t kMaxBlobBytes = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxKeyBytes = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxAssets = std::numeric_limits<std::int32_t>::max();

// The first entry whose key equals `key` (the stored key on the left), or null.
SelvaneAsset* findAsset(std::vector<SelvaneAsset>& assets, const OXL::UTF8String& key) {
  for (SelvaneAsset& asset : assets) {
    if (asset.key == key) return &asset;
  }
  return nullptr;
}

}  // namespace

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
  const SelvaneAsset* asset = findAsset(assets, key);
  if (asset == nullptr) return false;
  firstText = asset->value.firstText;
  secondText = asset->value.secondText;
  assetGuid = asset->value.assetGuid;
  thirdText = asset->value.thirdText;
  return true;
}

OXL::ExtensionDataContent MdlSelvaneExtensionData::AsExtensionDataContent() {
  return wrapContent(kTypeIdSelvane, GetContent());
}

void MdlSelvaneExtensionData::serialize(DataStream& stream) {
  IOStream& io = stream.ioStream;
  const std::uint64_t blobBytes = std::min<std::uint64_t>(blob.size(), kMaxBlobBytes);
  writeU32(io, static_cast<std::uint32_t>(blobBytes));
  io.write(blob.data(), blobBytes);

  const std::uint64_t count = std::min<std::uint64_t>(assets.size(), kMaxAssets);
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
  IOStream& io = stream.ioStream;
  blob.clear();
  stream.readByteVector(blob);

  std::int32_t count = 0;
  readI32(io, count);
  if (count <= 0) return;
  const std::uint64_t n = io.boundedCount(static_cast<std::uint64_t>(count), kMinAssetBytes);
  std::string keyBytes;
  std::uint64_t pastEnd = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Once the data is used up, only the allowance of empty assets is read.
    if (io.remaining() == 0 && ++pastEnd > kShortDataAllowance) break;
    std::uint32_t keyLength = 0;
    readU32(io, keyLength);
    // Key bytes past the data would be zeros and end the key there, so only
    // what the data holds is read.
    keyBytes.assign(static_cast<std::size_t>(std::min<std::uint64_t>(keyLength, io.remaining())),
                    '\0');
    io.read(keyBytes.data(), keyBytes.size());
    SelvaneAssetValue value;
    stream.readWString(value.firstText);
    stream.readWString(value.secondText);
    stream.readGuid(value.assetGuid);
    stream.readWString(value.thirdText);
    // The key ends at its first zero byte, or at the end of what was read.
    assets.push_back(SelvaneAsset{OXL::UTF8String(keyBytes.c_str()), std::move(value)});
  }
}

int MdlSelvaneExtensionData::version() const { return kRecordFormatVersion; }

}  // namespace MeridelExtensionData
