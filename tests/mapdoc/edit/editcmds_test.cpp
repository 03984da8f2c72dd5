// Edit commands: every kind undone and redone against a dump of the whole map,
// the drawing an undo makes on the window and its picture, the ownership of
// elements held out of the map, and the states an undo must not break (ring
// directions, signs at one place, compartment entries).
#include "mapdoc/edit/editcmds.h"

#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/mapdoc/mapfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// A value that none of the type colours set in the fixture shares, so a pen of this colour in a
// record can be told from drawing in a type's own colour.
constexpr tcolor background = 0x123456;

// A map window with a world canvas and a cached picture, both recorded.
class tpicturedwindow : public tmapwindow, public tpicturewindow
{
  public:
    trealcanvas *canvas() override { return &canvas_; }
    tcolor backgroundcolor() const override { return background; }
    void redraw() override {}
    void zoomrect(const tfloatrect &) override {}
    void showbynumber(const std::string &, const std::string &, bool) override {}
    void showcurcontour(bool) override {}
    // The drawing runs at once, on the second canvas, so when an undo returns both records are
    // complete and can be compared.
    void drawonpicture(const std::function<void(trealcanvas &)> &draw) override { draw(picturecanvas_); }

    // Pen colours set on the device, in order.
    static std::vector<tcolor> pens(const trecordcanvas &device)
    {
        // Keeps repeats and order, so equal lists mean the same colours were set in the same
        // sequence, and back() is the colour drawn with last.
        std::vector<tcolor> out;
        for (const tdevicerecord &r : device.records())
            if (r.call == tdevicecall::pencolor)
                out.push_back(tcolor(r.value));
        return out;
    }
    // Empties both records together. Call it just before the undo or redo under test, or drawing
    // from the edit itself would be counted too.
    void clear()
    {
        screen.clear();
        picture.clear();
    }

    // Declared before the canvases below, which are built with the addresses of these two devices;
    // members are constructed in declaration order and destroyed in reverse.
    trecordcanvas screen, picture;

  private:
    // Both canvases map the same 1000 by 1000 world onto the same device rectangle, so one drawing
    // gives identical segments on screen and picture and the two records can be compared directly.
    trealcanvas canvas_{&screen, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
    trealcanvas picturecanvas_{&picture, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
};

// Writes the map as text so that two states can be compared with one string test. A property that
// is not printed here goes unchecked by the table of edits, so a command that restores something
// new needs it added to this dump.
std::string describe(const tafile &map)
{
    // Floats print with the stream's default of six significant digits, so values that differ
    // beyond that read as equal.
    std::ostringstream o;
    // An element filed again goes to the head of its list: lines are compared as a set.
    for (int t = 0; t < tafile::linetypes; ++t) {
        std::vector<std::string> lines;
        for (const tline *l = map.lines(uint8_t(t)).head; l; l = l->next) {
            std::ostringstream one;
            // The point indexes are printed as well as the coordinates: an undo has to give the
            // line back its own range in the point store, and equal points at another place would
            // show as a difference.
            one << "L" << t << " " << l->firstpoint << ".." << l->lastpoint << " w" << l->width << " p"
                << int(l->patterned) << " d" << l->dashphase << " :";
            for (int32_t i = l->firstpoint; i <= l->lastpoint; ++i) {
                const tfloatpoint p = l->pointat(i);
                one << " " << p.x << "," << p.y;
            }
            // Bounds are stored in the line and not worked out here, so a command that restores
            // points but leaves old bounds behind is caught.
            one << " b" << l->bounds.Left << "," << l->bounds.Bottom << "," << l->bounds.Right << ","
                << l->bounds.Top << "\n";
            lines.push_back(one.str());
        }
        std::sort(lines.begin(), lines.end());
        for (const std::string &l : lines)
            o << l;
    }
    // Signs, texts and fractions are printed in list order, unsorted, so their order within one
    // number, type or kind counts as part of the state.
    for (int32_t n = 0; n < tafile::signnumbers; ++n)
        for (const tsign &s : map.signs(n))
            o << "S" << n << " " << s.x() << "," << s.y() << " a" << s.angle() << "\n";
    for (int t = 0; t < tafile::texttypecount; ++t)
        for (const ttext *x : map.texts(uint8_t(t)))
            o << "T" << t << " '" << x->text() << "' " << x->x() << "," << x->y() << " a" << x->angle()
              << " s" << x->spacing() << " p" << int(x->placement()) << " c" << x->style().color << "\n";
    for (int k = 0; k < tafile::fractionkinds; ++k)
        for (const tdrob &d : map.fractions(uint8_t(k)))
            o << "F" << k << " " << d.numerator() << "/" << d.denominator() << " " << d.x() << "," << d.y()
              << "\n";
    for (int32_t i = 0; i < map.otdels().count(); ++i) {
        const totdel *e = map.otdels().at(i);
        o << "O" << e->name << "\n";
        for (const tcontour *c = e->contours; c; c = c->next) {
            o << " C" << c->name << " ring";
            // Of a ring the directions are printed, not the lines: an untouched square reads "ring
            // 1 1 1 1".
            for (const tlinelink &link : c->ring())
                o << " " << int(link.forward);
            o << "\n";
        }
    }
    return o.str();
}

// True when the line lists the contour among its contours.
bool lineknows(const tline &line, const tcontour *contour)
{
    for (const tlinecontour *c : line.contours())
        if (c == contour)
            return true;
    return false;
}

// Compares addresses and not contents, so two signs with the same number and nearly the same place
// are still told apart.
template <class T> bool filed(const tbucket<T> &bucket, const T *element)
{
    for (const T &e : bucket)
        if (&e == element)
            return true;
    return false;
}

class EditCmdsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The settings and tables reached through these calls are shared by the whole process, so
        // they are reset before the test sets its own colours; values left by an earlier test
        // would change what is drawn.
        shellsettings().reset();
        nomtables().reset();
        // Different colours per type let the pen record show which type an element was drawn as.
        linetypes()[1].color = 0x0000F1;
        linetypes()[2].color = 0x0000F2;
        signtypes()[5].color = 0x0000E5;
        drobtypes()[1].color = 0x0000D1;
        map = std::make_unique<tafile>(&window);
    }
    void TearDown() override
    {
        // The map goes first, while the window it points to and the tables still exist; its
        // history may hold elements that are released along with it.
        map.reset();
        nomtables().reset();
    }

    tline *line(std::vector<tfloatpoint> points, uint8_t type = 1)
    {
        return maptest::addline(*map, points, type);
    }
    tsign *sign(int number, float x, float y) { return maptest::addsign(*map, number, x, y); }
    ttext *text(std::string_view string, uint8_t type, float x, float y, tcolor colour = 0)
    {
        // The pointer starts null and is filled in by the call; the text is then filed under the
        // same type it was made with.
        ttext *t = nullptr;
        newtextat(t, string, type, 7, x, y, 0, 0, 90, 0, 1, 1, colour);
        map->inserttext(t, type);
        return t;
    }
    tdrob *fraction(std::string_view num, std::string_view den, float x, float y)
    {
        tdrob *d = nullptr;
        newdrob(d);
        d->setnumerator(num);
        d->setdenominator(den);
        d->MoveTo(x, y);
        // Filed as kind 1. The expectation catches a refused insertion here, before a test relies
        // on a fraction that is not in the map.
        EXPECT_TRUE(map->insertfraction(d, 1));
        return d;
    }
    // A square sub-compartment of four lines, each running forward in the ring.
    tcontour *square(totdel *entry, std::string_view name, float x0, float y0,
                     std::vector<tline *> *sides = nullptr)
    {
        // The corners run (x0, y0), (x0+10, y0), (x0+10, y0+10), (x0, y0+10). Side i goes from
        // corner i to corner (i+1) % 4, so side 3 leads back to corner 0 and closes the ring.
        tcontour *c = newpodcontour();
        c->name = std::string(name);
        const float xs[] = {x0, x0 + 10, x0 + 10, x0}, ys[] = {y0, y0, y0 + 10, y0 + 10};
        for (int i = 0; i < 4; ++i) {
            tline *l = line({{xs[i], ys[i]}, {xs[(i + 1) % 4], ys[(i + 1) % 4]}});
            // The link is made from both ends: the ring lists the line and the line lists the
            // contour. A test that removes or restores the contour checks both, so neither call
            // may be left out.
            c->appendlink(l, true);
            l->addcontour(c);
            // Sides are handed out in ring order, so sides[2] is the line of ring link 2; the
            // reversal test depends on that.
            if (sides)
                sides->push_back(l);
        }
        map->insertcontour(entry, c);
        return c;
    }

    // Declared before the map, which keeps a pointer to it, so the window is still there if the
    // map is destroyed as a member.
    tpicturedwindow window;
    std::unique_ptr<tafile> map;
};

// One edit of the table: the change made as the caller makes it, and its command.
struct tedit {
    // Shown in the trace of a failure and also turned into the test's name.
    const char *name;
    // Makes the edit on the map and returns its command, not yet added to the history. Where the
    // command must remember an old state it is created before the change; where it takes an added
    // or removed element it is created after.
    std::function<tundoitem *(EditCmdsTest &, tafile &)> perform;
};

// The parameter is an index into edits(), so one test body runs once for each row with a fresh
// map.
class EditKindsTest : public EditCmdsTest, public ::testing::WithParamInterface<int>
{
  public:
    // Fixed elements every edit of the table works on.
    tline *l1 = nullptr;
    tsign *s1 = nullptr;
    ttext *t1 = nullptr;
    ttext *t0 = nullptr;
    tdrob *d1 = nullptr;
    totdel *entry = nullptr;
    tcontour *c1 = nullptr;

    // Public wrappers for the table.
    tline *addline(std::vector<tfloatpoint> points, uint8_t type = 1)
    {
        // The table's functions are not members of the fixture and cannot reach the protected
        // line(), hence this public way in.
        return line(std::move(points), type);
    }

  protected:
    void SetUp() override
    {
        // Must come first: it creates the map that the elements below are put into.
        EditCmdsTest::SetUp();
        l1 = line({{0, 0}, {10, 0}, {10, 5}});
        s1 = sign(5, 100, 100);
        t1 = text("abc", 3, 200, 200);
        // Type 0 with a colour passed in, unlike t1; the row that refiles it under type 5 has to
        // bring that colour back, which the dump prints.
        t0 = text("own", 0, 300, 300, 0x4321);
        d1 = fraction("12", "a", 400, 400);
        entry = map->addotdel("7");
        // The four sides are lines of type 1 like l1, but they border a contour and l1 does not.
        // Rows that need a line in a ring use a side, the others use l1.
        c1 = square(entry, "1", 500, 500);
    }
};

const std::vector<tedit> &edits()
{
    // Built on first use and then shared. Test parameters are row numbers, so inserting a row in
    // the middle renumbers the tests after it.
    static const std::vector<tedit> table = {
        {"addsign",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             (void)f;
             tsign *s = nullptr;
             // Same number as s1 but far from it, (50, 60) against (100, 100), since a sign too
             // close to another of its number may be refused.
             newsignat(s, 5, 50, 60, 0);
             m.insertsign(s, 5);
             return new taddsigncmd(m, s);
         }},
        {"delsign",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             // The cast holds because the one caller of perform is the EditKindsTest body, which
             // passes itself. A test built on the plain EditCmdsTest must not use these rows.
             auto &k = static_cast<EditKindsTest &>(f);
             m.removesign(k.s1);
             return new tdelsigncmd(m, k.s1);
         }},
        {"movesign",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // The command gets the old position and is never told the new one. Whatever redo
             // needs has to be read from the sign after the move, so the undo is where a loss of
             // it would show.
             auto *cmd = new tmovesigncmd(m, k.s1, k.s1->x(), k.s1->y());
             k.s1->MoveTo(120, 130);
             return cmd;
         }},
        {"rotatesign",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             auto *cmd = new trotatesigncmd(m, k.s1, k.s1->angle());
             k.s1->SetAngle(1.25f);
             return cmd;
         }},
        {"editsign",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // Created while the sign is still filed under 5 at its old place and angle; after the
             // lines below, that state could no longer be read from it.
             auto *cmd = new teditsigncmd(m, k.s1);
             m.removesign(k.s1);
             k.s1->MoveTo(140, 150);
             k.s1->SetAngle(0.5f);
             m.insertsign(k.s1, 9);
             return cmd;
         }},
        {"addtext",
         [](EditCmdsTest &, tafile &m) -> tundoitem * {
             ttext *t = nullptr;
             newtextat(t, "new", 4, 7, 10, 20, 0, 0);
             m.inserttext(t, 4);
             return new taddtextcmd(m, t);
         }},
        {"movetext",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             auto *cmd = new tmovetextcmd(m, k.t1, k.t1->x(), k.t1->y());
             k.t1->MoveTo(210, 220);
             k.t1->CalcBounds();
             return cmd;
         }},
        {"rotatetext",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             auto *cmd = new trotatetextcmd(m, k.t1, k.t1->angle());
             k.t1->SetAngle(0.75f);
             return cmd;
         }},
        {"edittext 3 to 5",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // Type, string, spacing, placement, position and angle all change in one edit, and
             // each is in the dump, so leaving out one of them in either direction fails the
             // comparison.
             auto *cmd = new tedittextcmd(m, k.t1);
             m.removetext(k.t1);
             m.inserttext(k.t1, 5);
             k.t1->settext("changed");
             k.t1->setspacing(2);
             k.t1->setplacement(3);
             k.t1->MoveTo(1, 2);
             k.t1->SetAngle(0.3f);
             return cmd;
         }},
        {"edittext own style to 5",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             auto *cmd = new tedittextcmd(m, k.t0);
             m.removetext(k.t0);
             m.inserttext(k.t0, 5);
             return cmd;
         }},
        {"addline",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // The helper has already filed the line when the command is built, so the command
             // starts with an element that is in the map.
             return new taddlinecmd(m, k.addline({{-5, -5}, {-1, -1}}, 2));
         }},
        {"linerange",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // Remembers the first and last index, not the coordinates. Appending a point changes
             // the range, and undo has to return to exactly the indexes held before, as the dump
             // prints them.
             auto *cmd = new tlinerangecmd(m, k.l1, k.l1->firstpoint, k.l1->lastpoint);
             k.l1->appendpoint(20, 20);
             k.l1->calcbounds();
             return cmd;
         }},
        {"editline",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             auto *cmd = new teditlinecmd(m, k.l1);
             m.removeline(k.l1);
             m.insertline(k.l1, 2);
             k.l1->width = 3;
             k.l1->patterned = 1;
             return cmd;
         }},
        {"reverseline",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // A side of the square and not l1, because reversing a line that lies in a ring also
             // affects the direction of its link there; l1 would leave that half of the command
             // untested.
             tline *side = k.c1->ring()[1].line;
             auto *cmd = new treverselinecmd(m, side);
             side->reverse();
             side->dashphase = 0.5f;
             return cmd;
         }},
        {"movepoint",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // An index into the map's point store, not a position within the line: firstpoint + 1
             // is the middle vertex, (10, 0).
             const int32_t index = k.l1->firstpoint + 1;
             float x = 0, y = 0;
             m.points().getxy(index, x, y);
             auto *cmd = new tmovepointcmd(m, k.l1, index, x, y);
             m.points().movepoint(index, 11, 1);
             // Moving a store record does not touch the line's bounds, so they are worked out
             // again. Here the largest x grows from 10 to 11, and the undo must bring it back to
             // 10.
             k.l1->calcbounds();
             return cmd;
         }},
        {"addfraction",
         [](EditCmdsTest &, tafile &m) -> tundoitem * {
             tdrob *d = nullptr;
             newdrob(d);
             d->setnumerator("3");
             d->MoveTo(40, 40);
             m.insertfraction(d, 1);
             return new taddfractioncmd(m, d);
         }},
        {"movefraction",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             auto *cmd = new tmovefractioncmd(m, k.d1, k.d1->x(), k.d1->y());
             k.d1->MoveTo(410, 420);
             return cmd;
         }},
        {"editfraction",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             auto *cmd = new teditfractioncmd(m, k.d1);
             // Taken out before its values change and filed again under kind 2, so the undo has
             // both to restore the values and to return the fraction to kind 1.
             m.removefraction(k.d1);
             k.d1->setnumerator("99");
             k.d1->setdenominator("z");
             k.d1->MoveTo(1, 1);
             m.insertfraction(k.d1, 2);
             return cmd;
         }},
        {"delete line",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             m.removeline(k.l1);
             return new tdeletecmd(m, k.l1);
         }},
        {"delete text",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             m.removetext(k.t1);
             return new tdeletecmd(m, k.t1);
         }},
        {"delete fraction",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             m.removefraction(k.d1);
             return new tdeletecmd(m, k.d1);
         }},
        {"delete contour",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // The element leaves the map before its command is made, as in the other delete rows;
             // the command then holds it until an undo puts it back.
             m.removecontour(k.c1, true);
             return new tdeletecmd(m, k.c1);
         }},
        {"delete compartment",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // The entry goes out together with its contour, so the undo has to bring back the
             // entry, the contour in it and the ring's directions.
             takeoutotdel(m, k.entry);
             return new tdeletecmd(m, k.entry);
         }},
        {"move any",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             // This command and the rotating one below take elements of different kinds; a text
             // stands for them here and a sign there.
             auto *cmd = new tmovecmd(m, k.t1, k.t1->x(), k.t1->y());
             k.t1->MoveTo(5, 6);
             return cmd;
         }},
        {"rotate any",
         [](EditCmdsTest &f, tafile &m) -> tundoitem * {
             auto &k = static_cast<EditKindsTest &>(f);
             auto *cmd = new trotatecmd(m, k.s1, k.s1->angle());
             k.s1->SetAngle(2);
             return cmd;
         }},
    };
    return table;
}

// Undo brings back the map before the edit, redo the map after it, and so on.
TEST_P(EditKindsTest, UndoAndRedoRestoreTheWholeMap)
{
    const tedit &edit = edits()[size_t(GetParam())];
    SCOPED_TRACE(edit.name);
    const std::string before = describe(*map);
    // The change is made inside perform; adding the command just files it in the history, which
    // owns it from then on.
    map->undo().add(edit.perform(*this, *map));
    const std::string after = describe(*map);
    // Guards the rest of the test: an edit that the dump cannot see would pass the comparisons
    // below whatever the command did.
    ASSERT_NE(before, after);

    // The second round starts from a redone state and not from the original edit, so a command
    // that swaps its stored values correctly once but loses them on the way is found.
    for (int round = 0; round < 2; ++round) {
        window.clear();
        ASSERT_TRUE(map->undo().undo());
        EXPECT_EQ(describe(*map), before);
        // One command was added, so a second undo must report that there is nothing left, and
        // likewise a second redo below.
        EXPECT_FALSE(map->undo().undo());
        // The picture sees exactly what the screen sees.
        EXPECT_EQ(tpicturedwindow::pens(window.picture), tpicturedwindow::pens(window.screen));
        ASSERT_TRUE(map->undo().redo());
        EXPECT_EQ(describe(*map), after);
        EXPECT_FALSE(map->undo().redo());
    }
}

// The end of the range is exclusive, so the parameters run from 0 to the last row and a new row in
// the table becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(EveryKind, EditKindsTest, ::testing::Range(0, int(edits().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             std::string name = edits()[size_t(info.param)].name;
                             // GoogleTest wants names made of letters, digits and underscores:
                             // "edittext 3 to 5" becomes "edittext_3_to_5". Names must still
                             // differ after this replacement.
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(EditCmdsTest, AddedLineIsErasedAndShownInItsTypeColourOnScreenAndPicture)
{
    tline *l = line({{0, 0}, {100, 0}});
    auto *cmd = new taddlinecmd(*map, l);
    map->undo().add(cmd);
    // Drops what was recorded so far, leaving just the drawing made by the undo.
    window.clear();
    map->undo().undo();
    EXPECT_FALSE(cmd->inmap());
    EXPECT_EQ(map->lines(1).head, nullptr);
    // Without this check two empty records would compare equal, and back() on an empty list of
    // pens would be undefined.
    ASSERT_FALSE(window.screen.segments().empty());
    // The undo erases by drawing over the line in the background colour, so that must be the last
    // pen set; the redo below ends with the colour of type 1.
    EXPECT_EQ(tpicturedwindow::pens(window.screen).back(), background);
    EXPECT_EQ(window.picture.segments(), window.screen.segments());

    window.clear();
    map->undo().redo();
    EXPECT_TRUE(cmd->inmap());
    EXPECT_EQ(map->lines(1).head, l);
    EXPECT_EQ(tpicturedwindow::pens(window.screen).back(), linetypes()[1].color);
    EXPECT_EQ(tpicturedwindow::pens(window.picture).back(), linetypes()[1].color);
}

TEST_F(EditCmdsTest, UndoneAddIsDisposedOfWithTheDroppedCommand)
{
    // The counter is taken as a starting value, so the test checks differences from it.
    const int32_t lines = linecounters().lines;
    tline *l = line({{0, 0}, {1, 1}});
    map->undo().add(new taddlinecmd(*map, l));
    tsign *s = sign(5, 3, 3);
    map->undo().add(new taddsigncmd(*map, s));
    // The two undos below take the line and the sign out of the map, yet they live on, held by
    // their commands, because a redo may still need them.
    EXPECT_EQ(linecounters().lines, lines + 1);
    map->undo().undo();
    map->undo().undo();
    EXPECT_EQ(map->signs(5).head(), nullptr);
    // A new edit drops the undone commands, and with them the elements they hold.
    tline *other = line({{5, 5}, {6, 6}});
    map->undo().add(new taddlinecmd(*map, other));
    EXPECT_EQ(map->undo().count(), 1);
    // Counted from the start: l makes it +1, other makes it +2, and dropping the undone commands
    // frees l and brings it back to +1. A result of +2 would mean that l was leaked.
    EXPECT_EQ(linecounters().lines, lines + 1);
    EXPECT_EQ(map->lines(1).head, other);
}

TEST_F(EditCmdsTest, DeletedElementsHeldByTheHistoryAreReleasedWithTheMap)
{
    tline *l = line({{0, 0}, {1, 1}});
    totdel *entry = map->addotdel("3");
    square(entry, "1", 0, 0);
    // After this the line belongs to neither a list nor a ring, and the command made next is what
    // keeps it from being lost.
    map->removeline(l);
    map->undo().add(new tdeletecmd(*map, l));
    takeoutotdel(*map, entry);
    map->undo().add(new tdeletecmd(*map, entry));
    // The sanitizer reports a leak or a double release here.
    map.reset();
    // This covers the line held by the first command and the four sides of the square, whose
    // contour is held by the second.
    EXPECT_EQ(linecounters().lines, 0);
}

// A reversal turns the line in the rings of its contours; its undo must turn
// it back, or the ring no longer closes.
TEST_F(EditCmdsTest, UndoOfReversalKeepsTheRingsClosed)
{
    totdel *entry = map->addotdel("1");
    std::vector<tline *> sides;
    tcontour *c = square(entry, "1", 0, 0, &sides);
    ASSERT_TRUE(c->calcarea());
    const float area = c->area;

    // The command is built first and the line reversed by the caller afterwards. Side 2 ran (10,
    // 10) to (0, 10); reversed it runs (0, 10) to (10, 10), and its link now reads it backwards,
    // so the ring passes the same corners in the same order.
    map->undo().add(new treverselinecmd(*map, sides[2]));
    sides[2]->reverse();
    EXPECT_TRUE(c->ringreversed(2));
    ASSERT_TRUE(c->calcarea());

    map->undo().undo();
    // The points and the link's direction have to turn back together: if one did without the
    // other, side 2 would start where side 3 starts and calcarea() would fail.
    EXPECT_FALSE(c->ringreversed(2));
    EXPECT_TRUE(c->calcarea());
    EXPECT_FLOAT_EQ(c->area, area);
    map->undo().redo();
    EXPECT_TRUE(c->ringreversed(2));
    EXPECT_TRUE(c->calcarea());
    EXPECT_FLOAT_EQ(c->area, area);
}

TEST_F(EditCmdsTest, UndoOfMovedPointRewritesTheSameStoreRecord)
{
    tline *l = line({{0, 0}, {10, 0}, {20, 0}});
    // The store's size is kept so that an undo which appended a new record, instead of writing the
    // old one, would show up in the count below.
    const int32_t index = l->firstpoint + 1, records = map->points().count();
    map->undo().add(new tmovepointcmd(*map, l, index, 10, 0));
    // The bounds are left uncalculated here on purpose of the checks: the 7 expected after the
    // redo can come just from the command working them out itself.
    map->points().movepoint(index, 10, 7);
    map->undo().undo();
    float x = -1, y = -1;
    map->points().getxy(index, x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(map->points().count(), records);
    EXPECT_EQ(l->firstpoint + 1, index);
    // The larger of the two is taken so that the check does not depend on whether Top or Bottom
    // holds the greater y.
    EXPECT_EQ(std::max(l->bounds.Top, l->bounds.Bottom), 0);
    map->undo().redo();
    map->points().getxy(index, x, y);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(std::max(l->bounds.Top, l->bounds.Bottom), 7);
}

// Two signs of one number may lie closer than 0.5 (a move does not check).
// Filing one of them again after an undo must not be refused and lose it.
TEST_F(EditCmdsTest, SignRefiledNextToAnotherIsNotOrphaned)
{
    tsign *a = sign(5, 0, 0);
    tsign *b = sign(5, 10, 0);
    // Placed at 10 first, where the insertion is accepted, and then moved to 0.2 from a, which is
    // closer than an insertion under the same number would allow.
    b->MoveTo(0.2f, 0);

    auto *edit = new teditsigncmd(*map, a);
    map->removesign(a);
    ASSERT_TRUE(map->insertsign(a, 7));
    map->undo().add(edit);
    // Returning a to number 5 now puts it 0.2 from b. The undo must file it all the same, since a
    // refusal would leave the sign in no list at all.
    map->undo().undo();
    EXPECT_TRUE(filed(map->signs(5), a));
    EXPECT_TRUE(filed(map->signs(5), b));
    EXPECT_EQ(a->number(), 5);

    map->removesign(a);
    // The same situation through the two other commands that put a sign back: this one for a, and
    // the general delete command for b below.
    map->undo().add(new tdelsigncmd(*map, a));
    map->undo().undo();
    EXPECT_TRUE(filed(map->signs(5), a));

    map->removesign(b);
    map->undo().add(new tdeletecmd(*map, b));
    map->undo().undo();
    EXPECT_TRUE(filed(map->signs(5), b));
    // Two and not more: each sign is back, and none was filed twice.
    EXPECT_EQ(map->signs(5).count(), 2u);
}

TEST_F(EditCmdsTest, DeletedContourReturnsToItsCompartmentAndItsLines)
{
    totdel *entry = map->addotdel("2");
    std::vector<tline *> sides;
    tcontour *c = square(entry, "1", 0, 0, &sides);
    map->removecontour(c, true);
    map->undo().add(new tdeletecmd(*map, c));
    EXPECT_EQ(entry->contours, nullptr);
    // The removal cuts the link from the line's side too; otherwise the line would go on naming a
    // contour that is out of the map.
    EXPECT_FALSE(lineknows(*sides[0], c));

    map->undo().undo();
    EXPECT_EQ(entry->contours, c);
    // Checked for each side, because the undo has to enter the contour again in four separate
    // lines, not just in the compartment.
    for (tline *l : sides)
        EXPECT_TRUE(lineknows(*l, c));
    map->undo().redo();
    EXPECT_EQ(entry->contours, nullptr);
    for (tline *l : sides)
        EXPECT_TRUE(l->candelete());
}

TEST_F(EditCmdsTest, DeletedCompartmentComesBackWithItsContoursLinked)
{
    // The two names differ by the leading spaces alone, so a deletion or a lookup that trims names
    // would hit the wrong entry.
    totdel *padded = map->addotdel("  7");
    totdel *plain = map->addotdel("7");
    std::vector<tline *> sides;
    tcontour *c = square(padded, "1", 0, 0, &sides);
    // An overlap marker names the contour; the history may free it later.
    auto *marker = new terrmarker(111, 5, 5);
    marker->setcontours(c, c);
    map->errmarkers().insert(marker);
    padded->selected = 1;
    // Does the removal and files its own command, which is why the test adds none before the undo
    // below.
    deleteselected(*map);
    // The marker must let go at the deletion and not later: from then on the contour's lifetime
    // depends on the history.
    EXPECT_EQ(marker->firstcontour(), nullptr);
    EXPECT_EQ(marker->secondcontour(), nullptr);
    // Only the selected entry goes, though its trimmed name is another's.
    ASSERT_EQ(map->otdels().count(), 1);
    EXPECT_EQ(map->otdels().at(0), plain);
    for (tline *l : sides)
        EXPECT_FALSE(lineknows(*l, c));

    map->undo().undo();
    ASSERT_EQ(map->otdels().count(), 2);
    EXPECT_GE(map->otdels().indexof("  7"), 0);
    for (tline *l : sides)
        EXPECT_TRUE(lineknows(*l, c));
    map->undo().redo();
    EXPECT_EQ(map->otdels().count(), 1);
}

// A compartment of the name made after the deletion keeps its place; the old
// entry stays with the command and is released with it.
TEST_F(EditCmdsTest, CompartmentWhoseNameWasTakenStaysWithTheCommand)
{
    totdel *entry = map->addotdel("9");
    square(entry, "1", 0, 0);
    takeoutotdel(*map, entry);
    // The pointer is kept so the command can be asked about its element after the undo; the
    // history owns the command.
    auto *cmd = new tdeletecmd(*map, entry);
    map->undo().add(cmd);
    totdel *newer = map->addotdel("9");
    map->undo().undo();
    // The undo found the name in use and left the old entry out of the map, so the command still
    // holds it and is the one to release it.
    EXPECT_FALSE(cmd->inmap());
    ASSERT_EQ(map->otdels().count(), 1);
    EXPECT_EQ(map->otdels().at(0), newer);
}

TEST_F(EditCmdsTest, EditedTextReturnsToItsTypeWithAllItsProperties)
{
    ttext *t = text("abc", 3, 10, 20);
    // Set before the command is built, so that 1.5 is part of the state to restore.
    t->setspacing(1.5f);
    auto *cmd = new tedittextcmd(*map, t);
    map->removetext(t);
    map->inserttext(t, 5);
    t->settext("xyz");
    // Added after the change, which is fine because the old state was taken when the command was
    // constructed.
    map->undo().add(cmd);

    map->undo().undo();
    EXPECT_TRUE(map->texts(5).empty());
    // The same object is expected back, not a copy with equal contents, so pointers held elsewhere
    // to the text stay good across undo and redo.
    ASSERT_EQ(map->texts(3).head(), t);
    EXPECT_EQ(t->texttype(), 3);
    EXPECT_EQ(t->text(), "abc");
    EXPECT_EQ(t->spacing(), 1.5f);
    // The new type and string were not passed to the command; the undo had to save them before
    // writing back the old ones.
    map->undo().redo();
    EXPECT_TRUE(map->texts(3).empty());
    EXPECT_EQ(map->texts(5).head(), t);
    EXPECT_EQ(t->text(), "xyz");
}

} // namespace
