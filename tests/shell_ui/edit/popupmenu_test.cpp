// The map window's popup menu in the real main window and map window: opened
// by the right button, its items in order with their separators, the delete
// item alive only with a selection, and the commands its items select.
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/edit/selection.h"
#include "shell/cardsvc.h"
#include "shell/ui/childtools.h"
#include "shell/ui/options.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/support/onmodal.h"
#include "tests/support/onpopup.h"

#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <cstdlib>

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The cards as the forms register them; "Редакция" waits for them.
class tsilentcards : public tcardservice
{
  public:
    void podotdelcard(tmapwindow &, tafile &, const std::string &, const std::string &,
                      const std::string &) override
    {
    }
    void otdelcard(tmapwindow &, tafile &, const std::string &) override {}
    void lconturcard(tafile &, int32_t, int32_t, int32_t, int32_t) override {}
    void lovishtecard(tafile &, int32_t, int32_t, int32_t) override {}
    void lrajoncard(tafile &, int32_t, int32_t) override {}
};

class PopupMenu : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        teditwindow::SetUp();
        installcardservice(&cards_);
    }
    void TearDown() override
    {
        installcardservice(nullptr);
        teditwindow::TearDown();
    }

    // The right button on the map; the step runs on the open menu and
    // closes it.
    void rightclick(TMDIChild &window, const std::function<void(QMenu &)> &step)
    {
        bool opened = false;
        kvtest::onpopup([&](QMenu &menu) {
            opened = true;
            step(menu);
            if (menu.isVisible())
                menu.close();
        });
        QTest::mouseClick(window.surface(), Qt::RightButton, Qt::NoModifier,
                          window.surface()->rect().center());
        QApplication::processEvents();
        EXPECT_TRUE(opened);
    }
    static QAction *item(TMDIChild &window, const char *name)
    {
        QAction *action = window.PopupMenu1()->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // The main window with the menu over it, saved when KV_SHOTS names a folder.
    void keepshot(QMenu &menu, const char *name)
    {
        const char *folder = std::getenv("KV_SHOTS");
        if (!folder || !*folder)
            return;
        QImage picture = form_->grab().toImage();
        QPainter painter(&picture);
        painter.drawImage(form_->mapFromGlobal(menu.pos()), menu.grab().toImage());
        painter.end();
        picture.save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    tsilentcards cards_;
};

// The items in order, "-" for a separator, and which are alive: the delete
// item with a selected element only; the items with nothing of their own to
// do never.
TEST_F(PopupMenu, TheRightButtonOpensTheItemsInOrder)
{
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    const std::vector<QString> expected = {u("Повтори последната команда"),
                                           u("Затвори линията"),
                                           u("-"),
                                           u("Редакция"),
                                           u("Движение"),
                                           u("Въртене"),
                                           u("Изтриване"),
                                           u("-"),
                                           u("Запазване на тек. прозорец"),
                                           u("Запазен прозорец"),
                                           u("-"),
                                           u("Изтриване на избраните"),
                                           u("copy "),
                                           u("Paste"),
                                           u("Параметри"),
                                           u("Затвори менюто")};
    const std::vector<QString> dead = {u("Затвори линията"), u("copy "), u("Paste")};
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "a line selected" : "nothing selected");
        if (selected)
            map.lines(1).head->selected = 1;
        ASSERT_EQ(anyselected(map), selected);
        rightclick(window, [&](QMenu &menu) {
            EXPECT_EQ(menu.objectName(), u("PopupMenu1"));
            std::vector<QString> texts;
            for (QAction *a : menu.actions()) {
                texts.push_back(a->isSeparator() ? u("-") : a->text());
                if (a->isSeparator())
                    continue;
                const bool alive = a->text() == u("Изтриване на избраните")
                                       ? selected
                                       : std::find(dead.begin(), dead.end(), a->text()) == dead.end();
                EXPECT_EQ(a->isEnabled(), alive) << a->text().toStdString();
            }
            EXPECT_EQ(texts, expected);
            keepshot(menu, selected ? "popupmenu-selected" : "popupmenu");
        });
    }
}

// "Редакция" opens cards: without them it is greyed and selects nothing.
TEST_F(PopupMenu, TheEditItemWaitsForTheCards)
{
    TMDIChild &window = openmap();
    for (const bool cards : {true, false}) {
        SCOPED_TRACE(cards ? "with the cards" : "without them");
        installcardservice(cards ? &cards_ : nullptr);
        rightclick(window, [&](QMenu &) { EXPECT_EQ(item(window, "Editany")->isEnabled(), cards); });
        item(window, "Editany")->trigger();
        EXPECT_EQ(window.currentcommand(), cards ? 31 : 0);
        window.SelectMapCommand(0);
    }
}

// The command items select their commands; "Изтриване на избраните" deletes
// after the question; "Параметри" is the main window's options dialog.
TEST_F(PopupMenu, ItemsSelectTheirCommandsDeleteAndOpenTheOptions)
{
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    const std::pair<const char *, uint8_t> commands[] = {
        {"Editany", 31}, {"Moveany", 5}, {"Rotateany", 32}, {"Deleteany", 33}};
    for (const auto &[name, code] : commands) {
        SCOPED_TRACE(name);
        window.SelectMapCommand(0);
        item(window, name)->trigger();
        EXPECT_EQ(window.currentcommand(), code);
    }

    tscriptedasker answers({mrYes});
    taskerscope scope(&answers);
    const int32_t lines = map.linecount();
    map.lines(1).head->selected = 1;
    rightclick(window, [&](QMenu &menu) {
        QAction *deleting = item(window, "Deleteselected");
        ASSERT_TRUE(deleting->isEnabled());
        QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(deleting).center());
    });
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(map.linecount(), lines - 1);
    EXPECT_FALSE(anyselected(map));

    bool shown = false;
    kvtest::onmodal<TOptionPagesDlg>([](TOptionPagesDlg &dialog) { dialog.reject(); }, &shown);
    item(window, "Parameters")->trigger();
    EXPECT_TRUE(shown);
}

} // namespace
