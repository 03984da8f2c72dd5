/*
 * Drives the compartment operations of a map document: looking entries up, keeping them sorted,
 * renaming, removing and restoring them, and chaining, measuring, selecting and painting the
 * contours filed in them. The base fixture owns the map and the boundary lines, and pod() builds
 * each square from four lines and files it with insertcontour, so the tests work on real geometry.
 * A contour taken out of the map is passed to keep(), which leaves its deletion to TearDown. The
 * derived fixture installs a project service with in-memory tables before it opens the map's
 * tables, for areas that are read from or written to them.
 */
#include "mapdoc/elements/otdels.h"

#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/projectsvc.h"
#include "mapdoc/services/shellsvc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Window given to the map. It only counts redraw requests, so a test can tell an edit that
// repaints from one that finds nothing to do.
class tcountingwindow : public tmapwindow
{
  public:
    trealcanvas *canvas() override { return nullptr; }
    tcolor backgroundcolor() const override { return 0; }
    void redraw() override { ++redraws; }
    void zoomrect(const tfloatrect &) override {}
    void showbynumber(const std::string &, const std::string &, bool) override {}
    void showcurcontour(bool) override {}

    int redraws = 0;
};

class OtdelsTest : public ::testing::Test
{
  protected:
    // The shell settings are global, so each test starts from their defaults whatever the one
    // before it set.
    void SetUp() override { shellsettings().reset(); }
    void TearDown() override
    {
        // Contours hold links to the lines of lines_, so the lines go last, after the map and
        // after the contours in loose_.
        map.reset();
        for (tcontour *c : loose_)
            delete c;
        lines_.clear();
    }

    // Builds a line on two points added to the map's store. The line itself is not inserted in the
    // map: the fixture owns it, and the returned pointer holds until TearDown.
    tline *line(float x1, float y1, float x2, float y2)
    {
        auto l = std::make_unique<tline>(&map->points(), uint8_t(1));
        l->firstpoint = map->points().add(x1, y1);
        l->lastpoint = map->points().add(x2, y2);
        // The bounds are derived from the end points, so this follows once both are set.
        l->calcbounds();
        lines_.push_back(std::move(l));
        return lines_.back().get();
    }
    // A square sub-compartment contour of the name, filed in the compartment.
    tcontour *pod(totdel *otdel, std::string_view name, float x = 0, float y = 0, float side = 10)
    {
        tcontour *c = newpodcontour();
        // The name decides the place in the compartment's chain, so it is set before insertcontour
        // runs.
        c->name = std::string(name);
        const float xs[] = {x, x + side, x + side, x}, ys[] = {y, y, y + side, y + side};
        for (int i = 0; i < 4; ++i) {
            // Side i runs from corner i to the next one, and the modulo closes the ring. With side
            // 10 at the origin the corners are (0,0), (10,0), (10,10), (0,10), and side 3 leads
            // back to (0,0).
            tline *l = line(xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4]);
            c->appendlink(l, true);
            // The link is kept on both ends: the contour lists the line and the line lists the
            // contour. The usedbycontour checks on detaching depend on this second half.
            l->addcontour(c);
        }
        map->insertcontour(otdel, c);
        return c;
    }
    // Names along the next chain from the head, which is the order in which the compartment keeps
    // its contours.
    static std::vector<std::string> names(const totdel *otdel)
    {
        std::vector<std::string> out;
        for (const tcontour *c = otdel->contours; c; c = c->next)
            out.push_back(c->name);
        return out;
    }
    static std::vector<std::string> listnames(const totdellist &list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.count(); ++i)
            out.push_back(list.at(i)->name);
        return out;
    }
    // Removed contours belong to the test from then on.
    void keep(tcontour *c) { loose_.push_back(c); }

    // Declared before the map, which receives its address, so that it is built earlier and
    // destroyed later.
    tcountingwindow window;
    std::unique_ptr<tafile> map = std::make_unique<tafile>(&window);

  private:
    std::vector<std::unique_ptr<tline>> lines_;
    std::vector<tcontour *> loose_;
};

TEST_F(OtdelsTest, FindOtdelComparesExactlyAndTrimmedAsAsked)
{
    totdel *twelve = map->addotdel("12");
    totdel *padded = map->addotdel("   7");
    totdel *found = nullptr;
    // The stored name is "12", so the leading space makes this a miss, and a miss leaves curotdel
    // as it was. The hit below makes the found entry current.
    EXPECT_FALSE(map->findotdel(" 12", found));
    EXPECT_EQ(map->curotdel, nullptr);
    ASSERT_TRUE(map->findotdel("12", found));
    EXPECT_EQ(found, twelve);
    EXPECT_EQ(map->curotdel, twelve);

    // Cleared so that the last check on it can show that findotdeltrim, unlike findotdel, does not
    // change the current compartment.
    map->curotdel = nullptr;
    EXPECT_FALSE(map->findotdel("7", found));
    // The trimming applies to the stored name: "   7" is compared as "7".
    ASSERT_TRUE(map->findotdeltrim("7", found));
    EXPECT_EQ(found, padded);
    EXPECT_EQ(map->curotdel, nullptr);
    // The argument itself is not trimmed.
    EXPECT_FALSE(map->findotdeltrim(" 7", found));
}

TEST_F(OtdelsTest, NamesAreCutToTenCharacters)
{
    totdel *entry = map->addotdel("ABCDEFGHIJKL");
    EXPECT_EQ(entry->name, "ABCDEFGHIJ");
    totdel *found = nullptr;
    // The name looked for is cut in the same way, so these 13 characters become the ten that are
    // stored.
    ASSERT_TRUE(map->findotdel("ABCDEFGHIJXYZ", found));
    EXPECT_EQ(found, entry);
    EXPECT_EQ(entry->GetName(), std::string("отдел ABCDEFGHIJ"_w));
}

TEST_F(OtdelsTest, ListIsSortedIgnoringCaseAndRefusesSecondName)
{
    for (const char *n : {"b", "C", "a", "10", "2"})
        map->addotdel(n);
    // Names compare character by character, not as numbers, which puts "10" before "2". Without
    // regard to case "b" comes before "C", where a byte comparison would put the capital first.
    EXPECT_EQ(listnames(map->otdels()), (std::vector<std::string>{"10", "2", "a", "b", "C"}));
    // A name equal but for case (Cyrillic too) gets the entry already listed.
    totdel *lower = map->addotdel("12а"_w);
    EXPECT_EQ(map->addotdel("12А"_w), lower);
    EXPECT_EQ(map->addotdel("A"), map->otdels().at(map->otdels().indexof("a")));
    // Five names from the loop and one Cyrillic name; the two repeats added nothing.
    EXPECT_EQ(map->otdelcount(), 6);

    totdellist list;
    // A refused entry stays with its caller, hence the unique_ptr, while the accepted one is
    // handed over to the list.
    auto outside = std::make_unique<totdel>("X");
    ASSERT_TRUE(list.add(new totdel("x")));
    EXPECT_FALSE(list.add(outside.get()));
    EXPECT_EQ(list.count(), 1);
}

TEST_F(OtdelsTest, HuntingRegionKeys)
{
    // The first number is right-aligned with spaces to three places and the second is filled with
    // zeros to three, so 12 and 5 give " 12.005".
    EXPECT_EQ(lovrajonkey(12, 5), " 12.005");
    EXPECT_EQ(lovrajonkey(7, 2), "  7.002");
    tlovrajon *r = map->addlovrajon(12, 5);
    EXPECT_EQ(r->name, " 12.005");
    EXPECT_EQ(r->secondname, " 12.005");
    EXPECT_EQ(r->mapfile, map.get());
    tlovrajon *found = nullptr;
    ASSERT_TRUE(map->findlovrajon(12, 5, found));
    EXPECT_EQ(found, r);
    EXPECT_FALSE(map->findlovrajon(12, 6, found));
    // Adding the same pair of numbers again returns the existing entry instead of a second one.
    EXPECT_EQ(map->addlovrajon(12, 5), r);
}

TEST_F(OtdelsTest, HuntingContoursOfARegion)
{
    tlovrajon *r = map->addlovrajon(3, 0);
    EXPECT_EQ(r->regioncontour(), nullptr);
    // Both numbers are set before addcontour, as they are what the lookups below tell the contours
    // apart by.
    auto add = [&](int32_t area, int32_t number) {
        thuntcontour *h = newlovcontour();
        h->areanumber = area;
        h->contournumber = number;
        r->addcontour(h);
        return h;
    };
    thuntcontour *outline = add(0, 0);
    thuntcontour *ground = add(2, 0);
    thuntcontour *lc = add(2, 4);
    // New contours go in at the head, so the chain starts with the one added last. This differs
    // from compartments, which keep name order.
    EXPECT_EQ(r->contours, lc);
    EXPECT_EQ(r->count, 3);
    // The zeros tell the kinds apart: (0, 0) is the region's outline, (2, 0) has an area but no
    // contour number, and (2, 4) has both.
    EXPECT_EQ(r->regioncontour(), outline);
    EXPECT_EQ(r->groundcontour(), ground);
    EXPECT_EQ(r->lccontour(), lc);
    EXPECT_EQ(r->findcontour(2, 4), lc);
    EXPECT_EQ(r->findcontour(2, 5), nullptr);
}

TEST_F(OtdelsTest, ContoursAreKeptInNameOrder)
{
    totdel *o = map->addotdel("5");
    // Set to 1 so that the check below can see the insertions reset it to 0.
    map->saved = 1;
    tcontour *first3 = pod(o, "3");
    for (const char *n : {"10", "2a", "1"})
        pod(o, n);
    tcontour *second3 = pod(o, "3");
    // Keys are the names right-aligned in 10: 1, 3, 3 before 10, 2a.
    EXPECT_EQ(names(o), (std::vector<std::string>{"1", "3", "3", "10", "2a"}));
    EXPECT_EQ(first3->next, second3);
    EXPECT_EQ(o->count, 5);
    EXPECT_EQ(map->contourcount(), 5);
    // insertcontour fills in the owner and the compartment name; pod() sets neither.
    EXPECT_EQ(second3->owner, o);
    EXPECT_EQ(second3->compartment, "5");
    EXPECT_EQ(map->saved, 0);
    EXPECT_EQ(map->otdelofcontour(second3), o);

    tcontour *found = nullptr;
    // The spaces around the name are dropped, and of several parts with one name the first in the
    // chain is returned.
    ASSERT_TRUE(map->findpodotdel("5", " 3 ", found));
    EXPECT_EQ(found, first3);
    ASSERT_TRUE(map->findcontourinotdel("2a", o, found));
    EXPECT_FALSE(map->findpodotdel("6", "3", found));
    // The name looked for is cut to the name's width, then trimmed.
    tcontour *long9 = pod(o, "123456789");
    // These 11 characters are cut to "123456789 " and only then trimmed to the stored name.
    // Trimming first would leave the X out of reach and cut to the same ten characters with a
    // trailing space.
    ASSERT_TRUE(map->findcontourinotdel("123456789 X", o, found));
    EXPECT_EQ(found, long9);
    // A space inside the name is kept, so this one matches nothing.
    EXPECT_FALSE(map->findcontourinotdel("12345678 9", o, found));
    ASSERT_TRUE(map->findcontourinotdel("  2a  ", o, found));
    EXPECT_EQ(found->name, "2a");
}

// Putting a contour in starts from the one put in last when it can; the
// chain must come out as the plain walk from the head makes it: after every
// contour whose right-aligned name comes no later, through inserts, renames
// and removals in any order.
TEST_F(OtdelsTest, InsertingFromTheLastOneGivesThePlainOrder)
{
    totdel *o = map->addotdel("7");
    std::vector<tcontour *> model; // the plain order: after the last one not later
    // Right-aligns a name in ten characters, so that "2" sorts before "10" and "10" before "2a",
    // as the chain does.
    const auto padded = [](const std::string &n) {
        return std::string(10 - std::min<size_t>(n.size(), 10), ' ') + n;
    };
    const auto place = [&](tcontour *c) {
        auto at = model.begin();
        // The test is <= and not <, so a contour goes behind those of equal name and parts keep
        // their order of arrival.
        while (at != model.end() && padded((*at)->name) <= padded(c->name))
            ++at;
        model.insert(at, c);
    };
    const auto chain = [o] {
        std::vector<tcontour *> out;
        for (tcontour *c = o->contours; c; c = c->next)
            out.push_back(c);
        return out;
    };
    // A fixed seed repeats the same sequence on each run, so the step printed on a failure can be
    // reached again.
    std::mt19937 random(11);
    // A small pool with "1" and "12" listed twice makes equal names frequent, and the mix of
    // lengths and letters makes inserts land before, inside and after the existing runs.
    const char *pool[] = {"1", "2", "3", "10", "11", "12", "100", "117", "12", "2a", "2б", "1", "999"};
    for (int step = 0; step < 400; ++step) {
        // Values 0 to 2 insert, 3 renames and 4 removes, so the chain tends to grow. An empty
        // model leaves nothing to rename or remove and always inserts.
        const int what = int(random() % 5);
        if (what <= 2 || model.empty()) {
            tcontour *c = pod(o, pool[random() % std::size(pool)]);
            place(c);
        } else if (what == 3) {
            tcontour *c = model[random() % model.size()];
            const std::string newname = pool[random() % std::size(pool)];
            // The rename takes every part of the sub-compartment, in chain order.
            std::vector<tcontour *> parts;
            // Collected before the rename, since afterwards the parts can no longer be told from
            // contours that already bore the new name.
            for (tcontour *m : chain())
                if (m->name == c->name)
                    parts.push_back(m);
            map->renamepodotdel("7", c->name, newname);
            // Parts are moved one by one in their old order. If the new name equals the old one,
            // parts A and B pass through B, A and end as A, B again.
            for (tcontour *m : parts) {
                std::erase(model, m);
                place(m);
            }
        } else {
            tcontour *c = model[random() % model.size()];
            map->removecontour(c, true);
            std::erase(model, c);
            // Once out of the chain the contour is no longer reached through the map, so TearDown
            // has to delete it.
            keep(c);
        }
        // Comparing pointers and not names also catches equal names in the wrong order. Stopping
        // at the first difference keeps later steps from building on a broken chain.
        ASSERT_EQ(chain(), model) << "step " << step;
    }
}

TEST_F(OtdelsTest, RenamingASubCompartmentMovesItAndKeepsItsLines)
{
    totdel *o = map->addotdel("1");
    tcontour *three = pod(o, "3");
    for (const char *n : {"1", "4", "5"})
        pod(o, n);
    // Held across the rename to show that the contour keeps its boundary links while it moves in
    // the chain.
    tline *edge = three->ringline(0);
    // The new name is trimmed to "4a". Being two characters long, it sorts behind the
    // one-character "5", so the contour moves from second place to last.
    map->renamepodotdel("1", "3", " 4a ");
    EXPECT_EQ(three->name, "4a");
    EXPECT_EQ(names(o), (std::vector<std::string>{"1", "4", "5", "4a"}));
    EXPECT_EQ(o->count, 4);
    EXPECT_TRUE(edge->usedbycontour(three));
    EXPECT_EQ(window.redraws, 1);

    // There is no sub-compartment "9", so nothing changes and the redraw count stays at 1.
    map->renamepodotdel("1", "9", "8");
    EXPECT_EQ(window.redraws, 1);
}

TEST_F(OtdelsTest, DeletingASubCompartmentTakesAllItsParts)
{
    totdel *o = map->addotdel("1");
    tcontour *a1 = pod(o, "a");
    tcontour *b1 = pod(o, "b");
    tcontour *b2 = pod(o, "b");
    pod(o, "c");
    // Taken after the four contours are built, so that deleting the two parts of "b" must lower
    // the count by exactly two.
    const int32_t live = contourcounters().contours;
    tline *edge = b2->ringline(2);
    // The current contour is one of those deleted, so the map has to drop this pointer as well.
    map->curcontour = b2;
    // An overlap finding between a part that goes and one that stays, and one
    // between two that stay.
    auto *going = new terrmarker(111, 0, 0);
    going->setcontours(a1, b2);
    map->errmarkers().insert(going);
    auto *staying = new terrmarker(111, 0, 0);
    staying->setcontours(a1, a1);
    map->errmarkers().insert(staying);
    map->deletepodotdel("1", "b");
    // The marker of the deleted part keeps no pointer to it.
    EXPECT_EQ(going->firstcontour(), nullptr);
    EXPECT_EQ(going->secondcontour(), nullptr);
    EXPECT_EQ(staying->firstcontour(), a1);
    // Both parts are gone and freed (the sanitizers would see a leak or a
    // second free), and their boundary no longer names them.
    EXPECT_EQ(names(o), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(o->count, 2);
    EXPECT_EQ(contourcounters().contours, live - 2);
    // b1 and b2 are already freed here and are passed only as addresses to look for. The line is
    // still there because the fixture owns it.
    EXPECT_FALSE(edge->usedbycontour(b2));
    EXPECT_FALSE(edge->usedbycontour(b1));
    EXPECT_EQ(map->curcontour, nullptr);
    EXPECT_EQ(window.redraws, 1);

    // Without detach the lines keep listing the contour.
    tline *aedge = a1->ringline(0);
    map->removecontour(a1, false);
    keep(a1);
    EXPECT_TRUE(aedge->usedbycontour(a1));
    EXPECT_EQ(o->count, 1);
    // a1 has already left the map, so this second call does nothing: even with detaching asked
    // for, the line goes on listing it.
    map->removecontour(a1, true);
    EXPECT_TRUE(aedge->usedbycontour(a1));
}

TEST_F(OtdelsTest, RenamingACompartmentRefilesIt)
{
    totdel *o = map->addotdel("1");
    map->addotdel("2");
    tcontour *c = pod(o, "a");
    // The new name is trimmed, and the entry changes place in the sorted list, from before "2" to
    // behind it.
    map->renameotdel("1", "  3  ");
    EXPECT_EQ(o->name, "3");
    EXPECT_EQ(listnames(map->otdels()), (std::vector<std::string>{"2", "3"}));
    // Each contour carries its compartment's name as well as the owner pointer, so the rename has
    // to update both sides.
    EXPECT_EQ(c->compartment, "3");
    totdel *found = nullptr;
    EXPECT_TRUE(map->findotdel("3", found));
    EXPECT_FALSE(map->findotdel("1", found));
    EXPECT_EQ(window.redraws, 1);
    // A name another compartment holds is refused: the entry would drop out.
    map->renameotdel("3", "2");
    EXPECT_EQ(o->name, "3");
    EXPECT_EQ(map->otdelcount(), 2);
}

TEST_F(OtdelsTest, DeletingACompartmentHandsItBack)
{
    totdel *o = map->addotdel("4");
    tcontour *c = pod(o, "a");
    map->curcontour = c;
    // The caller owns what deleteotdel returns, together with the contours still chained to it.
    // The name asked for is trimmed first.
    std::unique_ptr<totdel> deleted(map->deleteotdel("  4 "));
    ASSERT_EQ(deleted.get(), o);
    EXPECT_EQ(map->otdelcount(), 0);
    // Neither current pointer may go on naming something that has left the map.
    EXPECT_EQ(map->curotdel, nullptr);
    EXPECT_EQ(map->curcontour, nullptr);
    EXPECT_EQ(map->deleteotdel("4"), nullptr);
    // It comes back as it was.
    map->attachotdel(deleted.release());
    totdel *found = nullptr;
    ASSERT_TRUE(map->findotdel("4", found));
    EXPECT_EQ(found->contours, c);
}

// A cut-out that leaves the map leaves its parent's list, which a paint and
// the property checks walk; undone back, it is listed again. A compartment
// taken out takes its cut-outs off the lists of parents elsewhere, and only those.
TEST_F(OtdelsTest, ACutOutLeavesItsParentsListWithItAndComesBackWithIt)
{
    totdel *o = map->addotdel("1");
    tcontour *parent = pod(o, "a", 0, 0, 100);
    // Makes a 10 by 10 square within the parent's 100 by 100 one. The parent is referred to by
    // compartment and sub-compartment name, not by pointer, so the link survives the parent being
    // in another compartment.
    auto inside = [&](totdel *entry, std::string_view name, float x) {
        tcontour *cut = pod(entry, name, x, 40, 10);
        cut->parent = std::make_unique<tparentref>();
        cut->parent->compartment = "1";
        cut->parent->subcompartment = "a";
        return cut;
    };
    tcontour *cut = inside(o, "1", 20);
    totdel *other = map->addotdel("2");
    tcontour *far = inside(other, "1", 60);
    // Resolves the names to contours and fills the parents' cutouts lists, which are what the rest
    // of the test watches.
    map->linkinnercontours();
    ASSERT_EQ(parent->cutouts, (std::vector<tcontour *>{cut, far}));

    map->removeelement(cut);
    EXPECT_EQ(parent->cutouts, std::vector<tcontour *>{far});
    map->reinsertelement(cut);
    // A returning cut-out is appended, so the order is now far, cut and not the original one.
    EXPECT_EQ(parent->cutouts, (std::vector<tcontour *>{far, cut}));

    std::unique_ptr<totdel> gone(map->deleteotdel("2"));
    EXPECT_EQ(parent->cutouts, std::vector<tcontour *>{cut});
    map->attachotdel(gone.release());
    // The same holds for a whole compartment: its cut-out comes back at the end of the list.
    EXPECT_EQ(parent->cutouts, (std::vector<tcontour *>{cut, far}));

    // The parent's own compartment taken out keeps its list for its return.
    std::unique_ptr<totdel> whole(map->deleteotdel("1"));
    EXPECT_EQ(parent->cutouts, (std::vector<tcontour *>{cut, far}));
    map->attachotdel(whole.release());
    EXPECT_EQ(parent->cutouts, (std::vector<tcontour *>{cut, far}));
}

TEST_F(OtdelsTest, CompartmentAreaCountsEachSubCompartmentOnce)
{
    totdel *o = map->addotdel("5");
    struct {
        const char *name;
        float area;
    } const parts[] = {{"5a", 100}, {"5a", 40}, {"5b", 20}, {"5*", 1000}};
    for (const auto &p : parts)
        pod(o, p.name)->area = p.area;
    o->calcarea();
    // The two parts of "5a" count once, with the 100 of the first, "5b" adds 20, and "5*" is left
    // out: 100 + 20 = 120.
    EXPECT_FLOAT_EQ(o->area, 120);
    // A known area stays.
    o->contours->area = 7;
    o->calcarea();
    EXPECT_FLOAT_EQ(o->area, 120);
    // Without tables a sub-compartment of unknown area counts as 0.
    totdel *p = map->addotdel("6");
    pod(p, "x");
    pod(p, "y")->area = 3;
    p->calcarea();
    EXPECT_FLOAT_EQ(p->area, 3);
}

TEST_F(OtdelsTest, BoundsOfContoursPartsAndCompartments)
{
    totdel *o = map->addotdel("1");
    tfloatrect r;
    o->MoveTo(1000, 2000);
    otdelbounds(*o, r);
    // A compartment without contours has only its position, and its box reaches 100 to each side
    // of it: 1000 gives 900 to 1100.
    EXPECT_TRUE(r.equals(floatrect(900, 1900, 1100, 2100)));

    tcontour *a = pod(o, "a", 0, 0);
    pod(o, "a", 50, 50);
    pod(o, "b", -100, 0);
    ASSERT_TRUE(contourbounds(*a, r));
    EXPECT_TRUE(r.equals(floatrect(0, 0, 10, 10)));
    // All parts of the same name are joined: 0 to 10 and 50 to 60 give 0 to 60. The contour "b" at
    // -100 is not taken in.
    ASSERT_TRUE(podotdelbounds(*a, r));
    EXPECT_TRUE(r.equals(floatrect(0, 0, 60, 60)));
    // With contours present the box comes from them alone, and the position set by MoveTo no
    // longer counts.
    otdelbounds(*o, r);
    EXPECT_TRUE(r.equals(floatrect(-100, 0, 60, 60)));
    o->CalcBounds();
    EXPECT_TRUE(o->bounds.equals(floatrect(-100, 0, 60, 60)));

    tcontour empty;
    r = floatrect(1, 2, 3, 4);
    // A contour without lines has no box: the call returns false and leaves the caller's rectangle
    // untouched.
    EXPECT_FALSE(contourbounds(empty, r));
    EXPECT_TRUE(r.equals(floatrect(1, 2, 3, 4)));
}

TEST_F(OtdelsTest, NumberAndExchangeValueOfACompartment)
{
    // The number is taken from the digits wherever they stand in the name, and is 0 when there are
    // none. The second value is 1 for a name with "*" or "ссф" and 2 for the others.
    struct {
        std::string name;
        int32_t number, dl;
    } const cases[] = {
        {std::string("абв12г"_w), 12, 2}, {std::string("абв"_w), 0, 2}, {"12", 12, 2}, {"12*", 12, 1},
        {std::string("12ссф"_w), 12, 1},  {"12\xB1\xB1\xB4", 12, 1}, // the same letters in the MIK code page
    };
    for (const auto &k : cases) {
        totdel entry(k.name);
        EXPECT_EQ(otdelnumber(entry), k.number) << k.name;
        EXPECT_EQ(otdeldl(entry), k.dl) << k.name;
    }
}

TEST_F(OtdelsTest, SelectContoursAndParentReferences)
{
    totdel *o = map->addotdel("1");
    pod(o, "a");
    pod(o, "b");
    o->selectcontours();
    for (tcontour *c = o->contours; c; c = c->next)
        EXPECT_EQ(c->selected, 1);
    // The counter of live labels shows that a parent reference brings one with it, and that
    // leaving the inner block frees it again.
    const int32_t labels = linecounters().labels;
    {
        auto ref = newparentref();
        EXPECT_EQ(linecounters().labels, labels + 1);
    }
    EXPECT_EQ(linecounters().labels, labels);
    EXPECT_EQ(newlinelink().forward, 1);
    EXPECT_EQ(newlinelink().line, nullptr);
}

TEST_F(OtdelsTest, SelectContentsTakesWhatIsNotOutside)
{
    totdel *o = map->addotdel("1");
    tcontour *c = pod(o, "a", 0, 0, 10);
    // These lines are inserted in the map, unlike the ring lines made by pod(), so that the
    // contour can find them as its contents.
    auto fileline = [&](float x1, float y1, float x2, float y2) {
        tline *l = newtwopointline(&map->points(), 2, x1, y1, x2, y2);
        map->insertline(l, 2);
        return l;
    };
    tline *inside = fileline(2, 2, 5, 5);
    // Runs from the middle of the square to x = 15. Having a part inside is enough to be selected.
    tline *crossing = fileline(5, 5, 15, 5);
    tline *outside = fileline(20, 20, 30, 30);
    tsign *signin = nullptr, *signout = nullptr;
    newsignat(signin, 3, 5, 5, 0);
    newsignat(signout, 3, 50, 50, 0);
    ASSERT_TRUE(map->insertsign(signin, 3));
    ASSERT_TRUE(map->insertsign(signout, 3));
    ttext *texton = nullptr, *textout = nullptr;
    // Placed at (0, 5), on the left edge of the square: the boundary counts as not outside. The
    // second text stands at (-5, -5), clear of it.
    newtextat(texton, "x", 4, 0, 0, 5, 0, 1);
    newtextat(textout, "y", 4, 0, -5, -5, 0, 1);
    ASSERT_TRUE(map->inserttext(texton, 4));
    ASSERT_TRUE(map->inserttext(textout, 4));

    // An unselected contour selects nothing.
    c->selectcontents(true);
    EXPECT_EQ(c->ringline(0)->selected, 0);
    EXPECT_EQ(inside->selected, 0);

    c->Select();
    // With false only the contour's own ring is selected and the contents are left alone; true,
    // further down, takes them too.
    c->selectcontents(false);
    for (int32_t i = 0; i < c->ringcount(); ++i)
        EXPECT_EQ(c->ringline(i)->selected, 1);
    EXPECT_EQ(inside->selected, 0);
    EXPECT_EQ(c->attrspending, 0);

    c->selectcontents(true);
    EXPECT_EQ(inside->selected, 1);
    EXPECT_EQ(crossing->selected, 1);
    EXPECT_EQ(outside->selected, 0);
    EXPECT_EQ(signin->selected, 1);
    EXPECT_EQ(signout->selected, 0);
    EXPECT_EQ(texton->selected, 1);
    EXPECT_EQ(textout->selected, 0);
}

TEST_F(OtdelsTest, PaintContoursOnlyWhenTheCompartmentIsInTheWindow)
{
    totdel *o = map->addotdel("1");
    pod(o, "a", 0, 0, 10);
    pod(o, "b", 10, 0, 10);
    std::vector<std::string> filled;
    // The hook is global and captures a local vector by reference, so it is taken out again at the
    // end of the test, before that vector is gone.
    themefill().fillcontour = [&](const bool &, trealcanvas &, tcontour &c, const tthemeclass &) {
        filled.push_back(c.name);
    };
    trecordcanvas device;
    // The window starts at x = 15, so "a" from 0 to 10 misses it and "b" from 10 to 20 reaches in.
    trealcanvas near{&device, tdevicerect{0, 0, 100, 100}, floatrect(15, 0, 115, 100)};
    trealcanvas far{&device, tdevicerect{0, 0, 100, 100}, floatrect(500, 500, 600, 600)};
    const bool abort = false;
    o->paintcontours(abort, far, 0x0000FF);
    EXPECT_TRUE(filled.empty());
    o->paintcontours(abort, near, 0x0000FF);
    EXPECT_EQ(filled, (std::vector<std::string>{"b"}));
    // The box covers both squares, although the test never calls CalcBounds itself.
    EXPECT_TRUE(o->bounds.equals(floatrect(0, 0, 20, 10)));
    themefill().fillcontour = nullptr;
}

// Sub-compartment rows by compartment and name; writes are logged.
class tpodrows : public tpodtable
{
  public:
    explicit tpodrows(std::vector<std::string> &log,
                      std::map<std::pair<std::string, std::string>, double> &ha)
        : log_(log), hectares_(ha)
    {
    }
    bool isempty() override { return hectares_.empty(); }
    void zap() override {}
    // Returns 1 for a known pair and 0 otherwise. The keys are filled in either way, and the
    // lookup uses the copies in rec because the map is keyed by strings, not views.
    int readrec(std::string_view otdel, std::string_view pod, bool, tpodfields &rec) override
    {
        rec = tpodfields{};
        rec.otdel = otdel;
        rec.pod = pod;
        const auto it = hectares_.find({rec.otdel, rec.pod});
        if (it == hectares_.end())
            return 0;
        rec.xa = it->second;
        // The map holds hectares while area is in square metres, so 1.25 becomes 12500.
        rec.area = it->second * 10000;
        return 1;
    }
    void writerec(std::string_view, std::string_view, bool, const tpodfields &) override {}
    double getarea(std::string_view, std::string_view) override { return 0; }
    void setarea(std::string_view otdel, std::string_view pod, double area) override
    {
        log_.push_back(std::string(otdel) + "/" + std::string(pod) + " " + std::to_string(int(area)));
    }
    std::vector<std::pair<std::string, std::string>> keys() override { return {}; }

  private:
    // Both refer to members of the service, so a table must not be used after the service is gone.
    std::vector<std::string> &log_;
    std::map<std::pair<std::string, std::string>, double> &hectares_;
};

// Empty table given out for every kind other than the sub-compartment one.
class tnotable : public tprojecttable
{
  public:
    bool isempty() override { return true; }
    void zap() override {}
};

// Project service that keeps its rows in memory. Each table it opens refers to the same log and
// hectares, so rows a test adds after the tables were opened are still seen.
class tpodservice : public tprojectservice
{
  public:
    std::unique_ptr<tprojecttable> opentable(tgstable which, std::string_view, const std::string &) override
    {
        if (which == tgstable::pod)
            return std::make_unique<tpodrows>(log, hectares);
        return std::make_unique<tnotable>();
    }
    void newpodrec(std::string_view otdel, std::string_view pod, tpodfields &rec) override
    {
        rec = tpodfields{};
        rec.otdel = otdel;
        rec.pod = pod;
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

    std::vector<std::string> log;
    std::map<std::pair<std::string, std::string>, double> hectares;
};

class OtdelsTablesTest : public OtdelsTest
{
  protected:
    void SetUp() override
    {
        // Installed before the tables are opened, since opening them is what asks the service for
        // a table.
        setprojectservice(&service);
        OtdelsTest::SetUp();
        map->gs().open("AB", "/nowhere/map.a");
    }
    void TearDown() override
    {
        // The base destroys the map first, while the service is still installed for whatever its
        // tables do on closing.
        OtdelsTest::TearDown();
        setprojectservice(nullptr);
    }
    // A member of the derived class is destroyed before those of the base, so the map must already
    // be gone by then; the base TearDown sees to that.
    tpodservice service;
};

TEST_F(OtdelsTablesTest, UnknownSubCompartmentAreasComeFromTheTable)
{
    service.hectares[{"5", "a"}] = 1.25;
    service.hectares[{"5", "b"}] = 9;
    totdel *o = map->addotdel("5");
    tcontour *a = pod(o, "a");
    pod(o, "a");
    // A known area wins over the table: "b" keeps its 300 although the table has 9 hectares for
    // it. The total is 12500 + 300, with the second part of "a" adding nothing.
    pod(o, "b")->area = 300;
    o->calcarea();
    EXPECT_FLOAT_EQ(a->area, 12500);
    EXPECT_FLOAT_EQ(o->area, 12800);
}

TEST_F(OtdelsTablesTest, StoreAreaWritesTheNetArea)
{
    totdel *o = map->addotdel("5");
    tcontour *a = pod(o, "a");
    a->calcarea();
    // The square measures 100, so overwriting the net area with 60 shows which of the two values
    // is written.
    a->netarea = 60;
    a->storearea();
    // A contour filed in no compartment has no row to write to, and the log stays at one entry.
    tcontour loose;
    loose.storearea();
    EXPECT_EQ(service.log, (std::vector<std::string>{"5/a 60"}));
}

// Property register that only logs what setarea receives, with the fraction cut off.
class tpropertyareas : public timotdbfile
{
  public:
    void setarea(std::string_view id, double area) override
    {
        log.push_back(std::string(id) + " " + std::to_string(int(area)));
    }
    bool getimot(std::string_view, timotrec &, int16_t) override { return false; }

    std::vector<std::string> log;
};

TEST(CadContours, StoreAreaGoesToTheRegister)
{
    tpropertyareas register_;
    tcadlayer layer("props", &register_, 0);
    tcadcontour c;
    c.name = "1.23";
    c.netarea = 77;
    // Without a layer there is no way to the register, so nothing is written. Once the layer is
    // set, the area goes in under the contour's name.
    c.storearea();
    EXPECT_TRUE(register_.log.empty());
    c.layer = &layer;
    c.storearea();
    EXPECT_EQ(register_.log, (std::vector<std::string>{"1.23 77"}));
}

} // namespace
