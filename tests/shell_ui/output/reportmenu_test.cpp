// The numbered reports from the real map window's "Документи" menu: items
// whose report is installed are enabled and run it on the window's project
// through the output dialog; the others stay disabled.
#include "foundation/cp1251.h"
#include "mapdoc/document/afile.h"
#include "platform/report/render.h"
#include "project/checks/checkrun.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "reports/protfirm.h"
#include "reports/rvrpts.h"
#include "reports/spislists.h"
#include "reports/ui/bgformsetup.h"
#include "reports/ui/formmypreview.h"
#include "reports/ui/protfirm.h"
#include "reports/ui/reportrun.h"
#include "shell/reportsvc.h"
#include "shell/ui/childtools.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/dbfplain.h"
#include "tests/support/onmodal.h"
#include "tests/tools/reportstandin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

// Has pdftotext write to standard output (the closing "-") and collects that output as UTF-8. When
// the pipe can't be opened or the tool prints nothing, the result is an empty string, so a
// caller's search for a title fails instead of the helper. The path goes to the shell between
// single quotes and so must hold none itself.
std::string pdftext(const fs::path &file)
{
    std::string out;
    if (FILE *pipe = ::popen(("pdftotext -layout -enc UTF-8 '" + file.string() + "' -").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // fread fills no terminator and may return a short block at the end, so exactly n bytes
        // are appended each time.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Gives each test one pretend printer and a report runner that is built but not yet installed. The
// tests install it themselves, so they can look at the menu before and after.
class ReportMenu : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        reportstandin::registerlist();
        // The printer list is a replaceable function that outlives the fixture, so the one in
        // place is kept here for TearDown to put back.
        printers_ = TBGSetup::printerdevices();
        TBGSetup::printerdevices() = [] { return std::vector<tprinterdevice>{{"Laser", ""}}; };
        // The runner gets two functions instead of two pointers, so the data module and the main
        // window are looked up when it calls them.
        runner_ =
            std::make_unique<reports::treportrunner>([] { return DMData(); }, [this] { return form.get(); });
    }
    void TearDown() override
    {
        // The service is handed over as a bare pointer, so it is taken out before the runner
        // behind it is destroyed. The base TearDown comes last, after everything the fixture laid
        // over it is gone.
        installreportservice(nullptr);
        runner_.reset();
        TBGSetup::printerdevices() = printers_;
        tmainroad::TearDown();
    }

    std::unique_ptr<reports::treportrunner> runner_;

  private:
    std::function<std::vector<tprinterdevice>()> printers_;
};

TEST_F(ReportMenu, AnInstalledReportRunsFromTheMenuOnTheWindowsProject)
{
    TMDIChild *window = importgenerated(2, 3);
    ASSERT_NE(window, nullptr);

    // Without the dispatcher no report item is enabled.
    form->UpdateMenuItems();
    EXPECT_FALSE(menu("Документи/Списък на подотделите")->isEnabled());
    installreportservice(runner_.get());
    form->UpdateMenuItems();
    EXPECT_TRUE(menu("Документи/Списък на подотделите")->isEnabled());
    // The dispatcher alone enables nothing: these items stay disabled with the same service
    // installed, because no report stands behind them.
    for (const char *missing : {"Документи/ОГТ1", "Документи/Баланс на ГТ", "Документи/Стопански лист",
                                "Документи/1 ГТ", "Тест/Протокол на приетите данни"})
        EXPECT_FALSE(menu(missing)->isEnabled()) << missing;

    // Cancel in the output dialog: nothing is written.
    const fs::path file = dir / "list.pdf";
    // Shows that the dialog really opened. Without it, the missing file below would also pass if
    // the menu item had done nothing.
    bool asked = false;
    kvtest::onmodal<TBGSetup>([&](TBGSetup &d) {
        asked = true;
        EXPECT_TRUE(d.CheckBox1->isVisible());
        d.CancelBB->click();
    });
    run("Документи/Списък на подотделите");
    EXPECT_TRUE(asked);
    EXPECT_FALSE(fs::exists(file));

    // To a PDF file.
    kvtest::onmodal<TBGSetup>([&](TBGSetup &d) {
        d.FileRB->click();
        d.editFileName->setText(QString::fromStdString(file.string()));
        // findText gives -1 for a format the box doesn't list, and that index would clear the
        // choice instead of picking PDF.
        d.cboxFormat->setCurrentIndex(d.cboxFormat->findText("PDF Document (PDF)"));
        d.bbtnOK->click();
    });
    run("Документи/Списък на подотделите");
    ASSERT_TRUE(fs::exists(file));
    const std::string text = pdftext(file);
    EXPECT_NE(text.find("Пълен списък на подотделите"), std::string::npos) << text;
    // The list is the window's project: its enterprise's name is in the title.
    EXPECT_NE(text.find(cp1251::toutf8(window->curmapfile()->gs().name())), std::string::npos) << text;
    // Compares pointers: the report worked on the window's own document, not on a second one with
    // the same name.
    EXPECT_EQ(reports::reportcells().mapfile, window->curmapfile());
}

// A machine without a printer still writes a report to a file; the preview
// saves beside the project's map unless the user goes elsewhere.
TEST_F(ReportMenu, WithoutAPrinterAReportGoesToAFileAndThePreviewSavesBesideTheMap)
{
    TMDIChild *window = importgenerated(2, 3);
    ASSERT_NE(window, nullptr);
    // The program's own lists for this test; the others find the stand-in.
    struct treallists {
        // Holds copies of the factories, since the registration that follows replaces the entries.
        // A name with no factory is kept as an empty one.
        std::vector<std::pair<std::string, reports::tsystemfactory>> saved;
        treallists()
        {
            for (const char *name : {"rptSpisAll", "rptSpisDS", "rptspisVS", "rptSpisVT"}) {
                const reports::tsystemfactory *f = reports::reportsystemfactory(name);
                saved.emplace_back(name, f ? *f : reports::tsystemfactory());
            }
            reports::registerspislists();
        }
        // As a destructor this also runs when a failed ASSERT leaves the test early, so the later
        // tests get their earlier factories back.
        ~treallists()
        {
            for (auto &[name, factory] : saved)
                reports::registerreportsystem(name, factory);
        }
    } lists;
    installreportservice(runner_.get());
    form->UpdateMenuItems();
    // Takes the place of the fixture's single printer. It must be set before the report is run, as
    // the dialog's choices are checked against an empty list.
    TBGSetup::printerdevices() = [] { return std::vector<tprinterdevice>{}; };

    const fs::path file = dir / "list.pdf";
    kvtest::onmodal<TBGSetup>([&](TBGSetup &d) {
        EXPECT_FALSE(d.PrinterRB->isEnabled());
        EXPECT_TRUE(d.PreviewRB->isChecked());
        ASSERT_TRUE(d.FileRB->isEnabled());
        d.FileRB->click();
        d.editFileName->setText(QString::fromStdString(file.string()));
        d.cboxFormat->setCurrentIndex(d.cboxFormat->findText("PDF Document (PDF)"));
        d.bbtnOK->click();
    });
    run("Документи/Списък на подотделите");
    ASSERT_TRUE(fs::exists(file));
    const std::string text = pdftext(file);
    EXPECT_NE(text.find("Пълен списък на подотделите"), std::string::npos);

    // The program's own list. Its cells break at blanks, never inside a word:
    // the kind names wider than their column print every word whole, and so
    // does a heading wider than its column ("Подотдел").
    const std::set<std::string> words = [&] {
        // Splitting at white space makes a broken word visible: "Подотдел" printed as "Подот" and
        // "дел" would leave two entries, neither of them the whole word. A set is enough, because
        // the order in which columns and wrapped lines come out doesn't matter.
        std::set<std::string> w;
        std::istringstream in(text);
        for (std::string word; in >> word;)
            w.insert(word);
        return w;
    }();
    EXPECT_TRUE(words.count("Подотдел")) << text;
    T_DMData &data = *form->DMData();
    // The expected kinds are read straight from the table files, so they don't depend on the
    // report that is being checked.
    const dbfplain::ttable po =
        dbfplain::read(findpath(std::filesystem::path(data.tablefolder("tpo")) / data.tablename("tpo")));
    const dbfplain::ttable kinds =
        dbfplain::read(findpath(std::filesystem::path(_dmNom()->folder()) / _dmNom()->tablefile("tNVP")));
    // Kind code (VP) to kind name, still in the tables' cp1251.
    std::map<std::string, std::string> names;
    for (const auto &row : kinds.rows)
        names[row.at("VP")] = row.at("NAME");
    report::Font font;
    bool wider = false;
    for (const auto &row : po.rows) {
        // A code without a kind gets an empty name here, which adds no words to look for.
        const std::string name = names[row.at("VP")];
        // The limit works out to 1.2 * 25.4 - 1 = 29.48: a name 30 wide sets the flag, one 29 wide
        // doesn't. One such name is enough, and the flag then stays set.
        wider = wider || report::textwidth(font, name) > 1.2 * 25.4 - 1;
        // The name is measured in cp1251 but searched for in UTF-8, the encoding pdftotext was
        // asked for.
        std::istringstream in(cp1251::toutf8(name));
        for (std::string word; in >> word;)
            EXPECT_TRUE(words.count(word)) << word << "\n" << text;
    }
    // If every name fitted its column, the word checks above would pass without any cell having
    // been wrapped.
    EXPECT_TRUE(wider) << "no kind name is wider than its column";

    QString folder;
    // The handlers are set up before the run, in the order the windows appear: the setup dialog is
    // accepted as it stands, then the preview opens.
    kvtest::onmodal<TBGSetup>([](TBGSetup &d) { d.bbtnOK->click(); });
    kvtest::onmodal<TfMyPreview>([&](TfMyPreview &p) {
        // Set before the save action is triggered, because the file dialog opens inside that call.
        // It notes the folder offered and cancels, so nothing is saved.
        kvtest::onmodal<QFileDialog>([&](QFileDialog &d) {
            folder = d.directory().absolutePath();
            d.reject();
        });
        QAction *save = p.findChild<QAction *>(QStringLiteral("actnFile_Save"));
        ASSERT_NE(save, nullptr);
        save->trigger();
        p.close();
    });
    run("Документи/Списък на подотделите");
    // Asks the file system whether both paths are the same folder, so a different spelling of one
    // path still passes.
    EXPECT_TRUE(
        fs::equivalent(fs::path(folder.toStdString()), nativepath(window->curmapfile()->name).parent_path()))
        << folder.toStdString();
}

TEST_F(ReportMenu, TheAcceptanceProtocolRunsFromTheTestMenuOnceInstalled)
{
    TMDIChild *window = importgenerated(2, 3);
    ASSERT_NE(window, nullptr);
    runchecks(*window->curmapfile(), nullptr, false);
    installreportservice(runner_.get());
    form->UpdateMenuItems();
    // The runner is installed but the protocol isn't registered yet, so the item must still be
    // disabled.
    EXPECT_FALSE(menu("Тест/Протокол на приетите данни")->isEnabled());
    reports::registerprotfirm();
    // The other tests find the protocol missing again.
    struct tunregister {
        // An empty factory takes the protocol's place again, even when an ASSERT ends the test
        // early.
        ~tunregister() { reports::registerreportsystem("rptProtFirm", {}); }
    } unregister;
    form->UpdateMenuItems();
    EXPECT_TRUE(menu("Тест/Протокол на приетите данни")->isEnabled());

    const fs::path file = dir / "protocol.pdf";
    bool asked = false;
    // The protocol asks through a dialog class of its own, so a handler for TBGSetup wouldn't fit
    // here.
    kvtest::onmodal<TfBGSetupProtFirm>([&](TfBGSetupProtFirm &d) {
        asked = true;
        d.FileRB->click();
        d.editFileName->setText(QString::fromStdString(file.string()));
        d.cboxFormat->setCurrentIndex(d.cboxFormat->findText("PDF Document (PDF)"));
        d.bbtnOK->click();
    });
    run("Тест/Протокол на приетите данни");
    EXPECT_TRUE(asked);
    ASSERT_TRUE(fs::exists(file));
    const std::string text = pdftext(file);
    EXPECT_NE(text.find("Файл: Gora"), std::string::npos) << text;
    EXPECT_NE(text.find("Общо грешки"), std::string::npos) << text;
}

} // namespace
