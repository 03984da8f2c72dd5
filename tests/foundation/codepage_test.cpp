/*
 * Checks the byte conversions between MIK, CP866 and Windows-1251, and the guess of the code page
 * from the bytes of a text. The guess is 1 for Windows-1251, 2 for CP866 and 0 when nothing
 * decides. It is tested on strings, streams and files.
 */
#include "foundation/codepage.h"

#include "foundation/cp1251.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(CodePage, LettersAndNumeroSignMove)
{
    // Letters move by 0x40, from 0x80-0xBF to 0xC0-0xFF, and the numero sign between 0xD5 and
    // 0xB9.
    EXPECT_EQ(miktowin("\x80\xBF\xD5\x41"), "\xC0\xFF\xB9\x41");
    EXPECT_EQ(wintomik("\xC0\xFF\xB9\xA8"), "\x80\xBF\xD5\xA8");
    EXPECT_EQ(miktowin("\xA8"), "\xE8"); // Ё left by wintomik comes back as и
    // Only 0xE0-0xEF move, down by 0x30 to 0xB0-0xBF.
    EXPECT_EQ(cp866tomik("\xA0\xE0\xEF\xF0"), "\xA0\xB0\xBF\xF0");
    EXPECT_EQ(miktowin(""), "");

    // "Привет" in CP866 reaches Windows-1251 through MIK.
    EXPECT_EQ(miktowin(cp866tomik("\x8F\xE0\xA8\xA2\xA5\xE2")), "Привет"_w);
    // The literal is split because the digit 5 would otherwise be read as part of the hex escape.
    EXPECT_EQ(wintomik("Пл. №5"_w), "\x8F\xAB. \xD5"
                                    "5");
}

TEST(CodePage, EveryOtherByteIsLeftAlone)
{
    for (int b = 0; b < 256; ++b) {
        const std::string s(1, static_cast<char>(b));
        const bool mikletter = b >= 0x80 && b <= 0xBF;
        const bool winletter = b >= 0xC0;
        if (mikletter || b == 0xD5) {
            EXPECT_EQ(wintomik(miktowin(s)), s) << b;
        } else {
            EXPECT_EQ(miktowin(s), s) << b;
        }
        if (winletter || b == 0xB9) {
            EXPECT_EQ(miktowin(wintomik(s)), s) << b;
        } else {
            EXPECT_EQ(wintomik(s), s) << b;
        }
        if (b < 0xE0 || b > 0xEF) {
            EXPECT_EQ(cp866tomik(s), s) << b;
        }
    }
}

TEST(CodePage, GuessFromTheBytesOfTheLines)
{
    struct row {
        const char *name;
        std::string bytes;
        int codepage;
    };
    // A low letter is remembered across lines, so 0x80 on the first and 0xE0 on the third give 2.
    // Within one line a Windows letter wins: A0 E0 C0 gives 1, but with a line feed before C0 the
    // first line has already decided for 2.
    for (const row &r : {
             row{"empty", "", 0},
             row{"ascii", "plain text\r\nmore\r\n", 0},
             row{"MIK letters only", "\x80\x81\n\xBF\xA0\n", 0},
             row{"MIK then a CP866 upper letter", "\x80\x81\n\xBF\n\xE0\n", 2},
             row{"Windows letter first", "\xC0\n\x80\xE0\n", 1},
             row{"numero sign and FC alone", "\xD5\xFC\n", 0},
             row{"upper half without lower half", "\xE0\xEF\n", 0},
             row{"CP866 decides at its line's end", "\xA0\xE0\n\xC0\n", 2},
             row{"both on the same line", "\xA0\xE0\xC0\n", 1},
             row{"no final line break", "abc\n\xF0", 1},
             row{"CR alone is no line break", "\xA0\xE0\r\xC0", 1},
         }) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(textcodepagebytes(r.bytes), r.codepage);
        std::istringstream in(r.bytes);
        EXPECT_EQ(textcodepage(in), r.codepage);
    }
}

TEST(CodePage, GuessStopsReadingAtTheDecidingLine)
{
    const std::string bytes = std::string("\xC0\n") + std::string(200000, 'a') + "\n\xE0\xA0";
    std::istringstream in(bytes);
    EXPECT_EQ(textcodepage(in), 1);
    // Buffering may read past the deciding line, but not to the end. Had the stream failed there,
    // tellg() would give -1, a huge value once unsigned, and the check would fail as well.
    EXPECT_LT(static_cast<std::size_t>(in.tellg()), bytes.size());
}

TEST(CodePage, GuessOfAFile)
{
    const fs::path path = kvtest::uniquetempdir("kv_codepage") / "guess.txt";
    std::ofstream(path, std::ios::binary) << "\x80 line\r\n\xEF line\r\n";
    EXPECT_EQ(textcodepage(path.string()), 2);
    // Opening with trunc is enough to empty the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc);
    EXPECT_EQ(textcodepage(path.string()), 0);
    fs::remove(path);
    EXPECT_EQ(textcodepage(path.string()), 0);
    // remove() deletes only an empty folder, so the file has to go first.
    fs::remove(path.parent_path());
}
