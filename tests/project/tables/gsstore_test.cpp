/*
 * Checks that a map's project store keeps the tables beside the map in step with it. SetUp
 * registers the store service, a test opens a tgs with a code and the map's path, and the rows are
 * then read through the holder or through a second table object on the same file. The area tests
 * start from the map instead: they build contours, run the area pass and look at the rows it
 * wrote. The last test calls the project lookup directly, without opening any tables.
 */
#include "project/tables/gsstore.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/hunting.h"
#include "project/tables/otdpod.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace projecttest;

namespace
{

class GsstoreTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        registergsstore();
        mapname = at("AB.A");
    }
    void TearDown() override
    {
        // Cleared before the base teardown, the reverse of SetUp, so the registration does not
        // carry over into the next test.
        setprojectservice(nullptr);
        tempfoldertest::TearDown();
    }

    std::string mapname;
};

TEST_F(GsstoreTest, OpeningMakesTheThirteenTablesBesideTheMap)
{
    // The constructor keeps the code as given and opens nothing; open is what turns "ab" into "AB"
    // and makes the tables. Until then table gives null and tablesok is false.
    tgs holder("ab");
    EXPECT_EQ(holder.code(), "ab");
    EXPECT_EQ(holder.table(tgstable::pod), nullptr);
    EXPECT_FALSE(holder.tablesok());

    holder.open("ab", mapname);
    EXPECT_EQ(holder.code(), "AB");
    // The cast relies on the table enumerators running from 0 without gaps up to gstablecount.
    for (int i = 0; i < gstablecount; ++i)
        EXPECT_NE(holder.table(tgstable(i)), nullptr) << i;
    EXPECT_NE(holder.pod(), nullptr);
    EXPECT_NE(holder.otd(), nullptr);
    EXPECT_NE(holder.lr(), nullptr);
    EXPECT_TRUE(fs::exists(dir / "ABpo.dbf"));
    EXPECT_TRUE(fs::exists(dir / "ABO.dbf"));
    EXPECT_TRUE(holder.tablesok());

    // One record anywhere, and the project is no longer empty; emptying
    // the tables makes it so again.
    holder.lr()->setarea(4, 2, 2500);
    EXPECT_FALSE(holder.tablesok());
    holder.refreshtables();
    EXPECT_TRUE(holder.tablesok());
}

TEST_F(GsstoreTest, ATableThatCannotBeOpenedIsNotEmpty)
{
    // A folder where the compartments table should be.
    fs::create_directories(dir / "ABO.DBF");
    // The code given here is blank; the one passed to open decides the file names, so ABO is still
    // the table that meets the folder.
    tgs holder("  ");
    holder.open("AB", mapname);
    EXPECT_FALSE(holder.tablesok());
}

TEST_F(GsstoreTest, SubCompartmentRecordsKeepTheColumnsTheMapDoesNotHold)
{
    tgs holder("AB");
    tpodfields rec;
    // Without tables the answer is 0, yet the keys are filled in normal form: "12" padded to five
    // characters, "1a" given two blanks behind and then padded to eight.
    EXPECT_EQ(holder.readpodrec("12", "1a", false, rec), 0);
    EXPECT_EQ(rec.otdel, "   12");
    EXPECT_EQ(rec.pod, "    1a  ");

    holder.open("AB", mapname);
    {
        tpodbfile direct(mapname, "AB");
        tpodrec full;
        newpodrec("12", "1a", full);
        // VT is not among the values the map's own record brings back, so finding 5 after the
        // later write shows that the row was updated, not replaced.
        full.vt = 5;
        full.area = 300;
        direct.writerec("12", "1a", false, full);
    }
    ASSERT_EQ(holder.readpodrec("12", "1a", false, rec), 1);
    EXPECT_EQ(rec.area, 300);
    EXPECT_EQ(holder.pod()->getarea("12", "1a"), 300);
    EXPECT_EQ(holder.pod()->getarea("12", "9"), 0);

    rec.otdelout = "7";
    rec.podout = "2b";
    holder.pod()->writerec("12", "1a", false, rec);
    tpodbfile direct(mapname, "AB");
    tpodrec full;
    ASSERT_EQ(direct.readrec("12", "1a", false, full), 1);
    EXPECT_EQ(full.vt, 5);
    EXPECT_EQ(trimblanks(full.otdelout), "7");
    EXPECT_EQ(trimblanks(full.podout), "2b");
}

TEST_F(GsstoreTest, CompartmentRecordsDefaultWithoutATable)
{
    tgs holder("AB");
    totdfields rec;
    // With no table open the record gets the defaults of a new compartment, VT 2. Once the table
    // is open, a compartment without a row reads as cleared instead, VT 0, as the last lines check
    // for "13".
    holder.readotdelrec("12", rec);
    EXPECT_EQ(rec.otdel, "   12");
    EXPECT_EQ(rec.vt, 2);

    holder.open("AB", mapname);
    rec.tu = 3;
    rec.area = 1.5;
    holder.otd()->writerec("12", rec);
    totdfields back;
    holder.readotdelrec("12", back);
    EXPECT_EQ(back.tu, 3);
    EXPECT_DOUBLE_EQ(back.area, 1.5);
    holder.readotdelrec("13", back);
    EXPECT_EQ(back.vt, 0);
}

// A square contour on a line of its own, filed in the compartment.
tcontour *square(tafile &map, std::string_view otdel, std::string_view pod, float x, float y, float side)
{
    auto *l = new tline(&map.points(), 1);
    // The count before adding is the index of the first new point. Five points follow, the fifth
    // repeating the first to close the ring, and lastpoint ends on that one.
    l->firstpoint = map.points().count();
    for (tfloatpoint p : {tfloatpoint{x, y}, tfloatpoint{x + side, y}, tfloatpoint{x + side, y + side},
                          tfloatpoint{x, y + side}, tfloatpoint{x, y}})
        l->lastpoint = map.points().add(p.x, p.y);
    l->calcbounds();
    map.insertline(l, 1);
    tcontour *c = newpodcontour();
    c->name = pod;
    // The link is made from both sides: the contour lists its line and the line knows its contour.
    c->appendlink(l, true);
    l->addcontour(c);
    totdel *e = nullptr;
    // An existing compartment is reused, so two squares filed under "12" share one totdel.
    if (!map.findotdeltrim(otdel, e))
        e = map.addotdel(otdel);
    map.insertcontour(e, c);
    return c;
}

TEST_F(GsstoreTest, TheMapsAreaPassWritesTheSubCompartmentTable)
{
    tafile map;
    square(map, "12", "1", 0, 0, 100);
    square(map, "12", "1", 200, 0, 100);
    tcontour *cut = square(map, "12", "2", 10, 10, 20);
    // A cut-out names its parent by compartment and sub-compartment, not by pointer.
    cut->parent = newparentref();
    cut->parent->compartment = "12";
    cut->parent->subcompartment = "1";

    map.gs().open("AB", mapname);
    map.calcareas(true);

    tpodbfile table(mapname, "AB");
    tpodrec rec;
    ASSERT_EQ(table.readrec("12", "1", true, rec), 1);
    // Both squares named 12/1 add up and the cut-out comes off: 2 * 100 * 100 - 20 * 20 = 19600.
    // In hectares that is 1.96, stored as 2.0, which is 0.04 away and within the tolerance.
    EXPECT_DOUBLE_EQ(rec.area, 19600);
    EXPECT_NEAR(rec.xa, 1.96, 0.05); // XA keeps one decimal
    ASSERT_EQ(table.readrec("12", "2", true, rec), 1);
    EXPECT_DOUBLE_EQ(rec.area, 400);
    EXPECT_EQ(trimblanks(rec.otdelout), "12");
    EXPECT_EQ(trimblanks(rec.podout), "1");
}

// The contours no row described (compartment "*") and the enterprise's outline
// (compartment "999") stay in the map, but no compartment of the project
// takes them: the area pass appends no row for them, cut-out or not.
TEST_F(GsstoreTest, TheAreaPassWritesNoRowOutsideTheProjectsCompartments)
{
    tafile map;
    square(map, "12", "1", 0, 0, 100);
    square(map, "*", "16", 200, 0, 100);
    tcontour *cut = square(map, "*", "17", 10, 10, 20);
    cut->parent = newparentref();
    cut->parent->compartment = "12";
    cut->parent->subcompartment = "1";
    square(map, "999", "65231", -10, -10, 400);
    map.gs().open("AB", mapname);
    map.calcareas(true);
    // And the store of a single contour's area after an edit.
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
            c->storearea();
    tpodbfile table(mapname, "AB");
    // Keys come back in normal form, and the single pair also shows that storearea added nothing
    // for "*" and "999".
    const std::vector<std::pair<std::string, std::string>> keys{{"   12", "     1"}};
    EXPECT_EQ(table.keys(), keys);
    EXPECT_EQ(map.otdels().count(), 3);
}

TEST_F(GsstoreTest, UnregisteredProjectsGetANewRecord)
{
    tgsstore store;
    tprojectentry entry;
    // A leftover number has to be reset to 0 when the project is not found, just as the one
    // location passed in below has to be cleared.
    entry.projid = 9;
    EXPECT_FALSE(store.findproject("AB", "proj\\ab.a", entry));
    EXPECT_EQ(entry.projid, 0);
    EXPECT_EQ(entry.god, 1900);
    EXPECT_EQ(entry.gs, "AB");
    EXPECT_EQ(entry.path, "PROJ\\AB.A");
    std::vector<tcadlocentry> locations{tcadlocentry{}};
    EXPECT_FALSE(store.cadlocs("AB", "proj\\ab.a", locations));
    EXPECT_TRUE(locations.empty());
}

} // namespace
