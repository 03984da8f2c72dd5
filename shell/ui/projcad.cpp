/*
 * Shows a register of forest projects in an upper grid and the cadastral entries of the current
 * project in a lower one, and runs the commands that open, add, accept, copy and delete them. Both
 * table models read their rows straight from the register object reg_, so a command changes the
 * register first and then reloads the models and puts the cursor back. Commands that need the map
 * open the project in the main window and then work on the file of whichever map window is active.
 * The register's current row and the upper grid's cursor are kept equal in both directions. Grid
 * layout is restored at the first show and captured when the dialog ends.
 */
#include "shell/ui/projcad.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/listsel.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/listhelpers.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/registration.h"
#include "project/tables/tablelayer.h"
#include "shell/ui/cadimports.h"
#include "shell/ui/cadopen.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"
#include "shell/ui/openfiles.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <filesystem>

namespace
{

constexpr const char *placementsection = "fprojcad";

// Looks through the shared parameter list for this form's entry and makes one when there is none,
// so later calls get the same object. The cast is needed because the list can hold parameter
// objects of other types.
tgridformparams &placement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tgridformparams *>(list.at<tbaseobj>(i));
            p && p->section() == placementsection)
            return *p;
    return *new tgridformparams(placementsection, projectcolumns, 5); // the list owns it
}

// For the UTF-8 literals that go straight to Qt. Message texts passed to showmsg are written with
// _w instead, as the engine's text.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The error_code overload makes a failed lookup answer false instead of throwing. A folder of that
// name also counts as not there.
bool fileisthere(const std::string &name)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(findfile(name), ec);
}

void needmapwindow()
{
    showmsg("Моля първо заредете лесоустройствен проект."_w);
}

} // namespace

// A read-only view on the register's projects that keeps no copy of them. After the project list
// changes, reload must be called, or the grid goes on with the old row count.
class tprojectmodel : public QAbstractTableModel
{
  public:
    tprojectmodel(const tprojcad &reg, QObject *parent) : QAbstractTableModel(parent), reg_(reg) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A table has no rows below a cell, so Qt expects 0 for a valid parent.
        return parent.isValid() ? 0 : int(reg_.projects().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : projectcolumns;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row is checked against the live list because the register may have become shorter
        // since the view got this index.
        if (!index.isValid() || size_t(index.row()) >= reg_.projects().size() || role != Qt::DisplayRole)
            return {};
        return fromwin(projectcell(reg_.projects()[size_t(index.row())], index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= projectcolumns)
            return {};
        return fromwin(::projectgrid()[size_t(section)].title);
    }
    // Nothing stands between the two calls because the register has already changed by now. The
    // reset drops the view's cursor and selection, which is why Tfprojcad::reload calls
    // selectcurrent afterwards.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

  private:
    const tprojcad &reg_;
};

// The same kind of live view on the cadastral entries of the register's current project; it has to
// be reloaded when the current project changes as well as when the entries do.
class tcadlocmodel : public QAbstractTableModel
{
  public:
    tcadlocmodel(const tprojcad &reg, QObject *parent) : QAbstractTableModel(parent), reg_(reg) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(reg_.cadlocs().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : cadloccolumns;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Read-only: the switch goes through the form's click, not an edit.
        return QAbstractTableModel::flags(index) & ~Qt::ItemIsEditable & ~Qt::ItemIsUserCheckable;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= reg_.cadlocs().size())
            return {};
        const tcadlocentry &row = reg_.cadlocs()[size_t(index.row())];
        // The visibility column answers with a check state and a centred alignment and gives no
        // text, so the cell shows just the box.
        if (index.column() == visiblecolumn) {
            if (role == Qt::CheckStateRole)
                return row.visible ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::AlignCenter);
            return {};
        }
        return role == Qt::DisplayRole ? QVariant(fromwin(cadloccell(row, index.column()))) : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= cadloccolumns)
            return {};
        return fromwin(cadlocgrid()[size_t(section)].title);
    }
    // The reset leaves the lower grid without a current row, and nothing sets one again. That is
    // why showcadastre and deletecadastre turn row -1 into row 0.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

  private:
    const tprojcad &reg_;
};

// Builds the widgets and connections first, then reads the register and places the cursor on the
// project of the given map, or of the active window's map when none is given.
Tfprojcad::Tfprojcad(TMainForm &main, tafile *map)
    : QDialog(&main), main_(main), reg_(tablelayer().projects(), tablelayer().cadloc())
{
    setObjectName(QStringLiteral("fprojcad"));
    setWindowTitle(u("Файл на проекта"));
    resize(900, 560);

    auto *layout = new QVBoxLayout(this);
    auto *statuses = new QHBoxLayout;
    const char *captions[] = {"Тестван", "Приет", "Работен"};
    // The captions stand in the order of the register's statuses: box i is filled from
    // statuses()[i] below and goes back to the same place in statusclicked. There must be a
    // caption for each box.
    for (size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i] = new QCheckBox(u(captions[i]), this);
        boxes_[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        statuses->addWidget(boxes_[i]);
    }
    statuses->addStretch(1);
    layout->addLayout(statuses);

    // Settings common to both grids: one whole row selected at a time, no editing in place, and a
    // context menu that the form pops up itself.
    auto grid = [this](const char *name, QAbstractTableModel *model) {
        auto *view = new QTableView(this);
        view->setObjectName(QString::fromLatin1(name));
        view->setModel(model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
        view->verticalHeader()->hide();
        return view;
    };
    projects_ = new tprojectmodel(reg_, this);
    cadlocs_ = new tcadlocmodel(reg_, this);

    auto *upper = new QGroupBox(u("Лесоустройствени проекти"), this);
    upper->setObjectName(QStringLiteral("GroupBox1"));
    DBGrid1 = grid("DBGrid1", projects_);
    DBGrid1->setItemDelegate(new tstatuscelldelegate(
        tstatuscelldelegate::status,
        [this](int row, std::string_view field) -> std::optional<std::string> {
            // Hands the delegate the status number itself, not the cell's text, and nothing for
            // other fields or for a row outside the list.
            if (field != "STATUS" || row < 0 || size_t(row) >= reg_.projects().size())
                return std::nullopt;
            return std::to_string(reg_.projects()[size_t(row)].status);
        },
        DBGrid1));
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    (new QVBoxLayout(upper))->addWidget(DBGrid1);
    layout->addWidget(upper, 3);

    auto *lower = new QGroupBox(u("Кадастър към съответния лесоустройствен проект"), this);
    lower->setObjectName(QStringLiteral("GroupBox2"));
    DBGrid2 = grid("DBGrid2", cadlocs_);
    (new QVBoxLayout(lower))->addWidget(DBGrid2);
    layout->addWidget(lower, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(u("Изход"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->addAction(u("Покажи проект"), this, [this] { showproject(); });
    PopupMenu2->addAction(u("Добави проект"), this, [this] { addproject(); });
    PopupMenu2->addAction(u("Изтрий проект"), this, [this] { deleteproject(); });
    PopupMenu2->addAction(u("Затвори проект"), this, [this] { closeproject(); });
    // The road of a tested project: accepted, then a working copy to correct.
    acceptitem_ = PopupMenu2->addAction(u("Приемане на проект"), this, [this] { acceptproject(); });
    workingitem_ = PopupMenu2->addAction(u("Работен проект"), this, [this] { workingproject(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(u("Покажи кадастър"), this, [this] { showcadastre(); });
    QMenu *add = PopupMenu1->addMenu(u("Добави кадастър"));
    // The main window's cadastral imports, into the project opened first.
    const std::pair<const char *, void (*)(TMainForm &)> imports[] = {
        {"от ZEM", zem3Click}, {"от CAD", CAD1Click}, {"от .А", a1Click}};
    // The init-capture run = run copies the pointer into the lambda; before C++20 a structured
    // binding could not be captured by its plain name.
    for (const auto &[caption, run] : imports)
        add->addAction(u(caption), this, [this, run = run] { addcadastre(run); });
    PopupMenu1->addAction(u("Изтрий кадастър"), this, [this] { deletecadastre(); });

    // This button is the one way out that has the register remember the ticked statuses; Escape
    // and showproject end the dialog without it.
    QObject::connect(Button1, &QPushButton::clicked, this, [this] {
        reg_.rememberstatuses();
        accept();
    });
    // The items are enabled just before the menu opens, because windows, rows and statuses can
    // change between two openings.
    QObject::connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        updatemenus();
        PopupMenu2->popup(DBGrid1->viewport()->mapToGlobal(at));
    });
    QObject::connect(DBGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        updatemenus();
        PopupMenu1->popup(DBGrid2->viewport()->mapToGlobal(at));
    });
    QObject::connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            showproject();
    });
    QObject::connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
                     [this](int column) { titleclicked(column); });
    QObject::connect(DBGrid2, &QAbstractItemView::clicked, this,
                     [this](const QModelIndex &index) { cadloccellclicked(index.row(), index.column()); });
    // Connected after setModel, which gives the view a new selection model. When selectcurrent
    // moves the cursor to the register's own row, the comparison stops the signal from setting it
    // again. Only the lower model is reloaded: resetting the upper one here would lose the cursor
    // the user has just moved.
    QObject::connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex &current) {
                         if (current.isValid() && current.row() != reg_.current()) {
                             reg_.setcurrent(current.row());
                             cadlocs_->reload();
                         }
                     });
    // clicked is not sent by setChecked, so filling the boxes from the register below does not run
    // statusclicked.
    for (QCheckBox *box : boxes_)
        QObject::connect(box, &QCheckBox::clicked, this, [this] { statusclicked(); });
    new twheeltoarrows(this);

    // Create: the register read afresh, the cursor on the map's project.
    if (!map) {
        const tmapchild *window = main_.activemapwindow();
        map = window ? window->curmapfile() : nullptr;
    }
    // The register has to be read before locate can find the project. A map without a code is not
    // looked up, and the cursor stays where refresh left it.
    reg_.refresh();
    if (map && map->gs().hascode())
        reg_.locate(map->gs().code(), relativetodatadir(map->name));
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setChecked(reg_.statuses()[i]);
    reload();
    // Titles and texts whole at first; the stored widths come over them when shown.
    for (QTableView *view : {DBGrid1, DBGrid2}) {
        view->resizeColumnsToContents();
        // A long text may not widen its column beyond 320 pixels: 500 is cut to 320, while 90
        // stays 90.
        for (int column = 0; column < view->model()->columnCount(); ++column)
            view->setColumnWidth(column, std::min(view->columnWidth(column), 320));
    }
}

Tfprojcad::~Tfprojcad() = default;

// Finds an item by its caption, or by a path of captions with "/" between the levels. The part
// before the first "/" is matched here and the rest is looked for in that item's submenu. The
// result is null when a level is not found or has no submenu.
QAction *Tfprojcad::menuitem(QMenu *menu, const QString &caption) const
{
    const QString first = caption.section(QLatin1Char('/'), 0, 0),
                  rest = caption.section(QLatin1Char('/'), 1);
    for (QAction *a : menu->actions())
        if (a->text() == first)
            return rest.isEmpty() ? a : (a->menu() ? menuitem(a->menu(), rest) : nullptr);
    return nullptr;
}

// The results of menuitem are used without a null check, so the captions here must be letter for
// letter those given in the constructor.
void Tfprojcad::updatemenus()
{
    const bool rows = !reg_.projects().empty();
    const bool window = main_.activemapwindow() != nullptr;
    const bool cadastre = targetavailable(ttarget::cadastre);
    menuitem(PopupMenu2, u("Покажи проект"))->setEnabled(rows);
    menuitem(PopupMenu2, u("Добави проект"))->setEnabled(targetavailable(ttarget::files));
    menuitem(PopupMenu2, u("Изтрий проект"))->setEnabled(rows);
    menuitem(PopupMenu2, u("Затвори проект"))->setEnabled(window);
    const tprojectentry *project = reg_.currentproject();
    // Accepting is open to a tested project and a working copy to an accepted one, so the steps
    // follow one another. Without a current project both are off.
    acceptitem_->setEnabled(project && project->status == psTested);
    workingitem_->setEnabled(project && project->status == psAccepted);
    menuitem(PopupMenu1, u("Покажи кадастър"))->setEnabled(cadastre && rows);
    QAction *add = menuitem(PopupMenu1, u("Добави кадастър"));
    add->setEnabled(cadastre && rows);
    // The three imports follow their parent item, so they are disabled with it.
    for (QAction *item : add->menu()->actions())
        item->setEnabled(add->isEnabled());
    menuitem(PopupMenu1, u("Изтрий кадастър"))->setEnabled(cadastre);
}

// The cursor is restored last because both resets come first and the upper one clears it.
void Tfprojcad::reload()
{
    projects_->reload();
    cadlocs_->reload();
    selectcurrent();
}

// A negative current row means there is no project to stand on. The row set here equals the
// register's, so the currentRowChanged handler does nothing.
void Tfprojcad::selectcurrent()
{
    if (reg_.current() >= 0)
        DBGrid1->setCurrentIndex(projects_->index(reg_.current(), 0));
}

void Tfprojcad::showEvent(QShowEvent *event)
{
    // The stored layout is applied at the first show, over the widths worked out in the
    // constructor. Later shows skip it and keep what the user has set since.
    if (!placed_) {
        placed_ = true;
        placement().apply(this, DBGrid1, DBGrid2);
    }
    QDialog::showEvent(event);
}

// Accepting, rejecting and closing the window all come through here. The layout is captured before
// the base class hides the dialog.
void Tfprojcad::done(int result)
{
    placement().capture(this, DBGrid1, DBGrid2);
    QDialog::done(result);
}

// Passes the whole set of ticks to the register and reloads both grids, since another choice of
// statuses can change the projects listed and the current one.
void Tfprojcad::statusclicked()
{
    tstatusboxes boxes{};
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes[i] = boxes_[i]->isChecked();
    reg_.setstatuses(boxes);
    reload();
}

void Tfprojcad::titleclicked(int column)
{
    if (column < 0 || column >= projectcolumns)
        return;
    // The grid is reloaded only when the register answers true for the column's field.
    if (reg_.ordertitle(::projectgrid()[size_t(column)].field))
        reload();
}

// Null both when no map window is active and when the active window has no file, so callers need a
// single check.
tafile *Tfprojcad::activemap() const
{
    const tmapchild *window = main_.activemapwindow();
    return window ? window->curmapfile() : nullptr;
}

// False means that the current project has no map file name or that the file is not on disk; the
// second case is told to the user. True says only that the main window was asked to open the file,
// so callers look up the active window afterwards and check it.
bool Tfprojcad::openproject()
{
    const std::string file = reg_.currentmapfile();
    if (file.empty())
        return false;
    if (!fileisthere(file)) {
        showmsg(std::string("Файлът "_w) + file + std::string(" не е намерен."_w));
        return false;
    }
    main_.openfile(file);
    return true;
}

void Tfprojcad::showproject()
{
    if (reg_.projects().empty())
        return;
    // A project whose map file is missing leaves the user in the register,
    // to choose another.
    if (!openproject())
        return;
    // Looked up after openproject, because the window wanted here is the one active once the file
    // has been opened. The map is shown at its full extents before the dialog closes.
    if (tmapchild *window = main_.activemapwindow())
        if (tafile *map = window->curmapfile())
            window->showextents(map->extents);
    accept();
}

void Tfprojcad::addproject()
{
    // The import works through the main window, so its outcome is picked up afterwards: the
    // register is read again and the cursor goes to the active map's project if that map has a
    // code.
    zemin1Click(main_);
    reg_.refresh();
    tmapchild *window = main_.activemapwindow();
    tafile *map = window ? window->curmapfile() : nullptr;
    if (map && map->gs().hascode() && !reg_.projects().empty()) {
        window->redraw();
        reg_.locate(map->gs().code(), relativetodatadir(map->name));
    }
    reload();
}

void Tfprojcad::deleteproject()
{
    const tprojectentry *project = reg_.currentproject();
    if (!project) {
        showmsg("Няма проекти за изтриване"_w);
        return;
    }
    if (showmsgdlg(std::string("Наистина ли желаете да изтриете информацията за проекта на "_w) +
                       project->gs + " " + project->gsime + "?",
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    // A copy, because the entries belong to the project about to be deleted and their file names
    // are still needed to take them off the map.
    const std::vector<tcadlocentry> locations = reg_.cadlocs();
    // The project pointer taken above is not used after this call, which changes the list it
    // points into.
    const bool deleted = reg_.deletecurrent();
    // The map keeps its cadastral files while the register keeps their rows.
    if (tafile *map = activemap(); map && deleted)
        for (const tcadlocentry &location : locations)
            map->removecadastre(tprojcad::cadastralfile(location));
    reload();
    main_.UpdateMenuItems();
}

// Works on the active map window, not on the row under the cursor; updatemenus enables the item by
// the same test.
void Tfprojcad::closeproject()
{
    if (tmapchild *window = main_.activemapwindow())
        window->close();
}

void Tfprojcad::acceptproject()
{
    // The current project is tested first, so the question does not appear when there is nothing
    // to accept.
    if (!reg_.currentproject() ||
        showmsgdlg("Сигурни ли сте, че искате да приемете проекта?"_w, mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    reg_.acceptcurrent();
    reload();
}

// Copies an accepted project's files to a folder beside its own, points the open map at the copy
// and registers it as a working project. Up to the end of copying each failure or refusal returns
// with the map still under its old name.
void Tfprojcad::workingproject()
{
    // The tests run from left to right: the project is opened only after the user has said yes,
    // and a missing map file ends the command.
    if (!reg_.currentproject() ||
        showmsgdlg("Сигурни ли сте, че искате да създадете работен проект ?"_w, mtConfirmation, mbYesNo, 0) !=
            mrYes ||
        !openproject())
        return;
    tmapchild *window = main_.activemapwindow();
    tafile *map = window ? window->curmapfile() : nullptr;
    if (!map)
        return;
    std::string folder, name, extension;
    splitpathname(map->name, folder, name, extension);
    // The folder ends with a separator, which is cut off before the suffix is added: "d:/p/101/"
    // becomes "d:/p/101_RAB/".
    const std::string working = folder.substr(0, folder.size() - 1) + "_RAB/";
    std::error_code ec;
    if (std::filesystem::is_directory(findfile(working), ec)) {
        // A folder without the map is the working folder all the same: the copy goes into it.
        if (fileisthere(working + name + extension) &&
            showmsgdlg("Вече съществува такъв работен проект. Желаете ли да бъде заместен ?"_w,
                       mtConfirmation, mbYesNo, 0) != mrYes)
            return;
    } else if (!std::filesystem::create_directories(nativepath(working), ec)) {
        showmsg(std::string("Папката "_w) + working + std::string(" не може да бъде създадена."_w));
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool copied = copyprojectfiles(folder, working);
    QGuiApplication::restoreOverrideCursor();
    // A map re-pointed to a folder without its tables would be a project no one has.
    if (!copied) {
        showmsg(std::string("Файловете на проекта не могат да бъдат копирани в папка "_w) + working);
        return;
    }
    // The old name is kept because registerproject is called after the map has its new name and
    // needs both.
    const std::string oldname = map->name;
    map->name = enginepath(findfile(working + name + extension));
    registerproject(*map, oldname);
    reg_.refresh();
    // The refreshed register holds the new entry, and locate makes it current before
    // workingcurrent acts on the current row. If it is not found the step is skipped, so another
    // project's row is not marked. The map's own status is set in either case.
    if (reg_.locate(map->gs().code(), relativetodatadir(map->name)))
        reg_.workingcurrent();
    map->project.status = psWorking;
    reload();
    main_.UpdateMenuItems();
}

void Tfprojcad::showcadastre()
{
    if (reg_.projects().empty())
        return;
    openproject();
    tmapchild *window = main_.activemapwindow();
    if (!window) {
        needmapwindow();
        return;
    }
    tafile *map = window->curmapfile();
    if (map && !reg_.cadlocs().empty()) {
        // row() is -1 when the lower grid has no cursor, as after a reload; the first entry is
        // then taken. The list was found not empty just above, so row 0 exists.
        const int row = std::max(0, DBGrid2->currentIndex().row());
        tafilec *file = map->findcadastre(tprojcad::cadastralfile(reg_.cadlocs()[size_t(row)]));
        // A cadastral file that is already shown brings the whole map into view; in the other
        // cases the window is just redrawn.
        if (file && file->shown()) {
            window->showextents(map->extents);
            return;
        }
    }
    window->redraw();
}

// Opens the current project first, because the import passed as run gets nothing but the main
// window and works on what is open there.
void Tfprojcad::addcadastre(void (*run)(TMainForm &))
{
    const tprojectentry *project = reg_.currentproject();
    if (!project)
        return;
    // Copied before the project opens: opening may read the register again.
    const std::string gs = project->gs, path = project->path;
    if (!openproject())
        return;
    run(main_);
    reg_.refresh();
    // Reading the register again may move the current row, so the cursor is put back by the code
    // and path copied above.
    reg_.locate(gs, path);
    reload();
    main_.UpdateMenuItems();
}

// Needs an active map as well as an entry, because the deletion touches both the register and the
// map's list of cadastral files.
void Tfprojcad::deletecadastre()
{
    tafile *map = activemap();
    if (!map) {
        needmapwindow();
        return;
    }
    if (reg_.cadlocs().empty()) {
        showmsg("Няма проекти за изтриване"_w);
        return;
    }
    const int row = std::max(0, DBGrid2->currentIndex().row());
    // Copied by value: deletecadloc takes the row out of the list, and the file name is still
    // needed after it.
    const tcadlocentry location = reg_.cadlocs()[size_t(row)];
    if (showmsgdlg(std::string("Наистина ли желаете да изтриете записа за землище "_w) + location.eknm + "?",
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    // The map gives up its file only when the register has really deleted the row, so the two stay
    // in step.
    if (reg_.deletecadloc(row))
        map->removecadastre(tprojcad::cadastralfile(location));
    cadlocs_->reload();
    main_.UpdateMenuItems();
}

void Tfprojcad::cadloccellclicked(int row, int column)
{
    // The switch of a district's cadastral layer comes with the cadastral files.
    if (column != visiblecolumn || !targetavailable(ttarget::cadastre) || row < 0 ||
        size_t(row) >= reg_.cadlocs().size())
        return;
    // The copy keeps the state from before the click, and both calls below negate it: a visible
    // entry gives false to the register and false to the map. A reference would show the changed
    // value by the second call and could switch the map the other way.
    const tcadlocentry location = reg_.cadlocs()[size_t(row)];
    reg_.setvisible(row, !location.visible);
    cadlocs_->reload();
    tafile *map = activemap();
    // The register has already taken the new state here, so without a map window the switch is
    // still stored and only the drawing is left out.
    if (!map) {
        needmapwindow();
        return;
    }
    map->setcadastrevisible(tprojcad::cadastralfile(location), !location.visible);
    main_.UpdateMenuItems();
}

// Runs the register modally; the call returns when the dialog is closed.
void showprojcad(TMainForm &main)
{
    Tfprojcad form(main);
    form.exec();
}

void registerprojcad()
{
    // Called for its side effect: the layout entry joins the parameter list before the form is
    // first opened. The target is then marked available, so that the rest of the program can offer
    // the register.
    placement();
    settargetavailable(ttarget::projregister, true);
}
