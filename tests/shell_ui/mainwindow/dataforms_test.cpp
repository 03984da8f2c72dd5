// The searches and group edits of the forest forms as the main window's menu
// opens them over the real map window: each item waits for its form, and the
// form gets the map file with the project data module pointed at its project.
#include "foundation/cp1251.h"
#include "mapdoc/document/gs.h"
#include "project/tables/dmdata.h"
#include "project/tables/projects.h"
#include "shell/cardsvc.h"
#include "shell/ui/childtools.h"
#include "tests/shell_ui/editwindow.h"

namespace
{

// The forms as they register, recording what is shown.
class trecordingforms : public tformservice
{
  public:
    bool has(tforestform) const override { return true; }
    void show(tforestform form, tmapwindow &, tafile &map, int32_t page) override
    {
        const T_DMData *module = DMData();
        shown.push_back({form, &map, page, module ? module->code() : std::string()});
    }
    struct tshowing {
        tforestform form;
        tafile *map;
        int32_t page;
        std::string code;
        bool operator==(const tshowing &) const = default;
    };
    std::vector<tshowing> shown;
};

class DataForms : public kvtest::teditwindow
{
  protected:
    void TearDown() override
    {
        installformservice(nullptr);
        teditwindow::TearDown();
    }
};

TEST_F(DataForms, SearchesAndGroupEditsOpenTheirFormForTheMapsProject)
{
    struct tcase {
        const char *item;
        tforestform form;
        int32_t page;
    };
    const tcase cases[] = {
        {"Данни/Групова редакция на параметри за подотдел", tforestform::greditpod, 0},
        {"Данни/Групова редакция на параметри за отдел", tforestform::greditotdel, 0},
        {"&Редакция/търсене на подотдел и отдел", tforestform::allsearch, 0},
        {"&Редакция/Търсене по дървесен вид", tforestform::searchdv, 0},
    };
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    map.gs().open("AB", map.name);
    map.gs().closetables();
    form_->UpdateMenuItems();
    for (const tcase &c : cases) {
        QAction *action = form_->menuaction(QString::fromUtf8(c.item));
        ASSERT_NE(action, nullptr) << c.item;
        EXPECT_FALSE(action->isEnabled()) << c.item << ": no forms yet";
    }

    trecordingforms forms;
    installformservice(&forms);
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.item);
        forms.shown.clear();
        run(c.item);
        EXPECT_EQ(forms.shown, (std::vector<trecordingforms::tshowing>{{c.form, &map, c.page, "AB"}}));
        // Marks set in the form show: the window paints again.
        EXPECT_TRUE(window.paintpending());
        settle(window);
    }
}

} // namespace
