// The acceptance protocol over a generated project with planted findings run
// through the checks: its figures against the same figures counted here from
// the .DBF files, its page heads, its closing block by the settings, and its
// output and settings dialogs.
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "mapdoc/document/afile.h"
#include "platform/db/dbf.h"
#include "platform/ini/inifile.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errors.h"
#include "reports/protfirm.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "reports/ui/formmypreview.h"
#include "reports/ui/protfirm.h"
#include "reports/ui/reportrun.h"
#include "tests/support/dbfplain.h"
#include "tests/support/onmodal.h"
#include "tests/support/reportproject.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The test literals are UTF-8 while the program's texts are CP1251, so an expected value has to
// pass through here before it is compared with a setting.
std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

// Runs of blanks and line ends as one blank.
std::string squeezed(const std::string &text)
{
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
        // A blank at the very start is dropped and a run keeps its first blank, but one blank at
        // the end stays: " a \n b  " becomes "a b ".
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// The texts of a page in the order they were placed, in UTF-8, squeezed.
std::string pagetext(const report::Page &page)
{
    // The blank added after each item keeps neighbours apart, so a label and the count placed
    // beside it read as "label 5" in the searches below.
    std::string text;
    for (const report::Item &item : page.items)
        if (item.kind == report::Item::Kind::text)
            text += cp1251::toutf8(item.text) + " ";
    return squeezed(text);
}

std::string documenttext(const report::Document &document)
{
    std::string text;
    for (const report::Page &page : document.pages)
        text += pagetext(page) + " ";
    return squeezed(text);
}

// The count printed after a label of the error table.
int printedcount(const std::string &text, const std::string &label)
{
    // The label goes into the pattern unescaped, so it must hold no regex signs. A missing label
    // gives -1, which keeps it apart from a printed zero.
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(label + " ([0-9]+)")))
        return -1;
    return std::atoi(m[1].str().c_str());
}

// Tenths as the protocol's totals print them: no trailing zero decimals.
std::string tenthsplain(int64_t tenths)
{
    // 1230 gives "123" and 1234 gives "123,4". The tenths must be zero or more, because the
    // remainder of a negative number carries a sign of its own.
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += "," + std::to_string(tenths % 10);
    return text;
}

bool holds(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// What the protocol should print, counted from the files.
struct texpected {
    // Places 0 to 2 hold the codes by their hundreds, and place 3 holds the sum of those three.
    std::array<int, 4> classes{};
    size_t compartments = 0;
    int64_t subcompartments = 0;
    int64_t tenths = 0; // the sum of each compartment's area as printed
    // A multiset, so that a sub-compartment name that occurs twice in a compartment has to be
    // listed twice.
    std::map<std::string, std::multiset<std::string>> names;
};

// Reads the tables as plain rows and repeats the protocol's rules here, without calling the
// report's own counting functions, so that an error in those shows as a difference.
texpected expected(const fs::path &errors, const fs::path &compartments, const fs::path &subcompartments)
{
    texpected e;
    for (const auto &row : dbfplain::read(errors).rows) {
        // The field is text that may carry decimals, so it is read as a number and cut to a whole
        // code before it is divided.
        const long code = long(std::trunc(std::strtod(row.at("COD").c_str(), nullptr)));
        // Whole division picks the class: 299 gives 2 and is counted, 300 gives 3 and is left out
        // of the total as well.
        if (code / 100 < 3) {
            ++e.classes[size_t(code / 100)];
            ++e.classes[3];
        }
    }
    // Takes all rows, the planted "99*" included, unlike the sub-compartments below, where rows
    // with a star are passed over.
    e.compartments = dbfplain::read(compartments).rows.size();
    std::map<std::string, double> areas;
    for (const auto &row : dbfplain::read(subcompartments).rows) {
        const std::string &otdel = row.at("OTDEL"), &pod = row.at("POD");
        // A row without a compartment or a name, or with a star in either, adds nothing to the
        // count, the area or the names.
        if (otdel.empty() || pod.empty() || holds(otdel, "*") || holds(pod, "*"))
            continue;
        areas[otdel] += std::strtod(row.at("LAREA").c_str(), nullptr);
        ++e.subcompartments;
        e.names[otdel].insert(pod);
    }
    for (const auto &[otdel, area] : areas) {
        // Each compartment is rounded to a tenth before it is added, as its printed row is. Two
        // areas of 1.04 add up to 20 tenths, while their unrounded sum of 2.08 would print as 2.1.
        char text[64];
        std::snprintf(text, sizeof text, "%.1f", area);
        // The product with 10 can fall a hair below the whole number; rounding to the nearest
        // keeps it from losing a tenth.
        e.tenths += std::llround(std::strtod(text, nullptr) * 10);
    }
    return e;
}

// One project is generated and checked for the whole suite and shared by its tests. A test that
// changes the project's files must put them back, or the tests after it count other figures.
class ProtFirm : public ::testing::Test
{
  protected:
    // The order matters: the tables are closed, the rows with stars are written straight into the
    // files, the project is opened again, and then the checks run over the finished data.
    static void SetUpTestSuite()
    {
        reports::registerreports();
        tzemgenoptions options;
        // Enough compartments for a second page.
        options.compartments = 90;
        options.totalsubcompartments = 400;
        // Findings of the reader in each class: general, graphic and data.
        options.plant = {11, 101, 203};
        project = new reporttest::tproject(options);
        // Closed so that the block below can open the same files for itself and write to them.
        project->data->closetables();
        // A sub-compartment and a compartment whose names hold "*".
        {
            // The inner block ends both table objects before the project opens these files again.
            db::Table po(project->tablefile("tpo"));
            po.first();
            po.edit();
            po.setstring("POD", "x*");
            po.post();
            db::Table otdeli(project->tablefile("tOtdeli"));
            otdeli.append();
            otdeli.setstring("OTDEL", "99*");
            otdeli.post();
        }
        project->data->SetDirEknm(project->folder(), project->map.gs().code());
        // The checks come last because the error table that the tests count has to reflect the
        // rows just planted.
        runchecks(project->map, nullptr, true);
    }
    static void TearDownTestSuite()
    {
        delete project;
        project = nullptr;
    }

    // Builds the document without the dialogs, for tests that look at its contents; run() below
    // takes the way through the dialogs with the same report number.
    static report::Document protocol()
    {
        auto module = reporttest::module(*project, 1);
        return reporttest::runsystem(*module, "rptProtFirm");
    }
    static fs::path errortable() { return reports::protocolerrortable(project->map); }
    // The protocol through the program's dialogs.
    static reports::treportresult run()
    {
        reports::treportwindows windows;
        return reports::runreport(1, project->map, *project->data, _dmNom(), windows);
    }

    // Set in SetUpTestSuite and deleted in TearDownTestSuite, so it is valid inside the tests of
    // this fixture and null outside them.
    static inline reporttest::tproject *project = nullptr;
};

// The files of the project kept aside while a test changes them, and put back.
class tkeptfiles
{
  public:
    // The tables are closed before the copying, and they stay closed afterwards, so the test can
    // change the files at once. A copy left by a broken run is overwritten.
    tkeptfiles(reporttest::tproject &project, std::vector<fs::path> files)
        : project_(project), files_(std::move(files))
    {
        project_.data->closetables();
        for (const fs::path &f : files_)
            fs::copy_file(f, f.string() + ".kept", fs::copy_options::overwrite_existing);
    }
    // Runs when a failed ASSERT leaves the test early, too. The tables are closed again first,
    // then each copy is renamed over the changed file, which also removes the copy, and the
    // project is opened on the restored files.
    ~tkeptfiles()
    {
        project_.data->closetables();
        for (const fs::path &f : files_)
            fs::rename(f.string() + ".kept", f);
        reopen();
    }
    // A test calls this after changing the files and before it runs the report, since the
    // constructor left the project's tables closed.
    void reopen() { project_.data->SetDirEknm(project_.folder(), project_.map.gs().code()); }

  private:
    reporttest::tproject &project_;
    std::vector<fs::path> files_;
};

TEST_F(ProtFirm, CountsAndTotalsAgreeWithTheTables)
{
    const texpected e = expected(errortable(), project->tablefile("tOtdeli"), project->tablefile("tpo"));
    // Each class holds a finding, so a class counted in another's place shows.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GT(e.classes[i], 0) << i;

    const report::Document document = protocol();
    // The same figures are looked for twice, in the document's items and in the text drawn from
    // the written PDF, so a loss in the PDF output shows too.
    const reporttest::tpdf pdf = reporttest::writeandread(document, project->scratch(), "protocol");
    const std::string raw =
        squeezed(reporttest::runcommand("pdftotext -raw -enc UTF-8 '" + pdf.file.string() + "' -"));
    EXPECT_EQ(pdf.pages, int(document.pages.size()));
    // With KV_SHOTS set, the PDF is also copied to that folder for viewing; the folder must exist.
    // Without it the test runs the same.
    if (const char *shots = std::getenv("KV_SHOTS"); shots && *shots)
        fs::copy_file(pdf.file, fs::path(shots) / "protfirm.pdf", fs::copy_options::overwrite_existing);
    for (const std::string &text : {documenttext(document), raw}) {
        // Cut to 3000 bytes so that a failure does not print the whole protocol.
        SCOPED_TRACE(text.substr(0, 3000));
        EXPECT_EQ(printedcount(text, "Общи грешки"), e.classes[0]);
        EXPECT_EQ(printedcount(text, "Грешки в графиката"), e.classes[1]);
        EXPECT_EQ(printedcount(text, "Грешки в данните"), e.classes[2]);
        EXPECT_EQ(printedcount(text, "Общо грешки"), e.classes[3]);
        // "99*" has no row but counts among the compartments.
        EXPECT_TRUE(holds(text, "Общ брой отдели: " + std::to_string(e.compartments)));
        EXPECT_TRUE(holds(text, "Общ брой под.: " + std::to_string(e.subcompartments)));
        EXPECT_TRUE(holds(text, "Обща площ (ха) " + tenthsplain(e.tenths)));
        // The name planted in the suite's set-up would appear in a list of names if rows with a
        // star were not passed over.
        EXPECT_FALSE(holds(text, "x*"));
        for (const char *heading : {"Отдел", "Брой подотдели", "Площ (ха.)", "Подотдели", "Грешки Брой"})
            EXPECT_TRUE(holds(text, heading)) << heading;
    }
}

TEST_F(ProtFirm, TheNamesOfEachCompartmentAreItsSubcompartmentsWithoutStars)
{
    const texpected e = expected(errortable(), project->tablefile("tOtdeli"), project->tablefile("tpo"));
    // Without this an empty map would let the loop below pass with nothing compared.
    ASSERT_FALSE(e.names.empty());
    // The compartments as stored, by their trimmed numbers.
    std::map<std::string, std::string> stored;
    // The names from expected() lack the leading blanks that the stored numbers may have, while
    // getpodnomers is asked with the stored form. The map leads from one to the other.
    db::Table otdeli(project->tablefile("tOtdeli"), db::Table::Mode::readonly);
    for (otdeli.first(); !otdeli.eof() && !otdeli.empty(); otdeli.next())
        stored[std::regex_replace(otdeli.asstring("OTDEL"), std::regex("^ +"), "")] =
            otdeli.asstring("OTDEL");
    for (const auto &[otdel, names] : e.names) {
        SCOPED_TRACE(otdel);
        ASSERT_TRUE(stored.count(otdel));
        const std::string list = reports::getpodnomers(*project->data, stored[otdel]);
        std::multiset<std::string> got;
        // Splits the list at ", ": "a, b" gives "a" and "b". An empty list gives one empty name,
        // which differs from the expected names, so a missing list is not taken for a match.
        for (size_t at = 0; at <= list.size();) {
            const size_t comma = list.find(", ", at);
            got.insert(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos)
                break;
            at = comma + 2;
        }
        // The order of the names in the list does not matter here, but a missing, extra or
        // repeated name does.
        EXPECT_EQ(got, names);
    }
    EXPECT_EQ(reports::getpodnomers(*project->data, "nosuch"), "");
}

TEST_F(ProtFirm, OnlyTheFirstPageCarriesTheTitleAndEveryPageItsNumber)
{
    const report::Document document = protocol();
    // With a single page the checks for later pages would not be made at all; the 90 compartments
    // of the set-up are there for this.
    ASSERT_GE(document.pages.size(), 2u) << "the project fills more than one page";
    const std::string total = std::to_string(document.pages.size());
    for (size_t i = 0; i < document.pages.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string text = pagetext(document.pages[i]);
        EXPECT_TRUE(holds(text, "Стр: " + std::to_string(i + 1) + " от " + total));
        // Comparing with i == 0 checks both sides: the title's texts must stand on the first page
        // and must be absent from the others.
        for (const char *first :
             {"ПРОТОКОЛ №", "За приемане на цифров модел по лесоустройствен проект в \"ZEM\"",
              "Файл: les.zem", ", РУГ "})
            EXPECT_EQ(holds(text, first), i == 0) << first;
    }
    // The error table and the signatures come after the compartments.
    const std::string last = pagetext(document.pages.back());
    EXPECT_TRUE(holds(last, "гр. София"));
}

// The error classes are the codes' hundreds; codes of 300 and above count
// nowhere, possible errors count as errors.
TEST_F(ProtFirm, ErrorClassesAreTheHundredsOfTheCode)
{
    struct tcase {
        std::vector<int32_t> codes;
        std::array<int32_t, 4> counts;
    };
    // In the second case 1 and 99 fall in class 0, then 100, 151, 168 and 199 in class 1, and 200
    // and 299 in class 2. 300 and 450 are left out, so the total is 8 of 10 codes. 1001 has ten
    // hundreds and is left out as well.
    const tcase cases[] = {
        {{}, {0, 0, 0, 0}},
        {{1, 99, 100, 151, 168, 199, 200, 299, 300, 450}, {2, 4, 2, 8}},
        {{1001, 350}, {0, 0, 0, 0}},
    };
    int n = 0;
    for (const tcase &c : cases) {
        // Each case gets a table of its own, so no codes carry over. The number is raised here, so
        // the failure message below counts the cases from 1.
        const std::string owner = (project->scratch() / ("classes" + std::to_string(n++) + ".zem")).string();
        {
            // The inner block ends the table object before the counting reads the same file from
            // disk.
            Terrdbfile table(owner);
            ASSERT_TRUE(table.isactive());
            for (int32_t code : c.codes)
                table.append(terror(code));
        }
        const reports::terrorcounts counts = reports::counterrorclasses(Terrdbfile::tablefile(owner));
        EXPECT_EQ(counts.counts, c.counts) << n;
    }
}

TEST_F(ProtFirm, AnEmptyErrorTablePrintsZeros)
{
    // The path is taken while the project's tables are still open, before tkeptfiles closes them.
    const fs::path table = errortable();
    tkeptfiles kept(*project, {table});
    {
        db::Table t(table);
        t.zap();
    }
    kept.reopen();
    const std::string text = documenttext(protocol());
    // printedcount gives -1 for a missing label, so a zero here also shows that the row is printed
    // and not left out.
    for (const char *label : {"Общи грешки", "Грешки в графиката", "Грешки в данните", "Общо грешки"})
        EXPECT_EQ(printedcount(text, label), 0) << label;
}

TEST_F(ProtFirm, AnEmptyProjectPrintsItsHeadersAndZeroTotals)
{
    // Both tables are kept and emptied together. The error table is left alone, so this test
    // expects the heading of the errors but no zero counts under it.
    tkeptfiles kept(*project, {project->tablefile("tpo"), project->tablefile("tOtdeli")});
    for (const char *component : {"tpo", "tOtdeli"}) {
        db::Table t(project->tablefile(component));
        t.zap();
    }
    kept.reopen();
    const report::Document document = protocol();
    const std::string text = documenttext(document);
    EXPECT_EQ(document.pages.size(), 1u);
    for (const char *p : {"ПРОТОКОЛ №", "Стр: 1 от 1", "Отдел", "Брой подотдели", "Площ (ха.)", "Подотдели",
                          "Общ брой отдели: 0", "Общ брой под.: 0", "Обща площ (ха) 0", "Грешки Брой",
                          "Тестването е извършено преди", "гр. София"})
        EXPECT_TRUE(holds(text, p)) << p << "\n" << text;
}

// An error table that cannot be read ends the run with its message: no
// protocol that looks complete without its counts.
TEST_F(ProtFirm, AnUnreadableErrorTableStopsTheRunWithItsMessage)
{
    // Takes the place of the dialogs: setup() answers as if the user had accepted, so the run goes
    // on to the counting, and the rest records whether a document was delivered and which messages
    // came.
    class toutput : public reports::treportoutput
    {
      public:
        bool setup(reports::TfRVRPTS &, reports::treportsystem &) override { return true; }
        void deliver(reports::TfRVRPTS &, reports::treportsystem &, const report::Document &) override
        {
            delivered = true;
        }
        bool choosekind(bool, int32_t &) override { return false; }
        void message(const std::string &text) override { messages.push_back(text); }
        bool delivered = false;
        std::vector<std::string> messages;
    };
    const fs::path table = errortable();
    tkeptfiles kept(*project, {table});
    // The temporary stream is closed at the end of this statement, so the bad contents are on disk
    // before the project is opened again.
    std::ofstream(table, std::ios::binary | std::ios::trunc) << "not a table";
    kept.reopen();
    toutput output;
    EXPECT_EQ(reports::runreport(1, project->map, *project->data, _dmNom(), output),
              reports::treportresult::failed);
    // The result alone would not show a protocol handed out before the failure, so delivery is
    // checked too.
    EXPECT_FALSE(output.delivered);
    EXPECT_EQ(output.messages.size(), 1u);
}

// The closing block by the settings: empty names leave room to write by hand.
TEST_F(ProtFirm, TheClosingBlockFollowsTheSettings)
{
    struct tcase {
        reports::tprotfirmtexts texts;
        std::vector<std::string> printed, absent;
    };
    reports::tprotfirmtexts full;
    full.TestSTR = w("второ лесоустройствено съвещание");
    full.Priel = w("ВЕМ - Бургас");
    full.PrielIme = w("Иван Петров");
    full.Predal = w("Гора ООД");
    full.firmrepresentative = w("Мария Иванова");
    full.datetext = w("01.02.2026г.");
    reports::tprotfirmtexts blank;
    // Blanks alone must count as no text, so the row of dots is expected although the string is
    // not empty.
    blank.TestSTR = "   ";
    const std::string dots = "Тестването е извършено преди " + std::string(98, '.');
    // Each of the four names stands between two slashes, so with all four empty eight slashes are
    // left in a row once the blanks are squeezed. The filled case also checks that the dots give
    // way to the text.
    const tcase cases[] = {
        {full,
         {"Тестването е извършено преди второ лесоустройствено съвещание", "/Мария Иванова /",
          "/Иван Петров /", "/ Гора ООД /", "/ ВЕМ - Бургас / ", "Дата: 01.02.2026г.", "гр. София",
          "Предал:" + std::string(33, '.'), "Приел:" + std::string(33, '.')},
         {dots}},
        {blank, {dots, "Дата:" + std::string(22, '.') + " г.", "/ / / / / / / /", "гр. София"}, {"Дата: 0"}},
    };
    // The texts the program's settings give, put back afterwards.
    struct trestore {
        // protfirmtexts() gives access to one shared function, so the destructor puts the old one
        // back even if the test ends early. It also runs before the cases are destroyed, which the
        // lambda below refers to.
        std::function<reports::tprotfirmtexts()> saved = reports::protfirmtexts();
        ~trestore() { reports::protfirmtexts() = saved; }
    } restore;
    for (const tcase &c : cases) {
        reports::protfirmtexts() = [&c] { return c.texts; };
        const std::string text = documenttext(protocol());
        // The closing block stands at the end of the text, so a failure prints the last 1500
        // bytes.
        for (const std::string &p : c.printed)
            EXPECT_TRUE(holds(text, p)) << p << "\n"
                                        << text.substr(text.size() > 1500 ? text.size() - 1500 : 0);
        for (const std::string &a : c.absent)
            EXPECT_FALSE(holds(text, a)) << a;
    }
}

// The page of the first text item that begins with the text; -1 for none.
int pageof(const report::Document &document, const std::string &start)
{
    // rfind with position 0 can match at the very start alone, so an item that has the text
    // further in is not taken.
    for (size_t p = 0; p < document.pages.size(); ++p)
        for (const report::Item &item : document.pages[p].items)
            if (item.kind == report::Item::Kind::text && cp1251::toutf8(item.text).rfind(start, 0) == 0)
                return int(p);
    return -1;
}

// The closing block moves to a new page when the error table would not fit
// (fewer than 6 lines), and its stage and signatures when 12 lines or fewer
// are left after the error table.
TEST(ProtFirmSummary, ABlockThatWouldNotFitStartsANewPage)
{
    struct tcase {
        int linesleft;     // before the block, in lines of its 10 pt font
        int errors, stage; // the pages of the error table and of the stage sentence
    };
    const tcase cases[] = {{40, 0, 0}, {19, 0, 0}, {18, 0, 1}, {6, 0, 1}, {5, 1, 1}, {0, 1, 1}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.linesleft);
        report::Builder builder(report::PageSetup::a4());
        report::Font font;
        font.size = 10;
        builder.setfont(font);
        builder.beginpage();
        // The extra half line keeps a small rounding difference from tipping linesleft() to the
        // next lower count; the check below confirms the starting place.
        builder.gotoxy(20, builder.bottomlimit() - (c.linesleft + 0.5) * builder.lineheight());
        ASSERT_EQ(builder.linesleft(), c.linesleft);
        // A font other than the block's own 10 pt, to show that the block measures in its own
        // lines and gives the caller's font back.
        font.size = 8;
        builder.setfont(font);
        reports::rsProtFirmRowPrint(builder, {}, reports::defaultprotfirmtexts());
        EXPECT_EQ(builder.font().size, 8);
        const report::Document document = builder.finish();
        EXPECT_EQ(pageof(document, "Грешки"), c.errors);
        EXPECT_EQ(pageof(document, "Общо грешки"), c.errors) << "the error table is never split";
        EXPECT_EQ(pageof(document, "Тестването е извършено преди"), c.stage);
        // The signatures may run on to a later page than the stage sentence, but must not come
        // before it.
        EXPECT_GE(pageof(document, "гр. София"), c.stage);
    }
}

TEST(ProtFirmTotals, ACellReadsAsTheNumberItShows)
{
    // The comma is the decimal sign and the result is in hundredths, so 12,3 gives 1230. Text
    // around a number is passed over, while "1,2,3" is not one number and gives 0.
    const std::pair<std::string, int64_t> cells[] = {
        {"      12,3", 1230}, {"7", 700},        {"", 0},      {"abc", 0},
        {"-1,25", -125},      {"x 4,5 ha", 450}, {"1,2,3", 0},
    };
    for (const auto &[text, hundredths] : cells)
        EXPECT_EQ(reports::cellhundredths(text), hundredths) << text;
    // Zeros at the end of the decimals go, but one between the comma and a digit stays: 1205 gives
    // "12,05". The sign has to survive a whole part of zero, as in "-0,5".
    const std::pair<int64_t, std::string> totals[] = {
        {0, "0"}, {1230, "12,3"}, {1205, "12,05"}, {100, "1"}, {-50, "-0,5"}, {123456700, "1234567"},
    };
    for (const auto &[hundredths, text] : totals)
        EXPECT_EQ(reports::hundredthstext(hundredths), text) << hundredths;
}

void shoot(QWidget &widget, const char *name)
{
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    // Lets the waiting layout and paint events finish, so the picture shows the widget as it
    // stands after the latest changes.
    QApplication::processEvents();
    widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// Every file of a folder with its size and time: what a run must leave alone.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> folderstate(const fs::path &folder)
{
    // Compared as a whole, so an added, removed or rewritten file each makes a difference.
    // Subfolders are not entered.
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> state;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            state[entry.path().filename().string()] = {entry.file_size(), entry.last_write_time()};
    return state;
}

// The protocol's settings and the printers kept while a test drives the
// dialogs as a user would, and put back.
struct tdialogscope {
    tdialogscope()
        : settings(createprotfirmsettings()), saved{settings->TestSTR,
                                                    settings->Priel,
                                                    settings->PrielIme,
                                                    settings->Predal,
                                                    settings->firmrepresentative,
                                                    settings->datetext},
          printers(TBGSetup::printerdevices())
    {
        // An empty printer list makes the dialogs behave the same on each machine, whatever
        // printers it has.
        TBGSetup::printerdevices() = [] { return std::vector<tprinterdevice>{}; };
    }
    ~tdialogscope()
    {
        TBGSetup::printerdevices() = printers;
        settings->TestSTR = saved.TestSTR;
        settings->Priel = saved.Priel;
        settings->PrielIme = saved.PrielIme;
        settings->Predal = saved.Predal;
        settings->firmrepresentative = saved.firmrepresentative;
        settings->datetext = saved.datetext;
    }
    // Must stay declared before saved, because members are set up in the order of their
    // declaration and saved is read through this pointer.
    tprotfirmparams *settings;
    reports::tprotfirmtexts saved;
    std::function<std::vector<tprinterdevice>()> printers;
};

TEST_F(ProtFirm, CancelInTheProtocolsDialogGeneratesAndWritesNothing)
{
    tdialogscope scope;
    const auto before = folderstate(project->folder());
    bool asked = false, previewed = false;
    // The handlers are set before run(), because run() does not return while a modal dialog is
    // open; the handler does the user's part from inside.
    kvtest::onmodal<TfBGSetupProtFirm>([&](TfBGSetupProtFirm &d) {
        asked = true;
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Настройки за печата"));
        EXPECT_TRUE(d.Button2->isHidden()) << "no Word route for the protocol";
        EXPECT_TRUE(d.Button1->isVisible());
        EXPECT_EQ(d.Button1->text(), QString::fromUtf8("Параметри"));
        shoot(d, "protfirm-setup");
        d.CancelBB->click();
    });
    QPointer<QTimer> watch = kvtest::onmodal<TfMyPreview>([&](TfMyPreview &p) {
        previewed = true;
        p.close();
    });
    EXPECT_EQ(run(), reports::treportresult::cancelled);
    // The preview is not expected, so its timer would go on waiting into later tests. If it has
    // already been deleted, the QPointer is null and the delete does nothing.
    delete watch.data();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(previewed);
    EXPECT_EQ(folderstate(project->folder()), before);
}

TEST_F(ProtFirm, TheParametersGoIntoTheProtocolAndTheSettingsFile)
{
    tdialogscope scope;
    tprotfirmparams *settings = scope.settings;
    const fs::path file = project->scratch() / "protocol-dialog.pdf";
    settings->Priel = w("ВЕМ - Пловдив");
    kvtest::onmodal<TfBGSetupProtFirm>([&](TfBGSetupProtFirm &d) {
        // The handler for the inner dialog has to be in place before the click on Button1 below,
        // which opens that dialog and returns after it is closed.
        kvtest::onmodal<TfNastrProt>([](TfNastrProt &n) {
            EXPECT_EQ(n.Edit1->text(), QString::fromUtf8("ВЕМ - Пловдив"));
            EXPECT_EQ(n.Edit1->maxLength(), 35);
            n.Edit3->setText(QString::fromUtf8("Гора ООД"));
            n.Edit4->setText(QString::fromUtf8("Мария Иванова"));
            n.Edit1->setText(QString::fromUtf8("ВЕМ - Бургас"));
            n.Edit2->setText(QString::fromUtf8("Иван Петров"));
            n.ComboBox1->setCurrentIndex(1);
            n.Edit5->setText(QString::fromUtf8("01.02.2026г."));
            shoot(n, "protfirm-params");
            n.Button1->click();
        });
        d.Button1->click();
        // A click on a disabled button does nothing, so the choice of a file is enabled first.
        d.FileRB->setEnabled(true);
        d.FileRB->click();
        d.editFileName->setText(QString::fromStdString(file.string()));
        d.cboxFormat->setCurrentIndex(d.cboxFormat->findText("PDF Document (PDF)"));
        d.bbtnOK->click();
    });
    ASSERT_EQ(run(), reports::treportresult::done);
    EXPECT_EQ(settings->TestSTR, w("приемане на проекта от ТИС"));
    EXPECT_EQ(settings->firmrepresentative, w("Мария Иванова"));
    ASSERT_TRUE(fs::exists(file));
    const std::string text =
        squeezed(reporttest::runcommand("pdftotext -raw -enc UTF-8 '" + file.string() + "' -"));
    for (const char *p : {"Тестването е извършено преди приемане на проекта от ТИС", "/Мария Иванова /",
                          "/ Гора ООД /", "/Иван Петров /", "ВЕМ - Бургас", "Дата: 01.02.2026г."})
        EXPECT_TRUE(holds(text, p)) << p << "\n" << text;

    // Saved and read back: the four saved texts, not the representative or the date.
    ini::IniFile ini;
    settings->Save(ini);
    // The default "?" would come back if the key had not been written, so a missing key cannot
    // pass for a saved text.
    EXPECT_EQ(ini.readstring("ProtFirm", "Predal", "?"), w("Гора ООД"));
    tprotfirmparams *back = new tprotfirmparams(); // the settings list owns it
    back->Load(ini);
    EXPECT_EQ(back->TestSTR, settings->TestSTR);
    EXPECT_EQ(back->Priel, w("ВЕМ - Бургас"));
    EXPECT_EQ(back->PrielIme, w("Иван Петров"));
    EXPECT_EQ(back->Predal, w("Гора ООД"));
    EXPECT_EQ(back->firmrepresentative, "");
    EXPECT_NE(back->datetext, w("01.02.2026г.")) << "the date is today's in every run";
}

TEST_F(ProtFirm, LeavingTheParametersChangesNothing)
{
    tdialogscope scope;
    tprotfirmparams *settings = scope.settings;
    settings->Predal = w("Стара фирма");
    // Built after Predal is set, since the handler expects to find that text in the field.
    TfNastrProt dialog(nullptr, &project->map);
    kvtest::onmodal<TfNastrProt>([](TfNastrProt &n) {
        EXPECT_EQ(n.Edit3->text(), QString::fromUtf8("Стара фирма"));
        n.Edit3->setText(QString::fromUtf8("Нова фирма"));
        n.ComboBox1->setEditText(QString::fromUtf8("друго"));
        n.Button2->click();
    });
    // Both changed fields, the line edit and the combo box, must leave the settings as they were
    // before the dialog opened.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(settings->Predal, w("Стара фирма"));
    EXPECT_EQ(settings->TestSTR, scope.saved.TestSTR);
}

} // namespace
