// The workbooks of reports 10, 16 and 17 on a generated project, run through
// the routines the report module calls with scripted dialogs: the 1ГТ form
// read by python3-xlrd cell by cell against the 1ГТ table read by a plain
// dBase reader, its totals calculated again by LibreOffice, the form read
// back into TNUM 3 and 4, hand-made workbooks with blank cells, padded names
// and texts that are no numbers, and the acceptance protocol against the
// error table and the project register.
#include "exports/ogf1xls.h"
#include "exports/protocolxls.h"
#include "exports/ui/xlsbooks.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "platform/office/office.h"
#include "platform/xls/xls.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/projects.h"
#include "project/tables/tablelayer.h"
#include "reports/gt1.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/saveas.h"
#include "tests/support/dbfplain.h"
#include "tests/support/reportproject.h"
#include "tests/support/spreadsheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using trow = std::array<int64_t, 9>; // C1..C9 in hundredths

// What xlrd read: (row, column) -> the cell's type and value, the styles and
// the merged ranges.
struct tread {
    // The first of the pair is xlrd's cell type, 1 for a text and 2 for a number. The second is
    // the value as Python prints it, so a text still has its quotes here.
    std::map<std::pair<int, int>, std::pair<int, std::string>> cells;
    std::map<std::pair<int, int>, std::string> styles; // "'format' hor vert wrap weight l r t b"
    // The upper bounds are exclusive: "11 13 0 1" covers rows 11 and 12 of column 0, which a
    // spreadsheet shows as A12:A13.
    std::set<std::string> merged;                      // "rlo rhi clo chi"
    std::vector<std::string> names;

    // A cell that is missing or no text gives "<no text>", which keeps it apart from a cell
    // holding an empty text. That lets a test demand an empty cell with "".
    std::string text(int r, int c) const
    {
        auto it = cells.find({r, c});
        if (it == cells.end() || it->second.first != 1)
            return "<no text>";
        // Takes off the quotes around the value. Escapes stay as Python prints them, so a tab in
        // the cell is a backslash and a "t" here, and expected texts must be written that way.
        const std::string &v = it->second.second;
        return v.size() >= 2 ? v.substr(1, v.size() - 2) : v;
    }
    // NAN for a missing or non-number cell makes EXPECT_NEAR fail, since a comparison with NAN is
    // false; a 0 would pass for a real zero.
    double number(int r, int c) const
    {
        auto it = cells.find({r, c});
        if (it == cells.end() || it->second.first != 2)
            return NAN;
        return std::strtod(it->second.second.c_str(), nullptr);
    }
};

// Sorts the dump's lines into the four members. A failed dump is reported by EXPECT, as ASSERT
// cannot be used in a function that returns a value, and the caller then goes on with whatever was
// read.
tread readxlrd(const fs::path &file, const fs::path &work)
{
    tread out;
    const std::string dump = kvtest::xlrddump(file, work);
    EXPECT_EQ(dump.rfind("failed", 0), std::string::npos) << dump;
    const auto facts = kvtest::xlrdfacts(dump);
    auto rc = [](std::istringstream &in) {
        int r = 0, c = 0;
        in >> r >> c;
        // Eats the one blank after the column, so that getline starts exactly at the rest. Without
        // it a style would begin with a blank and the prefix checks such as substr(0, 6) would be
        // off by one.
        in.get();
        return std::pair<int, int>{r, c};
    };
    if (facts.count("cell"))
        for (const std::string &line : facts.at("cell")) {
            std::istringstream in(line);
            const auto at = rc(in);
            int type = 0;
            in >> type;
            in.get();
            std::string value;
            std::getline(in, value);
            out.cells[at] = {type, value};
        }
    if (facts.count("style"))
        for (const std::string &line : facts.at("style")) {
            std::istringstream in(line);
            const auto at = rc(in);
            std::string rest;
            std::getline(in, rest);
            out.styles[at] = rest;
        }
    if (facts.count("merged"))
        out.merged.insert(facts.at("merged").begin(), facts.at("merged").end());
    if (facts.count("name"))
        out.names = facts.at("name");
    return out;
}

// The rows of a TNUM of the 1ГТ table by VG, as the plain reader reads them.
std::map<int, trow> gt1rows(const fs::path &file, int tnum)
{
    // Hundredths in integers make the sums exact; rounding absorbs the binary error of strtod, so
    // "12.34" becomes 1234. The map orders the rows by VG, the order in which the form is expected
    // to list them.
    std::map<int, trow> rows;
    for (const auto &row : dbfplain::read(file).rows) {
        if (std::atoi(row.at("TNUM").c_str()) != tnum)
            continue;
        // The row is keyed by VG alone, so a table with the same VG twice under one TNUM would
        // keep the later row.
        trow &r = rows[std::atoi(row.at("VG").c_str())];
        for (size_t c = 0; c < 9; ++c)
            r[c] = std::llround(std::strtod(row.at("C" + std::to_string(c + 1)).c_str(), nullptr) * 100);
    }
    return rows;
}

// Keyed by VG. The lookup uses at(), so a row with another VG would stop the test with an
// exception.
const std::map<int, std::string> kindnames = {
    {1, "Иглолистни"}, {2, "Широкол. високостъбл."}, {4, "Изд.за превръщане"}, {6, "Нискостъблени"}};

// The form's columns B, C, ... as sums of C1..C9 (from 1).
const std::vector<std::vector<int>> table1columns = {{1},
                                                     {2},
                                                     {3},
                                                     {1, 2, 3},
                                                     {4},
                                                     {5},
                                                     {4, 5},
                                                     {1, 2, 3, 4, 5},
                                                     {6},
                                                     {1, 2, 3, 4, 5, 6},
                                                     {8},
                                                     {9},
                                                     {1, 2, 3, 4, 5, 6, 8, 9}};
// Unlike table 1, which has no column for C7, this table shows C7 and counts it in its last sum.
// The position in the list is the form's column less one: entry 4, the C4, stands in column 5.
const std::vector<std::vector<int>> table2columns = {{1}, {2}, {3}, {1, 2, 3},         {4}, {5}, {6},
                                                     {7}, {8}, {9}, {4, 5, 6, 7, 8, 9}};

// The four edges close the style line, so its last seven characters decide. The length check comes
// first because size() - 7 would wrap round on a shorter line.
bool bordered(const std::string &style)
{
    return style.size() >= 7 && style.substr(style.size() - 7) == "1 1 1 1";
}

// Sources count from 1 and the array from 0: {4, 5} adds row[3] and row[4]. The result stays in
// hundredths.
int64_t columnvalue(const trow &row, const std::vector<int> &sources)
{
    int64_t sum = 0;
    for (int c : sources)
        sum += row[size_t(c - 1)];
    return sum;
}

// The scripted dialogs and the desktop's opener of one test.
class XlsBooksTest : public ::testing::Test
{
  protected:
    // Runs before the first test of the suite; run() looks the routines up by number and fails
    // when one is not registered.
    static void SetUpTestSuite() { exports::registerxlsbooks(); }

    // The hooks read the members at the moment of the call, so a test steers the next run by
    // setting saveas or openfrom. An empty path stands for Cancel in either dialog.
    void SetUp() override
    {
        setsavefiledialoghook([this](QWidget &, tsavefiledialog &dialog) {
            // Copied before the name is replaced below, so proposed keeps the name and folder that
            // the routine offered.
            proposed = dialog;
            if (saveas.empty())
                return false;
            dialog.name = enginepath(saveas);
            return true;
        });
        setfiledialoghook([this](QWidget &, const tfiledialog &dialog) {
            openfilter = dialog.filter;
            return openfrom.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{enginepath(openfrom)};
        });
        office::setopener([this](const fs::path &file) {
            opened.push_back(file);
            return true;
        });
    }
    // The hooks hold this, so they must go before the fixture does.
    void TearDown() override
    {
        setsavefiledialoghook(nullptr);
        setfiledialoghook(nullptr);
        office::setopener(nullptr);
    }

    // Runs the report's routine as the report module does.
    void run(uint8_t number)
    {
        // A failed ASSERT leaves this method but not the calling test, which goes on. Tests
        // therefore check the file or the messages afterwards.
        const reports::treportroutine *routine = reports::reportroutine(number);
        ASSERT_NE(routine, nullptr) << int(number);
        // A fresh module for each run, so that nothing kept in the module passes from one report
        // to the next.
        auto module = reporttest::module(project, number);
        (*routine)(*module);
    }
    fs::path gt1file()
    {
        auto module = reporttest::module(project, 10);
        return reports::gt1tablefile(*module);
    }
    // The messages since the last asker.clear(), questions included, turned from CP1251 into the
    // UTF-8 of the expected texts.
    std::vector<std::string> said() const
    {
        std::vector<std::string> texts;
        for (const tmsgrequest &r : asker.asked())
            texts.push_back(cp1251::toutf8(r.text));
        return texts;
    }

    reporttest::tproject project;
    // Must stay above scope, which takes its address: members are built in this order and
    // destroyed in the reverse one.
    tscriptedasker asker;
    taskerscope scope{&asker};
    fs::path saveas, openfrom;
    tsavefiledialog proposed;
    QString openfilter;
    std::vector<fs::path> opened;
};

// ---- the 1ГТ form

TEST_F(XlsBooksTest, TheFormHoldsTheTablesRowsWithTheirSumsAndTotals)
{
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    saveas = project.scratch() / "form.xls";
    run(10);
    // The messages are printed on failure, as a refused save explains itself there.
    ASSERT_TRUE(fs::exists(saveas)) << ::testing::PrintToString(said());
    EXPECT_EQ(opened, std::vector<fs::path>{saveas}) << "handed to the desktop's program";
    EXPECT_EQ(proposed.name, project.map.gs().code() + "ogf1.xls");
    EXPECT_EQ(proposed.folder + "/", project.folder());

    const tread got = readxlrd(saveas, project.scratch());
    // Rows and columns count from 0, so this is cell B3.
    EXPECT_EQ(got.text(2, 1), cp1251::toutf8(project.map.gs().rdgname()));
    EXPECT_EQ(got.text(4, 1), cp1251::toutf8(project.map.gs().name()));
    EXPECT_EQ(got.text(11, 0), "Вид гори");
    EXPECT_EQ(got.text(20, 0), "Вид гори");

    // The first data row of each table: four forest kinds from row 13 put the totals in row 17,
    // and from row 22 in row 26.
    struct ttable {
        int tnum, firstrow;
        const std::vector<std::vector<int>> &columns;
    };
    for (const ttable &t : {ttable{1, 13, table1columns}, ttable{2, 22, table2columns}}) {
        const auto rows = gt1rows(gt1file(), t.tnum);
        ASSERT_EQ(rows.size(), 4u) << "the four forest kinds";
        int r = t.firstrow;
        // Summed in hundredths over the same rows, then compared with the totals row once r has
        // moved past the last kind.
        std::vector<int64_t> totals(t.columns.size());
        for (const auto &[vg, row] : rows) {
            EXPECT_EQ(got.text(r, 0), kindnames.at(vg)) << r;
            for (size_t k = 0; k < t.columns.size(); ++k) {
                const int64_t want = columnvalue(row, t.columns[k]);
                totals[k] += want;
                EXPECT_NEAR(got.number(r, int(k) + 1), double(want) / 100, 1e-9) << r << " " << k + 1;
                // The first six characters are the quoted format. It shows one decimal while the
                // value compared above keeps its hundredths.
                EXPECT_EQ(got.styles.at({r, int(k) + 1}).substr(0, 6), "'#0.0'") << r << " " << k + 1;
            }
            ++r;
        }
        // r now stands one past the last kind. xlrd calculates nothing, so the totals compared
        // here are those stored in the file.
        EXPECT_EQ(got.text(r, 0), "Общо");
        for (size_t k = 0; k < t.columns.size(); ++k)
            EXPECT_NEAR(got.number(r, int(k) + 1), double(totals[k]) / 100, 1e-9) << "total " << k + 1;
        // Borders from the headings (table 1) or the data (table 2) to the totals.
        for (int row = (t.tnum == 1 ? 11 : 22); row <= r; ++row)
            for (int column = 0; column <= int(t.columns.size()); ++column)
                EXPECT_TRUE(bordered(got.styles.at({row, column}))) << row << " " << column;
        EXPECT_FALSE(bordered(got.styles.at({r, int(t.columns.size()) + 1}))) << "no further";
    }
    // Merged: the heading block, the titles, tall and group headings.
    for (const char *range :
         {"0 1 1 4", "7 8 1 4", "0 8 4 12", "10 11 0 14", "11 13 0 1", "11 12 1 4", "11 12 5 7",
          "11 13 13 14", "19 20 0 14", "20 22 0 1", "20 21 1 5", "20 21 5 12", "20 21 12 15"})
        EXPECT_TRUE(got.merged.count(range)) << range;
    // Centred both ways, wrapped, weight 700 for bold, and no edges.
    EXPECT_EQ(got.styles.at({0, 4}), "'General' 2 1 1 700 0 0 0 0") << "the form's title";
}

TEST_F(XlsBooksTest, LibreOfficeCalculatesTheSameTotals)
{
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to calculate the workbook";
    saveas = project.scratch() / "form.xls";
    run(10);
    ASSERT_TRUE(fs::exists(saveas));
    const std::string csv =
        kvtest::sofficeconvert(saveas, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false",
                               "csv", project.scratch());
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        // A plain split at commas that knows nothing of quotes; it serves for the totals rows,
        // which hold one word and numbers.
        std::vector<std::string> fields;
        std::istringstream l(line);
        for (std::string f; std::getline(l, f, ',');)
            fields.push_back(f);
        lines.push_back(fields);
    }
    // Counted from 0 like the lines: the first data rows 13 and 22 plus the four kinds.
    const std::pair<int, int> tables[] = {{1, 17}, {2, 26}}; // TNUM, totals row
    for (const auto &[tnum, totalsrow] : tables) {
        const auto rows = gt1rows(gt1file(), tnum);
        const auto &columns = tnum == 1 ? table1columns : table2columns;
        ASSERT_GT(lines.size(), size_t(totalsrow));
        const auto &fields = lines[size_t(totalsrow)];
        // The label and the value columns: table 1 needs at least 14 fields, table 2 at least 12.
        ASSERT_GT(fields.size(), columns.size()) << csv;
        EXPECT_EQ(fields[0], "Общо");
        for (size_t k = 0; k < columns.size(); ++k) {
            int64_t want = 0;
            for (const auto &[vg, row] : rows)
                want += columnvalue(row, columns[k]);
            EXPECT_NEAR(std::strtod(fields[k + 1].c_str(), nullptr), double(want) / 100, 1e-6)
                << "TNUM " << tnum << " column " << k + 1;
        }
    }
}

TEST_F(XlsBooksTest, TheFormReadsBackAsTables3And4)
{
    saveas = project.scratch() / "form.xls";
    run(10);
    ASSERT_TRUE(fs::exists(saveas));
    openfrom = saveas;
    run(17);
    EXPECT_TRUE(said().empty()) << ::testing::PrintToString(said());
    EXPECT_EQ(openfilter.toStdString(), "MS Excel (Microsoft Excel) (*.xl*)");
    for (int tnum : {1, 2}) {
        auto want = gt1rows(gt1file(), tnum);
        // The import keeps one decimal, so the expected hundredths are rounded to tens: 1234
        // becomes 123.4, then 123, then 1230.
        for (auto &[vg, row] : want)
            for (int64_t &c : row) // stored with one decimal
                c = std::llround(double(c) / 10) * 10;
        // Table 1 of the form comes back as TNUM 3 and table 2 as TNUM 4, beside the rows they
        // were made from.
        EXPECT_EQ(gt1rows(gt1file(), tnum + 2), want) << "TNUM " << tnum + 2;
    }
    const auto firstreading = gt1rows(gt1file(), 3);
    // A second reading replaces the rows, it does not add to them.
    run(17);
    // Four TNUMs of four kinds. Had the second reading added its eight rows, there would be 24.
    EXPECT_EQ(dbfplain::read(gt1file()).rows.size(), 16u);
    // The form saved again by a spreadsheet program reads the same.
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to save the form again";
    // Stores an empty set of imported rows, so that the match with the first reading below cannot
    // be left over from it.
    exports::storeimportedrows(gt1file(), {});
    ASSERT_FALSE(kvtest::sofficeconvert(saveas, "xls:MS Excel 97", "xls", project.scratch()).empty());
    openfrom = project.scratch() / "converted" / "form.xls";
    run(17);
    EXPECT_TRUE(said().empty()) << ::testing::PrintToString(said());
    EXPECT_EQ(gt1rows(gt1file(), 3), firstreading);
    EXPECT_EQ(dbfplain::read(gt1file()).rows.size(), 16u);
}

// Hand-made workbooks: what a designer may leave in the form.
struct tsheetcase {
    const char *name;
    // Row and column from 0, then the text in UTF-8; the test turns it into CP1251 before it goes
    // into the sheet.
    std::vector<std::tuple<int, int, std::string>> texts;
    std::vector<std::tuple<int, int, double>> numbers;
    // The rows of TNUM 3 and 4 after reading (VG, C1..C9 in tenths), or the
    // message when the table must stay as it was.
    std::vector<std::pair<int, std::array<int, 9>>> rows3, rows4;
    // Empty when the workbook is to be read without a word; the test then compares rows3 and rows4
    // instead.
    std::string message;
};

// In the first case data starts two rows below a heading, at 2 and 12, and four rows are read per
// table, a blank name giving VG 255. The 999s stand in sum columns and are skipped, so column 5 is
// C4. " 2,5 " reads as 25 tenths and 3.25 rounds to 33. In the later cases, index 100 is already
// row 101, and row 13, column 7 is named H14.
const std::vector<tsheetcase> sheetcases = {
    {"blank cells count 0, never the row above",
     {{0, 0, "Вид на горите"},
      {2, 0, "  Иглолистни "},
      {3, 0, "Нискостъблени"},
      {10, 0, "Вид гори"},
      {12, 0, "Широкол. високостъбл.  "},
      {13, 1, "  "},
      {13, 2, " 2,5 "},
      {13, 3, "3.25"}},
     {{2, 1, 10.04},
      {2, 2, 20},
      {2, 3, 30},
      {2, 5, 40},
      {2, 6, 50},
      {2, 9, 60},
      {2, 11, 80},
      {2, 12, 90},
      {2, 4, 999},
      {2, 7, 999},
      {2, 10, 999},
      {12, 1, 1},
      {12, 5, 4},
      {12, 10, 9},
      {12, 11, 999}},
     {{1, {100, 200, 300, 400, 500, 600, 0, 800, 900}}, {6, {}}, {255, {}}, {255, {}}},
     {{2, {10, 0, 0, 40, 0, 0, 0, 0, 90}}, {255, {0, 25, 33, 0, 0, 0, 0, 0, 0}}, {255, {}}, {255, {}}},
     ""},
    {"a single heading", {{5, 0, "Вид гори"}}, {}, {}, {}, "Липсва необходимия брой таблици"},
    {"a heading beyond row 100",
     {{5, 0, "Вид гори"}, {100, 0, "Вид гори"}},
     {},
     {},
     {},
     "Липсва необходимия брой таблици"},
    {"a text that is no number",
     {{0, 0, "Вид гори"}, {10, 0, "Вид гори"}, {13, 7, "12 ха"}},
     {},
     {},
     {},
     "Клетка H14 не съдържа число: 12 ха"},
};

TEST_F(XlsBooksTest, HandMadeWorkbooksReadAsTheyStand)
{
    // Rows an earlier reading left.
    const fs::path table = gt1file();
    {
        // gt1file() gives the path; the table itself is built here, with the rows of TNUM 1 and 2,
        // before imported rows are put beside them.
        auto module = reporttest::module(project, 17);
        ASSERT_TRUE(reports::build1gttable(*module));
    }
    exports::storeimportedrows(table, {{1, 3, {}}, {2, 4, {}}});
    // The rows read from workbooks.
    auto imported = [&table] {
        // Drops TNUM 1 and 2, which come from the project, and keeps what readings have stored.
        auto rows = dbfplain::read(table).rows;
        std::erase_if(rows, [](const auto &row) { return std::atoi(row.at("TNUM").c_str()) < 3; });
        return rows;
    };
    for (const tsheetcase &c : sheetcases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case: the first one replaces the two rows stored above, and the
        // refused workbooks are then measured against its eight rows.
        const auto before = imported();
        xls::Workbook book;
        xls::Sheet &sheet = book.addsheet("Sheet1");
        for (const auto &[r, col, text] : c.texts)
            sheet.settext(r, col, cp1251::fromutf8(text));
        for (const auto &[r, col, value] : c.numbers)
            sheet.setnumber(r, col, value);
        openfrom = project.scratch() / "hand.xls";
        std::string error;
        ASSERT_TRUE(book.save(openfrom, error)) << error;
        // Without this the messages of the case before would be counted with those of this one.
        asker.clear();
        run(17);
        if (!c.message.empty()) {
            EXPECT_EQ(said(), std::vector<std::string>{c.message});
            EXPECT_EQ(imported(), before) << "the rows read before stay";
            continue;
        }
        EXPECT_TRUE(said().empty()) << ::testing::PrintToString(said());
        for (int tnum : {3, 4}) {
            // A list in table order instead of gt1rows(), whose map would fold the two rows with
            // VG 255 into one.
            std::vector<std::pair<int, std::array<int, 9>>> rows;
            for (const auto &row : dbfplain::read(table).rows) {
                if (std::atoi(row.at("TNUM").c_str()) != tnum)
                    continue;
                // In tenths, matching the one decimal that the import stores.
                std::array<int, 9> values{};
                for (size_t k = 0; k < 9; ++k)
                    values[k] = int(
                        std::lround(std::strtod(row.at("C" + std::to_string(k + 1)).c_str(), nullptr) * 10));
                rows.emplace_back(std::atoi(row.at("VG").c_str()), values);
            }
            EXPECT_EQ(rows, tnum == 3 ? c.rows3 : c.rows4) << "TNUM " << tnum;
        }
    }
}

TEST_F(XlsBooksTest, WhatIsNoWorkbookIsSaidAndChangesNothing)
{
    for (uint8_t number : {10, 16, 17})
        EXPECT_TRUE(reports::reportavailable(number)) << "the menu's item is enabled for " << int(number);
    const fs::path table = gt1file();
    // Cancelled: nothing read, nothing said.
    run(17);
    // openfrom is still empty here, so the dialog returned no file.
    EXPECT_TRUE(said().empty());
    openfrom = project.scratch() / "text.xls";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // routine opens it. The name ends in .xls but the content is no workbook.
    std::ofstream(openfrom) << "Вид гори\n";
    run(17);
    EXPECT_EQ(said(), std::vector<std::string>{
                          "Файлът не може да бъде отворен! Проверете дали не е зареден с EXCEL!"});
    // Neither the cancelled nor the refused reading left a row of TNUM 3 or 4.
    for (const auto &row : dbfplain::read(table).rows)
        EXPECT_LT(std::atoi(row.at("TNUM").c_str()), 3);
}

// ---- saving

TEST_F(XlsBooksTest, ASaveThatIsCancelledDeclinedOrFailsLeavesTheFilesAsTheyWere)
{
    // Cancelled.
    run(10);
    // saveas is empty, so the dialog was cancelled and the desktop got nothing to open.
    EXPECT_TRUE(opened.empty());
    // Declined: the old file stays.
    saveas = project.scratch() / "old.xls";
    std::ofstream(saveas) << "old";
    // The answer is queued before the run, which takes it when it asks about replacing the file.
    asker.answer(mrNo);
    run(10);
    EXPECT_EQ(kvtest::readbytes(saveas), "old");
    ASSERT_EQ(said().size(), 1u);
    // rfind at position 0 tests the beginning; the file's path follows it.
    EXPECT_EQ(said()[0].rfind("Желаете ли да презапиша файла ", 0), 0u);
    // Accepted: replaced.
    asker.clear();
    asker.answer(mrYes);
    run(10);
    EXPECT_NE(kvtest::readbytes(saveas), "old");
    // A folder that does not exist: said, nothing written, nothing opened.
    asker.clear();
    // The accepted save above handed its file to the opener, so the list is emptied before the
    // check that nothing is opened.
    opened.clear();
    saveas = project.scratch() / "missing" / "form.xls";
    run(16);
    ASSERT_EQ(said().size(), 1u) << ::testing::PrintToString(said());
    EXPECT_EQ(said()[0].rfind("Файлът не може да бъде записан: ", 0), 0u);
    // The missing folder is not created along the way.
    EXPECT_FALSE(fs::exists(saveas.parent_path()));
    EXPECT_TRUE(opened.empty());
}

// ---- the acceptance protocol

class ProtocolTest : public XlsBooksTest
{
  protected:
    // The project in the register with its area and format version.
    void registerproject(double tarea)
    {
        // The version and the area set here come out in the protocol: "2.12" in the heading of its
        // first part and tarea in the area comparison of row 20.
        tprojectsdbfile projects(registerfolder() + "projects");
        tproject row;
        std::string folder, name, extension;
        splitfilename(project.map.name, folder, name, extension);
        projects.find(project.map.gs().code(), folder, row);
        row.zemver = "2.12";
        row.tarea = tarea;
        projects.save(project.map.gs().code(), folder, row);
        project.map.projid = row.projid;
    }
    void adderrors(const std::vector<terror> &errors)
    {
        // Rows are appended as given, unsorted and with repeats, which leaves ordering and
        // filtering to the protocol.
        Terrdbfile table(errortableowner(project.map));
        for (const terror &e : errors)
            table.append(e);
    }
    tread protocol()
    {
        saveas = project.scratch() / "protocol.xls";
        // An old file would bring up the question about replacing it, and would let the check
        // below pass without a new one. Removing a file that is not there does no harm.
        fs::remove(saveas);
        run(16);
        EXPECT_TRUE(fs::exists(saveas)) << ::testing::PrintToString(said());
        return readxlrd(saveas, project.scratch());
    }
};

TEST_F(ProtocolTest, TheTestsListThePlacesOfTheErrorTable)
{
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    registerproject(1234.56);
    // Added twice below, so the protocol must list both and join them by a line break. Its 12.34
    // is printed with one decimal as 12.3.
    terror area(167);
    area.rpara = 12.34;
    adderrors({terror(112, "12", "б"_w, 0, 0, 0, 0, 0, "", "", ""),
               terror(112, "3", "а"_w, 0, 0, 0, 0, 0, "", "", ""),
               terror(112, "3", "", 0, 0, 0, 0, 0, "", "", ""),
               terror(111, "7", "в"_w, 0, 0, 0, 0, 0, "", "", ""),
               terror(240, "1", "г1"_w, 0, 0, 0, 0, 0, "", "", ""), area, area});
    {
        auto module = reporttest::module(project, 10);
        // The model area is taken from this table, so it has to be built before the protocol runs.
        ASSERT_TRUE(reports::build1gttable(*module));
    }
    const tread got = protocol();
    EXPECT_EQ(proposed.name, project.map.gs().code() + "_protnew.xls");

    // The last sum of the form's table 1: C1 to C6, C8 and C9 of TNUM 1, without C7.
    int64_t model = 0;
    for (const auto &[vg, row] : gt1rows(gt1file(), 1))
        model += columnvalue(row, {1, 2, 3, 4, 5, 6, 8, 9});
    char modeltext[32], difference[32];
    std::snprintf(modeltext, sizeof modeltext, "%.1f", double(model) / 100);
    // Taken from the unrounded areas and rounded once, so it can differ by 0.1 from the difference
    // of the two printed figures.
    std::snprintf(difference, sizeof difference, "%.1f", 1234.56 - double(model) / 100);
    const std::string message167 = cp1251::toutf8(area.message()) + " 12.3 ха";

    struct tcell {
        int row, column;
        std::string text;
    };
    // Line breaks and tabs are written with doubled backslashes because the dump shows them as
    // escapes. Empty texts matter too: text() gives "" for a cell that exists and "<no text>" for
    // one that does not.
    const tcell cells[] = {
        {0, 0, "ПРОТОКОЛ"},
        {4, 0, "I.\\tПредадени файлове - формат ZEM 2.12"},
        {5, 0, cp1251::toutf8(enginepath(nativepath(project.map.exchangefile).filename())) + " 2.12"},
        {8, 0, ""}, // no cadastral files
        {10, 0, "III.\\tПредадени файлове -  *.shp ; *.xls"},
        {11, 0, ".........................."},
        {14, 1, "Списък"},
        {15, 0, "Отворени контури"},
        {15, 1, "12/б; 3/а"}, // ordered as texts, the row without a sub-compartment left out
        {16, 1, "7/в"},
        {17, 1, ""},
        {18, 1, "1/г1"},
        {19, 1, ""},
        {20, 1,
         "Площ на инвентаризирания обект ха: 1234.6\\n\\rПлощ по цифров модел ха: " + std::string(modeltext) +
             "\\n\\rРазлика ха: " + difference},
        {21, 1, "няма слой кадастър"},
        {22, 1, message167 + "\\n\\r" + message167},
        {22, 2, ""},
    };
    for (const tcell &c : cells)
        EXPECT_EQ(got.text(c.row, c.column), c.text) << c.row << " " << c.column;
    // The title, the part headings and the lines under them each span the three columns 0 to 2.
    for (int r : {0, 2, 4, 5, 7, 8, 10, 11, 13})
        EXPECT_TRUE(got.merged.count(std::to_string(r) + " " + std::to_string(r + 1) + " 0 3")) << r;
    EXPECT_EQ(got.styles.at({0, 0}), "'General' 2 2 0 700 0 0 0 0");
    EXPECT_EQ(got.styles.at({4, 0}).substr(0, 19), "'General' 0 2 0 700");
    // The table's heading row 14 and its eight test rows, across the three columns.
    for (int r = 14; r <= 22; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(bordered(got.styles.at({r, c}))) << r << " " << c;
    ASSERT_EQ(got.names.size(), 1u);
    // The 28 characters stop inside the end of the row range; its start, 14 counted from 0, is row
    // 15 on the sheet.
    EXPECT_EQ(got.names[0].substr(0, 28), "Print_Titles 1 0 Sheet1 14 1") << "row 15 on every page";
}

TEST_F(ProtocolTest, WithoutThe1GTTableTheModelAreaIs0AndNoDifferenceIsGiven)
{
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    registerproject(50);
    std::error_code ec;
    // The error code overload does not throw, whether or not the table is there.
    fs::remove(gt1file(), ec);
    const tread got = protocol();
    // Without a model the difference stays blank after its label, not 50.0, while the model area
    // itself is printed as 0.0.
    EXPECT_EQ(got.text(20, 1),
              "Площ на инвентаризирания обект ха: 50.0\\n\\rПлощ по цифров модел ха: 0.0\\n\\rРазлика ха: ");
    // No errors were added in this test, and the list cell is still there, as an empty text.
    EXPECT_EQ(got.text(15, 1), "") << "no error table";
}

} // namespace
