// codage.h: keyed decoding of the addresses the installer's buttons open.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace codage {

// Returns text with the repeated key subtracted byte by byte, modulo 256.
// An empty text gives an empty result; an empty key gives the text back.
// The result has the text's length; zero bytes inside it are kept.
std::string DecodeKeyed(std::string_view key, std::string_view text);

// The key and the two enciphered addresses. Only these forms are stored:
// the plain addresses exist only for the moment of a click.
extern const std::string_view TextKey;
extern const std::string_view SiteText;  // an https:// address
extern const std::string_view MailText;  // a mailto: address

}  // namespace codage
