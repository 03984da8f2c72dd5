// The main window's menu: the items with their captions and shortcuts, the
// shared actions of menus and tool bars, the enabling and the shortcut lookup.
#include "shell/ui/mainform.h"

#include "shell/reportsvc.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/messagepump.h"
#include "foundation/undo.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/levels.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/propertychecks.h"
#include "project/tables/dmdata.h"
#include "shell/mapcommands.h"
#include "shell/ui/about.h"
#include "shell/ui/cadimports.h"
#include "shell/ui/cadopen.h"
#include "shell/ui/cadtest.h"
#include "shell/ui/exportmenu.h"
#include "shell/ui/mapwinif.h"
#include "shell/ui/mifexportmenu.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/options.h"
#include "shell/ui/printmap.h"
#include "shell/ui/projcad.h"
#include "shell/ui/saveas.h"

#include <QDesktopServices>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QUrl>

#include <set>
#include <string_view>

namespace
{
// Captions in this source are UTF-8 literals and are decoded here. Texts that come from the map
// file or from the list of last files go through fromwin instead, so the two conversions must not
// be swapped.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Any answer other than Yes counts as a refusal, so a caller goes on only after an explicit
// consent.
bool confirmed(std::string_view question)
{
    return showmsgdlg(question, mtConfirmation, mbYesNo, 0) == mrYes;
}

// An error ends the command, named by its caption, and not the program. The
// caption is taken first: a command may rebuild the menu it came from.
void runguarded(const QAction &action, const std::function<void()> &run)
{
    const QString caption = action.text();
    // Exceptions derived from std::exception end here; anything else travels on to the caller. The
    // action is not read again after run(), because run() may have deleted it: the items of the
    // last files are deleted and made anew whenever filllastfiles runs.
    try {
        run();
    } catch (const std::exception &) {
        reportcommanderror(caption, std::current_exception());
    }
}
} // namespace

// Makes a menu under parent, or on the menu bar when parent is null, and records its title in
// items_ so that the enabling handles it like an item. A caller that wants another rule than
// always sets it through items_.back() before anything else is added. It then pushes the menu on
// menustack_, adds the items and pops it again; a missing pop would give all later entries a wrong
// path.
QMenu *TMainForm::title(QMenu *parent, const QString &caption)
{
    QMenu *menu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    tmenuitem entry;
    entry.action = menu->menuAction();
    // The stack holds the enclosing menus, outermost first, and not the new one, which its caller
    // pushes later. While "Import" is made it holds just "&Файл", so the path becomes
    // "&Файл/Import".
    for (QMenu *m : menustack_)
        entry.titles.push_back(m->menuAction());
    // itemenabled refuses an entry without run, and a disabled title would close off its whole
    // menu. This lambda does nothing when called; it is there so that the title's target and rule
    // decide.
    entry.run = [] {};
    items_.push_back(std::move(entry));
    return menu;
}

// Adds an item to menu, or straight to the menu bar when menu is null. A null shortcut means none,
// and an empty run leaves the item visible but never enabled. The new entry is the last one in
// items_ on return; callers depend on this when they set command or report through items_.back().
QAction *TMainForm::item(QMenu *menu, const QString &caption, const char *shortcut, ttarget target,
                         trule rule, std::function<void()> run)
{
    QAction *action = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
    if (shortcut) {
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        // Shown in the menu; the main window looks the keys up itself (menukey).
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    tmenuitem entry;
    entry.action = action;
    for (QMenu *m : menustack_)
        entry.titles.push_back(m->menuAction());
    entry.target = target;
    entry.rule = rule;
    entry.run = std::move(run);
    // The handler captures the action and finds the entry at each click. A reference to the local
    // entry would dangle, since it is moved into items_ below, and a pointer into items_ would not
    // survive the vector growing as further items are added.
    if (entry.run)
        QObject::connect(action, &QAction::triggered, this, [this, action] {
            for (const tmenuitem &e : items_)
                if (e.action == action && e.run) {
                    runguarded(*action, e.run);
                    break;
                }
        });
    items_.push_back(std::move(entry));
    return action;
}

// Turns an operation on a map window into a menu handler. The active window is looked up at the
// click and not when the menu is built, and run is never called without one. Afterwards the window
// is not used again: UpdateMenuItems asks for the active one afresh. If run throws, that update is
// skipped and the exception goes on to runguarded.
std::function<void()> TMainForm::onwindow(std::function<void(tmapchild &)> run)
{
    return [this, run = std::move(run)] {
        if (tmapchild *window = activemapwindow()) {
            run(*window);
            UpdateMenuItems();
        }
    };
}

QAction *TMainForm::command(QMenu *menu, const QString &caption, uint8_t code)
{
    QAction *a =
        item(menu, caption, nullptr, ttarget::mapwindow, trule::active, [this, code] { Setcommand(code); });
    // Besides the active rule, the code makes itemenabled ask the window whether this command is
    // available at the moment. It must be set before another item is added, because it goes to
    // whichever entry is last.
    items_.back().command = code;
    return a;
}

// The menu's command items and the shared actions with a command code both end here. Without an
// active map window the call has no effect.
void TMainForm::Setcommand(uint8_t code)
{
    if (tmapchild *window = activemapwindow())
        window->SelectMapCommand(code);
}

void TMainForm::setbuttons(uint8_t)
{
    // UpdateMenuItems hands the window's command to the bars' check marks.
    UpdateMenuItems();
}

// Each row of the table becomes a QAction owned by the window, an entry in items_ with inmenu
// false, and a name in actions_. Such entries have no titles. A row with neither run nor command,
// such as "Pastepic", stays disabled whatever its rule says.
void TMainForm::createactions()
{
    // The action list that menus and tool bars share; the bars show these objects.
    struct tdef {
        const char *name, *caption, *shortcut;
        ttarget target;
        trule rule;
        std::function<void()> run;
        // The map command the action selects, or -1.
        int16_t command = -1;
    };
    // The outer lambda fixes the direction when the table is built, the inner one is the click
    // handler. It is not made with onwindow because it also needs a current map file, and because
    // it refreshes the menus just when undo() or redo() returns true.
    auto undoredo = [this](bool undo) {
        return [this, undo] {
            tmapchild *window = activemapwindow();
            tafile *map = window ? window->curmapfile() : nullptr;
            if (!map)
                return;
            // This comes before the step in the history, and it happens even when there turns out
            // to be nothing to undo or redo.
            window->putbackcarried();
            if (undo ? map->undo().undo() : map->undo().redo())
                UpdateMenuItems();
        };
    };
    // The two zoom actions pass 0.5 and 2.0. The factors are reciprocal, 0.5 * 2.0 = 1, so a click
    // on each cancels out in scale; a change to one needs the matching change to the other.
    auto zoom = [this](double factor) { return onwindow([factor](tmapchild &w) { w.zoomby(factor); }); };
    const tdef defs[] = {
        {"Open", "Отваряне на файл", "F3", ttarget::files, trule::always, [this] { openwindowclick(*this); }},
        {"FileSave", "Запис", "F2", ttarget::mapwindow, trule::edit,
         onwindow([](tmapchild &w) { w.FormSAVE(); })},
        {"Copypic", "Копирай", nullptr, ttarget::mapwindow, trule::anywindow,
         onwindow([](tmapchild &w) { w.copypicture(); })},
        {"Pastepic", "Вмъкни", nullptr, ttarget::shell, trule::anywindow, nullptr},
        {"Cut", "Cut", nullptr, ttarget::shell, trule::anywindow, nullptr},
        {"programExit", "Изход", nullptr, ttarget::shell, trule::always, [this] { close(); }},
        {"Print", "Печат", nullptr, ttarget::mapwindow, trule::anywindow, onwindow([this](tmapchild &w) {
             if (askprinter(*this, currentprinter()))
                 w.doplot();
         })},
        {"doPrintPreview", "Принт превю", nullptr, ttarget::mapwindow, trule::anywindow,
         onwindow([](tmapchild &w) { w.printpreview(); })},
        {"doPrinerSetup", "Настройки на печата", nullptr, ttarget::mapwindow, trule::anywindow,
         onwindow([](tmapchild &w) { w.printsetup(); })},
        {"doStop", "Прекрати чертане", nullptr, ttarget::mapwindow, trule::active,
         onwindow([](tmapchild &w) { w.setinter(true); })},
        {"doUnDo", "Назад", nullptr, ttarget::mapwindow, trule::active, undoredo(true)},
        {"EditUndo1", "&Undo", "Ctrl+Z", ttarget::mapwindow, trule::active, undoredo(true)},
        {"doReDo", "Напред", nullptr, ttarget::mapwindow, trule::active, undoredo(false)},
        {"editredo1", "&Redo", nullptr, ttarget::mapwindow, trule::active, undoredo(false)},
        {"doZoomIn", "Навътре", nullptr, ttarget::mapwindow, trule::anywindow, zoom(0.5)},
        {"doZoomOut", "Навън", nullptr, ttarget::mapwindow, trule::anywindow, zoom(2.0)},
        {"doWindow", "Прозорец", nullptr, ttarget::mapwindow, trule::anywindow, nullptr, 2},
        {"doPan", "Движение", nullptr, ttarget::mapwindow, trule::anywindow, nullptr, 1},
        {"doShowAll", "Покажи цял", nullptr, ttarget::mapwindow, trule::active, onwindow([](tmapchild &w) {
             if (tafile *map = w.curmapfile())
                 w.showextents(map->extents);
         })},
        {"doUnDoZoom", "Лупа назад", nullptr, ttarget::mapwindow, trule::active,
         onwindow([](tmapchild &w) { w.undozoom(); })},
        {"doReDoZoom", "Лупа напред", nullptr, ttarget::mapwindow, trule::active,
         onwindow([](tmapchild &w) { w.redozoom(); })},
        {"doRedraw", "Пречертай", nullptr, ttarget::mapwindow, trule::active,
         onwindow([](tmapchild &w) { w.redraw(); })},
        {"doSearch", "Търсене", nullptr, ttarget::speciessearch, trule::active,
         onwindow([](tmapchild &w) { w.searchspecies(); })},
        {"doEdit", "Редакция", nullptr, ttarget::mapwindow, trule::anywindow, nullptr, 31},
        {"doMove", "Движение", nullptr, ttarget::mapwindow, trule::active, nullptr, 5},
        {"Newraster", "Нов", nullptr, ttarget::mapwindow, trule::active,
         onwindow([](tmapchild &w) { w.addandeditrasters(); })},
        {"Newrasteronly", "Нов растер", nullptr, ttarget::mapwindow, trule::active,
         onwindow([](tmapchild &w) { w.addrasters(); })},
        {"newrefpoint", "newrefpoint", nullptr, ttarget::shell, trule::active, nullptr},
        {"Expand", "Expand", nullptr, ttarget::shell, trule::active, nullptr},
        {"editrefpoint", "editrefpoint", nullptr, ttarget::mapwindow, trule::active, nullptr, 67},
        {"moverefpoint", "moverefpoint", nullptr, ttarget::mapwindow, trule::active, nullptr, 68},
        {"NoAction", "NoAction", nullptr, ttarget::shell, trule::always,
         [] { showmsg("Функцията не е готова"_w); }},
    };
    for (const tdef &d : defs) {
        auto *action = new QAction(u(d.caption), this);
        action->setObjectName(QString::fromLatin1(d.name));
        // Stopping, zooming and redrawing change no element: their buttons
        // work while a long walk lets events run.
        static const std::set<std::string_view> duringwalk = {
            "doStop", "doZoomIn", "doZoomOut", "doShowAll", "doUnDoZoom", "doReDoZoom", "doRedraw"};
        if (duringwalk.count(d.name))
            action->setProperty(tabortkeyfilter::duringwalk, true);
        if (d.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
            // The bars do not process shortcuts.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        tmenuitem entry;
        entry.action = action;
        entry.target = d.target;
        entry.rule = d.rule;
        entry.run = d.run;
        entry.command = d.command;
        // A row with a command code has a null run in the table and gets its handler here: "doPan"
        // with code 1 ends in Setcommand(1). This has to precede the connection below, which is
        // made only for an entry that has a run. The test also keeps -1 away from the cast, which
        // would turn it into 255.
        if (d.command >= 0)
            entry.run = [this, code = uint8_t(d.command)] { Setcommand(code); };
        entry.inmenu = false;
        // The handler keeps its own copy of run, since the entry is already complete here. Unlike
        // with item(), a later change of run in items_ would therefore not reach the click.
        if (entry.run)
            QObject::connect(action, &QAction::triggered, this,
                             [action, run = entry.run] { runguarded(*action, run); });
        items_.push_back(std::move(entry));
        // UpdateMenuItems asks for several of these actions by name, such as "doStop" and
        // "EditUndo1", so a row renamed in the table must be renamed there too.
        actions_.emplace_back(d.name, action);
    }
}

// The order of the calls is the order of the titles on the menu bar. It is also the order of the
// menu entries in items_, which decides in menukey which item gets a shortcut that two of them
// carry. Each call must leave menustack_ as it found it, empty at this level.
void TMainForm::createmenus()
{
    filemenu();
    editmenu();
    windowmenu();
    objectsmenu();
    datamenu();
    item(nullptr, u("Горскостопански планове"), nullptr, ttarget::projregister, trule::always,
         [this] { showprojcad(*this); });
    documentsmenu();
    testmenu();
    item(nullptr, u("Списък с грешките"), nullptr, ttarget::mapwindow, trule::active,
         onwindow([](tmapchild &w) {
             shellsettings().errormarkersshown = true;
             w.showerrors();
         }));
    toolsmenu();
    // title() has finished before its result is pushed, so the menu does not appear among its own
    // titles. Its rule stays always: the title can be opened without a map window while the item
    // inside is disabled.
    menustack_.push_back(title(nullptr, u("Служебни корекции")));
    item(menustack_.back(), u("Архивиране"), nullptr, ttarget::mapwindow, trule::active,
         onwindow([](tmapchild &w) { w.archiveproject(); }));
    menustack_.pop_back();
    helpmenu();
}

// Besides the items this sets filemenu_ and exititem_, which filllastfiles needs, so the list of
// last files can be filled only at the end, when both exist.
void TMainForm::filemenu()
{
    QMenu *m = filemenu_ = title(nullptr, u("&Файл"));
    menustack_.push_back(m);
    item(m, u("Отваряне на прозорец"), "F3", ttarget::files, trule::always,
         [this] { openwindowclick(*this); });
    // Written without onwindow, so no refresh of the menus follows from here once the window has
    // been told to close.
    item(m, u("&Затваряне прозорец"), "Ctrl+F3", ttarget::shell, trule::anywindow, [this] {
        if (tmapchild *window = activemapwindow())
            window->close();
    });
    item(m, u("Нов файл"), nullptr, ttarget::files, trule::anywindow, [this] { newfileclick(*this); });
    item(m, u("Отваряне на файл"), nullptr, ttarget::files, trule::always, [this] { openfileclick(*this); });
    item(m, u("Затваряне на файл"), "Shift+F3", ttarget::mapwindow, trule::anywindow,
         onwindow([](tmapchild &w) { w.closemapfile(); }));
    item(m, u("Запис на файл"), "F2", ttarget::mapwindow, trule::edit,
         onwindow([](tmapchild &w) { w.FormSAVE(); }));
    item(m, u("Запис на файл като"), "Ctrl+S", ttarget::saveas, trule::edit,
         [this] { FileSaveAsItemClick(*this, 0); });
    item(m, u("Добавяне на файл"), nullptr, ttarget::files, trule::active, [this] { addfileclick(*this); });
    m->addSeparator();
    {
        QMenu *s = title(m, u("Import"));
        menustack_.push_back(s);
        item(s, u("ZEM 2.10 / 2.11 / 2.12 тест лесоустройство"), nullptr, ttarget::files, trule::always,
             [this] { zemin1Click(*this); });
        item(s, u("*.a"), nullptr, ttarget::cadopena, trule::always, [this] { a1Click(*this); });
        item(s, u("ZEM кадастър"), nullptr, ttarget::cadimportzem, trule::always,
             [this] { zem3Click(*this); });
        item(s, u("CAD кадастър"), nullptr, ttarget::cadimportcad, trule::always,
             [this] { CAD1Click(*this); });
        item(s, u("SHP кадастър"), nullptr, ttarget::cadimportshp, trule::always,
             [this] { SHP2Click(*this); });
        // They change the map file or the project's tables: editing must be permitted.
        const std::pair<const char *, ttextimport> texts[] = {{"Точки (*.txt)", ttextimport::points},
                                                              {"Лесоустройство", ttextimport::leso},
                                                              {"Землища", ttextimport::zemls},
                                                              {"Чeтене на *.ar", ttextimport::areas}};
        for (const auto &[caption, kind] : texts)
            item(s, u(caption), nullptr, ttarget::mapwindow, trule::edit,
                 [this, kind] { readtextclick(*this, kind); });
        menustack_.pop_back();
    }
    {
        QMenu *s = title(m, u("Export"));
        menustack_.push_back(s);
        // The item's tag is the Save As dialog's initial type.
        const std::pair<const char *, int32_t> zems[] = {
            {"ZEM 2.00", 2}, {"ZEM 2.10", 3}, {"ZEM 2.11", 4}, {"ZEM 2.12", 5}};
        // "ZEM 2.12" shows Ctrl+S, which "Запис на файл като" carries as well. That item is
        // created earlier and menukey gives the key to the first carrier, so Ctrl+S arrives there
        // with tag 0, and tag 5 is reached by choosing this item.
        for (const auto &[caption, tag] : zems)
            item(s, u(caption), tag == 5 ? "Ctrl+S" : nullptr, ttarget::saveas, trule::active,
                 [this, tag] { FileSaveAsItemClick(*this, tag); });
        item(s, u("KML"), nullptr, ttarget::exports, trule::active, [this] { KMLexportClick(*this, 0); });
        // The doubled ampersand shows as a single one in the menu, as a lone one would mark the
        // access key. QAction::text() keeps both, so a path given to menuaction must contain both
        // too.
        item(s, u("MIF/MID && SHP"), nullptr, ttarget::mifexport, trule::active,
             [this] { mifexportclick(*this); });
        item(s, u("Изход в Excel текст"), nullptr, ttarget::exports, trule::active,
             [this] { CSVexportClick(*this, tcsvexport::names); });
        item(s, u("Изход е Excel с код"), nullptr, ttarget::exports, trule::active,
             [this] { CSVexportClick(*this, tcsvexport::codes); });
        item(s, u("Изход Excel от ZEM"), nullptr, ttarget::exports, trule::active,
             [this] { CSVexportClick(*this, tcsvexport::zem); });
        menustack_.pop_back();
    }
    m->addSeparator();
    item(m, u("Настройки на печата"), nullptr, ttarget::mapwindow, trule::anywindow,
         onwindow([](tmapchild &w) { w.printsetup(); }));
    item(m, u("Принт разглеждане"), nullptr, ttarget::mapwindow, trule::anywindow,
         onwindow([](tmapchild &w) { w.printpreview(); }));
    // Plotting starts only when askprinter returns true; otherwise nothing is drawn and just the
    // menus are refreshed.
    item(m, u("Печат"), nullptr, ttarget::mapwindow, trule::anywindow, onwindow([this](tmapchild &w) {
             if (askprinter(*this, currentprinter()))
                 w.doplot();
         }));
    item(m, u("Принт във файл"), nullptr, ttarget::mapwindow, trule::active,
         onwindow([](tmapchild &w) { w.plottofile(); }));
    m->addSeparator();
    item(m, u("&Параметри"), "F8", ttarget::options, trule::always, [this] { ParafileClick(*this); });
    lastfilesanchor_ = m->addSeparator();
    // Kept because the last files are inserted in front of it; it must exist before the first call
    // of filllastfiles.
    exititem_ = item(m, u("Изход"), nullptr, ttarget::shell, trule::always, [this] { close(); });
    menustack_.pop_back();
    // The callback reports later changes only, so the entries already in the list are put into the
    // menu by the direct call that follows.
    lastfiles().setonchange([this] { filllastfiles(); });
    filllastfiles();
}

// Rebuilds the part of the file menu between "&Параметри" and the exit item. It runs once when the
// menu is made and again at each reported change of the list. These actions are not in items_, so
// the enabling and the shortcut lookup do not concern them.
void TMainForm::filllastfiles()
{
    // The closing separator is in this vector too and goes with the entries, so repeated calls do
    // not pile up separators.
    for (QAction *a : lastfileitems_) {
        filemenu_->removeAction(a);
        delete a;
    }
    lastfileitems_.clear();
    const std::vector<tlastfileentry> entries = lastfiles().entries();
    for (const tlastfileentry &e : entries) {
        auto *a = new QAction(fromwin(e.caption), filemenu_);
        a->setObjectName(QString::fromLatin1(e.name.c_str()));
        const std::string path = e.path;
        // The inner lambda has its own copy of the path, and runguarded takes the caption before
        // it runs. Neither needs the action any more if opening the file changes the list and this
        // function deletes it in the middle of the click.
        QObject::connect(a, &QAction::triggered, this,
                         [this, a, path] { runguarded(*a, [this, path] { lastfileonclick(path, *this); }); });
        // Inserting in front of the exit item each time keeps the order of the list: entries A and
        // B give A, B, separator, exit.
        filemenu_->insertAction(exititem_, a);
        lastfileitems_.push_back(a);
    }
    // One separator of their own before the exit item, only with entries.
    if (!entries.empty())
        lastfileitems_.push_back(filemenu_->insertSeparator(exititem_));
}

void TMainForm::editmenu()
{
    QMenu *m = title(nullptr, u("&Редакция"));
    // title() has just added the entry of this menu, so items_.back() is the title. The rule
    // active is also what EnaDisa uses to recognise the map menus.
    items_.back().rule = trule::active;
    menustack_.push_back(m);
    // Makes a handler from a plain function on the map file. A window without a current map file
    // is left alone, without a redraw.
    auto redrawn = [this](void (*edit)(tafile &)) {
        return onwindow([edit](tmapchild &w) {
            if (tafile *map = w.curmapfile()) {
                edit(*map);
                w.redraw();
            }
        });
    };
    item(m, u("Избери всички"), nullptr, ttarget::mapwindow, trule::active, redrawn(&selectall));
    item(m, u("Изчисти избраните"), nullptr, ttarget::mapwindow, trule::active, redrawn(&clearselection));
    item(m, u("Обърни избраните"), nullptr, ttarget::mapwindow, trule::active, redrawn(&invertselection));
    item(m, u("Изтрий избраните"), nullptr, ttarget::mapwindow, trule::edit,
         onwindow([](tmapchild &w) { w.deleteselected(); }));
    item(m, u("Избор в правоъгълник"), nullptr, ttarget::mapwindow, trule::anywindow,
         onwindow([](tmapchild &w) { w.selectinwindow(); }));
    // The loop yields two pairs: first the deletions inside a window and inside a contour, then
    // the two outside. The contour items use another target than the window items, so one kind can
    // be available without the other.
    for (bool inside : {true, false}) {
        item(m, u(inside ? "Изтриване в прозорец" : "Изтриване извън прозорец"), nullptr, ttarget::mapwindow,
             trule::edit, onwindow([inside](tmapchild &w) { w.deleteinwindow(inside); }));
        item(m, u(inside ? "Изтриване в контур" : "Изтриване извън контур"), nullptr, ttarget::choosers,
             trule::edit, onwindow([inside](tmapchild &w) { w.deleteincontour(inside); }));
    }
    item(m, u("Избраните в Google Earth"), nullptr, ttarget::exports, trule::active,
         [this] { GoogleEarthClick(*this); });
    item(m, u("Избраните в KML"), nullptr, ttarget::exports, trule::active,
         [this] { KMLexportClick(*this, 1); });
    m->addSeparator();
    item(m, u("търсене на подотдел и отдел"), nullptr, ttarget::searches, trule::active,
         onwindow([](tmapchild &w) { w.querysearch(0); }));
    item(m, u("Търсене по дървесен вид"), nullptr, ttarget::speciessearch, trule::active,
         onwindow([](tmapchild &w) { w.searchspecies(); }));
    item(m, u("Търсене на имоти"), nullptr, ttarget::cadregister, trule::active,
         onwindow([](tmapchild &w) { w.dosearchallcad(); }));
    menustack_.pop_back();
    // Whether anything is selected is tested when the menu opens, since a changed selection need
    // not have passed through UpdateMenuItems.
    QObject::connect(m, &QMenu::aboutToShow, this, [this] { editmenuopening(); });
}

void TMainForm::editmenuopening()
{
    // Has to come first. The lambda below can only switch items off, so without a fresh start an
    // item disabled at an earlier opening would stay disabled after something has been selected.
    UpdateMenuItems();
    tmapchild *window = activemapwindow();
    tafile *map = window ? window->curmapfile() : nullptr;
    // False when there is no active window or no current map file, which switches off every item
    // named below.
    const bool selected = map && anyselected(*map);
    // Finds an item by the same caption that editmenu gave it and narrows its state. An unknown
    // caption is skipped silently, so a caption changed there must be changed here as well.
    auto set = [this](const char *caption, bool on) {
        if (QAction *a = menuaction(u("&Редакция/") + u(caption)))
            a->setEnabled(a->isEnabled() && on);
    };
    set("Изчисти избраните", selected);
    set("Обърни избраните", selected);
    set("Изтрий избраните", selected && editpermitted());
    set("Избраните в Google Earth", selected);
    set("Избраните в KML", selected);
}

void TMainForm::windowmenu()
{
    QMenu *m = windowmenu_ = title(nullptr, u("&Прозорец"));
    items_.back().rule = trule::active;
    menustack_.push_back(m);
    {
        QMenu *s = title(m, u("Лупа"));
        menustack_.push_back(s);
        // The same functions are on the tool bar "Лупа"; these items carry none.
        item(s, u("&Прозорец"), "F5", ttarget::shell, trule::always, nullptr);
        for (const char *caption :
             {"&Движение", "&Цял", "&Увеличение +", "&Намаление -", "&Предишен", "&Следваш"})
            item(s, u(caption), nullptr, ttarget::shell, trule::always, nullptr);
        // Like the item with F5 above, this one has a shortcut but no run. menukey still counts
        // the key as taken: it returns true without triggering anything.
        item(s, u("&Пречертаване"), "F6", ttarget::shell, trule::always, nullptr);
        menustack_.pop_back();
    }
    m->addSeparator();
    item(m, u("&Cascade"), nullptr, ttarget::shell, trule::anywindow, [this] { mdi_->cascadeSubWindows(); });
    item(m, u("&Tile"), nullptr, ttarget::shell, trule::anywindow, [this] { mdi_->tileSubWindows(); });
    item(m, u("&Arrange Icons"), nullptr, ttarget::shell, trule::anywindow, [this] {
        // Icons are the minimised windows, lined up along the bottom edge.
        int x = 0;
        // x is the sum of the widths placed so far. With two icons 160 wide and 30 high in a
        // viewport 600 high, they go to (0, 570) and (160, 570). Windows that are not minimised
        // take up no place in the row.
        for (tmapchild *w : mapwindows())
            if (w->isMinimized()) {
                w->move(x, mdi_->viewport()->height() - w->height());
                x += w->width();
            }
    });
    item(m, u("&Minimize All"), nullptr, ttarget::shell, trule::anywindow, [this] {
        const std::vector<tmapchild *> windows = mapwindows();
        // Goes from the end of the list to its start, so the first window is the last one to be
        // minimised.
        for (auto w = windows.rbegin(); w != windows.rend(); ++w)
            (*w)->showMinimized();
    });
    menustack_.pop_back();
    QObject::connect(m, &QMenu::aboutToShow, this, [this] { fillwindowlist(); });
}

// The list is made anew at each opening of the menu, so titles, order and the check mark need no
// upkeep in between. Without windows no separator is added either.
void TMainForm::fillwindowlist()
{
    // The first element is the separator added below; it is removed and deleted with the window
    // entries.
    for (QAction *a : windowlist_) {
        windowmenu_->removeAction(a);
        delete a;
    }
    windowlist_.clear();
    const std::vector<tmapchild *> windows = mapwindows();
    if (windows.empty())
        return;
    windowlist_.push_back(windowmenu_->addSeparator());
    int n = 0;
    for (tmapchild *w : windows) {
        // Numbers start at 1 and the ampersand makes the first digit the access key: the second
        // window appears as "2" and its title. From the tenth on that key is 1 again, shared with
        // the first window.
        QAction *a = windowmenu_->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == activemapwindow());
        // The window may be destroyed while its entry still exists, because the list is refreshed
        // only at the next opening. The QPointer then turns null and the click does nothing.
        QPointer<tmapchild> target(w);
        QObject::connect(a, &QAction::triggered, this, [this, target] {
            if (target)
                mdi_->setActiveSubWindow(target);
        });
        windowlist_.push_back(a);
    }
}

// Each submenu is opened with sub() and closed with one pop of menustack_. The two pops at the end
// close the last submenu and then the menu itself.
void TMainForm::objectsmenu()
{
    QMenu *m = title(nullptr, u("Обекти"));
    items_.back().rule = trule::active;
    menustack_.push_back(m);
    auto sub = [this, m](const char *caption) {
        QMenu *s = title(m, u(caption));
        menustack_.push_back(s);
        return s;
    };
    // An empty run must stay empty. Wrapped by onwindow it would become a callable that calls an
    // empty function, and itemenabled would then enable an item that has nothing to do.
    auto op = [this](QMenu *s, const char *caption, ttarget target, std::function<void(tmapchild &)> run) {
        item(s, u(caption), nullptr, target, trule::active,
             run ? onwindow(std::move(run)) : std::function<void()>());
    };
    QMenu *s = sub("Подотдели");
    command(s, u("Указване"), 4);
    op(s, "Извеждане", ttarget::cards, [](tmapchild &w) { w.showchosenpodotdel(); });
    command(s, u("Контур"), 71);
    // Contour building: a new number, generation from the listed lines, the
    // merge of two neighbours; each asks the chooser's number or needs one.
    item(s, u("Нов"), nullptr, ttarget::choosers, trule::edit,
         onwindow([](tmapchild &w) { w.newcontour(); }));
    // The item opens its own dialogue through newcontour() and does not select command 66. The
    // code is recorded only so that itemenabled asks whether 66 is available. "Регенерация" below
    // is tied to the same command.
    items_.back().command = 66;
    // Kept because UpdateMenuItems narrows it further: it also needs at least one boundary line in
    // the window's list.
    regenerateitem_ = item(s, u("Регенерация"), nullptr, ttarget::choosers, trule::edit,
                           onwindow([](tmapchild &w) { w.generatecontour(); }));
    items_.back().command = 66;
    op(s, "Обединяване", ttarget::choosers, [](tmapchild &w) { w.mergepodotdeli(); });
    menustack_.pop_back();
    s = sub("Отдели");
    command(s, u("Указване"), 3);
    op(s, "Извеждане", ttarget::otdelcard, [](tmapchild &w) { w.showchosenotdel(); });
    op(s, "Избор", ttarget::shell, nullptr);
    menustack_.pop_back();
    s = sub("Линии");
    command(s, u("Редакция"), 8);
    menustack_.pop_back();
    s = sub("Текст");
    command(s, u("Редакция"), 28);
    menustack_.pop_back();
    s = sub("Знаци");
    command(s, u("Нов"), 20);
    command(s, u("Редакция"), 22);
    command(s, u("Движение"), 21);
    command(s, u("Въртене"), 23);
    op(s, "Изтриване/Смяна на тип", ttarget::mapwindow, [](tmapchild &w) { w.signtypes(); });
    menustack_.pop_back();
    s = sub("Точка");
    command(s, u("Вмъкване на точка"), 34);
    command(s, u("Редакция"), 37);
    command(s, u("Движение"), 36);
    command(s, u("Изтриване"), 35);
    menustack_.pop_back();
    s = sub("Произволен");
    command(s, u("Редакция"), 31);
    command(s, u("Движение"), 5);
    command(s, u("Въртене"), 32);
    command(s, u("Изтриване"), 33);
    menustack_.pop_back();
    s = sub("Растери");
    op(s, "Нов", ttarget::mapwindow, [](tmapchild &w) { w.addandeditrasters(); });
    op(s, "Редакция", ttarget::mapwindow, [](tmapchild &w) { w.editbm(); });
    op(s, "Нова реф. точка", ttarget::shell, nullptr);
    op(s, "Изтриване реф. точка", ttarget::shell, nullptr);
    command(s, u("Редакция реф. точка"), 67);
    command(s, u("движение на реф. точка"), 68);
    menustack_.pop_back();
    s = sub("Дроби");
    command(s, u("Нова"), 42);
    command(s, u("Редакция"), 43);
    command(s, u("Движение"), 44);
    command(s, u("Изтриване"), 45);
    menustack_.pop_back();
    s = sub("трансформации");
    op(s, "Разширение", ttarget::mapwindow, [](tmapchild &w) { w.extendmap(); });
    // Each lambda takes the current value and the outer counter then moves on, so the captions get
    // pages 0 to 4 in the order written: "Афинна" is 0 and "Координатни системи" is 4. Reordering
    // the captions changes the page each one opens.
    int32_t page = 0;
    for (const char *caption : {"Афинна", "Транслация", "Въртене", "Мащабиране", "Координатни системи"})
        op(s, caption, ttarget::transdialog, [page = page++](tmapchild &w) { w.transform(page); });
    menustack_.pop_back();
    s = sub("Генерализация");
    op(s, "Определяне на нивата", ttarget::mapwindow, [](tmapchild &w) {
        tafile *map = w.curmapfile();
        // The map is tested first, so the question is not asked when there is nothing to work on.
        if (map && confirmed("Желаете ли да определите нивата на линиите в текущия файл? "_w))
            setlinelevels(*map);
    });
    op(s, "Видимости", ttarget::mapwindow, [](tmapchild &w) { w.visibility(); });
    op(s, "Граници на отдели", ttarget::shell, nullptr);
    op(s, "Горски фонд", ttarget::shell, nullptr);
    menustack_.pop_back();
    menustack_.pop_back();
}

void TMainForm::datamenu()
{
    QMenu *m = title(nullptr, u("Данни"));
    items_.back().rule = trule::active;
    menustack_.push_back(m);
    // This op takes a handler that is ready to run, unlike the one of the objects menu: operations
    // on a window are wrapped with onwindow at the call, while showdatacard looks up the window
    // itself.
    auto op = [this, m](const char *caption, ttarget target, std::function<void()> run) {
        item(m, u(caption), nullptr, target, trule::active, std::move(run));
    };
    op("Подотдел", ttarget::cards, [this] { showdatacard(0); });
    op("Отдел", ttarget::otdelcard, onwindow([](tmapchild &w) { w.showotdeli(); }));
    op("Горс.стоп. участъци", ttarget::nombrowsers, onwindow([](tmapchild &w) { w.shownomunits(); }));
    op("Ловен район", ttarget::huntcards, [this] { showdatacard(1); });
    op("Ловище", ttarget::huntcards, [this] { showdatacard(2); });
    op("Фуражна база и др.", ttarget::huntcards, [this] { showdatacard(3); });
    op("Землища", ttarget::nombrowsers, onwindow([](tmapchild &w) { w.shownomzemlista(); }));
    op("Групова редакция на параметри за подотдел", ttarget::groupedits,
       onwindow([](tmapchild &w) { w.groupeditpod(); }));
    op("Групова редакция на параметри за отдел", ttarget::groupedits,
       onwindow([](tmapchild &w) { w.groupeditotdel(); }));
    op("Имоти", ttarget::cadcards, onwindow([](tmapchild &w) { w.showcurrentproperty(); }));
    op("Сгради", ttarget::cadcards, onwindow([](tmapchild &w) { w.showcurrentbuilding(); }));
    op("Изтриване на имоти извън лесо", ttarget::cadastre, onwindow(deleteoutsideclick));
    menustack_.pop_back();
}

// kind 0 the sub-compartment, 1 the hunting region, 2 the hunting ground, 3
// the hunting contour proper.
void TMainForm::showdatacard(int kind)
{
    // Shows the card of the current contour if it is of the asked kind, and otherwise that of the
    // first suitable one in the map, which then becomes current. With no window, no map file or no
    // such contour, no card is shown.
    tmapchild *window = activemapwindow();
    tafile *map = window ? window->curmapfile() : nullptr;
    if (!map)
        return;
    tcontour *contour = nullptr;
    if (kind == 0) {
        // Hunting contours share the curcontour pointer with the sub-compartments, so a current
        // one does not count for kind 0. The first compartment then supplies its first contour.
        if (map->curcontour && !dynamic_cast<thuntcontour *>(map->curcontour))
            contour = map->curcontour;
        else if (map->otdels().count() > 0) {
            totdel *first = map->otdels().at(0);
            // The current compartment has to move with the contour, since UpdateMenuItems shows
            // both in the panels of the tool bars. It is moved even if that compartment turns out
            // to have no contour.
            map->curotdel = first;
            contour = first->contours;
        }
    } else {
        // A null pointer is allowed: dynamic_cast gives null for it and the result is false. The
        // same holds for a contour that is not a hunting contour, so both cases lead to the first
        // region below.
        auto fits = [kind](const tcontour *c) {
            const auto *h = dynamic_cast<const thuntcontour *>(c);
            return h && (kind == 1 ? h->isregion() : kind == 2 ? h->isarea() : h->iscontour());
        };
        if (fits(map->curcontour))
            contour = map->curcontour;
        else if (map->lovrajons().count() > 0) {
            const tlovrajon *region = map->lovrajons().region(0);
            // The choice mirrors the test in fits. For kind 2, for example, a current contour must
            // satisfy isarea(), and failing that groundcontour() of region 0 is taken.
            contour = kind == 1   ? region->regioncontour()
                      : kind == 2 ? region->groundcontour()
                                  : region->lccontour();
        }
    }
    // A compartment or a region may exist without the contour looked for, so the pointer is tested
    // once more after both branches.
    if (!contour)
        return;
    // Set before the card opens and before UpdateMenuItems, which builds the text of the contour
    // panel from curcontour.
    map->curcontour = contour;
    window->showcard(contour, true);
    UpdateMenuItems();
}

void TMainForm::documentsmenu()
{
    QMenu *m = title(nullptr, u("Документи"));
    items_.back().rule = trule::active;
    menustack_.push_back(m);
    const std::pair<const char *, int32_t> reports[] = {
        {"Списък на подотделите", 3},
        {"Списък по вид територия", 5},
        {"Списък по вид собственост", 4},
        {"Списък на ДГТ", 6},
        {"Баланс на ГТ", 8},
        {"ОГТ1", 9},
        {"Стопански лист", 14},
        {"1 ГТ", 10},
    };
    for (const auto &[caption, number] : reports) {
        item(m, u(caption), nullptr, ttarget::reports, trule::active,
             onwindow([number](tmapchild &w) { w.report(number); }));
        // The number is stored besides being captured by the handler: itemenabled uses it to keep
        // the item disabled until reportready accepts that report.
        items_.back().report = int16_t(number);
    }
    menustack_.pop_back();
}

void TMainForm::testmenu()
{
    QMenu *m = title(nullptr, u("Тест"));
    items_.back().rule = trule::active;
    menustack_.push_back(m);
    auto op = [this, m](const char *caption, ttarget target, std::function<void(tmapchild &)> run) {
        item(m, u(caption), nullptr, target, trule::active,
             run ? onwindow(std::move(run)) : std::function<void()>());
    };
    item(m, u("Четене на ZEM v2.10 / 2.11/2.12"), nullptr, ttarget::files, trule::always,
         [this] { zemin1Click(*this); });
    // Two steps in one item, the report and then test1gt(). If the report throws, the test does
    // not run. The number set below ties the whole item to report 17.
    op("Четене на 1ГТ excel", ttarget::reports, [](tmapchild &w) {
        w.report(17);
        w.test1gt();
    });
    items_.back().report = 17;
    op("Тест на данните", ttarget::mapwindow, [](tmapchild &w) {
        // The setting is switched on before the call so that it already holds while the window
        // works. It stays on afterwards; nothing here restores the previous value.
        shellsettings().errormarkersshown = true;
        w.datatest(true);
    });
    op("Списък на грешките", ttarget::mapwindow, [](tmapchild &w) {
        shellsettings().errormarkersshown = true;
        w.showerrors();
    });
    op("Тест месторастене, почва, състав и др.", ttarget::mapwindow, [](tmapchild &w) { w.sitetest(); });
    op("Тест вкс", ttarget::mapwindow, [](tmapchild &w) { w.hcvtest(); });
    // Needs the properties of the cadastral files.
    op("Тест с имотите", ttarget::cadastre, [](tmapchild &w) { propertytest(w); });
    op("Тест с КК", ttarget::mapwindow, [](tmapchild &w) { cadastretest(w); });
    op("Тест НАТУРА 2000", ttarget::mapwindow, [](tmapchild &w) { w.naturatest(); });
    op("Тест 1ГТ", ttarget::mapwindow, [](tmapchild &w) { w.test1gt(); });
    op("Протокол на приетите данни", ttarget::reports, [](tmapchild &w) { w.report(1); });
    items_.back().report = 1;
    op("Протокол за приемане на ГСК по чл.15(3)", ttarget::reports, [](tmapchild &w) { w.report(16); });
    items_.back().report = 16;
    menustack_.pop_back();
}

// The items show and hide tool bars and tool windows. Their check marks are not kept up to date by
// the clicks but are read from the real state whenever the menu opens.
void TMainForm::toolsmenu()
{
    QMenu *m = toolsmenu_ = title(nullptr, u("Инструменти"));
    menustack_.push_back(m);
    struct tbaritem {
        const char *caption;
        // Tool windows are coded as -1 minus their index so that index 0 stays distinct from bar
        // 0: index 0 becomes -1 and index 1 becomes -2. The same formula decodes them, -1 - (-2) =
        // 1.
        int bar; // a tbar, or -1 - the tool window's index
    };
    const tbaritem bars[] = {
        {"Стандартни", int(tbar::standard)},
        {"Общи", int(tbar::general)},
        {"Линия", int(tbar::line)},
        {"Контур", int(tbar::contour)},
        {"Отдел", int(tbar::otdel)},
        {"Текст", int(tbar::text)},
        {"Условни знаци", -1 - int(ttoolwindow::signs)},
        {"Лупа", int(tbar::zoom)},
        {"Мерене", int(tbar::measure)},
        {"Растери", int(tbar::rasters)},
        {"Избор на файл", int(tbar::files)},
        {"Точка", int(tbar::point)},
        {"Дроб", int(tbar::drob)},
        {"Автоматични условни знаци", int(tbar::autosigns)},
        {"Землища за текущия проект", -1 - int(ttoolwindow::districts)},
    };
    for (const tbaritem &b : bars) {
        const int which = b.bar;
        // The widget is looked up at each use, as toolbars_ may still be null while the menu is
        // being made. The lambda holds only the window pointer and the code, so it can be copied
        // into both the click handler and the check function.
        auto widget = [this, which]() -> QWidget * {
            if (!toolbars_)
                return nullptr;
            if (which >= 0)
                return toolbars_->bar(tbar(which));
            return toolbars_->toolwindow(ttoolwindow(-1 - which));
        };
        QAction *a = item(m, u(b.caption), nullptr, ttarget::shell, trule::always, [widget] {
            if (QWidget *w = widget())
                w->setVisible(!w->isVisible());
        });
        // Qt flips the mark of a checkable action by itself at each click. That is harmless to the
        // display, because toolsmenuopening overwrites it before the menu is seen again.
        a->setCheckable(true);
        toolchecks_.emplace_back(a, [widget] {
            const QWidget *w = widget();
            return w && w->isVisible();
        });
    }
    QAction *lock = item(m, u("Заключени инстурменти"), nullptr, ttarget::shell, trule::always, [this] {
        if (!toolbars_)
            return;
        // The new state is applied first and stored second, since storelock has no argument to
        // tell it the state.
        toolbars_->locktoolbars(!toolbars_->locked());
        storelock();
    });
    lock->setCheckable(true);
    toolchecks_.emplace_back(lock, [this] { return toolbars_ && toolbars_->locked(); });
    menustack_.pop_back();
    QObject::connect(m, &QMenu::aboutToShow, this, [this] { toolsmenuopening(); });
}

// Bars can also be shown or hidden by other means than this menu, so each mark is asked for at the
// opening. setChecked does not emit triggered, so no bar is switched by this.
void TMainForm::toolsmenuopening()
{
    for (const auto &[action, checked] : toolchecks_)
        action->setChecked(checked());
}

void TMainForm::helpmenu()
{
    QMenu *m = title(nullptr, u("&Помощ"));
    menustack_.push_back(m);
    item(m, u("&Помощ"), nullptr, ttarget::shell, trule::always, [this] { showhelp(); });
    item(m, u("&About"), nullptr, ttarget::about, trule::always, [this] {
        TAboutBox box(this);
        box.exec();
    });
    menustack_.pop_back();
}

void TMainForm::showhelp()
{
    const std::filesystem::path page = programfolder() / "help" / "index.html";
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

// Builds the path of each menu entry from the titles above it and compares it with the one asked
// for. The first match wins and null means none. Access key marks belong to the text: the title
// "&Помощ" and its first item "&Помощ/&Помощ" are different paths.
QAction *TMainForm::menuaction(const QString &path) const
{
    for (const tmenuitem &e : items_) {
        // Shared actions have no titles, so their bare caption would look like a path of the top
        // level, "Изход" for example.
        if (!e.inmenu)
            continue;
        QString full;
        for (const QAction *t : e.titles)
            full += t->text() + QLatin1Char('/');
        full += e.action->text();
        if (full == path)
            return e.action;
    }
    return nullptr;
}

// The general test of one entry; whatever depends on the map's content, such as the undo history,
// is narrowed afterwards by UpdateMenuItems. The conditions add up: handler, target, report,
// command and rule must all agree. The two flags come from the caller so that one pass over the
// items uses the same answer.
bool TMainForm::itemenabled(const tmenuitem &e, bool active, bool anywindow) const
{
    // An item that would do nothing does not pretend to work.
    if (!e.run || !targetavailable(e.target))
        return false;
    if (e.report >= 0 && !reportready(uint8_t(e.report)))
        return false;
    // An entry with a command therefore needs an active window even if its rule is anywindow, as
    // with "doPan": windows may exist without one of them being active.
    if (e.command >= 0) {
        const tmapchild *window = activemapwindow();
        if (!window || !window->commandavailable(uint8_t(e.command)))
            return false;
    }
    switch (e.rule) {
    case trule::always:
        return true;
    case trule::active:
        return active;
    case trule::anywindow:
        return anywindow;
    case trule::edit:
        // Reads the flag that UpdateMenuItems has set, so the answer is only as fresh as the last
        // call of that function.
        return editpermitted() && anywindow;
    }
    return false;
}

void TMainForm::EnaDisa(bool active)
{
    // The six map menus follow the active window (their titles carry the rule).
    for (const tmenuitem &e : items_)
        if (e.action->menu() && e.titles.empty() && e.rule == trule::active)
            e.action->setEnabled(active);
}

// Brings menus, shared actions and tool bars in line with the active window. First each entry gets
// its general state, then single ones are narrowed by testing isEnabled() together with a further
// condition. This order matters: the general pass overwrites what was set before, and the later
// steps can only switch off.
void TMainForm::UpdateMenuItems()
{
    tmapchild *window = activemapwindow();
    tafile *map = window ? window->curmapfile() : nullptr;
    const bool anywindow = !mapwindows().empty();
    // Must be set before the loop, because itemenabled reads it for the rule edit. It takes an
    // active window with a map file that may be changed, and the forest map shown.
    editpermitted() = window && map && window->mapfilemaybechanged() && shellsettings().forestmapshown;
    for (const tmenuitem &e : items_)
        e.action->setEnabled(itemenabled(e, window != nullptr, anywindow));
    // The stop item follows the active window's paint.
    if (QAction *stop = action("doStop"))
        stop->setEnabled(stop->isEnabled() && window && window->painting());
    EnaDisa(window != nullptr);
    // If the item is still enabled here, there is an active window: its command 66 has passed
    // itemenabled, which demands one. The evaluation from left to right therefore keeps window
    // from being used when it is null.
    if (regenerateitem_)
        regenerateitem_->setEnabled(regenerateitem_->isEnabled() && window->contourlinecount() > 0);

    ttoolbarstate state;
    state.active = window != nullptr;
    state.anywindow = anywindow;
    state.editpermitted = editpermitted();
    if (window) {
        state.canclose = window->canclosline();
        state.boundarylines = window->contourlinecount() > 0;
        state.autotracing = window->contourtracing();
        state.command = window->currentcommand();
        // Indexed by the command code, with one element for each code from 0 to mapcommandcount -
        // 1. Without a window the vector stays as the state was constructed.
        state.commands.resize(mapcommandcount);
        for (int code = 0; code < mapcommandcount; ++code)
            state.commands[size_t(code)] = window->commandavailable(uint8_t(code));
    }
    if (map) {
        // A cursor below zero means that there is no step left to undo. Each direction has two
        // actions, and both must follow it.
        const bool canundo = map->undo().cursor() >= 0, canredo = map->undo().canredo();
        for (const char *name : {"doUnDo", "EditUndo1"})
            if (QAction *a = action(name))
                a->setEnabled(a->isEnabled() && canundo);
        for (const char *name : {"doReDo", "editredo1"})
            if (QAction *a = action(name))
                a->setEnabled(a->isEnabled() && canredo);
        // Without a code the title is left as it is.
        if (map->gs().hascode())
            window->setWindowTitle(fromwin(map->name + "-" + map->gs().code() + " " + map->gs().name() +
                                           std::string(", РДГ "_w) + map->gs().rdgname()));
        // Names are kept in the DOS code page inside a map file.
        if (map->curcontour) {
            // The part before the slash is the name of the contour's compartment: "12" and contour
            // "3" give "12/3". When no compartment is found the text starts with the slash, "/3".
            const totdel *otdel = map->otdelofcontour(map->curcontour);
            state.contourpanel =
                miktowin((otdel ? otdel->name : std::string()) + "/" + map->curcontour->name);
        }
        // The contour under construction has the panel while it is built.
        if (const std::string number = window->newcontournumber(); !number.empty() && map->curotdel)
            state.contourpanel = miktowin(map->curotdel->name + "/" + number);
        if (map->curotdel)
            state.otdelpanel = miktowin(map->curotdel->name);
    } else {
        // Without a map file there is no history to ask, but the general pass may have enabled
        // these four, since their rule needs just an active window.
        for (const char *name : {"doUnDo", "EditUndo1", "doReDo", "editredo1"})
            if (QAction *a = action(name))
                a->setEnabled(false);
    }
    // Comes last so that the bars receive the finished state. The menus may be updated before the
    // bars exist, hence the test.
    if (toolbars_)
        toolbars_->updatetoolbuttons(state);
}

// Looks through the menu items first and the shared actions second. The result tells the caller
// whether the key is used up. The two passes differ when the carrier is disabled: a menu item
// still takes the key, a shared action lets it go on.
bool TMainForm::menukey(int key, Qt::KeyboardModifiers modifiers)
{
    // A modifier pressed alone also arrives as a key, and it can never complete a shortcut.
    if (key == Qt::Key_unknown || key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
        key == Qt::Key_Meta)
        return false;
    // Qt marks keys of the numeric pad with a modifier of their own. It is taken off so that they
    // compare equal to the same keys elsewhere, as the shortcuts are written without it.
    const QKeySequence pressed(QKeyCombination(modifiers & ~Qt::KeypadModifier, Qt::Key(key)));
    for (const tmenuitem &e : items_) {
        if (!e.inmenu || e.action->shortcut().isEmpty() || e.action->shortcut() != pressed)
            continue;
        // The first carrier takes the key, whether or not it can act on it.
        bool enabled = e.action->isEnabled();
        // An item counts as enabled only if the menus above it are too, as the user could not
        // reach it with the mouse otherwise. Disabling a title does not change the items' own
        // state, so the titles have to be asked one by one.
        for (const QAction *t : e.titles)
            enabled = enabled && t->isEnabled();
        if (enabled && e.run)
            e.action->trigger();
        return true;
    }
    // Then the shared actions, whose shortcuts (Ctrl+Z of "&Undo") no menu item
    // carries. An action brings its enabling up to date before it acts.
    for (const tmenuitem &e : items_) {
        if (e.inmenu || !e.run || e.action->shortcut().isEmpty() || e.action->shortcut() != pressed)
            continue;
        // The undo history may have changed since the last refresh, and trigger() does nothing on
        // a disabled action. With a stale state Ctrl+Z could be lost right after an edit.
        UpdateMenuItems();
        // With nothing to undo, for example, Ctrl+Z is reported as not taken and remains available
        // to whatever handles the key next.
        if (!e.action->isEnabled())
            return false;
        e.action->trigger();
        return true;
    }
    return false;
}
