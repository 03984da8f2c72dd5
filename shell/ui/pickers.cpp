/*
 * Keeps one number per kind of map element in a program-wide record and makes the number field,
 * the type list and, for signs, the big grid show that number. A choice in one of these widgets
 * ends in a setter that checks the range, writes the record and then updates the other widgets.
 * The setters change widgets in ways that do not fire the user-choice signals, so no update loops
 * back. Sign names are filled when the sign window is shown at a new map scale, and clicks in the
 * big grid do nothing before that. Choices that concern the map or the file lists are passed on to
 * the toolbar host.
 */
#include "shell/ui/pickers.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/listsel.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/listhelpers.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "shell/ui/toolbars.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

// The record is a local static, made on the first call, and callers get a reference to that one
// object, so a write through it is seen by the whole program.
tedittypes &edittypes()
{
    static tedittypes types;
    return types;
}

// drob leaves the switch by break and takes the return after it, so the function has a return on
// its last line whatever value comes in.
std::string_view boundsmessage(tpickerkind kind)
{
    switch (kind) {
    case tpickerkind::sign:
        return "Моля въведете по-малка стойност за тип условен знак."_w;
    case tpickerkind::text:
        return "Моля въведете по-малка стойност за тип текст."_w;
    case tpickerkind::line:
        return "Моля въведете по-малка стойност за тип линия."_w;
    case tpickerkind::drob:
        break;
    }
    return "Моля въведете по-малка стойност за тип нд дроб."_w;
}

int maxtype(tpickerkind kind)
{
    switch (kind) {
    case tpickerkind::sign:
        return signtypecount - 1;
    case tpickerkind::text:
        return texttypecount - 1;
    case tpickerkind::line:
        return linetypecount - 1;
    case tpickerkind::drob:
        break;
    }
    return drobtypecount - 1;
}

namespace
{
// Returns a reference so that settypeof can assign through it. It does no range check: callers
// check before writing, and fillnames clamps what it reads.
int &currenttype(tpickerkind kind)
{
    tedittypes &t = edittypes();
    switch (kind) {
    case tpickerkind::sign:
        return t.signtype;
    case tpickerkind::text:
        return t.texttype;
    case tpickerkind::line:
        return t.linetype;
    case tpickerkind::drob:
        break;
    }
    return t.drobtype;
}

// The number indexes the type table unchecked, so it must lie in 0..maxtype(kind). The hover
// callback tests the range before it calls here.
QString typename_(tpickerkind kind, int number)
{
    switch (kind) {
    case tpickerkind::sign:
        return fromwin(signtypes()[size_t(number)].name);
    case tpickerkind::text:
        return fromwin(texttypes()[size_t(number)].name);
    case tpickerkind::line:
        return fromwin(linetypes()[size_t(number)].name);
    case tpickerkind::drob:
        break;
    }
    return fromwin(drobtypes()[size_t(number)].name);
}

// Pads with spaces on the left: 7 becomes "  7", or " 7" for drob. numberentered trims the text
// before it reads the number back.
QString numbertext(tpickerkind kind, int number)
{
    return QString::asprintf(kind == tpickerkind::drob ? "%2d" : "%3d", number);
}

// A type list that widens its drop-down to its widest item and tells when it is down.
class tpickercombo : public townerdrawcombo
{
  public:
    // visiblelines 0 leaves Qt's own limit on the visible items in place.
    tpickercombo(int visiblelines, QWidget *parent) : townerdrawcombo(parent), lines_(visiblelines) {}
    void showPopup() override
    {
        fitcombodropdown(*this);
        if (lines_ > 0)
            setMaxVisibleItems(lines_);
        // The flag is set before the base class opens the list, so droppeddown already answers
        // true while the popup is being shown.
        down_ = true;
        townerdrawcombo::showPopup();
    }
    void hidePopup() override
    {
        down_ = false;
        townerdrawcombo::hidePopup();
    }
    bool down() const { return down_; }

  private:
    int lines_;
    bool down_ = false;
};

// The background is painted first, so a cell whose sign cannot be made, is out of range or has
// empty bounds stays a plain black or white square.
void drawcell(QPainter &painter, const QRect &cell, int sign, bool current, float zoom)
{
    painter.fillRect(cell, current ? Qt::black : Qt::white);
    tsamplemaker *maker = samplemaker();
    if (!maker || sign < 0 || sign >= signtypecount)
        return;
    const std::unique_ptr<tgobject> object = maker->newsign(uint16_t(sign));
    if (!object || object->bounds.isempty())
        return;
    painter.save();
    {
        // QRect::right() is the last pixel inside, hence the + 1: a cell starting at 24 and 24
        // wide has right() 47, and the device rectangle runs to 48. The inner block ends the
        // canvases' life before painter.restore() puts the painter's state back.
        tqpaintcanvas device(&painter);
        trealcanvas world(&device, tdevicerect{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1},
                          object->bounds);
        world.zoom(zoom);
        const bool &abort = maker->paintabort();
        if (current)
            object->DrawColour(abort, world, 0xFFFFFF);
        else
            object->Draw(abort, world);
        device.flush();
    }
    painter.restore();
}
} // namespace

// tsigngrid

tsigngrid::tsigngrid(std::vector<int> signs, int fixedcolumns, float zoom, QWidget *parent)
    : QWidget(parent), signs_(std::move(signs)), fixedcolumns_(fixedcolumns), zoom_(zoom)
{
    // Without mouse tracking Qt sends move events only while a button is held, and the hover
    // tooltips would not follow the mouse. recompute comes after it because it needs the sign list
    // and fixed column count set above.
    setMouseTracking(true);
    recompute();
}

int tsigngrid::columns() const
{
    return columns_;
}

// Both formulas round up so that a partly filled last row counts: 25 cells in 10 columns give 24 /
// 10 + 1 = 3 rows, and 8 cells in 8 fixed columns give 15 / 8 = 1.
int tsigngrid::rows() const
{
    return fixedcolumns_ > 0 ? (cellcount() + columns_ - 1) / columns_ : (cellcount() - 1) / columns_ + 1;
}

// Moves the highlight only; it does not call clicked, so SetUzType can use it without starting
// another choice. A cell out of range leaves the old highlight.
void tsigngrid::setcurrentcell(int cell)
{
    if (cell < 0 || cell >= cellcount() || cell == current_)
        return;
    current_ = cell;
    update();
}

int tsigngrid::cellat(const QPoint &point) const
{
    // Negative points are refused first because integer division rounds towards zero: x = -5 would
    // otherwise give column 0.
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int column = point.x() / cellsize;
    // A point right of the last column would otherwise count as a cell of the next row. With 10
    // columns, the point (50, 30) is column 2 of row 1, cell 12.
    if (column >= columns_)
        return -1;
    const int cell = point.y() / cellsize * columns_ + column;
    return cell < cellcount() ? cell : -1;
}

int tsigngrid::cellsign(int cell) const
{
    return cell >= 0 && cell < cellcount() ? signs_[size_t(cell)] : -1;
}

// A free grid sets 20 pixels of its width aside before counting columns: 300 wide gives 280 / 24 =
// 11. It then asks only for a minimum height, leaving the width to the scroll area around it. A
// grid with fixed columns sets its whole size instead, 192 by 24 for 8 cells in 8 columns.
void tsigngrid::recompute()
{
    columns_ = fixedcolumns_ > 0 ? fixedcolumns_ : std::max(1, (width() - 20) / cellsize);
    const int height = rows() * cellsize;
    if (fixedcolumns_ > 0)
        setFixedSize(columns_ * cellsize, height);
    else
        setMinimumHeight(height);
    update();
}

void tsigngrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    for (int cell = 0; cell < cellcount(); ++cell) {
        const QRect box(cell % columns_ * cellsize, cell / columns_ * cellsize, cellsize, cellsize);
        // Drawing a cell makes a sign object, so cells outside the visible part are skipped; with
        // the full sign list most of the grid is usually scrolled away.
        if (!box.intersects(visibleRegion().boundingRect()))
            continue;
        drawcell(painter, box, signs_[size_t(cell)], cell == current_, zoom_);
    }
}

// Reports the click and leaves current_ alone; the owner's callback decides whether the highlight
// moves. The callback may be empty, as it is after ~tpickers.
void tsigngrid::mousePressEvent(QMouseEvent *event)
{
    const int cell = cellat(event->position().toPoint());
    if (event->button() == Qt::LeftButton && cell >= 0 && clicked)
        clicked(cell);
}

// hovered_ remembers the last cell reported, so the callback runs once per change of cell and not
// on every mouse move. Moving off the cells reports -1.
void tsigngrid::mouseMoveEvent(QMouseEvent *event)
{
    const int cell = cellat(event->position().toPoint());
    if (cell == hovered_)
        return;
    hovered_ = cell;
    if (hovered)
        hovered(cell);
}

void tsigngrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // From 44 pixels of width up, a resize that keeps the column count is skipped, among them a
    // change of height alone such as recompute's own minimum height may cause.
    if (fixedcolumns_ == 0 && (width() - 20) / cellsize != columns_)
        recompute();
}

// tpickers

class tpickers::tlists
{
  public:
    std::array<QPointer<QLineEdit>, 4> fields;
    std::array<QPointer<tpickercombo>, 4> lists;
    QPointer<QWidget> signcontents;
    QPointer<QToolBar> signbar;
    QPointer<QScrollArea> gridarea;
    QPointer<tsigngrid> grid;
    QPointer<QAction> gridbutton, signtypebutton;
    QPointer<tsigngrid> autogrid;
    QPointer<tpickercombo> mapfiles, cadfiles;
    QPointer<QListWidget> districts;

    // Depends on the order of tpickerkind, sign 0 to drob 3; a new kind needs both arrays above
    // made longer.
    static size_t at(tpickerkind kind) { return size_t(kind); }
};

// Makes the widgets without a parent; the bar or window that takes one in becomes its owner, and
// the destructor deletes those that never found one. wiresignals comes last because it connects
// the widgets made here.
tpickers::tpickers(ttoolbarhost &host) : host_(host), lists_(std::make_unique<tlists>())
{
    tlists &l = *lists_;
    for (tpickerkind kind : {tpickerkind::sign, tpickerkind::text, tpickerkind::line, tpickerkind::drob}) {
        auto *field = new QLineEdit;
        // Signs go up to 1510: four digits.
        field->setMaxLength(kind == tpickerkind::sign ? 4 : 3);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        addkeyfilter(field, kfDigit);
        field->installEventFilter(this);
        l.fields[tlists::at(kind)] = field;
        auto *list = new tpickercombo(kind == tpickerkind::sign ? 15 : 0, nullptr);
        list->setMinimumContentsLength(24);
        l.lists[tlists::at(kind)] = list;
    }
    tpickercombo *signs = l.lists[tlists::at(tpickerkind::sign)];
    signs->setitemdrawer(
        [signs](QPainter &canvas, int index, const QRect &rect, townerdrawstate state) {
            drawsignitem(canvas, *signs, index, rect, state, 0, 0xFFFFFF);
        },
        24);
    tpickercombo *lines = l.lists[tlists::at(tpickerkind::line)];
    lines->setitemdrawer([lines](QPainter &canvas, int index, const QRect &rect, townerdrawstate state) {
        drawlinetypeitem(canvas, *lines, index, rect, state, 0, 0xFFFFFF);
    });

    l.signcontents = new QWidget;
    auto *layout = new QVBoxLayout(l.signcontents);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    l.signbar = new QToolBar(QStringLiteral("Условен знак"));
    l.signbar->setObjectName(QStringLiteral("TBSign"));
    l.signbar->addWidget(l.fields[tlists::at(tpickerkind::sign)]);
    l.signbar->addWidget(signs);
    layout->addWidget(l.signbar);
    // Cell i holds sign i. signgridclick and SetUzType pass cell and sign numbers on as the same
    // thing, so this order must stay.
    std::vector<int> all(signtypecount);
    for (int i = 0; i < signtypecount; ++i)
        all[size_t(i)] = i;
    l.gridarea = new QScrollArea;
    l.gridarea->setWidgetResizable(true);
    l.gridarea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l.grid = new tsigngrid(std::move(all), 0, 1.1f, nullptr);
    l.gridarea->setWidget(l.grid);
    l.grid->installEventFilter(this);
    // The viewport is watched as well as the grid, so that the wheel is also caught over the part
    // of the area the grid does not cover.
    l.gridarea->viewport()->installEventFilter(this);
    layout->addWidget(l.gridarea, 1);

    // Cell i shows entry i of autosigntable, and autosignclick looks the command up by the same
    // index. With as many columns as cells, the grid is a single row.
    std::vector<int> autos;
    for (int i = 0; i < autosigncells; ++i)
        autos.push_back(autosigntable[size_t(i)].sign);
    l.autogrid = new tsigngrid(std::move(autos), autosigncells, 1.5f, nullptr);
    l.autogrid->installEventFilter(this);

    l.mapfiles = new tpickercombo(10, nullptr);
    l.mapfiles->setMinimumContentsLength(20);
    l.cadfiles = new tpickercombo(10, nullptr);
    l.cadfiles->setMinimumContentsLength(20);
    l.districts = new QListWidget;
    wiresignals();
}

// The grids may outlive this object inside a bar, and their callbacks hold this, so the callbacks
// are cleared first. Connections made with this as context are dropped by QObject itself.
tpickers::~tpickers()
{
    tlists &l = *lists_;
    for (tsigngrid *grid : {l.grid.data(), l.autogrid.data()})
        if (grid) {
            grid->clicked = nullptr;
            grid->hovered = nullptr;
        }
    // Widgets that never went into a bar are still ours.
    std::vector<QWidget *> loose;
    // loose holds raw pointers, so the order matters: the sign field and list sit inside
    // signcontents and must be tested for a parent while they still exist, before signcontents is
    // deleted with its children.
    for (auto &f : l.fields)
        loose.push_back(f);
    for (auto &c : l.lists)
        loose.push_back(c);
    for (QWidget *w :
         {(QWidget *)l.signcontents.data(), (QWidget *)l.autogrid.data(), (QWidget *)l.mapfiles.data(),
          (QWidget *)l.cadfiles.data(), (QWidget *)l.districts.data()})
        loose.push_back(w);
    for (QWidget *w : loose)
        if (w && !w->parent())
            delete w;
}

// The lists use activated, which Qt emits for a user's choice and not for setCurrentIndex, so
// refilling a list or selecting in it from code does not come back to choose.
void tpickers::wiresignals()
{
    tlists &l = *lists_;
    for (tpickerkind kind : {tpickerkind::sign, tpickerkind::text, tpickerkind::line, tpickerkind::drob})
        connect(l.lists[tlists::at(kind)], &QComboBox::activated, this,
                [this, kind](int index) { choose(kind, index); });
    l.grid->clicked = [this](int cell) { signgridclick(cell); };
    l.grid->hovered = [this](int cell) {
        const bool named = cell >= 0 && cell < signtypecount;
        lists_->grid->setToolTip(named ? typename_(tpickerkind::sign, cell) : QString());
    };
    l.autogrid->clicked = [this](int cell) { autosignclick(cell); };
    // Here cell and sign differ, so the sign is looked up first: cell 2 names sign 138.
    l.autogrid->hovered = [this](int cell) {
        const int sign = lists_->autogrid->cellsign(cell);
        lists_->autogrid->setToolTip(sign >= 0 ? typename_(tpickerkind::sign, sign) : QString());
    };
    l.gridbutton = new QAction(QStringLiteral("покажи/скрий суловни знаци"), this);
    l.gridbutton->setCheckable(true);
    l.gridbutton->setChecked(true);
    connect(l.gridbutton, &QAction::triggered, this, [this] { togglegrid(); });
    l.signtypebutton = new QAction(QStringLiteral("тип"), this);
    connect(l.mapfiles, &QComboBox::activated, this, [this](int index) {
        host_.choosemapfile(index);
        fillcombofiles();
        host_.updatemenuitems();
    });
    connect(l.cadfiles, &QComboBox::activated, this, [this](int index) { host_.choosecadfile(index); });
    connect(l.districts, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { host_.choosecadfile(lists_->districts->row(item)); });
    // itemChanged also fires when code sets an item's flags or check state. filling_ keeps
    // fillcombofiles from sending those changes to the host as if the user had ticked a file.
    connect(l.districts, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!filling_)
            host_.setcadfileshown(lists_->districts->row(item), item->checkState() == Qt::Checked);
    });
}

QLineEdit *tpickers::numberfield(tpickerkind kind) const
{
    return lists_->fields[tlists::at(kind)];
}
QComboBox *tpickers::typelist(tpickerkind kind) const
{
    return lists_->lists[tlists::at(kind)];
}
QWidget *tpickers::signwindowcontents() const
{
    return lists_->signcontents;
}
QToolBar *tpickers::signbar() const
{
    return lists_->signbar;
}
tsigngrid *tpickers::signgrid() const
{
    return lists_->grid;
}
QAction *tpickers::gridbutton() const
{
    return lists_->gridbutton;
}
QAction *tpickers::signtypebutton() const
{
    return lists_->signtypebutton;
}
tsigngrid *tpickers::autosigngrid() const
{
    return lists_->autogrid;
}
QComboBox *tpickers::mapfilelist() const
{
    return lists_->mapfiles;
}
QComboBox *tpickers::cadfilelist() const
{
    return lists_->cadfiles;
}
QListWidget *tpickers::districtlist() const
{
    return lists_->districts;
}

// Each time the window becomes visible the sign picker is brought up to date; when the scale has
// not changed this costs little more than a new title.
void tpickers::setsignwindow(QDockWidget *window)
{
    signwindow_ = window;
    connect(window, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            ZnakToolMakebuttons();
    });
}

void tpickers::setnewsignitem(QAction *item)
{
    newsignitem_ = item;
}

// Rebuilds the list with item i carrying the number i as data, then shows the current type in list
// and field. A current type out of range is shown as the nearest end, and the stored value stays
// as it was.
void tpickers::fillnames(tpickerkind kind)
{
    QComboBox *list = typelist(kind);
    const int count = maxtype(kind) + 1;
    list->setProperty("Tag", 0); // the drop-down width is measured again
    list->clear();
    for (int i = 0; i < count; ++i)
        list->addItem(typename_(kind, i), i);
    const int current = std::clamp(currenttype(kind), 0, count - 1);
    list->setCurrentIndex(current);
    numberfield(kind)->setText(numbertext(kind, current));
}

void tpickers::ZnakToolMakebuttons()
{
    tlists &l = *lists_;
    // isVisibleTo asks whether the grid would show if its window did, so the button is right even
    // while the window itself is hidden.
    l.gridbutton->setChecked(l.gridarea->isVisibleTo(l.signcontents));
    const double scale = mapscale();
    if (signwindow_)
        signwindow_->setWindowTitle(fromwin(std::string("Условни знаци мащаб 1:"_w)) +
                                    QString::asprintf("%.0f", scale));
    // The names are built once per scale. Both members are set only at the end of the try block,
    // so a build that throws is tried again at the next call.
    if (signsready_ && scale == builtscale_)
        return;
    try {
        setnomscale(float(scale));
        fillnames(tpickerkind::sign);
        SetUzType(edittypes().signtype);
        builtscale_ = scale;
        signsready_ = true;
    } catch (const std::exception &e) {
        showmsg(std::string("Грешка при инициализация на Znaktools "_w) + e.what());
    }
}

void tpickers::TextToolMakebuttons()
{
    fillnames(tpickerkind::text);
}
void tpickers::LineToolMakebuttons()
{
    fillnames(tpickerkind::line);
}
void tpickers::DrobToolMakebuttons()
{
    fillnames(tpickerkind::drob);
}

// The test for currentIndex() >= 0 matters for number 0: with nothing selected currentData() is
// invalid and toInt() gives 0, which would pass for a match. A number that no item carries leaves
// the selection as it is.
void tpickers::Settype(QComboBox &list, int number)
{
    if (list.currentIndex() >= 0 && list.currentData().toInt() == number)
        return;
    const int index = list.findData(number);
    if (index >= 0)
        list.setCurrentIndex(index);
}

// The one way to change the sign type here: grid click, list choice and typed number all end in
// it. It writes the record, then brings list, grid and field in line; a number out of range
// changes nothing.
void tpickers::SetUzType(int number)
{
    if (number < 0 || number > maxtype(tpickerkind::sign))
        return;
    edittypes().signtype = number;
    Settype(*typelist(tpickerkind::sign), number);
    lists_->grid->setcurrentcell(number);
    numberfield(tpickerkind::sign)->setText(numbertext(tpickerkind::sign, number));
}

namespace
{
// Does for text, line and drob what SetUzType does for signs, without a grid to update.
void settypeof(tpickers &pickers, tpickerkind kind, int number)
{
    if (number < 0 || number > maxtype(kind))
        return;
    currenttype(kind) = number;
    tpickers::Settype(*pickers.typelist(kind), number);
    pickers.numberfield(kind)->setText(numbertext(kind, number));
}
} // namespace

void tpickers::SetTextType(int number)
{
    settypeof(*this, tpickerkind::text, number);
}
void tpickers::SetLineType(int number)
{
    settypeof(*this, tpickerkind::line, number);
}
void tpickers::SetDrobType(int number)
{
    settypeof(*this, tpickerkind::drob, number);
}

void tpickers::choose(tpickerkind kind, int index)
{
    QComboBox *list = typelist(kind);
    if (index < 0 || index >= list->count())
        return;
    // For signs the list index serves as the number, which holds because fillnames adds them in
    // order from 0.
    if (kind == tpickerkind::sign)
        SetUzType(index);
    else
        settypeof(*this, kind, list->itemData(index).toInt());
}

bool tpickers::numberentered(tpickerkind kind)
{
    QLineEdit *field = numberfield(kind);
    bool ok = false;
    const int number = field->text().trimmed().toInt(&ok);
    // An empty field or text that is no number is let go without a message, and the current type
    // stays.
    if (!ok)
        return true;
    if (number > maxtype(kind)) {
        // The message box takes the focus, which would send the field another FocusOut and ask
        // again; entering_ makes eventFilter ignore it. The refused number, for example 300 for a
        // line with its limit of 255, stays in the field to be corrected.
        entering_ = true;
        showmsg(boundsmessage(kind));
        entering_ = false;
        field->setFocus();
        return false;
    }
    if (kind == tpickerkind::sign)
        SetUzType(number);
    else
        settypeof(*this, kind, number);
    return true;
}

// The type is set even with no map window open; only the command to the map needs one. setChecked
// does not emit triggered, so checking the item does not run it as a click would.
void tpickers::signgridclick(int cell)
{
    if (!signsready_ || cell < 0 || cell > maxtype(tpickerkind::sign))
        return;
    SetUzType(cell);
    if (!host_.hasmapwindow())
        return;
    if (newsignitem_)
        newsignitem_->setChecked(true);
    host_.selectmapcommand(20);
}

// Leaves the current sign type alone: it moves the row's own highlight and sends the command of
// the entry, 55 for cell 2.
void tpickers::autosignclick(int cell)
{
    if (cell < 0 || cell >= autosigncells)
        return;
    const tautosign &entry = autosigntable[size_t(cell)];
    lists_->autogrid->setcurrentcell(cell);
    lists_->autogrid->setToolTip(typename_(tpickerkind::sign, entry.sign));
    if (host_.hasmapwindow())
        host_.selectmapcommand(entry.command);
}

void tpickers::togglegrid()
{
    tlists &l = *lists_;
    const bool shown = l.gridarea->isVisibleTo(l.signcontents);
    QWidget *window = signwindow_ ? static_cast<QWidget *>(signwindow_) : l.signcontents.data();
    if (shown) {
        // The height is taken before hiding and kept for the way back: a 400 pixel window with a
        // 300 pixel grid shrinks to 100 and later grows to 400 again. With no dock window set, the
        // contents widget is resized instead.
        gridheight_ = l.gridarea->height();
        l.gridarea->hide();
        window->resize(window->width(), std::max(window->height() - gridheight_, 0));
    } else {
        l.gridarea->show();
        window->resize(window->width(), window->height() + gridheight_);
    }
    l.gridbutton->setChecked(!shown);
}

// The cadastral list and the district window are filled in the order of files.cadfiles, so a row
// in either is the index the host expects back. A current index of -1 leaves nothing selected.
void tpickers::fillcombofiles()
{
    tlists &l = *lists_;
    const tfilelists files = host_.filelists();
    filling_ = true;
    l.mapfiles->clear();
    for (const std::string &name : files.mapfiles)
        l.mapfiles->addItem(fromwin(name));
    l.mapfiles->setCurrentIndex(files.currentmap);
    l.cadfiles->clear();
    l.districts->clear();
    for (const tcadfileitem &cad : files.cadfiles) {
        l.cadfiles->addItem(fromwin(cad.caption));
        auto *item = new QListWidgetItem(fromwin(cad.caption), l.districts);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(cad.shown ? Qt::Checked : Qt::Unchecked);
    }
    l.cadfiles->setCurrentIndex(files.currentcad);
    l.districts->setCurrentRow(files.currentcad);
    filling_ = false;
}

bool tpickers::droppeddown() const
{
    const tlists &l = *lists_;
    for (tpickerkind kind : {tpickerkind::sign, tpickerkind::text, tpickerkind::line})
        if (l.lists[tlists::at(kind)] && l.lists[tlists::at(kind)]->down())
            return true;
    return l.mapfiles && l.mapfiles->down();
}

// The wheel over the grids goes to the host as a zoom and is then swallowed, so the sign grid does
// not scroll with it; while a list counted by droppeddown is open it is swallowed without zooming.
// FocusOut is only observed and passed on, since the field must still handle the loss of focus
// itself.
bool tpickers::eventFilter(QObject *watched, QEvent *event)
{
    tlists &l = *lists_;
    if (event->type() == QEvent::Wheel &&
        (watched == l.grid || watched == l.autogrid || (l.gridarea && watched == l.gridarea->viewport()))) {
        if (!droppeddown())
            host_.wheelzoom(*static_cast<QWheelEvent *>(event));
        return true;
    }
    if (event->type() == QEvent::FocusOut && !entering_) {
        for (tpickerkind kind : {tpickerkind::sign, tpickerkind::text, tpickerkind::line, tpickerkind::drob})
            if (watched == l.fields[tlists::at(kind)]) {
                numberentered(kind);
                break;
            }
    }
    return QObject::eventFilter(watched, event);
}
