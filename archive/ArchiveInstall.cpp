// ArchiveInstall.cpp: every entry of an archive under one target folder.
#include "archive/ArchiveInstall.h"

#include "archive/SafeNames.h"
#include "archive/ZipRead.h"
#include "platform/platform.h"
#include "unzip/unzip.h"

namespace archiveinstall {
namespace {

bool EndsWithSeparator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

}  // namespace

void InstallArchive(const std::string& archivePath,
                    const std::string& targetFolder, InstallReport* report,
                    const EntryObserver& observer) {
  InstallReport counts;
  EntryList list;
  // The target exists before anything is read from the archive.
  CreateFolderChain(targetFolder);
  ListArchiveEntries(archivePath, list);
  for (const ListedEntry& item : list) {
    const bool isFolder = EndsWithSeparator(item.Name) || item.Name.empty();
    (isFolder ? counts.FoldersListed : counts.FilesListed)++;
    if (!safenames::IsSafeEntryName(item.Name.c_str())) {
      (isFolder ? counts.FoldersRefused : counts.FilesRefused)++;
      if (observer) observer(item, EntryOutcome::Unsafe, packdefs::ResultOk);
      continue;
    }
    const std::string path = targetFolder + item.Name;
    if (isFolder) {
      CreateFolderChain(path);
      if (observer) observer(item, EntryOutcome::Folder, packdefs::ResultOk);
      continue;
    }
    const UnzipResult result =
        unzip::ExtractEntry(archivePath.c_str(), path.c_str(), 0,
                            item.LocalHeaderOffset, 0, 0);
    if (result != packdefs::ResultOk) counts.FilesFailed++;
    if (observer) observer(item, EntryOutcome::File, result);
  }
  if (report) *report = counts;
}

void ListArchiveEntries(const std::string& archivePath, EntryList& list) {
  if (!zipread::IsArchive(archivePath.c_str())) return;
  packdefs::ArchiveDirectory dir{};
  if (zipread::OpenArchiveDirectory(archivePath.c_str(), dir) == 0) {
    do {
      list.push_back({dir.Entry.Name, dir.Entry.LocalHeaderOffset});
    } while (zipread::NextArchiveEntry(dir) == 0);
  }
  zipread::CloseArchiveDirectory(dir);
}

void CreateFolderChain(const std::string& path) {
  if (path.empty()) return;
  const std::string folder = path.substr(0, path.size() - 1);
  // Fewer than 3 characters is a drive ("C:") or a root: nothing to make.
  if (folder.size() < 3 || FolderExists(folder)) return;
  const size_t cut = folder.find_last_of("\\/:");
  const std::string parent =
      cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
  if (parent.size() == folder.size()) return;
  CreateFolderChain(parent);
  platform::CreateOneFolder(folder.c_str());  // a failure shows later
}

bool FolderExists(const std::string& path) {
  const uint32_t attributes = platform::ReadAttributes(path.c_str());
  return attributes != platform::InvalidAttributes &&
         (attributes & platform::AttributeFolder) != 0;
}

}  // namespace archiveinstall
