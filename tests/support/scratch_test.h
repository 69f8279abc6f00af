// scratch_test.h: the fixture of the tests that work with files in a
// folder of their own.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Each test gets a fresh, empty folder, named after its suite and itself
// because ctest runs the tests of one suite side by side, and finds the
// current folder as it was: the engine's folder walk moves it, and a later
// test must not depend on where an earlier one left it. A fixture that
// needs more derives from this one, calling its SetUp first and its
// TearDown last.
class ScratchTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path below the scratch folder, given with '/' or '\', in the
  // running platform's form.
  std::string Native(const std::string& relative) const;

  std::string dir_;  // the test's folder, native, with its separator
  std::string cwd_;  // the current folder when the test began
};

}  // namespace testsupport
