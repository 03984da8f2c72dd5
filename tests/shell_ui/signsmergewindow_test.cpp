// Signs on lines and the merge of sub-compartments through the real main
// window and map window: a sign placed with a click beside a line, shown at
// once, undone and redone back to the same file; two sub-compartments merged
// from the menu and the map saved and read back.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/gsstore.h"
#include "shell/lastfiles.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/toolbars.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/shell_ui/pixels.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

using kvtest::differences;

class SignsAndMergeWindow : public kvtest::teditwindow
{
  protected:
    // Compartment "12" with "1" (100..500) and "2" (500..900) side by side,
    // sharing the line x = 500, labelled at (300, 300) and (700, 300); saved
    // and opened from the menu.
    TMDIChild *opentwosubcompartments()
    {
        {
            tafile map;
            totdel *o12 = maptest::otdel(map, "12");
            tline *a = maptest::addline(map, {{500, 100}, {100, 100}, {100, 500}, {500, 500}});
            tline *s = maptest::addline(map, {{500, 500}, {500, 100}});
            tline *b = maptest::addline(map, {{500, 100}, {900, 100}, {900, 500}, {500, 500}});
            maptest::addring(map, o12, "1", {{a, true}, {s, true}})->MoveTo(300, 300);
            maptest::addring(map, o12, "2", {{b, true}, {s, true}})->MoveTo(700, 300);
            map.calcextents();
            EXPECT_TRUE(map.save(enginepath(dir_ / "merge.a")));
        }
        chosen_ = {enginepath(dir_ / "merge.a")};
        run("&Файл/Отваряне на прозорец");
        auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
        if (!window)
            return nullptr;
        settle(*window);
        form_->activateWindow();
        QApplication::processEvents();
        return window;
    }

    std::string filebytes(tafile &map)
    {
        const std::string path = enginepath(dir_ / "copy.a");
        EXPECT_TRUE(map.save(path));
        map.saved = 0;
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Sign 141 north of the line y = 0 drawn west to east stands along it (angle 0),
// south of it half round (pi).
TEST_F(SignsAndMergeWindow, ASignClickedBesideALineStandsOnItAndIsUndoneAndRedone)
{
    struct tside {
        const char *what;
        float y;
        double angle;
    };
    for (const tside &side : {tside{"north", 4, 0}, tside{"south", -4, std::numbers::pi}}) {
        SCOPED_TRACE(side.what);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        const std::string before = filebytes(map);
        const QImage picture = pictures(window).first;

        form_->Setcommand(54);
        ASSERT_EQ(window.currentcommand(), 54);
        EXPECT_EQ(form_->statuspanel(2).text(), fromwin(mapcommandname(54)));
        click(window, at(window, 500, side.y));
        ASSERT_EQ(map.signs(141).count(), 1u);
        const tsign &sign = *map.signs(141).begin();
        float x = 0, y = 0;
        sign.GetPos(x, y);
        EXPECT_NEAR(x, 500, 2);
        EXPECT_EQ(y, 0);
        EXPECT_NEAR(sign.angle(), side.angle, 1e-5);
        EXPECT_EQ(map.saved, 0);
        EXPECT_EQ(map.undo().cursor(), 0);
        EXPECT_FALSE(window.paintpending()) << "the sign is drawn, the map not painted again";
        EXPECT_GT(differences(picture, pictures(window).first), 0) << "the sign shows at once";
        // The command stays for the next sign, its name in the status bar.
        EXPECT_EQ(window.currentcommand(), 54);
        EXPECT_EQ(form_->statuspanel(2).text(), fromwin(mapcommandname(54)));

        const std::string after = filebytes(map);
        EXPECT_NE(after, before);
        ASSERT_TRUE(map.undo().undo());
        EXPECT_EQ(filebytes(map), before);
        ASSERT_TRUE(map.undo().redo());
        EXPECT_EQ(filebytes(map), after);

        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The two merged from the menu into "9" labelled at (500, 300).
TEST_F(SignsAndMergeWindow, TwoSubCompartmentsMergedFromTheMenuAreSavedAndReadBack)
{
    TMDIChild *window = opentwosubcompartments();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();

    // The points, given while the merge waits for them, and the number, typed
    // into the dialog when it asks.
    std::vector<tfloatpoint> points{{300, 300}, {700, 300}, {500, 300}};
    std::vector<std::string> prompts;
    bool asked = false;
    QTimer driver;
    driver.setInterval(5);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->setTextValue(u("9"));
            dialog->accept();
        } else if (!points.empty() && window->commands()->waitingforpoint()) {
            prompts.push_back(towin(form_->statuspanel(2).text()));
            const tfloatpoint p = points.front();
            points.erase(points.begin());
            click(*window, at(*window, p.x, p.y));
        }
    });
    driver.start();
    run("Обекти/Подотдели/Обединяване");
    driver.stop();
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(asked);
    EXPECT_EQ(prompts, (std::vector<std::string>{std::string("Посечете първи подотдел"_w),
                                                 std::string("Посечете втори подотдел"_w),
                                                 std::string("Посочете място за номера"_w)}));

    totdel *o12 = nullptr;
    ASSERT_TRUE(map.findotdel("12", o12));
    ASSERT_NE(o12->contours, nullptr);
    tcontour *merged = o12->contours;
    EXPECT_EQ(merged->next, nullptr);
    EXPECT_EQ(merged->name, "9");
    EXPECT_EQ(map.curcontour, merged);
    EXPECT_FLOAT_EQ(merged->area, 320000);
    EXPECT_EQ(merged->ringcount(), 2);
    EXPECT_EQ(map.saved, 0) << "closing asks about the merge";

    const std::string path = enginepath(dir_ / "merged.a");
    ASSERT_TRUE(map.save(path));
    tafile back;
    ASSERT_TRUE(back.open(path, nullptr, 0, 0, false));
    tcontour *read = nullptr;
    ASSERT_TRUE(back.findpodotdel("12", "9", read));
    EXPECT_EQ(read->ringcount(), 2);
    EXPECT_EQ(read->ring()[0].forward, merged->ring()[0].forward);
    EXPECT_EQ(read->ring()[1].forward, merged->ring()[1].forward);
    EXPECT_EQ(read->labelx, 500);
    EXPECT_EQ(read->labely, 300);
    EXPECT_EQ(back.contourcount(), 1);

    map.saved = 1;
    run("&Файл/&Затваряне прозорец");
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct toutsidecase {
    const char *what;
    const char *otdel, *pod; // typed, UTF-8
    bool set;
};

// Command 73 ("Външен" of the contour bar) on the label of "2": the dialog shows the present outside number;
// both fields set it, either left empty removes it, and each marks the map changed.
TEST_F(SignsAndMergeWindow, OutsideNumberIsSetAndRemovedFromTheContourBar)
{
    TMDIChild *window = opentwosubcompartments();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    tcontour *two = nullptr;
    ASSERT_TRUE(map.findpodotdel("12", "2", two));
    const toutsidecase cases[] = {
        {"both fields", " 7 ", "а", true},
        {"no compartment", "", "а", false},
        {"set again", "7", "б", true},
        {"no sub-compartment", "7", " ", false},
    };
    for (const toutsidecase &c : cases) {
        SCOPED_TRACE(c.what);
        map.saved = 1;
        QAction *button = nullptr;
        for (QAction *a : form_->toolbars()->bar(tbar::contour)->actions())
            if (a->text() == u("Външен"))
                button = a;
        ASSERT_NE(button, nullptr);
        // The bar's button asks for the project's working mark, which a map
        // opened outside the register lacks: its command is selected as the
        // button would.
        EXPECT_FALSE(button->isEnabled());
        form_->Setcommand(73);
        ASSERT_EQ(window->currentcommand(), 73);
        QString shownotdel, shownpod;
        bool answered = false;
        QTimer driver;
        driver.setInterval(5);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            auto *otdel = dialog ? dialog->findChild<QLineEdit *>("otdel") : nullptr;
            auto *pod = dialog ? dialog->findChild<QLineEdit *>("pod") : nullptr;
            if (!otdel || !pod)
                return;
            shownotdel = otdel->text();
            shownpod = pod->text();
            otdel->setText(u(c.otdel));
            pod->setText(u(c.pod));
            answered = true;
            dialog->accept();
        });
        driver.start();
        click(*window, at(*window, 700, 300));
        driver.stop();
        ASSERT_TRUE(answered);
        EXPECT_EQ(map.saved, 0);
        EXPECT_EQ(map.curcontour, two);
        ASSERT_EQ(bool(two->parent), c.set);
        if (c.set) {
            EXPECT_EQ(two->parent->compartment, "7");
            EXPECT_EQ(two->parent->subcompartment, wintomik(cp1251::fromutf8(c.pod)));
        } else {
            EXPECT_EQ(shownotdel, u("7")) << "the dialog showed the number there was";
        }
        form_->Setcommand(0);
    }
    // The map saved reads the last number back: none.
    const std::string path = enginepath(dir_ / "outside.a");
    ASSERT_TRUE(map.save(path));
    tafile back;
    ASSERT_TRUE(back.open(path, nullptr, 0, 0, false));
    tcontour *read = nullptr;
    ASSERT_TRUE(back.findpodotdel("12", "2", read));
    EXPECT_FALSE(read->parent);
    map.saved = 1;
    run("&Файл/&Затваряне прозорец");
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
