// fuzz_support.h: what every fuzz target shares: its entry-point macro,
// scratch files, guard-paged copies of inputs and a loud failure.
//
// A target is written once, as ORV_FUZZ_TARGET(name) { ... }. Built for
// libFuzzer (clang, fuzz/CMakeLists.txt) it is LLVMFuzzerTestOneInput; built
// for replay (g++, tests/fuzz) it registers itself under its name, so the
// recorded inputs of every target run as ordinary tests in the host builds.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

using TargetFunction = int (*)(const uint8_t* data, size_t size);

struct Target {
  const char* name;
  TargetFunction run;
};

// Every target linked into this program (replay build only).
std::vector<Target>& Targets();

struct Registration {
  Registration(const char* name, TargetFunction run);
};

// A property of the code under test does not hold: prints why and aborts,
// so that libFuzzer records the input and the replay test dies loudly.
[[noreturn]] void Fail(const char* target, const char* what);

// A fresh folder of this process for scratch files, with a trailing '/'.
// Under /dev/shm when it exists, so the per-input file traffic stays in
// memory; unique per process so that parallel fuzzing jobs never collide.
const std::string& ScratchFolder();

// Writes data to ScratchFolder() + name and returns that path.
std::string WriteInput(const char* name, const uint8_t* data, size_t size);

// Removes everything below folder (which stays), without following links.
void EmptyFolder(const std::string& folder);

// A copy of bytes that ends exactly where an inaccessible page begins, so
// that reading one byte too far faults even without AddressSanitizer.
class GuardedCopy {
 public:
  GuardedCopy(const void* data, size_t size);
  ~GuardedCopy();
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;
  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }

 private:
  uint8_t* base_ = nullptr;  // start of the mapping
  size_t length_ = 0;        // bytes mapped, the guard page included
  uint8_t* data_ = nullptr;  // the copy, ending at the guard page
};

}  // namespace fuzzsupport

#define ORV_FUZZ_CHECK(target, condition)                      \
  do {                                                         \
    if (!(condition)) ::fuzzsupport::Fail(target, #condition); \
  } while (0)

#ifdef ORV_FUZZ_REPLAY
#define ORV_FUZZ_TARGET(name)                                              \
  static int name##_OneInput(const uint8_t* data, size_t size);            \
  static ::fuzzsupport::Registration name##_registration(#name,            \
                                                         name##_OneInput); \
  static int name##_OneInput(const uint8_t* data, size_t size)
#else
#define ORV_FUZZ_TARGET(name) \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif
