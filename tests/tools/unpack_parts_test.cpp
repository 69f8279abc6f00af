// The parts of unpack that decide something on their own: which names a
// pattern selects, how a stored name becomes UTF-8 at its edges, and when
// the progress line shows. Code page tables are compared whole with
// Python's by scripts/checks/unpack-tool.sh.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tools/codepage.h"
#include "tools/name_escape.h"
#include "tools/progress.h"
#include "tools/unix_links.h"
#include "tools/wildcard.h"

namespace {

TEST(Wildcard, PatternsAgainstNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.txt", "README.TXT", true},
      {"*.txt", "docs\\guide.txt", true},  // '*' crosses folders
      {"*.txt", "readme.txt.bak", false},
      {"docs/*", "docs\\a\\b.c", true},
      {"docs\\*", "docs/x", true},  // either separator
      {"?.c", "a.c", true},
      {"?.c", "ab.c", false},
      {"?.c", ".c", false},
      {"?té.txt", "été.txt", true},     // '?' is one character, not a byte
      {"ÉTÉ.TXT", "été.txt", true},     // Latin-1 letters fold
      {"привет*", "ПРИВЕТ.TXT", true},  // so do Cyrillic ones
      {"ЁЖ", "ёж", true},
      {"a*b*c", "a-b-x-c", true},  // backtracking over two stars
      {"a*b*c", "a-b-x-b", false},
      {"*a*a*a*", "aaa", true},
      {"**", "", true},
      {"", "x", false},
      {"x%FF", "x%FF", true},  // an escaped byte is plain text
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard::Matches(c.pattern, c.name), c.matches)
        << c.pattern << " vs " << c.name;
}

TEST(CodePage, NamesAtTheEdges) {
  struct Case {
    std::string raw;
    bool utf8;
    int codePage;
    std::string expected;
  } cases[] = {
      {"plain\\name.txt", false, 437, "plain\\name.txt"},
      {"\xE2\x94\x80", false, 437, "\xCE\x93\xC3\xB6\xC3\x87"},  // ΓöÇ
      {"\x80\x81", false, 1252, "\xE2\x82\xAC%81"},  // € and a hole
      {"\x8F\xE0", false, 866, "\xD0\x9F\xD1\x80"},  // Пр
      {"caf\xC3\xA9", true, 437, "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       true, 437, "a%FFb"},
      {"\xC3", true, 437, "%C3"},                       // cut sequence
      {"\xC0\xAF", true, 437, "%C0%AF"},                // overlong '/'
      {"\xED\xA0\x80", true, 437, "%ED%A0%80"},         // a surrogate
      {"\xF4\x90\x80\x80", true, 437, "%F4%90%80%80"},  // past U+10FFFF
      {"\xF0\x9F\x98\x80", true, 437, "\xF0\x9F\x98\x80"},
      // Where escapes occur, a stored '%' that would read as one is
      // escaped itself; any other '%' stays.
      {"a%81", true, 437, "a%2581"},
      {"a\x81", true, 437, "a%81"},
      {"100%.txt", true, 437, "100%.txt"},
      {"%4\x81", true, 437, "%4%81"},
      {"%41", false, 1252, "%2541"},
      {"%41", false, 437, "%41"},  // every byte decodes: no escapes
  };
  for (const Case& c : cases)
    EXPECT_EQ(codepage::DecodeName(c.raw, c.utf8, c.codePage), c.expected)
        << c.raw;
  EXPECT_TRUE(codepage::LooksUtf8("\xE4\xB8\x96\xE7\x95\x8C"));  // 世界
  EXPECT_FALSE(codepage::LooksUtf8("plain.txt"));   // nothing to tell
  EXPECT_FALSE(codepage::LooksUtf8("\x8F\xE0"));    // CP866, not UTF-8
  EXPECT_FALSE(codepage::LooksUtf8("ok\xE4\xB8"));  // cut sequence
  EXPECT_TRUE(codepage::IsSupported(866));
  EXPECT_FALSE(codepage::IsSupported(932));
}

// Whatever a name holds, nothing in it reaches the terminal as a control:
// C0, DEL and the C1 range (two UTF-8 bytes) become %HH; other text,
// multi-byte letters next to C1 ones included, is left as it is.
TEST(NameEscape, ControlsBecomeHex) {
  struct Case {
    std::string name;
    bool percent;
    std::string shown;
  } cases[] = {
      {"plain/\xC3\xA9t\xC3\xA9.txt", false, "plain/\xC3\xA9t\xC3\xA9.txt"},
      {"a\x1B]0;title\x07"
       "b",
       false, "a%1B]0;title%07b"},
      {"line\nNAME: OK\r", false, "line%0ANAME: OK%0D"},
      {std::string("nul\0x", 5), false, "nul%00x"},
      {"del\x7F", false, "del%7F"},
      {"c1\xC2\x85\xC2\x9B[2J", false, "c1%C2%85%C2%9B[2J"},
      {"nbsp\xC2\xA0\xC2", false, "nbsp\xC2\xA0\xC2"},  // not controls
      {"100%\t", false, "100%%09"},
      {"100%\t", true, "100%25%09"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nameescape::Visible(c.name, c.percent), c.shown) << c.shown;
}

// A link's target judged on its text alone (no folder to look in): up
// only as far as the link's own folder is deep, and never a ".." after a
// part of the target, which could be a link leading anywhere.
TEST(LinkTarget, StaysInsideOnItsText) {
  struct Case {
    const char* link;
    const char* target;
    bool inside;
  } cases[] = {
      {"l", "f.txt", true},
      {"a\\b\\l", "../../f.txt", true},
      {"a\\b\\l", "../../../f.txt", false},
      {"a\\l", "..", true},  // the extraction folder itself
      {"l", "..", false},
      {"l", "./.", true},
      {"l", "/etc/passwd", false},
      {"l", "", false},
      {"a\\l", "x/../..", false},  // x may be a link
      {"a/l", "../a//f", true},    // either separator in the name
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(unixlinks::TargetStaysInside(c.link, c.target, why), c.inside)
        << c.link << " -> " << c.target;
  }
  std::string why;
  EXPECT_FALSE(unixlinks::TargetStaysInside(
      "l", std::string(unixlinks::kMaxTarget + 1, 'a'), why));
  EXPECT_FALSE(unixlinks::TargetStaysInside("l", std::string("a\0b", 3), why));
}

#ifndef _WIN32
uint32_t g_now = 0;
uint32_t FakeTicks() { return g_now; }

// Nothing during the first second; then one line with the entry, its
// percent and a rate, wiped before any other line; never without show.
TEST(ProgressLine, ShowsAfterASecondAndGivesWayToLines) {
  platform::SetTickSource(FakeTicks);
  for (const bool show : {true, false}) {
    g_now = 1000;
    testing::internal::CaptureStderr();
    {
      progress::Meter meter(show);
      meter.BeginEntry("big.dat", 4000000);
      g_now = 1500;
      meter.Report(10);
      const std::string early = testing::internal::GetCapturedStderr();
      EXPECT_EQ(early, "");
      testing::internal::CaptureStderr();
      g_now = 3000;  // 2 s after the start, half of 4 MB read
      meter.Report(50);
      meter.Line(stderr, "a message");
      meter.EndEntry();
    }
    const std::string late = testing::internal::GetCapturedStderr();
    if (show) {
      EXPECT_EQ(late, "\r\033[Kbig.dat  50%     1.0 MB/s\r\033[Ka message\n");
    } else {
      EXPECT_EQ(late, "a message\n");
    }
  }
  platform::SetTickSource(nullptr);
}

// With the whole work's size given, the percent is of all of it: the
// second of two entries half read is 75% of the work, not 50%.
TEST(ProgressLine, PercentOfTheWholeWork) {
  platform::SetTickSource(FakeTicks);
  g_now = 1000;
  testing::internal::CaptureStderr();
  {
    progress::Meter meter(true);
    meter.SetTotal(4000000);
    meter.BeginEntry("first", 2000000);
    meter.EndEntry();
    meter.BeginEntry("second", 2000000);
    g_now = 3000;
    meter.Report(50);
    meter.EndEntry();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\r\033[Ksecond  75%     1.5 MB/s\r\033[K");
  platform::SetTickSource(nullptr);
}
#endif

}  // namespace
