/*
 * Asks the user to pick one of several captions in a modal dialog and returns its index. The
 * constructor builds the fixed parts, setchoice adds the radio buttons and sizes the window, and
 * the OK handler stores the checked index before it accepts, so that the static Execute can read
 * it once exec returns.
 */
#include "foundation/ui/getans.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

TFgetans::TFgetans(QWidget *parent) : QDialog(parent)
{
    setObjectName("Fgetans");
    setWindowTitle(QStringLiteral("Изберете"));

    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName("RadioGroup1");
    items_ = new QVBoxLayout(RadioGroup1);
    group_ = new QButtonGroup(this);

    Button1 = new QPushButton(QStringLiteral("ОК"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Escape"), this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton(QStringLiteral("Help"), this);
    Button3->setObjectName("Button3");
    Button3->setAutoDefault(false);
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup1);
    layout->addLayout(buttons);
}

void TFgetans::setchoice(const QString &message, const QStringList &captions, int defaultindex)
{
    RadioGroup1->setTitle(message);
    // Buttons of an earlier call go first: the ids given below equal the caption indexes and must
    // stay unique within the group.
    for (QAbstractButton *b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    for (int i = 0; i < captions.size(); ++i) {
        auto *item = new QRadioButton(captions[i], RadioGroup1);
        item->setObjectName(QStringLiteral("RadioItem%1").arg(i));
        group_->addButton(item, i);
        items_->addWidget(item);
    }
    // An index outside the list, such as -1, finds no button; nothing starts checked, and OK
    // without a pick answers -1.
    if (QAbstractButton *selected = group_->button(defaultindex))
        selected->setChecked(true);

    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.horizontalAdvance(message) + 100;
    // One text height for each caption and two more: 3 captions at 16 pixels give 16 * 5 + 150 =
    // 230.
    const int height = metrics.boundingRect(QStringLiteral("H")).height() * (int(captions.size()) + 2) + 150;
    resize(width, height);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
    }
}

int TFgetans::itemindex() const
{
    return group_->checkedId();
}

void TFgetans::Button1Click()
{
    answer_ = itemindex();
    accept();
}

int TFgetans::Execute(const QString &message, const QStringList &captions, int defaultindex)
{
    TFgetans form;
    form.setchoice(message, captions, defaultindex);
    // Escape or closing the window rejects the dialog, which gives -1 whatever is checked.
    return form.exec() == QDialog::Accepted ? form.answer() : -1;
}
