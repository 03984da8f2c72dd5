// The hunting-area cards over a small project whose rows are written out of
// key order: where a card opens, how it moves, the save question, what is
// posted and when, the lists leading down and the game-species rows, first
// through the card's controller and then through the windows as a user
// drives them.
#include "forest/ui/hunting.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "tests/forest_ui/nomproject.h"
#include "tests/support/onmodal.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <tuple>

namespace
{

using nomtest::keepshot;
using nomtest::w;

// One row for the region table: r goes to NOMERR and c to NOMERC, which together are its key. The
// name is converted to the program's code page on writing.
struct tregionrow {
    int r, c;
    const char *name; // UTF-8
};
// A ground's key adds l, its number, stored in NOMERL. The complex c may be 0, as in one of the
// fixture's rows.
struct tgroundrow {
    int r, c, l;
    const char *name;
};
// The fourth key part lc goes to NOMERLC. The type is a string of one digit here, and the card
// turns it into a kind.
struct tcontourrow {
    int r, c, l, lc;
    const char *typel;
    const char *name;
};
// Here the bonitet comes before the hoard, the reverse of the order in tgamerec, so initialisers
// cannot be copied from one to the other.
struct tgamerow {
    int r, c, vidd;
    double bonitet, hoard;
};

// Writes four small tables before each test and offers cards over them. Tests that read a column
// back index it by the order of writing, so changing the order of the rows below breaks those
// indexes.
class HuntingCards : public nomtest::tnomproject
{
  protected:
    void SetUp() override
    {
        tnomproject::SetUp();
        // Physical order differs from key order in every table.
        regions({{3, 2, "Рила"}, {1, 1, "Север"}, {3, 1, "Пирин"}, {2, 5, "Странджа"}});
        grounds({{3, 2, 2, "Второ"},
                 {3, 2, 1, "Първо"},
                 {1, 1, 1, "O'Neil; \"x\""},
                 {3, 1, 4, "Четвърто"},
                 {3, 0, 2, "Без комплекс"}});
        // Two contours of region 3, complex 2 carry the number 1, one in ground 1 and one in
        // ground 2, so the caption alone does not tell them apart; the tests compare the full key.
        contours({{3, 2, 1, 2, "8", "Осми"},
                  {3, 2, 1, 1, "2", "Нива"},
                  {1, 1, 1, 1, "1", "Контур"},
                  {3, 2, 2, 1, "7", "База"}});
        games({{3, 2, 2, 1.5, 40}, {3, 2, 1, 2, 12.5}, {3, 1, 1, 3, 7}, {1, 1, 3, 0, 0}});
        map.name = enginepath(dir / "LES1.A");
        map.gs().open("AB", map.name);
        map.gs().closetables();
    }

    // Appends in the order given. TYPER, AREA and XA are the same for each row; the 12.5 in XA is
    // what the region window later shows as "12,5".
    void regions(const std::vector<tregionrow> &rows)
    {
        db::Table t(file("lr"));
        for (const tregionrow &r : rows) {
            t.append();
            t.setinteger("NOMERR", r.r);
            t.setinteger("NOMERC", r.c);
            t.setstring("NAMELR", w(r.name));
            t.setstring("TYPER", "1");
            t.setinteger("AREA", 125000);
            t.setfloat("XA", 12.5);
            t.post();
        }
    }
    // The fixed AREA 5000 and XA 0.5 come back as the last two columns, "5000" and "0,5", in the
    // lists of grounds.
    void grounds(const std::vector<tgroundrow> &rows)
    {
        db::Table t(file("lov"));
        for (const tgroundrow &r : rows) {
            t.append();
            t.setinteger("NOMERR", r.r);
            t.setinteger("NOMERC", r.c);
            t.setinteger("NOMERL", r.l);
            t.setstring("NAMELOV", w(r.name));
            t.setstring("TYPER", "2");
            t.setinteger("AREA", 5000);
            t.setfloat("XA", 0.5);
            t.post();
        }
    }
    // Sets the keys, the type and the name and nothing else, which is why several columns of the
    // contour list are expected to be empty.
    void contours(const std::vector<tcontourrow> &rows)
    {
        db::Table t(file("lc"));
        for (const tcontourrow &r : rows) {
            t.append();
            t.setinteger("NOMERR", r.r);
            t.setinteger("NOMERC", r.c);
            t.setinteger("NOMERL", r.l);
            t.setinteger("NOMERLC", r.lc);
            t.setstring("TYPEL", r.typel);
            t.setstring("NAMELC", w(r.name));
            t.post();
        }
    }
    void games(const std::vector<tgamerow> &rows)
    {
        db::Table t(file("vd"));
        for (const tgamerow &r : rows) {
            t.append();
            t.setinteger("NOMERR", r.r);
            t.setinteger("NOMERC", r.c);
            t.setinteger("VIDD", r.vidd);
            t.setfloat("BONITET", r.bonitet);
            t.setfloat("HOARD", r.hoard);
            t.post();
        }
    }
    // Every row of the game table as another reader sees it.
    std::vector<std::string> gamerows() const
    {
        db::Table t(file("vd"), db::Table::Mode::readonly);
        std::vector<std::string> out;
        // A row becomes "region/complex species bonitet hoard" with the decimals the file holds:
        // {3, 2, 2, 1.5, 40} reads "3/2 2 1.500000 40.00". Rows come in the order they were
        // written.
        for (t.first(); !t.eof() && !t.empty(); t.next())
            out.push_back(trimspaces(t.asstring("NOMERR")) + "/" + trimspaces(t.asstring("NOMERC")) + " " +
                          trimspaces(t.asstring("VIDD")) + " " + trimspaces(t.asstring("BONITET")) + " " +
                          trimspaces(t.asstring("HOARD")));
        return out;
    }

    // Builds a controller on the shared data module, so it works on the tables that data().table()
    // returns, and where such a table stands beforehand can decide the row shown.
    std::unique_ptr<thuntcard> card(thuntlevel level, thuntkeys keys, bool writable = true)
    {
        return std::make_unique<thuntcard>(data(), _dmNom(), nullptr, level, keys, writable);
    }
    // The pointer to member picks which key part to collect, so one helper serves for ground
    // numbers and complex numbers alike.
    static std::vector<int32_t> keycolumn(const std::vector<thuntlistrow> &rows, int32_t thuntkeys::*key)
    {
        std::vector<int32_t> out;
        for (const thuntlistrow &r : rows)
            out.push_back(r.keys.*key);
        return out;
    }
    static std::vector<std::string> texts(const std::vector<thuntlistrow> &rows, size_t column)
    {
        std::vector<std::string> out;
        for (const thuntlistrow &r : rows)
            out.push_back(column < r.texts.size() ? r.texts[column] : "?");
        return out;
    }
    // The texts in the order they were asked, for tests where several messages follow one another.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const tmsgrequest &r : asker.asked())
            out.push_back(r.text);
        return out;
    }

    tafile map;
};

using tkeys = std::tuple<int, int, int, int>;
// A tuple brings comparison with it, so a whole key is checked in one expectation.
tkeys keysof(const thuntkeys &k)
{
    return {k.region, k.complex, k.ground, k.contour};
}

TEST_F(HuntingCards, OpensOnTheRowItsNumbersLocate)
{
    // A start at the last row separates "went to the first row" from "did not move". The table
    // moves in key order: last() stands on region 3/2 although 2/5 was written last, so the
    // missing region 9 leaves 3/2 shown.
    struct tcase {
        const char *name;
        thuntlevel level;
        thuntkeys keys;
        bool startatlast; // where the table stands before the card opens
        tkeys shown;
    } cases[] = {
        {"region and complex", thuntlevel::region, {3, 2, 0, 0}, false, {3, 2, 0, 0}},
        {"region alone: its first complex", thuntlevel::region, {3, 0, 0, 0}, false, {3, 1, 0, 0}},
        {"no region: the first row", thuntlevel::region, {0, 2, 0, 0}, true, {1, 1, 0, 0}},
        {"a region not there: the table stays", thuntlevel::region, {9, 9, 0, 0}, true, {3, 2, 0, 0}},
        {"every ground key", thuntlevel::ground, {3, 2, 2, 0}, false, {3, 2, 2, 0}},
        {"region and ground without complex", thuntlevel::ground, {3, 0, 4, 0}, false, {3, 1, 4, 0}},
        {"ground without region: the first row", thuntlevel::ground, {0, 2, 2, 0}, true, {1, 1, 1, 0}},
        {"every contour key", thuntlevel::contour, {3, 2, 1, 2}, false, {3, 2, 1, 2}},
        {"contour without complex", thuntlevel::contour, {3, 0, 2, 1}, false, {3, 2, 2, 1}},
        {"contour number 0: the first row", thuntlevel::contour, {3, 2, 1, 0}, true, {1, 1, 1, 1}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // The data module knows its tables by component name, and the card of a level uses the
        // table chosen here.
        const char *component = c.level == thuntlevel::region   ? "tlovenrajon"
                                : c.level == thuntlevel::ground ? "tlovishte"
                                                                : "tlovencontur";
        db::Table *t = data().table(component);
        ASSERT_NE(t, nullptr);
        if (c.startatlast)
            t->last();
        else
            t->first();
        // The card is made after the table has been positioned, since its opening is what may move
        // the table or leave it.
        auto hunt = card(c.level, c.keys);
        EXPECT_EQ(keysof(hunt->showrow().keys), c.shown);
    }
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(HuntingCards, MovesInKeyOrderWithTheButtonsFollowingTheEnds)
{
    auto hunt = card(thuntlevel::contour, {});
    // The first pair of flags is for going back, the second for going on. Arriving at the last row
    // leaves all four set; it is the next mvnext, which finds no further row, that clears the
    // second pair. mvfirst and mvlast clear their pair at once.
    struct tstep {
        thuntcard::tmove how;
        tkeys shown;
        tnavenabling enabling;
        const char *caption;
    } steps[] = {
        {thuntcard::mvnext, {3, 2, 1, 1}, {true, true, true, true}, "Информация за ловен контур 1"},
        {thuntcard::mvnext, {3, 2, 1, 2}, {true, true, true, true}, "Информация за ловен контур 2"},
        {thuntcard::mvnext, {3, 2, 2, 1}, {true, true, true, true}, "Информация за ловен контур 1"},
        {thuntcard::mvnext, {3, 2, 2, 1}, {true, true, false, false}, "Информация за ловен контур 1"},
        {thuntcard::mvprior, {3, 2, 1, 2}, {true, true, true, true}, "Информация за ловен контур 2"},
        {thuntcard::mvfirst, {1, 1, 1, 1}, {false, false, true, true}, "Информация за ловен контур 1"},
        {thuntcard::mvprior, {1, 1, 1, 1}, {false, false, true, true}, "Информация за ловен контур 1"},
        {thuntcard::mvlast, {3, 2, 2, 1}, {true, true, false, false}, "Информация за ловен контур 1"},
    };
    // No keys were given, so the card opens on the first row in key order, 1/1/1/1, though that
    // row was written third.
    EXPECT_EQ(keysof(hunt->showrow().keys), tkeys(1, 1, 1, 1));
    tnavenabling enabling;
    int n = 0;
    for (const tstep &s : steps) {
        SCOPED_TRACE(n++);
        // move() reports true even when the end was reached and the row stayed, because nothing
        // held it back; the enabling flags tell the difference.
        ASSERT_TRUE(hunt->move(s.how, enabling));
        const thuntview v = hunt->showrow();
        EXPECT_EQ(keysof(v.keys), s.shown);
        EXPECT_EQ(enabling, s.enabling);
        EXPECT_EQ(v.caption, w(s.caption));
        EXPECT_EQ(v.contour, std::to_string(std::get<3>(s.shown)));
    }
    EXPECT_TRUE(asker.asked().empty()) << "an unchanged row asks nothing: " << message();
}

TEST_F(HuntingCards, ShowsTheKindOfTheContoursType)
{
    // The kind comes from the contour's TYPEL: "2" and "7" have names, while "8" has none and
    // gives an empty text, not an error.
    struct tcase {
        thuntkeys keys;
        const char *kind;
    } cases[] = {
        {{3, 2, 1, 1}, "дивечова нива"},
        {{3, 2, 2, 1}, "База за интензивно стопанисване"},
        {{3, 2, 1, 2}, ""}, // 8 is no kind
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(card(thuntlevel::contour, c.keys)->showrow().kind, w(c.kind));
    }
    // The region caption carries the region's number; the ground caption has no number at all.
    EXPECT_EQ(card(thuntlevel::region, {3, 2})->showrow().caption, w("Информация за ловен район 3"));
    EXPECT_EQ(card(thuntlevel::ground, {3, 2, 2})->showrow().caption, w("Информация за ловище"));
}

TEST_F(HuntingCards, AChangedRowAsksBeforeAMoveAndKeepsWhatTheAnswerSays)
{
    // One unsaved name under the three answers. "Yes" alone reaches the file; "No" and "Cancel"
    // both leave the stored name, but only "Cancel" keeps the typed text and the row.
    struct tcase {
        const char *name;
        int answer;
        bool moved;
        const char *stored; // NAMELR of region 3/1 in the file afterwards
        bool pending;       // the typed text still waits on the card
    } cases[] = {
        {"Yes posts and moves", mrYes, true, "Пирин-юг; 'ъ'", false},
        {"No puts the row back and moves", mrNo, true, "Пирин", false},
        {"Cancel stays with the change", mrCancel, false, "Пирин", true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        asker.clear();
        asker.answer(c.answer);
        auto hunt = card(thuntlevel::region, {3, 1});
        hunt->showrow();
        // Changes the card's row without posting it. The semicolon and the quotes must arrive in
        // the file exactly as typed.
        hunt->row().set("NAMELR", w("Пирин-юг; 'ъ'"));
        tnavenabling enabling;
        EXPECT_EQ(hunt->move(thuntcard::mvnext, enabling), c.moved);
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(message(), w("Желаете ли да запазите направените промени в ловен район 3?"));
        // After "Yes" and "No" the row shown next is unmodified; after "Cancel" the change is
        // still pending on region 3/1.
        EXPECT_EQ(hunt->row().modified(), c.pending);
        EXPECT_EQ(keysof(hunt->showrow().keys), c.moved ? tkeys(3, 2, 0, 0) : tkeys(3, 1, 0, 0));
        // The card goes first because it works on the data module's tables; those are then closed
        // so that the check reads what is really in the file.
        hunt.reset();
        data().closetables();
        db::Table t(file("lr"), db::Table::Mode::readonly);
        ASSERT_TRUE(t.locate("NOMERR;NOMERC", {"3", "1"}));
        EXPECT_EQ(t.asstring("NAMELR"), w(c.stored));
        // The card's own back: the name as it was before the next case.
        dm.reset();
        db::Table back(file("lr"));
        back.locate("NOMERR;NOMERC", {"3", "1"});
        back.edit();
        back.setstring("NAMELR", w("Пирин"));
        back.post();
    }
}

TEST_F(HuntingCards, ARowWrittenBehindTheCardIsPutBackOnNo)
{
    // A row that differs from its snapshot without typing on the card (a
    // write elsewhere) asks as well; No writes the snapshot back.
    asker.answer(mrNo);
    auto hunt = card(thuntlevel::ground, {3, 2, 1});
    hunt->showrow();
    // This is the card's own table, so the new name is already posted when the move compares the
    // row with the snapshot taken by showrow().
    db::Table *t = hunt->table();
    t->edit();
    t->setstring("NAMELOV", w("Друго"));
    t->post();
    tnavenabling enabling;
    EXPECT_TRUE(hunt->move(thuntcard::mvnext, enabling));
    EXPECT_EQ(message(), w("Желаете ли да запазите направените промени в ловище 1?"));
    hunt.reset();
    // In the order of writing, the second name is "Първо" again, and the other four show that the
    // write went to no other row.
    EXPECT_EQ(column("lov", "NAMELOV"), (std::vector<std::string>{w("Второ"), w("Първо"), "O'Neil; \"x\"",
                                                                  w("Четвърто"), w("Без комплекс")}));
}

TEST_F(HuntingCards, SaveWritesTheRowOnlyWhereTheProjectMayBeEdited)
{
    // Both conditions must hold before a save is written. The working project comes last because
    // it changes the file, and the two cases before it expect the old name.
    struct tcase {
        const char *name;
        bool writable, permitted;
        const char *stored;
    } cases[] = {
        {"a project that is not worked on", false, true, "Нива"},
        {"editing not permitted", true, false, "Нива"},
        {"a working project", true, true, "Ново; \"име\""},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        asker.clear();
        dm.reset();
        // The permission is a program-wide setting reached by reference, so it outlives the card
        // and is set back to true after the loop.
        editpermitted() = c.permitted;
        auto hunt = card(thuntlevel::contour, {3, 2, 1, 1}, c.writable);
        hunt->showrow();
        EXPECT_EQ(hunt->editable(), c.writable && c.permitted);
        hunt->row().set("NAMELC", w("Ново; \"име\""));
        // save() reports success even where it may not write; that the file is unchanged shows up
        // only when the column is read back below.
        EXPECT_TRUE(hunt->save());
        // Saved, the row is its own snapshot: a move asks nothing.
        tnavenabling enabling;
        EXPECT_TRUE(hunt->move(thuntcard::mvnext, enabling));
        EXPECT_TRUE(asker.asked().empty()) << message();
        hunt.reset();
        dm.reset();
        // Index 1 is the second contour written, 3/2/1/1, the one this card was opened on.
        EXPECT_EQ(column("lc", "NAMELC")[1], w(c.stored));
    }
    editpermitted() = true;
}

TEST_F(HuntingCards, ListsTheLevelBelowForTheNumbersShown)
{
    // The lists come sorted by number or species code, not as written: ground 1 "Първо" precedes
    // ground 2 "Второ". Numbers are shown with a decimal comma, and the complex 0 ground does not
    // appear under complex 2.
    struct tcase {
        const char *name;
        thuntlevel level;
        thuntkeys keys;
        // Holds a pointer to a member function, so one loop can call grounds(), games() or
        // contours() on the card it has just opened.
        std::function<std::vector<thuntlistrow>(thuntcard &)> list;
        std::vector<std::vector<std::string>> texts;
        const char *error;
    } cases[] = {
        {"the grounds of a region and complex",
         thuntlevel::region,
         {3, 2},
         &thuntcard::grounds,
         {{"1", "2", "Първо", "5000", "0,5"}, {"2", "2", "Второ", "5000", "0,5"}},
         ""},
        {"a name with quotes and a semicolon as it is",
         thuntlevel::region,
         {1, 1},
         &thuntcard::grounds,
         {{"1", "2", "O'Neil; \"x\"", "5000", "0,5"}},
         ""},
        {"the game species of a region and complex",
         thuntlevel::region,
         {3, 2},
         &thuntcard::games,
         {{"благороден елен", "2", "12,5"}, {"сърна", "1,5", "40"}},
         ""},
        {"the contours of a ground with their kinds",
         thuntlevel::ground,
         {3, 2, 1},
         &thuntcard::contours,
         {{"1", "", "2", "дивечова нива", "", "", "Нива"}, {"2", "", "8", "", "", "", "Осми"}},
         ""},
        {"a region without grounds", thuntlevel::region, {2, 5}, &thuntcard::grounds, {}, ""},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        asker.clear();
        auto hunt = card(c.level, c.keys);
        // The lists are made for the numbers of the row shown, so the row is shown before a list
        // is asked for.
        hunt->showrow();
        const std::vector<thuntlistrow> rows = c.list(*hunt);
        std::vector<std::vector<std::string>> shown;
        for (const thuntlistrow &r : rows)
            shown.push_back(r.texts);
        // The expected texts are written in UTF-8 here and converted, since the lists hold the
        // program's code page.
        std::vector<std::vector<std::string>> expected;
        for (const auto &row : c.texts) {
            expected.emplace_back();
            for (const std::string &t : row)
                expected.back().push_back(w(t.c_str()));
        }
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(asker.asked().empty()) << message();
    }
    // The rows lead down with their keys; a ground without a complex lists
    // the contours of its number in every complex.
    auto region = card(thuntlevel::region, {3, 0});
    region->showrow();
    EXPECT_EQ(keycolumn(region->grounds(), &thuntkeys::ground), (std::vector<int32_t>{4}));
    // This opens the ground stored with complex 0. Its number 2 matches contour 3/2/2/1, so the
    // complex found is 2 though the ground's own is 0.
    auto ground = card(thuntlevel::ground, {3, 0, 2});
    ground->showrow();
    EXPECT_EQ(keycolumn(ground->contours(), &thuntkeys::complex), (std::vector<int32_t>{2}));
}

TEST_F(HuntingCards, AListThatCannotBeReadSaysSoAndStaysEmpty)
{
    // Numbers that select nothing.
    db::Table(file("lr")).zap();
    regions({{0, 1, "Без номер"}});
    auto region = card(thuntlevel::region, {});
    region->showrow();
    EXPECT_TRUE(region->grounds().empty());
    EXPECT_TRUE(region->games().empty());
    // Ground number 0 locates nothing and the card opens on the first row, 1/1/1, which is why the
    // message names region 1. Its number is then set to 0 and the row shown again before the list
    // is asked for.
    auto ground = card(thuntlevel::ground, {3, 0, 0});
    db::Table *lov = ground->table();
    lov->edit();
    lov->setinteger("NOMERL", 0);
    lov->post();
    ground->showrow();
    EXPECT_TRUE(ground->contours().empty());
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              w("Грешка при извеждане на данни за ловища за ловен район 0"),
                              w("Грешка при извеждане на данни за дивеч за ловен район 0"),
                              w("Грешка при извеждане на данни за ловни контури за ловен район 1"),
                          }));
    // A table the query cannot read.
    region.reset();
    ground.reset();
    dm.reset();
    std::filesystem::remove(file("lc"));
    auto contour = card(thuntlevel::ground, {3, 2, 1});
    contour->showrow();
    // Cleared after the row is shown, so that the one message expected belongs to the list.
    asker.clear();
    EXPECT_TRUE(contour->contours().empty());
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              w("Грешка при извеждане на данни за ловни контури за ловен район 3")}));
}

TEST_F(HuntingCards, EditsOneGameRowAndRefusesASpeciesTheRegionHas)
{
    struct tcase {
        const char *name;
        bool writable;
        // Plays the part of the dialog: it changes the record it is given and returns whether the
        // user confirmed. A false result drops the change.
        std::function<bool(tgamerec &)> editor;
        // True needs a confirmed edit, a writable project and a species the region does not have
        // yet. Species 2 is refused for 3/2, which has it; species 3 is accepted, as it stands
        // only under 1/1.
        bool written;
        std::vector<std::string> rows; // the file afterwards
        const char *message;
    } cases[] = {
        {"decimals are kept",
         true,
         [](tgamerec &r) {
             r.BONITET = 2.75;
             r.HOARD = 13.25;
             return true;
         },
         true,
         {"3/2 2 1.500000 40.00", "3/2 1 2.750000 13.25", "3/1 1 3.000000 7.00", "1/1 3 0.000000 0.00"},
         ""},
        {"a species the region has is refused",
         true,
         [](tgamerec &r) {
             r.VIDD = 2;
             return true;
         },
         false,
         {"3/2 2 1.500000 40.00", "3/2 1 2.000000 12.50", "3/1 1 3.000000 7.00", "1/1 3 0.000000 0.00"},
         "Вид дивеч 2 сърна вече е въведен за ловен район 3. Промяната не е записана."},
        {"a species new to the region",
         true,
         [](tgamerec &r) {
             r.VIDD = 3;
             return true;
         },
         true,
         {"3/2 2 1.500000 40.00", "3/2 3 2.000000 12.50", "3/1 1 3.000000 7.00", "1/1 3 0.000000 0.00"},
         ""},
        {"a project that is not worked on",
         false,
         [](tgamerec &r) {
             r.HOARD = 99;
             return true;
         },
         false,
         {"3/2 2 1.500000 40.00", "3/2 1 2.000000 12.50", "3/1 1 3.000000 7.00", "1/1 3 0.000000 0.00"},
         ""},
        {"the dialog cancelled",
         true,
         [](tgamerec &r) {
             r.HOARD = 99;
             return false;
         },
         false,
         {"3/2 2 1.500000 40.00", "3/2 1 2.000000 12.50", "3/1 1 3.000000 7.00", "1/1 3 0.000000 0.00"},
         ""},
    };
    // Kept for comparison after each case, because the cases share one file and each expects to
    // start from the fixture's rows.
    const std::vector<std::string> original = gamerows();
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        asker.clear();
        auto hunt = card(thuntlevel::region, {3, 2}, c.writable);
        hunt->showrow();
        const std::vector<thuntlistrow> rows = hunt->games();
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(rows[0].game.VIDD, 1); // "благороден елен" sorts first by code
        EXPECT_EQ(hunt->editgame(rows[0], c.editor), c.written);
        // The edited row keeps its place in the file, second, even when its species changes; the
        // three others must be untouched.
        EXPECT_EQ(gamerows(), c.rows);
        // The inherited message() gives "(none)" when nothing was asked, so an empty expectation
        // stands for silence.
        EXPECT_EQ(message(), *c.message ? w(c.message) : std::string("(none)"));
        // Back to the rows the fixture wrote.
        hunt.reset();
        dm.reset();
        db::Table(file("vd")).zap();
        games({{3, 2, 2, 1.5, 40}, {3, 2, 1, 2, 12.5}, {3, 1, 1, 3, 7}, {1, 1, 3, 0, 0}});
        // Stops the test if the rows were not restored, since the later cases would then fail for
        // the wrong reason.
        ASSERT_EQ(gamerows(), original);
    }
}

TEST(GameFields, ShowNumbersAndTakeTypedDecimals)
{
    struct tcase {
        // The record lists the hoard before the bonitet, the typed fields the other way round: {3,
        // 2, 1, 2, 1.5} means hoard 2 and bonitet 1.5, which equals the typed "1,5", "2", so the
        // first case is no change.
        tgamerec before;
        tgamefields typed;
        int32_t vidd;
        double bonitet, hoard;
        bool changed;
    } cases[] = {
        {{3, 2, 1, 2, 1.5}, {"1", "1,5", "2"}, 1, 1.5, 2, false},
        {{3, 2, 1, 2, 1.5}, {"1", "2,75", "13.25"}, 1, 2.75, 13.25, true},
        {{3, 2, 1, 2, 1.5}, {"2", "1,5", "2"}, 2, 1.5, 2, true},
        {{3, 2, 1, 2, 1.5}, {"1", "", ""}, 1, 0, 0, true},
        // A second separator ends the number.
        {{3, 2, 1, 0, 0}, {"1", "3,2,5", " 4 "}, 1, 3.2, 4, true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.typed.bonitet);
        tgamerec rec = c.before;
        // The typed text is converted before it is compared. Comma and point both separate
        // decimals, blanks around a number are ignored, and an empty field means 0, which counts
        // as a change from 1.5.
        EXPECT_EQ(gamefieldsto(c.typed, rec), c.changed);
        EXPECT_EQ(rec.VIDD, c.vidd);
        EXPECT_DOUBLE_EQ(rec.BONITET, c.bonitet);
        EXPECT_DOUBLE_EQ(rec.HOARD, c.hoard);
        // The region and the complex belong to the row's key and are not on the dialog, so they
        // stay as they were.
        EXPECT_EQ(std::tie(rec.NOMERR, rec.NOMERC), std::tie(c.before.NOMERR, c.before.NOMERC));
    }
    EXPECT_EQ(gamefieldsof({3, 2, 1, 12.5, 1.5}), (tgamefields{"1", "1,5", "12,5"}));
    // Zero is shown as an empty field, the counterpart of reading an empty field as 0.
    EXPECT_EQ(gamefieldsof({3, 2, 0, 0, 0}), (tgamefields{"", "", ""}));
}

// ---- the windows

template <class T> T *child(QWidget &form, const char *name)
{
    // Controls are found by object name among the form's descendants, and a wrong name is reported
    // with the name itself.
    T *found = form.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString cell(QWidget &form, const char *grid, int row, int column)
{
    // Reads the model and not the painted grid, so a row scrolled out of view or on a hidden page
    // can be checked too.
    QTableView *view = child<QTableView>(form, grid);
    return view->model()->index(row, column).data().toString();
}

void press(QWidget &form, const char *button)
{
    QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
    // Lets queued events run, so that what the click set off is done before the next check.
    QApplication::processEvents();
}

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

TEST_F(HuntingCards, TheRegionCardLeadsDownHidingEachOpener)
{
    // Opened directly on region 3, complex 2 as a writable project; the null parent makes it a
    // window of its own.
    Tflrajon region(nullptr, data(), _dmNom(), &map, 3, 2, true);
    region.show();
    QApplication::processEvents();
    EXPECT_EQ(region.windowTitle(), u("Информация за ловен район 3"));
    EXPECT_EQ(child<QLineEdit>(region, "Edit1")->text(), "3");
    EXPECT_EQ(child<QLineEdit>(region, "Edit2")->text(), "2");
    EXPECT_EQ(child<QLineEdit>(region, "DBEdit1")->text(), u("Рила"));
    EXPECT_EQ(child<QLineEdit>(region, "DBEdit5")->text(), "125000");
    EXPECT_EQ(child<QLineEdit>(region, "DBEdit6")->text(), "12,5");
    // The area stays read-only even in a project that may be edited.
    EXPECT_TRUE(child<QLineEdit>(region, "DBEdit5")->isReadOnly());
    QTabWidget *pages = child<QTabWidget>(region, "PageControl1");
    EXPECT_EQ(pages->tabText(0), u("Ловища"));
    EXPECT_EQ(pages->tabText(1), u("Видове дивеч"));
    EXPECT_EQ(cell(region, "DBGrid1", 1, 2), u("Второ"));
    keepshot(region, "flrajon");
    pages->setCurrentIndex(1);
    EXPECT_EQ(cell(region, "DBGrid2", 1, 0), u("сърна"));
    keepshot(region, "flrajon-game");
    pages->setCurrentIndex(0);

    // Ground 2 of the list, then its only contour.
    child<QTableView>(region, "DBGrid1")->selectRow(1);
    bool groundseen = false, contourseen = false, regionhidden = false, groundhidden = false;
    QString groundnumber, kind, typed;
    // Each handler is set before the press that opens its window, as the press returns only when
    // that window has closed. The contour handler is therefore nested in the ground's, and the
    // visibility flags are taken while the inner window is up.
    kvtest::onmodal<Tflovishte>(
        [&](Tflovishte &ground) {
            regionhidden = !region.isVisible();
            groundnumber = child<QLineEdit>(ground, "Edit3")->text();
            EXPECT_EQ(ground.windowTitle(), u("Информация за ловище"));
            EXPECT_EQ(cell(ground, "DBGrid1", 0, 3), u("База за интензивно стопанисване"));
            keepshot(ground, "flovishte");
            kvtest::onmodal<Tflcontur>(
                [&](Tflcontur &contour) {
                    groundhidden = !ground.isVisible();
                    EXPECT_EQ(contour.windowTitle(), u("Информация за ловен контур 1"));
                    QComboBox *box = child<QComboBox>(contour, "ComboBox1");
                    // The kind is for display: it follows the type field and cannot be picked from
                    // the list.
                    EXPECT_FALSE(box->isEnabled());
                    kind = box->currentText();
                    keepshot(contour, "flcontur");
                    // Leaving the type shows its kind.
                    QLineEdit *typel = child<QLineEdit>(contour, "DBEdit4");
                    typel->setFocus();
                    // With the old text selected, the typed "3" replaces the "7" instead of
                    // joining it.
                    typel->selectAll();
                    QTest::keyClicks(typel, "3");
                    // Moving the focus to another field is what makes the card look up the kind of
                    // the new type.
                    child<QLineEdit>(contour, "DBEdit1")->setFocus();
                    QApplication::processEvents();
                    typed = box->currentText();
                    press(contour, "Button1");
                },
                &contourseen);
            press(ground, "Button3");
            EXPECT_TRUE(ground.isVisible()) << "the opener shows again";
            press(ground, "Button1");
        },
        &groundseen);
    press(region, "Button3");
    // The values checked below are filled in by the handlers and would mean nothing if a window
    // had not opened.
    ASSERT_TRUE(groundseen);
    ASSERT_TRUE(contourseen);
    EXPECT_TRUE(regionhidden);
    EXPECT_TRUE(groundhidden);
    EXPECT_TRUE(region.isVisible());
    EXPECT_EQ(groundnumber, "2");
    EXPECT_EQ(kind, u("База за интензивно стопанисване"));
    EXPECT_EQ(typed, u("полигон за обучение на кучета"));
    // "Изход" kept nothing of what was typed.
    EXPECT_EQ(column("lc", "TYPEL")[3], "7");

    // A region without grounds opens the ground card on the table's first row.
    press(region, "BitBtn11");
    press(region, "BitBtn13");
    EXPECT_EQ(region.windowTitle(), u("Информация за ловен район 2"));
    EXPECT_EQ(child<QTableView>(region, "DBGrid1")->model()->rowCount(), 0);
    QString first;
    // With no row to lead down from, the ground card takes the first row in key order, 1/1/1, and
    // the region and ground fields read "1/1".
    kvtest::onmodal<Tflovishte>([&](Tflovishte &ground) {
        first = child<QLineEdit>(ground, "Edit1")->text() + "/" + child<QLineEdit>(ground, "Edit3")->text();
        ground.reject();
    });
    QTest::mouseDClick(child<QTableView>(region, "DBGrid1")->viewport(), Qt::LeftButton);
    press(region, "Button3");
    EXPECT_EQ(first, "1/1");
    region.reject();
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(HuntingCards, TheCardAsksBeforeLeavingATypedNameAndSaveWritesIt)
{
    {
        // The block ends the window's life before the data module is reset below, as the window
        // uses that module.
        Tflrajon region(nullptr, data(), _dmNom(), &map, 3, 1, true);
        region.show();
        QApplication::processEvents();
        QLineEdit *name = child<QLineEdit>(region, "DBEdit1");
        EXPECT_FALSE(name->isReadOnly());
        name->setText(u("Пирин 2"));
        // QLineEdit::setText clears the modified flag, so it is set by hand to make the text count
        // as typed.
        name->setModified(true);
        asker.answer(mrCancel);
        press(region, "BitBtn13");
        EXPECT_EQ(message(), w("Желаете ли да запазите направените промени в ловен район 3?"));
        EXPECT_EQ(region.windowTitle(), u("Информация за ловен район 3"));
        EXPECT_EQ(name->text(), u("Пирин 2")) << "Cancel keeps what was typed";
        // Saving after "Cancel" writes the text that was kept, and closes the card without another
        // question.
        press(region, "Button2");
        EXPECT_FALSE(region.isVisible()) << "saved, the card closes";
    }
    // A new data module means the name is read back from the file, not from a row still held in
    // memory.
    dm.reset();
    EXPECT_EQ(column("lr", "NAMELR")[2], w("Пирин 2"));

    // A project that is not worked on shows the name read-only.
    Tflrajon locked(nullptr, data(), _dmNom(), &map, 3, 1, false);
    locked.show();
    QApplication::processEvents();
    EXPECT_TRUE(child<QLineEdit>(locked, "DBEdit1")->isReadOnly());
    locked.reject();
}

TEST_F(HuntingCards, TheGameDialogKeepsTypedDecimalsWhereTheProjectMayBeEdited)
{
    // The read-only case runs first and must leave the file alone, so the working project still
    // starts from bonitet 2 and hoard 12.5; nothing is restored between the two.
    struct tcase {
        const char *name;
        bool writable;
        const char *row; // the game row of species 1 afterwards
    } cases[] = {
        {"a project that is not worked on", false, "3/2 1 2.000000 12.50"},
        {"a working project", true, "3/2 1 2.750000 13.25"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        Tflrajon region(nullptr, data(), _dmNom(), &map, 3, 2, c.writable);
        region.show();
        QApplication::processEvents();
        child<QTabWidget>(region, "PageControl1")->setCurrentIndex(1);
        // Row 0 is species 1, sorted first although it was written after species 2.
        child<QTableView>(region, "DBGrid2")->selectRow(0);
        bool seen = false;
        QString shown, species;
        bool readonly = false, listenabled = true;
        kvtest::onmodal<Tfdivech>(
            [&](Tfdivech &dialog) {
                EXPECT_EQ(dialog.windowTitle(), u("Редакция на вид дивеч"));
                shown = child<QLineEdit>(dialog, "Edit1")->text() + "|" +
                        child<QLineEdit>(dialog, "Edit2")->text() + "|" +
                        child<QLineEdit>(dialog, "Edit3")->text();
                species = child<QComboBox>(dialog, "DBLookupComboBox1")->currentText();
                listenabled = child<QComboBox>(dialog, "DBLookupComboBox1")->isEnabled();
                readonly = child<QLineEdit>(dialog, "Edit2")->isReadOnly();
                if (c.writable)
                    keepshot(dialog, "fdivech");
                // The keys are sent in both cases. A read-only field ignores them, so confirming
                // the dialog there has nothing new to write.
                for (const char *field : {"Edit2", "Edit3"}) {
                    QLineEdit *e = child<QLineEdit>(dialog, field);
                    e->setFocus();
                    e->selectAll();
                    // The comparison goes through std::string because comparing two char pointers
                    // would compare addresses, not text.
                    QTest::keyClicks(e, field == std::string("Edit2") ? "2,75" : "13,25");
                }
                press(dialog, "Button1");
            },
            &seen);
        press(region, "Button4");
        ASSERT_TRUE(seen);
        EXPECT_EQ(shown, u("1|2|12,5"));
        EXPECT_TRUE(species.contains(u("благороден елен"))) << species.toStdString();
        EXPECT_EQ(readonly, !c.writable);
        EXPECT_EQ(listenabled, c.writable);
        // Index 1 is the second game row written, region 3/2 with species 1, the one the dialog
        // edited.
        EXPECT_EQ(gamerows()[1], c.row);
        // The grid behind the dialog shows the new bonitet at once, without the card being opened
        // again.
        EXPECT_EQ(cell(region, "DBGrid2", 0, 1), c.writable ? u("2,75") : u("2"));
        region.reject();
    }
    EXPECT_TRUE(asker.asked().empty()) << message();
}

} // namespace
