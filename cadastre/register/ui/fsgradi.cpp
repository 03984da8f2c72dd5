/*
 * Shows one building of the register as a read-only card: its fields with the names of their
 * codes, its owners, and the coordinates of its points. The cursor of the data set tNomKESgradi is
 * the state that everything hangs on: the arrow buttons, the number box and the search move it,
 * and refresh() then reads the key again and refills the card from it. The points come from the
 * cadastral file, which may be null; the grid is then only reset. The constructor builds the
 * widgets and opens the data set at the wanted building, but nothing is filled until the first
 * showEvent. The choices for geographic coordinates and for all owners are kept outside the card,
 * so refresh() sets their check boxes from there.
 */
#include "cadastre/register/ui/fsgradi.h"

#include "cadastre/files/afilec.h"
#include "cadastre/register/dmcaddata.h"
#include "cadastre/register/ui/cardlinks.h"
#include "cadastre/register/ui/exporttoexcel.h"
#include "cadastre/register/ui/fimoti.h"
#include "cadastre/register/ui/ftarsene.h"
#include "exports/gridtext.h"
#include "exports/ui/gridword.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/listhelpers.h"
#include "foundation/ui/params.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// Register values and the _w literals are in the Windows code page and pass through here before a
// widget shows them; towin() is the way back. The captions in the box tables are UTF-8 and must
// not go through it.
QString w(std::string_view text)
{
    return fromwin(text);
}

// A box of the card: its field, the data set it comes from, and the code
// table that names its value.
struct tboxdef {
    // Also the key of the box in boxes, so a field may appear only once across both tables: box()
    // returns the first match.
    const char *field;
    const char *caption;
    const char *component;
    // These three are set together or not at all. A null source means that the value has no code
    // table: the card then makes one wide box and no name box.
    const char *source = nullptr, *key = nullptr, *result = nullptr;
};

// The order is the layout: two entries share a grid row, so VS and CONST stand on row 0 and FUNCP
// starts row 1.
const tboxdef panelboxes[] = {
    {"VS", "Вид собственост:", "tNomKESgradi", "tNVS", "VS", "NAME"},
    {"CONST", "Конструкция", "tSgradi", "tNconst", "CONST", "NAME"},
    {"FUNCP", "Функц. предназн.", "tSgradi", "tNfunc", "FUNCP", "NAME"},
    {"FUNCPNEW", "Ново функц. предназн.", "tSgradi", "tNfpNew", "FUNCP", "NAME"},
    {"GOD", "Година на постр.", "tSgradi"},
    {"ETAJ", "Брой етажи", "tSgradi"},
    {"ET2", "Брой етажи при склон", "tSgradi"},
    {"RPLOST", "Разгъната площ", "tSgradi"},
    {"LEGAL", "Данни за законност", "tSgradi"},
    {"NOMUL", "Улица", "tNomKESgradi", "tNomUl", "NOMUL", "ulime1"},
    {"NOM", "Номер", "tNomKESgradi"},
    {"BLOK", "Блок", "tSgradi"},
};

// Boxes of the page that stays visible for units and parts of buildings too.
const tboxdef otherboxes[] = {
    {"BRPOM", "Брой помещ.", "tSgradi"},
    {"REGDATE", "Дата на рег.", "tNomKESgradi"},
    {"ENDDATE", "Дата на пр. на рег.", "tNomKESgradi"},
    {"PARTIDA", "Партида от им. рег.", "tNomKESgradi"},
    {"LEGALDATA", "Док. за законност", "tSgradi"},
    {"OLDNOM", "Стар план. номер", "tSgradi"},
    {"TYP", "Тип", "tNomKESgradi", "tNntpnn", "TYP", "NAME"},
};

} // namespace

// The file may be null; the land district code then stays empty and the card works from the data
// sets alone.
TfSgradi::TfSgradi(QWidget *owner, T_dmCadData &data, const std::string &identifier, cadfiles::tafilec *file)
    : QDialog(owner), data_(data), file_(file)
{
    setObjectName("fSgradi");
    if (file_)
        ekatte_ = file_->zemlcode();
    build();
    opencadkey(
        data_, "tNomKESgradi", trimblanks(identifier),
        std::string("Сградата %s не е намерена в базата данни. Ще ви бъде показана първата сграда от землището."_w));
}

TfSgradi::~TfSgradi() = default;

// Moves the data set only; the card goes on showing the old building until refresh() is called.
bool TfSgradi::gotobuilding(int64_t key)
{
    return gotocadkey(data_, "tNomKESgradi", key);
}

// Finds a box by its field, or by the field with "name" added for the box beside a code. Gives
// null for an unknown name, so callers with a name that might be missing must check.
QLineEdit *TfSgradi::box(std::string_view field) const
{
    for (const auto &[name, edit] : boxes)
        if (name == field)
            return edit;
    return nullptr;
}

void TfSgradi::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    layout->addLayout(bar);
    bar->addWidget(new QLabel(QStringLiteral("№ на сграда:"), this));
    numberedit = new QLineEdit(this);
    numberedit->setObjectName("numberedit");
    numberedit->setMaxLength(14);
    numberedit->setFixedWidth(120);
    addkeyfilter(numberedit, kfDot);
    bar->addWidget(numberedit);
    searchbutton = cadspeedbutton(this, QStringLiteral("..."), QString(), "searchbutton");
    bar->addWidget(searchbutton);
    bar->addWidget(new QLabel(QStringLiteral("Площ :"), this));
    QLineEdit *area = cadshownedit(this, "PLOST");
    area->setFixedWidth(100);
    // PLOST stands in neither box table, so it is entered in boxes by hand here and filled by hand
    // in fillboxes().
    boxes.emplace_back("PLOST", area);
    bar->addWidget(area);
    bar->addWidget(new QLabel(QStringLiteral("кв.м"), this));
    bar->addStretch();
    firstbutton = cadspeedbutton(this, QStringLiteral("|<"), QStringLiteral("Първи"), "firstbutton");
    priorbutton = cadspeedbutton(this, QStringLiteral("<"), QStringLiteral("Предишен"), "priorbutton");
    nextbutton = cadspeedbutton(this, QStringLiteral(">"), QStringLiteral("Следващ"), "nextbutton");
    lastbutton = cadspeedbutton(this, QStringLiteral(">|"), QStringLiteral("Последен"), "lastbutton");
    refreshbutton = cadspeedbutton(this, QStringLiteral("↻"), QStringLiteral("Възстановяване"), "refreshbutton");
    for (QToolButton *b : {firstbutton, priorbutton, nextbutton, lastbutton, refreshbutton})
        bar->addWidget(b);

    buildingpanel = new QWidget(this);
    auto *g = new QGridLayout(buildingpanel);
    g->setContentsMargins(0, 0, 0, 0);
    int row = 0, column = 0;
    // Lays a box into a grid of six columns, two groups of label, code and name starting at
    // columns 0 and 3. The row and column are references and carry on from call to call: after a
    // box at 0 the column becomes 3, after one at 3 it returns to 0 and the row grows by one.
    const auto add = [&](QWidget *parent, QGridLayout *grid, const tboxdef &d, int &r, int &c) {
        grid->addWidget(new QLabel(QString::fromUtf8(d.caption), parent), r, c);
        QLineEdit *code = cadshownedit(parent, d.field);
        boxes.emplace_back(d.field, code);
        // A coded field gets two boxes, for example VS for the code and VSname for its meaning.
        // fillboxes() builds the same name, so the suffix must stay equal in both places.
        if (d.source) {
            code->setFixedWidth(60);
            grid->addWidget(code, r, c + 1);
            QLineEdit *name = cadshownedit(parent, std::string(d.field) + "name");
            boxes.emplace_back(std::string(d.field) + "name", name);
            grid->addWidget(name, r, c + 2);
        } else {
            // Without a code table the box takes the columns of both code and name, which keeps
            // the two groups aligned.
            grid->addWidget(code, r, c + 1, 1, 2);
        }
        if (c == 0) {
            c = 3;
        } else {
            c = 0;
            ++r;
        }
    };
    for (const tboxdef &d : panelboxes)
        add(buildingpanel, g, d, row, column);
    // An odd number of boxes leaves the last row half full, and the check boxes must start below
    // it. The twelve entries of now end with column 0 and row 6, so nothing is added.
    if (column != 0)
        ++row;
    pravocheck = new QCheckBox(QStringLiteral("Право на строеж"), buildingpanel);
    pravocheck->setObjectName("pravocheck");
    g->addWidget(pravocheck, row, 0, 1, 2);
    statuscombo = new townerdrawcombo(buildingpanel);
    statuscombo->setObjectName("statuscombo");
    statuscombo->addItems(
        {QStringLiteral("Нормална сграда"), QStringLiteral("Проектна сграда"), QStringLiteral("Историческа сграда")});
    // The cast holds because the combo was created as a townerdrawcombo just above. The texts are
    // drawn black, green and red in the order of the items; the clamp keeps an index of -1 or one
    // past the end inside the colour array.
    static_cast<townerdrawcombo *>(statuscombo)
        ->setitemdrawer([combo = statuscombo](QPainter &canvas, int index, const QRect &rect, townerdrawstate state) {
            static const tcolor colours[] = {rgbcolor(0, 0, 0), clGreen, clRed};
            drawcomboitem(canvas, *combo, index, rect, state, colours[std::clamp(index, 0, 2)],
                          rgbcolor(255, 255, 255));
        });
    g->addWidget(statuscombo, row, 3, 1, 2);
    selectedcheck = new QCheckBox(QStringLiteral("Избран"), buildingpanel);
    selectedcheck->setObjectName("selectedcheck");
    g->addWidget(selectedcheck, row, 5);
    g->setColumnStretch(2, 1);
    g->setColumnStretch(5, 1);
    layout->addWidget(buildingpanel);

    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1, 1);
    ownerspage = new QWidget(PageControl1);
    auto *ol = new QVBoxLayout(ownerspage);
    ownersgrid = new QTableWidget(ownerspage);
    ownersgrid->setObjectName("ownersgrid");
    ownersgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ownersgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ownersgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ownersgrid->verticalHeader()->hide();
    ownersgrid->verticalHeader()->setDefaultSectionSize(20);
    new twheeltoarrows(ownersgrid);
    ol->addWidget(ownersgrid, 1);
    auto *ob = new QHBoxLayout;
    showownerbutton = new QPushButton(QStringLiteral("Покажи собственик"), ownerspage);
    showownerbutton->setObjectName("showownerbutton");
    allownerscheck = new QCheckBox(QStringLiteral("Показване на всички собственици"), ownerspage);
    allownerscheck->setObjectName("allownerscheck");
    ob->addWidget(showownerbutton);
    ob->addWidget(allownerscheck);
    ob->addStretch();
    ol->addLayout(ob);
    PageControl1->addTab(ownerspage, QStringLiteral("Собственици"));

    coordspage = new QWidget(PageControl1);
    auto *cl = new QVBoxLayout(coordspage);
    pointsview = new QTableView(coordspage);
    pointsview->setObjectName("pointsview");
    points = new tcadpointsmodel(pointsview);
    pointsview->setModel(points);
    pointsview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pointsview->verticalHeader()->hide();
    pointsview->verticalHeader()->setDefaultSectionSize(20);
    // With this policy the view builds its context menu from the actions added to it below.
    pointsview->setContextMenuPolicy(Qt::ActionsContextMenu);
    cl->addWidget(pointsview, 1);
    auto *cb = new QHBoxLayout;
    geographiccheck = new QCheckBox(QStringLiteral("Географски"), coordspage);
    geographiccheck->setObjectName("geographiccheck");
    excelbutton = new QPushButton(QStringLiteral("Експорт към EXCEL"), coordspage);
    wordbutton = new QPushButton(QStringLiteral("Експорт към WORD"), coordspage);
    cb->addWidget(excelbutton);
    cb->addWidget(wordbutton);
    cb->addWidget(geographiccheck);
    cb->addStretch();
    cl->addLayout(cb);
    wordaction = new QAction(QStringLiteral("Експорт към  WORD"), pointsview);
    excelaction = new QAction(QStringLiteral("Експорт към  EXCEL"), pointsview);
    txtaction = new QAction(QStringLiteral("експорт в TXT"), pointsview);
    clipboardaction = new QAction(QStringLiteral("copy to Clipboard"), pointsview);
    for (QAction *a : {wordaction, excelaction, txtaction, clipboardaction})
        pointsview->addAction(a);
    PageControl1->addTab(coordspage, QStringLiteral("Координати"));

    otherpage = new QWidget(PageControl1);
    auto *og = new QGridLayout(otherpage);
    int orow = 0, ocolumn = 0;
    for (const tboxdef &d : otherboxes)
        add(otherpage, og, d, orow, ocolumn);
    // Gives the spare height to an empty row under the boxes. Seven entries end on row 3 with the
    // right half free, so row 4 stretches.
    og->setRowStretch(orow + 1, 1);
    PageControl1->addTab(otherpage, QStringLiteral("Други данни"));

    auto *buttons = new QHBoxLayout;
    exitbutton = new QPushButton(QStringLiteral("Изход"), this);
    exitbutton->setObjectName("exitbutton");
    buttons->addStretch();
    buttons->addWidget(exitbutton);
    layout->addLayout(buttons);

    // The steps are -2 first, -1 previous, 1 next, 2 last, and 0 to read the current building
    // again.
    connect(firstbutton, &QToolButton::clicked, this, [this] { move(-2); });
    connect(priorbutton, &QToolButton::clicked, this, [this] { move(-1); });
    connect(nextbutton, &QToolButton::clicked, this, [this] { move(1); });
    connect(lastbutton, &QToolButton::clicked, this, [this] { move(2); });
    connect(refreshbutton, &QToolButton::clicked, this, [this] { move(0); });
    // Qt sends this on Enter and also when the box loses the focus, so numberleft() must cope with
    // a number nobody changed.
    connect(numberedit, &QLineEdit::editingFinished, this, [this] { numberleft(); });
    connect(searchbutton, &QToolButton::clicked, this, [this] { findnumber(); });
    connect(showownerbutton, &QPushButton::clicked, this, [this] { showowner(); });
    connect(ownersgrid, &QTableWidget::cellDoubleClicked, this, [this] { showowner(); });
    // clicked comes from the user only. refresh() sets these check boxes with setChecked(), which
    // would raise toggled and run the handlers in the middle of a refresh.
    connect(allownerscheck, &QCheckBox::clicked, this, [this](bool on) { showallowners(on); });
    connect(geographiccheck, &QCheckBox::clicked, this, [this](bool on) { geographic(on); });
    connect(excelbutton, &QPushButton::clicked, this, [this] { exportpointsexcel(); });
    connect(excelaction, &QAction::triggered, this, [this] { exportpointsexcel(); });
    connect(clipboardaction, &QAction::triggered, this, [this] { copypoints(); });
    connect(exitbutton, &QPushButton::clicked, this, &QDialog::accept);
    connect(wordbutton, &QPushButton::clicked, this, [this] { exportpointsword(); });
    connect(wordaction, &QAction::triggered, this, [this] { exportpointsword(); });
    connect(txtaction, &QAction::triggered, this, [this] { exportpointstxt(); });
    resize(860, 600);
}

void TfSgradi::showEvent(QShowEvent *event)
{
    // A dialog can get further show events after being hidden; the stored placement is applied at
    // the first one only, so later ones leave the window as the user put it. It goes before
    // refresh(), which reads the all-owners choice handed to apply().
    if (!shownonce_) {
        shownonce_ = true;
        showallparams("fSgradi").apply(this, PageControl1, sgradiallowners());
        refresh();
    }
    QDialog::showEvent(event);
}

void TfSgradi::done(int result)
{
    // Both accept() and reject() end here, so the placement is kept however the card is left. It
    // is taken before the base class hides the window.
    showallparams("fSgradi").capture(this, PageControl1, sgradiallowners());
    QDialog::done(result);
}

// A key of 0 stands for no building and gives an empty text.
std::string TfSgradi::identifier() const
{
    return key_ == 0 ? std::string() : cadidstr(0, true, key_);
}

std::string TfSgradi::title() const
{
    return file_ && file_->currentzeml() ? file_->currentzeml()->title() : std::string();
}

void TfSgradi::refresh()
{
    db::Table *t = data_.table("tNomKESgradi");
    // The key is stored as a floating-point field and is cut to a whole number. A missing or empty
    // data set gives 0, which the rest of the card treats as no building.
    key_ = t && !t->empty() ? int64_t(std::trunc(t->asfloat("NOMKE"))) : 0;
    numberedit->setText(w(identifier()));
    // Read back from the box and not from identifier(), so that numberleft() compares with exactly
    // what the box holds, even if its limit of 14 characters cut the text.
    entered_ = numberedit->text();
    setWindowTitle(w(std::string("Сграда № "_w) + identifier() + std::string(" в "_w) + title()));

    if (file_)
        file_->objectpointsgrid(1, points->grid(), shellsettings().geographiccoords, false, 0, key_);
    else
        resetpointsgrid(points->grid());
    // The grid behind the model was changed directly, so the view has to be told before its
    // columns are measured.
    points->reset();
    pointsview->resizeColumnsToContents();
    geographiccheck->setChecked(shellsettings().geographiccoords);

    allownerscheck->setChecked(sgradiallowners());
    const std::string datatype = data_.fieldtext("tNomKESgradi", "DATATYPE");
    statuscombo->setCurrentIndex(datatypeindex(datatype));
    fillboxes();
    fillcadgrid(*ownersgrid, data_, "tOtSgradi");
    colourcadgrid(*ownersgrid, datatypecolour(datatype), false);

    char id[24];
    // Ten places, padded on the left: key 1234 becomes six blanks and 1234. Both sides are trimmed
    // before the comparison, so the padding does not matter there.
    std::snprintf(id, sizeof id, "%10lld", static_cast<long long>(key_));
    tcontour *current = file_ ? file_->currentobject : nullptr;
    // The selected mark belongs to the file's current object, which may be another one than the
    // building shown. Only when the names agree does the check box tell something about this
    // building; otherwise it is disabled and cleared.
    const bool same = current && key_ > 0 && trimblanks(current->name) == trimblanks(id);
    selectedcheck->setEnabled(same);
    selectedcheck->setChecked(same && current->selected != 0);

    setreadonly();

    // Building types: a unit or a part of a building shows its other data only.
    const int64_t type = valint64(trimblanks(data_.fieldtext("tNomKESgradi", "TYP")));
    // Types 0 and 1 keep the panel and all tabs. With type 2, for example, the panel is hidden and
    // only the page of other data remains.
    const bool whole = type == 0 || type == 1;
    buildingpanel->setVisible(whole);
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, whole || PageControl1->widget(i) == otherpage);
    if (!whole)
        PageControl1->setCurrentWidget(otherpage);
}

void TfSgradi::fillboxes()
{
    // The lookup gets the value as it was read; only the texts put into the boxes are trimmed on
    // the right.
    const auto fill = [this](const tboxdef &d) {
        const std::string value = data_.fieldtext(d.component, d.field);
        if (QLineEdit *e = box(d.field))
            e->setText(w(trimright(value)));
        if (d.source)
            if (QLineEdit *e = box(std::string(d.field) + "name"))
                e->setText(w(trimright(data_.lookup(d.source, d.key, value, d.result))));
    };
    // Used without a null check because build() always makes this box.
    box("PLOST")->setText(w(trimspaces(data_.fieldtext("tNomKESgradi", "PLOST"))));
    for (const tboxdef &d : panelboxes)
        fill(d);
    for (const tboxdef &d : otherboxes)
        fill(d);
    pravocheck->setChecked(data_.fieldtext("tSgradi", "PRAVO") == "T");
}

void TfSgradi::setreadonly()
{
    // The search goes through all levels of child widgets, so boxes added to any page become
    // read-only without being listed here. Only the number box stays open for typing.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e != numberedit)
            e->setReadOnly(true);
    // The check boxes refuse the mouse and the focus instead of being disabled, so they keep their
    // normal look while the user cannot change them.
    pravocheck->setAttribute(Qt::WA_TransparentForMouseEvents);
    pravocheck->setFocusPolicy(Qt::NoFocus);
    selectedcheck->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectedcheck->setFocusPolicy(Qt::NoFocus);
    statuscombo->setEnabled(false);
    searchbutton->setEnabled(true);
    // The button works only while a function to open the right card is installed; this is asked
    // again at each refresh.
    showownerbutton->setEnabled(bool(cadcards::rightcard()));
}

void TfSgradi::move(int step)
{
    movecadcursor(data_, "tNomKESgradi", step, key_);
    refresh();
}

void TfSgradi::numberleft()
{
    // Leaving the box with its text unchanged must not move the cursor or reload the card.
    if (numberedit->text() == entered_)
        return;
    int32_t unit = 0;
    const std::optional<int64_t> key = cadidtonomke(towin(numberedit->text()), unit);
    // The order matters: the cursor is moved by the last test, after the number is known to be
    // readable, not zero and a building's. Anything that fails falls through to the line that puts
    // the previous number back.
    if (key && *key != 0 && isnomkebuilding(std::to_string(*key)) && gotobuilding(*key)) {
        refresh();
        return;
    }
    numberedit->setText(entered_);
}

void TfSgradi::findnumber()
{
    // The search works on copies, so a cancelled search leaves the card's key and file as they
    // were.
    int64_t key = key_;
    cadfiles::tafilec *file = file_;
    if (!FindCadastralNumber(this, data_, file, 2, key, holdingmap(parentWidget(), file_)))
        return;
    // The district code must follow the file, since the Excel export puts it into its name.
    if (file != file_) {
        file_ = file;
        ekatte_ = file_ ? file_->zemlcode() : std::string();
    }
    // A key that is not a building's leaves the cursor alone, but the card is still refreshed
    // because the file may have changed.
    if (isnomkebuilding(std::to_string(key)))
        gotobuilding(key);
    refresh();
}

void TfSgradi::showowner()
{
    // The test is repeated here because a double-click in the grid arrives without passing the
    // button that setreadonly() disables.
    if (ownersgrid->rowCount() == 0 || !cadcards::rightcard())
        return;
    // With no current row Qt gives -1, which the maximum turns into the first row. The first cell
    // of a row carries the identifier and the egn of the request as hidden data beside its text.
    const QTableWidgetItem *first = ownersgrid->item(std::max(0, ownersgrid->currentRow()), 0);
    cadcards::trightcardrequest request;
    request.identifier = first ? trimblanks(towin(first->data(Qt::UserRole).toString())) : std::string();
    // The egn is passed only together with an identifier; without one both stay empty.
    request.egn = request.identifier.empty() || !first ? std::string()
                                                       : towin(first->data(Qt::UserRole + 1).toString());
    request.file = file_;
    request.kind = 2;
    request.datatype = int32_t(valint64(trimblanks(data_.fieldtext("tNomKESgradi", "DATATYPE"))));
    request.acquisitionkind = -1;
    request.unitnumber = 0;
    cadcards::openrightcard(this, request);
}

void TfSgradi::showallowners(bool on)
{
    // The choice is stored first, then the scroll handling of the building runs, and only then is
    // the grid filled from tOtSgradi. The building itself stays the same, so the other boxes need
    // no refresh.
    sgradiallowners() = on;
    data_.afterscroll("tNomKESgradi");
    fillcadgrid(*ownersgrid, data_, "tOtSgradi");
    colourcadgrid(*ownersgrid, datatypecolour(data_.fieldtext("tNomKESgradi", "DATATYPE")), false);
}

void TfSgradi::geographic(bool on)
{
    // The setting is shared, so later refreshes of the card use it too. Without a file there are
    // no points to convert and the grid is left as it is.
    shellsettings().geographiccoords = on;
    if (file_)
        file_->objectpointsgrid(1, points->grid(), on, false, 0, key_);
    points->reset();
    pointsview->resizeColumnsToContents();
}

void TfSgradi::exportpointsexcel()
{
    // The last argument joins district, number and ending: district 12345 and building 10.20.1
    // would give 12345.10.20.1coor.
    ExportGridToExcel(this, *points,
                      std::string("Координати на точки за сграда номер "_w) + identifier() +
                          std::string(" в "_w) + title(),
                      file_, ekatte_ + "." + trimblanks(identifier()) + "coor");
}

void TfSgradi::exportpointsword()
{
    exports::gridtoword(this, exports::gridrows(points->grid()), exports::gridwidths(points->grid()),
                        std::string("Координати на точки за сграда  номер "_w) + identifier());
}

void TfSgradi::exportpointstxt()
{
    // The text file is offered in the folder of the cadastral file; without a file the folder is
    // empty. Building 10.20.1 would give the name 10.20.1_coo.txt.
    const std::string folder = file_ ? enginepath(nativepath(file_->name()).parent_path()) : std::string();
    exports::gridtotxt(this, folder, trimblanks(identifier()) + "_coo.txt", exports::gridrows(points->grid()),
                       {1, 2, 3, 4}, std::string("Координати на точки за сграда номер "_w) + identifier());
}

void TfSgradi::copypoints()
{
    const std::string text = cadpointsclipboard(points->grid());
    // With nothing to copy, the clipboard keeps what it held.
    if (!text.empty())
        QApplication::clipboard()->setText(w(text));
}
