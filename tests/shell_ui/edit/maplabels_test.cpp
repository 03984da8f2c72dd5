// The labels a map window paints with the program's own fonts: names the map
// keeps in MIK come out as the same letters written in Windows-1251.
#include "shell/ui/childwin.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/strokefont.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/enginestart.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/support/tempdir.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

// Checks how a map window draws sub-compartment names by comparing whole pictures. The suite
// copies the program's resources to a temporary folder, loads the fonts and starts the engine
// once. For each picture, painted() builds a small map, saves it to the test's own folder, opens
// that file in a new window and returns what the window painted. The maps differ only in their two
// names, so a difference between pictures comes from the names.
class MapLabels : public ::testing::Test
{
  protected:
    // The program's fonts and nomenclature, from a copy of its folder.
    static fs::path programcopy()
    {
        // Being static, the path is made on the first call and shared by suite setup and teardown.
        static const fs::path copy = kvtest::uniquetempdir("kv_maplabels_program");
        return copy;
    }
    static void SetUpTestSuite()
    {
        // The copy below does not overwrite, so it would fail on files already there.
        fs::remove_all(programcopy());
        fs::copy(fs::path(KV_FIXTURES) / ".." / ".." / "resources", programcopy(),
                 fs::copy_options::recursive);
        setprogramfolder(programcopy());
        enginevars().workfolder = enginepath(programcopy()) + "/";
        ASSERT_EQ(loadfonts(), "");
        startengine();
    }
    static void TearDownTestSuite()
    {
        stopengine();
        setprogramfolder({});
        enginevars().workfolder.clear();
        fs::remove_all(programcopy());
    }

    void SetUp() override
    {
        folder_ = kvtest::uniquetempdir("kv_maplabels");
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Sub-compartment 1/name cut out of 2/parent, its label in the middle of
    // the window's view, painted by the window.
    QImage painted(const std::string &file, const std::string &name, const std::string &parent)
    {
        {
            // The inner block destroys this map before the window opens, so the picture depends on
            // the saved file alone.
            tafile map;
            // The compartments' own labels out of the view.
            maptest::otdel(map, "1")->MoveTo(400, 400);
            maptest::otdel(map, "2")->MoveTo(-400, 400);
            tcontour *outer = maptest::addoutline(map, maptest::otdel(map, "2"), parent,
                                                  {{-500, -500}, {500, -500}, {500, 500}, {-500, 500}});
            // The outer outline runs at 500 either way, so its lines and this label both miss the
            // view of 0 to 200.
            outer->MoveTo(-400, -400);
            tcontour *c = maptest::addoutline(map, maptest::otdel(map, "1"), name,
                                              {{0, 0}, {200, 0}, {200, 200}, {0, 200}});
            c->MoveTo(100, 100);
            c->parent = newparentref();
            c->parent->compartment = "2";
            c->parent->subcompartment = parent;
            map.calcextents();
            EXPECT_TRUE(map.save((folder_ / file).string()));
        }
        QPointer<TMDIChild> window = new TMDIChild();
        window->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->FormOpen((folder_ / file).string()));
        window->zoomrect(floatrect(0, 0, 200, 200));
        window->paintnow();
        // Copied before the window is deleted; a missing picture becomes a null image, which the
        // test rejects.
        QImage picture = window->cachedpicture() ? *window->cachedpicture() : QImage();
        window->curmapfile()->saved = 1;
        delete window.data();
        return picture;
    }

    fs::path folder_;
};

TEST_F(MapLabels, MikNamesLookLikeTheirWindows1251Letters)
{
    // For example, "и" is byte 0xE8 in Windows-1251 and 0xA8 in MIK.
    const std::string i("и"_w), a("а"_w);
    const QImage mik = painted("mik.a", wintomik(i), wintomik(a));
    const QImage win = painted("win.a", i, a);
    // Guards against equal pictures that show no names at all.
    const QImage none = painted("none.a", "0", "0");
    ASSERT_FALSE(mik.isNull());
    EXPECT_NE(win, none) << "the names are in the picture";
    EXPECT_EQ(mik, win);
}

} // namespace
