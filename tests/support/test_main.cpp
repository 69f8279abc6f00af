// test_main.cpp: the one main of every suite.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Prints why each skipped test was skipped, one line each, so that ./test
// can list the reasons at the end of a run.
void PrintSkipReasons(const testing::UnitTest& unit) {
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      const testing::TestResult& result = *info.result();
      if (!result.Skipped()) continue;
      std::string reason;
      for (int p = 0; p < result.total_part_count(); ++p)
        if (result.GetTestPartResult(p).skipped())
          reason = result.GetTestPartResult(p).message();
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
      const size_t line = reason.find('\n');
      if (line != std::string::npos) reason.resize(line);
      std::printf("ORV-SKIPPED %s.%s: %s\n", suite.name(), info.name(),
                  reason.empty() ? "(no reason given)" : reason.c_str());
    }
  }
  std::fflush(stdout);
}

// Writes the names of the tests this run is to run, once they are chosen,
// to the file ORV_TEST_PLAN names: a run that hangs or dies leaves no
// report, and ./test then tells the tests it never reached from the others.
class PlanWriter : public testing::EmptyTestEventListener {
 public:
  explicit PlanWriter(const char* path) : path_(path) {}
  void OnTestIterationStart(const testing::UnitTest& unit, int) override {
    std::FILE* plan = std::fopen(path_.c_str(), "w");
    if (!plan) return;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
      const testing::TestSuite& suite = *unit.GetTestSuite(s);
      for (int t = 0; t < suite.total_test_count(); ++t)
        if (suite.GetTestInfo(t)->should_run())
          std::fprintf(plan, "%s.%s\n", suite.name(),
                       suite.GetTestInfo(t)->name());
    }
    std::fclose(plan);
  }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // A crash must fail the run at once, not wait on an error dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
#endif
  testing::InitGoogleTest(&argc, argv);
  if (const char* plan = std::getenv("ORV_TEST_PLAN"))
    testing::UnitTest::GetInstance()->listeners().Append(new PlanWriter(plan));
  const int status = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  PrintSkipReasons(unit);
  // A run that passed nothing and only skipped proved nothing: it says so
  // with its own exit code, which CTest counts as skipped, not passed.
  if (status == 0 && unit.successful_test_count() == 0 &&
      unit.skipped_test_count() > 0)
    return testsupport::kAllSkippedExitCode;
  return status;
}
