// The compartment sheet on a generated project: the rows, the areas, the
// stocks and their totals compared with the same figures taken from the
// .DBF files by the plain reader; a compartment the project lacks stops the
// run with a message; the closing line stays on the last page, clear of the
// table.
#include "forest/ui/otdeli.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "platform/db/dbf.h"
#include "platform/report/plaintext.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "reports/ui/bgformsetup.h"
#include "reports/ui/reportrun.h"
#include "shell/reportsvc.h"
#include "tests/support/dbfplain.h"
#include "tests/support/onmodal.h"
#include "tests/support/reportproject.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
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

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Takes the words from "from" up to but not including "to"; an empty range gives an empty text, as
// for a row without a kind.
std::string joined(std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to)
{
    std::string out;
    for (auto it = from; it != to; ++it)
        out += (out.empty() ? "" : " ") + *it;
    return out;
}

// The words of a text with one blank between them.
std::string squeezed(const std::string &text)
{
    // Line breaks count as white space here, so a phrase is also found when it runs over the end
    // of a line.
    const std::vector<std::string> w = words(text);
    return joined(w.cbegin(), w.cend());
}

// A value as "%.1f" prints it, in tenths.
int64_t printedtenths(double value)
{
    // The value goes through the same rounding as the printed cell, so that sums built from it add
    // what the cells show: 1.04 gives 10 and 1.54 gives 15. llround removes the small binary error
    // of the multiplication by 10.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return std::llround(std::strtod(buf, nullptr) * 10);
}

// Tenths with the decimal comma, as the sheet prints them.
std::string tenthstext(int64_t tenths)
{
    // 15 gives "1,5" and 7 gives "0,7". The value must not be negative, as the remainder would
    // bring its own sign behind the comma.
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

// The sheet as it should print: a row "POD|kind|area|stock" per listed
// sub-compartment and the two totals, taken from the .DBF files.
struct tsheet {
    std::vector<std::string> rows;
    // Both totals are whole tenths, so adding them up brings in no rounding error.
    int64_t area = 0, stock = 0;
};

tsheet expectedsheet(reporttest::tproject &project, const std::string &otdel)
{
    std::map<std::string, std::string> kinds;
    // The names of the kinds come from a table in the nomenclature's folder, not from the
    // project's.
    const fs::path nvp = findfile(_dmNom()->folder() + "/" + _dmNom()->tablefile("tNVP"));
    for (const row_t &r : dbfplain::read(nvp).rows)
        kinds[r.at("VP")] = squeezed(utf8(r.at("NAME")));
    // A sub-compartment may have several species rows, so their stock is added up first and
    // rounded once, when the row is built.
    std::map<std::string, double> hoard;
    for (const row_t &r : dbfplain::read(project.tablefile("tDV")).rows)
        if (r.at("OTDEL") == otdel)
            hoard[r.at("POD")] += std::strtod(r.at("HOARD").c_str(), nullptr);
    tsheet sheet;
    for (const row_t &r : dbfplain::read(project.tablefile("tpo")).rows) {
        if (r.at("OTDEL") != otdel || r.at("POD").find('*') != std::string::npos)
            continue;
        const int64_t area = printedtenths(std::strtod(r.at("LAREA").c_str(), nullptr));
        // A sub-compartment without species rows gets 0 here, the same as one whose stock adds up
        // to 0; both end as "-" in the row.
        const int64_t stock = printedtenths(hoard[r.at("POD")]);
        sheet.area += area;
        sheet.stock += stock;
        // A kind code that the table lacks leaves the cell empty, and the row is still expected.
        const std::string kind = kinds.count(r.at("VP")) ? kinds[r.at("VP")] : std::string();
        sheet.rows.push_back(utf8(r.at("POD")) + "|" + kind + "|" + tenthstext(area) + "|" +
                             (stock == 0 ? std::string("-") : tenthstext(stock)));
    }
    // printedsheet sorts its rows too, so the tests compare which rows are there and not their
    // order.
    std::sort(sheet.rows.begin(), sheet.rows.end());
    return sheet;
}

bool isnumbercell(const std::string &w)
{
    // The search for the comma comes first, so w[0] is read only from a word that is not empty.
    return w == "-" || (w.find(',') != std::string::npos && std::isdigit(uint8_t(w[0])));
}

// The sheet as printed in a text (UTF-8): its rows and its total line's words.
struct tprinted {
    std::vector<std::string> rows;
    std::vector<std::string> total;
};

tprinted printedsheet(const std::string &text)
{
    tprinted printed;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The last two words are the area and the stock, the first is the name, and whatever lies
        // between is the kind, which may have several words or none: "a x y 1,5 -" gives "a|x
        // y|1,5|-". The total line ends in two numbers as well, so it has to be recognised before
        // the rows.
        const std::vector<std::string> w = words(line);
        if (line.find("ВСИЧКО В ОТДЕЛА") != std::string::npos)
            printed.total = w;
        else if (w.size() >= 3 && isnumbercell(w[w.size() - 1]) && isnumbercell(w[w.size() - 2]))
            printed.rows.push_back(w[0] + "|" + joined(w.cbegin() + 1, w.cend() - 2) + "|" + w[w.size() - 2] +
                                   "|" + w.back());
    }
    std::sort(printed.rows.begin(), printed.rows.end());
    return printed;
}

std::string todaytext()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions. The date is the local
    // one.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return std::string(text) + "г.";
}

// The compartment as the compartment table gives it: five characters,
// right-aligned.
std::string stored(const std::string &otdel)
{
    // "3" becomes four blanks and "3". The limit of 5 keeps the unsigned subtraction from
    // wrapping, so a longer name comes back unchanged.
    return std::string(5 - std::min<size_t>(5, otdel.size()), ' ') + otdel;
}

// Rewrites the rows of a table that the test picks.
void edittable(const fs::path &file, const std::function<bool(db::Table &)> &change)
{
    db::Table table(file);
    // The callback edits and posts the current record itself. It returns true only when it removed
    // the record; calling next() then would pass over a row.
    for (table.first(); !table.eof() && !table.empty();)
        if (change(table)) // removed: the cursor is on the next one already
            continue;
        else
            table.next();
}

// The sheet's compartment is held in cardcompartment(), which outlives a test, so it is cleared
// after each one. run() fills it in the table's form before the report runs, because the report
// takes the compartment from there and not as an argument.
class PoSheet : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { reports::registerreports(); }
    void TearDown() override { cardcompartment().clear(); }

    report::Document run(reporttest::tproject &project, const std::string &otdel)
    {
        cardcompartment() = stored(otdel);
        auto module = reporttest::module(project, 11);
        return reporttest::runsystem(*module, "rptPOList");
    }
};

TEST_F(PoSheet, ListsTheCompartmentsSubcompartmentsWithTheirStockAndTotals)
{
    reporttest::tproject project;
    const std::string otdel = "2";
    // Three sub-compartments of the compartment with species rows: one loses
    // them, one gets a stock of 0, one is renamed with "*".
    std::vector<std::string> withstock;
    // Collects each sub-compartment once, in the order of its first species row.
    for (const row_t &r : dbfplain::read(project.tablefile("tDV")).rows)
        if (r.at("OTDEL") == otdel &&
            std::find(withstock.begin(), withstock.end(), r.at("POD")) == withstock.end())
            withstock.push_back(r.at("POD"));
    // Three of them are changed below, so at least one keeps its stock and the total is not just
    // zeros.
    ASSERT_GE(withstock.size(), 4u);
    const std::string nostock = withstock[0], zerostock = withstock[1], starred = withstock[2];
    const auto ours = [&](const db::Table &t, const std::string &pod) {
        return trimspaces(t.asstring("OTDEL")) == otdel && trimspaces(t.asstring("POD")) == pod;
    };
    edittable(project.tablefile("tDV"), [&](db::Table &t) {
        if (ours(t, nostock)) {
            t.remove();
            return true;
        }
        // The starred name is set here and in tpo below, so that the species rows still belong to
        // their sub-compartment and only the "*" can keep it off the sheet.
        if (ours(t, zerostock) || ours(t, starred)) {
            t.edit();
            if (ours(t, zerostock))
                t.setinteger("HOARD", 0);
            else
                t.setstring("POD", "*x");
            t.post();
        }
        return false;
    });
    // Areas in hundredths, which the cells round: the totals add what the
    // cells show.
    int row = 0;
    edittable(project.tablefile("tpo"), [&](db::Table &t) {
        if (trimspaces(t.asstring("OTDEL")) != otdel)
            return false;
        t.edit();
        // The cells show 1,0 and 1,5 in turn. Two rows show 2,5 together, while their unrounded
        // sum 2.58 would print as 2,6, so a total of the raw areas fails the check.
        t.setfloat("LAREA", row++ % 2 ? 1.54 : 1.04);
        if (ours(t, starred))
            t.setstring("POD", "*x");
        t.post();
        return false;
    });

    // Read only now, after both tables were changed.
    const tsheet expected = expectedsheet(project, otdel);
    ASSERT_GE(expected.rows.size(), 3u);
    const report::Document document = run(project, otdel);
    const reporttest::tpdf pdf = reporttest::writeandread(document, project.scratch(), "posheet");
    const std::string plain = utf8(report::plaintext(document));
    // The text copy and the PDF are built from one document, so both have to pass the same checks.
    for (const std::string *text : {&plain, &pdf.text}) {
        const tprinted printed = printedsheet(*text);
        EXPECT_EQ(printed.rows, expected.rows) << *text;
        EXPECT_EQ(printed.total, (std::vector<std::string>{"ВСИЧКО", "В", "ОТДЕЛА", tenthstext(expected.area),
                                                           tenthstext(expected.stock)}))
            << *text;
        for (const std::string &pod : {nostock, zerostock}) {
            // The "|" after the name is part of the search, so that a name which merely begins the
            // same way is not taken for it.
            const auto row =
                std::find_if(printed.rows.begin(), printed.rows.end(),
                             [&](const std::string &r) { return r.rfind(utf8(pod) + "|", 0) == 0; });
            ASSERT_NE(row, printed.rows.end()) << pod;
            EXPECT_EQ(row->substr(row->size() - 2), "|-") << *row;
        }
        // The row has to be left out as a whole, so its name may not turn up anywhere on the
        // sheet.
        EXPECT_EQ(text->find("*x"), std::string::npos);
        for (const char *header :
             {"ПРЕДОТДЕЛЕН ЛИСТ", "Подотдел", "Вид на подотдела", "Площ в ха", "Система: Kvellorn V3.00"})
            EXPECT_NE(text->find(header), std::string::npos) << header;
        const std::string flat = squeezed(*text);
        EXPECT_NE(flat.find("стопаанство " + utf8(project.map.gs().name()) + ", отдел " + otdel),
                  std::string::npos)
            << *text;
        EXPECT_NE(flat.find("Дата: " + todaytext()), std::string::npos) << *text;
    }
    EXPECT_EQ(pdf.pages, 1);
}

TEST_F(PoSheet, ACompartmentWithoutSubcompartmentsPrintsTheHeaderAndZeroTotals)
{
    struct tcase {
        const char *name;
        std::function<void(reporttest::tproject &)> prepare;
        std::string otdel;
    };
    // In the first case the compartment exists but has no rows in tpo. In the second it stays in
    // the compartment table while the two tables with its contents are emptied.
    const tcase cases[] = {
        {"a compartment of the table without rows",
         [](reporttest::tproject &p) {
             db::Table o(p.tablefile("tOtdeli"));
             o.append();
             o.setstring("OTDEL", stored("999"));
             o.post();
         },
         "999"},
        {"an empty project",
         [](reporttest::tproject &p) {
             db::Table(p.tablefile("tpo")).zap();
             db::Table(p.tablefile("tDV")).zap();
         },
         "1"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case changes its tables, so each starts with a project of its own.
        reporttest::tproject project;
        c.prepare(project);
        const report::Document document = run(project, c.otdel);
        const reporttest::tpdf pdf = reporttest::writeandread(document, project.scratch(), "empty");
        EXPECT_EQ(pdf.pages, 1);
        const tprinted printed = printedsheet(pdf.text);
        EXPECT_TRUE(printed.rows.empty()) << pdf.text;
        // A total of zero prints as "0,0", unlike a row's stock, which prints as "-".
        EXPECT_EQ(printed.total, (std::vector<std::string>{"ВСИЧКО", "В", "ОТДЕЛА", "0,0", "0,0"}))
            << pdf.text;
        for (const char *text : {"ПРЕДОТДЕЛЕН ЛИСТ", "Вид на подотдела", "Система: Kvellorn V3.00"})
            EXPECT_NE(pdf.text.find(text), std::string::npos) << text;
    }
}

// The run through the dispatcher's module with an output that records what
// reaches it.
class trecordingoutput : public reports::treportoutput
{
  public:
    // Returning true lets the run go on without an output dialog.
    bool setup(reports::TfRVRPTS &, reports::treportsystem &) override { return true; }
    void deliver(reports::TfRVRPTS &, reports::treportsystem &, const report::Document &document) override
    {
        delivered.push_back(utf8(report::plaintext(document)));
    }
    bool choosekind(bool, int32_t &) override { return false; }
    void message(const std::string &text) override { messages.push_back(utf8(text)); }

    std::vector<std::string> delivered, messages;
};

TEST_F(PoSheet, ACompartmentThatCannotBeReportedStopsTheRunWithItsMessage)
{
    struct tcase {
        const char *name;
        // Handed over exactly as written, without run(), so that blanks and wrong alignment reach
        // the report.
        std::string compartment; // as the card holds it
        std::function<void(reporttest::tproject &)> prepare;
        const char *message; // empty: the sheet is delivered
    };
    const auto none = [](reporttest::tproject &) {};
    // The compartment is compared in its stored form: "1" without its leading blanks is refused
    // although compartment 1 exists. The quoted name is expected back unchanged in the message, so
    // it has been taken as a name and not as part of a condition.
    const tcase cases[] = {
        {"a compartment of the project", stored("1"), none, ""},
        {"no compartment named", "", none, "Няма избран отдел"},
        {"blanks only", "     ", none, "Няма избран отдел"},
        {"a compartment the project lacks", stored("99"), none, "Няма отдел 99"},
        // Stored otherwise than the table holds it: not another compartment's sheet.
        {"the number not aligned", "1", none, "Няма отдел 1"},
        {"a quote in the name", stored("1' or '1'='1"), none, "Няма отдел 1' or '1'='1"},
        // Last: it takes the table away from the project the cases share.
        {"the species rows missing", stored("1"),
         [](reporttest::tproject &p) { fs::remove(p.tablefile("tDV")); }, "No such table"},
    };
    reporttest::tproject project;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(project);
        cardcompartment() = c.compartment;
        // A new output for each case, so the counts below start from none.
        trecordingoutput output;
        reports::TfRVRPTS module(11, project.map, *project.data, _dmNom(), &output);
        const reports::treportresult result = module.printreport(11);
        if (std::string(c.message).empty()) {
            EXPECT_EQ(result, reports::treportresult::done);
            ASSERT_EQ(output.delivered.size(), 1u);
            EXPECT_NE(output.delivered[0].find("отдел  1"), std::string::npos) << output.delivered[0];
            EXPECT_TRUE(output.messages.empty());
            continue;
        }
        // A failed run delivers no document and gives exactly one message. Only a part of its text
        // is searched for, since the message may say more.
        EXPECT_EQ(result, reports::treportresult::failed);
        EXPECT_TRUE(output.delivered.empty());
        ASSERT_EQ(output.messages.size(), 1u);
        EXPECT_NE(output.messages[0].find(c.message), std::string::npos) << output.messages[0];
    }
}

// The closing line lies in the last page's bottom margin; a table that ends
// there gets it on a page of its own, never printed over its rows.
TEST_F(PoSheet, TheClosingLineIsOnTheLastPageOnlyAndClearOfTheTable)
{
    tzemgenoptions options = reporttest::tproject::defaultoptions();
    options.compartments = 1;
    options.totalsubcompartments = 75;
    reporttest::tproject project(options);
    const size_t all = dbfplain::read(project.tablefile("tpo")).rows.size();
    // The longest sheet tried below needs 70 rows.
    ASSERT_GE(all, 70u);
    bool pageofitsown = false;
    // The table grows by one row at a time, so its end moves down the page and at some length
    // reaches the bottom margin.
    for (size_t listed = 40; listed <= 70; ++listed) {
        SCOPED_TRACE(listed);
        // All but the listed ones get a "*" in their name.
        size_t seen = 0;
        edittable(project.tablefile("tpo"), [&](db::Table &t) {
            // The "*" of the round before is taken off first. Otherwise the signs would pile up,
            // and the row that joins the list in this round would stay hidden.
            std::string pod = trimspaces(t.asstring("POD"));
            if (!pod.empty() && pod[0] == '*')
                pod.erase(0, 1);
            t.edit();
            t.setstring("POD", (seen++ < listed ? "" : "*") + pod);
            t.post();
            return false;
        });
        const report::Document document = run(project, "1");
        // Compared with the items as stored, hence CP1251 and no conversion.
        const std::string closing("Система: Kvellorn V3.00"_w);
        double closingy = 0, tablebottom = 0;
        for (size_t p = 0; p < document.pages.size(); ++p) {
            int titles = 0, closings = 0;
            for (const report::Item &item : document.pages[p].items) {
                titles += item.text == "ПРЕДОТДЕЛЕН ЛИСТ "_w;
                if (item.text == closing) {
                    ++closings;
                    closingy = item.y;
                }
                // Lines of no width are the upright column rules, whose lower end is the end of
                // the table. Only the last page counts, as the closing line stands there. Both
                // ends are compared because the height may run either way.
                if (p + 1 == document.pages.size() && item.kind == report::Item::Kind::line && item.w == 0)
                    tablebottom =
                        std::max(tablebottom, std::max(item.y, item.y + item.h)); // the column rules
            }
            EXPECT_EQ(titles, 1) << p;
            EXPECT_EQ(closings, p + 1 == document.pages.size() ? 1 : 0) << p;
        }
        EXPECT_GT(closingy, tablebottom);
        EXPECT_LE(closingy, document.pages.back().height - 7);
        // The lower end stays 0 when the last page has no column rules, which means the closing
        // line has moved to a page without a table.
        pageofitsown = pageofitsown || tablebottom == 0;
        const tprinted printed = printedsheet(utf8(report::plaintext(document)));
        // The rows of all pages together, so none is lost or repeated at a page change.
        EXPECT_EQ(printed.rows.size(), listed);
    }
    EXPECT_TRUE(pageofitsown) << "no table ended in the last page's margin";
}

// The user's way: the compartment card's button, the program's report
// service, the output dialog, and the sheet of the card's compartment in the
// file chosen.
TEST_F(PoSheet, TheCompartmentCardsButtonPrintsTheSheetOfItsCompartment)
{
    reporttest::tproject project;
    const tsheet expected = expectedsheet(project, "3");
    reports::treportrunner runner([&project] { return project.data.get(); }, [] { return nullptr; });
    // The service keeps the address of a local object, so it has to be taken back below before the
    // runner goes out of scope.
    setreportservice(&runner);
    const auto printers = TBGSetup::printerdevices();
    // One made-up printer takes the place of the machine's own, so the dialog behaves the same on
    // a computer without printers. The function saved above is put back afterwards.
    TBGSetup::printerdevices() = [] { return std::vector<tprinterdevice>{{"Laser", ""}}; };
    const fs::path file = project.scratch() / "card.pdf";
    bool asked = false;
    // Set up before the click, because click() runs the whole print, and the modal dialog inside
    // it waits until something closes it.
    kvtest::onmodal<TBGSetup>(
        [&](TBGSetup &d) {
            d.FileRB->click();
            d.editFileName->setText(QString::fromStdString(file.string()));
            d.cboxFormat->setCurrentIndex(d.cboxFormat->findText("PDF Document (PDF)"));
            d.bbtnOK->click();
        },
        &asked);
    {
        TfOtdeli card(nullptr, *project.data, _dmNom(), &project.map, "3", false);
        card.show();
        QApplication::processEvents();
        QPushButton *button = card.findChild<QPushButton *>("Button2");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8("Предотделен лист"));
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }
    setreportservice(nullptr);
    TBGSetup::printerdevices() = printers;
    // Without this check a print that never showed the dialog would be noticed only by the missing
    // file.
    EXPECT_TRUE(asked);
    // The card was opened for "3" and has passed the compartment on in the five-character form of
    // the table.
    EXPECT_EQ(cardcompartment(), stored("3"));
    // "-layout" keeps the cells of a row on one line, which printedsheet needs to read them.
    const std::string text = reporttest::runcommand("pdftotext -layout -enc UTF-8 '" + file.string() + "' -");
    // The heading and the first column title are on different lines and meet only in the squeezed
    // text. The word after the number makes sure that it is 3 and not a longer number beginning
    // with 3.
    EXPECT_NE(squeezed(text).find(", отдел 3 Подотдел"), std::string::npos) << text;
    const tprinted printed = printedsheet(text);
    EXPECT_EQ(printed.rows, expected.rows) << text;
    EXPECT_EQ(printed.total, (std::vector<std::string>{"ВСИЧКО", "В", "ОТДЕЛА", tenthstext(expected.area),
                                                       tenthstext(expected.stock)}));
}

} // namespace
