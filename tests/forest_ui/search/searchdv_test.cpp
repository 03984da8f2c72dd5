// The search by tree species: the storey-2 species rows of numbered
// sub-compartments that exist, narrowed by the species, the ranges and the
// cuttings, every typed value a bound number; the marks of the found
// sub-compartments' contours; then the window driven as the user does.
#include "forest/ui/dvsearch.h"
#include "forest/ui/searchdv.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/cardsvc.h"
#include "shell/ui/childtools.h"
#include "tests/forest_ui/nomproject.h"
#include "tests/forest_ui/searchproject.h"
#include "tests/support/onmodal.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using searchtest::w;

// Fills a small project with sub-compartments and species rows, then checks what tdvsearch finds,
// refuses and marks on a map, and how the TfSearchDV window drives the same search. SetUp writes
// both tables before a test builds its search from place() and nomfolder(), and found() turns the
// result rows into short strings to compare. The window tests derive from this fixture and so see
// the same rows; they add an owner stub and a card service that records which card the form
// opened.
class SpeciesSearch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The last three numbers are the cutting in per cent, the first cutting and the second.
        // With 30, 20, 20 the sub-compartment 1/б matches a per cent range of 30 to 40 and a
        // second cutting of 20, but not a first cutting of 30.
        p.pod("    1", w("а"), "1.50", 1, 1, 10, 10, 20);
        p.pod("    1", w("б"), "2.25", 2, 3, 30, 20, 20);
        p.pod("    2", w("а"), "0.75", 2, 1, 40, 30, 10);
        p.pod("    2", w("*б"), "1.00", 2, 1, 10, 10, 20);
        // After the species code come storey, participation, bonitet, height, age and diameter.
        // The values sit on or just past the bounds of the cases: heights 10.5 and 20 are inside a
        // range of 10,5 to 20, while 10.4 is out.
        p.dv("    1", w("а"), 12, 2, 6, 2, "18.5", 60, 24);
        p.dv("    1", w("а"), 31, 2, 4, 3, "10.5", 40, 16);
        p.dv("    1", w("а"), 12, 1, 8, 1, "25", 90, 36); // storey 1
        p.dv("    1", w("б"), 12, 2, 5, 1, "20", 80, 30);
        p.dv("    2", w("а"), 40, 2, 10, 4, "10.4", 100, 40);
        p.dv("    2", w("*б"), 12, 2, 10, 1, "15", 50, 20); // a cut-out
        p.dv("    3", w("а"), 12, 2, 10, 1, "15", 50, 20);  // no sub-compartment
    }
    // "otdel/pod/species" of each row found.
    static std::vector<std::string> found(const tdvsearch &s)
    {
        std::vector<std::string> out;
        // The compartment loses its padding here but the sub-compartment is taken as it stands, so
        // "    1" and "а" with a beech row give "1/а/Бук".
        for (const tdvfound &r : s.rows())
            out.push_back(trimspaces(r.otdel) + "/" + r.pod + "/" + r.texts[dcDv]);
        return out;
    }

    searchtest::tsearchproject p;
};

// Criteria with the given ones switched in.
tdvcriteria crit(std::initializer_list<std::pair<trangecriterion tdvcriteria::*, trangecriterion>> ranges,
                 std::string dv = {}, std::string sech1 = {}, std::string sech2 = {})
{
    // Starts with no range switched in; the member pointers let a case name just the ranges it
    // sets, and a field given twice keeps the last value.
    tdvcriteria c;
    for (const auto &[field, value] : ranges)
        c.*field = value;
    c.dv = std::move(dv);
    c.sech1 = std::move(sech1);
    c.sech2 = std::move(sech2);
    return c;
}

TEST_F(SpeciesSearch, FindsTheStorey2RowsTheCriteriaAllow)
{
    // Of the seven species rows an open search leaves these four: the storey-1 beech, the row of
    // *б and the one in compartment 3 must stay out of all the cases.
    const std::string beech1a = "1/" + w("а/Бук"), pine1a = "1/" + w("а/Бял бор"),
                      beech1b = "1/" + w("б/Бук"), oak2a = "2/" + w("а/Дъб");
    struct tcase {
        const char *name;
        tdvcriteria criteria;
        std::vector<std::string> rows;
    } cases[] = {
        {"no criterion", crit({}), {beech1a, pine1a, beech1b, oak2a}},
        {"species 12 with participation from 5",
         crit({{&tdvcriteria::u, {true, "5", ""}}}, " 12 "),
         {beech1a, beech1b}},
        {"height from 10,5 to 20",
         crit({{&tdvcriteria::h, {true, "10,5", "20"}}}),
         {beech1a, pine1a, beech1b}},
        {"age up to 60", crit({{&tdvcriteria::w, {true, "", "60"}}}), {beech1a, pine1a}},
        {"bonitet and diameter",
         crit({{&tdvcriteria::b, {true, "2", "4"}}, {&tdvcriteria::d, {true, "20", ""}}}),
         {beech1a, oak2a}},
        {"cutting in per cent", crit({{&tdvcriteria::sech, {true, "30", "40"}}}), {beech1b, oak2a}},
        {"second cutting alone", crit({}, "", "", "20"), {beech1a, pine1a, beech1b}},
        {"first cutting", crit({}, "", "30"), {oak2a}},
        {"a box off keeps its bounds out",
         crit({{&tdvcriteria::u, {false, "99", "99"}}}),
         {beech1a, pine1a, beech1b, oak2a}},
    };
    // One search object serves all the cases, so a search must replace the rows of the one before.
    // Both bounds count as inside: participation from 5 keeps 1/б at 5, and age up to 60 keeps the
    // beech of 1/а at 60 but drops 1/б at 80. An empty bound leaves its side open.
    tdvsearch s(p.place(), p.nomfolder());
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        s.search(c.criteria);
        EXPECT_EQ(found(s), c.rows);
    }
    // A line as the list shows it, names looked up and the height with one decimal.
    s.search(crit({}, "31"));
    ASSERT_EQ(s.rows().size(), 1u);
    // Unlike found(), the list keeps the compartment's padding. The codes are replaced by names,
    // 31 by "Бял бор", and the area 1.50 loses its closing zero.
    const std::vector<std::string> expected = {"    1",
                                               w("а"),
                                               w("Насаждение"),
                                               w("Иглолистни"),
                                               w("Бял бор"),
                                               "10",
                                               w("Отгледна"),
                                               w("Санитарна"),
                                               "4",
                                               "10.5",
                                               "3",
                                               "40",
                                               "16",
                                               "1.5"};
    EXPECT_EQ(s.rows()[0].texts, expected);
}

TEST_F(SpeciesSearch, TypedTextIsABoundNumberOrRefused)
{
    // Compared again at the end, to show that a refused value left the table as it was.
    const std::string before = p.bytes("dv");
    tdvsearch s(p.place(), p.nomfolder());
    for (const char *typed :
         {"12' OR '1'='1", "12; DELETE FROM \"ABdv.dbf\"", "бук", "1.5", "\"ABpo.dbf\""}) {
        SCOPED_TRACE(typed);
        // A text is refused whole, not read up to its first odd character: one that begins with 12
        // does not search for species 12, and 1.5 is not cut to 1. The same holds for a range
        // bound with its box on and for a cutting field.
        EXPECT_THROW(s.search(crit({}, w(typed))), tsearchvalueerror);
        EXPECT_THROW(s.search(crit({{&tdvcriteria::u, {true, "", w(typed)}}})), tsearchvalueerror);
        EXPECT_THROW(s.search(crit({}, "", "", w(typed))), tsearchvalueerror);
        EXPECT_TRUE(s.rows().empty());
    }
    EXPECT_EQ(p.bytes("dv"), before);
}

// Species 31 stands in 1/а alone, so both contours named а must be marked and б left. The match
// has to bridge two spellings: the tables hold a padded "    1" and Windows text, the map "1" and
// names put through wintomik.
TEST_F(SpeciesSearch, MarksEveryContourOfTheFoundSubcompartments)
{
    tafile map;
    totdel *one = map.addotdel("1");
    std::vector<tcontour *> contours;
    for (const char *pod : {"а", "а", "б"}) {
        tcontour *c = newpodcontour();
        c->name = wintomik(w(pod));
        map.insertcontour(one, c);
        // Kept so that the marks can be read back in the order of insertion, whatever order the
        // map links the contours in.
        contours.push_back(c);
    }
    tdvsearch s(p.place(), p.nomfolder());
    s.search(crit({}, "31"));
    s.markcontours(map, true);
    std::vector<int> selected;
    for (tcontour *c : contours)
        selected.push_back(c->selected);
    EXPECT_EQ(selected, (std::vector<int>{1, 1, 0}));
    // Takes the marks off by the rows still held from the search above; no new search is run.
    s.markcontours(map, false);
    EXPECT_EQ(contours[0]->selected, 0);
    EXPECT_EQ(contours[1]->selected, 0);
}

// ---- the window

class twindowstub : public QWidget, public tmapwindow
{
  public:
    // The stub has no canvas and its drawing calls do nothing, so the window tests look at the
    // form and the card service for their results.
    trealcanvas *canvas() override { return nullptr; }
    tcolor backgroundcolor() const override { return 0; }
    void redraw() override {}
    void zoomrect(const tfloatrect &) override {}
    void showbynumber(const std::string &, const std::string &, bool) override {}
    void showcurcontour(bool) override {}
};

// The sub-compartment card as the card service opens it: what it was asked
// for, and whether the search window was out of sight meanwhile.
class tcardsseen : public tcardservice
{
  public:
    void podotdelcard(tmapwindow &, tafile &, const std::string &otdel, const std::string &pod,
                      const std::string &) override
    {
        // Lets pending show and hide events through first, so that the visibility read next is the
        // settled one.
        QApplication::processEvents();
        // Having no active modal window counts as out of sight too.
        searchvisible = QApplication::activeModalWidget() && QApplication::activeModalWidget()->isVisible();
        opened.push_back(otdel + "/" + pod);
    }
    void otdelcard(tmapwindow &, tafile &, const std::string &) override {}
    void lconturcard(tafile &, int32_t, int32_t, int32_t, int32_t) override {}
    void lovishtecard(tafile &, int32_t, int32_t, int32_t) override {}
    void lrajoncard(tafile &, int32_t, int32_t) override {}
    std::vector<std::string> opened;
    // Starts as true, so the test that expects false also fails when no card was opened.
    bool searchvisible = true;
};

// Puts the recording card service in place of a real one for the length of a test. It is installed
// by address, so TearDown must take it out before the member is destroyed.
class SpeciesSearchWindow : public SpeciesSearch
{
  protected:
    void SetUp() override
    {
        SpeciesSearch::SetUp();
        installcardservice(&cards);
    }
    void TearDown() override { installcardservice(nullptr); }

    template <class T> static T *child(QWidget &form, const char *name)
    {
        // Both the type and the object name must match. A missing child is reported by name but
        // does not stop the helper, which then returns null to its caller.
        T *c = form.findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static int rows(QWidget &form) { return child<QTableView>(form, "DBGrid1")->model()->rowCount(); }

    // As fixture members these outlive the form, which a test builds on its own stack with
    // references to them.
    tafile map;
    twindowstub owner;
    tcardsseen cards;
};

TEST_F(SpeciesSearchWindow, BoxesFieldsAndEnterFollowTheForm)
{
    TfSearchDV form(owner, map, p.place(), p.nomfolder());
    form.show();
    // Focus belongs to the active window: without this and the event pass, focusWidget() could
    // stay null and the Enter steps would have nothing to follow.
    QApplication::setActiveWindow(&form);
    QApplication::processEvents();
    // At first only the species and cutting fields take input.
    std::vector<std::string> enabled;
    // Edit2 to Edit13 are the bounds of the six ranges, shut until their boxes are ticked.
    for (int n = 1; n <= 15; ++n)
        if (child<QLineEdit>(form, ("Edit" + std::to_string(n)).c_str())->isEnabled())
            enabled.push_back("Edit" + std::to_string(n));
    EXPECT_EQ(enabled, (std::vector<std::string>{"Edit1", "Edit14", "Edit15"}));
    // A disabled field cannot take the focus, so the ranges are opened before the walk.
    for (int n = 1; n <= 6; ++n)
        child<QCheckBox>(form, ("CheckBox" + std::to_string(n)).c_str())->setChecked(true);
    // Enter walks the criteria as the form orders them.
    struct tstep {
        // Enter in a lower bound goes to its upper one, as Edit2 to Edit3, and from there to the
        // next range's box. After the last range, Edit13, it goes on to the cutting fields and
        // then to Button3.
        const char *from, *to;
    } steps[] = {{"Edit1", "CheckBox1"},  {"Edit2", "Edit3"},     {"Edit3", "CheckBox2"},
                 {"Edit5", "CheckBox3"},  {"Edit7", "CheckBox4"}, {"Edit9", "CheckBox5"},
                 {"Edit11", "CheckBox6"}, {"Edit13", "Edit14"},   {"Edit14", "Edit15"},
                 {"Edit15", "Button3"}};
    for (const tstep &s : steps) {
        SCOPED_TRACE(s.from);
        QWidget *from = child<QWidget>(form, s.from);
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), s.to);
    }
    // A letter in a digit field is refused with the message; the field keeps the focus.
    tscriptedasker asker;
    // From here to the end of the test the form's messages go to the scripted asker, which keeps
    // them for the checks below.
    taskerscope scope(&asker);
    QLineEdit *upper = child<QLineEdit>(form, "Edit3");
    // A digit is there beforehand, so the check can tell a refused key from a field that was
    // emptied.
    upper->setText("7");
    upper->setFocus();
    QTest::keyClicks(upper, "x");
    EXPECT_EQ(upper->text(), "7");
    ASSERT_EQ(asker.asked().size(), 1u);
    // A result of 0 means the message begins with this text; more may follow it.
    EXPECT_EQ(asker.asked()[0].text.rfind(w("Това поле може да съдържа само цифри"), 0), 0u);
    EXPECT_EQ(QApplication::focusWidget(), upper);
    // A species code typed shows its name beside it.
    QLineEdit *species = child<QLineEdit>(form, "Edit1");
    species->setText("40");
    // setText does not emit editingFinished in Qt, so the end of typing is signalled by hand.
    emit species->editingFinished();
    EXPECT_EQ(child<QComboBox>(form, "ComboBox1")->currentText(), QString::fromUtf8("Дъб"));
    child<QCheckBox>(form, "CheckBox1")->setChecked(false);
    EXPECT_FALSE(upper->isEnabled());
}

// The card of a found sub-compartment opens with the search out of sight;
// the search comes back, still modal, with its criteria and results.
TEST_F(SpeciesSearchWindow, ACardOpensAndTheSearchComesBackAsItWas)
{
    TfSearchDV form(owner, map, p.place(), p.nomfolder());
    bool shown = false, stillopen = false, visibleafter = false;
    int before = 0, after = 0;
    // Has to be set up before execute(), which does not return until the form closes; the steps
    // run while the form is modal.
    kvtest::onmodal<TfSearchDV>(
        [&](TfSearchDV &f) {
            // Participation from 5 finds the beech of 1/а with 6, that of 1/б with 5 and the oak
            // of 2/а with 10; the pine with 4 falls out. Hence the three rows expected below.
            child<QCheckBox>(f, "CheckBox1")->setChecked(true);
            child<QLineEdit>(f, "Edit2")->setText("5");
            child<QPushButton>(f, "Button3")->click();
            before = rows(f);
            nomtest::keepshot(f, "searchdv");
            // Rows count from 0, so this is the second one, 1/б.
            child<QTableView>(f, "DBGrid1")->selectRow(1);
            child<QPushButton>(f, "Button2")->click();
            // Gives the form the chance to come back on the screen before its state is read.
            QApplication::processEvents();
            stillopen = QApplication::activeModalWidget() == &f;
            visibleafter = f.isVisible();
            after = rows(f);
            EXPECT_TRUE(child<QCheckBox>(f, "CheckBox1")->isChecked());
            EXPECT_EQ(child<QLineEdit>(f, "Edit2")->text(), "5");
            // Closes the form; without it execute() would go on waiting.
            child<QPushButton>(f, "Button4")->click();
        },
        &shown);
    form.execute();
    // Had the steps not run, their own checks would have been passed over in silence.
    EXPECT_TRUE(shown);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(cards.opened, std::vector<std::string>{"    1/" + w("б")});
    EXPECT_FALSE(cards.searchvisible);
    EXPECT_TRUE(stillopen);
    EXPECT_TRUE(visibleafter);
    EXPECT_EQ(after, before);
}

} // namespace
