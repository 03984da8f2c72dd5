// The cards' list workbooks read back by python3-xlrd: each field kind of
// each dataset written as its number with its format or as its display
// text, right or left; a dataset without records gives the bordered heading
// row; a string grid's cells stay trimmed texts.
#include "exports/datasetxls.h"
#include "exports/ui/xlsbooks.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "platform/office/office.h"
#include "shell/ui/saveas.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The xlrd lines of the cells and styles, by "row column".
std::map<std::string, std::string> facts(const fs::path &file, const fs::path &work, const char *what)
{
    // A kind absent from the dump leaves the map empty, so a caller's at() throws and the test
    // fails. Two lines for one cell would leave the later one.
    std::map<std::string, std::string> out;
    const auto all = kvtest::xlrdfacts(kvtest::xlrddump(file, work));
    if (all.count(what))
        for (const std::string &line : all.at(what)) {
            // The key ends at the second blank: "1 0 2 7.0" becomes key "1 0" and value "2 7.0".
            // Blanks further on, as in "1 '  Бор '", stay in the value.
            const size_t second = line.find(' ', line.find(' ') + 1);
            out[line.substr(0, second)] = line.substr(second + 1);
        }
    return out;
}

// Display and number are both given, so the expected cell shows which of them was written: xlrd's
// cell type 1 is a text, type 2 a number.
struct tfieldcase {
    const char *dataset;
    exports::tfieldkind kind;
    const char *field;
    std::string display;
    double number;
    // What xlrd reads: the cell's type and value, its format and alignment.
    std::string cell, format;
    // The codes of the xls format: 1 is left, 2 centred, 3 right.
    int halign;
};

using K = exports::tfieldkind;
// Dataset names are compared with case too: XA gets '#0' in qIMSEPOD but '#0.00' in qimsepod. A
// number goes out unrounded beside its shorter display, as 1.23456 shown as "1.2", while KAT, INCL
// and NOMKE go out as right-aligned texts.
const std::vector<tfieldcase> fieldcases = {
    {"qAny", K::string, "NAME", "  Бор ", 0, "1 '  Бор '", "'General'", 1},
    {"qAny", K::integer, "KAT", "трета", 3, "1 'трета'", "'General'", 3},
    {"qAny", K::integer, "INCL", "5", 5, "1 '5'", "'General'", 3},
    {"qAny", K::integer, "kat", "7", 7, "2 7.0", "'General'", 3}, // names compared with case
    {"qSE", K::floating, "NOMKE", "12.00", 12, "1 '12.00'", "'General'", 3},
    {"qSE", K::floating, "AREA", "1.2", 1.23456, "2 1.23456", "'#0.0'", 3},
    {"qSE", K::floating, "PLOST", "2", 2.25, "2 2.25", "'#0.0'", 3},
    {"qIMSEPOD", K::floating, "area", "2", 2.25, "2 2.25", "'#0'", 3},
    {"qIMSEPOD", K::floating, "XA", "2", 2.5, "2 2.5", "'#0'", 3},
    {"qimsepod", K::floating, "XA", "2", 2.5, "2 2.5", "'#0.00'", 3},
    {"qAny", K::floating, "HOARDK", "1", 1.125, "2 1.125", "'#0.00'", 3},
    {"qAny", K::floating, "OTHER", "1", 1.0625, "2 1.0625", "'#0.000'", 3},
    {"qAny", K::date, "DATE", "01.02.2024", 0, "1 '01.02.2024'", "'General'", 1},
    {"qAny", K::other, "FLAG", "Да", 1, "1 'Да'", "'General'", 1},
};

TEST(DatasetXls, EachFieldIsWrittenByItsKindAndNames)
{
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    kvtest::ttempdir dir("kv_datasetxls");
    for (const tfieldcase &c : fieldcases) {
        SCOPED_TRACE(std::string(c.dataset) + " " + c.field);
        exports::tdataset dataset;
        dataset.name = c.dataset;
        // The hidden field stands first: if it took a column, the visible heading and value would
        // move to column 1 and the checks of column 0 would fail.
        dataset.fields = {{"HIDDEN", "скрито"_w.data(), K::string, 5, false},
                          {c.field, "Поле"_w.data(), c.kind, 12.5, true}};
        // A record's cells run parallel to the fields, the hidden one included. The display goes
        // in as CP1251; the expected cell stays UTF-8, as the dump gives it.
        dataset.records = {{{"x", 0}, {cp1251::fromutf8(c.display), c.number}}};
        int advanced = 0;
        const fs::path file = dir.path() / "list.xls";
        std::string error;
        ASSERT_TRUE(
            exports::datasetworkbook(dataset, "Заглавие"_w.data(), "", [&] { ++advanced; }).save(file, error))
            << error;
        // One record makes one call; the heading row is not counted.
        EXPECT_EQ(advanced, 1);
        const auto cells = facts(file, dir.path(), "cell");
        EXPECT_EQ(cells.at("0 0"), "1 'Поле'") << "the hidden field takes no column";
        EXPECT_EQ(cells.at("1 0"), c.cell);
        // The heading and the value alone: the title passed in takes no cell.
        EXPECT_EQ(cells.size(), 2u);
        const auto styles = facts(file, dir.path(), "style");
        // format, alignment, top, wrapped, weight, four thin edges
        EXPECT_EQ(styles.at("1 0"), c.format + " " + std::to_string(c.halign) + " 0 1 400 1 1 1 1");
        EXPECT_EQ(styles.at("0 0"), "'General' 2 0 1 400 1 1 1 1");
    }
}

TEST(DatasetXls, AnEmptyDatasetGivesTheBorderedHeadingRow)
{
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    kvtest::ttempdir dir("kv_datasetxls");
    exports::tdataset dataset;
    dataset.name = "qSE";
    dataset.fields = {{"OTDEL", "Отдел"_w.data(), K::floating, 6, true},
                      {"AREA", "Площ"_w.data(), K::floating, 300, true}};
    const fs::path file = dir.path() / "empty.xls";
    std::string error;
    ASSERT_TRUE(exports::datasetworkbook(dataset, "T", "S").save(file, error)) << error;
    const auto all = kvtest::xlrdfacts(kvtest::xlrddump(file, dir.path()));
    // The whole lists are compared, so a stray cell or a row below the headings would fail here as
    // well.
    EXPECT_EQ(all.at("cell"), (std::vector<std::string>{"0 0 1 'Отдел'", "0 1 1 'Площ'"}));
    EXPECT_EQ(all.at("style"), (std::vector<std::string>{"0 0 'General' 2 0 1 400 1 1 1 1",
                                                         "0 1 'General' 2 0 1 400 1 1 1 1"}));
    // Widths come in 1/256 of a character: 6 gives 6 * 256 = 1536, and 300 is cut to 255 * 256 =
    // 65280.
    EXPECT_EQ(all.at("width"), (std::vector<std::string>{"0 1536", "1 65280"})) << "255 characters at most";
    // The last four numbers are half-open ranges, rows 0 to 1 and columns 0 to 2: the heading row
    // across both columns.
    EXPECT_EQ(all.at("name"), std::vector<std::string>{"Print_Titles 1 0 Sheet1 0 1 0 2"});
}

TEST(DatasetXls, AStringGridStaysTrimmedText)
{
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    kvtest::ttempdir dir("kv_datasetxls");
    // The last row is one cell short; its second cell is still written, as an empty text.
    const std::vector<std::vector<std::string>> rows = {{"No", " X "}, {" 12.5 ", "4567.25"}, {"3"}};
    int advanced = 0;
    const fs::path file = dir.path() / "grid.xls";
    std::string error;
    ASSERT_TRUE(exports::stringgridworkbook(rows, {45, 105}, "T", [&] { ++advanced; }).save(file, error))
        << error;
    // Three rows of two columns, counting the heading row and the cell missing from the last row.
    EXPECT_EQ(advanced, 6) << "once a cell";
    const auto all = kvtest::xlrdfacts(kvtest::xlrddump(file, dir.path()));
    EXPECT_EQ(all.at("cell"), (std::vector<std::string>{"0 0 1 'No'", "0 1 1 'X'", "1 0 1 '12.5'",
                                                        "1 1 1 '4567.25'", "2 0 1 '3'", "2 1 1 ''"}));
    // The 22 characters end inside the weight 400, so the edges are not compared. Index 2 below is
    // the first cell of the second row, since a row gives two lines.
    EXPECT_EQ(all.at("style")[0].substr(0, 22), "0 0 'General' 2 0 1 40") << "the heading centred";
    EXPECT_EQ(all.at("style")[2].substr(0, 22), "1 0 'General' 0 0 1 40");
    // 45 pixels give (45 - 5) / 5 = 8 characters, 8 * 256 = 2048; 105 pixels give 20 characters,
    // 5120.
    EXPECT_EQ(all.at("width"), (std::vector<std::string>{"0 2048", "1 5120"}))
        << "(pixels - 5) / 5 characters";
}

TEST(DatasetXls, ACancelledDialogWritesNothing)
{
    kvtest::ttempdir dir("kv_datasetxls");
    tsavefiledialog asked;
    // The request is copied so that it can be checked after the call; returning false stands for
    // Cancel.
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
        asked = dialog;
        return false;
    });
    std::vector<fs::path> opened;
    office::setopener([&](const fs::path &f) {
        opened.push_back(f);
        return true;
    });
    exports::tdataset dataset;
    EXPECT_FALSE(exports::datasettoxls(nullptr, dataset, "", "po_list.xls", nullptr, "T"));
    EXPECT_EQ(asked.name, "po_list.xls");
    EXPECT_EQ(asked.filter.toStdString(), "MS Excel (Microsoft Excel) (*.xls)");
    // A blank name is no name.
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
        // The hook confirms this time, so the refusal comes from the blank name.
        dialog.name = "   ";
        return true;
    });
    EXPECT_FALSE(exports::gridtoxls(nullptr, {{"a"}}, {50}, "coor.xls", nullptr, "T"));
    // A chosen name: written and opened.
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
        dialog.name = enginepath(dir.path() / "coor");
        return true;
    });
    EXPECT_TRUE(exports::gridtoxls(nullptr, {{"a"}}, {50}, "coor.xls", nullptr, "T"));
    // The single entry also shows that the two refused calls above opened nothing.
    EXPECT_EQ(opened, std::vector<fs::path>{dir.path() / "coor.xls"}) << "the extension added";
    // The hooks outlive the test unless cleared, and they capture its locals by reference.
    setsavefiledialoghook(nullptr);
    office::setopener(nullptr);
}

} // namespace
