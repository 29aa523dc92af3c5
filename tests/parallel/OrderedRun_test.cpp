// The ordered-parallel engine: items reach the sink on the calling thread in
// the order the source made them, whatever the number of jobs and however long
// each item's work takes; no more than the bound are alive at once; the first
// exception of any stage, poll included, stops the workers and comes out of
// runOrdered; poll runs while the sink waits, and aroundBlocking wraps the
// waits but never write or poll; threads that cannot start leave the result as
// it is. The default job count follows the affinity mask. Run under
// ThreadSanitizer in CI.
#include "meridel/parallel/OrderedRun.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace MeridelParallel {
namespace {

struct Item {
  int value = -1;
  int result = 0;
};

struct Outcome {
  std::vector<int> written;
  int mostAlive = 0;
  int reads = 0;
  bool writtenOffTheCaller = false;
};

// 2000 items through runOrdered, with the order and the results checked.
Outcome runCounted(RunOptions options, int* readsBeforeShortfall = nullptr) {
  constexpr int kItems = 2000;
  Outcome run;
  std::atomic<int> alive{0};
  std::atomic<int> mostAlive{0};
  const std::thread::id caller = std::this_thread::get_id();
  if (options.shortfall) {
    options.shortfall = [&, told = options.shortfall](const Shortfall& s) {
      if (readsBeforeShortfall) *readsBeforeShortfall = run.reads;
      told(s);
    };
  }
  runOrdered<Item>(
      options,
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
        if (std::this_thread::get_id() != caller) run.writtenOffTheCaller = true;
        run.written.push_back(item.value);
        --alive;
      });
  run.mostAlive = mostAlive.load();
  EXPECT_FALSE(run.writtenOffTheCaller) << "the sink runs on the calling thread";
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
  const struct {
    unsigned jobs;
    std::size_t inFlight;
    int mostAlive;
  } cases[] = {{1, 0, 1}, {2, 16, 16}, {8, 16, 16}, {8, 0, 32}, {3, 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.jobs) + " jobs, inFlight " + std::to_string(c.inFlight));
    RunOptions options;
    options.jobs = c.jobs;
    options.inFlight = c.inFlight;
    EXPECT_LE(runCounted(options).mostAlive, c.mostAlive);
  }
}

// Every thread start from `failFrom` on fails, as on a system out of threads.
unsigned failFrom = 0;

void failStartsFrom(unsigned index) {
  if (index >= failFrom) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
}

struct FailingStarts {
  FailingStarts() { hooks::beforeThreadStart = failStartsFrom; }
  ~FailingStarts() { hooks::beforeThreadStart = nullptr; }
};

TEST(RunOrdered, GoesOnWithTheThreadsThatStart) {
  const struct {
    const char* name;
    unsigned failFrom;  // in start order: 0 the reader, then the workers
    unsigned workers;   // that do the work; 0: the calling thread alone
    int mostAlive;      // the bound, scaled down with the workers
  } cases[] = {
      {"the reader fails", 0, 0, 1},
      {"the first worker fails", 1, 0, 1},
      {"the fourth worker fails", 4, 3, 6},
      {"the last worker fails", 8, 7, 14},
      {"all start", 100, 8, 16},
  };
  FailingStarts hooked;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    failFrom = c.failFrom;
    std::vector<Shortfall> said;
    int readsBefore = -1;
    RunOptions options;
    options.jobs = 8;
    options.inFlight = 16;
    options.shortfall = [&](const Shortfall& s) { said.push_back(s); };
    const Outcome run = runCounted(options, &readsBefore);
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

// What the shortfall note throws stops the run before any read, on workers
// or on the calling thread.
TEST(RunOrdered, AShortfallThatThrowsStopsTheRun) {
  FailingStarts hooked;
  for (unsigned from : {0u, 1u, 3u}) {
    SCOPED_TRACE(from);
    failFrom = from;
    int reads = 0;
    RunOptions options;
    options.jobs = 4;
    options.shortfall = [](const Shortfall&) { throw std::runtime_error("refused"); };
    EXPECT_THROW(runOrdered<Item>(
                     options,
                     [&](Item&) {
                       ++reads;
                       return true;
                     },
                     [](Item&) {}, [](Item&) {}),
                 std::runtime_error);
    EXPECT_EQ(reads, 0);
  }
}

TEST(RunOrdered, AnEmptySourceWritesNothing) {
  for (unsigned jobs : {1u, 4u}) {
    int writes = 0;
    RunOptions options;
    options.jobs = jobs;
    runOrdered<Item>(
        options, [](Item&) { return false; }, [](Item&) {}, [&](Item&) { ++writes; });
    EXPECT_EQ(writes, 0);
  }
}

TEST(RunOrdered, TheFirstExceptionOfAnyStageComesOut) {
  const char* stages[] = {"read", "work", "write", "poll"};
  for (unsigned jobs : {1u, 8u}) {
    for (const char* stage : stages) {
      SCOPED_TRACE(std::string(stage) + " with " + std::to_string(jobs) + " jobs");
      int next = 0;
      std::atomic<int> lastWritten{-1};
      const auto maybeThrow = [&](const char* here, int value) {
        if (std::string(here) == stage && value == 500) throw std::runtime_error(stage);
      };
      RunOptions options;
      options.jobs = jobs;
      options.inFlight = 32;
      options.poll = [&] { maybeThrow("poll", lastWritten.load()); };
      try {
        runOrdered<Item>(
            options,
            [&](Item& item) {
              item.value = next;
              maybeThrow("read", item.value);
              return next++ < 100000;
            },
            [&](Item& item) { maybeThrow("work", item.value); },
            [&](Item& item) {
              maybeThrow("write", item.value);
              lastWritten = item.value;
            });
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), stage);
      }
      EXPECT_LE(lastWritten.load(), 500);
      EXPECT_LT(next, 100000) << "the source kept going after the failure";
    }
  }
}

// A sink that waits for slow work polls meanwhile, every interval, outside
// aroundBlocking; a poll that throws stops the workers within the item in
// hand, which sees stop.requested(), and comes out of runOrdered once they are
// joined.
TEST(RunOrdered, PollsWhileItWaitsAndAPollThatThrowsStopsTheWorkers) {
  std::atomic<bool> inBlocking{false};
  std::atomic<int> blockingStretches{0};
  std::atomic<int> polls{0};
  std::atomic<int> running{0};
  std::atomic<int> stoppedEarly{0};
  bool pollInBlocking = false;
  bool writeInBlocking = false;
  int writes = 0;
  int next = 0;
  RunOptions options;
  options.jobs = 4;
  options.pollInterval = std::chrono::milliseconds(1);
  options.aroundBlocking = [&](const std::function<void()>& stretch) {
    inBlocking = true;
    ++blockingStretches;
    stretch();
    inBlocking = false;
  };
  options.poll = [&] {
    if (inBlocking) pollInBlocking = true;
    if (++polls == 20) throw std::runtime_error("interrupted");
  };
  EXPECT_THROW(runOrdered<Item>(
                   options,
                   [&](Item& item) {
                     item.value = next++;
                     return true;
                   },
                   [&](Item& item, const StopToken& stop) {
                     // Item 0 is quick; the others run until the run stops.
                     ++running;
                     while (item.value != 0 && !stop.requested()) {
                       std::this_thread::sleep_for(std::chrono::microseconds(100));
                     }
                     if (item.value != 0) ++stoppedEarly;
                     --running;
                   },
                   [&](Item&) {
                     if (inBlocking) writeInBlocking = true;
                     ++writes;
                   }),
               std::runtime_error);
  EXPECT_EQ(writes, 1);
  EXPECT_GE(polls.load(), 20);
  EXPECT_GT(blockingStretches.load(), 0);
  EXPECT_FALSE(pollInBlocking);
  EXPECT_FALSE(writeInBlocking);
  EXPECT_EQ(running.load(), 0) << "every worker is joined";
  EXPECT_GT(stoppedEarly.load(), 0);
}

// On the calling thread (one job), read and work run inside aroundBlocking,
// write and poll outside it.
TEST(RunOrdered, OneJobReadsAndWorksInsideAroundBlocking) {
  bool inBlocking = false;
  std::vector<std::string> seen;
  int next = 0;
  RunOptions options;
  options.aroundBlocking = [&](const std::function<void()>& stretch) {
    inBlocking = true;
    stretch();
    inBlocking = false;
  };
  options.poll = [&] { seen.push_back(inBlocking ? "poll inside" : "poll"); };
  const std::thread::id caller = std::this_thread::get_id();
  runOrdered<Item>(
      options,
      [&](Item& item) {
        seen.push_back(inBlocking ? "read inside" : "read");
        item.value = next;
        return next++ < 2;
      },
      [&](Item&) {
        seen.push_back(inBlocking ? "work inside" : "work");
        EXPECT_EQ(std::this_thread::get_id(), caller);
      },
      [&](Item&) { seen.push_back(inBlocking ? "write inside" : "write"); });
  const std::vector<std::string> expected = {
      "read inside", "work inside", "write", "poll",        "read inside",
      "work inside", "write",       "poll",  "read inside",
  };
  EXPECT_EQ(seen, expected);
}

#if defined(__linux__)
// The CPUs the calling thread may run on, in order.
std::vector<int> allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// defaultJobs on a thread whose affinity mask holds the first `count` of
// `cpus`, as `taskset` gives a whole process.
unsigned defaultJobsOn(const std::vector<int>& cpus, std::size_t count) {
  unsigned jobs = 0;
  std::thread masked([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
      ADD_FAILURE() << "sched_setaffinity failed";
      return;
    }
    jobs = defaultJobs();
  });
  masked.join();
  return jobs;
}

TEST(DefaultJobs, CountsTheCpusOfTheAffinityMask) {
  const std::vector<int> cpus = allowedCpus();
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(defaultJobs(), cpus.size());
  for (std::size_t count : {std::size_t{1}, std::size_t{2}, cpus.size() - 1}) {
    if (count < 1 || count > cpus.size()) continue;
    SCOPED_TRACE(std::to_string(count) + " of " + std::to_string(cpus.size()) + " CPUs");
    EXPECT_EQ(defaultJobsOn(cpus, count), count);
  }
}
#else
TEST(DefaultJobs, IsAtLeastOne) { EXPECT_GE(defaultJobs(), 1u); }
#endif

}  // namespace
}  // namespace MeridelParallel
