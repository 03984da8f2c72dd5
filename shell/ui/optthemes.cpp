// The thematic map pages' shared check list, class grid with its typed
// columns and painted cells, boxes and grid menu; the forest thematic layers'
// page over the run's list of layers with its menus and the dialogs they open.
#include "shell/ui/optthemes.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/helpers.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/listhelpers.h"
#include "layers/themelayers.h"
#include "platform/ini/inifile.h"
#include "shell/settings.h"
#include "shell/ui/editmap.h"
#include "shell/ui/newmap.h"
#include "shell/ui/optgeneral.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

namespace
{

QString w(std::string_view text)
{
    return fromwin(text);
}

// The order is the model's column number and the index into headings at once, so a new column goes
// in at the same place in both. columncount stays last, as it gives the size of the table.
enum tcolumn : int {
    colcode,
    colname,
    colkind,
    colcolour,
    colpercent,
    colwidth,
    colstyle,
    colvisible,
    colspacing,
    colslant,
    colshown,
    columncount
};

// setwidths measures these texts, so the spaces around the percent sign also make that column
// wider.
constexpr std::string_view headings[columncount] = {"Код"_w,       "Име"_w,    "тип"_w,          "Цвят"_w,
                                                    "   %   ",     "Деб."_w,   "Стил"_w,         "Видим"_w,
                                                    "Растояние"_w, "Наклон"_w, "Актуален цвят"_w};

// Must name the same columns as typedfield: flags lets these be edited, and createEditor opens an
// editor just where typedfield gives a pointer.
bool typedcolumn(int column)
{
    return column == colwidth || column == colspacing || column == colslant;
}

// Fixed point in the regional decimal separator, as the grid shows numbers.
QString fixed(float value, int decimals)
{
    // fixedchars fills buf and returns the length. Both arguments are ready before the string is
    // built, so it copies finished text and needs no closing zero.
    char buf[fixedcharsmax];
    std::string text(buf, fixedchars(buf, double(value), decimals));
    // With a comma as the regional separator, 2.5 at one decimal becomes "2.5" and is shown as
    // "2,5".
    std::replace(text.begin(), text.end(), '.', formatsettings.decimalseparator);
    return QString::fromLatin1(text.c_str());
}

// The result points at the class's own value, so writing through it changes the class at once.
// Null means that the column is not typed in place.
float *typedfield(const tthemeclassform::tfields &item, int column)
{
    switch (column) {
    case colwidth:
        return item.thickness;
    case colspacing:
        return item.spacing;
    case colslant:
        return item.slant;
    default:
        return nullptr;
    }
}

// The index is a byte stored in a class and may lie past the table; such a value gives an empty
// cell instead of a read beyond the array.
template <size_t N> QString nameof(const std::array<std::string_view, N> &names, uint8_t index)
{
    return index < N ? w(names[index]) : QString();
}

} // namespace

// One row per class of the page's selected map, the headings in the header.
class tthemegridmodel : public QAbstractTableModel
{
  public:
    tthemegridmodel(tthemepage &page, QObject *parent) : QAbstractTableModel(parent), page_(&page) {}

    // The page's group is going: no rows from here on.
    void detach()
    {
        // With page_ null, rowCount gives 0 and item gives nothing, so a grid that outlives the
        // group shows no rows. The change stands between the two reset calls so that the view
        // drops its old rows with it.
        beginResetModel();
        page_ = nullptr;
        endResetModel();
    }

    // The page's map changed.
    void reset()
    {
        // The model holds no rows of its own and reads the page at each call, so telling the view
        // is enough. A reset also makes the view forget its current cell; fillgrid sets it again.
        beginResetModel();
        endResetModel();
    }
    // The one checked way from a row to a class: no page, row -1 of an invalid index, or a row
    // past the last class all give nothing. classfields itself does not check.
    std::optional<tthemeclassform::tfields> item(int row) const
    {
        if (!page_ || row < 0 || row >= page_->classcount())
            return std::nullopt;
        return page_->classfields(row);
    }
    // Redraws the values and keeps the current cell, which reset would lose. With no rows there is
    // no last index to report, hence the test.
    void refresh()
    {
        if (rowCount({}) > 0)
            emit dataChanged(index(0, 0), index(rowCount({}) - 1, columncount - 1));
    }

    int rowCount(const QModelIndex &parent) const override
    {
        // The table is flat, so a valid parent, which is a cell, has no rows beneath it.
        return parent.isValid() || !page_ ? 0 : page_->classcount();
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : columncount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto c = item(index.row());
        if (!c)
            return {};
        if (role == Qt::TextAlignmentRole)
            return int((index.column() == colname ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case colcode:
            // The code shown is the row number counted from zero; it is not read from the class.
            return QString::number(index.row());
        case colname:
            return fromwin(*c->name);
        case colkind:
            return nameof(fillkindnames, *c->fillkind);
        case colpercent:
            // Padded to three places: 5 becomes two spaces and a 5, while 100 fills the width.
            return QString::asprintf("%3d", *c->percent);
        case colwidth:
            return fixed(*c->thickness, 2);
        case colstyle:
            return nameof(brushstylenames, *c->brushstyle);
        case colvisible:
            // Only hidden classes are marked; a visible one leaves the cell blank.
            return *c->visible ? QString() : w("Не"_w);
        case colspacing:
            return fixed(*c->spacing, 1);
        case colslant:
            return fixed(*c->slant, 1);
        // The two colour columns end here without text, as the delegate paints them.
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columncount)
            return {};
        return w(headings[section]);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Keys open an editor in the typed columns alone, which leaves Enter on a colour cell to
        // the page's filter.
        if (typedcolumn(index.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }

  private:
    tthemepage *page_;
};

namespace
{

// The colour cells painted with the class's fill; the typed columns edited
// in place, every change of the text taken at once.
class tthemegriddelegate : public QStyledItemDelegate
{
  public:
    explicit tthemegriddelegate(tthemegridmodel &model, QObject *parent)
        : QStyledItemDelegate(parent), model_(model)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto c = model_.item(index.row());
        if (!c || (index.column() != colcolour && index.column() != colshown))
            return QStyledItemDelegate::paint(painter, option, index);
        // One column shows the class's colour as stored, the other the same colour tinted by its
        // percent. Both use the class's brush style.
        const tcolor colour = index.column() == colcolour ? *c->colour : tintcolor(*c->colour, *c->percent);
        // The view paints its cells with one painter, so the pen and brush set for this fill must
        // not reach the next cell.
        painter->save();
        paintclassfill(*painter, option.rect.adjusted(1, 1, -1, -1), colour, *c->brushstyle,
                       option.palette.color(QPalette::Base), false);
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        const auto c = model_.item(index.row());
        float *value = c ? typedfield(*c, index.column()) : nullptr;
        // A null editor tells the view not to start editing, which covers both a missing class and
        // a column that is not typed.
        if (!value)
            return nullptr;
        auto *editor = new QLineEdit(parent);
        editor->setObjectName("gridedit");
        editor->setAlignment(Qt::AlignRight);
        // textEdited comes from the user's typing and not from setText, so opening an editor
        // changes nothing: 0.123 is offered as "0.12" and stays 0.123 until a key alters the text.
        // The lambda keeps the pointer to the class's field, not c, which ends with this call.
        QObject::connect(editor, &QLineEdit::textEdited, editor,
                         [value](const QString &text) { *value = valsingle(towin(text)); });
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const auto c = model_.item(index.row());
        float *value = c ? typedfield(*c, index.column()) : nullptr;
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!value || !line)
            return;
        // In the point valsingle reads.
        char buf[fixedcharsmax];
        // Two decimals in every typed column, so a spacing that the grid shows with one decimal
        // can be seen and typed more finely here.
        line->setText(QString::fromLatin1(std::string(buf, fixedchars(buf, double(*value), 2)).c_str()));
    }

    // Every change of the text is taken as it is typed.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

  private:
    tthemegridmodel &model_;
};

QComboBox *box(QWidget *parent, const std::string &name)
{
    // The items are added after box returns, so the drop-down is fitted each time it opens and not
    // when the box is made.
    class tfitcombo : public QComboBox
    {
      public:
        using QComboBox::QComboBox;
        void showPopup() override
        {
            fitcombodropdown(*this);
            QComboBox::showPopup();
        }
    };
    auto *b = new tfitcombo(parent);
    b->setObjectName(QString::fromStdString(name));
    return b;
}

QAction *action(QMenu *menu, const std::string &name, std::string_view caption, std::function<void()> run)
{
    QAction *a = menu->addAction(w(caption));
    a->setObjectName(QString::fromStdString(name));
    // The menu is the connection's context, so the callback is dropped together with the menu.
    QObject::connect(a, &QAction::triggered, menu, [run = std::move(run)] { run(); });
    return a;
}

// The menu pops up where the owner is clicked, at the origin's coordinates.
void popupon(QWidget *owner, QWidget *origin, QMenu *menu)
{
    // Without this policy the widget would not emit the signal connected below.
    owner->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(owner, &QWidget::customContextMenuRequested, menu,
                     [origin, menu](const QPoint &at) { menu->popup(origin->mapToGlobal(at)); });
}

} // namespace

// Turns events of the page, the grid and the grid's viewport into calls on the group: showing the
// page loads the maps and hiding it lets them go, Enter on a colour cell asks for a colour, a
// double click opens the class editor.
class tthemepage::tfilter : public QObject
{
  public:
    explicit tfilter(tthemepage &owner) : owner_(owner) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == owner_.page_.data()) {
            if (event->type() == QEvent::Show)
                owner_.TabSheet6Show();
            else if (event->type() == QEvent::Hide)
                owner_.TabSheet6Exit();
            // The page still gets its own show and hide events; they are only listened to here.
            return false;
        }
        // While the grid is being freed its events still come, and it is a
        // grid no longer.
        auto *grid = qobject_cast<QTableView *>(watched);
        if (grid && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // While a cell is edited its keys go to the editor.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                grid->currentIndex().column() == colcolour) {
                owner_.editclasscolour();
                // Taken, so the grid does not act on the same key. Enter in another column goes on
                // to the grid.
                return true;
            }
        }
        // Mouse events arrive at the viewport and not at the grid, so the grid is reached through
        // the parent.
        grid = watched->parent() ? qobject_cast<QTableView *>(watched->parent()) : nullptr;
        if (grid && watched == grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex at = grid->indexAt(mouse->position().toPoint());
            // The clicked cell becomes current first, because editclass works on the current row.
            // A double click below the last row leaves the current cell as it was and edits that
            // class.
            if (at.isValid())
                grid->setCurrentIndex(at);
            owner_.editclass();
            return true;
        }
        return false;
    }

  private:
    tthemepage &owner_;
};

tthemepage::tthemepage(toptionscontext &context) : context_(context) {}

tthemepage::~tthemepage()
{
    // A page that outlives the group no longer reaches it.
    if (page_) {
        // The connections made in makepage and pages hold this group in their lambdas.
        // findChildren goes through all levels, so menus, their actions and the viewport are cut
        // off too.
        for (QObject *child : page_->findChildren<QObject *>()) {
            child->removeEventFilter(filter_);
            QObject::disconnect(child, nullptr, nullptr, nullptr);
        }
        page_->removeEventFilter(filter_);
        QObject::disconnect(page_, nullptr, nullptr, nullptr);
    }
    // The model belongs to the grid and may live on with it, so it must let go of this group.
    if (model_)
        model_->detach();
    // The filter has no parent and is freed by hand, after the watched widgets have let go of it.
    delete filter_;
}

// Builds the widgets, menu and connections that the map pages share; the caller gives the object
// names. One call per group, since filter_ and the widget pointers hold a single page.
QWidget *tthemepage::makepage(QWidget *parent, const tnames &names)
{
    const std::string prefix = names.prefix;
    filter_ = new tfilter(*this);
    auto *page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(names.page));
    page_ = page;

    list_ = new QListWidget(page);
    list_->setObjectName(QString::fromLatin1(names.list));
    grid_ = new QTableView(page);
    grid_->setObjectName(QString::fromLatin1(names.grid));
    model_ = new tthemegridmodel(*this, grid_);
    grid_->setModel(model_);
    grid_->setItemDelegate(new tthemegriddelegate(*model_, grid_));
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing or the edit key starts an editor. Double click is left out because the filter uses it
    // for the class editor.
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setSectionsClickable(false);

    // In all three boxes the position in the list is the value stored in the class, so the order
    // of the name tables must not change.
    penmode_ = box(page, prefix + "penmode");
    for (std::string_view name : penmodenames)
        penmode_->addItem(w(name));
    fillkind_ = box(page, prefix + "fillkind");
    for (std::string_view name : fillkindnames)
        fillkind_->addItem(w(name));
    brushstyle_ = box(page, prefix + "brushstyle");
    for (std::string_view name : brushstylenames)
        brushstyle_->addItem(w(name));

    gridmenu_ = new QMenu(page);
    gridmenu_->setObjectName(QString::fromStdString(prefix + "themegridmenu"));
    QAction *editclassaction = action(gridmenu_, prefix + "editclass", "Редакция"_w, [this] { editclass(); });
    QAction *newclassaction = action(gridmenu_, prefix + "newclass", "Нова"_w, [this] { newclass(); });
    QAction *deleteclassaction =
        action(gridmenu_, prefix + "deletelastclass", "Изтриване последна"_w, [this] { deletelastclass(); });
    QAction *loadaction =
        action(gridmenu_, prefix + "loadnames", "Зареждане от номенклатура"_w, [this] { loadnames(); });
    // The items are enabled at each opening, as the map and the current row change in between.
    // Editing needs just a current class; adding, deleting and loading need a map whose classes
    // the page owns.
    QObject::connect(gridmenu_, &QMenu::aboutToShow, gridmenu_,
                     [this, editclassaction, newclassaction, deleteclassaction, loadaction] {
                         const bool owns = ownsclasses() && hasmap();
                         editclassaction->setEnabled(currentclass() >= 0);
                         newclassaction->setEnabled(owns);
                         deleteclassaction->setEnabled(owns && classcount() > 0);
                         loadaction->setEnabled(owns);
                     });
    // The grid reports the click relative to its viewport, so the viewport is the origin; taking
    // the grid itself would put the menu off by the height of the header.
    popupon(grid_, grid_->viewport(), gridmenu_);

    auto *boxes = new QFormLayout;
    boxes->addRow(w("Режим на писеца"_w), penmode_);
    boxes->addRow(w("Тип на щриховката"_w), fillkind_);
    boxes->addRow(w("Стил на запълването"_w), brushstyle_);
    auto *right = new QVBoxLayout;
    right->addWidget(grid_, 1);
    right->addLayout(boxes);
    auto *layout = new QHBoxLayout(page);
    list_->setMaximumWidth(list_->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 18);
    layout->addWidget(list_);
    layout->addLayout(right, 1);

    // The signal also comes when TabSheet6Show sets the check marks, so without filling_ the list
    // would write back what it is being filled from.
    QObject::connect(list_, &QListWidget::itemChanged, page, [this](QListWidgetItem *item) {
        if (!filling_)
            CheckListBox1ClickCheck(list_->row(item));
    });
    QObject::connect(list_, &QListWidget::currentRowChanged, page, [this](int row) {
        if (!filling_)
            CheckListBox1Click(row);
    });
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one. An invalid current cell is passed on as -1 and empties
    // the boxes.
    QObject::connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, page,
                     [this](const QModelIndex &current) {
                         if (!filling_)
                             DrawGrid5SelectCell(current.isValid() ? current.row() : -1);
                     });
    // DrawGrid5SelectCell sets the three boxes too. filling_ tells that from the user's choice, so
    // moving to another row writes nothing to the class.
    QObject::connect(penmode_, &QComboBox::currentIndexChanged, page, [this](int index) {
        if (!filling_)
            penmodechange(index);
    });
    QObject::connect(fillkind_, &QComboBox::currentIndexChanged, page, [this](int index) {
        if (!filling_)
            fillkindchange(index);
    });
    QObject::connect(brushstyle_, &QComboBox::currentIndexChanged, page, [this](int index) {
        if (!filling_)
            brushstylechange(index);
    });
    page->installEventFilter(filter_);
    grid_->installEventFilter(filter_);
    grid_->viewport()->installEventFilter(filter_);
    return page;
}

toptionthemepages::toptionthemepages(toptionscontext &context) : tthemepage(context) {}

std::vector<std::pair<QString, QWidget *>> toptionthemepages::pages(QWidget *parent)
{
    QWidget *page = makepage(parent, {"TabSheet6", "CheckListBox1", "DrawGrid5", ""});
    listmenu_ = new QMenu(page);
    listmenu_->setObjectName("themelistmenu");
    action(listmenu_, "newlayer", "Нова"_w, [this] { newlayer(); });
    QAction *editlayeraction = action(listmenu_, "editlayer", "Редакция"_w, [this] { editlayer(); });
    QAction *deletelayeraction = action(listmenu_, "deletelayer", "Изтриване"_w, [this] { deletelayer(); });
    // Built-in layers are neither changed nor deleted.
    QObject::connect(listmenu_, &QMenu::aboutToShow, listmenu_, [this, editlayeraction, deletelayeraction] {
        // The cast is null for a built-in layer and also when no map is selected, so both items
        // are then disabled while a new layer can still be made.
        const bool user = dynamic_cast<tthemeuserlayer *>(layer_) != nullptr;
        editlayeraction->setEnabled(user);
        deletelayeraction->setEnabled(user);
    });
    popupon(list_, list_, listmenu_);
    return {{w("Тем.карти лесо"_w), page}};
}

void tthemepage::fill()
{
    // "Load Ini" may have read other maps.
    if (page_ && page_->isVisible())
        TabSheet6Show();
}

QString tthemepage::validate(QWidget *&field)
{
    // There is nothing to refuse here, so no field is named and the message is empty.
    field = nullptr;
    return {};
}

// Nothing is left to take over on OK: the check list, the boxes and the grid's editors write
// straight into the maps and classes.
void tthemepage::apply() {}

// Gives the row that the editing methods work on, or -1 without a grid, a map or a current cell,
// or when the current row lies past the last class. Callers test for a negative result before they
// call classfields.
int32_t tthemepage::currentclass() const
{
    if (!grid_ || !hasmap())
        return -1;
    const QModelIndex current = grid_->currentIndex();
    return current.isValid() && current.row() < classcount() ? current.row() : -1;
}

// Rebuilds the check list and selects the first map that is shown, or the first one if none is:
// with marks off, on, on it selects row 1. An empty list gives -1, which means no map.
void tthemepage::TabSheet6Show()
{
    filling_ = true;
    list_->clear();
    int selected = -1;
    for (int32_t i = 0; i < mapcount(); ++i) {
        // Giving the list as parent appends the item, so row i is map i; the click handlers rely
        // on that.
        auto *item = new QListWidgetItem(fromwin(mapname(i)), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(mapshown(i) ? Qt::Checked : Qt::Unchecked);
        if (selected < 0 && mapshown(i))
            selected = i;
    }
    if (selected < 0 && list_->count() > 0)
        selected = 0;
    list_->setCurrentRow(selected);
    // The row was set silently, so the map is selected by the direct call below, once, whether or
    // not the row changed.
    filling_ = false;
    list_->scrollToTop();
    CheckListBox1Click(selected);
}

void tthemepage::TabSheet6Exit()
{
    // The map is let go before the model is reset, so that the reset view finds no classes to
    // read.
    selectmap(-1);
    if (!list_ || !model_)
        return;
    filling_ = true;
    list_->clear();
    filling_ = false;
    model_->reset();
}

void tthemepage::CheckListBox1ClickCheck(int row)
{
    QListWidgetItem *item = list_->item(row);
    // The row is checked against the maps as well, since setmapshown uses it as an index
    // unchecked.
    if (!item || row >= mapcount())
        return;
    setmapshown(row, item->checkState() == Qt::Checked);
}

void tthemepage::CheckListBox1Click(int row)
{
    // A row outside the maps becomes -1, which selectmap takes as none; the grid is then filled
    // empty.
    selectmap(row >= 0 && row < mapcount() ? row : -1);
    fillgrid(0);
}

// Shows the classes of the selected map anew and makes a row current, brought into range: with 5
// classes a request for 9 gives row 4. With no classes the current cell is cleared, so callers may
// pass -1.
void tthemepage::fillgrid(int32_t current)
{
    filling_ = true;
    // Comes before the current cell is set, because the view must first learn the new number of
    // rows.
    model_->reset();
    const int32_t count = classcount();
    if (count > 0)
        grid_->setCurrentIndex(model_->index(std::clamp(current, 0, count - 1), colcode));
    else
        grid_->setCurrentIndex({});
    filling_ = false;
    setwidths();
    // The change of the current cell was silenced by filling_, so the boxes are brought up to date
    // here.
    showboxes();
}

void tthemepage::setwidths()
{
    const QFontMetrics metrics = grid_->fontMetrics();
    const int margin = 12;
    // Every column first gets the width of its heading; some are then set again from what they
    // hold.
    for (int column = 0; column < columncount; ++column)
        grid_->setColumnWidth(column, metrics.horizontalAdvance(w(headings[column]) + ' ') + margin);
    grid_->setColumnWidth(colwidth, metrics.horizontalAdvance(w(brushstylenames[0])) + margin);
    grid_->setColumnWidth(colkind, metrics.horizontalAdvance(w(fillkindnames[0])) + margin);
    // The style names are read whole.
    int styles = grid_->columnWidth(colstyle);
    for (std::string_view name : brushstylenames)
        styles = std::max(styles, metrics.horizontalAdvance(w(name)) + margin);
    grid_->setColumnWidth(colstyle, styles);
    int widest = 0;
    // The name column follows the longest class name alone, so its heading may be cut short when
    // the names are short.
    for (int32_t i = 0; i < classcount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(fromwin(*classfields(i).name)));
    grid_->setColumnWidth(colname, widest + margin);
}

void tthemepage::showboxes()
{
    DrawGrid5SelectCell(currentclass());
}

void tthemepage::DrawGrid5SelectCell(int32_t item)
{
    const auto c = model_->item(hasmap() ? item : -1);
    // The old value is put back at the end instead of false, so a call from within a longer fill
    // does not end that fill's silence.
    const bool was = filling_;
    filling_ = true;
    // A stored value past the end of the list leaves the box blank, as does a missing class.
    brushstyle_->setCurrentIndex(c && *c->brushstyle < brushstyle_->count() ? *c->brushstyle : -1);
    fillkind_->setCurrentIndex(c && *c->fillkind < fillkind_->count() ? *c->fillkind : -1);
    const uint8_t mode = c ? shownpenmode(item) : 0;
    penmode_->setCurrentIndex(c && mode < penmode_->count() ? mode : -1);
    filling_ = was;
}

void tthemepage::penmodechange(int index)
{
    // Only a map is needed and no current row, because the pen mode is set for the whole map.
    // Index -1 is a box without a choice and changes nothing.
    if (!hasmap() || index < 0)
        return;
    setpenmode(uint8_t(index));
}

void tthemepage::fillkindchange(int index)
{
    const int32_t current = currentclass();
    if (current < 0 || index < 0)
        return;
    *classfields(current).fillkind = uint8_t(index);
    model_->refresh();
}

void tthemepage::brushstylechange(int index)
{
    const int32_t current = currentclass();
    if (current < 0 || index < 0)
        return;
    *classfields(current).brushstyle = uint8_t(index);
    // The colour cells are painted with this style, so they change together with its name.
    model_->refresh();
}

void tthemepage::editclass()
{
    const int32_t current = currentclass();
    if (current < 0)
        return;
    // The page's window owns the dialog, or nothing does once the page is gone.
    if (editclassdialog(page_ ? page_->window() : nullptr, current))
        grid_->viewport()->update();
    // What the editor takes at once shows either way.
    model_->refresh();
    showboxes();
}

void tthemepage::editclasscolour()
{
    const int32_t current = currentclass();
    if (current < 0 || !page_)
        return;
    tcolor *colour = classfields(current).colour;
    // The dialog works on a copy, so cancelling leaves the class's colour as it was.
    tcolor chosen = *colour;
    if (!optionscolour(*page_, chosen))
        return;
    *colour = chosen;
    model_->refresh();
}

int32_t toptionthemepages::mapcount() const
{
    tthemelist *list = themelist();
    // Without a list there are no maps, and so no valid index for the methods below, which use the
    // list without testing it.
    return list ? list->count() : 0;
}

std::string toptionthemepages::mapname(int32_t map) const
{
    return themelist()->at(map)->name;
}

bool toptionthemepages::mapshown(int32_t map) const
{
    return themelist()->at(map)->active;
}

void toptionthemepages::setmapshown(int32_t map, bool shown)
{
    themelist()->at(map)->active = shown;
}

void toptionthemepages::selectmap(int32_t map)
{
    tthemelayer *layer = map >= 0 ? themelist()->at(map) : nullptr;
    if (layer && context_.map) {
        // A layer that cannot be prepared is reported and still selected, so the page stays usable
        // with the classes it has.
        try {
            layer->prepare(context_.map);
        } catch (const std::exception &e) {
            showmsg(e.what());
        }
    }
    // Only ordinal maps have classes to show here. Another kind of layer, or none, leaves layer_
    // null, and classcount then gives 0.
    layer_ = dynamic_cast<tordinalmap *>(layer);
}

int32_t toptionthemepages::classcount() const
{
    return layer_ ? layer_->classcount() : 0;
}

tthemeclassform::tfields toptionthemepages::classfields(int32_t item)
{
    // Needs a selected layer and a row below classcount; the callers check both through item,
    // currentclass or the count.
    return fieldsof(*layer_->item(item));
}

uint8_t toptionthemepages::shownpenmode(int32_t item)
{
    return layer_->item(item)->penmode;
}

void toptionthemepages::setpenmode(uint8_t mode)
{
    // The layer's mode, and every class's, so that the box shows the same on
    // every row.
    layer_->mode = mode;
    for (int32_t i = 0; i < layer_->classcount(); ++i)
        layer_->item(i)->penmode = mode;
}

bool toptionthemepages::editclassdialog(QWidget *owner, int32_t item)
{
    // The dialog is given numbers from one, so row 0 is passed as 1, and it gets the layer's item
    // itself, not a copy made here.
    Tfeditmap dialog(owner, item + 1, *layer_->item(item));
    return dialog.exec() == QDialog::Accepted;
}

void toptionthemepages::newlayer()
{
    tthemelist *list = themelist();
    std::string field, name;
    // The list is tested first, so without one the user is not asked for anything.
    if (!list || !asknewmap(field, name, false))
        return;
    auto *layer = new tthemeuserlayer(name, field);
    // The layer joins the list before its names are loaded, so a failed load gives a message and a
    // layer that can still be edited or deleted.
    list->insert(layer);
    try {
        layer->loadnames();
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    TabSheet6Show();
}

void toptionthemepages::editlayer()
{
    auto *layer = dynamic_cast<tthemeuserlayer *>(layer_);
    if (!layer)
        return;
    // The dialog fills these copies, so the layer keeps its field and name when the user cancels.
    std::string field = layer->field, name = layer->name;
    if (!asknewmap(field, name, true))
        return;
    layer->field = field;
    layer->name = name;
    TabSheet6Show();
}

void toptionthemepages::deletelayer()
{
    tthemelist *list = themelist();
    auto *layer = dynamic_cast<tthemeuserlayer *>(layer_);
    if (!list || !layer)
        return;
    if (showmsgdlg(std::string("Сигурни ли сте, че желаете да изтриете тематичната карта "_w) + layer->name +
                       "?",
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    // The page lets go of the layer and empties the grid before the layer is freed; otherwise the
    // next repaint would read freed classes. The local pointer keeps the layer for the search
    // below.
    selectmap(-1);
    model_->reset();
    // By identity: user layers share their kind number.
    for (int32_t i = 0; i < list->count(); ++i)
        if (list->at(i) == layer) {
            list->removeat(i);
            // One entry was the layer, and the positions after it have changed, so the search
            // stops here.
            break;
        }
    delete layer;
    TabSheet6Show();
}

void toptionthemepages::newclass()
{
    if (!layer_)
        return;
    auto *item = new tthemeitem("нов"_w, 0x00800080, 0x00800080, 2, 2.0f, 0, 100);
    item->thickness = 0.1f;
    item->brushstyle = bsSolid;
    item->penmode = pmCopy;
    item->visible = 1;
    layer_->classes.insert(item);
    // Makes the last row current, so the user can go on to edit it.
    fillgrid(layer_->classcount() - 1);
}

void toptionthemepages::deletelastclass()
{
    if (!layer_ || layer_->classcount() == 0)
        return;
    tthemeitem *last = layer_->item(layer_->classcount() - 1);
    if (showmsgdlg(std::string("Сигурни ли сте, че желаете да изтриете реда "_w) + last->name + "?",
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    layer_->classes.disposeat(layer_->classcount() - 1);
    // The count is already one less here: of 3 classes index 2 is removed and row 1 becomes
    // current. After the last remaining class this passes -1, and the grid is left empty.
    fillgrid(layer_->classcount() - 1);
}

void toptionthemepages::loadnames()
{
    if (!layer_)
        return;
    try {
        layer_->loadnames();
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    // Filled after a failure as well, so the grid shows the classes as the load left them.
    fillgrid(0);
}

// Writes the list of layers to the user's settings file; without a list it does nothing. Errors
// are shown to the user and not returned to the caller.
void savethemelayers()
{
    tthemelist *list = themelist();
    if (!list)
        return;
    const std::filesystem::path file = settingspath();
    std::string error;
    // A user who has no settings file yet reads the program folder's: the
    // layers go into a copy of it, so that the other settings stay its own.
    if (const std::filesystem::path base = settingsreadpath(); base != file) {
        // Opened under the user's path and given the text of the file that was read, so saving
        // creates the user's copy and leaves the program folder's file unchanged.
        ini::IniFile copy(file);
        copy.settext(ini::IniFile(base).text());
        if (!copy.save(error)) {
            showmsg(error);
            // Stops before the layers are written, so that no settings file arises with the layers
            // alone.
            return;
        }
    }
    if (!list->saveini(file, error))
        showmsg(error);
}
