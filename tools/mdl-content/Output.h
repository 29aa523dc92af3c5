// Writing the tool's output: standard output and the files it is asked to
// write (--summary-json). Output that cannot be written (a full disk, a closed
// pipe) is an error of use, a ToolError naming the reason, never a silent
// success. Standard output is buffered, so a run ends with
// finishStandardOutput(), which flushes it and checks that every write went
// out.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "Errors.h"

namespace mdlcontent {

inline ToolError cannotWrite(const std::string& what, int error) {
  return ToolError("cannot write " + what +
                   (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
}

inline void writeStandardOutput(const std::string& text) {
  errno = 0;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    throw cannotWrite("standard output", errno);
  }
}

// Flushes stdout and std::cout (which writes through stdout, so stdout first:
// its failure says why); throws when anything written to either did not go
// out.
inline void finishStandardOutput() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  std::cout.flush();
  if (!flushed || std::ferror(stdout) || !std::cout) throw cannotWrite("standard output", error);
}

// Writes `text` as the whole of the file `path`.
inline void writeWholeFile(const std::string& path, const std::string& text) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw cannotWrite(path, errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int error = errno;
  const bool closed = std::fclose(f) == 0;
  if (written) error = errno;
  if (!written || !closed) throw cannotWrite(path, error);
}

}  // namespace mdlcontent
