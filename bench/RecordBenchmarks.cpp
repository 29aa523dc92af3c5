// Small records beside their floors.
//
// Names: Record/<Kind>/<Op> and Record/<Kind>/<Op>Floor, Op one of
// GetContent, SetContent, AsExtensionDataContent, FromContent.
//
// What each timed loop holds:
//   GetContent      the call and the destruction of the returned string; the
//                   floor builds the same string from the plain twin.
//   SetContent      rec.SetContent(content) with an lvalue, so the copy that
//                   the by-value parameter makes is timed; the floor parses
//                   from the caller's string without a copy.
//   AsExtension...  the call and the destruction of the host value; the floor
//                   builds the same value from its own content string.
//   FromContent     constructing the record from the host value; the floor
//                   takes the host's Data() (a copy the host API returns) and
//                   parses it.
// Asset and notification records are read into fresh records (SetContent on a
// filled record appends), kBatch at a time: the records are made, and the
// fields the notification reader creates are deleted, with the timer paused
// once per batch. Their floors read into fresh plain twins the same way.
#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <sstream>

#include "Benchmarks.h"
#include "Samples.h"
#include "meridel/envelope/TypeIdentifiers.h"

namespace MeridelBench {

namespace {

namespace mx = MeridelExtensionData;

constexpr std::size_t kBatch = 256;

struct RecordSamples {
  RecordSamples()
      : nodeId(sampleNodeId()),
        sheetMetal(sampleSheetMetal()),
        sheetMetalRecord(sheetMetal.sheetMetal),
        asset(sampleAsset(256, 4)),
        notification(sampleNotification()) {
    fillRecord(nodeIdRecord, nodeId);
    fillRecord(assetRecord, asset);
    fillRecord(notificationRecord, notification, ownedFields);
    nodeIdContent = nodeIdRecord.GetContent();
    sheetMetalContent = sheetMetalRecord.GetContent();
    assetContent = assetRecord.GetContent();
    notificationContent = notificationRecord.GetContent();
    nodeIdHost.emplace(nodeIdRecord.AsExtensionDataContent());
    sheetMetalHost.emplace(sheetMetalRecord.AsExtensionDataContent());
    assetHost.emplace(assetRecord.AsExtensionDataContent());
    notificationHost.emplace(notificationRecord.AsExtensionDataContent());
  }

  NodeIdPlain nodeId;
  mx::MdlNodeIdExtensionData nodeIdRecord;
  std::string nodeIdContent;
  std::optional<OXL::ExtensionDataContent> nodeIdHost;

  SheetMetalPlain sheetMetal;
  mx::MdlSheetMetalExtensionData sheetMetalRecord;
  std::string sheetMetalContent;
  std::optional<OXL::ExtensionDataContent> sheetMetalHost;

  AssetPlain asset;
  mx::MdlSelvaneExtensionData assetRecord;
  std::string assetContent;
  std::optional<OXL::ExtensionDataContent> assetHost;

  NotificationPlain notification;
  std::vector<std::unique_ptr<NfyxNotificationField>> ownedFields;
  mx::MdlNfyNotificationExtensionData notificationRecord;
  std::string notificationContent;
  std::optional<OXL::ExtensionDataContent> notificationHost;
};

RecordSamples& samples() {
  static RecordSamples s;
  return s;
}

// --- Cleanup of what a reader leaves behind ---

template <typename Record>
void releaseRead(Record&) {}

void releaseRead(mx::MdlNfyNotificationExtensionData& record) { deleteFields(record); }

// Runs op on kBatch slots in turn; reset (untimed, once per batch) makes each
// slot fresh again. reset also runs before the first and after the last batch.
template <typename Slot, typename Op, typename Reset>
void runBatched(benchmark::State& state, Op op, Reset reset) {
  std::vector<Slot> slots(kBatch);
  for (auto& s : slots) reset(s);
  std::size_t i = 0;
  for (auto _ : state) {
    op(slots[i]);
    if (++i == kBatch) {
      state.PauseTiming();
      for (auto& s : slots) reset(s);
      state.ResumeTiming();
      i = 0;
    }
  }
  for (auto& s : slots) reset(s);
}

// --- The benchmarks ---

template <typename Record>
void getContent(benchmark::State& state, const Record& record) {
  for (auto _ : state) {
    std::string text = record.GetContent();
    benchmark::DoNotOptimize(text.data());
  }
}

template <typename Plain>
void getContentFloor(benchmark::State& state, const Plain& plain) {
  for (auto _ : state) {
    std::string text = floorContent(plain);
    benchmark::DoNotOptimize(text.data());
  }
}

template <typename Record>
void asHost(benchmark::State& state, Record& record) {
  for (auto _ : state) {
    OXL::ExtensionDataContent value = record.AsExtensionDataContent();
    benchmark::DoNotOptimize(&value);
    benchmark::ClobberMemory();
  }
}

template <typename Plain>
void asHostFloor(benchmark::State& state, const Plain& plain, const OXL::UTF8String& typeId) {
  for (auto _ : state) {
    const std::string text = floorContent(plain);
    const OXL::UTF8String data(text.c_str());
    OXL::ExtensionDataContent value(typeId, data, OXL::kUnitTypeUnspecified,
                                    OXL::ExtensionDataContent::kObjectPathNone);
    benchmark::DoNotOptimize(&value);
    benchmark::ClobberMemory();
  }
}

// Records that SetContent may read over again (node-id, sheet-metal).
template <typename Record>
void setContentInPlace(benchmark::State& state, Record record, const std::string& content) {
  for (auto _ : state) {
    record.SetContent(content);
    benchmark::DoNotOptimize(&record);
    benchmark::ClobberMemory();
  }
}

template <typename Plain>
void setContentFloorInPlace(benchmark::State& state, const std::string& content) {
  Plain plain;
  for (auto _ : state) {
    floorParse(content.data(), content.size(), plain);
    benchmark::DoNotOptimize(&plain);
    benchmark::ClobberMemory();
  }
}

template <typename Record>
void fromContentDirect(benchmark::State& state, const OXL::ExtensionDataContent& host) {
  for (auto _ : state) {
    Record record(host);
    benchmark::DoNotOptimize(&record);
    benchmark::ClobberMemory();
  }
}

template <typename Plain>
void fromContentFloorDirect(benchmark::State& state, const OXL::ExtensionDataContent& host) {
  for (auto _ : state) {
    const OXL::UTF8String data = host.Data();
    Plain plain;
    floorParse(data.Value(), data.Length(), plain);
    benchmark::DoNotOptimize(&plain);
    benchmark::ClobberMemory();
  }
}

// Records read into fresh records, kBatch at a time (asset, notification).
template <typename Record>
void setContentBatched(benchmark::State& state, const std::string& content) {
  runBatched<std::optional<Record>>(
      state, [&content](std::optional<Record>& slot) { slot->SetContent(content); },
      [](std::optional<Record>& slot) {
        if (slot) releaseRead(*slot);
        slot.emplace();
      });
}

template <typename Plain>
void setContentFloorBatched(benchmark::State& state, const std::string& content) {
  runBatched<Plain>(
      state, [&content](Plain& slot) { floorParse(content.data(), content.size(), slot); },
      [](Plain& slot) { slot = Plain{}; });
}

template <typename Record>
void fromContentBatched(benchmark::State& state, const OXL::ExtensionDataContent& host) {
  runBatched<std::optional<Record>>(
      state, [&host](std::optional<Record>& slot) { slot.emplace(host); },
      [](std::optional<Record>& slot) {
        if (slot) releaseRead(*slot);
        slot.reset();
      });
}

template <typename Plain>
void fromContentFloorBatched(benchmark::State& state, const OXL::ExtensionDataContent& host) {
  runBatched<Plain>(
      state,
      [&host](Plain& slot) {
        const OXL::UTF8String data = host.Data();
        floorParse(data.Value(), data.Length(), slot);
      },
      [](Plain& slot) { slot = Plain{}; });
}

template <typename Fn>
void add(const std::string& name, Fn fn) {
  benchmark::RegisterBenchmark(name.c_str(), fn);
}

// --- Checks ---

template <typename Plain>
bool same(const Plain& a, const Plain& b, const char* what, std::ostringstream& why) {
  if (a == b) return true;
  why << what << ": values differ\n";
  return false;
}

bool sameText(const std::string& a, const std::string& b, const char* what,
              std::ostringstream& why) {
  if (a == b) return true;
  why << what << ":\n  library " << a << "\n  floor   " << b << "\n";
  return false;
}

template <typename Plain>
Plain parsed(const std::string& content) {
  Plain p;
  floorParse(content.data(), content.size(), p);
  return p;
}

}  // namespace

bool checkRecordFloors(std::string& failure) {
  RecordSamples& s = samples();
  std::ostringstream why;
  bool ok = true;

  // Floors build exactly the library's content strings...
  ok &= sameText(s.nodeIdContent, floorContent(s.nodeId), "node-id content", why);
  ok &= sameText(s.sheetMetalContent, floorContent(s.sheetMetal), "sheet-metal content", why);
  ok &= sameText(s.assetContent, floorContent(s.asset), "asset content", why);
  ok &= sameText(s.notificationContent, floorContent(s.notification), "notification content", why);
  // ...read back exactly the values...
  ok &= same(parsed<NodeIdPlain>(s.nodeIdContent), s.nodeId, "node-id floor read", why);
  ok &= same(parsed<SheetMetalPlain>(s.sheetMetalContent), s.sheetMetal, "sheet-metal floor read",
             why);
  ok &= same(parsed<AssetPlain>(s.assetContent), s.asset, "asset floor read", why);
  ok &= same(parsed<NotificationPlain>(s.notificationContent), s.notification,
             "notification floor read", why);
  // ...which are what the library's readers produce, both ways in.
  {
    mx::MdlNodeIdExtensionData a;
    a.SetContent(s.nodeIdContent);
    mx::MdlNodeIdExtensionData b(*s.nodeIdHost);
    ok &= same(toPlain(a), s.nodeId, "node-id SetContent", why);
    ok &= same(toPlain(b), s.nodeId, "node-id from content", why);
  }
  {
    mx::MdlSheetMetalExtensionData a;
    a.SetContent(s.sheetMetalContent);
    mx::MdlSheetMetalExtensionData b(*s.sheetMetalHost);
    ok &= same(toPlain(a), s.sheetMetal, "sheet-metal SetContent", why);
    ok &= same(toPlain(b), s.sheetMetal, "sheet-metal from content", why);
  }
  {
    mx::MdlSelvaneExtensionData a;
    a.SetContent(s.assetContent);
    mx::MdlSelvaneExtensionData b(*s.assetHost);
    ok &= same(toPlain(a, s.asset), s.asset, "asset SetContent", why);
    ok &= same(toPlain(b, s.asset), s.asset, "asset from content", why);
  }
  {
    mx::MdlNfyNotificationExtensionData a;
    a.SetContent(s.notificationContent);
    mx::MdlNfyNotificationExtensionData b(*s.notificationHost);
    ok &= same(toPlain(a), s.notification, "notification SetContent", why);
    ok &= same(toPlain(b), s.notification, "notification from content", why);
    deleteFields(a);
    deleteFields(b);
  }
  // The host values carry the content strings.
  ok &= sameText(s.nodeIdContent, s.nodeIdHost->Data().Value(), "node-id host value", why);
  ok &= sameText(s.notificationContent, s.notificationHost->Data().Value(),
                 "notification host value", why);
  failure = why.str();
  return ok;
}

namespace {

// One record kind's samples, and how its SetContent and FromContent loops run:
// in place for records that read over again, batched into fresh records for
// those whose reads append.
template <typename Record, typename Plain, bool kBatched>
struct KindRow {
  const char* name;
  Record* record;
  const Plain* plain;
  const std::string* content;
  const OXL::ExtensionDataContent* host;
  const OXL::UTF8String* typeId;
};

template <typename Record, typename Plain, bool kBatched>
void registerKind(const KindRow<Record, Plain, kBatched>& k) {
  using Bench = std::function<void(benchmark::State&)>;
  struct Op {
    const char* name;
    Bench library;
    Bench floor;
  };
  const Op ops[] = {
      {"GetContent", [k](benchmark::State& st) { getContent(st, *k.record); },
       [k](benchmark::State& st) { getContentFloor(st, *k.plain); }},
      {"SetContent",
       [k](benchmark::State& st) {
         if constexpr (kBatched) {
           setContentBatched<Record>(st, *k.content);
         } else {
           setContentInPlace(st, Record(), *k.content);
         }
       },
       [k](benchmark::State& st) {
         if constexpr (kBatched) {
           setContentFloorBatched<Plain>(st, *k.content);
         } else {
           setContentFloorInPlace<Plain>(st, *k.content);
         }
       }},
      {"AsExtensionDataContent", [k](benchmark::State& st) { asHost(st, *k.record); },
       [k](benchmark::State& st) { asHostFloor(st, *k.plain, *k.typeId); }},
      {"FromContent",
       [k](benchmark::State& st) {
         if constexpr (kBatched) {
           fromContentBatched<Record>(st, *k.host);
         } else {
           fromContentDirect<Record>(st, *k.host);
         }
       },
       [k](benchmark::State& st) {
         if constexpr (kBatched) {
           fromContentFloorBatched<Plain>(st, *k.host);
         } else {
           fromContentFloorDirect<Plain>(st, *k.host);
         }
       }},
  };
  const std::string prefix = std::string("Record/") + k.name + "/";
  for (const Op& op : ops) {
    add(prefix + op.name, op.library);
    add(prefix + op.name + "Floor", op.floor);
  }
}

}  // namespace

void registerRecordBenchmarks() {
  RecordSamples& s = samples();
  using mx::MdlNfyNotificationExtensionData;
  using mx::MdlNodeIdExtensionData;
  using mx::MdlSelvaneExtensionData;
  using mx::MdlSheetMetalExtensionData;
  registerKind(KindRow<MdlNodeIdExtensionData, NodeIdPlain, false>{
      "NodeId", &s.nodeIdRecord, &s.nodeId, &s.nodeIdContent, &*s.nodeIdHost, &mx::kTypeIdNodeId});
  registerKind(KindRow<MdlSheetMetalExtensionData, SheetMetalPlain, false>{
      "SheetMetal", &s.sheetMetalRecord, &s.sheetMetal, &s.sheetMetalContent, &*s.sheetMetalHost,
      &mx::kTypeIdSheetMetal});
  registerKind(KindRow<MdlSelvaneExtensionData, AssetPlain, true>{
      "Asset", &s.assetRecord, &s.asset, &s.assetContent, &*s.assetHost, &mx::kTypeIdSelvane});
  registerKind(KindRow<MdlNfyNotificationExtensionData, NotificationPlain, true>{
      "Notification", &s.notificationRecord, &s.notification, &s.notificationContent,
      &*s.notificationHost, &mx::kTypeIdNfyNotification});
}

}  // namespace MeridelBench
