/*
 * A dialog that finds sub-compartments by a list of conditions the user puts together in a grid.
 * The tallsearch object holds both the conditions and the results; the two table models keep no
 * copy and read it on every call, so they are reloaded after its rows change. An edit travels from
 * the cell editor through the delegate into the condition model and from there into tallsearch.
 * Commands that use or replace the conditions first take the current cell away, which closes an
 * open editor and commits its text.
 */
#include "forest/ui/allsearch.h"

#include "forest/ui/podotdeli.h"
#include "forest/ui/projectsql.h"
#include "forest/ui/searchotdel.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "project/tables/projdbfile.h"
#include "shell/cardsvc.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/saveas.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

namespace
{

// For this file's own UTF-8 literals; texts coming from the data or marked _w are in the program's
// code page and go through fromwin instead.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QPushButton *button(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(u(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in the
    // dialog could then click one of them.
    b->setAutoDefault(false);
    return b;
}

// Adding the action to the view is enough to put it in the context menu, since build() sets both
// grids to Qt::ActionsContextMenu. The view is also the action's parent and deletes it.
QAction *action(QWidget *view, const char *text)
{
    auto *a = new QAction(u(text), view);
    view->addAction(a);
    return a;
}

// The condition grid's three editors, each placed over the cell it opens on:
// the connector list, the field list and the bound edit. A list changes its
// cell only when an item is chosen from it.
class tconditiondelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        // Columns 2 and 3, the lower and the upper bound, share the plain edit.
        if (index.column() > 1) {
            auto *edit = new QLineEdit(parent);
            edit->setObjectName("Edit1");
            return edit;
        }
        auto *list = new QComboBox(parent);
        if (index.column() == 0) {
            list->setObjectName("ComboBox1");
            for (const std::string &text : connectortexts())
                list->addItem(fromwin(text));
        } else {
            list->setObjectName("ComboBox2");
            for (const tdefsql &def : tdefssql())
                list->addItem(fromwin(def.caption));
            list->setMaxVisibleItems(20);
        }
        // createEditor is const, but the signals commitData and closeEditor are not, hence the
        // cast.
        auto *self = const_cast<tconditiondelegate *>(this);
        // QComboBox emits activated only for a choice by the user, so filling the list in
        // setEditorData does not count as one. The mark is set first because setModelData checks
        // it during commitData, and the commit precedes the closing because closing gives up the
        // editor.
        connect(list, &QComboBox::activated, self, [self, list] {
            list->setProperty("chosen", true);
            emit self->commitData(list);
            emit self->closeEditor(list);
        });
        return list;
    }
    // The field column works with a number counted from 1: field 3 selects item 2, and field 0, no
    // field, gives -1, which leaves the list without a selection. A connector that is not in the
    // list gives -1 too.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *list = qobject_cast<QComboBox *>(editor)) {
            if (index.column() == 0)
                list->setCurrentIndex(list->findText(index.data().toString(), Qt::MatchExactly));
            else
                list->setCurrentIndex(index.data(Qt::UserRole).toInt() - 1);
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            edit->setText(index.data().toString());
        }
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *list = qobject_cast<QComboBox *>(editor)) {
            // The view also commits when the user just leaves the cell. Without this check a list
            // that was only opened would write its state, for example an empty connector over a
            // text it did not find.
            if (!list->property("chosen").toBool())
                return;
            // Cleared so that a further commit from the same editor writes nothing until another
            // item is chosen.
            list->setProperty("chosen", false);
            if (index.column() == 0)
                model->setData(index, list->currentText());
            else
                model->setData(index, list->currentIndex() + 1, Qt::UserRole);
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            model->setData(index, edit->text());
        }
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }
};

// The order is shared with the titles in tresultmodel::headerData, and hidden() relies on rctu to
// rcvs standing together. A new column needs a title at the same place and a case in data(), whose
// default branch returns the text of rctuname. rccount, here 14, stays last.
enum tresultcolumn {
    rcotdel,
    rcpod,
    rcarea,
    rcxa,
    rctu,
    rcvt,
    rcvg,
    rcvp,
    rcvs,
    rcvpname,
    rcvgname,
    rcvtname,
    rcvsname,
    rctuname,
    rccount
};

} // namespace

// ---- tconditionmodel

tconditionmodel::tconditionmodel(tallsearch &search, QObject *parent)
    : QAbstractTableModel(parent), search_(search)
{
}

// The conditions have already changed when this is called; the reset makes the view read them
// again. It also drops the current cell and the selection, so a caller that needs the current row
// has to read it first.
void tconditionmodel::reload()
{
    beginResetModel();
    endResetModel();
}

int tconditionmodel::rowCount(const QModelIndex &parent) const
{
    // A valid parent would be a cell, and cells of a table have no rows below them.
    return parent.isValid() ? 0 : int(search_.conditions().size());
}

int tconditionmodel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant tconditionmodel::data(const QModelIndex &index, int role) const
{
    // Compared with the present size on each call, because an index may be older than the last
    // change of the conditions.
    if (!index.isValid() || size_t(index.row()) >= search_.conditions().size())
        return {};
    const tcondition &c = search_.conditions()[size_t(index.row())];
    // The number of the field for the delegate's list; the display role below gives its caption.
    if (role == Qt::UserRole && index.column() == 1)
        return c.field;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case 0:
        return fromwin(c.connector);
    case 1:
        // Fields count from 1, so field 1 is the first entry of tdefssql(). Zero or a number
        // beyond the list shows an empty cell.
        return c.field >= 1 && size_t(c.field) <= tdefssql().size()
                   ? fromwin(tdefssql()[size_t(c.field - 1)].caption)
                   : QString();
    case 2:
        return fromwin(c.lower);
    default:
        return fromwin(c.upper);
    }
}

// The connector and the bounds are taken under whatever role is passed; the field is taken only as
// a number under Qt::UserRole, since a caption is not turned back into a field. False means the
// condition was left unchanged.
bool tconditionmodel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || size_t(index.row()) >= search_.conditions().size())
        return false;
    tcondition &c = search_.conditions()[size_t(index.row())];
    switch (index.column()) {
    case 0:
        // Repeats the rule of flags() for callers that write without an editor.
        if (index.row() == 0)
            return false;
        c.connector = towin(value.toString());
        break;
    case 1: {
        if (role != Qt::UserRole)
            return false;
        const int row = value.toInt();
        // A number outside the list is stored as 0, no field: with 30 fields 30 is kept and 31
        // becomes 0.
        c.field = row >= 1 && size_t(row) <= tdefssql().size() ? row : 0;
        break;
    }
    case 2:
        c.lower = towin(value.toString());
        break;
    default:
        c.upper = towin(value.toString());
    }
    // Sent without a list of roles, which in Qt means that all of them may have changed. That is
    // needed for the field column, where the number is written but the caption is displayed.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags tconditionmodel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The first row's connector stays empty.
    if (index.isValid() && !(index.row() == 0 && index.column() == 0))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant tconditionmodel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *titles[] = {"Условие", "Поле", "Долна граница", "Горна граница"};
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 4)
        return u(titles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- tresultmodel

tresultmodel::tresultmodel(const tallsearch &search, QObject *parent)
    : QAbstractTableModel(parent), search_(search)
{
}

void tresultmodel::reload()
{
    beginResetModel();
    endResetModel();
}

// Counts shown() and not everything found: the check box for the current file can change this list
// without a new search.
int tresultmodel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(search_.shown().size());
}

int tresultmodel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rccount;
}

// Columns 4 to 8 hold the codes. They stay in the model, but build() hides them from the grid; the
// columns after them show the names.
bool tresultmodel::hidden(int column)
{
    return column >= rctu && column <= rcvs;
}

QVariant tresultmodel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= search_.shown().size())
        return {};
    const tresultrow &r = search_.shown()[size_t(index.row())];
    // The two area columns are aligned to the right so that their digits line up; the others keep
    // the view's default.
    if (role == Qt::TextAlignmentRole)
        return index.column() == rcarea || index.column() == rcxa
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    // The keys' padding is how the table stores them, not how they are read.
    case rcotdel:
        return fromwin(trimblanks(r.otdel));
    case rcpod:
        return fromwin(trimblanks(r.pod));
    case rcarea:
        return fromwin(r.area);
    case rcxa: {
        // Works on a copy, so the stored row keeps its point: with a comma as the decimal
        // separator "12.5" is shown as "12,5".
        std::string xa = r.xa;
        replacechar(xa, '.', formatsettings.decimalseparator);
        return fromwin(xa);
    }
    case rctu:
        return fromwin(r.tu);
    case rcvt:
        return fromwin(r.vt);
    case rcvg:
        return fromwin(r.vg);
    case rcvp:
        return fromwin(r.vp);
    case rcvs:
        return fromwin(r.vs);
    case rcvpname:
        return fromwin(r.vpname);
    case rcvgname:
        return fromwin(r.vgname);
    case rcvtname:
        return fromwin(r.vtname);
    case rcvsname:
        return fromwin(r.vsname);
    default:
        return fromwin(r.tuname);
    }
}

QVariant tresultmodel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *titles[] = {"Отдел",
                                   "Подотдел",
                                   "Площ",
                                   "Площ в ха",
                                   "TU",
                                   "VT",
                                   "VG",
                                   "VP",
                                   "VS",
                                   "Вид подотдел",
                                   "Вид гора",
                                   "Вид територия",
                                   "Вид собственост",
                                   "Горско-стопански участък"};
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < rccount)
        return u(titles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- TfAllSearch

tformparams &TfAllSearch::placement()
{
    tcollection &list = paramslist();
    // The cast skips entries of other kinds, for which it gives null.
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tformparams *>(list.at<tbaseobj>(i)); p && p->section() == "fallsearch")
            return *p;
    return *new tformparams("fallsearch"); // the list owns it
}

namespace
{
// The section is in the list before the settings file is read.
[[maybe_unused]] const tformparams &entered = TfAllSearch::placement();
} // namespace

// The map window is passed by its interface; when it is not a QWidget as well, the cast gives null
// and the dialog has no parent. The map and the window are kept by reference and must outlive the
// dialog.
TfAllSearch::TfAllSearch(tmapwindow &owner, tafile &map)
    : QDialog(dynamic_cast<QWidget *>(&owner)), map_(map), owner_(owner)
{
    // Created and loaded before build(), because both models take a reference to this object
    // there. No reload is needed afterwards, since the grid is filled from conditions that are
    // already present.
    search_ = std::make_unique<tallsearch>(projectplace(map), &map, _dmNom());
    search_->loadzaqvka();
    build(owner);
    const tgs &gs = map.gs();
    const std::string kind = gs.kind() == 1 ? std::string("държавна дивечовъдна станция"_w)
                                            : std::string("държавно горско стопанство"_w);
    setWindowTitle(fromwin(std::string("Търсене по произволни параметри в "_w) + kind + ": " + gs.code() +
                           "  " + gs.name() + std::string(" РДГ: "_w) + gs.rdgname()));
}

TfAllSearch::~TfAllSearch() = default;

void TfAllSearch::build(tmapwindow &owner)
{
    setObjectName("fallsearch");
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");

    auto *page = new QWidget(pages_);
    page->setObjectName("TabSheet1");
    conditions_ = new tconditionmodel(*search_, this);
    StringGrid1 = new QTableView(page);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setModel(conditions_);
    StringGrid1->setItemDelegate(new tconditiondelegate(StringGrid1));
    // CurrentChanged opens the editor as soon as a cell becomes current. For the same reason,
    // setting an invalid current index is the way the commands below get rid of it.
    StringGrid1->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->verticalHeader()->hide();
    {
        // Never shown; it only tells how high a combo box is in the present style, so that the
        // lists opened over the cells fit into the rows. The block ends its life at once.
        QComboBox probe;
        StringGrid1->verticalHeader()->setDefaultSectionSize(probe.sizeHint().height());
    }
    const int widths[] = {64, 156, 98, 100};
    for (int i = 0; i < 4; ++i)
        StringGrid1->setColumnWidth(i, widths[i]);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    // The four columns take 64 + 156 + 98 + 100 = 418 pixels, and 24 more leave room for the frame
    // and a scroll bar, 442 in all.
    StringGrid1->setMinimumWidth(64 + 156 + 98 + 100 + 24);
    StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(action(StringGrid1, "Ново условие"), &QAction::triggered, this, [this] { newcondition(); });
    connect(action(StringGrid1, "Изтрии условие"), &QAction::triggered, this, [this] { deletecondition(); });

    Button1 = button(page, "Button1", "Търси");
    Button2 = button(page, "Button2", "Запис на заявка");
    Button3 = button(page, "Button3", "Четене на заявка");
    CheckBox1 = new QCheckBox(u("Само от текущия файл"), page);
    CheckBox1->setObjectName("CheckBox1");

    results_ = new tresultmodel(*search_, this);
    DBGrid1 = new QTableView(page);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setModel(results_);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    // Has to follow setModel: until then the header has no sections and hiding one has no effect.
    for (int c = 0; c < rccount; ++c)
        DBGrid1->setColumnHidden(c, tresultmodel::hidden(c));
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(action(DBGrid1, "Редакция"), &QAction::triggered, this, [this] { Button5Click(); });
    connect(action(DBGrid1, "Маркирай резултатите в графиката"), &QAction::triggered, this,
            [this] { setselected(true); });
    connect(action(DBGrid1, "Размаркирай резултатите в графиката"), &QAction::triggered, this,
            [this] { setselected(false); });
    // Deleting sub-compartments from here is not offered.
    action(DBGrid1, "Изтриване на текущия запис")->setEnabled(false);
    action(DBGrid1, "Изтриване на всички резултати")->setEnabled(false);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { Button5Click(); });

    Label1 = new QLabel(page);
    Label1->setObjectName("Label1");
    // Stays hidden until showresults() has results to describe.
    Label1->hide();
    Button5 = button(page, "Button5", "Редакция");
    Button6 = button(page, "Button6", "Изтриване");
    Button7 = button(page, "Button7", "Изтриване на всички");
    Button6->setEnabled(false);
    Button7->setEnabled(false);

    auto *commands = new QVBoxLayout;
    commands->addWidget(Button1);
    commands->addWidget(Button2);
    commands->addWidget(Button3);
    commands->addWidget(CheckBox1);
    commands->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(StringGrid1, 1);
    top->addLayout(commands);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label1);
    bottom->addStretch();
    bottom->addWidget(Button5);
    bottom->addWidget(Button6);
    bottom->addWidget(Button7);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top, 2);
    layout->addWidget(DBGrid1, 3);
    layout->addLayout(bottom);
    pages_->addTab(page, u("Подотдели"));
    // This page must remain the second tab, because showallsearch selects it by index 1.
    pages_->addTab(makeotdelsearchpage(owner, map_, pages_), u("Отдели"));

    Button4 = button(this, "Button4", "Изход");
    auto *leave = new QHBoxLayout;
    leave->addStretch();
    leave->addWidget(Button4);
    auto *main = new QVBoxLayout(this);
    main->addWidget(pages_);
    main->addLayout(leave);
    resize(900, 600);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    new twheeltoarrows(this);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    // clicked and not toggled, so that only the user's own click filters again and a change made
    // by code does not.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
}

// The stored placement is applied before the base class handles the event, each time the dialog is
// shown.
void TfAllSearch::showEvent(QShowEvent *event)
{
    placement().apply(this);
    QDialog::showEvent(event);
}

// In QDialog accepting, Escape and the frame's close button all end in done(), so the placement is
// captured here, while the window still has its geometry on the screen.
void TfAllSearch::done(int result)
{
    placement().capture(this);
    QDialog::done(result);
}

// For rereading the stored query while the dialog exists. The constructor calls the search object
// directly, because the models are not there yet.
void TfAllSearch::loadzaqvka()
{
    search_->loadzaqvka();
    conditions_->reload();
}

bool TfAllSearch::savefile(const std::string &path)
{
    std::string error;
    if (search_->savefile(path, error))
        return true;
    showmsg(error);
    return false;
}

bool TfAllSearch::loadfile(const std::string &path)
{
    // An open editor would write its text into a row that is gone.
    StringGrid1->setCurrentIndex(QModelIndex());
    std::string error;
    const bool read = search_->loadfile(path, error);
    // Done on failure too and before the message, so that the grid shows whatever the search
    // object holds after the attempt.
    conditions_->reload();
    if (!read)
        showmsg(error);
    return read;
}

// Used after a search and after a change of the file filter. The reset in reload() loses the
// selection, so the first row is selected again and the edit command has a row to work on at once.
void TfAllSearch::showresults()
{
    results_->reload();
    if (search_->hasresults()) {
        Label1->setText(fromwin(search_->label()));
        Label1->show();
    }
    DBGrid1->resizeColumnsToContents();
    if (results_->rowCount() > 0)
        DBGrid1->selectRow(0);
}

void TfAllSearch::Button1Click()
{
    // A bound still being typed counts.
    StringGrid1->setCurrentIndex(QModelIndex());
    std::string error;
    // There are three outcomes: true shows the results, false with a reason clears the way for the
    // message, and false without a reason leaves the window as it is.
    const bool ran = search_->search(CheckBox1->isChecked(), error);
    if (!ran && !error.empty()) {
        // Before the message, since the rows of the previous search may be gone while the grid
        // still counts on them.
        results_->reload();
        showmsg(error);
        return;
    }
    if (ran)
        showresults();
}

void TfAllSearch::Button2Click()
{
    // Commits a bound still being typed, so that it is part of the saved query.
    StringGrid1->setCurrentIndex(QModelIndex());
    tsavefiledialog dialog;
    dialog.caption = u("Запис на заявка");
    dialog.filter = dialogfilter("zlk|*.zlk");
    dialog.folder = enginepath(userfolder(tuserfolder::data));
    dialog.name = "zaqvka.zlk";
    if (!choosesavefile(*this, dialog) || dialog.name.empty())
        return;
    std::string path = dialog.name;
    std::string folder, name, extension;
    splitfilename(path, folder, name, extension);
    // Only a name without an extension is completed: "mine" becomes "mine.zlk", "mine.txt" stays.
    if (extension.empty())
        path += ".zlk";
    savefile(path);
}

void TfAllSearch::Button3Click()
{
    tfiledialog dialog;
    dialog.filter = dialogfilter("zlk|*.zlk");
    dialog.folder = enginepath(userfolder(tuserfolder::data));
    const std::vector<std::string> chosen = choosefiles(*this, dialog);
    // An empty list means the dialog was cancelled. Only the first file is read, since a query
    // replaces the conditions in the grid.
    if (!chosen.empty())
        loadfile(chosen.front());
}

// Filters the results already found, without searching again. Before the first search only the
// setting is passed on, and Button1Click hands over the state of the box anew.
void TfAllSearch::CheckBox1Click()
{
    search_->setcurrentfile(CheckBox1->isChecked());
    if (search_->hasresults())
        showresults();
}

void TfAllSearch::Button4Click()
{
    // Has to come before savezaqvka(), or a bound still being typed would be missing from the
    // stored query. accept() comes last and leads through done(), which keeps the window's
    // placement.
    StringGrid1->setCurrentIndex(QModelIndex());
    search_->close();
    search_->savezaqvka();
    accept();
}

void TfAllSearch::Button5Click()
{
    const int row = DBGrid1->currentIndex().row();
    // The current row is -1 when nothing is selected.
    if (!search_->hasresults() || row < 0 || size_t(row) >= search_->shown().size())
        return;
    // A copy, so that the keys do not depend on the result list while the card is open.
    const tresultrow r = search_->shown()[size_t(row)];
    // Brought back to the form of the keys: the compartment is trimmed and padded on the left to
    // five characters, so "12" gets three in front, and normpod does the same job for the
    // sub-compartment.
    const std::string otdel = padleft(trimblanks(r.otdel), 5), pod = normpod(r.pod);
    try {
        // The registered card service has precedence; without it the card is opened directly over
        // the project's data module. When neither is available nothing happens.
        if (tcardservice *cards = cardservice())
            cards->podotdelcard(owner_, map_, otdel, pod, std::string());
        else if (T_DMData *data = DMData())
            TfPodotdeli::showcard(this, &map_, otdel, pod, std::string(), *data);
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

void TfAllSearch::setselected(bool mark)
{
    if (!search_->hasresults())
        return;
    // No repainting while the rows are processed and the selection is put back. The return above
    // stands before this line, so updates are not left switched off.
    DBGrid1->setUpdatesEnabled(false);
    // Remembered because the processing may move the current row; it is selected again after the
    // message.
    const int row = DBGrid1->currentIndex().row();
    const int32_t count = search_->setselected(mark);
    showmsg(std::string("Бяха обработени "_w) + std::to_string(count) + std::string(" записа."_w));
    if (row >= 0)
        DBGrid1->selectRow(row);
    DBGrid1->setUpdatesEnabled(true);
}

void TfAllSearch::newcondition()
{
    // An open editor is closed while its row still has its old place; the reload then shows the
    // new row.
    StringGrid1->setCurrentIndex(QModelIndex());
    search_->newcondition();
    conditions_->reload();
}

void TfAllSearch::deletecondition()
{
    // Read before the current cell is taken away, since afterwards it would be -1. Without a
    // current cell row 0 is passed, the first condition.
    const int row = StringGrid1->currentIndex().row();
    StringGrid1->setCurrentIndex(QModelIndex());
    search_->deletecondition(row < 0 ? 0 : row);
    conditions_->reload();
}

// Blocks until the dialog is closed. Page 1 opens the compartments tab, and any other number opens
// the sub-compartments.
void showallsearch(tmapwindow &owner, tafile &map, int32_t page)
{
    TfAllSearch form(owner, map);
    form.pages()->setCurrentIndex(page == 1 ? 1 : 0);
    form.exec();
}
