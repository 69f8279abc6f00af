// wildcard.cpp: '*' and '?' over characters, case folded.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tools/wildcard.h"

#include <cstdint>
#include <vector>

namespace wildcard {
namespace {

// Lower-case form of the letters DOS code pages carry in both cases.
uint32_t Fold(uint32_t c) {
  if (c == '\\') return '/';
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;     // Latin-1
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // Cyrillic А-Я
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Cyrillic Ѐ-Џ
  return c;
}

// Characters of a UTF-8 text, folded. A stray byte becomes a value above
// every Unicode character so that it only ever equals itself.
std::vector<uint32_t> Characters(const std::string& text) {
  std::vector<uint32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char lead = p[i];
    size_t length = lead < 0x80    ? 1
                    : lead >= 0xF0 ? 4
                    : lead >= 0xE0 ? 3
                    : lead >= 0xC0 ? 2
                                   : 0;
    bool ok = length != 0 && i + length <= n;
    for (size_t k = 1; ok && k < length; ++k) ok = (p[i + k] & 0xC0) == 0x80;
    if (!ok) {
      out.push_back(0x110000u + lead);
      ++i;
      continue;
    }
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    out.push_back(Fold(c));
    i += length;
  }
  return out;
}

}  // namespace

bool Matches(const std::string& pattern, const std::string& name) {
  const std::vector<uint32_t> p = Characters(pattern);
  const std::vector<uint32_t> s = Characters(name);
  // Greedy walk with one backtrack point: the last '*' seen.
  size_t pi = 0, si = 0, star = p.size(), resume = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = si;
    } else if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
      ++pi;
      ++si;
    } else if (star != p.size()) {
      pi = star + 1;
      si = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace wildcard
