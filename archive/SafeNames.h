// SafeNames.h: tells entry names that stay inside the target folder from
// names that would leave it or misuse the system's special names.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

namespace safenames {

// True when the entry name (as the directory reader gives it, '\' or '/'
// separating components) may be joined to a target folder. False for a
// name that starts with a separator, holds a ':' anywhere (a drive letter
// or an alternate data stream), has a component made only of dots and
// spaces ("..", ".", " ."), or has a component that names a device (CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9, also with an
// extension or trailing dots and spaces, in any case). Empty components
// (a doubled separator, the trailing one of a folder entry) are allowed:
// they name nothing.
bool IsSafeEntryName(const char* name);

}  // namespace safenames
