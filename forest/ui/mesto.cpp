/*
 * Builds a read-only dialog about one site type in one sub-region. mestotexts gathers the texts as
 * Windows-1251 strings without touching a widget; fillinfo converts them and fills the fields, and
 * the constructor calls it last, once the fields exist. The window's placement lives in a
 * parameter object of the shared list, applied when the dialog is shown and captured when it
 * finishes.
 */
#include "forest/ui/mesto.h"

#include "foundation/cp1251.h"
#include "foundation/objects.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "project/tables/dmnom.h"
#include "project/tables/regcodes.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Entered when the unit starts, so that the settings file's values reach it.
[[maybe_unused]] const tformparams &entered = Tfmesto::placement();

// Gives an empty name when the nomenclature module is not there, so callers can join the result to
// a code without a test of their own.
std::string nomname(std::string_view component, int32_t code)
{
    const T_dmNom *nom = _dmNom();
    return nom ? nom->codename(component, code) : std::string();
}

// Nothing here is stored: every field only shows, and looks it.
void showonly(QWidget &field)
{
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field.setPalette(palette);
}

QLineEdit *newedit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    showonly(*edit);
    return edit;
}

QPlainTextEdit *newmemo(QWidget *parent, const char *name)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    showonly(*memo);
    return memo;
}

} // namespace

tmestoview mestotexts(int32_t region, int32_t site)
{
    tmestoview v;
    // The code stands before the name, so a code without a name still shows: site 12 then gives
    // "Месторастене 12 " with nothing after it.
    v.caption = std::string("Месторастене "_w) + std::to_string(site) + " " + nomname("tNMESTO", site);
    v.oblast = std::to_string(region) + " " + nomname("tNOBLAST", region);
    tmestoobl info;
    mestooblinfo(site, region, info);
    v.pochva = info.pochva;
    v.izl = info.izl;
    v.naklon = info.naklon;
    v.typme = info.typme;
    v.dv = info.dv;
    v.dv1 = info.dv1;
    return v;
}

Tfmesto::Tfmesto(QWidget *owner, int32_t region, int32_t site) : QDialog(owner)
{
    setObjectName("fmesto");
    Edit1 = newedit(this, "Edit1");
    Edit2 = newedit(this, "Edit2");
    Edit3 = newedit(this, "Edit3");
    Edit4 = newedit(this, "Edit4");
    Edit5 = newedit(this, "Edit5");
    Memo1 = newmemo(this, "Memo1");
    Memo2 = newmemo(this, "Memo2");
    OKBtn = new QPushButton(QString::fromUtf8("ОК"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QString::fromUtf8("Отказ"), this);
    CancelBtn->setObjectName("CancelBtn");
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *fields = new QFormLayout;
    fields->addRow(QString::fromUtf8("Подобласт"), Edit1);
    fields->addRow(QString::fromUtf8("Почва"), Edit2);
    fields->addRow(QString::fromUtf8("Изложение"), Edit3);
    fields->addRow(QString::fromUtf8("Наклон"), Edit4);
    fields->addRow(QString::fromUtf8("Тип месторастене"), Edit5);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(new QLabel(QString::fromUtf8("Сегашен състав"), this));
    layout->addWidget(Memo1);
    layout->addWidget(new QLabel(QString::fromUtf8("Бъдещ състав"), this));
    layout->addWidget(Memo2);
    layout->addLayout(buttons);
    resize(460, 420);
    fillinfo(region, site);
}

void Tfmesto::fillinfo(int32_t region, int32_t site)
{
    const tmestoview v = mestotexts(region, site);
    setWindowTitle(fromwin(v.caption));
    Edit1->setText(fromwin(v.oblast));
    Edit2->setText(fromwin(v.pochva));
    Edit3->setText(fromwin(v.izl));
    Edit4->setText(fromwin(v.naklon));
    Edit5->setText(fromwin(v.typme));
    Memo1->setPlainText(fromwin(v.dv));
    Memo2->setPlainText(fromwin(v.dv1));
    // setText leaves the cursor at the end, so a text longer than its field would show its tail;
    // position 0 brings the beginning into view.
    for (QLineEdit *edit : {Edit1, Edit2, Edit3, Edit4, Edit5})
        edit->setCursorPosition(0);
}

// Looks the section up by name and creates it when it is not there, so later calls get the object
// that the initialiser of entered made. The cast passes over list entries of other types.
tformparams &Tfmesto::placement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tformparams *>(list.at<tbaseobj>(i)); p && p->section() == "fmesto")
            return *p;
    return *new tformparams("fmesto"); // the list owns it
}

void Tfmesto::showEvent(QShowEvent *event)
{
    placement().apply(this);
    QDialog::showEvent(event);
}

void Tfmesto::done(int result)
{
    // Captured before QDialog::done, which hides the window. Both buttons and the Escape key end
    // up here, so the placement is kept whichever way the dialog closes.
    placement().capture(this);
    QDialog::done(result);
}

void showsitetype(QWidget *owner, int32_t region, int32_t site)
{
    Tfmesto dialog(owner, region, site);
    dialog.exec();
}
