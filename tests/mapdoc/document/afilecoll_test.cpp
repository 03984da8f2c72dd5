/*
 * Checks searches by point over maps held in memory, both through a collection of maps and through
 * the index that serves a single map. The fixture fills the shared style and line type tables, and
 * a test then builds a map, wraps it in a tmaphits or gives it to the collection, and queries it.
 * Expected answers are worked out from simple geometry, except in the last test, which compares
 * the index with a plain walk over the elements. Inserting into a map is noticed by the next
 * query, while writing to an element's fields directly is followed by changed() before the index
 * is asked again.
 */
#include "mapdoc/document/afilecoll.h"

#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "tests/mapdoc/labelfixture.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace labeltest;

namespace
{

namespace fs = std::filesystem;

// Slots in the shared style tables. SetUp gives the three text types the same style and makes the
// fraction type draw its numerator and denominator with the last two of them.
constexpr uint8_t texttype = 5, numtype = 6, dentype = 7, drobtype = 1;

// Gives each test an empty map, an empty collection, a private folder and known styles. The type
// tables are shared by the whole process, so SetUp writes every entry the tests depend on instead
// of trusting what an earlier test left there.
class Hits : public tlabelfixture
{
  protected:
    void SetUp() override
    {
        tlabelfixture::SetUp();
        // A line takes part in the boundary search when its type is both visible and in the
        // displayed set, so both are switched on here. The last test turns off one type through
        // each of the two switches.
        for (tlinetype &t : linetypes())
            t.visible = 1;
        displayedlinetypes().set();
        for (uint8_t t : {texttype, numtype, dentype}) {
            ttextstyle &s = texttypes()[t].style;
            s.slant = float(std::numbers::pi / 2);
            s.swidth = s.sheight = 2;
            s.font = 1;
        }
        drobtypes()[drobtype].numtype = numtype;
        drobtypes()[drobtype].dentype = dentype;
        folder = kvtest::uniquetempdir("kvhits");
        fs::create_directories(folder);
        map = std::make_unique<tafile>();
    }
    void TearDown() override
    {
        // After a test has released the map into the collection this pointer is null and the reset
        // does nothing; the collection then frees the map.
        map.reset();
        coll.reset();
        fs::remove_all(folder);
        // Tests clear bits in this shared set, and one that stops at a failed ASSERT would not put
        // them back itself.
        displayedlinetypes().set();
        tlabelfixture::TearDown();
    }

    // Adds a line whose points lie in one unbroken run of the map's point store. The first index
    // is the store's count before adding, and the last index is overwritten by each add: with 10
    // points stored, three more give the range 10 to 12. The list must not be empty, or lastpoint
    // would never be set from the store.
    static tline *addline(tafile &m, std::initializer_list<tfloatpoint> pts, uint8_t type)
    {
        auto *l = new tline(&m.points(), type);
        l->firstpoint = m.points().count();
        for (const tfloatpoint &p : pts)
            l->lastpoint = m.points().add(p.x, p.y);
        // Bounds are taken from the stored points, so this has to follow the adds, and it comes
        // before the line is filed in the map.
        l->calcbounds();
        m.insertline(l, type);
        return l;
    }
    // Files a sign under its number and returns a pointer the map goes on owning. insertsign can
    // refuse a sign, hence the check; a refused one would still belong to the caller.
    static tsign *addsign(tafile &m, uint16_t number, float x, float y)
    {
        tsign *s = nullptr;
        newsignat(s, number, x, y, 0);
        EXPECT_TRUE(m.insertsign(s, number));
        return s;
    }
    // Takes the angle in degrees and passes radians on, so 90 becomes about 1.571. The text goes
    // to the head of its type's list, which matters when two texts cover the same point.
    static ttext *addtext(tafile &m, std::string_view str, float x, float y, float degrees = 0)
    {
        auto *t = new ttext(texttype);
        t->settext(str);
        t->MoveTo(x, y);
        t->SetAngle(float(degrees / 180 * std::numbers::pi));
        // The box depends on the string, the place and the angle, so it is computed once all three
        // are set.
        t->CalcBounds();
        m.inserttext(t, texttype);
        return t;
    }
    static tdrob *adddrob(tafile &m, float x, float y, std::string_view num, std::string_view den)
    {
        auto *d = new tdrob(drobtype);
        d->setnumerator(num);
        d->setdenominator(den);
        d->MoveTo(x, y);
        EXPECT_TRUE(m.insertfraction(d, drobtype));
        return d;
    }
    // Adds a contour that has a label point but no boundary lines, enough for searches by label.
    // The compartment is looked up first and reused, so calling this twice with "12" puts two
    // contours into one compartment.
    static tcontour *addlabel(tafile &m, std::string_view otdel, std::string_view name, float x, float y)
    {
        totdel *e = nullptr;
        if (!m.findotdeltrim(otdel, e))
            e = m.addotdel(otdel);
        tcontour *c = newpodcontour();
        c->name = name;
        c->labelx = x;
        c->labely = y;
        m.insertcontour(e, c);
        return c;
    }

    // Names a map inside the test's folder without writing a file. The collection sorts by this
    // name, so it has to be set before the map is inserted.
    std::unique_ptr<tafile> newmap(const std::string &name)
    {
        auto m = std::make_unique<tafile>();
        m->name = (folder / name).string();
        return m;
    }

    fs::path folder;
    // World (0, 0)-(1000, 1000) on 1000 pixels: the line search reaches 10 units.
    tcanvasfixture c;
    std::unique_ptr<tafile> map;
    std::unique_ptr<tafilecollection> coll = std::make_unique<tafilecollection>();
};

TEST_F(Hits, CollectionFilesByFullPathAndAnEmptyOneFindsNothing)
{
    tfloatrect r;
    coll->extents(r);
    // With no maps to join, the collection reports a fixed default rectangle rather than an empty
    // one.
    EXPECT_TRUE(r.equals(floatrect(0, 0, 1000, 1000)));
    EXPECT_TRUE(coll->allsaved());
    // Starts as a real map, so that the null seen after the first failed search proves the search
    // cleared it.
    tafile *file = map.get();
    std::string o = "x", p = "y";
    EXPECT_FALSE(coll->findsign(1, 1, file));
    EXPECT_EQ(file, nullptr);
    EXPECT_FALSE(coll->findtext(1, 1, file));
    EXPECT_FALSE(coll->findfraction(1, 1, file));
    EXPECT_FALSE(coll->findotdel(1, 1, file));
    EXPECT_FALSE(coll->findcontour(1, 1, file));
    EXPECT_FALSE(coll->findcontourat(c.canvas, 1, 1, file));
    EXPECT_FALSE(coll->findpodotdel(1, 1, o, p, file));
    float fx = 0, fy = 0;
    int32_t seg = 0;
    double d = 0;
    EXPECT_FALSE(coll->findline(c.canvas, 1, 1, file, fx, fy, seg));
    EXPECT_FALSE(coll->findelement(c.canvas, 1, 1, d, file));

    const fs::path cwd = fs::current_path();
    // A relative name is resolved against the current folder at the moment of insertion. The
    // process therefore stays in the test folder until the inserts are done and goes back right
    // after, since the current folder is shared by the whole process.
    fs::current_path(folder);
    auto relative = std::make_unique<tafile>();
    relative->name = "sub/../m.a";
    auto b = newmap("b.a"), a = newmap("a.a");
    a->extents = floatrect(-5, 0, 10, 10);
    b->extents = floatrect(0, -7, 20, 3);
    // One unsaved map is enough to make allsaved() false for the whole collection.
    b->saved = 0;
    // Insertion takes ownership, so plain pointers are kept for the checks that follow.
    tafile *ra = a.get(), *rb = b.get(), *rr = relative.get();
    coll->insert(b.release());
    coll->insert(relative.release());
    coll->insert(a.release());
    fs::current_path(cwd);
    // The stored name is absolute and has "sub/.." folded away.
    EXPECT_EQ(rr->name, (folder / "m.a").string());
    ASSERT_EQ(coll->count(), 3);
    // Inserted as b, m, a but held as a, b, m: the position follows the full path, not the order
    // of arrival.
    EXPECT_EQ(coll->file(0), ra);
    EXPECT_EQ(coll->file(1), rb);
    EXPECT_EQ(coll->file(2), rr);
    EXPECT_FALSE(coll->allsaved());
    // This rectangle lies within the union of the other two, so the result comes from them alone:
    // left -5 and top 10 from a, bottom -7 and right 20 from b.
    rr->extents = floatrect(0, 0, 1, 1);
    coll->extents(r);
    EXPECT_TRUE(r.equals(floatrect(-5, -7, 20, 10)));
}

TEST_F(Hits, EqualDistancesGoToTheFileFirstByNameThenTheEarlierEntry)
{
    auto b = newmap("b.a"), a = newmap("a.a");
    tsign *sb = addsign(*b, 2, 50, 55);
    tsign *sa = addsign(*a, 2, 50, 45);
    tafile *ra = a.get(), *rb = b.get();
    coll->insert(b.release());
    coll->insert(a.release());
    tafile *winner = nullptr;
    // Both signs are 5 away from (50, 50). Map a wins although b was inserted first, because the
    // maps are tried in name order and a later one has to be strictly nearer.
    ASSERT_TRUE(coll->findsign(50, 50, winner));
    EXPECT_EQ(winner, ra);
    EXPECT_EQ(ra->foundsign, sa);
    EXPECT_EQ(ra->foundelement, sa);
    // The found fields are set in the winning map; the loser's stay null.
    EXPECT_EQ(rb->foundsign, nullptr);
    // Nearer in b now.
    ASSERT_TRUE(coll->findsign(50, 51, winner));
    EXPECT_EQ(winner, rb);
    EXPECT_EQ(rb->foundsign, sb);

    // In one file: the lower sign number, then the newest of a number.
    tmaphits &h = coll->hits(ra);
    // All three new signs are 20 away from (50, 50), 10 along each axis, so once the nearer sign
    // is gone only the tie rules separate them. The winners are then removed one by one to uncover
    // the next in rank.
    tsign *low = addsign(*ra, 1, 60, 40);
    tsign *older = addsign(*ra, 3, 40, 40);
    tsign *newer = addsign(*ra, 3, 60, 60);
    tsign *got = nullptr;
    double d = 0;
    ASSERT_TRUE(h.findsign(50, 50, got, d));
    EXPECT_EQ(got, sa); // 5 away by Manhattan
    // Removal unlinks the sign and leaves freeing it to the caller. The index is told before the
    // next query, as it may still refer to the deleted sign.
    ra->removesign(sa);
    delete sa;
    h.changed();
    ASSERT_TRUE(h.findsign(50, 50, got, d));
    EXPECT_EQ(got, low);
    EXPECT_DOUBLE_EQ(d, 20);
    ra->removesign(low);
    delete low;
    h.changed();
    ASSERT_TRUE(h.findsign(50, 50, got, d));
    EXPECT_EQ(got, newer);
    ra->removesign(newer);
    delete newer;
    h.changed();
    ASSERT_TRUE(h.findsign(50, 50, got, d));
    EXPECT_EQ(got, older);

    // Signs count only while the forest map is shown.
    shellsettings().forestmapshown = false;
    // The sign is still in the map, yet the search fails and also clears the pointer left over
    // from the previous hit.
    EXPECT_FALSE(h.findsign(50, 50, got, d));
    EXPECT_EQ(got, nullptr);
}

TEST_F(Hits, ATextUnderALineWinsOnlyWhenTheLineIsNotOnThePoint)
{
    tmaphits h(*map);
    ttext *text = addtext(*map, "AA", 50, 50);
    tline *line = addline(*map, {{0, 50}, {100, 50}}, 3);
    double d = -1;
    // The point lies on the line and inside the text box, both at distance 0, and the line takes
    // it.
    ASSERT_TRUE(h.findelement(c.canvas, 50, 50, d));
    EXPECT_EQ(map->foundelement, line);
    EXPECT_DOUBLE_EQ(d, 0);

    // Now the line is 0.5 away while the point is still inside the text, which reaches from y = 49
    // to 51. Being inside a text counts as distance 0, so the text wins.
    ASSERT_TRUE(h.findelement(c.canvas, 50, 50.5f, d));
    EXPECT_EQ(map->foundelement, text);
    EXPECT_DOUBLE_EQ(d, 0);

    // Outside the text the nearest thing wins: a sign beats the line by Manhattan.
    tsign *sign = addsign(*map, 4, 80, 46);
    ASSERT_TRUE(h.findelement(c.canvas, 80, 45, d));
    EXPECT_EQ(map->foundelement, sign);
    EXPECT_DOUBLE_EQ(d, 1);
    // A compartment label point exactly there beats both.
    tcontour *label = addlabel(*map, "12", "а"_w, 80, 45);
    ASSERT_TRUE(h.findelement(c.canvas, 80, 45, d));
    EXPECT_EQ(map->foundelement, label);
    EXPECT_DOUBLE_EQ(d, 0);
}

TEST_F(Hits, TextAndFractionBoxesDecideByTypeThenListOrder)
{
    tmaphits h(*map);
    // "A" is 2 wide and 2 high at style size 2, centred on its point.
    ttext *rotated = addtext(*map, "AAAA", 20, 20, 90);
    ttext *t = nullptr;
    EXPECT_TRUE(h.findtextat(20, 23, t));
    EXPECT_EQ(t, rotated);
    EXPECT_FALSE(h.findtextat(23, 20, t));
    EXPECT_EQ(t, nullptr);
    ttext *over = addtext(*map, "A", 20, 20);
    EXPECT_TRUE(h.findtextat(20, 20, t));
    EXPECT_EQ(t, over); // the newest heads the list
    // An empty text covers only its own edge, not the line through it.
    ttext *empty = addtext(*map, "", 50, 50);
    EXPECT_FALSE(h.findtextat(50, 80, t));
    (void)empty;

    tdrob *d1 = adddrob(*map, 70, 70, "AA", "A");
    tdrob *found = nullptr;
    float w = 0, nh = 0, dh = 0;
    d1->size(w, nh, dh);
    // With a width of zero the edge checks below would all fall on the centre and prove little.
    ASSERT_GT(w, 0);
    // The fraction's box is centred across its point and reaches nh above it and dh below. Its
    // edges belong to it, so the corner itself is a hit and 0.01 beyond is not.
    EXPECT_TRUE(h.findfractionat(70 + w / 2, 70 + nh, found));
    EXPECT_EQ(found, d1);
    EXPECT_TRUE(h.findfractionat(70, 70 - dh, found));
    EXPECT_FALSE(h.findfractionat(70 + w / 2 + 0.01f, 70, found));
    EXPECT_FALSE(h.findfractionat(70, 70 + nh + 0.01f, found));
}

// Two squares share the line x = 100; both rings run counter-clockwise.
class HitsContour : public Hits
{
  protected:
    // The shared line runs upward. The left ring follows it forwards after its own three sides,
    // and the right ring follows it backwards to close the loop, so one line bounds both contours
    // from opposite sides.
    void SetUp() override
    {
        Hits::SetUp();
        shared = addline(*map, {{100, 0}, {100, 50}, {100, 100}}, 2);
        tline *a = addline(*map, {{100, 100}, {0, 100}, {0, 0}, {100, 0}}, 2);
        tline *b = addline(*map, {{100, 0}, {200, 0}, {200, 100}, {100, 100}}, 2);
        left = ring("1", "а"_w, {{a, true}, {shared, true}});
        right = ring("2", "б"_w, {{b, true}, {shared, false}});
    }
    // Builds a closed contour from lines in ring order, with true for a line followed from its
    // first point to its last. The link is made both ways: the contour lists its lines, and each
    // line records the contour, which is what makes it a boundary in the searches.
    tcontour *ring(std::string_view otdel, std::string_view name, std::vector<std::pair<tline *, bool>> links)
    {
        totdel *e = map->addotdel(otdel);
        tcontour *c = newpodcontour();
        c->name = name;
        for (auto [l, fwd] : links) {
            c->appendlink(l, fwd);
            l->addcontour(c);
        }
        map->insertcontour(e, c);
        // Bounds and area are derived from the links, so they are computed after the ring is
        // complete; a failed area would mean the ring does not hold together.
        c->calcbounds();
        EXPECT_TRUE(c->calcarea());
        return c;
    }

    tline *shared = nullptr;
    tcontour *left = nullptr, *right = nullptr;
};

// The search takes the nearest boundary line and asks which contour lies on the point's side of
// it. From (90, 50) the shared line is 10 away and the left contour is on that side; from (-5, 50)
// the nearest line has no contour on the outer side, so nothing is found. A point exactly on a
// line has no side and finds nothing either.
TEST_F(HitsContour, ThePointsSideOfTheNearestBoundaryPicksTheContour)
{
    tmaphits h(*map);
    struct tcase {
        float x, y;
        bool found;
        int which; // 1 left, 2 right
    } cases[] =
        {
            {90, 50, true, 1},    {110, 50, true, 2}, {100, 50, false, 0}, {100, 20, false, 0},
            {50, 99, true, 1},    {150, 1, true, 2},  {-5, 50, false, 0},  {205, 50, false, 0},
            {100, 120, false, 0}, // beyond the end of the shared line: its extension is not a side
        };
    for (const tcase &k : cases) {
        tcontour *got = nullptr;
        totdel *otdel = nullptr;
        const bool found = h.findcontourat(c.canvas, k.x, k.y, got, otdel);
        EXPECT_EQ(found, k.found) << k.x << "," << k.y;
        if (k.found) {
            EXPECT_EQ(got, k.which == 1 ? left : right) << k.x << "," << k.y;
            EXPECT_EQ(otdel, got->owner);
        } else {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(otdel, nullptr);
        }
    }

    // Lines of types the program does not display bound nothing.
    displayedlinetypes().reset(2);
    tcontour *got = nullptr;
    totdel *otdel = nullptr;
    EXPECT_FALSE(h.findcontourat(c.canvas, 90, 50, got, otdel));
    displayedlinetypes().set(2);

    // The map moves into the collection below and the fixture's pointer becomes null, so this
    // reference is taken first. The name is also set before the insert.
    tafile *ref = map.get();
    map->name = (folder / "m.a").string();
    coll->insert(map.release());
    tafile *winner = nullptr;
    ASSERT_TRUE(coll->findcontourat(c.canvas, 110, 50, winner));
    EXPECT_EQ(winner, ref);
    // Through the collection the result is stored in the winning map as its current contour and
    // compartment, where the index alone returned it through arguments.
    EXPECT_EQ(ref->curcontour, right);
    EXPECT_EQ(ref->curotdel, right->owner);
    std::string o, p;
    right->labelx = 150;
    right->labely = 50;
    left->labelx = 50;
    left->labely = 50;
    // Label points were written directly, so the collection must be told. From (60, 40) the left
    // label is about 14 away and the right one about 91.
    coll->changed(ref);
    ASSERT_TRUE(coll->findpodotdel(60, 40, o, p, winner));
    EXPECT_EQ(o, "1");
    EXPECT_EQ(p, "а"_w);
}

TEST_F(Hits, ChangesToTheMapReachTheIndex)
{
    tmaphits h(*map);
    tsign *got = nullptr;
    double d = 0;
    // The first query builds the index over an empty map, so whatever is found later proves that
    // the index was refreshed.
    EXPECT_FALSE(h.findsign(10, 10, got, d));
    // Filed after the index was built.
    tsign *s = addsign(*map, 7, 11, 10);
    ASSERT_TRUE(h.findsign(10, 10, got, d));
    EXPECT_EQ(got, s);
    // A line made on the map's points after the index was built.
    tline *l = addline(*map, {{0, 20}, {40, 20}}, 1);
    float nx, ny;
    int32_t seg;
    tline *line = nullptr;
    // The line is 2 below or above the query at most, well within the search reach of 10.
    ASSERT_TRUE(h.findnearestline(c.canvas, 10, 18, nx, ny, seg, d, line));
    EXPECT_EQ(line, l);
    // A move outside the undo history is announced.
    s->MoveTo(300, 300);
    h.changed();
    ASSERT_TRUE(h.findsign(299, 300, got, d));
    EXPECT_EQ(got, s);
    EXPECT_DOUBLE_EQ(d, 1);
    // A sign taken out and another filed in its place, with every count as
    // before: the map's revision still tells the index.
    map->removesign(s);
    delete s;
    tsign *again = addsign(*map, 7, 500, 500);
    ASSERT_TRUE(h.findsign(500, 501, got, d));
    EXPECT_EQ(got, again);
}

// The walk over every element that the indexes stand in for.
struct tbrute {
    tafile &m;

    // Distance is the sum of the two axis offsets, in double. Numbers go upward and each list
    // starts at its newest sign, so a tie goes to the lower number and then to the newer sign.
    tsign *sign(float x, float y) const
    {
        double best = 1e30;
        tsign *r = nullptr;
        for (int32_t n = 0; n < tafile::signnumbers; ++n)
            for (tsign &s : m.signs(n)) {
                const double d = std::fabs(double(x) - s.x()) + std::fabs(double(y) - s.y());
                if (d < best) {
                    best = d;
                    r = &s;
                }
            }
        return r;
    }
    // There is no nearest text: the first box containing the point is the answer, by text type and
    // then by list order.
    ttext *text(float x, float y) const
    {
        for (int t = 0; t < tafile::texttypecount; ++t)
            for (ttext *s : m.texts(uint8_t(t)))
                if (textcontainspoint(*s, x, y))
                    return s;
        return nullptr;
    }
    tdrob *fraction(float x, float y) const
    {
        for (int k = 0; k < tafile::fractionkinds; ++k)
            for (tdrob &d : m.fractions(uint8_t(k)))
                if (drobcontainspoint(d, x, y))
                    return &d;
        return nullptr;
    }
    // Distances are held as float, so two labels whose distances round to the same float are equal
    // and the earlier compartment keeps its place.
    totdel *otdel(float x, float y) const
    {
        float best = 1e35f;
        totdel *r = nullptr;
        for (int32_t i = 0; i < m.otdels().count(); ++i) {
            totdel *o = m.otdels().at(i);
            const float d = distance(x, y, o->labelx, o->labely);
            if (d < best) {
                best = d;
                r = o;
            }
        }
        return r;
    }
    tcontour *contour(float x, float y) const
    {
        float best = 1e35f;
        tcontour *r = nullptr;
        for (int32_t i = 0; i < m.otdels().count(); ++i)
            for (tcontour *c = m.otdels().at(i)->contours; c; c = c->next) {
                const float d = distance(x, y, c->labelx, c->labely);
                if (d < best) {
                    best = d;
                    r = c;
                }
            }
        return r;
    }
    // Considers lines that are shown, border at least one contour and touch the canvas window,
    // with no limit on the distance. If none qualifies, the result is null and best stays at 1e30.
    tline *boundary(trealcanvas &canvas, float x, float y, double &best) const
    {
        best = 1e30;
        tline *r = nullptr;
        for (int t = 0; t < tafile::linetypes; ++t)
            for (tline *l = m.lines(uint8_t(t)).head; l; l = l->next) {
                if (!linetypes()[t].visible || !displayedlinetypes()[t] || !l->bordersarea() ||
                    !l->inwindow(canvas))
                    continue;
                const double d = l->nearestpoint(x, y).distance;
                if (d < best) {
                    best = d;
                    r = l;
                }
            }
        return r;
    }
};

TEST_F(Hits, IndexedAnswersEqualAWalkOverEveryElement)
{
    // A fixed seed gives the same map and queries on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(9);
    // Coarse coordinates make equal distances common.
    const auto coord = [&](int range) {
        return float(std::uniform_int_distribution<int>(0, range)(rng)) / 2;
    };
    // An empty contour outside the map. Attaching it to every third line marks 100 of the 300 as
    // boundaries without building real rings.
    tcontour *holder = newpodcontour();
    for (int i = 0; i < 300; ++i) {
        const uint8_t type = uint8_t(1 + i % 5);
        const float x = coord(400), y = coord(400);
        tline *l = addline(*map, {{x, y}, {x + coord(20) - 5, y + coord(20) - 5}, {x + coord(30), y}}, type);
        if (i % 3 == 0)
            l->addcontour(holder);
    }
    for (int i = 0; i < 300; ++i) {
        tsign *s = nullptr;
        newsignat(s, uint16_t(i % 4), coord(400), coord(400), 0);
        // A refused sign was not taken over by the map and is freed here; fractions are treated
        // alike below.
        if (!map->insertsign(s, s->number()))
            delete s;
    }
    texttypes()[texttype].style.swidth = texttypes()[texttype].style.sheight = 4;
    for (int i = 0; i < 200; ++i)
        addtext(*map, i % 2 ? "AB" : "A", coord(400), coord(400), float(i * 37 % 360));
    for (int i = 0; i < 200; ++i) {
        auto *d = new tdrob(drobtype);
        d->setnumerator(i % 2 ? "AA" : "A");
        d->setdenominator("AAA");
        d->MoveTo(coord(400), coord(400));
        if (!map->insertfraction(d, drobtype))
            delete d;
    }
    // The names repeat after 40, so each of the 40 compartments gets five contours.
    for (int i = 0; i < 200; ++i)
        addlabel(*map, std::to_string(i % 40), std::to_string(i), coord(400), coord(400));
    for (int32_t i = 0; i < map->otdels().count(); ++i) {
        map->otdels().at(i)->labelx = coord(400);
        map->otdels().at(i)->labely = coord(400);
    }
    // Type 4 is hidden by one switch and type 3 by the other, which leaves types 1, 2 and 5, so
    // the index has to honour both.
    linetypes()[4].visible = 0;
    displayedlinetypes().reset(3);

    tmaphits h(*map);
    tbrute brute{*map};
    int lines = 0, texts = 0, fractions = 0;
    for (int q = 0; q < 400; ++q) {
        // Queries run from -5 to 205, a little past the area where the elements start, so points
        // beyond the edge are tried too.
        const float x = coord(420) - 5, y = coord(420) - 5;
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        tsign *s = nullptr;
        double d = 0;
        h.findsign(x, y, s, d);
        EXPECT_EQ(s, brute.sign(x, y));
        ttext *t = nullptr;
        h.findtextat(x, y, t);
        EXPECT_EQ(t, brute.text(x, y));
        texts += t != nullptr;
        tdrob *f = nullptr;
        h.findfractionat(x, y, f);
        EXPECT_EQ(f, brute.fraction(x, y));
        fractions += f != nullptr;
        totdel *o = nullptr;
        h.findotdellabel(x, y, o);
        EXPECT_EQ(o, brute.otdel(x, y));
        tcontour *cl = nullptr;
        h.findcontourlabel(x, y, cl, o);
        EXPECT_EQ(cl, brute.contour(x, y));

        float ix = 0, iy = 0, bx = 0, by = 0;
        int32_t iseg = 0, bseg = 0;
        double id = 0, bd = 0;
        tline *il = nullptr, *bl = nullptr;
        const bool ifound = h.findnearestline(c.canvas, x, y, ix, iy, iseg, id, il);
        // The map's own line search is the reference here. Distances and points are compared for
        // exact equality, so the index has to do the same arithmetic as the map, not merely come
        // close.
        const bool bfound = map->findnearestline(c.canvas, x, y, bx, by, bseg, bd, bl);
        EXPECT_EQ(ifound, bfound);
        EXPECT_EQ(il, bl);
        EXPECT_EQ(id, bd);
        // Segment and nearest point are compared on a hit only; after a miss they carry no answer.
        if (bfound) {
            ++lines;
            EXPECT_EQ(iseg, bseg);
            EXPECT_EQ(ix, bx);
            EXPECT_EQ(iy, by);
        }
        int32_t seg = 0;
        float fx = 0, fy = 0;
        EXPECT_TRUE(h.nearestboundaryline(c.canvas, x, y, id, il, seg, fx, fy));
        EXPECT_EQ(il, brute.boundary(c.canvas, x, y, bd));
        EXPECT_EQ(id, bd);
    }
    // The sample reaches every kind of answer.
    EXPECT_GT(lines, 60);
    EXPECT_GT(texts, 20);
    EXPECT_GT(fractions, 20);
    // The lines live until TearDown and would otherwise keep pointing at a deleted contour, so the
    // links are cut before the holder is freed.
    for (int t = 0; t < tafile::linetypes; ++t)
        for (tline *l = map->lines(uint8_t(t)).head; l; l = l->next)
            l->clearcontours();
    delete holder;
}

} // namespace
