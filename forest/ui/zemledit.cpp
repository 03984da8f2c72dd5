/*
 * Edits one land-district record in a modal dialog and checks its code against the national list.
 * The constructor fills the fields from the record, and okclicked writes them back once its checks
 * pass. The code is looked up when the focus moves from Edit2 to a widget other than the two
 * buttons, or within the OK click when it moves to Button1. Widgets hold Unicode text; the record
 * and the messages use Windows-1251.
 */
#include "forest/ui/zemledit.h"

#include "forest/ui/zeml.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

std::string trimmed(const QLineEdit *e)
{
    return trimspaces(towin(e->text()));
}

// Without the national list nothing can be checked against it.
bool nationallistopen()
{
    T_dmNom *nom = _dmNom();
    return nom && nom->table("tNZEML");
}

// IME of the code in the national land-district list; false when it is not there.
bool nationalname(const std::string &ekatte, std::string &name)
{
    T_dmNom *nom = _dmNom();
    db::Table *t = nom ? nom->table("tNZEML") : nullptr;
    if (!t || ekatte.empty())
        return false;
    // A database error gives the same false as a missing code. name is written only on success, so
    // after false it keeps the value the caller gave it.
    try {
        t->setindex("EKNM");
        if (!t->findkey({ekatte}))
            return false;
        name = t->asstring("IME");
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

} // namespace

// rec is held by reference and must outlive the dialog, while place is copied.
Tfzemledit::Tfzemledit(trecze &rec, const tprojectplace &place, bool existing, QWidget *parent)
    : QDialog(parent), rec_(rec), place_(place), existing_(existing)
{
    setObjectName("fzemledit");
    setWindowTitle(QString::fromUtf8("Редакция на землище"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    addkeyfilter(Edit1, kfDigit);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    addkeyfilter(Edit2, kfDigit);
    Edit2->setMaxLength(5);
    SpeedButton12 = new QToolButton(this);
    SpeedButton12->setObjectName("SpeedButton12");
    SpeedButton12->setText("...");
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName("Edit3");
    Edit3->setReadOnly(true);
    Edit3->setFocusPolicy(Qt::ClickFocus);
    Button1 = new QPushButton(QString::fromUtf8("ОК"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(QString::fromUtf8("Отказ"), this);
    Button2->setObjectName("Button2");
    // With auto-default left on, focusing Button2 would make it the button that Enter presses.
    Button2->setAutoDefault(false);

    auto *grid = new QGridLayout;
    const char *const titles[] = {"Код", "ЕКАТТЕ", "Име"};
    QLineEdit *const edits[] = {Edit1, Edit2, Edit3};
    for (int i = 0; i < 3; ++i) {
        auto *l = new QLabel(QString::fromUtf8(titles[i]), this);
        l->setBuddy(edits[i]);
        grid->addWidget(l, i, 0);
        grid->addWidget(edits[i], i, 1);
    }
    grid->addWidget(SpeedButton12, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(380, sizeHint().height());

    Edit1->setText(fromwin(rec.ZEML));
    Edit2->setText(fromwin(rec.EKNM));
    Edit3->setText(fromwin(rec.NAME));
    Edit1->setEnabled(!existing_);
    (existing_ ? Edit2 : Edit1)->setFocus();
    connect(Button1, &QPushButton::clicked, this, [this] { okclicked(); });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
    connect(SpeedButton12, &QToolButton::clicked, this, [this] { choosenational(); });
    // focusChanged reports focus moves of the whole application, so focusmoved has to filter them.
    focus_ = connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget *old, QWidget *now) { focusmoved(old, now); });
}

Tfzemledit::~Tfzemledit()
{
    // Disconnected before the base destructor deletes the child widgets: a focus change at that
    // point would call focusmoved on a partly destroyed dialog.
    disconnect(focus_);
}

void Tfzemledit::focusmoved(QWidget *old, QWidget *now)
{
    // now is null when the application loses the focus, and lies in another window when the
    // chooser or a message opens; neither counts as leaving the field.
    if (old != Edit2 || !now || now->window() != this)
        return;
    // Leaving for "Отказ" looks nothing up; "ОК" looks up in its click.
    if (now == Button1)
        leftforok_ = true;
    else if (now != Button2)
        leaveekatte();
}

void Tfzemledit::choosenational()
{
    std::string ekatte;
    try {
        TfZeml chooser(this, towin(Edit2->text()), nullptr);
        if (chooser.exec() != QDialog::Accepted)
            return;
        ekatte = chooser.chosen();
    } catch (const std::exception &e) {
        // The national tables could not be opened: said, and the record stays.
        showmsg(e.what());
        return;
    }
    std::string name;
    // A code that is not found leaves name empty, which clears Edit3 instead of keeping the former
    // name beside the new code.
    nationalname(ekatte, name);
    Edit2->setText(fromwin(ekatte));
    Edit3->setText(fromwin(name));
}

bool Tfzemledit::leaveekatte()
{
    std::string name;
    if (nationalname(trimmed(Edit2), name)) {
        Edit3->setText(fromwin(name));
        return true;
    }
    // A name still shown may belong to an earlier code, so only an empty Edit3 lets an unknown
    // code pass here.
    if (trimmed(Edit3).empty())
        return true;
    showmsg(std::string("Не е намерено землище с EKATTE "_w) + towin(Edit2->text()));
    Edit2->setFocus();
    return false;
}

void Tfzemledit::okclicked()
{
    // Enter in the field presses "ОК" without leaving it.
    const bool left = leftforok_ || focusWidget() == Edit2;
    // Reset before any return, so a refused click does not mark the next one.
    leftforok_ = false;
    if (left && !leaveekatte())
        return;
    const std::string number = trimmed(Edit1);
    const std::string ekatte = trimmed(Edit2);
    if (number.empty() || ekatte.empty()) {
        showmsg("Моля въведете номер и ЕКНМ на землище или натиснете бутона \"ОТКАЗ\"."_w);
        return;
    }
    // Leaving the field lets an unknown code pass while no name is shown; OK does not.
    std::string name;
    if (nationallistopen() && !nationalname(ekatte, name)) {
        showmsg(std::string("Не е намерено землище с EKATTE "_w) + towin(Edit2->text()));
        Edit2->setFocus();
        return;
    }
    // Checked for a new district only: the row of an existing one would match its own number.
    if (!existing_ && tprojectsql(place_).hasrow("ze", "ZEML", valint(number))) {
        showmsg(std::string("В базата данни вече има запис за землище с номер "_w) + towin(Edit1->text()) +
                ".\n" + std::string("Моля въведете други данни или натиснете бутона \"ОТКАЗ\"."_w));
        return;
    }
    // The record is first touched here, after the checks, so a refused OK or a cancel leaves it as
    // it was. The name may be empty, since no check asks for one.
    rec_.ZEML = number;
    rec_.EKNM = ekatte;
    rec_.NAME = trimmed(Edit3);
    accept();
}

bool editzeml(trecze &rec, const tprojectplace &place, bool existing, QWidget *parent)
{
    Tfzemledit dialog(rec, place, existing, parent);
    return dialog.exec() == QDialog::Accepted;
}
