// The report preview through its real window: paging by actions, keys and
// the wheel, the page and zoom edits, saving in every format, opening a
// snapshot file, printing a page range, going to a typed page.
#include "foundation/ask.h"
#include "platform/report/snapshot.h"
#include "reports/ui/formmypreview.h"
#include "tests/platform/report/sampledoc.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// A report of the given number of pages, each naming itself.
report::Document pages(int count, double height = 297)
{
    // Only the height is set by the caller; the rest of the set-up keeps its defaults.
    report::PageSetup setup;
    setup.height = height;
    report::Builder b(setup);
    for (int p = 1; p <= count; ++p) {
        b.newpage();
        b.printleft(20, "page " + std::to_string(p));
    }
    return b.finish("pages");
}

// Reads the file as bytes, without newline conversion, so the result can be compared exactly. A
// file that cannot be opened gives an empty string, which then fails the caller's check for its
// content.
std::string readfile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own folder and opens its own preview window. The helpers find the window's
// controls by their object names and prepare answers for the modal dialogs that an action opens.
class Preview : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process number and the test's name keep apart the folders of tests that run at the
        // same time.
        dir_ = fs::temp_directory_path() / ("kvpreview-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        // The window goes first, while the stream it points to and the files it may have opened
        // still exist.
        form_.reset();
        fs::remove_all(dir_);
    }

    TfMyPreview &open(const report::Document &doc)
    {
        // The window reads a snapshot, not the document, so the document is turned into bytes
        // first. They are kept in the fixture because the window is given only their address, and
        // that before start().
        stream_ = report::snapshotbytes(doc);
        form_ = std::make_unique<TfMyPreview>();
        form_->snapshotstream = &stream_;
        form_->start();
        form_->show();
        // Keyboard focus only takes effect in the active window, and the tests depend on edits
        // gaining and losing it.
        QApplication::setActiveWindow(form_.get());
        return *form_;
    }
    template <typename T> T *child(const char *name) { return form_->findChild<T *>(name); }
    QAction *action(const char *name) { return child<QAction>(name); }
    QLineEdit *pageedit() { return child<QLineEdit>("PageEdit"); }
    QLineEdit *zoomedit() { return child<QLineEdit>("ZoomEdit"); }
    QScrollArea *scrollbox() { return child<QScrollArea>("ScrollBox1"); }
    // Asked for anew at each use, because the range changes with the zoom and the size of the
    // window.
    int scrollmax() { return scrollbox()->verticalScrollBar()->maximum(); }

    // Answers the next modal dialog (a file or input dialog) from inside its loop.
    template <typename Dialog> void answer(std::function<void(Dialog &)> act)
    {
        // A timer of zero fires in the next event loop to run, which is the dialog's own. So
        // answer() must be called before the action that opens the dialog, and the function is
        // copied because answer() has returned by then.
        QTimer::singleShot(0, [act] {
            auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            act(*d);
        });
    }
    void savedialog(const QString &filter, const fs::path &file)
    {
        // Both values are captured by copy, since the references passed to savedialog may no
        // longer be valid when the timer fires.
        answer<QFileDialog>([filter, file](QFileDialog &d) {
            ASSERT_TRUE(d.nameFilters().contains(filter)) << d.nameFilters().join("|").toStdString();
            // The dialog gives the name the filter's extension as the filter
            // changes; the name typed afterwards is the one saved.
            d.selectNameFilter(filter);
            d.setDirectory(QString::fromStdString(file.parent_path().string()));
            // This is the object name Qt gives the name edit of its own file dialog; a dialog of
            // the desktop would have no such child.
            auto *name = d.findChild<QLineEdit *>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(file.filename().string()));
            // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
            // possible, and as the method is virtual the file dialog's version still runs.
            static_cast<QDialog &>(d).accept();
        });
    }

    fs::path dir_;
    // The snapshot the window shows. It is declared before form_, so it is destroyed after it, and
    // it also serves as the original when a saved copy is compared.
    std::string stream_;
    std::unique_ptr<TfMyPreview> form_;
};

TEST_F(Preview, PageActionsFollowThePageShown)
{
    TfMyPreview &f = open(pages(3));
    // A null action stands for the state right after opening, checked before anything is
    // triggered.
    struct Step {
        const char *action;
        int page;
    };
    const std::vector<Step> steps = {
        {nullptr, 1},          {"actnPage_Next", 2}, {"actnPage_Last", 3}, {"actnPage_Previous", 2},
        {"actnPage_First", 1},
    };
    // The steps build on each other: pages 1, 2, 3, 2, 1. On page 2 all four actions are enabled,
    // on page 1 only the two forward ones and on page 3 only the two backward ones.
    for (const Step &s : steps) {
        if (s.action)
            action(s.action)->trigger();
        SCOPED_TRACE(s.action ? s.action : "start");
        EXPECT_EQ(f.currentpage(), s.page);
        EXPECT_EQ(action("actnPage_First")->isEnabled(), s.page > 1);
        EXPECT_EQ(action("actnPage_Previous")->isEnabled(), s.page > 1);
        EXPECT_EQ(action("actnPage_Next")->isEnabled(), s.page < 3);
        EXPECT_EQ(action("actnPage_Last")->isEnabled(), s.page < 3);
        EXPECT_EQ(pageedit()->text().toStdString(), std::to_string(s.page));
        EXPECT_EQ(child<QLabel>("PageLabel")->text(), "of 3");
        EXPECT_EQ(child<QStatusBar>("sbarMain")->currentMessage().toStdString(),
                  "Page " + std::to_string(s.page) + " of 3");
    }
}

TEST_F(Preview, CharactersActOrAreDroppedBeforeTheFocusedEdit)
{
    TfMyPreview &f = open(pages(3));
    // The page edit has the focus because that is the hardest case: the keys must act on the
    // window and not end up in the edit's text.
    pageedit()->setFocus();
    struct Case {
        int startpage;
        char key;
        int page;
        double zoom;
    };
    // The edit's text always shows the page: no acting or dropped character reaches it.
    const std::vector<Case> cases = {
        {1, 'e', 3, 100}, {3, 'E', 3, 100}, {3, 'b', 1, 100}, {1, 'n', 2, 100},
        {3, 'n', 3, 100}, {1, 'p', 1, 100}, {2, 'P', 1, 100}, {1, '+', 1, 110},
        {1, '-', 1, 100}, {1, 'z', 1, 100}, {1, 'Q', 1, 100}, {2, '!', 2, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.key));
        f.showpage(c.startpage);
        // The selection is cleared before each key. The last case is a dropped character, so the
        // selection checked after the loop comes from the "b" typed there.
        pageedit()->deselect();
        QTest::keyClick(pageedit(), c.key);
        EXPECT_EQ(f.currentpage(), c.page);
        EXPECT_DOUBLE_EQ(f.zoom(), c.zoom);
        EXPECT_EQ(pageedit()->text().toStdString(), std::to_string(c.page));
    }
    // An acting character selects both edits' texts.
    QTest::keyClick(pageedit(), 'b');
    EXPECT_EQ(pageedit()->selectedText(), pageedit()->text());
    EXPECT_EQ(zoomedit()->selectedText(), zoomedit()->text());
    // "x" closes the window.
    QTest::keyClick(pageedit(), 'x');
    EXPECT_FALSE(f.isVisible());
}

TEST_F(Preview, PageEditGoesToTheTypedPageWithinTheReport)
{
    TfMyPreview &f = open(pages(4));
    struct Case {
        const char *typed;
        int page;
    };
    // Numbers outside the report go to its nearest end: of 4 pages "0" gives 1 and "99" gives 4.
    // The empty text keeps the page, so its expected 2 comes from the case before it.
    const std::vector<Case> cases = {{"3", 3}, {"0", 1}, {"99", 4}, {"2.", 2}, {"", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        pageedit()->setFocus();
        pageedit()->selectAll();
        // The old number is deleted explicitly because the empty case types nothing that would
        // replace it.
        QTest::keyClick(pageedit(), Qt::Key_Backspace);
        QTest::keyClicks(pageedit(), c.typed);
        QTest::keyClick(pageedit(), Qt::Key_Return);
        EXPECT_EQ(f.currentpage(), c.page);
        EXPECT_EQ(pageedit()->selectedText(), pageedit()->text());
    }
    // Leaving the edit applies it too.
    pageedit()->selectAll();
    QTest::keyClicks(pageedit(), "4");
    // No Return is pressed here: moving the focus to the other edit is what applies the "4".
    zoomedit()->setFocus();
    EXPECT_EQ(f.currentpage(), 4);
}

TEST_F(Preview, ZoomEditTakesOneDecimalAndRefusesMore)
{
    TfMyPreview &f = open(pages(1));
    zoomedit()->setFocus();
    zoomedit()->selectAll();
    QTest::keyClicks(zoomedit(), "150.5");
    EXPECT_EQ(zoomedit()->text(), "150.5");
    // A digit after the decimal is refused while nothing is selected.
    zoomedit()->end(false);
    QTest::keyClick(zoomedit(), '7');
    EXPECT_EQ(zoomedit()->text(), "150.5");
    QTest::keyClick(zoomedit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(f.zoom(), 150.5);
    EXPECT_EQ(zoomedit()->selectedText(), "150.5");
    // With the text selected the digit replaces it.
    QTest::keyClick(zoomedit(), '7');
    QTest::keyClick(zoomedit(), '0');
    QTest::keyClick(zoomedit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(f.zoom(), 70);
    EXPECT_EQ(zoomedit()->text(), "70.0");
    // An unreadable zoom changes nothing.
    zoomedit()->setText("abc");
    // setText goes past the key filter, which is how letters get into the edit. Losing the focus
    // makes the window read them, and it puts back the zoom in force.
    pageedit()->setFocus();
    EXPECT_DOUBLE_EQ(f.zoom(), 70);
    EXPECT_EQ(zoomedit()->text(), "70.0");
}

TEST_F(Preview, WholePageAndPageWidthFitTheArea)
{
    TfMyPreview &f = open(pages(1));
    // The viewport is the area without its frame and scroll bars, so it is the space the page
    // really has.
    QWidget *area = scrollbox()->viewport();
    QWidget *page = scrollbox()->widget();
    QTest::keyClick(scrollbox(), 'f');
    EXPECT_LE(page->width(), area->width());
    EXPECT_LE(page->height(), area->height());
    // The page must not only fit but also fill the height, to within 4 pixels.
    EXPECT_GE(page->height(), area->height() - 4);
    const double whole = f.zoom();
    QTest::keyClick(scrollbox(), 'w');
    // Page width enlarges the page beyond the whole-page zoom, so its height may now exceed the
    // area; only the width is checked.
    EXPECT_GT(f.zoom(), whole);
    EXPECT_LE(page->width(), area->width());
    EXPECT_GE(page->width(), area->width() - 4);
}

TEST_F(Preview, KeysAndWheelScrollThroughPagesAndAcrossTheirEdges)
{
    TfMyPreview &f = open(pages(3));
    f.setzoom(100);
    // Without a scroll range top and bottom would be the same position, and the checks at the page
    // edges below would prove nothing.
    ASSERT_GT(scrollmax(), 0) << "the page must be taller than the area";
    QWidget *box = scrollbox();
    box->setFocus();

    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(f.scrolly(), scrollmax());
    QTest::keyClick(box, Qt::Key_Home);
    EXPECT_EQ(f.scrolly(), 0);

    // Down at the bottom goes on to the next page's top; Up at its top back to the bottom.
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(f.currentpage(), 2);
    EXPECT_EQ(f.scrolly(), 0);
    // The page is at its top after the step down, so a single Up is enough to cross back to the
    // bottom of page 1.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(f.currentpage(), 1);
    EXPECT_EQ(f.scrolly(), scrollmax());

    // PgDn walks down and on to the next page; PgUp at a top goes back.
    QTest::keyClick(box, Qt::Key_Home);
    int downs = 0;
    // The limit of 100 ends the loop if the key never turns the page; the check of the current
    // page then fails instead of the test hanging.
    while (f.currentpage() == 1 && downs < 100) {
        QTest::keyClick(box, Qt::Key_PageDown);
        ++downs;
    }
    EXPECT_EQ(f.currentpage(), 2);
    EXPECT_EQ(f.scrolly(), 0);
    // At least one press must scroll within the page before another turns it, so a key that turned
    // the page at once would fail here.
    EXPECT_GE(downs, 2);
    QTest::keyClick(box, Qt::Key_PageUp);
    EXPECT_EQ(f.currentpage(), 1);
    EXPECT_EQ(f.scrolly(), scrollmax());
    // On page 1 PgUp only scrolls, down to the top.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(box, Qt::Key_PageUp);
    EXPECT_EQ(f.currentpage(), 1);
    EXPECT_EQ(f.scrolly(), 0);
    // On the last page PgDn shows its bottom and stays.
    f.showpage(3);
    // Repeated presses reach the bottom and go on past it, which shows that the last page neither
    // wraps to the first nor scrolls back.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(box, Qt::Key_PageDown);
    EXPECT_EQ(f.currentpage(), 3);
    EXPECT_EQ(f.scrolly(), scrollmax());

    // Ctrl with PgUp and Home goes to the page actions.
    QTest::keyClick(box, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(f.currentpage(), 2);
    // The page edit has the focus now, where Ctrl with Home or End would otherwise only move the
    // cursor in the text.
    pageedit()->setFocus();
    QTest::keyClick(pageedit(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(f.currentpage(), 1);
    QTest::keyClick(pageedit(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(f.currentpage(), 3);

    // The wheel moves by ten pixels.
    f.showpage(1);
    QWidget *viewport = scrollbox()->viewport();
    // Builds a wheel event by hand and sends it straight to the viewport, so it is handled before
    // the call returns. A turn of one notch is 120, and a negative value scrolls down.
    const auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    };
    // From the top, two notches down give 10 + 10 = 20 pixels and one notch up leaves 10.
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(f.scrolly(), 20);
    wheel(120);
    EXPECT_EQ(f.scrolly(), 10);
}

TEST_F(Preview, SavesInEveryFormatAndTheSnapshotAsAByteCopy)
{
    TfMyPreview &f = open(sample::document());
    // A page other than the first is shown, so that the check after the loop can tell whether
    // saving moves the preview.
    f.showpage(2);
    struct Case {
        QString filter;
        const char *name;
        std::string expect; // a text the file holds
    };
    // Each filter is the full text offered by the dialog, and the expected text is something
    // typical of the format, enough to tell that the right writer was used.
    const std::vector<Case> cases = {
        {"Report Snapshot Files (*.ndr)", "copy.ndr", "KVRSNAP"},
        {"PDF Document (PDF) (*.pdf)", "list.pdf", "%PDF"},
        {"Web Page (HTML) (*.html *.htm)", "list.html", "<!DOCTYPE html>"},
        {"Rich Text Format (RTF) (*.rtf)", "list.rtf", "{\\rtf1"},
        {"Plain Text (TXT) (*.txt)", "list.txt", std::string("Площ в ха."_w)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is prepared first, because the trigger returns only when the dialog has
        // closed. The file is therefore complete when it is read on the next line.
        savedialog(c.filter, dir_ / c.name);
        action("actnFile_Save")->trigger();
        const std::string bytes = readfile(dir_ / c.name);
        EXPECT_NE(bytes.find(c.expect), std::string::npos);
    }
    EXPECT_EQ(readfile(dir_ / "copy.ndr"), stream_);
    EXPECT_EQ(f.currentpage(), 2);
    // Cancel writes nothing.
    answer<QFileDialog>([](QFileDialog &d) { d.reject(); });
    action("actnFile_Save")->trigger();
    // The five files of the cases are all the folder holds, so the cancelled dialog has added
    // none.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 5);
}

TEST_F(Preview, OpensASavedSnapshotAndReportsADamagedOne)
{
    // The window starts with 2 pages and the file has 5, so the page count shows which report is
    // in the preview.
    TfMyPreview &f = open(pages(2));
    const fs::path other = dir_ / "other.ndr";
    report::writesnapshot(pages(5), other);
    answer<QFileDialog>([other](QFileDialog &d) {
        d.selectFile(QString::fromStdString(other.string()));
        static_cast<QDialog &>(d).accept();
    });
    action("actnFile_Open")->trigger();
    EXPECT_EQ(f.pagecount(), 5);
    EXPECT_EQ(f.currentpage(), 1);
    EXPECT_EQ(f.windowTitle(), "Kvellorn - [ other.ndr ]");

    // A damaged file is reported and the report shown stays.
    const fs::path damaged = dir_ / "damaged.ndr";
    const std::string bytes = readfile(other);
    // Half of a good snapshot makes the damaged one. The stream is a temporary, so the file is
    // closed at the end of this statement, before it is opened below.
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // The scripted asker answers the message with OK and records its text, so no message box waits
    // for a user. The scope puts it in use until the end of the test.
    tscriptedasker asker({mrOk});
    taskerscope scope(&asker);
    f.opensnapshot(damaged);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, "Файлът на отчета е повреден."_w);
    EXPECT_EQ(f.pagecount(), 5);
    EXPECT_EQ(f.windowTitle(), "Kvellorn - [ other.ndr ]");
}

TEST_F(Preview, PrintsThePagesTheSetUpChooses)
{
    if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "poppler-utils missing";
    TfMyPreview &f = open(pages(5));
    // Returns the page count of a printed PDF, 0 if there is no file, so nothing was printed, and
    // -1 if pdfinfo gives no count, for instance for an unreadable file. The 6 is the length of
    // "Pages:", and stoi skips the blanks after it.
    const auto printed = [&](const fs::path &file) -> int {
        if (!fs::exists(file))
            return 0;
        FILE *pipe = popen(("pdfinfo '" + file.string() + "'").c_str(), "r");
        char buf[4096];
        std::string out;
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        pclose(pipe);
        const size_t at = out.find("Pages:");
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + 6));
    };
    struct Case {
        bool allowprint;
        bool confirm;
        std::string selection;
        int pages;
    };
    // An empty selection prints all 5 pages, "2-3" prints two and so does "5,1". A refused set-up
    // and a forbidden print both leave no file, but only the first gets as far as asking.
    const std::vector<Case> cases = {
        {true, true, "", 5},  {true, true, "2-3", 2}, {true, true, "5,1", 2},
        {true, false, "", 0}, {false, true, "", 0},
    };
    // Each case prints to its own file, so a file left by an earlier case cannot be counted for
    // one that prints nothing.
    int run = 0;
    for (const Case &c : cases) {
        const fs::path file = dir_ / ("print" + std::to_string(run++) + ".pdf");
        SCOPED_TRACE(file.filename().string());
        f.printer().setOutputFormat(QPrinter::PdfFormat);
        f.printer().setOutputFileName(QString::fromStdString(file.string()));
        f.allowprint = c.allowprint;
        int asked = 0;
        // Takes the place of the set-up dialog: it changes the job directly, and its result says
        // whether to print. It refers to locals of this pass of the loop, so each case sets it
        // again before printing.
        f.printsetup = [&](report::PrintJob &job, int count) {
            ++asked;
            EXPECT_EQ(count, 5);
            job.selection = c.selection;
            return c.confirm;
        };
        action("actnFile_Print")->trigger();
        EXPECT_EQ(asked, c.allowprint ? 1 : 0);
        EXPECT_EQ(printed(file), c.pages);
    }
}

TEST_F(Preview, GoToPageTakesAWholeNumber)
{
    TfMyPreview &f = open(pages(4));
    struct Case {
        QString typed;
        bool ok;
        int page;
    };
    // Each case starts on the page the one before left. "x" and "-1" are not whole page numbers
    // and keep page 3, "0" goes to the first page, the cancelled "4" stays there and "9" stops at
    // the last page, 4.
    const std::vector<Case> cases = {{"3", true, 3}, {"x", true, 3},  {"-1", true, 3},
                                     {"0", true, 1}, {"4", false, 1}, {"9", true, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Taken before the action, since the dialog must open with the current page already filled
        // in.
        const int before = f.currentpage();
        answer<QInputDialog>([c, before](QInputDialog &d) {
            EXPECT_EQ(d.windowTitle(), "Go to Page");
            EXPECT_EQ(d.labelText(), "Enter page to move to:");
            EXPECT_EQ(d.textValue().toStdString(), std::to_string(before));
            d.setTextValue(c.typed);
            c.ok ? d.accept() : d.reject();
        });
        action("GotoPage1")->trigger();
        EXPECT_EQ(f.currentpage(), c.page);
    }
}

TEST_F(Preview, ShowsThePageOnPaperInTheArea)
{
    TfMyPreview &f = open(sample::document());
    f.resize(900, 700);
    QApplication::processEvents();
    const QImage shot = f.grab().toImage();
    if (const char *path = std::getenv("KV_PREVIEW_SHOT"))
        shot.save(path);
    // The paper is white inside a dark area, and the title is printed on it.
    const QRect page(scrollbox()->widget()->mapTo(&f, QPoint(0, 0)), scrollbox()->widget()->size());
    // A page larger than the area is partly scrolled out of sight; cutting it to the viewport
    // keeps the window's other parts out of the count.
    const QRect visible = page.intersected(
        QRect(scrollbox()->viewport()->mapTo(&f, QPoint(0, 0)), scrollbox()->viewport()->size()));
    ASSERT_FALSE(visible.isEmpty());
    int white = 0, dark = 0;
    // Every second pixel in both directions is enough, a quarter of them all. Each comparison adds
    // 1 or 0, and greys between 100 and 245 count for neither side.
    for (int y = visible.top(); y <= visible.bottom(); y += 2)
        for (int x = visible.left(); x <= visible.right(); x += 2) {
            const int g = qGray(shot.pixel(x, y));
            white += g > 245;
            dark += g < 100;
        }
    // The paper must outweigh the print: 100 dark samples need more than 500 white ones. The lower
    // limit on dark samples keeps an empty page from passing.
    EXPECT_GT(white, dark * 5);
    EXPECT_GT(dark, 50);
}

} // namespace
