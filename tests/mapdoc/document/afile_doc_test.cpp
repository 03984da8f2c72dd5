/*
 * Builds a map document, files lines, signs, labels, texts and contours in it, and checks the
 * lists, flags, areas and table calls that result. Most tests start from a fresh map tied to a
 * window that only records what it is asked to do. The table tests put a project service in front
 * of the map, and its tables write their calls to one shared log, so the order of calls is checked
 * too. The element counters, the shell settings, the project service and the marker store are
 * shared by the whole process, so fixtures and tests reset what they change.
 */
#include "mapdoc/document/afile.h"

#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/undo.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/services/layersvc.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/mapdoc/mapfixture.h"
#include "platform/ini/inifile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Draws nothing and has no canvas, so only calls that ask the window for something can be observed
// through it. The counters and the list grow over a whole test, so later checks compare running
// totals.
class twindow : public tmapwindow
{
  public:
    trealcanvas *canvas() override { return nullptr; }
    tcolor backgroundcolor() const override { return 0; }
    void redraw() override { ++redraws; }
    void zoomrect(const tfloatrect &) override {}
    void showbynumber(const std::string &otdel, const std::string &pod, bool) override
    {
        shown.push_back(otdel + "/" + pod);
    }
    void showcurcontour(bool) override { ++curshown; }

    int redraws = 0;
    int curshown = 0;
    std::vector<std::string> shown;
};

class AfileDoc : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The settings outlive a single test, so they go back to their defaults before the map is
        // built.
        shellsettings().reset();
        map = std::make_unique<tafile>(&window);
    }
    // The map is released here, while the window it was given and everything a derived fixture
    // installed still exist.
    void TearDown() override { map.reset(); }

    // A line of the points, filed in the map under the type.
    tline *addline(const std::vector<tfloatpoint> &pts, uint8_t type = 1)
    {
        return maptest::addline(*map, pts, type);
    }
    totdel *otdel(std::string_view name) { return maptest::otdel(*map, name); }
    // A closed outline of one line, filed in the compartment.
    tcontour *addcontour(std::string_view compartment, std::string_view name, std::vector<tfloatpoint> pts)
    {
        return maptest::addoutline(*map, otdel(compartment), name, std::move(pts));
    }
    // Corners run from (x, y) along x first. With side 100 the gross area is 10000 and the
    // perimeter 400, the figures the area and perimeter checks rely on.
    tcontour *square(std::string_view compartment, std::string_view name, float x, float y, float side)
    {
        return addcontour(compartment, name, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
    }

    // Declared before the map, so it is destroyed after it: the map is built with this window's
    // address.
    twindow window;
    std::unique_ptr<tafile> map;
};

// ---- a new map

TEST_F(AfileDoc, NewMapHasTheStartValues)
{
    EXPECT_EQ(map->name, "noname");
    EXPECT_EQ(map->saved, 1);
    EXPECT_EQ(map->loaded, 1);
    EXPECT_TRUE(map->extents.equals(floatrect(0, 0, 5000, 5000)));
    EXPECT_TRUE(map->lastview.equals(map->extents));
    // Read in pairs with refy, the reference corners are (0,0), (0,5000), (5000,5000) and
    // (5000,0), which are the corners of the start extents.
    EXPECT_EQ(map->refx, (std::array<float, 4>{0, 0, 5000, 5000}));
    EXPECT_EQ(map->refy, (std::array<float, 4>{0, 5000, 5000, 0}));
    EXPECT_EQ(map->csystem, -1);
    EXPECT_EQ(map->sheetkind, 0);
    EXPECT_EQ(map->originx, 0);
    // Two blanks mean that no enterprise code is set, and hascode reports false for them.
    EXPECT_EQ(map->gs().code(), "  ");
    EXPECT_FALSE(map->gs().hascode());
    EXPECT_EQ(map->otdelcount(), 0);
    EXPECT_EQ(map->contourcount(), 0);
    EXPECT_EQ(map->undo().count(), 0);
}

TEST_F(AfileDoc, CreationAndReleaseStartTheElementCountersAfresh)
{
    addline({{0, 0}, {1, 1}});
    square("1", "a", 0, 0, 10);
    // The plain line and the single outline line of the square make two. The counters lie outside
    // the map, so they can still be read after it is released.
    EXPECT_EQ(linecounters().lines, 2);
    EXPECT_EQ(contourcounters().contours, 1);
    map.reset();
    EXPECT_EQ(linecounters().lines, 0);
    EXPECT_EQ(contourcounters().contours, 0);
    EXPECT_EQ(contourcounters().links, 0);

    // No map exists at this point, so the odd values can only be cleared by the construction of
    // the next one. Release was checked on its own above.
    linecounters().lines = 42;
    contourcounters().links = 7;
    map = std::make_unique<tafile>();
    EXPECT_EQ(linecounters().lines, 0);
    EXPECT_EQ(contourcounters().links, 0);
}

// ---- filing

TEST_F(AfileDoc, LinesGoToTheHeadOfTheirTypeAndWidenTheExtents)
{
    // Small extents make the widening visible. Line a fits inside and changes nothing; b pushes
    // the left edge to -20 and the bottom to 40, while its right end at 4 does not pull the right
    // edge in from 10.
    map->extents.init(0, 0, 10, 10);
    map->saved = 1;
    tline *a = addline({{0, 0}, {5, 5}}, 7);
    tline *b = addline({{-20, 3}, {4, 40}}, 7);
    EXPECT_EQ(map->lines(7).head, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->linetype, 7);
    EXPECT_TRUE(map->extents.equals(floatrect(-20, 0, 10, 40)));
    EXPECT_EQ(map->saved, 0);

    map->saved = 1;
    // Removal takes the line out of its list and marks it deleted but does not free it, which is
    // what allows it to be reinserted below.
    map->removeline(a);
    EXPECT_EQ(map->lines(7).head, b);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(a->deleted, 1);
    EXPECT_EQ(map->saved, 0);

    // A line that is not filed is left as it is.
    map->saved = 1;
    map->removeline(a);
    EXPECT_EQ(map->saved, 1);

    // The line comes back at the head of its type, not at its earlier place behind b.
    map->reinsertelement(a);
    EXPECT_EQ(map->lines(7).head, a);
    EXPECT_EQ(a->deleted, 0);
}

TEST_F(AfileDoc, SignsAreRefusedOutsideTheTableAndNearAnotherOfTheirNumber)
{
    tsign *first = nullptr;
    newsignat(first, 17, 100.0f, 50.0f, 0);
    ASSERT_TRUE(map->insertsign(first, 17));

    struct tcase {
        int32_t number;
        float x, y;
        bool filed;
    };
    // Measured against the first sign at (100, 50): 0.2 and 0.3 off is too near, while exactly 0.5
    // off along one axis is enough. Number 18 may share the spot because only signs of the same
    // number are compared. 1510 is the last number accepted; 1511 and -1 are refused.
    const tcase cases[] = {
        {17, 100.2f, 50.3f, false}, {17, 100.5f, 50.0f, true}, {17, 100.0f, 49.5f, true},
        {18, 100.0f, 50.0f, true},  {1511, 0, 0, false},       {-1, 0, 0, false},
        {1510, 0, 0, true},
    };
    for (const tcase &c : cases) {
        tsign *s = nullptr;
        // Created with number 5, which no case uses, so it shows whether insertsign changed the
        // number.
        newsignat(s, 5, c.x, c.y, 0);
        const bool filed = map->insertsign(s, c.number);
        EXPECT_EQ(filed, c.filed) << c.number << " " << c.x << " " << c.y;
        if (filed) {
            EXPECT_EQ(s->number(), c.number);
            EXPECT_EQ(map->signs(c.number).head(), s);
        } else {
            // A refused sign keeps its number and stays with the caller, who has to dispose of it.
            EXPECT_EQ(s->number(), 5);
            disposesign(s);
        }
    }
    // The first sign and the two that lay exactly half a unit away.
    EXPECT_EQ(map->signs(17).count(), 3u);
    EXPECT_EQ(map->signs(1510).count(), 1u);

    map->removeelement(first);
    EXPECT_EQ(map->signs(17).count(), 2u);
    map->reinsertelement(first);
    EXPECT_EQ(map->signs(17).head(), first);
}

TEST_F(AfileDoc, FractionLabelsOfTheSameTextsNeedHalfAUnitBetweenThem)
{
    auto label = [](float x, float y, std::string_view num) {
        // Created as type 1, which no case asks for, so the type found after filing must have been
        // set by insertfraction.
        auto *d = new tdrob(1);
        d->MoveTo(x, y);
        d->setnumerator(num);
        d->setdenominator("12");
        return d;
    };
    ASSERT_TRUE(map->insertfraction(label(10, 10, "3a"), 2));

    struct tcase {
        float x, y;
        std::string_view num;
        uint8_t kind;
        bool filed;
    };
    // The existing label stands at (10, 10) with 3a over 12. An offset of 0.3 is refused and 0.5
    // is filed. A different numerator or a different type may share the point exactly, and type 11
    // is refused whatever its place.
    const tcase cases[] = {
        {10.3f, 10.0f, "3a", 2, false}, {10.0f, 9.7f, "3a", 2, false}, {10.5f, 10.0f, "3a", 2, true},
        {10.0f, 10.5f, "3a", 2, true},  {10.0f, 10.0f, "3b", 2, true}, {10.0f, 10.0f, "3a", 3, true},
        {0, 0, "x", 11, false},
    };
    map->saved = 1;
    for (const tcase &c : cases) {
        tdrob *d = label(c.x, c.y, c.num);
        const bool filed = map->insertfraction(d, c.kind);
        EXPECT_EQ(filed, c.filed) << c.x << " " << c.y << " " << c.num << " " << int(c.kind);
        if (filed)
            EXPECT_EQ(d->drobtype(), c.kind);
        else
            delete d;
    }
    // The first label, the two half a unit away and the one with 3b. The label of type 3 went to
    // another list.
    EXPECT_EQ(map->fractions(2).count(), 4u);
    // Unlike lines, filed fraction labels do not clear the saved flag.
    EXPECT_EQ(map->saved, 1);

    tdrob *head = map->fractions(2).head();
    // Once removed, the label belongs to the caller again, hence the delete that follows.
    map->removefraction(head);
    EXPECT_EQ(map->fractions(2).count(), 3u);
    delete head;
}

TEST_F(AfileDoc, TextsTakeTheirTypesStyleAndLeaveTheSavedFlag)
{
    ttext *t = nullptr;
    newtext(t, 0);
    map->saved = 1;
    ASSERT_TRUE(map->inserttext(t, 3));
    EXPECT_EQ(t->texttype(), 3);
    // The addresses are compared, not the values: a text of this type uses the style in the type
    // table itself, so changing that entry changes the text as well.
    EXPECT_EQ(&t->style(), &texttypes()[3].style);
    EXPECT_EQ(map->texts(3).head(), t);
    EXPECT_EQ(map->saved, 1);

    ttext *refused = nullptr;
    newtext(refused, 0);
    // Type 251 is refused, and the text remains with the caller to dispose of.
    EXPECT_FALSE(map->inserttext(refused, 251));
    disposetext(refused);

    map->removeelement(t);
    EXPECT_TRUE(map->texts(3).empty());
    map->reinsertelement(t);
    EXPECT_EQ(map->texts(3).head(), t);
    EXPECT_EQ(map->texts(3).count(), 1u);
}

// The label pass keeps what it works out: bounds that moved with the
// contour's lines are stored and no longer marked out of date.
TEST_F(AfileDoc, LabelPointsPassStoresTheBounds)
{
    tcontour *c = square("1", "a", 0, 0, 10);
    // Bounds are worked out once for the untouched square, so there are stale values for the later
    // pass to replace.
    c->calcbounds();
    tline *edge = c->ring().front().line;
    // The move goes straight to the point store, which tells neither the line nor the contour.
    // That is why the line's bounds are recalculated and the contour is marked by hand before the
    // pass runs.
    map->points().movepoint(edge->firstpoint, 100, 100); // its first corner moved
    edge->calcbounds();
    c->boundsdirty = 1;
    map->calclabelpoints();
    EXPECT_EQ(c->boundsdirty, 0);
    EXPECT_FLOAT_EQ(c->bounds.Right, 100);
    EXPECT_FLOAT_EQ(c->bounds.Bottom, 100);
}

TEST_F(AfileDoc, ScaleTextsScalesOnlyTheOwnStylesOfTypeZero)
{
    ttext *own = nullptr;
    // The last two arguments are the text's own height 2 and width 3. Scale 5000 multiplies both
    // by 5, giving 10 and 15.
    newtextat(own, "a", 0, 7, 0, 0, 0, 1, 90, 0, 2, 3);
    map->inserttext(own, 0);
    ttext *typed = nullptr;
    newtext(typed, 4);
    map->inserttext(typed, 4);
    const float before = typed->style().swidth;
    map->scaletexts(5000);
    EXPECT_FLOAT_EQ(own->style().sheight, 10);
    EXPECT_FLOAT_EQ(own->style().swidth, 15);
    // A text of type 4 takes its style from the shared table, so scaling it here would alter every
    // text of that type.
    EXPECT_EQ(typed->style().swidth, before);
}

// ---- contours and their lines

TEST_F(AfileDoc, AContourTakenOutAndPutBackKeepsOneNodeOnEachOfItsLines)
{
    // The two lines together close a ring: a runs from (0,0) to (10,10) by way of (10,0), and b
    // returns by way of (0,10).
    tline *a = addline({{0, 0}, {10, 0}, {10, 10}});
    tline *b = addline({{10, 10}, {0, 10}, {0, 0}});
    tcontour *c = newpodcontour();
    c->name = "1";
    // A contour and its line refer to each other separately: the link stands in the contour's
    // ring, the node on the line. Both have to be set when a contour is built by hand.
    for (tline *l : {a, b}) {
        c->appendlink(l, true);
        l->addcontour(c);
    }
    map->insertcontour(otdel("5"), c);
    tcontour *other = square("5", "2", 50, 50, 5);
    a->addcontour(other); // a second contour on a keeps its node

    map->saved = 1;
    // Taking the contour out removes its nodes from a and b but must leave the node of the other
    // contour on a.
    map->removeelement(c);
    EXPECT_EQ(map->otdelofcontour(c), nullptr);
    EXPECT_FALSE(a->usedbycontour(c));
    EXPECT_FALSE(b->usedbycontour(c));
    EXPECT_TRUE(a->usedbycontour(other));

    map->reinsertelement(c);
    EXPECT_EQ(map->saved, 0);
    EXPECT_EQ(map->otdelofcontour(c), otdel("5"));
    // Reinsertion puts the nodes back. A count of 2 would mean they were added on top of nodes
    // that had not been removed, and 0 that the line no longer knows its contour.
    for (tline *l : {a, b}) {
        int nodes = 0;
        for (const tlinecontour *n : l->contours())
            nodes += n == c;
        EXPECT_EQ(nodes, 1);
    }
    EXPECT_TRUE(a->usedbycontour(other));
    detachcontour(*other); // other is not on a's ring: a's node goes with its own lines only
    EXPECT_TRUE(a->usedbycontour(other));
}

TEST_F(AfileDoc, ASplitLinkFollowsTheLineInItsOwnDirection)
{
    tline *a = addline({{0, 0}, {10, 0}});
    tline *b = addline({{10, 0}, {10, 10}});
    tline *c = addline({{10, 10}, {0, 0}});
    tcontour *forward = newpodcontour();
    tcontour *backward = newpodcontour();
    // Both rings hold a, b, c in the same order and differ only in the direction flag of their
    // links.
    for (tline *l : {a, b, c}) {
        forward->appendlink(l, true);
        backward->appendlink(l, false);
    }
    map->insertcontour(otdel("1"), forward);
    map->insertcontour(otdel("1"), backward);
    tline *added = addline({{5, 0}, {10, 0}});

    // The new piece continues b in b's own direction. A ring that runs along b meets it after b,
    // giving a, b, added, c; a ring that runs against b meets it first, giving a, added, b, c. The
    // new link takes over the direction flag of b's link.
    insertsplitlink(*forward, b, added);
    insertsplitlink(*backward, b, added);
    ASSERT_EQ(forward->ringcount(), 4);
    EXPECT_EQ(forward->ringline(2), added);
    EXPECT_EQ(forward->ring()[2].forward, 1);
    ASSERT_EQ(backward->ringcount(), 4);
    EXPECT_EQ(backward->ringline(1), added);
    EXPECT_EQ(backward->ringline(2), b);
    EXPECT_EQ(backward->ring()[1].forward, 0);
    EXPECT_TRUE(added->usedbycontour(forward));
    EXPECT_TRUE(added->usedbycontour(backward));

    tline *stranger = addline({{0, 0}, {1, 1}});
    // A line that is not in the ring gives no place to insert at, so the ring keeps its four
    // links.
    insertsplitlink(*forward, stranger, added);
    EXPECT_EQ(forward->ringcount(), 4);
}

TEST_F(AfileDoc, ContainmentNeedsTheInnerPointStrictlyInside)
{
    tcontour *outer = square("1", "1", 0, 0, 100);
    tcontour *inner = square("1", "2", 20, 20, 10);
    EXPECT_TRUE(contourinside(*inner, *outer));
    EXPECT_FALSE(contourinside(*outer, *inner));

    // All lines inside, but the inner point put on the outer boundary.
    tcontour *touching = square("1", "3", 0, 40, 10);
    // The point (0, 45) lies on the left edge of the outer square. A point on the edge does not
    // count as inside, even though the outline itself stays within the outer bounds.
    touching->innerx = 0;
    touching->innery = 45;
    EXPECT_FALSE(contourinside(*touching, *outer));

    // One of the outline's own lines is inside it when the bounds hold.
    tline *own = outer->ringline(0);
    EXPECT_TRUE(lineinside(*own, *outer));
    // Starts inside at x 50 and leaves through the edge at x 100, so one end inside is not enough.
    tline *across = addline({{50, 50}, {150, 50}});
    EXPECT_FALSE(lineinside(*across, *outer));
    tline *within = addline({{50, 50}, {60, 60}});
    EXPECT_TRUE(lineinside(*within, *outer));

    EXPECT_FLOAT_EQ(contourperimeter(*outer), 400);
}

// ---- areas

TEST_F(AfileDoc, CutOutsLeaveTheContourTheyLieIn)
{
    tcontour *p = square("1", "a", 0, 0, 100);
    tcontour *cut = square("1", "b", 20, 20, 10);
    // The parent is given by compartment and sub-compartment name, not by pointer. Several
    // contours may carry that name, and the cases below cover how the right one is picked.
    cut->parent = newparentref();
    cut->parent->compartment = "1";
    cut->parent->subcompartment = "a";

    // Two parts of one name: the cut-out lies in the second.
    tcontour *q1 = square("2", "a", 0, 0, 100);
    tcontour *q2 = square("2", "a", 200, 0, 100);
    tcontour *cut2 = square("2", "c", 250, 50, 10);
    cut2->parent = newparentref();
    cut2->parent->compartment = "2";
    cut2->parent->subcompartment = "a";
    // Two parts, neither holding the cut-out: nothing is subtracted.
    tcontour *cut3 = square("2", "d", 500, 500, 10);
    cut3->parent = newparentref();
    cut3->parent->compartment = "2";
    cut3->parent->subcompartment = "a";

    // One part that does not hold it loses the area all the same.
    tcontour *r = square("3", "a", 0, 0, 100);
    tcontour *cut4 = square("3", "e", 500, 500, 10);
    cut4->parent = newparentref();
    cut4->parent->compartment = "3";
    cut4->parent->subcompartment = "a";

    // A cut-out that names itself as its parent.
    tcontour *self = square("4", "s", 0, 0, 20);
    self->parent = newparentref();
    self->parent->compartment = "4";
    self->parent->subcompartment = "s";

    // False keeps the result in the contours and leaves the project tables out of it.
    map->calcareas(false);
    EXPECT_FLOAT_EQ(p->area, 10000);
    // The gross area of 10000 less the 10 by 10 cut-out. The area field keeps the gross figure,
    // and only netarea is reduced.
    EXPECT_FLOAT_EQ(p->netarea, 9900);
    EXPECT_EQ(p->closed, 1);
    EXPECT_FLOAT_EQ(cut->netarea, 100);
    EXPECT_FLOAT_EQ(q1->netarea, 10000);
    // Of the two parts only this one, from x 200 to 300, holds cut2 at (250, 50), so it alone
    // loses 100. The cut-out at (500, 500) lies in neither and changes nothing.
    EXPECT_FLOAT_EQ(q2->netarea, 9900);
    // With a single contour of the name, position is not tested, so a cut-out far outside still
    // takes its 100.
    EXPECT_FLOAT_EQ(r->netarea, 9900);
    EXPECT_FLOAT_EQ(self->area, 400);
    // Naming itself, the contour is its own only candidate and loses its own 400.
    EXPECT_FLOAT_EQ(self->netarea, 0);

    // A second pass starts from the gross areas again.
    map->calcareas(false);
    // Subtracting from the previous net area instead would give 9800 here.
    EXPECT_FLOAT_EQ(p->netarea, 9900);
}

TEST_F(AfileDoc, LabelledStripLinesLeaveTheSubCompartmentTheyName)
{
    tcontour *c = square("7", "1", 0, 0, 100);
    tline *strip = addline({{10, 10}, {40, 10}}, 20);
    strip->width = 4;
    strip->label = newlinelabel();
    strip->label->compartment = "7";
    strip->label->subcompartment = "1";
    map->calcareas(false);
    // The strip is 30 long and 4 wide, so 120 leaves the sub-compartment named in its label.
    EXPECT_FLOAT_EQ(c->netarea, 10000 - 120);
}

// With only the two names given, the result is the blank record that readrec and newpodrec hand
// out for a sub-compartment without a row.
tpodfields podrow(std::string_view otdel, std::string_view pod, double area = 0,
                  std::string_view otdelout = "", std::string_view podout = "")
{
    tpodfields rec;
    rec.otdel = otdel;
    rec.pod = pod;
    rec.area = area;
    rec.otdelout = otdelout;
    rec.podout = podout;
    return rec;
}

// The project tables as the area pass sees them: every call is logged.
struct tlog {
    std::vector<std::string> calls;
    // Filled by the tests alone: the write methods log their call but change no row, so each read
    // sees what the test stored at the start.
    std::map<std::pair<std::string, std::string>, tpodfields> rows;
};

// Holds only a reference to the log, so however many tables the service opens, their calls land in
// one sequence. The log must outlive them.
class tfakepod : public tpodtable
{
  public:
    explicit tfakepod(tlog &log) : log_(log) {}
    bool isempty() override { return log_.rows.empty(); }
    void zap() override { log_.calls.push_back("zap po"); }
    int readrec(std::string_view otdel, std::string_view pod, bool, tpodfields &rec) override
    {
        log_.calls.push_back("readrec " + std::string(otdel) + "/" + std::string(pod));
        auto it = log_.rows.find({std::string(otdel), std::string(pod)});
        // The record is filled even when no row exists, with the names asked for and blank fields;
        // only the return value tells the two cases apart.
        rec = it == log_.rows.end() ? podrow(otdel, pod) : it->second;
        return it != log_.rows.end();
    }
    void writerec(std::string_view otdel, std::string_view pod, bool, const tpodfields &rec) override
    {
        log_.calls.push_back("writerec " + std::string(otdel) + "/" + std::string(pod) + " " + rec.otdelout +
                             "/" + rec.podout);
    }
    double getarea(std::string_view otdel, std::string_view pod) override
    {
        log_.calls.push_back("getarea " + std::string(otdel) + "/" + std::string(pod));
        auto it = log_.rows.find({std::string(otdel), std::string(pod)});
        return it == log_.rows.end() ? 0 : it->second.area;
    }
    void setarea(std::string_view otdel, std::string_view pod, double area) override
    {
        // The area is cut to a whole number so that the expected strings do not depend on how
        // floating-point values are printed.
        log_.calls.push_back("setarea " + std::string(otdel) + "/" + std::string(pod) + " " +
                             std::to_string(int(area)));
    }
    std::vector<std::pair<std::string, std::string>> keys() override
    {
        std::vector<std::pair<std::string, std::string>> k;
        for (const auto &row : log_.rows)
            k.push_back(row.first);
        return k;
    }

  private:
    tlog &log_;
};

class tfakelr : public tlrtable
{
  public:
    explicit tfakelr(tlog &log) : log_(log) {}
    bool isempty() override { return true; }
    void zap() override {}
    void setarea(int32_t region, int32_t sub, double area) override
    {
        log_.calls.push_back("lr " + std::to_string(region) + "." + std::to_string(sub) + " " +
                             std::to_string(int(area)));
    }

  private:
    tlog &log_;
};

class tfaketable : public tprojecttable
{
  public:
    bool isempty() override { return true; }
    void zap() override {}
};

class tfakeservice : public tprojectservice
{
  public:
    // Only the sub-compartment and hunting tables are logged. Any other table just reports itself
    // empty.
    std::unique_ptr<tprojecttable> opentable(tgstable which, std::string_view, const std::string &) override
    {
        if (which == tgstable::pod)
            return std::make_unique<tfakepod>(log);
        if (which == tgstable::lr)
            return std::make_unique<tfakelr>(log);
        return std::make_unique<tfaketable>();
    }
    void newpodrec(std::string_view otdel, std::string_view pod, tpodfields &rec) override
    {
        rec = podrow(otdel, pod);
    }
    void newotdrec(std::string_view otdel, totdfields &rec) override
    {
        rec = totdfields{};
        rec.otdel = otdel;
    }
    tgsinfo gsinfo(std::string_view) override { return {}; }
    std::string rdgname(std::string_view) override { return {}; }
    bool findproject(std::string_view, std::string_view, tprojectentry &) override { return false; }
    bool cadlocs(std::string_view, std::string_view, std::vector<tcadlocentry> &) override { return false; }

    tlog log;
};

// Installs the project service before the map is built and takes it away only after the map is
// released, because tables opened through the map refer to the service's log.
class AfileDocTables : public AfileDoc
{
  protected:
    void SetUp() override
    {
        setprojectservice(&service);
        AfileDoc::SetUp();
    }
    void TearDown() override
    {
        AfileDoc::TearDown();
        setprojectservice(nullptr);
    }
    // As a member of the derived class it is destroyed before the base fixture's map, so the map
    // has to be gone by the end of TearDown.
    tfakeservice service;
};

TEST_F(AfileDocTables, WritingAreasWithoutAnEnterpriseCodeTouchesNoTable)
{
    square("1", "a", 0, 0, 100);
    // The cut-out and the hunting region give the pass something to write in both tables, so an
    // empty log is not due to a lack of data.
    tcontour *cut = square("1", "b", 20, 20, 10);
    cut->parent = newparentref();
    cut->parent->compartment = "1";
    cut->parent->subcompartment = "a";
    tlovrajon *region = map->addlovrajon(3, 1);
    thuntcontour *h = newlovcontour();
    h->region = 3;
    h->subnumber = 1;
    region->addcontour(h);

    map->gs().open("  ", "/nowhere/map.a");
    // The table is open even without a code, so it is the blank code that keeps the pass from
    // using it.
    ASSERT_NE(map->gs().pod(), nullptr);
    map->calcareas(true);
    EXPECT_TRUE(service.log.calls.empty());
}

TEST_F(AfileDocTables, WritingAreasSumsThePartsAndKeepsAreasWithinOneSquareMetre)
{
    square("1", "a", 0, 0, 100);
    square("1", "a", 200, 0, 50);                 // a second part of a
    square("1", "b", 400, 0, 10);                 // stored 100.5: kept
    tcontour *cut = square("1", "c", 20, 20, 10); // a cut-out of a
    cut->parent = newparentref();
    cut->parent->compartment = "1";
    cut->parent->subcompartment = "a";
    // The stored 100.5 differs by half a square metre from the measured 100, which is within the
    // tolerance, so b is read but not written.
    service.log.rows[{"1", "b"}] = podrow("1", "b", 100.5);
    service.log.rows[{"1", "c"}] = podrow("1", "c", 100, "1", "a");

    map->gs().open("ab", "/nowhere/map.a");
    EXPECT_EQ(map->gs().code(), "AB");
    // The two parts of a give 10000 - 100 + 2500 = 12400. There is no row for a, so getarea
    // returns 0 and the new area is written. For c the stored 100 matches, and readrec is called
    // only because c is a cut-out.
    map->calcareas(true);
    // c's row already names its outer sub-compartment: it is not written again.
    const std::vector<std::string> expected = {
        "getarea 1/a", "setarea 1/a 12400", "getarea 1/b", "getarea 1/c", "readrec 1/c",
    };
    EXPECT_EQ(service.log.calls, expected);
}

TEST_F(AfileDocTables, WritingAreasFillsTheOuterNamesOfACutOutOnce)
{
    // Filed before a on purpose: the expected calls still start with a, so the order follows the
    // names and not the filing.
    tcontour *cut = square("1", "c", 20, 20, 10);
    square("1", "a", 0, 0, 100);
    cut->parent = newparentref();
    cut->parent->compartment = "1";
    cut->parent->subcompartment = "a";
    // Equal to the net area 10000 - 100, so a is read but not written. Without a row of its own, c
    // gets both its area and, since the blank record names no outer sub-compartment, the outer
    // names.
    service.log.rows[{"1", "a"}] = podrow("1", "a", 9900);
    map->gs().open("AB", "/nowhere/map.a");
    map->calcareas(true);
    const std::vector<std::string> expected = {
        "getarea 1/a", "getarea 1/c", "setarea 1/c 100", "readrec 1/c", "writerec 1/c 1/a",
    };
    EXPECT_EQ(service.log.calls, expected);
}

TEST_F(AfileDocTables, HuntingRegionsReceiveTheSumOfTheirGroups)
{
    auto hunt = [&](int32_t r, int32_t sub, int32_t area, float x) {
        tlovrajon *region = nullptr;
        // Contours with the same region and sub-number share one entry, so the entry is created
        // only for the first of them.
        if (!map->findlovrajon(r, sub, region))
            region = map->addlovrajon(r, sub);
        thuntcontour *h = newlovcontour();
        h->region = r;
        h->subnumber = sub;
        h->areanumber = area;
        // The first point is repeated at the end to close the outline, which gives each contour an
        // area of 100.
        tline *l = addline({{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}, {x, 0}});
        h->appendlink(l, true);
        l->addcontour(h);
        h->calcarea();
        region->addcontour(h);
    };
    hunt(4, 2, 0, 0);
    hunt(4, 2, 0, 100);
    hunt(5, 0, 1, 200); // a hunting ground first: the group is not written
    hunt(0, 1, 0, 300); // region 0 is not written
    map->gs().open("AB", "/nowhere/map.a");
    map->calcareas(true);
    // The two contours of group 4.2 add up to 200. The other two groups leave no call at all, not
    // even one with a zero area.
    const std::vector<std::string> expected = {"lr 4.2 200"};
    EXPECT_EQ(service.log.calls, expected);
}

TEST_F(AfileDocTables, HolderReadsDefaultRecordsWithoutTables)
{
    tgs holder("ab");
    // The constructor keeps the code as given; it turns to capitals only when open is called.
    EXPECT_EQ(holder.code(), "ab");
    // Filled with values beforehand to show that readpodrec replaces the whole record with a blank
    // one when no table is open, and returns 0.
    tpodfields rec = podrow("x", "y", 5, "o", "p");
    EXPECT_EQ(holder.readpodrec("1", "a", false, rec), 0);
    EXPECT_EQ(rec.otdel, "1");
    EXPECT_EQ(rec.area, 0);
    EXPECT_TRUE(rec.otdelout.empty());
    EXPECT_FALSE(holder.tablesok());
    holder.open("ab", "/nowhere/map.a");
    EXPECT_EQ(holder.code(), "AB");
    EXPECT_TRUE(holder.tablesok());
    service.log.rows[{"1", "a"}] = podrow("1", "a");
    // One table now has a row while the others still report themselves empty, and the answer
    // changes without a new open, so the check looks at the tables at each call.
    EXPECT_FALSE(holder.tablesok());
}

// ---- lookups and helpers

TEST_F(AfileDoc, ShowingASubCompartmentFindsItAndAsksTheWindow)
{
    tcontour *c = square("12", "3", 0, 0, 10);
    map->showpodotdel("12", "3", true);
    EXPECT_EQ(map->curcontour, c);
    // The compartment exists but the sub-compartment does not: the current contour is cleared and
    // the window is not asked.
    map->showpodotdel("12", "9", true);
    EXPECT_EQ(map->curcontour, nullptr);
    // An empty sub-compartment name shows the whole compartment. For the unknown compartment 77
    // the window is not asked.
    map->showpodotdel("12", "", true);
    map->showpodotdel("77", "", true);
    const std::vector<std::string> expected = {"12/3", "12/"};
    EXPECT_EQ(window.shown, expected);

    tcontour *found = nullptr;
    // Stored with leading blanks, which findpodotdeltrim has to ignore when it looks for 5.
    totdel *e = map->addotdel("   5");
    map->insertcontour(e, newpodcontour());
    e->contours->name = "1";
    map->curotdel = nullptr;
    EXPECT_TRUE(map->findpodotdeltrim("5", "1", found));
    EXPECT_EQ(found, e->contours);
    // The search returns its contour through the argument and leaves the current compartment as it
    // was.
    EXPECT_EQ(map->curotdel, nullptr);
    EXPECT_EQ(map->contourcount(), 2);
    // Compartments 12 and 5 only: asking for 77 did not create an entry.
    EXPECT_EQ(map->otdelcount(), 2);
}

TEST_F(AfileDoc, ShowingAHuntingContourMakesItCurrent)
{
    tlovrajon *region = map->addlovrajon(7, 2);
    thuntcontour *h = newlovcontour();
    h->region = 7;
    h->subnumber = 2;
    h->areanumber = 1;
    h->contournumber = 4;
    region->addcontour(h);
    // Contour number 5 does not exist in the group, so the window is not called. Region,
    // sub-number, area and contour number must match together.
    map->showhuntcontour(7, 2, 1, 5, false);
    EXPECT_EQ(window.curshown, 0);
    map->showhuntcontour(7, 2, 1, 4, false);
    EXPECT_EQ(map->curcontour, h);
    EXPECT_EQ(window.curshown, 1);
}

TEST_F(AfileDoc, ExtentsCoverTextsSignsAndLinePoints)
{
    map->calcextents();
    EXPECT_TRUE(map->extents.isempty());
    // With nothing to cover, the rectangle is left inside out, starting from a huge left edge, so
    // that the first point found replaces it.
    EXPECT_FLOAT_EQ(map->extents.Left, 1e30f);

    addline({{10, 20}, {30, -5}});
    ttext *t = nullptr;
    newtextat(t, "x", 0, 7, -40, 7, 0, 1);
    map->inserttext(t, 0);
    tsign *s = nullptr;
    newsignat(s, 3, 5, 90, 0);
    map->insertsign(s, 3);
    map->calcextents();
    // Each kind of element sets an edge: the text the left at -40, the line the top at -5 and the
    // right at 30, the sign the bottom at 90. Leaving out one kind would show.
    EXPECT_TRUE(map->extents.equals(floatrect(-40, -5, 30, 90)));
}

// Keeps just a name and a visibility flag, which are all the list and its lookups need here. Every
// search inside it finds nothing.
class tcadfile : public tafilec
{
  public:
    explicit tcadfile(std::string name) : name_(std::move(name)) {}
    const std::string &name() const override { return name_; }
    int32_t csystem() const override { return 0; }
    bool shown() const override { return shown_; }
    void setshown(bool shown) override { shown_ = shown; }
    std::string ftype() const override { return ".A"; }
    std::string zemlcode() const override { return {}; }
    void setzeml(std::string_view) override {}
    void paint(const bool &, trealcanvas &) override {}
    void paintthemes(const bool &, trealcanvas &) override {}
    bool findline(trealcanvas &, float, float, float &, float &, int32_t &, double &, tline *&) override
    {
        return false;
    }
    bool locateobject(int32_t, std::string_view, int32_t) override { return false; }

  private:
    std::string name_;
    bool shown_ = true;
};

TEST_F(AfileDoc, CadastralFilesAreFoundByNameWhateverTheCase)
{
    map->cadastres().insert(std::make_unique<tcadfile>("/data/zem1.cad"));
    tafilec *b = map->cadastres().insert(std::make_unique<tcadfile>("/data/b.cad"));
    // A second file of the same name is not added, and null is returned in place of a pointer to
    // it.
    EXPECT_EQ(map->cadastres().insert(std::make_unique<tcadfile>("/data/b.cad")), nullptr);
    EXPECT_EQ(map->cadastres().at(0), b); // sorted by name
    // Outer blanks are ignored along with the case.
    EXPECT_EQ(map->findcadastre(" /DATA/B.CAD "), b);
    EXPECT_EQ(map->findcadastre("/data/c.cad"), nullptr);

    EXPECT_TRUE(map->setcadastrevisible("/data/b.cad", false));
    EXPECT_EQ(window.redraws, 1);
    // The file is already hidden: the call returns false and causes no redraw, so the result tells
    // whether the flag changed.
    EXPECT_FALSE(map->setcadastrevisible("/data/b.cad", false));
    EXPECT_EQ(window.redraws, 1);

    map->curcadastre = b;
    map->removecadastre("/data/b.cad");
    EXPECT_EQ(map->cadastres().count(), 1);
    // The list owns its files, so the current pointer has to be cleared when its file is removed,
    // or it would refer to a destroyed object.
    EXPECT_EQ(map->curcadastre, nullptr);
    EXPECT_EQ(window.redraws, 2);
    map->removecadastre("/data/b.cad");
    EXPECT_EQ(window.redraws, 2);
}

TEST(AfileDocHelpers, ZonesNumbersAndNameSums)
{
    // The 1970 system: zone 9 below 4650000 north, east 8000000..9000000.
    EXPECT_EQ(guessmapzone(floatrect(0, 0, 100, 100), 8500000, 4600000), 9);
    // The top-left corner lies in no zone; the bottom-right one does.
    EXPECT_EQ(guessmapzone(floatrect(-600000, 0, 100, 100), 8500000, 4700000), 3);
    EXPECT_EQ(guessmapzone(floatrect(0, 0, 100, 100), 0, 0), 0);

    struct tcase {
        std::string_view name;
        int32_t number;
    };
    // Leading blanks are skipped and digits are read up to the first other character; a name
    // without leading digits gives 0.
    for (const tcase &c : {tcase{"12a", 12}, tcase{"  7", 7}, tcase{"abc", 0}, tcase{"", 0}}) {
        totdel entry(c.name);
        EXPECT_EQ(otdelleadnumber(entry), c.number) << c.name;
    }

    tcontour c;
    c.name = "1a";
    EXPECT_EQ(podnamesum(c), '1' + 'a');
    c.name = "*1a";
    // A leading asterisk makes the whole sum 0, whatever follows it.
    EXPECT_EQ(podnamesum(c), 0);
    c.name = std::string(10, char(0xFF));
    // Ten bytes of 255. Added as signed characters they would give -10, so the sum has to treat
    // bytes as unsigned.
    EXPECT_EQ(podnamesum(c), 2550);

    tpointstore store;
    tline a(&store, 1), b(&store, 1);
    a.number = 3;
    b.number = 8;
    EXPECT_EQ(linenumbercompare(a, b), -1);
    EXPECT_EQ(linenumbercompare(b, a), 1);
    EXPECT_EQ(linenumbercompare(a, a), 0);
}

TEST(AfileDocHelpers, CadastralIdentifiers)
{
    int32_t unit = -1;
    // The first three parts are packed as region * 1000000 + property * 100 + building:
    // 68134000000 + 50100 + 12. The fourth part does not enter the number and comes back through
    // unit.
    EXPECT_EQ(cadidtonomke("68134.501.12.3", unit), 68134050112);
    EXPECT_EQ(unit, 3);
    EXPECT_EQ(cadidtonomke(" 12.5", unit), 12000500);
    // The identifier has no fourth part, so unit is set to 0 and does not keep the 3 from the call
    // before.
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(cadidtext("  12000512", 2, false), "12.5.12.2");
    // Building 00 and unit 0 are left out of the text, so only region and property remain.
    EXPECT_EQ(cadidtext("12000500", 0, false), "12.5");

    struct tcase {
        std::string_view id;
        int32_t kind;
        uint16_t unit;
        bool region, property, building, unitcontour;
    };
    // The zeros at the end decide the level: nothing after the region, then no building, then a
    // building, and a non-zero unit turns the same number into a unit contour. The last row
    // repeats the unit row with kind 0 and is none of these.
    const tcase cases[] = {
        {"  12000000", 1, 0, true, false, false, false},  {"  12000500", 1, 0, false, true, false, false},
        {"  12000512", 1, 0, false, false, true, false},  {"  12000512", 1, 2, false, false, false, true},
        {"  12000512", 0, 2, false, false, false, false},
    };
    for (const tcase &c : cases) {
        tcontour contour;
        contour.name = c.id;
        contour.contourkind = c.kind;
        contour.unit = c.unit;
        EXPECT_EQ(isregioncontour(contour), c.region) << c.id;
        EXPECT_EQ(ispropertycontour(contour), c.property) << c.id;
        EXPECT_EQ(isbuildingcontour(contour), c.building) << c.id;
        EXPECT_EQ(isunitcontour(contour), c.unitcontour) << c.id << " " << c.unit;
        EXPECT_EQ(contourregion(contour), 12);
    }
    EXPECT_TRUE(isnomkebuilding("12000512"));
    EXPECT_FALSE(isnomkebuilding("12000500"));
}

// ---- release

class tmarkers : public terrmarkerstore
{
  public:
    void save(tafile &map) override { saved.push_back(map.name); }
    void load(tafile &) override {}
    std::vector<std::string> saved;
};

TEST(AfileDocRelease, CompanionsAreWrittenBesideANamedMapOnly)
{
    const fs::path dir = kvtest::uniquetempdir("kv_afiledoc");
    fs::create_directories(dir);
    tmarkers markers;
    seterrmarkerstore(&markers);
    const fs::path cwd = fs::current_path();
    // Relative map names resolve against the current directory, so any file written by mistake for
    // an unnamed map would appear here too.
    fs::current_path(dir);
    {
        // The companions are written when the map is destroyed, so each map gets a scope of its
        // own that ends before the checks.
        tafile unnamed;
    }
    {
        // The placeholder name made absolute is still no file of the map's.
        tafile unnamed;
        unnamed.setfilename(tafile::newname);
    }
    EXPECT_FALSE(fs::exists(dir / "noname.ini"));
    EXPECT_TRUE(markers.saved.empty());
    // Taken from the current directory and not from dir, since the two can be spelled differently
    // when the temporary path runs through a link.
    const std::string mapname = (fs::current_path() / "M1.A").string();
    {
        tafile map;
        // No directory sub exists: the name is made absolute and tidied as text, without looking
        // at the disk.
        map.setfilename("sub/../M1.A");
        EXPECT_EQ(map.name, mapname);
        // Added in the order b, a; the ini entries checked below come out sorted by name.
        map.rasters().addparam("b.tif,1");
        map.rasters().addparam("a.tif,0");
    }
    // The directory is left before it is removed, and the marker store is unhooked while the local
    // object it points to still exists.
    fs::current_path(cwd);
    seterrmarkerstore(nullptr);

    ini::IniFile ini(fs::path(mapname).replace_extension(".ini"));
    EXPECT_EQ(ini.readstring("bitmaps", "bitmap0", ""), "a.tif,0");
    EXPECT_EQ(ini.readstring("bitmaps", "bitmap1", ""), "b.tif,1");
    EXPECT_EQ(markers.saved, std::vector<std::string>{mapname});
    trasterlist back;
    back.loadini(ini);
    ASSERT_EQ(back.count(), 2);
    // The ini keeps the name as it was given, b.tif, while the entry read back from it reports its
    // parameter with another extension and the same visibility value.
    EXPECT_EQ(bitmapparam(*back.at(1)), "b.BMPJORB,1");
    fs::remove_all(dir);
}

} // namespace
