// The front-ends' ordered-parallel engine (mdl-content --lines, the Python
// package's decode_many, encode_many and check_many): a serial source, a stage
// that runs on up to `jobs` worker threads at once, and a serial sink on the
// calling thread that sees the items in the order the source made them. Not
// part of the extension-data library, which starts no threads.
//
//   read(item)         fills `item` (default-constructed, or assigned Item()),
//                      or returns false at the end. One call at a time, in
//                      order, on a reader thread of the run's own (on the
//                      calling thread when no thread runs), ahead of the
//                      workers.
//   work(item)         on any worker, for different items at once; or
//   work(item, stop)   with a `const StopToken&`: a long item may look at
//                      stop.requested() and return early, and is then never
//                      written.
//   write(item)        on the calling thread, one item at a time, in the order
//                      read made them.
//
// RunOptions:
//   jobs            worker threads to start, besides the reader. With jobs <= 1
//                   (or when the reader or every worker fails to start)
//                   everything runs on the calling thread, one item at a time:
//                   read, work, write, poll.
//   inFlight        items read and not yet written, at most (0: four a worker
//                   that runs), so that memory stays bounded whatever the
//                   length of the input.
//   poll            on the calling thread after each write and, while it waits
//                   for the next item, at least every pollInterval: where a
//                   caller looks for cancellation (Python runs its signal
//                   handlers) and throws to stop the run.
//   aroundBlocking  runs each stretch in which the calling thread waits or
//                   works rather than writes or polls (waiting for the next
//                   item, joining the threads, and read and work when they run
//                   on the calling thread) as aroundBlocking(stretch); it must
//                   call stretch once. Python releases the GIL around it.
//   shortfall       told once, on the calling thread, before the first read,
//                   when fewer workers started than jobs asked for.
//
// Errors: the first exception of read, work, write, poll or shortfall stops
// the run. The workers end after the item in hand (stop.requested() turns
// true), items not yet written are dropped, and the exception is rethrown from
// runOrdered once every thread has been joined. Nothing here ends the process.
//
// Threads that cannot start (the system is out of threads, pids or address
// space) never end the run. The reader starts first, then the workers one by
// one until one fails; the run goes on with the workers that did start,
// inFlight scaled down with them (an explicit inFlight in proportion, at least
// one item a worker). When the reader or every worker fails to start, a
// started thread is ended and everything runs on the calling thread.
//
// Plain std::thread, std::mutex and std::condition_variable, so that
// ThreadSanitizer sees every synchronisation and every build, cross builds
// included, runs the same code. A run keeps no state after it returns and
// starts no thread but its reader and workers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace MeridelParallel {

// The number of CPUs the calling thread may run on, which is the process's
// under `taskset` or a container's cpuset: its affinity mask
// (sched_getaffinity on Linux, GetProcessAffinityMask on Windows), else
// std::thread::hardware_concurrency; at least 1. The default job count of
// every front-end.
unsigned defaultJobs();

// Fewer workers started than a run asked for.
struct Shortfall {
  unsigned asked = 0;    // worker threads asked for
  unsigned workers = 0;  // worker threads at work; 0: all on the calling thread
  std::string reason;    // why a thread did not start, as the system says it
};

struct RunOptions {
  unsigned jobs = 1;
  std::size_t inFlight = 0;
  std::chrono::milliseconds pollInterval{50};
  std::function<void()> poll;
  std::function<void(const std::function<void()>&)> aroundBlocking;
  std::function<void(const Shortfall&)> shortfall;
};

namespace detail {
template <class Item>
class OrderedRunState;
}  // namespace detail

// Whether the run is stopping, for work that wants to end a long item early.
class StopToken {
 public:
  bool requested() const noexcept { return stop_.load(std::memory_order_relaxed); }

 private:
  template <class Item>
  friend class detail::OrderedRunState;
  std::atomic<bool> stop_{false};
};

namespace hooks {
// For tests: called before each thread start with its place in the order of
// starts (0 the reader, then the workers from 1). What it throws makes that
// start fail, as std::thread's std::system_error does.
inline void (*beforeThreadStart)(unsigned index) = nullptr;
}  // namespace hooks

namespace detail {
// Starts a thread running `body`; false, with the system's reason, when it
// cannot. `threads` is left as it was on failure.
bool startThread(std::vector<std::thread>& threads, unsigned index,
                 const std::function<void()>& body, std::string& reason);

// The shared state of one run on workers; runOrdered's implementation.
template <class Item>
class OrderedRunState {
 public:
  explicit OrderedRunState(const RunOptions& options) : options_(options) {}

  const StopToken& stop() const { return stop_; }

  template <class Stretch>
  void blocking(Stretch&& stretch) const {
    if (options_.aroundBlocking) {
      options_.aroundBlocking(std::function<void()>(std::ref(stretch)));
    } else {
      stretch();
    }
  }

  void poll() const {
    if (options_.poll) options_.poll();
  }

  // Records the first failure and stops everyone.
  void fail(std::exception_ptr e) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = e;
      stop_.stop_.store(true, std::memory_order_relaxed);
    }
    roomCv_.notify_all();
    workCv_.notify_all();
    doneCv_.notify_all();
  }

  // Ends a reader that has not been let go, for a run on the calling thread.
  void dismissReader() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    roomCv_.notify_all();
  }

  // Lets the reader read, at most `inFlight` items alive at once.
  void go(std::size_t inFlight) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      inFlight_ = inFlight;
      go_ = true;
    }
    roomCv_.notify_all();
  }

  // The reader: reads the next item whenever there is room, until the source
  // ends or the run stops.
  template <class Read>
  void readerLoop(Read& read) {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        roomCv_.wait(lock, [&] { return stopping() || ended_ || (go_ && alive_ < inFlight_); });
        if (stopping() || ended_) return;
        ++alive_;
      }
      std::unique_ptr<Item> item;
      bool more = false;
      try {
        item = std::make_unique<Item>();
        more = read(*item);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (more) {
          todo_.emplace_back(produced_++, std::move(item));
        } else {
          ended_ = true;
          --alive_;
        }
      }
      if (!more) {
        workCv_.notify_all();
        doneCv_.notify_all();
        return;
      }
      workCv_.notify_one();
    }
  }

  // A worker: works on the items the reader made and hands them to the sink,
  // until the source ends or the run stops.
  template <class Work>
  void workerLoop(Work& work) {
    for (;;) {
      std::pair<std::uint64_t, std::unique_ptr<Item>> next;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workCv_.wait(lock, [&] { return stopping() || !todo_.empty() || ended_; });
        if (stopping() || todo_.empty()) return;
        next = std::move(todo_.front());
        todo_.pop_front();
      }
      try {
        work(*next.second, stop_);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      if (stop_.requested()) return;  // the item may be unfinished
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.emplace(next.first, std::move(next.second));
      }
      doneCv_.notify_one();
    }
  }

  // The sink, on the calling thread: writes the items in order until the
  // source ends or the run stops. What write or poll throws stops the run.
  template <class Write>
  void sinkLoop(Write& write) {
    try {
      for (std::uint64_t next = 0;; ++next) {
        std::unique_ptr<Item> item;
        Next state = Next::kWait;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          state = take(next, item);
        }
        while (state == Next::kWait) {
          blocking([&] {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto ready = [&] { return (state = take(next, item)) != Next::kWait; };
            if (options_.poll) {
              doneCv_.wait_for(lock, options_.pollInterval, ready);
            } else {
              doneCv_.wait(lock, ready);
            }
          });
          if (state == Next::kWait) poll();
        }
        if (state != Next::kItem) return;
        write(*item);
        item.reset();  // freed before its room is given back
        {
          std::lock_guard<std::mutex> lock(mutex_);
          --alive_;
        }
        roomCv_.notify_one();
        poll();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  }

  void rethrowFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  enum class Next { kItem, kEnd, kStopped, kWait };

  bool stopping() const { return stop_.requested(); }

  // Needs mutex_.
  Next take(std::uint64_t next, std::unique_ptr<Item>& item) {
    if (stopping()) return Next::kStopped;
    const auto found = done_.find(next);
    if (found != done_.end()) {
      item = std::move(found->second);
      done_.erase(found);
      return Next::kItem;
    }
    if (ended_ && next == produced_) return Next::kEnd;
    return Next::kWait;
  }

  const RunOptions& options_;
  StopToken stop_;
  std::mutex mutex_;
  std::condition_variable roomCv_;  // room to read, or stop
  std::condition_variable workCv_;  // an item to work on, the end, or stop
  std::condition_variable doneCv_;  // an item done, the end, or stop
  std::deque<std::pair<std::uint64_t, std::unique_ptr<Item>>> todo_;
  std::map<std::uint64_t, std::unique_ptr<Item>> done_;
  std::size_t inFlight_ = 0;
  std::size_t alive_ = 0;       // items being read or read and not yet written
  std::uint64_t produced_ = 0;  // items read
  bool go_ = false;             // the starts are over and any shortfall told
  bool ended_ = false;          // read returned false
  std::exception_ptr failure_;
};

}  // namespace detail

template <class Item, class Read, class Work, class Write>
void runOrdered(const RunOptions& options, Read&& read, Work&& work, Write&& write) {
  detail::OrderedRunState<Item> state(options);
  const auto workOn = [&](Item& item, const StopToken& stop) {
    if constexpr (std::is_invocable_v<Work&, Item&, const StopToken&>) {
      work(item, stop);
    } else {
      (void)stop;
      work(item);
    }
  };
  // One item, reset after each write, so that buffers that survive assignment
  // (a string's) are not grown afresh for every item.
  const auto runSerial = [&] {
    Item item;
    for (;;) {
      bool more = false;
      state.blocking([&] {
        more = read(item);
        if (more) workOn(item, state.stop());
      });
      if (!more) return;
      write(item);
      item = Item();
      state.poll();
    }
  };
  if (options.jobs <= 1) {
    runSerial();
    return;
  }

  std::vector<std::thread> threads;  // the reader, then the workers
  // Joins whatever still runs on every way out (aroundBlocking included).
  struct Joiner {
    detail::OrderedRunState<Item>& state;
    std::vector<std::thread>& threads;
    ~Joiner() {
      if (threads.empty()) return;
      state.fail(nullptr);
      for (std::thread& t : threads) {
        if (t.joinable()) t.join();
      }
    }
  } joiner{state, threads};

  const std::function<void()> reader = [&] { state.readerLoop(read); };
  const std::function<void()> worker = [&] { state.workerLoop(workOn); };
  std::string reason;
  if (detail::startThread(threads, 0, reader, reason)) {
    for (unsigned i = 1; i <= options.jobs; ++i) {
      if (!detail::startThread(threads, i, worker, reason)) break;
    }
  }
  const auto started = static_cast<unsigned>(threads.empty() ? 0 : threads.size() - 1);
  if (started == 0) {
    // The reader, if it started, has read nothing yet.
    state.dismissReader();
    state.blocking([&] {
      for (std::thread& t : threads) t.join();
    });
    threads.clear();
    if (options.shortfall) options.shortfall(Shortfall{options.jobs, 0, reason});
    runSerial();
    return;
  }

  std::size_t inFlight = 4 * static_cast<std::size_t>(started);
  if (options.inFlight != 0) {
    inFlight = static_cast<std::size_t>(static_cast<std::uint64_t>(options.inFlight) * started /
                                        options.jobs);
    if (inFlight < started) inFlight = started;
  }
  try {
    if (started < options.jobs && options.shortfall) {
      options.shortfall(Shortfall{options.jobs, started, reason});
    }
    state.go(inFlight);
  } catch (...) {
    state.fail(std::current_exception());
  }
  state.sinkLoop(write);
  state.blocking([&] {
    for (std::thread& t : threads) t.join();
  });
  state.rethrowFailure();
}

}  // namespace MeridelParallel
