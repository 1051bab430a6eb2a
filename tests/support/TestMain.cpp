// The main of every test program: gtest_main's, except that a run in which some tests were
// skipped and none failed ends with PELMOR_TEST_SKIPPED, which CTest's SKIP_RETURN_CODE
// shows as skipped. A program that holds many cases is one CTest test under Wine, where a
// skip would otherwise pass unseen.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  if (failed != 0) return failed;
  return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? PELMOR_TEST_SKIPPED : 0;
}
