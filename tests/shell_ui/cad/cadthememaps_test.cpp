// The run's cadastral thematic maps in the real main window and options
// dialog: read from maps.ini when the window is made (the program folder's
// copy until the user has his own), switched and edited on the options page,
// and written into the user's maps.ini when the window closes.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "layers/cadthemes/cadthemes.h"
#include "platform/ini/inifile.h"
#include "shell/settings.h"
#include "shell/ui/mainform.h"
#include "shell/ui/options.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

// Checks that edits made in the options dialog reach the shared list of maps and survive in the
// user's file, while the installed file stays byte for byte the same. The fixture publishes one
// list globally; the main window fills it, the dialog changes it, and closing the window saves it.
// The program folder and the list must therefore be set, and the installed file written, before
// the window is constructed.
std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CadThemeMaps : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        oldprogram = programfolder();
        setprogramfolder(program.path());
        shelloptions().reset();
        setcadthemelist(&maps);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it is withdrawn before the
        // member is destroyed.
        setcadthemelist(nullptr);
        setprogramfolder(oldprogram);
        shelloptions().reset();
    }

    kvtest::tuserhome user;
    kvtest::ttempdir program{"kv_cadprogram"};
    fs::path oldprogram;
    tcadthemelist maps;
    tscriptedasker asker;
    // Declared after the asker it points to, so it is destroyed first.
    taskerscope scope{&asker};
};

TEST_F(CadThemeMaps, TheOptionsPageEditsTheMapsAndTheMainWindowKeepsThem)
{
    {
        ini::IniFile ini(program.path() / "maps.ini");
        ini.writestring("Категория"_w, "active", "1");
        // The leading 1 is the key that findclass(1) looks up, and 65280 is 255 * 256, the
        // 0x00FF00 expected below.
        ini.writestring("Категория"_w, "map0",
                        std::string("1,") + std::string("Първа"_w) + ",2,65280,0,1.00,0.00,0.18,100,1");
        ini.writestring("Имоти"_w, "type", "имоти"_w);
        std::string error;
        ASSERT_TRUE(ini.save(error)) << error;
    }
    const std::string installed = readbytes(program.path() / "maps.ini");

    TMainForm form;
    ASSERT_NE(maps.find("Имоти"_w), nullptr) << "read when the window is made";
    EXPECT_TRUE(maps.find("Категория"_w)->active);
    EXPECT_EQ(maps.find("Категория"_w)->findclass(1)->colour, 0x00FF00);

    {
        TOptionPagesDlg dialog(&form, nullptr);
        dialog.show();
        QApplication::processEvents();
        auto &pages = *dialog.findChild<QTabWidget *>();
        // The page is found by its title, so the order of the tabs does not matter.
        for (int i = 0; i < pages.count(); ++i)
            if (pages.tabText(i) == QString::fromUtf8("Тематични карти кадастър"))
                pages.setCurrentIndex(i);
        QApplication::processEvents();
        auto *list = dialog.findChild<QListWidget *>("CheckListBox2");
        auto *grid = dialog.findChild<QTableView *>("DrawGrid6");
        ASSERT_TRUE(list && grid);
        ASSERT_EQ(list->count(), maps.count());
        // -1 marks a map missing from the list; the assertions below stop the test before it is
        // used as a row.
        int category = -1, ownership = -1;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == QString::fromUtf8("Категория"))
                category = i;
            if (list->item(i)->text() == QString::fromUtf8("Вид собственост"))
                ownership = i;
        }
        ASSERT_GE(category, 0);
        ASSERT_GE(ownership, 0);
        EXPECT_EQ(list->item(category)->checkState(), Qt::Checked);
        list->item(category)->setCheckState(Qt::Unchecked);
        list->item(ownership)->setCheckState(Qt::Checked);
        // The map's row is chosen first, then a class in the grid: the fill kind goes to that
        // class, the pen mode to the whole map.
        list->setCurrentRow(ownership);
        grid->setCurrentIndex(grid->model()->index(1, 4));
        dialog.findChild<QComboBox *>("cadfillkind")->setCurrentIndex(0);
        dialog.findChild<QComboBox *>("cadpenmode")->setCurrentIndex(pmXor);
        // The changes are checked in the shared list only after OK.
        dialog.findChild<QPushButton *>("OKBtn")->click();
    }
    const tcadthememap &edited = *maps.find("Вид собственост"_w);
    EXPECT_TRUE(edited.active);
    EXPECT_EQ(edited.mode, pmXor);
    EXPECT_EQ(edited.classat(1).fillkind, 0);
    EXPECT_FALSE(maps.find("Категория"_w)->active);

    EXPECT_TRUE(form.close());
    EXPECT_EQ(readbytes(program.path() / "maps.ini"), installed) << "the installation's copy stays";
    // A fresh list, so the values below can come only from the file and not from the edited list
    // in memory.
    tcadthemelist back;
    back.loadini(user.config() / "maps.ini");
    ASSERT_EQ(back.count(), 12);
    const tcadthememap &saved = *back.find("Вид собственост"_w);
    EXPECT_TRUE(saved.active);
    EXPECT_EQ(saved.mode, pmXor);
    EXPECT_EQ(saved.classat(1).fillkind, 0);
    // Position and key differ: the class at index 1, the grid row edited above, has key 2.
    EXPECT_EQ(saved.classat(1).key, 2);
    EXPECT_FALSE(back.find("Категория"_w)->active);
    // Switching the map off did not cost it the colour read from the installed file.
    EXPECT_EQ(back.find("Категория"_w)->findclass(1)->colour, 0x00FF00);
    for (const tmsgrequest &m : asker.asked())
        ADD_FAILURE() << "said: " << m.text;
}

} // namespace
