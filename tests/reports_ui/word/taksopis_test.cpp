// The taxation description: its texts composed from hand-made rows and
// names, the cell and total rules of its species table, and the report run
// on a generated project, its totals compared with the sums of the species
// rows taken from the .DBF files by the plain reader.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "platform/db/dbf.h"
#include "platform/report/plaintext.h"
#include "project/tables/dmdata.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "reports/taksopis.h"
#include "reports/taksopistexts.h"
#include "reports/ui/bgformsetup.h"
#include "reports/ui/reportrun.h"
#include "reports/ui/rvwordto.h"
#include "tests/support/dbfplain.h"
#include "tests/support/onmodal.h"
#include "tests/support/reportproject.h"
#include "tests/support/wordreaders.h"
#include "tests/support/wordroute.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using reports::tdescriptionnames;
using reports::tdescriptionrows;
using reports::ttaksopistexts;

// Turns Windows-1251 bytes into UTF-8 by way of a QString. The report code works in the
// single-byte code page while the literals here are UTF-8, so results pass through this before
// they are compared.
std::string utf8(std::string_view cp1251text)
{
    return fromwin(cp1251text).toStdString();
}

// The way back: UTF-8 literals become Windows-1251 before they go into tables, rows or searches of
// a report document.
std::string win(const char *utf8text)
{
    return cp1251::fromutf8(utf8text);
}

// Builds the name lists the text tests share. Three names are deliberately blank or empty (tNPRED
// 3, tNIZL 5, tNPOCHVA 2), to show that a known code without a name prints nothing. Code 9 is in
// none of the lists, so the tests use it as the unknown code; adding a row with that code would
// change what they prove.
tdescriptionnames handnames()
{
    tdescriptionnames n;
    const struct {
        const char *component;
        int64_t code;
        const char *name;
    } rows[] = {
        {"tNPRED", 1, "дървопроизводство"},
        {"tNPRED", 2, "водоохранна"},
        {"tNPRED", 3, " "},
        {"tNOBLAST", 1, "Долна"},
        {"tNIZL", 4, "западно"},
        {"tNIZL", 5, ""},
        {"tNRELEF", 2, "било"},
        {"tNPODPOAS", 1, "ниско"},
        {"tNPOCHVA", 1, "канелена"},
        {"tNPOCHVA", 2, ""},
        {"tNMEHSAST", 1, "песъчлива"},
        {"tNKAMEN", 1, "каменлива"},
        {"tNDENS", 1, "рохкава"},
        {"tNDEPTH", 1, "дълбока"},
        {"tNVL", 1, "свежа"},
        {"tNOSS", 1, "гранит"},
        {"tNBOG", 1, "богата"},
        {"tNSECH", 1, "отгледна"},
        {"tNSECH", 2, "санитарна"},
        {"tNPPOD", 1, "на площадки"},
        {"tNPPOD", 2, "на ивици"},
        {"tNVS", 7, "частна"},
        {"tNSTROEJ", 1, "двуетажни"},
        {"tNSAST", 2, "добро"},
    };
    for (const auto &r : rows)
        n.set(r.component, r.code, win(r.name));
    // A damage kind is looked up by one byte. The letter is converted first because in
    // Windows-1251 it is a single char, while in UTF-8 its first byte would be half a letter.
    n.setdamagekind(win("А")[0], win("от вятър"));
    n.setdamagekind(win("Б")[0], win("от сняг"));
    n.setdamagekind(win("В")[0], win("от насекоми"));
    return n;
}

// One row of the species composition with its fields in the order the aggregate needs: name, u, b,
// ar, scheme. Only the name is converted; the schemes used here are plain ASCII.
reports::tdescriptioncomposition composition(const char *name, int64_t u, int64_t b, double ar,
                                             const char *scheme)
{
    return {win(name), u, b, ar, scheme};
}

// Each rule over small rows: the change made to empty rows, the text kind
// asked for through DescriptionText and the text expected.
TEST(TaksOpisTexts, EachTextFollowsItsRule)
{
    using trows = tdescriptionrows;
    // A case starts from empty rows, lets fill set just the fields its rule looks at, and compares
    // one text. What fill leaves alone stays at its default, so unexpected output points at the
    // rule named.
    struct tcase {
        const char *name;
        std::function<void(trows &)> fill;
        // Selects the text: 1 functions, 2 position, 3 soil, 4 future composition, 5 damages, 6
        // cut types, 7 afforestation, 8 soil preparation. Numbers on either side of that range, 0
        // and 9, must give an empty text, which the last two cases check.
        int kind;
        const char *expected;
    };
    const tcase cases[] = {
        {"functions",
         [](trows &r) {
             // Code 3 has the blank name, so the list ends after the second function with no
             // separator hanging behind it.
             r.sub.PRED = {1, 2, 3};
         },
         1, "дървопроизводство, водоохранна"},
        {"functions: the first missing",
         [](trows &r) {
             // Code 9 is unknown and gives no name, but the separator before the second function
             // is still printed. The leading comma is part of the expected text.
             r.sub.PRED = {9, 2};
         },
         1, ", водоохранна"},
        {"position",
         [](trows &r) {
             // The height and the slope are printed as numbers with their own wording (98 becomes
             // "98м н.в.", 4 becomes "наклон 4 градуса"); the other fields are codes looked up in
             // the name lists.
             r.sub.OBLAST = 1, r.sub.WISO = 98, r.sub.IZL = 4, r.sub.RELEF = 2, r.sub.NAKLON = 4,
             r.sub.PODPOAS = 1;
         },
         2, "Долна, 98м н.в., западно, било, наклон 4 градуса, ниско"},
        {"position: region missing, blank exposure skipped",
         [](trows &r) { r.sub.OBLAST = 9, r.sub.WISO = 640, r.sub.IZL = 5; }, 2, ", 640м н.в."},
        {"soil",
         [](trows &r) {
             // All eight soil fields are set. The rock gets its own lead-in, which is why two
             // blanks stand before "върху гранит"; the comparison is exact, so the spacing is
             // checked as well.
             r.sub.POCHVA = 1, r.sub.MEHS = 1, r.sub.KAMEN = 1, r.sub.PLATNOST = 1, r.sub.DEPTH = 1,
             r.sub.WLAJNOST = 1, r.sub.OSNSKALA = 1, r.sub.BOGAT = 1;
         },
         3, "канелена, песъчлива, каменлива, рохкава, дълбока, свежа,  върху гранит, богата"},
        {"soil without richness ends with the separator", [](trows &r) { r.sub.POCHVA = 1, r.sub.KAMEN = 1; },
         3, "канелена, каменлива, "},
        {"soil: a blank soil name adds no separator", [](trows &r) { r.sub.POCHVA = 2, r.sub.BOGAT = 1; }, 3,
         "богата"},
        {"future composition",
         [](trows &r) {
             // The figure u follows the name and is left out when it is 0, as for the second
             // species. The b values are gathered behind the whole list: 2 and 1 give "2 бонитет1
             // бонитет", with nothing between them.
             r.composition = {composition("Бял бор", 7, 2, 0, ""), composition("Бук", 0, 0, 0, ""),
                              composition("Ела", 3, 1, 0, "")};
         },
         4, "Бял бор 7, Бук, Ела 3, 2 бонитет1 бонитет"},
        {"cut types",
         [](trows &r) {
             // The zero in the middle is skipped together with its separator, so the two cut types
             // stand next to each other in the list.
             r.sub.SECH = {1, 0, 2};
         },
         6, "отгледна, санитарна"},
        // Each row is decided by its own scheme.
        {"afforestation",
         [](trows &r) {
             // Species one and three have a scheme and an area and print it with one decimal and a
             // comma: 3 gives "3,0 ха", 1.5 gives "1,5 ха". The second has an area of 2 but no
             // scheme, so its name stands alone.
             r.composition = {composition("Бял бор", 7, 2, 3, "2.5x1"), composition("Бук", 3, 0, 2, ""),
                              composition("Ела", 3, 0, 1.5, "2")};
         },
         7, "Бял бор 3,0 ха, Бук, Ела 1,5 ха"},
        {"afforestation: a scheme with no area names the species",
         [](trows &r) { r.composition = {composition("Бук", 3, 0, 0.04, "3")}; }, 7, "Бук"},
        {"soil preparation: two kinds",
         [](trows &r) { r.sub.PCP1 = 1, r.sub.PCPAREA1 = 1.5, r.sub.PCP2 = 2; }, 8,
         "на площадки 1,5 ха,  на ивици"},
        {"soil preparation: the second kind with its area",
         [](trows &r) { r.sub.PCP1 = 9, r.sub.PCPAREA1 = 4, r.sub.PCP2 = 2, r.sub.PCPAREA2 = 2; }, 8,
         "на ивици 2,0 ха, "},
        // Codes are compared whole: a lone share that stands inside a longer
        // code is a damage of its own; a repeated code is listed once.
        {"damages",
         [](trows &r) {
             // Five entries give three lines. The blanks around 1 are trimmed, the empty entry is
             // dropped and the second с10АБ is a repeat. The 1 also occurs inside с10АБ, so a test
             // by substring would lose its line.
             r.damranges = {win("с10АБ"), " 1 ", "", win("с10АБ"), "253"};
         },
         5,
         "с10АБ = силно повредени, 100%,   от вятър, освен това от сняг\n1 = 10%\n"
         "253 = обезлистване, леко 20%, силно 50%, загиващи 30%"},
        {"no text for kind 0", [](trows &r) { r.sub.PRED = {1}; }, 0, ""},
        {"no text for kind 9", [](trows &r) { r.sub.PRED = {1}; }, 9, ""},
    };
    const tdescriptionnames names = handnames();
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh rows for each case, so that no field set by one fill reaches the next; the names
        // are not changed and can be shared.
        trows rows;
        c.fill(rows);
        const ttaksopistexts texts(rows, names);
        EXPECT_EQ(utf8(texts.DescriptionText(c.kind)), c.expected);
    }
}

// Codes that no list knows must leave all eight texts empty, without separators, labels or units
// of their own. That differs from a list where a later code is known, which keeps its leading
// comma.
TEST(TaksOpisTexts, CodesThatAreZeroOrUnknownGiveEmptyTexts)
{
    const tdescriptionnames names = handnames();
    tdescriptionrows rows;
    rows.sub.PRED = {9, 8};
    rows.sub.SECH = {9};
    rows.sub.POCHVA = 9;
    rows.sub.PCP1 = 9;
    // The same rows are tried against the filled names and against names that hold nothing, so an
    // unknown code and an empty list are shown to behave alike.
    for (const tdescriptionnames &n : {names, tdescriptionnames()}) {
        const ttaksopistexts texts(rows, n);
        for (int kind = 1; kind <= 8; ++kind)
            EXPECT_EQ(texts.DescriptionText(kind), "") << kind;
    }
}

TEST(TaksOpisTexts, DamageCodesWordTheirDegreesSharesAndKinds)
{
    // Three digits are tens of percent for light, strong and dying damage: 253 is 20%, 50% and
    // 30%, and the 0 in 205АЯ drops the middle part. After a degree letter the digits are plain
    // shares: 10 is read as 100%, but 15 as 10% and 50%. Letters behind the digits name the kinds,
    // and one that is not in the names is printed as unknown with the letter itself.
    const struct {
        const char *code;
        const char *text;
    } cases[] = {
        {"253А", "от вятър, леко 20%, силно 50%, загиващи 30%"},
        {"253", "обезлистване, леко 20%, силно 50%, загиващи 30%"},
        {"205АЯ", "от вятър, неизвестна повреда (Я), леко 20%, загиващи 50%"},
        {"с10АБ", "силно повредени, 100%,   от вятър, освен това от сняг"},
        {"л2ВА", "леко повредени, 20%,   от насекоми, освен това от вятър"},
        {"з3Я", "загинали, 30%, неизвестна повреда (Я)"},
        {"н15", "загинали, 10%, 50%"},
        {"/", "неповредени"},
        {"1", "10%"},
        {"х4", "40%"},
        {"   ", ""},
    };
    const tdescriptionnames names = handnames();
    const tdescriptionrows rows;
    const ttaksopistexts texts(rows, names);
    for (const auto &c : cases)
        EXPECT_EQ(utf8(texts.calcpovrtext(win(c.code))), c.text) << c.code;

    // The lines go into a list the caller gives, after what it holds.
    tdescriptionrows damaged;
    // The repeated 1 is listed once, so two lines join the one already in the list. The returned
    // string holds just the new lines, without "earlier".
    damaged.damranges = {"1", "1", win("л2ВА")};
    std::vector<std::string> list = {"earlier"};
    const std::string joined = ttaksopistexts(damaged, names).calcpovreditxt(&list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "earlier");
    EXPECT_EQ(utf8(list[1]), "1 = 10%");
    EXPECT_EQ(utf8(joined), "1 = 10%\nл2ВА = леко повредени, 20%,   от насекоми, освен това от вятър");
}

TEST(TaksOpisCells, NumbersDropTheirUnitsAndZeroPrintsADash)
{
    // With number set, the text is cut down to its figure and a figure of 0 becomes a dash. The
    // comparison is with "0" itself: "0,0 м" keeps its "0,0". Without number the words stay, yet
    // an empty text or a bare 0 still becomes a dash.
    const struct {
        const char *text;
        bool number;
        const char *cell;
    } cells[] = {
        {"26 г.", true, "26"},
        {"0 г.", true, "-"},
        {"0,0 м", true, "0,0"},
        {"12,5 м", true, "12,5"},
        {"20 см.", true, "20"},
        {"", true, "-"},
        {" 0 ", true, "-"},
        {"  26 г.", true, "26"},
        // The origin keeps its words.
        {"от семена", false, "от семена"},
        {"0", false, "-"},
        {"", false, "-"},
    };
    for (const auto &c : cells)
        EXPECT_EQ(utf8(reports::TPTaksOpisURowSetup(win(c.text), c.number)), c.cell) << c.text;

    // The share is rounded to steps of 5%, with halves going to the even step: 12.5 of 100 is 2.5
    // steps, so 2 and 10%; 17.5 is 3.5 steps, so 4 and 20%. 21 of 159 is about 2.64 steps, so 15%.
    // A stock of 0 gives a dash instead of a division by zero.
    const struct {
        double usage, stock;
        const char *percent;
    } percents[] = {
        {12.5, 100, "10"}, {17.5, 100, "20"}, {13, 100, "15"}, {21, 159, "15"}, {0, 50, "0"}, {3, 0, "-"},
    };
    for (const auto &p : percents)
        EXPECT_EQ(reports::TPTaksOpisprocentFooterSetup(p.usage, p.stock), p.percent)
            << p.usage << "/" << p.stock;

    const tdescriptionnames names = handnames();
    // Codes 1 and 4 give fixed wordings that the hand-made list does not hold; 7 takes its name
    // from tNVS and adds the noun. Code 8 is in neither and gives an empty text, not the noun
    // alone.
    const struct {
        int64_t vs;
        const char *text;
    } owners[] = {
        {1, "Държавна собственост"}, {4, "Общинска собственост"}, {7, "частна собственост"}, {8, ""}};
    for (const auto &o : owners)
        EXPECT_EQ(utf8(reports::ownershiptext(o.vs, names)), o.text) << o.vs;
    // The comma and its two blanks appear only when both parts are present; a code of 0 on either
    // side leaves the other part alone.
    const struct {
        int64_t stroej, status;
        const char *text;
    } structures[] = {
        {1, 2, "двуетажни,  добро състояние"}, {1, 0, "двуетажни"}, {0, 2, "добро състояние"}, {0, 0, ""}};
    for (const auto &s : structures)
        EXPECT_EQ(utf8(reports::structuretext(s.stroej, s.status, names)), s.text) << s.stroej;
}

// Splits at white space, so the number of blanks that a layout puts between columns does not
// matter.
std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> all;
    for (std::string w; in >> w;)
        all.push_back(w);
    return all;
}

// The words after "Всичко" on the total row.
std::vector<std::string> totalrow(const std::string &text)
{
    std::istringstream in(text);
    // Takes the first line that holds the word and drops everything up to its end; size() counts
    // bytes, which is what substr needs for UTF-8 text. With no such line the result is empty,
    // which the callers' checks on the figures then report.
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find("Всичко"); at != std::string::npos)
            return words(line.substr(at + std::string("Всичко").size()));
    return {};
}

// Puts one blank between words and none at the ends. Applied to both sides of a comparison, it
// makes texts equal that differ just in their column spacing or line breaks.
std::string squeezed(const std::string &text)
{
    std::string out;
    for (const std::string &w : words(text))
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Reads figures written with either a decimal comma or a point, so printed cells and .DBF fields
// can be compared: "12,5" gives 12.5. Reading stops at the first character that is no part of the
// number, and an empty text gives 0.
double number(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    return std::strtod(text.c_str(), nullptr);
}

// Strips blanks from both ends, for table fields that come padded to their width. A field of
// blanks alone has no first character to keep and gives an empty string.
std::string trimmed(const std::string &text)
{
    const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

class TaksOpis : public ::testing::Test
{
  protected:
    // Runs once before the tests of this suite, so the reports are registered before a test asks
    // for number 12 or for "rptTaksOpis".
    static void SetUpTestSuite() { reports::registerreports(); }
};

// The description of several sub-compartments: their identification, their
// species rows and totals equal to the sums over the species table.
TEST_F(TaksOpis, TotalsAreTheSumsOfTheSubcompartmentsSpeciesRows)
{
    reporttest::tproject project;
    const dbfplain::ttable dv = dbfplain::read(project.tablefile("tDV"));
    const dbfplain::ttable po = dbfplain::read(project.tablefile("tpo"));
    ASSERT_FALSE(po.rows.empty());
    // A damage code on the first species row of a sub-compartment.
    {
        // The inner block closes the table before the plain reader opens the same file again, so
        // that the code just posted is among what it reads.
        db::Table table(project.tablefile("tDV"));
        table.first();
        table.edit();
        table.setstring("DAMRANGE", win("с10АБ"));
        table.post();
    }
    const dbfplain::ttable damaged = dbfplain::read(project.tablefile("tDV"));
    int described = 0, withrows = 0, withdamage = 0;
    for (const auto &row : po.rows) {
        // Six sub-compartments are enough; each one runs the whole report and writes a PDF.
        if (described == 6)
            break;
        const std::string otdel = row.at("OTDEL"), pod = row.at("POD");
        db::Table *tpo = project.data->table("tpo");
        ASSERT_NE(tpo, nullptr);
        // The filter takes the number right-aligned in five places: "12" gets three blanks in
        // front. The min keeps the unsigned subtraction from wrapping round when the number is
        // longer than five characters.
        project.data->setotdelfilter(std::string(5 - std::min<size_t>(5, otdel.size()), ' ') + otdel);
        bool found = false;
        // The loop is left with the table standing on the wanted row. That position is what the
        // report describes, so it must not move between here and the run.
        for (tpo->first(); !tpo->eof() && !tpo->empty(); tpo->next())
            if (trimmed(tpo->asstring("POD")) == pod) {
                found = true;
                break;
            }
        ASSERT_TRUE(found) << otdel << " " << pod;
        double hoardh = 0, hoard = 0, usage = 0;
        int rows = 0;
        bool hasdamage = false;
        // The expected sums come from the raw file rows of this sub-compartment, without the
        // program's own query, so a mistake in the query cannot hide in both sides.
        for (const auto &d : damaged.rows)
            if (d.at("OTDEL") == otdel && d.at("POD") == pod) {
                hoardh += number(d.at("HOARDH"));
                hoard += number(d.at("HOARD"));
                usage += number(d.at("USAGE"));
                hasdamage = hasdamage || !d.at("DAMRANGE").empty();
                ++rows;
            }
        SCOPED_TRACE(utf8(otdel + " " + pod));
        auto module = reporttest::module(project, 12);
        const report::Document document = reporttest::runsystem(*module, "rptTaksOpis");
        const reporttest::tpdf pdf = reporttest::writeandread(document, project.scratch(), "taksopis");
        EXPECT_EQ(pdf.pages, 1);
        const std::string plain = utf8(report::plaintext(document));
        // The PDF read back and the plain text of the same document go through the same checks, so
        // content lost on one of the two ways out is noticed.
        for (const std::string &text : {pdf.text, plain}) {
            EXPECT_NE(text.find("Таксационно описание"), std::string::npos);
            EXPECT_NE(squeezed(text).find(squeezed(utf8(win("Подотдел: ") + otdel + " " + pod))),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("Система: Kvellorn V3.00"), std::string::npos);
            char area[32];
            std::snprintf(area, sizeof area, "%.1f xa", number(row.at("LAREA")));
            std::string comma = area;
            // The report prints a decimal comma while snprintf is expected to give a point: an
            // area of 3.4 is looked for with "3,4".
            std::replace(comma.begin(), comma.end(), '.', ',');
            EXPECT_NE(text.find(comma), std::string::npos) << comma << "\n" << text;
            const std::vector<std::string> total = totalrow(text);
            // The four figures are HOARDH, HOARD, the percentage and USAGE, in that order. This
            // has to be fatal, because the lines below index into them.
            ASSERT_EQ(total.size(), 4u) << text;
            EXPECT_DOUBLE_EQ(number(total[0]), hoardh);
            EXPECT_DOUBLE_EQ(number(total[1]), hoard);
            EXPECT_DOUBLE_EQ(number(total[3]), usage);
            // The same steps of 5% as in the footer rule: a usage of 13 from a stock of 100 is 2.6
            // steps, rounded to 3 and printed as 15.
            const std::string percent =
                hoard == 0 ? "-" : std::to_string(int64_t(std::nearbyint(usage / hoard * 20)) * 5);
            EXPECT_EQ(total[2], percent);
            // Ties the heading to the data in both directions: it must be there when a species row
            // has a damage code and absent when none has.
            EXPECT_EQ(text.find("повреди:") != std::string::npos, hasdamage);
        }
        if (hasdamage) {
            EXPECT_NE(squeezed(plain).find("с10АБ = силно повредени, 100%, от вятър, освен това от сняг"),
                      std::string::npos)
                << plain;
        }
        // Draws the first description as a picture in the scratch folder for looking at; no check
        // depends on it.
        if (described == 0) {
            const std::string png = (project.scratch() / "taksopis").string();
            reporttest::runcommand("pdftoppm -r 60 -png -f 1 -l 1 '" + pdf.file.string() + "' '" + png + "'");
        }
        withrows += rows > 0;
        withdamage += hasdamage;
        ++described;
    }
    // Guards against a run that proves nothing: at least one described sub-compartment must have
    // species rows, and exactly one must carry the damage code set at the start. The second check
    // needs that sub-compartment to be among the first six.
    EXPECT_GT(withrows, 0);
    EXPECT_EQ(withdamage, 1);
}

TEST_F(TaksOpis, AnEmptyProjectPrintsTheHeadersAndZeroTotals)
{
    reporttest::tproject project;
    {
        // Emptying the table in its own block closes it before the module opens the project's
        // data.
        db::Table po(project.tablefile("tpo"));
        po.zap();
    }
    auto module = reporttest::module(project, 12);
    const reporttest::tpdf pdf =
        reporttest::writeandread(reporttest::runsystem(*module, "rptTaksOpis"), project.scratch(), "empty");
    EXPECT_EQ(pdf.pages, 1);
    for (const char *heading :
         {"Таксационно описание", "Подотдел:", "Стопански клас:", "Вид гори:", "Сегашен състав", "куб/ха",
          "Вид сеч:", "вид сеч:", "насоки:", "Система: Kvellorn V3.00"})
        EXPECT_NE(pdf.text.find(heading), std::string::npos) << heading << "\n" << pdf.text;
    // The sums of no rows are 0, but the percentage has no stock to be taken from and prints a
    // dash.
    EXPECT_EQ(totalrow(pdf.text), (std::vector<std::string>{"0", "0", "-", "0"})) << pdf.text;
    EXPECT_EQ(pdf.text.find("повреди:"), std::string::npos);
}

// The output of a run without windows: every run goes on, the documents
// delivered and the messages shown are kept.
class trecordedoutput : public reports::treportoutput
{
  public:
    // Returning true lets the run go on as if the user had accepted the settings, with no window
    // shown.
    bool setup(reports::TfRVRPTS &, reports::treportsystem &) override { return true; }
    void deliver(reports::TfRVRPTS &, reports::treportsystem &, const report::Document &document) override
    {
        delivered.push_back(utf8(report::plaintext(document)));
    }
    // Declines the choice of a kind and leaves the caller's number untouched.
    bool choosekind(bool, int32_t &) override { return false; }
    void message(const std::string &text) override { messages.push_back(utf8(text)); }

    // Both are kept in UTF-8, so tests can compare them with literals directly. A successful run
    // is expected to fill the first and a failed one the second.
    std::vector<std::string> delivered, messages;
};

// Puts the data module's sub-compartment table on a row, as the card does.
void showsubcompartment(T_DMData &data, const std::string &otdel, const std::string &pod)
{
    data.setotdelfilter(std::string(5 - std::min<size_t>(5, otdel.size()), ' ') + otdel);
    db::Table *tpo = data.table("tpo");
    // A fatal check leaves only this function, so the calling test goes on after a failure here.
    // The function returns nothing because the fatal checks of gtest require that.
    ASSERT_NE(tpo, nullptr);
    // Returning from inside the loop keeps the table on the matching row, which is the row the
    // report will describe.
    for (tpo->first(); !tpo->eof() && !tpo->empty(); tpo->next())
        if (trimmed(tpo->asstring("POD")) == pod)
            return;
    FAIL() << otdel << " " << pod;
}

// Through the dispatcher, as the card's button runs it: the description is
// of the sub-compartment the card shows, and a species table that cannot be
// read ends the run with its error instead of a description without rows.
TEST_F(TaksOpis, TheDispatcherDescribesTheShownSubcompartmentOrStopsWithTheError)
{
    reporttest::tproject project;
    const dbfplain::ttable po = dbfplain::read(project.tablefile("tpo"));
    // The fourth row is used, not the first, so a run that ignored the position and described the
    // first row would be caught.
    ASSERT_GT(po.rows.size(), 3u);
    const auto &shown = po.rows[3];
    showsubcompartment(*project.data, shown.at("OTDEL"), shown.at("POD"));
    {
        trecordedoutput output;
        EXPECT_EQ(reports::runreport(12, project.map, *project.data, _dmNom(), output),
                  reports::treportresult::done);
        ASSERT_EQ(output.delivered.size(), 1u);
        EXPECT_TRUE(output.messages.empty());
        EXPECT_NE(squeezed(output.delivered[0])
                      .find(utf8(win("Подотдел: ") + shown.at("OTDEL") + " " + shown.at("POD"))),
                  std::string::npos)
            << output.delivered[0];
    }
    const fs::path dv = project.tablefile("tDV");
    // Moving the file away makes the species query fail while the rest of the project stays
    // readable.
    fs::rename(dv, dv.string() + ".aside");
    {
        auto module = reporttest::module(project, 12);
        // At this level the error comes out as an exception. Through the dispatcher below, the
        // same failure becomes the result failed, with one message and no document.
        EXPECT_ANY_THROW(reporttest::runsystem(*module, "rptTaksOpis"));
    }
    trecordedoutput output;
    EXPECT_EQ(reports::runreport(12, project.map, *project.data, _dmNom(), output),
              reports::treportresult::failed);
    EXPECT_TRUE(output.delivered.empty());
    EXPECT_EQ(output.messages.size(), 1u);
}

} // namespace

namespace
{

// The page and the top of the first text item that starts with the text.
std::pair<size_t, double> placeof(const report::Document &document, const std::string &text)
{
    // Goes through pages and items in their stored order and returns the first match; rfind from
    // position 0 is a test for "starts with". If nothing matches, the page is size_t(-1), which
    // callers must check before they use the position.
    for (size_t p = 0; p < document.pages.size(); ++p)
        for (const report::Item &item : document.pages[p].items)
            if (item.kind == report::Item::Kind::text && item.text.rfind(text, 0) == 0)
                return {p, item.y};
    return {size_t(-1), 0};
}

// A sub-compartment with so many species rows that its table reaches past the
// places of the closing blocks: they go on after the table, never over it.
TEST_F(TaksOpis, ALongSpeciesTableIsNotPrintedOver)
{
    reporttest::tproject project;
    std::string otdel, pod;
    {
        db::Table table(project.tablefile("tDV"));
        table.first();
        ASSERT_FALSE(table.empty());
        table.edit();
        // Gives the first row a damage code, and so the copies too, because the block headed
        // "повреди:" has to be printed for its place to be checked.
        table.setstring(table.fieldindex("DAMRANGE"), win("с10АБ"));
        table.post();
        otdel = trimmed(table.asstring(table.fieldindex("OTDEL")));
        pod = trimmed(table.asstring(table.fieldindex("POD")));
        // The values are taken off the first row before anything is appended, since append moves
        // the table to a new record. They are kept by field index and by type so each goes back
        // through the matching setter; fields of other types stay as append leaves them.
        std::vector<std::pair<int, std::string>> texts;
        std::vector<std::pair<int, double>> numbers;
        for (int i = 0; i < int(table.fields().size()); ++i)
            if (table.fields()[size_t(i)].type == db::FieldType::Character)
                texts.emplace_back(i, table.asstring(i));
            else if (table.fields()[size_t(i)].type == db::FieldType::Numeric)
                numbers.emplace_back(i, table.asfloat(i));
        // With the original there are at least 46 species rows in one sub-compartment, enough to
        // push the table past where the closing blocks would otherwise stand.
        for (int copy = 0; copy < 45; ++copy) {
            table.append();
            for (const auto &[i, v] : texts)
                table.setstring(i, v);
            for (const auto &[i, v] : numbers)
                table.setfloat(i, v);
            table.post();
        }
    }
    project.data->setotdelfilter(std::string(5 - std::min<size_t>(5, otdel.size()), ' ') + otdel);
    db::Table *tpo = project.data->table("tpo");
    ASSERT_NE(tpo, nullptr);
    for (tpo->first(); !tpo->eof() && !tpo->empty(); tpo->next())
        if (trimmed(tpo->asstring("POD")) == pod)
            break;
    // The search loop also ends when nothing matched; standing at the end of the table means the
    // row was not found.
    ASSERT_FALSE(tpo->eof());
    auto module = reporttest::module(project, 12);
    const report::Document document = reporttest::runsystem(*module, "rptTaksOpis");
    const auto total = placeof(document, win("Всичко"));
    ASSERT_NE(total.first, size_t(-1));
    for (const char *block : {"повреди:", "Вид сеч:"}) {
        SCOPED_TRACE(block);
        const auto at = placeof(document, win(block));
        ASSERT_NE(at.first, size_t(-1));
        // A block is after the table if it is on a later page, or on the same page with a greater
        // distance from the top. Comparing y alone would fail for a block that begins near the top
        // of the next page.
        EXPECT_TRUE(at.first > total.first || (at.first == total.first && at.second > total.second))
            << "page " << at.first << " at " << at.second << " mm; the total row on page " << total.first
            << " at " << total.second << " mm";
    }
}

} // namespace

// ---- the description in rich text

namespace
{

// The body's blocks by kind: the tables in order and the empty paragraphs
// after each.
struct tblocks {
    // The two vectors run in parallel: paragraphsafter[i] is the count for tables[i]. The tables
    // are pointers into the document, which must outlive this struct.
    std::vector<const richtext::Table *> tables;
    std::vector<size_t> paragraphsafter;
};

tblocks blocksof(const richtext::Document &doc)
{
    tblocks b;
    for (const richtext::Block &block : doc.body) {
        if (const auto *t = std::get_if<richtext::Table>(&block)) {
            b.tables.push_back(t);
            // Each table opens its own counter at 0, and later paragraphs raise the last one.
            // Paragraphs before the first table have no counter and are passed over.
            b.paragraphsafter.push_back(0);
        } else if (std::holds_alternative<richtext::Paragraph>(block) && !b.paragraphsafter.empty()) {
            ++b.paragraphsafter.back();
        }
    }
    return b;
}

// Joins the text of all runs and paragraphs of a cell with nothing between them, so a change of
// format inside a word does not break the comparison.
std::string celltext(const richtext::Table &t, size_t row, size_t column)
{
    const richtext::Cell &cell = t.cell(row, column);
    std::string text;
    for (const richtext::Paragraph &p : cell.paragraphs)
        for (const richtext::Run &r : p.runs)
            text += r.text;
    return utf8(text);
}

// The lines of LibreOffice's text, blanks squeezed, empty ones left out.
std::vector<std::string> textlines(std::string text)
{
    // U+2006 is a narrow space of three bytes in UTF-8. Splitting at white space does not
    // recognise it, so it is turned into an ordinary blank before the lines are squeezed.
    for (size_t at; (at = text.find("\u2006")) != std::string::npos;)
        text.replace(at, 3, " ");
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (std::string s = squeezed(line); !s.empty())
            out.push_back(s);
    return out;
}

// Whether the lines hold the run of texts one after another.
bool holdsrun(const std::vector<std::string> &lines, const std::vector<std::string> &run)
{
    if (run.empty())
        return true;
    // Tries each start where the run still fits. The sum on the left avoids an unsigned
    // subtraction, which would wrap round when the run is longer than the text. The items must be
    // neighbours: "a", "b" is not found in "a", "x", "b".
    for (size_t i = 0; i + run.size() <= lines.size(); ++i)
        if (std::equal(run.begin(), run.end(), lines.begin() + long(i)))
            return true;
    return false;
}

// What a species cell is expected to print: a dash for zero, otherwise the figure without
// decimals. The test for zero comes before the rounding, so 0,3 gives "0" and not a dash.
std::string whole(const std::string &text)
{
    const double v = number(text);
    if (v == 0)
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// The variant for the total row, where a sum of zero is printed as "0" instead of a dash.
std::string whole0(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// The damage lines decide the empty paragraphs after the fourth table, so
// that the forms keep their place on the page; an empty sub-compartment has
// the headings and the total row alone.
TEST_F(TaksOpis, TheRichTextTablesKeepTheirShapeWhateverTheRows)
{
    reporttest::tproject project;
    {
        db::Table po(project.tablefile("tpo"));
        po.zap();
    }
    // Gives the data module the project's folder and its code directly, since no report module is
    // made in this test.
    project.data->SetDirEknm(project.folder(), project.map.gs().code());
    const tdescriptionnames names = tdescriptionnames::load(_dmNom());
    // The expected paragraphs follow 22 minus the damage lines, with no lines counted as one and
    // nothing below zero: 0 and 1 give 21, 4 gives 18, and 22 and 30 both give 0.
    const struct {
        const char *name;
        size_t damages;
        size_t paragraphs;
    } cases[] = {
        {"no damages", 0, 21}, {"one", 1, 21}, {"four", 4, 18}, {"twenty-two", 22, 0}, {"thirty", 30, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tdescriptionrows rows;
        // The number inside the code grows (с10А, с11А and so on) because repeated codes are
        // listed once; equal ones would shrink to a single damage line.
        for (size_t i = 0; i < c.damages; ++i)
            rows.damranges.push_back(win("с") + std::to_string(10 + i) + win("А"));
        const std::vector<reports::tspeciesrow> species = reports::readspeciesrows(*project.data, names);
        EXPECT_TRUE(species.empty());
        const richtext::Document doc = reports::taksopisdocument(*project.data, names, rows, species,
                                                                 {win("ДЛ"), "Unit"}, win("17.12.2026 г."));
        const tblocks b = blocksof(doc);
        ASSERT_EQ(b.tables.size(), 6u);
        // The fourth count is the one that varies. The other five must stay fixed whatever the
        // damages, or the forms below would move.
        EXPECT_EQ(b.paragraphsafter, (std::vector<size_t>{0, 2, 2, c.paragraphs, 0, 0}));
        // Rows and columns of the six tables in order. The third is the species table: without
        // species its three rows are two of headings and the total, which is why the total is
        // looked up in row 2.
        const std::vector<std::pair<size_t, size_t>> shapes = {{2, 5}, {8, 2},  {3, 14},
                                                               {5, 2}, {4, 11}, {4, 10}};
        for (size_t t = 0; t < 6; ++t)
            EXPECT_EQ(std::make_pair(b.tables[t]->rowcount(), b.tables[t]->columncount()), shapes[t]) << t;
        const richtext::Table &speciestable = *b.tables[2];
        EXPECT_EQ(celltext(speciestable, 2, 1), "Всичко:");
        EXPECT_EQ(celltext(speciestable, 2, 10), "0");
        EXPECT_EQ(celltext(speciestable, 2, 11), "0");
        EXPECT_EQ(celltext(speciestable, 2, 12), "-");
        EXPECT_EQ(celltext(speciestable, 2, 13), "0");
        // An empty text counts as one line, which is why no damage and one damage leave the same
        // number of paragraphs in the table of cases.
        EXPECT_EQ(int(reports::countrows(std::string(c.damages ? "a\nb" : ""))), c.damages ? 2 : 1);
    }
}

// Several sub-compartments of a generated project written, read back by
// LibreOffice in one start: the identification, every species row's figures
// and the totals as the .DBF files give them, and each text after its label.
TEST_F(TaksOpis, TheRichTextDescriptionHoldsTheRowsAndTheTexts)
{
    reporttest::tproject project;
    {
        db::Table table(project.tablefile("tDV"));
        table.first();
        table.edit();
        table.setstring("DAMRANGE", win("с10АБ"));
        table.post();
    }
    const dbfplain::ttable dv = dbfplain::read(project.tablefile("tDV"));
    const dbfplain::ttable po = dbfplain::read(project.tablefile("tpo"));
    const tdescriptionnames names = tdescriptionnames::load(_dmNom());
    kvtest::ttempdir out("taksopisword");
    struct tdone {
        fs::path file;
        std::vector<std::vector<std::string>> runs; // what the text must hold, each run in one piece
    };
    std::vector<tdone> done;
    // The sub-compartment of the damaged species row first, then others.
    std::vector<size_t> chosen;
    // The damaged sub-compartment is put in front wherever it is found. If five others were
    // already chosen the list grows to six, and the loop below stops after five documents, so the
    // last of the others drops out.
    for (size_t i = 0; i < po.rows.size(); ++i)
        if (po.rows[i].at("OTDEL") == dv.rows.at(0).at("OTDEL") &&
            po.rows[i].at("POD") == dv.rows.at(0).at("POD"))
            chosen.insert(chosen.begin(), i);
        else if (chosen.size() < 5)
            chosen.push_back(i);
    for (const size_t i : chosen) {
        if (done.size() == 5)
            break;
        const auto &row = po.rows[i];
        const std::string otdel = row.at("OTDEL"), pod = row.at("POD");
        showsubcompartment(*project.data, otdel, pod);
        SCOPED_TRACE(utf8(otdel + " " + pod));
        const std::vector<reports::tspeciesrow> species = reports::readspeciesrows(*project.data, names);
        const tdescriptionrows rows = reports::readdescriptionrows(*project.data, names);
        const richtext::Document doc = reports::taksopisdocument(
            *project.data, names, rows, species, {win("ДЛ"), win("Стопанство")}, win("17.12.2026 г."));
        tdone d;
        // The row's index makes each file name unique, because all five are converted into the
        // same folder and the text files take over their stems.
        d.file = out.path() / ("to" + std::to_string(i) + ".rtf");
        std::string error;
        ASSERT_TRUE(doc.save(d.file, error)) << error;

        char area[32];
        std::snprintf(area, sizeof area, "%.1f ха", number(row.at("LAREA")));
        d.runs.push_back({squeezed(utf8(win("Подотдел: ") + otdel + " " + pod))});
        d.runs.push_back({area});
        // The species rows in their order: age to usage.
        std::vector<std::pair<double, const std::map<std::string, std::string> *>> mine;
        // Uses the plain reader's rows as the expected ones; their count is checked against
        // readspeciesrows before the figures are compared.
        for (const auto &r : dv.rows)
            if (r.at("OTDEL") == otdel && r.at("POD") == pod)
                mine.emplace_back(number(r.at("NUMBER")), &r);
        // Orders the rows by NUMBER, as the description is expected to print them. The sort is
        // stable, so rows with equal numbers keep their order in the file.
        std::stable_sort(mine.begin(), mine.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        ASSERT_EQ(species.size(), mine.size());
        double hoardh = 0, hoard = 0, usage = 0;
        for (const auto &[n, r] : mine) {
            // The nine cells of a row form one run and must stand next to each other in the text,
            // so a column that is dropped, added or swapped breaks the match.
            std::vector<std::string> run;
            for (const char *f : {"W", "P", "H", "B", "D", "HOARDH", "HOARD"})
                run.push_back(whole(r->at(f)));
            run.push_back("-");
            run.push_back(whole(r->at("USAGE")));
            d.runs.push_back(run);
            hoardh += number(r->at("HOARDH"));
            hoard += number(r->at("HOARD"));
            usage += number(r->at("USAGE"));
        }
        std::string percent =
            hoard == 0 ? "-" : std::to_string(int64_t(std::nearbyint(usage / hoard * 20)) * 5);
        // In rich text a percentage rounded to 0 is expected as a dash, while the footer rule
        // tested above gives "0" for it.
        if (percent == "0")
            percent = "-";
        d.runs.push_back({"Всичко:", whole0(hoardh), whole0(hoard), percent, whole0(usage)});
        // Each text right after its label.
        const ttaksopistexts texts(rows, names);
        const std::pair<const char *, int> labelled[] = {
            {"Функция", 1}, {"Положение", 2}, {"Почва", 3},      {"О. б. с.", 4},
            {"Повреди", 5}, {"Вид сеч", 6},   {"Залесяване", 7}, {"Почвоподготовка", 8}};
        for (const auto &[label, kind] : labelled) {
            std::vector<std::string> run = {label};
            // A text may have several lines, as the damages do, and each becomes an item of the
            // run. An empty text leaves the label alone, so just the label is looked for.
            std::istringstream in(utf8(texts.DescriptionText(kind)));
            for (std::string line; std::getline(in, line);)
                if (!squeezed(line).empty())
                    run.push_back(squeezed(line));
            d.runs.push_back(run);
        }
        done.push_back(std::move(d));
    }
    ASSERT_EQ(done.size(), 5u);
    // The skip comes after composing and saving, so those steps are tested on machines without
    // LibreOffice too; what follows needs its conversions.
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the documents";
    std::vector<fs::path> files;
    for (const tdone &d : done)
        files.push_back(d.file);
    std::string log;
    // All files go into one call because starting LibreOffice is slow. On failure its log is
    // shown.
    ASSERT_TRUE(kvtest::sofficeconvertall(files, "txt:Text (encoded):UTF8", out.path(), &log)) << log;
    bool damaged = false;
    for (const tdone &d : done) {
        SCOPED_TRACE(d.file.filename().string());
        const std::string text = kvtest::convertedtext(out.path() / (d.file.stem().string() + ".txt"));
        const std::vector<std::string> lines = textlines(text);
        for (const std::vector<std::string> &run : d.runs) {
            // Used for the failure message alone; the match itself works on the separate items.
            std::string joined;
            for (const std::string &r : run)
                joined += r + " | ";
            EXPECT_TRUE(holdsrun(lines, run)) << joined << "\n" << text;
        }
        damaged = damaged ||
                  holdsrun(lines, {"Повреди", "с10АБ = силно повредени, 100%, от вятър, освен това от сняг"});
    }
    EXPECT_TRUE(damaged) << "the damaged species row's sub-compartment is among those written";
    // files[0] is the first document written, the one of the damaged sub-compartment. It is turned
    // into a PDF to check the headings and the system line as they appear in print.
    ASSERT_TRUE(kvtest::sofficeconvertall({files[0]}, "pdf", out.path(), &log)) << log;
    const fs::path pdf = out.path() / (files[0].stem().string() + ".pdf");
    const std::string printed =
        squeezed(kvtest::run("pdftotext -layout -enc UTF-8 '" + pdf.string() + "' -"));
    for (const char *expected :
         {"Таксационно описание", "Система: Kvellorn v3.00 Дата: 17.12.2026 г.", "ДЛ Стопанство, ",
          "Сегашен състав", "запас", "ползване", "вид сеч:", "насоки:"})
        EXPECT_NE(printed.find(expected), std::string::npos) << expected << "\n" << printed;
    // When KV_SHOTS names a folder, a picture of the first page is put there for looking at.
    // Without it nothing is drawn.
    if (const char *shots = std::getenv("KV_SHOTS"); shots && *shots)
        kvtest::run("pdftoppm -png -r 70 -f 1 -l 1 '" + pdf.string() + "' '" + std::string(shots) +
                    "/taksopisword'");
}

// Through the program's output dialog of report 12: "към WORD" writes the
// description of the shown sub-compartment under "TaksOpis" in the map's
// folder and opens it once, and a desktop without a program for it is told;
// a species table that cannot be read stops with its message and writes
// nothing, the dialog staying for another choice.
TEST_F(TaksOpis, TheOutputDialogWritesTheDescriptionOrStopsWithTheQueryError)
{
    reporttest::tproject project;
    const dbfplain::ttable po = dbfplain::read(project.tablefile("tpo"));
    ASSERT_GT(po.rows.size(), 2u);
    showsubcompartment(*project.data, po.rows[2].at("OTDEL"), po.rows[2].at("POD"));
    kvtest::twordroute w(project.scratch());
    // Plays a desktop that has no program for the document: the file is written and the opening
    // tried, but it does not succeed.
    w.opens = false;
    // Two answers, one for each message expected: the note that the file was saved, and later the
    // query error. The asker is declared before the scope that refers to it, so it is destroyed
    // after it.
    tscriptedasker asker({mrOk, mrOk});
    taskerscope scope(&asker);
    const fs::path file = project.scratch() / "TaksOpis.rtf";
    {
        kvtest::twordoutput output(w, {true}, false);
        // The result is cancelled even though the document was written: the WORD route saves its
        // own file, so success is read from shownagain, the opened files and the message.
        EXPECT_EQ(reports::runreport(12, project.map, *project.data, _dmNom(), output),
                  reports::treportresult::cancelled);
        EXPECT_TRUE(output.enabled);
        EXPECT_EQ(output.shownagain, std::vector<bool>{false});
        ASSERT_EQ(w.asked.size(), 1u);
        EXPECT_EQ(w.asked[0].name, "TaksOpis");
        EXPECT_EQ(fs::path(w.asked[0].folder), fs::path(project.folder()));
        EXPECT_EQ(w.opened, std::vector<fs::path>{file});
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(utf8(asker.asked()[0].text),
                  "Файлът е записан: " + utf8(enginepath(file)) + "\nMSWord не е намерен");
        EXPECT_EQ(asker.asked()[0].type, mtInformation);
        EXPECT_NE(kvtest::readbytes(file).find("\\u1055"), std::string::npos)
            << "\"Подотдел\" in the document";
    }
    // The file of the first run has to go, or the later check that nothing was written would find
    // it.
    fs::remove(file);
    const fs::path dv = project.tablefile("tDV");
    fs::rename(dv, dv.string() + ".aside");
    {
        kvtest::twordoutput output(w, {true}, false);
        EXPECT_EQ(reports::runreport(12, project.map, *project.data, _dmNom(), output),
                  reports::treportresult::cancelled);
        // True here, against false after the successful run: after the error the dialog is shown
        // again so that another choice can be made.
        EXPECT_EQ(output.shownagain, std::vector<bool>{true});
        EXPECT_FALSE(fs::exists(file));
        // w and the asker serve both runs, so their records add up: still one opened file from the
        // first run, but now two questions.
        EXPECT_EQ(w.opened.size(), 1u);
        ASSERT_EQ(asker.asked().size(), 2u);
        // Just the beginning of the message is compared, so the details that follow it may vary.
        EXPECT_EQ(
            utf8(asker.asked()[1].text).rfind("Грешка при инициализирането на данните за дървесния вид", 0),
            0u)
            << utf8(asker.asked()[1].text);
    }
    // The report cells are reached through a function and outlast the test, so they are reset to
    // their defaults and the next test starts without what these runs left in them.
    reports::reportcells() = {};
}

} // namespace
