// ArchiveInstall.h: extracts every entry of an archive under a target
// folder, and the two folder helpers it uses.
//
// The installation goes on whatever happens to a single entry: a failed
// entry leaves no file behind and the next one is tried. Entry names that
// would leave the target folder or name a device are skipped. The caller
// may ask for a report of what happened, in counts and per entry.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/packdefs.h"

namespace archiveinstall {

using packdefs::UnzipResult;

// One item of the entry list, in directory order, duplicates kept.
struct ListedEntry {
  std::string Name;            // '\' separates; a folder's ends with '\'
  uint64_t LocalHeaderOffset;  // where the engine finds the entry
  // What the central directory says, which the engine holds the entry to
  // (in 64 bits where a Zip64 field gave the numbers).
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
  uint16_t Method = 0;
  uint16_t Flags = 0;
  packdefs::DosDateTime ModifiedTime = 0;
  bool Zip64 = false;
  // The stored name was longer than a name may be, and was cut: the entry
  // is refused (ResultWriteError) rather than made under another name.
  bool NameCut = false;
};
using EntryList = std::vector<ListedEntry>;

// What InstallArchive did, for a caller that wants to tell success from
// failure. Refused entries are counted in the listed ones too.
struct InstallReport {
  int32_t FilesListed = 0;     // file entries in the directory
  int32_t FilesFailed = 0;     // file entries the engine did not extract
  int32_t FilesRefused = 0;    // file entries skipped for their name
  int32_t FoldersListed = 0;   // folder entries in the directory
  int32_t FoldersRefused = 0;  // folder entries skipped for their name
  // Entries the end record counts that the directory walk could not read
  // (a damaged record ended it): counted as listed and failed files too.
  int32_t EntriesUnread = 0;
  // The entries overlap (see archive/Overlaps.h): nothing was extracted,
  // no folder entry made, and every file entry counts as failed.
  bool ArchiveRefused = false;
};

// How one entry was handled.
enum class EntryOutcome {
  File,    // handed to the engine; the result says how it went
  Folder,  // its folder was made (as far as it could be)
  Unsafe,  // skipped: its name would leave the target or names a device
};

// Told about every entry in turn, with the engine's result for a file
// (ResultOk otherwise).
using EntryObserver =
    std::function<void(const ListedEntry&, EntryOutcome, UnzipResult)>;

// Makes the target folder chain, lists the archive and extracts each entry
// under targetFolder (which ends with '\'). A name ending in '\' makes a
// folder; any other goes to the engine with attributes 0 and no progress
// window. report and observer may be left out. An archive whose entries
// overlap is refused whole before anything is written: each file entry is
// told to the observer as failed with ResultBadArchive (folder entries are
// not told), and report->ArchiveRefused is set.
void InstallArchive(const std::string& archivePath,
                    const std::string& targetFolder,
                    InstallReport* report = nullptr,
                    const EntryObserver& observer = nullptr);

// Appends one item per directory entry; nothing when the file is not an
// archive. A walk that ends early keeps the entries found before; the
// number of entries the end record counts beyond them is returned.
uint64_t ListArchiveEntries(const std::string& archivePath, EntryList& list);

// Makes the folder named by path (ending with '\') and every missing parent,
// outermost first, as far as they can be made. The last character of path
// is always dropped, so a path without the trailing '\' loses its last
// component.
void CreateFolderChain(const std::string& path);

// True when path names an existing folder.
bool FolderExists(const std::string& path);

}  // namespace archiveinstall
