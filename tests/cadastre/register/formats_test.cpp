// The register's tables as other programs see them: every table a district
// creates has exactly its column list, read back by GDAL's ogrinfo and from
// the file header; and the rules that classify identifiers.
#include "cadastre/register/zemltables.h"
#include "tests/cadastre/register/cadfixture.h"

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

using namespace cadtest;

namespace
{

// The columns of each table in file order: NAME kind width[.decimals].
const std::map<std::string, std::string> expected = {
    {"KE",
     "NOMKE N10, HANDLE N10, NTP C4, VT C1, VS C2, PLOST N12.2, NOMKV C3, NOMUL C5, NOM C6, RAJON C2, TYP "
     "N2, "
     "REG L, PLAN N4, FNAME C8, MES N4, KAT N2, WAST N2, KAT2 N2, KAT3 N2, A2 N9, A3 N9, OGR1 N3, OGR2 N3, "
     "OGR3 N3, SKICANOMER C6, SKICADATA D, DOCAREA N12, NWG C2, NIMOT N2, REVIR N2, NTPNEW C4, VTNEW C1, "
     "IMTYPE N2, DATATYPE C1, REGDATE D, ENDDATE D, PARTIDA C20, VAVOD L, SUMA4 N11.2, KVNOMER4 C12, "
     "KVDATA4 D, PLAN14 N4, PLANOC N4, nomer14 C10, DATE14 D, nomeroc C10, DATEoc D"},
    {"SK",
     "NOMKE N10, HANDLE N10, NTP C4, VT C1, VS C2, PLOST N12.2, NOMKV C3, NOMUL C5, NOM C6, RAJON C2, TYP "
     "N2, "
     "REG L, PLAN N4, FNAME C8, MES N4, KAT N2, WAST N2, KAT2 N2, KAT3 N2, A2 N9, A3 N9, OGR1 N3, OGR2 N3, "
     "OGR3 N3, SKICANOMER C6, SKICADATA D, DOCAREA N12, NWG C2, NIMOT N2, REVIR N2, NTPNEW C4, VTNEW C1, "
     "IMTYPE N2, DATATYPE C1, REGDATE D, ENDDATE D, PARTIDA C20, VAVOD L, SUMA4 N11.2, KVNOMER4 C12, "
     "KVDATA4 D, PLAN14 N4, PLANOC N4, nomer14 C10, DATE14 D, nomeroc C10, DATEoc D"},
    {"LE",
     "NOMKE N10, HANDLE N10, NTP C4, VT C1, VS C2, PLOST N9, NOMKV C3, NOMUL C5, NOM C4, RAJON C2, TYP N2, "
     "REG L, PLAN N4, FNAME C8, VG C1, VP N2, PROIZHOD C1, PRED N3, DV N3, DL C2, PODNOMER C4, WASR N3, "
     "WISO N3, DIAM N3, ZAPAS N8.1, MES N4, WAST N2, DOCAREA N9"},
    {"RG", "PARCEL N8, PLOST N9.2, OTR N2, VIDZ N2, PLAN N4, FNAME C8, HARZ N2, VS N2"},
    {"PM", "PRNOMER N6, NOMKE N10, PARCEL N8, URED L, NOMDOK C10, DATDOK D, PLOST N9.2"},
    {"PK",
     "ID N10, LAYER N2, DIAM N8, DEPTH N8.2, GOD N4, MATER N2, FORMA N2, TYPEKL N2, BROJ N2, DIAM2 N8, "
     "DIST N8.2, TYPEPT N2, POLAGANE N2, DERIVAT N2, HARAKT N2, TYPEEL N2, BROJKAB N2, BROJCEVI N2, "
     "VOLTAGE N4, NOMKE N10, PLOST N12.2, WALLWI N6.2, LENGTH N12.2, NOMER C10, ZABEL C50, Pressure N4.1, "
     "USAGE N2, CABLETYPE N2, CABLESECH N2"},
    {"SO",
     "EGN C13, IME C45, KODSTR C2, EKNM C5, NOMUL C5, NOM C6, RAJON C4, BLOK C4, VHOD C4, NOMAP C3, ETAJ C4, "
     "NASLE L, VID N2, WHNOMER C6, PCOD C4, EGN1 C10, FDNOM C8, FDGOD N4, REGWID N2, REGTOM C4, REGSTR N5, "
     "AKTIZD N2, AKTNOM C10, AKTDATA D, REGPART C10, REGIZD N2, ADRESS C35, DATE4 D, WHNOMER4 C10, "
     "DATE11 D, DATATYPE C1, REGDATE D, ENDDATE D, UDNASL C100"},
    {"OT",
     "NOMKE N10, EGN C13, VIDDOK N3, NOMDOK C10, DATDOK D, IDP1 N4, IDP2 N10.4, NOMAP C3, TOM C12, REG N6, "
     "DELO N6, NOTZAV L, NOMZAV N6, DATZAV D, API1 N4, API2 N10.4, FL_PROD L, DATUP D, USERIND N3, "
     "DOCAREA N12.3, PARCEL N12, VIDS N2, IZ N4, VPR N2, PART C17, SROK D, DOCIDENT C30, IMTYPE N2, "
     "DATATYPE C1, REGDATE D, ENDDATE D, PTYPE N2, TOMzav C12, REGzav N6, DELOzav N6, DOPDOC C1"},
    {"OG",
     "NOMKE N10, VIDOGR N4, VIDDOK N3, NOMDOK C10, DATDOK D, IZ N4, VIDDOK1 N3, NOMDOK1 C10, DATDOK1 D, "
     "IZ1 N4, DATATYPE C1, REGDATE D, ENDDATE D"},
    {"SG",
     "NOMKE N10, CONST N2, FUNCP N4, GOD C4, ETAJ C2, VIS N5.2, PLOST N9.2, OI L, AS L, GOD1 C4, GOD2 C4, "
     "POD N9, ET2 C2, PRAVO L, ZONA C2, RPLOST N9, FUNCPNEW N4, BLOK C5, LEGAL N2, LEGALDATA C20, DOCIZD N4, "
     "CODZAP N4, OLDNOM C10, BRPOM N3, OBJECTID N10, VHOD C4"},
    {"HI", "IMOT1 N10, IMOT2 N10, TYP N2, REGDATE D, NOMAP1 C4, NOMAP2 C4, IMTYPE N2"},
    {"GI", "NOMKE N10, NOMLE N10, DL C2, OTDEL N3, PODOTDEL C4, AREA N9, SUMA1 N11.2, SUMA2 N11.2"},
    {"IM",
     "NOMKE N10, ZONA C2, PRAVO L, POD N9, OLDNOMKE C30, OLDPLAN N4, MESTO N2, KK1 N5.2, KK2 N5.2, KK3 N5.2, "
     "A1 C1, PARCEL C30, KW C10, GODCAD N4, GODREG N4, BT N2, BK N3, NAP N1, PAZAR N4, FTIP N1, BRIAG N7, "
     "GRAD N5.2, PAT L, KPA N4.2, OCAREA N12.2, PAT1 N2, IMAREA N12.2"},
    {"NP", "PLAN N4, NAME C35, ZAPN C15, ZAPD D, NA C40, IZD N4"},
    {"NU", "NOMUL C5, IME C45, VID C4, EKNM C5, GRAO C5"},
    {"NK", "RAJON C2, IME C60"},
    {"ME", "MES N4, IME C20"},
    {"IZ", "COD N4, IME C60"},
    {"AP",
     "NOMKE N10, NOMAP C3, ETAJ N2, PLOST N11.3, FUNCP N4, IZLOG N2, RAZP N2, VIS N5.2, POD N9, NOMUL C5, "
     "VHOD C4, NOMERAP C5, FUNCPNEW N4, BRET N2, DOPS C80, CODZAP N4, VIDS N2, AREA N9.2, DATATYPE C1, "
     "REGDATE D, ENDDATE D, PARTIDA C20, GRETAJ N3, OBJECTID N10, NOM C6, OPISANIE C20, ADDRCODE N10"},
    {"ZA", "NOMKE N10, NOMAP C3, PLAN N4, IMTYPE N2"},
};

// Tags are listed in creation order and in the spelling the table reports, hence the mix of
// "NOMKE" and "nomke". AP and ZA have no entry: the test that reads this map goes through the
// tables of tzemltables, and those two are created separately from their definitions.
const std::map<std::string, std::vector<std::string>> expectedtags = {
    {"KE", {"NOMKE"}},
    {"SK", {"nomke"}},
    {"LE", {"nomke"}},
    {"RG", {"parcel"}},
    {"PM", {"prnomer", "nomke", "parcel"}},
    {"PK", {"nomke", "ID", "LAYER"}},
    {"SO", {"EGN", "IME", "WHNOMER"}},
    {"OT", {"nomke", "egn", "imtype"}},
    {"OG", {"nomke"}},
    {"SG", {"nomke"}},
    {"HI", {"imot1", "imot2"}},
    {"GI", {"nomke", "nomle"}},
    {"IM", {"nomke"}},
    {"NP", {"plan", "name"}},
    {"NU", {"nomul", "ime"}},
    {"NK", {"rajon", "ime"}},
    {"ME", {"mes", "ime"}},
    {"IZ", {"cod", "ime"}},
};

// One column in a form common to the expected lists and the file headers, so the two can be
// compared field by field. Width is in bytes, as the header stores it.
struct tcolumn {
    std::string name;
    char kind = 0;
    int width = 0, decimals = 0;
};

// Turns a list such as "NOMKE N10, PLOST N12.2" into columns. Splitting at commas leaves a blank
// before later names, which the word-wise extraction skips. An item must have both a name and a
// kind, since the kind's first character is read without a check.
std::vector<tcolumn> parse(const std::string &list)
{
    std::vector<tcolumn> columns;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        std::istringstream words(item);
        tcolumn c;
        std::string kind;
        words >> c.name >> kind;
        c.kind = kind[0];
        if (kind.size() > 1) {
            const size_t dot = kind.find('.');
            // For "N12.2" the dot is at 3, so two characters from position 1 give width 12, and
            // the rest gives 2 decimals. Without a dot, npos - 1 is still a huge count, so substr
            // takes everything after the letter.
            c.width = std::stoi(kind.substr(1, dot - 1));
            c.decimals = dot == std::string::npos ? 0 : std::stoi(kind.substr(dot + 1));
        } else
            c.width = kind[0] == 'D' ? 8 : 1;
        columns.push_back(c);
    }
    return columns;
}

// What ogrinfo says of a dBase column: "NAME: Type (width.decimals)".
std::string ogrline(const tcolumn &c)
{
    // Logical columns share the text branch because the expected ogrinfo output calls them String,
    // so REG L becomes "REG: String (1.0)".
    switch (c.kind) {
    case 'C':
    case 'L':
        return c.name + ": String (" + std::to_string(c.width) + ".0)";
    case 'D':
        // The expected width is 10 although the column takes eight bytes in the file, so c.width
        // must not be used here.
        return c.name + ": Date (10.0)";
    default:
        if (c.decimals > 0)
            return c.name + ": Real (" + std::to_string(c.width) + "." + std::to_string(c.decimals) + ")";
        // Nine digits always fit 32 bits and ten may not, so the type changes at width 10: "A2 N9"
        // gives "A2: Integer (9.0)" and "NOMKE N10" gives "NOMKE: Integer64 (10.0)".
        return c.name + (c.width < 10 ? ": Integer (" : ": Integer64 (") + std::to_string(c.width) + ".0)";
    }
}

// Returns the column lines of ogrinfo's summary in file order. If the process can't be started the
// list is empty, and the caller's comparison with a non-empty list then fails.
std::vector<std::string> ogrcolumns(const fs::path &file)
{
    // The quotes keep a path with spaces in one piece. Error output is merged into the same pipe
    // and later dropped by the pattern unless it looks like a column line.
    const std::string cmd = "ogrinfo -ro -so -al '" + file.string() + "' 2>&1";
    std::FILE *pipe = ::popen(cmd.c_str(), "r");
    std::string out;
    if (!pipe)
        return {};
    char buf[4096];
    // Reading goes on until fread returns 0, so output longer than the buffer is gathered whole
    // before it is split into lines.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    ::pclose(pipe);
    // The whole line has to match, which leaves out the rest of the summary, such as the feature
    // count. The pattern is static so that it is compiled once and not for each table.
    static const std::regex column(R"(^(\S+): (\S+) \((\d+)\.(\d+)\)$)");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, column))
            lines.push_back(line);
    return lines;
}

// The column descriptors straight from the header bytes.
std::vector<tcolumn> headercolumns(const fs::path &file)
{
    const std::string bytes = readbytes(file);
    std::vector<tcolumn> columns;
    // A dBase header has 32 fixed bytes, then one 32-byte descriptor per column, and a carriage
    // return after the last. The size check comes first so that a short file ends the loop before
    // any byte past its end is read.
    for (size_t at = 32; at + 32 <= bytes.size() && bytes[at] != '\r'; at += 32) {
        tcolumn c;
        // The name field holds 11 bytes padded with zeros. strnlen stops at the first zero, or at
        // 11 if there is none.
        c.name = std::string(bytes.data() + at, strnlen(bytes.data() + at, 11));
        c.kind = bytes[at + 11];
        // Without the cast a width above 127 would turn negative where char is signed.
        c.width = uint8_t(bytes[at + 16]);
        c.decimals = uint8_t(bytes[at + 17]);
        columns.push_back(c);
    }
    return columns;
}

bool haveogrinfo()
{
    // The shell's own lookup is used, so ogrinfo itself is not run, and status 0 means that it was
    // found on the path.
    return std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
}

class FormatsTest : public registertest
{
};

TEST_F(FormatsTest, EveryTableOfAnEmptyFolderIsCreatedWithItsColumnsAndTags)
{
    cadreg::tzemltables z(ekatte, refpath());
    for (cadreg::tcaddbfile *t : z.all()) {
        SCOPED_TRACE(t->suffix());
        // The files come into being through this call on an empty folder, so it must precede both
        // the listing and the reading of headers.
        ASSERT_TRUE(t->active());
        // at() throws for a suffix without an entry, so a table added to the district can't pass
        // unnoticed.
        EXPECT_EQ(t->dataset().tags(), expectedtags.at(t->suffix()));
    }
    std::vector<std::string> want;
    for (std::string_view s : cadreg::zemlsuffixes)
        want.push_back("12345" + std::string(s) + ".dbf");
    // The suffixes follow the district's own order, so the names are sorted before being compared
    // with the folder listing.
    std::sort(want.begin(), want.end());
    // The comparison is with the full listing, so a stray extra file fails it just as an absent
    // table does.
    EXPECT_EQ(files(), want);
    EXPECT_TRUE(asker.asked().empty()) << message();

    for (std::string_view s : cadreg::zemlsuffixes) {
        SCOPED_TRACE(std::string(s));
        const std::vector<tcolumn> want = parse(expected.at(std::string(s)));
        const std::vector<tcolumn> got = headercolumns(dir / ("12345" + std::string(s) + ".dbf"));
        // This must stop the test on a mismatch, since the loop below indexes got by the size of
        // want.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(want[i].name);
            EXPECT_EQ(got[i].name, want[i].name);
            EXPECT_EQ(got[i].kind, want[i].kind);
            EXPECT_EQ(got[i].width, want[i].width);
            EXPECT_EQ(got[i].decimals, want[i].decimals);
        }
    }
}

TEST_F(FormatsTest, OgrinfoReadsEveryColumnListAsDefined)
{
    if (!haveogrinfo())
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    cadreg::tzemltables z(ekatte, refpath());
    // The call is made for its effect of creating the file. Its result is checked by the preceding
    // test.
    for (cadreg::tcaddbfile *t : z.all())
        t->active();
    // This has to come before another process reads the files.
    opentables().done();
    // The two tables other programs write are checked through their definitions.
    db::Table::create(dir / "12345AP.DBF", cadreg::cadtabledefinition("AP"), db::Table::Names::asspelled);
    db::Table::create(dir / "12345ZA.DBF", cadreg::cadtabledefinition("ZA"), db::Table::Names::asspelled);
    for (const auto &[suffix, list] : expected) {
        SCOPED_TRACE(suffix);
        std::vector<std::string> want;
        for (const tcolumn &c : parse(list))
            want.push_back(ogrline(c));
        const fs::path file = dir / ("12345" + suffix + (suffix == "AP" || suffix == "ZA" ? ".DBF" : ".dbf"));
        EXPECT_EQ(ogrcolumns(file), want);
    }
}

// A number whose last two digits are not zero is kind 3, as 5000101 and 99 are. Among those ending
// in 00, 5000100 and 1200 are kind 2, while 5000000 and 0 are kind 1. The history kind differs
// from this in one case: kind 3 with a unit number that is not blank becomes 4. A unit number
// changes nothing for kinds 1 and 2, and one made of spaces counts as none.
TEST(IdentifierKinds, RegionPropertyBuildingAndUnit)
{
    struct tcase {
        int64_t nomke;
        const char *nomap1;
        int32_t kind, history;
    };
    const tcase cases[] = {
        {5000000, "", 1, 1}, {5000000, "12", 1, 1}, {5000100, "", 2, 2},    {5000100, "3", 2, 2},
        {5000101, "", 3, 3}, {5000101, "12", 3, 4}, {5000101, "   ", 3, 3}, {1200, "", 2, 2},
        {0, "", 1, 1},       {99, " 7", 3, 4},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.nomke);
        EXPECT_EQ(cadreg::imtypeof(c.nomke), c.kind);
        EXPECT_EQ(cadreg::historyimtype(c.nomke, c.nomap1), c.history);
        EXPECT_EQ(cadreg::isproperty(c.nomke), c.kind == 2);
    }
}

TEST(IdentifierKinds, OnlyFiveDigitsNameADistrict)
{
    // Leading zeros belong to the code, so it has to stay text: as a number "00151" would shrink
    // to three digits.
    for (const char *good : {"12345", "00151"})
        EXPECT_TRUE(cadreg::validekatte(good)) << good;
    // Several of these are exactly five characters long, "../12" and "-1234" among them, so a test
    // of length alone would accept them. The slash matters because the code becomes the start of a
    // file name, as in "12345KE.dbf".
    for (const char *bad : {"", "1234", "123456", "1234 ", " 1234", "12a45", "../12", "12/45", "-1234"})
        EXPECT_FALSE(cadreg::validekatte(bad)) << bad;
}

} // namespace
