/*
 * Shows one stored point of a map as north and east texts and writes back only a coordinate that
 * was really changed. The constructor fills the fields through showpoint, which adds the map's
 * origin while the shared fullcoord setting is on; the check box changes that setting at once and
 * refills the fields. OK reads the point again, takes off the same origin, moves the point in the
 * map's store and marks the map changed only if a coordinate differs. With a negative index the
 * fields are disabled and OK just closes.
 */
#include "shell/ui/editpoint.h"

#include "foundation/pointstore.h"
#include "mapdoc/document/afile.h"
#include "shell/settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace
{
// Pads to ten characters with two decimals: 12.346 becomes five blanks and 12.35. Longer numbers
// are not cut, and whoever reads the text back has to trim it.
QString tenwide(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%10.2f", value);
    return QString::fromLatin1(text);
}

// The field's number, or the default when its text is none.
double fieldvalue(const QLineEdit &field, double fallback)
{
    bool ok = false;
    const double value = field.text().trimmed().toDouble(&ok);
    return ok ? value : fallback;
}
} // namespace

Tfeditpoint::Tfeditpoint(QWidget *owner, int32_t index, tafile &map)
    : QDialog(owner), map_(map), index_(index)
{
    setObjectName("feditpoint");
    setWindowTitle(QString::fromUtf8("Редакция на точка"));
    LabeledEdit2 = new QLineEdit(this);
    LabeledEdit2->setObjectName("LabeledEdit2");
    LabeledEdit3 = new QLineEdit(this);
    LabeledEdit3->setObjectName("LabeledEdit3");
    CheckBox1 = new QCheckBox(QString::fromUtf8("Пълни координати"), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(shelloptions().fullcoord);
    Button1 = new QPushButton(QString::fromUtf8("ОК"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(QString::fromUtf8("Escape"), this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton(QString::fromUtf8("Help"), this);
    Button3->setObjectName("Button3");
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *fields = new QFormLayout;
    fields->addRow(QString::fromUtf8("Север"), LabeledEdit2);
    fields->addRow(QString::fromUtf8("Изток"), LabeledEdit3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);

    if (index_ < 0) {
        LabeledEdit2->setEnabled(false);
        LabeledEdit3->setEnabled(false);
    } else {
        showpoint();
    }
}

void Tfeditpoint::showpoint()
{
    if (index_ < 0)
        return;
    float x = 0, y = 0;
    map_.points().getxy(index_, x, y);
    const bool full = shelloptions().fullcoord;
    // The store's y is the north and its x the east, so y goes into the first field.
    LabeledEdit2->setText(tenwide(y + (full ? map_.originy : 0)));
    LabeledEdit3->setText(tenwide(x + (full ? map_.originx : 0)));
}

void Tfeditpoint::CheckBox1Click()
{
    shelloptions().fullcoord = CheckBox1->isChecked();
    showpoint();
}

void Tfeditpoint::Button1Click()
{
    if (index_ >= 0) {
        float x = 0, y = 0;
        map_.points().getxy(index_, x, y);
        const bool full = shelloptions().fullcoord;
        const double dx = full ? map_.originx : 0, dy = full ? map_.originy : 0;
        // A text that is no number keeps the coordinate as it was shown.
        const double shownx = tenwide(x + dx).trimmed().toDouble(),
                     showny = tenwide(y + dy).trimmed().toDouble();
        // With 12.346 stored, no origin added and 12.35 on show, leaving the field alone keeps
        // 12.346, while typing 12.40 stores 12.40.
        const double typedx = fieldvalue(*LabeledEdit3, shownx), typedy = fieldvalue(*LabeledEdit2, showny);
        // A coordinate as shown is the stored one, whatever digits the display rounded away.
        const float nx = typedx == shownx ? x : float(typedx - dx);
        const float ny = typedy == showny ? y : float(typedy - dy);
        // Unchanged coordinates leave the store alone and the map unmarked.
        if (nx != x || ny != y) {
            map_.points().movepoint(index_, nx, ny);
            map_.markchanged();
        }
    }
    accept();
}
