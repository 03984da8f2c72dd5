// Numbered reports run through the command-line driver on an imported
// project, as PDF and as plain text, through the same dispatcher as the
// program: the reports that are there write their file, the numbers without
// a system or with nothing to print fail and write nothing.
#include "foundation/cp1251.h"
#include "tests/integration/kvtoolrun.h"
#include "tests/support/dbfplain.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Only standard output is returned, and the exit status is dropped. If the command cannot run, the
// result is empty, so a search for expected text in it fails instead of passing unnoticed.
std::string command(const std::string &line)
{
    std::string out;
    if (FILE *pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The text of the written file in UTF-8: pdftotext for PDF, the Windows-1251
// bytes converted for plain text.
std::string filetext(const fs::path &file)
{
    // The final "-" sends the text to standard output, where command picks it up. With -layout the
    // words of a printed line stay on one line, so phrases can be searched for as they appear on
    // the page.
    if (file.extension() == ".pdf")
        return command("pdftotext -layout -enc UTF-8 '" + file.string() + "' -");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return cp1251::toutf8(bytes.str());
}

// The project is imported once for a suite and shared by its tests through static members, so
// tests must not change it. The derived suite runs the same setup again and gets a folder of its
// own.
class ReportTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        dir = kvtest::uniquetempdir("kv_reports");
        fs::create_directories(dir / "in");
        tzemgenoptions options;
        options.totalsubcompartments = 150;
        options.compartments = 6;
        const fs::path zem = dir / "in" / "les.zem";
        std::ofstream(zem, std::ios::binary) << generatezem(options).text;
        const tresult r = kvtool({"import", zem.string(), (dir / "data").string(), "--replace"});
        ASSERT_EQ(r.status, 0);
        // Only the first line of the output is the project folder. Without a line end, find gives
        // npos and the whole output is taken.
        project = r.out.substr(0, r.out.find('\n'));
        // The acceptance protocol reports the findings of a test.
        ASSERT_EQ(kvtool({"check", project + "/les.A"}).status, 0);
        // The sub-compartment table: the project code and "PO.DBF".
        for (const auto &entry : fs::directory_iterator(project)) {
            const std::string name = entry.path().filename().string();
            // The two dots stand for the project code, and the anchors keep out longer names.
            // Letter case is ignored, so "po.dbf" matches as well.
            if (std::regex_match(name, std::regex("^..PO\\.DBF$", std::regex::icase)))
                tpo = entry.path();
        }
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static inline fs::path dir;
    static inline std::string project;
    static inline fs::path tpo;
};

// One test per report number, so that the numbers run side by side.
class EachReportNumber : public ReportTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(EachReportNumber, WritesItsReportOrFailsWithoutAFile)
{
    ASSERT_FALSE(tpo.empty());
    // The lists print their areas with a decimal comma.
    char total[32];
    // The areas are added in full and rounded once, and then the point is swapped for a comma:
    // 1234.56 is looked for as "1234,6".
    std::snprintf(total, sizeof total, "%.1f", dbfplain::read(tpo).sum("LAREA"));
    std::string comma = total;
    comma[comma.find('.')] = ',';
    // The compartment sheet's total area of compartment 2: its rows as printed, added.
    int64_t tenths = 0;
    // Rows whose POD contains an asterisk are left out of the compartment's total.
    for (const auto &row : dbfplain::read(tpo).rows)
        if (row.at("OTDEL") == "2" && row.at("POD").find('*') == std::string::npos) {
            char area[32];
            // Each area is rounded as it is printed before it is added, and the sum is kept in
            // whole tenths so that no binary fraction builds up. Two areas of 1.26 print as 1.3
            // each and give 26 tenths, "2,6", whereas rounding their sum 2.52 would give "2,5".
            std::snprintf(area, sizeof area, "%.1f", std::strtod(row.at("LAREA").c_str(), nullptr));
            tenths += std::llround(std::strtod(area, nullptr) * 10);
        }
    const std::string sheettotal = std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
    // A case with written false expects a failing status and no file, and its texts are not used.
    // The options go after the output path on the command line.
    struct tcase {
        int number;
        bool written;
        std::vector<std::string> texts; // in the written file
        std::vector<std::string> options = {};
    };
    const tcase cases[] = {
        {1, true, {"ПРОТОКОЛ", "Файл: les.", "Общо грешки", "Тестването е извършено преди", "Стр: 1"}},
        {3, true, {"Пълен списък на подотделите", "Отдел", "Площ в ха.", "Стр: 1", comma}},
        {6, true, {"Пълен списък на подотделите държавна собственост", "Стр: 1"}},
        {8, true, {"Баланс на ГТ по землища и вид собственост", "Общо в ха:", comma}},
        {9, true, {"Разпределение на общата площ по вид на земите", "Всичко насаждения:"}},
        {12,
         true,
         {"Таксационно описание", "Подотдел:", "Сегашен състав", "Всичко", "Система: Kvellorn V3.00"}},
        {14, true, {"Стопански лист №0", "Брой подотдели"}},
        {15, true, {"Планиметражна ведомост за отдел №", "Подотдел"}},
        {11, true, {"ПРЕДОТДЕЛЕН ЛИСТ", ", отдел", "ВСИЧКО В ОТДЕЛА", sheettotal}, {"--compartment", "2"}},
        {0, false, {}},
        {2, false, {}},
        {13, false, {}},
        {18, false, {}},
        {255, false, {}},
    };
    // The case is looked up by number, so the order of the table does not matter. A number added
    // to the instantiation below without a case here stops at the assertion.
    const auto it = std::find_if(std::begin(cases), std::end(cases),
                                 [](const tcase &c) { return c.number == GetParam(); });
    ASSERT_NE(it, std::end(cases));
    const tcase &c = *it;
    for (const char *extension : {".pdf", ".txt"}) {
        SCOPED_TRACE(std::to_string(c.number) + extension);
        // The number and the extension are both in the name, so no report finds a file left by
        // another and takes it for its own.
        const fs::path out = dir / ("report" + std::to_string(c.number) + extension);
        std::vector<std::string> args = {"report", std::to_string(c.number), project + "/les.A",
                                         out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const tresult r = kvtool(args);
        // Any status other than 0 counts as failure. The file is checked separately, so a report
        // that fails but leaves a file behind is caught too.
        EXPECT_EQ(r.status == 0, c.written) << r.err;
        EXPECT_EQ(fs::exists(out), c.written);
        if (!c.written)
            continue;
        const std::string text = filetext(out);
        // Each text may stand anywhere, and their order is not checked. On failure just the first
        // 2000 bytes are shown, to keep the log readable.
        for (const std::string &t : c.texts)
            EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text.substr(0, 2000);
    }
}

// This list decides which numbers run: a case in the table above that is not named here is never
// tried.
INSTANTIATE_TEST_SUITE_P(Reports, EachReportNumber,
                         ::testing::Values(1, 3, 6, 8, 9, 12, 14, 15, 11, 0, 2, 13, 18, 255),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "report" + std::to_string(info.param);
                         });

TEST_F(ReportTest, BadArgumentsAndAMissingMapFail)
{
    // Number missing, not a number, or out of range; a map that does not exist; options without
    // their value; and an option name the command does not know. Calls that name an output share
    // a.pdf, which must never appear, so nothing has to be removed between them.
    const std::vector<std::vector<std::string>> calls = {
        {"report"},
        {"report", "x3", project + "/les.A", (dir / "a.pdf").string()},
        {"report", "256", project + "/les.A", (dir / "a.pdf").string()},
        {"report", "3", (dir / "nosuch.A").string(), (dir / "a.pdf").string()},
        {"report", "4", project + "/les.A", (dir / "a.pdf").string(), "--kind"},
        {"report", "11", project + "/les.A", (dir / "a.pdf").string(), "--compartment"},
        {"report", "11", project + "/les.A", (dir / "a.pdf").string(), "--otdel", "2"},
    };
    for (const std::vector<std::string> &args : calls) {
        const tresult r = kvtool(args);
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(fs::exists(dir / "a.pdf"));
    }
    // The compartment sheet names its compartment, one the project has.
    struct tmessage {
        std::vector<std::string> options;
        std::string error;
    };
    // The generated project has six compartments, so 99 is well formed but absent. The two
    // messages tell a missing choice from a wrong one.
    const tmessage sheets[] = {
        {{}, "Няма избран отдел"},
        {{"--compartment", "99"}, "Няма отдел 99"},
    };
    for (const tmessage &c : sheets) {
        std::vector<std::string> args = {"report", "11", project + "/les.A", (dir / "a.pdf").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const tresult r = kvtool(args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "a.pdf"));
    }
    // An unknown command must print the usage text, recognised here by its line for the report
    // command.
    EXPECT_NE(kvtool({"nosuchcommand"}).err.find("kvtool report NUMBER MAP.A OUT.pdf"), std::string::npos);
}

} // namespace
