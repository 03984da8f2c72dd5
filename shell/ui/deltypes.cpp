/*
 * Offers the line, text or sign types in use in a map and deletes or retypes everything of the
 * ones selected. The constructor scans the map once to fill the list and copies the possible
 * targets from the caller's picker; list clicks then set the buttons through ListBox1Click. Both
 * commands take one path: collect the selection, ask, run the change for each type into one undo
 * group, hand the group to the map if it recorded something, and accept. For lines and texts the
 * number box and the target list drive each other.
 */
#include "shell/ui/deltypes.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/listhelpers.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace
{
using tkind = tdeltypesdialog::tkind;

// Pads the number with spaces to three places: 7 gets two spaces in front, 250 none.
QString threedigits(int32_t number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%3d", int(number));
    return QString::fromLatin1(text);
}

// Tells whether the map has at least one object of the type. The casts lose nothing while type
// stays within lasttype, 255 for lines and 250 for texts; sign types run past 255 and are passed
// whole.
bool occurs(const tafile &map, tkind kind, int32_t type)
{
    switch (kind) {
    case tkind::line:
        return map.lines(uint8_t(type)).head != nullptr;
    case tkind::text:
        return !map.texts(uint8_t(type)).empty();
    case tkind::sign:
        break;
    }
    return map.signs(type).head() != nullptr;
}

// The type is the index into the nomenclature table, so it must be one the table holds. Only text
// items carry the number before the name.
QString itemtext(tkind kind, int32_t type)
{
    switch (kind) {
    case tkind::line:
        return fromwin(linetypes()[size_t(type)].name);
    case tkind::text:
        return threedigits(type) + " " + fromwin(texttypes()[size_t(type)].name);
    case tkind::sign:
        break;
    }
    return fromwin(signtypes()[size_t(type)].name);
}

// The highest type of the kind, itself included: the constructor's loop runs up to it with <=, and
// Edit1Exit refuses what is above it.
int32_t lasttype(tkind kind)
{
    switch (kind) {
    case tkind::line:
        return 255;
    case tkind::text:
        return 250;
    case tkind::sign:
        break;
    }
    return 1510;
}
} // namespace

tdeltypesdialog::tdeltypesdialog(tkind kind, tafile &map, const QComboBox *picker, QWidget *parent)
    : QDialog(parent), kind_(kind), map_(map)
{
    setObjectName(kind == tkind::line ? "delline" : kind == tkind::text ? "deltext" : "deluz");
    setWindowTitle(QString::fromUtf8(kind == tkind::line ? "Изтриване/Смяна на тип линия"
                                     : kind == tkind::text ? "Изтриване/Смяна на тип текст"
                                                           : "Изтриване/Смяна на тип условен знак"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int32_t type = 0; type <= lasttype(kind); ++type)
        if (occurs(map, kind, type)) {
            // Only types in use get a row, so the row number is not the type; the type travels in
            // UserRole. With 3 and 12 in use, row 0 holds 3 and row 1 holds 12.
            auto *item = new QListWidgetItem(itemtext(kind, type), ListBox1);
            item->setData(Qt::UserRole, type);
        }
    if (kind == tkind::sign) {
        // Each sign with its symbol, as in the main window's sign picker.
        setownerdraw(
            *ListBox1,
            [list = ListBox1](QPainter &canvas, int index, const QRect &rect, townerdrawstate state) {
                const QListWidgetItem *item = list->item(index);
                drawsignlistitem(canvas, *list, index, item ? item->data(Qt::UserRole).toInt() : -1, rect,
                                 state, 0);
            },
            20);
        auto *signs = new townerdrawcombo(this);
        signs->setitemdrawer(
            [signs](QPainter &canvas, int index, const QRect &rect, townerdrawstate state) {
                drawsignitem(canvas, *signs, index, rect, state, 0, 0xFFFFFF);
            },
            24);
        ComboBox1 = signs;
    } else {
        ComboBox1 = new QComboBox(this);
    }
    ComboBox1->setObjectName("ComboBox1");
    // Later changes to the picker do not reach the dialog. The item data must be the type number,
    // since the number box and Button2Click read it with toInt.
    if (picker) {
        for (int i = 0; i < picker->count(); ++i)
            ComboBox1->addItem(picker->itemText(i), picker->itemData(i));
        ComboBox1->setCurrentIndex(picker->currentIndex());
    }
    Button1 = new QPushButton(QString::fromUtf8("Изтриване"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QString::fromUtf8("Смяна тип"), this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton(QString::fromUtf8(kind == tkind::sign ? "Escape" : "Изход"), this);
    Button3->setObjectName("Button3");
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1Click(); });
    // The list's pop-up: the two buttons' commands, enabled as they are.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    QAction *remove = PopupMenu1->addAction(QString::fromUtf8("Изтриване"));
    QAction *change = PopupMenu1->addAction(QString::fromUtf8("Смяна"));
    connect(remove, &QAction::triggered, this, [this] {
        if (Button1->isEnabled())
            Button1Click();
    });
    connect(change, &QAction::triggered, this, [this] {
        if (Button2->isEnabled())
            Button2Click();
    });
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu takes the buttons' state at each opening, so the rules stay in ListBox1Click alone.
    // A scroll area reports the position in viewport coordinates, hence the mapping through
    // viewport().
    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this, remove, change](const QPoint &at) {
        remove->setEnabled(Button1->isEnabled());
        change->setEnabled(Button2->isEnabled());
        PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at));
    });

    auto *target = new QHBoxLayout;
    target->addWidget(new QLabel(QString::fromUtf8("Нов"), this));
    if (kind != tkind::sign) {
        Edit1 = new QLineEdit(this);
        Edit1->setObjectName("Edit1");
        Edit1->setMaximumWidth(50);
        addkeyfilter(Edit1, kfDigit);
        connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });
        // An index of -1, which findData gives for a number not among the targets, leaves the
        // typed number in the box.
        connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0)
                Edit1->setText(threedigits(ComboBox1->itemData(index).toInt()));
        });
        // The target was selected before the connection above existed, so the box is filled by
        // hand this once.
        if (ComboBox1->currentIndex() >= 0)
            Edit1->setText(threedigits(ComboBox1->currentData().toInt()));
        target->addWidget(Edit1);
    }
    target->addWidget(ComboBox1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    // This button accepts without touching the map, so for signs an accepted dialog does not prove
    // a change.
    if (kind == tkind::sign) {
        Button4 = new QPushButton(QString::fromUtf8("ОК"), this);
        Button4->setObjectName("Button4");
        connect(Button4, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(Button4);
    }
    buttons->addWidget(Button3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1, 1);
    layout->addLayout(target);
    layout->addLayout(buttons);
    resize(420, 420);
    // The text dialog sets its buttons from the start; the others at the first click.
    if (kind == tkind::text)
        ListBox1Click();
}

std::vector<int32_t> tdeltypesdialog::types() const
{
    std::vector<int32_t> out;
    for (int i = 0; i < ListBox1->count(); ++i)
        out.push_back(ListBox1->item(i)->data(Qt::UserRole).toInt());
    return out;
}

// Walks the rows rather than asking the list for its selection, so the types come out in list
// order, which is ascending.
std::vector<int32_t> tdeltypesdialog::selectedtypes() const
{
    std::vector<int32_t> out;
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->isSelected())
            out.push_back(ListBox1->item(i)->data(Qt::UserRole).toInt());
    return out;
}

// Deleting needs a selection. Changing also needs a target past the first entry, except for texts,
// where Button2Click alone checks the target.
void tdeltypesdialog::ListBox1Click()
{
    const bool any = !selectedtypes().empty();
    Button1->setEnabled(any);
    Button2->setEnabled(any && (kind_ == tkind::text || ComboBox1->currentIndex() > 0));
}

// Builds the text in Windows-1251 and converts it at the end. One selected type gets the singular
// wording; 3 give "избраните 3 типа". withmark is false when the caller still has the target and
// its own question mark to add.
QString tdeltypesdialog::question(const char *verb, bool withmark) const
{
    const size_t n = selectedtypes().size();
    std::string text = std::string(verb);
    if (n == 1) {
        text += "избрания тип"_w;
    } else {
        char number[64];
        std::snprintf(number, sizeof number, std::string("избраните %d типа"_w).c_str(), int(n));
        text += number;
    }
    if (withmark)
        text += " ?";
    return fromwin(text);
}

void tdeltypesdialog::Button1Click()
{
    const std::vector<int32_t> chosen = selectedtypes();
    if (chosen.empty())
        return;
    // No and Cancel do the same: the dialog stays open with its selection.
    if (stdmsgdlg(towin(question("Да изтрия ли "_w.data(), true)), mtConfirmation, mbYesNoCancel, 0) != mrYes)
        return;
    auto group = std::make_unique<tundogroup>(200);
    for (int32_t type : chosen)
        switch (kind_) {
        case tkind::line:
            deletelinesoftype(map_, uint8_t(type), group.get());
            break;
        case tkind::text:
            deletetextsofstyle(map_, uint8_t(type), group.get());
            break;
        case tkind::sign:
            deletesignsoftype(map_, type, group.get());
            break;
        }
    // release passes the group on to the undo list. A group that recorded nothing is freed by the
    // unique_ptr instead, so no blank step enters the history; the dialog closes either way.
    if (group->entries().count() > 0)
        map_.undo().add(group.release());
    accept();
}

void tdeltypesdialog::Button2Click()
{
    const std::vector<int32_t> chosen = selectedtypes();
    // Neither the first entry (0) nor an empty choice (-1) counts as a target.
    if (chosen.empty() || ComboBox1->currentIndex() <= 0)
        return;
    const std::string text = towin(question("Да сменя ли "_w.data(), false)) + std::string(" в "_w) +
                             towin(ComboBox1->currentText()) + " ?";
    if (stdmsgdlg(text, mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    const int32_t to = ComboBox1->currentData().toInt();
    auto group = std::make_unique<tundogroup>(200);
    for (int32_t type : chosen)
        switch (kind_) {
        case tkind::line:
            changelinetype(map_, uint8_t(type), uint8_t(to), group.get());
            break;
        case tkind::text:
            changetextstyle(map_, uint8_t(type), uint8_t(to), group.get());
            break;
        case tkind::sign:
            changesigntype(map_, type, to, group.get());
            break;
        }
    if (group->entries().count() > 0)
        map_.undo().add(group.release());
    accept();
}

// Moves the target to the typed number. True also covers a missing box, as for signs, and an empty
// one, both leaving the target as it was; false means a message was shown and the focus went back
// to the box.
bool tdeltypesdialog::Edit1Exit()
{
    if (!Edit1)
        return true;
    const QString typed = Edit1->text().trimmed();
    if (typed.isEmpty())
        return true;
    bool ok = false;
    const int number = typed.toInt(&ok);
    if (!ok) {
        showmsgdlg("'" + towin(Edit1->text()) + std::string("' не е правилно цяло число."_w), mtError, mbOK,
                   0);
        Edit1->setFocus();
        return false;
    }
    if (number > lasttype(kind_)) {
        okmessage(kind_ == tkind::line ? "Моля въведете по-малка стойност за тип линия."_w
                                       : "Моля въведете по-малка стойност за тип текст."_w);
        Edit1->setFocus();
        return false;
    }
    // A number within the range but not among the targets gives -1 and clears the target, after
    // which Button2Click does nothing.
    ComboBox1->setCurrentIndex(ComboBox1->findData(number));
    return true;
}
