// What the user sees of the program before any work: Qt's own texts in
// Bulgarian, a first window that shows its whole menu and bars, file names
// as the file system spells them, file dialogs that start where the data is,
// and no menu item or button that does nothing.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "foundation/undo.h"
#include "foundation/utils.h"
#include "layers/natura.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/naturacheck.h"
#include "project/enginestart.h"
#include "project/tables/dmdata.h"
#include "project/tables/projects.h"
#include "shell/lastfiles.h"
#include "shell/settings.h"
#include "shell/ui/childtools.h"
#include "shell/ui/childwin.h"
#include "shell/ui/edittrans.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/projcad.h"
#include "shell/ui/toolbars.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"
#include "tests/tools/zemgen.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------------------

TEST(QtTexts, StandardButtonsTheFileDialogAndContextMenusAreBulgarianAfterStartUp)
{
    QTranslator *translator = installqttranslations();
    ASSERT_NE(translator, nullptr) << "Qt's translations (Debian qt6-translations-l10n) are missing";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), u("Добре"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), u("Отказ"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), u("Запазване"));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel *l : dialog.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(u("Име на &файла:"))) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(labels.contains(u("Файлове от тип:"))) << labels.join(QLatin1Char('|')).toStdString();
    // The context menu of an edit field.
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator())
            items << a->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(items.contains(u("&Копиране"))) << items.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(items.contains(u("Избиране на всичко"))) << items.join(QLatin1Char('|')).toStdString();
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// ---------------------------------------------------------------------------

class FirstStart : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder_ = kvtest::uniquetempdir("kv_firststart");
        fs::create_directories(folder_);
        setprogramfolder(folder_);
        shellsettings().reset();
        shelloptions().windowstate = 0;
    }
    void TearDown() override
    {
        setprogramfolder({});
        fs::remove_all(folder_);
    }
    // The menu's and the shown bars' extension buttons ("»") that are shown.
    static QStringList folded(QMainWindow &form)
    {
        QStringList names;
        for (QToolButton *b : form.findChildren<QToolButton *>())
            if ((b->objectName() == QStringLiteral("qt_menubar_ext_button") ||
                 b->objectName() == QStringLiteral("qt_toolbar_ext_button")) &&
                b->isVisible())
                names << (b->parentWidget() ? b->parentWidget()->objectName() : QString());
        return names;
    }
    fs::path folder_;
};

TEST_F(FirstStart, TheWindowShowsTheWholeMenuAndItsBarsUnfoldedOrIsMaximised)
{
    // The screen the program starts on: the offscreen screen is too narrow for the menu.
    {
        TMainForm form;
        form.show();
        QApplication::processEvents();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        if (screen.width() < form.menuwidth())
            EXPECT_TRUE(form.isMaximized());
        else
            EXPECT_TRUE(folded(form).isEmpty()) << folded(form).join(QLatin1Char(' ')).toStdString();
    }
    // A screen wide enough: the window is as wide as the menu, and the bars
    // shown at the start stand in rows, none folded.
    {
        TMainForm form;
        form.fitfirststart(QRect(0, 0, 1280, 800));
        EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
        // Laid out and shown, but not on the offscreen screen, which is narrower.
        form.setAttribute(Qt::WA_DontShowOnScreen);
        form.show();
        QApplication::processEvents();
        EXPECT_GE(form.width(), 790);
        EXPECT_GE(form.width(), form.menuwidth());
        EXPECT_LE(form.width(), 1280);
        EXPECT_GE(form.centralWidget()->height(), 444);
        const QPoint offcentre = form.geometry().center() - QRect(0, 0, 1280, 800).center();
        EXPECT_LE(offcentre.manhattanLength(), 4);
        EXPECT_TRUE(form.toolbars()->bar(tbar::standard)->isVisible());
        EXPECT_TRUE(folded(form).isEmpty()) << folded(form).join(QLatin1Char(' ')).toStdString();
    }
    // Too narrow for the menu: maximised.
    {
        TMainForm form;
        form.fitfirststart(QRect(0, 0, 640, 480));
        EXPECT_TRUE(form.isMaximized());
    }
}

// ---------------------------------------------------------------------------

// The real main window and map windows over an imported project.
class RealWindows : public ::testing::Test
{
  protected:
    static const fs::path &programcopy()
    {
        static const fs::path copy = kvtest::uniquetempdir("kv_looks_program");
        return copy;
    }
    static std::unique_ptr<kvtest::tuserhome> &suiteuser()
    {
        static std::unique_ptr<kvtest::tuserhome> user;
        return user;
    }
    static void SetUpTestSuite()
    {
        fs::copy(fs::path(KV_FIXTURES) / ".." / ".." / "resources", programcopy(),
                 fs::copy_options::recursive);
        setprogramfolder(programcopy());
        // From this copy, whichever suite loaded them first.
        ASSERT_EQ(loadfontsfrom(enginepath(programcopy()) + "/"), "");
        // The suite is a user of its own: its register and settings are not
        // those an earlier suite left.
        suiteuser() = std::make_unique<kvtest::tuserhome>();
        startengine();
    }
    static void TearDownTestSuite()
    {
        stopengine();
        setprogramfolder({});
        suiteuser().reset();
        fs::remove_all(programcopy());
    }
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_looks");
        fs::create_directories(dir / "Data");
        fs::create_directories(dir / "In");
        shellsettings().reset();
        shelloptions().loaddir.clear();
        shellsettings().datadir = enginepath(dir / "Data") + "/";
        lastfiles().clear();
        settargetavailable(ttarget::files, true);
        registermapchild();
        registerprojcad();
        // The program's Natura 2000 service, with no address set up.
        net::hosts().natura.clear();
        naturacontext().reset();
        registernaturaservice();
        // The transformation commands open their dialog, as in the program.
        setedittransdialog(Tfedittrans::transform);
        setfiledialoghook([this](QWidget &, const tfiledialog &request) {
            dialogs.push_back(request);
            std::vector<std::string> files = chosen;
            chosen.clear();
            return files;
        });
        form = std::make_unique<TMainForm>();
        form->resize(1100, 760);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.reset();
        settargetavailable(ttarget::projregister, false);
        setedittransdialog(nullptr);
        setnaturaservice(nullptr);
        naturacontext().reset();
        setfiledialoghook(nullptr);
        setmapchildfactory(nullptr);
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
        QApplication::processEvents();
        shellsettings().reset();
        shelloptions().loaddir.clear();
        fs::remove_all(dir);
    }

    // A small generated project imported from the menu; its map's path.
    std::string importproject(const char *name)
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 3;
        const fs::path file = dir / "In" / name;
        std::ofstream(file, std::ios::binary) << generatezem(options).text;
        chosen = {enginepath(file)};
        trigger("&Файл/Import/ZEM 2.10 / 2.11 / 2.12 тест лесоустройство");
        auto *window = dynamic_cast<TMDIChild *>(form->activemapwindow());
        EXPECT_NE(window, nullptr) << (asker.asked().empty()
                                           ? std::string()
                                           : fromwin(asker.asked().back().text).toStdString());
        if (!window)
            return {};
        settle(*window);
        return window->curmapfile()->name;
    }
    void trigger(const char *path)
    {
        QAction *action = form->menuaction(u(path));
        ASSERT_NE(action, nullptr) << path;
        ASSERT_TRUE(action->isEnabled()) << path;
        action->trigger();
    }
    static void settle(TMDIChild &window)
    {
        for (int i = 0; i < 500 && window.paintpending(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void closeall()
    {
        for (QMdiSubWindow *w : form->mdiarea().subWindowList())
            delete w;
        QApplication::processEvents();
    }

    fs::path dir;
    std::unique_ptr<TMainForm> form;
    std::vector<tfiledialog> dialogs;
    std::vector<std::string> chosen;
    tscriptedasker asker;
    taskerscope scope{&asker};
};

TEST_F(RealWindows, FileNamesAreComparedUpperCasedButShownAsTheFileSystemSpellsThem)
{
    const std::string map = importproject("Gora.zem");
    ASSERT_FALSE(map.empty());
    ASSERT_TRUE(fs::exists(nativepath(map)));
    const std::string spelled = enginepath(findfile(map));
    EXPECT_NE(spelled.find("Gora"), std::string::npos) << spelled;
    ASSERT_EQ(lastfiles().size(), 1u);
    EXPECT_EQ(lastfiles().paths()[0], spelled);
    closeall();

    // An upper-cased name (an older last-files list, the project register)
    // opens the file and is shown as the file system spells it.
    form->openinnewwindow(cp1251::uppercase(map));
    auto *window = dynamic_cast<TMDIChild *>(form->activemapwindow());
    ASSERT_NE(window, nullptr);
    settle(*window);
    EXPECT_EQ(window->curmapfile()->name, spelled);
    EXPECT_TRUE(window->windowTitle().startsWith(fromwin(spelled))) << window->windowTitle().toStdString();
    ASSERT_EQ(lastfiles().size(), 1u);
    EXPECT_EQ(lastfiles().paths()[0], spelled);

    // The same file in other letters is the same file: its window comes
    // forward, no second one opens, the list keeps one entry.
    form->openfile("  " + cp1251::uppercase(spelled) + " ");
    EXPECT_EQ(form->mapwindows().size(), 1u);
    EXPECT_EQ(lastfiles().paths(), std::vector<std::string>{spelled});
    // A message names the file as it was asked for.
    const std::string missing = enginepath(dir / "In" / "Липсва.A");
    asker.clear();
    form->openfile(missing);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(asker.asked()[0].text.find(missing), std::string::npos);
}

TEST_F(RealWindows, FileDialogsStartInTheDataFolderThenWhereTheLastOneEnded)
{
    trigger("&Файл/Отваряне на прозорец");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].folder, enginepath(dir / "Data") + "/");

    const std::string map = importproject("Les.zem");
    ASSERT_FALSE(map.empty());
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].folder, enginepath(dir / "Data") + "/");
    std::string folder, name, extension;
    splitpathname(enginepath(dir / "In" / "Les.zem"), folder, name, extension);
    EXPECT_EQ(form->loaddir(), folder);

    trigger("&Файл/Отваряне на файл");
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[2].folder, folder);
}

// Windows shown while an item runs; each is closed again at once, as a user
// would cancel it. Progress windows and menus are the way, not a result.
class twindowwatch : public QObject
{
  public:
    twindowwatch() { qApp->installEventFilter(this); }
    ~twindowwatch() override { qApp->removeEventFilter(this); }
    QStringList shown;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::Show || !w || !w->isWindow() || qobject_cast<QMenu *>(w) ||
            dynamic_cast<Tformprogressbar *>(w) || w->windowType() == Qt::ToolTip || w == mainform())
            return false;
        shown << (w->windowTitle().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                             : w->windowTitle());
        QPointer<QWidget> guard(w);
        QTimer::singleShot(0, w, [guard] {
            if (auto *d = qobject_cast<QDialog *>(guard.data()))
                d->reject();
            else if (guard)
                guard->close();
        });
        return false;
    }
};

// What a user can see of the program, to tell whether an item did anything.
struct tlook {
    size_t asked = 0, shown = 0, dialogs = 0, waits = 0, widgets = 0;
    bool formvisible = false;
    std::vector<std::pair<QWidget *, bool>> bars;
    bool locked = false;
    int pointmethod = 0;
    std::vector<QString> panels;
    qint64 clipboard = 0;
    size_t windows = 0;
    const void *active = nullptr;
    QString title;
    int32_t files = 0;
    int command = -1;
    bool waiting = false, paintpending = false, minimized = false;
    QRect geometry;
    tfloatrect view{};
    bool selected = false;
    uint64_t revision = 0;
    int32_t undo = 0;
    fs::file_time_type written{};
    std::vector<bool> switches;
    std::vector<std::string> lastfiles;

    bool operator==(const tlook &o) const
    {
        return asked == o.asked && shown == o.shown && dialogs == o.dialogs && waits == o.waits &&
               widgets == o.widgets && formvisible == o.formvisible && bars == o.bars && locked == o.locked &&
               pointmethod == o.pointmethod && panels == o.panels && clipboard == o.clipboard &&
               windows == o.windows && active == o.active && title == o.title && files == o.files &&
               command == o.command && waiting == o.waiting && paintpending == o.paintpending &&
               minimized == o.minimized && geometry == o.geometry && view.equals(o.view) &&
               selected == o.selected && revision == o.revision && undo == o.undo && written == o.written &&
               switches == o.switches && lastfiles == o.lastfiles;
    }
};

TEST_F(RealWindows, ABackupThatIsWrittenSaysSo)
{
    const std::string map = importproject("Les.zem");
    ASSERT_FALSE(map.empty());
    const fs::path archive = dir / "In" / "les-backup.zip";
    setsavedialog([&](const tsavedialogrequest &, std::string &chosen) {
        chosen = enginepath(archive);
        return true;
    });
    asker.clear();
    asker.answer(mrYes);
    trigger("Служебни корекции/Архивиране");
    setsavedialog(nullptr);
    EXPECT_TRUE(fs::exists(archive));
    ASSERT_EQ(asker.asked().size(), 2u);
    EXPECT_EQ(asker.asked()[1].text, std::string("Архивът на проекта е записан."_w));
}

// A single test ends with what it found, nothing included: the window is not
// repainted, so the user would see nothing otherwise.
TEST_F(RealWindows, ASingleTestSaysWhatItFound)
{
    const std::string map = importproject("Les.zem");
    ASSERT_FALSE(map.empty());
    for (const char *item : {"Тест/Тест вкс", "Тест/Тест месторастене, почва, състав и др."}) {
        asker.clear();
        trigger(item);
        ASSERT_EQ(asker.asked().size(), 1u) << item;
        const std::string &said = asker.asked()[0].text;
        EXPECT_TRUE(said.find("не са открити грешки."_w) != std::string::npos ||
                    said.find("открити грешки: "_w) != std::string::npos)
            << fromwin(said).toStdString();
    }
}

// Calls leave at every turn of the event loop until it says it left or the
// item that may wait has returned (running false); the flag is shared, so that
// a turn after the item's end touches nothing of the test's.
void leavewhenwaiting(std::shared_ptr<bool> running, QObject *context, std::function<bool()> leave)
{
    QTimer::singleShot(0, context, [running, context, leave] {
        if (*running && !leave())
            leavewhenwaiting(running, context, leave);
    });
}

TEST_F(RealWindows, EveryEnabledMenuItemAndButtonWithAMapOpenDoesSomethingAUserSees)
{
    const std::string map = importproject("Les.zem");
    ASSERT_FALSE(map.empty());
    twindowwatch watch;
    ttoolbars &bars = *form->toolbars();
    size_t waits = 0;

    auto window = [this] { return dynamic_cast<TMDIChild *>(form->activemapwindow()); };
    // Every walk starts from the map open alone in its window, idle, nothing
    // selected, no command running.
    auto fresh = [&] {
        form->show();
        TMDIChild *w = window();
        if (!w || form->mapwindows().size() != 1 || w->mapfilecount() != 1 || w->isMinimized() ||
            w->curmapfile()->name != map) {
            closeall();
            form->openfile(map);
            w = window();
        }
        if (!w)
            return false;
        // Every bar and tool window out, so that each button can be pressed.
        for (int b = 0; b < barcount; ++b)
            bars.bar(tbar(b))->show();
        for (ttoolwindow t : {ttoolwindow::signs, ttoolwindow::districts})
            bars.toolwindow(t)->show();
        w->SelectMapCommand(0);
        clearselection(*w->curmapfile());
        // A working copy: the editing commands are on as well.
        w->curmapfile()->project.status = psWorking;
        settle(*w);
        form->UpdateMenuItems();
        return true;
    };
    auto look = [&] {
        tlook l;
        l.asked = asker.asked().size();
        l.shown = size_t(watch.shown.size());
        l.dialogs = dialogs.size();
        l.waits = waits;
        for (const QWidget *w : form->findChildren<QWidget *>())
            l.widgets += w->isVisible() ? 1 : 0;
        l.formvisible = form->isVisible();
        for (int b = 0; b < barcount; ++b)
            l.bars.emplace_back(bars.bar(tbar(b)), !bars.bar(tbar(b))->isHidden());
        for (ttoolwindow t : {ttoolwindow::signs, ttoolwindow::districts})
            l.bars.emplace_back(bars.toolwindow(t), !bars.toolwindow(t)->isHidden());
        l.locked = bars.locked();
        l.pointmethod = bars.pointmethod();
        for (int i = 0; i < 3; ++i)
            l.panels.push_back(form->statuspanel(i).text());
        l.clipboard = QApplication::clipboard()->image().cacheKey();
        l.windows = form->mapwindows().size();
        for (tmapchild *m : form->mapwindows())
            l.minimized = l.minimized || m->isMinimized();
        if (TMDIChild *w = window()) {
            l.active = w;
            l.title = w->windowTitle();
            l.files = w->mapfilecount();
            l.command = w->currentcommand();
            l.waiting = w->waitingforpoint();
            l.paintpending = w->paintpending();
            l.geometry = w->geometry();
            l.view = w->canvas()->worldwindow();
            if (tafile *m = w->curmapfile()) {
                l.selected = anyselected(*m);
                l.revision = m->revision;
                l.undo = m->undo().cursor();
                std::error_code ec;
                l.written = fs::last_write_time(nativepath(m->name), ec);
            }
        }
        const tshellsettings &s = shellsettings();
        l.switches = {s.errormarkersshown,    s.forestmapshown, s.natura2000draw, s.cadastreisvisible,
                      s.lovisvisible,         s.ortofoto,       s.Plotpoints,     s.rezhim == 0,
                      shelloptions().drawmap, s.rasterisvisible};
        l.lastfiles = lastfiles().paths();
        return l;
    };

    // The items: the menu's (its last files included) and the bars' buttons, once each.
    std::vector<std::pair<QString, QPointer<QAction>>> items;
    std::set<QAction *> seen;
    std::function<void(QMenu *, const QString &)> walkmenu = [&](QMenu *menu, const QString &path) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu())
                walkmenu(a->menu(), path + a->text() + QLatin1Char('/'));
            else if (seen.insert(a).second)
                items.emplace_back(path + a->text(), a);
        }
    };
    for (QAction *a : form->menuBar()->actions()) {
        if (a->menu())
            walkmenu(a->menu(), a->text() + QLatin1Char('/'));
        else if (seen.insert(a).second)
            items.emplace_back(a->text(), a);
    }
    for (int b = 0; b < barcount; ++b)
        for (QAction *a : bars.bar(tbar(b))->actions())
            if (!a->isSeparator() && !qobject_cast<QWidgetAction *>(a) && seen.insert(a).second)
                items.emplace_back(bars.bar(tbar(b))->windowTitle() + QStringLiteral(" > ") +
                                       (a->text().isEmpty() ? a->toolTip() : a->text()),
                                   a);

    // Outside the program: the help page opens in the desktop's browser.
    const QString outside = u("&Помощ/&Помощ");
    QStringList idle, walked;
    for (const auto &[name, action] : items) {
        ASSERT_TRUE(fresh()) << name.toStdString();
        if (!action || name == outside)
            continue;
        const bool selectionitem = name.startsWith(u("&Редакция/")) && name.contains(u("избраните"));
        if (!action->isEnabled() && !selectionitem)
            continue;
        // The checked choice of a group is chosen already.
        if (action->isChecked() && action->actionGroup() && action->actionGroup()->isExclusive())
            continue;
        // What the item works on: a running command to cancel, a minimised window to line up.
        if (action->data().isValid() && action->data().toInt() == 0)
            window()->SelectMapCommand(1);
        if (name == u("&Прозорец/&Arrange Icons")) {
            window()->showMinimized();
            window()->move(40, 40);
        }
        if (name.startsWith(u("&Редакция/")) && name.contains(u("избраните"))) {
            selectall(*window()->curmapfile());
            // The menu's own opening enables what needs a selection.
            for (QMenu *m : form->menuBar()->findChildren<QMenu *>())
                Q_EMIT m->aboutToShow();
        }
        if (!action->isEnabled())
            continue;
        walked << name;
        const tlook before = look();
        // A command that waits for a point is left again, as with Esc: asked
        // at every turn of the event loop until the wait begins or the item
        // returns, however long the machine takes to get there.
        const auto running = std::make_shared<bool>(true);
        leavewhenwaiting(running, form.get(), [&] {
            if (TMDIChild *w = window(); w && w->waitingforpoint()) {
                ++waits;
                w->SelectMapCommand(0);
                return true;
            }
            return false;
        });
        action->trigger();
        *running = false;
        const tlook after = look();
        if (after == before)
            idle << name;
        QApplication::processEvents();
    }
    EXPECT_TRUE(idle.isEmpty()) << "enabled, and nothing happens:\n  "
                                << idle.join(QStringLiteral("\n  ")).toStdString();
    // The walk went through the map window's own commands, not just the file menu.
    EXPECT_GT(walked.size(), 80) << walked.join(QStringLiteral("\n")).toStdString();
}

} // namespace
