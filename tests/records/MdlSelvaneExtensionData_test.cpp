// The asset record: the keyed table, the blob, its payload, short payloads and
// corrupt counts and lengths.
#include "meridel/records/MdlSelvaneExtensionData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/stream/IOStream.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/Guids.h"
#include "tests/support/RecordKinds.h"

namespace {

using MeridelExtensionData::kShortDataAllowance;
using MeridelExtensionData::MdlSelvaneExtensionData;
using MeridelTest::Bytes;
using MeridelTest::ByteWriter;
using MeridelTest::hex;

// Checks the asset record against a second encoder, payloadFor, which builds the expected bytes
// from plain Asset values. Bytes enter through SetContent or the constructor, and results are seen
// through lookups, the blob getter or the payload the record writes again. That rewritten payload
// matters because a lookup shows just the first entry for a key, while the payload shows the whole
// table in order, duplicates included. Two rules run through the tests: adding replaces the first
// entry with an equal key, whereas reading appends entries without merging but replaces the blob.
const char* const kHeaderName = MeridelTest::headerNameOf(MeridelTest::Kind::kSelvane);
const char* const kTypeId = MeridelTest::typeIdOf(MeridelTest::Kind::kSelvane);

using MeridelTest::kNilGuid;
using MeridelTest::kSteppedGuid;
using MeridelTest::kWorkedGuid;
// A third value beside the two shared GUIDs, so that a replacing or later entry can be told from
// those already there.
const _GUID kGuidC = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};

// One asset as a test describes it. Texts hold UTF-16 code units.
struct Asset {
  // Raw bytes, UTF-8 where not ASCII; an empty key is a valid key.
  std::string key;
  std::wstring first;
  std::wstring second;
  _GUID guid;
  std::wstring third;
};

// What an entry reads as when its data lies wholly past the end of the payload.
const Asset kEmptyAsset = {"", L"", L"", kNilGuid, L""};

// Converts element by element, so an element must fit in 16 bits and a character above 0xFFFF has
// to be given as two surrogate elements.
std::u16string units(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }
QelWString qel(const std::wstring& w) { return QelWString(w.begin(), w.end()); }
std::wstring plain(const QelWString& q) { return std::wstring(q.begin(), q.end()); }

// The payload that holds `blob` and `assets` in this order.
Bytes payloadFor(const Bytes& blob, const std::vector<Asset>& assets) {
  // Layout: blob length, blob bytes, signed asset count, then for each asset the key, two texts,
  // the 16 GUID bytes and the third text. The key and the texts carry a 32-bit count in front; a
  // text's count is in 16-bit units, not bytes.
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(blob.size())).raw(blob);
  w.i32(static_cast<std::int32_t>(assets.size()));
  for (const Asset& a : assets) {
    w.narrow(a.key).wide(units(a.first)).wide(units(a.second)).guid(a.guid).wide(units(a.third));
  }
  return w.bytes();
}

std::string contentFor(const Bytes& payload) {
  return MeridelTest::contentFor(kHeaderName, payload);
}

OXL::ExtensionDataContent hostContentFor(const Bytes& payload) {
  return OXL::ExtensionDataContent(kTypeId, contentFor(payload).c_str(), OXL::kUnitTypeUnspecified,
                                   OXL::ExtensionDataContent::kObjectPathNone);
}

// Goes through AddSelvaneAsset, so a repeated key replaces an entry; tables with equal keys have
// to be built with payloadFor and read.
void add(MdlSelvaneExtensionData& r, const Asset& a) {
  r.AddSelvaneAsset(a.key.c_str(), qel(a.first), qel(a.second), QelGUID(a.guid), qel(a.third));
}

// Looks `key` up and expects the values of `expected`.
void expectAsset(MdlSelvaneExtensionData& r, const std::string& key, const Asset& expected) {
  SCOPED_TRACE("asset '" + key + "'");
  QelWString first;
  QelWString second;
  // Starts from the placeholder so that a lookup which left the GUID unwritten would fail the
  // comparison.
  QelGUID guid(QelGUID::kCreatePlaceholder);
  QelWString third;
  // A failed ASSERT leaves this helper but not the calling test, which carries on.
  ASSERT_TRUE(r.GetSelvaneAsset(key.c_str(), first, second, guid, third));
  EXPECT_EQ(plain(first), expected.first);
  EXPECT_EQ(plain(second), expected.second);
  EXPECT_TRUE(guid == QelGUID(expected.guid));
  EXPECT_EQ(plain(third), expected.third);
}

Bytes blobOf(const MdlSelvaneExtensionData& r) {
  std::vector<unsigned char> blob;
  r.GetSelvaneBlob(blob);
  return Bytes(blob.begin(), blob.end());
}

// What the record holds, as its own payload.
Bytes payloadOf(const MdlSelvaneExtensionData& r) { return MeridelTest::payloadOf(r.GetContent()); }

// The asset count of a payload written by the record (its blob is `blobBytes` long).
std::uint32_t assetCountOf(const Bytes& payload, std::size_t blobBytes) {
  // Skips the 4-byte blob length and the blob: with the 3-byte example blob the count is at 7.
  // at() throws if the payload is shorter than that.
  const std::size_t at = 4 + blobBytes;
  return static_cast<std::uint32_t>(payload.at(at)) |
         (static_cast<std::uint32_t>(payload.at(at + 1)) << 8) |
         (static_cast<std::uint32_t>(payload.at(at + 2)) << 16) |
         (static_cast<std::uint32_t>(payload.at(at + 3)) << 24);
}

// The asset of the worked example and its 51-byte payload.
const Asset kExampleAsset = {"A1", L"ab", L"", kSteppedGuid, L"x"};
const Bytes kExampleBlob = {0x01, 0x02, 0x03};
// By offset: blob length 0, blob 4, asset count 7, key length 11, key 15, first text count 17 and
// units 21, second text count 25 (zero, so no units), GUID 29, third text count 45 and unit 49,
// end 51.
const Bytes kExamplePayload = {0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00,
                               0x02, 0x00, 0x00, 0x00, 0x41, 0x31, 0x02, 0x00, 0x00, 0x00, 0x61,
                               0x00, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x0C, 0x0B, 0x0A,
                               0x2B, 0x2A, 0x1B, 0x1A, 0x4B, 0x4A, 0x3B, 0x3A, 0x4F, 0x4E, 0x4D,
                               0x4C, 0x01, 0x00, 0x00, 0x00, 0x78, 0x00};
// Offsets of fields in kExamplePayload.
constexpr std::size_t kAssetCountAt = 7;
// This and the text offsets below point at the 32-bit count, not at the characters, which start 4
// bytes later.
constexpr std::size_t kKeyLengthAt = 11;
constexpr std::size_t kFirstTextAt = 17;
constexpr std::size_t kGuidAt = 29;
constexpr std::size_t kThirdTextAt = 45;

// ---------------------------------------------------------------------------
// Payload format

TEST(MdlSelvaneExtensionData, EmptyRecordIsEightZeroBytes) {
  // The eight bytes are the two empty counts, blob length and asset count.
  MdlSelvaneExtensionData r;
  const auto split = MeridelTest::splitContent(r.GetContent());
  EXPECT_EQ(hex(split.header), hex(MeridelTest::recordHeader(kHeaderName)));
  EXPECT_EQ(hex(split.payload), hex(Bytes(8, 0)));

  MdlSelvaneExtensionData back(hostContentFor(Bytes(8, 0)));
  // One string can serve as all three text outputs because the lookup is expected to miss.
  QelWString t;
  QelGUID g(QelGUID::kCreateNil);
  // An empty key is no wildcard: in an empty table it finds nothing.
  EXPECT_FALSE(back.GetSelvaneAsset("", t, t, g, t));
  EXPECT_TRUE(blobOf(back).empty());
  EXPECT_EQ(hex(payloadOf(back)), hex(Bytes(8, 0)));
}

TEST(MdlSelvaneExtensionData, WritesExamplePayload) {
  MdlSelvaneExtensionData r;
  r.AddSelvaneBlob({0x01, 0x02, 0x03});
  add(r, kExampleAsset);
  EXPECT_EQ(hex(payloadOf(r)), hex(kExamplePayload));
  // Ties payloadFor to the handwritten bytes, since the other tests use it as their reference.
  EXPECT_EQ(hex(payloadFor(kExampleBlob, {kExampleAsset})), hex(kExamplePayload));
}

TEST(MdlSelvaneExtensionData, ReadsExamplePayload) {
  MdlSelvaneExtensionData r(hostContentFor(kExamplePayload));
  expectAsset(r, "A1", kExampleAsset);
  EXPECT_EQ(hex(blobOf(r)), "01 02 03");
  EXPECT_EQ(r.contentVersion, 0);
}

TEST(MdlSelvaneExtensionData, HostContentRoundTrip) {
  Bytes blob(5000);
  // The pattern gives 256 different bytes before it repeats (7, 38, 69, ...), so a lost or shifted
  // stretch of the blob would normally show.
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 31 + 7);
  // Covers a multi-byte key, a surrogate pair, a wholly empty asset between two filled ones, and
  // lengths 300 and 600, which need more than the low byte of their counts.
  const std::vector<Asset> assets = {
      {"Zo\xC3\xAB", L"\u00E9t\u00E9", L"second", kWorkedGuid, std::wstring(L"\xD83D\xDE00", 2)},
      {"", L"", L"", kNilGuid, L""},
      {std::string(300, 'k'), std::wstring(600, L'w'), L"s", kGuidC, L"t"},
  };
  MdlSelvaneExtensionData r;
  r.AddSelvaneBlob(std::vector<unsigned char>(blob.begin(), blob.end()));
  for (const Asset& a : assets) add(r, a);

  const OXL::ExtensionDataContent content = r.AsExtensionDataContent();
  EXPECT_STREQ(content.TypeId().Value(), kTypeId);
  EXPECT_TRUE(content.TypeId() == MeridelExtensionData::kTypeIdSelvane);
  EXPECT_EQ(std::string(content.Data().Value()), r.GetContent());
  EXPECT_EQ(static_cast<int>(content.UnitType()), 0);
  EXPECT_EQ(static_cast<int>(content.ObjectPathType()), 0);
  // Compares with the independent encoder, so an error made alike in writing and reading cannot
  // cancel out.
  EXPECT_EQ(hex(MeridelTest::payloadOf(content.Data().Value())), hex(payloadFor(blob, assets)));

  MdlSelvaneExtensionData back(content);
  for (const Asset& a : assets) expectAsset(back, a.key, a);
  EXPECT_EQ(blobOf(back), blob);
  EXPECT_EQ(back.GetContent(), r.GetContent());
}

// ---------------------------------------------------------------------------
// The table and the blob

TEST(MdlSelvaneExtensionData, AddReplacesTheFirstEqualKeyInPlace) {
  const Asset a1 = {"A", L"a1", L"a1", kSteppedGuid, L"a1"};
  const Asset b = {"B", L"b", L"b", kWorkedGuid, L"b"};
  // The empty second text shows that the whole value is replaced and that an empty text does not
  // keep the old one.
  const Asset a3 = {"A", L"a3", L"", kGuidC, L"a3"};
  MdlSelvaneExtensionData r;
  add(r, a1);
  add(r, b);
  add(r, a3);
  expectAsset(r, "A", a3);
  expectAsset(r, "B", b);
  // The order A, B shows that the entry was changed where it stood and not removed and appended.
  EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor({}, {a3, b})));
}

// A key is what the content string stores: up to its first zero byte. Keys that
// differ only after a zero byte name one entry, which reads back unchanged and
// is found by the same keys before and after a round trip.
TEST(MdlSelvaneExtensionData, AKeyEndsAtItsFirstZeroByteWhenAddedAndLookedUp) {
  // The expected key is written as "a", the part before the zero byte.
  const Asset first = {"a", L"b", L"", kSteppedGuid, L"b"};
  const Asset second = {"a", L"c", L"c", kWorkedGuid, L""};
  MdlSelvaneExtensionData r;
  // The explicit length 3 carries the zero byte and the letter after it into the key; without it
  // the literal would end at "a".
  r.AddSelvaneAsset(OXL::UTF8String("a\0b", 3), qel(first.first), qel(first.second),
                    QelGUID(first.guid), qel(first.third));
  r.AddSelvaneAsset(OXL::UTF8String("a\0c", 3), qel(second.first), qel(second.second),
                    QelGUID(second.guid), qel(second.third));
  EXPECT_EQ(r.CountSelvaneAssets(), 1u);
  EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor({}, {second})));

  MdlSelvaneExtensionData read(r.AsExtensionDataContent());
  EXPECT_EQ(hex(payloadOf(read)), hex(payloadOf(r)));
  // Lookups must agree between the record that was filled by adding and the one read from its
  // content.
  for (MdlSelvaneExtensionData* record : {&r, &read}) {
    for (const OXL::UTF8String& key :
         {OXL::UTF8String("a\0b", 3), OXL::UTF8String("a\0c", 3), OXL::UTF8String("a")}) {
      QelWString firstText, secondText, thirdText;
      QelGUID guid(kNilGuid);
      ASSERT_TRUE(record->GetSelvaneAsset(key, firstText, secondText, guid, thirdText));
      EXPECT_EQ(plain(firstText), second.first);
      EXPECT_TRUE(guid == QelGUID(second.guid));
    }
  }
}

TEST(MdlSelvaneExtensionData, LookupMissTouchesNoOutput) {
  MdlSelvaneExtensionData r;
  add(r, kExampleAsset);
  // Near misses of "A1": a prefix, a trailing space, other case and the empty key. Matching is
  // exact.
  for (const char* key : {"A", "A1 ", "a1", ""}) {
    SCOPED_TRACE(key);
    // Recognisable values make a write to any output on a miss visible.
    QelWString first = qel(L"keep1");
    QelWString second = qel(L"keep2");
    QelGUID guid(kWorkedGuid);
    QelWString third = qel(L"keep3");
    EXPECT_FALSE(r.GetSelvaneAsset(key, first, second, guid, third));
    EXPECT_EQ(plain(first), L"keep1");
    EXPECT_EQ(plain(second), L"keep2");
    EXPECT_TRUE(guid == QelGUID(kWorkedGuid));
    EXPECT_EQ(plain(third), L"keep3");
  }
}

TEST(MdlSelvaneExtensionData, BlobIsReplacedWholeEveryTime) {
  MdlSelvaneExtensionData r;
  r.AddSelvaneBlob({9, 9, 9, 9});
  // The output starts longer than the blob, so a getter that overwrote the front without shrinking
  // would leave 5 and 6 behind.
  std::vector<unsigned char> out = {1, 2, 3, 4, 5, 6};
  r.GetSelvaneBlob(out);
  EXPECT_EQ(hex(Bytes(out.begin(), out.end())), "09 09 09 09");
  r.AddSelvaneBlob({});
  r.GetSelvaneBlob(out);
  EXPECT_TRUE(out.empty());

  // Reading replaces the blob too, also with an empty one.
  r.AddSelvaneBlob({9, 9, 9, 9});
  r.SetContent(contentFor(payloadFor({1, 2}, {})));
  EXPECT_EQ(hex(blobOf(r)), "01 02");
  r.SetContent(contentFor(payloadFor({}, {})));
  EXPECT_TRUE(blobOf(r).empty());
}

// K2 is both held and read. The held entry comes first and so answers the lookup, while the read
// one shows in the payload after it; the blob, unlike the table, is replaced.
TEST(MdlSelvaneExtensionData, ReadingAppendsToTheTableWithoutMerging) {
  const Asset k1 = {"K1", L"held1", L"", kSteppedGuid, L""};
  const Asset k2 = {"K2", L"held2", L"", kSteppedGuid, L""};
  const Asset k2Read = {"K2", L"read2", L"x", kWorkedGuid, L"y"};
  const Asset k3 = {"K3", L"read3", L"", kGuidC, L"z"};
  MdlSelvaneExtensionData r;
  add(r, k1);
  add(r, k2);
  r.AddSelvaneBlob({7});
  r.SetContent(contentFor(payloadFor({5, 6}, {k2Read, k3})));
  EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor({5, 6}, {k1, k2, k2Read, k3})));
  expectAsset(r, "K2", k2);
  expectAsset(r, "K3", k3);
}

TEST(MdlSelvaneExtensionData, EqualKeysReadFromDataBecomeTwoEntries) {
  const Asset first = {"E", L"one", L"", kSteppedGuid, L""};
  const Asset second = {"E", L"two", L"", kWorkedGuid, L""};
  MdlSelvaneExtensionData r(hostContentFor(payloadFor({}, {first, second})));
  expectAsset(r, "E", first);
  const Asset replaced = {"E", L"three", L"", kGuidC, L""};
  // Adding after such a read changes the first E and leaves the second as it was.
  add(r, replaced);
  EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor({}, {replaced, second})));
}

// The count is signed, so 0xFFFFFFFF is -1 and gives no entries. The blob stands before the count
// and is still read; the asset bytes after it are ignored.
TEST(MdlSelvaneExtensionData, NegativeAssetCountReadsNoAsset) {
  for (std::uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(count);
    const Bytes payload = MeridelTest::withU32(kExamplePayload, kAssetCountAt, count);
    MdlSelvaneExtensionData r(hostContentFor(payload));
    EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor(kExampleBlob, {})));
  }
}

// ---------------------------------------------------------------------------
// Short and corrupt payloads

// The 16 GUID bytes of a stored GUID of which only the first `present` bytes
// remain, the rest read as 0.
_GUID guidFromPrefix(const Bytes& stored, std::size_t present) {
  // Rebuilds the GUID from four little-endian words after filling the missing bytes with 0.
  // `stored` must hold at least the bytes asked for, up to 16.
  std::uint8_t b[16] = {};
  std::copy(stored.begin(),
            stored.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(present, 16)), b);
  auto word = [&b](int i) {
    return static_cast<std::uint32_t>(b[4 * i]) | (static_cast<std::uint32_t>(b[4 * i + 1]) << 8) |
           (static_cast<std::uint32_t>(b[4 * i + 2]) << 16) |
           (static_cast<std::uint32_t>(b[4 * i + 3]) << 24);
  };
  _GUID g;
  g.Data1 = word(0);
  // The second word carries Data2 in its upper half and Data3 in its lower: 2B 2A 1B 1A is
  // 0x1A1B2A2B, giving Data2 0x1A1B and Data3 0x2A2B.
  g.Data2 = static_cast<std::uint16_t>(word(1) >> 16);
  g.Data3 = static_cast<std::uint16_t>(word(1));
  // Data4 takes its bytes from the top of words 2 and 3 downwards: stored 4B 4A 3B 3A becomes 3A
  // 3B 4A 4B. If just three of those bytes remain, the first becomes 00.
  for (int i = 0; i < 8; ++i)
    g.Data4[i] = static_cast<std::uint8_t>(word(2 + i / 4) >> (24 - 8 * (i % 4)));
  return g;
}

// The example payload cut after every byte. Each field gets what the data
// still holds: a count of which only its low byte remains is that byte, text
// and blob bytes past the end read as 0, the GUID's missing bytes are 0.
TEST(MdlSelvaneExtensionData, EveryTruncationOfTheExampleReadsWhatRemains) {
  const Bytes storedGuid(kExamplePayload.begin() + kGuidAt, kExamplePayload.begin() + kGuidAt + 16);
  for (std::size_t n = 0; n <= kExamplePayload.size(); ++n) {
    SCOPED_TRACE("payload of " + std::to_string(n) + " bytes");
    // How many bytes of the field of `size` bytes at `at` survive a cut at n: for the key length
    // at 11 and n = 13, two. The early return keeps the unsigned subtraction from wrapping.
    auto present = [n](std::size_t at, std::size_t size) -> std::size_t {
      return n <= at ? 0 : std::min(size, n - at);
    };
    // A wide text of `count` units of which `bytes` bytes remain: what is read
    // up to the first zero unit.
    auto text = [&](std::size_t at, const std::wstring& full) {
      // The counts here are below 256, so their low byte alone gives the full value.
      const std::size_t count = present(at, 4) != 0 ? full.size() : 0;
      // Rounds up because a unit cut to its low byte still reads as its ASCII character: at n = 22
      // the first text has one byte, 61, and reads as "a".
      const std::size_t unitsLeft = (present(at + 4, 2 * count) + 1) / 2;
      return full.substr(0, std::min(count, unitsLeft));
    };

    Bytes blob;
    // One length byte is enough for length 3, so the blob has three bytes even when its data is
    // gone: n = 1 gives 00 00 00 and n = 5 gives 01 00 00.
    if (present(0, 4) != 0) {
      blob = {0, 0, 0};
      for (std::size_t i = 0; i < present(4, 3); ++i) blob[i] = kExamplePayload[4 + i];
    }
    std::vector<Asset> assets;
    // From n = 8 on the count reads as 1, so an asset exists even if none of its own bytes are
    // left.
    if (present(kAssetCountAt, 4) != 0) {
      const std::size_t keyLength = present(kKeyLengthAt, 4) != 0 ? 2 : 0;
      Asset a;
      // A key cut short ends with the data: n = 16 leaves "A".
      a.key = std::string("A1").substr(0, std::min(keyLength, present(kKeyLengthAt + 4, 2)));
      a.first = text(kFirstTextAt, L"ab");
      a.second = L"";
      a.guid = guidFromPrefix(storedGuid, present(kGuidAt, 16));
      a.third = text(kThirdTextAt, L"x");
      assets.push_back(a);
    }

    MdlSelvaneExtensionData r(hostContentFor(MeridelTest::truncated(kExamplePayload, n)));
    // Comparing payloads also shows whether an entry was wrongly added or dropped, which a lookup
    // would not.
    EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor(blob, assets)));
    if (!assets.empty()) expectAsset(r, assets[0].key, assets[0]);
  }
}

// An asset count a little larger than the data: the missing assets read as
// empty assets (empty key and texts, nil GUID), each appended.
TEST(MdlSelvaneExtensionData, MissingTrailingAssetsReadAsEmptyAssets) {
  // The last value is the allowance itself, so the largest shortfall tested equals it and must
  // still yield the complete count.
  for (std::uint64_t missing : {std::uint64_t{1}, std::uint64_t{16}, kShortDataAllowance}) {
    SCOPED_TRACE(missing);
    const Bytes payload = MeridelTest::withU32(kExamplePayload, kAssetCountAt,
                                               static_cast<std::uint32_t>(1 + missing));
    MdlSelvaneExtensionData r(hostContentFor(payload));
    std::vector<Asset> expected = {kExampleAsset};
    // Appends `missing` empty assets; they share the empty key and stay separate entries.
    expected.insert(expected.end(), missing, kEmptyAsset);
    EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor(kExampleBlob, expected)));
    expectAsset(r, "", kEmptyAsset);
  }
}

TEST(MdlSelvaneExtensionData, KeyEndsAtItsFirstZeroByteOrAtTheEndOfTheData) {
  struct Case {
    const char* name;
    Bytes payload;
    Asset expected;
  };
  // An empty blob and one asset, so that the key length is the next field.
  const Bytes head = ByteWriter().u32(0).i32(1).bytes();
  // The values behind the key; a case shows by these whether reading resumed at the right place.
  const Bytes rest = ByteWriter().wide(u"f").wide(u"s").guid(kWorkedGuid).wide(u"t").bytes();
  // The length decides how much data is consumed, the zero byte where the key ends. In the first
  // case all four bytes are consumed and the values follow intact. In the last, the key runs into
  // the next field, whose bytes 01 00 00 00 add \x01 and then end it; the remaining data is used
  // up, so the values are empty.
  const std::vector<Case> cases = {
      {"zero byte inside the key",
       MeridelTest::concat(ByteWriter().raw(head).u32(4).raw(std::string("A\0BC", 4)).bytes(),
                           rest),
       {"A", L"f", L"s", kWorkedGuid, L"t"}},
      {"key without zero byte fills the data",
       ByteWriter().raw(head).u32(3).raw("KEY").bytes(),
       {"KEY", L"", L"", kNilGuid, L""}},
      {"key length past the data",
       ByteWriter().raw(head).u32(5).raw("KEY").bytes(),
       {"KEY", L"", L"", kNilGuid, L""}},
      {"key length 0xFFFFFFFF",
       ByteWriter().raw(head).u32(0xFFFFFFFF).raw("KEY").bytes(),
       {"KEY", L"", L"", kNilGuid, L""}},
      {"key length 0x7FFFFFFF, zero byte ends it",
       MeridelTest::concat(ByteWriter().raw(head).u32(0x7FFFFFFF).raw("KE").bytes(), rest),
       {"KE\x01", L"", L"", kNilGuid, L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MdlSelvaneExtensionData r(hostContentFor(c.payload));
    EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor({}, {c.expected})));
  }
}

// Corrupt counts and lengths in tiny contents finish with results no larger
// than the data plus the allowance.
TEST(MdlSelvaneExtensionData, HostileCountsGiveBoundedResults) {
  for (std::uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    {
      SCOPED_TRACE("blob length");
      // The cuts leave no blob byte, two blob bytes, and the complete example after the length.
      for (std::size_t cut : {std::size_t{4}, std::size_t{6}, kExamplePayload.size()}) {
        // The length is patched before the cut, so it stays complete at each of the three sizes.
        const Bytes payload =
            MeridelTest::truncated(MeridelTest::withU32(kExamplePayload, 0, count), cut);
        MdlSelvaneExtensionData r(hostContentFor(payload));
        const Bytes blob = blobOf(r);
        ASSERT_LE(blob.size(), payload.size() + kShortDataAllowance);
        // The blob must contain at least what follows its 4-byte length; the checks below require
        // those bytes first and zeros after them.
        ASSERT_GE(blob.size(), payload.size() - 4);
        EXPECT_TRUE(std::equal(payload.begin() + 4, payload.end(), blob.begin()));
        EXPECT_TRUE(std::all_of(blob.begin() + static_cast<std::ptrdiff_t>(payload.size() - 4),
                                blob.end(), [](std::uint8_t b) { return b == 0; }));
        // The blob swallowed everything: no asset follows.
        EXPECT_EQ(assetCountOf(payloadOf(r), blob.size()), 0u);
      }
    }
    // 0xFFFFFFFF is negative as an asset count and reads as no asset, so just the large positive
    // count belongs here.
    if (static_cast<std::int32_t>(count) > 0) {
      SCOPED_TRACE("asset count");
      // One payload ends directly after the count, the other still holds one real asset.
      for (const Bytes& payload : {ByteWriter().u32(0).u32(count).bytes(),
                                   MeridelTest::withU32(kExamplePayload, kAssetCountAt, count)}) {
        MdlSelvaneExtensionData r(hostContentFor(payload));
        const Bytes blob = blobOf(r);
        const std::uint32_t assets = assetCountOf(payloadOf(r), blob.size());
        ASSERT_LE(assets, payload.size() + kShortDataAllowance);
        // Entries read beyond the data have an empty key, so the lookup finds the first of them in
        // both payloads.
        expectAsset(r, "", kEmptyAsset);
      }
    }
    // An oversized count takes in the remaining data, yet the text ends at its first zero unit.
    for (std::size_t at : {kFirstTextAt, kThirdTextAt}) {
      SCOPED_TRACE("wide-string count at " + std::to_string(at));
      MdlSelvaneExtensionData r(hostContentFor(MeridelTest::withU32(kExamplePayload, at, count)));
      Asset expected = kExampleAsset;
      // After "ab" come the zero bytes of the second text's count, which end the text. The third
      // text is the last field, so an oversized count there costs nothing and the asset stays as
      // in the example.
      if (at == kFirstTextAt) {
        // "ab" then a zero unit; the rest of the data belongs to the text.
        expected.guid = kNilGuid;
        expected.third = L"";
      }
      EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor(kExampleBlob, {expected})));
    }
    {
      SCOPED_TRACE("key length in tiny content");
      // Twelve bytes that stop at the key length: with no key bytes left, the single asset comes
      // out empty whatever the length claims.
      const Bytes payload = ByteWriter().u32(0).i32(1).u32(count).bytes();
      MdlSelvaneExtensionData r(hostContentFor(payload));
      EXPECT_EQ(hex(payloadOf(r)), hex(payloadFor({}, {kEmptyAsset})));
    }
  }
}

}  // namespace
