/*
 * Only proves that the test program builds and runs one trivial expectation.
 */
#include <gtest/gtest.h>
TEST(Skeleton, Runs) { EXPECT_EQ(1, 1); }
