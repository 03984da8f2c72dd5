/*
 * Drives the main window against a fake map window and checks menus, shortcuts, key and wheel
 * routing, file opening and window layout. The fake writes the calls it gets as text lines into a
 * log owned by the fixture, so most tests act on the form and then compare that log. The flags of
 * the fake stand for the state of a map; after changing one, a test calls UpdateMenuItems before
 * it looks at menu items. Messages to the user are caught by a scripted asker. Process-wide
 * settings, the last-files list and the window factory are shared between tests, so the fixture
 * puts them back around every test.
 */
#include "shell/ui/mainform.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dmdata.h"
#include "shell/lastfiles.h"
#include "shell/reportsvc.h"
#include "shell/ui/mapwinif.h"
#include "shell/ui/pickers.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/quietmapchild.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A map window that records what the main window asks of it.
class fakemapwindow : public tquietmapchild
{
  public:
    // A reference to the fixture's log: entries stay readable after the window is deleted, and the
    // log has to outlive the window.
    std::vector<std::string> &log;
    // Owned here. Once opened() drops it, mapfilecount() gives 0 and the two map getters give
    // null, as for a window whose read produced nothing.
    std::unique_ptr<tafile> map = std::make_unique<tafile>();
    // Answers mapfilemaybechanged(). It is one of two conditions for editpermitted(); the other is
    // forestmapshown in the shell settings.
    bool maybechanged = false;
    bool keepfiles = true; // false: a read leaves the collection empty
    // The last code given to SelectMapCommand, handed back by currentcommand(), so the main window
    // sees its own choice again.
    uint8_t command = 0;

    explicit fakemapwindow(std::vector<std::string> &calls) : log(calls) {}

    int32_t mapfilecount() const override { return map ? 1 : 0; }
    tafile *mapfile(int32_t index) const override { return index == 0 ? map.get() : nullptr; }
    tafile *curmapfile() const override { return map.get(); }
    bool mapfilemaybechanged() const override { return maybechanged; }
    bool FormOpen(const std::string &path) override
    {
        // The name is set before opened() runs, because opened() may release the map.
        map->name = path;
        return opened("FormOpen " + path);
    }
    bool FormOpenSTL(const std::string &path) override { return opened("FormOpenSTL " + path); }
    bool FormOpenZem(const std::string &path) override { return opened("FormOpenZem " + path); }
    void FormSAVE() override { log.push_back("FormSAVE"); }
    void closemapfile() override { log.push_back("closemapfile"); }
    void SelectMapCommand(uint8_t code) override
    {
        command = code;
        log.push_back("SelectMapCommand " + std::to_string(code));
    }
    uint8_t currentcommand() const override { return command; }
    // Refuses just code 3, so that one menu item and its tool bar twin can be seen disabled while
    // items with other codes stay enabled.
    bool commandavailable(uint8_t code) const override { return code != 3; }
    // Test switches behind canclosline() and painting(). Changing one has no effect on the items
    // until UpdateMenuItems() asks the window again.
    bool canclose = false;
    bool paints = false;
    bool canclosline() const override { return canclose; }
    bool painting() const override { return paints; }
    void CloselineClick() override { log.push_back("CloselineClick"); }
    // Logs another word than keyPressEvent below, so a test can tell a key handed over by a direct
    // call from one that arrived as a Qt event.
    void FormKeyDown(QKeyEvent &event) override
    {
        log.push_back("FormKeyDown " + std::to_string(event.key()));
    }
    void setinter(bool) override { log.push_back("setinter"); }
    void redraw() override { log.push_back("redraw"); }
    void showextents(const tfloatrect &) override { log.push_back("showextents"); }
    void zoomby(double factor) override { log.push_back("zoomby " + std::to_string(factor)); }
    // Records the direction and not the amount, so a test sees one entry for each call whatever
    // the wheel's delta was.
    void mousewheel(bool down) override { log.push_back(down ? "wheel down" : "wheel up"); }
    void printsetup() override { log.push_back("printsetup"); }
    void deleteselected() override { log.push_back("deleteselected"); }
    void transform(int32_t page) override { log.push_back("transform " + std::to_string(page)); }
    void datatest(bool) override { log.push_back("datatest"); }
    void showerrors() override { log.push_back("showerrors"); }
    void report(int32_t number) override { log.push_back("report " + std::to_string(number)); }

  protected:
    // The base class is not called and the event is not ignored, so it stays accepted: the key
    // ends here and does not travel on to the parent widgets.
    void keyPressEvent(QKeyEvent *event) override
    {
        log.push_back("keydown " + std::to_string(event->key()));
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        log.push_back("keyup " + std::to_string(event->key()));
    }

  private:
    // Common end of the three open calls: logs first, then decides by keepfiles whether the map
    // survives, and returns the same flag as the result of the read.
    bool opened(std::string call)
    {
        log.push_back(std::move(call));
        if (!keepfiles)
            map.reset();
        return keepfiles;
    }
};

// The literals in this source are UTF-8; menu paths and captions are looked up and compared as
// QString.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Gives each test a fresh main window, an empty log and a temporary program folder. The helpers
// below create fake windows, look up menu items and send keys.
class MainFormTest : public ::testing::Test
{
  protected:
    // The program folder and the global state are set before the form is built, so its constructor
    // runs with nothing left over from an earlier test.
    void SetUp() override
    {
        folder_ = kvtest::uniquetempdir("kv_mainform");
        std::filesystem::create_directories(folder_);
        setprogramfolder(folder_);
        shellsettings().reset();
        lastfiles().clear();
        editpermitted() = false;
        form_ = std::make_unique<TMainForm>();
    }
    // Undoes SetUp and whatever a test installed. The form goes first, and the map windows in its
    // area go with it, while the log they refer to still exists.
    void TearDown() override
    {
        form_.reset();
        // Factories set by the tests capture the fixture's this pointer, so none may stay
        // installed after the fixture is gone.
        setmapchildfactory(nullptr);
        for (ttarget t : {ttarget::reports, ttarget::files, ttarget::transdialog})
            settargetavailable(t, false);
        setreportservice(nullptr);
        // The listener is removed before the list is cleared, so clearing notifies nobody.
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
        setprogramfolder({});
        std::filesystem::remove_all(folder_);
    }

    // Adds a fake window and makes it the active one. The MDI area becomes its parent and owns it;
    // the pointer returned is borrowed, though a test may delete the window to simulate its
    // closing. UpdateMenuItems is called outright so that the menus are current without running
    // the event loop.
    fakemapwindow *addwindow()
    {
        auto *w = new fakemapwindow(log_);
        form_->mdiarea().addSubWindow(w);
        w->show();
        form_->mdiarea().setActiveSubWindow(w);
        form_->UpdateMenuItems();
        return w;
    }
    QAction *menu(const char *path)
    {
        // A missing item is recorded as a failure but does not stop the test, since the ASSERT
        // macros need a void function. The caller then gets null.
        QAction *a = form_->menuaction(u(path));
        EXPECT_NE(a, nullptr) << path;
        return a;
    }
    // Sends press and release directly to the target. sendEvent returns after delivery, so the log
    // is complete when this returns. The release is sent even when the press was swallowed, which
    // is why the expected logs of the shortcut test all end in a keyup.
    void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &up);
    }

    std::filesystem::path folder_;
    // Declared before form_, so it is also destroyed after it: fake windows owned by the form hold
    // a reference to this vector.
    std::vector<std::string> log_;
    std::unique_ptr<TMainForm> form_;
};

// Pins the fixed layout of the window: caption, panel widths, menu paths with shortcuts, and the
// names of the shared actions. A renamed or moved item shows up here as a path that is no longer
// found.
TEST_F(MainFormTest, WindowHasCaptionStatusPanelsAndEveryMenuItemWithItsShortcut)
{
    EXPECT_EQ(form_->windowTitle(), u("Kvellorn3"));
    EXPECT_EQ(form_->statuspanel(0).width(), 180);
    EXPECT_EQ(form_->statuspanel(1).width(), 80);

    struct tcase {
        const char *path;
        const char *shortcut;
    };
    // A path is made of the label texts joined with a slash, mnemonic ampersands included; a
    // double ampersand is Qt's way to show a single one. The texts must match the labels to the
    // letter, unusual spellings too. Ctrl+S stands here twice, at Save As and at ZEM 2.12; the
    // shortcut test further down settles which of them gets the key.
    const tcase cases[] = {
        {"&Файл/Отваряне на прозорец", "F3"},
        {"&Файл/&Затваряне прозорец", "Ctrl+F3"},
        {"&Файл/Нов файл", ""},
        {"&Файл/Отваряне на файл", ""},
        {"&Файл/Затваряне на файл", "Shift+F3"},
        {"&Файл/Запис на файл", "F2"},
        {"&Файл/Запис на файл като", "Ctrl+S"},
        {"&Файл/Добавяне на файл", ""},
        {"&Файл/Import/ZEM 2.10 / 2.11 / 2.12 тест лесоустройство", ""},
        {"&Файл/Import/*.a", ""},
        {"&Файл/Import/ZEM кадастър", ""},
        {"&Файл/Import/CAD кадастър", ""},
        {"&Файл/Import/SHP кадастър", ""},
        {"&Файл/Import/Точки (*.txt)", ""},
        {"&Файл/Import/Лесоустройство", ""},
        {"&Файл/Import/Землища", ""},
        {"&Файл/Import/Чeтене на *.ar", ""},
        {"&Файл/Export/ZEM 2.00", ""},
        {"&Файл/Export/ZEM 2.10", ""},
        {"&Файл/Export/ZEM 2.11", ""},
        {"&Файл/Export/ZEM 2.12", "Ctrl+S"},
        {"&Файл/Export/KML", ""},
        {"&Файл/Export/MIF/MID && SHP", ""},
        {"&Файл/Export/Изход в Excel текст", ""},
        {"&Файл/Export/Изход е Excel с код", ""},
        {"&Файл/Export/Изход Excel от ZEM", ""},
        {"&Файл/Настройки на печата", ""},
        {"&Файл/Принт разглеждане", ""},
        {"&Файл/Печат", ""},
        {"&Файл/Принт във файл", ""},
        {"&Файл/&Параметри", "F8"},
        {"&Файл/Изход", ""},
        {"&Редакция/Избери всички", ""},
        {"&Редакция/Изчисти избраните", ""},
        {"&Редакция/Обърни избраните", ""},
        {"&Редакция/Изтрий избраните", ""},
        {"&Редакция/Избор в правоъгълник", ""},
        {"&Редакция/Избраните в Google Earth", ""},
        {"&Редакция/Избраните в KML", ""},
        {"&Редакция/търсене на подотдел и отдел", ""},
        {"&Редакция/Търсене по дървесен вид", ""},
        {"&Редакция/Търсене на имоти", ""},
        {"&Прозорец/Лупа/&Прозорец", "F5"},
        {"&Прозорец/Лупа/&Движение", ""},
        {"&Прозорец/Лупа/&Цял", ""},
        {"&Прозорец/Лупа/&Увеличение +", ""},
        {"&Прозорец/Лупа/&Намаление -", ""},
        {"&Прозорец/Лупа/&Предишен", ""},
        {"&Прозорец/Лупа/&Следваш", ""},
        {"&Прозорец/Лупа/&Пречертаване", "F6"},
        {"&Прозорец/&Cascade", ""},
        {"&Прозорец/&Tile", ""},
        {"&Прозорец/&Arrange Icons", ""},
        {"&Прозорец/&Minimize All", ""},
        {"Обекти/Подотдели/Указване", ""},
        {"Обекти/Подотдели/Извеждане", ""},
        {"Обекти/Подотдели/Контур", ""},
        {"Обекти/Отдели/Указване", ""},
        {"Обекти/Отдели/Извеждане", ""},
        {"Обекти/Отдели/Избор", ""},
        {"Обекти/Линии/Редакция", ""},
        {"Обекти/Текст/Редакция", ""},
        {"Обекти/Знаци/Нов", ""},
        {"Обекти/Знаци/Редакция", ""},
        {"Обекти/Знаци/Движение", ""},
        {"Обекти/Знаци/Въртене", ""},
        {"Обекти/Знаци/Изтриване/Смяна на тип", ""},
        {"Обекти/Точка/Вмъкване на точка", ""},
        {"Обекти/Точка/Изтриване", ""},
        {"Обекти/Произволен/Въртене", ""},
        {"Обекти/Растери/Нов", ""},
        {"Обекти/Растери/Нова реф. точка", ""},
        {"Обекти/Растери/Изтриване реф. точка", ""},
        {"Обекти/Растери/Редакция реф. точка", ""},
        {"Обекти/Растери/движение на реф. точка", ""},
        {"Обекти/Дроби/Нова", ""},
        {"Обекти/трансформации/Разширение", ""},
        {"Обекти/трансформации/Координатни системи", ""},
        {"Обекти/Генерализация/Определяне на нивата", ""},
        {"Обекти/Генерализация/Видимости", ""},
        {"Обекти/Генерализация/Граници на отдели", ""},
        {"Обекти/Генерализация/Горски фонд", ""},
        {"Данни/Подотдел", ""},
        {"Данни/Отдел", ""},
        {"Данни/Горс.стоп. участъци", ""},
        {"Данни/Ловен район", ""},
        {"Данни/Ловище", ""},
        {"Данни/Фуражна база и др.", ""},
        {"Данни/Землища", ""},
        {"Данни/Групова редакция на параметри за подотдел", ""},
        {"Данни/Групова редакция на параметри за отдел", ""},
        {"Данни/Имоти", ""},
        {"Данни/Сгради", ""},
        {"Данни/Изтриване на имоти извън лесо", ""},
        {"Горскостопански планове", ""},
        {"Документи/Списък на подотделите", ""},
        {"Документи/Списък по вид територия", ""},
        {"Документи/Списък по вид собственост", ""},
        {"Документи/Списък на ДГТ", ""},
        {"Документи/Баланс на ГТ", ""},
        {"Документи/ОГТ1", ""},
        {"Документи/Стопански лист", ""},
        {"Документи/1 ГТ", ""},
        {"Тест/Четене на ZEM v2.10 / 2.11/2.12", ""},
        {"Тест/Четене на 1ГТ excel", ""},
        {"Тест/Тест на данните", ""},
        {"Тест/Списък на грешките", ""},
        {"Тест/Тест месторастене, почва, състав и др.", ""},
        {"Тест/Тест вкс", ""},
        {"Тест/Тест с имотите", ""},
        {"Тест/Тест с КК", ""},
        {"Тест/Тест НАТУРА 2000", ""},
        {"Тест/Тест 1ГТ", ""},
        {"Тест/Протокол на приетите данни", ""},
        {"Тест/Протокол за приемане на ГСК по чл.15(3)", ""},
        {"Списък с грешките", ""},
        {"Инструменти/Стандартни", ""},
        {"Инструменти/Землища за текущия проект", ""},
        {"Инструменти/Заключени инстурменти", ""},
        {"Служебни корекции/Архивиране", ""},
        {"&Помощ/&Помощ", ""},
        {"&Помощ/&About", ""},
    };
    for (const tcase &c : cases) {
        // menu() has already reported a missing item; the check avoids using null and lets the
        // remaining rows still be tested.
        if (QAction *a = menu(c.path)) {
            EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut))) << c.path;
        }
    }

    // The shared actions of the tool bars, by name.
    for (const char *name : {"Open",        "FileSave",  "Copypic",        "Pastepic",      "Cut",
                             "programExit", "Print",     "doPrintPreview", "doPrinerSetup", "doStop",
                             "EditUndo1",   "editredo1", "doZoomIn",       "doZoomOut",     "doWindow",
                             "doPan",       "doShowAll", "doUnDoZoom",     "doReDoZoom",    "doRedraw",
                             "doSearch",    "doEdit",    "doMove",         "editrefpoint",  "moverefpoint"})
        EXPECT_NE(form_->action(name), nullptr) << name;
    EXPECT_EQ(form_->action("Open")->text(), u("Отваряне на файл"));
    EXPECT_EQ(form_->action("EditUndo1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
}

// Walks one form through its states in turn: no window, a window without permission, permission
// granted, later parts made available, permission taken back, window deleted. Each stage builds on
// the one before, so the order of the blocks matters.
TEST_F(MainFormTest, MenusFollowTheMapWindowAndTheEditingPermission)
{
    const char *mapmenus[] = {"&Редакция", "&Прозорец", "Обекти", "Данни", "Документи", "Тест"};
    const char *usable[] = {"&Файл", "Инструменти", "Служебни корекции", "&Помощ"};
    for (const char *m : mapmenus)
        EXPECT_FALSE(menu(m)->isEnabled()) << m;
    for (const char *m : usable)
        EXPECT_TRUE(menu(m)->isEnabled()) << m;
    // Every item that acts on a map window waits for one.
    for (const char *item : {"&Файл/&Затваряне прозорец", "&Файл/Затваряне на файл", "&Файл/Запис на файл",
                             "Списък с грешките", "Служебни корекции/Архивиране"})
        EXPECT_FALSE(menu(item)->isEnabled()) << item;
    EXPECT_FALSE(form_->action("FileSave")->isEnabled());
    EXPECT_TRUE(menu("&Файл/Изход")->isEnabled());
    EXPECT_TRUE(menu("&Помощ/&Помощ")->isEnabled());

    // The fake starts with maybechanged false, so the map menus open up while editing stays
    // forbidden.
    fakemapwindow *w = addwindow();
    for (const char *m : mapmenus)
        EXPECT_TRUE(menu(m)->isEnabled()) << m;
    // "Прекрати чертане" only while the window paints.
    EXPECT_FALSE(form_->action("doStop")->isEnabled());
    // The flag alone changes nothing on screen; the item follows when UpdateMenuItems asks
    // painting() again, and the same holds for switching it off.
    w->paints = true;
    form_->UpdateMenuItems();
    EXPECT_TRUE(form_->action("doStop")->isEnabled());
    w->paints = false;
    form_->UpdateMenuItems();
    EXPECT_TRUE(menu("&Файл/Затваряне на файл")->isEnabled());
    EXPECT_TRUE(menu("Списък с грешките")->isEnabled());
    // With a window but no permission, closing the file is possible, while saving it and deleting
    // the selection are not.
    EXPECT_FALSE(editpermitted());
    EXPECT_FALSE(menu("&Файл/Запис на файл")->isEnabled());
    EXPECT_FALSE(menu("&Редакция/Изтрий избраните")->isEnabled());
    // A command the window cannot run (the fake refuses 3) is off in the menu and on the bar.
    EXPECT_FALSE(menu("Обекти/Отдели/Указване")->isEnabled());
    EXPECT_FALSE(form_->toolbars()->item(tbar::otdel, "Указване отдел")->isEnabled());
    // This item runs command 4, as the log at the end of the test shows, and the fake refuses just
    // 3, so it is enabled in both places.
    EXPECT_TRUE(menu("Обекти/Подотдели/Указване")->isEnabled());
    EXPECT_TRUE(form_->toolbars()->item(tbar::contour, "Указване")->isEnabled());

    // The edit mark alone is not enough: the forest map must be shown too.
    w->maybechanged = true;
    // Set outright rather than left to its default, so that the edit mark is the one condition met
    // at this point.
    shellsettings().forestmapshown = false;
    form_->UpdateMenuItems();
    EXPECT_FALSE(editpermitted());
    shellsettings().forestmapshown = true;
    form_->UpdateMenuItems();
    EXPECT_TRUE(editpermitted());
    EXPECT_TRUE(menu("&Файл/Запис на файл")->isEnabled());
    EXPECT_TRUE(form_->action("FileSave")->isEnabled());

    // Items of later parts stay disabled until their part makes them available.
    EXPECT_FALSE(menu("Документи/ОГТ1")->isEnabled());
    EXPECT_FALSE(menu("&Файл/Export/MIF/MID && SHP")->isEnabled());
    // This item depends on the transdialog target, which is made available a few lines below; it
    // is then triggered and logs its page, 3.
    EXPECT_FALSE(menu("Обекти/трансформации/Мащабиране")->isEnabled());
    // The visibility dialog is the map window's own.
    EXPECT_TRUE(menu("Обекти/Генерализация/Видимости")->isEnabled());
    settargetavailable(ttarget::transdialog, true);
    // Reports: every number installed; the window is a fake that logs the number.
    struct tallreports : treportservice {
        // Left empty because the menu item goes to the active map window: the entry "report 9"
        // comes from the fake's report(), not from this service.
        void run(uint8_t, tafile &, const std::string &, const std::string &) override {}
        bool available(uint8_t) const override { return true; }
    } reports;
    setreportservice(&reports);
    settargetavailable(ttarget::reports, true);
    // Takes the permission away again while forestmapshown stays true, so the next checks run with
    // reports available but editing forbidden.
    w->maybechanged = false;
    form_->UpdateMenuItems();
    EXPECT_TRUE(menu("Документи/ОГТ1")->isEnabled());
    // Without the editing permission Save As is refused, the exchange-file exports are not: they
    // wait only for their action.
    EXPECT_FALSE(menu("&Файл/Запис на файл като")->isEnabled());
    // Finds the entry through its action pointer and compares the enabled state with whether a
    // handler is set. The check therefore holds both with and without a handler for this export.
    for (const tmenuitem &e : form_->menuitems()) {
        if (e.action == menu("&Файл/Export/ZEM 2.12")) {
            EXPECT_EQ(e.action->isEnabled(), static_cast<bool>(e.run));
        }
    }

    // A disabled action ignores trigger(), so the four log entries prove that the items are
    // enabled as well as that they reach the window with the right number and in this order.
    menu("Документи/ОГТ1")->trigger();
    menu("Обекти/трансформации/Мащабиране")->trigger();
    menu("Обекти/Подотдели/Указване")->trigger();
    menu("Тест/Тест на данните")->trigger();
    EXPECT_EQ(log_, (std::vector<std::string>{"report 9", "transform 3", "SelectMapCommand 4", "datatest"}));
    // Running the data test from the menu also switches the error markers on, so that its findings
    // can be seen on the map.
    EXPECT_TRUE(shellsettings().errormarkersshown);

    // Deleting the window takes it out of the MDI area. The update after it finds no map window,
    // so the map menus close again.
    delete w;
    form_->UpdateMenuItems();
    EXPECT_FALSE(menu("Тест")->isEnabled());
    EXPECT_FALSE(editpermitted());
}

// Sends one key per row to the map window and compares what arrived there. A missing keydown in
// the expected list means that a menu item took the key, whether or not it then did anything.
TEST_F(MainFormTest, MenuShortcutsComeFirstAndADisabledItemSwallowsItsKey)
{
    fakemapwindow *w = addwindow();
    // Both items carry Ctrl+S. The spies prove that neither fired, which the window's log alone
    // could not show.
    QSignalSpy zem212(menu("&Файл/Export/ZEM 2.12"), &QAction::triggered);
    QSignalSpy saveas(menu("&Файл/Запис на файл като"), &QAction::triggered);

    struct tcase {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool maybechanged;
        std::vector<std::string> expected;
    };
    // The fake logs keys as decimal numbers, so the expected texts are built the same way:
    // Qt::Key_A is 65 and gives "keydown 65" and "keyup 65".
    const std::string f2 = std::to_string(Qt::Key_F2), f5 = std::to_string(Qt::Key_F5),
                      s = std::to_string(Qt::Key_S), a = std::to_string(Qt::Key_A);
    const tcase cases[] = {
        // "Запис на файл като" carries Ctrl+S first; disabled, it keeps the key from "ZEM 2.12" and the
        // window.
        {Qt::Key_S, Qt::ControlModifier, false, {"keyup " + s}},
        // Disabled "Запис на файл": F2 goes nowhere; enabled: it saves.
        {Qt::Key_F2, Qt::NoModifier, false, {"keyup " + f2}},
        {Qt::Key_F2, Qt::NoModifier, true, {"FormSAVE", "keyup " + f2}},
        // F5 belongs to an item without action: the window sees only the release.
        {Qt::Key_F5, Qt::NoModifier, true, {"keyup " + f5}},
        // Shift+F3 closes the current map file; a key no item carries reaches the window.
        {Qt::Key_F3, Qt::ShiftModifier, true, {"closemapfile", "keyup " + std::to_string(Qt::Key_F3)}},
        {Qt::Key_A, Qt::NoModifier, true, {"keydown " + a, "keyup " + a}},
    };
    for (const tcase &c : cases) {
        w->maybechanged = c.maybechanged;
        // Makes the items take over the row's edit mark. forestmapshown is not touched in this
        // test, so the rows that need permission rely on its value after the reset in SetUp.
        form_->UpdateMenuItems();
        // Cleared after the update, so that calls the update itself makes on the window do not
        // count as results of the key.
        log_.clear();
        press(w, c.key, c.modifiers);
        EXPECT_EQ(log_, c.expected) << c.key;
    }
    EXPECT_EQ(zem212.count(), 0);
    EXPECT_EQ(saveas.count(), 0);
}

// The focus starts in a type-number box: a menu key (Alt with a letter) is
// no typed character, so the box lets it pass without a word; a letter
// typed is refused with the box's message.
TEST_F(MainFormTest, MenuKeysPassTheTypeNumberBoxesWithoutAMessage)
{
    // Collects messages instead of showing dialogs that would block the test. The scope is
    // declared after the asker and so ends before it.
    tscriptedasker asker;
    taskerscope scope(&asker);
    // The form has to be shown and its events processed first: a widget in a hidden window does
    // not get the focus at once.
    form_->show();
    QApplication::processEvents();
    QLineEdit *box = form_->toolbars()->pickers().numberfield(tpickerkind::sign);
    ASSERT_NE(box, nullptr);
    box->setFocus();
    for (const int key : {int(Qt::Key_F), int(Qt::Key_E), int(Qt::Key_T)})
        QTest::keyClick(box, Qt::Key(key), Qt::AltModifier);
    // No message is expected so far. One that did come is reported with its text, turned from
    // Windows-1251 into UTF-8 to be readable in the test output.
    for (const tmsgrequest &r : asker.asked())
        ADD_FAILURE() << cp1251::toutf8(r.text);
    // The same letter F as in the first Alt press, now without a modifier. Exactly one message
    // after it shows that typing causes it and the Alt keys did not.
    QTest::keyClick(box, Qt::Key_F);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, std::string("Това поле може да съдържа само цифри!"_w));
}

// Three paths through openinnewwindow: a missing file gives a message and is not remembered; a map
// file is read and remembered; an existing file of another kind leaves no window but is
// remembered.
TEST_F(MainFormTest, OpenAnyReportsAMissingFileAndClosesAWindowThatGotNothing)
{
    tscriptedasker asker;
    taskerscope scope(&asker);
    // Makes the main window create fakes instead of real map windows. The lambda captures the
    // fixture, and TearDown removes it.
    setmapchildfactory([this] { return new fakemapwindow(log_); });

    const std::string missing = (folder_ / "NOSUCH.A").string();
    form_->openinnewwindow(missing);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, std::string("Файлът "_w) + missing + std::string(" не съществува."_w));
    EXPECT_TRUE(lastfiles().empty());

    // A map file that exists is read and enters the last files as the file system spells it.
    const std::filesystem::path map = folder_ / "gora.a";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before it is opened below.
    std::ofstream(map) << "ZELKGRAPH V5.61\n";
    form_->openinnewwindow(map.string());
    EXPECT_EQ(log_.back(), "FormOpen " + map.string());
    EXPECT_EQ(form_->mapwindows().size(), 1u); // none was left for the missing file
    ASSERT_EQ(lastfiles().size(), 1u);
    EXPECT_EQ(lastfiles().paths()[0], map.string());
    // The window is found although the path has blanks around it and is in capitals: an open file
    // is recognised regardless of case and outer spaces, and so is not opened twice.
    EXPECT_TRUE(form_->activateopenfile("  " + cp1251::uppercase(map.string()) + " "));

    // Another extension reads nothing: the window goes again, the path is still remembered.
    const std::filesystem::path other = folder_ / "notes.txt";
    std::ofstream(other) << "x";
    const size_t before = form_->mapwindows().size();
    form_->openinnewwindow(other.string());
    QApplication::processEvents();
    // processEvents does not carry out deletions requested with deleteLater, so they are sent
    // explicitly; otherwise the closed window could still be counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form_->mapwindows().size(), before);
    // The newest path stands first, ahead of the map file opened before it.
    EXPECT_EQ(lastfiles().paths()[0], other.string());
    // Still the one message from the missing file: an existing file with another extension is
    // turned away silently.
    EXPECT_EQ(asker.asked().size(), 1u);
}
// A map window that asks to be maximised before it is in the area fills the
// area once it is in, and follows it when the main window grows.
// A key pressed on one of the main window's own lists reaches the map window
// once, also when the list ignores it and it travels up to the main window.
TEST_F(MainFormTest, KeysOnTheMainWindowsListsReachTheMapWindowOnce)
{
    form_->show();
    addwindow();
    // A list of the main window's own, as the bars' type lists are.
    auto *list = new QComboBox(form_->statusBar());
    list->addItems({QStringLiteral("1"), QStringLiteral("2")});
    list->show();
    list->setFocus();
    QApplication::processEvents();
    // Without the focus on the list the rest would prove nothing, so the test stops here.
    ASSERT_EQ(QApplication::focusWidget(), list);
    log_.clear();
    // The event carries no text, so the combo box has nothing to search for and ignores it. Qt
    // then offers it to the status bar and the main window in turn, where it could be forwarded a
    // second time.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(list, &down);
    // Counts this entry instead of comparing the whole log, because other calls on the window do
    // not matter here.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "FormKeyDown " + std::to_string(Qt::Key_Delete)), 1);
}

// "Close" of the line bar closes the active window's line under construction.
TEST_F(MainFormTest, CloseItemClosesTheLine)
{
    fakemapwindow *w = addwindow();
    w->maybechanged = true;
    // Answers canclosline(); together with the edit mark it makes the item available once the
    // menus are updated.
    w->canclose = true;
    form_->UpdateMenuItems();
    QAction *close = form_->toolbars()->item(tbar::line, "Close");
    ASSERT_TRUE(close->isEnabled());
    log_.clear();
    close->trigger();
    EXPECT_EQ(log_, std::vector<std::string>{"CloselineClick"});
}

// A wheel over the main window's own controls zooms the active map window as
// its own wheel does.
TEST_F(MainFormTest, WheelOverTheMainWindowGoesToTheMapWindow)
{
    addwindow();
    log_.clear();
    // Qt gives 120 for one notch of an ordinary wheel, negative towards the user. So -120 must
    // arrive as "wheel down" and 120 as "wheel up", while 0 has no direction and must not reach
    // the window: three events, two log entries.
    for (const int delta : {-120, 120, 0}) {
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form_.get(), &wheel);
    }
    EXPECT_EQ(log_, (std::vector<std::string>{"wheel down", "wheel up"}));
}

TEST_F(MainFormTest, AMaximisedMapWindowFillsTheArea)
{
    setmapchildfactory([this] {
        auto *w = new fakemapwindow(log_);
        w->resize(640, 480);
        // Set before the window has a parent area. The 640 by 480 size above is one it must not
        // keep once it is maximised inside the area.
        w->setWindowState(Qt::WindowMaximized);
        return w;
    });
    // Shown first, so that the area has its real size when the window is added and measured
    // against it.
    form_->show();
    tmapchild *window = form_->newmapwindow();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(window->size(), form_->mdiarea().viewport()->size());
    // Growing the form by 200 by 100 enlarges the viewport. After the resize events are processed
    // the window must match the new size, not the one it was maximised to.
    form_->resize(form_->width() + 200, form_->height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), form_->mdiarea().viewport()->size());
}
} // namespace
