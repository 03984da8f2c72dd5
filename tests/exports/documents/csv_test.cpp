// The separated-text files of a generated project, read back by Python's csv
// module: every file's header and shape, the values of the codes and names
// forms against the project's .DBF tables and the nomenclature tables read by
// a plain dBase reader, the files "from the exchange file", sub-compartments
// named by numbers left out, more species rows than groups, gaps among the
// composition rows, quoting, and a failed write that leaves the file alone.
#include "exports/csv.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/exchange/zemtables.h"
#include "project/tables/dmnom.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "tests/support/dbfplain.h"
#include "tests/support/reportproject.h"
#include "tests/support/spreadsheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using trow = std::vector<std::string>; // UTF-8 fields

// Python's csv module reads the file (Windows-1251, ";"): fields joined by
// \x1f, rows by \x1e, in UTF-8.
std::vector<trow> readcsv(const fs::path &file)
{
    // The text is a raw string, so Python and not C++ reads the \x1e and \x1f. The empty newline
    // argument hands the line ends to the csv module untouched, as it needs for quoted values.
    static const char *const script = R"(
import csv, sys
with open(sys.argv[1], encoding='cp1251', newline='') as f:
    rows = list(csv.reader(f, delimiter=';'))
sys.stdout.write('\x1e'.join('\x1f'.join(r) for r in rows))
)";
    const fs::path py = file.parent_path() / "readcsv.py";
    // The stream is a temporary and closes at the end of the statement, so the script is complete
    // on disk before Python starts.
    std::ofstream(py) << script;
    int status = 0;
    const std::string out =
        kvtest::run("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "'", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<trow> rows;
    std::istringstream lines(out);
    std::string line;
    // Rows are split at \x1e and not at line ends, so a line end inside a quoted value wouldn't
    // break its row.
    while (std::getline(lines, line, '\x1e')) {
        trow row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\x1f'))
            row.push_back(field);
        // getline() gives nothing after a separator at the very end, so the last empty field is
        // added here. A line "a;b;" thus reads as three fields, which the checks of the closing
        // ";" rely on.
        if (!line.empty() && line.back() == '\x1f')
            row.emplace_back();
        rows.push_back(row);
    }
    return rows;
}

std::string u8(std::string_view win)
{
    return cp1251::toutf8(win);
}

// Brings a number of the tables to the form used in the files: 12.5 stays "12.5" and 3 becomes
// "3.0". An empty text counts as 0.
std::string onedecimal(const std::string &number)
{
    return doubletostr(std::strtod(number.c_str(), nullptr), 0, 1);
}

// The project is generated once and shared by all tests of the suite, and each test writes its
// files under its own names in the scratch folder. Expected values come from the tables, which are
// read again from disk at each call of table(), so rows that one test adds are seen by the tests
// after it.
class Csv : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // Without Python there is nothing to read the files back with, so the project isn't
        // generated, and SetUp skips each test on the empty pointer.
        if (!fs::exists("/usr/bin/python3"))
            return;
        project() = std::make_unique<reporttest::tproject>();
    }
    // Ends the project with the suite instead of leaving it to the destruction of statics at exit.
    static void TearDownTestSuite() { project().reset(); }
    static std::unique_ptr<reporttest::tproject> &project()
    {
        // The holder is a static of the function, made at its first use, so it needs no definition
        // outside the class.
        static std::unique_ptr<reporttest::tproject> p;
        return p;
    }
    void SetUp() override
    {
        if (!project())
            GTEST_SKIP() << "python3 is missing";
    }

    static tafile &map() { return project()->map; }
    fs::path out(const std::string &name) const { return project()->scratch() / name; }
    static std::string code() { return map().gs().code(); }

    // The project's table of a component read by the plain reader.
    static dbfplain::ttable table(std::string_view component)
    {
        return dbfplain::read(project()->tablefile(component));
    }
    // A nomenclature table of the program folder: code -> NAME (UTF-8).
    static std::map<std::string, std::string> names(const std::string &file, const std::string &codefield)
    {
        // If a code stands in the table twice, the later row's name is kept.
        std::map<std::string, std::string> m;
        for (const auto &row : dbfplain::read(findpath(fs::path(_dmNom()->folder()) / file)).rows)
            m[row.at(codefield)] = u8(row.at("NAME"));
        return m;
    }

    // The sub-compartments the files hold, as "compartment/name" (UTF-8).
    static std::vector<std::string> lettered()
    {
        // A sub-compartment counts when its name isn't a number and has no "*": "12" gives 12 from
        // valint() and is left out, while a letter gives 0 and stays. The keys have the same form
        // as those of rowkey() and of the table rows, so the three can be compared directly.
        std::vector<std::string> keys;
        for (int32_t i = 0; i < map().otdels().count(); ++i)
            for (const tcontour *c = map().otdels().at(i)->contours; c; c = c->next)
                if (valint(miktowin(c->name)) == 0 && c->name.find('*') == std::string::npos)
                    keys.push_back(u8(miktowin(map().otdels().at(i)->name) + "/" + miktowin(c->name)));
        return keys;
    }
};

// The key of a data row: OTDEL and PODOTDEL trimmed.
std::string rowkey(const trow &header, const trow &row)
{
    // Looks the column up by its header, so it works for each file that has the two names,
    // whatever their place. The header must hold both.
    const auto at = [&](const char *name) {
        return row[size_t(std::find(header.begin(), header.end(), name) - header.begin())];
    };
    // The blanks are trimmed in Windows-1251, and the result goes back to UTF-8 to match the other
    // keys.
    return u8(trimblanks(cp1251::fromutf8(at("OTDEL")))) + "/" +
           u8(trimblanks(cp1251::fromutf8(at("PODOTDEL"))));
}

// Fields of the species group g (from 0) and the composition group k by
// their place in the group: their headers repeat.
enum { fnumber = 0, ftype = 1, fage = 5, ffullness = 6, fhoard = 10, farea = 4 };
// The groups start after the 75 columns of the sub-compartment and are 18 fields wide: the age in
// the eleventh group (g = 10) is field 75 + 180 + 5 = 260. A row that is too short throws from
// at().
const std::string &species(const trow &row, size_t g, size_t field)
{
    return row.at(75 + 18 * g + field);
}
// The composition groups follow the eleven species groups, so the first starts at 75 + 198 = 273
// and the second, 6 fields on, at 279.
const std::string &composition(const trow &row, size_t k, size_t field)
{
    return row.at(75 + 18 * 11 + 6 * k + field);
}

// Good only for columns whose header comes once; a repeated header such as NUMBER1 gives the value
// of its first group, which is why the groups are read by place. It stops at the shorter of header
// and row.
std::map<std::string, std::string> byname(const trow &header, const trow &row)
{
    std::map<std::string, std::string> m;
    for (size_t i = 0; i < header.size() && i < row.size(); ++i)
        m.emplace(header[i], row[i]); // the first of equal headers
    return m;
}

TEST_F(Csv, EveryFileHasItsHeaderAndAsManyFieldsInEachLine)
{
    // The full header is built here from its parts. In the species groups NUMBER1 is repeated as
    // it stands, while the other headers take the group's number, as TYPE1 and TYPE2. In the
    // composition groups each header takes it. Together that makes 75 + 198 + 30 = 303 columns.
    std::vector<std::string> full = exports::csvsubcompcolumns();
    for (int n = 1; n <= 11; ++n)
        for (const char *h :
             {"NUMBER1", "TYPE", "STAGE", "PART", "ORIGIN", "AGE", "FULLNESS", "HIGHT", "BONITET", "DIAMITER",
              "HOARD", "HOARDH", "HOARDM", "HOARDK", "USEGE", "USAGEK", "DAMRANGE", "DAMAGE"})
            full.push_back(h == std::string("NUMBER1") ? h : h + std::to_string(n));
    for (int k = 1; k <= 5; ++k)
        for (const char *h : {"NUMBER", "TYPE", "PART", "BONITET", "AREA", "SCHEMEL"})
            full.push_back(h + std::to_string(k));
    const std::vector<std::string> &columns = exports::csvsubcompcolumns();
    // The fixed 75 in species() and composition() rests on this count, so the test stops if it
    // changes.
    ASSERT_EQ(columns.size(), 75u);
    EXPECT_EQ(std::set<std::string>(columns.begin(), columns.end()).size(), 75u) << "a header twice";

    // The rows each file must have, from the tables.
    const std::vector<std::string> subs = lettered();
    const std::set<std::string> subset(subs.begin(), subs.end());
    // Counts the rows of a component whose sub-compartment is among those the files hold. Rows of
    // numbered ones are passed over, as the files leave them out.
    const auto countrows = [&](std::string_view component) {
        size_t n = 0;
        for (const auto &r : table(component).rows)
            n += subset.count(u8(r.at("OTDEL")) + "/" + u8(r.at("POD")));
        return n;
    };
    size_t regionlines = 0, huntlines = 0;
    {
        const fs::path vd = findpath(fs::path(nativepath(project()->folder())) / (code() + "VD.DBF"));
        ASSERT_TRUE(fs::exists(vd)) << vd;
        const auto game = dbfplain::read(vd).rows;
        std::set<std::string> seen;
        for (int32_t i = 0; i < map().lovrajons().count(); ++i) {
            std::string last;
            for (const tcontour *c = map().lovrajons().region(i)->contours; c; c = c->next) {
                const auto &h = static_cast<const thuntcontour &>(*c);
                // Neighbouring contours with the same id are parts of one ground and count once.
                // Only the id just before is compared.
                if (h.idtext() == last)
                    continue;
                last = h.idtext();
                if (!h.isregion()) {
                    ++huntlines;
                    continue;
                }
                // Game rows belong to a hunting region when both its region and its own number
                // agree.
                const size_t n = std::count_if(game.begin(), game.end(), [&](const auto &g) {
                    return std::atoi(g.at("NOMERR").c_str()) == h.region &&
                           std::atoi(g.at("NOMERC").c_str()) == h.subnumber;
                });
                // A region gets one line for each kind of game, and still one line when it has
                // none: 3 rows give 3 lines, 0 rows give 1.
                regionlines += std::max<size_t>(n, 1);
            }
        }
    }
    // With no such lines in the project, the cases for the two hunting files would prove little.
    ASSERT_GT(regionlines, 0u);
    ASSERT_GT(huntlines, 0u);

    std::vector<std::string> key = {"LESOID", "DL", "OTDEL", "PODOTDEL"};
    // Takes the group by value and puts the four key columns before it, so the species header has
    // 4 + 18 = 22 names.
    const auto withkey = [&](std::vector<std::string> group) {
        group.insert(group.begin(), key.begin(), key.end());
        return group;
    };
    using tnamed = void (*)(tafile &, std::string &);
    // Each writer takes the file name by reference, since some change its ending; the name left
    // there is checked below. The cast to tnamed picks one overload of csvsubcompartments.
    const struct tcase {
        const char *suffix; // of the written file
        std::function<void(std::string &)> write;
        std::vector<std::string> header;
        size_t rows;
        bool terminated; // every value followed by ";"
    } cases[] = {
        {".csv", [](std::string &f) { exports::csvsubcompnames(map(), f); }, full, subs.size(), true},
        {".csv", [](std::string &f) { exports::csvsubcompcodes(map(), f); }, full, subs.size(), true},
        {"_podotdeli.csv", [](std::string &f) { tnamed(exports::csvsubcompartments)(map(), f); },
         exports::csvsubcompcolumns(), subs.size(), true},
        {"_dv.csv", [](std::string &f) { exports::csvspecies(map(), f); },
         withkey({"NUMBER1", "TYPE1", "STAGE1", "PART1", "ORIGIN1", "AGE1", "FULLNESS1", "HIGHT1", "BONITET1",
                  "DIAMITER1", "HOARD1", "HOARDH1", "HOARDM1", "HOARDK1", "USEGE1", "USAGEK1", "DAMRANGE1",
                  "DAMAGE1"}),
         countrows("tDV"), true},
        {"_co.csv", [](std::string &f) { exports::csvcomposition(map(), f); },
         withkey({"NUMBER1", "TYPE1", "PART1", "BONITET1", "AREA1", "SCHEMEL1"}), countrows("tCO"), true},
        {"_lr.csv",
         [](std::string &f) { exports::csvhuntingregions(map(), f); },
         {"LOVID", "DL", "NAME", "VIDD", "BONITET", "HOARD", "USER"},
         regionlines,
         false},
        {"_hu.csv",
         [](std::string &f) { exports::csvhuntingunits(map(), f); },
         {"LOVID", "DL", "TYPE", "NAME"},
         huntlines,
         false},
    };
    int index = 0;
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + std::to_string(index));
        // The index gives each case a file of its own, so the two that keep the chosen name don't
        // write over each other.
        const std::string chosen = enginepath(out("f" + std::to_string(index++) + ".txt"));
        std::string written = chosen;
        c.write(written);
        // The full files go to the chosen name as it is, even with its .txt ending. The others
        // replace the ending: f2.txt becomes f2_podotdeli.csv.
        const std::string expected =
            c.suffix == std::string(".csv") ? chosen : replaceextension(chosen, c.suffix);
        EXPECT_EQ(written, expected);
        const std::string bytes = kvtest::readbytes(nativepath(written));
        EXPECT_TRUE(bytes.ends_with("\r\n"));
        // Equal counts of the two characters, together with the CR LF at the end, show that the
        // lines end alike.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), std::count(bytes.begin(), bytes.end(), '\r'));
        const std::vector<trow> rows = readcsv(nativepath(written));
        ASSERT_FALSE(rows.empty());
        trow header = rows[0];
        // A line that closes each value with ";" reads back with one empty field more, which is
        // taken off before the headers are compared.
        if (c.terminated) {
            ASSERT_EQ(header.back(), "");
            header.pop_back();
        }
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(rows.size() - 1, c.rows);
        // The hunting grounds' lines carry their kind's name after the header's fields.
        const size_t fields = c.header.size() + (c.terminated ? 1 : 0) + (c.suffix == std::string("_hu.csv"));
        // The expected width is the header's, one more where each value is closed by ";", and one
        // more for the kind's name in the hunting units: 22 + 1 = 23 for species, 4 + 1 = 5 for
        // _hu.csv.
        for (size_t r = 1; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].size(), fields) << r;
            EXPECT_EQ(rows[r][0].substr(0, code().size()), u8(code())) << r;
            // A hunting ground or contour is named by its kind.
            const std::map<std::string, std::string> kinds = {{"1", "ловище"}, {"2", "дивечова нива"}};
            // Only kinds 1 and 2 have a name to compare here; other kinds are checked for their
            // width alone.
            if (c.suffix == std::string("_hu.csv") && rows[r].size() == 5 && kinds.count(rows[r][2])) {
                EXPECT_EQ(rows[r][4], kinds.at(rows[r][2])) << r;
            }
        }
    }
}

// The same project is written once with codes and once with names. Both files hold the same rows
// in the same order, so a row number means the same sub-compartment in each, and the two are
// checked side by side against the table row found by its key.
TEST_F(Csv, CodesAndNamesAreTheTablesValues)
{
    const std::string codesfile = enginepath(out("codes.csv")), namesfile = enginepath(out("names.csv"));
    exports::csvsubcompcodes(map(), codesfile);
    exports::csvsubcompnames(map(), namesfile);
    const std::vector<trow> codes = readcsv(nativepath(codesfile)), named = readcsv(nativepath(namesfile));
    ASSERT_EQ(codes.size(), named.size());
    std::map<std::string, std::map<std::string, std::string>> po;
    for (const auto &r : table("tpo").rows)
        po[u8(r.at("OTDEL")) + "/" + u8(r.at("POD"))] = r;
    std::map<std::string, std::vector<std::map<std::string, std::string>>> dv;
    for (const auto &r : table("tDV").rows)
        dv[u8(r.at("OTDEL")) + "/" + u8(r.at("POD"))].push_back(r);
    // The table's own order needn't follow NUMBER, so the rows are sorted as the groups should
    // stand; rows with equal numbers keep their order.
    for (auto &[k, rows] : dv)
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
            return std::atoi(a.at("NUMBER").c_str()) < std::atoi(b.at("NUMBER").c_str());
        });
    // header -> (column of the sub-compartments table, nomenclature file); the
    // code fields of the nomenclature tables are named as the columns.
    const struct tcolumn {
        // A column without a nomenclature file has no names to look up, so both files must show
        // the same value in it.
        const char *header;
        const char *field;
        const char *nom = nullptr;     // the nomenclature file
        const char *nomcode = nullptr; // its code field
    } columns[] = {
        {"VT", "VT", "NVT.DBF", "VT"},
        {"VIDGORA", "VG", "NVG.DBF", "VG"},
        {"VIDPOD", "VP", "NVP.DBF", "VP"},
        {"SOBST", "VS", "NVS.DBF", "VS"},
        {"SKLAS", "KLAS", "NKLAS.DBF", "KLAS"},
        {"MESTO", "MESTORASTE", "NMESTO.dbf", "MESTORASTE"},
        {"SOIL", "POCHVA", "NPOCHVA.dbf", "POCHVA"},
        {"NADMVIS", "WISO"},
        {"SLOPE", "NAKLON"},
        {"SCHEME", "SHEMA"},
        {"CARNAGE", "SECH"},
        {"CARYARE", "SECHGOD"},
        {"CARNAGE1", "SECH1", "NSECH.DBF", "SECH"},
        {"CARNAGE6", "SECH6", "NSECH.DBF", "SECH"},
        {"PURPOSE", "PURPOS", "NSTCEL.DBF", "STCEL"},
        {"PURPOSE1", "PRED1", "NPRED.dbf", "PRED"},
        {"NASOKAST", "NASOKIST", "NNS.DBF", "KOD"},
    };
    const std::map<std::string, std::string> speciesnames = names("NDV.dbf", "DV");
    const trow &header = codes[0];
    // Both rows are taken apart with one header below, so the headers must agree first.
    ASSERT_EQ(named[0], header);
    std::set<std::string> seen;
    for (size_t r = 1; r < codes.size(); ++r) {
        const std::map<std::string, std::string> c = byname(header, codes[r]), n = byname(header, named[r]);
        const std::string key = rowkey(header, codes[r]);
        SCOPED_TRACE(key);
        seen.insert(key);
        // A key that isn't in the table would make at() throw on the next line.
        ASSERT_TRUE(po.count(key));
        const auto &row = po.at(key);
        // The identifier joins the district code, the compartment and the sub-compartment by
        // hyphens: the key "12/a" gives the code followed by "-12-a".
        EXPECT_EQ(c.at("LESOID"),
                  u8(code()) + "-" + key.substr(0, key.find('/')) + "-" + key.substr(key.find('/') + 1));
        EXPECT_EQ(c.at("DL"), u8(code()));
        // The names file carries the district's name in the column where the codes file has its
        // code.
        EXPECT_EQ(n.at("DL"), u8(map().gs().name()));
        EXPECT_EQ(c.at("DOCAREA"), onedecimal(row.at("XA")));
        for (const tcolumn &col : columns) {
            EXPECT_EQ(c.at(col.header), u8(row.at(col.field))) << col.header;
            if (col.nom) {
                const auto table = names(col.nom, col.nomcode);
                const auto it = table.find(row.at(col.field));
                // A code without a row in the nomenclature table is expected as an empty name, not
                // as the code itself.
                std::string name = it == table.end() ? std::string() : it->second;
                // The names file writes a comma for a ";" inside a name, so the expected name is
                // changed in the same way.
                std::replace(name.begin(), name.end(), ';', ',');
                EXPECT_EQ(n.at(col.header), name) << col.header;
            } else {
                EXPECT_EQ(n.at(col.header), c.at(col.header)) << col.header;
            }
        }
        // The species groups in NUMBER order, then empty groups.
        const auto &rows = dv[key];
        // All eleven groups are visited even when there are fewer species. A sub-compartment
        // without any gets an empty list from dv[key], and all its groups must then be blank.
        for (size_t g = 0; g < 11; ++g) {
            const std::string s = std::to_string(g + 1);
            if (g < rows.size()) {
                // The number shown is the group's place, counted from 1.
                EXPECT_EQ(species(codes[r], g, fnumber), s);
                EXPECT_EQ(species(codes[r], g, ftype), rows[g].at("DV"));
                const auto name = speciesnames.find(rows[g].at("DV"));
                EXPECT_EQ(species(named[r], g, ftype),
                          name == speciesnames.end() ? std::string() : name->second);
                EXPECT_EQ(species(codes[r], g, fage), rows[g].at("W"));
                // P is kept in tenths: 8 in the table is "0.8" in the file.
                EXPECT_EQ(species(codes[r], g, ffullness),
                          doubletostr(std::strtod(rows[g].at("P").c_str(), nullptr) / 10, 0, 1));
                EXPECT_EQ(species(codes[r], g, fhoard), onedecimal(rows[g].at("HOARD")));
            } else {
                EXPECT_EQ(species(codes[r], g, fnumber), "");
                EXPECT_EQ(species(codes[r], g, ftype), "");
            }
        }
    }
    const std::vector<std::string> subs = lettered();
    // Compared as whole sets, so a missing sub-compartment fails as well as one too many.
    EXPECT_EQ(seen, std::set<std::string>(subs.begin(), subs.end()));
}

// Sub-compartments named by numbers are left out; more species rows than
// groups fill eleven and the species file gets them all; composition rows 1
// and 3 give groups 1 and 2; a value with the separator or a quote reads back
// whole.
TEST_F(Csv, EdgeRowsAndQuotedValues)
{
    // A lettered sub-compartment without a second composition row.
    std::set<std::string> second;
    // A row numbered 2 that is already there would fill the gap this test needs between rows 1 and
    // 3, so the sub-compartments that have one are noted and passed over.
    for (const auto &r : table("tCO").rows)
        if (r.at("NUMBER") == "2")
            second.insert(u8(r.at("OTDEL")) + "/" + u8(r.at("POD")));
    const totdel *owner = nullptr;
    const tcontour *sub = nullptr;
    // Both loops end at the first match, with its compartment in owner.
    for (int32_t i = 0; i < map().otdels().count() && !sub; ++i)
        for (const tcontour *c = map().otdels().at(i)->contours; c && !sub; c = c->next)
            if (valint(miktowin(c->name)) == 0 &&
                !second.count(u8(miktowin(map().otdels().at(i)->name) + "/" + miktowin(c->name)))) {
                owner = map().otdels().at(i);
                sub = c;
            }
    ASSERT_NE(sub, nullptr);
    const totdel &otdel = *owner;
    const std::string pod = miktowin(sub->name);
    const std::string key = u8(miktowin(otdel.name) + "/" + pod);
    {
        // The block ends the project access before the files are written, and flush() puts the new
        // rows on disk first.
        tzemproject p(code(), map().name);
        // Thirteen rows are two more than the full file has groups for. The age 40 + number marks
        // each row, so the eleventh is known by 51.
        for (int32_t number = 1; number <= 13; ++number) {
            tdvrow row;
            row.init(otdel.name, number, pod);
            row.dv = 11;
            row.w = 40 + number;
            p.dv().writerow(otdel.name, pod, row, number);
        }
        for (int32_t number = 1; number <= 5; ++number) {
            tcorec row;
            newcorec(otdel.name, pod, number, row);
            row.dv = 20 + number;
            row.ar = 0.5 * number;
            // Only rows 1 and 3 are written: species 21 with area 0.5, and species 23 with area
            // 1.5.
            if (number == 1 || number == 3)
                p.co().writerow(otdel.name, pod, row, number);
        }
        tpodrec rec;
        // The record is read first, so that writing it back changes only the one field.
        ASSERT_EQ(p.pod().readrec(otdel.name, sub->name, true, rec), 1);
        // Holds the separator and quotes in one value, so it reads back whole only if it was
        // quoted and its quotes were doubled.
        rec.shema = "2;3 \"x\"";
        p.pod().writerec(otdel.name, sub->name, true, rec);
        p.flush();
    }
    std::string chosen = enginepath(out("edge.csv"));
    exports::csvsubcompcodes(map(), chosen);
    // A copy of the name, because the species writer changes the one it is given, and the full
    // file is still to be read under the first.
    std::string speciesfile = chosen;
    exports::csvspecies(map(), speciesfile);
    const std::vector<trow> full = readcsv(nativepath(chosen));
    const trow &header = full[0];
    bool found = false;
    for (size_t r = 1; r < full.size(); ++r) {
        const std::string k = rowkey(header, full[r]);
        // Checked for each row and not just for the edited one: no sub-compartment named by a
        // number may appear.
        EXPECT_EQ(valint(cp1251::fromutf8(k.substr(k.find('/') + 1))), 0) << k;
        if (k != key)
            continue;
        found = true;
        // An unquoted ";" in the value would make this row longer than the header.
        EXPECT_EQ(full[r].size(), header.size());
        const auto v = byname(header, full[r]);
        EXPECT_EQ(v.at("SCHEME"), "2;3 \"x\"");
        // Index 10 is the last of the eleven groups. It holds row 11, so rows 12 and 13 are the
        // ones left out of the full file.
        EXPECT_EQ(species(full[r], 10, fnumber), "11");
        EXPECT_EQ(species(full[r], 10, fage), "51");
        // Number, species and area are put together for one comparison: "1", "21" and "0.5" make
        // "1210.5".
        EXPECT_EQ(composition(full[r], 0, fnumber) + composition(full[r], 0, ftype) +
                      composition(full[r], 0, farea),
                  "1210.5");
        // Row 3 fills the second group and is numbered 2 there, so the gap leaves no empty group:
        // "2", "23" and "1.5" make "2231.5".
        EXPECT_EQ(composition(full[r], 1, fnumber) + composition(full[r], 1, ftype) +
                      composition(full[r], 1, farea),
                  "2231.5");
        for (size_t k = 2; k < 5; ++k)
            EXPECT_EQ(composition(full[r], k, fnumber) + composition(full[r], k, ftype), "") << k;
    }
    // Without this the test would pass if the sub-compartment were missing from the file, since
    // the checks above would never run.
    EXPECT_TRUE(found);
    size_t rows = 0;
    const std::vector<trow> dv = readcsv(nativepath(speciesfile));
    // The header line goes through the loop too but can't match, as its key is made of the column
    // names. Lines with fewer than four fields are passed over before their key is built.
    for (const trow &row : dv)
        rows += row.size() > 3 && rowkey(dv[0], row) == key;
    // The species file has one line for each row, so all thirteen are there.
    EXPECT_EQ(rows, 13u);
}

// Two failures are tried: a target that can't be replaced and a folder that doesn't exist. Both
// must throw and leave nothing behind.
TEST_F(Csv, AFailedWriteLeavesTheFileAsItWas)
{
    const fs::path old = out("kept.csv");
    std::ofstream(old, std::ios::binary) << "old";
    // A folder stands where the writer's file would go: the rename fails.
    fs::create_directories(out("kept_dv.csv"));
    // The species writer turns kept.csv into kept_dv.csv, which is where the folder stands.
    std::string name = enginepath(old);
    EXPECT_THROW(exports::csvspecies(map(), name), tgeneralerror);
    EXPECT_TRUE(fs::is_directory(out("kept_dv.csv")));
    // The temporary file beside the target is removed when the rename fails.
    EXPECT_FALSE(fs::exists(out("kept_dv.csv.tmp~")));
    std::string missing = enginepath(out("no") / "x.csv");
    EXPECT_THROW(exports::csvsubcompnames(map(), missing), tgeneralerror);
    // The writer doesn't make a missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(out("no")));
    // The chosen name itself is never written by the species writer, so its old bytes must still
    // be there.
    EXPECT_EQ(kvtest::readbytes(old), "old");
}

} // namespace
