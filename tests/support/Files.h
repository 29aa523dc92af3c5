// Whole files and shell words for tests that run programs: a file read or
// written in one piece (an unreadable file reads as empty), and a word quoted
// for a POSIX shell.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace MeridelTest {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// `word` in single quotes, each ' in it written '\''.
inline std::string shellQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace MeridelTest
