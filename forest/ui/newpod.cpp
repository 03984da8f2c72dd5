/*
 * Runs one dialog in four guises: the outside numbers of a map element, a compartment number
 * alone, a changed sub-compartment number and a new one. asknumber is the way in, as the
 * constructor is private; it picks the title and the starting texts from its arguments, runs the
 * dialog modally and writes both strings back after OK.
 */
#include "forest/ui/newpod.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "project/tables/projdbfile.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfNewPod::TfNewPod(QWidget *parent) : QDialog(parent)
{
    setObjectName("fNewPod");
    Label1 = new QLabel(QString::fromUtf8("Отдел"), this);
    Label2 = new QLabel(QString::fromUtf8("Подотдел"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    addkeyfilter(Edit1, kfDigitStar);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    addkeyfilter(Edit2, kfEnter);
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    OKButton = new QPushButton(QString::fromUtf8("ОК"), this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    ExitButton = new QPushButton(QString::fromUtf8("Изход"), this);
    ExitButton->setObjectName("ExitButton");
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ExitButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Edit2, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(ExitButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    Edit1->setFocus();
}

bool TfNewPod::asknumber(QWidget *parent, std::string &otdel, std::string &pod, bool otdelonly,
                         const tgobject *element)
{
    TfNewPod dialog(parent);
    // The tests rank the guises: an element wins over otdelonly, and otdelonly over the content of
    // pod. In the last two, pod tells a change from a new number, where blanks alone count as new.
    if (element) {
        const QString caption = fromwin(std::string("Номер на външен за "_w) + element->GetName());
        dialog.setWindowTitle(caption);
        // The layout takes no account of the title bar, so a long element name would be cut off
        // there. The dialog is widened to the caption's pixel width plus 100 and never narrowed: a
        // 300 pixel caption asks for 400.
        dialog.adjustSize();
        const int wanted = dialog.fontMetrics().horizontalAdvance(caption) + 100;
        if (dialog.width() < wanted)
            dialog.resize(wanted, dialog.height());
        dialog.Edit2->setText(fromwin(pod));
    } else if (otdelonly) {
        dialog.setWindowTitle(QString::fromUtf8("Нов номер на отдел."));
    } else if (!trimblanks(pod).empty()) {
        dialog.setWindowTitle(QString::fromUtf8("Редакция на номер на подотдел."));
        dialog.Edit2->setText(fromwin(pod));
    } else {
        dialog.setWindowTitle(QString::fromUtf8("Нов номер на подотдел."));
    }
    dialog.Edit1->setText(fromwin(otdel));
    // The field is hidden but still read after OK. Without an element it was not filled above, so
    // pod is then replaced by normpod of an empty text.
    if (otdelonly) {
        dialog.Edit2->hide();
        dialog.Label2->hide();
    }
    // Neither string has been written up to here, so leaving with "Изход" changes nothing for the
    // caller.
    if (dialog.exec() != Accepted)
        return false;
    const std::string typedotdel = towin(dialog.Edit1->text());
    const std::string typedpod = towin(dialog.Edit2->text());
    if (element) {
        otdel = trimblanks(typedotdel);
        pod = trimblanks(typedpod);
    } else {
        otdel = normotdel(typedotdel);
        pod = normpod(typedpod);
    }
    return true;
}
