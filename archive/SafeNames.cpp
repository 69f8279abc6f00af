// SafeNames.cpp: the entry name filter used before anything is extracted.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "archive/SafeNames.h"

#include <cctype>
#include <cstring>
#include <string>

namespace safenames {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A component of dots and spaces only is the folder itself, its parent, or
// a name Windows trims down to one of them.
bool IsDotsAndSpaces(const std::string& component) {
  for (char c : component)
    if (c != '.' && c != ' ') return false;
  return true;
}

// Windows reserves these base names in every folder, whatever the
// extension: "nul.txt" and "COM1.tar.gz" open the device, not a file.
// The superscript digits of the ANSI code page (0xB9, 0xB2, 0xB3) count as
// port numbers too.
bool IsDeviceName(const std::string& component) {
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.'))
    base.pop_back();
  for (char& c : base)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const kPlain[] = {"CON", "PRN",    "AUX",
                                       "NUL", "CONIN$", "CONOUT$"};
  for (const char* name : kPlain)
    if (base == name) return true;
  if (base.size() == 4 &&
      (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
    const unsigned char digit = static_cast<unsigned char>(base[3]);
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 ||
           digit == 0xB3;
  }
  return false;
}

}  // namespace

bool IsSafeEntryName(const char* name) {
  if (name == nullptr) return false;
  if (IsSeparator(name[0])) return false;
  if (std::strchr(name, ':') != nullptr) return false;
  const char* start = name;
  for (;;) {
    const char* end = start;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    const std::string component(start, end);
    if (!component.empty() &&
        (IsDotsAndSpaces(component) || IsDeviceName(component)))
      return false;
    if (*end == '\0') return true;
    start = end + 1;
  }
}

}  // namespace safenames
