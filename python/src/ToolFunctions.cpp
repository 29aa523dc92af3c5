#include "ToolFunctions.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Api.h"
#include "Convert.h"
#include "Errors.h"
#include "Records.h"  // mdl-content: encodeRecord
#include "meridel/parallel/OrderedRun.h"

namespace meridelpy {

using mdlcontent::Json;
using MeridelExtensionData::RecordKind;

namespace {

// At most this many threads run, whatever `jobs` asks for.
constexpr unsigned kMaxJobs = 1024;

// The caller's thread runs Python's signal handlers at least this often while
// it works or waits, so that Ctrl-C stops a long run.
constexpr std::chrono::milliseconds kSignalInterval{50};

// Runs the handlers of signals that arrived (on the main thread only; elsewhere
// it does nothing) and raises what a handler raised, KeyboardInterrupt for
// Ctrl-C. Needs the GIL.
void checkSignals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// Hands the GIL to other Python threads now and then while this thread holds
// it for long stretches of conversion, where no bytecode runs and so Python
// never hands it over by itself; a watchdog thread that interrupts the run
// (_thread.interrupt_main) needs it too. A waiting thread asks for the GIL
// once it has waited Python's switch interval, and gets it at the next
// release; a release before that only wakes the waiter, which starts its wait
// again, so releases come at twice the interval. Needs the GIL.
class GilSharing {
 public:
  GilSharing()
      : every_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            2 * py::module_::import("sys").attr("getswitchinterval")().cast<double>()))),
        next_(Clock::now() + every_) {}

  void offer() {
    if (Clock::now() < next_) return;
    { py::gil_scoped_release release; }
    next_ = Clock::now() + every_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::duration every_;
  Clock::time_point next_;
};

unsigned jobsFromPython(py::handle jobs) {
  if (jobs.is_none()) return std::min(MeridelParallel::defaultJobs(), kMaxJobs);
  if (!PyLong_Check(jobs.ptr()) || PyBool_Check(jobs.ptr())) {
    throw py::type_error(std::string("jobs must be an int or None, not ") +
                         Py_TYPE(jobs.ptr())->tp_name);
  }
  // The range of mdl-content's --jobs; the same message form as other ints.
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(jobs.ptr(), &overflow);
  if (n == -1 && overflow == 0 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0 || n < 1 || n > 0xFFFFFFFFLL) {
    throw py::value_error("jobs must be 1 to 4294967295, or None");
  }
  return static_cast<unsigned>(std::min<long long>(n, kMaxJobs));
}

// Runs work(i) for every i below n and hands each result, in input order, to
// emit(i), which runs on the caller's thread with the GIL held: the engine of
// meridel/parallel/OrderedRun.h over blocks of items. With jobs > 1 the work
// runs on worker threads, block by block, while the caller's thread converts
// the blocks already done, so that the conversion to Python objects overlaps
// the work. With jobs == 1 (or when no thread starts) the caller's thread
// works each block with the GIL released, then converts it.
//
// An error of use (ToolError) in item i raises ValueError "item i: ..." when
// item i is reached; any other exception stops the workers and is rethrown.
// The caller's thread takes the GIL back at least every kSignalInterval while
// it works or waits, and after each block, to run signal handlers; an
// exception from one (Ctrl-C) stops the workers, each after the item in hand,
// and leaves. Every way out joins the workers first, with the GIL released.
template <typename Work, typename Emit>
void runInOrder(std::size_t n, unsigned jobs, const Work& work, const Emit& emit) {
  if (n == 0) return;
  const std::size_t threads = std::min<std::size_t>(jobs, (n + 63) / 64);
  const std::size_t block =
      std::clamp<std::size_t>(n / (std::max<std::size_t>(threads, 1) * 8), 16, 512);

  struct Block {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::vector<std::optional<std::string>> errors(n);
  std::size_t nextBegin = 0;  // the source's, called one block at a time
  const std::thread::id caller = std::this_thread::get_id();
  GilSharing sharing;

  MeridelParallel::RunOptions options;
  options.jobs = static_cast<unsigned>(threads);
  options.pollInterval = kSignalInterval;
  options.poll = [&] {
    checkSignals();
    sharing.offer();
  };
  options.aroundBlocking = [](const std::function<void()>& stretch) {
    py::gil_scoped_release release;
    stretch();
  };
  MeridelParallel::runOrdered<Block>(
      options,
      [&](Block& b) {
        if (nextBegin == n) return false;
        b.begin = nextBegin;
        b.end = nextBegin = std::min(n, nextBegin + block);
        return true;
      },
      [&](Block& b, const MeridelParallel::StopToken& stop) {
        // On the caller's thread (one job) a long block pauses for the
        // signal handlers, as the engine's poll does between blocks.
        const bool onCaller = std::this_thread::get_id() == caller;
        auto due = std::chrono::steady_clock::now() + kSignalInterval;
        for (std::size_t i = b.begin; i < b.end && !stop.requested(); ++i) {
          try {
            work(i);
          } catch (const mdlcontent::ToolError& e) {
            errors[i] = e.what();
          }
          if (onCaller && std::chrono::steady_clock::now() >= due) {
            py::gil_scoped_acquire gil;
            checkSignals();
            due = std::chrono::steady_clock::now() + kSignalInterval;
          }
        }
      },
      [&](const Block& b) {
        for (std::size_t i = b.begin; i < b.end; ++i) {
          if (errors[i]) throw py::value_error("item " + std::to_string(i) + ": " + *errors[i]);
          emit(i);
        }
      });
}

// Frees results with the GIL released.
void releaseAll(std::vector<Json>& results) {
  py::gil_scoped_release release;
  std::vector<Json>().swap(results);
}

// Takes every item of `items` with `take`, prefixing a TypeError or ValueError
// with the item's index.
template <typename T, typename Take>
std::vector<T> collect(py::handle items, const Take& take) {
  std::vector<T> result;
  GilSharing sharing;
  if (PyObject_HasAttrString(items.ptr(), "__len__")) {
    const Py_ssize_t size = PyObject_Length(items.ptr());
    if (size > 0)
      result.reserve(static_cast<std::size_t>(size));
    else
      PyErr_Clear();
  }
  for (py::handle item : py::iter(items)) {
    checkSignals();
    if (result.size() % 64 == 63) sharing.offer();
    try {
      result.push_back(take(item));
    } catch (py::type_error& e) {
      throw py::type_error("item " + std::to_string(result.size()) + ": " + e.what());
    } catch (py::value_error& e) {
      throw py::value_error("item " + std::to_string(result.size()) + ": " + e.what());
    }
  }
  return result;
}

// read(text, kind) of every content string in `contents`, on `jobsArg` threads,
// as a list of Python objects in input order: decode_many and check_many.
template <typename Read>
py::list eachContent(py::handle contents, py::handle kind, py::handle jobsArg, const Read& read) {
  const std::optional<RecordKind> forced = kindFromPython(kind);
  const unsigned jobs = jobsFromPython(jobsArg);
  const std::vector<std::string> texts =
      collect<std::string>(contents, [](py::handle item) { return contentFromPython(item); });
  std::vector<Json> results(texts.size());
  py::list out(texts.size());
  runInOrder(
      texts.size(), jobs, [&](std::size_t i) { results[i] = read(texts[i], forced); },
      [&](std::size_t i) { out[i] = jsonToPython(results[i]); });
  releaseAll(results);
  return out;
}

}  // namespace

void bindFunctions(py::module_& m) {
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const mdlcontent::ToolError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });

  m.def(
      "decode",
      [](py::handle content, py::handle kind) {
        const std::string text = contentFromPython(content);
        const std::optional<RecordKind> forced = kindFromPython(kind);
        Json result;
        {
          py::gil_scoped_release release;
          result = mdlcontent::decodeContent(text, forced);
        }
        return jsonToPython(result);
      },
      py::arg("content"), py::arg("kind") = py::none(),
      R"doc(decode(content, kind=None) -> dict

The record a content string holds, as `mdl-content decode` prints it:
json.loads(the tool's output) == meridel.decode(content). kind ("node-id",
"sheet-metal", "asset" or "notification") reads the payload as that kind
whatever the header name says. Damage does not raise: the values are what the
library reads. Raises ValueError, with the tool's message, when the header
names no known kind and no kind is given, or for an unknown kind name.)doc");

  m.def(
      "encode",
      [](py::handle document) {
        if (!PyDict_Check(document.ptr())) {
          throw py::type_error(std::string("encode takes a dict, not ") +
                               Py_TYPE(document.ptr())->tp_name);
        }
        const Json json = pythonToJson(document);
        std::string content;
        {
          py::gil_scoped_release release;
          content = mdlcontent::encodeRecord(json).content;
        }
        return content;
      },
      py::arg("record"),
      R"doc(encode(record: dict) -> str

The content string of a record given in the JSON shape of decode, as
`mdl-content encode` prints it. Raises ValueError with the tool's message (and
the JSON path of the fault) for an unknown member, a missing one, a value of
the wrong type or out of range; TypeError for a Python object with no JSON form.)doc");

  m.def(
      "check",
      [](py::handle content, py::handle kind) {
        const std::string text = contentFromPython(content);
        const std::optional<RecordKind> forced = kindFromPython(kind);
        Json result;
        {
          py::gil_scoped_release release;
          result = mdlcontent::checkContent(text, forced);
        }
        return jsonToPython(result);
      },
      py::arg("content"), py::arg("kind") = py::none(),
      R"doc(check(content, kind=None) -> dict

The checking read's verdict on a content string, as `mdl-content check` prints
it for one line (without "line"): at least "kind", "clean" (bool), "verdict"
("clean", "damaged" or "unknown") and "notes" (a list). Never raises on any
text: damage and an unknown kind are in the result. kind forces the kind.)doc");

  m.def(
      "decode_many",
      [](py::handle contents, py::handle kind, py::handle jobs) {
        return eachContent(contents, kind, jobs,
                           [](const std::string& text, std::optional<RecordKind> forced) {
                             return mdlcontent::decodeContent(text, forced);
                           });
      },
      py::arg("contents"), py::arg("kind") = py::none(), py::arg("jobs") = py::none(),
      R"doc(decode_many(contents, kind=None, jobs=None) -> list[dict]

[decode(c, kind) for c in contents], computed on `jobs` threads (None: one per
CPU this process may run on) with the GIL released; results in input order.
The first item (in input order) that decode would refuse raises ValueError
"item N: <message>". jobs and Ctrl-C: see check_many.)doc");

  m.def(
      "encode_many",
      [](py::handle records, py::handle jobsArg) {
        const unsigned jobs = jobsFromPython(jobsArg);
        const std::vector<Json> documents = collect<Json>(records, [](py::handle item) {
          if (!PyDict_Check(item.ptr())) {
            throw py::type_error(std::string("encode takes a dict, not ") +
                                 Py_TYPE(item.ptr())->tp_name);
          }
          return pythonToJson(item);
        });
        std::vector<std::string> contents(documents.size());
        py::list out(documents.size());
        runInOrder(
            documents.size(), jobs,
            [&](std::size_t i) { contents[i] = mdlcontent::encodeRecord(documents[i]).content; },
            [&](std::size_t i) { out[i] = py::str(contents[i]); });
        return out;
      },
      py::arg("records"), py::arg("jobs") = py::none(),
      R"doc(encode_many(records, jobs=None) -> list[str]

[encode(r) for r in records], computed on `jobs` threads (None: one per CPU
this process may run on) with the GIL released; results in input order. The
first refused item raises ValueError (or TypeError) "item N: <message>". jobs
and Ctrl-C: see check_many.)doc");

  m.def(
      "check_many",
      [](py::handle contents, py::handle kind, py::handle jobs) {
        return eachContent(contents, kind, jobs,
                           [](const std::string& text, std::optional<RecordKind> forced) {
                             return mdlcontent::checkContent(text, forced);
                           });
      },
      py::arg("contents"), py::arg("kind") = py::none(), py::arg("jobs") = py::none(),
      R"doc(check_many(contents, kind=None, jobs=None) -> list[dict]

[check(c, kind) for c in contents], computed on `jobs` threads (None: one per
CPU this process may run on) with the GIL released; results in input order.
Use jobs=1 where another layer (Dask, a process pool) supplies the
parallelism.

jobs is an int from 1 to 4294967295 (at most 1024 threads run) or None, the
number of CPUs in the process's affinity mask (on Linux
len(os.sched_getaffinity(0)), which taskset and cpusets set, not
os.cpu_count()); another int raises ValueError, anything else TypeError.
Ctrl-C (or any signal whose handler raises) stops a call on the main thread,
where Python runs signal handlers, within about a tenth of a second (later
only by the time one item takes): the threads stop and are joined, and the
handler's exception, KeyboardInterrupt for Ctrl-C, is raised; there is no
partial result.)doc");
}

}  // namespace meridelpy
