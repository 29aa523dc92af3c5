// The ordered pipeline: items reach the sink in the order the source made
// them, whatever the number of jobs and however long each item's work takes;
// no more than the bound are alive at once; the first exception of any stage
// stops the run and comes out of runOrdered; threads that cannot start leave
// the result as it is. Run under ThreadSanitizer in CI.
#include "Pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace mdlcontent {
namespace {

struct Item {
  int value = -1;
  int result = 0;
};

struct Outcome {
  std::vector<int> written;
  int mostAlive = 0;
  int reads = 0;
};

// 2000 items through runOrdered, with the order and the results checked.
Outcome runCounted(unsigned jobs, std::size_t inFlight,
                   const std::function<void(const ThreadShortfall&)>& shortfall = nullptr,
                   int* readsBeforeShortfall = nullptr) {
  constexpr int kItems = 2000;
  Outcome run;
  std::atomic<int> alive{0};
  std::atomic<int> mostAlive{0};
  const std::function<void(const ThreadShortfall&)> noted = [&](const ThreadShortfall& s) {
    if (readsBeforeShortfall) *readsBeforeShortfall = run.reads;
    shortfall(s);
  };
  runOrdered<Item>(
      jobs, inFlight,
      [&](Item& item) {
        if (run.reads == kItems) return false;
        item.value = run.reads++;
        const int now = ++alive;
        int seen = mostAlive.load();
        while (now > seen && !mostAlive.compare_exchange_weak(seen, now)) {
        }
        return true;
      },
      [](Item& item) {
        // Uneven work, so that later items often finish first.
        if (item.value % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        item.result = item.value * 3;
      },
      [&](Item& item) {
        EXPECT_EQ(item.result, item.value * 3);
        run.written.push_back(item.value);
        --alive;
      },
      shortfall ? noted : nullptr);
  run.mostAlive = mostAlive.load();
  EXPECT_EQ(run.written.size(), static_cast<std::size_t>(kItems));
  for (int i = 0; i < kItems && i < static_cast<int>(run.written.size()); ++i) {
    if (run.written[static_cast<std::size_t>(i)] != i) {
      ADD_FAILURE() << "item " << run.written[static_cast<std::size_t>(i)] << " written at " << i;
      break;
    }
  }
  return run;
}

TEST(RunOrdered, KeepsTheOrderAndBoundsTheItemsAlive) {
  for (unsigned jobs : {1u, 2u, 8u}) {
    SCOPED_TRACE(jobs);
    constexpr std::size_t kInFlight = 16;
    const Outcome run = runCounted(jobs, kInFlight);
    EXPECT_LE(run.mostAlive, static_cast<int>(jobs <= 1 ? 1 : kInFlight));
  }
}

// Every thread start from `failFrom` on fails, as on a system out of threads.
unsigned failFrom = 0;

void failStartsFrom(unsigned index) {
  if (index >= failFrom) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
}

TEST(RunOrdered, GoesOnWithTheThreadsThatStart) {
  const struct {
    const char* name;
    unsigned failFrom;  // in start order: 0 the writer, then the workers
    unsigned workers;   // that do the work; 0: the calling thread alone
    int mostAlive;      // the bound, scaled down with the workers
  } cases[] = {
      {"the writer fails", 0, 0, 1},
      {"the first worker fails", 1, 0, 1},
      {"the fourth worker fails", 4, 3, 6},
      {"the last worker fails", 8, 7, 14},
      {"all start", 100, 8, 16},
  };
  struct Hooked {
    Hooked() { pipelinehooks::beforeThreadStart = failStartsFrom; }
    ~Hooked() { pipelinehooks::beforeThreadStart = nullptr; }
  } hooked;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    failFrom = c.failFrom;
    std::vector<ThreadShortfall> said;
    int readsBefore = -1;
    const Outcome run = runCounted(
        8, 16, [&](const ThreadShortfall& s) { said.push_back(s); }, &readsBefore);
    EXPECT_LE(run.mostAlive, c.mostAlive);
    if (c.workers == 8) {
      EXPECT_TRUE(said.empty());
      continue;
    }
    ASSERT_EQ(said.size(), 1u) << "said once";
    EXPECT_EQ(said[0].asked, 8u);
    EXPECT_EQ(said[0].workers, c.workers);
    EXPECT_NE(said[0].reason, "");
    EXPECT_EQ(readsBefore, 0) << "said before the first read";
  }
}

TEST(RunOrdered, AnEmptySourceWritesNothing) {
  for (unsigned jobs : {1u, 4u}) {
    int writes = 0;
    runOrdered<Item>(
        jobs, 8, [](Item&) { return false; }, [](Item&) {}, [&](Item&) { ++writes; });
    EXPECT_EQ(writes, 0);
  }
}

TEST(RunOrdered, TheFirstExceptionOfAnyStageComesOut) {
  const char* stages[] = {"read", "work", "write"};
  for (unsigned jobs : {1u, 8u}) {
    for (const char* stage : stages) {
      SCOPED_TRACE(std::string(stage) + " with " + std::to_string(jobs) + " jobs");
      int next = 0;
      std::atomic<int> lastWritten{-1};
      const auto maybeThrow = [&](const char* here, const Item& item) {
        if (std::string(here) == stage && item.value == 500) throw std::runtime_error(stage);
      };
      try {
        runOrdered<Item>(
            jobs, 32,
            [&](Item& item) {
              item.value = next;
              maybeThrow("read", item);
              return next++ < 100000;
            },
            [&](Item& item) { maybeThrow("work", item); },
            [&](Item& item) {
              maybeThrow("write", item);
              lastWritten = item.value;
            });
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), stage);
      }
      EXPECT_LT(lastWritten.load(), 500);
      EXPECT_LT(next, 100000) << "the source kept going after the failure";
    }
  }
}

}  // namespace
}  // namespace mdlcontent
