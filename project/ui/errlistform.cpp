/*
 * Shows the findings of a map's check in a dialog with two pages, the list with its filters and
 * the count per error code. A terrlist holds the rows, filters, sorts and counts; the two models
 * hold no rows and read it on demand, so a change to the list has to be followed by a reload. The
 * handlers change the list, reload the grid and put the current row back, which in turn refreshes
 * the text of the exchange line. Sort, filter and combo position pass to the next dialog of the
 * run through errlistmemory(). Showing a finding hides the dialog for a while without ending it.
 */
#include "project/ui/errlistform.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "project/ui/wordprint.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>

namespace
{

// The list's columns in the order of its dataset; the hidden ones serve the form.
enum listcolumn {
    lERRNAME,
    lOTDEL,
    lPOD,
    lLINE,
    lTABLE,
    lIPARA,
    lRPARA,
    lNOM,
    lOTDEL1,
    lPOD1,
    lSPARA,
    lCOD,
    lERRTYPE
};
// Indexed by listcolumn, so both must keep the same order and length. The names also serve as sort
// keys: a click on column 5 sorts by "IPARA".
constexpr std::array<std::string_view, 13> listfields = {"errname", "OTDEL", "POD",    "LINE",   "TABLE",
                                                         "IPARA",   "RPARA", "NOM",    "OTDEL1", "POD1",
                                                         "SPARA",   "COD",   "ERRTYPE"};
// These columns stay in the model, so they keep their place in the numbering that the sort and the
// print sizes use.
constexpr std::array<listcolumn, 4> hiddencolumns = {lNOM, lOTDEL1, lPOD1, lCOD};

// Looked up by section name among the parameters of the list and made when absent, so what
// FormHide and FormDestroy capture is what the next FormShow applies.
tpageformparams &formparams()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tpageformparams *>(list.at<tbaseobj>(i)); p && p->section() == "fErrlist")
            return *p;
    return *new tpageformparams("fErrlist"); // the list owns it
}

} // namespace

// A view of terrlist::rows() without a copy. Row numbers of the grid are therefore indexes into
// rows(), which the button handlers rely on.
class terrlistmodel : public QAbstractTableModel
{
  public:
    terrlistmodel(terrlist &list, QObject *parent) : QAbstractTableModel(parent), list_(list) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table: a valid parent is a cell, and cells have no children.
        return parent.isValid() ? 0 : int(list_.rows().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(listfields.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The list may have become shorter before the view hears of it, so the row is checked
        // against the present rows and not against the last count.
        if (!index.isValid() || size_t(index.row()) >= list_.rows().size())
            return {};
        // lRPARA is aligned as a number although its cell holds text formatted by errvaluetext.
        if (role == Qt::TextAlignmentRole) {
            const bool number = index.column() == lLINE || index.column() == lIPARA ||
                                index.column() == lRPARA || index.column() == lNOM || index.column() == lCOD;
            return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
        }
        if (role != Qt::DisplayRole)
            return {};
        const terrrow &r = list_.rows()[size_t(index.row())];
        const terror &e = r.finding;
        switch (listcolumn(index.column())) {
        case lERRNAME:
            return fromwin(errnametext(e));
        case lOTDEL:
            return fromwin(e.otdel);
        case lPOD:
            return fromwin(e.pod);
        case lLINE:
            return e.line;
        case lTABLE:
            return fromwin(errplacetext(e));
        case lIPARA:
            return e.ipara;
        case lRPARA:
            return fromwin(errvaluetext(e.rpara));
        case lNOM:
            return e.nom;
        case lOTDEL1:
            return fromwin(e.otdel1);
        case lPOD1:
            return fromwin(e.pod1);
        case lSPARA:
            return fromwin(e.spara);
        case lCOD:
            return e.cod;
        case lERRTYPE:
            return fromwin(errtypetext(r.errtype));
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            size_t(section) >= listfields.size())
            return {};
        switch (listcolumn(section)) {
        case lERRNAME:
            return fromwin("Грешка"_w);
        case lOTDEL:
            return fromwin("Отдел"_w);
        case lPOD:
            return fromwin("Подотдел"_w);
        case lLINE:
            return fromwin("Ред"_w);
        case lTABLE:
            return fromwin("Таблица"_w);
        case lIPARA:
            return fromwin(labels_.ipara);
        case lRPARA:
            return fromwin(labels_.rpara);
        case lSPARA:
            return fromwin(labels_.spara);
        case lERRTYPE:
            return fromwin("Тип на грешката"_w);
        // Reached by the four hidden columns, which have no caption and give their field name.
        default:
            return QString::fromLatin1(listfields[size_t(section)].data(),
                                       qsizetype(listfields[size_t(section)].size()));
        }
    }
    // The meaning of the three value columns depends on the error code chosen, so their captions
    // change with the filter.
    void setlabels(tvaluelabels labels)
    {
        labels_ = std::move(labels);
        // One range from 5 to 10 covers all three captions; the columns between them are merely
        // read again.
        emit headerDataChanged(Qt::Horizontal, lIPARA, lSPARA);
    }
    // The rows have changed in list_ by now; the empty reset makes the view ask for the count and
    // cells again. It also drops the current index, so the caller has to set a row afterwards.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

  private:
    terrlist &list_;
    // Code 0 stands for no chosen error, as in chosencode().
    tvaluelabels labels_ = errvaluelabels(0);
};

// One row per error code from terrlist::stats(), with the columns code, name, count and type.
// FormShow has the list open the statistics and then calls reload().
class terrstatmodel : public QAbstractTableModel
{
  public:
    terrstatmodel(terrlist &list, QObject *parent) : QAbstractTableModel(parent), list_(list) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(list_.stats().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= list_.stats().size())
            return {};
        const terrstat &s = list_.stats()[size_t(index.row())];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(
                Qt::AlignVCenter |
                (index.column() == 0 || index.column() == 2 ? Qt::AlignRight : Qt::AlignLeft));
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return s.cod;
        case 1:
            return fromwin(errstatname(s.cod));
        case 2:
            return qlonglong(s.count);
        default:
            return fromwin(errtypetext(s.errtype));
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const std::array<std::string_view, 4> titles = {"Код"_w, "Име на грешка"_w, "Брой"_w,
                                                               "Тип на грешката"_w};
        return section >= 0 && section < 4 ? fromwin(titles[size_t(section)]) : QVariant();
    }
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

  private:
    terrlist &list_;
};

namespace
{

QTableView *makegrid(QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list does its own sorting, so Qt's stays off; the sections remain clickable because
    // DBGrid1TitleClick needs sectionClicked.
    grid->setSortingEnabled(false);
    // Rows are the font height plus 4 pixels: a font 16 pixels high gives rows of 20.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->horizontalHeader()->setSectionsClickable(true);
    return grid;
}

QPushButton *makebutton(std::string_view caption, QWidget *parent)
{
    return new QPushButton(fromwin(caption), parent);
}

} // namespace

// list_ is built in the initializer list because the window title and both models need it. The
// widgets and connections are made even when the error table is missing, and the reading of rows
// comes after that check.
TfErrlist::TfErrlist(QWidget *parent, tafile &map, terrlisthost *host)
    : QDialog(parent), map_(map), host_(host), list_(std::make_unique<terrlist>(map))
{
    setObjectName("fErrlist");
    setWindowTitle(fromwin("Списък на грешките във файла "_w) + fromwin(list_->exchangefile()));
    resize(780, 520);

    auto *layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_);

    auto *page1 = new QWidget(pages_);
    auto *page1layout = new QVBoxLayout(page1);
    auto *filterrow = new QHBoxLayout;
    filterrow->addWidget(new QLabel(fromwin("Филтър"_w), page1));
    // The three boxes act as one choice of which exactly one is on; the click handlers keep it so.
    CheckBox1 = new QCheckBox(fromwin("покажи всички грешки"_w), page1);
    CheckBox1->setChecked(true);
    ComboBox1 = new QComboBox(page1);
    ComboBox1->setMaxVisibleItems(50);
    ComboBox1->setMinimumContentsLength(30);
    CheckBox2 = new QCheckBox(fromwin("грешки"_w), page1);
    CheckBox3 = new QCheckBox(fromwin("възможни грешки"_w), page1);
    Label2 = new QLabel(page1);
    filterrow->addWidget(CheckBox1);
    filterrow->addWidget(ComboBox1, 1);
    filterrow->addWidget(CheckBox2);
    filterrow->addWidget(CheckBox3);
    filterrow->addWidget(Label2);
    page1layout->addLayout(filterrow);

    DBGrid1 = makegrid(page1);
    listmodel_ = new terrlistmodel(*list_, this);
    DBGrid1->setModel(listmodel_);
    // Comes after setModel, since the header has no sections to hide before that.
    for (listcolumn c : hiddencolumns)
        DBGrid1->setColumnHidden(c, true);
    DBGrid1->setColumnWidth(lERRNAME, 320);
    page1layout->addWidget(DBGrid1, 1);

    RichEdit1 = new QPlainTextEdit(page1);
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Room for three lines: a font height of 16 gives 16 * 3 + 12 = 60 pixels.
    RichEdit1->setMaximumHeight(RichEdit1->fontMetrics().height() * 3 + 12);
    page1layout->addWidget(RichEdit1);

    auto *buttons1 = new QHBoxLayout;
    Button2 = makebutton("Печат на грешките"_w, page1);
    Button3 = makebutton("Показване"_w, page1);
    Button5 = makebutton("Покажи имот"_w, page1);
    buttons1->addWidget(Button2);
    buttons1->addStretch(1);
    buttons1->addWidget(Button3);
    buttons1->addWidget(Button5);
    page1layout->addLayout(buttons1);
    pages_->addTab(page1, fromwin("Списък на грешките"_w));

    auto *page2 = new QWidget(pages_);
    auto *page2layout = new QVBoxLayout(page2);
    DBGrid2 = makegrid(page2);
    statmodel_ = new terrstatmodel(*list_, this);
    DBGrid2->setModel(statmodel_);
    DBGrid2->setColumnWidth(1, 360);
    page2layout->addWidget(DBGrid2, 1);
    auto *statrow = new QHBoxLayout;
    Label3 = new QLabel(page2);
    Button4 = makebutton("Печат статистиката на грешките"_w, page2);
    statrow->addWidget(Label3);
    statrow->addStretch(1);
    statrow->addWidget(Button4);
    page2layout->addLayout(statrow);
    pages_->addTab(page2, fromwin("Статистика на грешките"_w));

    auto *bottom = new QHBoxLayout;
    Button1 = makebutton("Изход"_w, this);
    bottom->addStretch(1);
    bottom->addWidget(Button1);
    layout->addLayout(bottom);

    popup_ = new QMenu(this);
    N1 = popup_->addAction(fromwin("Покажи подотдел"_w));
    N2 = popup_->addAction(fromwin("Покажи имот"_w));
    QAction *N3 = popup_->addAction(fromwin("Описание на грешката"_w));
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal of a scroll area gives the position in viewport coordinates, hence the mapping
    // from the viewport and not from the grid.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popup_->popup(DBGrid1->viewport()->mapToGlobal(at)); });

    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    // clicked and, for the combo, activated come from the user alone. The handlers can set the
    // other boxes without calling each other, but code that changes the combo has to call
    // ComboBox1Click itself.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    connect(CheckBox3, &QCheckBox::clicked, this, [this] { CheckBox3Click(); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Click(); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { DBGrid1TitleClick(column); });
    // A double click gets through even when Button3 is disabled, so Button3Click checks the host
    // itself.
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { Button3Click(); });
    // setModel gives the grid a new selection model, so this connection must come after it and be
    // made again if the model is ever replaced.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { afterscroll(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(N1, &QAction::triggered, this, [this] { Button3Click(); });
    connect(N2, &QAction::triggered, this, [this] { Button5Click(); });
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
    // Wheel events go to the viewport of a scroll area, so the filter sits there and not on the
    // grid.
    DBGrid1->viewport()->installEventFilter(this);
    DBGrid2->viewport()->installEventFilter(this);
    updatecommands();

    missingerrtable_ = list_->missingerrtable();
    // Without the error table the form is not meant to be shown: showerrorlist asks
    // missingerrtable() and gives the message.
    if (missingerrtable_)
        return;
    // The total goes on the statistics page, while Label2 counts the rows that pass the filters.
    Label3->setText(fromwin("Общо грешки: "_w) + QString::number(list_->totalcount()));
    Label2->setText(fromwin(errcountlabel(int64_t(list_->rows().size()), {})));
    setlabels();
    refreshlist();
    // The sort of the previous list of this run comes back.
    if (!errlistmemory().sortcolumn.empty()) {
        list_->sort(errlistmemory().sortcolumn);
        refreshlist();
    }
}

TfErrlist::~TfErrlist()
{
    FormDestroy();
}

// Makes the next dialog start without a remembered sort, filter or combo position. A dialog still
// open writes its own state back when it closes.
void TfErrlist::resetmemory()
{
    errlistmemory() = terrlistmemory{};
}

// Locating a finding needs a host and printing needs an installed printer. The description command
// needs neither and stays enabled.
void TfErrlist::updatecommands()
{
    const bool located = host_ != nullptr;
    Button3->setEnabled(located);
    Button5->setEnabled(located);
    N1->setEnabled(located);
    N2->setEnabled(located);
    // The table print is there once the reports installed it.
    Button2->setEnabled(bool(wordprinter()));
    Button4->setEnabled(bool(wordprinter()));
}

// Used instead of exec(), whose loop ends as soon as the dialog is hidden, as Button3Click and
// Button5Click do while a finding is shown. This loop waits for finished, which reject() sends
// from the exit button or on closing the window.
void TfErrlist::runmodal()
{
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

void TfErrlist::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Coming back from a finding is not a new opening: FormShow would refill the combo and lose
    // the choice made in it.
    if (!locating_)
        FormShow();
}

void TfErrlist::hideEvent(QHideEvent *event)
{
    if (!locating_)
        FormHide();
    QDialog::hideEvent(event);
}

// The statistics must be opened first, since both the second grid and the combo are filled from
// stats().
void TfErrlist::FormShow()
{
    formparams().apply(this, pages_);
    list_->openstats();
    statmodel_->reload();
    fillerrcombo();
    const terrlistmemory &memory = errlistmemory();
    // The position may come from a list with more codes, so it is checked against the present
    // count. A remembered -1 equals the freshly filled combo and changes nothing.
    if (memory.codefilter != 0 && memory.comboindex < ComboBox1->count() &&
        memory.comboindex != ComboBox1->currentIndex()) {
        ComboBox1->setCurrentIndex(memory.comboindex);
        // Setting the index from code does not send activated, so the filter is applied by hand.
        ComboBox1Click();
    }
}

// Runs on each real hiding, while the widgets still hold their state; a hide for locating a
// finding skips it.
void TfErrlist::FormHide()
{
    errlistmemory().codefilter = list_->codefilter();
    errlistmemory().comboindex = ComboBox1->currentIndex();
    formparams().capture(this, pages_);
}

// Called from the destructor, when list_ and the child widgets still exist. With the error table
// missing nothing is stored, so the sort remembered from an earlier dialog survives.
void TfErrlist::FormDestroy()
{
    if (missingerrtable_)
        return;
    errlistmemory().sortcolumn = list_->sortcolumn();
    formparams().capture(this, pages_);
}

void TfErrlist::fillerrcombo()
{
    ComboBox1->clear();
    // Item 0 is blank and carries code 0; each following item carries its error code as data, so
    // chosencode() needs no lookup by text.
    ComboBox1->addItem(QStringLiteral(" "), 0);
    for (const terrstat &s : list_->stats())
        ComboBox1->addItem(fromwin(errstatname(s.cod)), s.cod);
    // Nothing chosen until the user or the remembered filter chooses.
    ComboBox1->setCurrentIndex(-1);
}

// Gives 0 both when nothing is chosen and for the blank item. ComboBox1Click tells the two apart
// by the index.
int32_t TfErrlist::chosencode() const
{
    const int index = ComboBox1->currentIndex();
    return index < 0 ? 0 : ComboBox1->itemData(index).toInt();
}

void TfErrlist::setlabels()
{
    listmodel_->setlabels(errvaluelabels(chosencode()));
}

void TfErrlist::CheckBox1Click()
{
    if (CheckBox1->isChecked()) {
        CheckBox2->setChecked(false);
        CheckBox3->setChecked(false);
    } else {
        // Switching off "all" has to leave some choice on, and that falls to the errors box.
        CheckBox2->setChecked(true);
    }
    filtererr();
}

void TfErrlist::CheckBox2Click()
{
    if (CheckBox2->isChecked()) {
        CheckBox1->setChecked(false);
        CheckBox3->setChecked(false);
    } else if (!CheckBox3->isChecked()) {
        CheckBox1->setChecked(true);
    }
    filtererr();
}

void TfErrlist::CheckBox3Click()
{
    if (CheckBox3->isChecked()) {
        CheckBox1->setChecked(false);
        CheckBox2->setChecked(false);
    } else if (!CheckBox2->isChecked()) {
        CheckBox1->setChecked(true);
    }
    filtererr();
}

// Passes the type choice to the list; ComboBox1Click then applies it together with the code filter
// and refreshes the grid and the count.
void TfErrlist::filtererr()
{
    list_->settypefilter(CheckBox1->isChecked()   ? terrtypefilter::all
                         : CheckBox2->isChecked() ? terrtypefilter::errors
                                                  : terrtypefilter::possible);
    ComboBox1Click();
}

void TfErrlist::ComboBox1Click()
{
    if (missingerrtable_)
        return;
    // One item means the blank one alone, and none means the combo is not filled yet; either way
    // there is no error code to filter by.
    if (ComboBox1->count() < 2) {
        list_->applyfilters(std::nullopt);
        return;
    }
    const int index = ComboBox1->currentIndex();
    // The blank item filters with code 0, while an untouched combo passes no code at all and
    // leaves the captions as they are.
    if (index >= 0) {
        list_->applyfilters(chosencode());
        setlabels();
    } else {
        list_->applyfilters(std::nullopt);
    }
    refreshlist();
    const std::string itemtext = index >= 0 ? towin(ComboBox1->itemText(index)) : std::string();
    Label2->setText(fromwin(errcountlabel(int64_t(list_->rows().size()), itemtext)));
}

void TfErrlist::DBGrid1TitleClick(int column)
{
    if (missingerrtable_ || column < 0 || size_t(column) >= listfields.size())
        return;
    list_->sort(listfields[size_t(column)]);
    refreshlist();
}

// To be called after each change of the rows: the reset loses the current row, so the first one
// becomes current, or none in an empty list.
void TfErrlist::refreshlist()
{
    listmodel_->reload();
    setcurrentrow(list_->rows().empty() ? -1 : 0);
    // Called outright because an empty list has no row change to signal, and the text of the
    // former row would stay.
    afterscroll();
}

int TfErrlist::currentrow() const
{
    const QModelIndex current = DBGrid1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Takes a row out of range as none. Callers can thus pass a row remembered from before without
// checking it.
void TfErrlist::setcurrentrow(int row)
{
    if (row < 0 || row >= listmodel_->rowCount()) {
        DBGrid1->setCurrentIndex({});
        return;
    }
    DBGrid1->setCurrentIndex(listmodel_->index(row, lERRNAME));
    DBGrid1->selectRow(row);
}

void TfErrlist::afterscroll()
{
    const int row = currentrow();
    if (row < 0 || size_t(row) >= list_->rows().size()) {
        RichEdit1->setPlainText(list_->exchangeloaded() ? QString() : fromwin(list_->exchangeline(0)));
        return;
    }
    RichEdit1->setPlainText(fromwin(list_->exchangeline(list_->rows()[size_t(row)].finding.line)));
}

// Hides the dialog, lets the host show the finding and brings the list back on the same row. A
// finding with a blank otdel has no place to show and is passed over.
void TfErrlist::Button3Click()
{
    const int row = currentrow();
    if (!host_ || row < 0)
        return;
    // A copy, so that the host's work does not hang on a reference into the list's rows.
    const terror finding = list_->rows()[size_t(row)].finding;
    if (isblank(finding.otdel))
        return;
    // Must be set before hide() and cleared after show(), because both deliver their events at
    // once and the handlers read the flag.
    locating_ = true;
    hide();
    try {
        host_->showfinding(finding);
    } catch (const std::exception &) {
        // A card that fails is closed; the list comes back all the same.
    }
    show();
    locating_ = false;
    // The rows were not reloaded, so the number still means the same finding.
    setcurrentrow(row);
}

// Goes the same way as Button3Click but asks for more: a code that concerns a property, and both
// otdel and pod filled in.
void TfErrlist::Button5Click()
{
    const int row = currentrow();
    if (!host_ || row < 0)
        return;
    const terror finding = list_->rows()[size_t(row)].finding;
    if (!ispropertyfinding(finding.cod) || isblank(finding.otdel) || isblank(finding.pod))
        return;
    locating_ = true;
    hide();
    try {
        host_->showproperty(finding);
    } catch (const std::exception &) {
    }
    show();
    locating_ = false;
    setcurrentrow(row);
}

void TfErrlist::N3Click()
{
    const int row = currentrow();
    if (row < 0)
        return;
    plainmessage(errlistdescription(list_->rows()[size_t(row)].finding));
}

void TfErrlist::printgrid(QTableView *grid, const std::string &name, const std::vector<int32_t> &sizes,
                          const std::string &defaultname)
{
    // Checked again although updatecommands() disables the buttons, since that state was taken
    // when the dialog was built.
    const twordprinter &print = wordprinter();
    if (!print)
        return;
    // The records are gathered before the print starts, from the grid with its present filter and
    // sort.
    const tworddataset data = gridwordrecords(*grid, name, sizes);
    // The grid stays as it is while the print reads it.
    grid->setEnabled(false);
    // Enables the grid again on leaving the function, also when the print throws.
    struct enable {
        QTableView *grid;
        ~enable() { grid->setEnabled(true); }
    } back{grid};
    print(this, map_, defaultname, data, std::string(), true);
}

// One size per column in the order of listcolumn: 150 for lERRNAME, 5 and 8 for lOTDEL and lPOD
// and again for lOTDEL1 and lPOD1, 30 for lSPARA. A column added to the list needs its size here
// too.
void TfErrlist::Button2Click()
{
    // The list's texts are cut where the table cuts them; numbers as long as shown.
    printgrid(DBGrid1, "qerr1", {150, 5, 8, 0, 0, 0, 0, 0, 5, 8, 30, 0, 0}, "ProtTestZem");
}

void TfErrlist::Button4Click()
{
    // Of the four columns, the error name alone is given a size.
    printgrid(DBGrid2, "qerr", {0, 100, 0, 0}, "StatErr");
}

bool TfErrlist::eventFilter(QObject *object, QEvent *event)
{
    // A wheel turn moves the current row as the arrow keys do.
    if (event->type() == QEvent::Wheel && (object == DBGrid1->viewport() || object == DBGrid2->viewport())) {
        QTableView *grid = object == DBGrid1->viewport() ? DBGrid1 : DBGrid2;
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (delta != 0 && grid->model()->rowCount() > 0) {
            const int current = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
            // One row per event, whatever the angle: from row 4 a turn towards the user goes to 5,
            // the other way to 3. The clamp stops at the first and last row. Without a current row
            // the count starts from 0, so the first turn down lands on row 1.
            const int next = std::clamp(current + (delta < 0 ? 1 : -1), 0, grid->model()->rowCount() - 1);
            grid->setCurrentIndex(grid->model()->index(
                next, grid->currentIndex().isValid() ? grid->currentIndex().column() : 0));
            grid->selectRow(next);
        }
        // Taken even when no row could move, so the view does not scroll away from its current row
        // by itself.
        return true;
    }
    return QDialog::eventFilter(object, event);
}

// Returns false, after a message, when the error table is missing, and otherwise true once the
// user has closed the dialog. The form lives on the stack, so its sort is remembered on return.
bool showerrorlist(tafile &map, QWidget *parent, terrlisthost *host)
{
    TfErrlist form(parent, map, host);
    if (form.missingerrtable()) {
        // The "e" of the last word is a Latin letter.
        showmsg(std::string("Липсва файл с гр"_w) + "e" + std::string("шки"_w));
        return false;
    }
    form.runmodal();
    return true;
}
