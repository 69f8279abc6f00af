// unix_links.h: symbolic links an archive made on Unix holds (mode
// 0120000, the entry's data being the link's target).
//
// A link is made only when its target is relative and, resolved against
// the link's own folder, stays inside the extraction folder; and no entry
// is ever written through a symbolic link, so that a link made by one entry
// cannot carry a later entry's bytes out of the folder.
#pragma once

#include <string>

namespace unixlinks {

// The longest target read: the same bound as an entry's name.
inline constexpr size_t kMaxTarget = 259;

// True when a part of `relative` ('\\' separating) under the folder
// hostRoot, the last part included, is a symbolic link. The parts that do
// not exist yet are not links.
bool PassesThroughLink(const std::string& hostRoot,
                       const std::string& relative);

// True when target, read from the link entry named linkName ('\\'
// separating, relative to the extraction folder), is relative and stays
// inside that folder once resolved against the link's own folder. A ".."
// after a part of the target itself is taken only where that part is a
// real folder under hostRoot (the extraction folder on disk), with no link
// on its way: below a link, ".." would climb out of wherever it leads.
// Without a root, no such ".." is taken. Else false with the reason.
bool TargetStaysInside(const std::string& linkName, const std::string& target,
                       std::string& why, const std::string& hostRoot = "");

// Replaces the file of the entry linkName under hostRoot, into which the
// entry's data (the target) was extracted, with the link it describes
// when the target passes TargetStaysInside; the file is removed either
// way. False with why.
bool TurnIntoLink(const std::string& hostRoot, const std::string& linkName,
                  std::string& why);

}  // namespace unixlinks
