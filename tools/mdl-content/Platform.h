// What mdl-content asks of the operating system about its standard streams
// and input files, in one place for POSIX systems and Windows (MinGW-w64 and
// MSVC, which has no <unistd.h>, STDOUT_FILENO or S_ISREG).
//
// isTerminal(stream) is true when the stream is a terminal (colour and
// progress are only for one). regularFileSize(stream) is the size of the file
// the stream reads when it is a regular file, and 0 for anything else (a pipe,
// a terminal) or when the system cannot tell; it is used for progress only.
#pragma once

#include <cstdint>
#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mdlcontent {

inline bool isTerminal(std::FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(fileno(stream)) == 1;
#endif
}

inline std::uint64_t regularFileSize(std::FILE* stream) {
#if defined(_WIN32)
  struct _stat64 st;
  if (_fstat64(_fileno(stream), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG) {
    return static_cast<std::uint64_t>(st.st_size);
  }
#else
  struct stat st;
  if (::fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode)) {
    return static_cast<std::uint64_t>(st.st_size);
  }
#endif
  return 0;
}

}  // namespace mdlcontent
