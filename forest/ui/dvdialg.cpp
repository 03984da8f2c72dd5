/*
 * Turns the results of a species row's last check into a caption and three grids of text, and
 * shows them in a modal dialog whose tables can't be edited. The grid builders work on tdvinputs
 * alone and return Windows-1251 strings with the index of the row to select; fillgrid converts
 * them to Qt text and puts them into the tables. The dialog does this once, in its constructor, so
 * later changes to the inputs don't reach it. Window placement lives in an entry of the shared
 * parameter list, applied on construction and on showing and captured on closing.
 */
#include "forest/ui/dvdialg.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "project/checks/yieldtables.h"
#include "project/tables/dmnom.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace
{

// The height-diameter table of each stock table 1-26, by the species the
// tables are named after; 0 for none.
constexpr int32_t hdofstock[yieldtablecount] = {1, 1,  2,  3,  4,  5, 6, 0,  7, 7, 8,  8,  9,
                                                9, 10, 11, 11, 12, 0, 0, 13, 0, 0, 14, 15, 16};

std::vector<std::string> headers(std::initializer_list<std::string_view> texts)
{
    // The iterator-pair constructor makes each string from its view; string_view does not convert
    // to string implicitly, so the views can't be passed on as a plain list.
    return {texts.begin(), texts.end()};
}

// Entered when the unit starts, so that the settings file's values reach it.
[[maybe_unused]] const tpageformparams &entered = TDVDlg::placement();

// Works on a grid that is already filled: clear drops the items, header and selection but keeps
// the dimensions, so both counts are set after it. The grid owns the items handed to setItem.
void fillgrid(QTableWidget &grid, const tdvgrid &g)
{
    grid.clear();
    grid.setColumnCount(int(g.headers.size()));
    grid.setRowCount(int(g.rows.size()));
    QStringList labels;
    for (const std::string &h : g.headers)
        labels << fromwin(h);
    grid.setHorizontalHeaderLabels(labels);
    for (int r = 0; r < int(g.rows.size()); ++r)
        for (int c = 0; c < int(g.rows[size_t(r)].size()); ++c) {
            auto *item = new QTableWidgetItem(fromwin(g.rows[size_t(r)][size_t(c)]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            grid.setItem(r, c, item);
        }
    grid.resizeColumnsToContents();
    // Skips -1, and also an index past the last row, for which item() would return null.
    if (g.selected >= 0 && g.selected < grid.rowCount()) {
        grid.selectRow(g.selected);
        grid.scrollToItem(grid.item(g.selected, 0), QAbstractItemView::PositionAtCenter);
    }
}

QTableWidget *newgrid(QWidget *parent, const char *name)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    // Every page's header looks the same, whether a row is selected or not.
    grid->horizontalHeader()->setHighlightSections(false);
    // Set while the grid has no rows, so it governs the height of those fillgrid adds later.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

} // namespace

// Table numbers start at 1 and the array at 0: stock table 3 reads hdofstock[2], which is 2, and
// table 8 reads hdofstock[7], which is 0. A number outside the range, such as 0 for no stock
// table, also gives 0.
int32_t dvhdtable(int32_t stocktable)
{
    return stocktable >= 1 && stocktable <= yieldtablecount ? hdofstock[stocktable - 1] : 0;
}

std::string dvcaption(const tdvinputs &in)
{
    // Without a yield table the dialog is named after the button that opens it.
    if (in.yieldtable == 0)
        return std::string("Данни дендробиометрия"_w);
    const T_dmNom *nom = _dmNom();
    // Without a nomenclature module the caption is the yield table's name and a trailing space.
    return std::string(yieldtablename(in.yieldtable)) + " " + (nom ? nom->codename("tNPROIZ", in.pr) : "");
}

tdvgrid dvstockgrid(const tdvinputs &in)
{
    tdvgrid g;
    g.headers = headers({"Височина"_w, "Запас 10"_w, "Запас на ха "_w, "Запас на xa с клони "_w});
    for (int32_t h = stocklowheight; h <= stockhighheight; ++h) {
        // Without a stock table each height still gets a row of four empty texts, so the row index
        // stays height minus stocklowheight and the selection below remains valid.
        if (in.stocktable <= 0) {
            g.rows.emplace_back(4);
            continue;
        }
        const float s = stockvalue(in.stocktable, h);
        // Share and density are both in tenths, hence the two divisions by 10: a table stock of
        // 200 with share 7 and density 8 gives 7 * 200 / 10 * 8 / 10 = 112. The branch value is a
        // percentage on top, so 15 makes that 128.8.
        const double perha = double(in.u) * s / 10 * in.p / 10;
        const double branched = perha * (double(branchvalue(in.stocktable, h)) / 100 + 1);
        g.rows.push_back(
            {intstr(h, 2), floatstr(s, 4, 0), doubletostr(perha, 4, 0), doubletostr(branched, 4, 0)});
    }
    // Halves go to the even height, as the check rounds them.
    const double rounded = std::nearbyint(in.h);
    // A height of 22.5 rounds to 22 and 23.5 to 24. Outside the table's range selected stays -1.
    if (rounded >= stocklowheight && rounded <= stockhighheight)
        g.selected = int(rounded) - stocklowheight;
    return g;
}

tdvgrid dvyieldgrid(const tdvinputs &in)
{
    tdvgrid g;
    g.headers = headers({"Години"_w, "Бонитет 1"_w, "Бонитет 2"_w, "Бонитет 3"_w, "Бонитет 4"_w});
    for (const tyieldrow &row : yieldtable()) {
        if (row.table != in.yieldtable || row.age <= 0)
            continue;
        // The count before the push is the index this row is about to get. Only an exact age
        // matches; an age between two table rows selects nothing.
        if (row.age == in.w)
            g.selected = int(g.rows.size());
        std::vector<std::string> texts{intstr(row.age, 3)};
        for (float h : row.heights)
            texts.push_back(floatstr(h, 6, 2));
        g.rows.push_back(std::move(texts));
    }
    return g;
}

tdvgrid dvheightgrid(const tdvinputs &in)
{
    tdvgrid g;
    g.headers = headers({"Диаметър"_w, "Височина от "_w, " до "_w});
    const int32_t hd = dvhdtable(in.stocktable);
    // The header alone is returned, so the tab shows its columns with no rows.
    if (hd == 0)
        return g;
    const thdtable &table = yielddata::heightdiameter[size_t(hd - 1)];
    for (int32_t k = 1; k <= hdclasscount; ++k) {
        const thdentry &e = table[size_t(k - 1)];
        // Class k stands for diameter 2k: 24 cm matches k = 12 and selects row 11. An odd diameter
        // matches no class and leaves nothing selected.
        if (2 * k == in.d)
            g.selected = k - 1;
        g.rows.push_back({intstr(2 * k, 3), floatstr(e.low, 5, 2), floatstr(e.high, 5, 2)});
    }
    return g;
}

tdvtables dvtables(const tdvinputs &in)
{
    // The order must follow the fields of tdvtables: the three grids share one type, so swapping
    // them would still compile.
    return {dvcaption(in), dvstockgrid(in), dvyieldgrid(in), dvheightgrid(in)};
}

TDVDlg::TDVDlg(QWidget *owner, const tdvinputs &inputs) : QDialog(owner)
{
    setObjectName("TDVDlg");
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    StringGrid1 = newgrid(this, "StringGrid1");
    StringGrid2 = newgrid(this, "StringGrid2");
    StringGrid3 = newgrid(this, "StringGrid3");
    PageControl1->addTab(StringGrid1, QString::fromUtf8("Запас"));
    PageControl1->addTab(StringGrid2, QString::fromUtf8("Бонитет"));
    PageControl1->addTab(StringGrid3, QString::fromUtf8("Височина"));

    OKBtn = new QPushButton(QString::fromUtf8("ОК"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QString::fromUtf8("Отказ"), this);
    CancelBtn->setObjectName("CancelBtn");
    // There is no help to show.
    HelpBtn = new QPushButton(QString::fromUtf8("Помощ"), this);
    HelpBtn->setObjectName("HelpBtn");
    HelpBtn->setEnabled(false);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    resize(480, 520);

    const tdvtables t = dvtables(inputs);
    setWindowTitle(fromwin(t.caption));
    fillgrid(*StringGrid1, t.stock);
    fillgrid(*StringGrid2, t.yield);
    fillgrid(*StringGrid3, t.height);
    // Comes after resize, so that a stored size can replace the default, and after the tabs are
    // added, so that a stored page exists to be shown.
    placement().apply(this, PageControl1);
}

bool TDVDlg::Execute(QWidget *owner, const tdvinputs &inputs)
{
    TDVDlg dialog(owner, inputs);
    return dialog.exec() == Accepted;
}

// Looks in the shared list for an entry of the right type and section name and makes a new one
// only when none matches. The returned reference stays owned by the list, so callers must not
// delete it.
tpageformparams &TDVDlg::placement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tpageformparams *>(list.at<tbaseobj>(i)); p && p->section() == "fdvdlg")
            return *p;
    return *new tpageformparams("fdvdlg"); // the list owns it
}

void TDVDlg::showEvent(QShowEvent *event)
{
    placement().apply(this, PageControl1);
    QDialog::showEvent(event);
}

void TDVDlg::done(int result)
{
    // Captured before the base call, which hides the dialog. Accepting and rejecting both pass
    // through done, so the placement is kept whichever button closes it.
    placement().capture(this, PageControl1);
    QDialog::done(result);
}

bool showdvdialog(QWidget *owner, const tdvinputs &inputs)
{
    return TDVDlg::Execute(owner, inputs);
}
