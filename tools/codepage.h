// codepage.h: turns an entry name as stored into the UTF-8 name a Linux
// user expects.
//
// Archives made on DOS store names in the machine's code page; an entry
// with general-purpose bit 11 stores UTF-8. Either way the result is UTF-8,
// and a byte that has no character (one a code page leaves undefined, or
// one that breaks a UTF-8 sequence) is written as %HH (upper-case hex), so
// every name stays valid UTF-8 and no two different bytes meet in one name;
// where such escapes can occur (UTF-8 names, code pages with undefined
// bytes), a stored '%' followed by two hex digits is written %25.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>

namespace codepage {

// Code page used when none is given.
inline constexpr int DefaultCodePage = 437;

// True for a code page with a table here (437, 850, 852, 866, 1252).
bool IsSupported(int number);

// "437, 850, ..." for messages and help.
std::string SupportedList();

// True when raw is well-formed UTF-8 with at least one character beyond
// ASCII: a name from a Unix maker that is one is taken as UTF-8 even
// without bit 11, as such makers store names in the user's locale.
bool LooksUtf8(const std::string& raw);

// The UTF-8 form of raw: as UTF-8 when utf8 is set (the entry's bit 11),
// else from code page `number`, which must be supported.
std::string DecodeName(const std::string& raw, bool utf8, int number);

}  // namespace codepage
