// The engine's parts that need no template: thread starts and the default job
// count (see OrderedRun.h).
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE  // CPU_ALLOC and CPU_COUNT_S
#endif

#include "meridel/parallel/OrderedRun.h"

#include <cerrno>
#include <cstddef>
#include <exception>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace MeridelParallel {

namespace {

// CPUs in the affinity mask, or 0 when the system does not say.
unsigned affinityCpus() {
#if defined(__linux__)
  // A mask as large as the kernel's: it refuses a smaller one with EINVAL.
  for (int cpus = 1024; cpus <= (1 << 22); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const bool got = sched_getaffinity(0, size, set) == 0;
    const int error = errno;
    const int count = got ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got) return static_cast<unsigned>(count);
    if (error != EINVAL) return 0;
  }
  return 0;
#elif defined(_WIN32)
  // The mask of the process's processor group; both masks are 0 when the
  // process spans groups, and the fallback applies.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
#else
  return 0;
#endif
}

}  // namespace

unsigned defaultJobs() {
  unsigned n = affinityCpus();
  if (n == 0) n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

namespace detail {

bool startThread(std::vector<std::thread>& threads, unsigned index,
                 const std::function<void()>& body, std::string& reason) {
  try {
    if (hooks::beforeThreadStart) hooks::beforeThreadStart(index);
    threads.emplace_back(body);
    return true;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unknown error";
  }
  return false;
}

}  // namespace detail

}  // namespace MeridelParallel
