// The compartment card as the map window opens it: the program's project
// data module pointed at the map's project, the card on the map's current
// compartment, and a field typed on the card on the file once it is closed.
#include "forest/ui/otdeli.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"
#include "project/tables/projects.h"
#include "shell/cardsvc.h"
#include "shell/ui/childtools.h"
#include "tests/shell_ui/editwindow.h"

#include "tests/support/onmodal.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using kvtest::onmodal;

// The card service as the forms register it, for the compartment card alone.
class tcompartmentcards : public tcardservice
{
  public:
    void podotdelcard(tmapwindow &, tafile &, const std::string &, const std::string &,
                      const std::string &) override
    {
    }
    void otdelcard(tmapwindow &owner, tafile &map, const std::string &otdel) override
    {
        showotdelcard(dynamic_cast<QWidget *>(&owner), map, otdel);
    }
    void lconturcard(tafile &, int32_t, int32_t, int32_t, int32_t) override {}
    void lovishtecard(tafile &, int32_t, int32_t, int32_t) override {}
    void lrajoncard(tafile &, int32_t, int32_t) override {}
};

class CompartmentCardFromTheMap : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        teditwindow::SetUp();
        installcardservice(&cards_);
    }
    void TearDown() override
    {
        installcardservice(nullptr);
        teditwindow::TearDown();
    }
    std::filesystem::path file(const char *suffix) const
    {
        return findfile(enginepath(dir_) + "/AB" + suffix + ".dbf");
    }
    std::vector<std::string> column(const char *suffix, const char *field) const
    {
        db::Table t(file(suffix), db::Table::Mode::readonly);
        std::vector<std::string> values;
        for (t.first(); !t.eof() && !t.empty(); t.next())
            values.push_back(trimspaces(t.asstring(field)));
        return values;
    }
    // The map under work in project AB with compartments 1 and 2; the map
    // knows compartment 2 and has it current.
    tafile &openproject()
    {
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        map.gs().open("AB", map.name);
        map.gs().closetables();
        db::Table o(file("o"));
        for (auto [otdel, sl] : {std::pair{"    1", 4}, std::pair{"    2", 5}}) {
            o.append();
            o.setstring("OTDEL", otdel);
            o.setinteger("SL", sl);
            o.post();
        }
        map.addotdel("2");
        totdel *entry = nullptr;
        EXPECT_TRUE(map.findotdel("2", entry));
        return map;
    }

    tcompartmentcards cards_;
};

TEST_F(CompartmentCardFromTheMap, OpensOnTheMapsCompartmentAndWritesWhatIsSaved)
{
    struct tcase {
        const char *name;
        bool working;
        const char *typed;
        std::vector<std::string> sl;
    } cases[] = {
        {"a working project takes the edit", true, "63", {"4", "63"}},
        // The data module keeps its tables open for writing; the card does not write.
        {"a tested one shows it read-only", false, "71", {"4", "63"}},
    };
    tafile &map = openproject();
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        map.project.status = c.working ? psWorking : psTested;
        form_->UpdateMenuItems();
        bool shown = false;
        std::string title;
        bool readonly = false;
        onmodal<TfOtdeli>(
            [&](TfOtdeli &card) {
                title = towin(card.windowTitle());
                QLineEdit *sl = card.findChild<QLineEdit *>("DBEdit7");
                readonly = sl->isReadOnly();
                sl->setText(c.typed);
                card.findChild<QPushButton *>("Button9")->click();
            },
            &shown);
        run("Данни/Отдел");
        EXPECT_TRUE(shown);
        EXPECT_EQ(title.substr(0, 25), cp1251::fromutf8("Информация за отдел     2"));
        EXPECT_EQ(readonly, !c.working);
        ASSERT_NE(DMData(), nullptr);
        EXPECT_EQ(DMData()->code(), "AB");
        EXPECT_EQ(column("o", "SL"), c.sl);
    }
}

// A compartment pointed at on the map that its project's table lacks gets a
// row with its number alone, and the card opens on it; a project that takes
// no edits gets nothing written, though the module's tables could be.
TEST_F(CompartmentCardFromTheMap, APointedCompartmentMissingFromTheTableGetsItsRow)
{
    struct tcase {
        const char *name;
        bool working;
        const char *otdel;
        float at;
        std::vector<std::string> otdels;
    } cases[] = {
        {"a working project", true, "3", 800, {"1", "2", "3"}},
        {"a tested one", false, "4", 400, {"1", "2", "3"}},
    };
    tafile &map = openproject();
    auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
    ASSERT_NE(window, nullptr);
    std::vector<totdel *> pointed;
    for (const tcase &c : cases) {
        pointed.push_back(map.addotdel(c.otdel));
        pointed.back()->MoveTo(c.at, c.at);
    }
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        map.project.status = c.working ? psWorking : psTested;
        map.curotdel = nullptr;
        form_->UpdateMenuItems();
        bool shown = false;
        std::string title;
        onmodal<TfOtdeli>(
            [&](TfOtdeli &card) {
                title = towin(card.windowTitle());
                card.reject();
            },
            &shown);
        run("Обекти/Отдели/Указване");
        click(*window, at(*window, c.at, c.at));
        EXPECT_TRUE(shown);
        EXPECT_EQ(column("o", "OTDEL"), c.otdels);
        // Without its row the card shows another compartment and leaves that current.
        if (c.working) {
            EXPECT_EQ(title.substr(0, 25), cp1251::fromutf8("Информация за отдел     3"));
            EXPECT_EQ(map.curotdel, pointed[0]);
            EXPECT_EQ(window->markedotdel(), pointed[0]);
        }
        window->SelectMapCommand(0);
    }
}

} // namespace
