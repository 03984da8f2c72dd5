/*
 * Checks the conversion between UTF-8 and Windows-1251, both in literals and at run time, and the
 * comparison that ignores case.
 */
#include "foundation/cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251, LiteralsBecomeWindows1251Bytes)
{
    struct row {
        std::string_view text;
        std::string_view bytes;
    };
    for (row r : {row{"АЯая"_w, "\xC0\xDF\xE0\xFF"}, row{"Ёё№"_w, "\xA8\xB8\xB9"},
                  row{"a „б“ –"_w, "a \x84\xE1\x93 \x96"}, row{""_w, ""}}) {
        EXPECT_EQ(r.text, r.bytes);
    }
    // The literal is converted at compile time to one byte per letter, three here instead of six
    // in UTF-8.
    static_assert("ЕГН"_w.size() == 3);
}

TEST(Cp1251, EveryByteSurvivesUtf8RoundTrip)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(cp1251::fromutf8(cp1251::toutf8(all)), all);
    EXPECT_EQ(cp1251::toutf8("\xC3\xF0\xE5\xF8\xEA\xE0"), "Грешка");
}

TEST(Cp1251, UnmappableAndMalformedInputBecomesQuestionMark)
{
    // Split so that the b is not taken as a hex digit of the escape.
    EXPECT_EQ(cp1251::fromutf8("a€b"), "a\x88"
                                       "b");
    // A character of three bytes gives one question mark, not three.
    EXPECT_EQ(cp1251::fromutf8("日"), "?");
    EXPECT_EQ(cp1251::fromutf8("\xFF"
                               "x\xD0"),
              "?x?"); // bad lead byte, truncated sequence
}

TEST(Cp1251, UpperCaseKnowsEveryCyrillicLetter)
{
    // The letters after the space lie outside the unbroken alphabet range, so a plain offset would
    // miss them.
    EXPECT_EQ(cp1251::uppercase("абвгдежзийклмнопрстуфхцчшщъьюя ёўіїєґ abc 123"_w),
              "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЬЮЯ ЁЎІЇЄҐ ABC 123"_w);
    EXPECT_TRUE(cp1251::sametext("Мащаб"_w, "МАЩАБ"_w));
    EXPECT_FALSE(cp1251::sametext("Мащаб"_w, "Мащаба"_w));
    EXPECT_FALSE(cp1251::sametext("a"_w, "б"_w));
}
