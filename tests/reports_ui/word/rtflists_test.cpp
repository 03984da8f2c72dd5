// The table reports copied to the word processor through the output
// dialog's "към WORD": the file asked for under the report's name in the
// map's folder, written and opened once, its rows and totals read back by
// LibreOffice and compared with the project's tables, its header and page
// set-up read from the PDF LibreOffice prints; the total rows of every kind
// of report; a cancelled file dialog and a desktop without a program.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "platform/office/office.h"
#include "platform/report/tableprinter.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "reports/ui/bgformsetup.h"
#include "reports/ui/reportrun.h"
#include "reports/ui/rvwordspis.h"
#include "shell/ui/saveas.h"
#include "tests/support/dbfplain.h"
#include "tests/support/onmodal.h"
#include "tests/support/reportproject.h"
#include "tests/support/wordreaders.h"
#include "tests/support/wordroute.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>

namespace
{

namespace fs = std::filesystem;
using row_t = std::map<std::string, std::string>;

// Names and texts in the project's tables are CP1251, while the converters are asked for UTF-8, so
// expected values go through here before they are compared with printed text.
std::string utf8(std::string_view text)
{
    return cp1251::toutf8(text);
}

std::string onedecimal(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

// A number as the documents print it, read with either separator.
double number(std::string text)
{
    // strtod returns 0 when the text holds no number, so a "-" cell adds nothing when the columns
    // of report 8 are summed.
    std::replace(text.begin(), text.end(), ',', '.');
    return std::strtod(text.c_str(), nullptr);
}

// Empty lines in the middle are kept, which matters because cells are found by position: in a
// table of n columns, the cell in row r and column c stands at index r * n + c, with the header as
// row 0.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

using tword = kvtest::twordroute;

// Runs reports through their real windows with an empty printer list, so the output dialog does
// not depend on the printers of the machine running the tests.
class RtfLists : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { reports::registerreports(); }
    void SetUp() override
    {
        // The lister is shared by the whole process. The original is kept before it is replaced,
        // and TearDown puts it back for later tests.
        saved_ = TBGSetup::printerdevices();
        TBGSetup::printerdevices() = [] { return std::vector<tprinterdevice>{}; };
    }
    void TearDown() override
    {
        TBGSetup::printerdevices() = saved_;
        // The cells may still point at the map of a project local to the test body, which is
        // already destroyed when TearDown runs; clearing them leaves no dangling pointer for the
        // next test.
        reports::reportcells() = {};
    }
    // Runs the report through the windows and answers its output dialog with
    // "към WORD" (after the step, which may set the dialog up).
    reports::treportresult word(reporttest::tproject &project, uint8_t number, bool *enabled = nullptr,
                                std::function<void(TBGSetup &)> step = {})
    {
        // Set before runreport, because the dialog is modal and has to be answered while that call
        // is still running.
        kvtest::onmodal<TBGSetup>([=](TBGSetup &d) {
            if (step)
                step(d);
            if (enabled)
                *enabled = d.Button2->isEnabled();
            // A click on a disabled button does nothing, so the dialog would stay open and the run
            // would hang; cancelling closes it instead.
            if (d.Button2->isEnabled())
                d.Button2->click();
            else
                d.CancelBB->click();
        });
        reports::treportwindows windows;
        return reports::runreport(number, project.map, *project.data, _dmNom(), windows);
    }

  private:
    std::function<std::vector<tprinterdevice>()> saved_;
};

TEST_F(RtfLists, TheWordButtonServesTheTableReportsOnly)
{
    reporttest::tproject project;
    // A reference to the shared cells: the dialog built in the loop is given nothing else, so the
    // report number must be stored here before each TBGSetup is constructed.
    reports::treportcells &cells = reports::reportcells();
    cells.mapfile = &project.map;
    for (const auto &[number, covered] : {std::pair<uint8_t, bool>{3, true},
                                          {6, true},
                                          {8, true},
                                          {11, true},
                                          {14, true},
                                          {15, true},
                                          {4, false},
                                          {5, false},
                                          {9, true},
                                          {12, true}}) {
        cells.reportnumber = number;
        TBGSetup d;
        d.show();
        QApplication::processEvents();
        // The cast makes a failure show the report's number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(d.Button2->isEnabled(), covered) << int(number);
    }
}

TEST_F(RtfLists, ListsReachTheWordProcessorWithTheirRowsAndTotals)
{
    tzemgenoptions options = reporttest::tproject::defaultoptions();
    // Several compartments are needed so that the run limited to one selected compartment differs
    // from the full list.
    options.totalsubcompartments = 90;
    options.compartments = 4;
    reporttest::tproject project(options);
    const fs::path out = project.scratch() / "word";
    fs::create_directories(out);
    tword w(out);
    // These rows are the source of the expected values: the lists of reports 3 and 6 are checked
    // against them, not against each other.
    const std::vector<row_t> po = dbfplain::read(project.tablefile("tpo")).rows;

    struct tcase {
        uint8_t number;
        const char *file;
        std::function<void(TBGSetup &)> step;
    };
    totdel *chosen = project.map.otdels().at(1);
    const std::string chosenname = trimspaces(chosen->name);
    // The order is relied on below: files[2] is report 8, index 3 is the management sheet and
    // index 4 the selected list. The selecting case must stay last, because it marks the
    // compartment on the shared map and nothing unmarks it.
    const std::vector<tcase> cases = {
        {3, "Spis", {}},
        {6, "SpisDS", {}},
        {8, "BalGFVS", {}},
        {14, "StopList", [](TBGSetup &d) { d.Edit1->setText("0"); }},
        {3, "Spis",
         [&](TBGSetup &d) {
             // Only the sub-compartments of a compartment selected on the map.
             chosen->selected = 1;
             d.CheckBox1->setChecked(true);
         }},
    };
    std::vector<fs::path> files;
    for (size_t i = 0; i < cases.size(); ++i) {
        const tcase &c = cases[i];
        SCOPED_TRACE(c.number);
        const size_t before = w.opened.size();
        // The run ends as cancelled even though the document was written: "към WORD" takes the
        // place of the dialog's own output.
        EXPECT_EQ(word(project, c.number, nullptr, c.step), reports::treportresult::cancelled);
        ASSERT_EQ(w.asked.size(), i + 1);
        EXPECT_EQ(w.asked.back().name, c.file);
        EXPECT_EQ(fs::path(w.asked.back().folder), fs::path(project.folder()));
        // Opened once: the file, with the extension the dialog gives.
        ASSERT_EQ(w.opened.size(), before + 1);
        EXPECT_EQ(w.opened.back(), out / (std::string(c.file) + ".rtf"));
        // Cases 0 and 4 both write Spis.rtf. The index in front keeps the second from replacing
        // the first and gives their converted files different names, such as 0_Spis.pdf and
        // 4_Spis.pdf.
        const fs::path kept = out / (std::to_string(i) + "_" + c.file + ".rtf");
        fs::rename(w.opened.back(), kept);
        files.push_back(kept);
    }
    // Skipping this late means the file names, the folder and the single opening are still checked
    // on a machine without LibreOffice.
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the documents";
    std::string log;
    // In the text form every table cell comes out on a line of its own, which is what lets the
    // checks below address cells by index. The PDF is needed for the page header and page size.
    ASSERT_TRUE(kvtest::sofficeconvertall(files, "txt:Text (encoded):UTF8", out, &log)) << log;
    ASSERT_TRUE(kvtest::sofficeconvertall(files, "pdf", out, &log)) << log;
    const auto text = [&](size_t i) {
        return kvtest::convertedtext(files[i].parent_path() / (files[i].stem().string() + ".txt"));
    };
    // With -layout, pieces printed on one line stay on one line, as the header patterns expect;
    // report 14 passes -raw instead to read the header line by line.
    const auto pdf = [&](size_t i, const char *options = "-layout") {
        return kvtest::run(std::string("pdftotext ") + options + " -enc UTF-8 '" +
                           (files[i].parent_path() / (files[i].stem().string() + ".pdf")).string() + "' -");
    };

    // Report 3: every listed sub-compartment once, with its area; the last
    // row "Всичко" over all but the area column, which holds the total.
    for (const size_t i : {size_t(0), size_t(4)}) {
        SCOPED_TRACE(i);
        const bool selected = i == 4;
        const std::vector<std::string> t = lines(text(i));
        const size_t columns = 7;
        ASSERT_GE(t.size(), columns);
        EXPECT_EQ(t[0], "Отдел");
        EXPECT_EQ(t[6], "Площ в ха.");
        std::vector<std::string> expected, got;
        double total = 0;
        for (const row_t &r : po) {
            // Table rows with '*' in either name are not listed by the report, so they must not
            // enter the expected rows or the total.
            if (r.at("OTDEL").find('*') != std::string::npos || r.at("POD").find('*') != std::string::npos)
                continue;
            if (selected && trimspaces(r.at("OTDEL")) != chosenname)
                continue;
            // Each area is rounded before it is added, so the total is that of the printed
            // figures: two areas of 1.25 count as 1.3 each and give 2.6, not 2.5.
            const double area = std::round(std::strtod(r.at("LAREA").c_str(), nullptr) * 10) / 10;
            total += area;
            expected.push_back(trimspaces(r.at("OTDEL")) + "|" + utf8(trimspaces(r.at("POD"))) + "|" +
                               onedecimal(area));
        }
        // Without this, an empty list would match an empty expectation and prove nothing.
        ASSERT_FALSE(expected.empty());
        // Starts after the seven header cells and moves a whole row at a time, so it stops when
        // the first cell of a row is the total's label or when less than a full row is left.
        size_t at = columns;
        for (; at + columns <= t.size() && t[at] != "Всичко"; at += columns)
            got.push_back(t[at] + "|" + t[at + 1] + "|" + onedecimal(number(t[at + 6])));
        // Sorting leaves the order of rows unchecked, but a missing, extra or repeated row still
        // makes the lists differ.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        ASSERT_LT(at + 1, t.size());
        EXPECT_EQ(t[at], "Всичко");
        // The cells merged into the label give no lines of their own, so the total area comes
        // directly after "Всичко".
        EXPECT_EQ(onedecimal(number(t[at + 1])), onedecimal(total));
        const std::string printed = pdf(i);
        EXPECT_NE(
            printed.find(selected ? "Списък на избраните подотдели в" : "Пълен списък на подотделите в"),
            std::string::npos)
            << printed;
        EXPECT_TRUE(std::regex_search(printed, std::regex("Система: +Kvellorn v3\\.00 +Дата: [0-9.]+ г\\.")))
            << printed;
        EXPECT_NE(printed.find("РДГ: " + utf8(trimspaces(project.map.gs().rdgname()))), std::string::npos)
            << printed;
    }

    // Report 6: the state-owned sub-compartments only.
    {
        size_t state = 0;
        for (const row_t &r : po)
            if ((r.at("VS") == "1" || r.at("VS") == "2") && r.at("OTDEL").find('*') == std::string::npos &&
                r.at("POD").find('*') == std::string::npos)
                ++state;
        const std::vector<std::string> t = lines(text(1));
        const auto total = std::find(t.begin(), t.end(), "Всичко");
        ASSERT_NE(total, t.end());
        // The label's index divided by seven counts the rows above it, header included: with 5
        // listed rows it stands at index 42, and 42 / 7 = 6 = 5 + 1.
        EXPECT_EQ(size_t(total - t.begin()) / 7, state + 1);
    }

    // Report 8: landscape with 28-point side margins; the total row sums
    // every column and shows "-" for a column without area.
    {
        const std::string info =
            kvtest::run("pdfinfo '" + (out / (files[2].stem().string() + ".pdf")).string() + "'");
        EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +841\\.[0-9]+ x 595\\.[0-9]+ pts")))
            << info;
        const std::vector<std::string> t = lines(text(2));
        const auto total = std::find(t.begin(), t.end(), "Всичко");
        ASSERT_NE(total, t.end());
        // All 13 cells of the total row must be there, since the loop below reads up to total +
        // 12.
        ASSERT_GE(t.end() - total, 13);
        const size_t columns = 13;
        std::vector<double> sums(columns, 0.0);
        // Begins at the first data row and skips column 0, which holds the row's name.
        for (size_t at = columns; at + columns <= size_t(total - t.begin()); at += columns)
            for (size_t c = 1; c < columns; ++c)
                sums[c] += number(t[at + c]);
        for (size_t c = 1; c < columns; ++c) {
            const std::string cell = *(total + long(c));
            // Comparing with exact zero is sound here: a column reaches it when all its cells read
            // as 0, and then no rounding is involved.
            if (sums[c] == 0)
                EXPECT_EQ(cell, "-") << c;
            else
                EXPECT_NEAR(number(cell), sums[c], 0.05) << c;
        }
    }

    // Report 14: the title ends with a line break, so the unit's name starts
    // the next line of the header.
    {
        const std::vector<std::string> printed = lines(pdf(3, "-raw"));
        const auto title = std::find_if(printed.begin(), printed.end(), [](const std::string &l) {
            return l.find("Стопански лист") != std::string::npos;
        });
        ASSERT_NE(title, printed.end());
        EXPECT_EQ(trimspaces(*title), "Стопански лист");
        ASSERT_NE(title + 1, printed.end());
        EXPECT_EQ(trimspaces(*(title + 1)), utf8(trimspaces(project.map.gs().name())));
    }
    // A look at one of them: KV_SHOTS=<folder> keeps its first page as PNG.
    if (const char *shots = std::getenv("KV_SHOTS"); shots && *shots)
        kvtest::run("pdftoppm -png -r 60 -f 1 -l 1 '" + (out / (files[0].stem().string() + ".pdf")).string() +
                    "' '" + std::string(shots) + "/rtflist'");
}

TEST_F(RtfLists, ACancelledFileDialogWritesNothingAndADesktopWithoutWordIsTold)
{
    reporttest::tproject project;
    tword w(project.scratch());
    // The file dialog is still asked once, but gives no file, so nothing may be written or opened.
    w.cancel = true;
    EXPECT_EQ(word(project, 3), reports::treportresult::cancelled);
    EXPECT_EQ(w.asked.size(), 1u);
    EXPECT_TRUE(w.opened.empty());
    EXPECT_FALSE(fs::exists(project.scratch() / "Spis.rtf"));

    w.cancel = false;
    // Now a file is chosen and written, but opening it fails, which must lead to a message instead
    // of a silent end.
    w.opens = false;
    // Answers the one expected message with OK and records its text and type for the checks below.
    tscriptedasker asker({mrOk});
    taskerscope scope(&asker);
    EXPECT_EQ(word(project, 6), reports::treportresult::cancelled);
    ASSERT_EQ(asker.asked().size(), 1u);
    // The document was written: where, and why it did not open, as information.
    EXPECT_EQ(asker.asked()[0].text, std::string("Файлът е записан: "_w) +
                                         enginepath(project.scratch() / "SpisDS.rtf") + "\n" +
                                         std::string("MSWord не е намерен"_w));
    EXPECT_EQ(asker.asked()[0].type, mtInformation);
    EXPECT_TRUE(fs::exists(project.scratch() / "SpisDS.rtf"));
    // The failed attempt is recorded too; the cancelled run before it added none.
    EXPECT_EQ(w.opened.size(), 1u);
}

// The total row of each kind of report, from the rows as printed.
TEST(RtfListTotals, EachKindOfReportMakesItsOwnTotalRow)
{
    struct tcase {
        const char *name;
        reports::tlistkind kind;
        size_t columns;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> total; // the total row's texts; "=" marks a merged cell
    };
    const std::string all(std::string("Всичко"_w));
    // Worked totals: the list adds "  2,5" and "1.25" to 3,75, shown as 3,8, so padding and both
    // separators are accepted. The management sheet keeps whole numbers whole (3 + 4 = 7) and
    // leaves an empty column empty. The balance ignores the 99s: 1 + 0 + 2 and 1,5 give 4,5. The
    // pre-compartment list puts its label in the second column and leaves the last one blank.
    const std::vector<tcase> cases = {
        {"list",
         reports::tlistkind::spis,
         4,
         {{"1", "а", "x", "  2,5"}, {"1", "б", "y", "1.25"}},
         {all, "=", "=", "3,8"}},
        {"list of one column pair", reports::tlistkind::spis, 2, {{"1", "2,0"}}, {all, "2,0"}},
        {"management sheet",
         reports::tlistkind::stop,
         4,
         {{"1", "3", "10,5", ""}, {"2", "4", "0,5", ""}},
         {all, "7", "11,0", ""}},
        {"balance",
         reports::tlistkind::balgf,
         13,
         {{"A", "1", "0", "2", "0", "0", "0", "0", "0", "0", "0", "0", "99"},
          {"B", "1,5", "-", "0", "0", "0", "0", "0", "0", "0", "0", "0", "99"}},
         {all, "2,5", "-", "2,0", "-", "-", "-", "-", "-", "-", "-", "-", "4,5"}},
        {"pre-compartment list",
         reports::tlistkind::polist,
         5,
         {{"", "", "1,0", "3", "7"}, {"", "", "2,0", "4", "-"}},
         {"", std::string("ВСИЧКО В ОТДЕЛА"_w), "3,0", "7", ""}},
        {"planimetry", reports::tlistkind::other, 3, {{"1", "2", "3"}}, {"", "", ""}},
    };
    // The expected texts use a decimal comma, and this setting is global, so it is fixed for the
    // loop and restored after it.
    const char saved = formatsettings.decimalseparator;
    formatsettings.decimalseparator = ',';
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        report::TablePrinter printer;
        for (size_t i = 0; i < c.columns; ++i)
            printer.columns.emplace_back("F" + std::to_string(i), 20.0, "H" + std::to_string(i),
                                         i % 2 ? report::Align::right : report::Align::left);
        reports::treportlayout *layout = new reports::treportlayout("t", printer, report::PageSetup::a4());
        const richtext::Document doc =
            reports::listdocument(*layout, c.kind, c.rows, {}, std::string("01.01.2026 г."_w));
        ASSERT_EQ(doc.body.size(), 1u);
        const auto &table = std::get<richtext::Table>(doc.body[0]);
        // One header row and one total row are added to the rows passed in.
        ASSERT_EQ(table.rowcount(), c.rows.size() + 2);
        std::vector<std::string> total;
        for (size_t col = 0; col < c.columns; ++col) {
            const richtext::Cell &cell = table.cell(table.rowcount() - 1, col);
            // A covered cell is hidden by a merge and is shown as "=", which tells it apart from a
            // cell that is merely empty.
            total.push_back(cell.covered              ? "="
                            : cell.paragraphs.empty() ? ""
                                                      : cell.paragraphs[0].runs[0].text);
        }
        EXPECT_EQ(total, c.total);
        // Row 1 is the first data row, "A": 1 + 0 + 2 gives 3,0 in place of the 99 passed in.
        if (c.kind == reports::tlistkind::balgf) {
            // A row's total is the sum of its district columns, whatever the report printed.
            EXPECT_EQ(table.cell(1, 12).paragraphs[0].runs[0].text, "3,0");
        }
    }
    formatsettings.decimalseparator = saved;
}

} // namespace
