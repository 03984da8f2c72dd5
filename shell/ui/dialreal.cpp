// The one-number dialog: the value shown with a given number of decimals and
// read back; a text that is no number keeps the dialog open.
#include "shell/ui/dialreal.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"
#include "shell/typednum.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSingleDlg::TSingleDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName("SingleDlg");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(fromwin("Отказ"_w), this);
    CancelBtn->setObjectName("CancelBtn");
    connect(OKBtn, &QPushButton::clicked, this, &TSingleDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    // Wide enough for the longest caption in the title bar.
    setMinimumWidth(320);
}

bool TSingleDlg::Execute(std::string_view caption, float &value, int32_t decimals)
{
    setWindowTitle(fromwin(caption));
    Edit1->setText(QString::fromStdString(singletostr(value, 1, decimals)));
    Edit1->selectAll();
    Edit1->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    value = typed_;
    return true;
}

void TSingleDlg::OKBtnClick()
{
    const std::string text = towin(Edit1->text());
    if (!typedsingle(text, typed_)) {
        showmsgdlg(notanumber(text), mtError, mbOK, 0);
        Edit1->setFocus();
        Edit1->selectAll();
        return;
    }
    accept();
}
