// The main road through the program: an exchange file imported from the menu
// into a new map window, the tests run, a finding located from the error list,
// the window closed.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkstartup.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/findings/errornames.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmnom.h"
#include "project/tables/gsstore.h"
#include "project/tables/tablelayer.h"
#include "project/ui/errlistform.h"
#include "shell/lastfiles.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/tools/zemgen.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class EndToEnd : public tmainroad
{
};

TEST_F(EndToEnd, ImportTestLocateAFindingAndClose)
{
    tzemgenoptions options;
    options.compartments = 2;
    options.subcompartments = 3;
    options.hunting = false;
    options.plant = {102, 205};
    tzemgenfile generated = generatezem(options);
    ASSERT_TRUE(plantclosepoints(generated.text));
    const fs::path file = dir / "in" / "Gora.zem";
    std::ofstream(file, std::ios::binary) << generated.text;

    std::vector<tfiledialog> dialogs;
    setfiledialoghook([&](QWidget &, const tfiledialog &dialog) {
        dialogs.push_back(dialog);
        return std::vector<std::string>{enginepath(file)};
    });
    tscriptedasker answers;
    taskerscope scope(&answers);

    // The import, from the menu, into a window of its own.
    run("&Файл/Import/ZEM 2.10 / 2.11 / 2.12 тест лесоустройство");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].multiple);
    ASSERT_EQ(form->mapwindows().size(), 1u);
    auto *window = dynamic_cast<TMDIChild *>(form->activemapwindow());
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    ASSERT_GT(map.otdels().count(), 0);
    // A fresh data folder: no old data to replace. (Without the network the
    // Natura 2000 check only leaves a notice.)
    for (const tmsgrequest &asked : answers.asked())
        EXPECT_NE(asked.type, mtConfirmation) << asked.text;
    ASSERT_FALSE(lastfiles().empty());
    std::string folder, name, extension;
    splitpathname(map.name, folder, name, extension);
    EXPECT_EQ(lastfiles().paths()[0], map.name); // as the file system spells it
    settle(*window);
    ASSERT_NE(window->cachedpicture(), nullptr);

    // The tests, then the list of what they found.
    run("Тест/Тест на данните");
    settle(*window);
    const tfloatrect before = window->canvas()->worldwindow();

    const tlocated seen = locatefromlist(*window, 240);
    ASSERT_TRUE(seen.listed);
    // The reader's planted findings and the close points of the data test.
    for (int32_t code : {102, 205, 240})
        EXPECT_NE(std::find(seen.codes.begin(), seen.codes.end(), code), seen.codes.end()) << code;

    // Located: the finding's sub-compartment is marked and the view went to it.
    ASSERT_NE(seen.marked, nullptr);
    EXPECT_EQ(trimblanks(seen.marked->name), trimblanks(wintomik(seen.finding.pod)));
    EXPECT_TRUE(window->hasoverlay("mark"));
    EXPECT_FALSE(seen.view.equals(before));
    EXPECT_TRUE(seen.view.intersects(seen.marked->contourbounds()));

    // Closed from the menu; the main window forgets it.
    QPointer<TMDIChild> guard(window);
    run("&Файл/&Затваряне прозорец");
    for (int i = 0; i < 100 && guard; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(form->mapwindows().empty());
    EXPECT_EQ(form->activemapwindow(), nullptr);
}

} // namespace
