// The compartment card over a small project: where it opens, how it moves
// through the compartments, what it shows of a row, the save question and
// the edits of the row's own fields, first through its controller and then
// through the window as a user drives it.
#include "forest/ui/newotdel.h"
#include "forest/ui/otdeli.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/projdbfile.h"
#include "shell/cardsvc.h"
#include "shell/reportsvc.h"
#include "tests/forest_ui/nomproject.h"
#include "tests/support/onmodal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace
{

using nomtest::keepshot;
using nomtest::w;

// A row of the compartment table. The number must already be padded, because it is stored as given
// and later compared with its blanks.
struct tcompartment {
    const char *otdel; // right-aligned in 5
    int area, tu, vt, sl;
};
// A row of the sub-compartment table. The compartment is padded to five and the sub-compartment to
// eight characters, the latter in UTF-8 until subs() converts it.
struct tsub {
    const char *otdel;
    const char *pod;
    int vp;
    double larea;
};

class OtdeliCard : public nomtest::tnomproject
{
  protected:
    // The base prepares the project first, as the tables filled here belong to it. The map is
    // opened last and its own tables are closed again, leaving only the data module's tables in
    // use by the cards.
    void SetUp() override
    {
        tnomproject::SetUp();
        compartments({{"    1", 12000, 1, 2, 7}, {"    2", 5000, 2, 1, 8}, {"    3", 800, 1, 2, 9}});
        // The first compartment has two rows, the second none, the third three:
        // the list's ends are not the compartment table's.
        subs({{"    1", "1       ", 1, 1.2},
              {"    1", "2       ", 2, 0.4},
              {"    3", "а       ", 1, 3},
              {"    3", "б       ", 1, 2},
              {"    3", "в       ", 3, 1}});
        units({{1, "Север"}, {2, "Юг"}});
        map.name = enginepath(dir / "LES1.A");
        map.gs().open("11", map.name);
        map.gs().closetables();
    }
    void TearDown() override
    {
        // The last compartment is remembered outside any single card, so it would carry over into
        // the next test if it were not cleared here.
        totdelicard::lastotdel().clear();
        tnomproject::TearDown();
    }

    // Appends to what is there, so a test can call it again to add a row to the three of SetUp.
    // The table is closed on return, when the local object goes.
    void compartments(const std::vector<tcompartment> &rows)
    {
        db::Table t(file("o"));
        for (const tcompartment &r : rows) {
            t.append();
            t.setstring("OTDEL", r.otdel);
            t.setinteger("AREA", r.area);
            // XA is the same area divided by 10000: 12000 in AREA gives 1.2 here.
            t.setfloat("XA", r.area / 10000.0);
            t.setinteger("TU", r.tu);
            t.setinteger("VT", r.vt);
            t.setinteger("SL", r.sl);
            t.post();
        }
    }
    // VG18 and VT are the same in every row and SECH is derived from VP, so a VP of 3 gives 30.
    // Only the values that the tests tell apart are passed in.
    void subs(const std::vector<tsub> &rows)
    {
        db::Table t(file("po"));
        for (const tsub &r : rows) {
            t.append();
            t.setstring("OTDEL", r.otdel);
            t.setstring("POD", w(r.pod));
            t.setinteger("VP", r.vp);
            t.setinteger("VG18", 1);
            t.setinteger("VT", 2);
            t.setinteger("SECH", 10 * r.vp);
            t.setfloat("LAREA", r.larea);
            t.post();
        }
    }
    // A field of a compartment as a fresh reader of the file sees it.
    std::string stored(const char *otdel, const char *field) const
    {
        // A second, read-only table on the same file sees posted rows only, which is how the tests
        // tell an edit still held by the card from one that is written. The compartment is matched
        // with its padding, and a missing row gives "(none)" instead of an empty value.
        db::Table t(file("o"), db::Table::Mode::readonly);
        for (t.first(); !t.eof() && !t.empty(); t.next())
            if (t.asstring("OTDEL") == otdel)
                return trimspaces(t.asstring(field));
        return "(none)";
    }
    // Reads the shared table of the data module, the one the cards move, so it tells where a card
    // has left the cursor.
    std::string current() { return data().table("tOtdeli")->asstring("OTDEL"); }

    // Each card works on the same data module and map. What one card does to the table's position
    // is therefore what the next one finds.
    std::unique_ptr<totdelicard> card(const std::string &otdel, bool writable = true)
    {
        return std::make_unique<totdelicard>(data(), _dmNom(), &map, otdel, writable);
    }

    tafile map;
};

TEST_F(OtdeliCard, OpensOnTheCompartmentItIsGivenOrWhereTheTableStands)
{
    // Where the number leads nowhere, the row the table already stood on decides: one step from
    // the first row is "    2", so asking for 77 shows "    2". A blank number is different, it
    // goes to the first row even from the third.
    struct tcase {
        const char *name;
        int before; // rows stepped over before the card opens
        const char *otdel;
        const char *shown;
    } cases[] = {
        {"trimmed and right-aligned", 0, "3", "    3"},
        {"already padded", 0, "    2", "    2"},
        {"blank: the first", 2, "   ", "    1"},
        {"missing: stays", 1, "77", "    2"},
        {"too long for the key: stays", 2, "1234567", "    3"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        db::Table &t = *data().table("tOtdeli");
        t.first();
        for (int i = 0; i < c.before; ++i)
            t.next();
        // The card is built after the steps because it takes over the position of this same table.
        auto k = card(c.otdel);
        EXPECT_EQ(k->otdeliscroll().otdel, c.shown);
        EXPECT_EQ(totdelicard::lastotdel(), c.shown);
    }
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(OtdeliCard, NavigationFollowsTheCompartmentTableNotItsSubCompartments)
{
    auto k = card("1");
    k->otdeliscroll();
    // The steps form one walk, each starting where the one before ended, so their order matters.
    // The first two enabling flags belong to moving back and the last two to moving forward.
    struct tstep {
        totdelicard::tmove how;
        const char *shown;
        tnavenabling enabling;
        int count;
    } steps[] = {
        {totdelicard::mvlast, "    3", {true, true, false, false}, 3},
        {totdelicard::mvprior, "    2", {true, true, true, true}, 0},
        {totdelicard::mvprior, "    1", {true, true, true, true}, 2},
        // Only a step past the beginning finds it.
        {totdelicard::mvprior, "    1", {false, false, true, true}, 2},
        {totdelicard::mvnext, "    2", {true, true, true, true}, 0},
        {totdelicard::mvnext, "    3", {true, true, true, true}, 3},
        {totdelicard::mvnext, "    3", {true, true, false, false}, 3},
        {totdelicard::mvfirst, "    1", {false, false, true, true}, 2},
    };
    tnavenabling enabling;
    int i = 0;
    for (const tstep &s : steps) {
        SCOPED_TRACE(i++);
        // The move only repositions the table and reports the enabling. The view has to be fetched
        // afterwards with otdeliscroll() to get the new row's number and count.
        ASSERT_TRUE(k->move(s.how, false, enabling));
        const totdeliview v = k->otdeliscroll();
        EXPECT_EQ(v.otdel, s.shown);
        EXPECT_EQ(enabling, s.enabling);
        EXPECT_EQ(v.podcount, s.count);
    }
}

TEST_F(OtdeliCard, RefreshShowsCaptionCountAndWhatTheRowAllows)
{
    // A fourth row with a starred number and no sub-compartments, the one for which the previous
    // sheet is not offered.
    compartments({{"   4*", 10, 0, 0, 0}});
    // Compartment 3 is marked on the map before any card is open, so that the flag read further
    // down can only come from the map.
    map.addotdel("3")->selected = 1;
    struct tcase {
        const char *otdel;
        bool writable;
        int count;
        bool prevsheet;
    } cases[] = {
        {"1", true, 2, true},
        {"2", false, 0, true},
        {"4*", true, 0, false},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.otdel);
        auto k = card(c.otdel, c.writable);
        const totdeliview v = k->otdeliscroll();
        EXPECT_EQ(v.podcount, c.count);
        EXPECT_EQ(v.prevsheet, c.prevsheet);
        EXPECT_EQ(v.editcommands, c.writable);
        // The number appears in the caption padded to five whatever was passed: "4*" is shown as "
        // 4*".
        EXPECT_EQ(v.caption, w("Информация за отдел ") + padwith(c.otdel, 5, " ") +
                                 w("  държавно горско стопанство: 11  Самоков РУГ: ") + map.gs().rdgname());
    }
    // The compartment shown becomes the map's current one, whose selected
    // flag the card shows and writes back.
    map.addotdel("1");
    // This card is a temporary that makes 3 the current compartment. The card on 1 that follows
    // has to replace it, otherwise the flag would be read from and written to the wrong one.
    EXPECT_TRUE(card("3")->otdeliscroll().selected);
    auto k = card("1");
    EXPECT_FALSE(k->otdeliscroll().selected);
    ASSERT_TRUE(map.curotdel);
    // The map holds the bare number while the table holds the padded one, so the card has to match
    // "    1" with "1".
    EXPECT_EQ(map.curotdel->name, "1");
    k->writeselected(true);
    EXPECT_EQ(map.curotdel->selected, 1);
}

TEST_F(OtdeliCard, TheEnterpriseKindComesFromTheEnterpriseTable)
{
    // Code 99 gets the same text as 11, which makes the state forestry text the outcome for more
    // than one code.
    struct tcase {
        const char *code;
        const char *kind;
    } cases[] = {
        {"22", "държавна ловно стопанство"},
        {"11", "държавно горско стопанство"},
        {"99", "държавно горско стопанство"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.code);
        // The code comes from the map's own settings, so each round opens a separate map under
        // another name and the fixture's map keeps its code 11. The card is built directly because
        // card() is tied to the fixture's map.
        tafile other;
        other.name = enginepath(dir / "LES2.A");
        other.gs().open(c.code, other.name);
        other.gs().closetables();
        totdelicard k(data(), _dmNom(), &other, "1", true);
        EXPECT_EQ(k.kindtext(), w(c.kind));
    }
}

TEST_F(OtdeliCard, AChangedRowAsksBeforeTheMoveAndKeepsWhatTheAnswerSays)
{
    // The answer is given only for rows that should raise the question. VT is 2 on file at the
    // start of each round, so typing "2" is no change and typing "5" is one.
    struct tcase {
        const char *name;
        const char *typed; // VT; null: nothing typed
        int answer;
        bool moves;
        const char *onfile;
    } cases[] = {
        {"unchanged: no question", nullptr, mrCancel, true, "2"},
        {"typed back to the same value: no question", "2", mrCancel, true, "2"},
        {"Yes keeps the change", "5", mrYes, true, "5"},
        {"No drops it", "5", mrNo, true, "2"},
        {"Cancel stays on the row", "5", mrCancel, false, "2"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        asker.clear();
        // Worked out from the typed value alone: nothing typed or "2" expects no question, "5"
        // expects exactly one.
        const bool asked = c.typed && std::string(c.typed) != "2";
        if (asked)
            asker.answer(c.answer);
        {
            // Puts VT back to 2, since the Yes round leaves 5 on file and the No round after it
            // would otherwise start from the wrong value. The block closes this table before the
            // card opens.
            db::Table t(file("o"));
            t.first();
            t.edit();
            t.setinteger("VT", 2);
            t.post();
        }
        auto k = card("1");
        k->otdeliscroll();
        if (c.typed) {
            ASSERT_TRUE(k->setfield("VT", c.typed));
        }
        tnavenabling e;
        // The move itself raises the question. When it is cancelled it returns false and the table
        // stays on compartment 1.
        EXPECT_EQ(k->move(totdelicard::mvnext, false, e), c.moves);
        EXPECT_EQ(current(), c.moves ? "    2" : "    1");
        ASSERT_EQ(asker.asked().size(), asked ? 1u : 0u);
        if (asked) {
            // The number is inserted with its padding, hence the run of blanks: one from the
            // sentence and four from "    1".
            EXPECT_EQ(message(), w("Желаете ли да запазите направените промени в отдел номер     1?"));
        }
        if (!c.moves) {
            EXPECT_EQ(k->fieldtext("VT"), "5"); // the card still holds the edit
        }
        // The card has to go before the file is read, so that an edit left pending by Cancel is
        // shown to be dropped and not written on closing.
        k.reset(); // what is unconfirmed goes
        EXPECT_EQ(stored("    1", "VT"), c.onfile);
    }
}

TEST_F(OtdeliCard, EditsReachTheFileOnlyWhenConfirmedAndAllowed)
{
    // Saved: the row as typed, also when the combo moves on without asking.
    {
        // Two fields are changed in one edit, to show that the row is written as a whole when the
        // combo leaves it.
        auto k = card("2");
        k->otdeliscroll();
        ASSERT_TRUE(k->setfield("SL", "41"));
        ASSERT_TRUE(k->setfield("TU", "1"));
        EXPECT_EQ(stored("    2", "SL"), "8") << "written before it was confirmed";
        // The combo naming the row itself, or no compartment: nothing moves
        // and nothing is written.
        for (const char *stay : {"2", "  2", "55"}) {
            // combopick() returns false when the table does not move. "2" and "  2" name the row
            // it is on and 55 does not exist, and in all three the pending 41 must survive in the
            // card without reaching the file.
            EXPECT_FALSE(k->combopick(stay)) << stay;
            EXPECT_EQ(current(), "    2");
            EXPECT_EQ(stored("    2", "SL"), "8") << stay;
            EXPECT_EQ(k->fieldtext("SL"), "41") << stay;
        }
        // Leaving through the combo writes the row without the save question, unlike move(). The
        // check for an empty asker after this block depends on that.
        EXPECT_TRUE(k->combopick("3"));
        EXPECT_EQ(current(), "    3");
        EXPECT_EQ(stored("    2", "SL"), "41");
        EXPECT_EQ(stored("    2", "TU"), "1");
        ASSERT_TRUE(k->setfield("VT", "4"));
        // save() confirms the edit in place, with no move needed to get it to the file.
        k->save();
        EXPECT_EQ(stored("    3", "VT"), "4");
    }
    EXPECT_TRUE(asker.asked().empty()) << message();

    // A value the field cannot hold is refused: said, and the row as it was.
    {
        auto k = card("1");
        k->otdeliscroll();
        // "123" does not fit VT. The refusal must also leave the row unchanged, or the move below
        // would ask whether to save something the user was told is not taken.
        EXPECT_FALSE(k->setfield("VT", "123"));
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_NE(message().find(w("не може да бъде записана в отдел     1")), std::string::npos)
            << message();
        EXPECT_EQ(k->fieldtext("VT"), "2");
        tnavenabling e;
        EXPECT_TRUE(k->move(totdelicard::mvnext, false, e));
        // Still the one message of the refusal. The move found nothing to save and raised no
        // question of its own.
        EXPECT_EQ(asker.asked().size(), 1u) << "a refused value still asked: " << message(1);
        EXPECT_EQ(stored("    1", "VT"), "2");
    }

    // A project that may not be edited: nothing is taken, nothing written.
    asker.clear();
    // The data module is dropped before the permission changes, so that the card below goes
    // through data() again with the new setting.
    dm.reset();
    editpermitted() = false;
    {
        // Comparing the whole file catches any write at all, even one that puts back the same
        // field values.
        const std::string before = nomtest::bytesof(file("o"));
        auto k = card("1");
        k->otdeliscroll();
        // The card is asked for as writable, so it is the project's permission that makes it
        // refuse the edit.
        EXPECT_FALSE(k->editable());
        EXPECT_FALSE(k->setfield("VT", "5"));
        EXPECT_EQ(k->fieldtext("VT"), "2");
        tnavenabling e;
        EXPECT_TRUE(k->move(totdelicard::mvlast, false, e));
        // Closed before the comparison, as a write made while closing has to be caught too.
        k.reset();
        EXPECT_EQ(nomtest::bytesof(file("o")), before);
    }
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(OtdeliCard, TheComboLooksUpWhatIsTypedOrWhatItHeldOnEntry)
{
    auto k = card("1");
    // Filling the combo has to read every row, and the next check makes sure that the table is put
    // back where it stood.
    EXPECT_EQ(k->fillcb(), (std::vector<std::string>{"    1", "    2", "    3"}));
    EXPECT_EQ(current(), "    1") << "filling the combo moved the table";
    // One card runs through all the rows, so each starts where the last one ended. In the fourth
    // the table stands on 2 but the combo held "    1" on entry, and an empty text leads back to
    // 1. An unknown 55 leaves the row as it is.
    struct tcase {
        const char *entered;
        const char *typed;
        const char *shown;
    } cases[] = {
        {"    1", "3", "    3"}, {"    3", "  2 ", "    2"}, {"    2", "55", "    2"},
        {"    1", "", "    1"},  {"    3", " ", "    3"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.entered) + "|" + c.typed);
        // The text held on entry must be noted before the pick, because it is what a blank entry
        // falls back to.
        k->comboenter(c.entered);
        k->combopick(c.typed);
        EXPECT_EQ(k->otdeliscroll().otdel, c.shown);
    }
    EXPECT_TRUE(asker.asked().empty()) << message();
}

// ---- the window

// What the card asks of the map window and of the shell's cards.
class twindow : public tmapwindow
{
  public:
    // The canvas, colour and drawing calls are stubs. These tests look only at which compartment
    // the card asks the window to show.
    trealcanvas *canvas() override { return nullptr; }
    tcolor backgroundcolor() const override { return 0; }
    void redraw() override {}
    void zoomrect(const tfloatrect &) override {}
    void showbynumber(const std::string &otdel, const std::string &pod, bool) override
    {
        // Recorded as compartment without blanks, a slash and the sub-compartment, so a call for
        // the whole compartment 3 reads "3/".
        shown.push_back(trimblanks(otdel) + "/" + pod);
    }
    void showcurcontour(bool) override {}
    std::vector<std::string> shown;
};

// Stands in for the shell's cards: it notes each sub-compartment card asked for instead of opening
// one. The other cards are not expected here and do nothing.
class tcards : public tcardservice
{
  public:
    void podotdelcard(tmapwindow &, tafile &, const std::string &otdel, const std::string &pod,
                      const std::string &page) override
    {
        // The compartment keeps its padding and the sub-compartment loses it, so row б of
        // compartment 3 on no particular page is "    3/б/".
        opened.push_back(otdel + "/" + trimspaces(pod) + "/" + page);
        // The card moves the compartment table as it goes.
        if (move)
            move();
    }
    void otdelcard(tmapwindow &, tafile &, const std::string &) override {}
    void lconturcard(tafile &, int32_t, int32_t, int32_t, int32_t) override {}
    void lovishtecard(tafile &, int32_t, int32_t, int32_t) override {}
    void lrajoncard(tafile &, int32_t, int32_t) override {}
    std::vector<std::string> opened;
    // Optional, run while the card counts as open. A test uses it to move the tables behind the
    // calling card's back.
    std::function<void()> move;
};

// Adds look-ups into the real window to the same project, so that widgets are reached by object
// name and the list is read through its model.
class OtdeliWindow : public OtdeliCard
{
  protected:
    template <class T> T *child(TfOtdeli &f, const char *name) { return f.findChild<T *>(name); }
    // The first column of the list, turned back to CP1251 and trimmed, so Cyrillic names are
    // compared with w() and an empty list stands for a compartment without rows.
    std::vector<std::string> pods(TfOtdeli &f)
    {
        std::vector<std::string> names;
        for (int r = 0; r < f.model().rowCount(); ++r)
            names.push_back(trimspaces(towin(f.model().index(r, 0).data().toString())));
        return names;
    }
};

TEST_F(OtdeliWindow, ShowsTheCompartmentAndMovesWithItsButtons)
{
    TfOtdeli f(nullptr, data(), _dmNom(), &map, "3", true);
    f.show();
    QApplication::processEvents();
    keepshot(f, "otdeli");
    // 25 bytes cover the fixed text of 20 and the padded number of 5, in an encoding with one byte
    // a character. The rest of the title names the enterprise.
    EXPECT_EQ(towin(f.windowTitle()).substr(0, 25), w("Информация за отдел     3"));
    EXPECT_EQ(pods(f), (std::vector<std::string>{w("а"), w("б"), w("в")}));
    EXPECT_EQ(child<QLineEdit>(f, "Edit1")->text(), "3");
    EXPECT_EQ(child<QLineEdit>(f, "DBEdit1")->text(), "800");
    // Looked up from the row's unit number: compartment 3 has TU 1, which units() named "Север".
    EXPECT_EQ(child<QLineEdit>(f, "TEHNUNAME")->text(), QString::fromUtf8("Север"));
    // The area is shown with the decimal separator of the settings, so the expected comma is
    // replaced to hold under any of them.
    EXPECT_EQ(f.model().index(0, 4).data().toString().trimmed(),
              QString::fromUtf8("3,0 ха").replace(',', QChar(formatsettings.decimalseparator)));
    // Not built yet: the reports and the KML viewer.
    for (const char *name : {"Button2", "Button4", "Button10", "SpeedButton1"})
        EXPECT_FALSE(child<QPushButton>(f, name)->isEnabled()) << name;
    // The editing commands go by the project's writable flag.
    for (const char *name : {"Button6", "Button7", "Button8"})
        EXPECT_TRUE(child<QPushButton>(f, name)->isEnabled()) << name;

    // From 3 back to 2, which has no sub-compartments: the list must empty and not keep the rows
    // of 3.
    child<QPushButton>(f, "BitBtn12")->click();
    EXPECT_EQ(pods(f), std::vector<std::string>{});
    EXPECT_EQ(f.findChild<QComboBox *>("ComboBox1")->currentText(), "    2");
    child<QPushButton>(f, "BitBtn11")->click();
    EXPECT_EQ(pods(f), (std::vector<std::string>{"1", "2"}));
    // Going straight to the first row disables both backward buttons at once, without the extra
    // step that moving back one at a time needs.
    EXPECT_FALSE(child<QPushButton>(f, "BitBtn11")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(f, "BitBtn12")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(f, "BitBtn14")->isEnabled());
    EXPECT_TRUE(asker.asked().empty()) << message();
}

// The report buttons start their reports through the shell's report service,
// each only while its report is installed, naming the card's compartment.
TEST_F(OtdeliWindow, TheReportButtonsRunTheirInstalledReportsOnTheCardsCompartment)
{
    // Only report 11 counts as installed, so one button must come up enabled and the other
    // disabled. A run on a different map would leave a mark in its record.
    struct tservice : treportservice {
        void run(uint8_t number, tafile &m, const std::string &otdel, const std::string &pod) override
        {
            runs.push_back(std::to_string(number) + " " + otdel + "|" + pod +
                           (&m == map ? "" : " other map"));
        }
        bool available(uint8_t number) const override { return number == 11; }
        std::vector<std::string> runs;
        tafile *map = nullptr;
    } service;
    service.map = &map;
    // Installed before the window is built, since the buttons are checked as soon as it is shown,
    // and removed after the window is gone because the service is local to this test.
    setreportservice(&service);
    {
        TfOtdeli f(nullptr, data(), _dmNom(), &map, "3", true);
        f.show();
        QApplication::processEvents();
        EXPECT_TRUE(child<QPushButton>(f, "Button2")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(f, "Button10")->isEnabled());
        child<QPushButton>(f, "Button2")->click();
        // The report number, a blank, the padded compartment and an empty sub-compartment: the
        // report covers the whole compartment.
        EXPECT_EQ(service.runs, std::vector<std::string>{"11     3|"});
        EXPECT_EQ(cardcompartment(), "    3");
    }
    setreportservice(nullptr);
}

TEST_F(OtdeliWindow, AnEditTypedIntoTheCardIsOnTheFileAfterSave)
{
    {
        TfOtdeli f(nullptr, data(), _dmNom(), &map, "2", true);
        f.show();
        QApplication::processEvents();
        QLineEdit *sl = child<QLineEdit>(f, "DBEdit7");
        ASSERT_FALSE(sl->isReadOnly());
        sl->setFocus();
        sl->selectAll();
        // Typed as key presses, not set as text, so that the field's digit filter takes part. The
        // "x" that follows must leave 63 as it is.
        QTest::keyClicks(sl, "63");
        QTest::keyClicks(sl, "x"); // refused by the digit filter
        child<QPushButton>(f, "Button9")->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    // The window has to be closed before the data module it works on is dropped. The value is then
    // read with none of the card's tables open.
    dm.reset();
    EXPECT_EQ(stored("    2", "SL"), "63");
}

TEST_F(OtdeliWindow, ClosingWithAChangeAsksAndCancelKeepsTheCardOpen)
{
    TfOtdeli f(nullptr, data(), _dmNom(), &map, "1", true);
    f.show();
    QApplication::processEvents();
    QLineEdit *vt = child<QLineEdit>(f, "DBEdit5");
    vt->setText("3");
    // The answer is queued before the click, since the question is raised and settled inside it.
    asker.answer(mrCancel);
    child<QPushButton>(f, "Button1")->click();
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(stored("    1", "VT"), "2") << "after cancel";
    // The change is still pending after Cancel, so the second close asks again. This time No
    // closes the card as rejected and the file keeps 2.
    asker.answer(mrNo);
    child<QPushButton>(f, "Button1")->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(asker.asked().size(), 2u);
    EXPECT_EQ(stored("    1", "VT"), "2");
}

TEST_F(OtdeliWindow, AProjectThatMayNotBeEditedShowsItsFieldsReadOnly)
{
    // Set before the window is built, because the fields are checked as they come up. Both the
    // permission and the writable flag are off here.
    editpermitted() = false;
    TfOtdeli f(nullptr, data(), _dmNom(), &map, "1", false);
    f.show();
    QApplication::processEvents();
    keepshot(f, "otdeli_readonly");
    for (const char *name : {"DBEdit1", "DBEdit2", "DBEdit5", "DBEdit6", "DBEdit7", "Edit1"})
        EXPECT_TRUE(child<QLineEdit>(f, name)->isReadOnly()) << name;
    // Closing a card that could take no edit must raise no question either.
    f.reject();
    EXPECT_TRUE(asker.asked().empty()) << message();
}

} // namespace

namespace
{

TEST_F(OtdeliWindow, ADoubleClickOpensTheSubCompartmentCardThroughTheShell)
{
    twindow window;
    tcards cards;
    // Each row after the first takes away one thing the opening needs: a row to open, the service
    // or the map window. None of them may open a card or close this one.
    struct tcase {
        const char *name;
        bool service, owner;
        const char *otdel;
        int row;
        std::vector<std::string> opened;
    } cases[] = {
        {"the row's sub-compartment", true, true, "3", 1, {w("    3/б/")}},
        {"no rows: nothing", true, true, "2", 0, {}},
        {"no card service", false, true, "3", 0, {}},
        {"no map window", true, false, "1", 0, {}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        cards.opened.clear();
        // Both are set before the window is built, and both are cleared at the end of the test
        // because they point to locals.
        setcardservice(c.service ? &cards : nullptr);
        map.owner = c.owner ? &window : nullptr;
        TfOtdeli f(nullptr, data(), _dmNom(), &map, c.otdel, true);
        f.show();
        QApplication::processEvents();
        auto *grid = child<QTableView>(f, "DBGrid1");
        // Without a row there is nothing to click on, so for compartment 2 the handler is called
        // directly to prove that it copes with an empty list.
        if (f.model().rowCount() > c.row) {
            const QPoint at = grid->visualRect(f.model().index(c.row, 0)).center();
            // A double click reaches the view after the press of its first click.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        } else
            f.DBGrid1DblClick();
        EXPECT_EQ(cards.opened, c.opened);
        EXPECT_TRUE(f.isVisible());
    }
    setcardservice(nullptr);
    map.owner = nullptr;
}

TEST_F(OtdeliWindow, AfterTheSubCompartmentCardItShowsWhereTheTablesAreAndKeepsItsEdit)
{
    twindow window;
    tcards cards;
    setcardservice(&cards);
    map.owner = &window;
    // Compartments 1 and 3 are put on the map, as the card is expected to have the window show
    // both of them.
    map.addotdel("1");
    map.addotdel("3");
    {
        TfOtdeli f(nullptr, data(), _dmNom(), &map, "3", true);
        f.show();
        QApplication::processEvents();
        // Opening the card already shows its compartment on the map, before any button is used.
        EXPECT_EQ(window.shown, std::vector<std::string>{"3/"});
        child<QLineEdit>(f, "DBEdit7")->setText("12");
        // Plays a sub-compartment card that leaves the compartment table on its first row, so that
        // this card comes back to another row than the one it left.
        cards.move = [this] { data().table("tOtdeli")->first(); };
        // A changed row is settled as before a move: Cancel opens nothing.
        asker.answer(mrCancel);
        f.DBGrid1DblClick();
        EXPECT_TRUE(cards.opened.empty());
        // The edit refused an answer before is still there, so the same double click asks again.
        // Yes writes SL to row 3 before the other card moves the table to row 1.
        asker.answer(mrYes);
        f.DBGrid1DblClick();
        EXPECT_EQ(cards.opened.size(), 1u);
        ASSERT_EQ(asker.asked().size(), 2u);
        EXPECT_EQ(stored("    3", "SL"), "12");
        EXPECT_EQ(f.findChild<QComboBox *>("ComboBox1")->currentText(), "    1");
        EXPECT_EQ(pods(f), (std::vector<std::string>{"1", "2"}));
        child<QPushButton>(f, "Button3")->click();
        // The first "1/" comes from the card following the table to its new row, the second from
        // the button, which shows the current compartment again.
        EXPECT_EQ(window.shown, (std::vector<std::string>{"3/", "1/", "1/"}));
        f.reject();
    }
    EXPECT_EQ(asker.asked().size(), 2u) << message(2);
    setcardservice(nullptr);
    map.owner = nullptr;
}

TEST_F(OtdeliWindow, TheComboTakesDigitsAndLooksUpWhatIsTyped)
{
    TfOtdeli f(nullptr, data(), _dmNom(), &map, "1", true);
    f.show();
    // The focus checks below need an active window, as a widget in an inactive one does not report
    // having the focus.
    f.activateWindow();
    QApplication::processEvents();
    auto *combo = f.findChild<QComboBox *>("ComboBox1");
    combo->setFocus();
    combo->lineEdit()->selectAll();
    // The 3 is taken and the letter is refused with a message, so the text is "3" and the look-up
    // still has a valid number to work with.
    QTest::keyClicks(combo->lineEdit(), "3b");
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(message(), w("Това поле може да съдържа само цифри (0 - 9)"));
    EXPECT_EQ(combo->currentText(), "3");
    // Return does the look-up and moves on to DBEdit5. The combo's text changes from the typed "3"
    // to the padded number of the row found.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(child<QLineEdit>(f, "DBEdit5")->hasFocus());
    EXPECT_EQ(combo->currentText(), "    3");
    EXPECT_EQ(pods(f), (std::vector<std::string>{w("а"), w("б"), w("в")}));
    // A compartment that is not there: the card shows its row again.
    combo->setFocus();
    combo->lineEdit()->selectAll();
    // There is no 8, so Return puts the text of the current row back without a message: the count
    // stays at the one from the refused letter.
    QTest::keyClicks(combo->lineEdit(), "8");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo->currentText(), "    3");
    EXPECT_EQ(asker.asked().size(), 1u) << message(1);
    f.reject();
}

// Runs the step on the chooser once it is shown modally; the step closes it.
void onchooser(const std::function<void(TfSearchEdit &)> &step, bool *seen)
{
    // The chooser blocks the caller, so it is driven by a timer that runs inside its modal loop.
    // The timer belongs to the application and outlives this call.
    auto *timer = new QTimer(qApp);
    // Shared with the lambda, because the count must survive after this function has returned.
    auto tries = std::make_shared<int>(0);
    // The step is copied into the lambda, so a temporary may be passed in. What seen points to
    // must live until the chooser has closed.
    QObject::connect(timer, &QTimer::timeout, [timer, step, seen, tries] {
        auto *dialog = dynamic_cast<TfSearchEdit *>(QApplication::activeModalWidget());
        // Polls until the chooser is the active modal window, and gives up after 300 tries of 10
        // ms, about 3 seconds. Then seen stays false and the caller's check reports it.
        if (!dialog && ++*tries < 300)
            return;
        // Stopped before the step runs, so that events handled while the step closes the dialog
        // cannot start it a second time.
        timer->stop();
        timer->deleteLater();
        if (!dialog)
            return;
        *seen = true;
        step(*dialog);
    });
    timer->start(10);
}

TEST_F(OtdeliWindow, TheUnitChooserPutsTheChosenUnitIntoTheRowOnlyWhenItMayBeEdited)
{
    // The read-only row comes first: it leaves TU at 1 on file, so the chooser opens on unit 1 in
    // the second round too.
    struct tcase {
        const char *name;
        bool permitted;
        const char *shown, *unitname, *onfile;
    } cases[] = {
        {"read-only: nothing taken", false, "1", "Север", "1"},
        {"editable: the unit taken and saved", true, "2", "Юг", "2"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        dm.reset();
        editpermitted() = c.permitted;
        // The card is asked for as writable in both rounds, so that only the project's permission
        // decides whether the choice is taken.
        TfOtdeli f(nullptr, data(), _dmNom(), &map, "1", true);
        f.show();
        QApplication::processEvents();
        bool seen = false;
        QString chosenfrom;
        // Armed before the click below, which does not return until the chooser is closed.
        onchooser(
            [&](TfSearchEdit &chooser) {
                // Read before the selection changes, as this is the row the chooser opened on by
                // itself.
                chosenfrom = chooser.grid()->currentIndex().data().toString();
                chooser.grid()->setCurrentIndex(chooser.grid()->model()->index(1, 0));
                chooser.findChild<QAbstractButton *>("bOK")->click();
            },
            &seen);
        child<QPushButton>(f, "SpeedButton2")->click();
        EXPECT_TRUE(seen);
        EXPECT_EQ(chosenfrom, "1"); // opened on the row's unit
        EXPECT_EQ(child<QLineEdit>(f, "DBEdit6")->text(), c.shown);
        EXPECT_EQ(child<QLineEdit>(f, "TEHNUNAME")->text(), QString::fromUtf8(c.unitname));
        // The card shows the unit at once but the file gets it on saving. In the read-only round
        // the same button must leave the 1 on file.
        child<QPushButton>(f, "Button9")->click();
        EXPECT_EQ(stored("    1", "TU"), c.onfile);
    }
    EXPECT_TRUE(asker.asked().empty()) << message();
}

// The card hears that the chooser took the active window only once the
// choice is made (a busy machine delivers it late): the card's look-up of the
// unit name behind that must not move the row the chooser hands back.
TEST_F(OtdeliWindow, TheChosenUnitStaysChosenWhenTheCardLosesTheActiveWindowLate)
{
    editpermitted() = true;
    TfOtdeli f(nullptr, data(), _dmNom(), &map, "1", true);
    f.show();
    // The card must really hold the active window, with the focus in its combo, for there to be
    // something to lose later.
    QApplication::setActiveWindow(&f);
    child<QComboBox>(f, "ComboBox1")->setFocus();
    QApplication::processEvents();
    bool seen = false;
    onchooser(
        [&](TfSearchEdit &chooser) {
            // As on a busy machine: the card still holds the active window
            // while the row is chosen, and loses it only then.
            QApplication::setActiveWindow(&f);
            // The order is the point: the row is chosen while the card is still active, the card
            // loses the window next, and OK comes last. A look-up that moved the units table in
            // between would hand back the wrong row.
            chooser.grid()->setCurrentIndex(chooser.grid()->model()->index(1, 0));
            QApplication::setActiveWindow(&chooser);
            chooser.findChild<QAbstractButton *>("bOK")->click();
        },
        &seen);
    child<QPushButton>(f, "SpeedButton2")->click();
    EXPECT_TRUE(seen);
    // Number and name are both checked, since one could follow the choice while the other came
    // from the row the look-up left behind.
    EXPECT_EQ(child<QLineEdit>(f, "DBEdit6")->text(), "2");
    EXPECT_EQ(child<QLineEdit>(f, "TEHNUNAME")->text(), QString::fromUtf8("Юг"));
    child<QPushButton>(f, "Button9")->click();
    EXPECT_EQ(stored("    1", "TU"), "2");
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(OtdeliWindow, WithoutCompartmentsTheNavigationIsDisabled)
{
    {
        // The table is emptied and closed before the window opens. The sub-compartment rows stay
        // on file, yet the count must be 0.
        db::Table t(file("o"));
        t.zap();
    }
    TfOtdeli f(nullptr, data(), _dmNom(), &map, "", true);
    f.show();
    QApplication::processEvents();
    for (const char *name : {"BitBtn11", "BitBtn12", "BitBtn13", "BitBtn14"})
        EXPECT_FALSE(child<QPushButton>(f, name)->isEnabled()) << name;
    EXPECT_EQ(child<QLineEdit>(f, "Edit1")->text(), "0");
    // With no row to edit the fields are read-only even though the card was asked for as writable.
    EXPECT_TRUE(child<QLineEdit>(f, "DBEdit5")->isReadOnly());
    f.reject();
    EXPECT_TRUE(asker.asked().empty()) << message();
}

// The compartment commands from the card: each leaves the card on the
// compartment it made or kept, its combo, caption and count with it.
TEST_F(OtdeliWindow, NewRenumberAndDeleteShowTheCompartmentTheyLeave)
{
    TfOtdeli f(nullptr, data(), _dmNom(), &map, "3", true);
    f.show();
    QApplication::processEvents();
    const auto combo = [&] {
        std::vector<std::string> items;
        for (int i = 0; i < child<QComboBox>(f, "ComboBox1")->count(); ++i)
            items.push_back(trimblanks(towin(child<QComboBox>(f, "ComboBox1")->itemText(i))));
        return items;
    };
    // Arms the answer to the number dialog, which has to be done before the button is clicked
    // because the click blocks until that dialog closes.
    const auto number = [&](const char *typed) {
        kvtest::onmodal<TfNewOtdel>([typed](TfNewOtdel &d) {
            d.edit()->setText(typed);
            d.findChild<QPushButton *>("OKButton")->click();
        });
    };
    // The rows build on each other. Adding 7 leaves four compartments, the taken number 2 changes
    // nothing and the card stays on 7, renumbering 3 to 5 takes its three sub-compartments along,
    // and deleting 5 removes them, leaving the two of compartment 1.
    struct tcase {
        const char *what;
        const char *button;
        const char *typed; // the number dialog's answer; null: no dialog
        std::vector<int> answers;
        const char *shown;
        int count;
        std::vector<std::string> items;
        std::vector<std::string> compartments; // of the sub-compartment table
    } cases[] = {
        {"a new one", "Button6", "7", {}, "7", 0, {"1", "2", "3", "7"}, {"1", "1", "3", "3", "3"}},
        {"a number that is taken",
         "Button6",
         "2",
         {},
         "7",
         0,
         {"1", "2", "3", "7"},
         {"1", "1", "3", "3", "3"}},
        // Back on 3 first (by the combo).
        {"renumbered, not on the map",
         "Button8",
         "5",
         {mrNo},
         "5",
         3,
         {"1", "2", "5", "7"},
         {"1", "1", "5", "5", "5"}},
        {"deleted, not from the map", "Button7", nullptr, {mrYes, mrNo}, "1", 2, {"1", "2", "7"}, {"1", "1"}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        // The rounds before leave the card on 7, so it is first brought to 3, the compartment that
        // has sub-compartments to take along.
        if (std::string(c.button) == "Button8") {
            child<QComboBox>(f, "ComboBox1")->setCurrentText("3");
            f.ComboBox1Click();
        }
        // Clears what the last round asked, so the messages read after the loop are those of the
        // deletion alone.
        asker.clear();
        for (int a : c.answers)
            asker.answer(a);
        if (c.typed)
            number(c.typed);
        child<QPushButton>(f, c.button)->click();
        EXPECT_EQ(trimblanks(towin(child<QComboBox>(f, "ComboBox1")->currentText())), c.shown);
        EXPECT_EQ(towin(f.windowTitle()).substr(0, 25), w("Информация за отдел ") + normotdel(c.shown));
        EXPECT_EQ(child<QLineEdit>(f, "Edit1")->text(), QString::number(c.count));
        EXPECT_EQ(combo(), c.items);
        // Read from the file and not from the card, to show that the sub-compartment rows were
        // really renumbered or removed.
        EXPECT_EQ(column("po", "OTDEL"), c.compartments);
    }
    // The first of the deletion's two questions. It names 5, the number given in the round before,
    // and without padding.
    EXPECT_EQ(message(0), w("Наистина ли желаете да изтриете информацията за отдел 5 ?"));
}

} // namespace
