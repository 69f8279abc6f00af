// name_escape.h: how unpack writes a name wherever a person or a script
// reads it (listings, test lines, messages, the progress line).
//
// A name is archive data: a control character in it could move the cursor,
// wipe an earlier line, set the window title or forge a result line. Every
// C0 control (0x00-0x1F), DEL (0x7F) and C1 control (U+0080-U+009F, the
// UTF-8 bytes C2 80-C2 9F) is written as %HH (two upper-case hex digits per
// byte), so that nothing in a name acts on the terminal and a line stays
// one line.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <string>

namespace nameescape {

// The name with its control characters escaped. With percent set, '%' is
// escaped as %25 too, so that the text can be turned back into the bytes
// (the line formats for scripts need that; people's listings do not).
std::string Visible(const std::string& name, bool percent = false);

}  // namespace nameescape
