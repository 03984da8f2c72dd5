// The property search opened from a real map window: the district's data
// module re-pointed, criteria typed into the window, the properties found
// listed and counted, marked and unmarked on the cadastral file.
#include "cadastre/files/afilec.h"
#include "cadastre/register/cadformats.h"
#include "cadastre/register/ui/cadregforms.h"
#include "cadastre/register/ui/cardlinks.h"
#include "cadastre/register/ui/fsearchcad.h"
#include "cadastre/register/ui/searchall.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/cadsvc.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmnom.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace
{

// A key is the region times 1000000 plus the property number times 100. Region 12 with property
// 3400 gives 12340000, and 13010000 is region 13 with property 100, shown in the grid as 13.100.
constexpr int64_t p1 = 12340000, p2 = 12350000, p3 = 13010000;

// Each test gets its own folder with one district's tables, a program folder with the code tables,
// and a map window over them. SetUp leaves the map without a cadastral file; a test that needs one
// calls addcadastre() first, then does its work inside withsearch(), where the modal search window
// is up. The three properties are told apart by their table rows, and the contours vector lets a
// test see what was marked.
class SearchAllTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_searchall");
        fs::create_directories(dir / "prog");
        setprogramfolder(dir / "prog");
        // The code tables are on disk, and the program folder is set, before createdmnom() runs.
        nomtables();
        createdmnom();
        // One empty table for each suffix, named by the district code and the suffix. The rows for
        // the tests go into KE and NU only.
        for (std::string_view suffix : cadreg::zemlsuffixes) {
            const auto columns = cadreg::cadtabledefinition(suffix);
            db::Table::create(dir / ("12345" + std::string(suffix) + ".DBF"), columns,
                              db::Table::Names::asspelled);
        }
        //  key  NTP     VT   VS    MES NOMUL    NOM     KAT DATATYPE
        property(p1, "2000", "1", " 1", 5, "   17", "5А"_w, 4, "");
        // This row stands alone in VT, VS, MES, NOMUL and KAT, while the first and third share
        // theirs, so a criterion on one of these columns finds either this property or the other
        // two.
        property(p2, "2010", "2", "21", 6, "   18", "15", 3, "1");
        property(p3, "3000", "1", " 1", 5, "   17", "%1", 4, "5");
        {
            // The street's number is padded to five places, as in the property rows. The block
            // closes the table before the window is made. Street 18 of the second property gets no
            // row here.
            db::Table t(dir / "12345NU.DBF");
            t.append();
            t.setstring("NOMUL", "   17");
            t.setstring("VID", "ул."_w);
            t.setstring("IME", "Липа"_w);
            t.post();
        }
        // Drops whatever was asked during the set-up, so that the tests can count questions from
        // zero.
        asker.clear();

        window = std::make_unique<TMDIChild>();
        window->resize(600, 400);
        window->show();
        map = window->newmapfile();
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override
    {
        // The window goes before the forms and the forms before the nomenclature and the open
        // tables, so the users end before what they use. The folder is removed last, when the
        // tables in it have been let go.
        window.reset();
        forms.reset();
        freedmnom();
        opentables().done();
        setprogramfolder({});
        fs::remove_all(dir);
    }

    void nomtables()
    {
        // Fills the columns by their place, the code in column 0 and the name in column 1, because
        // the code column is called differently in each table.
        const auto make = [this](const char *file, const std::vector<tdefrec> &columns,
                                 const std::vector<std::pair<int, std::string>> &rows) {
            db::Table::create(dir / "prog" / file, columns);
            db::Table t(dir / "prog" / file);
            for (const auto &[code, name] : rows) {
                t.append();
                t.setinteger(0, code);
                t.setstring(1, name);
                t.post();
            }
        };
        const auto coded = [](const char *code) {
            return std::vector<tdefrec>{{code, db::FieldType::Numeric, 0, 4},
                                        {"NAME", db::FieldType::Character, 60, 0}};
        };
        // The rows stand in rising order of code and the picker test counts on it: row 0 is 2000
        // and row 1 is 3000. Code 2010 of the second property has no name here.
        make("NNTP.DBF", coded("NTP"), {{2000, std::string("Нива"_w)}, {3000, std::string("Гора"_w)}});
        make("NVS.DBF", coded("VS"), {{1, std::string("Държавна"_w)}, {21, std::string("Общинска"_w)}});
        make("NVT.DBF", coded("VT"), {{1, std::string("Земеделска"_w)}, {2, std::string("Горска"_w)}});
        make("NZEM.DBF", coded("NOMER"), {{1, std::string("В стари граници"_w)}});
    }

    // Adds one row to the district's KE table. The table is opened and closed in each call, so the
    // row is posted before anything else reads the file.
    void property(int64_t key, std::string_view ntp, std::string_view vt, std::string_view vs, int mes,
                  std::string_view nomul, std::string_view nom, int kat, std::string_view datatype)
    {
        db::Table t(dir / "12345KE.DBF");
        t.append();
        t.setinteger("NOMKE", key);
        t.setstring("NTP", ntp);
        t.setstring("VT", vt);
        t.setstring("VS", vs);
        t.setinteger("MES", mes);
        t.setstring("NOMUL", nomul);
        t.setstring("NOM", nom);
        t.setinteger("KAT", kat);
        t.setstring("DATATYPE", datatype);
        // The same for all three properties, so these two columns can't tell one from another.
        t.setinteger("IMTYPE", 2);
        t.setfloat("PLOST", 1500);
        t.post();
    }

    // The district's cadastral file in the map, with a property contour of
    // each property.
    cadfiles::tafilec *addcadastre()
    {
        auto f = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
        f->setfilename((dir / "12345.cad").string());
        f->setzeml("12345");
        float x = 0;
        for (int64_t key : {p1, p2, p3}) {
            // Each property is a closed triangle: for x = 0 the points are (0,0), (10,0), (10,10)
            // and (0,0) again. Adding 20 to x leaves a gap of 10 to the next one, so the contours
            // never touch.
            tline *line = newtwopointline(&f->pointstore(), 1, x, 0, x + 10, 0);
            line->appendpoint(x + 10, 10);
            line->appendpoint(x, 0);
            f->addline(line, 1);
            auto *c = new tcadcontour();
            // The name is built from the same key as the table row, which is what ties the drawn
            // contour to its property.
            c->name = makenomketext(nomkeregion(key), nomkeproperty(key), 0);
            c->appendlink(line, true);
            // The link is made in both directions: the contour got its line above, and here the
            // line learns of its contour.
            line->addcontour(c);
            f->addcontour(cadfiles::lkke, c);
            // Kept in the order of the keys, so index 0, 1 and 2 mean p1, p2 and p3 in the tests.
            // These are plain pointers and don't own the contours.
            contours.push_back(c);
            x += 20;
        }
        // The pointer is taken before the move, after which f is empty.
        cadfiles::tafilec *filed = f.get();
        map->cadastres().insert(std::move(f));
        return filed;
    }

    // Runs the step on the search window that the map window's command opens.
    // The watch lives here: the step runs event loops of its own (the wait
    // box), which must not free the watch under it.
    // False when no search window opened.
    bool withsearch(const std::function<void(TfSearchALL &)> &step)
    {
        bool seen = false;
        QTimer watch;
        watch.setInterval(10);
        // The command blocks in the window's own event loop, so the test can act only from a timer
        // that fires inside that loop. Until the active modal widget is the search window, the
        // timer just tries again after 10 ms.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *form = dynamic_cast<TfSearchALL *>(QApplication::activeModalWidget());
            if (!form)
                return;
            // Stopped before the step, since event loops inside the step would otherwise fire the
            // timer again and start the step a second time.
            watch.stop();
            seen = true;
            // A failed ASSERT inside the step returns only from the step's lambda, so reject()
            // below still runs and the blocked command comes back.
            step(*form);
            form->reject();
        });
        watch.start();
        window->dosearchallcad();
        // Needed when no window opened: the timer is then still running.
        watch.stop();
        return seen;
    }

    // The keys found, as text: a failure shows them whole.
    static std::string keys(const TfSearchALL &form)
    {
        std::vector<int64_t> out;
        for (const tfoundproperty &p : form.results())
            out.push_back(p.nomke);
        return text(out);
    }
    static std::string text(const std::vector<int64_t> &keys)
    {
        // Each key is followed by a space, so p1 and p3 give "12340000 13010000 " and no keys give
        // an empty text. The expected keys go through the same function, so the last space does no
        // harm.
        std::string out;
        for (int64_t k : keys)
            out += std::to_string(k) + " ";
        return out;
    }

    fs::path dir;
    // Declared before the scope that holds its address, so that it is destroyed after it.
    tscriptedasker asker;
    taskerscope scope{&asker};
    // Made with the fixture, before SetUp runs. While it lives the cadastral register command is
    // available.
    std::unique_ptr<tcadregisterforms> forms = std::make_unique<tcadregisterforms>();
    std::unique_ptr<TMDIChild> window;
    tafile *map = nullptr;
    std::vector<tcontour *> contours;
};

// The command is offered as soon as the forms exist, even with no cadastral file in the map.
// Running it then gives one message and no window, and leaves the data module without a district.
// TearDown resets the forms a second time, which does nothing on an empty pointer.
TEST_F(SearchAllTest, WithoutCadastralFilesTheSearchDoesNotOpen)
{
    EXPECT_TRUE(targetavailable(ttarget::cadregister));
    EXPECT_FALSE(withsearch([](TfSearchALL &) {}));
    // Stops the test here if nothing was asked, as the next line reads the first question.
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, "Нямате заредени данни от кадастъра"_w);
    EXPECT_TRUE(forms->data().code().empty());
    // Unregistered, the command is no longer available.
    forms.reset();
    EXPECT_FALSE(targetavailable(ttarget::cadregister));
}

// All cases run in one window, one after the other, so a criterion left over from an earlier
// search would show as a wrong result in the next.
TEST_F(SearchAllTest, CriteriaAloneAndTogetherFindTheirProperties)
{
    addcadastre();
    // An empty count means that the label's text isn't compared. Codes match from their left: "2"
    // in the land use finds 2000 and 2010. Ownership "1" finds " 1" but not "21". In the number
    // edit a percent sign stands for itself and finds only "%1", and a range includes its ends, so
    // from 12.3500 gives p2 and p3. Category III is KAT 3.
    const struct {
        const char *what;
        std::vector<std::pair<const char *, QString>> typed;
        int datatype;
        std::vector<int64_t> keys;
        QString count;
    } cases[] = {
        {"nothing", {}, 0, {p1, p2, p3}, QStringLiteral("Намерени са 3 записа")},
        {"land use", {{"ntpedit", QStringLiteral("2")}}, 0, {p1, p2}, QStringLiteral("Намерени са 2 записа")},
        {"territory", {{"vtedit", QStringLiteral("2")}}, 0, {p2}, QStringLiteral("Намерен e 1 запис")},
        {"ownership", {{"vsedit", QStringLiteral("1")}}, 0, {p1, p3}, {}},
        {"locality", {{"mesedit", QStringLiteral("6")}}, 0, {p2}, {}},
        {"street", {{"streetedit", QStringLiteral("17")}}, 0, {p1, p3}, {}},
        {"Cyrillic number", {{"numberedit", QStringLiteral("5А")}}, 0, {p1}, {}},
        {"percent in a number", {{"numberedit", QStringLiteral("%")}}, 0, {p3}, {}},
        {"quote in a number",
         {{"numberedit", QStringLiteral("' or ''='")}},
         0,
         {},
         QStringLiteral("Намерени са 0 записа")},
        {"category", {{"categoryedit", QStringLiteral("III")}}, 0, {p2}, {}},
        {"number range", {{"fromedit", QStringLiteral("12.3500")}}, 0, {p2, p3}, {}},
        {"equal range",
         {{"fromedit", QStringLiteral("12.3400")}, {"toedit", QStringLiteral("12.3400")}},
         0,
         {p1},
         {}},
        {"project data", {}, 1, {p2}, {}},
        {"three together",
         {{"ntpedit", QStringLiteral("3")},
          {"vsedit", QStringLiteral("1")},
          {"streetedit", QStringLiteral("17")}},
         3,
         {p3},
         {}},
    };
    EXPECT_TRUE(withsearch([&](TfSearchALL &form) {
        // The data module points at the district of the map's file once the window is open.
        EXPECT_EQ(forms->data().code(), "12345");
        EXPECT_EQ(form.zemlcombo->count(), 1);
        EXPECT_TRUE(form.zemlcombo->currentText().startsWith(QStringLiteral("12345 ")));
        // The count stays hidden until the first search has run.
        EXPECT_FALSE(form.countlabel->isVisible());
        for (const auto &c : cases) {
            // Clears the name edits too, as findChildren() returns each line edit of the window.
            // The data type list isn't an edit and is set for each case below.
            for (QLineEdit *e : form.findChildren<QLineEdit *>())
                e->clear();
            // The name text hides the fixture's text() inside this loop only; the comparison after
            // it calls the function again.
            for (const auto &[name, text] : c.typed)
                form.findChild<QLineEdit *>(name)->setText(text);
            // Index 0 puts no limit on the data type. Index 1 finds the row with DATATYPE 1, and
            // index 3 goes with DATATYPE 5.
            form.datatypelist->setCurrentIndex(c.datatype);
            form.search();
            EXPECT_EQ(keys(form), text(c.keys)) << c.what;
            EXPECT_EQ(form.grid->rowCount(), int(c.keys.size())) << c.what;
            if (!c.count.isEmpty()) {
                EXPECT_EQ(form.countlabel->text(), c.count) << c.what;
            }
            EXPECT_TRUE(form.countlabel->isVisible());
            // Marking is offered only when there is something to mark; the quote case finds
            // nothing and must turn it off again.
            EXPECT_EQ(form.markaction->isEnabled(), !c.keys.empty()) << c.what;
        }
        // The grid's texts of the last result.
        EXPECT_EQ(form.grid->item(0, 0)->text(), QStringLiteral("13.100"));
        // The last case found p3 alone. Its number "%1" must reach the address unchanged, though a
        // chain of QString::arg() calls would take it for a place to fill.
        EXPECT_EQ(form.grid->item(0, 2)->text(), QStringLiteral("ул.\"Липа\" № %1"));
        EXPECT_EQ(form.grid->item(0, 3)->text(), QStringLiteral("Гора"));
        EXPECT_EQ(form.grid->item(0, 5)->text(), QStringLiteral("Земеделска"));
        EXPECT_EQ(form.grid->item(0, 8)->text(), QStringLiteral("Държавна"));
        EXPECT_EQ(form.grid->item(0, 10)->text(), QStringLiteral("Исторически"));
    }));
    // The streamed text is evaluated only when the check fails, so the first question isn't read
    // from an empty list.
    EXPECT_TRUE(asker.asked().empty()) << asker.asked()[0].text;
}

// Marking works on the whole result and not just on the current row: with row 1 current, the
// contours of both p1 and p3 are selected, and p2, which wasn't found, stays as it was.
TEST_F(SearchAllTest, ResultsAreMarkedAndUnmarkedOnTheCadastralFile)
{
    addcadastre();
    EXPECT_TRUE(withsearch([&](TfSearchALL &form) {
        form.vtedit->setText(QStringLiteral("1"));
        form.search();
        ASSERT_EQ(keys(form), text({p1, p3}));
        form.grid->setCurrentCell(1, 0);
        form.markaction->trigger();
        EXPECT_EQ(contours[0]->selected, 1);
        EXPECT_EQ(contours[1]->selected, 0);
        EXPECT_EQ(contours[2]->selected, 1);
        // The grid stays on its row.
        EXPECT_EQ(form.grid->currentRow(), 1);
        // Saves a picture of the window only when the variable is set and not empty; an ordinary
        // run skips this.
        if (const char *shot = std::getenv("KV_SEARCH_SCREENSHOT"); shot && *shot) {
            form.show();
            form.raise();
            QApplication::processEvents();
            form.grab().save(QString::fromLocal8Bit(shot), "PNG");
        }
        // Also checks the contour that was never marked: unmarking must leave all three at 0.
        form.unmarkaction->trigger();
        for (tcontour *c : contours)
            EXPECT_EQ(c->selected, 0);
    }));
}

TEST_F(SearchAllTest, CodeEditsTakeDigitsAndShowTheirNames)
{
    addcadastre();
    EXPECT_TRUE(withsearch([&](TfSearchALL &form) {
        form.ntpedit->setFocus();
        // Real key presses are sent, because setText() would go past the edit's handling of keys.
        // The "2" is taken, and the "a" is refused with one message.
        QTest::keyClicks(form.ntpedit, QStringLiteral("2a"));
        EXPECT_EQ(form.ntpedit->text(), QStringLiteral("2"));
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, "Полето не може да садържа стойности букви или символи!"_w);
        // Leaving the edit: the name of the full code, the edit as typed.
        QTest::keyClick(form.ntpedit, Qt::Key_Return);
        // The typed "2" is completed to 2000 for the lookup of the name, while the edit itself
        // keeps the short code, so that the search can still match by its beginning.
        EXPECT_EQ(form.ntpname->text(), QStringLiteral("2000  Нива"));
        EXPECT_EQ(form.ntpedit->text(), QStringLiteral("2"));
        // The form is asked for its focus widget, and not the application, since the answer then
        // doesn't depend on the window being active.
        EXPECT_EQ(form.focusWidget(), form.ntpnewedit);

        form.vsedit->setText(QStringLiteral("21"));
        // setText() doesn't send editingFinished, so the signal is sent by hand.
        emit form.vsedit->editingFinished();
        EXPECT_EQ(form.vslist->currentText(), QStringLiteral("21  |  Общинска"));
        form.vslist->setCurrentIndex(0);
        // Changing the index from code doesn't send activated, which Qt keeps for a choice by the
        // user. Picking the first row writes its code back padded to two places.
        emit form.vslist->activated(0);
        EXPECT_EQ(form.vsedit->text(), QStringLiteral(" 1"));

        form.streetedit->setText(QStringLiteral("17"));
        emit form.streetedit->editingFinished();
        // The code is padded to the five places of NOMUL, so "17" becomes "   17" and matches the
        // street's row.
        EXPECT_EQ(form.streetedit->text(), QStringLiteral("   17"));
        EXPECT_EQ(form.streetname->text(), QStringLiteral("ул.\"Липа\""));
        // A code without a row leaves the name empty and still takes part.
        form.vtedit->setText(QStringLiteral("7"));
        emit form.vtedit->editingFinished();
        EXPECT_EQ(form.vtname->text(), QString());
        form.search();
        EXPECT_TRUE(form.results().empty());
    }));
}

} // namespace

TEST_F(SearchAllTest, PickerButtonsPutTheChosenCodeAndNameIntoTheirEdits)
{
    addcadastre();
    // Acts on the picker once it is up.
    const auto onpicker = [](std::function<void(TfSearchCad &)> step) {
        // The watch must outlive this helper, which returns before the picker opens, so it is made
        // with new and deletes itself once it has found the picker. The step is copied into the
        // timer's lambda for the same reason.
        auto *watch = new QTimer;
        watch->setInterval(5);
        QObject::connect(watch, &QTimer::timeout, [watch, step] {
            if (auto *p = dynamic_cast<TfSearchCad *>(QApplication::activeModalWidget())) {
                // Stopped first, so that an event loop run by the step can't start the step again.
                watch->stop();
                watch->deleteLater();
                step(*p);
            }
        });
        watch->start();
    };
    // The open row follows a typed land use code, 3000 opening on row 1, while the territory code
    // 2 opens on row 0. A row of -1 cancels the picker, and both edits must then keep what they
    // had.
    const struct {
        const char *button, *edit, *shown;
        QString typed; // in the edit before
        int openrow;   // the picker's row at opening
        int row;       // picked; -1 cancels
        QString code, name;
    } cases[] = {
        {"ntpeditpicker", "ntpedit", "ntpname", QString(), 0, 1, QStringLiteral("3000"),
         QStringLiteral("Гора")},
        {"ntpeditpicker", "ntpedit", "ntpname", QStringLiteral("3000"), 1, 0, QStringLiteral("2000"),
         QStringLiteral("Нива")},
        {"vteditpicker", "vtedit", "vtname", QString(), 0, 1, QStringLiteral("2"), QStringLiteral("Горска")},
        // The same code again leaves the edits as they are.
        {"vteditpicker", "vtedit", "vtname", QStringLiteral("2"), 0, 1, QStringLiteral("2"),
         QStringLiteral("kept")},
        {"streeteditpicker", "streetedit", "streetname", QString(), 0, 0, QStringLiteral("   17"),
         QStringLiteral("Липа")},
        {"streeteditpicker", "streetedit", "streetname", QStringLiteral("9"), 0, -1, QStringLiteral("9"),
         QStringLiteral("kept")},
    };
    EXPECT_TRUE(withsearch([&](TfSearchALL &form) {
        for (const auto &c : cases) {
            auto *edit = form.findChild<QLineEdit *>(c.edit);
            auto *shown = form.findChild<QLineEdit *>(c.shown);
            auto *button = form.findChild<QPushButton *>(c.button);
            ASSERT_NE(button, nullptr) << c.button;
            EXPECT_TRUE(button->isEnabled());
            edit->setText(c.typed);
            // A marker for the name edit: if it still reads "kept" afterwards, nothing was written
            // there.
            shown->setText(QStringLiteral("kept"));
            // Stays -1 if the picker never comes up, which no case expects, so the comparison
            // below fails.
            int openrow = -1;
            onpicker([&](TfSearchCad &p) {
                // Read before the step moves the current row.
                openrow = p.InfoGrid->currentRow();
                if (c.row < 0) {
                    p.reject();
                    return;
                }
                p.InfoGrid->setCurrentCell(c.row, 0);
                p.Button6Click();
            });
            // The picker runs inside this click, so the step had to be set up before it. The click
            // returns when the picker has closed, which keeps the captured locals alive for as
            // long as the step needs them.
            button->click();
            EXPECT_EQ(openrow, c.openrow) << c.button << " " << c.typed.toStdString();
            EXPECT_EQ(edit->text(), c.code) << c.button;
            EXPECT_EQ(shown->text(), c.name) << c.button;
        }
    }));
}

TEST_F(SearchAllTest, EditOpensThePropertyCardOfTheCurrentResult)
{
    addcadastre();
    std::vector<std::string> opened;
    // Puts a recorder in place of the card, so the test sees which identifier is asked for and no
    // card window has to open.
    cadcards::propertycard() = [&opened](QWidget *, const std::string &identifier, cadfiles::tafilec *) {
        opened.push_back(identifier);
    };
    EXPECT_TRUE(withsearch([&](TfSearchALL &form) {
        // There is no current result before the first search, so the button is off.
        EXPECT_FALSE(form.editbutton->isEnabled());
        form.search();
        ASSERT_EQ(form.grid->rowCount(), 3);
        EXPECT_TRUE(form.editbutton->isEnabled());
        form.grid->setCurrentCell(1, 0);
        form.editbutton->click();
        // Opening a card leaves the search window up.
        EXPECT_TRUE(form.isVisible());
    }));
    // The recorder holds a reference to a local of this test, so it is taken out before that local
    // ends.
    cadcards::propertycard() = nullptr;
    // Exactly one card, for row 1, named by its key as plain text: "12350000".
    EXPECT_EQ(opened, std::vector<std::string>{std::to_string(p2)});
}
