// The choosers installed in the real main window and map window: "Изтриване в
// контур" and "Изтриване извън контур" of the edit menu with the
// sub-compartment typed into the picker, and the picker's file combo over the
// window's map files.
#include "forest/ui/choosepod.h"
#include "forest/ui/choosers.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "project/tables/projects.h"
#include "shell/ui/childtools.h"
#include "tests/shell_ui/editwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Two squares side by side, sub-compartments 1 and 2 of compartment 7, with
// a line, a sign and a text in each.
class ChoosersInTheMapWindow : public kvtest::teditwindow
{
  protected:
    // The base fixture is set up first, then the service is installed by the address of a member.
    // TearDown goes in reverse and puts back null, so no pointer to choosers_ is left behind once
    // the fixture is destroyed.
    void SetUp() override
    {
        teditwindow::SetUp();
        installchooserservice(&choosers_);
    }
    void TearDown() override
    {
        installchooserservice(nullptr);
        teditwindow::TearDown();
    }

    // The line is built over the map's own point set and then inserted under its type. Below, type
    // 1 serves for the sides of the squares and type 2 for the loose lines inside them.
    static tline *line(tafile &map, uint8_t type, float x1, float y1, float x2, float y2)
    {
        tline *l = newtwopointline(&map.points(), type, x1, y1, x2, y2);
        map.insertline(l, type);
        return l;
    }
    // Each side comes with a direction: true follows the line from its first point to its second,
    // false walks it backwards, so the four links form a closed ring. The link is recorded both
    // ways, contour to line and line to contour. Bounds, area and the label point are worked out
    // only after all sides are in.
    static void square(tafile &map, totdel *otdel, const char *name,
                       const std::vector<std::pair<tline *, bool>> &sides)
    {
        tcontour *c = newpodcontour();
        c->name = name;
        for (const auto &[side, forward] : sides) {
            c->appendlink(side, forward);
            side->addcontour(c);
        }
        map.insertcontour(otdel, c);
        c->calcbounds();
        c->calcarea();
        c->centroid(c->labelx, c->labely);
    }

    // Builds the map in memory, saves it and opens it through the menu, so the returned window
    // works on a map read back from disk and not on the local one, which ends with this method.
    TMDIChild &openproject()
    {
        tafile map;
        totdel *seven = map.addotdel("7");
        // One line bounds both squares: square 1 takes it upwards, from y 0 to 1000, and square 2
        // closes its ring with it downwards. That makes seven lines of type 1 for two squares, not
        // eight.
        tline *shared = line(map, 1, 1000, 0, 1000, 1000);
        square(map, seven, "1",
               {{line(map, 1, 0, 0, 1000, 0), true},
                {shared, true},
                {line(map, 1, 1000, 1000, 0, 1000), true},
                {line(map, 1, 0, 1000, 0, 0), true}});
        square(map, seven, "2",
               {{line(map, 1, 1000, 0, 2000, 0), true},
                {line(map, 1, 2000, 0, 2000, 1000), true},
                {line(map, 1, 2000, 1000, 1000, 1000), true},
                {shared, false}});
        line(map, 2, 100, 500, 900, 500);
        line(map, 2, 1100, 500, 1900, 500);
        // A sign at y 300 and a text at y 700 share each x, which is why 300 and 1300 appear twice
        // in the expected lists.
        for (float x : {300.0f, 1300.0f}) {
            tsign *sign = nullptr;
            newsignat(sign, visiblesign(), x, 300, 0);
            EXPECT_TRUE(map.insertsign(sign, sign->number()));
            ttext *text = nullptr;
            newtextat(text, x < 1000 ? "IN" : "OUT", 1, 7, x, 700, 0, 0);
            map.inserttext(text, 1);
        }
        map.calcextents();
        const std::string path = enginepath(dir_ / "forest.a");
        EXPECT_TRUE(map.save(path));
        chosen_ = {path};
        run("&Файл/Отваряне на прозорец");
        auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
        EXPECT_NE(window, nullptr);
        settle(*window);
        // The register would make the project a working one.
        window->curmapfile()->project.status = psWorking;
        form_->activateWindow();
        form_->UpdateMenuItems();
        QApplication::processEvents();
        return *window;
    }

    // The x of what is left: lines of type 2, signs, texts.
    static std::vector<float> inner(tafile &map)
    {
        std::vector<float> xs;
        for (tline *l = map.lines(2).head; l; l = l->next)
            xs.push_back(l->bounds.Left);
        for (int32_t n = 0; n < tafile::signnumbers; ++n)
            for (tsign *s = map.signs(n).head(); s; s = s->next())
                xs.push_back(s->x());
        for (ttext *t : map.texts(1)) {
            float x = 0, y = 0;
            t->GetPos(x, y);
            xs.push_back(x);
        }
        // Sorted, so that the comparison does not depend on the order in which the map stores its
        // elements.
        std::sort(xs.begin(), xs.end());
        return xs;
    }
    // Names each contour with its compartment, as in "7/1", in the order of the map's lists. The
    // result is not sorted, so the expected lists must follow that order.
    static std::vector<std::string> contours(tafile &map)
    {
        std::vector<std::string> names;
        const totdellist &list = map.otdels();
        for (int32_t i = 0; i < list.count(); ++i)
            for (tcontour *c = list.at(i)->contours; c; c = c->next)
                names.push_back(list.at(i)->name + "/" + c->name);
        return names;
    }

    // Sends one key press per character, carried as the event's text with no key code. The edit
    // then takes it as typing by the user and emits textEdited, which setText would not do.
    static void type(QLineEdit *edit, const char *text)
    {
        edit->setFocus();
        edit->clear();
        for (const QChar c : QString::fromUtf8(text)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }

    tforestchoosers choosers_;
};

// One menu command with the question it must ask, in UTF-8, and what must remain on the map
// afterwards.
struct tdeletecase {
    const char *item;
    const char *question;
    std::vector<float> left; // the x of the inner elements kept
    std::vector<std::string> contours;
    int32_t type1lines;
};

TEST_F(ChoosersInTheMapWindow, TheChosenSubCompartmentKeepsOrLosesWhatLiesInsideIt)
{
    // Sub-compartment 1 spans x 0 to 1000. Deleting inside it removes the elements at 100, 300 and
    // 300 but no contour or side. Deleting outside removes those from 1100 on, and contour 7/2
    // with its three own sides: 7 - 3 = 4, since the shared side still bounds 7/1.
    const std::vector<tdeletecase> cases{
        {"&Редакция/Изтриване в контур",
         "Сигурни ли сте, че желаете да изтриете данните в контура?",
         {1100, 1300, 1300},
         {"7/1", "7/2"},
         7},
        {"&Редакция/Изтриване извън контур",
         "Сигурни ли сте, че желаете да изтриете данните извън контура?",
         {100, 300, 300},
         {"7/1"},
         4},
    };
    for (const tdeletecase &k : cases) {
        SCOPED_TRACE(k.item);
        TMDIChild &window = openproject();
        tafile &map = *window.curmapfile();
        // Checks the starting state after the save and reload, so that a later difference can only
        // come from the command.
        ASSERT_EQ(inner(map), (std::vector<float>{100, 300, 300, 1100, 1300, 1300}));
        ASSERT_EQ(contours(map), (std::vector<std::string>{"7/1", "7/2"}));
        // A move by zero gives the history an entry, and the map is marked as saved. Without these
        // two steps the checks for an empty history and for saved being 0 could pass with the
        // command doing nothing.
        map.undo().add(new tmovecmd(map, map.lines(2).head, 0, 0));
        map.saved = 1;
        tscriptedasker answers({mrYes});
        taskerscope scope(&answers);
        bool picked = false;
        // Queued before the command runs, because the modal picker holds up run() until it closes;
        // the timer fires in the picker's own event loop. A failed ASSERT leaves only the lambda,
        // so picked is checked again outside.
        QTimer::singleShot(0, form_.get(), [&] {
            auto *picker = dynamic_cast<Tfchoosepod *>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            picked = true;
            type(picker->findChild<QLineEdit *>("Edit1"), "7");
            type(picker->findChild<QLineEdit *>("Edit2"), "1");
            picker->findChild<QPushButton *>("OKButton")->click();
        });
        run(k.item);
        settle(window);
        EXPECT_TRUE(picked);
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_EQ(answers.asked()[0].text, cp1251::fromutf8(k.question));
        ASSERT_NE(map.curcontour, nullptr);
        EXPECT_EQ(map.curcontour->name, "1");
        EXPECT_EQ(inner(map), k.left);
        EXPECT_EQ(contours(map), k.contours);
        int32_t boundary = 0;
        for (tline *l = map.lines(1).head; l; l = l->next)
            ++boundary;
        EXPECT_EQ(boundary, k.type1lines);
        EXPECT_EQ(map.undo().count(), 0) << "the history is cleared";
        EXPECT_EQ(map.saved, 0);
        // The script held a single reply, already used, so the map is marked as saved again before
        // its window is closed.
        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        // processEvents alone may leave deferred deletions pending. They are delivered here so
        // that a window closed in this case does not linger into the next one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another map file chosen in the combo becomes the window's current one and
// stays so after "Изход", which puts back what that file had current.
TEST_F(ChoosersInTheMapWindow, AMapFileChosenInThePickerBecomesTheWindowsCurrentOne)
{
    TMDIChild &window = openproject();
    tafile &first = *window.curmapfile();
    totdel *seven = first.otdels().at(0);
    tcontour *two = seven->contours->next;
    // Gives the first file a current contour of its own, so that the end of the test can tell
    // whether the picker left it as it was.
    first.curotdel = seven;
    first.curcontour = two;
    tafile *second = window.newmapfile();
    ASSERT_NE(second, nullptr);
    second->addotdel("3");
    // The picker has to start on the first file, whichever one is current after the second was
    // added.
    window.setcurmapfile(&first);
    tscriptedasker answers;
    taskerscope scope(&answers);
    QStringList shown;
    QTimer::singleShot(0, form_.get(), [&] {
        auto *picker = dynamic_cast<Tfchoosepod *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        auto *combo = picker->findChild<QComboBox *>("ComboBox1");
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(first.name.c_str()));
        combo->setFocus();
        // With two entries, Down from index 0 or Up from index 1 lands on the other file, so the
        // order of the combo does not matter.
        QTest::keyClick(combo, combo->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(window.curmapfile(), second);
        // Reads lists and edits in one pass: a name that is not a list widget is read as a line
        // edit. An empty list adds nothing, while an empty edit adds an empty string.
        for (auto *list : {"ListBox1", "ListBox2", "Edit1", "Edit2"})
            if (auto *box = picker->findChild<QListWidget *>(list))
                for (int i = 0; i < box->count(); ++i)
                    shown << box->item(i)->text();
            else
                shown << picker->findChild<QLineEdit *>(list)->text();
        picker->findChild<QPushButton *>("ExitButton")->click();
    });
    EXPECT_FALSE(choosepodotdel(window));
    // The lists hold one entry between them, the padded "    3"; then come "3" from Edit1 and the
    // empty Edit2, as the second file's compartment has no contours. Nothing of compartment 7 is
    // left over from the first file.
    EXPECT_EQ(shown, (QStringList{"    3", "3", ""}));
    EXPECT_EQ(window.curmapfile(), second);
    EXPECT_EQ(second->curotdel, nullptr);
    EXPECT_EQ(first.curcontour, two);
    EXPECT_TRUE(answers.asked().empty());
}

} // namespace
