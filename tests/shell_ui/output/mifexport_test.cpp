// The graphics export dialog opened from the real main window's "Export"
// menu on an imported project: its buttons' enabled states, the MIF/MID pair
// written through its save dialog with both options, the guard message, and
// the shapefile layers handed to a recording writer in their order.
#include "exports/shpexport.h"
#include "exports/ui/mifexport.h"
#include "foundation/ask.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/tables/dmdata.h"
#include "shell/ui/mifexportmenu.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <iterator>

namespace
{

namespace fs = std::filesystem;
using exports::TfMifExport;

// Drives the export dialog the way a user would, with a recorder answering the program's messages
// at once so that nothing waits for a person. The fixture registers the dialog, imports a
// generated project and opens the dialog through the menu; a step prepared beforehand then works
// on it while the menu command is still running. Inside that step a second one is prepared for the
// save dialog, and only then is an export button clicked. The shapefile writer is a static member
// shared by the dialogs, so a test may replace it and the teardown puts the program's own back.
class trecorder : public tasker
{
  public:
    // Answers mrOk whatever the type of the request, so a question that needs mrYes is not
    // confirmed here; the test of existing files brings its own tasker for that.
    int ask(const tmsgrequest &request) override
    {
        texts.push_back(request.text);
        return mrOk;
    }
    // Grows in the order of the messages and is not emptied by itself: a test that counts messages
    // for each case clears it between the cases.
    std::vector<std::string> texts;
};

// One call of the shapefile writer.
struct tshapecall {
    // The layer's number as the dialog passes it, 1 to 5 in the expected calls below.
    int layer;
    std::string base;
    bool geographic, all;
    // Lets EXPECT_EQ compare whole vectors of calls, so a wrong order, count or argument fails
    // alike.
    bool operator==(const tshapecall &) const = default;
};

// Read in binary so that the "\r\n" line ends stay as written; a file that cannot be opened gives
// an empty string.
std::string bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts the line ends, so a last row without one would be missed, and a missing file counts as 0
// rows.
size_t rows(const fs::path &mid)
{
    const std::string text = bytes(mid);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

class MifExportDialog : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        exports::registermifexport();
        // Made after the base SetUp, so from here on the messages go to the recorder.
        scope_ = std::make_unique<taskerscope>(&messages);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the recorder's scope goes first, while the
        // main window still stands.
        scope_.reset();
        setmifexportdialog(nullptr);
        // A test's writer may capture that test's local variables by reference, so it must not
        // stay in the static member after the test.
        TfMifExport::shapewriter = exports::exportshplayer;
        tmainroad::TearDown();
    }

    // Imports a project of 2 compartments with 3 sub-compartments each. Gives null when the import
    // opened no window, so callers assert on the result before they go on.
    TMDIChild *project()
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 3;
        options.hunting = false;
        TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
        if (window)
            settle(*window);
        // What the import had to say is not the export's.
        messages.texts.clear();
        return window;
    }
    // The dialog from the menu; the step runs on it and must close it.
    bool opendialog(std::function<void(TfMifExport &)> step)
    {
        bool seen = false;
        // Prepared before the menu command, because the command does not come back until the modal
        // dialog is closed. The flag stays false when no such dialog came up, which is how a test
        // learns that its step never ran.
        kvtest::onmodal<TfMifExport>(std::move(step), &seen);
        run("&Файл/Export/MIF/MID && SHP");
        return seen;
    }
    // The dialog's save dialog: what it proposed, then the file chosen (an
    // empty name cancels).
    struct tproposal {
        QString folder, file, filter, suffix;
        bool shown = false;
    };
    // Call it before the click that opens the save dialog, as the click returns only after that
    // dialog has closed. One call serves one save dialog, and the proposal must outlive it.
    static void choose(const fs::path &file, tproposal *proposal = nullptr)
    {
        // The path is captured by value because the step runs after this function has returned;
        // the proposal is a plain pointer into the caller's step.
        kvtest::onmodal<QFileDialog>([file, proposal](QFileDialog &d) {
            if (proposal) {
                // Read before anything is changed below, so these are the dialog's own proposals
                // and not the test's choice.
                proposal->shown = true;
                proposal->folder = d.directory().absolutePath();
                proposal->file = d.selectedFiles().value(0);
                proposal->filter = d.nameFilters().value(0);
                proposal->suffix = d.defaultSuffix();
            }
            if (file.empty()) {
                d.reject();
                return;
            }
            d.setDirectory(QString::fromStdString(file.parent_path().string()));
            // The dialog leaves the name alone while its edit has the focus:
            // the user types it there.
            auto *edit = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromStdString(file.filename().string()));
            // QFileDialog's accept is protected, so it is called by name through the meta-object,
            // as if the user had confirmed the typed name.
            QMetaObject::invokeMethod(&d, "accept");
        });
    }

    trecorder messages;

  private:
    // Held by pointer so that it can start after the base SetUp and end before the base TearDown.
    std::unique_ptr<taskerscope> scope_;
};

TEST_F(MifExportDialog, TheButtonsFollowTheBoxesOfTheLayers)
{
    ASSERT_NE(project(), nullptr);
    // The numbers are indexes into the array of boxes below, so lines = 5 stands for CheckBox5.
    enum { all = 1, stand = 2, texts = 3, signs = 4, lines = 5 };
    // The clicks toggle, so a box named twice ends up cleared: {lines, all, all} leaves only the
    // lines ticked, which enables the shapefile button but not the MIF one.
    struct tcase {
        bool writer;
        std::vector<int> clicks;
        bool mif, shp;
    } cases[] = {
        {true, {}, false, false},
        {true, {lines}, false, true},
        {true, {lines, all}, true, true},
        {true, {lines, all, all}, false, true},
        {true, {all}, true, true},
        {true, {texts, texts}, false, false},
        {true, {stand, signs}, false, true},
        // Without the shapefile writers only the MIF export can be enabled.
        {false, {all, lines}, true, false},
    };
    for (const tcase &c : cases) {
        // An empty function stands for a program without shapefile writers; the other one does
        // nothing but report success, as this test exports nothing.
        TfMifExport::shapewriter =
            c.writer ? TfMifExport::tshapewriter(
                           [](int, const std::string &, tafile &, bool, bool, std::string &) { return true; })
                     : TfMifExport::tshapewriter();
        const bool seen = opendialog([&](TfMifExport &d) {
            // Slot 0 is empty so that the box numbers can be used as indexes unchanged.
            const std::array<QCheckBox *, 6> boxes = {nullptr,     d.CheckBox1, d.CheckBox2,
                                                      d.CheckBox3, d.CheckBox4, d.CheckBox5};
            // A newly opened dialog has nothing ticked, so no case inherits the clicks of the one
            // before.
            for (QCheckBox *b :
                 {d.CheckBox1, d.CheckBox2, d.CheckBox3, d.CheckBox4, d.CheckBox5, d.CheckBox7, d.CheckBox9})
                EXPECT_FALSE(b->isChecked());
            for (int box : c.clicks)
                boxes[size_t(box)]->click();
            // In these cases the MIF button follows CheckBox1 alone, while the shapefile button
            // needs a writer and at least one of the five layer boxes.
            EXPECT_EQ(d.Button2->isEnabled(), c.mif) << c.clicks.size();
            EXPECT_EQ(d.Button5->isEnabled(), c.shp) << c.clicks.size();
            d.Button1->click();
        });
        EXPECT_TRUE(seen);
    }
}

TEST_F(MifExportDialog, TheMifPairIsWrittenThroughTheSaveDialogWithBothOptions)
{
    TMDIChild *window = project();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    // Strips are not exported as rows, so only the other contours are counted for comparison with
    // the MID file.
    int32_t contours = 0;
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (const tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
            contours += c->strip ? 0 : 1;
    // With no contours the full export would give 0 rows, just like the export of an empty
    // selection, and the two cases would prove nothing.
    ASSERT_GT(contours, 0);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    std::string folder, name, extension;
    splitfilename(map.name, folder, name, extension);

    // One dialog runs these in turn. "sel" has no extension, so it also shows that the name is
    // completed on the way to selpod.mif and selpod.mid.
    struct tcase {
        const char *chosen;
        bool geographic, selectedonly;
        bool written;
        size_t rows;
    } cases[] = {
        {"les.mif", false, false, true, size_t(contours)},
        // Nothing is selected.
        {"sel", false, true, true, 0},
        // The project's 1970 system has no transformation here: the user is
        // told, and no pair is written with its points at 0, 0.
        {"geo.mif", true, false, false, 0},
    };
    const bool seen = opendialog([&](TfMifExport &d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Експорт на графика в MIF и SHP"));
        EXPECT_EQ(d.GroupBox1->title(), QString::fromUtf8("Експорт на"));
        EXPECT_EQ(d.GroupBox2->title(), QString::fromUtf8("Допълнителни настройки"));
        d.CheckBox1->click();
        for (const tcase &c : cases) {
            d.CheckBox7->setChecked(c.geographic);
            d.CheckBox9->setChecked(c.selectedonly);
            tproposal proposal;
            choose(out / c.chosen, &proposal);
            d.Button2->click();
            ASSERT_TRUE(proposal.shown) << c.chosen;
            // Compares the folders themselves and not their spelling, since the map keeps its name
            // in the engine's form of a path.
            EXPECT_TRUE(fs::equivalent(fs::path(proposal.folder.toStdString()), nativepath(folder)))
                << proposal.folder.toStdString();
            EXPECT_EQ(fs::path(proposal.file.toStdString()).stem().string(), nativepath(name).string());
            EXPECT_EQ(proposal.filter, QStringLiteral("MIF (*.mif)"));
            EXPECT_EQ(proposal.suffix, QStringLiteral("mif"));
            const std::string stem = fs::path(c.chosen).stem().string();
            // The sub-compartment suffix goes between the chosen stem and the extension: les.mif
            // becomes lespod.mif and lespod.mid.
            const fs::path mif = out / (stem + "pod.mif"), mid = out / (stem + "pod.mid");
            EXPECT_EQ(fs::exists(mif), c.written) << c.chosen;
            EXPECT_EQ(fs::exists(mid), c.written) << c.chosen;
            EXPECT_EQ(messages.texts.size(), c.written ? 0u : 1u) << c.chosen;
            if (c.written) {
                // rfind with position 0 can match only at the very start, so this checks the
                // file's first line.
                EXPECT_EQ(bytes(mif).rfind("Version 300\r\n", 0), 0u) << c.chosen;
                EXPECT_EQ(rows(mid), c.rows) << c.chosen;
            } else if (!messages.texts.empty()) {
                EXPECT_NE(messages.texts[0].find(" е извън обхвата на трансформацията"_w), std::string::npos);
            }
            // Without this the refused case's message would be counted again in a later one.
            messages.texts.clear();
            // The dialog stays open for the next export.
            EXPECT_TRUE(d.isVisible());
        }
        // Cancelled: nothing more is written.
        const size_t files = size_t(std::distance(fs::directory_iterator(out), {}));
        choose({});
        d.Button2->click();
        EXPECT_EQ(size_t(std::distance(fs::directory_iterator(out), {})), files);
        d.Button1->click();
    });
    EXPECT_TRUE(seen);
    // The project data module was pointed at the map's project first.
    ASSERT_NE(form->DMData(), nullptr);
    EXPECT_EQ(form->DMData()->code(), map.gs().code());
}

TEST_F(MifExportDialog, TheMifExportWithoutTheSubCompartmentsBoxOnlyAsks)
{
    ASSERT_NE(project(), nullptr);
    bool asked = false;
    EXPECT_TRUE(opendialog([&](TfMifExport &d) {
        // A save dialog shown would be turned down at once.
        QTimer::singleShot(0, d.sDlg, [&] {
            // Runs only once an event loop turns. If the button opened the save dialog, its loop
            // would run this, note that it is visible and close it, so a failure shows in the flag
            // and does not hang the test.
            asked = d.sDlg->isVisible();
            d.sDlg->reject();
        });
        // Called directly because the button is disabled with no box ticked, and click() does
        // nothing on a disabled button.
        d.Button2Click();
        d.Button1->click();
    }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Моля изберете елементи за експорт."_w.data()});
}

TEST_F(MifExportDialog, TheShapefileLayersGoToTheWriterInOrderAndTheDialogCloses)
{
    ASSERT_NE(project(), nullptr);
    std::vector<tshapecall> calls;
    // No layer has the number 0, so 0 means that none fails.
    int failat = 0;
    TfMifExport::shapewriter = [&](int layer, const std::string &base, tafile &, bool geographic, bool all,
                                   std::string &error) {
        calls.push_back({layer, base, geographic, all});
        if (layer == failat) {
            error = "no room";
            return false;
        }
        return true;
    };
    const fs::path out = dir / "shp";
    fs::create_directories(out);
    // A chosen name that begins with a digit reaches the writer with an underscore in front:
    // 12.shp gives the base _12, without the extension.
    const std::string digits = enginepath(out / "_12");
    const std::string plain = enginepath(out / "les");
    struct tcase {
        const char *what;
        const char *chosen; // empty: cancelled
        // The writer receives the opposite of selectedonly as its last flag: true here is expected
        // as all = false in the calls.
        bool geographic, selectedonly;
        int failat;
        std::vector<tshapecall> calls;
        std::vector<std::string> messages;
    } cases[] = {
        {"a name beginning with a digit",
         "12.shp",
         true,
         true,
         0,
         {{2, digits, true, false},
          {1, digits, true, false},
          {5, digits, true, false},
          {4, digits, true, false},
          {3, digits, true, false}},
         {}},
        {"a plain name",
         "les.shp",
         false,
         false,
         0,
         {{2, plain, false, true},
          {1, plain, false, true},
          {5, plain, false, true},
          {4, plain, false, true},
          {3, plain, false, true}},
         {}},
        {"a failed layer stops the rest",
         "les.shp",
         false,
         false,
         1,
         {{2, plain, false, true}, {1, plain, false, true}},
         {"no room"}},
        {"cancelled", "", false, false, 0, {}, {}},
    };
    for (const tcase &c : cases) {
        calls.clear();
        messages.texts.clear();
        failat = c.failat;
        tproposal proposal;
        bool closed = false;
        EXPECT_TRUE(opendialog([&](TfMifExport &d) {
            // Ticked in the order 1 to 5, while the calls are expected as 2, 1, 5, 4, 3: the order
            // belongs to the export and not to the clicks.
            for (QCheckBox *b : {d.CheckBox1, d.CheckBox2, d.CheckBox3, d.CheckBox4, d.CheckBox5})
                b->click();
            d.CheckBox7->setChecked(c.geographic);
            d.CheckBox9->setChecked(c.selectedonly);
            // An empty name becomes an empty path, which makes the step reject the save dialog.
            choose(*c.chosen ? out / c.chosen : fs::path(), &proposal);
            d.Button5->click();
            // Noted before Button1 is tried, so that the dialog's own closing is what gets tested;
            // the click below only keeps a failing run from waiting forever. The dialog closes
            // after a failed layer and after a cancel too, unlike after a MIF export.
            closed = !d.isVisible();
            if (!closed)
                d.Button1->click();
        })) << c.what;
        EXPECT_TRUE(proposal.shown) << c.what;
        EXPECT_EQ(proposal.filter, QStringLiteral("SHP (*.shp)")) << c.what;
        EXPECT_EQ(proposal.suffix, QStringLiteral("shp")) << c.what;
        EXPECT_TRUE(closed) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(messages.texts, c.messages) << c.what;
    }
}

// The dialog's "Експорт SHP" with the program's own writers: each ticked
// layer's set is written under the chosen name with its suffix and read by
// GDAL; the layers not ticked are not written.
TEST_F(MifExportDialog, TheProgramsShapefileWritersWriteTheTickedLayers)
{
    ASSERT_NE(project(), nullptr);
    const fs::path out = dir / "realshp";
    fs::create_directories(out);
    EXPECT_TRUE(opendialog([&](TfMifExport &d) {
        d.CheckBox2->click(); // "Подотдели тип насаждение"
        d.CheckBox5->click(); // "Линии"
        ASSERT_TRUE(d.Button5->isEnabled());
        choose(out / "les.shp");
        d.Button5->click();
        if (d.isVisible())
            d.Button1->click();
    }));
    EXPECT_TRUE(messages.texts.empty());
    for (const char *layer : {"lesnas", "leslines"})
        for (const char *extension : {".shp", ".shx", ".dbf", ".cpg"})
            EXPECT_TRUE(fs::exists(out / (std::string(layer) + extension))) << layer << extension;
    for (const char *layer : {"lespod", "lestexts", "lessings"})
        EXPECT_FALSE(fs::exists(out / (std::string(layer) + ".shp"))) << layer;
    // The exit status alone decides, with the output thrown away. The shell also returns non-zero
    // when ogrinfo is not installed, so this test needs GDAL's tools on the machine.
    const std::string command = "ogrinfo -ro -q '" + (out / "lesnas.shp").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Sets that are there already are replaced only when the user says so; one
// question for a MIF pair and one for the first existing shapefile set.
TEST_F(MifExportDialog, ExistingFilesAreReplacedOnlyAfterYes)
{
    ASSERT_NE(project(), nullptr);
    const fs::path out = dir / "again";
    fs::create_directories(out);
    class tanswers : public tasker
    {
      public:
        int ask(const tmsgrequest &request) override
        {
            asked.push_back(request.text);
            // Only confirmations get the case's answer; a plain message is still recorded and so
            // would break the count of one question.
            return request.type == mtConfirmation ? answer : mrOk;
        }
        std::vector<std::string> asked;
        int answer = mrNo;
    } answers;
    // Replaces the fixture's recorder for this test. It is declared after the answers, so it ends
    // before the object it points to.
    taskerscope scope(&answers);
    struct tcase {
        const char *what;
        bool mif;
        // The name as the export will form it, with the layer's suffix. One file of a set is
        // enough to bring up the question.
        const char *existing; // the file there before
        int answer;
        bool replaced;
    } cases[] = {
        {"MIF, No", true, "lespod.mif", mrNo, false},
        {"MIF, Yes", true, "lespod.mif", mrYes, true},
        {"SHP, No", false, "lesnas.shp", mrNo, false},
        {"SHP, Yes", false, "lesnas.shp", mrYes, true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path existing = out / c.existing;
        // Written anew for each case, since the one before may have replaced it. The temporary
        // stream closes at the end of the statement, so the content is on disk before the dialog
        // opens.
        std::ofstream(existing, std::ios::binary) << "old";
        answers.asked.clear();
        answers.answer = c.answer;
        EXPECT_TRUE(opendialog([&](TfMifExport &d) {
            (c.mif ? d.CheckBox1 : d.CheckBox2)->click();
            choose(out / (c.mif ? "les.mif" : "les.shp"));
            (c.mif ? d.Button2 : d.Button5)->click();
            if (d.isVisible())
                d.Button1->click();
        }));
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(answers.asked[0], std::string("Желаете ли да презапиша файла "_w) + enginepath(existing));
        EXPECT_EQ(bytes(existing) != "old", c.replaced);
    }
}

TEST_F(MifExportDialog, TheCommandShowsTheDialogOnlyForAMapWithAProject)
{
    tafile *shown = nullptr;
    // Stands in for the dialog and keeps the map it was given, so the command can be run without a
    // modal window.
    setmifexportdialog([&](QWidget &, tafile &map) { shown = &map; });
    form->UpdateMenuItems();
    // With no map window open the command is disabled.
    EXPECT_FALSE(menu("&Файл/Export/MIF/MID && SHP")->isEnabled());

    form->newmapwindow();
    QApplication::processEvents();
    ASSERT_NE(form->activemapwindow(), nullptr);
    form->UpdateMenuItems();
    // A new map has no project, so running the command must not reach the hook.
    run("&Файл/Export/MIF/MID && SHP");
    EXPECT_EQ(shown, nullptr);

    TMDIChild *window = project();
    ASSERT_NE(window, nullptr);
    run("&Файл/Export/MIF/MID && SHP");
    EXPECT_EQ(shown, window->curmapfile());
}

} // namespace

// The enterprise's outline and the contours no row described (compartment
// "*") are no sub-compartments: neither the MIF pair nor the shapefile layers
// of the sub-compartments carry them.
TEST_F(MifExportDialog, TheOutlineAndTheUndescribedContoursAreLeftOut)
{
    tzemgenoptions options;
    options.compartments = 2;
    options.subcompartments = 3;
    options.hunting = false;
    options.plant = {114}; // a contour no row describes
    TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    messages.texts.clear();
    tafile &map = *window->curmapfile();
    makeoutline(map);
    // Strips are skipped, and projectcontour divides the remaining contours into those the export
    // must carry and those it must leave out.
    int32_t subcompartments = 0, others = 0;
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (const tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
            if (!c->strip)
                ++(projectcontour(*c) ? subcompartments : others);
    ASSERT_EQ(others, 2) << "the outline and the undescribed contour";
    const fs::path out = dir / "out";
    fs::create_directories(out);
    EXPECT_TRUE(opendialog([&](TfMifExport &d) {
        d.CheckBox1->click();
        d.CheckBox2->click();
        choose(out / "les.mif");
        d.Button2->click();
        // Prepared only after the MIF export is over, so that each save dialog meets its own step.
        choose(out / "les.shp");
        d.Button5->click();
        if (d.isVisible())
            d.Button1->click();
    }));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    EXPECT_EQ(rows(out / "lespod.mid"), size_t(subcompartments));
    // A dBase table's record count: four bytes at offset 4, low byte first.
    for (const char *layer : {"lespod.dbf", "lesnas.dbf"}) {
        const std::string table = bytes(out / layer);
        // Makes sure that bytes 4 to 7 exist before they are read.
        ASSERT_GT(table.size(), 8u) << layer;
        // Each byte goes through uint8_t first: a plain char may be signed, and 0x90 would then
        // widen to 0xFFFFFF90 and spoil the sum. Bytes 6, 0, 0, 0 give 6 records, and 0, 1, 0, 0
        // give 256.
        const uint32_t records = uint32_t(uint8_t(table[4])) | uint32_t(uint8_t(table[5])) << 8 |
                                 uint32_t(uint8_t(table[6])) << 16 | uint32_t(uint8_t(table[7])) << 24;
        EXPECT_EQ(records, uint32_t(subcompartments)) << layer;
    }
}
