/*
 * Lets the user pick a compartment of a map file or, in the new mode, enter one. Choosing a list
 * row sets the map's current compartment at once, and done puts back the one found at the start
 * unless the dialog closes as accepted. Text typed in Edit1 is looked up when the focus leaves the
 * field, or by the OK click when the focus went to that button. okclicked and the list handlers
 * record in accept_ whether the choice counts, and done has the last word on it.
 */
#include "forest/ui/chooseotd.h"

#include "forest/ui/pickerlists.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "shell/ui/mapwinif.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// Used for both reading and storing the placement, so the two must keep the same name.
const char *const placementsection = "fchooseotd";
}

Tfchooseotd::Tfchooseotd(tmapchild *window, tafile &map, bool newmode, QWidget *parent)
    : QDialog(parent), window_(window), map_(&map), newmode_(newmode)
{
    setObjectName("fchooseotd");
    setWindowTitle(QString::fromUtf8(newmode ? "Нов отдел" : "Избор на отдел"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    addkeyfilter(Edit1, kfDigitStar);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    fixedpitch(*ListBox1);
    OKButton = new QPushButton(QString::fromUtf8("ОК"), this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    ExitButton = new QPushButton(QString::fromUtf8("Изход"), this);
    ExitButton->setObjectName("ExitButton");

    auto *label = new QLabel(QString::fromUtf8("Отдел"), this);
    label->setBuddy(Edit1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(ExitButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ComboBox1);
    layout->addWidget(label);
    layout->addWidget(Edit1);
    layout->addWidget(ListBox1, 1);
    layout->addLayout(buttons);
    resize(280, 360);
    setTabOrder(Edit1, ListBox1);
    setTabOrder(ListBox1, OKButton);
    setTabOrder(OKButton, ExitButton);
    setTabOrder(ExitButton, ComboBox1);
    colours_ = new tfocuscolours(this, {Edit1, ListBox1});

    // The list is filled before its signals are connected, so this first filling does not run
    // otdelclicked and change the map's current compartment.
    takemap(map);
    fillfiles(*ComboBox1, window_, *map_);

    // Both signals are needed: clicking the row that is already current does not change the row,
    // and moving with the keys does not click. Running the handler twice does no harm.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { otdelclicked(); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { otdelclicked(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] {
        otdelclicked();
        okclicked();
    });
    // activated comes only from the user's choice, not from setting the index in code.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { filechosen(index); });
    connect(OKButton, &QPushButton::clicked, this, [this] { okclicked(); });
    connect(ExitButton, &QPushButton::clicked, this, [this] { reject(); });
    focus_ = connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget *old, QWidget *now) { focusmoved(old, now); });
    Edit1->setFocus();
}

Tfchooseotd::~Tfchooseotd()
{
    // The focus leaves the fields while they are destroyed.
    disconnect(focus_);
}

void Tfchooseotd::takemap(tafile &map)
{
    map_ = &map;
    // Taken before the list is filled, because after a change of file the list's signals are live
    // and may already set curotdel.
    foundotdel_ = map.curotdel;
    foundcontour_ = map.curcontour;
    fillotdels(*ListBox1, map);
}

void Tfchooseotd::showEvent(QShowEvent *event)
{
    Edit1->setText(fromwin(selectedtrimmed(*ListBox1)));
    // The text shown at the start counts as already checked, so leaving it untouched causes no
    // lookup.
    entered_ = towin(Edit1->text());
    pickerplacement(placementsection).apply(this);
    QDialog::showEvent(event);
}

// Takes effect on the map immediately; done reverts it if the dialog is cancelled.
void Tfchooseotd::otdelclicked()
{
    totdel *otdel = otdelat(*ListBox1, ListBox1->currentRow());
    if (!otdel)
        return;
    map_->curotdel = otdel;
    Edit1->setText(fromwin(trimblanks(miktowin(otdel->name))));
    accept_ = true;
}

// Returns true when the caller may go on. An empty field, a move to the exit button and text
// unchanged since entered_ was last set pass without a lookup.
bool Tfchooseotd::leaveotdel(const QWidget *to)
{
    const std::string text = towin(Edit1->text());
    if (trimblanks(text).empty() || to == ExitButton || text == entered_)
        return true;
    int row = -1;
    switch (lookupotdel(*ListBox1, *Edit1, *map_, newmode_, row)) {
    case totdellookup::found:
        entered_ = text;
        return true;
    case totdellookup::created:
        Edit1->setText(fromwin(selectedtrimmed(*ListBox1)));
        accept_ = true;
        done(Accepted);
        // The dialog has already been closed here, and false keeps okclicked from finishing it a
        // second time.
        return false;
    case totdellookup::missing:
        break;
    }
    return false;
}

// takemap also renews the compartment to restore, so cancelling afterwards goes by the file now
// chosen.
void Tfchooseotd::filechosen(int index)
{
    tafile *file = fileat(*ComboBox1, index);
    if (!file || file == map_)
        return;
    if (window_)
        window_->setcurmapfile(file);
    takemap(*file);
    Edit1->setText(fromwin(selectedtrimmed(*ListBox1)));
}

void Tfchooseotd::okclicked()
{
    // Enter presses the default button without leaving the field.
    const QWidget *field = pending_ ? pending_ : focusWidget();
    pending_ = nullptr;
    if (field == Edit1 && !leaveotdel(OKButton))
        return;
    // The typed text decides, not the selected row; a list without a current row counts as no
    // match.
    const int row =
        ListBox1->currentRow() >= 0 ? findtext(*ListBox1, otdelitemtext(towin(Edit1->text()))) : -1;
    if (row < 0) {
        // The modes are opposite: for a listed "12", choosing accepts it and the new mode does
        // not; for an unlisted number it is the other way round.
        accept_ = newmode_;
    } else {
        map_->curotdel = otdelat(*ListBox1, row);
        accept_ = !newmode_;
    }
    done(Accepted);
}

void Tfchooseotd::reject()
{
    // Leaving without a choice needs no confirmation, so the flag is set and done closes without a
    // message.
    accept_ = true;
    done(Rejected);
}

// An unconfirmed OK keeps the dialog open with a message when choosing, but closes it as rejected
// in the new mode.
void Tfchooseotd::done(int result)
{
    if (result == Accepted && !accept_) {
        if (!newmode_) {
            showmsg("Моля изберете номер на отдел"_w);
            return;
        }
        result = Rejected;
    }
    // What the caller sees unconfirmed leaves the current compartment as it
    // was, in the new mode too.
    if (result != Accepted) {
        if (tafile *current = window_ ? window_->curmapfile() : map_)
            current->curotdel = foundotdel_;
    }
    pickerplacement(placementsection).capture(this);
    QDialog::done(result);
}

void Tfchooseotd::focusmoved(QWidget *old, QWidget *now)
{
    // Moves to another window, such as a message box, or out of the program are not a leaving of
    // the field.
    if (!isVisible() || !now || now->window() != this)
        return;
    colours_->update(now);
    // A field left for "ОК" is looked up by the click, which a failed
    // lookup must stop.
    QWidget *left = old == OKButton && pending_ ? pending_ : old;
    pending_ = nullptr;
    if (left == Edit1) {
        if (now == OKButton)
            pending_ = left;
        else
            leaveotdel(now);
    }
    // The lookup above may have moved the focus on, so the new starting text is taken only if the
    // field really has it.
    if (now == Edit1 && focusWidget() == Edit1)
        entered_ = towin(Edit1->text());
}
