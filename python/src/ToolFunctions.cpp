#include "ToolFunctions.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Api.h"
#include "Convert.h"
#include "Errors.h"
#include "Records.h"  // mdl-content: encodeRecord

namespace meridelpy {

using mdlcontent::Json;
using MeridelExtensionData::RecordKind;

namespace {

unsigned jobsFromPython(py::handle jobs) {
  if (jobs.is_none()) return std::max(1u, std::thread::hardware_concurrency());
  if (!PyLong_Check(jobs.ptr()) || PyBool_Check(jobs.ptr())) {
    throw py::type_error(std::string("jobs must be an int or None, not ") +
                         Py_TYPE(jobs.ptr())->tp_name);
  }
  const long long n = jobs.cast<long long>();
  if (n < 1) throw py::value_error("jobs must be at least 1");
  return static_cast<unsigned>(std::min<long long>(n, 1024));
}

// Runs work(i) for every i below n on up to `jobs` threads (the caller's thread
// among them), with the GIL released. An error of use is kept per item; any
// other exception stops the run and is rethrown here.
template <typename Work>
std::vector<std::optional<std::string>> runAll(std::size_t n, unsigned jobs, const Work& work) {
  std::vector<std::optional<std::string>> errors(n);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr fault;
  std::atomic_flag faultTaken = ATOMIC_FLAG_INIT;
  const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(jobs, (n + 63) / 64));
  const std::size_t block = std::clamp<std::size_t>(n / (threads * 16), 1, 256);

  auto worker = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t begin = next.fetch_add(block, std::memory_order_relaxed);
      if (begin >= n) return;
      const std::size_t end = std::min(n, begin + block);
      for (std::size_t i = begin; i < end; ++i) {
        try {
          work(i);
        } catch (const mdlcontent::ToolError& e) {
          errors[i] = e.what();
        } catch (...) {
          if (!faultTaken.test_and_set()) fault = std::current_exception();
          failed = true;
          return;
        }
      }
    }
  };

  {
    py::gil_scoped_release release;
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    try {
      for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    } catch (...) {
      // No more threads to be had: the ones started and this one do the work.
    }
    worker();
    for (std::thread& thread : pool) thread.join();
  }
  if (fault) std::rethrow_exception(fault);
  return errors;
}

void raiseFirstError(const std::vector<std::optional<std::string>>& errors) {
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (errors[i]) throw py::value_error("item " + std::to_string(i) + ": " + *errors[i]);
  }
}

// Takes every item of `items` with `take`, prefixing a TypeError or ValueError
// with the item's index.
template <typename T, typename Take>
std::vector<T> collect(py::handle items, const Take& take) {
  std::vector<T> result;
  if (PyObject_HasAttrString(items.ptr(), "__len__")) {
    const Py_ssize_t size = PyObject_Length(items.ptr());
    if (size > 0)
      result.reserve(static_cast<std::size_t>(size));
    else
      PyErr_Clear();
  }
  for (py::handle item : py::iter(items)) {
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

py::list toList(const std::vector<Json>& values) {
  py::list result(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    result[i] = jsonToPython(values[i]);
  }
  return result;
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
      [](py::handle contents, py::handle kind, py::handle jobsArg) {
        const std::optional<RecordKind> forced = kindFromPython(kind);
        const unsigned jobs = jobsFromPython(jobsArg);
        const std::vector<std::string> texts =
            collect<std::string>(contents, [](py::handle item) { return contentFromPython(item); });
        std::vector<Json> results(texts.size());
        raiseFirstError(runAll(texts.size(), jobs, [&](std::size_t i) {
          results[i] = mdlcontent::decodeContent(texts[i], forced);
        }));
        return toList(results);
      },
      py::arg("contents"), py::arg("kind") = py::none(), py::arg("jobs") = py::none(),
      R"doc(decode_many(contents, kind=None, jobs=None) -> list[dict]

[decode(c, kind) for c in contents], computed on `jobs` threads (None: one per
core) with the GIL released; results in input order. The first item (in input
order) that decode would refuse raises ValueError "item N: <message>".)doc");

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
        raiseFirstError(runAll(documents.size(), jobs, [&](std::size_t i) {
          contents[i] = mdlcontent::encodeRecord(documents[i]).content;
        }));
        py::list result(contents.size());
        for (std::size_t i = 0; i < contents.size(); ++i) result[i] = py::str(contents[i]);
        return result;
      },
      py::arg("records"), py::arg("jobs") = py::none(),
      R"doc(encode_many(records, jobs=None) -> list[str]

[encode(r) for r in records], computed on `jobs` threads (None: one per core)
with the GIL released; results in input order. The first refused item raises
ValueError (or TypeError) "item N: <message>".)doc");

  m.def(
      "check_many",
      [](py::handle contents, py::handle kind, py::handle jobsArg) {
        const std::optional<RecordKind> forced = kindFromPython(kind);
        const unsigned jobs = jobsFromPython(jobsArg);
        const std::vector<std::string> texts =
            collect<std::string>(contents, [](py::handle item) { return contentFromPython(item); });
        std::vector<Json> results(texts.size());
        raiseFirstError(runAll(texts.size(), jobs, [&](std::size_t i) {
          results[i] = mdlcontent::checkContent(texts[i], forced);
        }));
        return toList(results);
      },
      py::arg("contents"), py::arg("kind") = py::none(), py::arg("jobs") = py::none(),
      R"doc(check_many(contents, kind=None, jobs=None) -> list[dict]

[check(c, kind) for c in contents], computed on `jobs` threads (None: one per
core) with the GIL released; results in input order. Use jobs=1 where another
layer (Dask, a process pool) supplies the parallelism.)doc");
}

}  // namespace meridelpy
