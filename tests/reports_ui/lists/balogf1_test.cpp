// The OGF1 balance (report 9) and the 1ГТ table over generated projects with
// planted land kinds, forest kinds and storey-2 densities: every balance row,
// every printed row and every total line checked against the same balance
// computed here from the .DBF files with a plain reader.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "platform/db/dbf.h"
#include "platform/report/plaintext.h"
#include "reports/balogf1.h"
#include "reports/gt1.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "reports/ui/bgformsetup.h"
#include "reports/ui/rvwordogf1.h"
#include "tests/support/dbfplain.h"
#include "tests/support/reportproject.h"
#include "tests/support/wordreaders.h"
#include "tests/support/wordroute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// What a planted sub-compartment's species rows become.
enum class tspecies { keep, density3, nostorey2 };

struct tplant {
    int vp, vg;
    tspecies species = tspecies::keep;
    bool star = false; // a "*" in the sub-compartment's name
};

// Kinds the generator does not make (it makes land kinds 1-4, 7, 9, 11, 20
// and forest kinds 1-3, storey 2 with densities 5-10).
const std::vector<tplant> plants = {
    {1, 1, tspecies::density3},  // land kind 1 of density 3: row 2
    {2, 2, tspecies::nostorey2}, // no storey-2 rows: in no row
    {1, 7},                      // forest kind 7 in VG2
    {5, 5},                      // forest kind 5 in no column
    {6, 4},
    {6, 1},
    {10, 1},
    {13, 6},
    {8, 2},
    {12, 1},
    {14, 4},
    {15, 1},
    {21, 2},
    {3, 6},
    {11, 4},
    {4, 1, tspecies::keep, true}, // left out by its name
};

using tkey = std::pair<std::string, std::string>;

// Plants the cases into the project's first sub-compartments that have
// species rows, through the table layer with the project module closed.
void plant(reporttest::tproject &project, const std::vector<tplant> &cases)
{
    project.data->closetables();
    {
        db::Table po(project.tablefile("tpo"));
        db::Table dv(project.tablefile("tDV"));
        std::map<tkey, std::vector<uint32_t>> species;
        for (dv.first(); !dv.eof(); dv.next())
            species[{dv.asstring("OTDEL"), dv.asstring("POD")}].push_back(dv.recno());
        size_t next = 0;
        for (po.first(); !po.eof() && next < cases.size(); po.next()) {
            const tkey key{po.asstring("OTDEL"), po.asstring("POD")};
            if (!species.count(key))
                continue;
            const tplant &c = cases[next++];
            po.edit();
            po.setinteger("VP", c.vp);
            po.setinteger("VG", c.vg);
            if (c.star)
                po.setstring("POD", key.second + "*");
            po.post();
            for (uint32_t r : species[key]) {
                dv.moveto(r);
                dv.edit();
                if (c.species == tspecies::density3)
                    dv.setinteger("P", 3);
                if (c.species == tspecies::nostorey2)
                    dv.setinteger("ET", 1);
                dv.post();
            }
        }
        EXPECT_EQ(next, cases.size()) << "too few forest sub-compartments to plant into";
        po.flush();
        dv.flush();
    }
    project.data->SetDirEknm(project.folder(), project.map.gs().code());
}

void emptytables(reporttest::tproject &project)
{
    project.data->closetables();
    {
        db::Table po(project.tablefile("tpo"));
        po.zap();
        po.flush();
    }
    project.data->SetDirEknm(project.folder(), project.map.gs().code());
}

// The balance as the tables on disk give it, in hundredths of a hectare.
struct tbalance {
    std::map<int, std::array<int64_t, 7>> rows; // land kind -> VG1..VG7 (VG7 stays 0)
    int64_t all = 0;                            // the total area: every row, forest kind 5 left out

    static int64_t rowtotal(const std::array<int64_t, 7> &r)
    {
        return r[0] + r[1] + r[2] + r[3] + r[5] + r[6];
    }
};

tbalance expectedbalance(const reporttest::tproject &project)
{
    const dbfplain::ttable po = dbfplain::read(project.tablefile("tpo"));
    const dbfplain::ttable dv = dbfplain::read(project.tablefile("tDV"));
    std::map<tkey, int> smallest; // the smallest positive density of storey 2
    for (const auto &row : dv.rows) {
        const int p = std::atoi(row.at("P").c_str());
        if (std::atoi(row.at("ET").c_str()) != 2 || p <= 0)
            continue;
        const tkey key{row.at("OTDEL"), row.at("POD")};
        smallest[key] = smallest.count(key) ? std::min(smallest[key], p) : p;
    }
    tbalance b;
    for (const auto &row : po.rows) {
        const tkey key{row.at("OTDEL"), row.at("POD")};
        if (key.first.find('*') != std::string::npos || key.second.find('*') != std::string::npos)
            continue;
        int land = std::atoi(row.at("VP").c_str());
        if (land == 1 || land == 2) {
            if (!smallest.count(key))
                continue;
            land = smallest[key] >= 4 ? 1 : 2;
        } else if (land <= 2) {
            continue;
        }
        auto &r = b.rows[land];
        const int vg = std::atoi(row.at("VG").c_str());
        const int64_t area = std::llround(std::strtod(row.at("LAREA").c_str(), nullptr) * 100);
        if (vg >= 1 && vg <= 6)
            r[size_t(vg - 1)] += area;
        else if (vg == 7) // with the broad-leaved high forest
            r[1] += area;
    }
    for (const auto &[land, r] : b.rows)
        b.all += tbalance::rowtotal(r);
    return b;
}

// A figure as the report shows it: one decimal, "-" for what reads as zero.
std::string figure(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    const std::string t = text;
    return t == "0.0" || t == "-0.0" ? "-" : t;
}

std::string percent(const tbalance &b, int64_t area)
{
    if (b.all == 0)
        return "-";
    return figure((double(area) / 100) / ((double(b.all) / 100) / 100));
}

// VG1, VG2, VG3, VG4, VG6, the total and the percent of a line of sums.
std::vector<std::string> figures(const tbalance &b, const std::array<int64_t, 7> &r)
{
    std::vector<std::string> f;
    for (size_t i : {0, 1, 2, 3, 5})
        f.push_back(figure(double(r[i]) / 100));
    f.push_back(figure(double(tbalance::rowtotal(r)) / 100));
    f.push_back(percent(b, tbalance::rowtotal(r)));
    return f;
}

// The rows of the four tables: land kinds below 6, 6, 7 to 9, above 10.
bool intable(int table, int land)
{
    switch (table) {
    case 0:
        return land < 6;
    case 1:
        return land == 6;
    case 2:
        return land >= 7 && land <= 9;
    default:
        return land > 10;
    }
}

std::array<int64_t, 7> tablesum(const tbalance &b, int from, int to)
{
    std::array<int64_t, 7> sum{};
    for (const auto &[land, r] : b.rows)
        for (int t = from; t <= to; ++t)
            if (intable(t, land))
                for (size_t i = 0; i < 7; ++i)
                    sum[i] += r[i];
    return sum;
}

std::vector<std::string> words(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// The words after a label at the start of a line of the text; empty when
// no line starts with it. A label wider than its cell wraps at a blank: the
// line then starts with its first words and the next line holds the rest.
std::vector<std::string> after(const std::string &text, const std::string &label)
{
    const std::vector<std::string> name = words(label);
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(words(line));
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::vector<std::string> &w = lines[l];
        for (size_t k = name.size(); k >= 1; --k) {
            if (w.size() < k || !std::equal(name.begin(), name.begin() + long(k), w.begin()))
                continue;
            const std::vector<std::string> rest(name.begin() + long(k), name.end());
            if (rest.empty() || (l + 1 < lines.size() && lines[l + 1] == rest))
                return std::vector<std::string>(w.begin() + long(k), w.end());
        }
    }
    return {};
}

// Some line ends with these words.
bool lineendswith(const std::string &text, const std::vector<std::string> &end)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words(line);
        if (w.size() >= end.size() && std::equal(end.begin(), end.end(), w.end() - long(end.size())))
            return true;
    }
    return false;
}

std::string join(const std::vector<std::string> &w)
{
    std::string s;
    for (const auto &x : w)
        s += x + " ";
    return s;
}

// Every row and total line of the report's text against the balance.
void checkreport(const std::string &text, const tbalance &b)
{
    const char *labels[] = {
        "Всичко насаждения:", "Всичко залесена площ:", "Всичко незал. дървопр.:", "Всичко недървопр. площ:"};
    // The forested area adds the planted area to the stands.
    const int from[] = {0, 0, 2, 3};
    for (int t = 0; t < 4; ++t) {
        std::vector<std::string> line = figures(b, tablesum(b, from[t], t));
        // The forested area is "-" where the planted area's own total is zero.
        const std::vector<std::string> own = figures(b, tablesum(b, t, t));
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (own[i] == "-")
                line[i] = "-";
        EXPECT_EQ(join(after(text, labels[t])), join(line)) << labels[t];
    }
    std::vector<std::string> managed = figures(b, tablesum(b, 0, 3));
    managed.back() = b.all ? "100.0" : "-";
    EXPECT_EQ(join(after(text, "всичко устроена площ:")), join(managed));
    EXPECT_EQ(join(after(text, "в тч дъропр. площ:")), join(figures(b, tablesum(b, 0, 2))));

    for (const auto &[land, r] : b.rows) {
        if (land == 10)
            continue;
        EXPECT_TRUE(lineendswith(text, figures(b, r))) << "land kind " << land << ": " << join(figures(b, r));
    }
    if (b.rows.count(1)) {
        EXPECT_EQ(join(after(text, "Ест. пр. 0.4-1.0")), join(figures(b, b.rows.at(1))));
    }
    if (b.rows.count(2)) {
        EXPECT_EQ(join(after(text, "Ест. пр. 0.1-0.3")), join(figures(b, b.rows.at(2))));
    }
}

int balancefolders()
{
    int n = 0;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(fs::temp_directory_path(), ec))
        n += e.path().filename().string().rfind("kvbalogf1-", 0) == 0;
    return n;
}

class tmessages : public tasker
{
  public:
    tmessages() { setasker(this); }
    ~tmessages() override { setasker(nullptr); }
    int ask(const tmsgrequest &request) override
    {
        shown.push_back(cp1251::toutf8(request.text));
        return 0;
    }
    std::vector<std::string> shown;
};

struct tcase {
    const char *name;
    std::vector<tplant> plants;
    bool empty = false;
};

const tcase cases[] = {
    {"planted", plants},
    {"generated", {}},
    {"empty", {}, true},
};

void prepare(reporttest::tproject &project, const tcase &c)
{
    if (!c.plants.empty())
        plant(project, c.plants);
    if (c.empty)
        emptytables(project);
}

class BalOGF1 : public testing::TestWithParam<tcase>
{
  protected:
    static void SetUpTestSuite() { reports::registerreports(); }
};

TEST_P(BalOGF1, BalanceRowsAndEveryTotalAgreeWithTheTables)
{
    const tcase &c = GetParam();
    reporttest::tproject project;
    prepare(project, c);
    const tbalance expected = expectedbalance(project);
    if (!c.plants.empty()) {
        // The planted cases are really there.
        EXPECT_TRUE(expected.rows.count(2) && expected.rows.count(10) && expected.rows.count(6));
        EXPECT_GT(expected.rows.at(5)[4], 0) << "forest kind 5 kept in VG5";
    }
    const int before = balancefolders();

    // The temporary table, row by row.
    {
        auto module = reporttest::module(project, 9);
        reports::tbalogf1 balance(*module);
        balance.createogf1temptable();
        EXPECT_DOUBLE_EQ(module->totalarea, double(expected.all) / 100);
        const dbfplain::ttable table = dbfplain::read(balance.file());
        EXPECT_EQ(table.fields,
                  (std::vector<std::string>{"VP", "VG1", "VG2", "VG3", "VG4", "VG5", "VG6", "VG7"}));
        std::map<int, std::array<int64_t, 7>> rows;
        for (const auto &row : table.rows) {
            auto &r = rows[std::atoi(row.at("VP").c_str())];
            for (size_t i = 0; i < 7; ++i)
                r[i] = std::llround(std::strtod(row.at("VG" + std::to_string(i + 1)).c_str(), nullptr) * 100);
        }
        EXPECT_EQ(rows, expected.rows);
        EXPECT_TRUE(fs::exists(balance.file()));
        const fs::path folder = balance.folder();
        balance.close();
        EXPECT_TRUE(fs::exists(folder));
    }
    EXPECT_EQ(balancefolders(), before) << "the balance's folder goes with it";

    // The report, as PDF and as plain text.
    auto module = reporttest::module(project, 9);
    module->setuppending = false;
    const report::Document document = reporttest::runsystem(*module, "rtBalOGF1");
    EXPECT_EQ(balancefolders(), before);
    const reporttest::tpdf pdf = reporttest::writeandread(document, project.scratch(), c.name);
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_NE(pdf.text.find("Разпределение на общата площ по вид на земите и вид на горите в"),
              std::string::npos)
        << pdf.text;
    EXPECT_TRUE(lineendswith(pdf.text, {"Стр:", "1", "от", "1"})) << pdf.text;
    for (const char *heading : {"Вид на земите", "Иглолистни", "Всичко"})
        EXPECT_NE(pdf.text.find(heading), std::string::npos) << heading;
    checkreport(pdf.text, expected);
    checkreport(cp1251::toutf8(report::plaintext(document)), expected);
    // The column totals the module keeps for the copies of the report.
    const std::array<int64_t, 7> stands = tablesum(expected, 0, 0);
    EXPECT_DOUBLE_EQ(module->columntotals[0][0], double(stands[0]) / 100);
    EXPECT_DOUBLE_EQ(module->columntotals[0][7], double(tbalance::rowtotal(stands)) / 100);
}

INSTANTIATE_TEST_SUITE_P(Projects, BalOGF1, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<tcase> &info) {
                             return std::string(info.param.name);
                         });

TEST(BalOGF1Report, RunWithoutSetUpBuildsItsTableAndAMissingTableEndsTheRun)
{
    reports::registerreports();
    reporttest::tproject project;
    const tbalance expected = expectedbalance(project);
    const int before = balancefolders();
    {
        // The set-up never ran: the print builds the table itself.
        auto module = reporttest::module(project, 9);
        const report::Document document = reporttest::runsystem(*module, "rtBalOGF1");
        checkreport(cp1251::toutf8(report::plaintext(document)), expected);
    }
    project.data->closetables();
    fs::rename(project.tablefile("tDV"), project.scratch() / "dv.away");
    auto module = reporttest::module(project, 9);
    module->setuppending = false;
    EXPECT_THROW(reporttest::runsystem(*module, "rtBalOGF1"), std::exception);
    EXPECT_EQ(balancefolders(), before);
}

// ---- the balance in rich text

// The lines LibreOffice's text of the document must read, a cell a line:
// the headings, then each table's rows with the total lines right under
// the rows they sum; every figure from the sums of the .DBF files.
std::vector<std::string> expectedwordlines(const tbalance &b)
{
    std::vector<std::string> lines = {"Вид на земите",
                                      "Иглолистни",
                                      "Широкол. високостъб.",
                                      "Рекон струкция",
                                      "Превръ   щане",
                                      "Нискостъб     лени",
                                      "Всичко",
                                      "%"};
    const auto shares = [&](const std::array<int64_t, 7> &r) {
        std::vector<std::string> f;
        for (size_t i : {0, 1, 2, 3, 5})
            f.push_back(figure(double(r[i]) / 100));
        f.push_back(figure(double(tbalance::rowtotal(r)) / 100));
        f.push_back(b.all == 0 ? "-" : figure(double(tbalance::rowtotal(r)) * 100 / double(b.all)));
        return f;
    };
    const auto add = [&](const std::string &label, const std::array<int64_t, 7> &r) {
        if (!label.empty()) // a land kind the nomenclature does not name gives an empty line
            lines.push_back(label);
        for (const std::string &f : shares(r))
            lines.push_back(f);
    };
    const struct {
        const char *label;
        int from, to;
    } totals[] = {{"Всичко насаждения", 0, 0},    {"Всичко зелесена площ", 0, 1},
                  {"Всичко незал. площ", 2, 2},   {"Всичко недървопр. площ", 3, 3},
                  {"Всичко устроена площ", 0, 3}, {"в тч дървопр площ", 0, 2}};
    for (int t = 0; t < 4; ++t) {
        if (t > 0)
            add(totals[t - 1].label, tablesum(b, totals[t - 1].from, totals[t - 1].to));
        for (const auto &[land, r] : b.rows) {
            if (!intable(t, land))
                continue;
            std::string name = cp1251::toutf8(_dmNom()->codename("tNVP", land).substr(0, 30));
            if (t == 0 && land == 1)
                name = "ест. пр. 0.4-1.0";
            else if (t == 0 && land == 2)
                name = "ест. пр. 0.1-0.3";
            add(name, r);
        }
    }
    for (int t = 3; t < 6; ++t)
        add(totals[t].label, tablesum(b, totals[t].from, totals[t].to));
    return lines;
}

// The text's lines, blanks trimmed and runs of them made one, empty lines
// left out; the narrow blanks with which LibreOffice keeps runs of blanks
// are blanks.
std::vector<std::string> textlines(std::string text)
{
    for (size_t at; (at = text.find("\u2006")) != std::string::npos;)
        text.replace(at, 3, " ");
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::string w = join(words(line));
        if (!w.empty())
            out.push_back(w.substr(0, w.size() - 1));
    }
    return out;
}

// Every case's document built from its balance, then all of them read by
// LibreOffice in one start.
TEST(BalOGF1Word, EveryFigureAndTotalLineOfTheDocumentAgreesWithTheTables)
{
    reports::registerreports();
    struct tdone {
        std::string name;
        tbalance expected;
        fs::path file;
    };
    std::vector<tdone> done;
    kvtest::ttempdir out("balogf1word");
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        reporttest::tproject project;
        prepare(project, c);
        auto module = reporttest::module(project, 9);
        reports::tbalogf1 balance(*module);
        balance.createogf1temptable();
        reports::twordunit unit{std::string("държавно горско стопанство"_w), "Unit", "AB", "RDG"};
        const richtext::Document doc =
            reports::balogf1document(balance, *module, unit, std::string("17.12.2026 г."_w));
        // The filter is off again: the balance's every row shows.
        EXPECT_EQ(module->balancefiltermode, 0);
        db::Table &table = *balance.tBalOGF1();
        int rows = 0;
        for (table.first(); !table.eof() && !table.empty(); table.next())
            ++rows;
        EXPECT_EQ(size_t(rows), expectedbalance(project).rows.size());
        ASSERT_EQ(doc.body.size(), 4u);
        EXPECT_TRUE(std::get<richtext::Table>(doc.body[0]).headerrow);
        const fs::path file = out.path() / (std::string(c.name) + ".rtf");
        std::string error;
        ASSERT_TRUE(doc.save(file, error)) << error;
        done.push_back({c.name, expectedbalance(project), file});
    }
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the documents";
    std::vector<fs::path> files;
    for (const tdone &d : done)
        files.push_back(d.file);
    std::string log;
    ASSERT_TRUE(kvtest::sofficeconvertall(files, "txt:Text (encoded):UTF8", out.path(), &log)) << log;
    for (const tdone &d : done) {
        SCOPED_TRACE(d.name);
        const std::string text = kvtest::convertedtext(out.path() / (d.name + ".txt"));
        std::vector<std::string> expected = expectedwordlines(d.expected);
        for (std::string &line : expected)
            line = join(words(line)).substr(0, join(words(line)).size() - 1);
        EXPECT_EQ(textlines(text), expected) << text;
    }
    ASSERT_TRUE(kvtest::sofficeconvertall({files[0]}, "pdf", out.path(), &log)) << log;
    const std::string pdf =
        kvtest::run("pdftotext -layout -enc UTF-8 '" + (out.path() / "planted.pdf").string() + "' -");
    const std::string printed = join(words(pdf));
    EXPECT_NE(printed.find("Разпределение на общата площ по вид на земите и вид на горите в "),
              std::string::npos)
        << pdf;
    EXPECT_NE(printed.find("държавно горско стопанство: Unit, КОД: AB, РДГ: RDG ДАТА:17.12.2026 г. 1 "),
              std::string::npos)
        << pdf;
    if (const char *shots = std::getenv("KV_SHOTS"); shots && *shots)
        kvtest::run("pdftoppm -png -r 70 -f 1 -l 1 '" + (out.path() / "planted.pdf").string() + "' '" +
                    std::string(shots) + "/balogf1word'");
}

// Through the program's output dialog of report 9: "към WORD" pressed with
// the save dialog cancelled (the dialog stays), then again (the document is
// written under "BalOGf1" in the map's folder and opened once); the report
// printed afterwards still shows every table with its own rows and the
// shares of the whole area counted once.
TEST(BalOGF1Word, TheOutputDialogWritesTheDocumentAndTheReportPrintsAsBefore)
{
    reports::registerreports();
    reporttest::tproject project;
    plant(project, plants);
    const tbalance expected = expectedbalance(project);
    kvtest::twordroute w(project.scratch());
    kvtest::twordoutput output(w, {false, true}, true);
    const auto printers = TBGSetup::printerdevices();
    TBGSetup::printerdevices() = [] { return std::vector<tprinterdevice>{}; };
    const reports::treportresult result = reports::runreport(9, project.map, *project.data, _dmNom(), output);
    TBGSetup::printerdevices() = printers;
    EXPECT_EQ(result, reports::treportresult::done);
    EXPECT_TRUE(output.enabled);
    EXPECT_EQ(output.shownagain, (std::vector<bool>{true, false}));
    ASSERT_EQ(w.asked.size(), 2u);
    EXPECT_EQ(w.asked[1].name, "BalOGf1");
    EXPECT_EQ(fs::path(w.asked[1].folder), fs::path(project.folder()));
    EXPECT_EQ(w.opened, std::vector<fs::path>{project.scratch() / "BalOGf1.rtf"});
    EXPECT_GT(fs::file_size(project.scratch() / "BalOGf1.rtf"), 0u);
    checkreport(output.printed, expected);
    EXPECT_EQ(reports::reportcells().balancefiltermode, 0);
    reports::reportcells() = {};
}

// ---- the 1ГТ table

// The land kinds each column of the two form tables takes.
struct tcolumn {
    int tnum, column;
    std::vector<int> kinds;
    bool above10 = false;
};

const std::vector<tcolumn> gt1columns = {
    {1, 1, {1}},
    {1, 2, {3}},
    {1, 3, {4}},
    {1, 4, {2}},
    {1, 5, {5}},
    {1, 6, {6}},
    {1, 7, {}},
    {1, 8, {7, 9}},
    {1, 9, {}, true},
    {2, 1, {8}},
    {2, 2, {9}},
    {2, 3, {7}},
    {2, 4, {13}},
    {2, 5, {12}},
    {2, 6, {11}},
    {2, 7, {14}},
    {2, 8, {15, 16, 17, 19, 29,  34,  48,  94,  71,  72,  73, 74,
            75, 76, 77, 79, 101, 103, 105, 106, 108, 109, 111}},
    {2, 9, {20, 21, 22, 23, 24, 25, 28, 30, 31, 33, 59, 60, 62, 65, 67, 68, 69, 70, 92, 83, 90, 95}},
};

// (VG, TNUM) -> C1..C9 in hundredths, of the rows with TNUM below 3, or of all.
std::map<std::pair<int, int>, std::array<int64_t, 9>> gt1table(const fs::path &file, bool computedonly)
{
    std::map<std::pair<int, int>, std::array<int64_t, 9>> rows;
    for (const auto &row : dbfplain::read(file).rows) {
        const int tnum = std::atoi(row.at("TNUM").c_str());
        if (computedonly && tnum >= 3)
            continue;
        const std::pair<int, int> key{std::atoi(row.at("VG").c_str()), tnum};
        EXPECT_FALSE(rows.count(key)) << "a second row of VG " << key.first << " TNUM " << tnum;
        auto &r = rows[key];
        for (size_t c = 0; c < 9; ++c)
            r[c] = std::llround(std::strtod(row.at("C" + std::to_string(c + 1)).c_str(), nullptr) * 100);
    }
    return rows;
}

std::map<std::pair<int, int>, std::array<int64_t, 9>> expectedgt1(const tbalance &b)
{
    std::map<std::pair<int, int>, std::array<int64_t, 9>> rows;
    const std::pair<int, size_t> kinds[] = {{1, 0}, {2, 1}, {4, 3}, {6, 5}};
    for (const auto &[vg, slot] : kinds)
        for (const tcolumn &col : gt1columns) {
            auto &r = rows[{vg, col.tnum}];
            for (const auto &[land, values] : b.rows)
                if ((col.above10 && land > 10) || std::count(col.kinds.begin(), col.kinds.end(), land))
                    r[size_t(col.column - 1)] += values[slot];
        }
    return rows;
}

TEST_P(BalOGF1, GT1TableComputedRowsAgreeWithTheBalance)
{
    const tcase &c = GetParam();
    reporttest::tproject project;
    prepare(project, c);
    const tbalance balance = expectedbalance(project);
    auto module = reporttest::module(project, 10);
    const fs::path file = reports::gt1tablefile(*module);
    ASSERT_FALSE(fs::exists(file));

    // A table that is not there is made with its eleven fields.
    ASSERT_TRUE(reports::build1gttable(*module));
    const std::vector<std::string> fields = {"VG", "C1", "C2", "C3", "C4",  "C5",
                                             "C6", "C7", "C8", "C9", "TNUM"};
    EXPECT_EQ(dbfplain::read(file).fields, fields);
    const auto want = expectedgt1(balance);
    const auto computed = gt1table(file, true);
    EXPECT_EQ(computed, want);
    for (const auto &[key, row] : computed) {
        if (key.second != 1)
            continue;
        EXPECT_EQ(row[6], 0) << "C7 of table 1, VG " << key.first;
        if (!balance.rows.count(6)) {
            EXPECT_EQ(row[5], 0) << "C6 of table 1 without land kind 6";
        }
    }

    // Rows read from a workbook stay; the computed ones are replaced, not added.
    {
        db::Table t(file);
        t.append();
        t.setinteger("VG", 1);
        t.setfloat("C1", 12.5);
        t.setinteger("TNUM", 3);
        t.post();
        t.flush();
    }
    ASSERT_TRUE(reports::build1gttable(*module));
    EXPECT_EQ(gt1table(file, true), want);
    const auto all = gt1table(file, false);
    ASSERT_TRUE(all.count({1, 3}));
    EXPECT_EQ(all.at({1, 3})[0], 1250);
    EXPECT_EQ(all.size(), 9u);
}

TEST(GT1Table, MissingTablesStopWithTheirMessageAndLeaveTheTable)
{
    reporttest::tproject project;
    auto module = reporttest::module(project, 10);
    tmessages messages;
    {
        // The balance was never built.
        reports::tbalogf1 balance(*module);
        reports::createofg1newtable(*module);
        EXPECT_FALSE(reports::fillofg1newtable(*module, balance));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].rfind("Временния файл ", 0), 0u) << messages.shown[0];
        EXPECT_NE(messages.shown[0].find("BalOGF1.dbf не е създаден"), std::string::npos)
            << messages.shown[0];
        EXPECT_TRUE(dbfplain::read(reports::gt1tablefile(*module)).rows.empty());
    }
    messages.shown.clear();
    {
        reports::tbalogf1 balance(*module);
        balance.createogf1temptable();
        fs::remove(reports::gt1tablefile(*module));
        EXPECT_FALSE(reports::fillofg1newtable(*module, balance));
        ASSERT_EQ(messages.shown.size(), 1u);
        const std::string want = "Файлът " + cp1251::toutf8(project.folder()) +
                                 cp1251::toutf8(project.map.gs().code()) + "OGF1.dbf не съществува";
        EXPECT_EQ(messages.shown[0], want);
        EXPECT_FALSE(fs::exists(reports::gt1tablefile(*module)));
    }
}

} // namespace
