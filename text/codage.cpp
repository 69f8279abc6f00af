// codage.cpp: keyed decoding and the stored, enciphered addresses.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "text/codage.h"

namespace codage {
namespace {

// Each byte is the plain address's byte plus the key's byte at the same
// position (the key repeated), modulo 256.
constexpr unsigned char kSite[32] = {
    0xD4, 0xE9, 0xE1, 0xD9, 0xE9, 0x9B, 0xA1, 0x94, 0xE3, 0xE3, 0xEC,
    0x9B, 0xCE, 0xEE, 0xC2, 0xDF, 0xD5, 0xD8, 0xD1, 0xA3, 0xDC, 0xDB,
    0xDD, 0x90, 0xE1, 0xD7, 0xE2, 0xCD, 0xE1, 0xD6, 0xD7, 0xDB};
constexpr unsigned char kMail[30] = {
    0xD9, 0xD6, 0xD6, 0xD5, 0xEA, 0xD0, 0xAC, 0xC6, 0xE1, 0xE0,
    0xDA, 0xE2, 0xDB, 0xA4, 0xD2, 0xE7, 0xCE, 0xE6, 0xAC, 0xDA,
    0xE5, 0xCA, 0xE3, 0xD1, 0xDE, 0xCA, 0x9A, 0xDB, 0xE7, 0xD4};

}  // namespace

const std::string_view TextKey = "lumivarel";
const std::string_view SiteText(reinterpret_cast<const char*>(kSite),
                                sizeof kSite);
const std::string_view MailText(reinterpret_cast<const char*>(kMail),
                                sizeof kMail);

std::string DecodeKeyed(std::string_view key, std::string_view text) {
  if (text.empty()) return std::string();
  if (key.empty()) return std::string(text);
  std::string plain(text.size(), '\0');
  std::size_t j = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    plain[i] = static_cast<char>(static_cast<unsigned char>(text[i]) -
                                 static_cast<unsigned char>(key[j]));
    if (++j == key.size()) j = 0;
  }
  return plain;
}

}  // namespace codage
