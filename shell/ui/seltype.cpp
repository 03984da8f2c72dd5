/*
 * Asks for one of four selection methods and whether to add to the earlier selection, in a modal
 * dialog that starts from the same defaults on each call. The static choose builds the dialog,
 * runs it and copies the answers out through method and adding only after OK, so a cancelled
 * dialog leaves the caller's variables as they were.
 */
#include "shell/ui/seltype.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

Tfseltype::Tfseltype(QWidget *parent) : QDialog(parent)
{
    setObjectName("fseltype");
    setWindowTitle(QString::fromUtf8("Изберете метод"));
    auto *group = new QGroupBox(QString::fromUtf8("Метод на избор"), this);
    auto *column = new QVBoxLayout(group);
    const char *captions[] = {"Вътре", "Вън", "Вътре и пресича", "Вън и пресича"};
    // A button's place in methods_ is the number method() returns, so the captions must keep this
    // order: the third, "Вътре и пресича", gives 2.
    for (size_t i = 0; i < methods_.size(); ++i) {
        methods_[i] = new QRadioButton(QString::fromUtf8(captions[i]), group);
        methods_[i]->setObjectName(QString("method%1").arg(i));
        column->addWidget(methods_[i]);
    }
    // One button is checked from the start, and radio buttons under one parent exclude each other,
    // so method() finds exactly one.
    methods_[0]->setChecked(true);
    CheckBox1 = new QCheckBox(QString::fromUtf8("Добавяне"), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);
    Button1 = new QPushButton(QString::fromUtf8("ОК"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(QString::fromUtf8("отказ"), this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);
}

int32_t Tfseltype::method() const
{
    for (size_t i = 0; i < methods_.size(); ++i)
        if (methods_[i]->isChecked())
            return int32_t(i);
    return 0;
}

bool Tfseltype::adding() const
{
    return CheckBox1->isChecked();
}

bool Tfseltype::choose(QWidget *parent, int32_t &method, bool &adding)
{
    Tfseltype dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    method = dialog.method();
    adding = dialog.adding();
    return true;
}
