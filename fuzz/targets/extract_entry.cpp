// extract_entry.cpp: fuzz target: the engine's entry extraction and the
// whole archive installation over an arbitrary archive file.
//
// The input is the archive. It is installed into a target two levels down
// in a sandbox mapped as drive F:, at F:\a\target\, as the installer
// would install into C:; then every entry the directory
// lists, and the offsets 0 and the one from the input's last four bytes,
// go to ExtractEntry directly with a fixed output path.
//
// Checked beyond sanitizers, leaks and the time limit: nothing appears in
// the sandbox outside the target folder; a failed extraction leaves no
// output file; every result is an UnzipResult; the engine is free again
// after every call (no ResultBusy), with its window released.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/ArchiveInstall.h"
#include "archive/ZipRead.h"
#include "fuzz/fuzz_support.h"
#include "platform/host.h"
#include "unzip/session.h"
#include "unzip/unzip.h"

namespace {

constexpr const char* kName = "extract_entry";

bool Known(packdefs::UnzipResult r) {
  return r >= packdefs::ResultOk && r <= packdefs::ResultEncrypted;
}

// Every path below sandbox must start with target (or be one of its
// parents); returns false at the first that does not.
bool OnlyBelow(const std::string& sandbox, const std::string& target) {
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(sandbox, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    if (path.rfind(target, 0) == 0) continue;
    if (target.rfind(path + "/", 0) == 0) continue;  // a parent of it
    std::fprintf(stderr, "outside the target: %s\n", path.c_str());
    return false;
  }
  return true;
}

void Extract(const std::string& archive, const std::string& output,
             uint32_t offset) {
  const packdefs::UnzipResult r =
      unzip::ExtractEntry(archive.c_str(), output.c_str(), 0, offset, 0, 0);
  ORV_FUZZ_CHECK(kName, Known(r));
  ORV_FUZZ_CHECK(kName, !unzip::Session.Busy);
  ORV_FUZZ_CHECK(kName, unzip::Session.Window == nullptr);
  const std::string real = platform::host::ToHostPath(output.c_str());
  std::error_code ec;
  if (r != packdefs::ResultOk)
    ORV_FUZZ_CHECK(kName, !std::filesystem::exists(real, ec));
  std::filesystem::remove(real, ec);
}

}  // namespace

ORV_FUZZ_TARGET(extract_entry) {
  // The engine's folder walk leaves the process in the folder it made;
  // libFuzzer reads its corpus through relative paths: come back after.
  static const std::filesystem::path home = std::filesystem::current_path();
  const std::string scratch = fuzzsupport::ScratchFolder();
  const std::string archive = fuzzsupport::WriteInput("input.zip", data, size);
  const std::string sandbox = scratch + "sandbox/";
  fuzzsupport::EmptyFolder(sandbox);
  std::filesystem::create_directories(sandbox);
  platform::host::MapDrive('F', sandbox);

  archiveinstall::InstallArchive(
      archive, "F:\\a\\target\\", nullptr,
      [&](const archiveinstall::ListedEntry&, archiveinstall::EntryOutcome,
          packdefs::UnzipResult r) { ORV_FUZZ_CHECK(kName, Known(r)); });
  ORV_FUZZ_CHECK(kName, !unzip::Session.Busy);
  ORV_FUZZ_CHECK(kName, OnlyBelow(sandbox, sandbox + "a/target/"));

  // The engine on its own, at every listed offset and two more.
  const std::string output = "F:\\a\\direct.out";
  packdefs::ArchiveDirectory dir{};
  int listed = 0;
  for (int32_t r = zipread::OpenArchiveDirectory(archive.c_str(), dir);
       r == 0 && listed < 64; r = zipread::NextArchiveEntry(dir), ++listed)
    Extract(archive, output, dir.Entry.LocalHeaderOffset);
  zipread::CloseArchiveDirectory(dir);
  Extract(archive, output, 0);
  if (size >= 4) {
    uint32_t offset = 0;
    std::memcpy(&offset, data + size - 4, 4);
    Extract(archive, output, offset % (size + 64));
  }
  fuzzsupport::EmptyFolder(sandbox);
  std::error_code ec;
  std::filesystem::current_path(home, ec);
  return 0;
}
