/*
 * Adds a choice of layout to the print set-up dialog and carries a sketch from that dialog to an
 * opened document. The dialog and the routine share the object that sketchparams returns: the
 * combo box writes the chosen index there, and runsketch reads it once the dialog is accepted. The
 * title and the layout list are rebuilt from the same object after the options dialog closes.
 */
#include "reports/ui/sketch.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/ui/codepageqt.h"
#include "platform/office/office.h"
#include "project/tables/dmnom.h"
#include "reports/rvrpts.h"
#include "reports/sketch.h"
#include "shell/sketchparams.h"
#include "shell/ui/options.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
QString u(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

TfBGSetupskica::TfBGSetupskica(QWidget *owner) : TBGSetup(owner)
{
    setObjectName("fBGSetupskica");
    CancelBB->setText(u("Отказ"));
    SetupBB->setText(u("Принтер"));
    GroupBox1 = findChild<QGroupBox *>("GroupBox1");
    // findChild gives null when the base dialog has no child of that name, hence this test and the
    // one in the loop below.
    if (GroupBox1)
        GroupBox1->setTitle(u("Избран принтер"));
    for (QWidget *w : std::initializer_list<QWidget *>{FileRB, cboxFormat, findChild<QLabel *>("Label1"),
                                                       FileNameSB, Button2, Label2, Edit1, editFileName})
        if (w)
            w->hide();

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    SpeedButton4 = new QToolButton(this);
    SpeedButton4->setObjectName("SpeedButton4");
    SpeedButton4->setText(u("Редакция"));
    SpeedButton4->setToolTip(u("Редакция"));
    Button1 = new QPushButton(u("Параметри"), this);
    Button1->setObjectName("Button1");
    // A push button in a Qt dialog is auto-default, so without this Enter could open the options.
    Button1->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u("Макет:"), this));
    row->addWidget(ComboBox1, 1);
    row->addWidget(SpeedButton4);
    row->addWidget(Button1);
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertLayout(0, row);
    // Lifts any fixed size, so that the dialog can grow by the added row.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    // activated fires only on the user's choice, so FormCreate can fill the list without running
    // ComboBox1Change.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    FormCreate();
}

void TfBGSetupskica::FormCreate()
{
    const tsketchparams &p = sketchparams();
    ComboBox1->clear();
    for (const std::string &entry : p.layouts)
        ComboBox1->addItem(fromwin(layoutname(entry)));
    // An index outside the list selects nothing: with 3 layouts, a chosen of 3 or -1 gives -1.
    ComboBox1->setCurrentIndex(p.chosen >= 0 && p.chosen < p.count() ? p.chosen : -1);
}

void TfBGSetupskica::showEvent(QShowEvent *event)
{
    TBGSetup::showEvent(event);
    // Must follow the base handler, so that the disabling has the last word over whatever state
    // that handler sets.
    keepwordonly();
}

void TfBGSetupskica::keepwordonly()
{
    for (QWidget *w : std::initializer_list<QWidget *>{SetupBB, PrinterRB, PreviewRB, CopiesED, CopiesLabel,
                                                       CollateCK, DuplexCK, CheckBox1})
        w->setEnabled(false);
    CheckBox1->hide();
}

void TfBGSetupskica::ComboBox1Change()
{
    tsketchparams &p = sketchparams();
    p.chosen = ComboBox1->currentIndex();
    setWindowTitle(fromwin(std::string("скица "_w) + p.layoutname()));
    // Runs the base form's set-up again for the new layout; the controls are then disabled once
    // more, as in showEvent.
    FormShow();
    keepwordonly();
}

void TfBGSetupskica::SpeedButton4Click()
{
    std::string error;
    if (!office::openfile(nativepath(sketchparams().layoutfile()), error))
        showmsg(error);
}

void TfBGSetupskica::Button1Click()
{
    TOptionPagesDlg dialog(this, map);
    dialog.setpageindex(7); // "Схема"
    dialog.exec();
    // The options may have changed the layouts or the chosen one, so the list and the title are
    // both read again.
    FormCreate();
    setWindowTitle(fromwin(std::string("скица "_w) + sketchparams().layoutname()));
}

namespace reports
{

void runsketch(tafile &map, const std::string &otdel, const std::string &pod)
{
    reportcells().reportnumber = 13;
    reportcells().mapfile = &map;
    {
        // The block destroys the dialog before the sketch is made; the choice of layout outlives
        // it in sketchparams.
        TfBGSetupskica dialog(QApplication::activeWindow());
        dialog.map = &map;
        dialog.setWindowTitle(fromwin(std::string("скица "_w) + sketchparams().layoutname()));
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    TFrvskica sketch(map, otdel, pod);
    std::string rtf, message;
    if (!sketch.make(sketchparams(), _dmNom(), rtf, message)) {
        showmsg(message);
        return;
    }
    const std::filesystem::path file = sketchfile(map, sketch.title());
    // A failed write ends the job here, so the word processor is not started on a file that was
    // not written.
    if (!writefileatomic(file, rtf, message)) {
        showmsg(message);
        return;
    }
    // The document is already on disk: a failure to open it is shown, but the file stays.
    if (!office::openfile(file, message))
        showmsg(message);
}

void registersketch()
{
    registersketchroutine(runsketch);
}

} // namespace reports
