// ArchiveInstall.cpp: every entry of an archive under one target folder.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "archive/ArchiveInstall.h"

#include <cstdint>
#include <vector>

#include "archive/Overlaps.h"
#include "archive/SafeNames.h"
#include "archive/ZipRead.h"
#include "platform/platform.h"
#include "unzip/unzip.h"

namespace archiveinstall {
namespace {

bool EndsWithSeparator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

// A cut name says nothing of what the entry was: it is never a folder.
bool IsFolderEntry(const ListedEntry& item) {
  return !item.NameCut && (EndsWithSeparator(item.Name) || item.Name.empty());
}

// Entries the walk could not read count as files that were not installed.
void CountUnread(uint64_t unread, InstallReport& counts) {
  constexpr int64_t Most = INT32_MAX;
  const int64_t n = unread < static_cast<uint64_t>(Most)
                        ? static_cast<int64_t>(unread)
                        : Most;
  auto add = [n](int32_t& field) {
    const int64_t sum = int64_t{field} + n;
    field = static_cast<int32_t>(sum < Most ? sum : Most);
  };
  counts.EntriesUnread = static_cast<int32_t>(n);
  add(counts.FilesListed);
  add(counts.FilesFailed);
}

// The spans of the list's entries, in its order, with their local headers
// read by the check.
bool EntriesOverlap(const std::string& archivePath, const EntryList& list,
                    std::vector<overlaps::LocalHeaderCopy>& headers) {
  std::vector<overlaps::EntrySpan> spans(list.size());
  for (size_t i = 0; i < list.size(); ++i)
    spans[i] = {list[i].LocalHeaderOffset, list[i].CompressedSize};
  return overlaps::EntriesOverlap(archivePath.c_str(), spans, &headers);
}

// The whole archive refused: every entry is counted, no file is written.
void RefuseArchive(const EntryList& list, InstallReport& counts,
                   const EntryObserver& observer) {
  counts.ArchiveRefused = true;
  for (const ListedEntry& item : list) {
    if (IsFolderEntry(item)) {
      counts.FoldersListed++;
      continue;
    }
    counts.FilesListed++;
    counts.FilesFailed++;
    if (observer)
      observer(item, EntryOutcome::File, packdefs::ResultBadArchive);
  }
}

}  // namespace

void InstallArchive(const std::string& archivePath,
                    const std::string& targetFolder, InstallReport* report,
                    const EntryObserver& observer) {
  InstallReport counts;
  EntryList list;
  // The target exists before anything is read from the archive.
  CreateFolderChain(targetFolder);
  const uint64_t unread = ListArchiveEntries(archivePath, list);
  std::vector<overlaps::LocalHeaderCopy> headers;
  if (EntriesOverlap(archivePath, list, headers)) {
    RefuseArchive(list, counts, observer);
    CountUnread(unread, counts);
    if (report) *report = counts;
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const ListedEntry& item = list[i];
    const bool isFolder = IsFolderEntry(item);
    (isFolder ? counts.FoldersListed : counts.FilesListed)++;
    if (!safenames::IsSafeEntryName(item.Name.c_str())) {
      (isFolder ? counts.FoldersRefused : counts.FilesRefused)++;
      if (observer) observer(item, EntryOutcome::Unsafe, packdefs::ResultOk);
      continue;
    }
    if (item.NameCut) {
      counts.FilesFailed++;
      if (observer)
        observer(item, EntryOutcome::File, packdefs::ResultWriteError);
      continue;
    }
    const std::string path = targetFolder + item.Name;
    if (isFolder) {
      CreateFolderChain(path);
      if (observer) observer(item, EntryOutcome::Folder, packdefs::ResultOk);
      continue;
    }
    unzip::ExpectEntry(
        {item.CompressedSize, item.UncompressedSize, item.Method, item.Flags,
         headers[i].HeaderRead ? headers[i].LocalHeader : nullptr, item.Zip64,
         item.LocalHeaderOffset, item.ModifiedTime});
    const UnzipResult result = unzip::ExtractEntry(
        archivePath.c_str(), path.c_str(), 0,
        static_cast<uint32_t>(item.LocalHeaderOffset), 0, 0);
    if (result != packdefs::ResultOk) counts.FilesFailed++;
    if (observer) observer(item, EntryOutcome::File, result);
  }
  CountUnread(unread, counts);
  if (report) *report = counts;
}

uint64_t ListArchiveEntries(const std::string& archivePath, EntryList& list) {
  if (!zipread::IsArchive(archivePath.c_str())) return 0;
  packdefs::ArchiveDirectory dir{};
  const int32_t opened =
      zipread::OpenArchiveDirectory(archivePath.c_str(), dir);
  if (opened == 0) {
    do {
      const packdefs::ArchiveEntry& e = dir.Entry;
      list.push_back({e.Name, e.LocalHeaderOffset64, e.CompressedSize64,
                      e.UncompressedSize64, e.Method, e.Flags, e.ModifiedTime,
                      e.Zip64, e.NameCut});
    } while (zipread::NextArchiveEntry(dir) == 0);
  }
  zipread::CloseArchiveDirectory(dir);
  // A directory that could not be walked at all (1) counts what its end
  // record promised too; no end record (-1, -2) promises nothing.
  return opened >= 0 ? packdefs::EntriesUnread(dir) : 0;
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
