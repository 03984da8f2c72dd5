// The species and future-composition tabs of the sub-compartment card over a
// small project: the rows of the card's sub-compartment in NUMBER order,
// refreshed as the card moves; the row dialogs as a user drives them (values
// shown, the check's marks, a field changed, OK handing the row back, Cancel
// handing nothing); the growth tables opened with the row's values.
#include "forest/ui/dv.h"
#include "forest/ui/futcomp.h"
#include "forest/ui/podspecies.h"
#include "forest/ui/searchedit.h"
#include "foundation/ui/codepageqt.h"
#include "project/checks/yieldtables.h"
#include "tests/forest_ui/nomproject.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace nomtest;

namespace
{

// One row of the species file. The members are in the order of the initialisers in stand below, so
// a member moved here would silently shift the numbers into other fields.
struct tdvrow {
    const char *otdel, *pod;
    int number, dv, et, u, pr, w, p;
    double h;
    int b, d, hoard, hoardh, hoardm, hoardk;
    double usage;
    int usagek, damage;
    const char *damrange;
};
struct tcorow {
    const char *otdel, *pod;
    int number, dv, u, b;
    double ar;
    const char *shemal;
};

class PodSpecies : public tnomproject
{
  protected:
    // Appends the rows as listed, without sorting, so any order seen in the lists comes from the
    // tabs. The table object ends with the function, and the tests call it before host() opens the
    // module.
    void species(const std::vector<tdvrow> &rows)
    {
        db::Table t(file("dv"));
        for (const tdvrow &r : rows) {
            t.append();
            t.setstring("OTDEL", r.otdel);
            t.setstring("POD", r.pod);
            t.setinteger("NUMBER", r.number);
            t.setinteger("DV", r.dv);
            t.setinteger("ET", r.et);
            t.setinteger("U", r.u);
            t.setinteger("PR", r.pr);
            t.setinteger("W", r.w);
            t.setinteger("P", r.p);
            t.setfloat("H", r.h);
            t.setinteger("B", r.b);
            t.setinteger("D", r.d);
            t.setinteger("HOARD", r.hoard);
            t.setinteger("HOARDH", r.hoardh);
            t.setinteger("HOARDM", r.hoardm);
            t.setinteger("HOARDK", r.hoardk);
            t.setfloat("USAGE", r.usage);
            t.setinteger("USAGEK", r.usagek);
            t.setinteger("DAMAGE", r.damage);
            t.setstring("DAMRANGE", r.damrange);
            t.post();
        }
    }
    void composition(const std::vector<tcorow> &rows)
    {
        db::Table t(file("co"));
        for (const tcorow &r : rows) {
            t.append();
            t.setstring("OTDEL", r.otdel);
            t.setstring("POD", r.pod);
            t.setinteger("NUMBER", r.number);
            t.setinteger("DV", r.dv);
            t.setinteger("U", r.u);
            t.setinteger("B", r.b);
            t.setfloat("AR", r.ar);
            t.setstring("SHEMAL", r.shemal);
            t.post();
        }
    }
    // The tabs in a host of their own, as the card holds them.
    void host()
    {
        // The tabs work on the fixture's data module through a pointer, so the module has to
        // outlive them. The pages are created with the window as their parent and then added under
        // their captions.
        tabs = std::make_unique<tpodspecies>(&data());
        window = std::make_unique<QTabWidget>();
        for (const auto &[caption, page] : tabs->pages(window.get()))
            window->addTab(page, caption);
        window->resize(900, 320);
    }
    // A card row reduced to what the tabs need: the key and the two areas. The areas reach the
    // species dialog and come back in its record as XA and LAREA.
    static tpodcardrow cardrow(const char *otdel, const char *pod, double xa = 0, double larea = 0)
    {
        tpodcardrow r;
        r.otdel = otdel;
        r.pod = pod;
        r.xa = xa;
        r.larea = larea;
        return r;
    }
    // Reads the display text, that is, what the user sees after formatting, not the stored value.
    static QString cell(const QTableView *grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }
    static std::vector<QString> columnof(const QTableView *grid, int column)
    {
        std::vector<QString> v;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            v.push_back(cell(grid, r, column));
        return v;
    }
    // Every file of the project folder with its bytes.
    std::map<std::string, std::string> projectfiles() const
    {
        // Keyed by file name, so comparing two of these maps notices a file that was added or
        // removed as well as one whose bytes changed.
        std::map<std::string, std::string> all;
        for (const auto &entry : fs::directory_iterator(dir))
            all[entry.path().filename().string()] = bytesof(entry.path());
        return all;
    }

    // Runs a step on the modal dialog once it is up.
    static void onmodal(std::function<void(QWidget &)> step)
    {
        // Must be called before the dialog is opened. The zero timer fires when the dialog's own
        // event loop starts running, and at that point the dialog is the active modal widget. The
        // step has to close it, since the call that opened it does not return before that.
        QTimer::singleShot(0, [step] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            step(*dialog);
        });
    }
    static QString text(QWidget &dialog, const char *name)
    {
        // A fatal ASSERT cannot be used in a function that returns a value, so a missing field is
        // recorded as a failure and an empty string is returned in place of a null dereference.
        auto *e = dialog.findChild<QLineEdit *>(name);
        EXPECT_NE(e, nullptr) << name;
        return e ? e->text() : QString();
    }
    static void click(QWidget &dialog, const char *name)
    {
        auto *b = dialog.findChild<QPushButton *>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Members are destroyed in reverse order and before the base class: first the window, then the
    // tabs, then the fixture's module they point to. A test that resets them by hand also leaves
    // the module for last.
    std::unique_ptr<tpodspecies> tabs;
    std::unique_ptr<QTabWidget> window;
};

// The rows of 1/a are listed with NUMBER 3, 1, 2, mixed with those of 1/b, and compartment 12
// repeats the name a. Lists that ignored the sort order or matched the key loosely would show the
// wrong rows.
const std::vector<tdvrow> stand{
    {"    1", "       a", 3, 13, 2, 2, 1, 60, 7, 18.4, 2, 24, 90, 60, 0, 100, 5.0, 6, 0, ""},
    {"    1", "       a", 1, 11, 2, 6, 1, 60, 7, 18.4, 2, 24, 300, 200, 0, 340, 12.5, 14, 1, "2"},
    {"    1", "       b", 1, 17, 2, 10, 2, 40, 8, 12.0, 3, 16, 0, 0, 2, 0, 0, 0, 0, ""},
    {"    1", "       a", 2, 12, 3, 2, 3, 30, 5, 9.0, 3, 12, 40, 30, 1, 50, 0, 0, 2, ""},
    {"   12", "       a", 1, 12, 2, 10, 1, 50, 9, 15.0, 1, 20, 0, 0, 0, 0, 0, 0, 0, ""},
};
// Compartment 12 has no row here, so its composition list must become empty when the card moves to
// it.
const std::vector<tcorow> future{
    {"    1", "       a", 2, 12, 3, 2, 1.5, "2x1"},
    {"    1", "       a", 1, 11, 7, 1, 3.5, "2x2"},
    {"    1", "       b", 1, 17, 10, 2, 2.0, ""},
};

// The names shown come from the DV codes: rows 1, 2 and 3 of 1/a have the codes 11, 12 and 13 and
// must read "Бял бор", "Смърч" and "Черен бор".
TEST_F(PodSpecies, ListsShowTheSubcompartmentsRowsByNumberAndFollowTheCard)
{
    species(stand);
    composition(future);
    // Taken before host() opens the module, so that a write caused by opening the tables would be
    // noticed too.
    const auto before = projectfiles();
    host();
    QTableView *dv = tabs->speciesgrid();
    QTableView *co = tabs->compositiongrid();
    ASSERT_EQ(window->count(), 2);
    EXPECT_EQ(window->tabText(0), QString::fromUtf8("Дървесен вид"));
    EXPECT_EQ(window->tabText(1), QString::fromUtf8("Бъдещ състав"));
    EXPECT_EQ(dv->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Дървесен вид"));
    EXPECT_EQ(dv->model()->headerData(16, Qt::Horizontal).toString(), QString::fromUtf8("Повреда"));
    EXPECT_EQ(dv->model()->columnCount(), 17);
    EXPECT_EQ(co->model()->columnCount(), 5);

    // The order of the steps matters. The blank name comes right after 1/b and expects the list of
    // 1/b again, which shows that the lists were left alone and not emptied.
    struct tstep {
        const char *otdel, *pod;
        std::vector<QString> species, future;
    };
    const tstep steps[] = {
        {"    1", "       a", {"Бял бор", "Смърч", "Черен бор"}, {"Бял бор", "Смърч"}},
        {"    1", "       b", {"Ела"}, {"Ела"}},
        // A blank sub-compartment leaves the lists as they were.
        {"    1", "", {"Ела"}, {"Ела"}},
        {"   12", "       a", {"Смърч"}, {}},
    };
    for (const tstep &s : steps) {
        SCOPED_TRACE(std::string(s.otdel) + "/" + s.pod);
        tabs->show(cardrow(s.otdel, s.pod));
        EXPECT_EQ(columnof(dv, 0), s.species);
        EXPECT_EQ(columnof(co, 0), s.future);
    }

    // Every column of one row, with the display texts of the data module.
    tabs->show(cardrow("    1", "       a"));
    // The stored row is NUMBER 1 of 1/a. ET 2 becomes "втори етаж", W 60 becomes "60 г.", P 7
    // becomes "0,7" and H 18.4 becomes "18,4 м" with a comma, while USAGE 12.5 keeps its point.
    // DAMRANGE "2" stands before the text for DAMAGE 1.
    const std::vector<QString> first{"Бял бор", "втори етаж", "6",      "семенен", "60 г.",   "18,4 м",
                                     "0,7",     "2",          "24 см.", "300",     "200",     "0",
                                     "340",     "12.5",       "14",     "2",       "от вятър"};
    for (int c = 0; c < 17; ++c)
        EXPECT_EQ(cell(dv, 0, c), first[size_t(c)]) << "column " << c;
    // The same for the future composition: the name for DV 11, then U, B, AR and SHEMAL as stored.
    const std::vector<QString> firstco{"Бял бор", "7", "1", "3.5", "2x2"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(cell(co, 0, c), firstco[size_t(c)]) << "column " << c;

    // Adding and deleting wait for a row that may be edited; editing opens the row.
    for (const char *name : {"Button7", "Button8", "Button10", "Button12"}) {
        // The buttons are found through the window, since the pages became its children in host().
        auto *b = window->findChild<QPushButton *>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
    }
    for (const char *name : {"Button9", "Button11"}) {
        auto *b = window->findChild<QPushButton *>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->isEnabled()) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8("Редакция"));
    }
    window->show();
    for (int i = 0; i < window->count(); ++i) {
        window->setCurrentIndex(i);
        keepshot(*window, i == 0 ? "podspecies_dv" : "podspecies_co");
    }
    // Reading never writes.
    tabs.reset();
    window.reset();
    dm.reset();
    EXPECT_EQ(projectfiles(), before);
}

// The same dialog is opened twice on the same row with the same typing, once confirmed and once
// cancelled. The second opening expects the stock as "    40" again, so the confirmed 77 was
// handed to the caller and not written to the table.
TEST_F(PodSpecies, SpeciesRowOpensCheckedAndOkHandsTheRowBack)
{
    species(stand);
    host();
    // The areas are not in the species file. They come from the card and are checked in the record
    // after OK.
    tabs->show(cardrow("    1", "       a", 1.56, 1.5));
    // The second row of the list: Смърч, NUMBER 2.
    tabs->speciesgrid()->setCurrentIndex(tabs->speciesgrid()->model()->index(1, 0));

    struct tshowing {
        const char *button;
        bool ok;
    };
    for (const tshowing s : {tshowing{"Button1", true}, tshowing{"Button2", false}}) {
        SCOPED_TRACE(s.button);
        // The step is queued here but runs inside editspecies further down. The captured
        // references stay valid because that call returns within the same turn of the loop.
        onmodal([&](QWidget &d) {
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Информация за дървесен вид"));
            // Most numbers are padded on the left to six characters, so 30 appears as "    30" and
            // the height as "   9.0" with one decimal. NUMBER, DV and the storey in Edit3 to Edit5
            // are shown without padding.
            const std::vector<std::pair<const char *, QString>> shown{
                {"Edit1", "    1"},   {"Edit2", "       a"}, {"Edit3", "2"},       {"Edit4", "12"},
                {"Edit5", "3"},       {"Edit7", "     3"},   {"Edit6", "     2"},  {"Edit8", "    30"},
                {"Edit9", "     5"},  {"Edit10", "   9.0"},  {"Edit11", "     3"}, {"Edit12", "    12"},
                {"Edit13", "    40"}, {"Edit14", "    30"},  {"Edit15", "    50"}, {"Edit16", "     1"},
                {"Edit17", "     0"}, {"Edit18", "     0"},  {"Edit19", "     2"}, {"Edit20", ""},
            };
            for (const auto &[name, value] : shown)
                EXPECT_EQ(text(d, name), value) << name;
            EXPECT_FALSE(d.findChild<QLineEdit *>("Edit3")->isEnabled());
            EXPECT_TRUE(d.findChild<QLineEdit *>("Edit1")->isReadOnly());
            EXPECT_FALSE(d.findChild<QPushButton *>("Button3")->isVisible());
            auto *lookup = d.findChild<QComboBox *>("DBLookupComboBox1");
            ASSERT_NE(lookup, nullptr);
            EXPECT_TRUE(lookup->currentText().contains(QString::fromUtf8("Смърч")))
                << lookup->currentText().toStdString();
            // A pick in the lookup does not change the row.
            lookup->setCurrentIndex(0);
            // setCurrentIndex from code does not emit activated, which Qt keeps for a choice made
            // by the user, so the signal is sent by hand. The dialog must then go back to the
            // species of the row.
            emit lookup->activated(0);
            EXPECT_TRUE(lookup->currentText().contains(QString::fromUtf8("Смърч")));
            QLineEdit *stock = d.findChild<QLineEdit *>("Edit13");
            stock->setFocus();
            // With the old text selected the first digit replaces it. Otherwise 77 would be added
            // to the padded 40.
            stock->selectAll();
            QTest::keyClicks(stock, "77");
            // The letter must be refused at the keyboard with a message, and the digits typed
            // before it must stay.
            QTest::keyClick(stock, Qt::Key_X);
            EXPECT_EQ(stock->text(), "77");
            EXPECT_EQ(message(), w("Това поле може да съдържа само цифри!"));
            QLineEdit *height = d.findChild<QLineEdit *>("Edit10");
            height->clear();
            height->setFocus();
            // The height is typed with a decimal comma and is expected back as 9.5, so the dialog
            // has to accept the comma both while typing and when the number is read.
            QTest::keyClicks(height, "9,5");
            EXPECT_EQ(height->text(), "9,5");
            if (s.ok)
                keepshot(d, "fdv");
            click(d, s.button);
        });
        trecdv rec;
        // A value no row has. It shows that the call fills the record and does not merely leave
        // the caller's fields as they were.
        rec.DV = -1;
        const bool confirmed = tabs->editspecies(rec);
        EXPECT_EQ(confirmed, s.ok);
        // After Cancel the record still holds the row as it was opened, HOARD 40 and H 9.0. A
        // caller has to go by the returned flag and not by whether the record is filled.
        if (!s.ok) {
            // Nothing typed comes back.
            EXPECT_EQ(rec.HOARD, 40);
            EXPECT_DOUBLE_EQ(rec.H, 9.0);
            continue;
        }
        EXPECT_EQ(rec.OTDEL, "    1");
        EXPECT_EQ(rec.POD, "       a");
        EXPECT_EQ(rec.NUMBER, 2);
        EXPECT_EQ(rec.DV, 12);
        EXPECT_EQ(rec.ET, 3);
        EXPECT_EQ(rec.PR, 3);
        EXPECT_EQ(rec.HOARD, 77);
        EXPECT_EQ(rec.HOARDK, 50);
        EXPECT_DOUBLE_EQ(rec.H, 9.5);
        EXPECT_EQ(rec.DAMAGE, 2);
        EXPECT_DOUBLE_EQ(rec.XA, 1.56);
        EXPECT_DOUBLE_EQ(rec.LAREA, 1.5);
    }
}

// The dialog checks the row as it opens: the marks and texts of the check,
// with the card's areas.
TEST_F(PodSpecies, SpeciesDialogMarksWhatTheCheckFinds)
{
    // The record is made up directly, without a project. The same values go into dvcheck below,
    // and the dialog's colours and labels are compared with that result. A value changed in one of
    // the two places must be changed in the other.
    trecdv rec;
    rec.OTDEL = "    1";
    rec.POD = "       a";
    rec.NUMBER = 1;
    rec.DV = 11;
    rec.ET = 1;
    rec.U = 10;
    rec.PR = 1;
    rec.W = 40;
    rec.P = 10;
    rec.H = 3;
    rec.D = 24;
    rec.B = 9;
    rec.HOARDM = 0;
    rec.HOARD = 0;
    rec.XA = 2;
    rec.LAREA = 2;
    tdvcheckinput in;
    in.dv = 11, in.pr = 1, in.et = 1, in.u = 10, in.p = 10, in.h = 3, in.w = 40, in.d = 24, in.b = 9;
    in.xa = in.larea = 2;
    const tdvcheckresult expected = dvcheck(in);
    // The values must really trigger these two results, or the colour checks below would say
    // nothing. A change in the tables behind dvcheck would stop the test here and not at a colour.
    ASSERT_TRUE(expected.heightoutside);
    ASSERT_TRUE(expected.stockcomputed);

    // The dialog is built but not run, so the marks must already be in place when the constructor
    // returns.
    Tfdv dialog(nullptr, rec, nullptr);
    const auto base = [&](const char *name) {
        return dialog.findChild<QLineEdit *>(name)->palette().color(QPalette::Base);
    };
    const QColor fuchsia(255, 0, 255), red(255, 0, 0);
    EXPECT_EQ(base("Edit10"), fuchsia); // height outside the diameter's range
    EXPECT_EQ(base("Edit11"), red);     // site class
    EXPECT_EQ(base("Edit6"), fuchsia);  // a share in the overstorey
    EXPECT_EQ(base("Edit13"), fuchsia); // no stock in the overstorey
    EXPECT_EQ(base("Edit14"), fuchsia);
    EXPECT_EQ(base("Edit15"), fuchsia);
    // The age and the diameter are not marked, which shows that the colours go to particular
    // fields and are not spread over the whole row.
    EXPECT_NE(base("Edit8"), fuchsia);
    EXPECT_NE(base("Edit12"), fuchsia);
    const std::vector<std::pair<const char *, std::string>> labels{
        {"StockLabel", expected.stocklabel},
        {"SiteLabel", expected.sitelabel},
        {"FormulaLabel", expected.formulalabel},
        {"HeightLabel", expected.heightlabel},
    };
    // The check gives its texts in the tables' code page and the labels hold QString, so the label
    // is converted before comparing. The test for emptiness keeps two blank texts from passing as
    // a match.
    for (const auto &[name, value] : labels) {
        auto *l = dialog.findChild<QLabel *>(name);
        ASSERT_NE(l, nullptr) << name;
        EXPECT_EQ(towin(l->text()), value) << name;
        EXPECT_FALSE(value.empty()) << name;
    }
    EXPECT_EQ(dialog.checked().siteclass, expected.siteclass);
}

// The expected grids are computed with dvtables from the row's values, and the window opened from
// the dialog must select the same line in each of the three.
TEST_F(PodSpecies, GrowthTablesOpenWithTheRowsValues)
{
    species(stand);
    host();
    tabs->show(cardrow("    1", "       a", 1, 1));
    // The first row: Бял бор (group 11), seed origin, H 18.4, D 24, W 60, P 7, U 6.
    tdvinputs in;
    // Written out by hand from the row with NUMBER 1 in stand. If that row changes, these values
    // have to follow.
    in.group = 11;
    in.pr = 1;
    in.stocktable = yieldtablenumber(11, 1);
    in.yieldtable = yieldtablenumber(11, 1);
    in.h = 18.4;
    in.d = 24;
    in.w = 60;
    in.p = 7;
    in.u = 6;
    const tdvtables expected = dvtables(in);
    // selected is used as an index into the rows below, so a grid without a selected line must end
    // the test here.
    ASSERT_GE(expected.stock.selected, 0);
    ASSERT_GE(expected.yield.selected, 0);
    ASSERT_GE(expected.height.selected, 0);

    bool opened = false;
    // Two dialogs are nested. The outer step queues the inner one and then presses Button4, whose
    // click does not return until the growth window is rejected. After that Button2 closes the
    // species dialog.
    onmodal([&](QWidget &d) {
        onmodal([&](QWidget &growth) {
            opened = true;
            EXPECT_EQ(growth.windowTitle(), fromwin(expected.caption));
            const std::vector<std::pair<const char *, const tdvgrid *>> grids{
                {"StringGrid1", &expected.stock},
                {"StringGrid2", &expected.yield},
                {"StringGrid3", &expected.height}};
            for (const auto &[name, g] : grids) {
                auto *grid = growth.findChild<QTableWidget *>(name);
                ASSERT_NE(grid, nullptr) << name;
                const auto rows = grid->selectionModel()->selectedRows();
                ASSERT_EQ(rows.size(), 1) << name;
                EXPECT_EQ(rows[0].row(), g->selected) << name;
                // Besides the row number, the text in column 1 is compared, so a grid filled with
                // other rows would not pass just because the same index is selected.
                EXPECT_EQ(towin(grid->item(g->selected, 1)->text()), g->rows[size_t(g->selected)][1]) << name;
            }
            keepshot(growth, "fdv_growth");
            static_cast<QDialog &>(growth).reject();
        });
        click(d, "Button4");
        click(d, "Button2");
    });
    trecdv rec;
    EXPECT_FALSE(tabs->editspecies(rec));
    // If the growth window had not come up, the checks inside the inner step would not have run.
    // The flag makes sure that they did.
    EXPECT_TRUE(opened);
}

// No row is selected first, so the dialog must open on the first one in NUMBER order. That row has
// NUMBER 1, although it is listed second in future.
TEST_F(PodSpecies, CompositionRowOpensAndOkHandsTheRowBack)
{
    composition(future);
    host();
    tabs->show(cardrow("    1", "       a"));
    // OK comes first. The second pass expects the share as 7 again, so the 5 confirmed in the
    // first pass was not written to the file.
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Отказ");
        onmodal([&](QWidget &d) {
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Бъдещ състав"));
            const std::vector<std::pair<const char *, QString>> shown{
                {"Edit1", "    1"}, {"Edit2", "       a"}, {"Edit3", "1"},    {"Edit4", "11"},
                {"Edit6", "7"},     {"Edit11", "1"},       {"Edit19", "3.5"}, {"Edit20", "2x2"},
            };
            for (const auto &[name, value] : shown)
                EXPECT_EQ(text(d, name), value) << name;
            EXPECT_FALSE(d.findChild<QLineEdit *>("Edit3")->isEnabled());
            QLineEdit *share = d.findChild<QLineEdit *>("Edit6");
            share->setFocus();
            share->selectAll();
            // The selected 7 is replaced by the 5 and the letter is refused, so the field ends as
            // "5".
            QTest::keyClicks(share, "5a");
            EXPECT_EQ(share->text(), "5");
            if (ok)
                keepshot(d, "ffutcomp");
            click(d, ok ? "Button1" : "Button2");
        });
        trecco rec;
        EXPECT_EQ(tabs->editcomposition(rec), ok);
        if (!ok) {
            // As with the species, Cancel leaves the stored row in the record and not the typed
            // share.
            EXPECT_EQ(rec.U, 7);
            continue;
        }
        EXPECT_EQ(rec.NUMBER, 1);
        EXPECT_EQ(rec.DV, 11);
        EXPECT_EQ(rec.U, 5);
        EXPECT_EQ(rec.B, 1);
        EXPECT_DOUBLE_EQ(rec.AR, 3.5);
        EXPECT_EQ(rec.SHEMAL, "2x2");
        EXPECT_EQ(rec.OTDEL, "    1");
    }
}

// Both row dialogs: leaving the species code shows its name; the chooser
// opens on the typed code and what is picked there is not taken over.
TEST_F(PodSpecies, SpeciesCodeFollowsItsLookupAndTheChooserOnlyShows)
{
    species(stand);
    composition(future);
    host();
    tabs->show(cardrow("    1", "       a"));
    tabs->speciesgrid()->setCurrentIndex(tabs->speciesgrid()->model()->index(1, 0));
    // Each entry opens one of the dialogs with a throwaway record. The two share the names Edit4,
    // Edit20, DBLookupComboBox1 and SpeedButton1, so a single sequence of steps can drive both.
    const std::vector<std::pair<const char *, std::function<bool()>>> dialogs{
        {"species",
         [&] {
             trecdv rec;
             return tabs->editspecies(rec);
         }},
        {"composition",
         [&] {
             trecco rec;
             return tabs->editcomposition(rec);
         }},
    };
    for (const auto &[what, open] : dialogs) {
        SCOPED_TRACE(what);
        bool chooser = false;
        onmodal([&](QWidget &d) {
            QLineEdit *code = d.findChild<QLineEdit *>("Edit4");
            auto *lookup = d.findChild<QComboBox *>("DBLookupComboBox1");
            ASSERT_TRUE(code && lookup);
            // Focus moves only within the active window.
            d.activateWindow();
            // Without an active window setFocus would not move the focus, the code field would not
            // lose it, and the lookup would have no reason to change.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            code->setFocus();
            code->selectAll();
            QTest::keyClicks(code, "17");
            // Moving the focus to another field is what leaves the code. The lookup must then show
            // "Ела", the name for 17, in place of the row's own species.
            d.findChild<QLineEdit *>("Edit20")->setFocus();
            EXPECT_TRUE(lookup->currentText().contains(QString::fromUtf8("Ела")))
                << lookup->currentText().toStdString();
            // Queued before the click on SpeedButton1, because that click does not return until
            // the chooser is closed.
            onmodal([&](QWidget &window) {
                auto *choose = dynamic_cast<TfSearchEdit *>(&window);
                ASSERT_NE(choose, nullptr);
                chooser = true;
                std::string chosen, second;
                ASSERT_TRUE(choose->controller().chosen(chosen, second));
                // The chooser must open on the code just typed, not on the row's stored one. The
                // code may come back padded, so the blanks are trimmed.
                EXPECT_EQ(trimspaces(chosen), "17");
                // Another pick is made and accepted in the chooser, yet the code field must keep
                // 17 afterwards.
                choose->model().movetorow(0);
                choose->accept();
            });
            QTest::mouseClick(d.findChild<QToolButton *>("SpeedButton1"), Qt::LeftButton);
            EXPECT_EQ(code->text(), "17");
            EXPECT_TRUE(lookup->currentText().contains(QString::fromUtf8("Ела")));
            click(d, "Button2");
        });
        EXPECT_FALSE(open());
        EXPECT_TRUE(chooser);
    }
}

TEST_F(PodSpecies, DoubleClickOrEditOpensTheCurrentRow)
{
    species(stand);
    composition(future);
    host();
    // The window has to be shown for the grids to be laid out, since the click positions below
    // come from their visible cells.
    window->show();
    tabs->show(cardrow("    1", "       a"));
    // A null button stands for opening by a double click in the grid.
    struct tcase {
        QTableView *grid;
        const char *button;
        const char *title;
    };
    // The order matters: in each grid the double click comes first and makes the second row
    // current, and the button then opens that same row without selecting it again.
    const tcase cases[] = {
        {tabs->speciesgrid(), nullptr, "Информация за дървесен вид"},
        {tabs->speciesgrid(), "Button9", "Информация за дървесен вид"},
        {tabs->compositiongrid(), nullptr, "Бъдещ състав"},
        {tabs->compositiongrid(), "Button11", "Бъдещ състав"},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.button ? k.button : "double click");
        // Brings the page with this grid to the front, because a grid on a hidden page could not
        // be clicked.
        window->setCurrentWidget(k.grid->parentWidget());
        QString title, number;
        onmodal([&](QWidget &d) {
            title = d.windowTitle();
            number = text(d, "Edit3");
            click(d, "Button2");
        });
        if (k.button) {
            QTest::mouseClick(window->findChild<QPushButton *>(k.button), Qt::LeftButton);
        } else {
            const QRect cell = k.grid->visualRect(k.grid->model()->index(1, 0));
            // A double click follows the click that made the row current.
            QTest::mouseClick(k.grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(k.grid->viewport(), Qt::LeftButton, {}, cell.center());
        }
        EXPECT_EQ(title, QString::fromUtf8(k.title));
        // The row clicked, or the row left current by the click before.
        EXPECT_EQ(number, "2");
    }
}

// With no rows there is nothing to open, so both calls must return false at once. No step is
// queued to close a dialog, because none is expected.
TEST_F(PodSpecies, EmptyListsOpenNoDialog)
{
    host();
    tabs->show(cardrow("    1", "       a"));
    trecdv dv;
    trecco co;
    EXPECT_FALSE(tabs->editspecies(dv));
    EXPECT_FALSE(tabs->editcomposition(co));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
