// Allocation failure, one allocation at a time: for each record kind, small
// and large content, and each of GetContent, SetContent into a filled record
// and the constructor from content, the nth allocation fails for n = 1, 2, ...
// until a run completes without a failure. Each run checks that only
// std::bad_alloc leaves, that no block leaks, and that the record holds what
// its header promises for a failed (or a completed) call.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "meridel/MeridelExtensionData.h"
#include "tests/support/RecordKinds.h"

namespace meridel_reliability {
namespace {

using namespace MeridelExtensionData;

using MeridelTest::Kind;
enum class Size { kSmall, kLarge };

std::string kindName(Kind kind) {
  switch (kind) {
    case Kind::kNodeId:
      return "NodeId";
    case Kind::kSheetMetal:
      return "SheetMetal";
    case Kind::kSelvane:
      return "Selvane";
    case Kind::kNotification:
      return "Notification";
  }
  return "";
}

QelGUID guidOf(unsigned long seed) {
  QelGUID guid(QelGUID::kCreateNil);
  const unsigned long words[4] = {seed, seed * 3 + 1, 0xA0B0C0D0u + seed, 0x01020304u * seed};
  guid.SetGUID(words);
  return guid;
}

// A text of `units` units, long enough to need storage of its own for any
// units above the small-string buffer.
QelWString textOf(const std::string& stem, std::size_t units) {
  QelWString text;
  for (std::size_t i = 0; i < units; ++i)
    text.push_back(static_cast<wchar_t>(stem[i % stem.size()]));
  return text;
}

// The content string with its header version replaced by `version`.
std::string withVersion(const std::string& content, std::int32_t version) {
  IOStream stream;
  stream.fromBase64(content);
  std::vector<std::uint8_t> bytes(stream.data(), stream.data() + stream.size());
  std::uint32_t nameLength = 0;
  for (int i = 0; i < 4; ++i) nameLength |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  for (int i = 0; i < 4; ++i) {
    bytes[4 + nameLength + i] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(version) >> (8 * i));
  }
  return Base64::encodeToString(bytes);
}

// Content that a record of `kind` reads, from the seed `seed`: small content
// fits the stream's stack storage, large content does not.
std::string contentOf(Kind kind, Size size, unsigned long seed,
                      std::vector<std::string>* keys = nullptr) {
  const bool large = size == Size::kLarge;
  switch (kind) {
    case Kind::kNodeId: {
      MdlNodeIdExtensionData r;
      r.SetNodeId(static_cast<std::uint32_t>(seed));
      r.SetParticipantId(static_cast<std::uint32_t>(seed * 7));
      r.SetParticipantGUID(guidOf(seed));
      std::string content = r.GetContent();
      // Bytes after the payload are ignored; they make the content large.
      if (large) {
        IOStream stream;
        stream.fromBase64(content);
        std::vector<std::uint8_t> bytes(stream.data(), stream.data() + stream.size());
        bytes.resize(bytes.size() + 8192, 0x5A);
        content = Base64::encodeToString(bytes);
      }
      return content;
    }
    case Kind::kSheetMetal: {
      std::string content = MdlSheetMetalExtensionData(seed % 2 == 1).GetContent();
      if (large) {
        IOStream stream;
        stream.fromBase64(content);
        std::vector<std::uint8_t> bytes(stream.data(), stream.data() + stream.size());
        bytes.resize(bytes.size() + 8192, 0x01);
        content = Base64::encodeToString(bytes);
      }
      return content;
    }
    case Kind::kSelvane: {
      MdlSelvaneExtensionData r;
      r.AddSelvaneBlob(
          std::vector<unsigned char>(large ? 6000 : 8, static_cast<unsigned char>(seed)));
      const std::size_t assets = large ? 40 : 3;
      for (std::size_t i = 0; i < assets; ++i) {
        const std::string key = "key-" + std::to_string(seed) + "-" + std::to_string(i) +
                                (i % 2 == 0 ? "-with-a-long-tail" : "");
        if (keys != nullptr) keys->push_back(key);
        r.AddSelvaneAsset(OXL::UTF8String(key.c_str()), textOf("first", 3 + i * 5),
                          textOf("second", i % 3 == 0 ? 0 : 30), guidOf(seed + i),
                          textOf("third", 20 + i));
      }
      return r.GetContent();
    }
    case Kind::kNotification: {
      MdlNfyNotificationExtensionData r;
      std::vector<std::unique_ptr<NfyxNotificationField>> fields;
      const std::size_t perList = large ? 60 : 3;
      const ENfyxFieldID ids[] = {kNfyxFieldLink,       kNfyxFieldComment,  kNfyxFieldOwner,
                                  kNfyxFieldTolerance,  kNfyxFieldRevision, kNfyxFieldApproved,
                                  kNfyxFieldSuppressed, kNfyxFieldMarker,   kNfyxFieldTitle};
      for (std::size_t i = 0; i < 3 * perList; ++i) {
        auto field = std::make_unique<NfyxNotificationField>(
            NfyxFieldInfo::Get(ids[(i + seed) % (sizeof ids / sizeof ids[0])]));
        field->Guid(guidOf(seed + i));
        field->GlobalGuid(guidOf(seed * 5 + i));
        field->String(textOf("field text ", 4 + (i * 7) % 40));
        field->Double(0.25 * static_cast<double>(i));
        field->Integer(static_cast<std::int32_t>(i) - 5);
        field->Bool(i % 2 == 0);
        field->LocalPartOfCumulativeBool(i % 3 == 0);
        field->ReferencedPartOfCumulativeBoolCount(static_cast<std::uint32_t>(i));
        if (i % 3 == 0) r.AddNotificationField(field.get());
        if (i % 3 == 1) r.AddDVNotificationField(field.get());
        if (i % 3 == 2) r.AddPRNotificationField(field.get());
        fields.push_back(std::move(field));
      }
      r.SetActiveDVId(guidOf(seed + 100));
      r.SetActivePRId(guidOf(seed + 200));
      r.SetActiveDVName(textOf("design view name ", 30));
      r.SetActivePRName(textOf("pr ", large ? 50 : 2));
      return r.GetContent();
    }
  }
  return std::string();
}

// One record of any kind, made fresh or from host content, with what a test
// needs to look at and to clean up.
struct AnyRecord {
  std::unique_ptr<Serialization> record;
  Kind kind;

  void deleteReadFields() {
    if (kind != Kind::kNotification) return;
    MeridelTest::deleteReadFields(static_cast<MdlNfyNotificationExtensionData&>(*record));
  }
};

// The kit's fresh record, with a plain deleter: these tests delete the read
// fields themselves, outside the window in which allocations fail.
std::unique_ptr<Serialization> plainFreshRecord(Kind kind) {
  return std::unique_ptr<Serialization>(MeridelTest::freshRecord(kind).release());
}

std::unique_ptr<Serialization> recordFromHost(Kind kind, const OXL::ExtensionDataContent& host) {
  switch (kind) {
    case Kind::kNodeId:
      return std::make_unique<MdlNodeIdExtensionData>(host);
    case Kind::kSheetMetal:
      return std::make_unique<MdlSheetMetalExtensionData>(host);
    case Kind::kSelvane:
      return std::make_unique<MdlSelvaneExtensionData>(host);
    case Kind::kNotification:
      return std::make_unique<MdlNfyNotificationExtensionData>(host);
  }
  return nullptr;
}

// Runs `op` with the nth allocation failing, for n = 1, 2, ... until a run
// completes with no failure; `check(failed)` then looks at the state. `setup`
// and `teardown` run outside the failing window; no block may outlive a run.
void failEachAllocation(const std::function<void()>& setup, const std::function<void()>& op,
                        const std::function<void(bool failed)>& check,
                        const std::function<void()>& teardown) {
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    const std::size_t blocksBefore = liveBlocks();
    setup();
    bool threw = false;
    failAllocation(n);
    try {
      op();
    } catch (const std::bad_alloc&) {
      threw = true;
    } catch (...) {
      stopFailing();
      ADD_FAILURE() << "an exception other than std::bad_alloc left the call";
      teardown();
      return;
    }
    const bool fired = stopFailing();
    // A failure may be absorbed only where the call does not need the memory
    // (trimming unused capacity); then the call must have completed.
    EXPECT_TRUE(fired || !threw) << "std::bad_alloc without an injected failure";
    check(threw);
    teardown();
    EXPECT_EQ(liveBlocks(), blocksBefore) << "blocks leaked";
    if (!fired || ::testing::Test::HasFailure()) return;
  }
}

struct Case {
  Kind kind;
  Size size;
};

std::string caseName(const Case& c) {
  return kindName(c.kind) + (c.size == Size::kLarge ? "Large" : "Small");
}

std::string testName(const ::testing::TestParamInfo<Case>& info) { return caseName(info.param); }

void PrintTo(const Case& c, std::ostream* os) { *os << caseName(c); }

class FaultInjection : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!replacementActive())
      GTEST_SKIP() << "allocation failures cannot be injected: " << whyInactive();
  }
};

TEST_P(FaultInjection, GetContentFailsWithoutChangingTheRecord) {
  const Case c = GetParam();
  const std::string content = contentOf(c.kind, c.size, 3);
  AnyRecord r{plainFreshRecord(c.kind), c.kind};
  r.record->SetContent(content);
  const std::string expected = r.record->GetContent();
  std::string got;
  failEachAllocation([] {}, [&] { got = r.record->GetContent(); },
                     [&](bool failed) {
                       if (!failed) {
                         EXPECT_TRUE(got == expected);
                       }
                       EXPECT_TRUE(r.record->GetContent() == expected);
                     },
                     [&] { std::string().swap(got); });
  r.deleteReadFields();
}

// The checking read into the caller's record, whatever its kind.
ContentReport checkInto(Serialization& record, Kind kind, const std::string& text) {
  switch (kind) {
    case Kind::kNodeId:
      return CheckInto(static_cast<MdlNodeIdExtensionData&>(record), text);
    case Kind::kSheetMetal:
      return CheckInto(static_cast<MdlSheetMetalExtensionData&>(record), text);
    case Kind::kSelvane:
      return CheckInto(static_cast<MdlSelvaneExtensionData&>(record), text);
    case Kind::kNotification:
      return CheckInto(static_cast<MdlNfyNotificationExtensionData&>(record), text);
  }
  return ContentReport();
}

// Reading content B into a record that holds content A, by `read`: a failed
// read leaves the version the record had and only what the header promises.
void readIntoAFilledRecordLeavesWhatTheHeaderPromises(
    const Case& c, const std::function<void(Serialization&, const std::string&)>& read) {
  std::vector<std::string> keysA;
  std::vector<std::string> keysB;
  const std::string contentA = contentOf(c.kind, c.size, 3, &keysA);
  // Version 7 in the header, so that a failure must restore contentVersion.
  const std::string contentB = withVersion(contentOf(c.kind, c.size, 8, &keysB), 7);

  // What a completed call gives.
  AnyRecord reference{plainFreshRecord(c.kind), c.kind};
  reference.record->SetContent(contentA);
  reference.record->SetContent(contentB);
  const std::string completed = reference.record->GetContent();
  reference.deleteReadFields();

  AnyRecord r{plainFreshRecord(c.kind), c.kind};
  std::string before;
  failEachAllocation(
      [&] {
        r.record = plainFreshRecord(c.kind);
        r.record->SetContent(contentA);
        before = r.record->GetContent();
      },
      [&] { read(*r.record, contentB); },
      [&](bool failed) {
        if (!failed) {
          EXPECT_EQ(r.record->contentVersion, 7);
          EXPECT_TRUE(r.record->GetContent() == completed);
          return;
        }
        EXPECT_EQ(r.record->contentVersion, 0);
        if (c.kind != Kind::kSelvane) {
          EXPECT_TRUE(r.record->GetContent() == before) << "the record changed";
          return;
        }
        // The asset record: the old blob and entries, then the whole assets
        // read before the failure.
        auto& asset = static_cast<MdlSelvaneExtensionData&>(*r.record);
        MdlSelvaneExtensionData expected;
        expected.SetContent(contentA);
        MdlSelvaneExtensionData source;
        source.SetContent(contentB);
        bool present = true;
        for (const std::string& key : keysB) {
          QelWString a, b, d;
          QelGUID g(QelGUID::kCreateNil);
          const bool found = asset.GetSelvaneAsset(OXL::UTF8String(key.c_str()), a, b, g, d);
          EXPECT_FALSE(found && !present) << key << " read after a missing asset";
          present = present && found;
          if (!found) continue;
          ASSERT_TRUE(source.GetSelvaneAsset(OXL::UTF8String(key.c_str()), a, b, g, d));
          expected.AddSelvaneAsset(OXL::UTF8String(key.c_str()), a, b, g, d);
        }
        EXPECT_TRUE(asset.GetContent() == expected.GetContent());
      },
      [&] {
        r.deleteReadFields();
        r.record.reset();
      });
}

TEST_P(FaultInjection, SetContentIntoAFilledRecordLeavesWhatTheHeaderPromises) {
  readIntoAFilledRecordLeavesWhatTheHeaderPromises(
      GetParam(), [](Serialization& record, const std::string& text) { record.SetContent(text); });
}

TEST_P(FaultInjection, CheckIntoAFilledRecordLeavesWhatSetContentLeaves) {
  const Kind kind = GetParam().kind;
  readIntoAFilledRecordLeavesWhatTheHeaderPromises(
      GetParam(),
      [kind](Serialization& record, const std::string& text) { checkInto(record, kind, text); });
}

// A check that fails frees the record it made and every field that record's
// read created; one that completes reports what SetContent reads.
TEST_P(FaultInjection, CheckContentLeaksNothing) {
  const Case c = GetParam();
  const std::string content = withVersion(contentOf(c.kind, c.size, 9), 7);
  AnyRecord expected{plainFreshRecord(c.kind), c.kind};
  expected.record->SetContent(content);
  const std::string completed = expected.record->GetContent();
  expected.deleteReadFields();

  std::unique_ptr<ContentReport> report;
  failEachAllocation([] {},
                     [&] { report = std::make_unique<ContentReport>(CheckContent(content)); },
                     [&](bool failed) {
                       EXPECT_EQ(report == nullptr, failed);
                       if (failed) return;
                       ASSERT_NE(report->record(), nullptr);
                       EXPECT_EQ(report->record()->contentVersion, 7);
                       EXPECT_TRUE(report->record()->GetContent() == completed);
                     },
                     [&] { report.reset(); });
}

TEST_P(FaultInjection, ConstructorFromContentLeaksNothing) {
  const Case c = GetParam();
  const OXL::ExtensionDataContent host(OXL::UTF8String("{00000000-0000-0000-0000-000000000000}"),
                                       OXL::UTF8String(contentOf(c.kind, c.size, 5).c_str()),
                                       OXL::kUnitTypeUnspecified,
                                       OXL::ExtensionDataContent::kObjectPathNone);
  AnyRecord expected{recordFromHost(c.kind, host), c.kind};
  const std::string completed = expected.record->GetContent();
  expected.deleteReadFields();

  AnyRecord r{nullptr, c.kind};
  failEachAllocation([] {}, [&] { r.record = recordFromHost(c.kind, host); },
                     [&](bool failed) {
                       EXPECT_EQ(r.record == nullptr, failed);
                       if (!failed) {
                         EXPECT_TRUE(r.record->GetContent() == completed);
                       }
                     },
                     [&] {
                       if (r.record) r.deleteReadFields();
                       r.record.reset();
                     });
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultInjection,
    ::testing::Values(Case{Kind::kNodeId, Size::kSmall}, Case{Kind::kNodeId, Size::kLarge},
                      Case{Kind::kSheetMetal, Size::kSmall}, Case{Kind::kSheetMetal, Size::kLarge},
                      Case{Kind::kSelvane, Size::kSmall}, Case{Kind::kSelvane, Size::kLarge},
                      Case{Kind::kNotification, Size::kSmall},
                      Case{Kind::kNotification, Size::kLarge}),
    testName);

}  // namespace
}  // namespace meridel_reliability
