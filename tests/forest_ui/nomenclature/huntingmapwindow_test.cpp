// The hunting cards through the real main window and map window: a generated
// project with a hunting layer imported from the menu, each level's card
// opened from the data menu and from the map's contour command on the
// hunting contour drawn there, and a name typed on a card read back from the
// table by other dBase readers.
#include "forest/ui/choosers.h"
#include "forest/ui/hunting.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"
#include "shell/ui/childtools.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace
{

class HuntCardsFromTheMap : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        installcardservice(&cards_);
    }
    void TearDown() override
    {
        installcardservice(nullptr);
        tmainroad::TearDown();
    }

    // A generated enterprise with its hunting layer, imported from the menu
    // and made a working project.
    TMDIChild *importworking()
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 3;
        options.seed = 5;
        TMDIChild *window = importfrommenu(writezem(generatezem(options), "Lov.zem"));
        if (!window)
            return nullptr;
        settle(*window);
        makeworking(*window->curmapfile());
        window = reopen(window);
        if (window)
            settle(*window);
        return window;
    }
    std::filesystem::path table(const tafile &map, const char *suffix) const
    {
        std::string folder, name, extension;
        splitfilename(map.name, folder, name, extension);
        return findfile(folder + map.gs().code() + suffix + ".dbf");
    }

    tforestcards cards_;
};

// What a card showed: its kind by caption, its number fields.
struct tshown {
    std::string caption;
    std::string numbers; // "region/complex[/ground[/contour]]"
    bool seen = false;
};

// Watches for the next card: what it showed, after the step ran on it.
class HuntCardsWatch
{
  public:
    explicit HuntCardsWatch(std::function<void(Tfhuntcard &)> step = nullptr)
        : shown_(std::make_shared<tshown>())
    {
        kvtest::onmodal<Tfhuntcard>([shown = shown_, step](Tfhuntcard &card) {
            shown->seen = true;
            shown->caption = towin(card.windowTitle());
            for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4"})
                if (auto *e = card.findChild<QLineEdit *>(name))
                    shown->numbers += (shown->numbers.empty() ? "" : "/") + towin(e->text());
            if (step)
                step(card);
            if (card.isVisible())
                card.reject();
        });
    }
    const tshown &shown() const { return *shown_; }

  private:
    std::shared_ptr<tshown> shown_;
};

std::string numbersof(const thuntcontour &c)
{
    std::string n = std::to_string(c.region) + "/" + std::to_string(c.subnumber);
    if (c.areanumber > 0 || c.contournumber > 0)
        n += "/" + std::to_string(c.areanumber);
    if (c.contournumber > 0)
        n += "/" + std::to_string(c.contournumber);
    return n;
}

TEST_F(HuntCardsFromTheMap, EachLevelOpensFromTheDataMenuAndFromTheMap)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importworking();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    ASSERT_GT(map.lovrajons().count(), 0);
    const tlovrajon &first = *map.lovrajons().region(0);
    thuntcontour *region = first.regioncontour(), *ground = first.groundcontour(),
                 *contour = first.lccontour();
    ASSERT_TRUE(region && ground && contour);
    for (thuntcontour *c : {region, ground, contour})
        c->calcbounds();

    // Beside the right edge of the feeding place; beside the right edge of
    // the region, within the ground; just inside the ground's edge to its
    // neighbour, which only the two grounds share.
    const tfloatrect &lc = contour->bounds, &lov = ground->bounds;
    struct tcase {
        const char *name;
        const char *item; // a data menu item, or null for a click of the map's contour command
        float x, y;
        thuntcontour *expected;
        const char *caption;
    } cases[] = {
        {"the region from the menu", "Данни/Ловен район", 0, 0, region, "Информация за ловен район "},
        {"the ground from the menu", "Данни/Ловище", 0, 0, ground, "Информация за ловище"},
        {"the contour from the menu", "Данни/Фуражна база и др.", 0, 0, contour,
         "Информация за ловен контур "},
        {"the contour on the map", nullptr, lc.Right - (lc.Right - lc.Left) * 0.02f, (lc.Top + lc.Bottom) / 2,
         contour, "Информация за ловен контур "},
        {"the region on the map", nullptr, lov.Right - (lov.Right - lov.Left) * 0.02f,
         (lov.Top + lov.Bottom) / 2, region, "Информация за ловен район "},
        {"the ground on the map", nullptr, (lov.Left + lov.Right) / 2,
         lov.Top + (lov.Bottom - lov.Top) * 0.02f, ground, "Информация за ловище"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        map.curcontour = nullptr;
        form->UpdateMenuItems();
        HuntCardsWatch watch;
        if (c.item) {
            run(c.item);
        } else {
            tfloatrect view = c.expected->bounds;
            window->zoomrect(view);
            settle(*window);
            run("Обекти/Подотдели/Контур");
            const tdevicepoint p = window->canvas()->todevice(c.x, c.y);
            QTest::mouseMove(window->surface(), QPoint(p.x, p.y));
            QTest::mouseClick(window->surface(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
            QApplication::processEvents();
            window->SelectMapCommand(0);
        }
        ASSERT_TRUE(watch.shown().seen);
        EXPECT_EQ(watch.shown().numbers, numbersof(*c.expected));
        EXPECT_EQ(watch.shown().caption.rfind(cp1251::fromutf8(c.caption), 0), 0u) << watch.shown().caption;
        // The card marks its contour on the map.
        EXPECT_EQ(map.curcontour, c.expected);
    }
}

TEST_F(HuntCardsFromTheMap, EditsReachTheTablesOtherReadersSee)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importworking();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    ASSERT_TRUE(editpermitted());
    const std::filesystem::path lr = table(map, "lr"), vd = table(map, "vd");
    const std::string region = std::to_string(map.lovrajons().region(0)->regioncontour()->region);

    bool gameseen = false;
    HuntCardsWatch watch([&](Tfhuntcard &card) {
        QLineEdit *name = card.findChild<QLineEdit *>("DBEdit1");
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, "Rila; 'Jug' \"2\"");
        kvtest::onmodal<Tfdivech>(
            [](Tfdivech &dialog) {
                QLineEdit *bonitet = dialog.findChild<QLineEdit *>("Edit2");
                bonitet->setFocus();
                bonitet->selectAll();
                QTest::keyClicks(bonitet, "2,5");
                dialog.findChild<QPushButton *>("Button1")->click();
            },
            &gameseen);
        card.findChild<QTableView *>("DBGrid2")->selectRow(0);
        card.findChild<QPushButton *>("Button4")->click();
        card.findChild<QPushButton *>("Button2")->click();
    });
    run("Данни/Ловен район");
    ASSERT_TRUE(watch.shown().seen);
    ASSERT_TRUE(gameseen);

    // Opened again, the project's tables hold both edits.
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    {
        db::Table fresh(lr, db::Table::Mode::readonly);
        ASSERT_TRUE(fresh.locate("NOMERR", {region}));
        EXPECT_EQ(fresh.asstring("NAMELR"), "Rila; 'Jug' \"2\"");
        db::Table game(vd, db::Table::Mode::readonly);
        game.first();
        EXPECT_DOUBLE_EQ(game.asfloat("BONITET"), 2.5);
    }

    // And so does GDAL's dBase reader.
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    for (const auto &[file, expected] : {std::pair{lr, std::string("NAMELR (String) = Rila; 'Jug' \"2\"")},
                                         std::pair{vd, std::string("BONITET (Real) = 2.500000")}}) {
        const std::string command = "ogrinfo -ro -al -q '" + file.string() + "' 2>&1";
        std::FILE *pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ASSERT_EQ(::pclose(pipe), 0) << out;
        EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
}

} // namespace
