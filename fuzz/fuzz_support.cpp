// fuzz_support.cpp: scratch files, guard-paged copies and failure reports
// for the fuzz targets (libFuzzer and replay builds alike).
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzsupport {

std::vector<Target>& Targets() {
  static std::vector<Target> targets;
  return targets;
}

Registration::Registration(const char* name, TargetFunction run) {
  Targets().push_back(Target{name, run});
}

void Fail(const char* target, const char* what) {
  std::fprintf(stderr, "fuzz target %s: property violated: %s\n", target, what);
  std::fflush(stderr);
  std::abort();
}

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::error_code ec;
    std::string base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec)) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string dir = base + "/orv-fuzz-" + std::to_string(getpid());
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    // The folder goes with the process; a crash leaves it for the next
    // process of the same id, which empties it first (above).
    static const std::string removeAtExit = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return dir + "/";
  }();
  return folder;
}

std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("support", "cannot create a scratch file");
  if (size != 0 && std::fwrite(data, 1, size, file) != size)
    Fail("support", "cannot write a scratch file");
  std::fclose(file);
  return path;
}

void EmptyFolder(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    // Folders the engine left read-only must still go.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(it->path(), ignored);
  }
}

GuardedCopy::GuardedCopy(const void* data, size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = (size + page - 1) / page + 1;
  length_ = pages * page;
  void* mapping = mmap(nullptr, length_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) Fail("support", "mmap failed");
  base_ = static_cast<uint8_t*>(mapping);
  uint8_t* guard = base_ + length_ - page;
  if (mprotect(guard, page, PROT_NONE) != 0) Fail("support", "mprotect");
  data_ = guard - size;
  if (size != 0) std::memcpy(data_, data, size);
}

GuardedCopy::~GuardedCopy() { munmap(base_, length_); }

}  // namespace fuzzsupport
