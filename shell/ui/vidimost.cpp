// Each list offers the twenty scales of the scale table; item i is scale
// number i + 1, and the chosen scale number is the upper end of its group's
// range, whose lower end stays the smallest scale.
#include "shell/ui/vidimost.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/levels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog copies the upper limits of enginevars().visranges into one list per group, and only a
// click on Button1 writes them back. Button3 changes just the lists and sets standard_, so that
// the next Button1Click first calls defaultvisibility() and then lays the selections over the
// result with setmasvi(). On Yes the lines of map_ get their levels and visibility anew from the
// stored ranges. Leaving through Button2 drops the selections.
Tfvidimost::Tfvidimost(tafile &map, QWidget *owner) : QDialog(owner), map_(map)
{
    setObjectName("fvidimost");
    setWindowTitle(fromwin("Определяне на видимостите"_w));
    auto *grid = new QGridLayout;
    for (int g = 0; g < visrangecount; ++g) {
        auto *box = new QComboBox(this);
        box->setObjectName(QString("ComboBox%1").arg(g + 1));
        // The denominators are right-aligned in their ten characters.
        box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // The table is read from entry 1, so entry 1 becomes item 0; getmasvi and setmasvi rely on
        // this shift by one.
        for (uint8_t i = 1; i <= maxscaleindex; ++i)
            box->addItem(QString::fromStdString("1:" + doubletostr(scaletable[i], 10, 0)));
        lists_[size_t(g)] = box;
        auto *label = new QLabel(fromwin(visrangelabels[size_t(g)]), this);
        label->setBuddy(box);
        grid->addWidget(label, g, 0);
        grid->addWidget(box, g, 1);
    }
    // What it would restrict is not settled: the recomputation covers the whole map.
    CheckBox1 = new QCheckBox(fromwin("Само върху избраните   "_w), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setEnabled(false);

    Button1 = new QPushButton(fromwin("Направи"_w), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(fromwin("Отказ"_w), this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton(fromwin("Стандартни"_w), this);
    Button3->setObjectName("Button3");
    connect(Button1, &QPushButton::clicked, this, &Tfvidimost::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &Tfvidimost::Button3Click);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);
    // Comes after the lists have their items, because selecting an index in an empty box does
    // nothing.
    getmasvi();
}

void Tfvidimost::getmasvi()
{
    const auto &ranges = enginevars().visranges;
    // A high of 5 selects item 4; a high of 0 gives -1, which leaves the box without a selection.
    for (int g = 0; g < visrangecount; ++g)
        lists_[size_t(g)]->setCurrentIndex(int(ranges[size_t(g)].high) - 1);
}

void Tfvidimost::setmasvi()
{
    auto &ranges = enginevars().visranges;
    // A box without a selection reports -1. It is skipped and its range keeps its limit, since -1
    // + 1 would store 0.
    for (int g = 0; g < visrangecount; ++g)
        if (const int item = lists_[size_t(g)]->currentIndex(); item >= 0)
            ranges[size_t(g)].high = uint8_t(item + 1);
}

void Tfvidimost::Button1Click()
{
    // Must run before setmasvi, or the defaults would replace selections made after "Стандартни".
    if (standard_)
        defaultvisibility();
    setmasvi();
    // The limits are already stored here, so No skips only the recomputation.
    if (showmsgdlg("Желаете ли да определите видимостите на елементите в файла?"_w, mtConfirmation, mbYesNo,
                   0) == mrYes) {
        Button1->setEnabled(false);
        setlinelevels(map_);
        setlinevisibility(map_);
    }
    accept();
}

void Tfvidimost::Button3Click()
{
    if (showmsgdlg("Желаете ли да възстановите стандартните видимостите?"_w, mtConfirmation, mbYesNo, 0) !=
        mrYes)
        return;
    standard_ = true;
    for (int g = 0; g < visrangecount; ++g) {
        // The default goes through a local range, so the stored ranges stay unchanged until
        // "Направи".
        tscalerange range;
        setscalerange(range, 0, visrangedefaults[size_t(g)]);
        lists_[size_t(g)]->setCurrentIndex(int(range.high) - 1);
    }
}
