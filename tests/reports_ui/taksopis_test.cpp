// The taxation description: its texts composed from hand-made rows and
// names, the cell and total rules of its species table, and the report run
// on a generated project, its totals compared with the sums of the species
// rows taken from the .DBF files by the plain reader.
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "platform/db/dbf.h"
#include "platform/report/plaintext.h"
#include "project/tables/dmdata.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "reports/taksopis.h"
#include "reports/taksopistexts.h"
#include "tests/support/dbfplain.h"
#include "tests/support/reportproject.h"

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

// The report code works in the Windows Cyrillic code page while the expected texts here are UTF-8
// literals. Results come through this function before they are compared, and win() turns the
// literals into input.
std::string utf8(std::string_view cp1251text)
{
    return fromwin(cp1251text).toStdString();
}

std::string win(const char *utf8text)
{
    return cp1251::fromutf8(utf8text);
}

// Three entries are blank on purpose: function 3, exposure 5 and soil 2. A blank name must be
// passed over like a missing one. Codes 8 and 9 appear under no component, so the tests can use
// them as unknown.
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
    // The kind is keyed by one byte. In the Windows code page the first byte is the whole letter;
    // in UTF-8 it would be half of it.
    n.setdamagekind(win("А")[0], win("от вятър"));
    n.setdamagekind(win("Б")[0], win("от сняг"));
    n.setdamagekind(win("В")[0], win("от насекоми"));
    return n;
}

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
    struct tcase {
        const char *name;
        std::function<void(trows &)> fill;
        int kind;
        const char *expected;
    };
    const tcase cases[] = {
        {"functions",
         [](trows &r) {
             // Function 3 has a blank name, so it adds neither a text nor a separator after the
             // second one.
             r.sub.PRED = {1, 2, 3};
         },
         1, "дървопроизводство, водоохранна"},
        {"functions: the first missing",
         [](trows &r) {
             // Code 9 has no name, but the separator belongs to the name that follows, so the text
             // starts with a comma.
             r.sub.PRED = {9, 2};
         },
         1, ", водоохранна"},
        {"position",
         [](trows &r) {
             // Height and slope are plain numbers that get their units, 98 and 4 here; the other
             // values are codes looked up in handnames().
             r.sub.OBLAST = 1, r.sub.WISO = 98, r.sub.IZL = 4, r.sub.RELEF = 2, r.sub.NAKLON = 4,
             r.sub.PODPOAS = 1;
         },
         2, "Долна, 98м н.в., западно, било, наклон 4 градуса, ниско"},
        {"position: region missing, blank exposure skipped",
         [](trows &r) { r.sub.OBLAST = 9, r.sub.WISO = 640, r.sub.IZL = 5; }, 2, ", 640м н.в."},
        {"soil",
         [](trows &r) {
             // All the parts have names here, so this case fixes their order and the exact blanks
             // between them.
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
             // A zero number is left out, so Бук stands without one while Бял бор and Ела keep
             // their 7 and 3.
             r.composition = {composition("Бял бор", 7, 2, 0, ""), composition("Бук", 0, 0, 0, ""),
                              composition("Ела", 3, 1, 0, "")};
         },
         4, "Бял бор 7, Бук, Ела 3, 2 бонитет1 бонитет"},
        {"cut types",
         [](trows &r) {
             // The zero in the middle is skipped without leaving a double separator.
             r.sub.SECH = {1, 0, 2};
         },
         6, "отгледна, санитарна"},
        // Each row is decided by its own scheme.
        {"afforestation",
         [](trows &r) {
             // The rows with a scheme show their area with one decimal and a comma, so 3 becomes
             // 3,0 and 1.5 becomes 1,5. Бук has an area of 2 but no scheme, so only its name is
             // listed.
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
             // Five entries give three lines: the second с10АБ and the empty one add nothing, and
             // the blanks around 1 are dropped before it is worded.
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
        // Every case starts from empty rows, so a text can come only from what its own fill sets.
        trows rows;
        c.fill(rows);
        const ttaksopistexts texts(rows, names);
        EXPECT_EQ(utf8(texts.DescriptionText(c.kind)), c.expected);
    }
}

TEST(TaksOpisTexts, CodesThatAreZeroOrUnknownGiveEmptyTexts)
{
    const tdescriptionnames names = handnames();
    tdescriptionrows rows;
    rows.sub.PRED = {9, 8};
    rows.sub.SECH = {9};
    rows.sub.POCHVA = 9;
    rows.sub.PCP1 = 9;
    // The first round has names but none for codes 8 and 9; the second has no names at all. Both
    // must give empty texts, with no stray separators or units.
    for (const tdescriptionnames &n : {names, tdescriptionnames()}) {
        const ttaksopistexts texts(rows, n);
        for (int kind = 1; kind <= 8; ++kind)
            EXPECT_EQ(texts.DescriptionText(kind), "") << kind;
    }
}

TEST(TaksOpisTexts, DamageCodesWordTheirDegreesSharesAndKinds)
{
    // A digit means tens of percent. Three digits are the light, heavy and dying shares, so 253
    // gives 20, 50 and 30, and 205 leaves the zero share out. After a leading letter a 1 followed
    // by 0 is one number, so с10 gives 100%, while н15 gives 10% and 50%. An unknown kind is
    // worded with its letter, as with Я, and an unknown leading letter, as in х4, is dropped.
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
    // The rows stay empty because calcpovrtext words the code it is given and needs only the
    // names.
    const tdescriptionrows rows;
    const ttaksopistexts texts(rows, names);
    for (const auto &c : cases)
        EXPECT_EQ(utf8(texts.calcpovrtext(win(c.code))), c.text) << c.code;

    // The lines go into a list the caller gives, after what it holds.
    tdescriptionrows damaged;
    // The repeated 1 is listed once, so two lines join the one already in the list and its size
    // becomes 3.
    damaged.damranges = {"1", "1", win("л2ВА")};
    std::vector<std::string> list = {"earlier"};
    // The returned text holds just the lines made by this call; "earlier" stays in the list and
    // does not get into it.
    const std::string joined = ttaksopistexts(damaged, names).calcpovreditxt(&list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "earlier");
    EXPECT_EQ(utf8(list[1]), "1 = 10%");
    EXPECT_EQ(utf8(joined), "1 = 10%\nл2ВА = леко повредени, 20%,   от насекоми, освен това от вятър");
}

TEST(TaksOpisCells, NumbersDropTheirUnitsAndZeroPrintsADash)
{
    // With the flag set, the cell is cut after the number, so "26 г." prints 26. Just a bare 0 or
    // an empty text becomes a dash: "0 г." does, but "0,0 м" stays 0,0. Without the flag the words
    // remain, though zero and empty still give the dash.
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

    // The percentage is rounded to steps of 5, and a half step goes to the even one. 12.5 is 2.5
    // steps and becomes 2, or 10; 17.5 is 3.5 steps and becomes 4, or 20; 21 of 159 is about 2.64
    // steps and becomes 3, or 15. A stock of zero prints a dash, since there is nothing to divide
    // by.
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
    // Codes 1 and 4 have fixed texts, as handnames() holds no owner for them. Code 7 is put
    // together from its name and the word for ownership, and 8, found in neither place, gives
    // nothing.
    const struct {
        int64_t vs;
        const char *text;
    } owners[] = {
        {1, "Държавна собственост"}, {4, "Общинска собственост"}, {7, "частна собственост"}, {8, ""}};
    for (const auto &o : owners)
        EXPECT_EQ(utf8(reports::ownershiptext(o.vs, names)), o.text) << o.vs;
    // The separator appears only when both parts do, so a single part has no comma before or after
    // it.
    const struct {
        int64_t stroej, status;
        const char *text;
    } structures[] = {
        {1, 2, "двуетажни,  добро състояние"}, {1, 0, "двуетажни"}, {0, 2, "добро състояние"}, {0, 0, ""}};
    for (const auto &s : structures)
        EXPECT_EQ(utf8(reports::structuretext(s.stroej, s.status, names)), s.text) << s.stroej;
}

// Splitting at any run of blanks lets printed lines be compared without regard to how their
// columns were spaced.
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
    // The offset and the length added to it are both in bytes, so the cut falls right behind the
    // word although its letters take two bytes each. Only the first such line is used.
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find("Всичко"); at != std::string::npos)
            return words(line.substr(at + std::string("Всичко").size()));
    // A text without a total row gives an empty list, which a caller must rule out before it
    // indexes the values.
    return {};
}

std::string squeezed(const std::string &text)
{
    std::string out;
    for (const std::string &w : words(text))
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// The printed cells use a decimal comma and the .DBF files a point, so both are read through here.
// An empty field gives 0 and so adds nothing to a sum.
double number(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    return std::strtod(text.c_str(), nullptr);
}

std::string trimmed(const std::string &text)
{
    // A text of blanks alone has no first position, and substr would throw if it were given one
    // past the end, hence the test below.
    const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

class TaksOpis : public ::testing::Test
{
  protected:
    // The tests ask for the description by its name, so the reports are registered once before the
    // first of them.
    static void SetUpTestSuite() { reports::registerreports(); }
};

// The description of several sub-compartments: their identification, their
// species rows and totals equal to the sums over the species table.
TEST_F(TaksOpis, TotalsAreTheSumsOfTheSubcompartmentsSpeciesRows)
{
    // The test writes into a table, so it has a project of its own.
    reporttest::tproject project;
    const dbfplain::ttable dv = dbfplain::read(project.tablefile("tDV"));
    const dbfplain::ttable po = dbfplain::read(project.tablefile("tpo"));
    ASSERT_FALSE(po.rows.empty());
    // A damage code on the first species row of a sub-compartment.
    {
        // The inner block closes the table again before the plain reader opens the same file.
        db::Table table(project.tablefile("tDV"));
        table.first();
        table.edit();
        table.setstring("DAMRANGE", win("с10АБ"));
        table.post();
    }
    // Read after the change, so the expected values include the damage code just written.
    const dbfplain::ttable damaged = dbfplain::read(project.tablefile("tDV"));
    int described = 0, withrows = 0, withdamage = 0;
    for (const auto &row : po.rows) {
        if (described == 6)
            break;
        const std::string otdel = row.at("OTDEL"), pod = row.at("POD");
        db::Table *tpo = project.data->table("tpo");
        ASSERT_NE(tpo, nullptr);
        // The filter takes the compartment number right-aligned in five places, so "12" becomes
        // three blanks and 12. The min keeps the unsigned subtraction from wrapping when the
        // number is longer than five.
        project.data->setotdelfilter(std::string(5 - std::min<size_t>(5, otdel.size()), ' ') + otdel);
        bool found = false;
        // The description is made for the row on which this table stands, so the search has to
        // stop there and leave the cursor in place.
        for (tpo->first(); !tpo->eof() && !tpo->empty(); tpo->next())
            if (trimmed(tpo->asstring("POD")) == pod) {
                found = true;
                break;
            }
        ASSERT_TRUE(found) << otdel << " " << pod;
        // The expected sums are built from the file by the plain reader, apart from the tables the
        // report itself uses.
        double hoardh = 0, hoard = 0, usage = 0;
        int rows = 0;
        bool hasdamage = false;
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
        // The same checks are made on the text read back from the PDF and on the document's own
        // text, so an error in writing the PDF can be told from one in the report.
        for (const std::string &text : {pdf.text, plain}) {
            EXPECT_NE(text.find("Таксационно описание"), std::string::npos);
            // Both sides are squeezed, because the two texts space the same line differently.
            EXPECT_NE(squeezed(text).find(squeezed(utf8(win("Подотдел: ") + otdel + " " + pod))),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("Система: Kvellorn V3.00"), std::string::npos);
            char area[32];
            // The area is worded with one decimal, and the point is then exchanged for the comma
            // the report prints: 12.34 is looked for as 12,3.
            std::snprintf(area, sizeof area, "%.1f xa", number(row.at("LAREA")));
            std::string comma = area;
            std::replace(comma.begin(), comma.end(), '.', ',');
            EXPECT_NE(text.find(comma), std::string::npos) << comma << "\n" << text;
            const std::vector<std::string> total = totalrow(text);
            // Asserted because the four values are indexed below: two stock figures, the
            // percentage and the usage.
            ASSERT_EQ(total.size(), 4u) << text;
            EXPECT_DOUBLE_EQ(number(total[0]), hoardh);
            EXPECT_DOUBLE_EQ(number(total[1]), hoard);
            EXPECT_DOUBLE_EQ(number(total[3]), usage);
            // The same rounding to steps of 5, worked out here from the sums: a usage of 13 in a
            // stock of 100 is 2.6 steps, rounded to 3, and prints 15.
            const std::string percent =
                hoard == 0 ? "-" : std::to_string(int64_t(std::nearbyint(usage / hoard * 20)) * 5);
            EXPECT_EQ(total[2], percent);
            // The damage heading must be there exactly when one of the species rows has a code, so
            // an undamaged description is checked for its absence too.
            EXPECT_EQ(text.find("повреди:") != std::string::npos, hasdamage);
        }
        if (hasdamage)
            EXPECT_NE(squeezed(plain).find("с10АБ = силно повредени, 100%, от вятър, освен това от сняг"),
                      std::string::npos)
                << plain;
        // The first description is also drawn as a picture; no check depends on it.
        if (described == 0) {
            const std::string png = (project.scratch() / "taksopis").string();
            reporttest::runcommand("pdftoppm -r 60 -png -f 1 -l 1 '" + pdf.file.string() + "' '" + png + "'");
        }
        withrows += rows > 0;
        withdamage += hasdamage;
        ++described;
    }
    // Without this, a project whose first units have no species rows would pass with nothing but
    // zeros compared.
    EXPECT_GT(withrows, 0);
    // One species row was marked, so one description may show damage, and that row's
    // sub-compartment has to be among those described.
    EXPECT_EQ(withdamage, 1);
}

TEST_F(TaksOpis, AnEmptyProjectPrintsTheHeadersAndZeroTotals)
{
    reporttest::tproject project;
    {
        db::Table po(project.tablefile("tpo"));
        // Removing the rows leaves a valid table with its fields, so this is the case of an empty
        // project and not of a missing file.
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
    // Sums over no rows print 0, but the percentage prints a dash because the stock it would be
    // divided by is zero.
    EXPECT_EQ(totalrow(pdf.text), (std::vector<std::string>{"0", "0", "-", "0"})) << pdf.text;
    EXPECT_EQ(pdf.text.find("повреди:"), std::string::npos);
}

// The output of a run without windows: every run goes on, the documents
// delivered and the messages shown are kept.
class trecordedoutput : public reports::treportoutput
{
  public:
    bool setup(reports::TfRVRPTS &, reports::treportsystem &) override { return true; }
    void deliver(reports::TfRVRPTS &, reports::treportsystem &, const report::Document &document) override
    {
        // The text is taken out at once, so the list does not depend on the document after the
        // call.
        delivered.push_back(utf8(report::plaintext(document)));
    }
    // The refusal ends a run that asks for a kind, as reports 4 and 5 do; the description does not
    // ask.
    bool choosekind(bool, int32_t &) override { return false; }
    void message(const std::string &text) override { messages.push_back(utf8(text)); }

    std::vector<std::string> delivered, messages;
};

// Puts the data module's sub-compartment table on a row, as the card does.
void showsubcompartment(T_DMData &data, const std::string &otdel, const std::string &pod)
{
    // The number is padded to the five places the filter expects, as in the test above.
    data.setotdelfilter(std::string(5 - std::min<size_t>(5, otdel.size()), ' ') + otdel);
    db::Table *tpo = data.table("tpo");
    ASSERT_NE(tpo, nullptr);
    for (tpo->first(); !tpo->eof() && !tpo->empty(); tpo->next())
        if (trimmed(tpo->asstring("POD")) == pod)
            return;
    // This ends the helper alone: the calling test goes on with the failure recorded.
    FAIL() << otdel << " " << pod;
}

// Through the dispatcher, as the card's button runs it: the description is
// of the sub-compartment the card shows, and a species table that cannot be
// read ends the run with its error instead of a description without rows.
TEST_F(TaksOpis, TheDispatcherDescribesTheShownSubcompartmentOrStopsWithTheError)
{
    reporttest::tproject project;
    const dbfplain::ttable po = dbfplain::read(project.tablefile("tpo"));
    // Asserted because the fourth row is taken next.
    ASSERT_GT(po.rows.size(), 3u);
    // A row other than the first is shown, so a report that simply started at the top of the table
    // would be caught.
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
    // The species table is moved away before the next module is made, so the description meets the
    // missing file on its own run.
    fs::rename(dv, dv.string() + ".aside");
    {
        // Run directly, the report throws. The dispatcher below must turn the same error into the
        // result failed and one message, and deliver nothing.
        auto module = reporttest::module(project, 12);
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
    // Pages are searched in order, so the first match is also the earliest page. The text is
    // compared in the code page of the document, so callers pass it through win().
    for (size_t p = 0; p < document.pages.size(); ++p)
        for (const report::Item &item : document.pages[p].items)
            if (item.kind == report::Item::Kind::text && item.text.rfind(text, 0) == 0)
                return {p, item.y};
    // The largest page number stands for not found, so callers have to test for it before they
    // compare places.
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
        // The code makes the damage block appear, and since the copies are taken afterwards they
        // carry it too.
        table.setstring(table.fieldindex("DAMRANGE"), win("с10АБ"));
        table.post();
        otdel = trimmed(table.asstring(table.fieldindex("OTDEL")));
        pod = trimmed(table.asstring(table.fieldindex("POD")));
        // The values are gathered before the loop, because appending moves the table off the row
        // they come from.
        std::vector<std::pair<int, std::string>> texts;
        std::vector<std::pair<int, double>> numbers;
        for (int i = 0; i < int(table.fields().size()); ++i)
            if (table.fields()[size_t(i)].type == db::FieldType::Character)
                texts.emplace_back(i, table.asstring(i));
            else if (table.fields()[size_t(i)].type == db::FieldType::Numeric)
                numbers.emplace_back(i, table.asfloat(i));
        // With the original that makes at least 46 species rows for one sub-compartment.
        for (int copy = 0; copy < 45; ++copy) {
            table.append();
            for (const auto &[i, v] : texts)
                table.setstring(i, v);
            for (const auto &[i, v] : numbers)
                table.setfloat(i, v);
            table.post();
        }
    }
    // The filter and the search below put the unit's table on the sub-compartment that now owns
    // the long list.
    project.data->setotdelfilter(std::string(5 - std::min<size_t>(5, otdel.size()), ' ') + otdel);
    db::Table *tpo = project.data->table("tpo");
    ASSERT_NE(tpo, nullptr);
    for (tpo->first(); !tpo->eof() && !tpo->empty(); tpo->next())
        if (trimmed(tpo->asstring("POD")) == pod)
            break;
    ASSERT_FALSE(tpo->eof());
    auto module = reporttest::module(project, 12);
    const report::Document document = reporttest::runsystem(*module, "rptTaksOpis");
    const auto total = placeof(document, win("Всичко"));
    // The total row closes the species table, so its place is the limit that the later blocks must
    // stay below.
    ASSERT_NE(total.first, size_t(-1));
    for (const char *block : {"повреди:", "Вид сеч:"}) {
        SCOPED_TRACE(block);
        const auto at = placeof(document, win(block));
        // This has to be asserted: a block that was not found has the largest page number and
        // would pass the comparison below as lying after the table.
        ASSERT_NE(at.first, size_t(-1));
        // Pages are compared first, as heights mean something only on the same page: a block at 10
        // mm on the next page comes after a total row at 250 mm.
        EXPECT_TRUE(at.first > total.first || (at.first == total.first && at.second > total.second))
            << "page " << at.first << " at " << at.second << " mm; the total row on page " << total.first
            << " at " << total.second << " mm";
    }
}

} // namespace
