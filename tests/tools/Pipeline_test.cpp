// The ordered pipeline: items reach the sink in the order the source made
// them, whatever the number of jobs and however long each item's work takes;
// no more than the bound are alive at once; the first exception of any stage
// stops the run and comes out of runOrdered. Run under ThreadSanitizer in CI.
#include "Pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace mdlcontent {
namespace {

struct Item {
  int value = -1;
  int result = 0;
};

TEST(RunOrdered, KeepsTheOrderAndBoundsTheItemsAlive) {
  for (unsigned jobs : {1u, 2u, 8u}) {
    SCOPED_TRACE(jobs);
    constexpr int kItems = 2000;
    constexpr std::size_t kInFlight = 16;
    int next = 0;
    std::atomic<int> alive{0};
    std::atomic<int> mostAlive{0};
    std::vector<int> written;
    runOrdered<Item>(
        jobs, kInFlight,
        [&](Item& item) {
          if (next == kItems) return false;
          item.value = next++;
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
          written.push_back(item.value);
          --alive;
        });
    ASSERT_EQ(written.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(written[static_cast<std::size_t>(i)], i);
    EXPECT_LE(mostAlive.load(), static_cast<int>(jobs <= 1 ? 1 : kInFlight));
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
