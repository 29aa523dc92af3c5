#include "meridel/records/MdlSelvaneExtensionData.h"

#include <algorithm>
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
  for (const SelvaneAsset& asset : assets) {
    if (!(asset.key == key)) continue;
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

  writeU32(io, static_cast<std::uint32_t>(blobBytes));
  io.write(blob.data(), blobBytes);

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
  // n is bounded by the data, so this reserves no more than the data can
  // fill; it also spares the copies that growing would make (an asset cannot
  // move, its key can only be copied).
  assets.reserve(assets.size() + static_cast<std::size_t>(n));
  std::string keyBytes;
  std::uint64_t pastEnd = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Once the data is used up, only the allowance of empty assets is read.
    if (io.remaining() == 0 && ++pastEnd > kShortDataAllowance) break;
    std::uint32_t keyLength = 0;
    readU32(io, keyLength);
    // The key ends at its first zero byte or at the end of the data (bytes
    // past it would be zeros): only those bytes are copied, then all the key
    // bytes that the data holds are consumed.
    const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(keyLength, io.remaining()));
    const auto* key = reinterpret_cast<const char*>(io.data() + io.position());
    keyBytes.assign(key, static_cast<std::size_t>(std::find(key, key + held, '\0') - key));
    io.skip(held);
    // Read in place into a new last entry, which a failed allocation takes
    // away again, so the table keeps only whole entries.
    SelvaneAsset& asset = assets.emplace_back();
    try {
      asset.key = OXL::UTF8String(keyBytes.c_str());
      stream.readWString(asset.value.firstText);
      stream.readWString(asset.value.secondText);
      stream.readGuid(asset.value.assetGuid);
      stream.readWString(asset.value.thirdText);
    } catch (...) {
      assets.pop_back();
      throw;
    }
  }
}

int MdlSelvaneExtensionData::version() const { return kRecordFormatVersion; }

}  // namespace MeridelExtensionData
