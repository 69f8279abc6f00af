// archive_file.h: a second look at the archive file, past what the
// directory reader tells: why it could not be opened, in the words of the
// system or of what is wrong with the file rather than one guess for every
// case, and the archive's comment, which the reader does not keep.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <string>

namespace archivefile {

// Why the file at path (as the user gave it) could not be read as an
// archive: the system's reason ("No such file or directory"), "is a
// folder", "not a ZIP archive", "truncated: ...", "lists no entry"...
std::string WhyNotOpened(const std::string& path);

// The comment of the archive at path: empty when there is none or no end
// record is found.
std::string Comment(const std::string& path);

// Why the folder at hostPath could not be made: the system's reason.
std::string WhyNoFolder(const std::string& hostPath);

}  // namespace archivefile
