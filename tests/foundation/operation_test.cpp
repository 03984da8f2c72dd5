/*
 * Checks that raiseabort marks only the most recently started toperation still alive, and that
 * destroying it makes the enclosing one current again.
 */
#include "foundation/operation.h"

#include <gtest/gtest.h>

TEST(Operation, AbortReachesTheInnermostRunningOperation)
{
    EXPECT_FALSE(raiseabort()); // nothing runs
    toperation outer;
    EXPECT_EQ(runningoperation(), &outer);
    {
        toperation inner;
        EXPECT_TRUE(raiseabort());
        EXPECT_TRUE(inner.aborted());
        EXPECT_FALSE(outer.aborted());
    }
    EXPECT_EQ(runningoperation(), &outer);
    EXPECT_TRUE(raiseabort());
    EXPECT_TRUE(outer.aborted());
}
