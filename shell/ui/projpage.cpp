// The page "Проекции": the two system lists, the point grid over the engine's
// point list with its menu, the point-file buttons and the conversion.
#include "shell/ui/projpage.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/ui/codepageqt.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/pointconv.h"
#include "geodesy/pointlist.h"
#include "shell/ui/openfiles.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <functional>

namespace
{

// The grid shows the list's data rows; the list's row 0 holds the headers.
class tpointmodel : public QAbstractTableModel
{
  public:
    explicit tpointmodel(tpointlist &list, QObject *parent) : QAbstractTableModel(parent), list_(list) {}

    // A valid parent gets 0, because a table model's cells have no children. The header row is
    // taken off the count, so a list of 6 rows shows 5 points.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : list_.rowcount() - 1;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : tpointlist::colcount;
    }
    // Grid row r reads list row r + 1, so the first point, grid row 0, comes from list row 1.
    // Roles other than edit, display and alignment get an empty value, which leaves the view its
    // defaults.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const bool converted = index.column() == 4 || index.column() == 5;
        // The editor gets the stored text untrimmed, padding included, so what is written back
        // after an edit starts from what the list holds.
        if (role == Qt::EditRole)
            return fromwin(list_.cell(index.column(), index.row() + 1));
        // The converted coordinates are padded to a width for the files; on
        // the screen they stand right-aligned instead.
        if (role == Qt::DisplayRole)
            return fromwin(converted ? trimtext(list_.cell(index.column(), index.row() + 1))
                                     : list_.cell(index.column(), index.row() + 1));
        if (role == Qt::TextAlignmentRole && converted)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The section is checked before the list is asked for a cell, since the view's section
        // number becomes the column index directly.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < tpointlist::colcount)
            return fromwin(list_.cell(section, 0));
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Each valid cell is editable as far as the model goes. Whether a key or a click really opens
    // an editor is decided by the grid's edit triggers, which seteditable() switches.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                               : Qt::NoItemFlags;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        // The typed text goes into the list as it is, converted to the list's encoding, with no
        // test that it is a number. dataChanged then lets the grid redraw the cell.
        list_.setcell(index.column(), index.row() + 1, towin(value.toString()));
        emit dataChanged(index, index);
        return true;
    }
    // After the list changed behind the grid's back.
    void reload()
    {
        // A full reset, since the list functions may have changed the number of rows as well as
        // the texts. It also drops the grid's current cell and selection.
        beginResetModel();
        endResetModel();
    }

  private:
    tpointlist &list_;
};

// The descriptions of a "description|pattern|..." filter, as the dialog lists
// them: each already names its pattern.
QStringList dialogfilters(std::string_view filter)
{
    // The order of the descriptions is kept, because the position of the chosen one, counted from
    // 1, is the filter number given to the readers and writers. "A|*.a|B|*.b" splits into four
    // parts and gives A and B; a last description without a pattern is left out.
    QStringList out;
    const QStringList parts = QString::fromLatin1(filter.data(), qsizetype(filter.size())).split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out;
}

// A dot counts as the start of an extension only after the last slash: "jobs/points.txt" becomes
// "jobs/points", while "jobs.old/points" stays whole.
std::string withoutextension(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

QString startfolder(const std::string &pointfile)
{
    // The folder of the last point file is offered while it still exists. With no file yet, a bare
    // file name or a folder that is gone, the dialog starts in the home folder.
    if (!pointfile.empty()) {
        // With an error code, a folder that cannot be examined counts as missing instead of
        // throwing.
        std::error_code ec;
        const std::filesystem::path folder = nativepath(pointfile).parent_path();
        if (!folder.empty() && std::filesystem::is_directory(folder, ec))
            return QString::fromStdString(folder.string());
    }
    return QDir::homePath();
}

// Enter in the grid switches cell editing on and off.
class tenterkey : public QObject
{
  public:
    tenterkey(QObject *parent, std::function<void()> pressed) : QObject(parent), pressed_(std::move(pressed))
    {
    }

  protected:
    // Both Enter keys are swallowed by returning true, so the table does not handle them as well.
    // The filter is installed on the grid alone; Enter typed in a cell editor is noticed through
    // the delegate's closeEditor signal.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                pressed_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> pressed_;
};

// Lower limits in pixels, one for each list column; the constructor widens a column where the font
// needs more.
const std::array<int, tpointlist::colcount> columnwidths = {64, 79, 83, 79, 88, 92, 147};

} // namespace

// The model keeps a reference to the list, so the list must live as long as the grid can still ask
// for cells. The widgets, the model and the menu belong to the page through Qt's parent links; the
// pointers here own nothing.
struct tprojpage::tstate {
    tpointlist list;
    tpointmodel *model = nullptr;
    QComboBox *combo1 = nullptr;
    QComboBox *combo2 = nullptr;
    QTableView *grid = nullptr;
    QToolButton *open = nullptr;
    QToolButton *save = nullptr;
    QToolButton *degree = nullptr;
    QLabel *label10 = nullptr;
    QLabel *reason = nullptr;
    QPushButton *convert = nullptr;
    QPushButton *help = nullptr;
    QCheckBox *geographic = nullptr;
    QMenu *popup = nullptr;
    // Offered only for the map document's own system, and not built.
    std::array<QAction *, 3> tomap{};
    // Set by enter() and compared with the target system when the grid's menu opens.
    int32_t mapsystem = csundefined;

    tpointsystems systems() const
    {
        // Position 0 of a list is the undefined system, hence the - 1: position 3 means system 2.
        // Both lists must have a current entry, or the result would be -2.
        tpointsystems s;
        s.source = combo1->currentIndex() - 1;
        s.target = combo2->currentIndex() - 1;
        s.geoticked = geographic->isChecked();
        return s;
    }

    void seteditable(bool on)
    {
        // This changes what may start an editor; an editor already open is not closed by it.
        grid->setEditTriggers(on ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::DoubleClicked
                                 : QAbstractItemView::NoEditTriggers);
    }
    // The mode is read back from the triggers, so there is no second flag that could disagree with
    // the grid.
    bool editable() const { return grid->editTriggers() != QAbstractItemView::NoEditTriggers; }
    void startedit()
    {
        // With no current cell just the mode is switched on, as there is nothing to open an editor
        // in. This is the case after a model reset until a cell is chosen.
        seteditable(true);
        if (grid->currentIndex().isValid())
            grid->edit(grid->currentIndex());
    }
    // The list's file line and, on the dialog, its caption.
    void showfile(QWidget &page)
    {
        // The window title is touched only when the page sits inside another window and the list
        // supplies a caption; a page shown by itself is its own window.
        label10->setText(fromwin(list.label10));
        if (QWidget *dialog = page.window(); dialog != &page && !list.caption.empty())
            dialog->setWindowTitle(fromwin(list.caption));
    }
};

tprojpage::tprojpage(QWidget *parent) : QWidget(parent), state_(std::make_unique<tstate>())
{
    tstate &s = *state_;
    setObjectName("TabSheet5");

    s.combo1 = new QComboBox(this);
    s.combo1->setObjectName("ComboBox1");
    s.combo2 = new QComboBox(this);
    s.combo2->setObjectName("ComboBox2");
    // Both lists are filled in the same order with the same systems, so equal positions mean equal
    // systems. The conversions between position and system number rest on this.
    for (int32_t i = firstcoordsys; i <= lastcoordsys; ++i) {
        s.combo1->addItem(fromwin(coordsys(i).longname), i);
        s.combo2->addItem(fromwin(coordsys(i).longname), i);
    }
    // The handlers are not connected yet, so these calls trigger nothing; the state that follows
    // from the systems is set once at the end of the constructor.
    s.combo1->setCurrentIndex(0);
    s.combo2->setCurrentIndex(0);

    s.model = new tpointmodel(s.list, this);
    s.grid = new QTableView(this);
    s.grid->setObjectName("StringGrid1");
    s.grid->setModel(s.model);
    s.grid->verticalHeader()->hide();
    s.grid->verticalHeader()->setDefaultSectionSize(20);
    s.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    s.grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The widths of the list, widened where the font needs more for a header
    // or a coordinate of the country.
    const QFontMetrics metrics(s.grid->font());
    // The sample is a coordinate with seven digits before the point and three after it; the 16
    // pixels leave room for the cell's margins.
    const int coordinatewidth = metrics.horizontalAdvance(QStringLiteral("4700000.000")) + 16;
    for (int c = 0; c < tpointlist::colcount; ++c) {
        int width = std::max(
            columnwidths[std::size_t(c)],
            metrics.horizontalAdvance(s.model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                16);
        // Columns 2 to 5 carry the coordinates and must show a whole one even where the header is
        // short.
        if (c >= 2 && c <= 5)
            width = std::max(width, coordinatewidth);
        s.grid->setColumnWidth(c, width);
    }
    s.grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Enter acts as a toggle: it leaves the editing mode when that is on, otherwise it enters it
    // and opens the current cell.
    s.grid->installEventFilter(new tenterkey(this, [this] {
        tstate &st = *state_;
        if (st.editable())
            st.seteditable(false);
        else
            st.startedit();
    }));
    // The grid starts out read-only; a double click or Enter opens it for typing.
    s.seteditable(false);

    auto toolbutton = [this](const char *name) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        // As a speed button: the focus stays where the user types.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        return b;
    };
    s.open = toolbutton("SpeedButton1");
    s.open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    s.open->setToolTip(fromwin("Четене"_w));
    s.save = toolbutton("SpeedButton2");
    s.save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    s.save->setToolTip(fromwin("Запис"_w));
    s.degree = toolbutton("SpeedButton3");
    s.degree->setText(QString(QChar(0xB0)));
    s.label10 = new QLabel(fromwin("Файл="_w), this);
    s.label10->setObjectName("Label10");
    s.label10->setTextInteractionFlags(Qt::TextSelectableByMouse);

    s.geographic = new QCheckBox(fromwin("Географски координати"_w), this);
    s.geographic->setObjectName("CheckBox3");
    s.convert = new QPushButton(fromwin("Трaнсформация на точките"_w), this);
    s.convert->setObjectName("Button5");
    s.convert->setToolTip(fromwin("Трансформация на точките"_w));
    s.help = new QPushButton(fromwin("Помощ"_w), this);
    s.help->setObjectName("Button4");
    // There is no help file to open.
    s.help->setEnabled(false);
    s.reason = new QLabel(this);
    s.reason->setObjectName("whynot");
    s.reason->setWordWrap(true);
    QPalette palette = s.reason->palette();
    palette.setColor(QPalette::WindowText, Qt::darkRed);
    s.reason->setPalette(palette);

    s.popup = new QMenu(this);
    s.popup->setObjectName("PopupMenu2");
    auto item = [&s](const char *name, std::string_view caption) {
        QAction *a = s.popup->addAction(fromwin(caption));
        a->setObjectName(name);
        return a;
    };
    QAction *swap = item("XY1", "Размяна на X и Y"_w);
    QAction *add = item("N8", "Добавяне на точка"_w);
    QAction *newtoold = item("N9", "копиране на новите координати в старите"_w);
    s.tomap[0] = item("asdetailpoints", "копиране на новите точки като подробни точки"_w);
    s.tomap[1] = item("asnetworkpoints", "копиране на новите точки като точка от опорната мрежа"_w);
    s.tomap[2] = item("asline", "копиране на новите точки като линия"_w);
    // The items stay disabled; the menu handler changes nothing but their visibility.
    for (QAction *a : s.tomap)
        a->setEnabled(false);

    auto *systemsgrid = new QGridLayout;
    systemsgrid->addWidget(new QLabel(fromwin("Текуща координатна система:"_w), this), 0, 0);
    systemsgrid->addWidget(s.combo1, 0, 1);
    systemsgrid->addWidget(new QLabel(fromwin("Трансформация в  координатна система:"_w), this), 1, 0);
    systemsgrid->addWidget(s.combo2, 1, 1);
    systemsgrid->setColumnStretch(1, 1);
    auto *files = new QHBoxLayout;
    files->addWidget(s.open);
    files->addWidget(s.save);
    files->addWidget(s.degree);
    files->addWidget(s.label10, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(s.geographic);
    bottom->addStretch(1);
    bottom->addWidget(s.convert);
    bottom->addWidget(s.help);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(systemsgrid);
    layout->addLayout(files);
    layout->addWidget(s.grid, 1);
    layout->addWidget(s.reason);
    layout->addLayout(bottom);

    // The change handler of both lists and of the check box.
    auto systemschanged = [this] {
        // A list without a current entry reports -1, for which there is no system number, so
        // nothing is updated. Position 0, the undefined system, does pass and gives its reason in
        // the label.
        tstate &st = *state_;
        if (st.combo1->currentIndex() < 0 || st.combo2->currentIndex() < 0)
            return;
        // The enabling of the buttons, the reason and the list's copies are all taken from this
        // one snapshot, so they agree with each other.
        const tpointsystems systems = st.systems();
        st.geographic->setEnabled(systems.geographicallowed());
        st.convert->setEnabled(systems.canconvertpoints());
        st.reason->setText(fromwin(systems.whynot()));
        st.reason->setVisible(!st.reason->text().isEmpty());
        // The list stores positions, one more than the system numbers, while its geographic flag
        // is the value the systems work out and not the bare tick of the box.
        st.list.combobox1 = st.combo1->currentIndex();
        st.list.combobox2 = st.combo2->currentIndex();
        st.list.geographic = systems.geographic();
        // The hook is optional, and calling an empty std::function would throw.
        if (changed)
            changed();
    };
    connect(s.combo1, &QComboBox::currentIndexChanged, this, systemschanged);
    connect(s.combo2, &QComboBox::currentIndexChanged, this, systemschanged);
    connect(s.geographic, &QCheckBox::toggled, this, systemschanged);
    // Readers that choose the systems of the file they read.
    s.list.systemschanged = [this, systemschanged] {
        // The signals are blocked because changing the first list would run the handler at once,
        // and that would write the second list's old position over the one the reader has just
        // chosen. The handler runs once by hand after both are set.
        tstate &st = *state_;
        const QSignalBlocker b1(st.combo1), b2(st.combo2);
        // A position outside the list leaves the present choice standing, and the handler then
        // writes that choice back to the point list.
        if (st.list.combobox1 >= 0 && st.list.combobox1 < st.combo1->count())
            st.combo1->setCurrentIndex(st.list.combobox1);
        if (st.list.combobox2 >= 0 && st.list.combobox2 < st.combo2->count())
            st.combo2->setCurrentIndex(st.list.combobox2);
        systemschanged();
    };

    // A double click begins with a plain press, which switches editing off through the next
    // connection; this signal comes later and switches it on again.
    connect(s.grid, &QAbstractItemView::doubleClicked, this, [this] { state_->startedit(); });
    connect(s.grid, &QAbstractItemView::pressed, this, [this] { state_->seteditable(false); });
    // Enter in the cell editor ends the editing as Enter in the grid does.
    connect(s.grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { state_->seteditable(false); });
    // The position arrives in the coordinates of the viewport, not of the whole table with its
    // header, so it is mapped through the viewport. The three map items show only while the target
    // system equals the map's.
    connect(s.grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        tstate &st = *state_;
        for (QAction *a : st.tomap)
            a->setVisible(st.combo2->currentIndex() - 1 == st.mapsystem);
        st.popup->popup(st.grid->viewport()->mapToGlobal(at));
    });
    // The list functions change the list without telling the model, so a reload has to follow or
    // the grid keeps showing the old texts.
    connect(swap, &QAction::triggered, this, [this] {
        swapxy(state_->list);
        state_->model->reload();
    });
    connect(add, &QAction::triggered, this, [this] {
        addpoint(state_->list);
        state_->model->reload();
    });
    // The local action has the same name as the list function, which is why the call inside is
    // written with the leading colons.
    connect(newtoold, &QAction::triggered, this, [this, systemschanged] {
        tstate &st = *state_;
        ::newtoold(st.list);
        st.model->reload();
        // The list now stands in the target system.
        const QSignalBlocker block(st.combo1);
        // The current system takes over the target's position with its signal blocked. The handler
        // is then called once directly, which also covers the case where both lists already stood
        // on the same system and no signal would come.
        st.combo1->setCurrentIndex(st.combo2->currentIndex());
        systemschanged();
    });

    connect(s.degree, &QToolButton::clicked, this, [] {
        // The character goes to whatever has the focus, normally the open cell editor, since the
        // button itself takes none. Without a focused widget the click does nothing.
        if (QWidget *focus = QApplication::focusWidget()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0xB0)));
            QCoreApplication::sendEvent(focus, &press);
        }
    });

    connect(s.convert, &QPushButton::clicked, this, [this] {
        // A focused widget counts as a cell editor only when it lies inside the grid and is not
        // the grid itself. Committing it sends its text through setData() into the list before the
        // conversion reads it.
        tstate &st = *state_;
        // A cell being typed belongs to the list being converted.
        if (QWidget *editor = QApplication::focusWidget();
            editor && editor != st.grid && st.grid->isAncestorOf(editor))
            emit st.grid->itemDelegate()->commitData(editor);
        const tpointsystems systems = st.systems();
        if (!systems.canconvertpoints())
            return;
        // The results are written into the list directly, so the grid is reset afterwards.
        convertpoints(st.list, systems);
        st.model->reload();
    });

    connect(s.open, &QToolButton::clicked, this, [this] {
        tstate &st = *state_;
        const QStringList filters = dialogfilters(pointopenfilter);
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setDirectory(startfolder(st.list.pointfile));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        // Up to this point a cancelled dialog has changed nothing; from here on the path is in the
        // form the engine works with.
        const std::string name =
            enginepath(std::filesystem::path(dialog.selectedFiles().front().toStdString()));
        // Filters are numbered from 1, so the first description gives 1. A description that is not
        // found gives -1 + 1 = 0.
        const int32_t filter = int32_t(filters.indexOf(dialog.selectedNameFilter())) + 1;
        // An exception must not leave a slot called by Qt's event loop, so any failure is reported
        // here. The grid and the file line are refreshed in both cases, because a reader may have
        // filled part of the list before it failed.
        try {
            readpoints(st.list, filter, name);
        } catch (...) {
            reportfileerror(name, std::current_exception());
        }
        st.model->reload();
        st.showfile(*this);
    });

    connect(s.save, &QToolButton::clicked, this, [this] {
        tstate &st = *state_;
        const QStringList filters = dialogfilters(pointsavefilter);
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        // The extension comes from the filter; the question follows on the name it gives.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDirectory(startfolder(st.list.pointfile));
        // The last file's name is proposed without its extension, so that changing the filter does
        // not leave an old extension in the name.
        if (!st.list.pointfile.empty())
            dialog.selectFile(
                QString::fromStdString(nativepath(withoutextension(st.list.pointfile)).filename().string()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        const int32_t filter = int32_t(filters.indexOf(dialog.selectedNameFilter())) + 1;
        // The overwrite question and the writer both use this completed name, not the one chosen
        // in the dialog, which may lack the extension.
        const std::string name = pointsavename(
            enginepath(std::filesystem::path(dialog.selectedFiles().front().toStdString())), filter);
        // If the existence of the file cannot be determined, it counts as absent and writing goes
        // on; a failure is then reported by the handler below.
        std::error_code ec;
        if (std::filesystem::exists(nativepath(name), ec) &&
            showmsgdlg(name + std::string(" вече съществува.\nЖелаете ли да го замените?"_w), mtConfirmation,
                       mbYesNo, 0) != mrYes)
            return;
        try {
            writepoints(st.list, filter, name);
        } catch (...) {
            reportfileerror(name, std::current_exception());
        }
        // The writers name the rows that had no name.
        st.model->reload();
    });

    // Brings the buttons, the reason and the list's copies into line with the starting positions.
    // No hook is set yet, so the dialog hears nothing of this call.
    systemschanged();
}

// Members are destroyed before QWidget deletes the children, so without this step the grid would
// outlive the list it displays. The model is no widget and goes later, but its destruction does
// not read the list.
tprojpage::~tprojpage()
{
    // The grid reads the list to the end: the controls go before the state.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

QComboBox *tprojpage::ComboBox1() const
{
    return state_->combo1;
}

QComboBox *tprojpage::ComboBox2() const
{
    return state_->combo2;
}

int32_t tprojpage::srcindex() const
{
    return state_->combo1->currentIndex() - 1;
}

int32_t tprojpage::dstindex() const
{
    return state_->combo2->currentIndex() - 1;
}

const tcstransform *tprojpage::cstrans() const
{
    return state_->systems().transform();
}

bool tprojpage::canconvertmap() const
{
    return state_->systems().canconvertmap();
}

QString tprojpage::whynot() const
{
    // The words come from the transformation itself when there is one. Otherwise the systems are
    // asked with the geographic tick cleared, so that the answer concerns the two systems and not
    // the check box, which belongs to the points.
    const tpointsystems systems = state_->systems();
    if (systems.canconvertmap())
        return {};
    const tcstransform *entry = systems.transform();
    tpointsystems plain = systems;
    plain.geoticked = false;
    return fromwin(entry ? entry->whynot() : plain.whynot());
}

// System 4 selects position 5. When the position really changes, the list's signal runs the
// handler; when it is the same or out of range, the handler is called by hand, so the dialog's
// hook runs either way.
void tprojpage::enter(int32_t mapsystem)
{
    tstate &s = *state_;
    s.mapsystem = mapsystem;
    if (mapsystem + 1 >= 0 && mapsystem + 1 < s.combo1->count() && s.combo1->currentIndex() != mapsystem + 1)
        s.combo1->setCurrentIndex(mapsystem + 1);
    else
        s.list.systemschanged();
}

// A list position, one more than what dstindex() returns for the same choice.
int32_t tprojpage::lastdstsys() const
{
    return state_->combo2->currentIndex();
}

void tprojpage::setlastdstsys(int32_t position)
{
    // A kept position that the list does not have is ignored and the present target stays. A valid
    // new one runs the change handler through the list's signal.
    if (position >= 0 && position < state_->combo2->count())
        state_->combo2->setCurrentIndex(position);
}
