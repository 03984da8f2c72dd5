// The export items of the menus through the real main window and map window
// on an imported project: the export dialog's filter and proposed name for
// KML and separated text, the written files and what the desktop is asked to
// open, the question before a file is replaced, the dialog's own filter back
// after a failed export, the selection into the globe viewer, and the
// messages when nothing is selected or no program opens the files.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "platform/office/office.h"
#include "project/checks/checkrun.h"
#include "shell/ui/childwin.h"
#include "shell/ui/exportmenu.h"
#include "shell/ui/mainform.h"
#include "shell/ui/saveas.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"
#include "tests/tools/zemgen.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::string readall(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ExportMenu : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        office::setopener([this](const fs::path &file) {
            opened.push_back(file);
            return opens;
        });
    }
    void TearDown() override
    {
        office::setopener(nullptr);
        tmainroad::TearDown();
    }

    // A generated project imported from the menu, placed where the
    // conversion to WGS 84 covers it.
    TMDIChild *importproject()
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 3;
        tscriptedasker answers;
        taskerscope scope(&answers);
        TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
        if (!window)
            return nullptr;
        settle(*window);
        tafile &map = *window->curmapfile();
        map.csystem = csutm35;
        map.originx = 350000;
        map.originy = 4700000;
        return window;
    }
    // The dialog's answer: the name, or a cancel; what it was asked is kept.
    void choose(std::optional<fs::path> name)
    {
        setsavefiledialoghook([this, name](QWidget &, tsavefiledialog &dialog) {
            asked.push_back(dialog);
            filterwhileasked = exportdialogfilter();
            if (!name)
                return false;
            dialog.name = enginepath(*name);
            return true;
        });
    }
    // The texts of the messages shown (UTF-8).
    static std::vector<std::string> texts(const tscriptedasker &answers)
    {
        std::vector<std::string> t;
        for (const tmsgrequest &r : answers.asked())
            t.push_back(cp1251::toutf8(r.text));
        return t;
    }

    std::vector<fs::path> opened;
    bool opens = true;
    std::vector<tsavefiledialog> asked;
    std::string filterwhileasked;
};

TEST_F(ExportMenu, EachItemWritesItsFilesAndOpensThem)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    // One contour selected.
    tcontour *first = map.otdels().at(0)->contours;
    first->selected = 1;
    // Contours without a polygon (strips) give no placemarks.
    size_t polygons = 0;
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next) {
            std::unique_ptr<tcollection> rings;
            polygons += c->makepolygons(rings);
        }
    const std::string base = replaceextension(map.name, "");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const struct tcase {
        const char *item;
        const char *filter;             // as the dialog lists it
        const char *proposed;           // the extension of the proposed name
        std::vector<std::string> files; // written and opened, in this order, beside "x"
        std::string content;            // every file holds it
        size_t placemarks;              // of a KML document
    } cases[] = {
        {"&Файл/Export/KML", "KML (*.kml)", ".kml", {"x.kml"}, "<Placemark>", polygons * 2},
        {"&Редакция/Избраните в KML", "KML (*.kml)", ".kml", {"x.kml"}, "<Placemark>", 2},
        {"&Файл/Export/Изход в Excel текст",
         "CSV (*.csv)",
         ".csv",
         {"x.csv"},
         "LESOID;DL;OTDEL;PODOTDEL;",
         0},
        {"&Файл/Export/Изход е Excel с код",
         "CSV (*.csv)",
         ".csv",
         {"x.csv"},
         "LESOID;DL;OTDEL;PODOTDEL;",
         0},
        {"&Файл/Export/Изход Excel от ZEM",
         "CSV (*.csv)",
         ".csv",
         {"x_podotdeli.csv", "x_dv.csv", "x_co.csv", "x_lr.csv", "x_hu.csv"},
         "\r\n",
         0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.item);
        fs::remove_all(out);
        fs::create_directories(out);
        asked.clear();
        opened.clear();
        choose(out / (std::string("x") + c.proposed));
        tscriptedasker answers;
        taskerscope scope(&answers);
        run(c.item);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].filter.toStdString(), c.filter);
        EXPECT_EQ(asked[0].name, base + c.proposed);
        EXPECT_EQ(exportdialogfilter(), "*.stl|*.stl");
        EXPECT_TRUE(answers.asked().empty()) << texts(answers).front();
        std::vector<fs::path> expected;
        for (const std::string &f : c.files)
            expected.push_back(out / f);
        EXPECT_EQ(opened, expected);
        for (const fs::path &f : expected) {
            const std::string text = readall(f);
            EXPECT_NE(text.find(c.content), std::string::npos) << f;
            if (c.placemarks) {
                EXPECT_EQ(count(text, "<Placemark>"), c.placemarks);
            }
        }
    }
}

TEST_F(ExportMenu, ReplacingAskedFirstAndAFailureLeavesTheDialogsFilter)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    const fs::path file = dir / "old.kml";
    std::ofstream(file, std::ios::binary) << "old";
    // "No" to the question: nothing is written or opened.
    for (const char *item : {"&Файл/Export/KML", "&Файл/Export/Изход в Excel текст"}) {
        SCOPED_TRACE(item);
        choose(file);
        tscriptedasker answers({mrNo});
        taskerscope scope(&answers);
        run(item);
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_EQ(texts(answers)[0], "Желаете ли да презапиша файла " + cp1251::toutf8(enginepath(file)));
        EXPECT_EQ(answers.asked()[0].buttons, mbYesNo);
        EXPECT_EQ(readall(file), "old");
        EXPECT_TRUE(opened.empty());
    }
    // "Yes": replaced.
    {
        tscriptedasker answers({mrYes});
        taskerscope scope(&answers);
        run("&Файл/Export/KML");
        EXPECT_NE(readall(file).find("<kml"), std::string::npos);
        EXPECT_EQ(opened, std::vector<fs::path>{file});
    }
    // A failed write is reported; the dialog's own filter is back and the file is as it was.
    opened.clear();
    window->curmapfile()->originx = -40000000;
    for (const auto &[item, filter] : {std::pair{"&Файл/Export/KML", "KML|*.kml"},
                                       std::pair{"&Файл/Export/Изход е Excel с код", "CSV|*.csv"}}) {
        SCOPED_TRACE(item);
        const bool kml = std::string(item).ends_with("KML");
        choose(kml ? file : dir / "missing" / "x.csv");
        tscriptedasker answers({mrYes, mrOk});
        taskerscope scope(&answers);
        run(item);
        EXPECT_EQ(filterwhileasked, filter);
        EXPECT_EQ(exportdialogfilter(), "*.stl|*.stl");
        EXPECT_FALSE(answers.asked().empty());
        EXPECT_TRUE(opened.empty());
    }
    EXPECT_NE(readall(file).find("<kml"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(ExportMenu, SelectionIntoTheGlobeViewer)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    setsavefiledialoghook([this](QWidget &, tsavefiledialog &dialog) {
        asked.push_back(dialog);
        return false;
    });
    // Nothing selected: the message, no dialog, nothing written or opened.
    {
        tscriptedasker answers;
        taskerscope scope(&answers);
        run("&Редакция/Избраните в Google Earth");
        EXPECT_EQ(texts(answers), std::vector<std::string>{"Нямате избрани елементи."});
        EXPECT_TRUE(opened.empty());
    }
    // Two contours selected: a document named after the map file in the
    // temporary folder, opened; again, the same name replaced.
    map.otdels().at(0)->contours->selected = 1;
    map.otdels().at(1)->contours->selected = 1;
    for (int run = 0; run < 2; ++run) {
        tscriptedasker answers;
        taskerscope scope(&answers);
        this->run("&Редакция/Избраните в Google Earth");
        EXPECT_TRUE(answers.asked().empty());
        ASSERT_EQ(opened.size(), size_t(run + 1));
        EXPECT_EQ(cp1251::uppercase(opened.back().filename().string()), "GORA.KML");
        EXPECT_EQ(count(readall(opened.back()), "<Placemark>"), 4u);
    }
    EXPECT_EQ(opened[0], opened[1]);
    EXPECT_TRUE(asked.empty());
    // No program for .kml: the message, the document stays.
    opens = false;
    tscriptedasker answers;
    taskerscope scope(&answers);
    run("&Редакция/Избраните в Google Earth");
    EXPECT_EQ(texts(answers),
              std::vector<std::string>{"Файлът е записан: " + cp1251::toutf8(enginepath(opened.back())) +
                                       "\nНямате инсталиран Google Earth."});
    EXPECT_TRUE(fs::exists(opened.back()));
}

TEST_F(ExportMenu, WithoutAProgramForCsvEveryFileIsWrittenAndEachSaysSo)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    opens = false;
    choose(dir / "z.csv");
    tscriptedasker answers;
    taskerscope scope(&answers);
    run("&Файл/Export/Изход Excel от ZEM");
    // Each file written, and where: no program opened it.
    std::vector<std::string> said;
    for (const char *suffix : {"_podotdeli", "_dv", "_co", "_lr", "_hu"})
        said.push_back(
            "Файлът е записан: " + cp1251::toutf8(enginepath(dir / (std::string("z") + suffix + ".csv"))) +
            "\nНямате инсталиран Excel.");
    EXPECT_EQ(texts(answers), said);
    for (const char *suffix : {"_podotdeli", "_dv", "_co", "_lr", "_hu"})
        EXPECT_TRUE(fs::exists(dir / (std::string("z") + suffix + ".csv"))) << suffix;
}

// The options dialog's "KML": every contour into a temporary document, opened.
TEST_F(ExportMenu, TheOptionsPageShowsTheWholeMap)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    bool seen = false;
    kvtest::onmodal<QDialog>(
        [](QDialog &dialog) {
            auto *button = dialog.findChild<QPushButton *>("openmapkml");
            if (button && button->isEnabled())
                button->click();
            dialog.reject();
        },
        &seen);
    tscriptedasker answers;
    taskerscope scope(&answers);
    run("&Файл/&Параметри");
    EXPECT_TRUE(seen);
    EXPECT_TRUE(answers.asked().empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].extension(), ".kml");
    const std::string text = readall(opened[0]);
    EXPECT_GT(count(text, "<Placemark>"), 0u);
    EXPECT_NE(text.find("<scale>0.1</scale>"), std::string::npos);
}

} // namespace

// The separated-text files have one line for each sub-compartment named by
// letters: the enterprise's outline, filed under an empty name, is none.
TEST_F(ExportMenu, TheSeparatedTextLeavesTheOutlineOut)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    makeoutline(map);
    size_t lettered = 0;
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (const tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
            if (projectcontour(*c) && valint(miktowin(c->name)) == 0)
                ++lettered;
    ASSERT_GT(lettered, 0u);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    for (const char *item : {"&Файл/Export/Изход в Excel текст", "&Файл/Export/Изход Excel от ZEM"}) {
        SCOPED_TRACE(item);
        opened.clear();
        choose(out / "x.csv");
        tscriptedasker answers({mrYes, mrYes});
        taskerscope scope(&answers);
        run(item);
        ASSERT_FALSE(opened.empty());
        // The header and one line a sub-compartment.
        EXPECT_EQ(count(readall(opened.front()), "\r\n"), lettered + 1);
    }
}
