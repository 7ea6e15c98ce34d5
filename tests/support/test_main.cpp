// GoogleTest's main for every test program, with one difference: a run in which a
// test was skipped and none failed exits with SkippedExitCode, so that ctest shows
// the program as skipped, not as passed.
#include <gtest/gtest.h>

namespace {
constexpr int SkippedExitCode = 77;  // the SKIP_RETURN_CODE that cmake/vh.cmake gives ctest
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return SkippedExitCode;
    return result;
}
