/*
 * Two modal dialogs that check a typed number against the project's tables before they accept it.
 * Each constructor fills the fields and connects OK to okclicked, which either shows a message and
 * leaves the dialog open, or stores the result and closes it. edittehnuch and renumbertu run the
 * dialogs and report whether OK went through; on cancel the caller's record or number stays as it
 * was. The dialogs only query the tables, so writing the result there is left to the caller.
 */
#include "forest/ui/tehnuch.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "project/tables/dmdata.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

QLabel *label(const char *text, QLineEdit *buddy, QWidget *parent)
{
    // Captions in the source are UTF-8, whereas texts from records and callers are Windows-1251
    // and go through fromwin.
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setBuddy(buddy);
    return l;
}

QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QPushButton *button(const char *name, const char *text, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default, so a focused one would take Enter over from the
    // OK button; switching this off keeps Enter on the default button.
    b->setAutoDefault(false);
    return b;
}

// The checks and the stored values all use this converted and trimmed text, so a field with only
// blanks counts as empty.
std::string trimmed(const QLineEdit *e)
{
    return trimspaces(towin(e->text()));
}

} // namespace

// ---- TfTehnUch

TfTehnUch::TfTehnUch(trectu &rec, const tprojectplace &place, bool existing, QWidget *parent)
    : QDialog(parent), rec_(rec), place_(place), existing_(existing)
{
    setObjectName("fTehnUch");
    setWindowTitle(QString::fromUtf8("Горско стопански участък"));
    Edit1 = edit("Edit1", this);
    addkeyfilter(Edit1, kfDigit);
    Edit2 = edit("Edit2", this);
    addkeyfilter(Edit2, kfEnter);
    // QLineEdit applies the limit to setText too, so the name filled in below is also held to 30
    // characters.
    Edit2->setMaxLength(30);
    Button1 = button("Button1", "OK", this);
    Button1->setDefault(true);
    Button2 = button("Button2", "Изход", this);

    auto *grid = new QGridLayout;
    grid->addWidget(label("Номер", Edit1, this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(label("Наименование", Edit2, this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(360, sizeHint().height());

    Edit1->setText(fromwin(intorblank(rec.TU)));
    Edit2->setText(fromwin(rec.NAME));
    // A disabled field cannot take the focus, so for an existing unit it goes to the name.
    // okclicked still reads the number from the disabled field.
    Edit1->setEnabled(!existing_);
    (existing_ ? Edit2 : Edit1)->setFocus();
    connect(Button1, &QPushButton::clicked, this, [this] { okclicked(); });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
}

void TfTehnUch::okclicked()
{
    const std::string number = trimmed(Edit1);
    if (number.empty()) {
        showmsg("Моля въведете номер за горско-стопански  участък или натиснете бутона \"ОТКАЗ\"."_w);
        return;
    }
    // An existing unit would find its own row here and could never be saved, so only a new one is
    // checked: 12 is refused when tu already has a row with TU 12.
    if (!existing_ && tprojectsql(place_).hasrow("tu", "TU", valint(number))) {
        showmsg(std::string("В базата данни вече има запис за технически участък с ноемер "_w) +
                towin(Edit1->text()) + ".\n" +
                std::string("Моля въведете друг номер или натиснете бутона \"ОТКАЗ\"."_w));
        return;
    }
    // rec_ refers to the caller's record, which must outlive the dialog. It is written only once
    // the checks have passed; an empty name is accepted.
    rec_.TU = valint(number);
    rec_.NAME = trimmed(Edit2);
    accept();
}

bool edittehnuch(trectu &rec, const tprojectplace &place, bool existing, QWidget *parent)
{
    TfTehnUch dialog(rec, place, existing, parent);
    return dialog.exec() == QDialog::Accepted;
}

// ---- Tfrenomtu

Tfrenomtu::Tfrenomtu(const std::string &number, const std::string &name, trenumberkind kind,
                     const tprojectplace &place, QWidget *parent)
    : QDialog(parent, Qt::Tool), kind_(kind), place_(place)
{
    setObjectName("frenomtu");
    setWindowTitle(QString::fromUtf8(kind == trenumberkind::unit
                                         ? "Смяна на номер на горско стопански участък"
                                         : "Смяна на номер на землище"));
    Edit1 = edit("Edit1", this);
    Edit2 = edit("Edit2", this);
    for (QLineEdit *shown : {Edit1, Edit2}) {
        // Read-only keeps the old values from being edited, and click focus takes both fields out
        // of the Tab order while their text can still be selected with the mouse.
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::ClickFocus);
    }
    Edit3 = edit("Edit3", this);
    addkeyfilter(Edit3, kfDigit);
    Button1 = button("Button1", "ОК", this);
    Button1->setDefault(true);
    Button2 = button("Button2", "ОТКАЗ", this);

    auto *grid = new QGridLayout;
    grid->addWidget(label("Стар номер:", Edit1, this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(label("Наименование", Edit2, this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(label("Нов номер", Edit3, this), 2, 0);
    grid->addWidget(Edit3, 2, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(380, sizeHint().height());

    Edit1->setText(fromwin(number));
    Edit2->setText(fromwin(name));
    Edit3->setFocus();
    connect(Button1, &QPushButton::clicked, this, [this] { okclicked(); });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
}

void Tfrenomtu::okclicked()
{
    const std::string number = trimmed(Edit3);
    if (number.empty()) {
        showmsg("Моля въведете коректна стойност в полето за нов номер или натиснете бутона \"ОТКАЗ\"."_w);
        return;
    }
    // The kind picks both the table and its key field: tu with TU for a unit, ze with ZEML for a
    // district. The old number gets no exception, so typing it again is refused while its row
    // exists.
    const bool unit = kind_ == trenumberkind::unit;
    if (tprojectsql(place_).hasrow(unit ? "tu" : "ze", unit ? "TU" : "ZEML", valint(number))) {
        showmsg(std::string("В базата данни вече съществува запис с номер "_w) + number + ".\n" +
                std::string(
                    "Моля въведете друга стойност в полето за нов номер или натиснете бутона \"ОТКАЗ\"."_w));
        return;
    }
    // Kept as text, although the check compared its integer value, so leading zeros reach the
    // caller.
    newnumber_ = number;
    accept();
}

bool renumbertu(const tprojectplace &place, std::string &number, const std::string &name, trenumberkind kind,
                QWidget *parent)
{
    // number serves as the old number first and is overwritten only after OK.
    Tfrenomtu dialog(number, name, kind, place, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    number = dialog.newnumber();
    return true;
}
