/*
 * Checks how a map's error markers are written to a text file beside it and read back. Markers are
 * built on a real tafile, with square contours where an overlap needs a pair to link, and pass
 * through the write, read or parse functions. A line holds a code, two coordinates and, for
 * overlaps, the names of both parts; links are found again from those names and the geometry. The
 * registered store ties reading and writing to the map's life. It is global, so each test ends by
 * clearing it.
 */
#include "project/findings/errmarkerfile.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/objects.h"
#include "foundation/pointstore.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace projecttest;

namespace
{

class ErrmarkerfileTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        map = std::make_unique<tafile>();
        map->name = at("M1.A");
    }
    void TearDown() override
    {
        // Cleared before the map is released, because with a store registered the release would
        // write a marker file.
        seterrmarkerstore(nullptr);
        map.reset();
        tempfoldertest::TearDown();
    }

    // A square sub-compartment part; pod is given in Windows-1251 and kept in MIK.
    tcontour *square(std::string_view otdel, std::string_view pod, float x, float y, float side)
    {
        auto *l = new tline(&map->points(), 1);
        // Read before the first add, so the line starts at its own first corner. The fifth point
        // repeats that corner to close the ring, and the bounds can be calculated only once all
        // points are in.
        l->firstpoint = map->points().count();
        for (tfloatpoint p : {tfloatpoint{x, y}, tfloatpoint{x + side, y}, tfloatpoint{x + side, y + side},
                              tfloatpoint{x, y + side}, tfloatpoint{x, y}})
            l->lastpoint = map->points().add(p.x, p.y);
        l->calcbounds();
        map->insertline(l, 1);
        tcontour *c = newpodcontour();
        c->name = wintomik(pod);
        c->appendlink(l, true);
        l->addcontour(c);
        totdel *e = nullptr;
        // Squares with the same otdel share one totdel, which is how 12/1 gets two parts in the
        // overlap test.
        if (!map->findotdeltrim(otdel, e))
            e = map->addotdel(otdel);
        map->insertcontour(e, c);
        return c;
    }

    terrmarker *add(int32_t code, float x, float y, tcontour *a = nullptr, tcontour *b = nullptr)
    {
        auto *m = new terrmarker(code, x, y);
        m->setcontours(a, b);
        map->errmarkers().insert(m);
        return m;
    }

    terrmarker *marker(int32_t i) const { return map->errmarkers().at<terrmarker>(i); }
    std::string markerfile() const { return readfile(dir / "M1.errors"); }

    std::unique_ptr<tafile> map;
};

TEST_F(ErrmarkerfileTest, MarkersWriteTheirLinesAndReadBackWithTheirOverlapLinks)
{
    tcontour *a = square("12", "1", 0, 0, 100);
    tcontour *b = square("13", "а"_w, 50, 50, 100);
    thuntcontour h1, h2;
    h1.prefix = wintomik("ЛР"_w);
    h1.region = 5;
    h2.prefix = h1.prefix;
    h2.region = 6;
    h2.areanumber = 2;
    add(119, 12.3456f, -7.5f);
    add(overlapsubcompartments, 0, 0, a, b);
    add(overlaphunting, 0, 0, &h1, &h2);

    writeerrmarkers(*map);
    // The code takes four characters and each coordinate eleven with three decimals, so 12.3456
    // becomes 12.346. Names are kept in MIK but written in Windows-1251. A hunting name gets its
    // "-2" from areanumber; h1 has none set and stays ЛР5.
    EXPECT_EQ(markerfile(), " 119     12.346     -7.500\r\n"
                            " 111      0.000      0.000 12/1 13/" +
                                std::string("а"_w) +
                                "\r\n"
                                " 121      0.000      0.000 " +
                                std::string("ЛР5 ЛР6-2"_w) + "\r\n");

    map->errmarkers().disposeall();
    add(240, 1, 1); // replaced by the file's markers
    readerrmarkers(*map);
    ASSERT_EQ(map->errmarkers().count(), 3);
    EXPECT_EQ(marker(0)->code(), 119);
    EXPECT_FLOAT_EQ(marker(0)->x(), 12.346f);
    EXPECT_FLOAT_EQ(marker(0)->y(), -7.5f);
    EXPECT_EQ(marker(0)->firstcontour(), nullptr);
    EXPECT_EQ(marker(1)->code(), 111);
    EXPECT_EQ(marker(1)->firstcontour(), a);
    EXPECT_EQ(marker(1)->secondcontour(), b);
    EXPECT_EQ(marker(2)->code(), 121);
    // The hunting names are in the file, but h1 and h2 were not inserted in the map, and the
    // marker comes back without links.
    EXPECT_EQ(marker(2)->firstcontour(), nullptr);
    EXPECT_EQ(marker(2)->secondcontour(), nullptr);
}

TEST_F(ErrmarkerfileTest, OverlapMarkersLinkTheFirstOverlappingPairOfParts)
{
    tcontour *a1 = square("12", "1", 0, 0, 100);
    tcontour *a2 = square("12", "1", 200, 0, 100);
    square("13", "2", 1000, 1000, 10);
    tcontour *b2 = square("13", "2", 250, 50, 100);
    // 0.5 m² over a2's corner.
    tcontour *c = square("14", "3", 299.5f, 99.0f, 1);
    tcontour *d = square("15", "4", 90, 90, 20);
    (void)a1;

    struct tcase {
        std::string rest;
        double minimum;
        tcontour *first, *second;
    };
    // Parts are tried in pairs until one shares at least the minimum area. For 12/1 and 13/2, a1
    // touches neither part of 13/2, while a2 and b2 share 50 by 50, or 2500 m². The 0.5 m² of a2
    // and c passes a minimum of 0.1 but not 1. An unknown or incomplete name leaves the marker
    // without links and raises nothing.
    const std::vector<tcase> cases = {
        {" 12/1 13/2", 1, a2, b2},
        {"   12/1    13/2  ", 1, a2, b2}, // the pairs trimmed
        {" 12/1 14/3", 1, nullptr, nullptr},
        {" 12/1 14/3", 0.1, a2, c},
        {" 12/1 15/4", 1, a1, d},
        {" 99/1 13/2", 1, nullptr, nullptr},
        {" 12/1", 1, nullptr, nullptr},
        {" 12/1 13", 1, nullptr, nullptr},
        {"", 1, nullptr, nullptr},
    };
    for (const tcase &t : cases) {
        // A parse replaces the markers of the case before, so the count stays 1 without clearing
        // the list.
        parseerrmarkers(*map, " 111      0.000      0.000" + t.rest + "\r\n", t.minimum);
        ASSERT_EQ(map->errmarkers().count(), 1) << t.rest;
        EXPECT_EQ(marker(0)->firstcontour(), t.first) << t.rest;
        EXPECT_EQ(marker(0)->secondcontour(), t.second) << t.rest;
    }
}

TEST_F(ErrmarkerfileTest, ADamagedFileRaisesAndLeavesTheMarkersAlone)
{
    // Among these are a decimal comma, text joined to a number, values that are not finite or too
    // large, and doubled signs. In "5 1 2\n6 1" the first line is good, so markers may replace the
    // old ones only after the whole text has been read.
    const std::vector<std::string> bad = {
        "abc 1 2", "111 1.0", "5 1,5 2",         "5 1.0 2.0x", "+-5 1 2", "5 1e60 0",
        "5 nan 0", "5 inf 0", "99999999999 0 0", "5 1 2\n6 1", "5 - 2",   "--5 1 2",
    };
    for (const std::string &text : bad) {
        map->errmarkers().disposeall();
        add(240, 3, 4);
        EXPECT_THROW(parseerrmarkers(*map, text, 1), tgeneralerror) << text;
        ASSERT_EQ(map->errmarkers().count(), 1) << text;
        EXPECT_EQ(marker(0)->code(), 240);
    }

    writefile(dir / "M1.errors", " 119 x 1\r\n");
    registererrmarkerstore();
    EXPECT_THROW(loaderrmarkers(*map), tgeneralerror);
}

TEST_F(ErrmarkerfileTest, LooseButReadableLinesAreAccepted)
{
    parseerrmarkers(*map, "+119\t1.5  -2\n\n  240 .5 3.\r\n\r\n   \n", 1);
    ASSERT_EQ(map->errmarkers().count(), 2);
    EXPECT_EQ(marker(0)->code(), 119);
    EXPECT_FLOAT_EQ(marker(0)->y(), -2);
    EXPECT_EQ(marker(1)->code(), 240);
    EXPECT_FLOAT_EQ(marker(1)->x(), 0.5f);
    EXPECT_FLOAT_EQ(marker(1)->y(), 3);
}

TEST_F(ErrmarkerfileTest, TheReaderStopsAtTheEndOfItsBuffer)
{
    // The bytes after the view would make y 2.5.
    const std::string whole = "111 1.5 2.5\n";
    // Nine characters leave "111 1.5 2", so y has to be 2.
    parseerrmarkers(*map, std::string_view(whole).substr(0, 9), 1);
    ASSERT_EQ(map->errmarkers().count(), 1);
    EXPECT_FLOAT_EQ(marker(0)->y(), 2);

    // An exact-size heap copy: the sanitizer sees any read past it.
    for (std::string_view text : {"119 1 2", "119 1 ", "119", "111 0 0 12/1 1"}) {
        // The copy has no terminating zero. Some of these texts are too short and raise, which is
        // accepted: the test is about where reading stops, not the result.
        std::unique_ptr<char[]> copy(new char[text.size()]);
        std::copy(text.begin(), text.end(), copy.get());
        try {
            parseerrmarkers(*map, std::string_view(copy.get(), text.size()), 1);
        } catch (const tgeneralerror &) {
        }
    }
}

TEST_F(ErrmarkerfileTest, TheStoreFollowsTheMapsLifeAndMissingOrEmptyFiles)
{
    registererrmarkerstore();
    ASSERT_NE(errmarkerstore(), nullptr);

    // No file: the markers stay.
    add(240, 1, 2);
    loaderrmarkers(*map);
    EXPECT_EQ(map->errmarkers().count(), 1);

    // The release writes the file; an empty list an empty one, read as no markers.
    map.reset();
    EXPECT_EQ(markerfile(), " 240      1.000      2.000\r\n");
    map = std::make_unique<tafile>();
    map->name = at("M1.A");
    loaderrmarkers(*map);
    ASSERT_EQ(map->errmarkers().count(), 1);
    map->errmarkers().disposeall();
    map.reset();
    EXPECT_TRUE(fs::exists(dir / "M1.errors"));
    EXPECT_EQ(markerfile(), "");
    map = std::make_unique<tafile>();
    map->name = at("M1.A");
    add(119, 0, 0);
    // An empty file means no markers and clears the list, unlike a missing file, which left the
    // markers alone above.
    loaderrmarkers(*map);
    EXPECT_EQ(map->errmarkers().count(), 0);

    // A map whose folder is gone is released without its file and without harm.
    map->name = at("gone/M2.A");
    add(119, 0, 0);
    // The save used for a map's release swallows the failure, while the direct write raises it.
    // Neither makes the missing folder.
    EXPECT_NO_THROW(saveerrmarkers(*map));
    EXPECT_THROW(writeerrmarkers(*map), tgeneralerror);
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

} // namespace
