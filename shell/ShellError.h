// ShellError.h: the exception the shell integration raises for the user.
//
// For the window's default exception display: what() is the full message
// in UTF-8 (the sources' French literals, and system texts converted to
// UTF-8), so show it converted with MultiByteToWideChar(CP_UTF8) through the
// wide API; its accents then show right whatever the ANSI code page. The
// message carries no full stop of its own: the display adds one by its rule.
// Any std::exception reaching the display can follow the same convention.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <stdexcept>
#include <string>

namespace shell {

class ShellError : public std::runtime_error {
 public:
  explicit ShellError(const std::string& utf8Message)
      : std::runtime_error(utf8Message) {}
};

}  // namespace shell
