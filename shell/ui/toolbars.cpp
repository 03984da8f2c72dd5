/*
 * Builds the main window's toolbars and its two dockable tool windows, and keeps their buttons in
 * step with the program's state. The constructor fills the bars from tables and hand-placed items
 * and records the buttons in lists inside timpl. Clicks go out through the host as map commands or
 * operations, or flip a flag in the shared settings. State comes back through updatetoolbuttons,
 * which works out what is enabled and then calls updatepointmethod and UpdateCommands to set the
 * check marks. The lists must be complete before the first update, so the constructor runs it
 * last. Layout is saved to and read from an ini file as a Qt state blob plus plain sections.
 */
#include "shell/ui/toolbars.h"

#include "foundation/files.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "shell/ui/icons.h"
#include "shell/ui/pickers.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <map>

namespace
{
// One toolbar's fixed properties. The position in bardefs is the tbar value, so a new bar has to
// go at the same place in the enum and in this table.
struct tbardef {
    const char *title;
    // Does double duty: Qt matches bars by object name in saveState and restoreState, and the ini
    // file uses it as the section name. Renaming one detaches layouts that are already saved.
    const char *objectname;
    // Visibility after construction, and also the default when a saved section has no "Visible"
    // key.
    bool shownatstart;
};
// By tbar.
constexpr std::array<tbardef, barcount> bardefs{{
    {"Стандартни", "TBStandard", true},
    {"Лупа", "TBZoom", true},
    {"Общи", "TBGeneral", true},
    {"Текст", "TBText", true},
    {"Линия", "TBLine", true},
    {"Файлове", "TBFiles", false},
    {"Контур", "TBContour", false},
    {"Растери", "TBRasters", false},
    {"Мерене", "TBMeasure", false},
    {"Точка", "TBPoint", false},
    {"Дроби", "TBDrob", true},
    {"Автоматични условни знаци", "TBAutoSigns", true},
    {"Отдел", "TBOtdel", false},
    {"Условен знак", "TBSign", true},
}};

// When an item is enabled (UpdateMenuItems and EnaDisa); every rule but
// rnone also needs the item's operation, where it has one.
enum trule {
    rnone,     // always
    ractive,   // an active map window
    redit,     // editpermitted with a map window open
    rwindow,   // a map window open
    rclose,    // the line under construction can be closed
    rboundary, // the active window has boundary lines
};

// A button that starts a map command. Its caption is also a lookup key within its bar, so two rows
// of one bar must not share a caption, while "Редакция" may appear on general, sign and text
// alike.
struct tcodedef {
    tbar bar;
    const char *caption;
    // Passed to the host's selectmapcommand and used as an index into ttoolbarstate::commands. It
    // need not be unique: 8 stands on both the line and the measure bar, so both buttons are
    // marked when command 8 runs.
    uint8_t code;
    tglyph glyph;
    tbadge badge;
    trule rule;
};

// In bar order; the general bar's first two come from the shared actions doEdit and doMove.
const std::vector<tcodedef> &codedefs()
{
    using g = tglyph;
    using b = tbadge;
    // Built on the first call and then shared. Within a bar the row order is the button order,
    // because codes() walks the table from top to bottom.
    static const std::vector<tcodedef> defs{
        {tbar::general, "Редакция", 31, g::cursor, b::pencil, ractive},
        {tbar::general, "Движение", 5, g::cursor, b::move, ractive},
        {tbar::general, "Въртене произволен", 32, g::cursor, b::rotate, redit},
        {tbar::general, "Изтриване", 33, g::cursor, b::cross, ractive},
        {tbar::line, "new line", 6, g::line, b::plus, ractive},
        {tbar::line, "delete", 7, g::line, b::cross, ractive},
        {tbar::line, "Edit", 8, g::line, b::pencil, ractive},
        {tbar::line, "Разделяне", 9, g::line, b::split, ractive},
        {tbar::line, "Обединяване", 10, g::line, b::join, ractive},
        {tbar::line, "продължаване", 11, g::line, b::forward, ractive},
        {tbar::line, "Възлова точка", 12, g::line, b::join, ractive},
        {tbar::line, "Обръщане на линия", 13, g::line, b::back, ractive},
        {tbar::line, "Двойна линия", 14, g::line, b::none, ractive},
        {tbar::line, "Двойна линия през точка", 15, g::line, b::plus, ractive},
        {tbar::line, "Нов тип на линия", 16, g::line, b::question, ractive},
        {tbar::line, "Перпендикулярна", 17, g::angle, b::plus, ractive},
        {tbar::line, "Успоредна през точка", 18, g::line, b::move, ractive},
        {tbar::line, "Удължаване", 19, g::line, b::forward, ractive},
        {tbar::line, "гребен", 72, g::line, b::minus, ractive},
        {tbar::sign, "Нов", 20, g::sign, b::plus, ractive},
        {tbar::sign, "движение", 21, g::sign, b::move, ractive},
        {tbar::sign, "Редакция", 22, g::sign, b::pencil, ractive},
        {tbar::sign, "въртене", 23, g::sign, b::rotate, ractive},
        {tbar::sign, "изтриване", 24, g::sign, b::cross, ractive},
        {tbar::text, "Нов", 25, g::text, b::plus, ractive},
        {tbar::text, "Движение на текст", 26, g::text, b::move, ractive},
        {tbar::text, "Въртене на текст", 27, g::text, b::rotate, ractive},
        {tbar::text, "Редакция", 28, g::text, b::pencil, ractive},
        {tbar::text, "Изтриване на текст", 29, g::text, b::cross, ractive},
        {tbar::text, "Нов тип на текст", 30, g::text, b::question, ractive},
        {tbar::text, "Търсене", 0, g::magnifier, b::none, ractive},
        {tbar::point, "Добаване на точка", 34, g::point, b::plus, ractive},
        {tbar::point, "Изтриване на точка", 35, g::point, b::cross, ractive},
        {tbar::point, "Движение на точка", 36, g::point, b::move, ractive},
        {tbar::point, "Редакция  на точка", 37, g::point, b::pencil, ractive},
        {tbar::measure, "Растояние", 38, g::measure, b::none, ractive},
        {tbar::measure, "Растояние до линия", 39, g::measure, b::minus, ractive},
        {tbar::measure, "Периметър", 40, g::contour, b::none, ractive},
        {tbar::measure, "Координати", 41, g::point, b::question, ractive},
        {tbar::measure, "дължина на линия", 8, g::measure, b::pencil, ractive},
        {tbar::measure, "Ъгъл между две прави", 46, g::angle, b::none, ractive},
        {tbar::measure, "Посочен ъгъл", 47, g::angle, b::plus, ractive},
        {tbar::measure, "Ъгъл", 48, g::angle, b::question, ractive},
        {tbar::drob, "Нова дроб ", 42, g::drob, b::plus, ractive},
        {tbar::drob, "Редакция дроб", 43, g::drob, b::pencil, ractive},
        {tbar::drob, "Движение на текст", 44, g::drob, b::move, ractive},
        {tbar::drob, "Изтриване на текст", 45, g::drob, b::cross, ractive},
        {tbar::contour, "Указване", 4, g::contour, b::question, ractive},
        {tbar::contour, "контур", 71, g::contour, b::none, ractive},
        {tbar::contour, "Движение указване", 49, g::contour, b::move, rwindow},
        {tbar::contour, "Движение контур", 76, g::contour, b::move, rwindow},
        {tbar::contour, "Движение извеждане", 77, g::contour, b::move, rwindow},
        {tbar::contour, "Изтриване", 50, g::contour, b::cross, redit},
        {tbar::contour, "Регенерация", 75, g::contour, b::rotate, redit},
        {tbar::contour, "Външен", 73, g::contour, b::back, redit},
        {tbar::contour, "Добавяне", 66, g::contour, b::plus, redit},
        {tbar::otdel, "Указване отдел", 3, g::otdel, b::question, ractive},
        {tbar::otdel, "Избор на отдел", 74, g::otdel, b::none, ractive},
        {tbar::otdel, "Движение на номер на отдел", 69, g::otdel, b::move, ractive},
        {tbar::otdel, "Изтриване на отдел", 70, g::otdel, b::cross, ractive},
    };
    return defs;
}

// Fallback look for an action the host may supply, found by the action's name. The caption is used
// just when the host has no such action; the glyph also serves a host action that comes without an
// icon.
struct tshareddef {
    const char *name;
    const char *caption;
    tglyph glyph;
    tbadge badge;
};
// Linear search by exact, case-sensitive name. The result points into a static table, so it stays
// valid for the whole run; null means the name is not listed and callers must cope with that.
const tshareddef *shareddef(std::string_view name)
{
    using g = tglyph;
    using b = tbadge;
    static const tshareddef defs[] = {
        {"Open", "Отваряне на файл", g::files, b::plus},
        {"FileSave", "Запис", g::files, b::pencil},
        {"Cut", "Cut", g::files, b::cross},
        {"Copypic", "Копирай", g::raster, b::plus},
        {"Pastepic", "Вмъкни", g::raster, b::back},
        {"programExit", "Изход", g::none, b::cross},
        {"Print", "Печат", g::printer, b::none},
        {"doPrintPreview", "Принт превю", g::printer, b::question},
        {"doPrinerSetup", "Настройки на печата", g::printer, b::pencil},
        {"doStop", "Прекрати чертане", g::stop, b::none},
        {"EditUndo1", "&Undo", g::none, b::back},
        {"editredo1", "&Redo", g::none, b::forward},
        {"doZoomIn", "Навътре", g::magnifier, b::plus},
        {"doZoomOut", "Навън", g::magnifier, b::minus},
        {"doWindow", "Прозорец", g::frame, b::none},
        {"doPan", "Движение", g::hand, b::none},
        {"doShowAll", "Покажи цял", g::frame, b::move},
        {"doUnDoZoom", "Лупа назад", g::magnifier, b::back},
        {"doReDoZoom", "Лупа напред", g::magnifier, b::forward},
        {"doRedraw", "Пречертай", g::redraw, b::none},
        {"doSearch", "Търсене", g::tree, b::question},
        {"editrefpoint", "Редакция реф. точка", g::raster, b::pencil},
        {"moverefpoint", "движение на реф. точка", g::raster, b::move},
    };
    for (const tshareddef &d : defs)
        if (name == d.name)
            return &d;
    return nullptr;
}

// The literals in these tables are UTF-8, so they need this explicit conversion. Texts arriving in
// ttoolbarstate take another route, through fromwin.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Written to the ini file and read back by areaof, so the two must use the same four words.
// Anything that is not left, right or bottom becomes "Top", including the no-area value Qt gives
// for a bar that is not docked.
const char *areaname(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::LeftToolBarArea:
        return "Left";
    case Qt::RightToolBarArea:
        return "Right";
    case Qt::BottomToolBarArea:
        return "Bottom";
    default:
        return "Top";
    }
}
// Inverse of areaname. An unknown or misspelt word falls back to the top edge, so a damaged
// section still yields a usable place for the bar.
Qt::ToolBarArea areaof(std::string_view name)
{
    if (name == "Left")
        return Qt::LeftToolBarArea;
    if (name == "Right")
        return Qt::RightToolBarArea;
    if (name == "Bottom")
        return Qt::BottomToolBarArea;
    return Qt::TopToolBarArea;
}

// The feature bits that locktoolbars removes and restores. Closing is left out on purpose of the
// mask's use: a locked tool window keeps whatever close button it had.
constexpr QDockWidget::DockWidgetFeatures dragfeatures =
    QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
} // namespace

// A reduced view of codedefs, with bar, caption and code in the same order. It is derived from
// that table, so a row added there shows up here without further work.
const std::vector<tcodeitem> &codeitemtable()
{
    static const std::vector<tcodeitem> table = [] {
        std::vector<tcodeitem> t;
        for (const tcodedef &d : codedefs())
            t.push_back({d.bar, d.caption, d.code});
        return t;
    }();
    return table;
}

// The widgets and registers behind ttoolbars. Widgets and actions are held by QPointer because Qt
// parents own them: when a parent deletes one, the pointer turns null instead of dangling.
class ttoolbars::timpl
{
  public:
    // One button whose enabled state updatetoolbuttons decides. A null action takes the entry out
    // of that decision, which is how placeholders stay disabled. The op field has meaning just
    // when hasop is true.
    struct titem {
        QPointer<QAction> action;
        trule rule = rnone;
        bool hasop = false;
        ttoolop op{};
    };
    // A checkable command button, either made here or borrowed from the host. It is kept apart
    // from titem because borrowed actions have no rule here, yet still need their check mark and
    // the test for a missing command.
    struct tcodeaction {
        QPointer<QAction> action;
        int code;
    };

    explicit timpl(ttoolbarhost &h) : host(h) {}

    ttoolbarhost &host;
    std::array<QPointer<QToolBar>, barcount> bars;
    std::array<QPointer<QDockWidget>, 2> windows;
    std::unique_ptr<tpickers> pickers;
    // Keyed by bar number and caption or action name. An action can sit under several keys, and
    // registering an existing key again replaces the earlier action.
    std::map<std::pair<int, std::string>, QPointer<QAction>> named;
    std::vector<titem> items;
    std::vector<tcodeaction> codes;
    std::map<tswitch, QPointer<QAction>> switches;
    std::array<QPointer<QAction>, 4> methods;
    QPointer<QAction> vidimost;
    QPointer<QLabel> contourpanel, otdelpanel;
    bool locked = false;
    // Last accepted point method. updatepointmethod keeps it in range, so it can be compared
    // directly with the button positions.
    int method = pmCursor;

    QToolBar *bar(tbar b) const { return bars[size_t(b)]; }
    void name(tbar b, std::string_view caption, QAction *a) { named[{int(b), std::string(caption)}] = a; }
    // Creates a button owned by its bar, so the bar must already exist. It always appends to
    // items, and callers rely on that: they adjust items.back() right after the call, before
    // anything else is added.
    QAction *newaction(tbar b, const char *caption, const QIcon &icon, trule rule)
    {
        auto *a = new QAction(icon, q(caption), bar(b));
        a->setToolTip(q(caption));
        bar(b)->addAction(a);
        name(b, caption, a);
        items.push_back({a, rule, false, {}});
        return a;
    }
};

ttoolbars::ttoolbars(ttoolbarhost &host) : impl_(std::make_unique<timpl>(host))
{
    timpl &m = *impl_;
    QMainWindow &main = host.mainwindow();
    // Must come before the bars are made, because the sign bar is taken from the pickers.
    m.pickers = std::make_unique<tpickers>(host);
    tpickers &p = *m.pickers;

    for (int i = 0; i < barcount; ++i) {
        const tbardef &d = bardefs[size_t(i)];
        // The sign bar is part of the signs tool window, not of the main window's toolbar areas.
        // Later loops over visibility, movability and layout skip it for the same reason.
        if (tbar(i) == tbar::sign) {
            m.bars[size_t(i)] = p.signbar();
            continue;
        }
        auto *b = new QToolBar(q(d.title), &main);
        b->setObjectName(q(d.objectname));
        main.addToolBar(Qt::TopToolBarArea, b);
        m.bars[size_t(i)] = b;
    }

    // Places an action by name. One supplied by the host is not entered in items, so its enabled
    // state stays with the host, and its icon is replaced only if it has none. Otherwise a
    // disabled placeholder is made with the table's caption, or with the bare name if the table
    // has no row.
    auto shared = [&](tbar b, const char *name) {
        QAction *a = host.action(name);
        const tshareddef *d = shareddef(name);
        if (a) {
            m.bar(b)->addAction(a);
            if (a->icon().isNull() && d)
                a->setIcon(glyphicon(d->glyph, d->badge));
        } else {
            // The target is not built yet: shown, never pretending to work.
            a = m.newaction(b, d ? d->caption : name, d ? glyphicon(d->glyph, d->badge) : QIcon(), rnone);
            a->setEnabled(false);
            m.items.back().rule = rnone;
            // With the pointer cleared, updatetoolbuttons skips this entry; otherwise rnone would
            // enable the placeholder on the first update.
            m.items.back().action = nullptr;
        }
        // Registers the action name too, so callers find the button the same way whether it is
        // real or a placeholder. A placeholder for "Print" answers to both "Печат" and "Print".
        m.name(b, name, a);
        return a;
    };
    // Adds a button that runs a host operation. It sets the operation on the entry newaction has
    // just appended, which is why nothing may be inserted between those lines.
    auto op = [&](tbar b, const char *caption, ttoolop o, const QIcon &icon, trule rule) {
        QAction *a = m.newaction(b, caption, icon, rule);
        m.items.back().hasop = true;
        m.items.back().op = o;
        connect(a, &QAction::triggered, this, [this, o] {
            // Asked again at the click, because the enabled state dates from the last
            // updatetoolbuttons and availability may have changed since.
            if (impl_->host.operationavailable(o))
                impl_->host.runoperation(o);
        });
        return a;
    };
    // Appends the command buttons of one bar at the current position, so where it is called among
    // the op and shared calls decides the layout.
    auto codes = [&](tbar b) {
        for (const tcodedef &d : codedefs()) {
            if (d.bar != b)
                continue;
            QAction *a = nullptr;
            // Codes 31 and 5 on the general bar borrow the host's doEdit and doMove if they exist.
            // Code 32 on the same bar always gets its own button, wired to tblinenewClick.
            if (b == tbar::general && (d.code == 31 || d.code == 5))
                a = host.action(d.code == 31 ? "doEdit" : "doMove");
            if (a) {
                // The shared action forwards its command itself.
                m.bar(b)->addAction(a);
                if (a->icon().isNull())
                    a->setIcon(glyphicon(d.glyph, d.badge));
                m.name(b, d.caption, a);
            } else {
                a = m.newaction(b, d.caption, glyphicon(d.glyph, d.badge), d.rule);
                const int code = d.code;
                connect(a, &QAction::triggered, this, [this, code] { tblinenewClick(code); });
            }
            a->setCheckable(true);
            a->setData(int(d.code)); // tbcommands
            // Borrowed and own buttons both go in here, so UpdateCommands marks the running
            // command on either kind.
            m.codes.push_back({a, d.code});
        }
    };
    // Adds an on/off button. The handler listens to triggered, which Qt emits for a click but not
    // for setChecked, so refreshing the marks from the settings cannot flip a setting back.
    auto addswitch = [&](tswitch s, const char *caption, const QIcon &icon) {
        QAction *a = m.newaction(tbar::general, caption, icon, rnone);
        a->setCheckable(true);
        m.switches[s] = a;
        connect(a, &QAction::triggered, this, [this, s] { toggleswitch(s); });
    };

    // "Стандартни"
    shared(tbar::standard, "Open");
    shared(tbar::standard, "FileSave");
    op(tbar::standard, "Запис като", ttoolop::saveas, glyphicon(tglyph::files, tbadge::question), rnone);
    m.bar(tbar::standard)->addSeparator();
    for (const char *n : {"Cut", "Copypic", "Pastepic"})
        shared(tbar::standard, n);
    m.bar(tbar::standard)->addSeparator();
    shared(tbar::standard, "programExit");
    m.bar(tbar::standard)->addSeparator();
    for (const char *n : {"Print", "doPrintPreview", "doPrinerSetup"})
        shared(tbar::standard, n);
    m.bar(tbar::standard)->addSeparator();
    for (const char *n : {"doStop", "EditUndo1", "editredo1"})
        shared(tbar::standard, n);

    // "Лупа"
    for (const char *n : {"doZoomIn", "doZoomOut", "doWindow", "doPan", "doShowAll"})
        shared(tbar::zoom, n);
    op(tbar::zoom, "покажи всички файлове", ttoolop::showallfiles, glyphicon(tglyph::files, tbadge::move),
       ractive);
    for (const char *n : {"doUnDoZoom", "doReDoZoom", "doRedraw"})
        shared(tbar::zoom, n);

    // "Общи"
    if (QAction *search = host.action("doSearch")) {
        m.bar(tbar::general)->addAction(search);
        search->setToolTip(q("Търсене по дървесен вид"));
        m.name(tbar::general, "doSearch", search);
    } else {
        op(tbar::general, "Търсене по дървесен вид", ttoolop::searchspecies,
           glyphicon(tglyph::tree, tbadge::question), ractive);
        // op has just appended the entry, so items.back() is the new button. This second key lets
        // "doSearch" find it in either branch.
        m.name(tbar::general, "doSearch", m.items.back().action);
    }
    codes(tbar::general);
    op(tbar::general, "Параметри", ttoolop::options, glyphicon(tglyph::params), rnone);
    m.vidimost = m.newaction(tbar::general, "Площи/графика", glyphicon(tglyph::areas), rnone);
    m.name(tbar::general, "doVidimost", m.vidimost);
    connect(m.vidimost, &QAction::triggered, this, [this] {
        // A reference into the shared settings, so the assignment changes the mode itself. 0
        // becomes 1, and any other value becomes 0.
        int &mode = shellsettings().rezhim;
        mode = mode == 0 ? 1 : 0;
        updatevidimost();
        impl_->host.redraw();
    });
    addswitch(tswitch::thematic, "Тематични карти", glyphicon(tglyph::thematic));
    m.name(tbar::general, "", m.switches[tswitch::thematic]);
    addswitch(tswitch::cadastre, "К", lettericon(q("К"), QColor(160, 0, 160)));
    addswitch(tswitch::forestmap, "Г", lettericon(q("Г"), QColor(0, 120, 0)));
    addswitch(tswitch::lov, "Л", lettericon(q("Л"), QColor(140, 80, 0)));
    addswitch(tswitch::natura2000, "Н2", lettericon(q("Н2"), QColor(0, 100, 160)));
    addswitch(tswitch::errors, "Грешки", lettericon(q("!"), QColor(210, 0, 0)));
    addswitch(tswitch::ortho, "Орто", lettericon(q("Орто"), QColor(80, 80, 80)));
    addswitch(tswitch::points, "подробни точки", glyphicon(tglyph::point, tbadge::plus));
    m.bar(tbar::general)->addSeparator();
    auto *group = new QActionGroup(m.bar(tbar::general));
    const std::array<std::pair<const char *, QIcon>, 4> methods{{
        {"Cursor", glyphicon(tglyph::cursor)},
        {"точка", glyphicon(tglyph::point)},
        {"Линия", glyphicon(tglyph::line, tbadge::join)},
        {"КЛ", lettericon(q("КЛ"), QColor(160, 0, 160))},
    }};
    // The position doubles as the method number: i is sent to the host, stored by
    // updatepointmethod and used as the index in methods. Reordering the array would change what
    // each button selects.
    for (int i = 0; i < 4; ++i) {
        QAction *a = m.newaction(tbar::general, methods[size_t(i)].first, methods[size_t(i)].second, rnone);
        a->setCheckable(true);
        group->addAction(a);
        m.methods[size_t(i)] = a;
        connect(a, &QAction::triggered, this, [this, i] {
            impl_->host.setpointmethod(i);
            updatepointmethod(i);
        });
    }

    // "Текст"
    m.bar(tbar::text)->addWidget(p.numberfield(tpickerkind::text));
    m.bar(tbar::text)->addWidget(p.typelist(tpickerkind::text));
    codes(tbar::text);
    op(tbar::text, "Тип на текста", ttoolop::texttypes, glyphicon(tglyph::text, tbadge::question), ractive);

    // "Линия"
    m.bar(tbar::line)->addWidget(p.numberfield(tpickerkind::line));
    m.bar(tbar::line)->addWidget(p.typelist(tpickerkind::line));
    codes(tbar::line);
    op(tbar::line, "Close", ttoolop::closeline, glyphicon(tglyph::contour, tbadge::join), rclose);
    op(tbar::line, "изтриване / смяна на тип линия", ttoolop::linetypes,
       glyphicon(tglyph::line, tbadge::question), ractive);

    // "Файлове"
    m.bar(tbar::files)->addWidget(p.mapfilelist());
    m.bar(tbar::files)->addWidget(p.cadfilelist());
    op(tbar::files, "Покажи цял", ttoolop::showcadfile, glyphicon(tglyph::frame, tbadge::move), ractive);

    // "Контур"
    m.contourpanel = new QLabel;
    m.contourpanel->setMinimumWidth(80);
    m.bar(tbar::contour)->addWidget(m.contourpanel);
    op(tbar::contour, "нов контур", ttoolop::newcontour, glyphicon(tglyph::contour, tbadge::plus), redit);
    codes(tbar::contour);
    op(tbar::contour, "Извеждане", ttoolop::showchosenpodotdel, glyphicon(tglyph::contour, tbadge::forward),
       ractive);
    op(tbar::contour, "Търсене", ttoolop::querysearchpodotdel, glyphicon(tglyph::magnifier), ractive);
    // The caption is also the key updatetoolbuttons uses to find this button and show whether
    // tracing is on, so the two literals must stay equal.
    op(tbar::contour, "Авто", ttoolop::autocontour, lettericon(q("Авто")), redit)->setCheckable(true);
    op(tbar::contour, "Изтриване на линия", ttoolop::droplastcontourline,
       glyphicon(tglyph::line, tbadge::cross), rboundary);
    op(tbar::contour, "Генерация", ttoolop::generatecontour, glyphicon(tglyph::contour, tbadge::join),
       rboundary);
    op(tbar::contour, "начало", ttoolop::restartcontour, glyphicon(tglyph::contour, tbadge::back), rboundary);
    op(tbar::contour, "Редакция на номер", ttoolop::renumberpodotdel,
       glyphicon(tglyph::contour, tbadge::pencil), redit);

    // "Растери"
    op(tbar::rasters, "Нов", ttoolop::addandeditrasters, glyphicon(tglyph::raster, tbadge::plus), ractive);
    op(tbar::rasters, "Редакция", ttoolop::editbm, glyphicon(tglyph::raster, tbadge::pencil), ractive);
    m.newaction(tbar::rasters, "Нова", glyphicon(tglyph::raster, tbadge::question), rnone)->setEnabled(false);
    // Drops the entry from the enabling pass, so the button keeps the disabled state set above.
    m.items.back().action = nullptr; // no action at all
    // Prefers the host's action and otherwise makes a button that selects command 67 or 68
    // directly. Such a button is not entered in codes, so it carries no check mark and is ruled by
    // ractive alone.
    for (auto [name, code] : {std::pair{"editrefpoint", 67}, std::pair{"moverefpoint", 68}}) {
        if (host.action(name)) {
            shared(tbar::rasters, name);
            continue;
        }
        // Used without a null check because both names in this loop have rows in the shareddef
        // table. A name added here needs a row there as well.
        const tshareddef *d = shareddef(name);
        QAction *a = m.newaction(tbar::rasters, d->caption, glyphicon(d->glyph, d->badge), ractive);
        m.name(tbar::rasters, name, a);
        // The init-capture is needed because before C++20 a lambda cannot capture a structured
        // binding by name.
        connect(a, &QAction::triggered, this, [this, code = code] { impl_->host.selectmapcommand(code); });
    }

    codes(tbar::measure);
    codes(tbar::point);

    // "Дроби"
    m.bar(tbar::drob)->addWidget(p.numberfield(tpickerkind::drob));
    m.bar(tbar::drob)->addWidget(p.typelist(tpickerkind::drob));
    codes(tbar::drob);

    m.bar(tbar::autosigns)->addWidget(p.autosigngrid());

    // "Отдел"
    m.otdelpanel = new QLabel;
    m.otdelpanel->setMinimumWidth(50);
    m.bar(tbar::otdel)->addWidget(m.otdelpanel);
    op(tbar::otdel, "Нов отдел", ttoolop::newotdel, glyphicon(tglyph::otdel, tbadge::plus), ractive);
    codes(tbar::otdel);
    op(tbar::otdel, "Извеждане отдел", ttoolop::showchosenotdel, glyphicon(tglyph::otdel, tbadge::forward),
       ractive);
    op(tbar::otdel, "Търсене", ttoolop::querysearchotdel, glyphicon(tglyph::magnifier), ractive);
    op(tbar::otdel, "Редакция на номер на отдел", ttoolop::renumberotdel,
       glyphicon(tglyph::otdel, tbadge::pencil), ractive);

    // The sign bar of the tool window "Условни знаци".
    codes(tbar::sign);
    m.bar(tbar::sign)->addAction(p.signtypebutton());
    m.name(tbar::sign, "тип", p.signtypebutton());
    // The button comes from the pickers, not from newaction, so it is registered by hand to get
    // the same rule and operation test as those made by op.
    m.items.push_back({p.signtypebutton(), ractive, true, ttoolop::signtypes});
    connect(p.signtypebutton(), &QAction::triggered, this, [this] {
        if (impl_->host.operationavailable(ttoolop::signtypes))
            impl_->host.runoperation(ttoolop::signtypes);
    });
    m.bar(tbar::sign)->addAction(p.gridbutton());
    m.name(tbar::sign, "покажи/скрий суловни знаци", p.gridbutton());
    p.gridbutton()->setIcon(glyphicon(tglyph::graphics));
    // Looks up a button that codes(tbar::sign) creates, so it has to follow that call; earlier,
    // item would return null.
    p.setnewsignitem(item(tbar::sign, "Нов"));

    auto *signs = new QDockWidget(q("Условни знаци"), &main);
    // Like a bar's object name, this identifies the window in Qt's saved state and names its ini
    // section.
    signs->setObjectName(QStringLiteral("TWSigns"));
    signs->setWidget(p.signwindowcontents());
    main.addDockWidget(Qt::RightDockWidgetArea, signs);
    m.windows[size_t(ttoolwindow::signs)] = signs;
    p.setsignwindow(signs);
    auto *districts = new QDockWidget(q("Землища за проекта"), &main);
    districts->setObjectName(QStringLiteral("TWDistricts"));
    districts->setWidget(p.districtlist());
    main.addDockWidget(Qt::RightDockWidgetArea, districts);
    m.windows[size_t(ttoolwindow::districts)] = districts;

    // Covers the sign bar too, unlike the visibility loop that follows.
    for (QToolBar *b : m.bars)
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int i = 0; i < barcount; ++i)
        if (tbar(i) != tbar::sign)
            m.bar(tbar(i))->setVisible(bardefs[size_t(i)].shownatstart);
    signs->setVisible(false);
    districts->setVisible(false);

    updatevidimost();
    // Brings the buttons to the state of a default ttoolbarstate, so they are consistent before
    // the host reports a real one. It touches panels, switches and pickers, so all of them must
    // exist by now.
    updatetoolbuttons(ttoolbarstate{});
}

// Defined here, where timpl is a complete type, because unique_ptr needs that to delete it.
ttoolbars::~ttoolbars() = default;

QToolBar *ttoolbars::bar(tbar which) const
{
    return impl_->bar(which);
}

QDockWidget *ttoolbars::toolwindow(ttoolwindow which) const
{
    return impl_->windows[size_t(which)];
}

tpickers &ttoolbars::pickers() const
{
    return *impl_->pickers;
}

// Finds a button by its bar and its caption or action name. Returns null for an unknown key and
// also when the action has since been destroyed, so callers must test the result.
QAction *ttoolbars::item(tbar which, std::string_view caption) const
{
    const auto it = impl_->named.find({int(which), std::string(caption)});
    return it == impl_->named.end() ? nullptr : it->second.data();
}

QAction *ttoolbars::switchitem(tswitch which) const
{
    // at() throws for a switch that was not added, whereas operator[] would insert a null entry.
    return impl_->switches.at(which);
}

QAction *ttoolbars::pointmethoditem(int method) const
{
    return method >= 0 && method < 4 ? impl_->methods[size_t(method)].data() : nullptr;
}

QAction *ttoolbars::vidimostitem() const
{
    return impl_->vidimost;
}

void ttoolbars::tblinenewClick(int code)
{
    if (!impl_->host.hasmapwindow())
        return;
    impl_->host.selectmapcommand(code);
    // Marks what the host reports as running, not the code that was clicked, so the marks stay
    // right if the host ends up in another command.
    UpdateCommands(impl_->host.runningcommand());
}

// Marks every button whose code matches and unmarks the rest. Code 8 marks "Edit" on the line bar
// and "дължина на линия" on the measure bar together.
void ttoolbars::UpdateCommands(int code)
{
    for (const timpl::tcodeaction &c : impl_->codes)
        if (c.action)
            c.action->setChecked(code != 0 && c.code == code); // 0 is no command, not one to mark
}

// Recomputes the enabled state in two passes and then refreshes titles, panels, file lists and
// check marks. The rules come first because they may enable a button; the pass over codes can only
// disable, so the reverse order would undo it.
void ttoolbars::updatetoolbuttons(const ttoolbarstate &state)
{
    timpl &m = *impl_;
    // The base condition for redit and rclose: permission to edit counts for nothing without an
    // open map window.
    const bool e = state.editpermitted && state.anywindow;
    for (const timpl::titem &i : m.items) {
        if (!i.action)
            continue;
        bool on = true;
        switch (i.rule) {
        case rnone:
            break;
        case ractive:
            on = state.active;
            break;
        case redit:
            on = e;
            break;
        case rwindow:
            on = state.anywindow;
            break;
        case rclose:
            on = e && state.active && state.canclose;
            break;
        case rboundary:
            on = state.active && state.boundarylines;
            break;
        }
        // An operation must be available whatever the rule, rnone included: "Запис като" follows
        // the availability of saveas even though its rule sets no condition.
        if (i.hasop)
            on = on && m.host.operationavailable(i.op);
        i.action->setEnabled(on);
    }
    // A command whose body or card is not there stays off.
    for (const timpl::tcodeaction &c : m.codes)
        if (c.action && !(size_t(c.code) < state.commands.size() && state.commands[size_t(c.code)]))
            c.action->setEnabled(false);
    if (QAction *autoitem = item(tbar::contour, "Авто"))
        autoitem->setChecked(state.autotracing);
    m.bar(tbar::contour)->setWindowTitle(q(state.active ? "Контур" : "Контури"));
    m.contourpanel->setText(state.active ? fromwin(state.contourpanel) : QString());
    m.otdelpanel->setText(state.active ? fromwin(state.otdelpanel) : QString());
    // The pickers' file lists are refreshed on each state update as well, not just when the
    // cadastre switch is used.
    m.pickers->fillcombofiles();
    // Passes the stored method back in, which keeps the choice while the switch marks are reread
    // from the settings.
    updatepointmethod(m.method);
    // Without an active window 0 is passed, which clears all command marks.
    UpdateCommands(state.active ? state.command : 0);
}

// Stores the point method and sets the check marks of the methods and the switches. It changes no
// setting, so it can be called whenever something else may have altered one.
void ttoolbars::updatepointmethod(int method)
{
    timpl &m = *impl_;
    // Anything outside pmCursor to pmCadLine falls back to the cursor, so one of the four buttons
    // can always be matched.
    m.method = method >= pmCursor && method <= pmCadLine ? method : pmCursor;
    for (int i = 0; i < 4; ++i)
        m.methods[size_t(i)]->setChecked(i == m.method);
    const tshellsettings &s = shellsettings();
    m.switches[tswitch::points]->setChecked(s.Plotpoints);
    m.switches[tswitch::cadastre]->setChecked(s.cadastreisvisible);
    m.switches[tswitch::forestmap]->setChecked(s.forestmapshown);
    m.switches[tswitch::natura2000]->setChecked(s.natura2000draw);
    m.switches[tswitch::ortho]->setChecked(s.ortofoto);
    m.switches[tswitch::errors]->setChecked(s.errormarkersshown);
    m.switches[tswitch::lov]->setChecked(s.lovisvisible);
    // The thematic map's state lives in the host, not in the shell settings, so it is read from
    // there.
    m.switches[tswitch::thematic]->setChecked(m.host.drawmap());
}

int ttoolbars::pointmethod() const
{
    return impl_->method;
}

// Flips the setting behind a switch, sets the button to the result and then notifies the rest. Qt
// has already toggled the button on the click; setting it from the new value makes the setting
// decide, also when the call does not come from a click.
void ttoolbars::toggleswitch(tswitch which)
{
    timpl &m = *impl_;
    tshellsettings &s = shellsettings();
    auto flip = [](bool &value) {
        value = !value;
        return value;
    };
    bool now = false;
    bool redraw = true;
    switch (which) {
    case tswitch::cadastre:
        now = flip(s.cadastreisvisible);
        break;
    case tswitch::forestmap:
        now = flip(s.forestmapshown);
        break;
    case tswitch::lov:
        now = flip(s.lovisvisible);
        break;
    case tswitch::natura2000:
        now = flip(s.natura2000draw);
        break;
    case tswitch::thematic:
        now = !m.host.drawmap();
        m.host.setdrawmap(now);
        // Changing this flag repaints just when a thematic layer is active; the other switches
        // keep redraw true.
        redraw = m.host.thematiclayeractive();
        break;
    case tswitch::errors:
        now = flip(s.errormarkersshown);
        break;
    case tswitch::ortho:
        now = flip(s.ortofoto);
        break;
    case tswitch::points:
        now = flip(s.Plotpoints);
        break;
    }
    m.switches[which]->setChecked(now);
    // The cadastre switch also refreshes the file lists, and the host is told about it only while
    // a map window exists.
    if (which == tswitch::cadastre) {
        m.pickers->fillcombofiles();
        if (m.host.hasmapwindow())
            m.host.cadastreswitched();
    }
    if (which == tswitch::cadastre || which == tswitch::forestmap || which == tswitch::lov ||
        which == tswitch::natura2000)
        m.host.updatemenuitems();
    // Comes last, so the map is painted after settings, lists and menus have taken the new value.
    if (redraw)
        m.host.redraw();
}

// Shows the current mode, not the one a click would lead to: mode 0 gives "Графика" with the
// graphics icon, any other value "Площи" with the areas icon.
void ttoolbars::updatevidimost()
{
    const int mode = shellsettings().rezhim;
    QAction *a = impl_->vidimost;
    a->setToolTip(q(mode == 0 ? "Графика" : "Площи"));
    a->setIcon(glyphicon(mode == 0 ? tglyph::graphics : tglyph::areas));
}

void ttoolbars::locktoolbars(bool lock)
{
    timpl &m = *impl_;
    m.locked = lock;
    for (int i = 0; i < barcount; ++i)
        if (tbar(i) != tbar::sign)
            m.bar(tbar(i))->setMovable(!lock);
    // Only the two drag bits change. With Qt's values closable 1, movable 2 and floatable 4, a
    // window with 7 goes to 1 when locked and back to 7 when unlocked.
    for (QDockWidget *w : m.windows)
        w->setFeatures(lock ? (w->features() & ~dragfeatures) : (w->features() | dragfeatures));
}

bool ttoolbars::locked() const
{
    return impl_->locked;
}

// Restores a saved layout, preferring Qt's state blob, which holds positions and sizes. The
// sections are the fallback when the blob is absent or rejected. A missing file leaves the layout
// the constructor made.
void ttoolbars::loadtoolbars(const std::string &path)
{
    if (!filepresent(path))
        return;
    timpl &m = *impl_;
    QMainWindow &main = m.host.mainwindow();
    const ini::IniFile file{std::filesystem::path(path)};
    const QByteArray state =
        QByteArray::fromBase64(QByteArray::fromStdString(file.readstring("Layout", "State", "")));
    // restoreState returns false for data it does not accept, and then the sections below are
    // used. After a success they must not run, since they would move the bars again.
    if (!state.isEmpty() && main.restoreState(state))
        return;
    // Without the layout the sections still give each bar its edge and visibility.
    for (int i = 0; i < barcount; ++i) {
        if (tbar(i) == tbar::sign)
            continue;
        const std::string section = bardefs[size_t(i)].objectname;
        if (!file.sectionexists(section))
            continue;
        QToolBar *b = m.bar(tbar(i));
        // Adding a bar the main window already manages just moves it. Taking the bars in table
        // order settles their sequence along an edge.
        main.addToolBar(areaof(file.readstring(section, "Area", "Top")), b);
        b->setVisible(file.readbool(section, "Visible", bardefs[size_t(i)].shownatstart));
    }
    // For the tool windows the fallback restores visibility alone; they stay docked where they
    // are. A window without a section is left untouched.
    for (QDockWidget *w : m.windows) {
        const std::string section = w->objectName().toStdString();
        if (file.sectionexists(section))
            w->setVisible(file.readbool(section, "Visible", false));
    }
}

// Writes both forms that loadtoolbars understands. Returns the result of the save, with the error
// parameter handed on to it.
bool ttoolbars::savetoolbars(const std::string &path, std::string &error) const
{
    timpl &m = *impl_;
    QMainWindow &main = m.host.mainwindow();
    ini::IniFile file{std::filesystem::path(path)};
    // Starts from an empty file, so sections or keys from an earlier layout do not linger beside
    // the new ones.
    file.clear();
    for (int i = 0; i < barcount; ++i) {
        if (tbar(i) == tbar::sign)
            continue;
        const std::string section = bardefs[size_t(i)].objectname;
        QToolBar *b = m.bar(tbar(i));
        // isHidden tells whether the bar itself was hidden. isVisible would also be false while
        // the main window is not shown, and every bar would then be saved as off.
        file.writebool(section, "Visible", !b->isHidden());
        file.writestring(section, "Area", areaname(main.toolBarArea(b)));
    }
    for (QDockWidget *w : m.windows)
        file.writebool(w->objectName().toStdString(), "Visible", !w->isHidden());
    file.writestring("Layout", "State", main.saveState().toBase64().toStdString());
    return file.save(error);
}

bool ttoolbars::listdroppeddown() const
{
    return impl_->pickers->droppeddown();
}

// Path for reading the layout. It is resolved by userorprogramfile, while saving uses userfile, so
// the two functions are not interchangeable even though folder and file name are the same.
std::string toolbarsinipath()
{
    return userorprogramfile(tuserfolder::config, "toolbars.ini").string();
}

std::string toolbarssavepath()
{
    return userfile(tuserfolder::config, "toolbars.ini").string();
}
