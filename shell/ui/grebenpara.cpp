// The comb-line parameter dialog: distances and heights in millimetres,
// slants in degrees, each shown in five characters with one decimal.
#include "shell/ui/grebenpara.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"
#include "shell/mapcommands_comb.h"
#include "shell/typednum.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string_view>
#include <utility>

namespace
{
// Addresses of the record's own members, so reading or writing through them reaches the caller's
// record directly. The order is the one field() and the captions use: index 3, for example, is
// secondheight, the row "Втора височина" and Edit4. A change of order here has to be made there
// too.
std::array<float *, 6> values(tcombparams &p)
{
    return {&p.firstdistance, &p.seconddistance, &p.firstheight,
            &p.secondheight,  &p.firstslant,     &p.secondslant};
}
} // namespace

TFgrebenpara::TFgrebenpara(QWidget *owner, tcombparams &params) : QDialog(owner), params_(params)
{
    setObjectName("Fgrebenpara");
    setWindowTitle(fromwin("Параметри на гребен"_w));
    const std::array<std::pair<std::string_view, std::string_view>, 6> rows{{
        {"Първо растояние"_w, "мм"_w},
        {"Второ растояние"_w, "мм"_w},
        {"Първа височина"_w, "мм"_w},
        {"Втора височина"_w, "мм"_w},
        {"Първи наклон"_w, "градуса"_w},
        {"Втори наклон"_w, "Градуса"_w},
    }};
    auto *grid = new QGridLayout;
    const auto shown = values(params_);
    for (int i = 0; i < 6; ++i) {
        auto *field = new QLineEdit(this);
        field->setObjectName(QString("Edit%1").arg(i + 1));
        field->setAlignment(Qt::AlignRight);
        field->setMaximumWidth(80);
        // The text is all the dialog keeps of a value until "ОК" reads it back. A record value of
        // 12.34 appears as 12.3, and "ОК" then stores 12.3 even if the field was not touched.
        field->setText(QString::fromStdString(singletostr(*shown[size_t(i)], 5, 1)));
        fields_[size_t(i)] = field;
        auto *label = new QLabel(fromwin(rows[size_t(i)].first), this);
        label->setBuddy(field);
        grid->addWidget(label, i, 0);
        grid->addWidget(field, i, 1);
        grid->addWidget(new QLabel(fromwin(rows[size_t(i)].second), this), i, 2);
    }
    Button1 = new QPushButton(fromwin("ОК"_w), this);
    Button1->setObjectName("Button1");
    // As the default button it also takes Enter pressed in one of the fields, so Enter runs the
    // same checks as a click.
    Button1->setDefault(true);
    Button2 = new QPushButton(fromwin("Отказ"_w), this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, &TFgrebenpara::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFgrebenpara::Button2Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// Works in two passes: every field is first read into a local array, and the record is written
// only when all six have passed. A bad sixth field therefore leaves the first five values of the
// record as they were. Heights and slants need only be numbers, so 0 or -3 passes there, while a
// distance of 0 is refused.
void TFgrebenpara::Button1Click()
{
    std::array<float, 6> typed{};
    for (size_t i = 0; i < fields_.size(); ++i) {
        const std::string text = towin(fields_[i]->text());
        std::string refused;
        if (!typedsingle(text, typed[i]))
            refused = notanumber(text);
        // The two distances are the comb's steps along the line.
        else if (i < 2 && typed[i] <= 0)
            refused = std::string("Разстоянието трябва да е по-голямо от 0."_w);
        // Only the first refused field is reported; its text is selected so that typing replaces
        // it, and the fields after it are checked at the next "ОК".
        if (!refused.empty()) {
            showmsgdlg(refused, mtError, mbOK, 0);
            fields_[i]->setFocus();
            fields_[i]->selectAll();
            return;
        }
    }
    const auto stored = values(params_);
    for (size_t i = 0; i < fields_.size(); ++i)
        *stored[i] = typed[i];
    accept();
}

void TFgrebenpara::Button2Click()
{
    accept();
}
