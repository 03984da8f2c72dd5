/*
 * Asks at which of four places a row is to be inserted and hands the choice back as a number from
 * 0 to 3. The constructor numbers the radio buttons in the order of their captions, OK refuses to
 * close the dialog while none is checked, and askinsmethod runs it modally and reads the number
 * only after it was accepted.
 */
#include "forest/ui/insmethod.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfInsMethod::TfInsMethod(QWidget *owner) : QDialog(owner)
{
    setObjectName("fInsMethod");
    setWindowTitle(QString::fromUtf8("Избор на начин на добавяне"));
    auto *box = new QGroupBox(this);
    box->setObjectName("RadioGroup1");
    auto *choices = new QVBoxLayout(box);
    RadioGroup1 = new QButtonGroup(this);
    const char *const captions[] = {"Добави в началото", "Добави преди текущият елемент",
                                    "Добави след текущият елемент", "Добави в края"};
    // The loop index becomes the button's id in the group, so the order of the captions fixes the
    // returned numbers: "Добави в края" stands fourth and yields 3.
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(QString::fromUtf8(captions[i]), box);
        radio->setObjectName(QString("RadioButton%1").arg(i + 1));
        RadioGroup1->addButton(radio, i);
        choices->addWidget(radio);
    }
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QString::fromUtf8("Отказ"), this);
    CancelButton->setObjectName("CancelButton");
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

int32_t TfInsMethod::method() const
{
    return RadioGroup1->checkedId();
}

void TfInsMethod::OKButtonClick()
{
    // checkedId gives -1 while no button is checked, which is how the dialog opens, so OK pressed
    // at once lands here and the dialog stays.
    if (method() < 0) {
        showmsg(std::string("Моля изберете метод на добавяне или натиснете бутона \"ОТКАЗ\"."_w));
        return;
    }
    accept();
}

bool askinsmethod(QWidget *owner, int32_t &method)
{
    TfInsMethod dialog(owner);
    // On a cancel the caller's method keeps the value it came with.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    method = dialog.method();
    return true;
}
