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

void registerRecordBenchmarks() {
  RecordSamples& s = samples();
  using mx::MdlNfyNotificationExtensionData;
  using mx::MdlNodeIdExtensionData;
  using mx::MdlSelvaneExtensionData;
  using mx::MdlSheetMetalExtensionData;

  add("Record/NodeId/GetContent", [&s](benchmark::State& st) { getContent(st, s.nodeIdRecord); });
  add("Record/NodeId/GetContentFloor",
      [&s](benchmark::State& st) { getContentFloor(st, s.nodeId); });
  add("Record/NodeId/SetContent", [&s](benchmark::State& st) {
    setContentInPlace(st, MdlNodeIdExtensionData(), s.nodeIdContent);
  });
  add("Record/NodeId/SetContentFloor",
      [&s](benchmark::State& st) { setContentFloorInPlace<NodeIdPlain>(st, s.nodeIdContent); });
  add("Record/NodeId/AsExtensionDataContent",
      [&s](benchmark::State& st) { asHost(st, s.nodeIdRecord); });
  add("Record/NodeId/AsExtensionDataContentFloor",
      [&s](benchmark::State& st) { asHostFloor(st, s.nodeId, mx::kTypeIdNodeId); });
  add("Record/NodeId/FromContent",
      [&s](benchmark::State& st) { fromContentDirect<MdlNodeIdExtensionData>(st, *s.nodeIdHost); });
  add("Record/NodeId/FromContentFloor",
      [&s](benchmark::State& st) { fromContentFloorDirect<NodeIdPlain>(st, *s.nodeIdHost); });

  add("Record/SheetMetal/GetContent",
      [&s](benchmark::State& st) { getContent(st, s.sheetMetalRecord); });
  add("Record/SheetMetal/GetContentFloor",
      [&s](benchmark::State& st) { getContentFloor(st, s.sheetMetal); });
  add("Record/SheetMetal/SetContent", [&s](benchmark::State& st) {
    setContentInPlace(st, MdlSheetMetalExtensionData(), s.sheetMetalContent);
  });
  add("Record/SheetMetal/SetContentFloor", [&s](benchmark::State& st) {
    setContentFloorInPlace<SheetMetalPlain>(st, s.sheetMetalContent);
  });
  add("Record/SheetMetal/AsExtensionDataContent",
      [&s](benchmark::State& st) { asHost(st, s.sheetMetalRecord); });
  add("Record/SheetMetal/AsExtensionDataContentFloor",
      [&s](benchmark::State& st) { asHostFloor(st, s.sheetMetal, mx::kTypeIdSheetMetal); });
  add("Record/SheetMetal/FromContent", [&s](benchmark::State& st) {
    fromContentDirect<MdlSheetMetalExtensionData>(st, *s.sheetMetalHost);
  });
  add("Record/SheetMetal/FromContentFloor", [&s](benchmark::State& st) {
    fromContentFloorDirect<SheetMetalPlain>(st, *s.sheetMetalHost);
  });

  add("Record/Asset/GetContent", [&s](benchmark::State& st) { getContent(st, s.assetRecord); });
  add("Record/Asset/GetContentFloor", [&s](benchmark::State& st) { getContentFloor(st, s.asset); });
  add("Record/Asset/SetContent", [&s](benchmark::State& st) {
    setContentBatched<MdlSelvaneExtensionData>(st, s.assetContent);
  });
  add("Record/Asset/SetContentFloor",
      [&s](benchmark::State& st) { setContentFloorBatched<AssetPlain>(st, s.assetContent); });
  add("Record/Asset/AsExtensionDataContent",
      [&s](benchmark::State& st) { asHost(st, s.assetRecord); });
  add("Record/Asset/AsExtensionDataContentFloor",
      [&s](benchmark::State& st) { asHostFloor(st, s.asset, mx::kTypeIdSelvane); });
  add("Record/Asset/FromContent", [&s](benchmark::State& st) {
    fromContentBatched<MdlSelvaneExtensionData>(st, *s.assetHost);
  });
  add("Record/Asset/FromContentFloor",
      [&s](benchmark::State& st) { fromContentFloorBatched<AssetPlain>(st, *s.assetHost); });

  add("Record/Notification/GetContent",
      [&s](benchmark::State& st) { getContent(st, s.notificationRecord); });
  add("Record/Notification/GetContentFloor",
      [&s](benchmark::State& st) { getContentFloor(st, s.notification); });
  add("Record/Notification/SetContent", [&s](benchmark::State& st) {
    setContentBatched<MdlNfyNotificationExtensionData>(st, s.notificationContent);
  });
  add("Record/Notification/SetContentFloor", [&s](benchmark::State& st) {
    setContentFloorBatched<NotificationPlain>(st, s.notificationContent);
  });
  add("Record/Notification/AsExtensionDataContent",
      [&s](benchmark::State& st) { asHost(st, s.notificationRecord); });
  add("Record/Notification/AsExtensionDataContentFloor",
      [&s](benchmark::State& st) { asHostFloor(st, s.notification, mx::kTypeIdNfyNotification); });
  add("Record/Notification/FromContent", [&s](benchmark::State& st) {
    fromContentBatched<MdlNfyNotificationExtensionData>(st, *s.notificationHost);
  });
  add("Record/Notification/FromContentFloor", [&s](benchmark::State& st) {
    fromContentFloorBatched<NotificationPlain>(st, *s.notificationHost);
  });
}

}  // namespace MeridelBench
