// unix_links.h: symbolic links an archive made on Unix holds (mode
// 0120000, the entry's data being the link's target).
//
// A link is made only when its target is relative and, resolved against
// the link's own folder, stays inside the extraction folder; and no entry
// is ever written through a symbolic link the archive made, so that a link
// made by one entry cannot carry a later entry's bytes out of the folder.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <set>
#include <string>

namespace unixlinks {

// The longest target read: the same bound as an entry's name.
inline constexpr size_t kMaxTarget = 259;

// The links this extraction made, by entry name ('\\' separating). Links
// that stood in the folder before are the user's own (a folder linked
// elsewhere on purpose) and are walked into like folders; a link the
// archive made is never: a later entry could otherwise be carried through
// it out of the folder.
class MadeLinks {
 public:
  void Add(const std::string& name) { names_.insert(name); }
  // True when `name` is one of the links, or lies under one.
  bool OnPathOf(const std::string& name) const;

 private:
  std::set<std::string> names_;
};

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
