// The inset boxes of a cadastral map file: their stored form, where a box
// stands against the map frame and what it draws, a file box's loading and
// reloading, and files that show each other.
#include "cadastre/files/afilec.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "layers/mapframe.h"
#include "tests/cadastre/files/cadfilefixture.h"
#include "tests/cadastre/files/cadmapfixture.h"
#include "tests/cadastre/files/cadtestfile.h"

#include <chrono>
#include <map>
#include <set>
#include <sstream>

using namespace cadfiletest;
using cadfiles::tfileinsetbox;
using cadfiles::tinsetbox;
using cadfiles::tinsetmode;

namespace
{

// These tests write small text map files into the test's folder, open them through the format
// slots and have their inset boxes drawn on a canvas that only records its calls. What they check
// is the bytes a box list is stored as, the place and colour of a box, when a file box reads its
// file again, and where files that show each other stop. SetUp installs the text form with a read
// counter, so each test can tell a loaded copy used again from a fresh read. Tests that set the
// draw hook see the file a box hands over instead of its strokes.
class InsetTest : public cadfiletest
{
  protected:
    void SetUp() override { cadtestfile::install(&reads); }
    void TearDown() override
    {
        // The hooks set by the tests capture locals by reference, and those are gone once the test
        // body returns. The base class then restores the format slots, which drops the reader
        // holding a pointer to reads.
        cadfiles::insetfiledraw() = nullptr;
        cadfiletest::TearDown();
    }

    std::unique_ptr<cadfiles::tafilec> openfile(std::string_view name)
    {
        auto f = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(0, 0, 1, 1));
        EXPECT_TRUE(f->openfile(path(name), nullptr, false));
        return f;
    }
    // The reader counts under the full path, so the bare name is extended the same way. A file
    // that was never read gives 0.
    int readsof(std::string_view name) { return reads[path(name)]; }

    std::map<std::string, int> reads;
    trecordcanvas device;
    // One map unit is one device unit, with y turned over: world y 300 lands on device y 1000 -
    // 300 = 700. The canvas keeps the address of device, so device has to be declared first.
    trealcanvas canvas{&device, {0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
};

std::string stored(const cadfiles::tinsetboxlist &list)
{
    std::ostringstream out;
    list.write(out);
    return out.str();
}

// Gives the four bytes lowest first, so le32(6) is 06 00 00 00.
std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}

TEST_F(InsetTest, TheListIsStoredAsCountThenEachBoxsKindAndName)
{
    cadfiles::tafilec f(nullptr, floatrect(0, 0, 1, 1));
    EXPECT_EQ(stored(f.insets()), le32(0));

    f.insets().add(std::make_unique<tinsetbox>(&f));
    auto box = std::make_unique<tfileinsetbox>(&f);
    box->filename = "plan.a";
    f.insets().add(std::move(box));
    f.insets().add(std::make_unique<tfileinsetbox>(&f)); // no name: a length of 0
    const std::string bytes = stored(f.insets());
    // A plain box is its kind 0 alone, while a file box is kind 1, the name's length and the name
    // without a terminator. That makes 30 bytes: 4 for the count, 4 for the plain box, 14 for
    // plan.a and 8 for the box without a name.
    EXPECT_EQ(bytes, le32(3) + le32(0) + le32(1) + le32(6) + "plan.a" + le32(1) + le32(0));

    cadfiles::tafilec back(nullptr, floatrect(0, 0, 1, 1));
    std::istringstream in(bytes);
    ASSERT_TRUE(back.insets().read(in));
    ASSERT_EQ(back.insets().count(), 3);
    EXPECT_EQ(back.insets().at(0)->GetName(), "box");
    EXPECT_EQ(back.insets().at(1)->GetName(), "plan.a");
    // The owner is not part of the stored bytes; a box read back belongs to the file whose list
    // did the reading.
    EXPECT_EQ(back.insets().at(1)->owner, &back);
    EXPECT_EQ(stored(back.insets()), bytes);

    struct tcase {
        const char *what;
        std::string bytes;
        int32_t kept;
    };
    // A failed read keeps the boxes completed before the damage, and kept is their number. The
    // huge length would be -16 as a signed number, so it has to be refused in either reading.
    const tcase damaged[] = {
        {"an unknown kind", le32(2) + le32(0) + le32(2), 1},
        {"a name past the end", le32(1) + le32(1) + le32(50) + "plan", 0},
        {"a huge name length", le32(1) + le32(1) + le32(0xFFFFFFF0u), 0},
        {"fewer boxes than counted", le32(3) + le32(0), 1},
        {"no count", "\1\0", 0},
    };
    for (const tcase &c : damaged) {
        SCOPED_TRACE(c.what);
        cadfiles::tafilec g(nullptr, floatrect(0, 0, 1, 1));
        std::istringstream damagedin(c.bytes);
        EXPECT_FALSE(g.insets().read(damagedin));
        EXPECT_EQ(g.insets().count(), c.kept);
    }
}

TEST_F(InsetTest, APlainBoxStandsAtTheFramesRightEdgeAndTopValueOutlined)
{
    struct tcase {
        const char *what;
        tinsetmode mode;
        uint8_t fill;
        tcolor pen;
    };
    // The same colour is passed in every case, but only the one-colour mode may use it; the other
    // modes keep pen 0.
    const tcase cases[] = {{"own colours", tinsetmode::screen, 1, 0},
                           {"one colour", tinsetmode::colour, 1, 0x00FF00},
                           {"plotter", tinsetmode::plot, 1, 0},
                           {"unfilled", tinsetmode::screen, 0, 0}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        writebytes(dir / "k.a", "plain\n");
        auto f = openfile("k.a");
        f->mapframe().west = 200;
        f->mapframe().south = 300;
        f->mapframe().east = 800;
        f->mapframe().north = 900;
        ASSERT_EQ(f->insets().count(), 1);
        tinsetbox &box = *f->insets().at(0);
        box.fill = c.fill;
        device.clear();
        const bool abort = false;
        // Drawing is what places the box. It is 100 units wide and high, so the right edge at 800
        // gives x = 800 - 100 = 700, and y is the frame's south value, 300.
        f->drawinsets(abort, canvas, c.mode, 0x00FF00);

        // World (700, 300)-(800, 400): device x 700..800, y 600..700.
        EXPECT_EQ(box.x, 700);
        EXPECT_EQ(box.y, 300);
        std::vector<tdevicerecord> fills;
        for (const tdevicerecord &r : device.drawings())
            if (r.call == tdevicecall::fillrect)
                fills.push_back(r);
        // fill doubles as the expected number of filled rectangles, 0 or 1. The assertion also
        // guards the indexing below.
        ASSERT_EQ(fills.size(), size_t(c.fill));
        if (c.fill) {
            EXPECT_EQ(fills[0].a, (tdevicepoint{700, 600}));
            EXPECT_EQ(fills[0].b, (tdevicepoint{800, 700}));
        }
        // Sorting leaves the order of the four sides open, but each side's direction still counts.
        std::vector<std::string> segments = device.segments();
        std::sort(segments.begin(), segments.end());
        EXPECT_EQ(segments, (std::vector<std::string>{"700,600-800,600", "700,700-700,600", "800,600-800,700",
                                                      "800,700-700,700"}));
        for (const tdevicerecord &r : device.drawings()) {
            if (r.call == tdevicecall::lineto) {
                EXPECT_EQ(r.pencolor, c.pen);
            }
        }
        // The canvas maps the map again afterwards.
        EXPECT_EQ(canvas.devicerect(), (tdevicerect{0, 0, 1000, 1000}));
        // A box draws through a mapping and clip of its own; if these stayed on the canvas,
        // whatever is drawn next would land inside the box.
        EXPECT_EQ(canvas.todevice(0, 0), (tdevicepoint{0, 1000}));
        EXPECT_TRUE(canvas.clipwindow().equals(floatrect(0, 0, 1000, 1000)));
    }
}

TEST_F(InsetTest, AFileBoxWithoutItsFileDrawsNothing)
{
    // The second line has no name, so its box keeps an empty one; the first names a file that is
    // not on disk.
    writebytes(dir / "k.a", "file gone.a\nfile\n");
    auto f = openfile("k.a");
    ASSERT_EQ(f->insets().count(), 2);
    bool drawn = false;
    cadfiles::insetfiledraw() = [&](cadfiles::tafilec &, const bool &, trealcanvas &, tinsetmode, uint32_t) {
        drawn = true;
    };
    for (int32_t i = 0; i < 2; ++i) {
        auto &box = dynamic_cast<tfileinsetbox &>(*f->insets().at(i));
        EXPECT_EQ(box.contentwidth(), 0);
        EXPECT_EQ(box.contentheight(), 0);
        EXPECT_TRUE(box.contentrect().equals(box.bounds));
    }
    const bool abort = false;
    f->drawinsets(abort, canvas, tinsetmode::screen, 0);
    EXPECT_TRUE(device.drawings().empty());
    EXPECT_FALSE(drawn);
}

TEST_F(InsetTest, AFileBoxReadsItsFileAgainOnlyWhenItIsMoreThanTenSecondsNewer)
{
    writebytes(dir / "k.a", "file plan.a\n");
    writebytes(dir / "plan.a", "zeml 12345\ncontour 5000300 0 0 50 20\n");
    // Five minutes back keeps all the times set below in the past.
    const auto then = fs::last_write_time(dir / "plan.a") - std::chrono::minutes(5);
    fs::last_write_time(dir / "plan.a", then);
    auto f = openfile("k.a");
    auto &box = dynamic_cast<tfileinsetbox &>(*f->insets().at(0));
    std::vector<float> widths;
    cadfiles::insetfiledraw() = [&](cadfiles::tafilec &file, const bool &, trealcanvas &, tinsetmode,
                                    uint32_t) {
        widths.push_back(file.extents().Right - file.extents().Left);
    };
    const bool abort = false;
    f->drawinsets(abort, canvas, tinsetmode::screen, 0);
    f->drawinsets(abort, canvas, tinsetmode::screen, 0);
    EXPECT_EQ(readsof("plan.a"), 1);
    ASSERT_NE(box.loadedfile(), nullptr);

    struct tstep {
        int seconds;
        int reads;
        float width;
    };
    // Saved anew, wider; the copy loaded goes only once the file is more than 10 seconds newer.
    writebytes(dir / "plan.a", "zeml 12345\ncontour 5000300 0 0 80 20\n");
    // The age is measured against the copy now loaded. At 11 seconds the file is read again, and
    // at 15 it is only 4 seconds newer than that copy, so the count stays at 2.
    const tstep steps[] = {{5, 1, 50}, {10, 1, 50}, {11, 2, 80}, {15, 2, 80}};
    for (const tstep &s : steps) {
        SCOPED_TRACE(s.seconds);
        // Writing the file gave it the current time, minutes past the limit, so the time has to be
        // set before each drawing.
        fs::last_write_time(dir / "plan.a", then + std::chrono::seconds(s.seconds));
        widths.clear();
        f->drawinsets(abort, canvas, tinsetmode::screen, 0);
        EXPECT_EQ(readsof("plan.a"), s.reads);
        EXPECT_EQ(widths, std::vector<float>{s.width});
    }
}

TEST_F(InsetTest, AFileBoxDrawsItsFileScaledIntoTheBoxWithoutTheFilesOwnBoxes)
{
    cadmaptest::tcleansettings settings;
    // Type 1 is the one rectangle() files its line under. It is switched on after the settings
    // object, whose constructor resets visibility.
    linetypes()[1].visible = 1;
    // The frame's right edge at 1000 and top value at 0: B's 200 x 100 units
    // fill the box at world (800, 0)-(1000, 100), device y 900..1000.
    writebytes(dir / "a.a", "file b.a\n");
    writebytes(dir / "b.a", "zeml 12345\ncontour 5000300 0 0 200 100\nfile a.a\n");
    auto a = openfile("a.a");
    a->mapframe().west = a->mapframe().south = 0;
    a->mapframe().east = a->mapframe().north = 1000;
    const bool abort = false;
    a->drawinsets(abort, canvas, tinsetmode::colour, 0x00ABCD);
    // Only the presence of the four sides is checked, so repeated or further strokes do no harm
    // here.
    std::set<std::string> segments;
    for (const std::string &s : device.segments())
        segments.insert(s);
    for (const char *side :
         {"800,1000-1000,1000", "1000,1000-1000,900", "1000,900-800,900", "800,900-800,1000"})
        EXPECT_EQ(segments.count(side), 1u) << side;
    for (const tdevicerecord &r : device.drawings()) {
        if (r.call == tdevicecall::lineto) {
            EXPECT_EQ(r.pencolor, 0x00ABCDu);
        }
    }
    // B was read for the box; A was not read again for B's box.
    EXPECT_EQ(readsof("b.a"), 1);
    // The one read of a.a is the opening above.
    EXPECT_EQ(readsof("a.a"), 1);
}

TEST_F(InsetTest, FilesShowingEachOtherAreReadOnceAndNestOnlySoDeep)
{
    // Each file's drawing draws its own boxes, as the file's drawing does.
    std::vector<std::string> drawn;
    // Passing the call on to the file's own boxes makes the nesting real, so drawn lists the files
    // in the order they are entered.
    cadfiles::insetfiledraw() = [&](cadfiles::tafilec &file, const bool &abort, trealcanvas &c,
                                    tinsetmode mode, uint32_t colour) {
        drawn.push_back(fs::path(file.name()).filename().string());
        file.drawinsets(abort, c, mode, colour);
    };
    const bool abort = false;

    // A shows B, B shows A and itself.
    writebytes(dir / "a.a", "file b.a\n");
    writebytes(dir / "b.a", "file a.a\nfile b.a\n");
    auto a = openfile("a.a");
    for (tinsetmode mode : {tinsetmode::screen, tinsetmode::colour, tinsetmode::plot}) {
        drawn.clear();
        a->drawinsets(abort, canvas, mode, 0);
        // Inside B both boxes name a file already being drawn, A or B itself, so neither reaches
        // the hook. Without that stop the calls would recurse.
        EXPECT_EQ(drawn, std::vector<std::string>{"b.a"});
    }
    EXPECT_EQ(readsof("a.a"), 1);
    EXPECT_EQ(readsof("b.a"), 1);

    // A chain of eight files, each showing the next.
    const int32_t files = 8;
    for (int32_t i = 0; i < files; ++i)
        writebytes(dir / ("c" + std::to_string(i) + ".a"), "file c" + std::to_string(i + 1) + ".a\n");
    auto first = openfile("c0.a");
    drawn.clear();
    first->drawinsets(abort, canvas, tinsetmode::screen, 0);
    std::vector<std::string> expected;
    // c0.a is opened directly and does not count as a level; c1.a is the first.
    for (int32_t i = 1; i <= cadfiles::insetdepthlimit; ++i)
        expected.push_back("c" + std::to_string(i) + ".a");
    EXPECT_EQ(drawn, expected);
    // Files beyond the limit are not even read, so the limit is applied before loading and not
    // just before drawing.
    for (int32_t i = 1; i < files; ++i)
        EXPECT_EQ(readsof("c" + std::to_string(i) + ".a"), i <= cadfiles::insetdepthlimit ? 1 : 0) << i;
}

} // namespace
