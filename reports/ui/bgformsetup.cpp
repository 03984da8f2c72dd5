// The report output dialog.
#include "reports/ui/bgformsetup.h"

#include "foundation/gobject.h"
#include "foundation/ui/keyfilters.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "platform/report/renderers.h"
#include "reports/rvrpts.h"
#include "reports/ui/rvwordspis.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// The captions are Cyrillic literals, so they are decoded as UTF-8; a Latin-1 conversion would
// garble them.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The whole number at the start of a text, blanks trimmed: the digits read
// so far, 0 for none.
int32_t leadingnumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The limit is tested before each further digit, so the largest result is 100000000 * 10 + 9 =
    // 1000000009, which still fits int32_t. "12a7" gives 12; "-5" and an empty text give 0,
    // because the loop stops before any digit is taken.
    int64_t value = 0;
    for (QChar c : trimmed) {
        if (!c.isDigit() || value > 100000000)
            break;
        value = value * 10 + c.digitValue();
    }
    return int32_t(value);
}

// Hands the same widget back with its type kept, so that creating, naming and storing it stay one
// expression.
template <class T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

// Gives out a reference to one function object that lives for the whole program, so assigning
// through it replaces the printer source for every dialog. The order of the returned list matters:
// the dialog shows and sets up its first entry.
std::function<std::vector<tprinterdevice>()> &TBGSetup::printerdevices()
{
    static std::function<std::vector<tprinterdevice>()> devices = [] {
        std::vector<tprinterdevice> list;
        const QPrinterInfo first = QPrinterInfo::defaultPrinter();
        // Without a default printer the null info is left out, and the first of the available
        // printers takes the front place.
        if (!first.isNull())
            list.push_back({first.printerName(), first.location()});
        // The default printer is usually among the available ones too; comparing names keeps it
        // from being listed twice. With B as default and A, B, C available the list is B, A, C.
        for (const QPrinterInfo &p : QPrinterInfo::availablePrinters())
            if (p.printerName() != first.printerName())
                list.push_back({p.printerName(), p.location()});
        return list;
    };
    return devices;
}

// The replaceable action behind Button2, shared by all dialogs. It receives the dialog and answers
// true when the dialog may close, false when it should come back; an empty function leaves the
// button disabled.
std::function<bool(TBGSetup &)> &TBGSetup::wordroute()
{
    static std::function<bool(TBGSetup &)> route = reports::rtfwordroute;
    return route;
}

// Builds the widgets of both modes once and wires them; what depends on the settings, the printers
// or the report is filled in by FormShow on each showing. The widgets belong to their Qt parents,
// so the stored pointers need no deletion.
TBGSetup::TBGSetup(QWidget *owner) : QDialog(owner)
{
    setObjectName("BGSetup");
    setWindowTitle(u("Настройки за печата"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *printergroup = named(new QGroupBox(u("Избор на принтер"), this), "GroupBox1");
    PrinterLabel = named(new QLabel(u("(не е избран)"), printergroup), "PrinterLabel");
    SetupBB = named(new QPushButton(u("Настройка"), printergroup), "SetupBB");
    auto *printerlayout = new QHBoxLayout(printergroup);
    printerlayout->addWidget(PrinterLabel, 1);
    printerlayout->addWidget(SetupBB);

    auto *options = named(new QGroupBox(u("Опции"), this), "GroupBox2");
    CopiesLabel = named(new QLabel(u("Бр.копия"), options), "CopiesLabel");
    CopiesED = named(new QLineEdit(options), "CopiesED");
    CopiesED->setMaximumWidth(60);
    CollateCK = named(new QCheckBox(u("Подреждане"), options), "CollateCK");
    DuplexCK = named(new QCheckBox(u("Двустранно"), options), "DuplexCK");
    auto *optionlayout = new QHBoxLayout(options);
    optionlayout->addWidget(CopiesLabel);
    optionlayout->addWidget(CopiesED);
    optionlayout->addWidget(CollateCK);
    optionlayout->addWidget(DuplexCK);
    optionlayout->addStretch();

    // Two alternative pages in one place: TabSheet1 chooses the destination, TabSheet2 the page
    // range. FormShow picks one by pagerangemode.
    PageControl1 = named(new QStackedWidget(this), "PageControl1");
    TabSheet1 = named(new QWidget(PageControl1), "TabSheet1");
    TabSheet2 = named(new QWidget(PageControl1), "TabSheet2");
    PageControl1->addWidget(TabSheet1);
    PageControl1->addWidget(TabSheet2);

    DestGB = named(new QGroupBox(u("Изход за отчета"), TabSheet1), "DestGB");
    PrinterRB = named(new QRadioButton(u("На принтер"), DestGB), "PrinterRB");
    PreviewRB = named(new QRadioButton(u("На екран"), DestGB), "PreviewRB");
    FileRB = named(new QRadioButton(u("Файл"), DestGB), "FileRB");
    editFileName = named(new QLineEdit(DestGB), "editFileName");
    FileNameSB = named(new QToolButton(DestGB), "FileNameSB");
    FileNameSB->setText("...");
    auto *label1 = named(new QLabel(u("Формат:"), DestGB), "Label1");
    cboxFormat = named(new QComboBox(DestGB), "cboxFormat");
    auto *dest = new QGridLayout(DestGB);
    dest->addWidget(PrinterRB, 0, 0, 1, 3);
    dest->addWidget(PreviewRB, 1, 0, 1, 3);
    dest->addWidget(FileRB, 2, 0);
    dest->addWidget(editFileName, 2, 1);
    dest->addWidget(FileNameSB, 2, 2);
    dest->addWidget(label1, 3, 0);
    dest->addWidget(cboxFormat, 3, 1, 1, 2);
    auto *sheet1 = new QVBoxLayout(TabSheet1);
    sheet1->setContentsMargins(0, 0, 0, 0);
    sheet1->addWidget(DestGB);

    RangeGB = named(new QGroupBox(u("Избор на страница"), TabSheet2), "RangeGB");
    AllRB = named(new QRadioButton(u("Всички"), RangeGB), "AllRB");
    SelectionRB = named(new QRadioButton(u("Страница"), RangeGB), "SelectionRB");
    PagesRB = named(new QRadioButton(u("От..до.."), RangeGB), "PagesRB");
    AllRB->setChecked(true);
    SelectionLabel = named(new QLabel(u("Стр."), RangeGB), "SelectionLabel");
    SelectionED = named(new QLineEdit(RangeGB), "SelectionED");
    FromLabel = named(new QLabel(u("От..до.."), RangeGB), "FromLabel");
    FromED = named(new QLineEdit(RangeGB), "FromED");
    ToLabel = named(new QLabel(u("до"), RangeGB), "ToLabel");
    ToED = named(new QLineEdit(RangeGB), "ToED");
    auto *range = new QGridLayout(RangeGB);
    range->addWidget(AllRB, 0, 0);
    range->addWidget(SelectionRB, 1, 0);
    range->addWidget(SelectionLabel, 1, 1);
    range->addWidget(SelectionED, 1, 2, 1, 3);
    range->addWidget(PagesRB, 2, 0);
    range->addWidget(FromLabel, 2, 1);
    range->addWidget(FromED, 2, 2);
    range->addWidget(ToLabel, 2, 3);
    range->addWidget(ToED, 2, 4);
    auto *sheet2 = new QVBoxLayout(TabSheet2);
    sheet2->setContentsMargins(0, 0, 0, 0);
    sheet2->addWidget(RangeGB);

    Label2 = named(new QLabel(u("Номер на стопански лист"), this), "Label2");
    Edit1 = named(new QLineEdit(QStringLiteral("0"), this), "Edit1");
    Edit1->setMaximumWidth(80);
    CheckBox1 = named(new QCheckBox(u("Само избраните в графиката"), this), "CheckBox1");

    bbtnOK = named(new QPushButton(u("   Да  "), this), "bbtnOK");
    bbtnOK->setDefault(true);
    CancelBB = named(new QPushButton(u("Не"), this), "CancelBB");
    Button2 = named(new QPushButton(u("към WORD"), this), "Button2");
    // Keeps Button2 from taking over the default role when it gets the focus, so Enter still goes
    // to bbtnOK.
    Button2->setAutoDefault(false);

    auto *sheet = new QHBoxLayout;
    sheet->addWidget(Label2);
    sheet->addWidget(Edit1);
    sheet->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(bbtnOK);
    buttons->addWidget(CancelBB);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(printergroup);
    layout->addWidget(options);
    layout->addWidget(PageControl1);
    layout->addLayout(sheet);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);

    // Key filters: digits (and Backspace) in the copies and the page numbers,
    // digits, "-" and "," in the page selection; the sheet number has the
    // engine's digit filter with its message.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // The pattern also matches an empty text, and a validator sets no range here, so the code that
    // reads these fields has to deal with empty and zero itself.
    for (QLineEdit *e : {CopiesED, FromED, ToED})
        e->setValidator(digits);
    // Only the characters are restricted, as in "1-5,8"; the text is passed on to the print job as
    // typed.
    SelectionED->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,\\-]*")), this));
    new tkeyfilter(Edit1, kfDigit);

    // FormCreate.
    for (QWidget *w : std::initializer_list<QWidget *>{FromLabel, FromED, ToLabel, ToED})
        w->hide();
    // This matches the starting state: AllRB is checked, so no page selection is needed, and
    // FileRB is not, so no file name is.
    for (QWidget *w : std::initializer_list<QWidget *>{SelectionLabel, SelectionED, editFileName, FileNameSB})
        w->setEnabled(false);

    // clicked comes from the user's action and not from setChecked, so code that checks a radio
    // button itself must call the matching handler, as FormShow does. textChanged, by contrast,
    // also comes from setText.
    connect(SetupBB, &QPushButton::clicked, this, [this] { SetupBBClick(); });
    connect(FileNameSB, &QToolButton::clicked, this, [this] { FileNameSBClick(); });
    connect(PrinterRB, &QRadioButton::clicked, this, [this] { PrinterRBClick(); });
    connect(PreviewRB, &QRadioButton::clicked, this, [this] { PrinterRBClick(); });
    connect(FileRB, &QRadioButton::clicked, this, [this] { FileRBClick(); });
    connect(AllRB, &QRadioButton::clicked, this, [this] { AllRBClick(); });
    connect(SelectionRB, &QRadioButton::clicked, this, [this] { SelectionRBClick(); });
    connect(PagesRB, &QRadioButton::clicked, this, [this] { PagesRBClick(); });
    connect(editFileName, &QLineEdit::textChanged, this, [this] { editFileNameChange(); });
    connect(FromED, &QLineEdit::textChanged, this, [this] { pagesedited(); });
    connect(ToED, &QLineEdit::textChanged, this, [this] { pagesedited(); });
    connect(bbtnOK, &QPushButton::clicked, this, [this] { bbtnOKClick(); });
    connect(CancelBB, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Taken after the layouts are complete, since the hint comes from them. expandedTo takes the
    // larger of each dimension: a hint of 400 x 380 becomes 460 x 380, and one of 500 x 380 stays.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

// Refills the dialog before the base class handles the event. This happens on every showing,
// including the one after a Word route that answered false.
void TBGSetup::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Answers from the list cached by refreshprinterlabel, so it is meaningful only after that has
// run; before, the list is empty and the answer is no.
bool TBGSetup::hasprinter() const
{
    return !devices_.empty();
}

// Reads the printers anew into devices_, which hasprinter and SetupBBClick rely on, and words the
// first one in the label.
void TBGSetup::refreshprinterlabel()
{
    // Calling an empty std::function would throw, so a missing source counts as no printers.
    devices_ = printerdevices() ? printerdevices()() : std::vector<tprinterdevice>{};
    if (devices_.empty()) {
        PrinterLabel->setText(u("Липсва инсталиран принтер!"));
        return;
    }
    const tprinterdevice &d = devices_.front();
    // The two-argument form of arg replaces both places in one pass, so a "%2" inside a printer's
    // name is not taken for a placeholder.
    PrinterLabel->setText(d.port.isEmpty() ? d.name : QStringLiteral("%1 от %2").arg(d.name, d.port));
}

// Brings every control in line with the current settings, printers and report. The printer list
// has to be read before the choices that ask hasprinter, and the destination has to be checked
// before its handler is called.
void TBGSetup::FormShow()
{
    // Formats: the snapshot, the printer's own output, then the renderers.
    const int chosen = cboxFormat->currentIndex();
    // Clearing loses the current index, which is why it was saved first. The order of the entries
    // is a contract: 0 is the snapshot, 1 the native output, and renderer i stands at i + 2;
    // bbtnOKClick and the filters of FileNameSBClick count the same way.
    cboxFormat->clear();
    cboxFormat->addItem(QStringLiteral("Report Snapshot File (NDR)"));
    cboxFormat->addItem(QStringLiteral("Native Printer Output (PRN)"));
    for (const report::Renderer &r : report::renderers())
        cboxFormat->addItem(QString::fromStdString(r.name));
    refreshprinterlabel();

    const bool printer = hasprinter();
    // Stands in when no system is set, so the code below can read the settings through o without
    // testing the pointer each time.
    const reports::treportoutputsettings defaults;
    const reports::treportoutputsettings &o = system ? system->output : defaults;
    // Page range mode offers the whole document at first: with 12 pages the fields read 1 and 12,
    // and the selection "1-12".
    if (pagerangemode) {
        PageControl1->setCurrentWidget(TabSheet2);
        Button2->hide();
        FromED->setText(QStringLiteral("1"));
        ToED->setText(QString::number(previewpagecount));
        SelectionED->setText(QStringLiteral("1-") + QString::number(previewpagecount));
    } else {
        PageControl1->setCurrentWidget(TabSheet1);
        // Keeps the format of an earlier showing; on the first one the box was still empty, its
        // index was -1, and the snapshot is taken.
        cboxFormat->setCurrentIndex(chosen < 0 ? 0 : chosen);
        if (!printer) {
            // A file needs no printer: the snapshot, the renderers and the
            // printer's own output (a PDF here) are written without one.
            PrinterRB->setEnabled(false);
            FileRB->setEnabled(o.allowfile);
            // Without a printer the configured default destination is not consulted: preview comes
            // first, and a file only when preview is not allowed.
            if (o.allowpreview)
                PreviewRB->setChecked(true);
            else {
                PreviewRB->setEnabled(false);
                if (o.allowfile)
                    FileRB->setChecked(true);
            }
        } else {
            PrinterRB->setEnabled(o.allowprinter);
            PreviewRB->setEnabled(o.allowpreview);
            FileRB->setEnabled(o.allowfile);
            // Any default other than printer or file falls to the preview.
            QRadioButton *choice = o.defaultdestination == reports::tdestination::printer ? PrinterRB
                                   : o.defaultdestination == reports::tdestination::file  ? FileRB
                                                                                          : PreviewRB;
            choice->setChecked(true);
        }
        // setChecked sends no clicked signal, so the handler is called here to enable the fields
        // that go with the choice.
        if (FileRB->isChecked())
            FileRBClick();
        else
            PrinterRBClick();
        // The Word route covers the table reports; the others wait for their documents.
        Button2->setEnabled(bool(wordroute()) && reports::rtfwordcovers(reports::reportcells().reportnumber));
    }
    if (!printer) {
        for (QWidget *w :
             std::initializer_list<QWidget *>{CollateCK, CopiesED, CopiesLabel, DuplexCK, SetupBB})
            w->setEnabled(false);
    } else {
        CollateCK->setEnabled(o.allowcollate);
        CopiesED->setEnabled(o.allowcopies);
        CopiesLabel->setEnabled(o.allowcopies);
        DuplexCK->setEnabled(o.allowduplex);
        SetupBB->setEnabled(o.allowprintersetup);
    }
    // In page range mode the values come from the job of the preview's printer when there is one,
    // the same job bbtnOKClick writes back to; otherwise from the settings.
    const report::PrintJob &job = pagerangemode && previewprinter ? *previewprinter : o.job;
    CopiesED->setText(QString::number(job.copies));
    CollateCK->setChecked(job.collate);
    // The box knows only on and off, so both two-sided modes show as checked; takeprinteroptions
    // takes care not to lose which one it was.
    DuplexCK->setChecked(job.duplex != report::PrintJob::Duplex::simplex);

    // The sheet number belongs to report 14 and the selected-only box to report 3. bbtnOKClick
    // later tests whether the box is hidden, so its visibility also decides whether selectedonly
    // is stored.
    const uint8_t number = reports::reportcells().reportnumber;
    Edit1->setVisible(number == 14 && !pagerangemode);
    Label2->setVisible(number == 14 && !pagerangemode);
    CheckBox1->setVisible(number == 3 && !pagerangemode);
    CheckBox1->setChecked(reports::reportcells().selectedonly);
    // Setting a field to the text it already has sends no textChanged, so the state of OK is
    // worked out once more here.
    pagesedited();
}

void TBGSetup::SetupBBClick()
{
    // front() on an empty list is undefined, so the guard must stay ahead of it.
    if (!hasprinter())
        return;
    QPrinter printer(QPrinterInfo::printerInfo(devices_.front().name));
    QPageSetupDialog dialog(&printer, this);
    dialog.exec();
    refreshprinterlabel();
}

void TBGSetup::FileNameSBClick()
{
    QFileDialog dlogSave(this);
    dlogSave.setObjectName("dlogSave");
    dlogSave.setAcceptMode(QFileDialog::AcceptSave);
    dlogSave.setDefaultSuffix(QStringLiteral("ndr"));
    // The same entries in the same order as cboxFormat, so that an index of one can be used in the
    // other in both directions.
    QStringList filters{QStringLiteral("Report Snapshot File (NDR) (*.NDR)"),
                        QStringLiteral("Native Printer Output (PRN) (*.PRN)")};
    // Qt separates the patterns of one filter by blanks, so a renderer pattern such as
    // "*.htm;*.html" has to become "*.htm *.html".
    for (const report::Renderer &r : report::renderers())
        filters << QString::fromStdString(r.name + " (" + r.pattern + ")").replace(';', ' ');
    dlogSave.setNameFilters(filters);
    if (cboxFormat->currentIndex() >= 0)
        dlogSave.selectNameFilter(filters.value(cboxFormat->currentIndex()));
    if (dlogSave.exec() != QDialog::Accepted || dlogSave.selectedFiles().isEmpty())
        return;
    // Changing the text runs editFileNameChange, which enables OK for the new name.
    editFileName->setText(dlogSave.selectedFiles().front());
    // indexOf gives -1 for a filter that is not in the list; max turns that into 0, the snapshot.
    cboxFormat->setCurrentIndex(std::max(0, int(filters.indexOf(dlogSave.selectedNameFilter()))));
}

// Serves both PrinterRB and PreviewRB and tells them apart by the checked state. OK is enabled
// outright because neither needs a file name, and it may have been disabled by an empty one.
void TBGSetup::PrinterRBClick()
{
    const bool printer = PrinterRB->isChecked();
    editFileName->setEnabled(false);
    FileNameSB->setEnabled(false);
    cboxFormat->setEnabled(false);
    bbtnOK->setEnabled(true);
    SetupBB->setEnabled(hasprinter() && (!system || system->output.allowprintersetup));
    CopiesED->setEnabled(printer && hasprinter());
    CollateCK->setEnabled(printer && hasprinter());
    DuplexCK->setEnabled(printer && hasprinter());
    RangeGB->setEnabled(printer);
    RangeGB->setVisible(printer);
}

// The last call settles OK: choosing a file with no name typed disables it until there is one.
void TBGSetup::FileRBClick()
{
    editFileName->setEnabled(true);
    FileNameSB->setEnabled(true);
    cboxFormat->setEnabled(true);
    SetupBB->setEnabled(false);
    editFileNameChange();
}

// The test of FileRB matters because the text can change while another destination is chosen, and
// then an empty name must not disable OK. A name of blanks counts as empty.
void TBGSetup::editFileNameChange()
{
    if (FileRB->isChecked())
        bbtnOK->setEnabled(!editFileName->text().trimmed().isEmpty());
}

// The fields are disabled but not hidden, so the pair shown last stays in view, greyed.
void TBGSetup::AllRBClick()
{
    for (QWidget *w :
         std::initializer_list<QWidget *>{SelectionLabel, SelectionED, FromLabel, FromED, ToLabel, ToED})
        w->setEnabled(false);
    pagesedited();
}

// Swaps the two sets of fields: the from and to pair is hidden and the selection shown, so only
// the fields that fit the choice can be filled in. PagesRBClick does the reverse.
void TBGSetup::SelectionRBClick()
{
    if (!SelectionRB->isChecked())
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{FromLabel, FromED, ToLabel, ToED})
        w->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{SelectionLabel, SelectionED}) {
        w->setEnabled(true);
        w->show();
    }
    pagesedited();
}

void TBGSetup::PagesRBClick()
{
    if (!PagesRB->isChecked())
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{SelectionLabel, SelectionED})
        w->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{FromLabel, FromED, ToLabel, ToED}) {
        w->setEnabled(true);
        w->show();
    }
    // With this choice OK depends on both ends, so it must be judged again even though no text has
    // changed.
    pagesedited();
}

// A page range needs both ends: without one OK stays disabled, rather than
// printing every page as if the range had been given.
void TBGSetup::pagesedited()
{
    // Outside page range mode OK follows the destination and the file name; going on would enable
    // it over an empty file name.
    if (!pagerangemode)
        return;
    // With PagesRB checked, "3" and an empty end disable OK, while "3" and "7" enable it. The
    // other two choices enable it whatever the fields hold.
    bbtnOK->setEnabled(!PagesRB->isChecked() ||
                       (!FromED->text().trimmed().isEmpty() && !ToED->text().trimmed().isEmpty()));
}

// Carries over only the options the settings allow; for the rest the job keeps the values it came
// with.
void TBGSetup::takeprinteroptions(report::PrintJob &job) const
{
    const reports::treportoutputsettings defaults;
    const reports::treportoutputsettings &o = system ? system->output : defaults;
    bool whole = false;
    const int copies = CopiesED->text().trimmed().toInt(&whole);
    // An empty, zero or overflowing count leaves the job's previous number: toInt reports failure
    // through whole, and 0 fails the last test.
    if (o.allowcopies && whole && copies > 0)
        job.copies = copies;
    if (o.allowcollate)
        job.collate = CollateCK->isChecked();
    if (o.allowduplex) {
        if (!DuplexCK->isChecked())
            job.duplex = report::PrintJob::Duplex::simplex;
        else if (job.duplex == report::PrintJob::Duplex::simplex)
            job.duplex = report::PrintJob::Duplex::vertical;
    }
}

// Writes the choices where the mode wants them, into the preview printer's job or into the
// system's output settings, then the report's own options, and closes as accepted.
void TBGSetup::bbtnOKClick()
{
    if (!bbtnOK->isEnabled())
        return;
    if (pagerangemode) {
        if (previewprinter) {
            report::PrintJob &job = *previewprinter;
            // The range and selection of an earlier use are cleared first, so that AllRB, which
            // sets nothing below, really gives the full range.
            job.firstpage = 1;
            job.lastpage = 9999;
            job.selection.clear();
            if (SelectionRB->isChecked())
                job.selection = SelectionED->text().toStdString();
            else if (PagesRB->isChecked()) {
                job.firstpage = FromED->text().trimmed().toInt();
                job.lastpage = ToED->text().trimmed().toInt();
            }
            takeprinteroptions(job);
        }
    } else if (system) {
        reports::treportoutputsettings &o = system->output;
        // Leftovers of an earlier file output are reset, since the printer and preview branches
        // set nothing but the destination.
        o.outputfile.clear();
        o.nativeoutput = false;
        o.renderer = -1;
        if (PrinterRB->isChecked())
            o.destination = reports::tdestination::printer;
        else if (PreviewRB->isChecked())
            o.destination = reports::tdestination::preview;
        else {
            o.destination = reports::tdestination::file;
            std::string name = editFileName->text().trimmed().toStdString();
            // A name with a point is left as typed, and otherwise the format adds its extension:
            // with the snapshot format "plan" becomes "plan.ndr", while "plan.txt" stays.
            const bool haspoint = name.find('.') != std::string::npos;
            const int format = std::max(0, cboxFormat->currentIndex());
            if (format == 0) {
                if (!haspoint)
                    name += ".ndr";
            } else if (format == 1) {
                if (!haspoint)
                    name += ".prn";
                o.nativeoutput = true;
            } else {
                // Undoes the two fixed entries at the head of the format box: index 3 is renderer
                // 1. The size test below guards the lookup of the extension.
                o.renderer = format - 2;
                if (!haspoint && size_t(o.renderer) < report::renderers().size())
                    name += report::renderers()[size_t(o.renderer)].extension();
            }
            o.outputfile = std::filesystem::path(name);
        }
        takeprinteroptions(o.job);
    }
    reports::treportcells &cells = reports::reportcells();
    cells.managementsheet = leadingnumber(Edit1->text());
    // isHidden tells the box's own flag, set by FormShow, so for reports other than 3 and in page
    // range mode selectedonly and the map selection stay as they were.
    if (!CheckBox1->isHidden()) {
        cells.selectedonly = CheckBox1->isChecked();
        // A compartment selected on the map counts with all its sub-compartments.
        if (tafile *map = cells.mapfile) {
            const totdellist &otdels = map->otdels();
            // Runs whether or not the box is ticked; null entries and compartments that are not
            // selected are passed over.
            for (int32_t i = 0; i < otdels.count(); ++i)
                if (totdel *otdel = otdels.at(i); otdel && otdel->selected)
                    otdel->selectcontours();
        }
    }
    accept();
}

// The other way out of the dialog: the route does the output itself, so the output settings are
// not written here and the dialog closes as rejected.
void TBGSetup::Button2Click()
{
    if (!wordroute())
        return;
    hide();
    // Stored before the route is called, so the route can already read the sheet number from the
    // shared report cells.
    reports::reportcells().managementsheet = leadingnumber(Edit1->text());
    if (wordroute()(*this))
        reject();
    else
        show();
}
