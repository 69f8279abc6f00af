// test_support.cpp: helpers shared by the test suites.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testsupport {

// On Windows the path gets a Z: drive and backslashes, so "/tmp/a" becomes "Z:\tmp\a"; elsewhere
// it is returned unchanged.
std::string NativePath(const std::string& unixPath) {
#ifdef _WIN32
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
#else
  return unixPath;
#endif
}

std::string SharedDir() {
  const std::string dir = NativePath(ORV_SHARED_DIR);
  std::error_code ec;
  // The error_code overload makes a failed check count as no folder, so this returns empty instead
  // of throwing.
  return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

std::string CorpusDir() {
  // The same variable as the scripts': the folder holding corpus/, where
  // empty means none (so that a suite's clean skip can be tried).
  std::string shared;
  if (const char* dir = std::getenv("ORV_SHARED_DIR"))
    shared = *dir ? NativePath(dir) : std::string();
  else
    shared = SharedDir();
  if (shared.empty()) return std::string();
#ifdef _WIN32
  const std::string dir = shared + "\\corpus";
#else
  const std::string dir = shared + "/corpus";
#endif
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

std::string Scratch(const std::string& name) {
  std::string dir =
      NativePath(std::string(ORV_BINARY_DIR) + "/scratch/" + name);
  std::error_code ec;
  // Errors are ignored here: leftovers of an earlier run go, and the returned path always ends in
  // a separator so callers append file names directly.
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
#ifdef _WIN32
  return dir + "\\";
#else
  return dir + "/";
#endif
}

std::string ReadAll(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  // A missing file and an empty one both give an empty string, so only ok tells them apart.
  if (ok) *ok = static_cast<bool>(in);
  if (!in) return std::string();
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool WriteAll(const std::string& path, const std::string& data) {
  // trunc replaces any earlier contents; false means opening or writing failed.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Bitwise standard CRC-32 with the reflected polynomial, inverted before and after, so empty input
// gives 0.
uint32_t ReferenceCrc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

}  // namespace testsupport
