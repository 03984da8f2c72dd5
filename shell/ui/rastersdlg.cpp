// The rasters dialog: the list of the map file's rasters, the grid of the
// selected raster's reference points with their residuals, the fit's six
// coefficients and the commands that place, move, rotate, rectify, save and
// delete rasters. It changes the rasters directly; OK and Cancel only close it.
#include "shell/ui/rastersdlg.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "layers/raster/rasterfile.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/raster/rectify.h"
#include "shell/edittrans.h"
#include "shell/ui/edittranspoint.h"
#include "shell/ui/saveas.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cstdio>
#include <optional>

namespace
{

// For the literals written as UTF-8 in the source. Texts from the engine and the literals with _w
// are in the Windows code page and go through fromwin() instead; mixing the two garbles Cyrillic.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A number in a printf format, written with the decimal separator the key
// filter lets the user type back.
QString formatted(const char *format, double value)
{
    // With the format %9.2f and a comma as separator, 1234.5 becomes "1234,50" with two blanks
    // before it. Code that reads such a text back has to trim the padding first.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    QString text = QString::fromLatin1(buf);
    text.replace(u'.', QChar::fromLatin1(formatsettings.decimalseparator));
    return text;
}

QString formattedint(const char *format, int32_t value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return QString::fromLatin1(buf);
}

// The column numbers are used directly in the code: 0 is the row number, 1 the participation, 2
// and 3 the pixel, 4 and 5 the map position, 6 and 7 the residuals. Moving a header means changing
// fillrow(), refit(), updatexyerr() and the click handler too.
constexpr int columncount = 8;
constexpr std::array<const char *, columncount> headers = {
    "№",           "Участие",    "    Yr   ", "    Xr   ", "      Изток    ", "      Север    ",
    "Грешка по Y", "Грешка по X"};

// The window the rectification reports its rows to.
class tgaugeprogress : public tprogress
{
  public:
    explicit tgaugeprogress(Tformprogressbar &window) : window_(window) {}
    void setrange(int64_t maximum) override
    {
        // The window counts in 32 bits. A range of 3000000000 is cut to 2147483647 and a negative
        // one becomes 0, instead of wrapping round.
        window_.start(static_cast<int32_t>(std::clamp<int64_t>(maximum, 0, INT32_MAX)));
    }
    // Captions from the rectification are dropped; the window keeps the title and label given to
    // it by runrectify().
    void setcaption(std::string_view) override {}
    void stepit() override { window_.advance(1); }

  private:
    Tformprogressbar &window_;
};

// The cells' editors pass their keys through the dialog's filter first.
class tfilteredcells : public QStyledItemDelegate
{
  public:
    tfilteredcells(QObject *filter, QObject *parent) : QStyledItemDelegate(parent), filter_(filter) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // An event filter on the table does not see the keys typed into a child editor, so the
        // dialog is installed on each editor as well. The base class may return no editor.
        if (editor)
            editor->installEventFilter(filter_);
        return editor;
    }

  private:
    QObject *filter_;
};

// Serves the message in init(): "maps/sheet.tif" gives "maps/sheet.tfw". A dot inside a folder
// name is no extension, so "maps.v2/sheet" gives "maps.v2/sheet.tfw".
std::string worldfilename(const std::string &name)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    const bool hasext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasext ? name.substr(0, dot) : name) + ".tfw";
}

// Judged by the extension in either letter case; the file itself is not opened.
bool istiff(const std::string &name)
{
    const std::string upper = cp1251::uppercase(name);
    return upper.ends_with(".TIF") || upper.ends_with(".TIFF");
}

} // namespace

// The map file belongs to the caller, and the rasters and points are reached through it by row
// number. The widgets are owned by the dialog through Qt's parent links.
struct TrastersDlg::tstate {
    TrastersDlg *self = nullptr;
    tafile *map = nullptr;
    trastershost host;
    // The raster and point handed to the caller when a command closes the dialog for work in the
    // map window. They point into the map's own lists, so they are cleared before such an object
    // is deleted and at each new showing.
    tbit *raster = nullptr;
    trefpoint *point = nullptr;
    // Set while the code itself fills the controls. The handlers of the list, the grid and the
    // check box return at once while it is set; without it, filling a cell would be taken for an
    // edit and start another fit.
    bool filling = false;

    QSplitter *splitter = nullptr;
    QWidget *listpanel = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    std::array<QLabel *, 7> labels{};
    QLabel *fitstate = nullptr;
    std::array<QLineEdit *, 4> edits{};
    QPushButton *Init = nullptr;
    QPushButton *Move = nullptr;
    QPushButton *Rotate = nullptr;
    QCheckBox *Helmert = nullptr;
    QPushButton *Reved = nullptr;
    QMenu *gridmenu = nullptr;
    QMenu *listmenu = nullptr;

    // Points and bounds are kept relative to the map origin and shown as full coordinates. With an
    // origin of 8500000 a stored east of 123.45 appears as 8500123.45, and reading a field back
    // subtracts the origin again.
    double ox() const { return map->originx; }
    double oy() const { return map->originy; }

    // List row i stands for raster i, so filllist() has to follow each addition or removal. The
    // result is null when no row is current or the row has no raster.
    tbit *selected() const
    {
        const int row = CheckListBox1->currentRow();
        return row >= 0 && row < map->rasters().count() ? map->rasters().at(row) : nullptr;
    }
    // Points into the raster's own point list, so the pointer is not to be used once a point has
    // been removed.
    trefpoint *currentpoint() const
    {
        tbit *r = selected();
        const int row = StringGrid1->currentRow();
        return r && row >= 0 && row < r->refpoints.count() ? &r->refpoints.at(row) : nullptr;
    }

    void build();
    QPushButton *button(const char *name, const char *text, void (tstate::*action)());
    QAction *menuitem(QMenu *menu, const char *name, const char *text, void (tstate::*action)());

    void filllist(int preferred);
    void fillgrid();
    void fillrow(int row);
    void refit(bool tell);
    void showposition();
    void updatexyerr(int row, int column);
    void changed(tbit &r, bool zoom);
    void zoomto(const tbit &r);
    bool keyallowed(QKeyEvent &event);

    // Commands.
    void newpoint();
    void deletepoint();
    void movepoint() { handpoint(moverefpointresult); }
    void realpoint() { handpoint(realrefpointresult); }
    void handpoint(int result);
    void editpoint();
    void transform();
    void rotate();
    void runrectify(tbit &r, trectifymode mode);
    void position();
    void move();
    void init();
    void show();
    void reved();
    void newraster();
    void deleteraster();
    void saveraster();
};

// A null action makes a button without a command, as for OK and Cancel, which are connected to the
// dialog's own slots. The automatic default is off so that Enter in a field or cell does not press
// a button.
QPushButton *TrastersDlg::tstate::button(const char *name, const char *text, void (tstate::*action)())
{
    auto *b = new QPushButton(u(text), self);
    b->setObjectName(name);
    b->setAutoDefault(false);
    if (action)
        QObject::connect(b, &QPushButton::clicked, self, [this, action] { (this->*action)(); });
    return b;
}

QAction *TrastersDlg::tstate::menuitem(QMenu *menu, const char *name, const char *text,
                                       void (tstate::*action)())
{
    QAction *item = menu->addAction(u(text));
    item->setObjectName(name);
    QObject::connect(item, &QAction::triggered, self, [this, action] { (this->*action)(); });
    return item;
}

void TrastersDlg::tstate::build()
{
    listpanel = new QWidget;
    // Lets eventFilter() notice when the splitter has squeezed the panel nearly shut.
    listpanel->installEventFilter(self);
    auto *listlayout = new QVBoxLayout(listpanel);
    listlayout->setContentsMargins(0, 0, 0, 0);
    CheckListBox1 = new QListWidget(listpanel);
    CheckListBox1->setObjectName("CheckListBox1");
    CheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    listlayout->addWidget(CheckListBox1);

    auto *right = new QWidget;
    StringGrid1 = new QTableWidget(0, columncount, right);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 6);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    // A key pressed on a cell can open its editor directly, so the grid's own keys pass the number
    // filter too, not just those typed in the editor.
    StringGrid1->installEventFilter(self);
    QHeaderView *header = StringGrid1->horizontalHeader();
    QStringList titles;
    for (const char *h : headers)
        titles << u(h);
    StringGrid1->setHorizontalHeaderLabels(titles);
    // The header's text and a blank, with the margins the style draws around it.
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    for (int c = 0; c < columncount; ++c) {
        StringGrid1->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->resizeSection(c, header->fontMetrics().horizontalAdvance(titles[c] + ' ') + margin);
    }
    StringGrid1->setItemDelegate(new tfilteredcells(self, StringGrid1));

    // Label 0 takes the image size and labels 1 to 6 the coefficients, so coefficient i stands in
    // label i + 1.
    for (int i = 0; i < 7; ++i) {
        labels[size_t(i)] = new QLabel(right);
        labels[size_t(i)]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    }
    fitstate = new QLabel(right);
    fitstate->setObjectName("fitstate");
    fitstate->setWordWrap(true);
    QPalette warn = fitstate->palette();
    warn.setColor(QPalette::WindowText, Qt::darkRed);
    fitstate->setPalette(warn);

    auto *group = new QGroupBox(u("Позиция"), right);
    group->setObjectName("GroupBox1");
    auto *grid = new QGridLayout(group);
    const std::array<const char *, 4> captions = {"изток0", "СеверO", "Изток1", "Север1"};
    for (int i = 0; i < 4; ++i) {
        auto *edit = new QLineEdit(group);
        edit->setObjectName(QStringLiteral("LabeledEdit%1").arg(i + 1));
        edit->setAlignment(Qt::AlignRight);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000000000000")));
        edits[size_t(i)] = edit;
        auto *caption = new QLabel(u(captions[size_t(i)]), group);
        caption->setBuddy(edit);
        // The caption stands above its field, two pairs to a row: field 3 has its caption in row
        // 2, column 1 and its editor in row 3 below it.
        grid->addWidget(caption, (i / 2) * 2, i % 2);
        grid->addWidget(edit, (i / 2) * 2 + 1, i % 2);
    }

    Init = button("Init", "Init", &tstate::init);
    Move = button("Move", "Движение", &tstate::move);
    Rotate = button("Rotate", "Въртене", &tstate::rotate);
    Helmert = new QCheckBox(u("Хелмертова"), right);
    Helmert->setObjectName("Helmert");
    // fillgrid() sets the box for the selected raster, and that must not count as a choice by the
    // user.
    QObject::connect(Helmert, &QCheckBox::toggled, self, [this] {
        if (!filling)
            refit(true);
    });
    Reved = button("Reved", "Re-ved-2006O", &tstate::reved);

    auto *coefficients = new QGridLayout;
    // The coefficients run down the columns: a1 above a2, then b1 above b2, then c1 above c2.
    // Number 3, which is b2, lands in row 1, column 1.
    for (int i = 0; i < 6; ++i)
        coefficients->addWidget(labels[size_t(i + 1)], i % 2, i / 2);
    auto *commands = new QVBoxLayout;
    commands->addWidget(Init);
    commands->addWidget(Move);
    commands->addWidget(Rotate);
    commands->addWidget(Helmert);
    commands->addWidget(Reved);
    commands->addStretch();
    auto *lower = new QHBoxLayout;
    auto *info = new QVBoxLayout;
    info->addWidget(labels[0]);
    info->addLayout(coefficients);
    info->addWidget(fitstate);
    info->addStretch();
    lower->addLayout(info, 1);
    lower->addWidget(group);
    lower->addLayout(commands);
    auto *rightlayout = new QVBoxLayout(right);
    rightlayout->setContentsMargins(0, 0, 0, 0);
    rightlayout->addWidget(StringGrid1, 1);
    rightlayout->addLayout(lower);

    splitter = new QSplitter(Qt::Horizontal, self);
    splitter->setObjectName("Splitter1");
    splitter->addWidget(listpanel);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({160, 640});

    auto *ok = button("OK", "OK", nullptr);
    QObject::connect(ok, &QPushButton::clicked, self, &QDialog::accept);
    auto *cancel = button("Cancel", "Cancel", nullptr);
    QObject::connect(cancel, &QPushButton::clicked, self, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    bottom->addStretch();
    bottom->addWidget(button("Transform", "трансформация", &tstate::transform));
    bottom->addWidget(button("Position", "Позиция", &tstate::position));
    bottom->addWidget(button("Show", "Покажи", &tstate::show));
    auto *layout = new QVBoxLayout(self);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    gridmenu = new QMenu(self);
    gridmenu->setObjectName("PopupMenu1");
    menuitem(gridmenu, "NewPoint", "Нова", &tstate::newpoint);
    menuitem(gridmenu, "DeletePoint", "Изтриване", &tstate::deletepoint);
    menuitem(gridmenu, "MovePoint", "Движение", &tstate::movepoint);
    menuitem(gridmenu, "EditPoint", "Редакция", &tstate::editpoint);
    menuitem(gridmenu, "RealPoint", "Указване на реална точка", &tstate::realpoint);
    listmenu = new QMenu(self);
    listmenu->setObjectName("PopupMenu2");
    menuitem(listmenu, "NewRaster", "Нов растер", &tstate::newraster);
    menuitem(listmenu, "DeleteRaster", "Изтриване", &tstate::deleteraster);
    menuitem(listmenu, "SaveRaster", "Запазване", &tstate::saveraster);
    QObject::connect(StringGrid1, &QWidget::customContextMenuRequested, self,
                     [this](const QPoint &at) { gridmenu->popup(StringGrid1->viewport()->mapToGlobal(at)); });
    QObject::connect(CheckListBox1, &QWidget::customContextMenuRequested, self, [this](const QPoint &at) {
        listmenu->popup(CheckListBox1->viewport()->mapToGlobal(at));
    });

    // Selecting another raster refits it without a message box; a refusal is told in the label
    // under the coefficients.
    QObject::connect(CheckListBox1, &QListWidget::currentRowChanged, self, [this] {
        if (filling)
            return;
        fillgrid();
        refit(false);
    });
    // The signal comes for any change of an item, not just its check mark, hence the guard against
    // the changes made while the list is filled.
    QObject::connect(CheckListBox1, &QListWidget::itemChanged, self, [this](QListWidgetItem *item) {
        if (filling)
            return;
        const int row = CheckListBox1->row(item);
        if (row >= 0 && row < map->rasters().count())
            map->rasters().at(row)->visible = item->checkState() == Qt::Checked ? 1 : 0;
    });
    // Participation is switched by a plain click, as its cell is not editable. The fit follows at
    // once and, being the user's doing, puts up a message when the remaining points do not
    // suffice.
    QObject::connect(StringGrid1, &QTableWidget::cellClicked, self, [this](int row, int column) {
        tbit *r = selected();
        if (column != 1 || !r || row >= r->refpoints.count())
            return;
        trefpoint &p = r->refpoints.at(row);
        p.participates = p.participates ? 0 : 1;
        fillrow(row);
        refit(true);
    });
    // Reached only for edits by the user, since fillrow() and refit() set the flag while they
    // write texts.
    QObject::connect(StringGrid1, &QTableWidget::itemChanged, self, [this](QTableWidgetItem *item) {
        if (!filling)
            updatexyerr(item->row(), item->column());
    });
}

// Rebuilds the list from the map's rasters and then the grid and the fit for the chosen row.
// Without a valid preferred row the first visible raster is taken, else row 0: with -1 and the
// first raster hidden but the second visible, row 1 is selected.
void TrastersDlg::tstate::filllist(int preferred)
{
    trasterlist &list = map->rasters();
    // Clearing the list and setting the row would otherwise run the selection handler for rows
    // that are not complete yet. The grid and the fit are brought up to date once, after the flag
    // is released.
    filling = true;
    CheckListBox1->clear();
    int first = -1;
    for (int32_t i = 0; i < list.count(); ++i) {
        tbit *r = list.at(i);
        auto *item = new QListWidgetItem(fromwin(r->filenameonly()), CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(r->visible ? Qt::Checked : Qt::Unchecked);
        if (first < 0 && r->visible)
            first = i;
    }
    int chosen = preferred >= 0 && preferred < list.count() ? preferred : first >= 0 ? first : 0;
    if (list.count() > 0)
        CheckListBox1->setCurrentRow(chosen);
    filling = false;
    fillgrid();
    refit(false);
}

// Shows the selected raster's points, size and settings; with no raster the grid is emptied. A
// refit() normally has to come after it, as it sets the check box which the fit reads.
void TrastersDlg::tstate::fillgrid()
{
    tbit *r = selected();
    filling = true;
    // Noted before the row count changes, since removing rows can move the current cell. The row
    // is restored below if the raster still has it.
    const int current = StringGrid1->currentRow();
    StringGrid1->setRowCount(r ? r->refpoints.count() : 0);
    for (int row = 0; r && row < r->refpoints.count(); ++row)
        fillrow(row);
    if (r && current >= 0 && current < r->refpoints.count())
        StringGrid1->setCurrentCell(current,
                                    StringGrid1->currentColumn() < 0 ? 0 : StringGrid1->currentColumn());
    labels[0]->setText(r && r->width > 0 && r->height > 0 ? u("Размер: %1x%2").arg(r->width).arg(r->height)
                                                          : QString());
    // This must come before refit(), which copies the box back into the raster. In the other order
    // the setting of the raster shown before would overwrite this one's.
    Helmert->setChecked(r && r->helmert);
    Init->setEnabled(r && r->width > 0 && r->height > 0);
    filling = false;
    showposition();
}

void TrastersDlg::tstate::fillrow(int row)
{
    tbit *r = selected();
    if (!r || row < 0 || row >= r->refpoints.count())
        return;
    const trefpoint &p = r->refpoints.at(row);
    // Called both from inside fillgrid() and alone after a click or an edit, so the flag is put
    // back to what it was. Clearing it outright would let the rest of a running fill through to
    // the handlers.
    const bool wasfilling = filling;
    filling = true;
    // In the order of the column headers. The row number is counted from 1, and the map origin is
    // added to the position but not to the residuals, which are differences.
    const std::array<QString, columncount> texts = {
        formattedint("%2d", row + 1),       p.participates ? u("Да") : u("Не"),
        formattedint("%6d", p.pixelx),      formattedint("%6d", p.pixely),
        formatted("%9.2f", p.east + ox()),  formatted("%9.2f", p.north + oy()),
        formatted("%9.2f", p.residualeast), formatted("%9.2f", p.residualnorth)};
    for (int c = 0; c < columncount; ++c) {
        QTableWidgetItem *item = StringGrid1->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // Only the map position can be typed; the pixel columns and the residuals are
            // read-only in the grid.
            if (c == 4 || c == 5)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            item->setTextAlignment((c >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            StringGrid1->setItem(row, c, item);
        }
        item->setText(texts[size_t(c)]);
    }
    filling = wasfilling;
}

// Fits the selected raster to its participating points and shows coefficients, residuals and
// bounds. With tell set, a refusal also raises a message box; callers that merely redisplay pass
// false, so that browsing the rasters is not interrupted.
void TrastersDlg::tstate::refit(bool tell)
{
    tbit *r = selected();
    if (!r) {
        for (QLabel *l : labels)
            l->clear();
        fitstate->clear();
        return;
    }
    // The check box is the source here, so it must already show the setting of the selected
    // raster, as fillgrid() ensures.
    r->helmert = Helmert->isChecked() ? 1 : 0;
    const tfitresult result = r->fit(false);
    const bool fitted = result == tfitresult::fitted;
    static constexpr std::array<const char *, 6> names = {"a1", "a2", "b1", "b2", "c1", "c2"};
    const std::array<double, 6> values = {r->a1, r->a2, r->b1, r->b2, r->c1, r->c2};
    for (size_t i = 0; i < 6; ++i)
        labels[i + 1]->setText(fitted ? u(names[i]) + formatted("=%.4f", values[i]) : u(names[i]) + '=');
    // A refused fit leaves the old coefficients and residuals, which would
    // read as the fit of the points shown.
    std::string reason;
    if (!fitted) {
        // A point gives two equations, one for each axis. The Helmert transformation has four
        // unknowns and needs two points; the general one has six and needs three.
        const int needed = r->helmert ? 2 : 3;
        // A refusal with enough participating points is reported as points lying on one line.
        reason = r->participating < needed
                     ? std::string("Участващите точки са по-малко от "_w) + std::to_string(needed) +
                           std::string(". Коефициентите не са изчислени."_w)
                     : std::string("Точките са на една линия. Коефициентите не са изчислени."_w);
    }
    fitstate->setText(fromwin(reason));
    // Setting the residual texts raises itemChanged, which must not be read as an edit.
    filling = true;
    for (int row = 0; row < r->refpoints.count() && row < StringGrid1->rowCount(); ++row) {
        const trefpoint &p = r->refpoints.at(row);
        // The residual columns alone are rewritten; after a refused fit they are left blank.
        for (int c = 6; c <= 7; ++c)
            if (QTableWidgetItem *item = StringGrid1->item(row, c))
                item->setText(fitted ? formatted("%9.2f", c == 6 ? p.residualeast : p.residualnorth)
                                     : QString());
    }
    filling = false;
    showposition();
    StringGrid1->viewport()->update();
    if (!fitted && tell)
        showmsgdlg(reason, mtWarning, mbOK, 0);
}

// Overwrites the four position fields with the raster's bounds. As both fillgrid() and refit()
// come here, values typed but not yet applied with the position command are replaced by the next
// refresh.
void TrastersDlg::tstate::showposition()
{
    tbit *r = selected();
    if (!r) {
        for (QLineEdit *e : edits)
            e->clear();
        return;
    }
    const tfloatrect &b = r->bounds;
    // The fields run west, south, east, north: Top holds the lower north value and Bottom the
    // higher, as the rectangles built in init() show.
    edits[0]->setText(formatted("%9.2f", b.Left + ox()));
    edits[1]->setText(formatted("%9.2f", b.Top + oy()));
    edits[2]->setText(formatted("%9.2f", b.Right + ox()));
    edits[3]->setText(formatted("%9.2f", b.Bottom + oy()));
}

void TrastersDlg::tstate::updatexyerr(int row, int column)
{
    tbit *r = selected();
    // Columns 4 and 5 alone carry input; other cells and a row without a point are ignored.
    if (!r || row < 0 || row >= r->refpoints.count() || (column != 4 && column != 5))
        return;
    trefpoint &p = r->refpoints.at(row);
    double value = 0;
    // The cell is padded with blanks by its format, so it is trimmed before it is read as a
    // number.
    const std::string text = trimblanks(towin(StringGrid1->item(row, column)->text()));
    if (transnumber(text, value)) {
        // The origin is subtracted in double and just the small difference becomes a float. A
        // float has about seven digits and would turn 8500123.45 into 8500123, while 123.45 keeps
        // its decimals.
        if (column == 4)
            p.east = static_cast<float>(value - ox());
        else
            p.north = static_cast<float>(value - oy());
        map->markchanged();
    }
    // Also a text that is not a number: the cell shows the point again.
    fillrow(row);
    refit(true);
}

void TrastersDlg::tstate::zoomto(const tbit &r)
{
    // The host may leave this call out, in which case the map view stays where it is.
    if (host.zoomrect)
        host.zoomrect(r.bounds);
}

// After a command that moved the raster: the dialog shows it anew, the map
// file is marked changed and the window shows the raster.
void TrastersDlg::tstate::changed(tbit &r, bool zoom)
{
    // The grid goes first because it sets the check box that the fit reads. The fit is silent,
    // since the command has its own messages.
    fillgrid();
    refit(false);
    map->markchanged();
    if (zoom)
        zoomto(r);
}

bool TrastersDlg::tstate::keyallowed(QKeyEvent &event)
{
    const QString text = event.text();
    // Keys without text, such as the arrows, and combinations with Ctrl pass, so moving about,
    // copying and pasting still work. Pasted text is therefore not checked here but when it is
    // read as a number.
    if (text.isEmpty() || (event.modifiers() & Qt::ControlModifier))
        return true;
    // The message names the full stop, so it is taken beside the system's
    // decimal separator; both read as one.
    for (const QChar c : text) {
        // Besides digits and separators the control characters of Backspace, Tab, Enter and Escape
        // (27) are let through, or the keyboard could not leave an editor or close the dialog. A
        // letter or a minus sign is refused.
        const bool allowed = c.isDigit() || c == u'\b' || c == u'\t' || c == u'\r' || c == u'\n' ||
                             c == QChar(27) || c == u'.' ||
                             c == QChar::fromLatin1(formatsettings.decimalseparator);
        if (!allowed)
            return false;
    }
    return true;
}

void TrastersDlg::tstate::newpoint()
{
    tbit *r = selected();
    if (!r)
        return;
    // The point starts with fixed values, to be replaced in the grid, in the point editor or by
    // pointing in the map.
    r->refpoints.add(trefpoint(0, 0, 1000, 1000, r));
    fillgrid();
    // The new point is the last one, and its row exists only after fillgrid(). The fit that
    // follows is silent, because the point has not been given its real place yet.
    StringGrid1->setCurrentCell(r->refpoints.count() - 1, 0);
    refit(false);
    map->markchanged();
}

// Asks with the number shown in the grid, one more than the row: row 0 is announced as point 1.
void TrastersDlg::tstate::deletepoint()
{
    tbit *r = selected();
    trefpoint *p = currentpoint();
    if (!r || !p)
        return;
    const int row = StringGrid1->currentRow();
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s %d %s", std::string("Изтриване на"_w).c_str(), row + 1,
                  std::string("точка"_w).c_str());
    if (captionedmsgdlg(buf, "Изтриване"_w, mtConfirmation, mbYesNo) != mrYes)
        return;
    // The handed-over pointer is dropped before the removal, so that handedpoint() cannot return a
    // deleted point.
    if (point == p)
        point = nullptr;
    r->refpoints.removeat(row);
    fillgrid();
    refit(false);
    map->markchanged();
}

void TrastersDlg::tstate::handpoint(int result)
{
    // Closes the dialog with the given result code, by which the caller tells moving the point
    // from pointing at its real place. Without a current point the dialog stays open.
    if (trefpoint *p = currentpoint())
        self->handover(selected(), p, result);
}

void TrastersDlg::tstate::editpoint()
{
    tbit *r = selected();
    trefpoint *p = currentpoint();
    if (!r || !p)
        return;
    // The editor works on a copy, so a cancelled edit leaves the point as it was.
    trefpointfields fields{StringGrid1->currentRow() + 1, p->pixelx, p->pixely, p->east, p->north};
    if (!Tfeditref::editref(fields, ox(), oy(), self))
        return;
    // The map position alone is taken back; the pixel stays as it is, whatever the copy holds.
    p->east = fields.east;
    p->north = fields.north;
    map->markchanged();
    // The present row is passed on, or rebuilding the list would jump to the first visible raster.
    const int row = CheckListBox1->currentRow();
    filllist(row);
}

void TrastersDlg::tstate::transform()
{
    tbit *r = selected();
    if (!r)
        return;
    // Counted from the points' own flags. Three are demanded here even with the Helmert box
    // ticked, although refit() is content with two in that case.
    int32_t participating = 0;
    for (int32_t i = 0; i < r->refpoints.count(); ++i)
        participating += r->refpoints.at(i).participates ? 1 : 0;
    if (participating < 3) {
        showmsgdlg("Точките са по-малко от 3"_w, mtWarning, mbOK, 0);
        return;
    }
    if (captionedmsgdlg("Сигурни ли сте, че искате да трансформирате? "_w, "Трансформация"_w, mtConfirmation,
                        mbYesNo) == mrYes)
        runrectify(*r, trectifymode::fit);
}

// Has no count of its own: too few points come back from the rectification as a result and are
// reported by runrectify().
void TrastersDlg::tstate::rotate()
{
    tbit *r = selected();
    if (!r)
        return;
    if (captionedmsgdlg("Сигурни ли сте, че искате да въртите растера? "_w, "Движение"_w, mtConfirmation,
                        mbYesNo) == mrYes)
        runrectify(*r, trectifymode::rotation);
}

// The dialog stays up behind the progress window: hiding a modal dialog ends
// its event loop in Qt.
void TrastersDlg::tstate::runrectify(tbit &r, trectifymode mode)
{
    std::string error;
    trectifyresult result;
    {
        // The block ends the progress window before any message or redisplay follows, so it does
        // not stay in front of them.
        Tformprogressbar1 window(self);
        window.setWindowTitle(u("Четене"));
        window.Label1()->setText(u("Трансформация на ") + fromwin(r.filename()));
        window.show();
        // Lets the window paint itself before the long work starts. User input is held back, so
        // that a click waiting in the queue cannot start a second command in the middle of this
        // one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        tgaugeprogress gauge(window);
        result = rectify(r, &gauge, mode, &error);
    }
    switch (result) {
    case trectifyresult::done:
        changed(r, true);
        break;
    case trectifyresult::toofew:
        showmsgdlg("Точките са по-малко от 3"_w, mtWarning, mbOK, 0);
        break;
    case trectifyresult::refused:
    case trectifyresult::failed:
        // The raster is displayed afresh from its present state, because the values on the screen
        // may no longer be its own. The map is neither marked changed nor zoomed here.
        fillgrid();
        refit(false);
        // The reason given by the rectification is preferred; the general sentence is used when it
        // left the text empty.
        showmsgdlg(error.empty() ? std::string("Растерът не може да бъде трансформиран."_w) : error, mtError,
                   mbOK, 0);
        break;
    }
}

void TrastersDlg::tstate::position()
{
    tbit *r = selected();
    if (!r)
        return;
    if (captionedmsgdlg("Сигурни ли сте, че искате да изместите растера? "_w, "Позициониране"_w,
                        mtConfirmation, mbYesNo) != mrYes)
        return;
    std::array<double, 4> values{};
    // All four fields are read before the raster is touched, so a bad one stops the command with
    // nothing changed. The faulty field is focused and selected for retyping.
    for (size_t i = 0; i < 4; ++i) {
        const std::string text = trimblanks(towin(edits[i]->text()));
        // A text that is not a number would put the edge on the origin.
        if (!transnumber(text, values[i])) {
            showmsgdlg(notanumbermessage(text), mtError, mbOK, 0);
            edits[i]->setFocus();
            edits[i]->selectAll();
            return;
        }
    }
    // The subtraction is done in double and the result narrowed afterwards, as in updatexyerr(),
    // to keep the decimals of large coordinates.
    const tfloatrect rect =
        floatrect(static_cast<float>(values[0] - ox()), static_cast<float>(values[1] - oy()),
                  static_cast<float>(values[2] - ox()), static_cast<float>(values[3] - oy()));
    const bool written = r->setposition(rect);
    // The display and the change mark follow even when the write failed; the message about the
    // file comes after them.
    changed(*r, true);
    if (!written)
        showmsgdlg(std::string("Файлът "_w) + r->tiles.cachefile + std::string(" не може да бъде записан."_w),
                   mtError, mbOK, 0);
}

// Shifts the image so that the pixel of the first reference point falls on that point's map
// position. The other points have no influence on the shift.
void TrastersDlg::tstate::move()
{
    tbit *r = selected();
    if (!r || r->refpoints.count() == 0)
        return;
    if (captionedmsgdlg("Сигурни ли сте, че искате да изместите растера? "_w, "Движение"_w, mtConfirmation,
                        mbYesNo) != mrYes)
        return;
    // The mapping must be computed before pixeltomap(), which turns the first point's pixel into
    // the place where the image shows it now.
    r->calcmapping();
    const trefpoint &first = r->refpoints.at(0);
    float east = 0, north = 0;
    r->pixeltomap(first.pixelx, first.pixely, east, north);
    // The points' map positions are where the image must go: they stay.
    std::vector<std::pair<float, float>> kept;
    for (int32_t i = 0; i < r->refpoints.count(); ++i)
        kept.emplace_back(r->refpoints.at(i).east, r->refpoints.at(i).north);
    // If the pixel now lies at (100, 200) and the point belongs at (103, 198), the image moves by
    // (3, -2). Both arguments are worked out before the call, so a change to the points during it
    // does not affect them.
    r->offset(first.east - east, first.north - north);
    for (int32_t i = 0; i < r->refpoints.count(); ++i) {
        r->refpoints.at(i).east = kept[size_t(i)].first;
        r->refpoints.at(i).north = kept[size_t(i)].second;
    }
    changed(*r, true);
}

void TrastersDlg::tstate::init()
{
    tbit *r = selected();
    // Without a size neither a world file nor the printed size gives an extent. The button is
    // disabled in this case as well.
    if (!r || r->width <= 0 || r->height <= 0)
        return;
    if (captionedmsgdlg("Сигурни ли сте, че искате да въстановите растера? "_w, "Движение"_w, mtConfirmation,
                        mbYesNo) != mrYes)
        return;
    // The placement the image gets when it is read: its map sheet, the world
    // file beside a TIFF image, else its printed size at the map scale from
    // the map origin. A TIFF without its world file where the raster names it
    // may have been placed by one left beside the image it was read from: it
    // is not guessed at.
    std::optional<trasterrect> placed = RasterSheetExtent(r->filenameonly());
    if (!placed && istiff(r->filename())) {
        // Asked only when the name gives no map sheet. A missing world file ends the command here,
        // before the raster has been touched.
        placed = ReadWorldFile(r->filename(), r->width, r->height);
        if (!placed) {
            showmsgdlg(std::string("Няма файл "_w) + worldfilename(r->filename()) +
                           std::string(". Положението на растера не може да бъде възстановено."_w),
                       mtError, mbOK, 0);
            return;
        }
    }
    tfloatrect rect;
    if (placed) {
        // Map sheets and world files give full coordinates, so the origin is taken off to get the
        // relative ones of the raster.
        rect = floatrect(static_cast<float>(placed->west - ox()), static_cast<float>(placed->south - oy()),
                         static_cast<float>(placed->east - ox()), static_cast<float>(placed->north - oy()));
    } else {
        const trasterrect size = rasterdpiextent(r->width, r->height, r->dpix, r->dpiy, r->mapscale);
        // Only the width and height are taken from the printed extent. The lower left corner is
        // put at 0, 0, which in relative coordinates is the map origin itself.
        rect = floatrect(0, 0, static_cast<float>(size.east - size.west),
                         static_cast<float>(size.north - size.south));
    }
    const bool written = r->setposition(rect);
    changed(*r, true);
    if (!written)
        showmsgdlg(std::string("Файлът "_w) + r->tiles.cachefile + std::string(" не може да бъде записан."_w),
                   mtError, mbOK, 0);
}

void TrastersDlg::tstate::show()
{
    if (tbit *r = selected())
        zoomto(*r);
}

void TrastersDlg::tstate::reved()
{
    tbit *r = selected();
    if (!r)
        return;
    // The sheet's corners are merely written into the four fields; the raster moves only when the
    // position command is confirmed. A name that is no map sheet leaves the fields alone.
    const std::optional<trasterrect> sheet = RasterSheetExtent(r->filenameonly());
    if (!sheet)
        return;
    // The sheet has full coordinates already, so no origin is added, unlike in showposition().
    edits[0]->setText(formatted("%9.2f", sheet->west));
    edits[1]->setText(formatted("%9.2f", sheet->south));
    edits[2]->setText(formatted("%9.2f", sheet->east));
    edits[3]->setText(formatted("%9.2f", sheet->north));
}

void TrastersDlg::tstate::newraster()
{
    // Adding is left to the host. With no such call, or when it reports that nothing was added,
    // the list stays as it is; otherwise the last raster is selected as the new one.
    if (!host.addrasters || !host.addrasters())
        return;
    filllist(map->rasters().count() - 1);
}

void TrastersDlg::tstate::deleteraster()
{
    tbit *r = selected();
    if (!r)
        return;
    char buf[1024];
    // The text is cut at 1023 characters, so a very long file name shortens the question instead
    // of overrunning the buffer.
    std::snprintf(buf, sizeof buf, std::string("Сигурни ли сте, че искате да изтриете %s ?"_w).c_str(),
                  r->filename().c_str());
    if (captionedmsgdlg(buf, "Изтриване"_w, mtConfirmation, mbYesNo) != mrYes)
        return;
    const int row = CheckListBox1->currentRow();
    // The handed-over raster and its point go out of use together, since the point belongs to the
    // raster.
    if (raster == r) {
        raster = nullptr;
        point = nullptr;
    }
    // From here on r points to a deleted raster, and only the row number noted before is used.
    map->rasters().disposeat(row);
    map->markchanged();
    // The raster that moved up takes the selection, or the new last one: deleting row 2 of three
    // selects row 1. When the list becomes empty the value is -1 and no row is selected.
    filllist(std::min(row, map->rasters().count() - 1));
}

void TrastersDlg::tstate::saveraster()
{
    tbit *r = selected();
    if (!r)
        return;
    tsavefiledialog dialog;
    dialog.caption = u("Запазване");
    dialog.filter = u("Bitmaps (*.bmp)");
    // The raster's present name is proposed, whatever its extension; that is replaced further
    // down.
    dialog.name = r->filename();
    if (!choosesavefile(*self, dialog) || dialog.name.empty())
        return;
    std::string name = dialog.name;
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    // The extension is replaced, not appended to: "maps/a.tif" is saved as "maps/a.bmp". A dot in
    // a folder name is left alone, so "maps.v2/a" becomes "maps.v2/a.bmp".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    name += ".bmp";
    std::unique_ptr<tprogress> progress = openprogresswindow();
    if (!r->savebmp(name, progress.get())) {
        // Closes the progress window first, so the message does not appear together with it.
        progress.reset();
        showmsgdlg(std::string("Файлът "_w) + name + std::string(" не може да бъде записан."_w), mtError,
                   mbOK, 0);
    }
}

TrastersDlg::TrastersDlg(tafile &map, trastershost host, QWidget *parent)
    : QDialog(parent), d_(std::make_unique<tstate>())
{
    d_->self = this;
    // Kept as a plain pointer, so the map file has to outlive the dialog.
    d_->map = &map;
    d_->host = std::move(host);
    setObjectName("rastersDlg");
    setWindowTitle(QString::fromUtf8("Растери"));
    // The controls must exist before filllist() fills them; -1 asks for the first visible raster.
    d_->build();
    resize(860, 460);
    d_->filllist(-1);
}

// Defined here because the unique_ptr can delete the state only where its type is complete.
TrastersDlg::~TrastersDlg() = default;

tbit *TrastersDlg::handedraster() const
{
    // Null unless a command handed a raster over since the dialog was last shown.
    return d_->raster;
}

trefpoint *TrastersDlg::handedpoint() const
{
    return d_->point;
}

void TrastersDlg::handover(tbit *raster, trefpoint *point, int result)
{
    // Both are stored before done(), which ends the dialog and lets the caller ask for them.
    d_->raster = raster;
    d_->point = point;
    done(result);
}

// The same dialog can be shown again after work in the map window, so the list, the points and the
// fit are read anew at each showing.
void TrastersDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Handed over for the last showing only.
    d_->raster = nullptr;
    d_->point = nullptr;
    const int row = d_->CheckListBox1->currentRow();
    // The selected row's check mark is written to its raster first, because filllist() sets the
    // marks from the rasters and would otherwise overrule it.
    if (tbit *r = d_->selected())
        if (QListWidgetItem *item = d_->CheckListBox1->item(row))
            r->visible = item->checkState() == Qt::Checked ? 1 : 0;
    d_->filllist(row);
    d_->StringGrid1->viewport()->update();
}

// Serves two kinds of objects: the list panel, watched for its width, and the grid with its cell
// editors, watched for keys.
bool TrastersDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d_->listpanel) {
        // A list panel pushed nearly shut opens again, once the splitter has
        // laid out its new sizes.
        if (event->type() == QEvent::Resize && d_->listpanel->width() < 20)
            QTimer::singleShot(0, this, [this] {
                // The sizes are read and tested again when the timer fires, as the splitter may
                // have changed them since the resize. {10, 790} becomes {110, 690}, and the right
                // side is not taken below 0.
                QList<int> sizes = d_->splitter->sizes();
                if (sizes.size() == 2 && sizes[0] < 20) {
                    sizes[0] += 100;
                    sizes[1] = std::max(0, sizes[1] - 100);
                    d_->splitter->setSizes(sizes);
                }
            });
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto &key = static_cast<QKeyEvent &>(*event);
        if (!d_->keyallowed(key)) {
            // Returning true swallows the refused key, so it reaches neither the grid nor the
            // editor.
            showmsg("Това поле може да съдържа само цифри и симовла \".\" "_w);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
