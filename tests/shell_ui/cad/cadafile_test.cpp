// Generated cadastral A files of every readable version opened through the
// real "*.a" item under an imported forest map: read with their origin moved
// onto the map's, painted under it, searched by property number, and a file
// box among the file's inset boxes loading the file it names.
#include "cadastre/files/afilec.h"
#include "cadastre/files/afileccoll.h"
#include "cadastre/files/afileio.h"
#include "cadastre/files/cadservice.h"
#include "cadastre/files/insets.h"
#include "foundation/strutil.h"
#include "layers/mapframe.h"
#include "layers/themelayers.h"
#include "mapdoc/edit/maptrans.h"
#include "project/checks/propertychecks.h"
#include "mapdoc/elements/otdels.h"
#include "shell/ui/cadopen.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/shell_ui/pixels.h"
#include "tests/tools/cadagen.h"

#include <cstdlib>

namespace
{

class CadAFileWindowTest : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        formats = cadfiles::cadformats();
        cadfiles::registercadafile();
        registercadastrefiles();
        registercadastrecollection();
        registercadfrontends();
    }
    void TearDown() override
    {
        tmainroad::TearDown();
        setcadastreservice(nullptr);
        setcadtransformer(nullptr);
        setcadpropertyservice(nullptr);
        themepropertysearch() = nullptr;
        cadreaders() = {};
        cadfiles::cadformats() = formats;
        registercadfrontends();
    }

    static tfloatrect forestbounds(tafile &map)
    {
        tfloatrect all{0, 0, -1, -1};
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next) {
                c->calcbounds();
                if (all.isempty())
                    all = c->bounds;
                else
                    all.unionwith(c->bounds);
            }
        return all;
    }
    void opencadastre(const path &file)
    {
        setfiledialoghook([file](QWidget &, const tfiledialog &) { return std::vector<std::string>{enginepath(file)}; });
        run("&Файл/Import/*.a");
        setfiledialoghook(nullptr);
    }
    static QImage picture(TMDIChild &window)
    {
        window.redraw();
        settle(window);
        window.paintnow();
        return window.cachedpicture() ? *window.cachedpicture() : QImage();
    }

    cadfiles::tcadformats formats;
};

TEST_F(CadAFileWindowTest, EveryVersionOpensUnderTheForestMapAndIsFoundByNumber)
{
    tzemgenoptions project;
    project.compartments = 2;
    project.subcompartments = 3;
    project.hunting = false;
    TMDIChild *window = importfrommenu(writezem(generatezem(project), "Gora.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    tafile &map = *window->curmapfile();
    const tfloatrect forest = forestbounds(map);
    ASSERT_FALSE(forest.isempty());
    const QImage before = picture(*window);
    ASSERT_FALSE(before.isNull());

    // A 4 by 4 grid of properties over the forest, its corner on the
    // forest's: the file's own origin is the corner's map coordinates.
    tcadagenoptions options;
    options.properties = 16;
    options.cell = std::max(forest.Right - forest.Left, forest.Bottom - forest.Top) / 4;
    options.originx = map.originx + forest.Left;
    options.originy = map.originy + forest.Top;

    for (int32_t version = cadfiles::afilefirstversion; version <= cadfiles::afilelastversion; ++version) {
        SCOPED_TRACE(version);
        options.version = version;
        const path file = dir / "in" / ("K" + std::to_string(version) + ".a");
        std::ofstream(file, std::ios::binary) << cadagenfile(options);

        opencadastre(file);
        ASSERT_EQ(map.cadastres().count(), 1);
        EXPECT_EQ(map.originx, options.originx - forest.Left) << "the forest map kept its origin";
        ::tafilec *opened = nullptr;
        tcontour *found = nullptr;
        ASSERT_TRUE(map.cadastres().findproperty("12345", 1, 6, opened, found));
        EXPECT_EQ(trimblanks(found->name), trimblanks(cadagenid(5)));
        // Property 5 is the second of the second row.
        found->calcbounds();
        EXPECT_NEAR(found->bounds.Left, forest.Left + options.cell, 0.01);
        EXPECT_NEAR(found->bounds.Top, forest.Top + options.cell, 0.01);
        EXPECT_EQ(cadpropertyservice()->properties(*map.cadastres().at(0)).size(), 16u);
        EXPECT_GT(kvtest::differences(before, picture(*window)), 500) << "the grid is painted";

        map.cadastres().remove(map.cadastres().at(0));
    }
}

TEST_F(CadAFileWindowTest, AFileBoxShowsItsFileInsideTheCadastralFile)
{
    tzemgenoptions project;
    project.compartments = 2;
    project.subcompartments = 3;
    project.hunting = false;
    TMDIChild *window = importfrommenu(writezem(generatezem(project), "Gora.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    tafile &map = *window->curmapfile();
    const tfloatrect forest = forestbounds(map);

    tcadagenoptions options;
    options.properties = 16;
    options.cell = std::max(forest.Right - forest.Left, forest.Bottom - forest.Top) / 4;
    options.originx = map.originx + forest.Left;
    options.originy = map.originy + forest.Top;
    // The plan the box shows: a small district of its own.
    tcadagenoptions plan = options;
    plan.properties = 4;
    plan.ekatte = "54321";
    std::ofstream(dir / "in" / "plan.a", std::ios::binary) << cadagenfile(plan);

    // The generated file given a file box by the program's own writer.
    const path generated = dir / "in" / "gen.a";
    std::ofstream(generated, std::ios::binary) << cadagenfile(options);
    {
        cadfiles::tafilec f(nullptr, floatrect(0, 0, 1, 1));
        ASSERT_TRUE(cadfiles::readafile(f, enginepath(generated), nullptr));
        auto box = std::make_unique<cadfiles::tfileinsetbox>(&f);
        box->filename = "plan.a";
        box->scalex = box->scaley = 0.5f;
        f.insets().add(std::move(box));
        ASSERT_TRUE(cadfiles::writeafile(f, enginepath(dir / "in" / "Kad.a")));
    }

    const QImage before = picture(*window);
    opencadastre(dir / "in" / "Kad.a");
    ASSERT_EQ(map.cadastres().count(), 1);
    auto *file = dynamic_cast<cadfiles::tafilec *>(map.cadastres().at(0));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->insets().count(), 1);
    auto *box = dynamic_cast<cadfiles::tfileinsetbox *>(file->insets().at(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->filename, "plan.a");
    // The boxes stand against the file's map frame: here the grid's edges.
    file->mapframe().west = forest.Left;
    file->mapframe().south = forest.Top;
    file->mapframe().east = forest.Left + 4 * options.cell;
    file->mapframe().north = forest.Top + 4 * options.cell;
    const QImage after = picture(*window);
    EXPECT_GT(kvtest::differences(before, after), 500);
    ASSERT_NE(box->loadedfile(), nullptr) << "painting the box loaded its file";
    // The file's whole extent moved onto the map's origin with its points.
    EXPECT_NEAR(file->fullextents().Left, forest.Left, 0.01);
    EXPECT_NEAR(file->fullextents().Top, forest.Top, 0.01);
    EXPECT_NEAR(file->fullextents().Right, forest.Left + 4 * options.cell, 0.01);
    EXPECT_EQ(box->loadedfile()->contourcount(), 4);
    // Saved for a look when KV_SHOTS names a folder: the whole file, its box
    // and the forest.
    if (const char *folder = std::getenv("KV_SHOTS"); folder && *folder) {
        form->resize(1200, 1000);
        QApplication::processEvents();
        tfloatrect all = file->fullextents();
        all.unionwith(forest);
        const float margin = (all.Right - all.Left) / 10;
        window->zoomrect(floatrect(all.Left - margin, all.Top - margin, all.Right + margin, all.Bottom + margin));
        picture(*window);
        form->grab().save(QString::fromUtf8(folder) + "/cadafile-inset.png");
    }
}

} // namespace
