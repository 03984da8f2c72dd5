// The editing commands of the cards without their windows: where a new
// species or composition row goes, what the sub-compartment and compartment
// commands leave in the project's tables (read back by another reader), the
// gates, values that look like SQL, and a change that fails half-way
// leaving every table as it was.
#include "forest/ui/cardedit.h"
#include "forest/ui/insmethod.h"
#include "forest/ui/newotdel.h"
#include "foundation/codepage.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/projdbfile.h"
#include "tests/forest_ui/nomproject.h"
#include "tests/support/onmodal.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

using nomtest::w;
namespace fs = std::filesystem;

namespace
{

// A plan has three parts: the NUMBER the new row takes, which existing rows move up by one, and
// the NUMBER above which they do. With rows 1, 2, 5 and the second current, "before" gives {2,
// above, 1}: the new row is 2, and the old 2 and 5 become 3 and 6.
TEST(InsertPlan, NumberAndRenumberingByMethod)
{
    using p = tinsertplan;
    // current is an index into numbers, not a NUMBER: index 1 of {1, 2, 5} is the row numbered 2.
    // The gap between 2 and 5 tells the last NUMBER plus one (6) from the count plus one (4) for
    // imlast.
    struct tcase {
        int32_t method;
        std::vector<int32_t> numbers;
        int32_t current;
        tinsertplan expected;
    } cases[] = {
        // An empty list: every method gives 1; only "в началото" moves (nothing).
        {imfirst, {}, -1, {1, p::all, 0}},
        {imbefore, {}, -1, {1, p::none, 0}},
        {imafter, {}, -1, {1, p::none, 0}},
        {imlast, {}, -1, {1, p::none, 0}},
        // Rows 1, 2, 5 with the second current.
        {imfirst, {1, 2, 5}, 1, {1, p::all, 0}},
        {imbefore, {1, 2, 5}, 1, {2, p::above, 1}},
        {imafter, {1, 2, 5}, 1, {3, p::above, 2}},
        {imlast, {1, 2, 5}, 1, {6, p::none, 0}},
        // Before the first row: it takes NUMBER 1 and every row moves.
        {imbefore, {1, 2, 5}, 0, {1, p::above, 0}},
        // No current row: the first stands for it.
        {imafter, {3, 4}, -1, {4, p::above, 3}},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(insertplan(c.method, c.numbers, c.current), c.expected)
            << c.method << " of " << c.numbers.size() << " at " << c.current;
}

// A tick gives 1 whatever the zone holds. Without it the zone is read as a number with its leading
// blanks ignored, so "  12" gives 1, while an empty text, "0" and "-3" give 0.
TEST(NaturaFlag, TickedOrAPositiveZone)
{
    struct tcase {
        bool ticked;
        const char *zone;
        int32_t flag;
    } cases[] = {
        {true, "", 1}, {true, "0", 1}, {false, "", 0}, {false, "0", 0}, {false, "  12", 1}, {false, "-3", 0},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(naturaflag(c.ticked, c.zone), c.flag) << c.ticked << " " << c.zone;
}

// The two small dialogs: OK without an answer says so and stays open.
TEST(InsMethodDialog, OkNeedsAMethod)
{
    // The method is the button's number less one: RadioButton1 gives 0 and RadioButton4 gives 3.
    // The -7 of the first case is the value the variable starts with, which a cancelled dialog
    // must leave alone.
    struct tcase {
        int radio; // 0: none chosen, then cancelled
        bool confirmed;
        int32_t method;
    } cases[] = {{0, false, -7}, {1, true, 0}, {3, true, 2}, {4, true, 3}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.radio);
        tscriptedasker asker;
        taskerscope scope(&asker);
        bool stayed = false;
        // The handler is set before askinsmethod is called, since that call returns only once the
        // dialog is closed. What the checks need from the open dialog is therefore stored in
        // stayed from inside the handler.
        kvtest::onmodal<TfInsMethod>([&](TfInsMethod &d) {
            nomtest::keepshot(d, "insmethod");
            // This first OK comes before any button is chosen, in the confirmed cases too, so each
            // case must log the message and find the dialog still open.
            d.findChild<QPushButton *>("OKButton")->click();
            stayed = d.isVisible();
            // There is no RadioButton0 to look up, so this case has to leave here; findChild would
            // give a null pointer to the setChecked below.
            if (c.radio == 0) {
                d.findChild<QPushButton *>("CancelButton")->click();
                return;
            }
            d.findChild<QRadioButton *>(QString("RadioButton%1").arg(c.radio))->setChecked(true);
            d.findChild<QPushButton *>("OKButton")->click();
        });
        // A number that none of the buttons gives, so an untouched variable can be told from an
        // answer of 0.
        int32_t method = -7;
        EXPECT_EQ(askinsmethod(nullptr, method), c.confirmed);
        EXPECT_EQ(method, c.method);
        EXPECT_TRUE(stayed);
        ASSERT_FALSE(asker.asked().empty());
        EXPECT_EQ(asker.asked()[0].text,
                  w("Моля изберете метод на добавяне или натиснете бутона \"ОТКАЗ\"."));
    }
}

TEST(NewOtdelDialog, ANumberInNormalFormOrTheDialogStays)
{
    // start is what the caller passes in, and a null typed leaves the offered text alone. exit
    // skips OK and goes straight to the exit button. Confirmed numbers come back five characters
    // wide, aligned right: " 12 " becomes "   12", and "*" becomes five blanks.
    struct tcase {
        const char *start, *typed;
        bool exit, confirmed;
        const char *result;
        bool warned;
    } cases[] = {
        {"", " 12 ", false, true, "   12", false},
        {"    4", nullptr, false, true, "    4", false}, // offered as it is
        {"", "*", false, true, "     ", false},
        {"", "  ", false, false, "", true}, // blank: said, then left
        {"3", "9", true, false, "3", false},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.start);
        tscriptedasker asker;
        taskerscope scope(&asker);
        QString offered;
        kvtest::onmodal<TfNewOtdel>([&](TfNewOtdel &d) {
            // Read before any typing, to see what the dialog itself put in the field: the caller's
            // "    4" is shown as "4".
            offered = d.edit()->text();
            if (c.typed)
                d.edit()->setText(c.typed);
            nomtest::keepshot(d, "newotdel");
            if (!c.exit)
                d.findChild<QPushButton *>("OKButton")->click();
            // After an accepted OK the dialog is already closed. After a refused one, or with no
            // OK at all, it has to be closed here or asknewotdel would not return.
            if (d.isVisible())
                d.findChild<QPushButton *>("ExitButton")->click();
        });
        std::string otdel = c.start;
        EXPECT_EQ(asknewotdel(nullptr, otdel), c.confirmed);
        EXPECT_EQ(offered.toStdString(), trimblanks(c.start));
        // Without a confirmation the caller's string stays as it was: with "3" passed in and "9"
        // typed, exit leaves "3".
        EXPECT_EQ(otdel, c.confirmed ? c.result : c.start);
        EXPECT_EQ(asker.asked().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(asker.asked()[0].text,
                      w("Моля въведете валиден номер за отдел или натиснете бутона \"ОТКАЗ\"."));
        }
    }
}

// The "x" is dropped as it is typed and the keys after it still go in. The star is taken between
// digits as well, not only alone.
TEST(NewOtdelDialog, TheNumberTakesDigitsAndAStarOnly)
{
    tscriptedasker asker;
    taskerscope scope(&asker);
    TfNewOtdel d(nullptr);
    d.show();
    QApplication::processEvents();
    // Sent as key presses because setText, used in the test above, bypasses a line edit's
    // validation of typed input.
    QTest::keyClicks(d.edit(), "1x*2");
    EXPECT_EQ(d.edit()->text(), "1*2");
}

// Fixture for the commands that work on tables. The helpers fill the project's files o, po, dv and
// co, a test runs a command through tcardedit, and keys() or numbered() reads the result back
// through a table opened for that reading alone. Helpers close their table on return, so a command
// meets finished files.
class CardEdit : public nomtest::tnomproject
{
  protected:
    // One row of dv or co. The tests give each row of a table its own DV, so a row can still be
    // recognised after its key or NUMBER has changed.
    struct tdv {
        const char *otdel, *pod;
        int32_t number, dv;
    };
    // Compartments are stored in normotdel's form, as the other tables' OTDEL is, so that equal
    // numbers match across tables however a test spells them.
    void otdels(std::initializer_list<const char *> names)
    {
        db::Table t(file("o"));
        for (const char *n : names) {
            t.append();
            t.setstring("OTDEL", normotdel(n));
            t.setinteger("SL", 3);
            t.post();
        }
    }
    void subs(std::initializer_list<std::pair<const char *, const char *>> rows)
    {
        db::Table t(file("po"));
        for (const auto &[o, p] : rows) {
            t.append();
            t.setstring("OTDEL", normotdel(o));
            // POD is written through w and read back through cp1251::toutf8, which lets the
            // expected lists use ordinary literals.
            t.setstring("POD", normpod(w(p)));
            t.setinteger("VT", 7);
            t.post();
        }
    }
    void rows(const char *suffix, std::initializer_list<tdv> list)
    {
        db::Table t(file(suffix));
        for (const tdv &r : list) {
            t.append();
            t.setstring("OTDEL", normotdel(r.otdel));
            t.setstring("POD", normpod(w(r.pod)));
            t.setinteger("NUMBER", r.number);
            t.setinteger("DV", r.dv);
            t.post();
        }
    }
    // "otdel/pod" of the table's rows, in file order.
    std::vector<std::string> keys(const char *suffix) const
    {
        db::Table t(file(suffix), db::Table::Mode::readonly);
        // The table o has no POD, so its rows read as a bare "1"; those of po read as "1/а".
        std::vector<std::string> out;
        for (t.first(); !t.eof() && !t.empty(); t.next())
            out.push_back(
                trimblanks(t.asstring("OTDEL")) +
                (t.findfield("POD") >= 0 ? "/" + cp1251::toutf8(trimblanks(t.asstring("POD"))) : ""));
        return out;
    }
    // "otdel/pod:NUMBER=DV" of the rows, in file order.
    std::vector<std::string> numbered(const char *suffix) const
    {
        db::Table t(file(suffix), db::Table::Mode::readonly);
        std::vector<std::string> out;
        for (t.first(); !t.eof() && !t.empty(); t.next())
            out.push_back(trimblanks(t.asstring("OTDEL")) + "/" +
                          cp1251::toutf8(trimblanks(t.asstring("POD"))) + ":" +
                          trimspaces(t.asstring("NUMBER")) + "=" + trimspaces(t.asstring("DV")));
        return out;
    }
    // Makes a new tcardedit at each call, with no map behind it. The question about the map is
    // asked even so, and tests that get that far have to script an answer to it.
    tcardedit edit(bool writable = true) { return tcardedit({folder(), "AB"}, nullptr, writable); }
    // The tables as a whole, for "nothing changed".
    std::vector<std::string> everything() const
    {
        // Each table's name goes in before its rows, so a row cannot pass for one of the next
        // table. Only keys, NUMBER and DV are compared here; a change in another field would not
        // show.
        std::vector<std::string> all;
        for (const char *s : {"o", "po", "dv", "co"}) {
            all.push_back(s);
            for (const std::string &k : s[0] == 'd' || s[0] == 'c' ? numbered(s) : keys(s))
                all.push_back(k);
        }
        return all;
    }
    // The starting rows for most tests. Sub-compartment 1/а has two species rows and one
    // composition row, 1/б one of each, and 2/а a species row only. A command on 1/а must leave
    // 1/б and 2/а alone, which share NUMBER 1 with it.
    void standard()
    {
        otdels({"1", "2"});
        subs({{"1", "а"}, {"1", "б"}, {"2", "а"}});
        rows("dv", {{"1", "а", 1, 10}, {"1", "а", 2, 20}, {"1", "б", 1, 30}, {"2", "а", 1, 40}});
        rows("co", {{"1", "а", 1, 11}, {"1", "б", 1, 31}});
    }
};

// The new row is always added at the end of the file, so its place among the species lies in
// NUMBER alone. For imfirst the rows 1 and 2 of 1/а become 2 and 3 and the new one takes 1, while
// 1/б and 2/а keep their 1.
TEST_F(CardEdit, NewSpeciesRowsByMethodRenumberTheirSubCompartmentOnly)
{
    struct tcase {
        int32_t method;
        std::vector<std::string> expected;
    } cases[] = {
        {imfirst, {"1/а:2=10", "1/а:3=20", "1/б:1=30", "2/а:1=40", "1/а:1=99"}},
        // The second row current.
        {imbefore, {"1/а:1=10", "1/а:3=20", "1/б:1=30", "2/а:1=40", "1/а:2=99"}},
        {imafter, {"1/а:1=10", "1/а:2=20", "1/б:1=30", "2/а:1=40", "1/а:3=99"}},
        {imlast, {"1/а:1=10", "1/а:2=20", "1/б:1=30", "2/а:1=40", "1/а:3=99"}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.method);
        // Each case starts from the same four rows. The unnamed table is closed at the end of this
        // statement, before rows() opens the file again. No rows are put in o or po, and insertdv
        // works without them.
        db::Table(file("dv")).zap();
        rows("dv", {{"1", "а", 1, 10}, {"1", "а", 2, 20}, {"1", "б", 1, 30}, {"2", "а", 1, 40}});
        trecdv rec;
        // Given as a plain "1" while the stored rows hold normotdel's form; the renumbering must
        // still find them.
        rec.OTDEL = "1";
        rec.POD = w("а");
        rec.DV = 99;
        // The list {1, 2} has to agree with the NUMBERs 1/а really has in the table, since the
        // plan is worked out from the list and then applied to the file. The last argument makes
        // the second row current.
        edit().insertdv(rec, insertplan(c.method, {1, 2}, 1));
        EXPECT_EQ(numbered("dv"), c.expected);
    }
}

// One decimal is kept: 12.6 stays, 7.26 is stored as 7.3 and 1.26 as 1.3.
TEST_F(CardEdit, RowsAreWrittenWithTheDecimalsTheirFieldsHold)
{
    standard();
    trecdv dv;
    dv.OTDEL = "1";
    dv.POD = w("б");
    dv.DV = 5;
    dv.H = 12.6;
    dv.D = 34;
    dv.USAGE = 7.26;
    dv.DAMRANGE = w("2-в");
    // 1/б has one species row, so the plan for imlast gives NUMBER 2 and moves nothing; the check
    // below expects that 2.
    edit().insertdv(dv, insertplan(imlast, {1}, 0));
    trecco co;
    co.OTDEL = "1";
    co.POD = w("б");
    co.DV = 6;
    co.AR = 1.26;
    co.SHEMAL = w("2x1 Бк");
    edit().insertco(co, insertplan(imlast, {1}, 0));

    db::Table t(file("dv"), db::Table::Mode::readonly);
    // Inserted rows go to the end of the file, which makes the last row the new one.
    t.last();
    EXPECT_EQ(trimspaces(t.asstring("H")), "12.6") << "a height is not rounded to a whole metre";
    EXPECT_EQ(trimspaces(t.asstring("D")), "34") << "the diameter is written";
    EXPECT_EQ(trimspaces(t.asstring("USAGE")), "7.3");
    EXPECT_EQ(t.asstring("DAMRANGE"), w("2-в"));
    EXPECT_EQ(trimspaces(t.asstring("NUMBER")), "2");
    db::Table c(file("co"), db::Table::Mode::readonly);
    c.last();
    EXPECT_EQ(trimspaces(c.asstring("AR")), "1.3");
    EXPECT_EQ(c.asstring("SHEMAL"), w("2x1 Бк"));

    // "Редакция" finds the row by its number before the change.
    dv.NUMBER = 7;
    dv.H = 8.4;
    // The second argument is the NUMBER the row has now, and dv.NUMBER the one it is to get: row 2
    // becomes row 7.
    ASSERT_TRUE(edit().updatedv(dv, 2));
    // The table has been open since before the update, so the reader goes to the last row again
    // before its fields are compared.
    t.last();
    EXPECT_EQ(trimspaces(t.asstring("NUMBER")), "7");
    EXPECT_EQ(trimspaces(t.asstring("H")), "8.4");
    // Without the project's writable flag nothing is stored.
    dv.H = 3;
    // The row is looked for under 7, its number by now, so a missing row cannot be the cause of
    // the false result.
    EXPECT_FALSE(edit(false).updatedv(dv, 7));
    t.last();
    EXPECT_EQ(trimspaces(t.asstring("H")), "8.4");
}

// The cases build on each other: the tables are filled once, and the 2/в added by the second case
// is still expected in the third. What already exists is not added twice, and a missing
// compartment is made along with its sub-compartment.
TEST_F(CardEdit, NewSubCompartmentAddsWhatIsMissing)
{
    standard();
    struct tcase {
        const char *otdel, *pod;
        bool otdeladded, podadded;
        std::vector<std::string> o, po;
    } cases[] = {
        {"1", "а", false, false, {"1", "2"}, {"1/а", "1/б", "2/а"}},
        {"2", "в", false, true, {"1", "2"}, {"1/а", "1/б", "2/а", "2/в"}},
        {"9", "1", true, true, {"1", "2", "9"}, {"1/а", "1/б", "2/а", "2/в", "9/1"}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.pod);
        const tcardedit::tadded added = edit().newpod(c.otdel, w(c.pod));
        EXPECT_EQ(added.otdel, c.otdeladded);
        EXPECT_EQ(added.pod, c.podadded);
        EXPECT_EQ(keys("o"), c.o);
        EXPECT_EQ(keys("po"), c.po);
    }
    // The new row's codes are 0, not blank.
    db::Table t(file("po"), db::Table::Mode::readonly);
    // The last row is 9/1, added by the third case.
    t.last();
    // PCPAREA2 holds two decimals, so its zero reads "0.00"; the others read "0".
    for (const char *f : {"AREA", "VT", "PRED10", "SECH1", "H2", "VS", "PCPAREA2"})
        EXPECT_EQ(trimspaces(t.asstring(f)), f == std::string("PCPAREA2") ? "0.00" : "0") << f;
    // normpod's form ends in two blanks that the field gives back without, so they are added
    // before comparing.
    EXPECT_EQ(normpod("1"), t.asstring("POD") + "  ");
}

TEST_F(CardEdit, DeletingASubCompartmentAsksTwiceAndTakesItsRowsFromThreeTables)
{
    standard();
    // Answers are used in the order they are queued. This No meets the first question, and the
    // command must stop there with the rows still in place.
    asker.answer(mrNo);
    EXPECT_FALSE(edit().deletepod("1", w("а")));
    EXPECT_EQ(keys("po"), (std::vector<std::string>{"1/а", "1/б", "2/а"}));
    EXPECT_EQ(message(0), w("Наистина ли желаете да изтриете информацията за отдел 1 подотдел а?"));

    asker.clear();
    asker.answer(mrYes);
    // The second answer is about the map only. A No there does not undo the deletion in the
    // tables, and deletepod still returns true.
    asker.answer(mrNo);
    // The padded number finds the same rows as "1", and the question shows it without the blanks.
    EXPECT_TRUE(edit().deletepod("    1", w("а")));
    EXPECT_EQ(message(1), w("Желаете ли информацията за отдел 1 подотдел а да бъде изтрита и от графиката?"));
    EXPECT_EQ(keys("po"), (std::vector<std::string>{"1/б", "2/а"}));
    EXPECT_EQ(numbered("dv"), (std::vector<std::string>{"1/б:1=30", "2/а:1=40"}));
    EXPECT_EQ(numbered("co"), (std::vector<std::string>{"1/б:1=31"}));
    // The compartment itself stays in o: deleting a sub-compartment touches po, dv and co.
    EXPECT_EQ(keys("o"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(CardEdit, DeletingARowAsksAndLeavesTheOtherNumbers)
{
    standard();
    asker.answer(mrNo);
    EXPECT_FALSE(edit().deleteco("1", w("а"), 1));
    EXPECT_EQ(message(0),
              w("Сигурни ли сте че искате да изтриете записа за бъдещ състав за отдел 1 подотдел а?"));
    // The asker is not cleared after the refused deletion, so the next question is logged as
    // message 1.
    asker.answer(mrYes);
    EXPECT_TRUE(edit().deletedv("    1", w("а"), 1));
    EXPECT_EQ(message(1),
              w("Сигурни ли сте че искате да изтриете записа за дървесен вид за отдел 1 подотдел а?"));
    // The remaining species row of 1/а keeps NUMBER 2; the gap left by row 1 is not closed.
    EXPECT_EQ(numbered("dv"), (std::vector<std::string>{"1/а:2=20", "1/б:1=30", "2/а:1=40"}));
    EXPECT_EQ(numbered("co"), (std::vector<std::string>{"1/а:1=11", "1/б:1=31"}));
}

// Two gates are tried in turn. editpermitted() stops the sub-compartment and row commands of a
// writable project, and the project's writable flag stops the compartment commands.
TEST_F(CardEdit, ClosedGatesChangeNothingAndAskNothing)
{
    standard();
    const std::vector<std::string> before = everything();
    editpermitted() = false;
    // With Yes waiting, a command that slipped past its gate would go on and change the tables
    // instead of being refused by the asker.
    asker.answer(mrYes);
    asker.answer(mrYes);
    tcardedit e = edit();
    EXPECT_FALSE(e.deletepod("1", w("а")));
    EXPECT_EQ(e.renamepod("1", w("а"), "1", w("в")), tcardedit::unchanged);
    EXPECT_FALSE(e.newpod("1", w("в")).pod);
    trecdv dv;
    dv.OTDEL = "1";
    dv.POD = w("а");
    e.insertdv(dv, insertplan(imfirst, {1, 2}, 0));
    EXPECT_FALSE(e.deletedv("1", w("а"), 1));
    // Opened again before the next part, so that only the writable flag can refuse there. The
    // setting lives outside the fixture and would otherwise stay closed after this test; an ASSERT
    // failing before this line would skip it.
    editpermitted() = true;
    // The compartment commands go by the project's writable flag.
    tcardedit closed = edit(false);
    EXPECT_FALSE(closed.newotdel("5"));
    EXPECT_FALSE(closed.deleteotdel("1"));
    EXPECT_EQ(closed.renameotdel("1", "5"), tcardedit::unchanged);
    EXPECT_TRUE(asker.asked().empty());
    EXPECT_EQ(everything(), before);
}

TEST_F(CardEdit, RenumberingASubCompartment)
{
    // An empty dv list means the species rows are not compared for that case. Renamed rows keep
    // their place in the file, so 1/в stands where 1/а stood.
    struct tcase {
        const char *what;
        const char *otdel, *pod;
        tcardedit::trenumbered result;
        std::vector<std::string> o, po, dv;
    } cases[] = {
        {"the same numbers", "1", "а", tcardedit::unchanged, {"1", "2"}, {"1/а", "1/б", "2/а"}, {}},
        {"onto an existing one", "2", "а", tcardedit::exists, {"1", "2"}, {"1/а", "1/б", "2/а"}, {}},
        {"a new name",
         "1",
         "в",
         tcardedit::renumbered,
         {"1", "2"},
         {"1/в", "1/б", "2/а"},
         {"1/в:1=10", "1/в:2=20", "1/б:1=30", "2/а:1=40"}},
        // Another compartment under the same name is a renumbering, and the
        // compartment is made.
        {"into a new compartment",
         "3",
         "а",
         tcardedit::renumbered,
         {"1", "2", "3"},
         {"3/а", "1/б", "2/а"},
         {"3/а:1=10", "3/а:2=20", "1/б:1=30", "2/а:1=40"}},
        // Values are bound: quotes, a semicolon and Cyrillic are a name.
        {"a name like SQL",
         "1",
         "б'\";--",
         tcardedit::renumbered,
         {"1", "2"},
         {"1/б'\";--", "1/б", "2/а"},
         {"1/б'\";--:1=10", "1/б'\";--:2=20", "1/б:1=30", "2/а:1=40"}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have renamed rows or added a compartment, so the folder is removed
        // and the fixture's SetUp builds the project anew.
        fs::remove_all(dir);
        SetUp();
        standard();
        asker.clear();
        asker.answer(mrNo); // not on the map
        EXPECT_EQ(edit().renamepod("1", w("а"), c.otdel, w(c.pod)), c.result);
        EXPECT_EQ(keys("o"), c.o);
        EXPECT_EQ(keys("po"), c.po);
        if (!c.dv.empty()) {
            EXPECT_EQ(numbered("dv"), c.dv);
        }
        if (c.result == tcardedit::exists) {
            EXPECT_EQ(message(0), w("Вече съществъва такъв подотдел в базата данни."));
        }
    }
}

// One tcardedit runs all the commands while other readers look at the files, so each change must
// be on disk when its command returns. The steps depend on one another: compartment 1 becomes 4,
// then 4 is deleted.
TEST_F(CardEdit, CompartmentCommands)
{
    standard();
    tcardedit e = edit();
    EXPECT_FALSE(e.newotdel("2"));
    EXPECT_EQ(message(0), w("В базата данни вече съществува отдел с такъв номер."));
    EXPECT_TRUE(e.newotdel("17"));
    EXPECT_EQ(keys("o"), (std::vector<std::string>{"1", "2", "17"}));

    asker.clear();
    // A No about the map still leaves the tables renumbered.
    asker.answer(mrNo);
    EXPECT_EQ(e.renameotdel("1", "4"), tcardedit::renumbered);
    EXPECT_EQ(message(0), w("Желаете да преномерирате отдел 1 и в графиката?"));
    EXPECT_EQ(keys("o"), (std::vector<std::string>{"4", "2", "17"}));
    EXPECT_EQ(keys("po"), (std::vector<std::string>{"4/а", "4/б", "2/а"}));
    EXPECT_EQ(numbered("co"), (std::vector<std::string>{"4/а:1=11", "4/б:1=31"}));
    // Compartment 2 exists, so 4 is not merged into it.
    EXPECT_EQ(e.renameotdel("4", "2"), tcardedit::exists);

    asker.clear();
    asker.answer(mrYes);
    asker.answer(mrNo);
    EXPECT_TRUE(e.deleteotdel("4"));
    EXPECT_EQ(message(0), w("Наистина ли желаете да изтриете информацията за отдел 4 ?"));
    EXPECT_EQ(keys("o"), (std::vector<std::string>{"2", "17"}));
    EXPECT_EQ(keys("po"), (std::vector<std::string>{"2/а"}));
    EXPECT_EQ(numbered("dv"), (std::vector<std::string>{"2/а:1=40"}));
    // Both composition rows belonged to compartment 1, by then 4, so the table ends up empty.
    EXPECT_TRUE(numbered("co").empty());
}

TEST_F(CardEdit, AChangeThatFailsHalfWayLeavesEveryTableAsItWas)
{
    // The species table, changed after the others, cannot be read: what the
    // others took is put back.
    struct tcase {
        const char *what;
        std::function<void(tcardedit &)> run;
    } cases[] = {
        {"renumbering a sub-compartment", [](tcardedit &e) { e.renamepod("1", w("а"), "8", w("абвгде")); }},
        {"deleting a sub-compartment", [](tcardedit &e) { e.deletepod("1", w("а")); }},
        {"renumbering a compartment", [](tcardedit &e) { e.renameotdel("1", "8"); }},
        {"deleting a compartment", [](tcardedit &e) { e.deleteotdel("1"); }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        SetUp();
        standard();
        const std::vector<std::string> before = everything();
        // Kept aside because the file is about to be overwritten, and everything() can only read
        // it once it is a table again.
        const std::string dv = nomtest::bytesof(file("dv"));
        {
            // The inner block closes the stream, so the broken content is written out before the
            // command opens the file.
            std::ofstream broken(file("dv"), std::ios::binary | std::ios::trunc);
            broken << "not a table";
        }
        asker.clear();
        // The commands ask two questions at most, so three Yes answers suffice for each. None of
        // them can end early on a refusal instead of reaching the broken table.
        for (int i = 0; i < 3; ++i)
            asker.answer(mrYes);
        tcardedit e = edit();
        // The command puts the tables back and still lets the exception out to its caller.
        EXPECT_THROW(c.run(e), std::exception);
        {
            std::ofstream back(file("dv"), std::ios::binary | std::ios::trunc);
            back << dv;
        }
        EXPECT_EQ(everything(), before);
    }
}

// What a failed change leaves is the files themselves, byte for byte: rows
// marked deleted stay in them, as do their order and header.
TEST_F(CardEdit, AFailedChangeLeavesTheFilesToTheByteWithTheirDeletedRows)
{
    standard();
    // The first row of each file is marked deleted beforehand. Putting the tables back by copying
    // their live rows would lose these marks, and the comparison of bytes would show it. dv is
    // left out because it is broken on purpose below.
    for (const char *suffix : {"o", "po", "co"}) {
        db::Table t(file(suffix));
        t.first();
        t.remove();
    }
    std::vector<std::string> before;
    for (const char *suffix : {"o", "po", "co"})
        before.push_back(nomtest::bytesof(file(suffix)));
    {
        std::ofstream broken(file("dv"), std::ios::binary | std::ios::trunc);
        broken << "not a table";
    }
    asker.answer(mrYes);
    tcardedit e = edit();
    // Compartment 2 has live rows in o and po, so there are changes to take back when dv fails.
    EXPECT_THROW(e.renameotdel("2", "8"), std::exception);
    std::vector<std::string> after;
    for (const char *suffix : {"o", "po", "co"})
        after.push_back(nomtest::bytesof(file(suffix)));
    // Compared as a single truth value, so a failure does not print the binary contents of the
    // files.
    EXPECT_TRUE(after == before);
}

// The map follows a change the tables took, when asked to: contours are
// renamed, moved to another compartment, deleted; compartments renamed and
// deleted with their contours.
TEST_F(CardEdit, TheMapFollowsWhenAskedTo)
{
    standard();
    tafile map;
    // Sub-compartment 1/б is drawn in two parts.
    for (const auto &[o, p] : {std::pair{"1", "а"}, {"1", "б"}, {"1", "б"}, {"2", "а"}}) {
        totdel *entry = nullptr;
        // Compartment 1 comes up three times in the list but must be added to the map once; its
        // later contours join the same entry.
        if (!map.findotdel(o, entry))
            entry = map.addotdel(o);
        tcontour *c = newpodcontour();
        // The map keeps names in another encoding than the tables, hence wintomik here and
        // miktowin when they are read back.
        c->name = wintomik(w(p));
        map.insertcontour(entry, c);
    }
    const auto contours = [&] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
                out.push_back(map.otdels().at(i)->name + "/" + cp1251::toutf8(miktowin(c->name)));
        // Sorted so that the expected lists do not depend on the order of contours within a chain
        // or of compartments on the map.
        std::sort(out.begin(), out.end());
        return out;
    };
    tcardedit e({folder(), "AB"}, &map, true);
    // The steps share one map and one set of tables, and each starts from what the one before
    // left. For a renumbering the single answer is about the map; for a deletion the first
    // confirms it and the second is about the map. In the step that moves 1/б to 7/в the tables no
    // longer have a 1/б, since the first step renamed it there, so only the map shows the move.
    struct tstep {
        const char *what;
        std::function<void()> run;
        std::vector<int> answers;
        std::vector<std::string> expected;
    } steps[] = {
        {"not on the map",
         [&] { e.renamepod("1", w("б"), "1", w("в")); },
         {mrNo},
         {"1/а", "1/б", "1/б", "2/а"}},
        {"renamed", [&] { e.renamepod("1", w("а"), "1", w("г")); }, {mrYes}, {"1/б", "1/б", "1/г", "2/а"}},
        {"into a new compartment",
         [&] { e.renamepod("1", w("г"), "5", w("г")); },
         {mrYes},
         {"1/б", "1/б", "2/а", "5/г"}},
        {"deleted", [&] { e.deletepod("5", w("г")); }, {mrYes, mrYes}, {"1/б", "1/б", "2/а"}},
        {"a compartment renamed", [&] { e.renameotdel("2", "7"); }, {mrYes}, {"1/б", "1/б", "7/а"}},
        // Both parts leave the chain of 1 for that of 7, which the map has.
        {"into a compartment the map has",
         [&] { e.renamepod("1", w("б"), "7", w("в")); },
         {mrYes},
         {"7/а", "7/в", "7/в"}},
        {"a compartment deleted", [&] { e.deleteotdel("1"); }, {mrYes, mrYes}, {"7/а", "7/в", "7/в"}},
    };
    for (const tstep &s : steps) {
        SCOPED_TRACE(s.what);
        // The asker is not cleared between steps, so each has to queue exactly as many answers as
        // its command asks for; one left over would be taken by the next step.
        for (int a : s.answers)
            asker.answer(a);
        s.run();
        EXPECT_EQ(contours(), s.expected);
        // Each chain holds what it counts, and its contours name it as owner.
        for (int32_t i = 0; i < map.otdels().count(); ++i) {
            const totdel *o = map.otdels().at(i);
            int32_t length = 0;
            for (const tcontour *c = o->contours; c; c = c->next, ++length)
                EXPECT_EQ(c->owner, o) << o->name;
            EXPECT_EQ(length, o->count) << o->name;
        }
    }
    // 1/б of the tables became 1/в in the first step (the map left as it was)
    // and went with compartment 1.
    EXPECT_EQ(keys("po"), (std::vector<std::string>{"7/а"}));
    // Compartments 1, 5 and 7 were on the map before the last step, which removed 1. Moving or
    // deleting the last contour of a compartment does not remove its entry, so 5 and 7 remain.
    EXPECT_EQ(map.otdelcount(), 2) << "the emptied compartment 5 stays in the list";
}

} // namespace
