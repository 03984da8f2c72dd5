// The program's output of the report runs and its report service.
#include "reports/ui/reportrun.h"

#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/kindchooser.h"
#include "mapdoc/document/afile.h"
#include "platform/report/render.h"
#include "platform/report/renderers.h"
#include "platform/report/snapshot.h"
#include "project/tables/dmnom.h"
#include "reports/stoplist.h"
#include "reports/ui/bgformsetup.h"
#include "reports/ui/formmypreview.h"
#include "reports/ui/protfirm.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace reports
{

namespace
{
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QPrinter::DuplexMode duplexmode(report::PrintJob::Duplex duplex)
{
    switch (duplex) {
    case report::PrintJob::Duplex::vertical:
        return QPrinter::DuplexLongSide;
    case report::PrintJob::Duplex::horizontal:
        return QPrinter::DuplexShortSide;
    default:
        return QPrinter::DuplexNone;
    }
}
} // namespace

// The page list comes from the job and is checked first, so a selection that matches no page of
// the document opens no printer at all.
void printdocument(const report::Document &document, const report::PrintJob &job, const QString &printer)
{
    const std::vector<size_t> pages = job.pages(document.pages.size());
    if (pages.empty())
        return;
    QPrinter p(QPrinterInfo::printerInfo(printer));
    // Full-page mode puts the origin at the paper's corner instead of the printable area's, so the
    // printer's own margins do not shift the page.
    p.setFullPage(true);
    p.setCollateCopies(job.collate);
    p.setDuplex(duplexmode(job.duplex));
    // A count of zero or below is raised to one. Such a job also passes the test below and is
    // painted once.
    p.setCopyCount(std::max(1, job.copies));
    if (p.supportsMultipleCopies() || job.copies < 2) {
        report::paintdocument(p, document, pages);
        return;
    }
    // Here the printer cannot repeat copies itself. Its count goes back to one and the loop paints
    // the whole selection for each copy: pages 1 and 2 in three copies are painted 1 2 1 2 1 2.
    p.setCopyCount(1);
    for (int i = 0; i < job.copies; ++i)
        report::paintdocument(p, document, pages);
}

treportwindows::treportwindows(QWidget *owner) : owner_(owner) {}

// Covers a run that ends before deliver, for example by an exception, so that the status window
// does not outlive this object.
treportwindows::~treportwindows()
{
    freestatus();
}

bool treportwindows::setup(TfRVRPTS &module, treportsystem &system)
{
    // The acceptance protocol has its own dialog.
    if (system.name == reportsystemname(1))
        return rptProtFirmOverrideSetup(module, system, owner_);
    TBGSetup dialog(owner_);
    dialog.system = &system;
    dialog.module = &module;
    // No page exists yet at this point, so a page range cannot be offered. The preview's print
    // setup turns the mode on, with the page count known.
    dialog.pagerangemode = false;
    dialog.setFont(QFont(QStringLiteral("MS Sans Serif")));
    // Cleared before the dialog opens, so it stays cleared when the user cancels as well.
    module.setuppending = false;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // What the dialog chose reaches the report: the selected-only list and the sheet number.
    module.selectedonly = reportcells().selectedonly;
    managementsheetnumber() = reportcells().managementsheet;
    return true;
}

// The first call builds the window, later ones only change the page number. A cancel leaves by the
// exception treportcancelled, not by a return value.
void treportwindows::progress(treportsystem &, int page)
{
    if (!status_) {
        // One object may serve several reports, so a cancel of the previous one must not stop the
        // next at its first page.
        cancelled_ = false;
        status_ = new QDialog(owner_);
        status_->setObjectName("RvStatus");
        status_->setWindowTitle(u("Статус"));
        // Closing the window by its frame must only hide it. The label is a plain pointer to a
        // child of the window and would dangle if the close deleted both.
        status_->setAttribute(Qt::WA_DeleteOnClose, false);
        statuslabel_ = new QLabel(status_);
        statuslabel_->setObjectName("StatusLabel");
        statuslabel_->setMinimumWidth(260);
        auto *cancel = new QPushButton(u("Отказ"), status_);
        cancel->setObjectName("CancelButton");
        // The click only sets a flag. The exception is thrown in progress after event processing
        // returns, because Qt does not support exceptions passing through its event loop.
        QObject::connect(cancel, &QPushButton::clicked, status_, [this] { cancelled_ = true; });
        auto *layout = new QVBoxLayout(status_);
        layout->addWidget(statuslabel_);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
        status_->show();
    }
    statuslabel_->setText(u("Генериране на  %1  страница ").arg(page));
    // The window's cancel button is heard between pages.
    QApplication::processEvents();
    if (cancelled_) {
        freestatus();
        throw treportcancelled();
    }
}

// Deleting a null pointer does nothing, so cancel, deliver and the destructor can each call this
// without asking whether a window exists. The label is the window's child and goes with it, hence
// both pointers are cleared together.
void treportwindows::freestatus()
{
    delete status_.data();
    status_ = nullptr;
    statuslabel_ = nullptr;
}

void treportwindows::deliver(TfRVRPTS &module, treportsystem &system, const report::Document &document)
{
    // Generation is over, so the status window goes before a preview opens or printing starts.
    freestatus();
    const treportoutputsettings &o = system.output;
    switch (o.destination) {
    case tdestination::preview:
        // Saved from the preview, the report goes beside the project's map
        // unless the user goes elsewhere.
        preview(system, document, nativepath(module.map.name).parent_path());
        return;
    case tdestination::printer: {
        // The chooser of devices may be unset, which counts as an empty list. The first device of
        // the list is the one printed on; without devices a null name is passed.
        const std::vector<tprinterdevice> devices =
            TBGSetup::printerdevices() ? TBGSetup::printerdevices()() : std::vector<tprinterdevice>{};
        printdocument(document, o.job, devices.empty() ? QString() : devices.front().name);
        return;
    }
    case tdestination::file:
        break;
    }
    if (o.nativeoutput) {
        // The printer's own output into the file: what its driver would get.
        QPrinter p;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(o.outputfile.string()));
        p.setFullPage(true);
        // Page indexes start at zero, so three pages give 0, 1, 2. The whole document is written
        // here; the page selection of the job is not consulted.
        std::vector<size_t> pages(document.pages.size());
        for (size_t i = 0; i < pages.size(); ++i)
            pages[i] = i;
        report::paintdocument(p, document, pages);
    } else if (o.renderer >= 0 && size_t(o.renderer) < report::renderers().size()) {
        report::renderers()[size_t(o.renderer)].write(document, o.outputfile);
    } else {
        // Reached when the renderer index is negative or past the end of the list: the file then
        // holds the snapshot form, the same form the preview reads from memory.
        report::writesnapshot(document, o.outputfile);
    }
}

void treportwindows::preview(treportsystem &system, const report::Document &document,
                             const std::filesystem::path &folder)
{
    // The window keeps only a pointer to these bytes. They are declared before it and so destroyed
    // after it, and exec below does not return until the window is closed.
    const std::string bytes = report::snapshotbytes(document);
    TfMyPreview window(owner_);
    window.setWindowTitle(u("Настройки на изхода"));
    window.snapshotstream = &bytes;
    window.folder = folder;
    // The callback holds references to locals of this method, so it may run only while the window
    // is open. The dialog edits the preview's own job through the pointer, and the result tells
    // the preview whether the user accepted.
    window.printsetup = [&window, &system](report::PrintJob &job, int pagecount) {
        TBGSetup dialog(&window);
        dialog.system = &system;
        dialog.previewprinter = &job;
        dialog.previewpagecount = pagecount;
        dialog.pagerangemode = true;
        return dialog.exec() == QDialog::Accepted;
    };
    window.start();
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    window.exec();
}

bool treportwindows::choosekind(bool territory, int32_t &code)
{
    return choosekindcode(code, territory);
}

void treportwindows::message(const std::string &text)
{
    showmsg(text);
}

treportrunner::treportrunner(std::function<T_DMData *()> data, std::function<QWidget *()> owner)
    : data_(std::move(data)), owner_(std::move(owner))
{
}

// The data module and the owner are asked for at each run, so a project opened after the service
// was installed is found. Without a data module the call does nothing. The windows object lives
// for one run only.
void treportrunner::run(uint8_t number, tafile &map, const std::string &otdel, const std::string &pod)
{
    T_DMData *data = data_ ? data_() : nullptr;
    if (!data)
        return;
    treportwindows windows(owner_ ? owner_() : nullptr);
    runreport(number, map, *data, _dmNom(), windows, otdel, pod);
}

bool treportrunner::available(uint8_t number) const
{
    return reportavailable(number);
}

} // namespace reports
