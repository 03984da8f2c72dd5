// Forest thematic layers in the real main window: a map window painted with a
// built-in layer and a layer over a field of the user's, the tool bar's
// thematic switch, and the layers kept in the settings file.
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "layers/themedata.h"
#include "layers/themefill.h"
#include "layers/themelayers.h"
#include "mapdoc/nomenclature/nomhooks.h"
#include "mapdoc/paint/paint.h"
#include "platform/ini/inifile.h"
#include "project/tables/otdpod.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell_ui/editwindow.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace
{

constexpr tcolor red = 0x0000FF, blue = 0xFF0000, yellow = 0x00FFFF;

tcolor colourat(const QImage &picture, QPoint p)
{
    const QRgb c = picture.pixel(p);
    return tcolor(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

tordinalmap *layerof(int32_t id)
{
    for (int32_t i = 0; i < themelist()->count(); ++i)
        if (themelist()->at(i)->id == id)
            return dynamic_cast<tordinalmap *>(themelist()->at(i));
    return nullptr;
}

class ThemeWindow : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        // The settings file of the test's user is put back as it was.
        if (std::filesystem::exists(settingspath())) {
            std::ifstream in(settingspath(), std::ios::binary);
            settings_ = std::string(std::istreambuf_iterator<char>(in), {});
        }
        registerthemelayers();
        registerthemefill();
        freethemelayers();
        createthemelayers();
        kvtest::teditwindow::SetUp();
    }
    void TearDown() override
    {
        kvtest::teditwindow::TearDown();
        freethemelayers();
        nomhooks().createthemelayers = nullptr;
        nomhooks().themewritenom = nullptr;
        layerpainters().themes = nullptr;
        std::filesystem::remove(settingspath());
        if (settings_)
            std::ofstream(settingspath(), std::ios::binary) << *settings_;
    }

    // Three squares of compartment 1 side by side, with their rows: forest
    // types 1, 2 and 1, classes of a field KLAS 0, 0 and 5.
    TMDIChild &openforest()
    {
        tafile map;
        totdel *entry = maptest::otdel(map, "1");
        const char *names[] = {"а", "б", "в"};
        for (int i = 0; i < 3; ++i) {
            const float x = 1000.0f * float(i);
            maptest::addoutline(map, entry, wintomik(fromutf8(names[i])),
                                {{x, 0}, {x + 1000, 0}, {x + 1000, 1000}, {x, 1000}});
        }
        map.calcextents();
        TMDIChild &window = openmapfile(map, "forest.a");
        tafile &m = *window.curmapfile();
        m.gs().open("1234", m.name);
        db::Table &t = themetable<tpodbfile>(m, tgstable::pod)->dataset();
        const int vg[] = {1, 2, 1}, klas[] = {0, 0, 5};
        for (int i = 0; i < 3; ++i) {
            t.append();
            t.setstring("OTDEL", normotdel("1"));
            t.setstring("POD", normpod(fromutf8(names[i])));
            t.setinteger("VG", vg[i]);
            t.setinteger("KLAS", klas[i]);
            t.post();
        }
        return window;
    }
    static std::string fromutf8(const char *text) { return towin(QString::fromUtf8(text)); }
    void repaint(TMDIChild &window)
    {
        window.redraw();
        settle(window);
    }
    // The picture the window shows, in the middle of square i.
    tcolor middle(TMDIChild &window, int i)
    {
        return colourat(pictures(window).first, at(window, 1000.0f * float(i) + 500, 500));
    }
    static void shot(QWidget &widget, const char *name)
    {
        if (const char *folder = std::getenv("KV_SHOTS"); folder && *folder)
            widget.grab().save(QString::fromUtf8(folder) + "/" + name);
    }

    std::optional<std::string> settings_;
};

} // namespace

// The forest types fill the first two squares, a layer over the field KLAS
// (a higher kind) the third; the tool bar's switch takes the colours off and
// puts them back, repainting at once.
TEST_F(ThemeWindow, LayersPaintTheMapAndTheSwitchRepaintsIt)
{
    tordinalmap *vg = layerof(themeforesttype);
    vg->growto(2);
    vg->item(1)->color = red;
    vg->item(2)->color = blue;
    vg->item(2)->fillkind = 0; // hatched
    vg->item(2)->spacing = 2;
    vg->active = true;
    auto *user = new tthemeuserlayer("Клас"_w, "KLAS");
    user->growto(5);
    user->item(0)->visible = 0;
    user->item(5)->color = yellow;
    user->active = true;
    themelist()->insert(user);
    EXPECT_TRUE(form_->thematiclayeractive());

    TMDIChild &window = openforest();
    repaint(window);
    EXPECT_EQ(middle(window, 0), red);
    EXPECT_EQ(middle(window, 2), yellow);
    shot(*form_, "thematic-map.png");
    const QImage on = pictures(window).first;

    form_->toolbars()->toggleswitch(tswitch::thematic);
    settle(window);
    EXPECT_FALSE(shelloptions().drawmap);
    EXPECT_NE(middle(window, 0), red);
    EXPECT_NE(middle(window, 2), yellow);

    form_->toolbars()->toggleswitch(tswitch::thematic);
    settle(window);
    EXPECT_EQ(kvtest::differences(pictures(window).first, on), 0);
}

// The layers come from the settings file when the main window is made and
// whenever it reads the file, and go back into it with the other settings.
TEST_F(ThemeWindow, TheMainWindowKeepsTheLayersInTheSettingsFile)
{
    std::filesystem::create_directories(settingspath().parent_path());
    {
        ini::IniFile ini(settingspath());
        ini.writestring("Вид собственост"_w, "active", "1");
        ini.writestring("Вид собственост"_w, "map2", "1,255,0,3.00,0.00,0.10,100,1");
        ini.writestring("Моите класове"_w, "field", "KLAS");
        ini.writestring("Моите класове"_w, "map5", "2,65280,0,10.00,0.00,0.10,100,1");
        std::string error;
        ASSERT_TRUE(ini.save(error)) << error;
    }
    freethemelayers();
    createthemelayers();
    form_ = std::make_unique<TMainForm>();
    EXPECT_TRUE(anythemeactive());
    EXPECT_EQ(layerof(themeownership)->item(2)->color, red);
    auto *user = dynamic_cast<tthemeuserlayer *>(layerof(themeuser));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->field, "KLAS");
    EXPECT_EQ(user->item(5)->color, 0x00FF00);

    // A read of the file again (as at start-up) changes nothing else.
    EXPECT_EQ(form_->readsettings(), "");
    EXPECT_EQ(themelist()->count(), 21);

    layerof(themeownership)->active = false;
    layerof(themeforesttype)->active = true;
    // Closing the window writes the settings.
    form_->close();
    const ini::IniFile saved(settingspath());
    EXPECT_FALSE(saved.readbool("Вид собственост"_w, "active", true));
    EXPECT_TRUE(saved.readbool("вид гори"_w, "active", false));
    EXPECT_EQ(saved.readstring("Моите класове"_w, "map5", ""), "2,65280,0,10.00,0.00,0.10,100,1");
    EXPECT_TRUE(saved.readbool("maps", "map1", false));
}
