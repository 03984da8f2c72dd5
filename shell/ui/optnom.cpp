// The symbology pages: four read-only grids over the working copy of the
// nomenclature, the selection column, the line types' visible toggle, the
// drawing parameters dialog and the nomenclature file buttons.
#include "shell/ui/optnom.h"

#include "foundation/overwrite.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/ui/editcolor.h"
#include "shell/ui/graphparams.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/pickers.h"
#include "shell/ui/saveas.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

// One grid's rows: entry r in model row r, the headings in the header.
class tnomgridmodel : public QAbstractTableModel
{
  public:
    // Holds the tables and the selection by reference, so a repaint shows their present state
    // without any copying. The code must be one that nomgrid() knows, since its result is
    // dereferenced unchecked.
    tnomgridmodel(int code, const tnomcopy &tables, const tnomselection &selection, QObject *parent)
        : QAbstractTableModel(parent), code_(code), grid_(*nomgrid(code)), tables_(tables),
          selection_(selection)
    {
    }

    // Grid row 0 holds the headings, so a grid of 21 rows gives 20 model rows. A valid parent has
    // no children, as in any flat table.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : grid_.rows - 1; }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : grid_.columns; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        // The cell functions count the heading as row 0, while the selection flags count entries
        // from 0. Model row 4 is therefore cell row 5 but flag 4.
        const int row = index.row() + 1, column = index.column();
        // Check boxes keep the plain background, where their marks read clearly.
        const bool selected = selection_.flags(code_)[size_t(index.row())] &&
                              nomcellcheck(tables_, selection_.flags(code_), code_, row, column) < 0;
        tcolor color = 0;
        switch (role) {
        case Qt::DisplayRole:
            return fromwin(nomcelltext(tables_, code_, row, column));
        case Qt::CheckStateRole: {
            const int check = nomcellcheck(tables_, selection_.flags(code_), code_, row, column);
            // A negative answer means the cell is no check box; an empty value makes the view draw
            // none.
            return check < 0 ? QVariant() : QVariant(check ? Qt::Checked : Qt::Unchecked);
        }
        case Qt::BackgroundRole:
            // A cell's own colour comes before the highlight, so colour samples stay visible in
            // selected rows.
            if (nomcellcolor(tables_, code_, row, column, color))
                return QBrush(qcolor(color));
            if (selected)
                return QApplication::palette().brush(QPalette::Highlight);
            return {};
        case Qt::ForegroundRole:
            if (selected)
                return QApplication::palette().brush(QPalette::HighlightedText);
            return {};
        case Qt::TextAlignmentRole:
            if (column == 1 || (code_ == nomlinepage && (column == 6 || column == 7)))
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return fromwin(nomcelltext(tables_, code_, 0, section));
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Cells are not user-checkable, so the view never toggles a box itself; gridevent() does
        // it in the working copy or the selection.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void refresh()
    {
        // A reset makes the view read everything again, but it also drops the current cell, which
        // fillnomgrids() then restores.
        beginResetModel();
        endResetModel();
    }

  private:
    int code_;
    const tnomgrid &grid_;
    const tnomcopy &tables_;
    const tnomselection &selection_;
};

// Passes events of the grids' viewports and headers to gridevent(), whose result decides whether
// the widget still gets them. It watches the viewport because a scroll area receives its mouse
// events there.
class toptionnompages::tfilter : public QObject
{
  public:
    explicit tfilter(toptionnompages &owner) : owner_(owner) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast on the parent fails once a grid's QTableView part has been destroyed while its
        // children still get events; gridevent() is then not entered.
        for (tpage &p : owner_.pages_)
            if (watched && (watched == p.viewport || watched == p.header))
                return qobject_cast<QTableView *>(watched->parent()) ? owner_.gridevent(p, watched, event)
                                                                     : false;
        return false;
    }

  private:
    toptionnompages &owner_;
};

namespace
{
// These names and the captions in pages() are picked by position in nomgrids, so all must keep the
// same order.
constexpr std::array<const char *, 4> gridnames = {"linegrid", "textgrid", "signgrid", "drobgrid"};
constexpr std::array<const char *, 4> pagenames = {"linespage", "textspage", "signspage", "drobspage"};

std::string folderof(const std::string &path)
{
    std::string folder, name, extension;
    splitpathname(path, folder, name, extension);
    return folder;
}

// The entry last chosen for drawing in that table, used to scroll its grid there. Any code other
// than text, sign or fraction gives the line type.
int currententry(int code)
{
    const tedittypes &t = edittypes();
    switch (code) {
    case nomtextpage:
        return t.texttype;
    case nomsignpage:
        return t.signtype;
    case nomdrobpage:
        return t.drobtype;
    default:
        return t.linetype;
    }
}
} // namespace

// The working copy is only created here, because the grid models bind to it in pages(). The
// program's tables are taken into it by the first fill().
toptionnompages::toptionnompages(toptionscontext &context)
    : context_(context), copy_(std::make_unique<tnomcopy>()), filter_(std::make_unique<tfilter>(*this))
{
    context_.nompath = nomtables().nompath;
}

toptionnompages::~toptionnompages()
{
    // Grids that outlive the group no longer look at its tables.
    for (tpage &p : pages_)
        if (p.grid) {
            // The view lets go of the model before it is deleted, so it never points at a dead
            // one.
            p.grid->setModel(nullptr);
            delete p.model;
        }
}

std::vector<std::pair<QString, QWidget *>> toptionnompages::pages(QWidget *parent)
{
    // Each caption must match an entry of TOptionPagesDlg::pagecaptions: the dialog places pages
    // by comparing the text, and an unmatched one would go to the end.
    static const std::array<std::string_view, 4> captions = {"Линии"_w, "Текст"_w, "Усл.знаци"_w, "Дроби"_w};
    std::vector<std::pair<QString, QWidget *>> out;
    for (size_t i = 0; i < nomgrids.size(); ++i) {
        tpage &p = pages_[i];
        p.code = nomgrids[i].code;
        p.widget = new QWidget(parent);
        p.widget->setObjectName(QString::fromLatin1(pagenames[i]));
        p.grid = new QTableView(p.widget);
        p.grid->setObjectName(QString::fromLatin1(gridnames[i]));
        // Parented to the grid, the model goes with it when the dialog deletes its pages.
        p.model = new tnomgridmodel(p.code, *copy_, selection_, p.grid);
        p.grid->setModel(p.model);
        // The view's own editing and selection are off: values change through the drawing
        // parameters dialog, and the model paints the selected rows from selection_.
        p.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        p.grid->setSelectionMode(QAbstractItemView::NoSelection);
        p.grid->verticalHeader()->hide();
        p.grid->verticalHeader()->setDefaultSectionSize(p.grid->fontMetrics().height() + 6);
        p.grid->horizontalHeader()->setHighlightSections(false);
        p.grid->horizontalHeader()->setSectionsClickable(false);
        p.viewport = p.grid->viewport();
        p.header = p.grid->horizontalHeader();
        p.viewport->installEventFilter(filter_.get());
        p.header->installEventFilter(filter_.get());

        // Copied for the menu handlers, which run long after this loop has moved on.
        const int code = p.code;
        p.menu = new QMenu(p.widget);
        p.menu->setObjectName("PopupMenu1");
        QAction *edit = p.menu->addAction(fromwin("Редакция"_w), [this, code] { MenuItem1Click(code); });
        edit->setObjectName("MenuItem1");
        p.menu->addAction(fromwin("Избери всички"_w), [this, code] { MenuItem2Click(code); })
            ->setObjectName("MenuItem2");
        p.menu->addAction(fromwin("Махни всички"_w), [this, code] { MenuItem3Click(code); })
            ->setObjectName("MenuItem3");
        // A scroll area gives the point in its viewport.
        for (auto [owner, origin] : {std::pair<QWidget *, QWidget *>{p.widget, p.widget},
                                     std::pair<QWidget *, QWidget *>{p.grid, p.grid->viewport()}}) {
            owner->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(
                owner, &QWidget::customContextMenuRequested, p.menu,
                [origin, menu = p.menu](const QPoint &at) { menu->popup(origin->mapToGlobal(at)); });
        }

        QWidget *page = p.widget;
        auto button = [page](const char *name, const char *text) {
            auto *b = new QPushButton(QString::fromLatin1(text), page);
            b->setObjectName(QString::fromLatin1(name));
            return b;
        };
        QPushButton *load = button("Button2", "Load NOM");
        QPushButton *save = button("Button3", "Save NOM");
        QPushButton *standard = button("Button4", "Default NOM");
        // The page is the context object of these connections, so they end with it. Load and Save
        // also pass it on as the parent of their file dialogs.
        QObject::connect(load, &QPushButton::clicked, page, [this, page] { Button2Click(page); });
        QObject::connect(save, &QPushButton::clicked, page, [this, page] { Button3Click(page); });
        QObject::connect(standard, &QPushButton::clicked, page, [this] { Button4Click(); });
        auto *row = new QHBoxLayout;
        row->addWidget(load);
        row->addWidget(save);
        row->addWidget(standard);
        row->addStretch();
        auto *layout = new QVBoxLayout(p.widget);
        layout->addWidget(p.grid, 1);
        layout->addLayout(row);
        out.emplace_back(fromwin(captions[i]), p.widget);
    }
    return out;
}

void toptionnompages::fill()
{
    // "Load Ini" may have brought another nomenclature file into the program;
    // otherwise what was edited here stays.
    if (!taken_ || takenfrom_ != nomtables().nompath) {
        copy_->take();
        // Records the program's path, not the one shown in the caption. After "Load NOM" the two
        // differ, yet the program's path is unchanged, so a refill keeps the loaded tables.
        takenfrom_ = nomtables().nompath;
        context_.nompath = takenfrom_;
        taken_ = true;
    }
    fillnomgrids();
}

void toptionnompages::fillnomgrids()
{
    for (tpage &p : pages_) {
        if (!p.grid)
            continue;
        // The reset has to come before the current cell is set below, since it would clear it.
        p.model->refresh();
        const tnomgrid &g = *nomgrid(p.code);
        const QFontMetrics metrics = p.grid->fontMetrics();
        const int margin = 12;
        // Column 1 is made as wide as its heading or its longest name, whichever needs more.
        int widest = metrics.horizontalAdvance(fromwin(nomcelltext(*copy_, p.code, 0, 1)));
        for (int row = 1; row < g.rows; ++row)
            widest =
                std::max(widest, metrics.horizontalAdvance(fromwin(nomcelltext(*copy_, p.code, row, 1))));
        // Room for five digits.
        p.grid->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("99999")) + margin);
        p.grid->setColumnWidth(1, widest + margin);
        for (int column = 2; column < g.columns; ++column) {
            // Column 6 of the line types is measured by this sample text instead of its heading;
            // the other columns take their width from the heading.
            const QString heading = p.code == nomlinepage && column == 6
                                        ? fromwin("Държавна граница"_w)
                                        : fromwin(nomcelltext(*copy_, p.code, 0, column));
            p.grid->setColumnWidth(column, metrics.horizontalAdvance(heading + ' ') + margin);
        }
        const int entry = currententry(p.code);
        // Entries count from 0 and the grid has a heading row, so with 21 rows only 0 to 20 - 1
        // are accepted. Anything else leaves the grid without a current cell.
        if (entry >= 0 && entry < g.rows - 1) {
            const QModelIndex current = p.model->index(entry, 0);
            p.grid->setCurrentIndex(current);
            p.grid->scrollTo(current, QAbstractItemView::PositionAtCenter);
        }
    }
    if (context_.captionchanged)
        context_.captionchanged();
}

QString toptionnompages::validate(QWidget *&field)
{
    // The grids hold no typed text.
    field = nullptr;
    return {};
}

// Until this runs, edits live only in the working copy, which is how Cancel drops them. nomchanged
// is set even when nothing was edited, so the dialog recomputes the scaled sizes each time these
// pages are applied.
void toptionnompages::apply()
{
    copy_->give();
    nomtables().nompath = context_.nompath;
    shellsettings().curnom = context_.nompath;
    context_.nomchanged = true;
}

QTableView *toptionnompages::grid(int code) const
{
    for (const tpage &p : pages_)
        if (p.code == code)
            return p.grid;
    return nullptr;
}

// Unlike grid(), finds only pages whose grid exists, so callers may use the grid without a further
// test.
toptionnompages::tpage *toptionnompages::pageof(int code)
{
    for (tpage &p : pages_)
        if (p.code == code && p.grid)
            return &p;
    return nullptr;
}

// A repaint is enough, as the models read the selection live. Unlike a model reset, it keeps the
// scroll position and the current cell.
void toptionnompages::refresh()
{
    for (tpage &p : pages_)
        if (p.grid)
            p.grid->viewport()->update();
}

// Returns true only for a double click over the cells, which the view then does not see. Presses
// are acted on here and still reach the view.
bool toptionnompages::gridevent(tpage &page, QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool twice = event->type() == QEvent::MouseButtonDblClick;
    if (!press && !twice)
        return false;
    // A press on the headings indexes no entry.
    if (watched == page.grid->horizontalHeader()) {
        // Returning before the double-click test means the headings never open the parameters
        // dialog. The event goes on, so columns can still be resized.
        selection_.press(page.code, 0);
        return false;
    }
    // The cast is valid because only press and double-click events get this far.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QModelIndex at = page.grid->indexAt(mouse->position().toPoint());
    // Turned into a cell row: entry 0 is row 1, and a point outside the entries gives -1. The
    // position is already in viewport coordinates, as indexAt() expects.
    const int row = at.isValid() ? at.row() + 1 : -1;
    selection_.press(page.code, row);
    // Qt sends the first click of a pair as a plain press, so a box under the pointer has toggled
    // once by now; leaving here keeps the second click from toggling it back.
    if (twice) {
        showeditform(page.code);
        return true;
    }
    // Other buttons only register the row pressed, so a right click changes no box before its menu
    // opens.
    if (row < 1 || mouse->button() != Qt::LeftButton)
        return false;
    const tnomgrid &g = *nomgrid(page.code);
    if (at.column() == g.selectcolumn) {
        const Qt::KeyboardModifiers keys = mouse->modifiers();
        selection_.selectcell(page.code, row, keys & Qt::ShiftModifier, keys & Qt::ControlModifier);
        page.grid->viewport()->update();
    } else if (page.code == nomlinepage && at.column() == nomvisiblecolumn) {
        // Cell rows start at 1 and the table at 0, so row 5 changes linetypes[4]. Only the working
        // copy changes until apply().
        uint8_t &visible = copy_->linetypes[size_t(row - 1)].visible;
        visible = visible ? 0 : 1;
        page.grid->viewport()->update();
    }
    return false;
}

void toptionnompages::showeditform(int code)
{
    // A negative entry means there is nothing to edit, and no dialog opens.
    const int entry = selection_.editentry(code);
    if (entry < 0)
        return;
    // Done before the dialog is made, because the dialog is handed the selection flags along with
    // the entry.
    selection_.prepareedit(code, entry);
    {
        Tfgraphparams dialog(nullptr, entry, code, selection_.flags(code), *copy_);
        dialog.exec();
    }
    if (tpage *p = pageof(code))
        p->grid->viewport()->update();
}

void toptionnompages::MenuItem1Click(int code)
{
    showeditform(code);
}

void toptionnompages::MenuItem2Click(int code)
{
    selection_.setall(code, true);
    refresh();
}

void toptionnompages::MenuItem3Click(int code)
{
    selection_.setall(code, false);
    refresh();
}

void toptionnompages::setnompath(const std::string &path)
{
    // Changes only the path the dialog shows; the program's own path follows in apply().
    context_.nompath = path;
    if (context_.captionchanged)
        context_.captionchanged();
}

void toptionnompages::loadnom(const std::string &path)
{
    try {
        copy_->read(path);
    } catch (...) {
        // The handler catches everything and has no typed object to describe, so the current
        // exception is passed on. Returning here leaves the shown path and the grids as they were.
        reportfileerror(path, std::current_exception());
        return;
    }
    // Set only after a successful read, so the caption does not name a file that could not be
    // loaded.
    setnompath(path);
    fillnomgrids();
}

void toptionnompages::Button2Click(QWidget *page)
{
    tfiledialog request;
    request.filter = dialogfilter("*.nom|*.nom");
    request.folder = folderof(context_.nompath);
    if (!page)
        return;
    const std::vector<std::string> chosen = choosefiles(*page, request);
    if (!chosen.empty())
        loadnom(chosen.front());
}

void toptionnompages::Button3Click(QWidget *page)
{
    if (!page)
        return;
    tsavefiledialog request;
    request.caption = fromwin("Запис като"_w);
    request.filter = dialogfilter("*.nom|*.nom");
    request.folder = folderof(context_.nompath);
    request.name = context_.nompath;
    if (!choosesavefile(*page, request) || request.name.empty())
        return;
    if (!overwriteallowed(request.name))
        return;
    try {
        // Writes the working copy at once, without waiting for OK and without touching the
        // program's tables. On failure the shown path stays.
        copy_->write(request.name);
    } catch (const std::exception &e) {
        showmsgdlg(e.what(), mtError, mbOK, 0);
        return;
    }
    // The saved file becomes the shown one, and on OK the program's current nomenclature file.
    setnompath(request.name);
}

void toptionnompages::Button4Click()
{
    // Takes the same way as "Load NOM" but asks for no file. It replaces the edits in the working
    // copy, and the program takes the result only on OK or "Save Ini".
    loadnom(enginevars().workfolder + "kvellorn.nom");
}
