// Records of every kind used from eight threads at once, starting together so
// that the first use of each class's header name and of the type identifiers
// happens under contention. Meant to run under ThreadSanitizer too (preset
// tsan); the checks here catch wrong results, TSan catches the races.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "meridel/MeridelExtensionData.h"
#include "tests/support/ContentBytes.h"
#include "tests/support/RecordKinds.h"

namespace meridel_reliability {

using namespace MeridelExtensionData;
using MeridelTest::Bytes;
using MeridelTest::deleteReadFields;
using MeridelTest::headerNameOf;
using MeridelTest::Kind;
using MeridelTest::typeIdOf;

// Classes derived outside the library, one set per index, so that each is
// first named while all threads ask for it.
template <int N>
class LateNodeId : public MdlNodeIdExtensionData {};
template <int N>
class LateSheetMetal : public MdlSheetMetalExtensionData {
 public:
  // The base takes a bool, while nameLateClasses needs to create the class without arguments. Even
  // indices pass true and odd ones false, so both settings occur.
  LateSheetMetal() : MdlSheetMetalExtensionData(N % 2 == 0) {}
};
template <int N>
class LateSelvane : public MdlSelvaneExtensionData {};
template <int N>
class LateNotification : public MdlNfyNotificationExtensionData {};

namespace {

// StartLine waits for exactly this many arrivals, so the test must start this many threads; with
// fewer, the wait would never end.
constexpr int kThreads = 8;
constexpr int kRounds = 40;

// Collects failures from the worker threads; reported on the main thread.
class Failures {
 public:
  // Passing checks return before the lock, so the mutex adds no ordering between threads that
  // could hide a race. Only the first 20 messages are kept, but every failure is counted.
  void check(bool ok, const std::string& what) {
    if (ok) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (messages_.size() < 20) messages_.push_back(what);
    ++count_;
  }
  // Read without the lock, as is messages(), so both may be called only after the worker threads
  // have been joined.
  int count() const { return count_; }
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::mutex mutex_;
  std::vector<std::string> messages_;
  int count_ = 0;
};

// Starts all threads' work at the same moment.
class StartLine {
 public:
  // Each thread counts itself in and then spins until all have arrived. The counter is never
  // reset, so a StartLine works for one start only.
  void arriveAndWait() {
    waiting_.fetch_add(1);
    while (waiting_.load() < kThreads) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_{0};
};

std::string headerNameIn(const std::string& content) {
  const Bytes b = MeridelTest::decodeContent(content);
  const std::uint32_t n = MeridelTest::u32At(b, 0);
  // Has to come before the string is built, since iterators beyond the end of the vector would be
  // undefined behaviour.
  if (b.size() < 4 + static_cast<std::size_t>(n)) return "<short content>";
  return std::string(b.begin() + 4, b.begin() + 4 + n);
}

// Fills the GUID with four consecutive words, 42 giving 42, 43, 44 and 45, so different seeds give
// different GUIDs and a value from another thread would show up.
QelGUID guidOf(std::uint32_t seed) {
  const unsigned long words[4] = {seed, seed + 1, seed + 2, seed + 3};
  QelGUID g(QelGUID::kCreateNil);
  g.SetGUID(words);
  return g;
}

template <typename Record>
void checkRoundTrip(Failures& f, Record& record, const char* what) {
  // The written text stands for the whole record: the copy starts from defaults, reads it and must
  // write the same text again. Notification records don't go through here, because the fields
  // their copy reads must be deleted afterwards.
  const std::string text = record.GetContent();
  Record copy;
  copy.SetContent(text);
  f.check(copy.GetContent() == text, std::string(what) + ": content changed on the way back");
}

// First use of the derived classes' header names, all threads at once.
template <int... N>
void nameLateClasses(Failures& f, std::integer_sequence<int, N...>) {
  // Compares the name in the written header with the qualified class name including its index,
  // such as meridel_reliability::LateSelvane<3>. The folds below call it once per index, in
  // ascending order.
  auto one = [&f](const std::string& expected, const std::string& content) {
    f.check(headerNameIn(content) == expected,
            "header name " + headerNameIn(content) + ", expected " + expected);
  };
  (one("meridel_reliability::LateNodeId<" + std::to_string(N) + ">", LateNodeId<N>().GetContent()),
   ...);
  (one("meridel_reliability::LateSheetMetal<" + std::to_string(N) + ">",
       LateSheetMetal<N>().GetContent()),
   ...);
  (one("meridel_reliability::LateSelvane<" + std::to_string(N) + ">",
       LateSelvane<N>().GetContent()),
   ...);
  (one("meridel_reliability::LateNotification<" + std::to_string(N) + ">",
       LateNotification<N>().GetContent()),
   ...);
}

void work(int thread, Failures& f, StartLine& start, const MdlSelvaneExtensionData& shared,
          const std::string& sharedText) {
  // Must stay the first statement: any record used before it would move a first use out of the
  // contended moment.
  start.arriveAndWait();
  // The library's own classes and type identifiers, first used here too.
  {
    MdlSheetMetalExtensionData r(true);
    f.check(headerNameIn(r.GetContent()) == headerNameOf(Kind::kSheetMetal),
            "sheet-metal header name");
    f.check(std::string(r.AsExtensionDataContent().TypeId().Value()) == typeIdOf(Kind::kSheetMetal),
            "sheet-metal type id");
    MdlNodeIdExtensionData n;
    f.check(std::string(n.AsExtensionDataContent().TypeId().Value()) == typeIdOf(Kind::kNodeId),
            "node-id type id");
    MdlSelvaneExtensionData s;
    f.check(std::string(s.AsExtensionDataContent().TypeId().Value()) == typeIdOf(Kind::kSelvane),
            "asset type id");
    MdlNfyNotificationExtensionData nfy;
    f.check(
        std::string(nfy.AsExtensionDataContent().TypeId().Value()) == typeIdOf(Kind::kNotification),
        "notification type id");
  }
  nameLateClasses(f, std::make_integer_sequence<int, 6>());

  for (int round = 0; round < kRounds; ++round) {
    // Unique for each thread and round as long as kRounds stays below 1000: thread 3 in round 5
    // gets 3005. Data leaking between threads therefore changes a checked value.
    const auto seed = static_cast<std::uint32_t>(thread * 1000 + round);

    MdlNodeIdExtensionData node;
    node.SetNodeId(seed);
    node.SetParticipantId(seed * 7);
    node.SetParticipantGUID(guidOf(seed));
    checkRoundTrip(f, node, "node id");
    // Takes the other way in, from the host content object and not from the text.
    MdlNodeIdExtensionData fromHost(node.AsExtensionDataContent());
    f.check(fromHost.GetNodeId() == seed && fromHost.GetParticipantGUID() == guidOf(seed),
            "node id from host content");

    MdlSheetMetalExtensionData sheet(round % 2 == 0);
    checkRoundTrip(f, sheet, "sheet metal");

    MdlSelvaneExtensionData assets;
    // The blob grows with the round, from empty in round 0 to 39 bytes in the last.
    assets.AddSelvaneBlob(std::vector<unsigned char>(static_cast<std::size_t>(round), 0x5A));
    const std::string key = "key" + std::to_string(seed);
    assets.AddSelvaneAsset(key.c_str(), L"first", L"second", guidOf(seed), L"third");
    checkRoundTrip(f, assets, "assets");

    MdlNfyNotificationExtensionData nfy;
    // The record does not free the fields added to it, so these two stay alive until
    // deleteReadFields(nfy) at the end of the round.
    auto* comment = new NfyxNotificationField(NfyxFieldInfo::Get(kNfyxFieldComment));
    comment->String(QelWString(L"comment"));
    auto* revision = new NfyxNotificationField(NfyxFieldInfo::Get(kNfyxFieldRevision));
    revision->Integer(static_cast<std::int32_t>(seed));
    nfy.AddNotificationField(comment);
    nfy.AddDVNotificationField(revision);
    nfy.SetActiveDVName(QelWString(L"dv"));
    {
      const std::string text = nfy.GetContent();
      MdlNfyNotificationExtensionData copy;
      copy.SetContent(text);
      f.check(copy.GetContent() == text, "notification: content changed on the way back");
      // The size test comes first so that element 0 is not touched when the list is empty.
      f.check(copy.GetDVNotificationFields().size() == 1 &&
                  copy.GetDVNotificationFields()[0]->Integer() == static_cast<std::int32_t>(seed),
              "notification: DV field");
      // The copy made its own fields while reading, so they are deleted separately from those of
      // nfy, and before the copy goes out of scope.
      deleteReadFields(copy);
    }
    deleteReadFields(nfy);

    // One record read by every thread at once: GetContent does not change it.
    f.check(shared.GetContent() == sharedText, "shared record content");

    // Rounds 0, 8, 16, 24 and 32 ask for the names again, when they have already been used once.
    if (round % 8 == 0) nameLateClasses(f, std::make_integer_sequence<int, 6>());
  }
}

TEST(Serialization, EveryKindOnEightThreadsAtOnce) {
  MdlSelvaneExtensionData shared;
  shared.AddSelvaneBlob({1, 2, 3});
  shared.AddSelvaneAsset("shared", L"a", L"b", guidOf(42), L"c");
  // Taken before any thread starts, and the record is not changed afterwards, so each thread can
  // compare against it without a lock.
  const std::string sharedText = shared.GetContent();

  Failures failures;
  StartLine start;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // std::thread copies its arguments unless they are wrapped, and all threads must share one
    // Failures, one StartLine and one record. These are locals of the test, which the joins below
    // keep alive long enough.
    threads.emplace_back(work, t, std::ref(failures), std::ref(start), std::cref(shared),
                         std::cref(sharedText));
  }
  // Joining also makes the workers' writes visible here, so the failures can be read without the
  // mutex.
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(failures.count(), 0);
  for (const std::string& m : failures.messages()) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace meridel_reliability
