/*
 * Builds the page that searches compartments by up to five from-to ranges, lists the hits in a
 * grid and edits, marks or deletes them. The search object holds the result rows; the page keeps a
 * list of indexes into them, one per grid row, and each action on a row goes through that list. A
 * search stores its criteria, and both deletions end by running those stored criteria again, so
 * the grid follows the data. Deletion asks first and goes ahead only while the project is in work.
 * Texts are Windows-1251 outside the widgets and are converted where they enter or leave them.
 */
#include "forest/ui/searchotdel.h"

#include "forest/ui/searchedit.h"
#include "forest/ui/textrows.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/utils.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dmnom.h"
#include "shell/cardsvc.h"
#include "shell/projreg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

// Grid columns in display order. The headings given to the model in build() and the texts pushed
// in showrows() follow the same order, so a new column has to be added in all three places.
enum { ocOtdel, ocXa, ocVt, ocPo, ocTu, occount };

// Shows the names and keeps each code as item data of type qlonglong, the type linkcode() and
// chooseunit() look up with findData().
void fillcodes(QComboBox &combo, const std::vector<tcodename> &list)
{
    combo.clear();
    for (const tcodename &item : list)
        combo.addItem(fromwin(item.name), qlonglong(item.code));
    // A combo box selects its first item as soon as it gets one; without this the list would show
    // a choice while the code field is still empty.
    combo.setCurrentIndex(-1);
}

// Leaving the field sets the list to the code typed (a code not in the list
// leaves it blank); choosing in the list writes its code into the field.
void linkcode(QWidget &page, QLineEdit &field, QComboBox &combo)
{
    // The code is compared as a number, so "007" finds the item with code 7. The two connections
    // can't set each other off: setCurrentIndex() doesn't emit activated, and setText() doesn't
    // emit editingFinished.
    QObject::connect(&field, &QLineEdit::editingFinished, &page, [&field, &combo] {
        const QString code = field.text().trimmed();
        combo.setCurrentIndex(code.isEmpty() ? -1 : combo.findData(code.toLongLong()));
    });
    QObject::connect(&combo, &QComboBox::activated, &page, [&field, &combo](int index) {
        field.setText(QString::number(combo.itemData(index).toLongLong()));
    });
}

// Joins UTF-8 literals and a number into a Windows-1251 text for showmsg().
std::string counted(const char *before, int64_t count, const char *after)
{
    return cp1251::fromutf8(before) + std::to_string(count) + cp1251::fromutf8(after);
}

} // namespace

// build() has to come first, because it creates the lists filled here. An error while reading a
// nomenclature is shown and the page still opens; the lists not yet reached stay empty, but codes
// can be typed into their fields.
totdelsearchpage::totdelsearchpage(tmapwindow &owner, tafile &map, const tprojectplace &project,
                                   const std::filesystem::path &nomfolder, QWidget *parent)
    : QWidget(parent), owner_(owner), map_(map), search_(project, nomfolder)
{
    setObjectName("TabSheet2");
    build();
    try {
        fillcodes(*rows_[0].lowlist, search_.territories());
        fillcodes(*rows_[0].highlist, search_.territories());
        fillcodes(*rows_[1].lowlist, search_.firedangers());
        fillcodes(*rows_[1].highlist, search_.firedangers());
        fillcodes(*rows_[2].lowlist, search_.units());
        fillcodes(*rows_[2].highlist, search_.units());
    } catch (const std::exception &e) {
        stdmsgdlg(e.what(), mtError, mbOK, 0);
    }
}

// Creates the widgets and fills rows_ in the order VT, PO, TU, SL, XA, on which the constructor
// and criteria() rely by position. The first three rows hold codes and get a list beside each
// field; the last two are plain decimal ranges.
void totdelsearchpage::build()
{
    auto *top = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    const char *captions[] = {"Вид територия", "Пожарна опасност", "ГСУ", "Стопански лист", "Площ в ха"};
    const char *names[] = {"VT", "PO", "TU", "SL", "XA"};
    grid->addWidget(new QLabel(QString::fromUtf8("от"), this), 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("до"), this), 0, 4);
    for (int i = 0; i < 5; ++i) {
        tcriterionrow &row = rows_[size_t(i)];
        const QString name = QString::fromLatin1(names[i]);
        const bool lists = i < 3;
        row.box = new QCheckBox(QString::fromUtf8(captions[i]), this);
        row.box->setObjectName("cb" + name);
        grid->addWidget(row.box, i + 1, 0);
        for (int side = 0; side < 2; ++side) {
            auto *field = new QLineEdit(this);
            field->setObjectName("e" + name + QString::number(side + 1));
            field->setMaximumWidth(80);
            addkeyfilter(field, i < 3 ? kfDigit : kfDecimal);
            (side ? row.high : row.low) = field;
            // Each side takes three grid columns: side 0 starts at column 1 and side 1 at column
            // 4, under their headings. The list follows at 2 or 5, which are the columns that
            // stretch.
            const int column = 1 + side * 3;
            grid->addWidget(field, i + 1, column);
            if (!lists)
                continue;
            auto *list = new QComboBox(this);
            list->setObjectName("l" + name + QString::number(side + 1));
            list->setMinimumWidth(200);
            (side ? row.highlist : row.lowlist) = list;
            linkcode(*this, *field, *list);
            // Only the unit row has a chooser button, in column 3 or 6; in the other two rows the
            // list spans that column as well.
            if (i != 2) {
                grid->addWidget(list, i + 1, column + 1, 1, 2);
                continue;
            }
            grid->addWidget(list, i + 1, column + 1);
            auto *choose = new QPushButton("...", this);
            choose->setObjectName("bTU" + QString::number(side + 1));
            choose->setFixedWidth(30);
            grid->addWidget(choose, i + 1, column + 2);
            // The pointers are captured by value, since field and list are locals of the loop,
            // while the widgets they point to live as long as the page.
            connect(choose, &QPushButton::clicked, this, [this, field, list] { chooseunit(*field, *list); });
        }
    }
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);
    top->addLayout(grid);

    auto *searchrow = new QHBoxLayout;
    auto *searchbutton = new QPushButton(QString::fromUtf8("Търси"), this);
    searchbutton->setObjectName("Button12");
    currentfile_ = new QCheckBox(QString::fromUtf8("Само от текущия файл"), this);
    currentfile_->setObjectName("cbCurrentFile");
    searchrow->addWidget(searchbutton);
    searchrow->addSpacing(16);
    searchrow->addWidget(currentfile_);
    searchrow->addStretch(1);
    top->addLayout(searchrow);

    grid_ = new QTableView(this);
    grid_->setObjectName("DBGrid2");
    model_ =
        new ttextrowsmodel({"Отдел", "Плош в ха.", "Вид територия", "Пожарна опасност", "ГСУ"}, {ocXa}, this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(grid_, 1);
    count_ = new QLabel(this);
    count_->setObjectName("lCount");
    count_->hide();
    top->addWidget(count_);

    menu_ = new QMenu(this);
    QAction *edit = menu_->addAction(QString::fromUtf8("Редакция"));
    QAction *mark = menu_->addAction(QString::fromUtf8("Маркирай резултатите в графиката"));
    QAction *unmark = menu_->addAction(QString::fromUtf8("Размаркирай резултатите в графиката"));
    // Always disabled: the buttons below delete.
    menu_->addAction(QString::fromUtf8("Изтриване на текущия запис"))->setEnabled(false);
    menu_->addAction(QString::fromUtf8("Изтриване на всички записи"))->setEnabled(false);
    connect(edit, &QAction::triggered, this, &totdelsearchpage::editcurrent);
    connect(mark, &QAction::triggered, this, [this] { setselectedo(true); });
    connect(unmark, &QAction::triggered, this, [this] { setselectedo(false); });
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { menu_->popup(grid_->viewport()->mapToGlobal(at)); });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { editcurrent(); });

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *caption, const char *name) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *exitbutton = button("Изход", "bExit");
    buttons->addStretch(1);
    QPushButton *editbutton = button("Редакция", "bEdit");
    QPushButton *deletebutton = button("Изтриване", "bDelete");
    QPushButton *deleteallbutton = button("Изтриване на всички", "bDeleteAll");
    top->addLayout(buttons);

    connect(searchbutton, &QPushButton::clicked, this, &totdelsearchpage::Button12Click);
    // Only filters the rows already found, without a new search; before the first search there is
    // nothing to filter.
    connect(currentfile_, &QCheckBox::toggled, this, [this] {
        if (search_.searched())
            showrows();
    });
    // The page may sit inside a dialog, which is then ended as cancelled; any other top-level
    // window is simply closed.
    connect(exitbutton, &QPushButton::clicked, this, [this] {
        if (auto *dialog = qobject_cast<QDialog *>(window()))
            dialog->reject();
        else
            window()->close();
    });
    connect(editbutton, &QPushButton::clicked, this, &totdelsearchpage::editcurrent);
    connect(deletebutton, &QPushButton::clicked, this, &totdelsearchpage::deletecurrent);
    connect(deleteallbutton, &QPushButton::clicked, this, &totdelsearchpage::deleteall);
}

// Opens the nomenclature chooser for kind 1, the forest-management units, on the code in the
// field. Cancelling changes nothing. The list is set here as well, because setText() doesn't
// trigger the link made in linkcode().
void totdelsearchpage::chooseunit(QLineEdit &field, QComboBox &list)
{
    std::string code = towin(field.text().trimmed()), second;
    if (!choosenom(this, &map_, 1, code, second))
        return;
    const QString chosen = fromwin(trimspaces(code));
    field.setText(chosen);
    list.setCurrentIndex(list.findData(chosen.toLongLong()));
}

// Pairs the criteria with rows_ by position, so this array must keep the row order of build(). The
// texts are passed on as typed, also for rows whose box is not ticked.
totdelcriteria totdelsearchpage::criteria() const
{
    totdelcriteria c;
    trangecriterion *ranges[] = {&c.vt, &c.po, &c.tu, &c.sl, &c.xa};
    for (size_t i = 0; i < rows_.size(); ++i)
        *ranges[i] = {rows_[i].box->isChecked(), towin(rows_[i].low->text()), towin(rows_[i].high->text())};
    return c;
}

// The criteria are kept so that the search repeated after a deletion uses what was last searched
// for, even if the fields have been changed since.
void totdelsearchpage::Button12Click()
{
    last_ = criteria();
    runsearch(last_);
}

void totdelsearchpage::runsearch(const totdelcriteria &criteria)
{
    try {
        search_.search(criteria);
    } catch (const std::exception &e) {
        // The grid is refilled before the message, so that shown_ holds indexes into the rows as
        // they are after the failed search and not into the earlier ones.
        showrows();
        stdmsgdlg(e.what(), mtError, mbOK, 0);
        return;
    }
    showrows();
}

// Rebuilds shown_ and the grid together, so that grid row n is always search row shown_[n]. With
// shown_ = {2, 5}, the second grid row shows rows()[5]. A null map means no restriction to the
// current file.
void totdelsearchpage::showrows()
{
    shown_ = search_.shown(currentfile_->isChecked() ? &map_ : nullptr);
    std::vector<std::vector<std::string>> texts;
    for (int i : shown_) {
        const totdelrow &r = search_.rows()[size_t(i)];
        texts.push_back({r.otdel, r.xa, r.vtname, r.poname, r.tuname});
    }
    model_->setrows(std::move(texts));
    if (!shown_.empty())
        grid_->selectRow(0);
    grid_->resizeColumnsToContents();
    count_->setText(QString::fromUtf8("Намерени са %1 записа").arg(shown_.size()));
    count_->setVisible(search_.searched());
}

// Goes from the selected grid row through shown_ to the compartment, untrimmed as the search holds
// it. Without a current row the result is empty, which the callers take as nothing to do.
std::string totdelsearchpage::currentotdel() const
{
    const int row = grid_->currentIndex().row();
    if (row < 0 || size_t(row) >= shown_.size())
        return {};
    return search_.rows()[size_t(shown_[size_t(row)])].otdel;
}

// Reached from the button, the menu and a double click. Does nothing when no row is current or
// when no card service offers a compartment card.
void totdelsearchpage::editcurrent()
{
    const std::string otdel = currentotdel();
    tcardservice *cards = cardservice();
    if (otdel.empty() || !cards || !cards->hasotdelcard())
        return;
    cards->otdelcard(owner_, map_, otdel);
}

void totdelsearchpage::setselectedo(bool mark)
{
    if (shown_.empty())
        return;
    // The current compartment is remembered by its name and its row selected again after the
    // marking and the message.
    const std::string kept = currentotdel();
    const int32_t count = search_.setselectedo(map_, mark);
    showmsg(counted("Бяха обработени ", count, " записа."));
    for (size_t i = 0; i < shown_.size(); ++i)
        if (search_.rows()[size_t(shown_[i])].otdel == kept)
            grid_->selectRow(int(i));
}

// Tells the user itself when the project is not in work, so callers just return on false.
bool totdelsearchpage::writable() const
{
    if (projectworking(map_))
        return true;
    showmsg("Проектът не е в работа: отделите му не могат да бъдат изтрити."_w);
    return false;
}

// Deletes one compartment, and from the map too when frommap is set. An error is shown here and
// turned into false, so deleteall() can stop on it; refreshing the grid is left to the caller.
bool totdelsearchpage::deleteorecord(const std::string &otdel, bool frommap)
{
    if (trimspaces(otdel).empty() || !writable())
        return false;
    try {
        return search_.deleteorecord(otdel, frommap ? &map_ : nullptr);
    } catch (const std::exception &e) {
        stdmsgdlg(std::string("Отдел "_w) + trimspaces(otdel) + std::string(" не е изтрит: "_w) + e.what(),
                  mtError, mbOK, 0);
        return false;
    }
}

// The project is checked before any question is asked. Answering no to the first question cancels
// everything; no to the second still deletes the record but leaves the map alone.
void totdelsearchpage::deletecurrent()
{
    const std::string otdel = currentotdel();
    if (otdel.empty() || !writable())
        return;
    const std::string name = trimspaces(otdel);
    if (showmsgdlg(std::string("Наистина ли желаете да изтриете информацията за отдел "_w) + name + " ?",
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    const bool frommap = showmsgdlg(std::string("Желаете ли информацията за отдел "_w) + name +
                                        std::string(" да бъде изтрита и от графиката?"_w),
                                    mtConfirmation, mbYesNo, 0) == mrYes;
    deleteorecord(otdel, frommap);
    runsearch(last_);
}

// Works on the rows shown, so with the current-file box ticked the hits from other files are not
// touched.
void totdelsearchpage::deleteall()
{
    if (shown_.empty() || !writable())
        return;
    if (showmsgdlg("Наистина ли желаете да изтриете информацията всички резултати от търсенето?"_w,
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    const bool frommap =
        showmsgdlg(
            "Желаете ли информацията за всички резултати от търсенето да бъде изтрита и от графиката?"_w,
            mtConfirmation, mbYesNo, 0) == mrYes;
    // The names are copied before the first deletion, because shown_ only holds positions in the
    // search rows and the loop must not depend on those rows staying put.
    std::vector<std::string> otdels;
    for (int i : shown_)
        otdels.push_back(search_.rows()[size_t(i)].otdel);
    int64_t count = 0;
    for (const std::string &otdel : otdels) {
        // A failure is reported once; the compartments after it stay.
        if (!deleteorecord(otdel, frommap))
            break;
        ++count;
    }
    // Counts only what was really deleted: if the third of five fails, the message says 2 and the
    // last two are not tried. The search then runs again to show what is left.
    showmsg(counted("Бяха изтрити ", count, " записа."));
    runsearch(last_);
}

namespace
{
// Takes the folder of the nomenclature data module when there is one, else the program folder.
std::filesystem::path nomfolder()
{
    if (T_dmNom *nom = _dmNom())
        return nativepath(nom->folder());
    return programfolder();
}
} // namespace

// The page belongs to the parent, as usual in Qt. It goes on using owner and map after this call,
// so both must outlive it.
QWidget *makeotdelsearchpage(tmapwindow &owner, tafile &map, QWidget *parent)
{
    return new totdelsearchpage(owner, map, projectplace(map), nomfolder(), parent);
}
