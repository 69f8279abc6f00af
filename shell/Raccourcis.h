// Raccourcis.h: shell shortcut (.lnk) files that start a program.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <string>

namespace raccourcis {

// Writes LinkName + ".lnk", a shortcut that starts TargetPath with Arguments
// in WorkingFolder (empty: TargetPath's own folder, trailing '\' kept).
// The file goes into LinkFolder when it is not empty; otherwise onto the
// user's Desktop (OnDesktop) or into GroupFolder under the user's Start Menu
// (InStartMenu, which wins when both are set; only GroupFolder's last level
// is created). Both places come from the current user's "Shell Folders"
// values, or from the shell itself when a value is missing or empty; with
// no place at all no shortcut is made.
//
// All strings are in the ANSI code page. COM must be initialised on the
// calling thread. Raises shell::ShellError when the shell's link object
// cannot be made or lacks an interface, and when a "Shell Folders" value
// has the wrong type or cannot be read; a shortcut that cannot be saved is
// not an error (nothing is written and nothing is said).
void CreateShortcut(const std::string& LinkName, const std::string& TargetPath,
                    const std::string& Arguments,
                    const std::string& WorkingFolder,
                    const std::string& LinkFolder,
                    const std::string& GroupFolder, bool InStartMenu,
                    bool OnDesktop);

}  // namespace raccourcis
