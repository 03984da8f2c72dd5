/*
 * Converts all 256 byte values to QString and back without loss, and replaces characters outside
 * the code page with question marks.
 */
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"

#include <gtest/gtest.h>

TEST(CodepageQt, RoundTripsEveryByteThroughQString)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(towin(fromwin(all)), all);
    EXPECT_EQ(fromwin("Потвърдете"_w), QStringLiteral("Потвърдете"));
    // The emoji takes two UTF-16 units yet gives a single question mark.
    EXPECT_EQ(towin(QStringLiteral("Да ✓ 😀")), std::string("Да"_w) + " ? ?");
}
