/*
 * Checks how text files read into a map reach the project's tables: description lines, areas and
 * land districts. The readers get only the map and a file name, so SetUp registers both the
 * project store and the import service, and each test opens the map's tables before reading.
 * Results are taken from fresh table objects on the same files. The main concern is merging: a
 * line updates what it brings and leaves the rest of an existing row alone.
 */
#include "project/tables/importstore.h"

#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/file/textimport.h"
#include "project/tables/gsstore.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace projecttest;

namespace
{

const fs::path fixtures = fs::path(KV_FIXTURES) / "textimport";

class ImportstoreTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        registergsstore();
        registerimportstore();
        mapname = at("AB.A");
        map = std::make_unique<tafile>();
        map->name = mapname;
    }
    void TearDown() override
    {
        // The map goes first, while the services it was used with are still registered.
        map.reset();
        setimportservice(nullptr);
        setprojectservice(nullptr);
        tempfoldertest::TearDown();
    }

    std::string mapname;
    std::unique_ptr<tafile> map;
};

TEST_F(ImportstoreTest, ADescriptionLineKeepsWhatItDoesNotBring)
{
    // Rows from earlier work on the project.
    {
        todbfile otd(mapname, "AB");
        totdrec o;
        newotdrec("12", o);
        // Of these values only TU is brought by the line and becomes 4; the others must come
        // through unchanged.
        o.tu = 1;
        o.po = 3;
        o.sl = 2;
        o.vo = 1;
        o.vt = 5;
        o.area = 9.5;
        otd.writerec("12", o);

        tpodbfile pod(mapname, "AB");
        tpodrec p;
        newpodrec("12", "1", p);
        p.area = 31000;
        p.lr = 7;
        p.mestoob = 140;
        p.otdelout = "11";
        pod.writerec("12", "1", false, p);

        tdvdbfile dv(mapname, "AB");
        for (int32_t n : {1, 2}) {
            tdvrow row;
            row.init("12", n, "1");
            // Row 1 has a DV the line replaces, 5 with 10. Row 2 has one it must leave, because
            // the line gives 0 there.
            row.dv = n == 1 ? 5 : 77;
            dv.writerow("12", "1", row, n);
        }
        tcodbfile co(mapname, "AB");
        tcorec c;
        newcorec("12", "1", 2, c);
        c.dv = 8;
        co.writerow("12", "1", c, 2);
    }
    // The scope above has closed its tables by now, so the map starts from rows already on disk.
    map->gs().open("AB", mapname);

    readleso(*map, (fixtures / "leso.txt").string(), nullptr);

    todbfile otd(mapname, "AB");
    totdrec o;
    otd.readrec("12", o);
    EXPECT_EQ(o.tu, 4);
    EXPECT_EQ((std::array<int32_t, 4>{o.po, o.sl, o.vo, o.vt}), (std::array<int32_t, 4>{3, 2, 1, 5}));
    EXPECT_DOUBLE_EQ(o.area, 9.5);

    tpodbfile pod(mapname, "AB");
    tpodrec p;
    ASSERT_EQ(pod.readrec("12", "1", false, p), 1);
    // LAREA comes from the line while AREA keeps its earlier 31000: the two areas are separate
    // columns and the import touches only the first.
    EXPECT_DOUBLE_EQ(p.larea, 3.2);
    EXPECT_EQ(p.vs, 4);
    EXPECT_EQ(p.pred, (std::array<int32_t, 10>{0, 55, 0, 118, 33, 44, 0, 0, 0, 0}));
    EXPECT_TRUE(p.naturab);
    EXPECT_TRUE(p.naturah);
    EXPECT_EQ(p.mestoob, 140);
    EXPECT_DOUBLE_EQ(p.area, 31000);
    EXPECT_EQ(p.lr, 7);
    EXPECT_EQ(trimblanks(p.otdelout), "11");
    EXPECT_EQ(p.shema, "ABCDEFGH");
    EXPECT_EQ(p.secharr, (std::array<int32_t, 9>{31, 32, 33, 34, 35, 36, 37, 38, 39}));
    EXPECT_EQ(p.pasha, 5);

    // The second line's sub-compartment was in MIK; it is stored in Windows-1251.
    ASSERT_EQ(pod.readrec("12", "1\xE0", false, p), 1);
    EXPECT_EQ(p.vs, 2);
    EXPECT_EQ(p.mestoob, 150);
    EXPECT_FALSE(p.naturab);

    tdvdbfile dv(mapname, "AB");
    std::unique_ptr<tdvrowlist> rows = dv.readrows("12", "1");
    // Two rows were there and the line adds a third; rows 1 and 2 are updated or kept in place,
    // not added again.
    ASSERT_EQ(rows->count(), 3);
    EXPECT_EQ(rows->row(0)->dv, 10);
    EXPECT_EQ(rows->row(1)->dv, 77); // the line's row 2 has DV 0
    EXPECT_EQ(rows->row(2)->dv, 25);
    EXPECT_EQ(rows->row(0)->damrange, "abcde");
    EXPECT_DOUBLE_EQ(rows->row(0)->usage, 10.5);

    tcodbfile co(mapname, "AB");
    tcorec c;
    ASSERT_TRUE(co.findrow("12", "1", c, 1));
    EXPECT_EQ(c.dv, 10);
    EXPECT_DOUBLE_EQ(c.ar, 1.5);
    ASSERT_TRUE(co.findrow("12", "1", c, 2));
    // The line brings rows 1 and 3 of this table but not 2, so the earlier 8 stays.
    EXPECT_EQ(c.dv, 8);
    ASSERT_TRUE(co.findrow("12", "1", c, 3));
    EXPECT_EQ(c.shemal, "c3");
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(ImportstoreTest, AnAreasFileSetsXaAndLarea)
{
    // The compartment and its contour are in the map before the areas are read, so that the file's
    // keys have something to match.
    totdel *o = map->addotdel("12");
    tcontour *c = newpodcontour();
    c->name = std::string("1");
    map->insertcontour(o, c);
    map->gs().open("AB", mapname);
    // A line with an empty second field gives the area of the whole compartment, the other that of
    // a sub-compartment.
    writefile(dir / "AB.Ar", "12,,3.5\n12,1,1.25\n");

    // Only the map's path is passed; the areas file is found beside it under the same name.
    readareas(*map, mapname);

    // The file is in hectares and the map in square metres: 3.5 * 10000 = 35000. The table below
    // keeps the 3.5.
    EXPECT_FLOAT_EQ(o->area, 35000);
    todbfile otd(mapname, "AB");
    totdrec r;
    otd.readrec("12", r);
    EXPECT_DOUBLE_EQ(r.area, 3.5);
    tpodbfile pod(mapname, "AB");
    tpodrec p;
    ASSERT_EQ(pod.readrec("12", "1", true, p), 1);
    EXPECT_DOUBLE_EQ(p.larea, 1.25);
}

TEST_F(ImportstoreTest, DistrictsGoToTheLandDistrictTable)
{
    map->gs().open("AB", mapname);
    readzemls(*map, (fixtures / "zemls.txt").string(), nullptr);
    tzedbfile ze(mapname, "AB");
    // Filled beforehand, so the empty name below is read's doing and not just a string nobody
    // touched.
    std::string ekatte = "x", name = "x";
    ze.read(2, ekatte, name);
    EXPECT_EQ(ekatte, "00002");
    EXPECT_EQ(name, ""); // no national nomenclature here
    ze.read(1, ekatte, name);
    EXPECT_EQ(ekatte, "04279");
    EXPECT_EQ(ze.recordcount(), 2);
}

} // namespace
