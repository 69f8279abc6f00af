// Keyed decoding: the buttons open exactly the address that was enciphered,
// whatever bytes the key and the text hold.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <string>

#include "text/codage.h"

namespace {

using codage::DecodeKeyed;

struct Case {
  const char* what;
  std::string key;
  std::string text;
  std::string expected;
};

TEST(DecodeKeyed, TableOfCases) {
  const Case cases[] = {
      {"empty text, empty key", "", "", ""},
      {"empty text, some key", "abc", "", ""},
      {"empty key gives the text back", "", std::string("x\0y", 3),
       std::string("x\0y", 3)},
      {"key repeated from its first byte", "\x01\x02", "\x02\x04\x04\x06",
       "\x01\x02\x03\x04"},
      {"key longer than text uses its first bytes", "\x01\x02\x03\x04",
       "\x05\x05", "\x04\x03"},
      {"equal bytes decode to a kept zero byte", "ab", "aXaY",
       std::string("\0\xF6\0\xF7", 4)},
      {"one below the key byte wraps to 255", "b", "a", "\xFF"},
  };
  for (const Case& c : cases) {
    const std::string got = DecodeKeyed(c.key, c.text);
    EXPECT_EQ(got.size(), c.text.size()) << c.what;
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// The stored forms decode to addresses the shell opens in the browser and in
// the mail program; both stay under the reserved example.org domain.
TEST(DecodeKeyed, StoredAddressesDecode) {
  EXPECT_EQ(codage::TextKey.size(), 9u);
  for (char c : codage::TextKey) EXPECT_TRUE(c >= 'a' && c <= 'z');
  EXPECT_EQ(DecodeKeyed(codage::TextKey, codage::SiteText),
            "https://www.example.org/orvaline");
  EXPECT_EQ(DecodeKeyed(codage::TextKey, codage::MailText),
            "mailto:auteur.quiz@example.org");
}

}  // namespace
