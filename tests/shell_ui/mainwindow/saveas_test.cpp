// Saving from the program through the real main window and map window: when
// "Запис", Save As and the exchange exports can be used, the Save As dialog
// each item opens, what each chosen type writes, the overwrite question, a
// map without an enterprise, and failed writes that leave everything as it was.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "project/tables/dmdata.h"
#include "shell/lastfiles.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/saveas.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/tools/zemgen.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

std::string versionline(const fs::path &file)
{
    std::istringstream in(readall(file));
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VERSION"))
            return line.substr(0, line.find('\r'));
    return {};
}

class SaveAs : public tmainroad
{
  protected:
    // A generated project imported from the menu: a tested project.
    TMDIChild *importproject()
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 2;
        options.hunting = false;
        tscriptedasker answers;
        taskerscope scope(&answers);
        TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
        if (window)
            settle(*window);
        return window;
    }
    // The dialog's answer: the type and the name, or a cancel.
    void choose(int32_t type, const fs::path &name)
    {
        setsavefiledialoghook([this, type, name](QWidget &, tsavefiledialog &dialog) {
            asked.push_back(dialog);
            dialog.type = type;
            dialog.name = enginepath(name);
            return true;
        });
    }
    QAction *savebutton() const { return form->toolbars()->item(tbar::standard, "Запис като"); }

    std::vector<tsavefiledialog> asked;
};

TEST_F(SaveAs, ExchangeExportsWorkOnATestedProjectSavingNeedsAWorkingOne)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->mapfilemaybechanged());
    ASSERT_FALSE(editpermitted());
    // A tested project: its map file is not to be changed under its name.
    EXPECT_FALSE(menu("&Файл/Запис на файл")->isEnabled());
    EXPECT_FALSE(form->action("FileSave")->isEnabled());
    EXPECT_FALSE(menu("&Файл/Запис на файл като")->isEnabled());
    // Writing it elsewhere is not changing it.
    for (const char *item :
         {"&Файл/Export/ZEM 2.00", "&Файл/Export/ZEM 2.10", "&Файл/Export/ZEM 2.11", "&Файл/Export/ZEM 2.12"})
        EXPECT_TRUE(menu(item)->isEnabled()) << item;
    ASSERT_NE(savebutton(), nullptr);
    EXPECT_TRUE(savebutton()->isEnabled());
    // So are the KML and separated-text exports; MIF/MID is not built: it stays off.
    for (const char *item :
         {"&Файл/Export/KML", "&Файл/Export/Изход в Excel текст", "&Файл/Export/Изход е Excel с код",
          "&Файл/Export/Изход Excel от ZEM", "&Редакция/Избраните в KML"})
        EXPECT_TRUE(menu(item)->isEnabled()) << item;
    EXPECT_FALSE(menu("&Файл/Export/MIF/MID && SHP")->isEnabled());

    // Made a working project in the register and opened again: "Запис" and
    // Save As too, and Ctrl+S reaches Save As.
    ASSERT_NO_FATAL_FAILURE(makeworking(*window->curmapfile()));
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->mapfilemaybechanged());
    EXPECT_TRUE(editpermitted());
    EXPECT_TRUE(menu("&Файл/Запис на файл")->isEnabled());
    EXPECT_TRUE(form->action("FileSave")->isEnabled());
    EXPECT_TRUE(menu("&Файл/Запис на файл като")->isEnabled());
    setsavefiledialoghook([this](QWidget &, tsavefiledialog &dialog) {
        asked.push_back(dialog);
        return false;
    });
    QKeyEvent key(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QApplication::sendEvent(window, &key);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].type, 0);
}

TEST_F(SaveAs, EachItemOpensTheDialogOnItsTypeAndTheChosenTypeIsWritten)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    const std::string original = map.name;
    const std::string originalbytes = readall(nativepath(original));
    const fs::path out = dir / "out";
    fs::create_directories(out);
    form->setloaddir(enginepath(dir / "in") + "/");

    struct tcase {
        const char *item; // empty: the tool button
        int32_t starttype;
        int32_t chosen;
        const char *name;    // as chosen in the dialog
        const char *written; // what appears in out
        const char *version; // empty for a map file
        // The closing message's list of what the version does not carry.
        std::vector<const char *> lost;
    };
    const tcase cases[] = {
        {"&Файл/Export/ZEM 2.00",
         2,
         2,
         "v200.txt",
         "v200.zem",
         "VERSION    2.00",
         {"описанията на подотделите, дървесните видове, бъдещият състав и участъците "
          "(PODOTDELI1, WOODTYPE, COMPOSITE, SECTIONS)"}},
        {"&Файл/Export/ZEM 2.10",
         3,
         3,
         "v210",
         "v210.zem",
         "VERSION    2.10",
         {"данните за Натура 2000 на подотделите (NATURAB, NATURAH, MESTOOB, ZONANB, ZONANH)",
          "полетата NASOKIST и VG18 на подотделите"}},
        {"&Файл/Export/ZEM 2.12", 5, 5, "v212.zem", "v212.zem", "VERSION    2.12", {}},
        // The button opens on the first type, under the map's own name.
        {"", 0, 4, "v211.zem", "v211.zem", "VERSION    2.11", {"полетата NASOKIST и VG18 на подотделите"}},
        // The type chosen in the dialog decides, not the item's.
        {"&Файл/Export/ZEM 2.11", 4, 1, "Kopie.a", "Kopie.a", "", {}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(*c.item ? c.item : "tool button");
        asked.clear();
        choose(c.chosen, out / c.name);
        tscriptedasker answers;
        taskerscope scope(&answers);
        if (*c.item)
            run(c.item);
        else
            savebutton()->trigger();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, QString::fromUtf8("Запис като"));
        EXPECT_EQ(asked[0].filter, QStringLiteral("*.a (*.a);;ZEM 2.00 (*.zem);;ZEM 2.10 (*.zem);;"
                                                  "ZEM 2.11 (*.zem);;ZEM 2.12 (*.zem)"));
        EXPECT_EQ(asked[0].folder, form->loaddir());
        EXPECT_EQ(asked[0].type, c.starttype);
        std::string folder, name, extension;
        splitpathname(original, folder, name, extension);
        EXPECT_EQ(asked[0].name, c.starttype == 0 ? original : folder + name + ".zem");
        const fs::path written = out / c.written;
        // An exchange file ends with a message that it was written and what
        // its version does not carry; a map file with none.
        std::vector<std::string> said;
        for (const tmsgrequest &r : answers.asked())
            said.push_back(cp1251::toutf8(r.text));
        if (*c.version) {
            std::string expected = "Файлът " + cp1251::toutf8(enginepath(written)) + " е записан.";
            if (!c.lost.empty()) {
                expected += std::string("\nВерсия ") + std::string(c.version).substr(11) + " не носи:";
                for (const char *item : c.lost)
                    expected += std::string("\n - ") + item;
            }
            EXPECT_EQ(said, std::vector<std::string>{expected});
        } else {
            EXPECT_TRUE(said.empty());
        }

        ASSERT_TRUE(fs::is_regular_file(written));
        if (*c.version) {
            EXPECT_EQ(versionline(written), c.version);
            // An export leaves the map, its file and the list alone.
            EXPECT_EQ(map.name, original);
            EXPECT_EQ(lastfiles().paths().at(0), original);
        } else {
            // The map file now lives under the new name: the caption and
            // the list's first entry say so, and it reads back whole.
            EXPECT_EQ(map.name, enginepath(written));
            EXPECT_TRUE(window->windowTitle().startsWith(fromwin(enginepath(written))))
                << window->windowTitle().toStdString();
            EXPECT_EQ(lastfiles().paths().at(0), enginepath(written));
            tafile copy;
            ASSERT_TRUE(copy.open(enginepath(written), nullptr, 0, 0, false));
            EXPECT_EQ(copy.linecount(), map.linecount());
            EXPECT_EQ(copy.signcount(), map.signcount());
            EXPECT_EQ(copy.contourcount(), map.contourcount());
        }
        EXPECT_EQ(readall(nativepath(original)), originalbytes);
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(out, ignored))
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    }
}

TEST_F(SaveAs, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    const std::string original = map.name;
    struct tcase {
        const char *item;
        int32_t type;
        const char *name;
        int answer;
    };
    const tcase cases[] = {
        {"&Файл/Export/ZEM 2.12", 5, "old.zem", mrNo},
        {"&Файл/Export/ZEM 2.12", 1, "old.a", mrNo},
        {"&Файл/Export/ZEM 2.12", 5, "old.zem", mrYes},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.answer == mrYes ? " yes" : " no"));
        const fs::path target = dir / c.name;
        std::ofstream(target, std::ios::binary) << "old";
        choose(c.type, target);
        tscriptedasker answers({c.answer});
        taskerscope scope(&answers);
        run(c.item);
        // The question, and once written the closing message.
        ASSERT_EQ(answers.asked().size(), c.answer == mrYes ? 2u : 1u);
        EXPECT_EQ(answers.asked()[0].type, mtConfirmation);
        EXPECT_EQ(answers.asked()[0].text,
                  std::string("Желаете ли да презапиша файла "_w) + enginepath(target));
        if (c.answer == mrNo)
            EXPECT_EQ(readall(target), "old");
        else
            EXPECT_EQ(versionline(target), "VERSION    2.12");
        EXPECT_EQ(map.name, original);
        EXPECT_EQ(lastfiles().paths().at(0), original);
    }
}

TEST_F(SaveAs, AMapWithoutAnEnterpriseIsNotWrittenAsAnExchangeFile)
{
    // A map file of no project, opened from the menu.
    const fs::path plain = dir / "in" / "plain.a";
    {
        tscriptedasker quiet;
        taskerscope scope(&quiet);
        tafile blank;
        ASSERT_TRUE(blank.save(enginepath(plain)));
    }
    setfiledialoghook(
        [plain](QWidget &, const tfiledialog &) { return std::vector<std::string>{enginepath(plain)}; });
    run("&Файл/Отваряне на прозорец");
    TMDIChild *window = activewindow();
    ASSERT_NE(window, nullptr);
    // No enterprise of the nomenclature goes by its code.
    ASSERT_TRUE(window->curmapfile()->gs().name().empty());

    const fs::path target = dir / "plain.zem";
    choose(5, target);
    tscriptedasker answers;
    taskerscope scope(&answers);
    run("&Файл/Export/ZEM 2.12");
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].kind, tmsgrequest::notice);
    EXPECT_EQ(answers.asked()[0].text, std::string("Няма дефинирано държавно лесничейство"_w));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(SaveAs, AFailedSaveLeavesTheFilesTheNameAndTheListAsTheyWereAndSaysSo)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    const std::string original = map.name;
    const QString caption = window->windowTitle();
    // A folder where the exchange file should go.
    const fs::path taken = dir / "taken.zem";
    fs::create_directories(taken / "inside");
    struct tcase {
        int32_t type;
        fs::path name;
        const char *message; // how the message begins
    };
    const tcase cases[] = {
        {1, dir / "missing" / "Kopie.a", "save "},
        {5, dir / "missing" / "Kopie.zem", "Грешка при запис на файла "},
        {5, taken, "Грешка при запис на файла "},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name.string());
        choose(c.type, c.name);
        // Yes to replacing what is there.
        tscriptedasker answers({mrYes});
        taskerscope scope(&answers);
        run("&Файл/Export/ZEM 2.12");
        ASSERT_FALSE(answers.asked().empty());
        const std::string told = answers.asked().back().text;
        EXPECT_TRUE(told.starts_with(cp1251::fromutf8(c.message))) << cp1251::toutf8(told);
        EXPECT_EQ(map.name, original);
        EXPECT_EQ(window->windowTitle(), caption);
        EXPECT_EQ(lastfiles().paths().at(0), original);
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
}

TEST_F(SaveAs, TheDialogOpensOnTheTypeAndNameAskedAndGivesBackTheChosenOnes)
{
    const fs::path folder = dir / "in";
    tsavefiledialog request;
    request.caption = QString::fromUtf8("Запис като");
    request.filter = QStringLiteral("*.a (*.a);;ZEM 2.00 (*.zem);;ZEM 2.11 (*.zem)");
    request.folder = enginepath(folder);
    request.name = enginepath(folder / "Gora.zem");
    request.type = 3;
    struct tseen {
        bool shown = false;
        QString title, filter;
        QStringList files;
        bool confirms = true;
    } seen;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.shown = true;
        seen.title = dialog->windowTitle();
        seen.filter = dialog->selectedNameFilter();
        seen.files = dialog->selectedFiles();
        seen.confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectNameFilter(QStringLiteral("*.a (*.a)"));
        dialog->selectFile(QString::fromStdString((folder / "Kopie.a").string()));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(choosesavefile(*form, request));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QString::fromUtf8("Запис като"));
    EXPECT_EQ(seen.filter, QStringLiteral("ZEM 2.11 (*.zem)"));
    EXPECT_EQ(seen.files, QStringList{QString::fromStdString((folder / "Gora.zem").string())});
    // The command asks its own question before replacing a file.
    EXPECT_FALSE(seen.confirms);
    EXPECT_EQ(request.type, 1);
    EXPECT_EQ(request.name, enginepath(folder / "Kopie.a"));
}

} // namespace
