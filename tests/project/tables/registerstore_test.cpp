/*
 * Checks what registerproject() leaves behind for a map: a row in projects.dbf, rows in cadloc.dbf
 * for its cadastral files, and the id set on the map itself. The fixture opens the table layer in
 * the test's folder, installs the register store and builds one map; a test then changes that map,
 * registers it and reads the result back. Rows are read through the same table layer the store
 * writes to, while record counts are taken from the files. Paths are expected relative to the data
 * folder, which the fixture sets to the test's own folder.
 */
#include "project/tables/registerstore.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/projects.h"
#include "project/tables/tablelayer.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace projecttest;

namespace
{

// The least a map's cadastral list accepts. Only the name and the land district code vary; type
// ZEM and the shown state are fixed, so the tests know which values the location row must carry.
class tcadfile : public tafilec
{
  public:
    tcadfile(std::string name, std::string zeml) : name_(std::move(name)), zeml_(std::move(zeml)) {}
    const std::string &name() const override { return name_; }
    int32_t csystem() const override { return 0; }
    bool shown() const override { return true; }
    void setshown(bool) override {}
    std::string ftype() const override { return "ZEM"; }
    std::string zemlcode() const override { return zeml_; }
    void setzeml(std::string_view ekatte) override { zeml_ = ekatte; }
    void paint(const bool &, trealcanvas &) override {}
    void paintthemes(const bool &, trealcanvas &) override {}
    bool findline(trealcanvas &, float, float, float &, float &, int32_t &, double &, tline *&) override
    {
        return false;
    }
    bool locateobject(int32_t, std::string_view, int32_t) override { return false; }

  private:
    std::string name_, zeml_;
};

class RegisterStoreTest : public workfoldertest
{
  protected:
    void SetUp() override
    {
        workfoldertest::SetUp();
        shellsettings().reset();
        shellsettings().datadir = enginepath(dir) + "\\";
        tablelayerstartup();
        registerregisterstore();
        map = std::make_unique<tafile>();
        map->name = enginepath(dir / "gs" / "plan.a");
        // Opened as "ab" while the tests look rows up under "AB", so letter case must be levelled
        // on the way into the register.
        map->gs().open("ab", map->name);
        map->csystem = 3;
        // The map holds the firm in MIK encoding, but the row is expected in the Windows code
        // page, so registration has to convert it.
        map->exchangefirm = wintomik("Фирма"_w);
        map->exchangedate = "12.03.2019";
    }
    void TearDown() override
    {
        map.reset();
        setregisterservice(nullptr);
        tablelayershutdown();
        shellsettings().reset();
        workfoldertest::TearDown();
    }
    // Opens the file a second time, read-only, so the count is of records in the file and not of
    // what the open register object believes.
    int rows(std::string_view name) const
    {
        return db::Table(registerdir() / name, db::Table::Mode::readonly).recordcount();
    }

    std::unique_ptr<tafile> map;
};

TEST_F(RegisterStoreTest, RegistrationFindsOrCreatesTheRegisterRow)
{
    tprojectsdbfile &reg = *tablelayer().projects();
    tproject other;
    other.init(0, "AB", 2000, "", "x.a");
    // Saving a record with id 0 assigns the next free id and writes it back into the record. This
    // row takes 1, so the map registered next must get 2.
    reg.save("AB", "x.a", other);
    ASSERT_EQ(other.projid, 1);

    // An empty second argument means the map has not been renamed, so no earlier row is looked
    // for.
    registerproject(*map, {});
    EXPECT_EQ(map->projid, 2);
    EXPECT_EQ(rows("projects.dbf"), 2);
    tproject row;
    ASSERT_TRUE(reg.find("AB", "gs/plan.a", row));
    EXPECT_EQ(row.projid, 2);
    EXPECT_EQ(row.path, "GS/PLAN.A");
    EXPECT_EQ(row.firma, "Фирма"_w);
    EXPECT_EQ(row.zemdata, "12.03.2019");
    // The year comes from the exchange date: 12.03.2019 gives 2019.
    EXPECT_EQ(row.god, 2019);
    EXPECT_EQ(row.cs, 3);

    // Present: found, not written again, whatever the map now says.
    map->projid = 0;
    map->exchangedate.clear();
    map->csystem = 5;
    // The id goes in as 0, so the 2 that comes out can only have been read from the row already
    // there.
    registerproject(*map, {});
    EXPECT_EQ(map->projid, 2);
    EXPECT_EQ(rows("projects.dbf"), 2);
    ASSERT_TRUE(reg.find("AB", "GS/PLAN.A", row));
    EXPECT_EQ(row.cs, 3);
    EXPECT_EQ(row.god, 2019);
}

// The second argument is the map's former file name. The row under that name stays, and a new row
// starts from its values: the firm remains "Old" although the map carries another one, and the
// year stays 1999 because the map has no exchange date. The coordinate system is the map's, 8.
TEST_F(RegisterStoreTest, ARenamedMapTakesOverTheOldRowUnderANewId)
{
    tprojectsdbfile &reg = *tablelayer().projects();
    tproject old;
    old.init(0, "AB", 1999, "Old", "gs/plan.a");
    old.status = psAccepted;
    old.testdate = "05.06.2007";
    old.tarea = 12.5;
    reg.save("AB", "gs/plan.a", old);

    const std::string oldname = map->name;
    map->name = enginepath(dir / "gs" / "plan_UTM34.a");
    map->csystem = 8;
    map->exchangedate.clear();
    registerproject(*map, oldname);

    tproject row;
    ASSERT_TRUE(reg.find("AB", "GS/PLAN_UTM34.A", row));
    EXPECT_EQ(row.projid, old.projid + 1);
    EXPECT_EQ(row.status, psAccepted);
    EXPECT_EQ(row.testdate, "05.06.2007");
    EXPECT_EQ(row.firma, "Old");
    EXPECT_EQ(row.god, 1999);
    EXPECT_DOUBLE_EQ(row.tarea, 12.5);
    EXPECT_EQ(row.cs, 8);
    EXPECT_EQ(map->projid, row.projid);
    ASSERT_TRUE(reg.find("AB", "GS/PLAN.A", row));
    EXPECT_EQ(row.projid, old.projid);
}

TEST_F(RegisterStoreTest, CadastralFilesWithALandDistrictBecomeLocations)
{
    map->cadastres().insert(std::make_unique<tcadfile>(enginepath(dir / "cad" / "z1.zem"), "12345"));
    map->cadastres().insert(std::make_unique<tcadfile>(enginepath(dir / "cad" / "z2.zem"), ""));
    registerproject(*map, {});
    // The second call must not add the location again. With the file that has no district code
    // left out, one row remains.
    registerproject(*map, {});
    EXPECT_EQ(rows("cadloc.dbf"), 1);
    tcadloc loc;
    ASSERT_TRUE(tablelayer().cadloc()->find(map->projid, "12345", loc));
    // Relative to the data folder like the project's path, but in the letter case of the file,
    // where the project's path is raised to capitals.
    EXPECT_EQ(loc.source, "cad/z1.zem");
    EXPECT_EQ(loc.ftype, "ZEM");
    EXPECT_TRUE(loc.visible);
    EXPECT_EQ(loc.datein.size(), 10u);
}

TEST_F(RegisterStoreTest, WithoutTheRegisterNothingIsWrittenAndTheIdIsNone)
{
    // TearDown shuts the layer down again, so a second shutdown must do no harm. The tables were
    // created at start, which is why projects.dbf can still be opened and counted below.
    tablelayershutdown();
    map->projid = 9;
    registerproject(*map, {});
    EXPECT_EQ(map->projid, 0);
    EXPECT_EQ(rows("projects.dbf"), 0);
}

} // namespace
