// name_escape.cpp: the one escape of control characters for every output.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tools/name_escape.h"

namespace nameescape {
namespace {

void Hex(std::string& out, unsigned char byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

std::string Visible(const std::string& name, bool percent) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || (percent && c == '%')) {
      Hex(out, c);
    } else if (c == 0xC2 && i + 1 < name.size() &&
               (static_cast<unsigned char>(name[i + 1]) & 0xE0) == 0x80) {
      // U+0080-U+009F: both bytes, so that the escape stays readable as
      // the character it stands for.
      Hex(out, c);
      Hex(out, static_cast<unsigned char>(name[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace nameescape
