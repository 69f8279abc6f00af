// test_support.h: small helpers shared by the test suites.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// The exit code of a test program whose every test skipped; CTest is told
// to count it as skipped (SKIP_RETURN_CODE).
inline constexpr int kAllSkippedExitCode = 77;

// The separator of native paths on the running platform.
#ifdef _WIN32
inline constexpr char kSep = '\\';
#else
inline constexpr char kSep = '/';
#endif

// A Unix path from the build, in the form the running platform opens:
// unchanged on Linux, "Z:\..." under Wine (Z: is the Unix root there).
std::string NativePath(const std::string& unixPath);

// ../shared and its corpus in native form, or "" when they are absent.
// ORV_SHARED_DIR, when set, names another folder holding corpus/ (empty:
// none) for every suite, as it does for the scripts (scripts/corpus.sh).
std::string SharedDir();
std::string CorpusDir();

// A fresh, empty folder under the build tree for one test, in native form
// with its trailing separator.
std::string Scratch(const std::string& name);

// Whole-file helpers over native paths; ReadAll returns "" on failure and
// sets *ok when given.
std::string ReadAll(const std::string& path, bool* ok = nullptr);
bool WriteAll(const std::string& path, const std::string& data);
bool Exists(const std::string& path);

// CRC-32 of ZIP computed bit by bit: slow, and plainly independent of the
// engine's table-driven one, so tests can check the engine against it.
uint32_t ReferenceCrc32(const std::string& data);

}  // namespace testsupport
