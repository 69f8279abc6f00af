// open_failure.h: what unpack says when an archive cannot be opened, in
// the words of the system or of what is wrong with the file, rather than
// one guess for every case.
#pragma once

#include <string>

namespace openfailure {

// Why the file at path (as the user gave it) could not be read as an
// archive: the system's reason ("No such file or directory"), "is a
// folder", "not a ZIP archive", "truncated: ...", "lists no entry"...
std::string WhyNotOpened(const std::string& path);

// Why the folder at hostPath could not be made: the system's reason.
std::string WhyNoFolder(const std::string& hostPath);

}  // namespace openfailure
