/*
 * Runs the two-list dialog for a compartment and one of its contours. takemap notes the map file's
 * current pair and fills the lists; after that a row change or a field left with new text goes
 * through showotdel, which makes the compartment current at once, while the contour waits for
 * evaluate. OK runs the lookup of the field just left, then evaluate, then done, which decides
 * from accept_ whether the dialog may close. A close without OK writes the noted pair back. Since
 * focusmoved, the handlers and done share accept_, pending_ and the entered texts, their order
 * matters.
 */
#include "forest/ui/choosepod.h"

#include "forest/ui/pickerlists.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/projdbfile.h"
#include "shell/ui/mapwinif.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
const char *const placementsection = "fchoosepod";

// A missing compartment, or one without contours, gives an empty string, which showotdel then uses
// to clear the field.
std::string firstpodname(const totdel *otdel)
{
    return otdel && otdel->contours ? trimblanks(miktowin(otdel->contours->name)) : std::string();
}
} // namespace

Tfchoosepod::Tfchoosepod(tmapchild *window, tafile &map, bool newmode, QWidget *parent)
    : QDialog(parent), window_(window), map_(&map), newmode_(newmode)
{
    setObjectName("fchoosepod");
    setWindowTitle(QString::fromUtf8(newmode ? "Нов подотдел" : "Избор на подотдел"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    fixedpitch(*ListBox1);
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName("ListBox2");
    fixedpitch(*ListBox2);
    OKButton = new QPushButton(QString::fromUtf8("ОК"), this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    ExitButton = new QPushButton(QString::fromUtf8("Изход"), this);
    ExitButton->setObjectName("ExitButton");

    auto *otdellabel = new QLabel(QString::fromUtf8("Отдел"), this);
    otdellabel->setBuddy(Edit1);
    auto *podlabel = new QLabel(QString::fromUtf8("Подотдел"), this);
    podlabel->setBuddy(Edit2);
    auto *grid = new QGridLayout;
    grid->addWidget(otdellabel, 0, 0);
    grid->addWidget(podlabel, 0, 1);
    grid->addWidget(Edit1, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(ListBox1, 2, 0);
    grid->addWidget(ListBox2, 2, 1);
    grid->setRowStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(ExitButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ComboBox1);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    resize(360, 380);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, ListBox1);
    setTabOrder(ListBox1, ListBox2);
    setTabOrder(ListBox2, OKButton);
    setTabOrder(OKButton, ExitButton);
    setTabOrder(ExitButton, ComboBox1);
    colours_ = new tfocuscolours(this, {Edit1, Edit2, ListBox1, ListBox2});

    // The lists are filled before their signals are connected: a row selected by the fill would
    // otherwise reach otdelclicked, which sets accept_ and writes curotdel before the user has
    // chosen anything.
    takemap(map);
    fillfiles(*ComboBox1, window_, *map_);

    // A click on the row that is already current changes no row, so itemClicked is connected as
    // well to let it count as a choice. A click on another row runs the handler twice with the
    // same outcome.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { otdelclicked(); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { otdelclicked(); });
    connect(ListBox2, &QListWidget::currentRowChanged, this, [this] { podchanged(); });
    // Enter reaches the default button; moving through the list, however
    // fast, only shows the row.
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] {
        // No field lookup is needed here: podchanged has already put the row's text into Edit2,
        // where evaluate reads it.
        evaluate();
        done(Accepted);
    });
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { filechosen(index); });
    connect(OKButton, &QPushButton::clicked, this, [this] { okclicked(); });
    connect(ExitButton, &QPushButton::clicked, this, [this] { reject(); });
    focus_ = connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget *old, QWidget *now) { focusmoved(old, now); });
    Edit1->setFocus();
}

// Qt drops the connection by itself only in QObject's destructor. By then the members of this
// class are gone and QWidget's destructor has deleted the fields, so focusmoved could still be
// called in between.
Tfchoosepod::~Tfchoosepod()
{
    // The focus leaves the fields while they are destroyed.
    disconnect(focus_);
}

std::string Tfchoosepod::podtext() const
{
    return towin(Edit2->text());
}

// From filechosen this runs with the list signals connected. A row change during fillotdels then
// reaches otdelclicked, which writes map_->curotdel, so map_ and the found pair are set before the
// lists are filled.
void Tfchoosepod::takemap(tafile &map)
{
    map_ = &map;
    foundotdel_ = map.curotdel;
    foundcontour_ = map.curcontour;
    fillotdels(*ListBox1, map);
    // The selected compartment's: the current one, or the first item for a
    // map file without a current compartment, which the fields show too.
    fillpods(*ListBox2, map, otdelat(*ListBox1, ListBox1->currentRow()));
}

void Tfchoosepod::showEvent(QShowEvent *event)
{
    Edit1->setText(fromwin(selectedtrimmed(*ListBox1)));
    Edit2->setText(fromwin(selectedtrimmed(*ListBox2)));
    // The entry texts are read back from the fields, so they compare equal to what leaveotdel and
    // leavepod read later. A field showing 12 and left untouched is therefore not looked up.
    enteredotdel_ = towin(Edit1->text());
    enteredpod_ = towin(Edit2->text());
    pickerplacement(placementsection).apply(this);
    QDialog::showEvent(event);
}

// The compartment becomes current here and not at OK. curcontour is left alone until evaluate has
// found both texts.
void Tfchoosepod::showotdel(totdel *otdel)
{
    map_->curotdel = otdel;
    fillpods(*ListBox2, *map_, otdel);
    // Written after fillpods, because a row change during the refill reaches podchanged, which
    // writes the same field.
    Edit2->setText(fromwin(firstpodname(otdel)));
}

void Tfchoosepod::otdelclicked()
{
    totdel *otdel = otdelat(*ListBox1, ListBox1->currentRow());
    if (!otdel)
        return;
    showotdel(otdel);
    Edit1->setText(fromwin(trimblanks(miktowin(otdel->name))));
    // Counts as a choice, so done lets the new mode close without OK. On OK evaluate sets the flag
    // afresh.
    accept_ = true;
}

void Tfchoosepod::podchanged()
{
    Edit2->setText(fromwin(selectedtrimmed(*ListBox2)));
}

// A blank field, a move to the exit button and a text unchanged since entry all pass without a
// lookup. On false okclicked stops before evaluate.
bool Tfchoosepod::leaveotdel(const QWidget *to)
{
    const std::string text = towin(Edit1->text());
    if (trimblanks(text).empty() || to == ExitButton || text == enteredotdel_)
        return true;
    int row = -1;
    switch (lookupotdel(*ListBox1, *Edit1, *map_, newmode_, row)) {
    case totdellookup::found:
        showotdel(otdelat(*ListBox1, row));
        // Remembering the text just looked up keeps a following OK from looking it up again.
        enteredotdel_ = text;
        return true;
    case totdellookup::created:
        // The new compartment stays chosen; the picker stays open for its
        // sub-compartment.
        fillpods(*ListBox2, *map_, map_->curotdel);
        Edit1->setText(fromwin(selectedtrimmed(*ListBox1)));
        Edit2->setText(fromwin(selectedtrimmed(*ListBox2)));
        enteredotdel_ = towin(Edit1->text());
        return false;
    case totdellookup::missing:
        break;
    }
    return false;
}

// An unknown number is an error only in the choose mode. In the new mode it is the expected input,
// so the method returns true and leaves the list as it is.
bool Tfchoosepod::leavepod(const QWidget *to)
{
    const std::string text = towin(Edit2->text());
    if (trimblanks(text).empty() || to == ExitButton || text == enteredpod_)
        return true;
    const int row = findtext(*ListBox2, normpod(text));
    if (row >= 0) {
        selectrow(*ListBox2, row);
        enteredpod_ = text;
        return true;
    }
    if (!newmode_) {
        showmsg("Не е намерен такъв подотдел. Моля въведете валиден номер."_w);
        Edit2->setFocus();
        return false;
    }
    return true;
}

void Tfchoosepod::filechosen(int index)
{
    tafile *file = fileat(*ComboBox1, index);
    // Picking the file already in work must not reach takemap, which would note the compartment
    // clicked meanwhile as the one to put back.
    if (!file || file == map_)
        return;
    // done restores into the window's current file, so that file has to change together with the
    // pair takemap notes.
    if (window_)
        window_->setcurmapfile(file);
    takemap(*file);
    Edit1->setText(fromwin(selectedtrimmed(*ListBox1)));
    Edit2->setText(fromwin(selectedtrimmed(*ListBox2)));
}

// The flag has opposite meanings in the two modes: when both texts are found it becomes true in
// the choose mode and false in the new mode, and when either is missing it is the reverse. An
// empty selection in the contour list counts as not found, whatever the field says.
void Tfchoosepod::evaluate()
{
    if (ListBox2->currentRow() < 0) {
        accept_ = newmode_;
        return;
    }
    const int pod = findtext(*ListBox2, normpod(towin(Edit2->text())));
    const int otdel = findtext(*ListBox1, otdelitemtext(towin(Edit1->text())));
    if (pod < 0 || otdel < 0) {
        accept_ = newmode_;
        return;
    }
    // Written only after both searches succeeded, so a compartment found without its contour does
    // not leave a mixed pair.
    map_->curotdel = otdelat(*ListBox1, otdel);
    map_->curcontour = contourat(*ListBox2, pod);
    accept_ = !newmode_;
}

void Tfchoosepod::okclicked()
{
    // Enter presses the default button without leaving the field.
    const QWidget *field = pending_ ? pending_ : focusWidget();
    // Cleared before the lookup, so that a focus move caused by the lookup does not find the field
    // still pending and look it up again.
    pending_ = nullptr;
    if (field == Edit1 && !leaveotdel(OKButton))
        return;
    if (field == Edit2 && !leavepod(OKButton))
        return;
    evaluate();
    done(Accepted);
}

void Tfchoosepod::reject()
{
    // Lets done pass its check for the new mode, which refuses a close without a choice.
    accept_ = true;
    done(Rejected);
}

// Returning before QDialog::done is what keeps the dialog open. In the new mode an existing number
// only brings the message: the dialog then closes as accepted and the caller can read podtext.
void Tfchoosepod::done(int result)
{
    if (result == Accepted && !accept_) {
        if (!newmode_) {
            showmsg("Моля изберете номер на подотдел"_w);
            Edit2->setFocus();
            return;
        }
        showmsg("Номерът съществува"_w);
    } else if (result != Accepted) {
        if (newmode_ && !accept_)
            return;
        // A close without OK leaves the current compartment and contour as
        // they were, in the new mode too.
        if (tafile *current = window_ ? window_->curmapfile() : map_) {
            current->curotdel = foundotdel_;
            current->curcontour = foundcontour_;
        }
    }
    // The placement is taken while the window is still shown, as QDialog::done hides it.
    pickerplacement(placementsection).capture(this);
    QDialog::done(result);
}

void Tfchoosepod::closeEvent(QCloseEvent *event)
{
    // The title bar's close is not "Изход": the new mode needs a choice first.
    if (isVisible())
        done(Rejected);
    // done may have refused, and the window still being visible is the only sign of it here.
    if (isVisible())
        event->ignore();
    else
        event->accept();
}

void Tfchoosepod::focusmoved(QWidget *old, QWidget *now)
{
    // focusChanged reports the whole application. Moves to a message box or another program are
    // skipped, so they neither start a lookup nor clear pending_.
    if (!isVisible() || !now || now->window() != this)
        return;
    colours_->update(now);
    // A field left for "ОК" is looked up by the click, which a failed
    // lookup must stop.
    QWidget *left = old == OKButton && pending_ ? pending_ : old;
    // Example: going from Edit1 to the OK button only stores Edit1. If the focus then moves on to
    // a list without a click, old is OKButton, left becomes Edit1 and its lookup runs now.
    pending_ = nullptr;
    if (left == Edit1 || left == Edit2) {
        if (now == OKButton)
            pending_ = left;
        else if (left == Edit1)
            leaveotdel(now);
        else
            leavepod(now);
    }
    // Leaving the compartment field may rewrite the other field: its entry
    // text is taken afterwards.
    if (now == Edit1 && focusWidget() == Edit1)
        enteredotdel_ = towin(Edit1->text());
    else if (now == Edit2 && focusWidget() == Edit2)
        enteredpod_ = towin(Edit2->text());
}
