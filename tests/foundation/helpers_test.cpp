/*
 * Checks the small runtime helpers: the console error line, the pending I/O error, the errno
 * mapping, printer page geometry, pen mode names and the abort poll. The error tests capture
 * stdout and compare it byte for byte, so spacing and line breaks count. The pending I/O error and
 * the installed message pump are shared by the whole process, so the tests that use them first
 * clear or save that state.
 */
#include "foundation/cp1251.h"
#include "foundation/helpers.h"
#include "foundation/pump.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

TEST(Helpers, WriteErrorLine)
{
    testing::internal::CaptureStdout();
    // The code is right-aligned in three columns between the prefix and the message, so 2 prints
    // as "  2" and 207 fills the field. Code 0 prints nothing at all, not even the line break. The
    // text for 207 stops after 30 characters.
    writeerror(2, " ioerror ");
    writeerror(0, " ioerror ");
    writeerror(207, "x");
    writeerror(18, "x"); // not in this table: the text is empty
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n ioerror   2 File not found\n\nx207 Invalid floating point operati\n\nx 18 \n");
}

TEST(Helpers, CheckIoReportsAndClearsThePendingError)
{
    // Drops an error that earlier code may have left pending; otherwise the first checkio would
    // print it and the empty capture would fail.
    ioresult();
    testing::internal::CaptureStdout();
    EXPECT_EQ(checkio(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_LT(::open("/nonexistent/kv/file.dat", O_RDONLY), 0);
    setioerror(errno);
    testing::internal::CaptureStdout();
    EXPECT_EQ(checkio(), 0);
    EXPECT_EQ(checkio(), 0); // already cleared
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n ioerror   2 File not found\n");
}

TEST(Helpers, ErrnoBecomesRunTimeCodes)
{
    EXPECT_EQ(ioerrorcode(0), 0);
    EXPECT_EQ(ioerrorcode(ENOENT), 2);
    EXPECT_EQ(ioerrorcode(ENOTDIR), 3);
    EXPECT_EQ(ioerrorcode(EMFILE), 4);
    EXPECT_EQ(ioerrorcode(EACCES), 5);
    EXPECT_EQ(ioerrorcode(EROFS), 150);
    EXPECT_EQ(ioerrorcode(ENOSPC), 101);
}

TEST(Helpers, PrinterPageFromCapabilities)
{
    tprintercaps caps;
    caps.horzsize = 203;
    caps.vertsize = 289;
    caps.logpixelsx = 600;
    caps.logpixelsy = 300;
    caps.physicaloffsetx = 100;
    caps.physicaloffsety = 50;
    caps.physicalwidth = 4960;
    caps.physicalheight = 3508;
    const tprinterpage p = printerpagefrom(caps);
    EXPECT_EQ(p.widthpx, 4795); // round(600 × 203 / 25.4)
    // 300 × 289 / 25.4 = 3413.39, rounded to 3413; the vertical size uses its own resolution, not
    // the 600 of the x axis.
    EXPECT_EQ(p.heightpx, 3413);
    EXPECT_EQ(p.resx, 600);
    EXPECT_EQ(p.resy, 300);
    EXPECT_DOUBLE_EQ(p.leftmm, 100 / 600.0 * 25.4);
    EXPECT_DOUBLE_EQ(p.topmm, 50 / 300.0 * 25.4);
    EXPECT_DOUBLE_EQ(p.physwidthmm, 4960 / 600.0 * 25.4);
    EXPECT_DOUBLE_EQ(p.rightmm, p.physwidthmm - 203 - p.leftmm);
    EXPECT_DOUBLE_EQ(p.bottommm, p.physheightmm - 289 - p.topmm);
    EXPECT_EQ(p.leftpx, 100);
    EXPECT_EQ(p.rightpx, 4960 - 4795 - 100);
    EXPECT_EQ(p.bottompx, 3508 - 3413 - 50);

    // No resolution reported: millimetres stay 0 instead of dividing by it.
    const tprinterpage none = printerpagefrom(tprintercaps{});
    EXPECT_EQ(none.leftmm, 0);
    EXPECT_EQ(none.widthpx, 0);
}

TEST(Helpers, PenModeNames)
{
    EXPECT_EQ(penmodenames[0], "Черно"_w);
    EXPECT_EQ(penmodenames[4], "Цвят на писеца"_w);
    EXPECT_EQ(penmodenames[8], "Смеване на основата и инветиран писец"_w);
    EXPECT_EQ(penmodenames[15], "NotXor");
}

namespace
{
struct tcountingpump : tmessagepump {
    int calls = 0;
    void pump() override { ++calls; }
};
} // namespace

TEST(Helpers, CheckAbortPumpsButNeverAborts)
{
    tcountingpump pump;
    tmessagepump *previous = messagepump();
    setmessagepump(&pump);
    EXPECT_FALSE(checkabort());
    EXPECT_EQ(pump.calls, 1);
    // The counting pump is local to this test, so the former pump must be back before it goes out
    // of scope.
    setmessagepump(previous);
}
