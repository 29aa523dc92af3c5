// mdl-content's throughput on many small content strings, beside the library's
// checking read run bare over the same strings in memory.
//
//   mdl_content_throughput MDL_CONTENT_BINARY [LINES] [SCRATCH_DIR]
//
// Builds LINES content strings (default 400 000) of the four kinds from the
// bundled examples (node-id, sheet-metal, asset and notification in turn, one in
// sixteen truncated so that it is damaged), times
//   bare     a loop of CheckContent over the strings in memory (one thread);
//   jobs N   `mdl-content check --lines --quiet --jobs N FILE > /dev/null` for
//            N = 1, 2, 4 and 8, wall time of the whole process;
// and prints lines per second and the ratios the project aims at: one job at
// least half the bare rate, eight jobs at least five times one job (on a
// machine with eight free cores). Each figure is the best of three runs.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "meridel/inspect/ContentCheck.h"

namespace {

namespace md = MeridelExtensionData;

using Clock = std::chrono::steady_clock;

std::string readLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: mdl_content_throughput MDL_CONTENT_BINARY [LINES] [SCRATCH_DIR]\n";
    return 2;
  }
  const std::string bin = argv[1];
  const std::size_t lines = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 400000;
  const std::string scratch = argc > 3 ? argv[3] : ".";
  const std::string examples = MDL_CONTENT_EXAMPLES_DIR;

  std::vector<std::string> samples;
  for (const char* name : {"node-id.txt", "sheet-metal.txt", "asset.txt", "notification.txt"}) {
    samples.push_back(readLine(examples + "/" + name));
  }
  std::vector<std::string> contents;
  contents.reserve(lines);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string s = samples[i % samples.size()];
    if (i % 16 == 15) s.resize(s.size() / 2);
    bytes += s.size() + 1;
    contents.push_back(std::move(s));
  }
  const std::string file = scratch + "/mdl-content-throughput.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& s : contents) out << s << '\n';
  }

  double bare = 1e30;
  std::size_t damaged = 0;
  for (int round = 0; round < 3; ++round) {
    damaged = 0;
    const auto t0 = Clock::now();
    for (const std::string& s : contents) damaged += !md::CheckContent(s).clean();
    bare = std::min(bare, seconds(t0, Clock::now()));
  }
  const double bareRate = static_cast<double>(lines) / bare;
  std::printf("%zu content strings, %.1f MB, %zu damaged; %u hardware threads\n", lines,
              static_cast<double>(bytes) / 1e6, damaged, std::thread::hardware_concurrency());
  std::printf("%-24s %12.0f lines/s\n", "bare CheckContent loop", bareRate);

  double oneJob = 0;
  for (int jobs : {1, 2, 4, 8}) {
    const std::string command = "'" + bin + "' check --lines --quiet --jobs " +
                                std::to_string(jobs) + " '" + file + "' > /dev/null";
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
      const auto t0 = Clock::now();
      const int status = std::system(command.c_str());
      const double t = seconds(t0, Clock::now());
      if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) {
        std::cerr << "mdl-content failed: " << command << '\n';
        return 1;
      }
      best = std::min(best, t);
    }
    const double rate = static_cast<double>(lines) / best;
    if (jobs == 1) oneJob = rate;
    std::printf("mdl-content --jobs %-5d %12.0f lines/s   %.2f x bare   %.2f x one job\n", jobs,
                rate, rate / bareRate, rate / oneJob);
  }
  std::remove(file.c_str());
  return 0;
}
