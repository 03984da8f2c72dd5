// The species search as the map window opens it from its tool button, over a
// project imported from a generated exchange file: the species older than
// an age are found, marked and the search closed; the map then has exactly
// the contours of the found sub-compartments selected, as the tables say.
#include "forest/ui/choosers.h"
#include "forest/ui/projectsql.h"
#include "forest/ui/searchdv.h"
#include "foundation/codepage.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/otdels.h"
#include "shell/ui/childtools.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using tpair = std::pair<std::string, std::string>; // compartment and sub-compartment, MIK

// Imports a generated project through the menu, opens the species search by a click on its tool
// button and compares the contours it marks with an answer worked out apart from it. olderthan()
// walks the project's two tables directly, and selectedcontours() reads the marks off the map;
// both give sets of names in the map's encoding, so they compare as they are. The search form must
// be registered with the form service before the button is clicked.
class SpeciesSearchFromTheMap : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        forms_.set(tforestform::searchdv, searchdvform());
        installformservice(&forms_);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the service lets go of forms_ before the main
        // window's fixture is taken down.
        installformservice(nullptr);
        tmainroad::TearDown();
    }

    // The storey-2 species rows of the project's tables older than the age,
    // by their sub-compartments, read without SQL.
    static std::set<tpair> olderthan(const tafile &map, int64_t age)
    {
        const tprojectplace place = projectplace(map);
        // The sub-compartments that exist; a species row whose pair is not among them is passed
        // over below.
        std::set<tpair> subs;
        db::Table po(nativepath(place.folder + place.code + "po.dbf"), db::Table::Mode::readonly);
        for (po.first(); !po.eof() && !po.empty(); po.next())
            subs.insert({trimspaces(po.asstring("OTDEL")), trimspaces(po.asstring("POD"))});
        std::set<tpair> found;
        db::Table dv(nativepath(place.folder + place.code + "dv.dbf"), db::Table::Mode::readonly);
        for (dv.first(); !dv.eof() && !dv.empty(); dv.next()) {
            const tpair sub{trimspaces(dv.asstring("OTDEL")), trimspaces(dv.asstring("POD"))};
            // Strictly older, so with an age of 50 a row of 50 is out and one of 51 is in. A star
            // in either number marks a cut-out, which the search leaves out too.
            if (dv.asinteger("ET") == 2 && dv.asinteger("W") > age && subs.count(sub) &&
                (sub.first + sub.second).find('*') == std::string::npos)
                found.insert({wintomik(sub.first), wintomik(sub.second)});
        }
        return found;
    }
    // A sub-compartment drawn as several contours gives one pair, as several species rows do in
    // olderthan().
    static std::set<tpair> selectedcontours(tafile &map)
    {
        std::set<tpair> selected;
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
                if (c->selected)
                    selected.insert({map.otdels().at(i)->name, c->name});
        return selected;
    }

    // Held by address in the form service between SetUp and TearDown.
    tforestforms forms_;
};

TEST_F(SpeciesSearchFromTheMap, MarksTheContoursOfTheSpeciesFoundOlderThanAnAge)
{
    tzemgenoptions options;
    options.compartments = 3;
    options.subcompartments = 6;
    TMDIChild *window = importfrommenu(writezem(generatezem(options), "les.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    tafile &map = *window->curmapfile();
    constexpr int64_t age = 50;
    const std::set<tpair> expected = olderthan(map, age);
    // With nothing expected, a search that marked nothing would pass.
    ASSERT_FALSE(expected.empty());
    // Some sub-compartments are younger: marking is not selecting all.
    int32_t contours = 0;
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        contours += map.otdels().at(i)->count;
    ASSERT_GT(size_t(contours), expected.size());
    ASSERT_TRUE(selectedcontours(map).empty());

    QAction *search = form->action("doSearch");
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->isEnabled());
    QWidget *button = form->toolbars()->bar(tbar::general)->widgetForAction(search);
    ASSERT_NE(button, nullptr);
    bool shown = false;
    size_t rows = 0;
    // Prepared before the click, because the click does not return until the modal form is closed.
    kvtest::onmodal<TfSearchDV>(
        [&](TfSearchDV &f) {
            EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Търсене на подотдели"));
            f.findChild<QCheckBox *>("CheckBox3")->setChecked(true);
            // The form's lower bound includes its own value, while olderthan() does not: "older
            // than 50" is typed as 51.
            f.findChild<QLineEdit *>("Edit6")->setText(QString::number(age + 1));
            f.findChild<QPushButton *>("Button3")->click();
            rows = f.search().rows().size();
            // The menu entry is found by its caption and triggered without opening the menu.
            for (QAction *a : f.findChild<QMenu *>("PopupMenu1")->actions())
                if (a->text() == QString::fromUtf8("Маркирай резултатите в графиката"))
                    a->trigger();
            f.findChild<QPushButton *>("Button4")->click();
        },
        &shown);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shown);
    // Rows are counted by species: a sub-compartment with two species over the age gives two rows
    // but one expected pair.
    EXPECT_GE(rows, expected.size());
    EXPECT_EQ(selectedcontours(map), expected);
}

} // namespace
