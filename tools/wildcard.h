// wildcard.h: the name patterns of the command line.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <string>

namespace wildcard {

// True when the UTF-8 name matches the UTF-8 pattern: '*' stands for any
// run of characters ('/' included, so "*.TXT" finds text files in every
// folder), '?' for exactly one character, anything else for itself without
// regard to case, as on DOS (ASCII, Latin-1, Greek and Cyrillic letters
// are folded). '\' and '/' are the same separator in both. A byte that is
// not part of valid UTF-8 counts as one character of its own.
bool Matches(const std::string& pattern, const std::string& name);

}  // namespace wildcard
