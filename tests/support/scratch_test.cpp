// scratch_test.cpp: the fixture of the tests that work with files in a
// folder of their own.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tests/support/scratch_test.h"

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace testsupport {

void ScratchTest::SetUp() {
  const testing::TestInfo* info =
      testing::UnitTest::GetInstance()->current_test_info();
  // A parameterised test's names hold '/', which would make subfolders.
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  dir_ = Scratch(name);
  cwd_ = platform::CurrentFolder();
}

void ScratchTest::TearDown() { platform::EnterFolder(cwd_.c_str()); }

std::string ScratchTest::Native(const std::string& relative) const {
  std::string path = dir_ + relative;
  for (char& c : path)
    if (c == '/' || c == '\\') c = kSep;
  return path;
}

}  // namespace testsupport
