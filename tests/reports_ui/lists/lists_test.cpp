// The sub-compartment lists, the balance by land district and ownership, the
// management sheet and the planimetry list run on a generated project whose
// codes the test spreads over the kinds; every total is compared with the
// same sum taken from the .DBF files by the plain reader.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "platform/report/plaintext.h"
#include "reports/balgf.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "reports/spislists.h"
#include "reports/stoplist.h"
#include "tests/support/dbfplain.h"
#include "tests/support/reportproject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using row_t = std::map<std::string, std::string>;

std::string utf8(std::string_view cp1251text)
{
    return fromwin(cp1251text).toStdString();
}

// A missing column counts as 0, and so does a blank field, since strtod finds no digits in it. The
// sums below can therefore add any row without checking it first.
double num(const row_t &row, const std::string &field)
{
    auto it = row.find(field);
    return it == row.end() ? 0 : std::strtod(it->second.c_str(), nullptr);
}

// A "*" anywhere in the compartment or the sub-compartment name keeps the row out of the lists and
// the balance. at() throws when a column is missing, so a changed table layout fails the test
// instead of passing rows through.
bool listed(const row_t &row)
{
    return row.at("OTDEL").find('*') == std::string::npos && row.at("POD").find('*') == std::string::npos;
}

// One decimal with the decimal comma, as the reports print.
std::string tenths(double value)
{
    char buf[64];
    // "%.1f" writes no thousands separator, so the only "." is the decimal one: 1234.56 becomes
    // "1234.6" and then "1234,6".
    std::snprintf(buf, sizeof buf, "%.1f", value);
    std::string s = buf;
    for (char &c : s)
        if (c == '.')
            c = ',';
    return s;
}

// Strips blanks and tabs at both ends. The early return for a string of blanks only keeps npos out
// of the length: "  ab " has its first letter at 2 and its last at 3, which gives a length of 2.
std::string trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Drops blank lines, so that back() is the last printed line, where the tests look for the totals.
// A form feed stands at a page change: a line holding one is kept only for what follows it, so
// "\fTitle" gives "Title" and a feed with nothing after it gives no line.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        if (!trim(line).empty() && line.find('\f') == std::string::npos)
            out.push_back(line);
        else if (line.find('\f') != std::string::npos && !trim(line.substr(line.find('\f') + 1)).empty())
            out.push_back(line.substr(line.find('\f') + 1));
    return out;
}

// Splits at white space, so a cell of several words takes several entries. Callers therefore
// address cells from the start or the end of the line, where the cells are single words.
std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Collapses runs of blanks, as the text of a PDF does not keep them.
std::string squeezed(const std::string &text)
{
    // Only blanks collapse; line breaks stay, so a phrase is still found within one line only. A
    // leading run is kept as a single blank, which the search for " 77/ю" relies on.
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

// Spreads the generated rows over the ownership kinds, territory kinds and
// land districts (one district without a name row), and gives one row a
// name with "*".
void spreadcodes(reporttest::tproject &project)
{
    std::vector<int64_t> districts;
    // A project may come without the district table. The list then holds just the district added
    // below, and the spreading still works.
    if (fs::exists(project.tablefile("tZE")))
        for (const row_t &row : dbfplain::read(project.tablefile("tZE")).rows)
            districts.push_back(std::atoll(row.at("ZEML").c_str()));
    // The district without a name row. It goes last, and it also keeps the list from being empty,
    // which the modulo below needs.
    districts.push_back(77);
    // Sixteen entries, taken in turn. Code 13 belongs to none of the balance's columns, so its
    // rows must be missing there while the full list still prints them; 2 and 5 occur twice.
    const int64_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 99, 13, 2, 5};
    db::Table po(project.tablefile("tpo"));
    int i = 0;
    for (po.first(); !po.eof() && !po.empty(); po.next(), ++i) {
        po.edit();
        po.setinteger("VS", kinds[i % std::size(kinds)]);
        po.setinteger("VT", 1 + i % 3);
        // A district is kept for seven rows while the ownership kinds change on every row: rows 0
        // to 6 go to the first district, 7 to 13 to the next. So a district gets several kinds.
        po.setinteger("ZEML", districts[size_t(i / 7) % districts.size()]);
        // The fifth row visited has VS 4 and VT 2 by then, so it would count in the balance and in
        // the VT list if its "*" were ignored.
        if (i == 4)
            po.setstring("POD", "*z");
        po.post();
    }
}

// The tests ask for a report system by its name, so the systems are registered once, before the
// first test of the suite runs.
class Lists : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { reports::registerreports(); }
};

// One list report: the number its module is made with, the kind chosen in it, the title to find,
// and in "holds" the report's selection restated on the plain .DBF row. The expected rows thus
// come from a condition written apart from the report's own.
struct tlistcase {
    const char *system;
    uint8_t number;
    int32_t kind;
    const char *kindname; // UTF-8
    const char *title;    // UTF-8
    std::function<bool(const row_t &)> holds;
};

TEST_F(Lists, SubcompartmentListsPrintTheirRowsAndTheTotalOfTheTable)
{
    tzemgenoptions options = reporttest::tproject::defaultoptions();
    // Enough rows for the full list to run over one page; the last check of the loop asks for at
    // least two pages there.
    options.totalsubcompartments = 180;
    options.compartments = 6;
    reporttest::tproject project(options);
    spreadcodes(project);
    // Read after spreadcodes, so that the expected rows carry the new codes and the starred name.
    const std::vector<row_t> rows = dbfplain::read(project.tablefile("tpo")).rows;

    const std::vector<tlistcase> cases = {
        {"rptSpisAll", 3, 0, "", "Пълен списък на подотделите в", [](const row_t &) { return true; }},
        {"rptSpisDS", 6, 0, "", "Пълен списък на подотделите държавна собственост",
         [](const row_t &r) { return num(r, "VS") == 1 || num(r, "VS") == 2; }},
        {"rptspisVS", 4, 5, "Частна", "Списък на подотделите Частна собственост",
         [](const row_t &r) { return num(r, "VS") == 5; }},
        {"rptSpisVT", 5, 2, "Горска", "Списък на подотделите с вид територия Горска",
         [](const row_t &r) { return num(r, "VT") == 2; }},
    };
    for (const tlistcase &c : cases) {
        SCOPED_TRACE(c.system);
        // A new module for each case, so that a kind chosen for one list cannot carry over to the
        // next.
        auto module = reporttest::module(project, c.number);
        module->chosenkindcode = c.kind;
        // The kind's name is handed over in CP1251, and the title check below finds it again at
        // the end of the title.
        module->chosenkindname = towin(QString::fromUtf8(c.kindname));
        const report::Document document = reporttest::runsystem(*module, c.system);
        const reporttest::tpdf pdf = reporttest::writeandread(document, project.scratch(), c.system);

        double total = 0;
        std::vector<std::string> expected; // "OTDEL POD" in the printed order
        for (const row_t &r : rows)
            if (listed(r) && c.holds(r)) {
                total += num(r, "LAREA");
                // The same form as the first two words of a printed row, so that both sides
                // compare as plain strings.
                expected.push_back(r.at("OTDEL") + " " + utf8(r.at("POD")));
            }
        // Without a matching row an empty list would pass the comparisons below.
        ASSERT_FALSE(expected.empty());
        // Both sides are sorted as strings, so "10 a" stands before "2 a". The comparison
        // therefore covers which rows are printed, duplicates included, and not the order they are
        // printed in.
        std::sort(expected.begin(), expected.end());

        EXPECT_NE(pdf.text.find(c.title), std::string::npos) << pdf.text;
        // The page line appears once on every page, so its count has to equal the number of pages;
        // the next check looks for that number after "от".
        EXPECT_EQ(count(pdf.text, "Стр: "), pdf.pages);
        EXPECT_NE(squeezed(pdf.text).find("от " + std::to_string(pdf.pages)), std::string::npos);
        // Every printed row of the text copy: compartment, sub-compartment, ..., area.
        const std::string plain = utf8(report::plaintext(document));
        std::vector<std::string> printed;
        double rowsum = 0;
        const std::vector<std::string> all = lines(plain);
        for (const std::string &line : all) {
            const std::vector<std::string> w = words(line);
            // A list row starts with the compartment's number and ends with an area that has a
            // decimal comma. The total stands alone on its line and so fails the test for three
            // words. The cast is needed because the first byte of a Cyrillic word may be a
            // negative char, which isdigit does not accept.
            if (w.size() >= 3 && std::isdigit(uint8_t(w[0][0])) && w.back().find(',') != std::string::npos) {
                printed.push_back(w[0] + " " + w[1]);
                std::string area = w.back();
                // strtod in the C locale would stop at the comma and read "1,5" as 1.
                area[area.find(',')] = '.';
                rowsum += std::strtod(area.c_str(), nullptr);
            }
        }
        std::vector<std::string> sortedprinted = printed;
        std::sort(sortedprinted.begin(), sortedprinted.end());
        EXPECT_EQ(sortedprinted, expected) << plain;
        EXPECT_EQ(trim(all.back()), tenths(total));
        EXPECT_EQ(trim(lines(pdf.text).back()), tenths(total));
        // A printed area is off by at most 0.05 from the table's, so the tolerance grows with the
        // rows: 20 rows may differ by 1.0 in all. The printed total is held to the exact sum
        // instead, by the two checks above.
        EXPECT_NEAR(rowsum, total, 0.05 * double(printed.size()) + 1e-9);
        EXPECT_GE(pdf.pages, c.number == 3 ? 2 : 1);
    }
}

TEST_F(Lists, SelectedOnlyListsTheSubcompartmentsOfTheSelectedCompartments)
{
    reporttest::tproject project;
    // The same module serves both runs of this test, so the selection made in between has to be
    // picked up when the report runs and not when the module is made.
    auto module = reporttest::module(project, 3);
    module->selectedonly = true;

    // Nothing selected: the header and an empty table.
    {
        const reporttest::tpdf pdf =
            reporttest::writeandread(reporttest::runsystem(*module, "rptSpisAll"), project.scratch(), "none");
        EXPECT_NE(pdf.text.find("Списък на избраните подотдели в"), std::string::npos) << pdf.text;
        EXPECT_EQ(trim(lines(pdf.text).back()), "0,0");
    }
    // One compartment selected as a whole lists all its sub-compartments.
    totdel *otdel = project.map.otdels().at(1);
    otdel->Select();
    // The map's name is trimmed to compare with the OTDEL text of the .DBF rows and with the first
    // word of a printed row.
    const std::string name = trim(otdel->name);
    double total = 0;
    int expected = 0;
    for (const row_t &r : dbfplain::read(project.tablefile("tpo")).rows)
        if (r.at("OTDEL") == name && listed(r)) {
            total += num(r, "LAREA");
            ++expected;
        }
    ASSERT_GT(expected, 0);
    const report::Document document = reporttest::runsystem(*module, "rptSpisAll");
    const reporttest::tpdf pdf = reporttest::writeandread(document, project.scratch(), "one");
    const std::string plain = utf8(report::plaintext(document));
    int printed = 0;
    for (const std::string &line : lines(plain)) {
        const std::vector<std::string> w = words(line);
        if (w.size() >= 3 && std::isdigit(uint8_t(w[0][0])) && w.back().find(',') != std::string::npos) {
            // A row of another compartment fails here with its own line shown; the count below
            // then catches rows that are missing.
            EXPECT_EQ(w[0], name) << line;
            ++printed;
        }
    }
    EXPECT_EQ(printed, expected) << plain;
    EXPECT_EQ(trim(lines(pdf.text).back()), tenths(total));
}

TEST_F(Lists, BalanceSumsTheAreasByLandDistrictAndOwnership)
{
    tzemgenoptions options = reporttest::tproject::defaultoptions();
    options.totalsubcompartments = 120;
    options.compartments = 4;
    reporttest::tproject project(options);
    spreadcodes(project);

    // The expected columns: VS0, 1+2, 3+4, 5 .. 11, 99 and the row total.
    std::map<int64_t, std::array<double, 13>> bydistrict;
    // Eleven of the thirteen places are used, 0 to 10; the rest stay 0 and do not affect the sums.
    std::array<double, 13> totals{};
    for (const row_t &r : dbfplain::read(project.tablefile("tpo")).rows) {
        if (!listed(r))
            continue;
        const int vs = int(num(r, "VS"));
        // The pairs 1+2 and 3+4 share a column, so from code 5 on the column is the code less 2: 5
        // goes to column 3 and 11 to column 9. Code 99 takes column 10, and a code outside these,
        // such as 13, is left out of the district and of the totals.
        int column = vs == 0 ? 0 : vs <= 2 ? 1 : vs <= 4 ? 2 : vs <= 11 ? vs - 2 : vs == 99 ? 10 : -1;
        if (column < 0)
            continue;
        // A district's array starts with zeros when it is first named here, so a district whose
        // rows were all left out above has no entry at all.
        bydistrict[int64_t(num(r, "ZEML"))][size_t(column)] += num(r, "LAREA");
        totals[size_t(column)] += num(r, "LAREA");
    }
    double grand = 0;
    for (int c = 0; c < 11; ++c)
        grand += totals[size_t(c)];
    // The balance prints "-" where the tenths would show zero: 0.04 gives "-" and 0.06 gives
    // "0,1".
    auto cell = [](double v) { return std::fabs(v) < 0.05 ? std::string("-") : tenths(v); };

    auto module = reporttest::module(project, 8);
    const report::Document document = reporttest::runsystem(*module, "rptBalGF");
    const reporttest::tpdf pdf = reporttest::writeandread(document, project.scratch(), "balgf");
    EXPECT_NE(pdf.text.find("Баланс на ГТ по землища и вид собственост"), std::string::npos) << pdf.text;
    EXPECT_NE(pdf.text.find("Няма данни"), std::string::npos) << "the district without a name row";
    EXPECT_EQ(pdf.pages, 1);

    // The footer's first three words are its label, which leaves twelve cells: the eleven columns
    // and the grand total. A district row is known by at least twelve words with a "-" or a comma
    // number at the end, which a heading does not have.
    std::vector<std::string> footer;
    int districtrows = 0;
    for (const std::string &line : lines(utf8(report::plaintext(document)))) {
        std::vector<std::string> w = words(line);
        if (line.find("Общо в ха:") != std::string::npos)
            footer.assign(w.begin() + 3, w.end());
        else if (w.size() >= 12 && (w.back() == "-" || w.back().find(',') != std::string::npos))
            ++districtrows;
    }
    std::vector<std::string> expected;
    for (int c = 0; c < 11; ++c)
        expected.push_back(cell(totals[size_t(c)]));
    expected.push_back(cell(grand));
    EXPECT_EQ(footer, expected);
    // Each district with an area above 0.001 in at least one column counts once, whatever the
    // number of its columns, since it should take one printed row.
    int nonempty = 0;
    for (const auto &[district, areas] : bydistrict)
        for (double a : areas)
            if (std::fabs(a) > 0.001) {
                ++nonempty;
                break;
            }
    EXPECT_EQ(districtrows, nonempty);

    // The rows as built: the total of each row is the sum of its kinds.
    db::Database database(project.tablefile("tpo").parent_path());
    for (const reports::tBalGF &row :
         reports::filltable(database, db::quoteidentifier(project.tablefile("tpo").filename().string()))) {
        // at() throws for a district the .DBF rows do not have, so a row made up by the report
        // cannot pass.
        const auto &areas = bydistrict.at(row.zeml);
        // The built rows hold hundredths, so 12.34 is kept as 1234. Columns 1 and 2 are the ones
        // that join two ownership codes each.
        EXPECT_NEAR(double(row.vsdarj()) / 100, areas[1], 0.001);
        EXPECT_NEAR(double(row.vsobsht()) / 100, areas[2], 0.001);
        double sum = 0;
        for (double a : areas)
            sum += a;
        EXPECT_NEAR(double(row.Total()) / 100, sum, 0.001);
    }
}

TEST_F(Lists, AnEmptyProjectPrintsTheHeadersAndZeroTotals)
{
    reporttest::tproject project;
    {
        // The inner block ends the life of both table objects before the reports open the same
        // files.
        db::Table po(project.tablefile("tpo"));
        po.zap();
        db::Table o(project.tablefile("tOtdeli"));
        o.zap();
    }
    struct tcase {
        const char *system;
        const char *title;
        const char *total;
    };
    // No kind is chosen, so the titles of rptspisVS and rptSpisVT are matched only by their fixed
    // beginning. The balance shows its empty total as "-", the others as "0,0". The system is
    // taken by name, so module number 3 serves them all.
    const tcase cases[] = {
        {"rptSpisAll", "Пълен списък на подотделите в", "0,0"},
        {"rptSpisDS", "Пълен списък на подотделите държавна собственост", "0,0"},
        {"rptspisVS", "Списък на подотделите", "0,0"},
        {"rptSpisVT", "Списък на подотделите с вид територия", "0,0"},
        {"rptBalGF", "Баланс на ГТ по землища и вид собственост", "-"},
        {"rptStopList", "Стопански лист №0", "0,0"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.system);
        auto module = reporttest::module(project, 3);
        const reporttest::tpdf pdf =
            reporttest::writeandread(reporttest::runsystem(*module, c.system), project.scratch(), c.system);
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_NE(pdf.text.find(c.title), std::string::npos) << pdf.text;
        EXPECT_NE(squeezed(pdf.text).find("Стр: 1 от 1"), std::string::npos) << pdf.text;
        const std::vector<std::string> all = lines(pdf.text);
        ASSERT_FALSE(all.empty());
        // Only the last word is compared, because some of these footers hold more than the total,
        // such as a label or a count.
        EXPECT_EQ(words(all.back()).back(), c.total) << pdf.text;
    }
}

TEST(AreaBalance, TenthsRoundHalvesToEvenAndTheStepsGoToTheLargestParts)
{
    // A tenth of a hectare is 1000 square metres, so the rounding works on the remainder of a
    // division by 1000.
    struct tround {
        int64_t squaremetres, tenths;
    };
    // Exact halves go to the even tenth: 500 gives 0, 1500 and 2500 both give 2, and -1500 gives
    // -2. One metre over the half, 501, already gives 1.
    for (const tround &c : std::vector<tround>{{0, 0},
                                               {300, 0},
                                               {449, 0},
                                               {500, 0},
                                               {501, 1},
                                               {1250, 1},
                                               {1500, 2},
                                               {2500, 2},
                                               {3750, 4},
                                               {-1500, -2}})
        EXPECT_EQ(reports::squaremetrestenths(c.squaremetres), c.tenths) << c.squaremetres;

    // The rounded parts, the keys that rank them, the sum they should reach, and the return value
    // and parts expected afterwards.
    struct tspread {
        std::vector<int64_t> tenths, keys;
        int64_t target;
        bool ok;
        std::vector<int64_t> result;
    };
    // The difference to the target is handed out in single steps, at most one per part, to the
    // largest keys first. In the second case 5+9+7 is 21, two above 19, so the parts with keys 9
    // and 7 lose one each. In the third, 21 is two short of 23, and keys 70 and 50 gain one each.
    // Equal keys are served in their order.
    const std::vector<tspread> cases = {
        // Three parts of 1250 m2 in a whole of 0.375 ha: the first one gets 0.2.
        {{1, 1, 1}, {1, 1, 1}, 4, true, {2, 1, 1}},
        {{5, 9, 7}, {5, 9, 7}, 19, true, {5, 8, 6}},
        {{5, 9, 7}, {50, 10, 70}, 23, true, {6, 9, 8}},
        {{3, 3}, {3, 3}, 6, true, {3, 3}},
        // More steps than parts: nothing changes.
        {{1}, {1}, 5, false, {1}},
        {{}, {}, 1, false, {}},
    };
    for (const tspread &c : cases) {
        // spreadtenths changes the vector it is given, so it works on a copy of the constant case.
        // That also shows whether a refused spread left the parts as they were.
        std::vector<int64_t> t = c.tenths;
        EXPECT_EQ(reports::spreadtenths(t, c.keys, c.target), c.ok);
        EXPECT_EQ(t, c.result);
    }
}

// A compartment's sub-compartments of the given areas (m2), in POD order.
void setareas(reporttest::tproject &project, const std::string &otdel, const std::vector<int64_t> &areas)
{
    db::Table po(project.tablefile("tpo"));
    po.addindex("OTDEL+POD");
    po.setindex("OTDEL+POD");
    // Counts this compartment's rows only, so the areas are dealt out in index order and start
    // again when they run out; a single area goes to all rows. The list must not be empty because
    // of the modulo.
    size_t i = 0;
    for (po.first(); !po.eof() && !po.empty(); po.next())
        if (trim(po.asstring("OTDEL")) == otdel) {
            po.edit();
            po.setinteger("AREA", areas.at(i++ % areas.size()));
            po.post();
        }
}

// A compartment's sub-compartments in the program's index order (OTDEL+POD).
std::vector<row_t> compartmentrows(reporttest::tproject &project, const std::string &otdel)
{
    // XA is returned as an empty text when it is null, which num() reads as 0. RECNO lets a caller
    // go back to the same record with a table object of its own, whatever order that one is in.
    std::vector<row_t> out;
    db::Table po(project.tablefile("tpo"), db::Table::Mode::readonly);
    po.addindex("OTDEL+POD");
    po.setindex("OTDEL+POD");
    for (po.first(); !po.eof() && !po.empty(); po.next())
        if (trim(po.asstring("OTDEL")) == otdel)
            out.push_back({{"POD", po.asstring("POD")},
                           {"XA", po.isnull(po.fieldindex("XA")) ? std::string() : trim(po.asstring("XA"))},
                           {"RECNO", std::to_string(po.recno())}});
    return out;
}

TEST_F(Lists, PlanimetryBalancesTheCompartmentAndListsItsSubcompartments)
{
    reporttest::tproject project;
    const std::string otdel = trim(project.data->table("tOtdeli")->asstring("OTDEL"));
    // Equal small parts whose rounded sum falls short of the rounded whole.
    setareas(project, otdel, {1250});
    const std::vector<row_t> before = compartmentrows(project, otdel);
    const size_t n = before.size();
    // Records 1 and 2 are changed below. Three is also the smallest count for which the balance
    // has work to do: 2500 m2 rounds to 2 tenths, equal to two parts of 1, but 3750 rounds to 4
    // against three parts of 1.
    ASSERT_GE(n, 3u);
    // A cut-out shows where it was cut from.
    {
        db::Table po(project.tablefile("tpo"));
        ASSERT_TRUE(po.moveto(uint32_t(std::stoul(before[1].at("RECNO")))));
        po.edit();
        po.setstring("OTDELOUT", "77");
        po.setstring("PODOUT", "ю"_w);
        po.post();
        // Names with "*" are listed here, unlike in the other lists.
        ASSERT_TRUE(po.moveto(uint32_t(std::stoul(before[2].at("RECNO")))));
        po.edit();
        // The new name can move the row within the OTDEL+POD index. The rows are therefore read
        // anew after the run, and the check below goes by position and not by name.
        po.setstring("POD", "*q");
        po.post();
    }
    auto module = reporttest::module(project, 15);
    const reporttest::tpdf pdf =
        reporttest::writeandread(reporttest::runsystem(*module, "rptPlanVed"), project.scratch(), "planved");
    // The report takes the compartment of the record on which the project's own tOtdeli table
    // stands, the same one the areas were set for.
    EXPECT_EQ(reports::planimetrycompartment(), project.data->table("tOtdeli")->asstring("OTDEL"));

    const std::vector<row_t> after = compartmentrows(project, otdel);
    const int64_t whole = reports::squaremetrestenths(int64_t(1250 * n));
    double sum = 0;
    // The steps go to the first of the equal parts in index order.
    for (size_t i = 0; i < after.size(); ++i) {
        sum += num(after[i], "XA");
        // With n = 4 the whole is 5000 m2, or 5 tenths, while the parts give 4: the row at index 0
        // gets 0.2 and the others 0.1.
        EXPECT_NEAR(num(after[i], "XA"), int64_t(i) < whole - int64_t(n) ? 0.2 : 0.1, 1e-6) << i;
    }
    EXPECT_NEAR(sum, double(whole) / 10, 1e-6);

    EXPECT_NE(squeezed(pdf.text).find("Планиметражна ведомост за отдел № " + otdel), std::string::npos)
        << pdf.text;
    EXPECT_NE(pdf.text.find("РУГ "), std::string::npos);
    EXPECT_NE(squeezed(pdf.text).find(" 77/ю"), std::string::npos) << pdf.text;
    EXPECT_NE(pdf.text.find("*q"), std::string::npos) << pdf.text;
    // The second word of the footer is the number of sub-compartments and the last one their area.
    const std::vector<std::string> footer = words(lines(pdf.text).back());
    ASSERT_GE(footer.size(), 4u);
    EXPECT_EQ(footer[1], std::to_string(n));
    EXPECT_EQ(footer.back(), tenths(sum));
}

TEST_F(Lists, ManagementSheetBalancesItsCompartmentsAndCountsTheirSubcompartments)
{
    tzemgenoptions options = reporttest::tproject::defaultoptions();
    options.totalsubcompartments = 40;
    options.compartments = 4;
    reporttest::tproject project(options);
    // A compartment of the sheet without sub-compartments.
    {
        // The compartment has an area and hectares of its own but no rows in tpo. The balance has
        // to bring both back to 0, which is checked under its name below.
        db::Table o(project.tablefile("tOtdeli"));
        o.append();
        o.setstring("OTDEL", "999");
        o.setinteger("SL", 1);
        o.setinteger("AREA", 12345);
        o.setfloat("XA", 1.2);
        o.post();
    }
    std::map<std::string, int64_t> squaremetres;
    std::map<std::string, int> subcompartments;
    // Names with "*" are counted too; listed() is not applied to this sheet.
    for (const row_t &r : dbfplain::read(project.tablefile("tpo")).rows) {
        squaremetres[r.at("OTDEL")] += int64_t(num(r, "AREA"));
        ++subcompartments[r.at("OTDEL")];
    }

    // The sheet number is kept outside the module, so it is set before the run and put back to 0
    // afterwards; otherwise later tests would start on sheet 1.
    reports::managementsheetnumber() = 1;
    auto module = reporttest::module(project, 14);
    const reporttest::tpdf pdf = reporttest::writeandread(reporttest::runsystem(*module, "rptStopList"),
                                                          project.scratch(), "stoplist");
    reports::managementsheetnumber() = 0;
    EXPECT_NE(pdf.text.find("Стопански лист №1"), std::string::npos) << pdf.text;

    int64_t sheetmetres = 0;
    int sheetsubs = 0;
    double sheettenths = 0;
    // Read after the run, so AREA and XA are the values the balance has written.
    for (const row_t &o : dbfplain::read(project.tablefile("tOtdeli")).rows) {
        if (num(o, "SL") != 1)
            continue;
        const std::string name = o.at("OTDEL");
        // The compartment without rows gets an entry of 0 in both maps here, which leaves the
        // later total over all entries unchanged.
        sheetmetres += squaremetres[name];
        sheetsubs += subcompartments[name];
        sheettenths += num(o, "XA") * 10;
        EXPECT_EQ(int64_t(num(o, "AREA")), squaremetres[name]) << name;
        // The compartment's hectares are within one step of its rounded whole,
        // and its sub-compartments add up to its rounded whole.
        const int64_t whole = reports::squaremetrestenths(squaremetres[name]);
        // The sheet's total is rounded as a whole and the difference spread over its compartments,
        // so one may end a step away from its own rounding. Three compartments of 1250 m2 round to
        // 1 tenth each, but 3750 m2 round to 4, so one of them is written as 2.
        EXPECT_LE(std::fabs(num(o, "XA") * 10 - double(whole)), 1.0 + 1e-6) << name;
        double parts = 0;
        for (const row_t &r : compartmentrows(project, name))
            parts += num(r, "XA") * 10;
        EXPECT_NEAR(parts, double(whole), 1e-6) << name;
        if (name == "999") {
            EXPECT_EQ(num(o, "XA"), 0);
            EXPECT_EQ(num(o, "AREA"), 0);
        }
    }
    EXPECT_NEAR(sheettenths, double(reports::squaremetrestenths(sheetmetres)), 1e-6);
    const std::vector<std::string> footer = words(lines(pdf.text).back());
    ASSERT_EQ(footer.size(), 2u) << pdf.text;
    EXPECT_EQ(footer[0], std::to_string(sheetsubs));
    EXPECT_EQ(footer[1], tenths(sheettenths / 10));

    // Sheet 0 lists every compartment but balances only those without a sheet.
    {
        db::Table o(project.tablefile("tOtdeli"));
        o.append();
        o.setstring("OTDEL", "998");
        o.setinteger("SL", 0);
        o.setinteger("AREA", 5000);
        o.setfloat("XA", 0.5);
        o.post();
    }
    // Reads the file again on every call, so the result shows the table as it is at that moment.
    auto onsheet = [&](int sl) {
        std::vector<row_t> out;
        for (const row_t &o : dbfplain::read(project.tablefile("tOtdeli")).rows)
            if (num(o, "SL") == sl)
                out.push_back(o);
        return out;
    };
    // Kept from before the run for sheet 0. Comparing whole rows afterwards shows that no field of
    // a compartment on sheet 1 was changed.
    const std::vector<row_t> sheet1 = onsheet(1);
    const reporttest::tpdf all =
        reporttest::writeandread(reporttest::runsystem(*module, "rptStopList"), project.scratch(), "sheet0");
    EXPECT_NE(all.text.find("Стопански лист №0"), std::string::npos) << all.text;
    EXPECT_EQ(onsheet(1), sheet1);
    ASSERT_EQ(onsheet(0).size(), 1u);
    EXPECT_EQ(num(onsheet(0)[0], "AREA"), 0);
    EXPECT_EQ(num(onsheet(0)[0], "XA"), 0);
    // Sheet 0 counts the sub-compartments of all compartments, on whatever sheet they are; 998
    // adds none.
    int total = 0;
    for (const auto &[name, n] : subcompartments)
        total += n;
    const std::vector<std::string> allfooter = words(lines(all.text).back());
    ASSERT_EQ(allfooter.size(), 2u) << all.text;
    EXPECT_EQ(allfooter[0], std::to_string(total));
    EXPECT_NE(all.text.find("998"), std::string::npos);
    EXPECT_NE(all.text.find("999"), std::string::npos);
}

TEST_F(Lists, ACancelledRunWritesNothingAndABalanceErrorEndsTheRun)
{
    reporttest::tproject project;
    setareas(project, trim(project.data->table("tOtdeli")->asstring("OTDEL")), {1250});
    // Opened as binary so that the comparison covers the file's exact bytes, header included.
    auto bytes = [](const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Taken after setareas, whose equal areas leave a rounding difference to spread. A balance
    // that wrote its result would therefore change these bytes.
    const std::string po = bytes(project.tablefile("tpo")), o = bytes(project.tablefile("tOtdeli"));
    // The dialog's Word route and a cancelled run prepare and release the
    // data without building pages.
    reports::managementsheetnumber() = 1;
    for (const char *name : {"rptStopList", "rptPlanVed"}) {
        auto module = reporttest::module(project, 14);
        // The system is made straight from its factory, so that only the two calls below run and
        // no pages are built between them.
        auto system = (*reports::reportsystemfactory(name))(*module);
        system->beforeprint();
        system->afterprint();
    }
    reports::managementsheetnumber() = 0;
    EXPECT_EQ(bytes(project.tablefile("tpo")), po);
    EXPECT_EQ(bytes(project.tablefile("tOtdeli")), o);

    // A sub-compartment table that cannot be read ends the balance with the
    // error instead of printing an empty balance.
    fs::remove(project.tablefile("tpo"));
    auto module = reporttest::module(project, 8);
    EXPECT_THROW(reporttest::runsystem(*module, "rptBalGF"), std::exception);
    // The lists read the same table and have to stop in the same way. The checks ask for an
    // exception only, not for a particular type or text.
    EXPECT_THROW(reporttest::runsystem(*module, "rptSpisAll"), std::exception);
}

} // namespace
