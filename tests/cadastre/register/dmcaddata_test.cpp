// The cadastral data module over a district's tables written here: opening
// and re-pointing, the rows each dataset shows, master links, computed and
// looked-up fields, display and entry formats.
#include "cadastre/register/caddbfile.h"
#include "cadastre/register/dmcaddata.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "project/tables/dmnom.h"
#include "project/tables/projects.h"
#include "tests/cadastre/register/cadfixture.h"

#include <map>
#include <set>

using namespace cadtest;

namespace
{

// A column's value as a test writes it; Bulgarian texts come as views.
struct tvalue {
    // A std::string takes a view only by explicit conversion, so without this constructor the
    // braces of the row lists would not accept texts that come as views.
    tvalue(std::string_view n, std::string_view v) : name(n), value(v) {}
    std::string name, value;
};
using tvalues = std::vector<tvalue>;

// The nomenclature tables the look-ups read, in a program folder of the test.
struct tnomfolder {
    // The program folder points at the fresh directory for as long as this object lives.
    tnomfolder() : dir(kvtest::uniquetempdir("kv_cadnom")) { setprogramfolder(dir); }
    ~tnomfolder()
    {
        // The order matters: the nomenclature module goes first, then the tables still open are
        // closed, then the program folder is reset, and the files are deleted last, when nothing
        // should hold them open.
        freedmnom();
        opentables().done();
        setprogramfolder({});
        fs::remove_all(dir);
    }
    fs::path dir;
};

// Makes an empty table for each suffix of zemlsuffixes, so the module finds its files and a test
// adds just the rows it needs. Tests write their rows before they make the module, and call
// afterscroll by hand after moving a cursor that other datasets follow.
class CadDataTest : public registertest
{
  protected:
    CadDataTest()
    {
        for (std::string_view suffix : cadreg::zemlsuffixes)
            db::Table::create(table(suffix), columns(suffix), db::Table::Names::asspelled);
    }
    void TearDown() override
    {
        // Both switches outlive the test's module, so one left on would show extra owners to the
        // next test.
        imotallowners() = false;
        sgradiallowners() = false;
        registertest::TearDown();
    }

    // Appends a row; dates are "dd.mm.yyyy", logicals "T" or "F".
    void row(std::string_view suffix, const tvalues &values) { rowat(table(suffix), values); }
    // Static and by path, because the nomenclature tables lie in another folder than the
    // district's.
    static void rowat(const fs::path &path, const tvalues &values)
    {
        db::Table t(path);
        t.append();
        for (const auto &[name, value] : values) {
            // The name must be a column of the table, as the index is used unchecked on the next
            // line.
            const int f = t.fieldindex(name);
            switch (t.fields()[size_t(f)].type) {
            case db::FieldType::Numeric:
                // std::stod throws on an empty text, so a numeric column that is to stay unset is
                // left out of the list.
                t.setfloat(f, std::stod(value));
                break;
            case db::FieldType::Date:
                setdatefield(t, f, value);
                break;
            case db::FieldType::Logical:
                t.setboolean(f, value == "T");
                break;
            default:
                t.setstring(f, value);
            }
        }
        t.post();
        t.flush();
    }
    // A national code table of the program folder.
    void nom(const std::string &file, const std::vector<tdefrec> &definition,
             const std::vector<tvalues> &rows)
    {
        db::Table::create(nomdir.dir / file, definition);
        for (const tvalues &values : rows)
            rowat(nomdir.dir / file, values);
    }

    // The key column of every row the dataset shows.
    static std::vector<std::string> keys(db::Table *t, std::string_view field = "NOMKE")
    {
        // A null table gives a list with one odd entry, so a dataset that failed to open fails the
        // comparison and does not crash the test.
        std::vector<std::string> out;
        if (!t)
            return {"(closed)"};
        // Leaves the dataset at its end, so a test that needs a current row afterwards has to go
        // back with first().
        for (t->first(); !t->eof(); t->next())
            out.push_back(trimspaces(t->asstring(field)));
        return out;
    }

    std::string folder() const { return dir.string() + "/"; }

    // Being a member, it gives each test its own program folder and is dropped after TearDown has
    // closed the district's tables.
    tnomfolder nomdir;
};

// Region 12, property 3400 and its building 1.
constexpr int64_t region12 = 12000000, property = 12340000, building = 12340001, other = 12350000;

TEST_F(CadDataTest, RepointingOpensOnceAndClosingForgetsTheDistrict)
{
    // Without a code no table is opened, and the same holds below for a folder given with an empty
    // code.
    T_dmCadData dm("", folder());
    EXPECT_EQ(dm.table("tNomKE"), nullptr);
    EXPECT_TRUE(dm.code().empty());

    dm.SetDirEknm(folder(), "");
    EXPECT_EQ(dm.table("tNomKE"), nullptr);

    dm.SetDirEknm(folder(), std::string(ekatte));
    db::Table *first = dm.table("tNomKE");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dm.tablename("tNomKE"), "12345KE.DBF");
    EXPECT_EQ(dm.tablename("tPK"), "12345PK.DBF");
    // Every dataset of the module has its table open.
    for (const std::string &name : dm.components()) {
        // The list also names components that are not tables, such as queries; the leading t picks
        // the tables.
        if (name[0] == 't') {
            EXPECT_NE(dm.table(name), nullptr) << name;
        }
    }

    // The same district again: the tables stay as they are.
    first->setfiltered(false);
    // An equal pointer alone would not prove much, because a reopened table may land at the same
    // address. The filter switched off above is the second witness: reopening would turn it on
    // again.
    dm.SetDirEknm(folder(), std::string(ekatte));
    EXPECT_EQ(dm.table("tNomKE"), first);
    EXPECT_FALSE(first->filtered());

    dm.CloseTables();
    EXPECT_EQ(dm.table("tNomKE"), nullptr);
    EXPECT_TRUE(dm.code().empty());
    // The same folder and code as before. If closing had kept the code, this call would take the
    // district as already open and leave the tables closed.
    dm.SetDirEknm(folder(), std::string(ekatte));
    ASSERT_NE(dm.table("tNomKE"), nullptr);
    EXPECT_TRUE(dm.table("tNomKE")->filtered());
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(CadDataTest, AMissingTableIsReportedOnceAndTheOthersOpen)
{
    // Removed before the module is made, since its constructor already opens the tables.
    fs::remove(table("PK"));
    fs::remove(table("NK"));
    T_dmCadData dm(std::string(ekatte), folder());
    EXPECT_EQ(dm.table("tPK"), nullptr);
    EXPECT_EQ(dm.table("tNomRajoAdr"), nullptr);
    EXPECT_NE(dm.table("tNomKE"), nullptr);
    EXPECT_NE(dm.table("tRatZem"), nullptr);
    // One message for each missing file. NK is reported before PK, so the messages follow the
    // module's order and not the order of removal above.
    ASSERT_EQ(asker.asked().size(), 2u);
    // rfind with position 0 tests the beginning of the text; what follows the dots is left open.
    EXPECT_EQ(message(0).rfind(std::string("Грешка "_w) + "tNomRajoAdr 12345NK.DBF....... ", 0), 0u)
        << message(0);
    EXPECT_EQ(message(1).rfind(std::string("Грешка "_w) + "tPK 12345PK.DBF....... ", 0), 0u) << message(1);
}

TEST_F(CadDataTest, EachDatasetShowsItsKindOfRows)
{
    // The kind is worked out from the key: 12000000 is a region, 12340000 a property and 12340001
    // a building. The datasets share KE out between them, while tIM shows the whole table.
    for (int64_t key : {region12, property, building, other, int64_t(12350002)})
        row("KE", {{"NOMKE", std::to_string(key)}, {"IMTYPE", std::to_string(cadreg::imtypeof(key))}});
    // tOldRajon shows the keys that end in six zeros, so 12340000 must be missing there and
    // present in tStarK.
    for (int64_t key : {int64_t(12000000), int64_t(12340000), int64_t(13000000)})
        row("SK", {{"NOMKE", std::to_string(key)}});
    T_dmCadData dm(std::string(ekatte), folder());

    const struct {
        const char *dataset;
        std::vector<std::string> rows;
    } cases[] = {
        {"tNomKE", {"12340000", "12350000"}},
        {"tNomKESgradi", {"12340001", "12350002"}},
        {"tRajMas", {"12000000"}},
        {"tOldRajon", {"12000000", "13000000"}},
        {"tIM", {"12000000", "12340000", "12340001", "12350000", "12350002"}},
        {"tStarK", {"12000000", "12340000", "13000000"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keys(dm.table(c.dataset)), c.rows) << c.dataset;
}

TEST_F(CadDataTest, DetailsFollowTheCurrentPropertyAndBuilding)
{
    // The first property has a blank DATATYPE and the second "1", so the rights below must be
    // matched by type as well as by key.
    row("KE", {{"NOMKE", std::to_string(property)}, {"DATATYPE", ""}});
    row("KE", {{"NOMKE", std::to_string(other)}, {"DATATYPE", "1"}});
    row("KE", {{"NOMKE", std::to_string(building)}, {"DATATYPE", "1"}});
    // Rights: on the property in both data types, on the other property,
    // on the building itself and on one of its units.
    row("OT", {{"NOMKE", std::to_string(property)}, {"EGN", "1111111111"}, {"DATATYPE", ""}});
    // The key fits but the type does not, so this right stays hidden until imotallowners is set.
    row("OT", {{"NOMKE", std::to_string(property)}, {"EGN", "2222222222"}, {"DATATYPE", "1"}});
    row("OT", {{"NOMKE", std::to_string(other)}, {"EGN", "3333333333"}, {"DATATYPE", "1"}});
    row("OT", {{"NOMKE", std::to_string(building)}, {"EGN", "4444444444"}, {"DATATYPE", "1"}});
    row("OT",
        {{"NOMKE", std::to_string(building)}, {"EGN", "5555555555"}, {"DATATYPE", "1"}, {"NOMAP", "3"}});
    // Type 5 differs from the building's "1", so this right appears once sgradiallowners is set.
    // The unit's right above, with NOMAP 3, stays out in both cases.
    row("OT", {{"NOMKE", std::to_string(building)}, {"EGN", "6666666666"}, {"DATATYPE", "5"}});
    // The other three numbers get no row in SO, which lets the test see a right whose subject is
    // not found.
    for (const char *egn : {"1111111111", "2222222222", "4444444444"})
        row("SO", {{"EGN", egn}, {"IME", std::string("Лице "_w) + egn}});
    row("OG", {{"NOMKE", std::to_string(other)}, {"VIDOGR", "7"}});
    // The two rows point in opposite directions. thisnew follows IMOT1 and tHisold follows IMOT2,
    // so each shows the other property once.
    row("HI", {{"IMOT1", std::to_string(property)}, {"IMOT2", std::to_string(other)}, {"TYP", "2"}});
    row("HI", {{"IMOT1", std::to_string(other)}, {"IMOT2", std::to_string(property)}, {"TYP", "1"}});

    T_dmCadData dm(std::string(ekatte), folder());
    db::Table *properties = dm.table("tNomKE");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(keys(dm.table("tSobstLookUp"), "EGN"), std::vector<std::string>{"1111111111"});
    EXPECT_EQ(trimspaces(dm.table("tOgrLookUp")->asstring("NOMKE")), "12340000");
    EXPECT_EQ(keys(dm.table("tIMOGR")), std::vector<std::string>{});
    EXPECT_EQ(keys(dm.table("thisnew"), "IMOT2"), std::vector<std::string>{"12350000"});
    EXPECT_EQ(keys(dm.table("tHisold"), "IMOT1"), std::vector<std::string>{"12350000"});
    // The subject of the current right.
    dm.table("tSobstLookUp")->first();
    // The test moves the table directly, so it tells the module itself, which then brings tLicIm
    // to the subject of the right now current.
    dm.afterscroll("tSobstLookUp");
    EXPECT_EQ(keys(dm.table("tLicIm"), "EGN"), std::vector<std::string>{"1111111111"});

    // The second property, of data type "1".
    properties->next();
    // One call has to bring the rights, tIMOGR and, through the right, the subject to the new
    // property. 3333333333 has no row in SO, so tLicIm ends up empty.
    dm.afterscroll("tNomKE");
    EXPECT_EQ(keys(dm.table("tSobstLookUp"), "EGN"), std::vector<std::string>{"3333333333"});
    EXPECT_EQ(keys(dm.table("tIMOGR")), std::vector<std::string>{"12350000"});
    EXPECT_EQ(keys(dm.table("tLicIm"), "EGN"), std::vector<std::string>{});

    // Back on the first: with every owner shown its right of type "1" shows too.
    properties->first();
    dm.afterscroll("tNomKE");
    // The switch works on the open table: a new pass over the rows is enough, with no further
    // afterscroll.
    imotallowners() = true;
    EXPECT_EQ(keys(dm.table("tSobstLookUp"), "EGN"), (std::vector<std::string>{"1111111111", "2222222222"}));

    // The building: rights on the building itself, of its data type unless all are asked for.
    EXPECT_EQ(keys(dm.table("tOtSgradi"), "EGN"), std::vector<std::string>{"4444444444"});
    sgradiallowners() = true;
    EXPECT_EQ(keys(dm.table("tOtSgradi"), "EGN"), (std::vector<std::string>{"4444444444", "6666666666"}));
    // The pass above ended behind the last row, so the first right, 4444444444, is made current
    // again before its subject is looked up.
    dm.table("tOtSgradi")->first();
    dm.afterscroll("tOtSgradi");
    EXPECT_EQ(keys(dm.table("tLicSgr"), "EGN"), std::vector<std::string>{"4444444444"});
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(CadDataTest, ComputedAndLookedUpFields)
{
    nom("NVS.DBF", {{"VS", db::FieldType::Numeric, 0, 2}, {"NAME", db::FieldType::Character, 60, 0}},
        {{{"VS", "1"}, {"NAME", "държавна"_w}}, {{"VS", "21"}, {"NAME", "общинска"_w}}});
    nom("NZEML.DBF",
        {{"EKNM", db::FieldType::Character, 5, 0},
         {"IME", db::FieldType::Character, 30, 0},
         {"SELO", db::FieldType::Character, 10, 0}},
        {{{"EKNM", "12345"}, {"IME", "Бор"_w}, {"SELO", "с."_w}}});
    // Called once the two files are there; the destructor of tnomfolder releases the module again.
    createdmnom();
    asker.clear();

    // A2 holds whole thousandths: 1500 is shown as 1.500, filled with blanks to seven characters.
    // KAT 4 is shown as the Roman IV.
    row("KE", {{"NOMKE", std::to_string(property)},
               {"NOMUL", "   17"},
               {"NOM", "5"},
               {"A2", "1500"},
               {"KAT", "4"},
               {"SUMA4", "3.5"}});
    // With an empty NOM the address ends after the street, with no number text.
    row("KE", {{"NOMKE", std::to_string(building)}, {"NOMUL", "   17"}, {"NOM", ""}});
    // The code is padded to five characters just as in KE and SO, so the look-ups from both find
    // this street.
    row("NU", {{"NOMUL", "   17"}, {"VID", "ул."_w}, {"IME", "Липа"_w}, {"EKNM", "12345"}});
    row("NU", {{"NOMUL", "   18"}, {"VID", "ул."_w}, {"IME", ""}, {"EKNM", "12345"}});
    // NASLE puts the heirs' prefix before the name, in persname1 and also in the right's Ime. The
    // "#" in NOM is shown as "№".
    row("SO", {{"EGN", "7501011234"},
               {"IME", "Иван Петров"_w},
               {"NASLE", "T"},
               {"VID", "1"},
               {"EKNM", "12345"},
               {"NOMUL", "   17"},
               {"NOM", "8#"},
               {"BLOK", "2"},
               {"REGTOM", "12"},
               {"REGPART", "ab"}});
    // A -1 stands for no value: with IDP1 at -1 the 50 in IDP2 reads as a percentage, and PTYPE is
    // shown blank.
    row("OT", {{"NOMKE", std::to_string(property)},
               {"EGN", "7501011234"},
               {"IDP1", "-1"},
               {"IDP2", "50"},
               {"VIDS", "21"},
               {"PTYPE", "-1"},
               {"DOPDOC", "0"}});
    row("IM", {{"NOMKE", std::to_string(property)}, {"OLDNOMKE", "123"}, {"KW", "5"}, {"PARCEL", "VII"}});
    row("PM", {{"PRNOMER", "1"}, {"NOMKE", std::to_string(property)}, {"PARCEL", "50700"}, {"URED", "F"}});
    // 12340001 with unit 4 is shown as 12.3400.1.4, the unit added as a fourth part.
    row("HI", {{"IMOT1", std::to_string(property)},
               {"IMOT2", std::to_string(building)},
               {"NOMAP2", "4"},
               {"TYP", "1"}});
    // GI leads from the property to the LE row 12345678. OTDEL shows the first five digits of that
    // key. 25000 becomes 2.500, so this area is divided by 10000 where A2 is divided by 1000.
    row("GI", {{"NOMKE", std::to_string(property)}, {"NOMLE", "12345678"}});
    row("LE", {{"NOMKE", "12345678"}, {"PLOST", "25000"}});

    T_dmCadData dm(std::string(ekatte), folder());
    // The property comes before the right: the first call settles which right is current, and the
    // second finds the subject of that right.
    dm.afterscroll("tNomKE");
    dm.afterscroll("tSobstLookUp");
    dm.table("tNomUl")->first();
    // Expected numbers are built with the separator in force, so the test does not depend on
    // regional settings.
    const std::string sep(1, formatsettings.decimalseparator);

    // NOMIM is the key without its last two digits, and CADID the same with a dot after the
    // region. The building's key 12340001 splits into ImNomer 12.3400 and SgrNomer 1.
    const struct {
        const char *dataset, *field;
        std::string shown;
    } cases[] = {
        {"tNomKE", "NOMIM", "123400"},
        {"tNomKE", "CADID", "12.3400"},
        {"tNomKE", "A2", "  1" + sep + "500"},
        {"tNomKE", "KAT", "IV"},
        {"tNomKE", "SUMA4", "3" + sep + "50"},
        // No forest contour on the card: no handle text.
        {"tNomKE", "HANDLE", ""},
        {"tNomKESgradi", "NOMKE", "12.3400.1"},
        {"tNomKESgradi", "SgrNomer", "1"},
        {"tNomKESgradi", "ImNomer", "12.3400"},
        {"tNomKESgradi", "fulladress", std::string("ул.\"Липа\""_w)},
        {"tNomUl", "ulime", std::string("ул.\"Липа\""_w)},
        {"tNomUl", "ulime1", std::string("ул.\"Липа\", с. Бор"_w)},
        {"tNomUl", "zemlname", std::string("с. Бор"_w)},
        {"tFizIUridLica", "persname1", std::string("н-ци на Иван Петров"_w)},
        {"tFizIUridLica", "NASLE", std::string("Наследници"_w)},
        {"tFizIUridLica", "fulladress",
         addresstext("с. Бор"_w, " ", "ул.\"Липа\""_w, "8№"_w, "2", "", "", "")},
        {"tFizIUridLica", "aktiznomdatetom", std::string("том. 12, парт. ab"_w)},
        {"tSobstLookUp", "IDPTEXT", std::string("50 % ид. ч."_w)},
        {"tSobstLookUp", "Ime", std::string("н-ци на Иван Петров"_w)},
        {"tSobstLookUp", "vidsname", std::string("общинска"_w)},
        {"tSobstLookUp", "PTYPE", ""},
        {"tSobstLookUp", "DOPDOC", std::string("Не"_w)},
        {"tDopDanniIm", "OLDNOMER", std::string("123, кв. 5, п. VII"_w)},
        {"tPridavMest", "KW", "5"},
        {"tPridavMest", "ParcelNom", "VII"},
        {"tPridavMest", "URED", std::string("Не"_w)},
        {"tPridavMest", "NOMKE", "12.3400"},
        {"thisnew", "cadid2", "12.3400.1.4"},
        {"thisnew", "TYP", std::string("обединение"_w)},
        {"tDanniLes", "OTDEL", "12345"},
        {"tDanniLes", "PLOST", "  2" + sep + "500"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dm.fieldtext(c.dataset, c.field), c.shown) << c.dataset << "." << c.field;

    // A street without a name has no street text.
    dm.table("tNomUl")->next();
    EXPECT_EQ(dm.fieldtext("tNomUl", "ulime"), "");
    // Unlike ulime, the longer text keeps its quotes and the locality around the missing name.
    EXPECT_EQ(dm.fieldtext("tNomUl", "ulime1"), "ул.\"\", с. Бор"_w);
    // The look-up left the street table where it was.
    EXPECT_EQ(trimspaces(dm.table("tNomUl")->asstring("NOMUL")), "18");
}

TEST_F(CadDataTest, TypedTextIsStoredInTheFieldsFormat)
{
    // The row holds nothing but its key, so what is found in another column after an entry came
    // from that entry.
    row("KE", {{"NOMKE", std::to_string(property)}});
    row("OT", {{"NOMKE", std::to_string(property)}, {"EGN", "1"}, {"PTYPE", "3"}});
    T_dmCadData dm(std::string(ekatte), folder());
    db::Table *ke = dm.table("tNomKE");
    ASSERT_NE(ke, nullptr);
    const std::string sep(1, formatsettings.decimalseparator);

    // A dot is taken as well as the separator in force, and areas are stored times 1000: 2.25
    // becomes 2250. VS is padded to two characters and NOMUL to five, while a lone blank in VS is
    // stored as empty. An empty PTYPE becomes -1, the value that is shown as blank.
    const struct {
        const char *dataset, *field;
        std::string typed;
        bool taken;
        std::string stored;
    } cases[] = {
        {"tNomKE", "A2", "1.5", true, "1500"},
        {"tNomKE", "A3", "2" + sep + "25", true, "2250"},
        {"tNomKE", "A2", "abc", false, "0"},
        {"tNomKE", "VS", "1", true, " 1"},
        {"tNomKE", "VS", " ", true, ""},
        {"tNomKE", "NOMUL", "17", true, "   17"},
        {"tNomKE", "OGR1", " 12 ", true, "12"},
        {"tNomKE", "OGR2", "", true, "0"},
        {"tNomKE", "SKICADATA", "05.03.2024", true, "20240305"},
        {"tSobstLookUp", "PTYPE", "", true, "-1"},
        {"tSobstLookUp", "PTYPE", "4", true, "4"},
    };
    for (const auto &c : cases) {
        db::Table *t = dm.table(c.dataset);
        ASSERT_NE(t, nullptr) << c.dataset;
        // Each case starts from the stored row and ends with cancel, so none sees what another
        // typed.
        t->first();
        t->edit();
        EXPECT_EQ(dm.setfieldtext(c.dataset, c.field, c.typed), c.taken) << c.field << " " << c.typed;
        const int f = t->fieldindex(c.field);
        // Brings the three kinds of column to one text form. The cast drops a fraction, which the
        // whole numbers expected here do not have.
        const std::string stored = t->fields()[size_t(f)].type == db::FieldType::Date ? t->asdate(f)
                                   : t->fields()[size_t(f)].type == db::FieldType::Numeric
                                       ? std::to_string(int64_t(t->asfloat(f)))
                                       : t->asstring(f);
        // For a refused text the return value alone counts; the "0" in that case is not compared.
        if (c.taken) {
            EXPECT_EQ(stored, c.stored) << c.field << " " << c.typed;
        }
        t->cancel();
    }
    // Typed and shown again: 1.5 decares in seven characters.
    ke->edit();
    dm.setfieldtext("tNomKE", "A2", "1.5");
    EXPECT_EQ(dm.fieldtext("tNomKE", "A2"), "  1" + sep + "500");
    ke->cancel();
    // Nothing typed reached the file.
    EXPECT_EQ(peek("KE")->asfloat("A2"), 0);
}

TEST_F(CadDataTest, QueryFileNamesAndPadding)
{
    const std::string a = T_dmCadData::newsqlfilename();
    EXPECT_EQ(a.rfind("sql", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 4), ".sql");
    // Cuts off "sql" in front and ".sql" behind, seven characters together: of the ten in
    // sql123.sql three are left.
    const std::string digits = a.substr(3, a.size() - 7);
    // An empty text would pass the next check, since find_first_not_of finds nothing in it, and
    // would then make stoll throw.
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_LT(std::stoll(digits), 1110000000);
    EXPECT_EQ(T_dmCadData::padleftstr("12", 5), "   12");

    // The queries are pointed at the district with it.
    row("KE", {{"NOMKE", std::to_string(property)}, {"NOMUL", "   17"}, {"NOM", "3"}});
    // KE has a row for the property and none for this building, so the street and number in the
    // address checked below come from the property's row.
    row("SG", {{"NOMKE", std::to_string(building)}});
    row("SG", {{"NOMKE", std::to_string(property)}});
    row("NU", {{"NOMUL", "   17"}, {"VID", "ул."_w}, {"IME", "Липа"_w}});
    T_dmCadData dm(std::string(ekatte), folder());
    tdmquery *q = dm.query("qIMSGR");
    ASSERT_NE(q, nullptr);
    // The module hands the query over already pointed at the district, but the test opens it. The
    // check for a row comes before the fields are read, as an empty result would have none to
    // show.
    q->open();
    ASSERT_FALSE(q->eof());
    EXPECT_EQ(dm.fieldtext("qIMSGR", "fulladdress"), "ул.\"Липа\" No 3"_w);
    EXPECT_EQ(dm.fieldtext("qIMSGR", "REG"), "Извън"_w);
}

} // namespace
