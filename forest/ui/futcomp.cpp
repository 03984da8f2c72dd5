/*
 * Shows one future-composition row in edits and gives it back as a new row when accepted. The
 * constructor copies the row, builds the widgets and fills them from the copy; record overlays the
 * edits' values on that copy, and editcorec passes the result to the caller only after OK. The
 * species lookup is display only: it is set from the species code at the start and again when the
 * code edit loses focus.
 */
#include "forest/ui/futcomp.h"

#include "forest/ui/dv.h"
#include "forest/ui/searchedit.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace dvedits;

Tffutcomp::Tffutcomp(QWidget *owner, const trecco &rec, const tafile *map)
    : QDialog(owner), rec_(rec), map_(map)
{
    setObjectName("ffutcomp");
    setWindowTitle(QString::fromUtf8("Бъдещ състав"));
    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    // Qt's default tab order is the order of creation, so moving these lines changes how the Tab
    // key travels through the dialog.
    Edit1 = edit("Edit1");
    Edit2 = edit("Edit2");
    Edit1->setReadOnly(true);
    Edit2->setReadOnly(true);
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    Edit6 = edit("Edit6");
    Edit11 = edit("Edit11");
    Edit19 = edit("Edit19");
    Edit20 = edit("Edit20");
    for (QLineEdit *e : {Edit3, Edit4, Edit6, Edit11})
        addkeyfilter(e, kfDigit);
    addkeyfilter(Edit19, kfDecimal);
    addkeyfilter(Edit20, kfEnter);
    // Lets eventFilter see the code edit lose focus, which is when the lookup is brought up to
    // date.
    Edit4->installEventFilter(this);

    DBLookupComboBox1 = new tnomlookup(this, "DBLookupComboBox1", "tNDV", {"DV", "NAME", "SNAME"});
    // The activated signal comes from a user's pick and not from changes made in code, so calling
    // setcode here does not set it off again.
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { DBLookupComboBox1->setcode(rec_.DV); });
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    connect(SpeedButton1, &QToolButton::clicked, this, &Tffutcomp::SpeedButton1Click);

    Button1 = new QPushButton(QString::fromUtf8("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(QString::fromUtf8("Отказ"), this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), this); };
    auto *grid = new QGridLayout;
    grid->addWidget(label("Отдел:"), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(label("Подотдел:"), 0, 2);
    grid->addWidget(Edit2, 0, 3);
    grid->addWidget(label("Номер"), 1, 0);
    grid->addWidget(Edit3, 1, 1);
    grid->addWidget(label("Дървесен вид"), 2, 0);
    grid->addWidget(Edit4, 2, 1);
    auto *line = new QHBoxLayout;
    line->addWidget(DBLookupComboBox1, 1);
    line->addWidget(SpeedButton1);
    grid->addLayout(line, 2, 2, 1, 2);
    grid->addWidget(label("Участие"), 3, 0);
    grid->addWidget(Edit6, 3, 1);
    grid->addWidget(label("Бонитет"), 3, 2);
    grid->addWidget(Edit11, 3, 3);
    grid->addWidget(label("Площ в ха."), 4, 0);
    grid->addWidget(Edit19, 4, 1);
    grid->addWidget(label("Схема на залесяване"), 4, 2);
    grid->addWidget(Edit20, 4, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    Edit1->setText(fromwin(rec_.OTDEL));
    Edit2->setText(fromwin(rec_.POD));
    // A zero code shows as a blank edit, and showEvent relies on this to recognise a row that has
    // no number yet.
    Edit3->setText(codetext(rec_.NUMBER));
    Edit4->setText(codetext(rec_.DV));
    Edit6->setText(codetext(rec_.U));
    Edit11->setText(codetext(rec_.B));
    // One decimal is shown, and record reads the text back, so an area of 1.24 returns as 1.2 even
    // if the edit was never touched.
    Edit19->setText(decimaltext(rec_.AR, 0, 1));
    Edit20->setText(fromwin(rec_.SHEMAL));
    DBLookupComboBox1->setcode(rec_.DV);
}

trecco Tffutcomp::record() const
{
    // Starting from the copy keeps the fields that have no editable widget, the compartment and
    // sub-compartment among them. rec_ itself is not changed, so the method can be called
    // repeatedly.
    trecco r = rec_;
    r.NUMBER = intof(Edit3);
    r.DV = intof(Edit4);
    r.U = intof(Edit6);
    r.B = intof(Edit11);
    r.AR = decimalof(Edit19);
    r.SHEMAL = towin(Edit20->text());
    return r;
}

void Tffutcomp::SpeedButton1Click()
{
    // The chooser only shows the species; its choice is not taken over.
    std::string code = trimspaces(towin(Edit4->text())), second;
    choosenom(this, map_, 10, code, second);
}

void Tffutcomp::showEvent(QShowEvent *event)
{
    // The number can be typed only while it is blank; a row that arrives with one shows it
    // disabled. A disabled edit keeps its text, so record still returns that number.
    Edit3->setEnabled(trimspaces(towin(Edit3->text())).empty());
    QDialog::showEvent(event);
}

bool Tffutcomp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit4 && event->type() == QEvent::FocusOut)
        DBLookupComboBox1->setcode(intof(Edit4));
    // The event is passed on, not consumed: the edit needs its own focus-out handling too.
    return QDialog::eventFilter(watched, event);
}

bool editcorec(QWidget *owner, trecco &rec, const tafile *map)
{
    Tffutcomp dialog(owner, rec, map);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog is closed by now but still exists, so its edits can be read. This is the only
    // write to rec, which is why every earlier exit leaves it as it was.
    rec = dialog.record();
    return true;
}
