// The property search over a district's tables: each criterion alone and
// together, the former-plan search, and values that are only values.
#include "cadastre/register/cadsearch.h"
#include "foundation/strutil.h"
#include "tests/cadastre/register/cadfixture.h"

using namespace cadtest;

namespace
{

// Puts three properties and one building into KE and two former-plan rows into IM, then lets the
// real search read those files from the test's folder. The values are chosen so that each
// criterion tells some property from the others, so a value changed here can alter the expected
// keys of many cases below.
class PropertySearchTest : public registertest
{
  protected:
    PropertySearchTest()
    {
        db::Table::create(table("KE"), columns("KE"), db::Table::Names::asspelled);
        db::Table::create(table("IM"), columns("IM"), db::Table::Names::asspelled);
        //  key        NTP     NTPNEW  VT   VTNEW VS    WAST MES NOMUL    NOM     KAT DATATYPE
        property(p1, "2000", "2100", "1", "2", " 1", 3, 5, "   17", "5А"_w, 4, "");
        // Land use 2010 shares its first digit with 2000 but not its first three, so a typed "2"
        // finds both and "201" finds this one.
        property(p2, "2010", "2200", "2", "1", "21", 1, 6, "   18", "15", 3, "1");
        // The number starts with a percent sign, so a typed "%" must find this row alone; taken as
        // a wildcard it would match the other properties too.
        property(p3, "3000", "3100", "1", "1", " 1", 2, 5, "   17", "%1", 4, "5");
        // A building of the first property is never a result.
        property(12340001, "2000", "2100", "1", "2", " 1", 3, 5, "   17", "5", 4, "", 3);
        // "12" lies in the middle of a123b and nowhere in 999. Both rows have parcel VII but
        // different quarters, and p3 has no row in IM, so a former-plan search cannot return it.
        former(p1, "a123b", "VII", "5");
        former(p2, "999", "VII", "6");
    }

    // IMTYPE defaults to 2, the kind the search returns. The building passes 3 and must stay out
    // even where its other values equal those of p1.
    void property(int64_t key, std::string_view ntp, std::string_view ntpnew, std::string_view vt,
                  std::string_view vtnew, std::string_view vs, int wast, int mes, std::string_view nomul,
                  std::string_view nom, int kat, std::string_view datatype, int imtype = 2)
    {
        db::Table t(table("KE"));
        t.append();
        t.setinteger("NOMKE", key);
        t.setstring("NTP", ntp);
        t.setstring("NTPNEW", ntpnew);
        t.setstring("VT", vt);
        t.setstring("VTNEW", vtnew);
        t.setstring("VS", vs);
        t.setinteger("WAST", wast);
        t.setinteger("MES", mes);
        t.setstring("NOMUL", nomul);
        t.setstring("NOM", nom);
        t.setinteger("KAT", kat);
        t.setstring("DATATYPE", datatype);
        t.setinteger("IMTYPE", imtype);
        t.setfloat("PLOST", 1234.5);
        t.post();
    }
    void former(int64_t key, std::string_view oldnomke, std::string_view parcel, std::string_view kw)
    {
        db::Table t(table("IM"));
        t.append();
        t.setinteger("NOMKE", key);
        t.setstring("OLDNOMKE", oldnomke);
        t.setstring("PARCEL", parcel);
        t.setstring("KW", kw);
        t.post();
    }

    // Keys come in the order the search returns them, and the cases compare whole vectors, so the
    // right keys in the wrong order fail as well.
    std::vector<int64_t> found(const tpropertycriteria &c)
    {
        std::vector<int64_t> keys;
        for (const tfoundproperty &r :
             runpropertysearch(dir.string() + "/", propertysearch(std::string(ekatte), c)))
            keys.push_back(r.nomke);
        return keys;
    }

    // Eight digits: two for the region, four for the property, two for the building. 12340000 is
    // typed as 12.3400, and 12340001 is its building 1.
    static constexpr int64_t p1 = 12340000, p2 = 12350000, p3 = 13010000;
};

using tdatatype = tpropertycriteria::tdatatype;

TEST_F(PropertySearchTest, EachCriterionAloneAndTogether)
{
    // Starts from default criteria and lets the lambda set some fields. A field left at its
    // default does not narrow the search, as the "nothing" case shows.
    const auto with = [](auto set) {
        tpropertycriteria c;
        set(c);
        return c;
    };
    const struct {
        const char *what;
        tpropertycriteria criteria;
        std::vector<int64_t> keys;
    } cases[] = {
        {"nothing", {}, {p1, p2, p3}},
        {"land use 2", with([](auto &c) { c.ntp = "2"; }), {p1, p2}},
        {"land use 201", with([](auto &c) { c.ntp = "201"; }), {p2}},
        {"new land use 21", with([](auto &c) { c.ntpnew = "21"; }), {p1}},
        {"territory 1", with([](auto &c) { c.vt = "1"; }), {p1, p3}},
        {"new territory 2", with([](auto &c) { c.vtnew = "2"; }), {p1}},
        {"ownership 1 padded", with([](auto &c) { c.vs = "1"; }), {p1, p3}},
        {"restoration 1", with([](auto &c) { c.wast = "1"; }), {p2}},
        {"locality 5", with([](auto &c) { c.mes = "5"; }), {p1, p3}},
        {"street 17 padded", with([](auto &c) { c.street = "17"; }), {p1, p3}},
        {"number begins with 5", with([](auto &c) { c.number = "5"; }), {p1}},
        {"Cyrillic number", with([](auto &c) { c.number = "5А"_w; }), {p1}},
        {"percent is a character", with([](auto &c) { c.number = "%"; }), {p3}},
        {"underscore is a character", with([](auto &c) { c.number = "_"; }), {}},
        {"category IV", with([](auto &c) { c.category = "IV"; }), {p1, p3}},
        {"unreadable category", with([](auto &c) { c.category = "QQ"; }), {}},
        {"from 12.3500", with([](auto &c) { c.fromnumber = "12.3500"; }), {p2, p3}},
        {"to 12.3400", with([](auto &c) { c.tonumber = "12.3400"; }), {p1}},
        {"from and to 12.3400", with([](auto &c) { c.fromnumber = c.tonumber = "12.3400"; }), {p1}},
        {"normal data", with([](auto &c) { c.datatype = tdatatype::normal; }), {p1}},
        {"project data", with([](auto &c) { c.datatype = tdatatype::project; }), {p2}},
        {"historic data", with([](auto &c) { c.datatype = tdatatype::historic; }), {p3}},
        {"three together",
         with([](auto &c) {
             // These three values fit p1 and p3 and also the building, which its kind alone keeps
             // out.
             c.vt = "1";
             c.mes = "5";
             c.category = "IV";
         }),
         {p1, p3}},
        {"three together, one excluding",
         with([](auto &c) {
             // Street 17 leaves p1 and p3, and the number then drops p1: "%" stays a plain
             // character when joined with other criteria.
             c.street = "17";
             c.number = "%";
             c.datatype = tdatatype::historic;
         }),
         {p3}},
        {"former quarter", with([](auto &c) { c.oldquarter = "5"; }), {p1}},
        {"former quarter and category",
         with([](auto &c) {
             // Quarter 5 in IM leads to p1, whose KAT is 4, so category III leaves nothing:
             // criteria on the two tables must hold together.
             c.oldquarter = "5";
             c.category = "III";
         }),
         {}},
        {"former parcel", with([](auto &c) { c.oldparcel = "VII"; }), {p1, p2}},
        {"former parcel from 12.3500",
         with([](auto &c) {
             // Parcel VII gives p1 and p2, and the lower bound drops p1. The bound itself is
             // included, as 12.3500 is p2.
             c.oldparcel = "VII";
             c.fromnumber = "12.3500";
         }),
         {p2}},
        {"former number inside", with([](auto &c) { c.oldnumber = "12"; }), {p1}},
        {"quote in a value", with([](auto &c) { c.number = "' or '1'='1"; }), {}},
        {"quote in a prefix", with([](auto &c) { c.ntp = "2' --"; }), {}},
        {"quote in a former number", with([](auto &c) { c.oldnumber = "') or 1=1 or ('"; }), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(found(c.criteria), c.keys) << c.what;
}

TEST_F(PropertySearchTest, TypedValuesNeverReachTheStatementText)
{
    const std::string values[] = {"xyz", "' or 1=1 --", "100%", "\"x\"", std::string("Иван"_w), "a;b"};
    std::string first;
    for (const std::string &v : values) {
        tpropertycriteria c;
        // The same three fields are filled for each value, since the text may depend on which
        // criteria are set but not on what they hold.
        c.number = v;
        c.oldnumber = v;
        c.ntp = v;
        const tsearchstatement s = propertysearch(std::string(ekatte), c);
        // The first value sets the text that the later ones are held to. On that pass the
        // comparison is with itself, and the look for the value inside the text is the real check.
        if (first.empty())
            first = s.sql;
        EXPECT_EQ(s.sql, first) << v;
        EXPECT_EQ(s.sql.find(v), std::string::npos) << v;
    }
}

TEST_F(PropertySearchTest, RowsCarryTheirColumns)
{
    tpropertycriteria c;
    c.oldquarter = "5";
    const auto rows = runpropertysearch(dir.string() + "/", propertysearch(std::string(ekatte), c));
    // Stops here on a wrong count, because rows[0] of an empty vector is undefined.
    ASSERT_EQ(rows.size(), 1u);
    const tfoundproperty &r = rows[0];
    EXPECT_EQ(r.nomke, p1);
    EXPECT_DOUBLE_EQ(r.plost, 1234.5);
    EXPECT_EQ(r.ntp, "2000");
    // Leading blanks of padded codes are kept in the result, though a criterion may be typed
    // without them.
    EXPECT_EQ(r.vs, " 1");
    EXPECT_EQ(r.nomul, "   17");
    EXPECT_EQ(r.nom, "5А"_w);
    EXPECT_EQ(r.mes, "5");
    EXPECT_EQ(r.wast, "3");
    EXPECT_EQ(r.oldnomke, "a123b");
    EXPECT_EQ(r.parcel, "VII");
    EXPECT_EQ(r.kw, "5");
    EXPECT_EQ(datatypename(r.datatype), "Нормални"_w);
    EXPECT_EQ(datatypename("1"), "Проектни"_w);
    EXPECT_EQ(datatypename("5"), "Исторически"_w);
    // A code other than blank, "1" and "5" gives an empty name, not an exception.
    EXPECT_EQ(datatypename("7"), "");
}

TEST_F(PropertySearchTest, AMissingTableRaises)
{
    // An empty result would look like a search that found nothing, so a missing table has to be an
    // exception.
    fs::remove(table("KE"));
    EXPECT_ANY_THROW(runpropertysearch(dir.string() + "/", propertysearch(std::string(ekatte), {})));
}

} // namespace
