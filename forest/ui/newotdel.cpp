/*
 * Asks for one compartment number. asknewotdel puts the given number into the field, runs the
 * dialog modally and, after OK, brings the typed text into normal form; OKButtonClick keeps an
 * empty field from being accepted.
 */
#include "forest/ui/newotdel.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "project/tables/projdbfile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfNewOtdel::TfNewOtdel(QWidget *owner) : QDialog(owner)
{
    setObjectName("fNewOtdel");
    setWindowTitle(QString::fromUtf8("Номер на отдел"));
    auto *label = new QLabel(QString::fromUtf8("Отдел"), this);
    label->setObjectName("Label1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    // Five characters is the width of a compartment number in its normal form, so a longer one
    // cannot be typed.
    Edit1->setMaxLength(5);
    addkeyfilter(Edit1, kfDigitStar);
    label->setBuddy(Edit1);
    OKButton = new QPushButton(QString::fromUtf8("ОК"), this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    ExitButton = new QPushButton(QString::fromUtf8("Изход"), this);
    ExitButton->setObjectName("ExitButton");
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(ExitButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(Edit1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(ExitButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addLayout(buttons);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Edit1->setFocus();
}

void TfNewOtdel::OKButtonClick()
{
    // Blanks alone count as empty; other text is accepted here and shaped later by normotdel in
    // asknewotdel.
    if (trimblanks(towin(Edit1->text())).empty()) {
        showmsg(std::string("Моля въведете валиден номер за отдел или натиснете бутона \"ОТКАЗ\"."_w));
        return;
    }
    accept();
}

bool asknewotdel(QWidget *owner, std::string &otdel)
{
    TfNewOtdel dialog(owner);
    // The blanks are taken off because the field holds five characters: a 12 padded to five would
    // fill it and leave no room for typing.
    dialog.edit()->setText(fromwin(trimblanks(otdel)));
    // After "Изход" the caller's otdel is still as it was passed in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    otdel = normotdel(towin(dialog.edit()->text()));
    return true;
}
