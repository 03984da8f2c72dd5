/*
 * Checks the ordering of reference points, the balanced tree built on it, and the painting walks
 * through that tree. The order works on centimetre cells and not on plain distance, because the
 * tree needs an order without cycles, and the searches and the skipping of subtrees while painting
 * both rest on it. The tree refers to points it does not own, so the tests keep them in
 * unique_ptrs. The drawing fixture gives each point type its own colour and reads back from a
 * recording device which points were painted, and in what order.
 */
#include "mapdoc/elements/pnt.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{

class PntTest : public ::testing::Test
{
  protected:
    void SetUp() override { resetall(); }
    void TearDown() override { resetall(); }
    // Tests change global settings and type tables, so these are put back both before and after
    // each one.
    static void resetall()
    {
        shellsettings().reset();
        enginevars().reset();
        nomtables().reset();
    }

    static std::unique_ptr<tpnt> pnt(double x, double y, float value = 0, std::string_view name = "0")
    {
        auto p = std::make_unique<tpnt>();
        p->x = x;
        p->y = y;
        p->value = value;
        p->setname(name);
        return p;
    }
};

// One pair of points with the expected result of comparepnt(a, b). The same row also serves for
// the reversed call, which must give the opposite sign.
struct tordercase {
    const char *what;
    double ax, ay;
    float avalue;
    const char *aname;
    double bx, by;
    float bvalue;
    const char *bname;
    int expected;
};

TEST_F(PntTest, OrderByPositionWithinTheToleranceThenValueThenName)
{
    // The results follow from rounding to the nearest 0.01. 10.004 and 10.006 fall in cells 1000
    // and 1001 and differ, though only 0.002 apart, while 5.001 and 4.998 both fall in cell 500
    // and are equal.
    const tordercase cases[] = {
        {"0.02 apart in x: by x alone", 10.0, 5, 0, "0", 10.02, 1, 0, "0", -1},
        {"just beyond the tolerance in x", 10.0, 5, 0, "0", 10.011, 1, 0, "0", -1},
        {"beyond the tolerance, the other way", 10.011, 1, 0, "0", 10.0, 5, 0, "0", 1},
        {"within the tolerance in x: y decides", 10.001, 5, 0, "0", 10.004, 1, 0, "0", 1},
        {"within the tolerance in x and y: equal", 10.001, 5.001, 0, "A", 10.004, 4.998, 0, "A", 0},
        {"within the tolerance but across a cell edge: by x", 10.004, 5, 0, "0", 10.006, 1, 0, "0", -1},
        {"0.005 apart in x and y, same cell: equal", 10.0, 20.0, 0, "7", 10.0049, 20.0049, 0, "7", 0},
        {"just beyond the tolerance in y", 10.0, 5.0, 0, "0", 10.0, 5.011, 0, "0", -1},
        {"same position: value decides", 3, 4, 2.5f, "0", 3, 4, 1.5f, "0", 1},
        {"same position and value: name decides", 3, 4, 1, "12", 3, 4, 1, "2", -1},
        {"a prefix sorts first", 3, 4, 1, "1", 3, 4, 1, "12", -1},
        {"names compare as bytes: Cyrillic after Latin", 3, 4, 1, "Z", 3, 4, 1, "А", -1},
        {"negative coordinates", -10.0, 0, 0, "0", -9.98, 0, 0, "0", -1},
        {"NaN sorts after every number", NAN, 0, 0, "0", 1e9, 0, 0, "0", 1},
        {"NaN values compare equal among themselves", 1, 1, NAN, "0", 1, 1, NAN, "0", 0},
    };
    for (const auto &c : cases) {
        // Names are converted to the one-byte code page first, as the byte comparison of Cyrillic
        // and Latin letters is made on that form.
        const auto a = pnt(c.ax, c.ay, c.avalue, std::string(cp1251::fromutf8(c.aname)));
        const auto b = pnt(c.bx, c.by, c.bvalue, std::string(cp1251::fromutf8(c.bname)));
        EXPECT_EQ(comparepnt(*a, *b), c.expected) << c.what;
        EXPECT_EQ(comparepnt(*b, *a), -c.expected) << c.what << " (reversed)";
    }
}

TEST_F(PntTest, OrderIsAStrictWeakOrderingNearTheTolerance)
{
    // Points spaced below the tolerance, with y running against x, made the
    // plain tolerance test cyclic (a > b > c > a).
    std::vector<std::unique_ptr<tpnt>> pts;
    // Steps of 0.0031 put about three neighbours in a cell of 0.01, so the 40 points give many
    // equal cells as well as many close pairs on either side of a cell edge.
    for (int i = 0; i < 40; ++i)
        pts.push_back(
            pnt(10.0 + 0.0031 * i, 5.0 - 0.0029 * (i % 7), static_cast<float>(i % 3), i % 2 ? "A" : "B"));
    const int n = static_cast<int>(pts.size());
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(comparepnt(*pts[i], *pts[i]), 0);
        for (int j = 0; j < n; ++j) {
            const int ij = comparepnt(*pts[i], *pts[j]);
            ASSERT_EQ(ij, -comparepnt(*pts[j], *pts[i])) << i << " " << j;
            // Tries each triple. Both "less" and "equal" have to carry over from i, j and j, k to
            // i, k; it is the carrying over of "equal" that a plain distance test cannot give.
            for (int k = 0; k < n; ++k) {
                const int jk = comparepnt(*pts[j], *pts[k]);
                const int ik = comparepnt(*pts[i], *pts[k]);
                if (ij < 0 && jk < 0) {
                    ASSERT_LT(ik, 0) << i << " " << j << " " << k;
                }
                if (ij == 0 && jk == 0) {
                    ASSERT_EQ(ik, 0) << i << " " << j << " " << k;
                }
            }
        }
    }
}

// Checks the balance of every node and collects the points in order.
int checknode(const tavlnode *n, std::vector<const tpnt *> &inorder)
{
    if (!n)
        return 0;
    const int hl = checknode(n->left.get(), inorder);
    inorder.push_back(static_cast<const tpnt *>(n->item));
    const int hr = checknode(n->right.get(), inorder);
    EXPECT_EQ(n->balance, hr - hl);
    return 1 + std::max(hl, hr);
}

TEST_F(PntTest, RandomInsertsKeepTheTreeValidAndSearchable)
{
    std::mt19937 rng(1234);
    // Coordinates crowd a few centimetre cells so that many inserts meet
    // points within the tolerance.
    std::uniform_int_distribution<int> cell(0, 30);
    // The jitter is wider than half a cell, so a point can also land in a neighbouring cell and
    // not only near its own centre.
    std::uniform_real_distribution<double> jitter(-0.012, 0.012);
    std::uniform_int_distribution<int> small(0, 2);
    std::vector<std::unique_ptr<tpnt>> owned;
    tpnttree tree;
    for (int i = 0; i < 3000; ++i) {
        owned.push_back(pnt(100.0 + 0.01 * cell(rng) + jitter(rng), 200.0 + 0.01 * cell(rng) + jitter(rng),
                            static_cast<float>(small(rng)), small(rng) ? "1" : "2"));
        // insert returns the point the tree holds: the new one, or an equal one that was there
        // before.
        tbaseobj *stored = tree.insert(owned.back().get());
        ASSERT_EQ(comparepnt(*static_cast<tpnt *>(stored), *owned.back()), 0);
    }
    std::vector<const tpnt *> inorder;
    const int height = checknode(tree.root(), inorder);
    // The known height limit of an AVL tree, about 1.44 times the binary logarithm of the node
    // count.
    EXPECT_LE(height, 1.44 * std::log2(inorder.size() + 2.0));
    // Strictly -1, never 0: the tree holds no two equal points.
    for (std::size_t i = 1; i < inorder.size(); ++i)
        ASSERT_EQ(comparepnt(*inorder[i - 1], *inorder[i]), -1) << "at " << i;
    EXPECT_LT(inorder.size(), owned.size()); // some met an equal point
    // Also covers the points that were turned away: searching for one finds the equal point kept
    // in its place.
    for (const auto &p : owned) {
        tbaseobj *found = nullptr;
        ASSERT_TRUE(tree.search(static_cast<const tbaseobj *>(p.get()), found));
        EXPECT_EQ(comparepnt(*static_cast<tpnt *>(found), *p), 0);
    }
    // Freeing the tree leaves every point to its owner (ASan reports a double free).
    tree.done();
    EXPECT_EQ(tree.root(), nullptr);
}

TEST_F(PntTest, InsertingAnEqualPointKeepsTheFirstAndFreesNeither)
{
    auto first = pnt(10.0, 20.0, 1, "5");
    auto second = pnt(10.004, 20.003, 1, "5");
    tpnttree tree;
    EXPECT_EQ(tree.insert(first.get()), first.get());
    // 10.004 and 20.003 round to the same cells as 10 and 20, and value and name agree, so the
    // first point is returned and the second stays out of the tree.
    EXPECT_EQ(tree.insert(second.get()), first.get());
    // The name is part of the order, so it may change here only because the point is not in the
    // tree. With "6" it is no longer equal and goes in.
    second->setname("6"); // still alive and ours
    EXPECT_EQ(tree.insert(second.get()), second.get());
}

TEST_F(PntTest, NewPointAnglesNameAndCopies)
{
    // The level and the type's mask are set before the point is made, since the constructor takes
    // them over.
    shellsettings().curlevel = 9;
    pnttypes()[3].levelmask = 0x0012;
    tpnt p(3);
    EXPECT_EQ(p.name(), "0");
    EXPECT_EQ(p.levelmask, 0x0012);
    EXPECT_EQ(p.level, 9);
    EXPECT_EQ(p.range, defaultrange);
    EXPECT_FALSE(p.canmove());
    EXPECT_TRUE(p.candelete());

    // A full turn is 200 units, so half of pi is 50. Other angles are brought into range by whole
    // turns: -50 becomes 150 and 300 becomes 100, but exactly one turn stays 200 and is not folded
    // to 0.
    const struct {
        float angle;
        int rotation;
    } angles[] = {{std::numbers::pi_v<float> / 2, 50},
                  {2 * std::numbers::pi_v<float>, 200},
                  {-std::numbers::pi_v<float> / 2, 150},
                  {3 * std::numbers::pi_v<float>, 100},
                  {0, 0}};
    for (const auto &a : angles) {
        p.SetAngle(a.angle);
        EXPECT_EQ(p.rotation, a.rotation) << a.angle;
    }
    p.SetAngle(std::numbers::pi_v<float> / 2);
    float angle = 0;
    p.GetAngle(angle);
    EXPECT_NEAR(angle, std::numbers::pi / 2, 1e-6);

    p.setname("12");
    EXPECT_EQ(p.GetName(), std::string("опорна точка № 12"_w));
    p.setname("12345678901234");
    EXPECT_EQ(p.name(), "1234567890");

    p.MoveTo(4.5f, 6.25f);
    p.CalcBounds();
    EXPECT_TRUE(p.bounds.equals(floatrect(4.5f, 6.25f, 4.5f, 6.25f)));

    p.value = 3.5f;
    p.text = "note";
    p.attrvalues = {1, 2, 3, 4, 5, 6};
    p.attrbytes = {7, 8, 9, 10};
    p.extra = 77;
    tpnt copy;
    EXPECT_FALSE(copy.Equal(p));
    copy.Assign(p);
    EXPECT_TRUE(copy.Equal(p));
    EXPECT_EQ(copy.attrvalues, p.attrvalues);
    EXPECT_EQ(copy.extra, 0); // not part of the copy
    // Equal allows a small difference in position: 0.0005 still passes, and the 0.0015 reached by
    // the next step does not.
    copy.x += 0.0005;
    EXPECT_TRUE(copy.Equal(p));
    copy.x += 0.001;
    EXPECT_FALSE(copy.Equal(p));
}

// Fixture for the painting walks: a tree of points and a canvas over a recording device, showing x
// from 10 to 20 and y from 0 to 10.
class PntDrawTest : public PntTest
{
  protected:
    // Point type k shows in the colour of sign k, 100 + k.
    void SetUp() override
    {
        // The base resets the type tables, so it has to run before they are filled.
        PntTest::SetUp();
        for (int k = 0; k < pnttypecount; ++k) {
            pnttypes()[k].sign = static_cast<uint16_t>(k);
            // Every level is allowed, so a point is hidden by its level only where a test changes
            // its level or the settings.
            pnttypes()[k].levelmask = alllevels;
            signtypes()[k].color = 100 + k;
            signtypes()[k].plotcolor = 200 + k;
        }
    }

    tpnt &add(double x, double y, uint8_t type)
    {
        owned_.push_back(std::make_unique<tpnt>(type));
        owned_.back()->x = x;
        owned_.back()->y = y;
        owned_.back()->setname(std::to_string(type));
        // Position and name are set before the insert because they decide the place in the tree.
        // Level and selection play no part in the order, so a test may change them afterwards.
        tree_.insert(owned_.back().get());
        return *owned_.back();
    }

    // Reads the pen colours off the device; with one colour set per painted point, they name the
    // points in the order they were painted.
    std::vector<tcolor> colours() const
    {
        std::vector<tcolor> out;
        for (const auto &r : dev_.records())
            if (r.call == tdevicecall::pencolor)
                out.push_back(r.value);
        return out;
    }

    std::vector<std::unique_ptr<tpnt>> owned_;
    tpnttree tree_;
    trecordcanvas dev_;
    trealcanvas canvas_{&dev_, tdevicerect{0, 0, 100, 100}, floatrect(10, 0, 20, 10)};
};

TEST_F(PntDrawTest, WalksPaintThePointsInTheWindowInOrder)
{
    add(5, 5, 1); // left of the window
    add(12, 5, 2);
    add(10, 3, 3);           // on the edge
    add(25, 5, 4);           // right of the window
    add(15, 11, 5);          // above it
    add(16, 4, 6).level = 3; // another level
    add(18, 9, 7).selected = 1;
    const bool abort = false;
    tree_.draw(abort, canvas_);
    // The order is by x and not by insertion: type 3 at 10, type 2 at 12, then the selected point
    // at 18 in the selection colour.
    EXPECT_EQ(colours(), (std::vector<tcolor>{103, 102, shellsettings().selectedcolor}));

    dev_.clear();
    tree_.drawplot(canvas_);
    // Plotting leaves out the same points but uses the plot colours and ignores the selection, so
    // type 7 appears as 207.
    EXPECT_EQ(colours(), (std::vector<tcolor>{203, 202, 207}));

    dev_.clear();
    tree_.drawcolour(abort, canvas_, 0x123456);
    EXPECT_EQ(colours(), (std::vector<tcolor>(3, 0x123456)));

    dev_.clear();
    // With no level enabled in the settings, even the points inside the window are skipped.
    shellsettings().cadlevelmask = 0;
    tree_.draw(abort, canvas_);
    EXPECT_TRUE(colours().empty());
}

TEST_F(PntDrawTest, APointInTheCellOfANodeLeftOfTheWindowIsStillPainted)
{
    // Same centimetre cell, so the later point goes to the left by y although
    // its x lies inside the window and the node's does not.
    add(9.998, 5, 1);
    // Both x values round to cell 1000, so y decides and this point becomes the left child. A walk
    // that skipped the left side because the node's own x, 9.998, lies before the window would
    // lose it.
    add(10.003, 1, 2);
    const bool abort = false;
    tree_.draw(abort, canvas_);
    EXPECT_EQ(colours(), (std::vector<tcolor>{102}));
}

TEST_F(PntDrawTest, AbortStopsTheWalk)
{
    // All eight points lie inside the window, so an empty record can only come from the abort.
    for (int i = 0; i < 8; ++i)
        add(11 + i, 5, static_cast<uint8_t>(i));
    bool abort = true;
    tree_.draw(abort, canvas_);
    EXPECT_TRUE(colours().empty());
    abort = false;
    // drawplot takes no abort flag of its own and stops on the one held by the canvas.
    canvas_.setabort(true);
    tree_.drawplot(canvas_);
    EXPECT_TRUE(colours().empty());
}

} // namespace
