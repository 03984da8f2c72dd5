/*
 * Checks how a map is entered in the project register: creating, repairing and rewriting its row,
 * filing a cadastral location, and reading the year out of a date. SetUp installs fake register
 * and enterprise services for the whole process, and the functions under test reach them from
 * there. A test first gives the map its enterprise code with holder(), without which nothing is
 * registered, then runs a function and reads the rows and counters left in the fake register.
 */
#include "shell/projreg.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/registration.h"
#include "mapdoc/services/shellsvc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace
{

// The register as a map of (gs, path) to rows; counts what is written.
class tfakeregister : public tregisterservice
{
  public:
    void close() override { ++closes; }
    // The key is compared exactly, so the caller has to bring the path in its stored form,
    // AB2024/AB.A. A miss still fills the row with the key and the year 1900, which leaves the
    // caller a blank row to complete and save.
    bool find(std::string_view gs, std::string_view path, tprojectentry &row) override
    {
        auto it = rows.find({std::string(gs), std::string(path)});
        if (it == rows.end()) {
            row = tprojectentry{};
            row.gs = gs;
            row.god = 1900;
            row.path = path;
            return false;
        }
        row = it->second;
        return true;
    }
    void save(std::string_view gs, std::string_view path, tprojectentry &row) override
    {
        ++saves;
        // Indexing adds an empty row for a new key, and its zero number marks it as new: the first
        // such save gets 11.
        auto &stored = rows[{std::string(gs), std::string(path)}];
        if (stored.projid == 0)
            stored.projid = ++lastid;
        // Kept aside because the copy overwrites it. The number belongs to the register: whatever
        // number the caller passes, a stored 7 stays 7 and is handed back in row.
        const int32_t id = stored.projid;
        stored = row;
        stored.projid = row.projid = id;
    }
    void savecadloc(const tcadlocentry &location) override
    {
        locations[{location.projid, location.eknm}] = location;
    }

    std::map<std::pair<std::string, std::string>, tprojectentry> rows;
    std::map<std::pair<int32_t, std::string>, tcadlocentry> locations;
    int closes = 0, saves = 0, lastid = 10;
};

// The enterprise names the holder looks up.
class tfakeprojects : public tprojectservice
{
  public:
    std::unique_ptr<tprojecttable> opentable(tgstable, std::string_view, const std::string &) override
    {
        return nullptr;
    }
    void newpodrec(std::string_view, std::string_view, tpodfields &) override {}
    void newotdrec(std::string_view, totdfields &) override {}
    // AB is the one code with a name; another code gives a default record, not a failure.
    tgsinfo gsinfo(std::string_view code) override
    {
        tgsinfo info;
        if (code == "AB")
            info.name = std::string("ДГС Тест"_w);
        return info;
    }
    std::string rdgname(std::string_view) override { return {}; }
    bool findproject(std::string_view, std::string_view, tprojectentry &) override { return false; }
    bool cadlocs(std::string_view, std::string_view, std::vector<tcadlocentry> &) override { return false; }
};

// A cadastral file with a land district or none.
class tfakecadfile : public tafilec
{
  public:
    const std::string &name() const override { return name_; }
    int32_t csystem() const override { return 5; }
    bool shown() const override { return true; }
    void setshown(bool) override {}
    std::string ftype() const override { return "ZEM 2.0"; }
    std::string zemlcode() const override { return zeml; }
    void setzeml(std::string_view ekatte) override { zeml = ekatte; }
    void paint(const bool &, trealcanvas &) override {}
    void paintthemes(const bool &, trealcanvas &) override {}
    bool findline(trealcanvas &, float, float, float &, float &, int32_t &, double &, tline *&) override
    {
        return false;
    }
    bool locateobject(int32_t, std::string_view, int32_t) override { return false; }

    std::string name_ = "/data/ab2024/12345.a";
    std::string zeml;
};

class ProjReg : public ::testing::Test
{
  protected:
    // The services are given the addresses of this fixture's members, so TearDown has to clear
    // them before the members go.
    void SetUp() override
    {
        shellsettings().reset();
        shellsettings().datadir = "/data/";
        setregisterservice(&reg);
        setprojectservice(&projects);
        map.name = "/data/ab2024/ab.a";
        map.csystem = 5;
        // Held in the MIK code page, while the row is expected in Windows-1251, so the text must
        // be converted on its way to the register.
        map.exchangefirm = wintomik("Фирма"_w);
        map.exchangedate = "15.03.2024";
    }
    void TearDown() override
    {
        setregisterservice(nullptr);
        setprojectservice(nullptr);
        shellsettings().reset();
    }
    void holder(std::string_view code) { map.gs().open(code, map.name); }
    // Serves to seed a row as well as to read it, since indexing creates a missing one; a test
    // that checks whether a row exists looks at reg.rows first. The key is the map's name without
    // the data folder, in capitals.
    tprojectentry &row() { return reg.rows[{"AB", "AB2024/AB.A"}]; }

    tfakeregister reg;
    tfakeprojects projects;
    tafile map;
};

TEST_F(ProjReg, NewRowTakesTheExchangeValues)
{
    holder("AB");
    ASSERT_TRUE(findelsecreateproject(map));
    EXPECT_EQ(reg.closes, 1);
    ASSERT_EQ(reg.rows.size(), 1u);
    const tprojectentry &r = row();
    EXPECT_EQ(r.firma, std::string("Фирма"_w));
    EXPECT_EQ(r.zemdata, "15.03.2024");
    EXPECT_EQ(r.god, 2024);
    EXPECT_EQ(r.gsime, std::string("ДГС Тест"_w));
    EXPECT_EQ(r.cs, 5);
    EXPECT_EQ(map.projid, r.projid);
    EXPECT_FALSE(projectworking(map));
}

TEST_F(ProjReg, ExistingRowIsRepairedOnlyWhenItNeedsIt)
{
    holder("AB");
    tprojectentry stored;
    stored.projid = 7;
    stored.gs = "AB";
    stored.path = "AB2024/AB.A";
    stored.status = 2;
    stored.cs = 5;
    row() = stored;
    ASSERT_TRUE(findelsecreateproject(map));
    EXPECT_EQ(reg.saves, 1) << "an empty enterprise name is filled in";
    EXPECT_EQ(row().gsime, std::string("ДГС Тест"_w));
    EXPECT_EQ(row().projid, 7);
    EXPECT_TRUE(projectworking(map));

    ASSERT_TRUE(findelsecreateproject(map));
    EXPECT_EQ(reg.saves, 1) << "a row that is right is not written again";

    // The stored row holds system 5, so the map's 9 makes it stale and brings the second save.
    map.csystem = 9;
    ASSERT_TRUE(findelsecreateproject(map));
    EXPECT_EQ(reg.saves, 2);
    EXPECT_EQ(row().cs, 9);
    EXPECT_EQ(map.projid, 7);
}

TEST_F(ProjReg, RewriteKeepsNumberAndStatusAndSetsTestDate)
{
    holder("AB");
    tprojectentry stored;
    stored.projid = 3;
    stored.status = 2;
    stored.firma = "old";
    stored.gsime = "x";
    row() = stored;
    // The year is read from the whole text, blanks and all, giving 2019, while the stored date is
    // cut to ten characters, which leaves 01.02. 201.
    map.exchangedate = "01.02. 2019 ";
    ASSERT_TRUE(rewriteproject(map));
    const tprojectentry &r = row();
    EXPECT_EQ(r.projid, 3);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.firma, std::string("Фирма"_w));
    EXPECT_EQ(r.god, 2019);
    EXPECT_EQ(r.zemdata, "01.02. 201");
    EXPECT_EQ(r.testdate, todaytext().substr(0, 10));
    EXPECT_EQ(r.gsime, std::string("ДГС Тест"_w));
}

TEST_F(ProjReg, NothingWithoutHolderOrRegister)
{
    EXPECT_FALSE(findelsecreateproject(map));
    EXPECT_FALSE(rewriteproject(map));
    holder("AB");
    setregisterservice(nullptr);
    EXPECT_FALSE(findelsecreateproject(map));
    EXPECT_TRUE(reg.rows.empty());
    EXPECT_EQ(reg.closes, 0);
}

TEST_F(ProjReg, CadastreLocationNeedsLandDistrictAndHolder)
{
    tfakecadfile file;
    holder("AB");
    ASSERT_TRUE(findelsecreateproject(map));
    registercadlocation(map, file);
    EXPECT_TRUE(reg.locations.empty()) << "no land district loaded";
    file.zeml = "12345";
    registercadlocation(map, file);
    ASSERT_EQ(reg.locations.size(), 1u);
    const tcadlocentry &row = reg.locations.begin()->second;
    EXPECT_EQ(row.projid, map.projid);
    EXPECT_EQ(row.eknm, "12345");
    // The data folder is cut off but the letters stay lower case, unlike in the map's own key.
    EXPECT_EQ(row.source, "ab2024/12345.a");
    EXPECT_EQ(row.ftype, "ZEM 2.0");
    EXPECT_TRUE(row.visible);

    tafile other;
    other.name = "/data/x/x.a";
    registercadlocation(other, file);
    EXPECT_EQ(reg.locations.size(), 1u) << "a map without a forestry-enterprise code registers nothing";
}

TEST(ProjRegYear, ReadsOnlyWholeNumbers)
{
    const std::pair<const char *, int32_t> cases[] = {
        {"15.03.2024", 2024}, {"1.2. 2019 ", 2019}, {"15.03.20x4", 0},
        {"not a date", 0},    {"15.03.", 0},        {"", 0},
        {"1.2.3.4", 0},       {"1.2.-5", -5},
    };
    for (const auto &[text, year] : cases)
        EXPECT_EQ(registeryear(text), year) << text;
}

} // namespace
