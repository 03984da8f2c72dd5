/*
 * Shows the card of one property, and holds the grid, cursor and settings helpers the card is
 * built on. The tNomKE cursor of the data module decides which property is shown: the buttons, the
 * typed number and the search move it, and refresh then takes key_ from it and fills the panels.
 * Key 0 stands for no property. file_ supplies the contour, its points and the district's code; it
 * may be null, and the points grid is then just reset. A successful cursor move is followed by
 * data.afterscroll before the grids are filled.
 */
#include "cadastre/register/ui/fimoti.h"

#include "cadastre/files/afilec.h"
#include "cadastre/import/propkml.h"
#include "cadastre/register/dmcaddata.h"
#include "cadastre/register/ui/cardlinks.h"
#include "cadastre/register/ui/exporttoexcel.h"
#include "cadastre/register/ui/ftarsene.h"
#include "exports/datasetxls.h"
#include "exports/gridtext.h"
#include "exports/ui/gridword.h"
#include "exports/ui/xlsbooks.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/listhelpers.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/db/sql.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "shell/ui/mapwinif.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace
{

QString w(std::string_view text)
{
    return fromwin(text);
}

std::string fixedtext(double value, int width, int decimals)
{
    std::string text = doubletostr(value, width, decimals);
    // A value of 1.25 reads "1,25" where the settings' separator is a comma, so the result is
    // meant for display.
    replacechar(text, '.', formatsettings.decimalseparator);
    return text;
}

QTableWidget *datagrid(QWidget *parent, const char *name)
{
    auto *g = new QTableWidget(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->verticalHeader()->hide();
    new twheeltoarrows(g);
    return g;
}

// The three data types in black, green and red on white.
QComboBox *datatypelist(QWidget *parent, const QStringList &items)
{
    auto *combo = new townerdrawcombo(parent);
    combo->setObjectName("datatypecombo");
    combo->addItems(items);
    // An index outside 0 to 2, such as -1 for no choice, is clamped so that the array is not read
    // out of bounds. The colours stand in the order of the items.
    combo->setitemdrawer([combo](QPainter &canvas, int index, const QRect &rect, townerdrawstate state) {
        static const tcolor colours[] = {rgbcolor(0, 0, 0), clGreen, clRed};
        drawcomboitem(canvas, *combo, index, rect, state, colours[std::clamp(index, 0, 2)],
                      rgbcolor(255, 255, 255));
    });
    return combo;
}

// Looks in the settings list for an object of this class with this section name and makes one on
// first use. The new object is not added here: its constructor is relied on to enter it into the
// list, otherwise each call would make another.
template <class T> T &paramsof(std::string_view section)
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<T *>(list.at<tbaseobj>(i)); p && p->section() == section)
            return *p;
    return *new T(std::string(section)); // the list owns it
}

} // namespace

// --- Shared pieces -----------------------------------------------------------

class tcadpointsmodel::tgrid : public tpointsgrid
{
  public:
    explicit tgrid(QWidget *view) : view_(view) {}
    int32_t textwidth(std::string_view text) const override
    {
        // Without a view a character counts as 8 pixels and a line as 16, so "12345" measures 40.
        return view_ ? view_->fontMetrics().horizontalAdvance(fromwin(text)) : int32_t(text.size()) * 8;
    }
    int32_t textheight(std::string_view) const override { return view_ ? view_->fontMetrics().height() : 16; }

  private:
    QWidget *view_;
};

// The view is the model's parent and so deletes it; setModel alone would not make it the owner.
// The grid is reset at once, so the model can be asked for cells before the first property is
// loaded.
tcadpointsmodel::tcadpointsmodel(QWidget *view) : QAbstractTableModel(view), grid_(std::make_unique<tgrid>(view))
{
    resetpointsgrid(*grid_);
}

tcadpointsmodel::~tcadpointsmodel() = default;

tpointsgrid &tcadpointsmodel::grid()
{
    return *grid_;
}

const tpointsgrid &tcadpointsmodel::grid() const
{
    return *grid_;
}

// Has to be called after each refill of grid(). The grid is changed without the model's knowledge,
// and a view would otherwise go on with the old number of rows.
void tcadpointsmodel::reset()
{
    beginResetModel();
    endResetModel();
}

int tcadpointsmodel::rowCount(const QModelIndex &parent) const
{
    // Grid row 0 is the heading, so model row r is grid row r + 1, and a grid of 5 rows gives 4
    // here. A valid parent has no children, as the table is flat.
    return parent.isValid() ? 0 : std::max(0, grid_->rowcount() - 1);
}

int tcadpointsmodel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : grid_->colcount();
}

QVariant tcadpointsmodel::data(const QModelIndex &index, int role) const
{
    // The bounds are checked against the grid as it is now, since an index may be older than the
    // last refill. cell takes the column first and the row second.
    if (!index.isValid() || index.row() + 1 >= grid_->rowcount() || index.column() >= grid_->colcount())
        return {};
    if (role == Qt::DisplayRole)
        return fromwin(trimblanks(grid_->cell(index.column(), index.row() + 1)));
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant tcadpointsmodel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section < grid_->colcount() &&
        grid_->rowcount() > 0)
        return fromwin(trimblanks(grid_->cell(section, 0)));
    return QAbstractTableModel::headerData(section, orientation, role);
}

std::string cadpointsclipboard(const tpointsgrid &grid)
{
    std::string text;
    // The heading rows are left out, and the cell texts go over untrimmed.
    for (int32_t row = grid.fixedrows(); row < grid.rowcount(); ++row) {
        if (trimblanks(grid.cell(0, row)).empty() && trimblanks(grid.cell(1, row)).empty())
            continue; // the empty row of an object not found
        // Each line has four fields. On a grid with fewer columns the tabs are still written, so a
        // pasted table keeps its shape.
        for (int32_t col = 0; col < 4; ++col) {
            if (col > 0)
                text += '\t';
            if (col < grid.colcount())
                text += grid.cell(col, row);
        }
        text += "\r\n";
    }
    return text;
}

// "1" gives 1, "5" gives 2, and anything else, the empty text included, gives 0. The result is an
// index both into the colours of datatypecolour and into the items of the card's type list, so the
// three must keep one order.
int datatypeindex(std::string_view datatype)
{
    if (datatype == "1")
        return 1;
    if (datatype == "5")
        return 2;
    return 0;
}

QColor datatypecolour(std::string_view datatype)
{
    static const QColor colours[] = {QColor(0, 0, 0), QColor(0, 128, 0), QColor(255, 0, 0)};
    return colours[datatypeindex(datatype)];
}

// Rewrites the grid from a table or, when the component is no table, from an open query. All rows
// are read first and the items are made afterwards. Three hidden keys go into the first cell of a
// row: NOMKE in UserRole, EGN in UserRole + 1 and DATATYPE in UserRole + 2; colourcadgrid and
// showowner read them back by those numbers. A component that is neither gives a grid with
// headings only.
void fillcadgrid(QTableWidget &grid, T_dmCadData &data, std::string_view component)
{
    const std::vector<tcadcolumn> &columns = T_dmCadData::columns(component);
    grid.clear();
    grid.setColumnCount(int(columns.size()));
    QStringList captions;
    for (const tcadcolumn &c : columns)
        captions << w(c.caption);
    grid.setHorizontalHeaderLabels(captions);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::array<std::string, 3>> keys;
    const auto take = [&] {
        std::vector<std::string> cells;
        for (const tcadcolumn &c : columns)
            cells.push_back(data.fieldtext(component, c.field));
        rows.push_back(std::move(cells));
        keys.push_back({data.fieldtext(component, "NOMKE"), data.fieldtext(component, "EGN"),
                        data.fieldtext(component, "DATATYPE")});
    };
    // A table is walked from its first row and left there, so its former position is lost. A query
    // is read on from where it stands, so it has to be freshly opened.
    if (db::Table *t = data.table(component)) {
        for (t->first(); !t->eof(); t->next())
            take();
        t->first();
    } else if (tdmquery *q = data.query(component); q && q->isopen()) {
        for (; !q->eof(); q->next())
            take();
    }
    grid.setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < int(columns.size()); ++c) {
            auto *item = new QTableWidgetItem(w(trimright(rows[size_t(r)][size_t(c)])));
            if (c == 0)
                for (int k = 0; k < 3; ++k)
                    item->setData(Qt::UserRole + k, w(keys[size_t(r)][size_t(k)]));
            grid.setItem(r, c, item);
        }
    }
    // A width of 10 characters gives room for 11 zeros; a column without a width follows its
    // contents.
    for (int c = 0; c < int(columns.size()); ++c)
        if (columns[size_t(c)].width > 0)
            grid.setColumnWidth(c, grid.fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                       (columns[size_t(c)].width + 1));
        else
            grid.resizeColumnToContents(c);
    if (!rows.empty())
        grid.setCurrentCell(0, 0);
}

// With byrow each row takes the colour of its own type, read from the first cell; colour then
// serves for rows without that cell and for the palette. The items have to exist already, so this
// comes after fillcadgrid and again after each refill.
void colourcadgrid(QTableWidget &grid, const QColor &colour, bool byrow)
{
    for (int r = 0; r < grid.rowCount(); ++r) {
        const QTableWidgetItem *first = grid.item(r, 0);
        const QColor c =
            byrow && first ? datatypecolour(towin(first->data(Qt::UserRole + 2).toString())) : colour;
        for (int col = 0; col < grid.columnCount(); ++col)
            if (QTableWidgetItem *item = grid.item(r, col))
                item->setForeground(c);
    }
    QPalette p = grid.palette();
    p.setColor(QPalette::Text, colour);
    grid.setPalette(p);
}

QLineEdit *cadshownedit(QWidget *parent, const std::string &name, int width)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromStdString(name));
    e->setReadOnly(true);
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

QToolButton *cadspeedbutton(QWidget *parent, const QString &text, const QString &hint, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setObjectName(name);
    return b;
}

// Returns true with the cursor on the key's row and the module told through afterscroll. On a miss
// the cursor goes back to the record it was on, or to the first row when that record cannot be
// reached, and afterscroll is not called.
bool gotocadkey(T_dmCadData &data, std::string_view component, int64_t key)
{
    db::Table *t = data.table(component);
    if (!t || key <= 0)
        return false;
    const uint32_t keep = t->recno();
    // The datasets show properties or buildings only: another key is not found.
    if (!t->findkey({std::to_string(key)})) {
        if (keep == 0 || !t->moveto(keep))
            t->first();
        return false;
    }
    data.afterscroll(component);
    return true;
}

// The steps are -2 for the first row, -1 for the previous, 1 for the next and 2 for the last.
// Another value looks up key again.
void movecadcursor(T_dmCadData &data, std::string_view component, int step, int64_t key)
{
    db::Table *t = data.table(component);
    if (!t)
        return;
    switch (step) {
    case -2:
        t->first();
        break;
    case -1:
        t->prior();
        break;
    case 1:
        // next can run past the last row, where there is no record to show; last brings the cursor
        // back to one.
        t->next();
        if (t->eof())
            t->last();
        break;
    case 2:
        t->last();
        break;
    default:
        // The row again, as the file has it now.
        if (!gotocadkey(data, component, key))
            t->first();
        break;
    }
    data.afterscroll(component);
}

// message must contain "%s", which is replaced with the identifier written out; it is taken by
// value so that it can be edited in place. When the key is not found, the cursor goes to the first
// row and afterscroll is called for that row.
void opencadkey(T_dmCadData &data, std::string_view component, const std::string &identifier, std::string message)
{
    if (gotocadkey(data, component, nomkeoftext(identifier)))
        return;
    message.replace(message.find("%s"), 2, cadidtext(identifier, 0, true));
    showmsg(message);
    if (db::Table *t = data.table(component)) {
        t->first();
        data.afterscroll(component);
    }
}

tshowallformparams &showallparams(std::string_view section)
{
    return paramsof<tshowallformparams>(section);
}

tformparams &formparams(std::string_view section)
{
    return paramsof<tformparams>(section);
}

// The separator is kept, so a file name can be added directly: "C:\maps\a.dbf" gives "C:\maps\". A
// name without a folder gives an empty text.
std::string cadfolderof(const std::string &path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Climbs the parent widgets to the nearest map window and looks for the file, by pointer, among
// the cadastral files of its maps. The search ends at that window: if none of its maps holds the
// file, the result is null and windows further out are not tried.
tafile *holdingmap(QWidget *owner, const cadfiles::tafilec *file)
{
    for (QWidget *w = owner; w; w = w->parentWidget()) {
        auto *window = dynamic_cast<tmapchild *>(w);
        if (!window)
            continue;
        for (int32_t i = 0; i < window->mapfilecount(); ++i) {
            tafile *map = window->mapfile(i);
            const tafileccollection &files = map->cadastres();
            for (int32_t j = 0; j < files.count(); ++j)
                if (files.at(j) == file)
                    return map;
        }
        return nullptr;
    }
    return nullptr;
}

// --- The card ----------------------------------------------------------------

TfImoti::TfImoti(QWidget *owner, T_dmCadData &data, const std::string &identifier, cadfiles::tafilec *file)
    : QDialog(owner), data_(data), file_(file)
{
    setObjectName("fImoti");
    if (file_)
        ekatte_ = file_->zemlcode();
    opened_ = trimblanks(identifier);
    build();
    // Only the cursor is placed here. The widgets stay empty until the first showEvent calls
    // refresh, which takes the property from that cursor.
    opencadkey(data_, "tNomKE", opened_,
               std::string("Имотът %s не е намерен в базата данни. Ще ви бъде показан първият имот от землището."_w));
}

TfImoti::~TfImoti() = default;

bool TfImoti::gotoproperty(int64_t key)
{
    return gotocadkey(data_, "tNomKE", key);
}

void TfImoti::build()
{
    auto *layout = new QVBoxLayout(this);

    // Number bar.
    auto *bar = new QHBoxLayout;
    layout->addLayout(bar);
    bar->addWidget(new QLabel(QStringLiteral("Номер на имот:"), this));
    numberedit = new QLineEdit(this);
    numberedit->setObjectName("numberedit");
    numberedit->setFixedWidth(110);
    addkeyfilter(numberedit, kfDot);
    bar->addWidget(numberedit);
    searchbutton = cadspeedbutton(this, QStringLiteral("..."), QString(), "searchbutton");
    bar->addWidget(searchbutton);
    bar->addWidget(new QLabel(QStringLiteral("Площ :"), this));
    areaedit = cadshownedit(this, "areaedit", 100);
    bar->addWidget(areaedit);
    bar->addWidget(new QLabel(QStringLiteral("кв.м"), this));
    opencontourlabel = new QLabel(QStringLiteral("Отворен контур!"), this);
    opencontourlabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    opencontourlabel->hide();
    bar->addWidget(opencontourlabel);
    bar->addStretch();
    googlebutton = cadspeedbutton(this, QStringLiteral("GE"), QStringLiteral("Покажи в Google Earth"), "googlebutton");
    bar->addWidget(googlebutton);
    firstbutton = cadspeedbutton(this, QStringLiteral("|<"), QStringLiteral("Първи"), "firstbutton");
    priorbutton = cadspeedbutton(this, QStringLiteral("<"), QStringLiteral("Предишен"), "priorbutton");
    nextbutton = cadspeedbutton(this, QStringLiteral(">"), QStringLiteral("Следващ"), "nextbutton");
    lastbutton = cadspeedbutton(this, QStringLiteral(">|"), QStringLiteral("Последен"), "lastbutton");
    refreshbutton = cadspeedbutton(this, QStringLiteral("↻"), QStringLiteral("Възстановяване"), "refreshbutton");
    for (QToolButton *b : {firstbutton, priorbutton, nextbutton, lastbutton, refreshbutton})
        bar->addWidget(b);

    // Property panel.
    auto *panel = new QGridLayout;
    layout->addLayout(panel);
    int row = 0;
    // Adds a caption, a narrow code field and a name field in three neighbouring columns, and
    // stores the two fields in the members passed by reference. Column 0 starts the left half and
    // column 3 the right. row is captured by reference, so the ++row between the calls moves on to
    // the next line.
    const auto coderow = [&](const QString &caption, QLineEdit *&code, const char *codename, QLineEdit *&name,
                             const char *namename, int column) {
        panel->addWidget(new QLabel(caption, this), row, column);
        code = cadshownedit(this, codename, 60);
        name = cadshownedit(this, namename);
        panel->addWidget(code, row, column + 1);
        panel->addWidget(name, row, column + 2);
    };
    coderow(QStringLiteral("НТП"), ntpedit, "ntpedit", ntpname, "ntpname", 0);
    coderow(QStringLiteral("Нов НТП"), ntpnewedit, "ntpnewedit", ntpnewname, "ntpnewname", 3);
    ++row;
    coderow(QStringLiteral("Вид територия"), vtedit, "vtedit", vtname, "vtname", 0);
    coderow(QStringLiteral("Тр. предн."), vtnewedit, "vtnewedit", vtnewname, "vtnewname", 3);
    ++row;
    coderow(QStringLiteral("План"), planedit, "planedit", planname, "planname", 0);
    coderow(QStringLiteral("Местност"), mesedit, "mesedit", mesname, "mesname", 3);
    ++row;
    coderow(QStringLiteral("Улица"), streetedit, "streetedit", streetname, "streetname", 0);
    panel->addWidget(new QLabel(QStringLiteral("Номер:"), this), row, 3);
    numberonstreet = cadshownedit(this, "numberonstreet", 60);
    panel->addWidget(numberonstreet, row, 4);
    ++row;
    coderow(QStringLiteral("Вид на собствеността"), vsedit, "vsedit", vsname, "vsname", 0);
    ++row;
    panel->addWidget(new QLabel(QStringLiteral("Мащаб"), this), row, 0);
    scalecombo = new QComboBox(this);
    scalecombo->setObjectName("scalecombo");
    panel->addWidget(scalecombo, row, 1, 1, 2);
    // The items stand in the order of datatypeindex, whose result refresh sets as the current
    // index.
    datatypecombo = datatypelist(this, {QStringLiteral("Нормален имот"), QStringLiteral("Проектен имот"),
                                        QStringLiteral("Исторически имот")});
    panel->addWidget(datatypecombo, row, 3, 1, 2);
    selectedcheck = new QCheckBox(QStringLiteral("Избран"), this);
    selectedcheck->setObjectName("selectedcheck");
    panel->addWidget(selectedcheck, row, 5);
    panel->setColumnStretch(2, 1);
    panel->setColumnStretch(5, 1);

    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1, 1);

    // 1. Owners and rights.
    auto *owners = new QWidget(PageControl1);
    auto *ownerslayout = new QVBoxLayout(owners);
    ownersgrid = datagrid(owners, "ownersgrid");
    ownerslayout->addWidget(ownersgrid, 1);
    auto *ownersbar = new QHBoxLayout;
    showownerbutton = new QPushButton(QStringLiteral("Покажи собственик"), owners);
    showownerbutton->setObjectName("showownerbutton");
    allownerscheck = new QCheckBox(QStringLiteral("Показване на всички собственици"), owners);
    allownerscheck->setObjectName("allownerscheck");
    ownersbar->addWidget(showownerbutton);
    ownersbar->addWidget(allownerscheck);
    ownersbar->addStretch();
    ownerslayout->addLayout(ownersbar);
    PageControl1->addTab(owners, QStringLiteral("Собственици/Права"));

    // 2. Other data.
    auto *other = new QWidget(PageControl1);
    auto *og = new QGridLayout(other);
    // Each entry becomes a read-only field kept in otherdata, and fillpanel finds its text by the
    // same name. Upper-case names are table columns, while wastname, nwgname and vsname stand for
    // names looked up from a code. An entry without a caption is the name beside the code before
    // it and spans two columns.
    const struct {
        const char *field;
        const char *caption;
        int row, column;
    } fields[] = {
        {"WAST", "Начин на възстановяване", 0, 0},
        {"wastname", nullptr, 0, 2},
        {"NWG", "Закон за вьзстановяване", 1, 0},
        {"nwgname", nullptr, 1, 2},
        {"VS", "Вид на собственноста", 2, 0},
        {"vsname", nullptr, 2, 2},
        {"DOCAREA", "Площ по документ", 3, 0},
        {"SKICANOMER", "Скица №", 4, 0},
        {"SKICADATA", "Скица дата", 4, 2},
        {"OLDPLAN", "Код стар план", 5, 0},
        {"OLDNOMKE", "Стар  план №", 6, 0},
        {"GODCAD", "Година", 6, 2},
        {"KW", "Стар кв.", 7, 0},
        {"PARCEL", "Стар парцел", 7, 2},
        {"GODREG", "Година", 8, 0},
        {"REGDATE", "Дата на рег.", 9, 0},
        {"ENDDATE", "Дата на прекр. на рег.", 9, 2},
        {"PARTIDA", "Партида", 10, 0},
    };
    for (const auto &f : fields) {
        QLineEdit *e = cadshownedit(other, f.field);
        if (f.caption) {
            og->addWidget(new QLabel(QString::fromUtf8(f.caption), other), f.row, f.column);
            og->addWidget(e, f.row, f.column + 1);
        } else {
            og->addWidget(e, f.row, f.column, 1, 2);
        }
        otherdata.emplace_back(f.field, e);
    }
    og->addWidget(new QLabel(QStringLiteral("кв. м"), other), 3, 2);
    vavodcheck = new QCheckBox(QStringLiteral("Имотът е въведен във владение"), other);
    vavodcheck->setObjectName("vavodcheck");
    og->addWidget(vavodcheck, 11, 0, 1, 4);
    og->setRowStretch(12, 1);
    PageControl1->addTab(other, QStringLiteral("Други данни"));

    // 3. Restrictions.
    auto *limits = new QWidget(PageControl1);
    auto *ll = new QVBoxLayout(limits);
    auto *cats = new QGridLayout;
    ll->addLayout(cats);
    // The area in the first line is worked out by refresh, while those of the other two lines are
    // fields of the property that fillpanel copies.
    const auto catrow = [&](int r, const QString &caption, QLineEdit *&kat, const char *katname, QLineEdit *&area,
                            const char *areaname) {
        cats->addWidget(new QLabel(caption, limits), r, 0);
        kat = cadshownedit(limits, katname, 60);
        cats->addWidget(kat, r, 1);
        cats->addWidget(new QLabel(QStringLiteral("Площ"), limits), r, 2);
        area = cadshownedit(limits, areaname, 100);
        cats->addWidget(area, r, 3);
        cats->addWidget(new QLabel(QStringLiteral("дка"), limits), r, 4);
    };
    catrow(0, QStringLiteral("Осн. кат."), katedit, "katedit", restarea, "restarea");
    catrow(1, QStringLiteral("Кат. 2"), kat2edit, "kat2edit", a2edit, "a2edit");
    catrow(2, QStringLiteral("Кат. 3"), kat3edit, "kat3edit", a3edit, "a3edit");
    cats->setColumnStretch(5, 1);
    restrictionsgrid = datagrid(limits, "restrictionsgrid");
    ll->addWidget(restrictionsgrid, 1);
    PageControl1->addTab(limits, QStringLiteral("Ограничения"));

    // 4. Buildings.
    auto *buildings = new QWidget(PageControl1);
    auto *bl = new QVBoxLayout(buildings);
    buildingscount = new QLabel(buildings);
    buildingscount->setObjectName("buildingscount");
    bl->addWidget(buildingscount);
    buildingsgrid = datagrid(buildings, "buildingsgrid");
    bl->addWidget(buildingsgrid, 1);
    PageControl1->addTab(buildings, QStringLiteral("Сгради"));

    // 5. Boundary points.
    auto *coords = new QWidget(PageControl1);
    auto *cl = new QVBoxLayout(coords);
    pointsview = new QTableView(coords);
    pointsview->setObjectName("pointsview");
    points = new tcadpointsmodel(pointsview);
    pointsview->setModel(points);
    pointsview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pointsview->verticalHeader()->hide();
    pointsview->verticalHeader()->setDefaultSectionSize(20);
    // With this policy the view's own actions form its context menu, so adding them below is
    // enough.
    pointsview->setContextMenuPolicy(Qt::ActionsContextMenu);
    cl->addWidget(pointsview, 1);
    auto *cb = new QHBoxLayout;
    excelbutton = new QPushButton(QStringLiteral("Експорт към EXCEL"), coords);
    wordbutton = new QPushButton(QStringLiteral("Експорт към WORD"), coords);
    geographiccheck = new QCheckBox(QStringLiteral("Географски"), coords);
    excelbutton->setObjectName("excelbutton");
    wordbutton->setObjectName("wordbutton");
    geographiccheck->setObjectName("geographiccheck");
    cb->addWidget(excelbutton);
    cb->addWidget(wordbutton);
    cb->addWidget(geographiccheck);
    cb->addStretch();
    cl->addLayout(cb);
    wordaction = new QAction(QStringLiteral("Експорт към  WORD"), pointsview);
    excelaction = new QAction(QStringLiteral("Експорт към  EXCEL"), pointsview);
    txtaction = new QAction(QStringLiteral("Експорт в *.txt"), pointsview);
    kmlaction = new QAction(QStringLiteral("KML"), pointsview);
    clipboardaction = new QAction(QStringLiteral("Copy to Clipboard"), pointsview);
    for (QAction *a : {wordaction, excelaction, txtaction, kmlaction, clipboardaction})
        pointsview->addAction(a);
    PageControl1->addTab(coords, QStringLiteral("Координати"));

    // 6. and 7. The forest contours of the cadastre and the project's sub-compartments.
    lesgrid = datagrid(PageControl1, "lesgrid");
    PageControl1->addTab(lesgrid, QStringLiteral("Подотдели от кадастъра"));
    sepodgrid = datagrid(PageControl1, "sepodgrid");
    sepodgrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    sepodexcelaction = new QAction(QStringLiteral("Експорт към Excel"), sepodgrid);
    sepodgrid->addAction(sepodexcelaction);
    PageControl1->addTab(sepodgrid, QStringLiteral("Подотдели от лесоустройство"));

    auto *buttons = new QHBoxLayout;
    exitbutton = new QPushButton(QStringLiteral("Изход"), this);
    showbutton = new QPushButton(QStringLiteral("Извеждане"), this);
    exitbutton->setObjectName("exitbutton");
    showbutton->setObjectName("showbutton");
    buttons->addStretch();
    buttons->addWidget(showbutton);
    buttons->addWidget(exitbutton);
    layout->addLayout(buttons);

    // The numbers are the steps of movecadcursor; 0 reads the current property again.
    connect(firstbutton, &QToolButton::clicked, this, [this] { move(-2); });
    connect(priorbutton, &QToolButton::clicked, this, [this] { move(-1); });
    connect(nextbutton, &QToolButton::clicked, this, [this] { move(1); });
    connect(lastbutton, &QToolButton::clicked, this, [this] { move(2); });
    connect(refreshbutton, &QToolButton::clicked, this, [this] { move(0); });
    // editingFinished comes both on Enter and when the field loses focus, so numberleft may run
    // with nothing changed.
    connect(numberedit, &QLineEdit::editingFinished, this, [this] { numberleft(); });
    connect(searchbutton, &QToolButton::clicked, this, [this] { findnumber(); });
    connect(googlebutton, &QToolButton::clicked, this, [this] { showgoogleearth(); });
    connect(showownerbutton, &QPushButton::clicked, this, [this] { showowner(); });
    connect(ownersgrid, &QTableWidget::cellDoubleClicked, this, [this] { showowner(); });
    // clicked answers the user's actions only, not setChecked, so refresh can set this box without
    // starting the handler again.
    connect(allownerscheck, &QCheckBox::clicked, this, [this](bool on) { showallowners(on); });
    connect(geographiccheck, &QCheckBox::clicked, this, [this](bool on) { geographic(on); });
    connect(excelbutton, &QPushButton::clicked, this, [this] { exportpointsexcel(); });
    connect(excelaction, &QAction::triggered, this, [this] { exportpointsexcel(); });
    connect(clipboardaction, &QAction::triggered, this, [this] { copypoints(); });
    connect(kmlaction, &QAction::triggered, this, [this] { savekml(); });
    connect(sepodexcelaction, &QAction::triggered, this, [this] { exportsubcompartments(); });
    connect(showbutton, &QPushButton::clicked, this, [this] { showonmap(); });
    connect(exitbutton, &QPushButton::clicked, this, &QDialog::accept);
    connect(wordbutton, &QPushButton::clicked, this, [this] { exportpointsword(); });
    connect(wordaction, &QAction::triggered, this, [this] { exportpointsword(); });
    connect(txtaction, &QAction::triggered, this, [this] { exportpointstxt(); });
    resize(900, 680);
}

void TfImoti::showEvent(QShowEvent *event)
{
    // The first showing applies the saved settings and fills the card; when the dialog is shown
    // again, nothing is reset.
    if (!shownonce_) {
        shownonce_ = true;
        tshowallformparams &p = showallparams("fImoti");
        p.apply(this, PageControl1, imotallowners());
        // Without a saved width the card opens on its last tab.
        if (p.width() <= 0)
            PageControl1->setCurrentIndex(PageControl1->count() - 1);
        // Filling an empty combo box can select its first item. refresh clears the choice, so it
        // has to come afterwards.
        fillscalecombo(*scalecombo, false);
        refresh();
        allownerscheck->setChecked(imotallowners());
        datatypecombo->setEnabled(false);
        geographiccheck->setChecked(shellsettings().geographiccoords);
    }
    QDialog::showEvent(event);
}

void TfImoti::done(int result)
{
    // accept, reject and closing the window all end in done, so the settings are captured on each
    // way out, and before QDialog::done hides the card.
    showallparams("fImoti").capture(this, PageControl1, imotallowners());
    QDialog::done(result);
}

std::string TfImoti::identifier() const
{
    return cadidstr(0, true, key_);
}

std::string TfImoti::title() const
{
    return file_ && file_->currentzeml() ? file_->currentzeml()->title() : std::string();
}

// Redraws the card for the row under the tNomKE cursor. key_ is set first because the title, the
// points and the queries are all built from it. setreadonly comes last, since it enables the map
// viewer's button by the contour located here. Each change of property or file has to end with
// this call.
void TfImoti::refresh()
{
    db::Table *ke = data_.table("tNomKE");
    // The key is read as a floating number and rounded to an integer. An empty table gives 0, and
    // the queries further down are then not opened.
    key_ = ke && !ke->empty() ? std::llround(ke->asfloat("NOMKE")) : 0;
    numberedit->setText(w(identifier()));
    // Kept as the field shows it, so that numberleft can tell a typed number from an untouched
    // one.
    entered_ = numberedit->text();
    setWindowTitle(w(std::string("Имот № "_w) + identifier() + " -" + " " + title()));

    // The points; locating them makes the contour the file's current object.
    if (file_)
        file_->objectpointsgrid(1, points->grid(), shellsettings().geographiccoords, false, 0, key_);
    else
        resetpointsgrid(points->grid());
    points->reset();
    pointsview->resizeColumnsToContents();
    tcontour *contour = file_ ? file_->currentobject : nullptr;
    if (contour && key_ > 0) {
        // A contour whose calcarea fails is shown as open. Both marks are cleared in the other
        // branch, or those of the property shown before would stay.
        opencontourlabel->setVisible(!contour->calcarea());
        selectedcheck->setChecked(contour->selected != 0);
    } else {
        opencontourlabel->hide();
        selectedcheck->setChecked(false);
    }
    // The contours carry no scale of their own in this program's files.
    scalecombo->setCurrentIndex(-1);

    fillpanel();
    fillbuildings();

    const double plost = ke && !ke->empty() ? ke->asfloat("PLOST") : 0;
    const double a2 = ke && !ke->empty() ? ke->asfloat("A2") : 0;
    const double a3 = ke && !ke->empty() ? ke->asfloat("A3") : 0;
    // The area left for the main category. With PLOST 12500, A2 3000 and A3 1500 it is 8000 square
    // metres, shown as 8 decares with three decimals. A rest of zero or less leaves the field
    // empty.
    const double rest = plost - (a2 + a3);
    restarea->setText(rest > 0 ? w(fixedtext(rest / 1000, 7, 3)) : QString());

    allownerscheck->setChecked(imotallowners());
    const std::string datatype = data_.fieldtext("tNomKE", "DATATYPE");
    const QColor colour = datatypecolour(datatype);
    datatypecombo->setCurrentIndex(datatypeindex(datatype));
    colourcadgrid(*lesgrid, colour, false);
    colourcadgrid(*buildingsgrid, colour, false);
    // Owners are coloured by their own rows only when all owners are listed; otherwise they take
    // the property's colour.
    colourcadgrid(*ownersgrid, colour, imotallowners());

    // fillforest makes new items, which have no colour yet, so its grid is coloured after it.
    fillforest();
    colourcadgrid(*lesgrid, colour, false);
    fillsubcompartments();
    setreadonly();
}

void TfImoti::fillpanel()
{
    const auto field = [this](std::string_view name) { return data_.fieldtext("tNomKE", name); };
    const auto set = [](QLineEdit *e, const std::string &text) { e->setText(w(trimright(text))); };
    // Shows a code and beside it the name found for it. The column in the property's row and the
    // key column in the nomenclature may differ, so both are passed: the value of VTNEW is
    // searched in column VT of tNvtnew, and the NAME found there is shown.
    const auto named = [&](QLineEdit *code, QLineEdit *name, std::string_view codefield, std::string_view source,
                           std::string_view key, std::string_view result) {
        const std::string value = field(codefield);
        set(code, value);
        set(name, data_.lookup(source, key, value, result));
    };
    areaedit->setText(w(trimspaces(field("PLOST"))));
    named(ntpedit, ntpname, "NTP", "tNntp", "NTP", "NAME");
    named(ntpnewedit, ntpnewname, "NTPNEW", "tNntpnew", "NTP", "NAME");
    named(vtedit, vtname, "VT", "tNVT", "VT", "NAME");
    named(vtnewedit, vtnewname, "VTNEW", "tNvtnew", "VT", "NAME");
    named(planedit, planname, "PLAN", "tNomPlanove", "PLAN", "nomdat");
    named(mesedit, mesname, "MES", "tNomME", "MES", "IME");
    named(vsedit, vsname, "VS", "tNVS", "VS", "NAME");
    const std::string street = field("NOMUL");
    set(streetedit, street);
    set(streetname, data_.lookup("tNomUl", "NOMUL", street, "ulime1"));
    set(numberonstreet, field("NOM"));

    // Other data: the former plan's from the additional data of the property.
    db::Table *im = data_.table("tDopDanniIm");
    // extra tells whether the row under the cursor belongs to this property. After a miss the
    // cursor is put on the first row, which is some other property's, and the flag keeps its
    // values off the card.
    bool extra = false;
    if (im && key_ > 0) {
        extra = im->findkey({std::to_string(key_)});
        if (!extra)
            im->first();
    }
    // A name not singled out here is taken as a column of tNomKE, so a new entry in build's list
    // needs a branch only if its text comes from elsewhere.
    for (auto &[name, edit] : otherdata) {
        std::string text;
        if (name == "wastname")
            text = data_.lookup("tNzem", "NOMER", field("WAST"), "NAME");
        else if (name == "nwgname")
            text = data_.lookup("tNzakon", "NWG", field("NWG"), "NAME");
        else if (name == "vsname")
            text = data_.lookup("tNVS", "VS", field("VS"), "NAME");
        else if (name == "OLDNOMKE" || name == "KW" || name == "PARCEL" || name == "GODCAD" || name == "GODREG" ||
                 name == "OLDPLAN")
            text = extra ? data_.fieldtext("tDopDanniIm", name) : std::string();
        else
            text = field(name);
        set(edit, text);
    }
    vavodcheck->setChecked(field("VAVOD") == "T");

    set(katedit, field("KAT"));
    set(kat2edit, field("KAT2"));
    set(kat3edit, field("KAT3"));
    set(a2edit, field("A2"));
    set(a3edit, field("A3"));

    fillcadgrid(*ownersgrid, data_, "tSobstLookUp");
    fillcadgrid(*restrictionsgrid, data_, "tIMOGR");
}

namespace
{

// A table of the district in a statement: the district's code, the table's
// letters and ".dbf", quoted.
std::string districttable(const T_dmCadData &data, std::string_view letters)
{
    return db::quoteidentifier(data.code() + std::string(letters) + ".dbf");
}

} // namespace

// A property's key ends in 00 and its buildings take the next 99 numbers: for 10100500 the range
// is 10100501 to 10100599. Only buildings of the property's own data type are listed, and coalesce
// makes a missing type equal to the empty one.
void TfImoti::fillbuildings()
{
    tdmquery *q = data_.query("qIMSGR");
    buildingsgrid->setRowCount(0);
    if (!q)
        return;
    try {
        // The query belongs to the data module and is used again for each property, so it is
        // closed before its text changes.
        q->close();
        q->setfolder(data_.folder());
        // Values go in as parameters; the table names are the district's five digits.
        q->setsql("select K.NOMKE, K.NOMUL, K.NOM, K.VS, K.TYP, K.REG, S.PLOST, S.ETAJ, S.OLDNOM, S.FUNCP, "
                  "S.FUNCPNEW, S.CONST from " +
                  districttable(data_, "ke") + " K join " + districttable(data_, "sg") +
                  " S on K.NOMKE = S.NOMKE where K.NOMKE > cast(:low as integer) and K.NOMKE <= cast(:high as "
                  "integer) and coalesce(K.DATATYPE, '') = :datatype order by K.NOMKE");
        q->setparam(":low", std::to_string(key_));
        q->setparam(":high", std::to_string(key_ + 99));
        q->setparam(":datatype", trimright(data_.fieldtext("tNomKE", "DATATYPE")));
        // Without a property or a district the query stays closed, and an error closes it again.
        // fillcadgrid then shows the headings only, and the count below is 0.
        if (key_ > 0 && !data_.code().empty())
            q->open();
    } catch (const std::exception &) {
        q->close();
        showmsg(std::string("Грешка при извеждане на сградите за имот № "_w) + identifier());
    }
    fillcadgrid(*buildingsgrid, data_, "qIMSGR");
    const int n = buildingsgrid->rowCount();
    // One row takes the singular word; zero and larger counts take the plural.
    buildingscount->setText(QStringLiteral("Намерени са %1%2за сгради")
                                .arg(n)
                                .arg(n == 1 ? QStringLiteral(" запис ") : QStringLiteral(" записа ")));
}

// Lists the property's intersections with forest contours: the "gi" table gives the area of each
// intersection and the "le" table describes the contour, joined through NOMLE. The join is an
// inner one, so an intersection whose contour is absent from "le" is not listed.
void TfImoti::fillforest()
{
    tdmquery *q = data_.query("qIMLES");
    if (!q)
        return;
    try {
        q->close();
        q->setfolder(data_.folder());
        q->setsql("select G.NOMKE, G.NOMLE, G.OTDEL, G.PODOTDEL, G.AREA, L.DL as DL_1, L.VG, L.DV, L.MES, "
                  "L.VP, L.PROIZHOD, L.PRED, L.PODNOMER from " +
                  districttable(data_, "gi") + " G join " + districttable(data_, "le") +
                  " L on G.NOMLE = L.NOMKE where G.NOMKE = cast(:key as integer) order by G.NOMLE");
        q->setparam(":key", std::to_string(key_));
        if (key_ > 0 && !data_.code().empty())
            q->open();
    } catch (const std::exception &e) {
        q->close();
        showmsg(std::string("Грешка при извеждане на сеченията между имоти и подотдели "_w) + e.what());
    }
    fillcadgrid(*lesgrid, data_, "qIMLES");
}

// Lists the intersections with the sub-compartments of the forest project. Unlike the two queries
// above, this one is local, reads the tables named by the map's own code from the map's folder,
// and finds the property by district, region and number instead of NOMKE. The card's parents must
// lead to a map window that holds the file, or the grid shows its headings only.
void TfImoti::fillsubcompartments()
{
    const QStringList captions = {QStringLiteral("Отдел"),        QStringLiteral("Подотдел"),
                                  QStringLiteral("Сечение кв.м."), QStringLiteral("Вид подотдел"),
                                  QStringLiteral("Група гори"),   QStringLiteral("Вид гори")};
    sepodgrid->clear();
    sepodgrid->setRowCount(0);
    sepodgrid->setColumnCount(int(captions.size()));
    sepodgrid->setHorizontalHeaderLabels(captions);
    tafile *map = holdingmap(parentWidget(), file_);
    if (!map || !map->gs().hascode() || key_ <= 0)
        return;
    const std::string code = trimblanks(map->gs().code());
    // The left join keeps an intersection whose sub-compartment is absent from the "po" table; the
    // columns taken from P are then null.
    tdmquery q("qIMSEPOD", "select S.OTDEL, S.POD, P.XA, P.VG, P.VG18, P.VP, S.AREA from " +
                               db::quoteidentifier(code + "se.dbf") + " S left join " +
                               db::quoteidentifier(code + "po.dbf") +
                               " P on S.OTDEL = P.OTDEL and S.POD = P.POD where S.EKATTE = :ekatte and S.MASIV = "
                               "cast(:region as integer) and S.IMOT = cast(:property as integer) "
                               "order by S.OTDEL, S.POD");
    q.setfolder(cadfolderof(map->name));
    q.setparam(":ekatte", ekatte_);
    q.setparam(":region", std::to_string(nomkeregion(key_)));
    q.setparam(":property", std::to_string(nomkeproperty(key_)));
    // rows goes into the grid and sepodrows_ is kept for the Excel export. Both are filled
    // together, row for row.
    std::vector<QStringList> rows;
    sepodrows_.clear();
    try {
        q.open();
        // Finds a nomenclature name by comparing codes as numbers, so "07" and "7" are the same
        // code. An empty code gives an empty name. The table is shared with other users of the
        // nomenclature module, so its record is noted before the search and returned to
        // afterwards.
        const auto name = [](std::string_view table, std::string_view key, const std::string &code) {
            T_dmNom *nom = _dmNom();
            db::Table *t = nom ? nom->table(table) : nullptr;
            if (!t || trimblanks(code).empty())
                return std::string();
            const uint32_t keep = t->recno();
            std::string found;
            const double wanted = textdouble(trimblanks(code));
            for (t->first(); !t->eof(); t->next())
                if (t->asfloat(key) == wanted) {
                    found = trimright(t->asstring("NAME"));
                    break;
                }
            if (keep == 0 || !t->moveto(keep))
                t->first();
            return found;
        };
        for (; !q.eof(); q.next()) {
            tsepodrow row;
            row.otdel = shortpadleft(trimblanks(q.asstring("OTDEL")), 5);
            row.pod = trimright(q.asstring("POD")).substr(0, 8);
            row.area = q.asfloat("AREA");
            row.vpname = name("tNVP", "VP", q.asstring("VP"));
            row.vgname = name("tNVG", "VG", q.asstring("VG"));
            row.vgname18 = name("tnvg18", "KOD", q.asstring("VG18"));
            row.xa = q.asfloat("XA");
            row.vg = q.asfloat("VG");
            row.vg18 = q.asfloat("VG18");
            row.vp = q.asfloat("VP");
            // The cells follow the order of the captions above.
            rows.push_back({w(row.otdel), w(row.pod), w(fixedtext(row.area, 1, 0)), w(row.vpname), w(row.vgname),
                            w(row.vgname18)});
            sepodrows_.push_back(std::move(row));
        }
    } catch (const std::exception &e) {
        showmsg(std::string("Грешка при извеждане на сеченията между имоти и подотдели от лесоустройствения проект "_w) +
                e.what());
        // Both lists are emptied, so a read that broke off halfway leaves neither a partial grid
        // nor a partial export.
        rows.clear();
        sepodrows_.clear();
    }
    sepodgrid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(captions.size()); ++c)
            sepodgrid->setItem(r, c, new QTableWidgetItem(rows[size_t(r)][c]));
    sepodgrid->resizeColumnsToContents();
}

// Makes the card a viewer in which only the number field accepts typing. The buttons for the map
// viewer, KML and the right card depend on functions installed elsewhere and are enabled only when
// those are present.
void TfImoti::setreadonly()
{
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e != numberedit)
            e->setReadOnly(true);
    // The boxes are closed to mouse and keyboard instead of being disabled, so they keep their
    // normal look and stay easy to read.
    for (QCheckBox *c : {vavodcheck, selectedcheck}) {
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
    }
    scalecombo->setEnabled(false);
    datatypecombo->setEnabled(false);
    searchbutton->setEnabled(true);
    // The map viewer needs the contour and the desktop's program for it.
    googlebutton->setEnabled(file_ && file_->currentobject && kmlshell().open);
    kmlaction->setEnabled(file_ && kmlshell().savedialog);
    showownerbutton->setEnabled(bool(cadcards::rightcard()));
}

void TfImoti::move(int step)
{
    movecadcursor(data_, "tNomKE", step, key_);
    refresh();
}

// Goes to the typed number. An unchanged text is ignored, a text that gives key 0 is left as
// typed, and one that is no property or is not in the table is replaced by the former number.
// gotocadkey puts the cursor back after a miss, so the rest of the card needs no refresh.
void TfImoti::numberleft()
{
    if (numberedit->text() == entered_)
        return;
    int32_t unit = 0;
    const std::optional<int64_t> key = cadidtonomke(towin(numberedit->text()), unit);
    if (key && *key == 0)
        return;
    if (key && isnomkeproperty(std::to_string(*key)) && gotoproperty(*key)) {
        refresh();
        return;
    }
    numberedit->setText(entered_);
}

void TfImoti::findnumber()
{
    int64_t key = key_;
    cadfiles::tafilec *file = file_;
    // The search may come back with another file as well as another key. It works on local copies,
    // so when it returns false neither member has changed.
    if (!FindCadastralNumber(this, data_, file, 1, key, holdingmap(parentWidget(), file_)))
        return;
    if (file != file_) {
        // ekatte_ belongs to file_ and has to change with it, as the sub-compartment query and the
        // Excel file name use it.
        file_ = file;
        ekatte_ = file_ ? file_->zemlcode() : std::string();
    }
    // A key that is no property leaves the card where it was.
    if (isnomkeproperty(std::to_string(key)))
        gotoproperty(key);
    refresh();
}

void TfImoti::showowner()
{
    if (ownersgrid->rowCount() == 0 || !cadcards::rightcard())
        return;
    // With no current row currentRow gives -1, and the first owner is taken.
    const int row = std::max(0, ownersgrid->currentRow());
    const QTableWidgetItem *first = ownersgrid->item(row, 0);
    cadcards::trightcardrequest request;
    // This and the EGN below are the hidden keys that fillcadgrid put into the first cell. A row
    // without a NOMKE falls back to the property on the card.
    request.identifier = first ? trimblanks(towin(first->data(Qt::UserRole).toString())) : std::string();
    if (request.identifier.empty())
        request.identifier = std::to_string(key_);
    request.egn = first ? towin(first->data(Qt::UserRole + 1).toString()) : std::string();
    request.file = file_;
    request.kind = 1;
    request.datatype = int32_t(valint64(trimblanks(data_.fieldtext("tNomKE", "DATATYPE"))));
    cadcards::openrightcard(this, request);
}

void TfImoti::showallowners(bool on)
{
    // The order matters: first the setting, then afterscroll so that the module can act on it,
    // then the grid. The refilled items have to be coloured again, row by row when all owners are
    // shown.
    imotallowners() = on;
    data_.afterscroll("tNomKE");
    fillcadgrid(*ownersgrid, data_, "tSobstLookUp");
    colourcadgrid(*ownersgrid, datatypecolour(data_.fieldtext("tNomKE", "DATATYPE")), on);
}

// The flag lives in the shell's settings and is passed along with the points when they go out as
// KML, so it must agree with what the grid holds. That is why the grid is refilled together with
// the change.
void TfImoti::geographic(bool on)
{
    shellsettings().geographiccoords = on;
    if (file_)
        file_->objectpointsgrid(1, points->grid(), on, false, 0, key_);
    points->reset();
    pointsview->resizeColumnsToContents();
}

void TfImoti::exportpointsexcel()
{
    ExportGridToExcel(this, *points,
                      std::string("Координати на точки за имот номер "_w) + identifier() + std::string(" в "_w) +
                          title(),
                      file_, ekatte_ + "." + trimblanks(identifier()) + "coor");
}

void TfImoti::exportpointsword()
{
    exports::gridtoword(this, exports::gridrows(points->grid()), exports::gridwidths(points->grid()),
                        std::string("Координати на точки за имот номер "_w) + identifier());
}

void TfImoti::exportpointstxt()
{
    const std::string folder = file_ ? enginepath(nativepath(file_->name()).parent_path()) : std::string();
    exports::gridtotxt(this, folder, trimblanks(identifier()) + "_coo.txt", exports::gridrows(points->grid()),
                       {1, 2, 3, 4}, std::string("Координати на точки за имот номер "_w) + identifier());
}

void TfImoti::copypoints()
{
    const std::string text = cadpointsclipboard(points->grid());
    // An empty text means that there are no points, and the clipboard then keeps what it had.
    if (!text.empty())
        QApplication::clipboard()->setText(w(text));
}

namespace
{

// The label point of the file's current object with the file's origin added.
void labelpoint(const cadfiles::tafilec &file, double &x, double &y)
{
    x = file.currentobject ? file.currentobject->labelx + file.originx : 0;
    y = file.currentobject ? file.currentobject->labely + file.originy : 0;
}

} // namespace

void TfImoti::savekml()
{
    if (!file_)
        return;
    double x = 0, y = 0;
    labelpoint(*file_, x, y);
    savepropertykml(cadfolderof(file_->name()), identifier() + ".kml", identifier(),
                    shellsettings().geographiccoords, x, y, file_->csystem(), points->grid());
}

void TfImoti::showgoogleearth()
{
    if (!file_ || !file_->currentobject)
        return;
    double x = 0, y = 0;
    labelpoint(*file_, x, y);
    try {
        showpropertykml(identifier() + ".kml", identifier(), points->grid(), shellsettings().geographiccoords, x, y,
                        file_->csystem());
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

void TfImoti::showonmap()
{
    // The card stays up: hiding a modal dialog would end it.
    if (!file_ || !file_->showobject(1, true, 0, key_))
        showmsg("Контурът не е намерен в графиката."_w);
}

// Works from sepodrows_ instead of the grid, because those rows also hold XA and the numeric codes
// behind the names. These four go out as fields marked not visible.
void TfImoti::exportsubcompartments()
{
    if (sepodrows_.empty()) {
        showmsg("Няма данни за експорт"_w);
        return;
    }
    using exports::tfieldkind;
    exports::tdataset dataset;
    dataset.name = "qIMSEPOD";
    // A null caption leaves the field's own name as its heading. The other captions are UTF-8
    // literals and are converted to Windows-1251 here.
    const auto field = [&](const char *name, const char *caption, tfieldkind kind, double width, bool visible) {
        dataset.fields.push_back({name, caption ? std::string(cp1251::fromutf8(caption)) : std::string(name), kind,
                                  width, visible});
    };
    field("OTDEL", "Отдел", tfieldkind::string, 5, true);
    field("POD", "Подотдел", tfieldkind::string, 8, true);
    field("AREA", "Сечение кв.м.", tfieldkind::floating, 12, true);
    field("vpname", "Вид подотдел", tfieldkind::string, 20, true);
    field("vgname", "Група гори", tfieldkind::string, 20, true);
    field("vgname18", "Вид гори", tfieldkind::string, 20, true);
    field("XA", "Площ в ха", tfieldkind::floating, 10, false);
    field("VG", nullptr, tfieldkind::integer, 3, false);
    field("VG18", nullptr, tfieldkind::integer, 3, false);
    field("VP", nullptr, tfieldkind::integer, 3, false);
    for (const tsepodrow &r : sepodrows_) {
        const auto number = [](double v, int decimals) {
            return exports::tdatasetvalue{fixedtext(v, decimals, 0), v};
        };
        // The values have to stand in the order of the field calls above. A text value carries 0
        // as its number.
        dataset.records.push_back({{r.otdel, 0},
                                   {r.pod, 0},
                                   number(r.area, 1),
                                   {r.vpname, 0},
                                   {r.vgname, 0},
                                   {r.vgname18, 0},
                                   number(r.xa, 4),
                                   number(r.vg, 0),
                                   number(r.vg18, 0),
                                   number(r.vp, 0)});
    }
    exports::datasettoxls(this, dataset, std::string(), "po_list.xls", holdingmap(parentWidget(), file_),
                          std::string("Списък на подотделите със сечение с имот номер "_w) + identifier());
}
