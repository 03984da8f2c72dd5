// The output dialog through its real window, alone and in report runs: the
// destinations with and without a printer, the file names by format, the
// page range of the preview's print command (an empty end refused), the
// sheet number and the selected-only check box; a run cancelled in the
// dialog, one sent to a file and one shown in the preview.
#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "platform/ini/inifile.h"
#include "platform/report/renderers.h"
#include "reports/rvrpts.h"
#include "reports/ui/bgformsetup.h"
#include "reports/ui/formmypreview.h"
#include "reports/ui/protfirm.h"
#include "reports/ui/reportrun.h"
#include "tests/support/onmodal.h"
#include "tests/support/reportproject.h"
#include "tests/tools/reportstandin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace
{

namespace fs = std::filesystem;

// Saves a picture of the widget as name.png in the folder that KV_SHOTS names. With the variable
// unset or empty it returns at once, so an ordinary run writes no pictures.
void shoot(QWidget &widget, const char *name)
{
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    // Pending layout and paint events are handled first, so that the grab shows the widget as a
    // user would see it.
    QApplication::processEvents();
    widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// The dialog asks a program-wide function for its printers, so the fixture saves that function,
// replaces it and puts it back. A test sets its printers first, builds the dialog, passes it to
// show(), works its controls and then reads the outcome in system.output.
class OutputDialog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The saving has to come before setprinters, which overwrites the function.
        saved_ = TBGSetup::printerdevices();
        setprinters({});
    }
    void TearDown() override
    {
        TBGSetup::printerdevices() = saved_;
        // The report cells are program-wide too, and a test may have left in them a pointer to the
        // map of its own project, which is gone by now. Emptying them keeps that pointer from the
        // next test.
        reports::reportcells() = {};
    }
    static void setprinters(std::vector<tprinterdevice> list)
    {
        // The list is captured by value, so the function stays valid after the caller's list is
        // gone and returns the same printers at each call.
        TBGSetup::printerdevices() = [list] { return list; };
    }
    // The dialog shown as the set-up of a run would show it.
    void show(TBGSetup &d)
    {
        // The dialog holds only a pointer and writes its outcome through it. The fixture's system
        // outlives the dialogs, which are locals of the test bodies.
        d.system = &system;
        d.show();
        QApplication::processEvents();
    }

    // A new one for each test, but shared by the cases looped over within a test: what one dialog
    // writes is still there for the next unless the loop resets it.
    reports::treportsystem system;

  private:
    std::function<std::vector<tprinterdevice>()> saved_;
};

// Without a printer the screen is chosen; a file needs none and stays.
TEST_F(OutputDialog, WithoutAPrinterThePreviewIsChosenAndAFileStaysOpen)
{
    // No printers are set here, as SetUp has already installed an empty list.
    TBGSetup d;
    show(d);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Настройки за печата"));
    EXPECT_EQ(d.PrinterLabel->text(), QString::fromUtf8("Липсва инсталиран принтер!"));
    EXPECT_FALSE(d.PrinterRB->isEnabled());
    EXPECT_TRUE(d.FileRB->isEnabled());
    EXPECT_TRUE(d.PreviewRB->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{d.CopiesED, d.CollateCK, d.DuplexCK, d.SetupBB})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(d.PageControl1->currentWidget(), d.TabSheet1);
    // The route to the word processor waits for its documents.
    EXPECT_FALSE(d.Button2->isEnabled());
    // The formats: the snapshot, the printer's own output, the renderers.
    ASSERT_EQ(d.cboxFormat->count(), int(2 + report::renderers().size()));
    // The dialog was opened with show() and not exec(), so the click returns here and the result
    // can be read directly.
    d.bbtnOK->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(system.output.destination, reports::tdestination::preview);
}

TEST_F(OutputDialog, APrinterOffersTheAllowedDestinationsWithTheDefaultChosen)
{
    // The expected button is a pointer to member because each case builds its own dialog: the
    // table can name the button before any dialog exists.
    struct tcase {
        QString port, label;
        reports::tdestination preset;
        bool allowfile;
        QRadioButton *TBGSetup::*checked;
    };
    // The port enters the label only when there is one: "Laser" with "lpt1" reads "Laser от lpt1",
    // with an empty port just "Laser". The second case also forbids the file destination.
    const tcase cases[] = {
        {"lpt1", QString::fromUtf8("Laser от lpt1"), reports::tdestination::printer, true,
         &TBGSetup::PrinterRB},
        {"", "Laser", reports::tdestination::preview, false, &TBGSetup::PreviewRB},
        {"", "Laser", reports::tdestination::file, true, &TBGSetup::FileRB},
    };
    for (const tcase &c : cases) {
        setprinters({{"Laser", c.port}});
        // The preset and the permission are in place before the dialog is built and shown, since
        // its first state is what is checked.
        system.output.defaultdestination = c.preset;
        system.output.allowfile = c.allowfile;
        TBGSetup d;
        show(d);
        EXPECT_EQ(d.PrinterLabel->text(), c.label);
        EXPECT_TRUE((d.*c.checked)->isChecked());
        EXPECT_EQ(d.FileRB->isEnabled(), c.allowfile);
        // The copies and their companions go with the printer, not the screen.
        d.PreviewRB->click();
        // The printer is clicked after the preview, so the same controls are seen going off and
        // coming on again, whatever the preset was.
        EXPECT_FALSE(d.CopiesED->isEnabled());
        EXPECT_FALSE(d.DuplexCK->isEnabled());
        d.PrinterRB->click();
        EXPECT_TRUE(d.CopiesED->isEnabled());
        EXPECT_TRUE(d.CollateCK->isEnabled());
        EXPECT_EQ(d.RangeGB->isVisible(), false); // the destination page shows, not the range
    }
}

TEST_F(OutputDialog, AFileNameTakesItsFormatsExtensionUnlessItHasAPoint)
{
    setprinters({{"Laser", ""}});
    // The position of the PDF format in the combo box. Two fixed formats stand before the
    // renderers, so renderer i is item i + 2: renderer 0 would be item 2. Without a PDF renderer
    // the result is -1 and the next assertion ends the test.
    const int pdf = [] {
        for (size_t i = 0; i < report::renderers().size(); ++i)
            if (report::renderers()[i].extension() == ".pdf")
                return int(i) + 2;
        return -1;
    }();
    ASSERT_GE(pdf, 2);
    struct tcase {
        QString typed;
        int format;
        std::string file;
        bool native;
        int renderer;
    };
    // The blanks around a name go, then the format adds its extension: "  list  " with format 0
    // gives "list.ndr". A name with a point is kept, but the format still decides the rest:
    // "list.txt" with format 1 stays "list.txt" and is native, and "a.b.c" with PDF still gets the
    // PDF renderer. The two fixed formats have renderer -1.
    const tcase cases[] = {
        {"  list  ", 0, "list.ndr", false, -1},  {"list", 1, "list.prn", true, -1},
        {"list.txt", 1, "list.txt", true, -1},   {"list", pdf, "list.pdf", false, pdf - 2},
        {"a.b.c", pdf, "a.b.c", false, pdf - 2}, {"list.ndr", 0, "list.ndr", false, -1},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TBGSetup d;
        show(d);
        d.FileRB->click();
        // A blank name cannot be confirmed.
        d.editFileName->setText("   ");
        // Three blanks count as no name, so OK is off until the real name is set.
        EXPECT_FALSE(d.bbtnOK->isEnabled());
        d.editFileName->setText(c.typed);
        EXPECT_TRUE(d.bbtnOK->isEnabled());
        d.cboxFormat->setCurrentIndex(c.format);
        d.bbtnOK->click();
        EXPECT_EQ(system.output.destination, reports::tdestination::file);
        EXPECT_EQ(system.output.outputfile, fs::path(c.file));
        EXPECT_EQ(system.output.nativeoutput, c.native);
        EXPECT_EQ(system.output.renderer, c.renderer);
    }
}

TEST_F(OutputDialog, ThePrintersCopiesCollationAndDuplexWhenAllowed)
{
    setprinters({{"Laser", ""}});
    // The field before is the duplex mode already in the job when the dialog opens; the want
    // fields are what the job holds after OK.
    struct tcase {
        QString copies;
        bool collate, duplex, allowed;
        report::PrintJob::Duplex before;
        int wantcopies;
        bool wantcollate;
        report::PrintJob::Duplex wantduplex;
    };
    using D = report::PrintJob::Duplex;
    // A ticked duplex box only turns duplex on where there was none: simplex becomes vertical,
    // while horizontal stays horizontal. An unticked box turns vertical back into simplex.
    const tcase cases[] = {
        {"3", true, true, true, D::simplex, 3, true, D::vertical},
        {"3", true, true, true, D::horizontal, 3, true, D::horizontal},
        {"", false, false, true, D::vertical, 1, false, D::simplex}, // unreadable copies keep theirs
        {"4", true, true, false, D::simplex, 1, false, D::simplex},  // nothing allowed, nothing taken
    };
    for (const tcase &c : cases) {
        // The cases share one system, so the output starts afresh each time. Otherwise the 3
        // copies of an earlier case would still be in the job when the empty copies text of the
        // third case has to leave 1.
        system.output = {};
        system.output.defaultdestination = reports::tdestination::printer;
        system.output.allowcopies = system.output.allowcollate = system.output.allowduplex = c.allowed;
        system.output.job.duplex = c.before;
        TBGSetup d;
        show(d);
        d.CopiesED->setText(c.copies);
        d.CollateCK->setChecked(c.collate);
        d.DuplexCK->setChecked(c.duplex);
        d.bbtnOK->click();
        EXPECT_EQ(system.output.destination, reports::tdestination::printer);
        EXPECT_EQ(system.output.job.copies, c.wantcopies);
        EXPECT_EQ(system.output.job.collate, c.wantcollate);
        EXPECT_EQ(system.output.job.duplex, c.wantduplex);
    }
}

TEST_F(OutputDialog, ThePreviewsPrintCommandChoosesPagesAndRefusesARangeWithoutAnEnd)
{
    // In page range mode the choice goes into this job through previewprinter. Both dialogs below
    // use the same job, so the second starts from what the first one wrote.
    report::PrintJob job;
    TBGSetup d;
    d.pagerangemode = true;
    d.previewprinter = &job;
    // The page count supplies the first texts: 7 gives the end "7" and the selection "1-7".
    d.previewpagecount = 7;
    show(d);
    EXPECT_EQ(d.PageControl1->currentWidget(), d.TabSheet2);
    EXPECT_TRUE(d.Button2->isHidden());
    EXPECT_EQ(d.FromED->text(), "1");
    EXPECT_EQ(d.ToED->text(), "7");
    EXPECT_EQ(d.SelectionED->text(), "1-7");
    EXPECT_TRUE(d.AllRB->isChecked());
    shoot(d, "outputdialog-pages");

    d.PagesRB->click();
    EXPECT_TRUE(d.FromED->isVisible());
    EXPECT_FALSE(d.SelectionED->isVisible());
    for (const char *end : {"", " "}) {
        d.ToED->setText(QString::fromLatin1(end).trimmed());
        EXPECT_FALSE(d.bbtnOK->isEnabled());
    }
    // The start is needed as much as the end: with "5" as the end but no start OK stays off, and
    // typing "2" turns it on.
    d.FromED->setText("");
    d.ToED->setText("5");
    EXPECT_FALSE(d.bbtnOK->isEnabled());
    d.FromED->setText("2");
    ASSERT_TRUE(d.bbtnOK->isEnabled());
    d.bbtnOK->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(job.firstpage, 2);
    EXPECT_EQ(job.lastpage, 5);
    // The job's page numbers start at 1, but pages() returns indexes from 0: pages 2 to 5 of 7
    // come out as 1, 2, 3, 4.
    EXPECT_EQ(job.pages(7), (std::vector<size_t>{1, 2, 3, 4}));

    TBGSetup s;
    s.pagerangemode = true;
    s.previewprinter = &job;
    s.previewpagecount = 7;
    show(s);
    s.SelectionRB->click();
    EXPECT_TRUE(s.SelectionED->isEnabled());
    // Only digits, "-" and "," go into the selection.
    s.SelectionED->clear();
    // The keys are typed one by one because setText would go past the filter on key presses. The
    // "x" is dropped and the "7" after it still arrives.
    QTest::keyClicks(s.SelectionED, "1-2,x7");
    EXPECT_EQ(s.SelectionED->text(), "1-2,7");
    s.bbtnOK->click();
    // The selection replaces the range: the 2 and 5 left by the first dialog become 1 and 9999, so
    // the old range no longer limits the pages.
    EXPECT_EQ(job.firstpage, 1);
    EXPECT_EQ(job.lastpage, 9999);
    EXPECT_EQ(job.selection, "1-2,7");
}

TEST_F(OutputDialog, TheSheetNumberAndTheSelectedOnlyBoxBelongToTheirReports)
{
    reporttest::tproject project;
    // A reference to the program-wide cells, not a copy: the report number set through it below is
    // the one the dialog sees.
    reports::treportcells &cells = reports::reportcells();
    cells.mapfile = &project.map;
    struct tcase {
        uint8_t number;
        bool sheet, selectedonly;
    };
    // Report 14 has the sheet number, report 3 the selected-only box and report 6 neither, so each
    // control is seen both shown and hidden.
    for (const tcase &c : {tcase{14, true, false}, tcase{3, false, true}, tcase{6, false, false}}) {
        cells.reportnumber = c.number;
        TBGSetup d;
        show(d);
        EXPECT_EQ(d.Edit1->isVisible(), c.sheet);
        EXPECT_EQ(d.Label2->isVisible(), c.sheet);
        EXPECT_EQ(d.CheckBox1->isVisible(), c.selectedonly);
    }

    // Report 14: the sheet number is read up to its first non-digit.
    cells.reportnumber = 14;
    // Blanks before the number are passed over, so " 12 " gives 12. An empty text gives 0, the
    // same as a typed "0".
    for (const auto &[typed, number] : {std::pair<QString, int32_t>{" 12 ", 12}, {"0", 0}, {"", 0}}) {
        TBGSetup d;
        show(d);
        d.Edit1->setText(typed);
        d.bbtnOK->click();
        EXPECT_EQ(cells.managementsheet, number) << typed.toStdString();
    }

    // Report 3: a compartment selected on the map brings every sub-compartment.
    cells.reportnumber = 3;
    // Two compartments are needed: the second is selected and the first shows that the others are
    // left alone.
    ASSERT_GE(project.map.otdels().count(), 2);
    totdel *chosen = project.map.otdels().at(1);
    chosen->selected = 1;
    TBGSetup d;
    show(d);
    shoot(d, "outputdialog");
    EXPECT_FALSE(d.CheckBox1->isChecked());
    d.CheckBox1->setChecked(true);
    d.bbtnOK->click();
    EXPECT_TRUE(cells.selectedonly);
    int selected = 0, all = 0;
    // The loop header counts every sub-compartment in all, the body only the selected ones. Equal
    // counts mean all are selected, and the check that all is above 0 keeps an empty list from
    // passing.
    for (tcontour *c = chosen->contours; c; c = c->next, ++all)
        selected += c->selected ? 1 : 0;
    EXPECT_GT(all, 0);
    EXPECT_EQ(selected, all);
    for (tcontour *c = project.map.otdels().at(0)->contours; c; c = c->next)
        EXPECT_FALSE(c->selected);
    // The box shows the flag as it was left.
    TBGSetup again;
    // A new dialog is built on the same cells, so the tick can only come from the flag that the
    // earlier one stored.
    show(again);
    EXPECT_TRUE(again.CheckBox1->isChecked());
}

TEST_F(OutputDialog, CancelRejects)
{
    TBGSetup d;
    show(d);
    d.CancelBB->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

// Whole runs through the program's windows.
class ReportWindows : public OutputDialog
{
  protected:
    void SetUp() override
    {
        // The override hides the base's SetUp from the test framework, so it is called by hand;
        // without it TearDown would put back a printer function that was never saved.
        OutputDialog::SetUp();
        reportstandin::registerlist();
    }
    // Runs report 3 with the program's real windows and returns when they are closed. A test
    // therefore prepares its answers with onmodal before calling this.
    reports::treportresult run(reporttest::tproject &project)
    {
        reports::treportwindows windows;
        return reports::runreport(3, project.map, *project.data, _dmNom(), windows);
    }
};

TEST_F(ReportWindows, CancelInTheDialogGeneratesNothing)
{
    reporttest::tproject project;
    bool previewed = false;
    kvtest::onmodal<TBGSetup>([](TBGSetup &d) { d.CancelBB->click(); });
    // The preview should not open. If it does, the handler notes it and closes the window, so that
    // the test fails on the flag and does not wait for a user.
    QPointer<QTimer> watch = kvtest::onmodal<TfMyPreview>([&](TfMyPreview &p) {
        previewed = true;
        p.close();
    });
    EXPECT_EQ(run(project), reports::treportresult::cancelled);
    EXPECT_FALSE(previewed);
    // The handler refers to the local flag, so a timer still waiting must go before the test
    // returns. The QPointer is null if the timer is already gone, and deleting null does nothing.
    delete watch.data();
}

TEST_F(ReportWindows, TheFileChosenIsWrittenAndThePreviewShowsTheReport)
{
    reporttest::tproject project;
    setprinters({{"Laser", ""}});
    const fs::path file = project.scratch() / "list.pdf";
    kvtest::onmodal<TBGSetup>([&](TBGSetup &d) {
        d.FileRB->click();
        d.editFileName->setText(QString::fromStdString(file.string()));
        d.cboxFormat->setCurrentIndex(d.cboxFormat->findText("PDF Document (PDF)"));
        d.bbtnOK->click();
    });
    ASSERT_EQ(run(project), reports::treportresult::done);
    // The text is read back out of the PDF as UTF-8, the encoding of the literal it is compared
    // with.
    const std::string text = reporttest::runcommand("pdftotext -layout -enc UTF-8 '" + file.string() + "' -");
    EXPECT_NE(text.find("Пълен списък на подотделите"), std::string::npos) << text;

    // To the screen: the preview holds the report's pages.
    int pages = 0;
    QString caption;
    // Two windows follow each other in this run, the set-up and then the preview, and each has its
    // own handler, prepared before the run begins.
    kvtest::onmodal<TBGSetup>([](TBGSetup &d) {
        d.PreviewRB->click();
        d.bbtnOK->click();
    });
    kvtest::onmodal<TfMyPreview>([&](TfMyPreview &p) {
        // The page count and the title are copied out while the window is open, since the test has
        // no hold on it after the run.
        pages = p.pagecount();
        caption = p.windowTitle();
        p.resize(900, 700);
        shoot(p, "preview");
        p.close();
    });
    ASSERT_EQ(run(project), reports::treportresult::done);
    EXPECT_GT(pages, 0);
    EXPECT_EQ(caption, QString::fromUtf8("Настройки на изхода"));
}

TEST(ProtocolSettings, KeepFourKeysAndStartWithTodayAndTheReceiver)
{
    tprotfirmparams *settings = createprotfirmsettings();
    ASSERT_NE(settings, nullptr);
    // The second call returns the same object, so the values set below are seen by every later
    // caller in the process.
    EXPECT_EQ(createprotfirmsettings(), settings);
    EXPECT_EQ(settings->section(), "ProtFirm");
    EXPECT_EQ(settings->Priel, std::string("ВЕМ - "_w));
    // Only the form of the date is checked, as its value changes daily: two, two and four digits,
    // then the byte E3, which is "г" in code page 1251, and a point.
    EXPECT_TRUE(std::regex_match(settings->datetext, std::regex("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}\xE3\\.")))
        << settings->datetext;
    settings->TestSTR = "a";
    settings->Predal = "b";
    settings->firmrepresentative = "not kept";
    ini::IniFile ini;
    settings->Save(ini);
    // The default "?" tells a key that is absent from one saved empty. The representative's name
    // must read as "?", which shows it was not written.
    EXPECT_EQ(ini.readstring("ProtFirm", "TestSTR", "?"), "a");
    EXPECT_EQ(ini.readstring("ProtFirm", "Predal", "?"), "b");
    EXPECT_EQ(ini.readstring("ProtFirm", "Priel", "?"), std::string("ВЕМ - "_w));
    EXPECT_EQ(ini.readstring("ProtFirm", "firmrepresentative", "?"), "?");
    // A key that is missing reads as empty.
    ini::IniFile partial;
    partial.writestring("ProtFirm", "PrielIme", "c");
    // Loading overwrites what the object held, also for keys the file lacks: TestSTR goes from "a"
    // to empty.
    settings->Load(partial);
    EXPECT_EQ(settings->PrielIme, "c");
    EXPECT_EQ(settings->Priel, "");
    EXPECT_EQ(settings->TestSTR, "");
}

} // namespace
