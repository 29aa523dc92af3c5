// An ordered pipeline: a serial source, a stage that runs on `jobs` threads at
// once, and a serial sink that sees the items in the order the source made
// them. At most `inFlight` items exist at a time, so memory stays bounded
// whatever the length of the input.
//
//   read(item)   fills `item`, or returns false at the end; called on the
//                calling thread, one call at a time.
//   work(item)   called on any worker thread, for different items at once.
//   write(item)  called one at a time, in the order read made the items.
//
// With jobs <= 1 everything runs on the calling thread with no thread started.
// The first exception thrown by any of the three stops the pipeline: items not
// yet written are dropped, and the exception is rethrown from runOrdered once
// every thread has finished.
//
// A thread that cannot start (the system is out of threads or memory) never
// ends the run. The writer starts first, then the workers one by one until
// one fails; the pipeline goes on with the workers that did start and scales
// `inFlight` down with them, so that memory per worker stays the same. When
// the writer or every worker fails to start, the started thread is ended and
// everything runs on the calling thread, as with jobs <= 1. Either way
// `shortfall`, when given, is called once, on the calling thread, before the
// first read; what it throws stops the pipeline like any stage's exception.
//
// Plain std::thread, std::mutex and std::condition_variable, so that
// ThreadSanitizer sees every synchronisation, and every build (including cross
// builds with no threading library beyond the standard one) runs the same code.
#pragma once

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
#include <utility>
#include <vector>

namespace mdlcontent {

// Fewer threads started than runOrdered was asked for.
struct ThreadShortfall {
  unsigned asked = 0;    // worker threads asked for
  unsigned workers = 0;  // worker threads at work; 0: all on the calling thread
  std::string reason;    // why a thread did not start, as the system says it
};

namespace pipelinehooks {
// For tests: called before each thread start with its place in the order of
// starts (0 the writer, then the workers from 1). What it throws makes that
// start fail, as std::thread's std::system_error does.
inline void (*beforeThreadStart)(unsigned index) = nullptr;
}  // namespace pipelinehooks

namespace pipelinedetail {

template <class Item>
void runSerial(const std::function<bool(Item&)>& read, const std::function<void(Item&)>& work,
               const std::function<void(Item&)>& write) {
  Item item;
  while (read(item)) {
    work(item);
    write(item);
    item = Item();
  }
}

// Starts a thread running `body`; false, with the reason, when it cannot.
template <class Body>
bool startThread(std::vector<std::thread>& threads, unsigned index, Body& body,
                 std::string& reason) {
  try {
    if (pipelinehooks::beforeThreadStart) pipelinehooks::beforeThreadStart(index);
    threads.emplace_back(body);
    return true;
  } catch (const std::exception& e) {
    reason = e.what();
    return false;
  }
}

}  // namespace pipelinedetail

template <class Item>
void runOrdered(unsigned jobs, std::size_t inFlight, const std::function<bool(Item&)>& read,
                const std::function<void(Item&)>& work, const std::function<void(Item&)>& write,
                const std::function<void(const ThreadShortfall&)>& shortfall = nullptr) {
  if (jobs <= 1) {
    pipelinedetail::runSerial(read, work, write);
    return;
  }

  std::mutex mutex;
  std::condition_variable readCv;   // room for another item, or stop
  std::condition_variable workCv;   // an item to work on, or the end
  std::condition_variable writeCv;  // the next item to write is done, or the end
  std::deque<std::pair<std::uint64_t, std::unique_ptr<Item>>> todo;
  std::map<std::uint64_t, std::unique_ptr<Item>> done;
  std::size_t alive = 0;  // items read and not yet written
  std::uint64_t produced = 0;
  bool endOfInput = false;
  bool stop = false;
  std::exception_ptr failure;

  const auto fail = [&](std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = e;
    stop = true;
    readCv.notify_all();
    workCv.notify_all();
    writeCv.notify_all();
  };
  const auto endInput = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    endOfInput = true;
    workCv.notify_all();
    writeCv.notify_all();
  };

  const auto workerLoop = [&] {
    for (;;) {
      std::pair<std::uint64_t, std::unique_ptr<Item>> next;
      {
        std::unique_lock<std::mutex> lock(mutex);
        workCv.wait(lock, [&] { return stop || !todo.empty() || endOfInput; });
        if (stop || todo.empty()) return;
        next = std::move(todo.front());
        todo.pop_front();
      }
      try {
        work(*next.second);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      done.emplace(next.first, std::move(next.second));
      writeCv.notify_one();
    }
  };

  const auto writerLoop = [&] {
    for (std::uint64_t seq = 0;; ++seq) {
      std::unique_ptr<Item> item;
      {
        std::unique_lock<std::mutex> lock(mutex);
        writeCv.wait(
            lock, [&] { return stop || done.count(seq) != 0 || (endOfInput && seq == produced); });
        if (stop || done.count(seq) == 0) return;
        item = std::move(done[seq]);
        done.erase(seq);
      }
      try {
        write(*item);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      item.reset();
      std::lock_guard<std::mutex> lock(mutex);
      --alive;
      readCv.notify_one();
    }
  };

  std::vector<std::thread> writer;
  writer.reserve(1);
  std::vector<std::thread> workers;
  workers.reserve(jobs);
  std::string reason;
  if (pipelinedetail::startThread(writer, 0, writerLoop, reason)) {
    for (unsigned i = 0; i < jobs; ++i) {
      if (!pipelinedetail::startThread(workers, i + 1, workerLoop, reason)) break;
    }
  }
  if (workers.empty()) {
    // No item exists yet: a writer that started ends at once.
    endInput();
    for (std::thread& t : writer) t.join();
    if (shortfall) shortfall(ThreadShortfall{jobs, 0, reason});
    pipelinedetail::runSerial(read, work, write);
    return;
  }
  const auto started = static_cast<unsigned>(workers.size());
  if (started < jobs) {
    inFlight = static_cast<std::size_t>(static_cast<std::uint64_t>(inFlight) * started / jobs);
  }
  if (inFlight < started) inFlight = started;

  try {
    if (started < jobs && shortfall) shortfall(ThreadShortfall{jobs, started, reason});
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        readCv.wait(lock, [&] { return stop || alive < inFlight; });
        if (stop) break;
      }
      auto item = std::make_unique<Item>();
      if (!read(*item)) break;
      std::lock_guard<std::mutex> lock(mutex);
      todo.emplace_back(produced++, std::move(item));
      ++alive;
      workCv.notify_one();
    }
  } catch (...) {
    fail(std::current_exception());
  }
  endInput();
  for (std::thread& t : workers) t.join();
  writer.front().join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace mdlcontent
