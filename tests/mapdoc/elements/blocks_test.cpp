/*
 * Exercises block lists and their definitions in three ways: drawing them, writing them as map
 * text and reading that text back. The fixture owns the point store and the set of definitions,
 * and the lists of each test are either built by hand or read from text. A reference finds its
 * definition by name, so definitions have to be in the set before a list is read, while references
 * between definitions are resolved after the last one. Drawing goes through a real canvas onto a
 * recording device, whose segments are compared as strings. The tables behind line types, texts
 * and scales are shared by the whole process and are reset around each test.
 */
#include "mapdoc/elements/blocks.h"

#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{

class BlocksTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        resetall();
        setnomscale(10000);
        // Line type 1 is what makeline uses. It has to be visible for the drawing tests to record
        // segments, and its colour is the one they expect of the pen.
        linetypes()[1].kind = 1; // plain
        linetypes()[1].visible = 1;
        linetypes()[1].color = 0x0000FF;
    }
    void TearDown() override { resetall(); }
    static void resetall()
    {
        shellsettings().reset();
        enginevars().reset();
        nomtables().reset();
        linecounters().reset();
    }

    // A line of type 1 through the points, on the fixture's store.
    tline *makeline(std::initializer_list<tfloatpoint> points)
    {
        // The line holds indexes into the store, not points of its own. The first index is the
        // store's count before adding, and the last is what the final add returned, so nothing
        // else may be added to the store in between. At least one point is needed to set
        // lastpoint.
        tline *line = newline(&store_);
        line->linetype = 1;
        line->firstpoint = store_.count();
        for (const tfloatpoint &p : points)
            line->lastpoint = store_.add(p.x, p.y);
        line->calcbounds();
        return line;
    }

    tblockdef *adddef(std::string_view name, float basex, float basey)
    {
        auto *def = new tblockdef(name);
        def->basex = basex;
        def->basey = basey;
        // A negative index would mean that the set refused the definition, as it does with a name
        // it already has. Names are cut to eight characters, so test names must differ within
        // those.
        EXPECT_GE(defs_.insert(def), 0);
        return def;
    }

    static tblockref *makeref(tblockdef *def, float x, float y, float sx, float sy, int32_t columns,
                              int32_t rows, float colspacing, float rowspacing)
    {
        // Without a definition the reference gets a name that no test defines and stays
        // unresolved. The angle keeps its default; a test that needs one sets it afterwards.
        auto *ref = new tblockref;
        ref->setname(def ? def->name() : "NONE");
        ref->definition = def;
        ref->x = x;
        ref->y = y;
        ref->scalex = sx;
        ref->scaley = sy;
        ref->columns = columns;
        ref->rows = rows;
        ref->colspacing = colspacing;
        ref->rowspacing = rowspacing;
        return ref;
    }

    // Reads the text the way the map reader hands it over: the section's first
    // line has been recognised and is still current.
    int32_t readblocks(tblocklist &list, const std::string &text, double shiftx = 0, double shifty = 0)
    {
        // The reader counts into lines, so the result tells how far reading went: text after the
        // closing line is not counted.
        std::istringstream in(text);
        int32_t lines = 0;
        ttextreader reader(in, lines);
        ReadBlocks(list, reader, tblocksource{store_, defs_}, shiftx, shifty);
        return lines;
    }
    int32_t readdefs(const std::string &text)
    {
        std::istringstream in(text);
        int32_t lines = 0;
        ttextreader reader(in, lines);
        ReadBlockDefs(defs_, reader, store_);
        // Runs after the whole section has been read, because a definition may place one that
        // comes later in the text.
        resolveblockrefs(defs_);
        return lines;
    }

    static std::string written(const tblocklist &list)
    {
        std::ostringstream out;
        WriteBlocks(list, out);
        return out.str();
    }
    std::string writtendefs() const
    {
        std::ostringstream out;
        WriteBlockDefs(defs_, out);
        return out.str();
    }

    // Declared before defs_ and so destroyed after it: the lines inside the definitions hold a
    // pointer to this store.
    tpointstore store_;
    tblockdefs defs_;
};

// World (0, 0)-(1000, 1000) on a 1000 x 1000 device: device x = x, device y = 1000 - y.
class BlockDrawTest : public BlocksTest
{
  protected:
    // Builds a segment in the form the recording device reports, from world coordinates. For
    // example (100, 200) to (104, 200) becomes "100,800-104,800".
    static std::string seg(double x1, double y1, double x2, double y2)
    {
        auto i = [](double v) { return std::to_string(std::lround(v)); };
        return i(x1) + "," + i(1000 - y1) + "-" + i(x2) + "," + i(1000 - y2);
    }

    // Comes before canvas_, which takes its address while being constructed.
    trecordcanvas device_;
    trealcanvas canvas_{&device_, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
};

TEST_F(BlockDrawTest, ThreeByTwoBlockDrawsItsDefinitionColumnByColumn)
{
    // In its own coordinates the definition is an L of two lines at the base point.
    tblockdef *def = adddef("TREE", 10, 10);
    // The base point (10, 10) falls on the position of each copy. The end (12, 10) is 2 from it
    // and lands 4 to the right at scale 2; (10, 11) lands 3 higher at scale 3.
    def->items().insert(new tblockitem(makeline({{10, 10}, {12, 10}})));
    def->items().insert(new tblockitem(makeline({{10, 10}, {10, 11}})));
    tblocklist list;
    list.insert(new tblockitem(makeref(def, 100, 200, 2, 3, 3, 2, 50, 40)));

    // Drawing a copy changes the canvas to the definition's coordinates. Unless window, clipping
    // and scale are put back, whatever is drawn next would land in the wrong place.
    const tfloatrect window = canvas_.worldwindow();
    const float scalex = canvas_.scalex(), offsety = canvas_.offsety();
    const bool abort = false;
    drawblocklist(list, abort, canvas_);

    std::vector<std::string> expected;
    // Columns are the outer loop: both rows of a column come before the next column, and both
    // lines of a copy before the next copy.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r) {
            const double x = 100 + 50 * c, y = 200 + 40 * r;
            expected.push_back(seg(x, y, x + 4, y)); // 2 units at scale 2
            expected.push_back(seg(x, y, x, y + 3)); // 1 unit at scale 3
        }
    EXPECT_EQ(device_.segments(), expected);
    // The lines in the definition keep the colour of their own type in every copy.
    for (const tdevicerecord &r : device_.records()) {
        if (r.call == tdevicecall::pencolor) {
            EXPECT_EQ(r.value, 0x0000FF);
        }
    }
    EXPECT_TRUE(canvas_.worldwindow().equals(window));
    EXPECT_TRUE(canvas_.clipwindow().equals(window));
    // Compared exactly, so a value that comes back with a rounding error fails here.
    EXPECT_EQ(canvas_.scalex(), scalex);
    EXPECT_EQ(canvas_.offsety(), offsety);
}

TEST_F(BlockDrawTest, ClippingWorksInTheDefinitionsCoordinates)
{
    // Seen from the definition the window ends at x = (1000 - 950) / 10 = 5, so the bar from 0 to
    // 100 has to be cut there. Clipping it against the world window's 1000 would leave it whole.
    tblockdef *def = adddef("BAR", 0, 0);
    def->items().insert(new tblockitem(makeline({{0, 0}, {100, 0}})));
    tblocklist list;
    // At scale 10 the bar runs from x 950 to 1950: the window cuts it at 1000.
    list.insert(new tblockitem(makeref(def, 950, 500, 10, 10, 1, 1, 1, 1)));
    const bool abort = false;
    drawblocklist(list, abort, canvas_);
    // Either direction: the clipping may turn the segment round.
    const std::vector<std::string> drawn = device_.segments();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0] == seg(950, 500, 1000, 500) || drawn[0] == seg(1000, 500, 950, 500)) << drawn[0];
}

TEST_F(BlockDrawTest, DegenerateMirroredAndUnresolvedReferences)
{
    // A scale of 0 or infinity gives no usable way back from the window to the definition's
    // coordinates, so such a reference is left out. A scale of -2 is valid: the end at 10 lands at
    // 500 - 20 = 480.
    tblockdef *def = adddef("TICK", 0, 0);
    def->items().insert(new tblockitem(makeline({{0, 0}, {10, 0}})));
    const struct {
        const char *what;
        float sx, sy;
        bool resolved;
        std::vector<std::string> expected;
    } cases[] = {
        {"scale 0 in x draws nothing", 0, 1, true, {}},
        {"scale 0 in y draws nothing", 1, 0, true, {}},
        {"an infinite scale draws nothing", INFINITY, 1, true, {}},
        {"a negative scale mirrors the copy", -2, 1, true, {seg(500, 500, 480, 500)}},
        {"an unresolved reference draws nothing", 1, 1, false, {}},
    };
    for (const auto &c : cases) {
        // The device keeps its records from case to case, so the segments of the previous one have
        // to go first.
        device_.clear();
        const tfloatrect window = canvas_.worldwindow();
        tblocklist list;
        list.insert(new tblockitem(makeref(c.resolved ? def : nullptr, 500, 500, c.sx, c.sy, 1, 1, 1, 1)));
        const bool abort = false;
        drawblocklist(list, abort, canvas_);
        EXPECT_EQ(device_.segments(), c.expected) << c.what;
        // The window must be intact after a reference that draws nothing as well.
        EXPECT_TRUE(canvas_.worldwindow().equals(window)) << c.what;
    }
}

TEST_F(BlockDrawTest, DefinitionsThatPlaceThemselvesDrawOnce)
{
    // A places B, B places A and itself: every definition is drawn once on
    // each path instead of recursing until the stack runs out.
    tblockdef *a = adddef("A", 0, 0);
    tblockdef *b = adddef("B", 0, 0);
    a->items().insert(new tblockitem(makeline({{0, 0}, {10, 0}})));
    a->items().insert(new tblockitem(makeref(b, 0, 100, 1, 1, 1, 1, 1, 1)));
    b->items().insert(new tblockitem(makeline({{0, 0}, {0, 10}})));
    b->items().insert(new tblockitem(makeref(a, 0, 0, 1, 1, 1, 1, 1, 1)));
    b->items().insert(new tblockitem(makeref(b, 0, 0, 1, 1, 1, 1, 1, 1)));
    tblocklist list;
    // A draws its line at (100, 100) and places B 100 higher, which gives the segment from (100,
    // 200) to (100, 210). B's references to A and to itself meet definitions already being drawn
    // and add nothing.
    list.insert(new tblockitem(makeref(a, 100, 100, 1, 1, 1, 1, 1, 1)));
    const bool abort = false;
    drawblocklist(list, abort, canvas_);
    EXPECT_EQ(device_.segments(),
              (std::vector<std::string>{seg(100, 100, 110, 100), seg(100, 200, 100, 210)}));
}

// Raises the painting's abort flag once it has been drawn.
class tabortingline : public tline
{
  public:
    tabortingline(tpointstore *store, bool &abort) : tline(store, 1), abort_(abort) {}
    void Draw(const bool &abort, trealcanvas &canvas) override
    {
        // The line is drawn before the flag goes up, so its own segment still counts among the
        // expected ones.
        tline::Draw(abort, canvas);
        abort_ = true;
    }

  private:
    bool &abort_;
};

TEST_F(BlockDrawTest, AbortStopsTheCopiesAtTheInstanceInProgress)
{
    bool abort = false;
    tblockdef *def = adddef("STOP", 0, 0);
    def->items().insert(new tblockitem(makeline({{0, 0}, {10, 0}})));
    tblocklist list;
    list.insert(new tblockitem(makeref(def, 100, 100, 1, 1, 3, 2, 50, 50)));
    // After the six copies: an item that raises the flag, then a copy that must not be drawn.
    auto *stopper = new tabortingline(&store_, abort);
    stopper->firstpoint = store_.add(0, 900);
    stopper->lastpoint = store_.add(10, 900);
    stopper->calcbounds();
    // The item takes it as an ordinary line; Draw is virtual, so the override still runs.
    list.insert(new tblockitem(static_cast<tline *>(stopper)));
    list.insert(new tblockitem(makeref(def, 600, 600, 1, 1, 3, 2, 50, 50)));
    drawblocklist(list, abort, canvas_);
    // Six copies of 3 x 2 and the stopper itself make seven. The reference after it adds none.
    EXPECT_EQ(device_.segments().size(), 7u);

    // Raised inside a copy, the flag ends the array there.
    abort = false;
    device_.clear();
    tblockdef *def2 = adddef("STOP2", 0, 0);
    auto *inner = new tabortingline(&store_, abort);
    inner->firstpoint = store_.add(0, 0);
    inner->lastpoint = store_.add(0, 10);
    inner->calcbounds();
    // Placed first in the definition, so the flag is up before the second line. Neither that line
    // nor the other five copies may appear, which leaves one segment.
    def2->items().insert(new tblockitem(static_cast<tline *>(inner)));
    def2->items().insert(new tblockitem(makeline({{0, 0}, {10, 0}})));
    tblocklist list2;
    list2.insert(new tblockitem(makeref(def2, 100, 100, 1, 1, 3, 2, 50, 50)));
    drawblocklist(list2, abort, canvas_);
    EXPECT_EQ(device_.segments(), std::vector<std::string>{seg(100, 100, 100, 110)});
}

// Counts come from the file: arrays, arrays of arrays and definitions that
// place many others are drawn up to maxblockcopies copies in all, and a
// reference past it is left out whole, with drawblocklist saying so.
TEST_F(BlockDrawTest, RepetitionsFromTheFileAreBounded)
{
    // Copies of "DOT" land outside the window but for the first; each drawn
    // copy still costs its clipping, which is what the limit bounds.
    tblockdef *dot = adddef("DOT", 0, 0);
    dot->items().insert(new tblockitem(makeline({{0, 0}, {1, 0}})));
    tblockdef *row = adddef("ROW", 0, 0);
    row->items().insert(new tblockitem(makeref(dot, 0, 0, 1, 1, 1000, 1, 5000, 1)));
    // Fan-out: 100 references in each of four levels, 10^8 copies in all.
    tblockdef *fan[4] = {adddef("F0", 0, 0), adddef("F1", 0, 0), adddef("F2", 0, 0), adddef("F3", 0, 0)};
    for (int level = 0; level < 3; ++level)
        for (int i = 0; i < 100; ++i)
            fan[level]->items().insert(new tblockitem(makeref(fan[level + 1], 5000, 0, 1, 1, 1, 1, 1, 1)));
    for (int i = 0; i < 100; ++i)
        fan[3]->items().insert(new tblockitem(makeref(dot, 5000, 0, 1, 1, 1, 1, 1, 1)));

    // The field whole is the result expected of drawblocklist: false when something was left out
    // for the limit. A reference with a negative count has no copies to leave out, so it gives
    // true.
    struct tcase {
        const char *what;
        tblockdef *def;
        int32_t columns, rows;
        bool whole;
        std::size_t segments; // of the reference, before the line after it
    } cases[] = {
        {"100000 x 100000 copies", dot, 100000, 100000, false, 0},
        {"a negative count draws nothing", dot, -5, 100000, true, 0},
        {"1000 x 1000 rows of 1000 through nesting", row, 1000, 1000, false, 0},
        {"99 rows of 1000 and the rows themselves: under the limit", row, 1, 99, true, 1},
        {"1000 x 100 copies: at the limit, drawn whole", dot, 1000, 100, true, 1},
        {"definitions placing many others stop at the limit", fan[0], 1, 1, false, 0},
    };
    for (const tcase &c : cases) {
        device_.clear();
        tblocklist list;
        list.insert(new tblockitem(makeref(c.def, 100, 100, 1, 1, c.columns, c.rows, 5000, 5000)));
        // Whatever follows the reference is drawn all the same.
        list.insert(new tblockitem(makeline({{500, 500}, {600, 500}})));
        const tfloatrect window = canvas_.worldwindow();
        const bool abort = false;
        EXPECT_EQ(drawblocklist(list, abort, canvas_), c.whole) << c.what;
        const std::vector<std::string> drawn = device_.segments();
        // One more than the reference's own segments, for the line that follows it.
        ASSERT_EQ(drawn.size(), c.segments + 1) << c.what;
        EXPECT_EQ(drawn.back(), seg(500, 500, 600, 500)) << c.what;
        EXPECT_TRUE(canvas_.worldwindow().equals(window)) << c.what;
    }
}

TEST_F(BlocksTest, LineItemsAreWrittenFivePointsALineAndReadBack)
{
    tblocklist list;
    // Five points fill one row exactly, and the writer then adds an empty line; the three points
    // of the second line do not cause one. The reader has to pass over that empty line.
    tline *line = makeline({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10.125f}});
    // The width is written without its sign and with one decimal, so -2.25 becomes 2.2 and cannot
    // come back as it was.
    line->width = -2.25f;
    line->number = 17;
    line->patterned = 1;
    line->side = -1;
    line->dashphase = 3.5f;
    list.insert(new tblockitem(line));
    tline *three = makeline({{1, 1}, {2, 2}, {3, 3}});
    // The field before the point count holds this flag turned round: a stored flag of 0 is written
    // as 1.
    three->storedflag = 0;
    list.insert(new tblockitem(three));
    const std::string text = written(list);
    EXPECT_EQ(text, "0 BeginBlocks\r\n"
                    "L   1   2.2 17 1 -1 3.50 0 5\r\n"
                    "  1.00 2.00  3.00 4.00  5.00 6.00  7.00 8.00  9.00 10.12\r\n"
                    "\r\n"
                    "L   1   0.0 0 0 1 0.00 1 3\r\n"
                    "  1.00 1.00  2.00 2.00  3.00 3.00\r\n"
                    "0 EndBlocks\r\n");

    tblocklist back;
    // Seven lines: the opening and closing ones, two for each item and the empty one.
    EXPECT_EQ(readblocks(back, text), 7);
    ASSERT_EQ(back.count(), 2); // the empty line made no item
    const tline *l = back.at(0)->line();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->linetype, 1);
    EXPECT_FLOAT_EQ(l->width, 2.2f);
    EXPECT_EQ(l->number, 17);
    EXPECT_EQ(l->patterned, 1);
    EXPECT_EQ(l->side, -1);
    EXPECT_FLOAT_EQ(l->dashphase, 3.5f);
    EXPECT_EQ(l->pointcount(), 5);
    EXPECT_EQ(l->pointat(l->firstpoint + 4).y, 10.12f);
    EXPECT_TRUE(l->bounds.equals(floatrect(1, 2, 9, 10.12f)));
    // Whatever code the file holds, a line read here keeps stored flag 1.
    EXPECT_EQ(back.at(1)->line()->storedflag, 1);
    EXPECT_EQ(back.at(1)->line()->pointcount(), 3);
}

TEST_F(BlocksTest, TextsSignsAndReferencesRoundTrip)
{
    tblocklist list;
    ttext *own = nullptr;
    // Type 0 gives the text a style of its own, which is written out in full after the placement.
    // The text of type 12 below takes its style from the table and is written without one.
    newtextat(own, "Бор \"стар\""_w, 0, 4, 10, 20, 30, 0.25f, 75, 5, 2.5f, 1.5f, 0x123456);
    // Pen and font are not among the arguments given to newtextat, so they are set on the text's
    // own style.
    own->ownstyle()->pen = 3;
    own->ownstyle()->font = 2;
    list.insert(new tblockitem(own));
    ttext *typed = nullptr;
    newtextat(typed, "Дъб"_w, 12, 0, -5, 6.5f, 0, 0, 90, 0);
    list.insert(new tblockitem(typed));
    tsign *sign = nullptr;
    // The angle is given in degrees but written in radians, 90 as 1.5708, while a text's angle
    // stays in degrees in the file.
    newsignat(sign, 1234, 7, 8, 90);
    list.insert(new tblockitem(sign));
    tblockdef *def = adddef("GATE", 0, 0);
    list.insert(new tblockitem(makeref(def, 1, 2, 1.5f, 2, 3, 4, 5.5f, 6.25f)));
    list.at(3)->blockref()->angle = 0.5f;
    // Without a definition it is written by name all the same, so saving a map does not lose the
    // reference.
    auto *unresolved = new tblockref;
    unresolved->setname("LOST");
    list.insert(new tblockitem(unresolved));

    const std::string text = written(list);
    // Quotes inside a text are written with a backslash so that they do not end it early. The
    // colour is written in decimal: 0x123456 is 1193046.
    EXPECT_EQ(text,
              "0 BeginBlocks\r\n"
              "T   0 10.00 20.00 30.00 0.250 4 1193046 2.50 1.50 75.00 5.00 3 2 \"Бор \\\"стар\\\"\"\r\n"_w
              "T  12 -5.00 6.50 0.00 0.000 0 \"Дъб\"\r\n"_w
              "Z 1234 7.00 8.00 1.5708\r\n"
              "B \"GATE\" 1.00 2.00 1.50 2.00 0.50 3 4 5.500 6.250\r\n"
              "B \"LOST\" 0.00 0.00 1.00 1.00 0.00 1 1 1.000 1.000\r\n"
              "0 EndBlocks\r\n");

    // Set before reading, because the reader works out the sizes on the ground from it: 2.5 x
    // 10000 / 1000 = 25 for the height and 15 for the width.
    enginevars().mapscale = 10000;
    tblocklist back;
    readblocks(back, text);
    ASSERT_EQ(back.count(), 5);
    const ttext *t = back.at(0)->text();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->ownstyle(), nullptr);
    EXPECT_EQ(t->text(), "Бор \"стар\""_w);
    EXPECT_EQ(t->placement(), 4);
    EXPECT_NEAR(t->angle(), 30 * std::numbers::pi / 180, 1e-6);
    EXPECT_FLOAT_EQ(t->spacing(), 0.25f);
    EXPECT_EQ(t->style().color, 0x123456);
    EXPECT_FLOAT_EQ(t->style().height, 2.5f);
    EXPECT_FLOAT_EQ(t->style().width, 1.5f);
    EXPECT_FLOAT_EQ(t->style().sheight, 25.0f);
    EXPECT_FLOAT_EQ(t->style().swidth, 15.0f);
    EXPECT_NEAR(t->style().slant, 75 * std::numbers::pi / 180, 1e-6);
    EXPECT_NEAR(t->style().angle2, 5 * std::numbers::pi / 180, 1e-6);
    EXPECT_EQ(t->style().pen, 3);
    EXPECT_EQ(t->style().font, 2);
    EXPECT_EQ(back.at(1)->text()->texttype(), 12);
    // Compares addresses: a typed text shares the table's style and does not copy it, so a change
    // to the table reaches the text.
    EXPECT_EQ(&back.at(1)->text()->style(), &texttypes()[12].style);
    EXPECT_EQ(back.at(2)->sign()->number(), 1234);
    // Four decimals in the file limit the precision, hence the wider tolerance than for the text
    // angles.
    EXPECT_NEAR(back.at(2)->sign()->angle(), std::numbers::pi / 2, 1e-4);
    const tblockref *ref = back.at(3)->blockref();
    EXPECT_EQ(ref->definition, def);
    EXPECT_FLOAT_EQ(ref->scalex, 1.5f);
    EXPECT_EQ(ref->columns, 3);
    EXPECT_EQ(ref->rows, 4);
    EXPECT_FLOAT_EQ(ref->rowspacing, 6.25f);
    EXPECT_FLOAT_EQ(ref->angle, 0.5f);
    EXPECT_EQ(back.at(4)->blockref()->definition, nullptr);
    EXPECT_EQ(back.at(4)->blockref()->name(), "LOST");
    // Writing the list that was read gives the same text again, which also covers the fields not
    // checked one by one.
    EXPECT_EQ(written(back), text);
}

TEST_F(BlocksTest, ATypeZeroTextTakesAPaletteColourAndTheCurrentScale)
{
    // Half the scale of the round trip, so the same height of 2.5 gives 2.5 x 5000 / 1000 = 12.5.
    enginevars().mapscale = 5000;
    tblocklist list;
    readblocks(list, "0 BeginBlocks\r\nT 0 1 2 0 0 7 4 2.5 1 90 0 1 1 \"A\"\r\n0 EndBlocks\r\n");
    ASSERT_EQ(list.count(), 1);
    const ttextstyle &s = list.at(0)->text()->style();
    // The colour field holds 4, which is taken as an entry of the palette and gives red. The large
    // number in the round trip is used as the colour itself.
    EXPECT_EQ(s.color, rgbcolor(255, 0, 0));
    EXPECT_FLOAT_EQ(s.sheight, 12.5f);
    EXPECT_FLOAT_EQ(s.swidth, 5.0f);
}

TEST_F(BlocksTest, AShiftMovesTheBlockListButNotTheDefinitions)
{
    // Read first, so that the reference to BOX finds its definition when the list is read.
    readdefs("0 BeginDefs\r\n"
             "D \"BOX\" 1.00 2.00 100.00 100.00\r\n"
             "0 BeginBlocks\r\n"
             "L   1   0.0 0 0 1 0.00 0 2\r\n"
             "  1.00 2.00  3.00 4.00\r\n"
             "Z   5 1.00 2.00 0.0000\r\n"
             "0 EndBlocks\r\n"
             "0 EndDefs\r\n");
    tblocklist list;
    readblocks(list,
               "0 BeginBlocks\r\n"
               "L   1   0.0 0 0 1 0.00 0 2\r\n"
               "  1.00 2.00  3.00 4.00\r\n"
               "T   3 5.00 6.00 0.00 0.000 7 \"x\"\r\n"
               "Z   5 7.00 8.00 0.0000\r\n"
               "B \"BOX\" 9.00 10.00 1.00 1.00 0.00 1 1 1.000 1.000\r\n"
               "0 EndBlocks\r\n",
               100, 200);
    // Every kind of item is moved by (100, 200): the line's first x from 1 to 101, its last y from
    // 4 to 204.
    ASSERT_EQ(list.count(), 4);
    const tline *line = list.at(0)->line();
    EXPECT_EQ(line->pointat(line->firstpoint).x, 101);
    EXPECT_EQ(line->pointat(line->lastpoint).y, 204);
    EXPECT_EQ(list.at(1)->text()->x(), 105);
    EXPECT_EQ(list.at(1)->text()->y(), 206);
    EXPECT_EQ(list.at(2)->sign()->x(), 107);
    EXPECT_EQ(list.at(2)->sign()->y(), 208);
    EXPECT_EQ(list.at(3)->blockref()->x, 109);
    EXPECT_EQ(list.at(3)->blockref()->y, 210);
    const tblockdef *box = defs_.find("BOX");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(list.at(3)->blockref()->definition, box);
    // A definition lies in its own coordinates and is placed by the reference, which has already
    // been moved. Moving both would shift the drawn copy twice.
    const tline *boxline = box->items().at(0)->line();
    EXPECT_EQ(boxline->pointat(boxline->firstpoint).x, 1);
    EXPECT_EQ(box->items().at(1)->sign()->x(), 1);
}

TEST_F(BlocksTest, DefinitionsResolveForwardKeepTheFirstOfANameAndRoundTrip)
{
    const std::string text = "0 BeginDefs\r\n"
                             "D \"OUTER\" 0.00 0.00 100.00 100.00\r\n"
                             "0 BeginBlocks\r\n"
                             "B \"INNER\" 5.00 0.00 1.00 1.00 0.00 2 1 10.000 1.000\r\n"
                             "0 EndBlocks\r\n"
                             "D \"INNER\" 0.00 0.00 100.00 100.00\r\n"
                             "0 BeginBlocks\r\n"
                             "L   1   0.0 0 0 1 0.00 0 2\r\n"
                             "  0.00 0.00  0.00 10.00\r\n"
                             "0 EndBlocks\r\n"
                             "D \"INNER\" 0.00 0.00 7.00 7.00\r\n"
                             "0 BeginBlocks\r\n"
                             "Z   1 0.00 0.00 0.0000\r\n"
                             "0 EndBlocks\r\n"
                             "0 EndDefs\r\n";
    // All fifteen lines are consumed, including those of the second INNER: a dropped definition
    // still has to be read to its end, or its items would be taken for something else.
    EXPECT_EQ(readdefs(text), 15);
    ASSERT_EQ(defs_.count(), 2);
    const tblockdef *inner = defs_.find("INNER");
    const tblockdef *outer = defs_.find("OUTER");
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(inner->extra1, 100.0f); // the first of the name
    EXPECT_EQ(inner->items().at(0)->kind(), tblockitem::kline);
    // OUTER was read before INNER existed, so this pointer comes from resolveblockrefs.
    EXPECT_EQ(outer->items().at(0)->blockref()->definition, inner);

    // Written in name order; the second INNER is gone.
    const std::string again = writtendefs();
    EXPECT_EQ(again, "0 BeginDefs\r\n"
                     "D \"INNER\" 0.00 0.00 100.00 100.00\r\n"
                     "0 BeginBlocks\r\n"
                     "L   1   0.0 0 0 1 0.00 0 2\r\n"
                     "  0.00 0.00  0.00 10.00\r\n"
                     "0 EndBlocks\r\n"
                     "D \"OUTER\" 0.00 0.00 100.00 100.00\r\n"
                     "0 BeginBlocks\r\n"
                     "B \"INNER\" 5.00 0.00 1.00 1.00 0.00 2 1 10.000 1.000\r\n"
                     "0 EndBlocks\r\n"
                     "0 EndDefs\r\n");

    // The outer definition draws its forward reference completely.
    trecordcanvas device;
    // This fixture has no canvas, so the test makes one with the same window and device as the
    // drawing tests.
    trealcanvas canvas{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
    tblocklist list;
    readblocks(
        list, "0 BeginBlocks\r\nB \"OUTER\" 100.00 100.00 1.00 1.00 0.00 1 1 1.000 1.000\r\n0 EndBlocks\r\n");
    const bool abort = false;
    drawblocklist(list, abort, canvas);
    // OUTER at (100, 100) places INNER at 105 and, one column spacing of 10 further, at 115. The
    // line is 10 high, from y 100 to 110, which is 900 to 890 on the device.
    EXPECT_EQ(device.segments(), (std::vector<std::string>{"105,900-105,890", "115,900-115,890"}));
}

TEST_F(BlocksTest, NamesOrderAsBytesThenByLength)
{
    // Covers a name that begins another, one that is too long, small letters after capitals, and a
    // letter outside ASCII. The last sorts at the end only if bytes are compared as unsigned
    // values.
    for (const char *name : {"B", "AB", "A", "ABCDEFGHIJ", "Я", "a"})
        adddef(name, 0, 0);
    std::vector<std::string> names;
    for (int32_t i = 0; i < defs_.count(); ++i)
        names.push_back(defs_.at(i)->name());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "AB", "ABCDEFGH", "B", "a", "Я"}));
    // The name searched for is cut in the same way as a stored one; a shorter name such as "ABC"
    // has to match in full and finds nothing.
    EXPECT_NE(defs_.find("ABCDEFGHXYZ"), nullptr); // cut to 8
    EXPECT_EQ(defs_.find("ABC"), nullptr);
}

TEST_F(BlocksTest, UnknownLettersAndDamagedFields)
{
    // Unknown letters and the empty line are passed over, and a text whose type is outside the
    // table is dropped, so of the items just the reference and the sign remain. Lines ending
    // without a carriage return are read as well.
    tblocklist list;
    const int32_t lines = readblocks(list, "0 BeginBlocks\r\n"
                                           "N whatever\r\n"
                                           "X 1 2 3\r\n"
                                           "\r\n"
                                           "B \"Q\" abc 2.00 x 1.00 0.00 2.5 1 1.000 1.000\r\n"
                                           "T 251 1 2 0 0 0 \"beyond the table\"\n"
                                           "Z 3 1.00 2.00 0.5\n"
                                           "0 EndBlocks\n"
                                           "after");
    // The closing line is the eighth, and the text after it is left for the caller.
    EXPECT_EQ(lines, 8);
    ASSERT_EQ(list.count(), 2);
    const tblockref *ref = list.at(0)->blockref();
    EXPECT_EQ(ref->name(), "Q");
    // In a reference a field that is not a number becomes 0 and reading goes on; the fields after
    // it keep their places, so y is still 2.
    EXPECT_EQ(ref->x, 0);
    EXPECT_EQ(ref->y, 2);
    EXPECT_EQ(ref->scalex, 0);
    // For a count 2.5 is not a whole number and gives 0, not 2.
    EXPECT_EQ(ref->columns, 0);
    EXPECT_EQ(list.at(1)->sign()->number(), 3);
}

TEST_F(BlocksTest, TextFileErrorsReachTheMapReader)
{
    // Three kinds of damage that end the reading: a sign coordinate that is no number, a line that
    // announces three points when the text ends after two, and a height beyond the range of a
    // float.
    const char *damaged[] = {
        "0 BeginBlocks\r\nZ 1 2.00 oops 0\r\n0 EndBlocks\r\n",
        "0 BeginBlocks\r\nL   1   0.0 0 0 1 0.00 0 3\r\n  1.00 2.00  3.00 4.00",
        "0 BeginBlocks\r\nT 0 1 2 0 0 7 4 1e39 1 90 0 1 1 \"A\"\r\n",
    };
    for (const char *text : damaged) {
        tblocklist list;
        EXPECT_THROW(readblocks(list, text), tgeneralerror) << text;
        // The list must not hold the item whose reading failed.
        EXPECT_EQ(list.count(), 0);
    }
    EXPECT_EQ(linecounters().lines, 0); // the half-read line was released
}

} // namespace
