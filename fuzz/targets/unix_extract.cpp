// unix_extract.cpp: fuzz target: what unpack restores on Linux beyond the
// bytes, over an arbitrary archive file: the central record picked up
// behind the directory cursor, the time fields of its extra field, the
// permissions it asks for, and its symbolic links.
//
// Checked beyond sanitizers, leaks and the time limit: a time's
// nanoseconds stay below a second; permissions never carry setuid, setgid
// or sticky, and a folder's keep its owner's rwx; every link entry is
// extracted as unpack does (into its file, then turned into the link) in a
// sandbox two folders deep, and a link that is made never leads out of
// the sandbox's root, resolved against its own folder (a ".." is taken only
// after a real folder, so the text's resolution is the system's); a target
// that passes the check on a name never leads out either.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <filesystem>
#include <string>

#include "archive/ZipRead.h"
#include "fuzz/fuzz_support.h"
#include "platform/host.h"
#include "tools/unix_attributes.h"
#include "tools/unix_links.h"
#include "unzip/unzip.h"

namespace {

constexpr const char* kName = "unix_extract";

// The lexical form of target resolved in folder lies in root.
bool Inside(const std::filesystem::path& root,
            const std::filesystem::path& folder, const std::string& target) {
  const std::string resolved = (folder / target).lexically_normal().string();
  const std::string base = root.lexically_normal().string();
  return resolved.rfind(base, 0) == 0;
}

}  // namespace

ORV_FUZZ_TARGET(unix_extract) {
  static const std::filesystem::path home = std::filesystem::current_path();
  const std::string scratch = fuzzsupport::ScratchFolder();
  const std::string archive = fuzzsupport::WriteInput("unix.zip", data, size);
  const std::string sandbox = scratch + "unix/";
  fuzzsupport::EmptyFolder(sandbox);
  std::filesystem::create_directories(sandbox + "root/a/b");
  platform::host::MapDrive('G', sandbox);

  packdefs::ArchiveDirectory dir{};
  int listed = 0;
  for (int32_t r = zipread::OpenArchiveDirectory(archive.c_str(), dir);
       r == 0 && listed < 64; r = zipread::NextArchiveEntry(dir), ++listed) {
    const unixattr::Stored s = unixattr::StoredOf(dir.Entry);
    ORV_FUZZ_CHECK(kName, s.extra.size() <= 0xFFFF);
    unixattr::UtcTime time;
    if (unixattr::ModifiedTime(s.extra.data(),
                               static_cast<uint32_t>(s.extra.size()), &time))
      ORV_FUZZ_CHECK(kName, time.nanos < 1000000000u);
    for (const bool folder : {false, true}) {
      const int32_t p = unixattr::Permissions(s, folder, 022);
      ORV_FUZZ_CHECK(kName, p == -1 || (p & ~0777) == 0);
      if (folder && p >= 0) ORV_FUZZ_CHECK(kName, (p & 0700) == 0700);
    }
    // The stored name as a target, judged from a link two folders deep.
    const std::string asTarget = dir.Entry.Name;
    std::string why;
    if (unixlinks::TargetStaysInside("a\\b\\l", asTarget, why))
      ORV_FUZZ_CHECK(kName,
                     Inside(sandbox + "root", sandbox + "root/a/b", asTarget));
    if (!unixattr::IsLink(s) ||
        dir.Entry.UncompressedSize > unixlinks::kMaxTarget)
      continue;
    const std::string name = "l" + std::to_string(listed);
    unzip::ExpectEntry({dir.Entry.CompressedSize, dir.Entry.UncompressedSize,
                        dir.Entry.Method, dir.Entry.Flags});
    const packdefs::UnzipResult result = unzip::ExtractEntry(
        archive.c_str(), ("G:\\root\\a\\b\\" + name).c_str(), 0,
        dir.Entry.LocalHeaderOffset, 0, 0);
    if (result != packdefs::ResultOk) continue;
    const std::string link = sandbox + "root/a/b/" + name;
    if (unixlinks::TurnIntoLink(sandbox + "root", "a\\b\\" + name, why)) {
      std::error_code ec;
      const std::string target = std::filesystem::read_symlink(link, ec);
      ORV_FUZZ_CHECK(kName, !ec);
      ORV_FUZZ_CHECK(kName,
                     Inside(sandbox + "root", sandbox + "root/a/b", target));
    } else {
      std::error_code ec;
      ORV_FUZZ_CHECK(kName, !std::filesystem::exists(
                                std::filesystem::symlink_status(link, ec)));
    }
  }
  zipread::CloseArchiveDirectory(dir);
  fuzzsupport::EmptyFolder(sandbox);
  std::error_code ec;
  std::filesystem::current_path(home, ec);
  return 0;
}
