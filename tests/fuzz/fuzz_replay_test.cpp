// fuzz_replay_test.cpp: every input the fuzzers found worth keeping runs
// again through its target on each host build.
//
// A finding is fixed once; this suite keeps it fixed. Each target replays
// fuzz/regressions/<target>/ (inputs that once crashed, hung or broke a
// property) and fuzz/seeds/<target>/ (the crafted starting points), each
// input at the end of a guard-paged buffer. A failure aborts the process
// with the target's message, which names the broken property.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> RecordedInputs(const std::string& target) {
  std::vector<std::string> files;
  for (const char* kind : {"regressions", "seeds"}) {
    const std::filesystem::path dir =
        std::filesystem::path(ORV_SOURCE_DIR) / "fuzz" / kind / target;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
         it.increment(ec))
      if (it->is_regular_file()) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const auto& target : fuzzsupport::Targets())
    names.push_back(target.name);
  return names;
}

class FuzzReplay : public testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, RecordedInputsPassTheirTarget) {
  const auto& targets = fuzzsupport::Targets();
  const auto target =
      std::find_if(targets.begin(), targets.end(),
                   [&](const auto& t) { return GetParam() == t.name; });
  ASSERT_NE(target, targets.end());
  // The empty input is the first edge of every target.
  fuzzsupport::GuardedCopy empty(nullptr, 0);
  EXPECT_EQ(target->run(empty.data(), 0), 0);
  for (const std::string& file : RecordedInputs(GetParam())) {
    SCOPED_TRACE(file);
    bool ok = false;
    const std::string bytes = testsupport::ReadAll(file, &ok);
    ASSERT_TRUE(ok);
    fuzzsupport::GuardedCopy copy(bytes.data(), bytes.size());
    EXPECT_EQ(target->run(copy.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, FuzzReplay,
                         testing::ValuesIn(TargetNames()),
                         [](const auto& param) { return param.param; });

}  // namespace
