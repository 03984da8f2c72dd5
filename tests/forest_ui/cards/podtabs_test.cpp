// The sub-compartment card's tabs of points, property intersections and
// findings without widgets: the rows a compartment and sub-compartment select
// (values bound, whatever they hold), the names looked up for them, the rows
// drawn in red, the property a finding names, the count label and the texts
// the point grid gives to the clipboard and to a text file.
#include "exports/gridtext.h"
#include "forest/ui/podtabs.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errlist.h"
#include "project/tables/projtables.h"
#include "tests/forest_ui/nomfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace foresttest;

namespace
{

// Turns a UTF-8 literal into cp1251, the encoding the table fields, labels and titles are compared
// in below.
std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

// Binary mode keeps line ends untranslated, so two calls compare a file byte for byte. A file that
// cannot be opened reads as an empty string.
std::string bytesof(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own fixture object: small nomenclature tables to look names up in and a
// project directory that the test fills itself.
class PodTabs : public nomfoldertest
{
  protected:
    // The four tables are written before opennomenclature() runs, so the lookups find them. Their
    // codes are the ones intersections() puts in its rows, which is how a test can expect a name
    // for each.
    void SetUp() override
    {
        nomfoldertest::SetUp();
        table("NZEML.DBF", {text("EKNM", 5), text("IME", 30), text("OBS", 4)},
              {{"04279", w("Бели Искър"), ""}, {"65231", w("Самоков"), ""}});
        table("NNTP.DBF", {text("NTP", 4), text("NAME", 40), text("NTPNEW", 4)},
              {{"2011", w("Нива"), "2011"}, {"3001", w("Широколистна гора"), "3001"}});
        table("NVS.DBF", {numeric("VS", 2), text("NAME", 40)}, {{"5", w("Държавна частна")}});
        table("NVT.DBF", {numeric("VT", 1), text("NAME", 40)}, {{"2", w("Горска")}});
        opennomenclature();
    }

    // Rows of the intersection table, keys as given (not normalised).
    struct tse {
        // The compartment is written with its padding, as in "   12", because nothing below pads
        // it.
        std::string otdel, pod, ekatte;
        int masiv, imot;
    };
    // Builds the table from tsedbfile's own definition, so its fields are those the code under
    // test expects. The "AB" in the file name has to agree with the prefix that extras() passes.
    void intersections(const std::vector<tse> &rows)
    {
        const fs::path path = project.path() / "ABse.dbf";
        const auto def = tsedbfile::definition();
        db::Table::create(path, std::vector<tdefrec>(def.begin(), def.end()));
        db::Table t(path);
        for (const tse &r : rows) {
            t.append();
            t.setstring("OTDEL", r.otdel);
            t.setstring("POD", r.pod);
            t.setstring("EKATTE", r.ekatte);
            t.setinteger("MASIV", r.masiv);
            t.setinteger("IMOT", r.imot);
            // The area is derived from the property number, so a row can be recognised by it:
            // property 7 has area 1007.
            t.setinteger("AREA", 1000 + r.imot);
            // These three codes exist in the nomenclature of SetUp(): 2011 is "Нива", 2 is
            // "Горска" and 5 is "Държавна частна". The 5 has a leading blank to fill two places.
            t.setstring("NTP", "2011");
            t.setstring("VT", "2");
            t.setstring("VS", " 5");
            t.setinteger("PLOST", 5000);
            t.post();
        }
        t.flush();
    }
    // Only the path matters: the error table's name is derived from it, and no test creates this
    // file.
    std::string owner() const { return (project.path() / "Gora.zem").string(); }
    tpodextras extras() const { return tpodextras({project.path().string() + "/", "AB"}, errtable()); }
    std::string errtable() const { return Terrdbfile::tablefile(owner()); }

    // Starts empty, which the tests without tables rely on when they check that reading has
    // created nothing.
    kvtest::ttempdir project{"kv_podtabs"};
};

// Writes each row as district/region.property, for example "04279/15.7", in the order of serows(),
// so comparing lists checks the order as well as the selection.
std::vector<std::string> keys(const tpodextras &e)
{
    std::vector<std::string> list;
    for (const tserow &r : e.serows())
        list.push_back(r.ekatte + "/" + std::to_string(r.masiv) + "." + std::to_string(r.imot));
    return list;
}

TEST_F(PodTabs, IntersectionsOfTheRowOnlyWhateverTheValuesHold)
{
    // A quote, a semicolon or Cyrillic in a key is data: it selects its own
    // rows and no others.
    const std::string hostile = "1';--";
    const std::string pod = w("б' OR");
    // The row of district 65231 is added first but expected second, so the cases also show that
    // rows come out by district and not in the order they were added.
    intersections({{"   12", w("       а"), "65231", 3, 4},
                   {"   12", w("       а"), "04279", 15, 7},
                   {"   12", w("       б"), "04279", 15, 8},
                   {"   13", w("       а"), "04279", 16, 1},
                   {hostile, w("       а"), "04279", 17, 1},
                   {"   12", pod, "04279", 18, 1}});
    // "12" and "   12" select the same rows, so the compartment is padded before the search. The
    // sub-compartment is not: "а" without its seven blanks finds nothing.
    struct tcase {
        std::string otdel, pod;
        std::vector<std::string> rows;
    } cases[] = {
        {"12", w("       а"), {"04279/15.7", "65231/3.4"}},
        {"   12", w("       а"), {"04279/15.7", "65231/3.4"}},
        {"12", w("а"), {}},
        {"13", w("       а"), {"04279/16.1"}},
        {"12", w("       в"), {}},
        {hostile, w("       а"), {"04279/17.1"}},
        {"12", pod, {"04279/18.1"}},
        {"12' OR '1'='1", w("       а"), {}},
        {"12", "x\" OR 1=1; DROP TABLE x", {}},
    };
    // Taken before the first lookup and compared after the last, so a write by any of the cases
    // would show.
    const std::string before = bytesof(project.path() / "ABse.dbf");
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.otdel + "|" + c.pod);
        // A new object for each case, since rows kept from the case before could hide a selection
        // that failed.
        tpodextras e = extras();
        e.setcad(c.otdel, c.pod);
        EXPECT_TRUE(e.seopen());
        EXPECT_EQ(keys(e), c.rows);
    }
    EXPECT_EQ(bytesof(project.path() / "ABse.dbf"), before) << "reading never writes";
    // Blank keys leave the rows as they were.
    tpodextras e = extras();
    // Only this first call has both keys. The next two each have one blank key, so the single row
    // of compartment 13 must still be there at the end.
    e.setcad("13", w("       а"));
    e.setcad("  ", w("       а"));
    e.setcad("12", " ");
    EXPECT_EQ(keys(e), std::vector<std::string>{"04279/16.1"});
}

TEST_F(PodTabs, IntersectionRowsNameTheirDistrictUseOwnershipAndTerritory)
{
    // The second row has region 0 and the third a district that is not in the nomenclature, for
    // the two special cases checked below.
    intersections({{"   12", w("       а"), "04279", 15, 7},
                   {"   12", w("       а"), "65231", 0, 312},
                   {"   12", w("       а"), "99999", 2, 9}});
    tpodextras e = extras();
    e.setcad("12", w("       а"));
    // Asserted rather than expected, because the lines below index the three rows.
    ASSERT_EQ(e.serows().size(), 3u);
    const tserow &first = e.serows()[0];
    EXPECT_EQ(first.zemname, w("Бели Искър"));
    EXPECT_EQ(first.cadnum, "15.7");
    EXPECT_EQ(first.area, 1007);
    EXPECT_EQ(first.plost, 5000);
    EXPECT_EQ(first.ntpname, w("Нива"));
    EXPECT_EQ(first.vsname, w("Държавна частна"));
    EXPECT_EQ(first.vtname, w("Горска"));
    // Without a region the number is the property alone.
    EXPECT_EQ(e.serows()[1].cadnum, "312");
    EXPECT_EQ(e.serows()[1].zemname, w("Самоков"));
    // A district the nomenclature lacks has no name.
    EXPECT_EQ(e.serows()[2].zemname, "");
    // The lookups leave the nomenclature tables on their own tags.
    EXPECT_EQ(_dmNom()->table("tNZEML")->indexname(), "EKNM");
}

TEST_F(PodTabs, NoIntersectionTableGivesNoRowsAndADamagedOneIsRaised)
{
    // The same object serves the whole test, so a table that was absent at one call must be found
    // at the next.
    tpodextras e = extras();
    e.setcad("12", w("       а"));
    EXPECT_TRUE(e.serows().empty());
    EXPECT_TRUE(fs::is_empty(project.path())) << "reading never writes";

    intersections({{"   12", w("       а"), "04279", 15, 7}});
    e.setcad("12", w("       а"));
    EXPECT_EQ(e.serows().size(), 1u);
    {
        std::ofstream damaged(project.path() / "ABse.dbf", std::ios::binary | std::ios::trunc);
        damaged << "not a table";
    }
    // One row was loaded before this call. The failure must drop it, so the card cannot go on
    // showing rows of an earlier selection.
    EXPECT_THROW(e.setcad("12", w("       а")), tgeneralerror);
    EXPECT_TRUE(e.serows().empty());
}

// Red rows are those whose district, region and property a finding 250 to
// 253 names; the property runs to four digits.
TEST_F(PodTabs, RowsOfPropertiesNamedByFindingsAreRed)
{
    // Sets nothing but the text and the code, so the result can depend only on these two.
    const auto property = [](const char *spara, int32_t cod) {
        terror f(cod);
        f.spara = spara;
        return findingproperty(f);
    };
    // Codes 249 and 254 lie just outside the range and 154 well outside it. A fourth part, as in
    // "04279.15.1234.3", is ignored, while a property of six digits gives no result at all.
    struct tcase {
        const char *spara;
        int32_t cod;
        bool found;
        tfindingproperty named;
    } cases[] = {
        {"04279.15.7", 250, true, {"04279", 15, 7, 250}},
        {"04279.15.1234", 253, true, {"04279", 15, 1234, 253}},
        {"04279.15.1234.3", 251, true, {"04279", 15, 1234, 251}},
        {"65231.0.312", 252, true, {"65231", 0, 312, 252}},
        {"04279.15.7", 154, false, {}},
        {"04279.15.7", 249, false, {}},
        {"04279.15.7", 254, false, {}},
        {"04279.15.123456", 250, false, {}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.spara) + " " + std::to_string(c.cod));
        const auto p = property(c.spara, c.cod);
        // Must stop the test on a mismatch, because the optional is dereferenced below.
        ASSERT_EQ(p.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(*p, c.named);
        }
    }

    const std::vector<tfindingproperty> named = {*property("04279.15.1234", 250),
                                                 *property("65231.0.312", 252)};
    // Each false row differs from a named property in one part. Property 234 is the tail of 1234
    // and must not match it. A blank after the district, as in "65231 ", does not prevent a match.
    struct trow {
        const char *ekatte;
        int32_t masiv, imot;
        bool red;
    } rows[] = {
        {"04279", 15, 1234, true},  {"04279", 15, 234, false}, {"04279", 16, 1234, false},
        {"65231", 15, 1234, false}, {"65231", 0, 312, true},   {"65231 ", 0, 312, true},
    };
    for (const trow &r : rows) {
        SCOPED_TRACE(std::string(r.ekatte) + " " + std::to_string(r.masiv) + "." + std::to_string(r.imot));
        tserow row;
        row.ekatte = r.ekatte;
        row.masiv = r.masiv;
        row.imot = r.imot;
        EXPECT_EQ(isfindingproperty(row, named), r.red);
    }
}

TEST_F(PodTabs, FindingsOfTheRowWithTheirCountTextAndType)
{
    // One object is used to the end, because several steps check what remains from the call
    // before.
    tpodextras e = extras();
    // No error table: the label says so and the rows stay.
    e.seterr("12", w("       а"));
    EXPECT_EQ(e.errlabel(), w("Няма файл с грешки!"));
    EXPECT_FALSE(e.erropen());
    EXPECT_TRUE(fs::is_empty(project.path())) << "reading never writes";
    {
        // The directory was empty until here, so opening this object is what creates the error
        // table. The block ends its life before seterr() reads the table.
        Terrdbfile errors(owner());
        ASSERT_TRUE(errors.isactive());
        // The numbers after the sub-compartment are line, table, ipara, rpara and nom, as the
        // checks below read them back.
        terror a(154, "   12", w("       а"), 40, 4, 3, 0, 12, "", "", "");
        terror b(250, "   12", w("       а"), 0, 0, 0, 2.5, 0, "04279.15.1234", "", "");
        // The type is not a constructor argument and is set apart: 1 is shown as "грешка" and 2 as
        // "възможна грешка".
        a.errtype = 1;
        b.errtype = 2;
        errors.append(a);
        errors.append(b);
        errors.append(terror(154, "   12", w("       б"), 0, 0, 0, 0, 0, "", "", ""));
        errors.append(terror(154, "1';--", w("       а"), 0, 0, 0, 0, 0, "", "", ""));
    }
    e.seterr("12", w("       а"));
    ASSERT_TRUE(e.erropen());
    // Two of the four findings count: the others differ in sub-compartment or in compartment.
    EXPECT_EQ(e.errlabel(), w("Бр. грешки: 2"));
    ASSERT_EQ(e.errrows().size(), 2u);
    const terror &first = e.errrows()[0].finding;
    EXPECT_EQ(first.cod, 154);
    EXPECT_EQ(first.line, 40);
    EXPECT_EQ(first.table, 4);
    EXPECT_EQ(first.ipara, 3);
    EXPECT_EQ(first.nom, 12);
    // The message of the finding read back must equal that of one built from the same values, so
    // nothing it uses was lost in the table.
    EXPECT_EQ(first.message(), terror(154, "   12", w("       а"), 40, 4, 3, 0, 12, "", "", "").message());
    EXPECT_FALSE(first.message().empty());
    EXPECT_EQ(e.errrows()[1].finding.spara, "04279.15.1234");
    EXPECT_EQ(e.errrows()[1].finding.rpara, 2.5);
    EXPECT_EQ(errtypetext(e.errrows()[0].errtype), w("грешка"));
    EXPECT_EQ(errtypetext(e.errrows()[1].errtype), w("възможна грешка"));

    // A hostile compartment is a value like any other.
    e.seterr("1';--", w("       а"));
    EXPECT_EQ(e.errlabel(), w("Бр. грешки: 1"));
    e.seterr("13", w("       а"));
    EXPECT_EQ(e.errlabel(), w("Бр. грешки: 0"));
    // Blank keys keep the rows; the label counts them.
    e.seterr("12", w("       а"));
    e.seterr("", w("       а"));
    EXPECT_EQ(e.errrows().size(), 2u);
    EXPECT_EQ(e.errlabel(), w("Бр. грешки: 2"));
    // The table gone: the rows shown stay, the label says why.
    const fs::path table = findfile(errtable());
    fs::remove(table);
    e.seterr("13", w("       а"));
    EXPECT_EQ(e.errrows().size(), 2u);
    EXPECT_EQ(e.errlabel(), w("Няма файл с грешки!"));
    // A table the engine cannot read: raised for the card to report, no rows.
    {
        std::ofstream damaged(table, std::ios::binary);
        damaged << "not a table";
    }
    EXPECT_THROW(e.seterr("12", w("       а")), tgeneralerror);
    EXPECT_TRUE(e.errrows().empty());
    EXPECT_EQ(e.errlabel(), w("Бр. грешки: 0"));
}

// Gives text a fixed size, 7 for each byte and 12 high, so the grid needs no real font:
// "4600200.00" is 70 wide.
class tfixedgrid : public tpointsgrid
{
  public:
    int32_t textwidth(std::string_view text) const override { return int32_t(text.size()) * 7; }
    int32_t textheight(std::string_view) const override { return 12; }
};

TEST(PodPoints, ClipboardTextFileAndWorkbookNamesOfThePoints)
{
    tfixedgrid grid;
    grid.setsize(4, 3);
    // Row 0 holds the headings. The array is indexed by row and then column, while setcell() takes
    // the column first.
    const char *cells[3][4] = {{"No", "Pt", "X", "Y"},
                               {"    1", "      17", "4600200.00", "8500100.00"},
                               {"    2", "       0", "4600250.00", "8500150.00"}};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 4; ++col)
            grid.setcell(col, row, cells[row][col]);
    // The cells keep their padding, tabs stand between them and every line ends in CR LF. The
    // headings are not copied.
    const std::string lines = "    1\t      17\t4600200.00\t8500100.00\r\n"
                              "    2\t       0\t4600250.00\t8500150.00\r\n";
    // The current row only decides whether anything is copied: on either point all points are. The
    // headings (0), a row past the last (3) and no row (-1) give an empty text.
    struct tcase {
        int32_t current;
        std::string copied;
    } cases[] = {{0, ""}, {1, lines}, {2, lines}, {3, ""}, {-1, ""}};
    for (const tcase &c : cases)
        EXPECT_EQ(pointsclipboard(grid, c.current), c.copied) << c.current;

    const std::string title = pointstitle("12", w("а"));
    EXPECT_EQ(title, w("Координати на точки за отдел 12 подотдел номер а"));
    // The text file takes columns 1 to 4 as the card passes them: the
    // point, X, Y and an empty fourth, each after a blank.
    EXPECT_EQ(exports::gridtext(exports::gridrows(grid), {1, 2, 3, 4}, title),
              title + "\r\n" + "       17 4600200.00 8500100.00 \r\n" + "        0 4600250.00 8500150.00 \r\n");
    // The blanks before the compartment and the asterisk after the sub-compartment are left out,
    // so "AB", "  12" and "а*" give "ABo12pаcoor".
    EXPECT_EQ(pointsxlsname("AB", "  12", w("а*")), w("ABo12pаcoor"));
    EXPECT_EQ(pointsxlstitle("12*", w("а"), w("ДГС Х")),
              w("Координати на точки за отдел номер 12  подотдел а в ДГС Х"));
}

} // namespace
