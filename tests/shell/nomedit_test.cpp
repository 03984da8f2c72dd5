// The symbology pages' engine: the selection of entries, the entry "Редакция"
// edits, the grids' texts, and the working copy that reads and writes files
// without touching the program's tables.
#include "shell/nomedit.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace
{

// One click on a page's selection column. Row 0 is the heading and entry n sits on row n + 1, so
// row 2 selects entry 1. The defaults let {L, 2} stand for a plain click.
struct tclick {
    int code;
    int row;
    bool shift = false;
    bool ctrl = false;
};

// A sequence of clicks with the selection it must leave. The clicks share one selection object, so
// a later click works from the anchor and the flags that earlier ones left, even on another page.
struct tselectcase {
    const char *what;
    std::vector<tclick> clicks;
    // Selected grid rows (entry + 1) per page afterwards; pages not named have none.
    std::map<int, std::set<int>> selected;
};

// Turns the page's flags, which count from entry 0, into grid rows, which count from 1, so
// expectations read in the same numbers as the clicks.
std::set<int> selectedrows(const tnomselection &s, int code)
{
    std::set<int> rows;
    const std::vector<bool> &f = s.flags(code);
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i])
            rows.insert(int(i) + 1);
    return rows;
}

constexpr int L = nomlinepage, T = nomtextpage, S = nomsignpage, D = nomdrobpage;

TEST(NomSelection, ClicksOnTheSelectionColumnSelectAsShiftCtrlAndPlainClicksDo)
{
    // A shift click sets the rows from the clicked one up to the anchor's neighbour and leaves the
    // anchor's own flag alone. After {L, 4} twice with ctrl, row 4 is the anchor but off, so shift
    // on row 6 gives {5, 6}. The anchor is one row number for all pages: 20 from the sign page is
    // cut to 11 on the fraction page, and shift on row 9 there gives 9 to 11.
    const std::vector<tselectcase> cases{
        {"shift widens from the anchor", {{L, 2}, {L, 5, true}}, {{L, {2, 3, 4, 5}}}},
        {"a plain click after a range leaves its row alone", {{L, 2}, {L, 5, true}, {L, 7}}, {{L, {7}}}},
        {"shift upwards stops beside the anchor", {{L, 6}, {L, 3, true}}, {{L, {3, 4, 5, 6}}}},
        {"shift keeps the anchor unselected when it was",
         {{L, 4, false, true}, {L, 4, false, true}, {L, 6, true}},
         {{L, {5, 6}}}},
        {"the anchor stays after a range", {{L, 4}, {L, 6, true}, {L, 2, true}}, {{L, {2, 3, 4, 5, 6}}}},
        {"shift on the anchor row is a plain click", {{L, 3}, {L, 3, true}}, {}},
        {"shift before any click starts at the top", {{T, 3, true}}, {{T, {1, 2, 3}}}},
        {"a plain click on a selected row clears all", {{S, 2}, {S, 5, false, true}, {S, 5}}, {}},
        {"a plain click on an unselected row keeps it alone",
         {{S, 2}, {S, 5, false, true}, {S, 9}},
         {{S, {9}}}},
        {"ctrl on a selected row keeps the others",
         {{L, 2}, {L, 4, false, true}, {L, 2, false, true}},
         {{L, {4}}}},
        {"ctrl adds rows", {{D, 1}, {D, 11, false, true}}, {{D, {1, 11}}}},
        {"shift wins over ctrl", {{L, 2}, {L, 4, true, true}}, {{L, {2, 3, 4}}}},
        {"pages keep their own flags", {{L, 2}, {T, 3}, {S, 1511}}, {{L, {2}}, {T, {3}}, {S, {1511}}}},
        {"an anchor past a shorter grid ends at its last row",
         {{S, 20}, {D, 9, true}},
         {{S, {20}}, {D, {9, 10, 11}}}},
        {"the heading and rows past the end select nothing", {{L, 0}, {L, 257}, {D, 12}}, {}},
    };
    for (const tselectcase &k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh selection for each case, since the anchor outlives a click and would otherwise
        // reach into the next case.
        tnomselection s;
        for (const tclick &c : k.clicks)
            s.selectcell(c.code, c.row, c.shift, c.ctrl);
        // All four pages are compared, so a click that leaks into a page the case doesn't name
        // fails as well.
        for (int code : {L, T, S, D}) {
            const auto it = k.selected.find(code);
            EXPECT_EQ(selectedrows(s, code), it == k.selected.end() ? std::set<int>{} : it->second) << code;
        }
    }
}

TEST(NomSelection, EveryPageHasOneFlagPerEntry)
{
    // These sizes are the row limits of the click cases above: sign row 1511 is the last one that
    // selects, while line row 257 and fraction row 12 are one past the end.
    tnomselection s;
    EXPECT_EQ(s.flags(L).size(), 256u);
    EXPECT_EQ(s.flags(T).size(), 251u);
    EXPECT_EQ(s.flags(S).size(), 1511u);
    EXPECT_EQ(s.flags(D).size(), 11u);
    // Setting or clearing all flags works on the named page alone; the line page stays empty while
    // the text page is full.
    s.setall(T, true);
    EXPECT_EQ(selectedrows(s, T).size(), 251u);
    EXPECT_TRUE(selectedrows(s, L).empty());
    s.setall(T, false);
    EXPECT_TRUE(selectedrows(s, T).empty());
}

// A selection, then a press, then the edit command on the line page. The press may land in another
// grid, which is why it carries its own page code.
struct teditcase {
    const char *what;
    std::vector<int> selected; // grid rows of the line page
    int presscode;
    int pressrow;
    int entry; // what "Редакция" on the line page edits, -1 nothing
    std::set<int> selectedafter;
};

TEST(NomSelection, EditTakesTheEntryUnderTheLastPressAndDropsASelectionItIsNotIn)
{
    // With rows 2 and 5 selected, a press on row 3 gives entry 2, which isn't selected, so the
    // selection is dropped and that entry is edited alone. A press on row 5 gives entry 4, which
    // is selected, so both rows stay and are edited together.
    const std::vector<teditcase> cases{
        {"an unselected row alone", {}, L, 3, 2, {}},
        {"an unselected row drops the selection", {2, 5}, L, 3, 2, {}},
        {"a selected row edits every selected one", {2, 5}, L, 5, 4, {2, 5}},
        {"the heading indexes nothing", {2}, L, 0, -1, {2}},
        {"below the last row indexes nothing", {2}, L, -1, -1, {2}},
        {"a press in another grid indexes nothing here", {2}, T, 3, -1, {2}},
        {"the last row", {}, L, 256, 255, {}},
    };
    for (const teditcase &k : cases) {
        SCOPED_TRACE(k.what);
        tnomselection s;
        // Ctrl clicks add each row to the ones before; plain clicks would leave only the last.
        for (int row : k.selected)
            s.selectcell(L, row, false, true);
        s.press(k.presscode, k.pressrow);
        const int entry = s.editentry(L);
        EXPECT_EQ(entry, k.entry);
        // With nothing to edit the preparation is skipped, and the selection must then be exactly
        // what the clicks made.
        if (entry >= 0)
            s.prepareedit(L, entry);
        EXPECT_EQ(selectedrows(s, L), k.selectedafter);
    }
}

// A line kind with the name and the parameter text its cells must show. Both are empty for kinds 0
// and 27.
struct tparamcase {
    int kind;
    const char *kindname;
    const char *params;
};

TEST(NomCells, TheLineTypesShowTheirKindAndTheParametersItUses)
{
    // The parameters come in a fixed order: hatch, interval, distance, points, transverse. A kind
    // leaves out those it doesn't use, so kind 5 goes from the interval straight to the points:
    // 1,5/2,0/4.
    const std::vector<tparamcase> cases{
        {0, "", ""},
        {1, "Плътна", ""},
        {2, "Пунктир", "1,5/2,0"},
        {5, "Пунктир с точки", "1,5/2,0/4"},
        {7, "Държавна граница", "1,5/2,0/3,3"},
        {8, "Два пунктира", "1,5/2,0"},
        {9, "Плътна с напречни", "1,5/2,0/3,3/4/-6"},
        {11, "Пунктир с напречни", "1,5/2,0/3,3/4/-6"},
        {14, "Гребен", "1,5/2,0/3,3"},
        {19, "Горски отдел", "1,5/2,0"},
        {20, "канал с хидранти", "1,5/2,0/3,3/4"},
        {22, "Канал", "1,5/2,0/3,3/4"},
        {23, "Лифт", "1,5/2,0/3,3"},
        {26, "натура 2000", ""},
        {27, "", ""},
    };
    auto copy = std::make_unique<tnomcopy>();
    // Entry 7 is read through grid row 8 below. Its five parameters all differ, so a wrong or
    // swapped part shows in the text, and the negative transverse checks that the sign is kept.
    tlinetype &l = copy->linetypes[7];
    l.hatch = 1.5f;
    l.interval = 2.0f;
    l.distance = 3.3f;
    l.points = 4;
    l.transverse = -6;
    for (const tparamcase &k : cases) {
        SCOPED_TRACE(k.kind);
        l.kind = uint8_t(k.kind);
        // Cell texts are in CP1251 while the expectations are UTF-8 literals, so names are
        // converted first. The parameter texts are plain ASCII and compare directly.
        EXPECT_EQ(nomcelltext(*copy, L, 8, 6), cp1251::fromutf8(k.kindname));
        EXPECT_EQ(nomcelltext(*copy, L, 8, 7), k.params);
    }
}

struct tcellcase {
    int code;
    int row;
    int column;
    const char *text;
};

TEST(NomCells, EveryColumnShowsItsFieldInItsFormat)
{
    auto copy = std::make_unique<tnomcopy>();
    // The number at the front of a name and the rest of it go to separate columns: "012 Граница"
    // shows as " 12" in column 0 and "Граница" in column 1.
    tlinetype &l = copy->linetypes[12];
    l.name = "012 Граница"_w;
    l.thickness = 0.25f;
    l.exchangecode = 7;
    l.visible = 1;
    ttexttype &x = copy->texttypes[3];
    x.name = "  3 Надпис"_w;
    x.style.font = 2;
    // 2.25 is exact in binary, so one decimal is a true tie, and the expected text is "2,2", not
    // "2,3".
    x.style.height = 2.25f;
    x.style.width = 1.5f;
    // The slant is held in radians and shown in whole degrees: 0.5236 gives 30, and the pi / 2 set
    // further down gives 90.
    x.style.slant = 0.5236f;
    tsigntype &s = copy->signtypes[1510];
    s.name = "1510 Знак"_w;
    s.symbol = 'K';
    s.font = 3;
    s.scale = 1.126f;
    tdrobtype &d = copy->drobtypes[10];
    d.name = " 10 Дроб"_w;
    d.numtype = 4;
    d.dentype = 250;
    d.linetype = 19;
    d.thickness = 12.5f;
    copy->texttypes[5].style.slant = float(std::numbers::pi / 2);
    const std::vector<tcellcase> cases{
        {L, 0, 1, "Име"},      {L, 0, 7, "   Пaраметри           "},
        {L, 0, 9, "Видим"},    {L, 13, 0, " 12"},
        {L, 13, 1, "Граница"}, {L, 13, 2, ""},
        {L, 13, 4, " 0,25"},   {L, 13, 5, "  7"},
        {L, 13, 8, ""},        {T, 0, 10, "Изб."},
        {T, 4, 6, "2"},        {T, 4, 7, "2,2"},
        {T, 4, 8, "1,5"},      {T, 4, 9, "30"},
        {T, 6, 9, "90"},       {S, 0, 7, "Група"},
        {S, 1511, 0, "1510"},  {S, 1511, 1, "Знак"},
        {S, 1511, 6, "K"},     {S, 1511, 7, "3"},
        {S, 1511, 8, "1,13"},  {D, 0, 2, "Цвят на дробта"},
        {D, 0, 8, "Изб."},     {D, 11, 4, "12,50"},
        {D, 11, 5, "4"},       {D, 11, 6, "250"},
        {D, 11, 7, "19"},      {D, 12, 1, ""},
        {D, 11, 1, "Дроб"},
    };
    for (const tcellcase &k : cases) {
        SCOPED_TRACE(std::to_string(k.code) + " " + std::to_string(k.row) + " " + std::to_string(k.column));
        EXPECT_EQ(nomcelltext(*copy, k.code, k.row, k.column), cp1251::fromutf8(k.text));
    }
    tcolor c = 0;
    l.color = 0x0000FF;
    l.plotcolor = 0x00FF00;
    // Asserted rather than expected, because the colour compared next means nothing when the call
    // reports no colour cell.
    ASSERT_TRUE(nomcellcolor(*copy, L, 13, 2, c));
    EXPECT_EQ(c, 0x0000FF);
    ASSERT_TRUE(nomcellcolor(*copy, L, 13, 3, c));
    EXPECT_EQ(c, 0x00FF00);
    EXPECT_FALSE(nomcellcolor(*copy, L, 0, 2, c));
    EXPECT_FALSE(nomcellcolor(*copy, L, 13, 4, c));

    // The answer is 1 for a ticked box, 0 for an empty one and -1 for a cell without a box. On the
    // line page column 8 follows the passed flags and column 9 the entry's own visibility; column
    // 9 of the text page is the slant, hence -1.
    std::vector<bool> flags(256);
    flags[12] = true;
    EXPECT_EQ(nomcellcheck(*copy, flags, L, 13, 8), 1);
    EXPECT_EQ(nomcellcheck(*copy, flags, L, 14, 8), 0);
    EXPECT_EQ(nomcellcheck(*copy, flags, L, 13, 9), 1);
    EXPECT_EQ(nomcellcheck(*copy, flags, L, 14, 9), 0);
    EXPECT_EQ(nomcellcheck(*copy, flags, L, 0, 8), -1);
    EXPECT_EQ(nomcellcheck(*copy, flags, L, 13, 7), -1);
    EXPECT_EQ(nomcellcheck(*copy, std::vector<bool>(251), T, 4, 9), -1);
}

class NomCopy : public ::testing::Test
{
  protected:
    // The tables are reset and filled with defaults before the entries are changed, since either
    // step done later would undo the changes.
    void SetUp() override
    {
        nomtables().reset();
        nomfirstusedefaults();
        setnomscale(10000);
        tlinetype &l = linetypes()[3];
        l.name = nomentryname(3, "Граница на отдел"_w);
        l.kind = 7;
        l.thickness = 0.3f;
        texttypes()[2].name = nomentryname(2, "Надпис"_w);
        texttypes()[2].style.height = 2.5f;
    }
    void TearDown() override { nomtables().reset(); }

    kvtest::ttempdir dir_{"nomedit"};
};

// The copy reads a file over itself as the program would, and writes itself;
// the program's tables keep their bytes through both, and a file the reader
// refuses leaves the copy as it was.
TEST_F(NomCopy, ReadsAndWritesFilesWithoutTouchingTheProgramsTables)
{
    const std::string program = nomfiletext();
    // Visibility is recorded apart from the file text, one digit per line type, and compared again
    // after all reading and writing.
    const std::string visibility = [] {
        std::string v;
        for (const tlinetype &l : linetypes())
            v += char('0' + l.visible);
        return v;
    }();
    auto copy = std::make_unique<tnomcopy>();
    copy->take();
    EXPECT_EQ(copy->filetext(), program);

    copy->linetypes[3].thickness = 0.7f;
    copy->linetypes[3].visible = 0;
    copy->texttypes[2].style.height = 4.0f;
    const std::string written = (dir_.path() / "edited.nom").string();
    copy->write(written);
    EXPECT_EQ(nomfiletext(), program);

    // The second copy starts from the program's tables, not from the edited copy, so the values
    // checked after the read can only have come from the file.
    auto other = std::make_unique<tnomcopy>();
    other->take();
    EXPECT_TRUE(other->read(written));
    EXPECT_EQ(nomfiletext(), program);
    EXPECT_FLOAT_EQ(other->linetypes[3].thickness, 0.7f);
    EXPECT_FLOAT_EQ(other->texttypes[2].style.height, 4.0f);
    // The scaled thickness is worked out again on reading: 0.7 at scale 10000 gives 7.0.
    EXPECT_FLOAT_EQ(other->linetypes[3].sthickness, 7.0f);

    // An old-layout file whose reader stops half-way through line type 3.
    const std::string broken = (dir_.path() / "broken.nom").string();
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before it is read. Binary mode keeps the line ends as written.
    std::ofstream(broken, std::ios::binary) << "V2.01\r\nx\r\nx\r\nx\r\nx\r\nfirst\r\n  3 4 x1 1\r\n";
    const std::string before = other->filetext();
    EXPECT_ANY_THROW(other->read(broken));
    EXPECT_EQ(other->filetext(), before);
    EXPECT_EQ(nomfiletext(), program);

    std::string after;
    for (const tlinetype &l : linetypes())
        after += char('0' + l.visible);
    EXPECT_EQ(after, visibility);

    // Giving the copy back comes last, because it changes the program's tables and every
    // comparison above needs them untouched. The scaled fields follow: height 4.0 gives 40.0.
    copy->give();
    EXPECT_FLOAT_EQ(linetypes()[3].thickness, 0.7f);
    EXPECT_EQ(linetypes()[3].visible, 0);
    EXPECT_FLOAT_EQ(linetypes()[3].sthickness, 7.0f);
    EXPECT_FLOAT_EQ(texttypes()[2].style.sheight, 40.0f);
}

} // namespace
