// The compartment page of the query builder: the search by its five ranges
// over a small project, the current-file filter, the marks on the map and the
// delete of a compartment with everything under it, all or nothing; then the
// page itself in a plain dialog, driven as the user does.
#include "forest/ui/otdelsearch.h"
#include "forest/ui/searchotdel.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/projects.h"
#include "shell/cardsvc.h"
#include "shell/ui/childtools.h"
#include "tests/forest_ui/nomproject.h"
#include "tests/forest_ui/searchproject.h"
#include "tests/project/projectfixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using searchtest::w;
namespace fs = std::filesystem;

// Criteria with the given ones switched in.
totdelcriteria
crit(std::initializer_list<std::pair<trangecriterion totdelcriteria::*, trangecriterion>> given)
{
    totdelcriteria c;
    for (const auto &[field, value] : given)
        c.*field = value;
    return c;
}

// Compartments 1, 2, 12 and "1а", each with two sub-compartments, their
// species and composition rows.
class OtdelSearch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        p.otdel("    1", 1, 1, 1, 3, "2.5");
        p.otdel("    2", 2, 2, 2, 3, "1.2");
        p.otdel("   12", 1, 3, 1, 4, "7");
        p.otdel(w("   1а"), 3, 1, 2, 5, "2.4");
        for (const std::string &otdel :
             {std::string("    1"), std::string("    2"), std::string("   12"), w("   1а")})
            for (const char *pod : {"а", "б"}) {
                p.pod(otdel, w(pod), "1.5", 1, 1, 10, 10, 20);
                p.dv(otdel, w(pod), 12, 2, 6, 2, "18.5", 60, 24);
                p.add("co", {{"OTDEL", otdel}, {"POD", w(pod)}, {"DV", "12"}});
            }
    }
    std::vector<std::string> found(const totdelsearch &s) const
    {
        std::vector<std::string> out;
        for (const totdelrow &r : s.rows())
            out.push_back(trimspaces(r.otdel));
        return out;
    }

    searchtest::tsearchproject p;
};

TEST_F(OtdelSearch, RangesAreInclusiveAndABlankBoundIsOpen)
{
    struct tcase {
        const char *name;
        totdelcriteria criteria;
        std::vector<std::string> otdels;
    } cases[] = {
        {"no criterion lists every compartment", crit({}), {"1", "2", "12", w("1а")}},
        {"area from 2,5 to blank", crit({{&totdelcriteria::xa, {true, "2,5", ""}}}), {"1", "12"}},
        {"area from blank to 2.4", crit({{&totdelcriteria::xa, {true, "", "2.4"}}}), {"2", w("1а")}},
        {"sheet from 3 to 3", crit({{&totdelcriteria::sl, {true, "3", " 3 "}}}), {"1", "2"}},
        {"territory and fire danger",
         crit({{&totdelcriteria::vt, {true, "1", "1"}}, {&totdelcriteria::po, {true, "2", ""}}}),
         {"12"}},
        {"a box off keeps its bounds out",
         crit({{&totdelcriteria::tu, {false, "9", "9"}}}),
         {"1", "2", "12", w("1а")}},
        {"units 2 to 2", crit({{&totdelcriteria::tu, {true, "2", "2"}}}), {"2", w("1а")}},
        {"bounds the wrong way round find nothing", crit({{&totdelcriteria::vt, {true, "3", "1"}}}), {}},
    };
    totdelsearch s(p.place(), p.nomfolder());
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        s.search(c.criteria);
        EXPECT_EQ(found(s), c.otdels);
    }
    // The names beside the codes: NVT, NPO and the project's units.
    s.search(crit({{&totdelcriteria::xa, {true, "7", "7"}}}));
    ASSERT_EQ(s.rows().size(), 1u);
    EXPECT_EQ(s.rows()[0].vtname, w("Горска"));
    EXPECT_EQ(s.rows()[0].poname, w("Висока"));
    EXPECT_EQ(s.rows()[0].tuname, w("Първа ГСУ"));
}

// What is typed never becomes part of the statement: a bound that is no
// number is refused and the tables stay as they were.
TEST_F(OtdelSearch, TypedTextIsABoundNumberOrRefused)
{
    const std::string before = p.bytes("o");
    totdelsearch s(p.place(), p.nomfolder());
    for (const char *typed : {"1; DELETE FROM \"ABo.dbf\"", "1' OR '1'='1", "1)", "а", "2,5,1", "--"}) {
        SCOPED_TRACE(typed);
        EXPECT_THROW(s.search(crit({{&totdelcriteria::vt, {true, w(typed), ""}}})), tsearchvalueerror);
        EXPECT_THROW(s.search(crit({{&totdelcriteria::xa, {true, "", w(typed)}}})), tsearchvalueerror);
        EXPECT_FALSE(s.searched());
    }
    EXPECT_EQ(p.bytes("o"), before);
    // Numbers go as parameters too: none is written into the statement.
    const tsqlwhere where = totdelsearch::conditions(
        crit({{&totdelcriteria::sl, {true, "4321", ""}}, {&totdelcriteria::xa, {true, "", "98,7"}}}));
    EXPECT_EQ(where.values(), (std::vector<tsqlwhere::tvalue>{4321.0, 98.7}));
    const std::string statement = s.statement(where);
    EXPECT_EQ(statement.find("4321"), std::string::npos);
    EXPECT_EQ(statement.find("98"), std::string::npos);
    EXPECT_NE(statement.find("\"ABo.dbf\""), std::string::npos);
}

TEST_F(OtdelSearch, DeletesTheCompartmentWithEverythingUnderIt)
{
    struct tcase {
        const char *name;
        std::string otdel;
        bool frommap;
        std::vector<std::string> otdels; // left in the compartments table
    } cases[] = {
        {"quotes match no compartment", "   12' OR '1'='1", false, {"1", "2", "12", w("1а")}},
        {"a statement in the number is a number",
         "   12; DELETE FROM \"ABpo.dbf\"",
         false,
         {"1", "2", "12", w("1а")}},
        {"compartment 12 without the map", "   12", false, {"1", "2", w("1а")}},
        {"a Cyrillic number with the map", w("   1а"), true, {"1", "2"}},
    };
    tafile map;
    map.addotdel("12");
    map.addotdel(wintomik(w("1а")));
    map.saved = 1;
    totdelsearch s(p.place(), p.nomfolder());
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(s.deleteorecord(c.otdel, c.frommap ? &map : nullptr));
        EXPECT_EQ(p.column("o", "OTDEL"), c.otdels);
        // No row is left without its compartment.
        for (const char *suffix : {"po", "co", "dv"}) {
            std::vector<std::string> under;
            for (const std::string &o : c.otdels)
                under.insert(under.end(), 2, o);
            EXPECT_EQ(p.column(suffix, "OTDEL"), under) << suffix;
        }
    }
    // The map lost only the compartment deleted with it.
    totdel *entry = nullptr;
    EXPECT_TRUE(map.findotdel("12", entry));
    EXPECT_FALSE(map.findotdel(wintomik(w("1а")), entry));
    EXPECT_EQ(map.saved, 0);
    EXPECT_FALSE(s.deleteorecord("   ", &map));
    EXPECT_EQ(p.column("o", "OTDEL").size(), 2u);
}

// The compartment's own row goes last: when it cannot be written, the
// species, composition and sub-compartment rows deleted before it come back,
// and the map keeps the compartment.
TEST_F(OtdelSearch, AFailedDeleteLeavesEveryTableAsItWas)
{
    std::vector<std::string> before;
    for (const char *suffix : {"o", "po", "co", "dv"})
        before.push_back(p.bytes(suffix));
    tafile map;
    map.addotdel("12");
    projecttest::tunwritable locked(p.file("o"));
    if (!locked.made())
        GTEST_SKIP() << "the file system cannot refuse a write here";
    totdelsearch s(p.place(), p.nomfolder());
    EXPECT_ANY_THROW(s.deleteorecord("   12", &map));
    std::vector<std::string> after;
    for (const char *suffix : {"o", "po", "co", "dv"})
        after.push_back(p.bytes(suffix));
    EXPECT_EQ(after, before);
    totdel *entry = nullptr;
    EXPECT_TRUE(map.findotdel("12", entry));
    // Nothing of the attempt is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(p.folder()), fs::directory_iterator()), 5);
}

TEST_F(OtdelSearch, MarksTheResultCompartmentsTheMapHas)
{
    tafile map;
    totdel *one = map.addotdel("1");
    totdel *twelve = map.addotdel("12");
    totdelsearch s(p.place(), p.nomfolder());
    s.search(crit({{&totdelcriteria::sl, {true, "3", ""}}}));
    ASSERT_EQ(s.rows().size(), 4u);
    // Only the map file's compartments go through the current-file filter.
    std::vector<std::string> shown;
    for (int i : s.shown(&map))
        shown.push_back(trimspaces(s.rows()[size_t(i)].otdel));
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "12"}));
    EXPECT_EQ(s.shown(nullptr).size(), 4u);
    EXPECT_EQ(s.setselectedo(map, true), 2);
    EXPECT_EQ(one->selected, 1);
    EXPECT_EQ(twelve->selected, 1);
    EXPECT_EQ(s.setselectedo(map, false), 2);
    EXPECT_EQ(one->selected, 0);
}

// ---- the page in a plain dialog

class twindowstub : public QWidget, public tmapwindow
{
  public:
    trealcanvas *canvas() override { return nullptr; }
    tcolor backgroundcolor() const override { return 0; }
    void redraw() override {}
    void zoomrect(const tfloatrect &) override {}
    void showbynumber(const std::string &, const std::string &, bool) override {}
    void showcurcontour(bool) override {}
};

class tcardsseen : public tcardservice
{
  public:
    void podotdelcard(tmapwindow &, tafile &, const std::string &, const std::string &,
                      const std::string &) override
    {
    }
    void otdelcard(tmapwindow &, tafile &, const std::string &otdel) override { otdels.push_back(otdel); }
    void lconturcard(tafile &, int32_t, int32_t, int32_t, int32_t) override {}
    void lovishtecard(tafile &, int32_t, int32_t, int32_t) override {}
    void lrajoncard(tafile &, int32_t, int32_t) override {}
    std::vector<std::string> otdels;
};

class OtdelSearchPage : public OtdelSearch
{
  protected:
    void SetUp() override
    {
        OtdelSearch::SetUp();
        map.addotdel("1");
        map.addotdel("12");
        map.project.status = psWorking;
        installcardservice(&cards);
        dialog.resize(760, 520);
        auto *layout = new QVBoxLayout(&dialog);
        page = new totdelsearchpage(owner, map, p.place(), p.nomfolder(), &dialog);
        layout->addWidget(page);
        dialog.show();
        QApplication::processEvents();
    }
    void TearDown() override { installcardservice(nullptr); }
    template <class T> T *child(const char *name) const
    {
        T *c = page->findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void type(const char *box, const char *field, const char *text) const
    {
        child<QCheckBox>(box)->setChecked(true);
        child<QLineEdit>(field)->setText(QString::fromUtf8(text));
    }
    void click(const char *button) const { child<QPushButton>(button)->click(); }
    std::vector<std::string> listed() const
    {
        QAbstractItemModel *m = child<QTableView>("DBGrid2")->model();
        std::vector<std::string> out;
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(towin(m->index(r, 0).data().toString().trimmed()));
        return out;
    }
    QString label() const
    {
        QLabel *l = child<QLabel>("lCount");
        return l->isVisible() ? l->text() : QString();
    }
    QAction *menuitem(const char *caption) const
    {
        for (QAction *a : page->findChild<QMenu *>()->actions())
            if (a->text() == QString::fromUtf8(caption))
                return a;
        ADD_FAILURE() << caption;
        return nullptr;
    }

    tafile map;
    twindowstub owner;
    tcardsseen cards;
    QDialog dialog;
    totdelsearchpage *page = nullptr;
};

TEST_F(OtdelSearchPage, SearchesFiltersAndMarksAsTheUserAsks)
{
    tscriptedasker asker;
    taskerscope scope(&asker);
    EXPECT_EQ(label(), QString());
    type("cbXA", "eXA1", "2,5");
    click("Button12");
    EXPECT_EQ(listed(), (std::vector<std::string>{"1", "12"}));
    EXPECT_EQ(label(), QString::fromUtf8("Намерени са 2 записа"));
    type("cbXA", "eXA1", "");
    click("Button12");
    nomtest::keepshot(dialog, "otdelsearch");
    EXPECT_EQ(listed().size(), 4u);
    // The current-file filter follows the box at once.
    child<QCheckBox>("cbCurrentFile")->setChecked(true);
    EXPECT_EQ(listed(), (std::vector<std::string>{"1", "12"}));
    EXPECT_EQ(label(), QString::fromUtf8("Намерени са 2 записа"));
    child<QCheckBox>("cbCurrentFile")->setChecked(false);
    // Marks, with the count of what the map has.
    menuitem("Маркирай резултатите в графиката")->trigger();
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, w("Бяха обработени 2 записа."));
    totdel *entry = nullptr;
    ASSERT_TRUE(map.findotdel("12", entry));
    EXPECT_EQ(entry->selected, 1);
    // "Редакция" opens the card of the current result.
    child<QTableView>("DBGrid2")->selectRow(2);
    click("bEdit");
    EXPECT_EQ(cards.otdels, std::vector<std::string>{"   12"});
    // A territory code typed shows its name in the list beside it.
    QLineEdit *vt = child<QLineEdit>("eVT1");
    vt->setText("2");
    emit vt->editingFinished();
    EXPECT_EQ(child<QComboBox>("lVT1")->currentText(), QString::fromUtf8("Земеделска"));
}

TEST_F(OtdelSearchPage, DeletesAllResultsOnlyInAWorkingProject)
{
    type("cbSL", "eSL1", "3");
    type("cbSL", "eSL2", "3");
    click("Button12");
    ASSERT_EQ(listed(), (std::vector<std::string>{"1", "2"}));
    const std::string before = p.bytes("o");
    {
        // A project not in work refuses before asking anything.
        map.project.status = psTested;
        tscriptedasker asker({mrYes, mrYes});
        taskerscope scope(&asker);
        click("bDeleteAll");
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_NE(asker.asked()[0].text.find(w("не е в работа")), std::string::npos);
        EXPECT_EQ(p.bytes("o"), before);
        EXPECT_FALSE(page->deleteorecord("    1", false));
        EXPECT_EQ(p.bytes("o"), before);
    }
    map.project.status = psWorking;
    tscriptedasker asker({mrYes, mrNo});
    taskerscope scope(&asker);
    click("bDeleteAll");
    ASSERT_EQ(asker.asked().size(), 3u);
    EXPECT_EQ(asker.asked()[2].text, w("Бяха изтрити 2 записа."));
    // The same search again finds nothing; the map keeps its compartments.
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(p.column("o", "OTDEL"), (std::vector<std::string>{"12", w("1а")}));
    totdel *entry = nullptr;
    EXPECT_TRUE(map.findotdel("1", entry));
}

} // namespace
