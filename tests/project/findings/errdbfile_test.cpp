/*
 * Exercises the findings table kept beside an exchange file: its name, columns, row limit and
 * behaviour when the disk refuses it. A test opens a Terrdbfile on a path in a temporary folder,
 * appends or deletes findings, then checks the rows through that object, a second one or the dbf
 * file itself. The fixture gathers the messages shown, so a test can demand silence, "(none)", or
 * an exact number. One class runs whole map checks instead and replaces a shared hook, which has
 * to be put back before the test ends.
 */
#include "tests/project/checkfixture.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "platform/db/dbf.h"
#include "project/findings/errdbfile.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace
{

using namespace projecttest;

class Terrdbfiletest : public tempfoldertest
{
  protected:
    std::string reffile() const { return at("AB_1.zem"); }
    // Lists the codes in table order, reading the dbf by its name. Tests call it while their
    // Terrdbfile is still open, so appends and deletes have to be visible in the file by then.
    std::vector<int32_t> codes()
    {
        std::vector<int32_t> out;
        auto t = peek("AB_1er.dbf");
        for (; !t->eof(); t->next())
            out.push_back(int32_t(t->asinteger("COD")));
        return out;
    }
};

TEST(TerrdbfileName, TableIsBesideTheGivenFile)
{
    // The name is cut at its last dot and "er" is joined to the rest, so "map.fmp" gives "maper".
    // Folder and separators stay as given, backslashes included.
    struct {
        std::string_view file, table;
    } const cases[] = {
        {"D:\\P\\AB_2019\\AB_2019.zem", "D:\\P\\AB_2019\\AB_2019er"},
        {"/data/p/AB_1.zem", "/data/p/AB_1er"},
        {"/data/p/map.fmp", "/data/p/maper"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Terrdbfile::tablename(std::string(c.file)), c.table);
        EXPECT_EQ(Terrdbfile::tablefile(std::string(c.file)), std::string(c.table) + ".dbf");
    }
}

TEST_F(Terrdbfiletest, CreatedWithTwelveColumnsAndFindingsRoundTrip)
{
    terror written(111, "  12", "    3а  "_w, 5, 3, -7, 1234.56, 9, "пояснение"_w, "   15", "  б"_w);
    {
        Terrdbfile table(reffile());
        ASSERT_TRUE(table.isactive()) << message();
        EXPECT_EQ(table.count(), 0);
        table.append(written);
        table.append(terror(233));
        EXPECT_EQ(table.count(), 2);
    }
    EXPECT_TRUE(fs::exists(dir / "AB_1er.dbf"));
    EXPECT_EQ(layout(*peek("AB_1er.dbf")), "COD N5, OTDEL C5, POD C8, LINE N10, TABLE N2, IPARA N10, RPARA "
                                           "N10.2, NOM N4, OTDEL1 C5, POD1 C8, SPARA C30, ERRTYPE N2");

    Terrdbfile table(reffile());
    EXPECT_EQ(table.count(), 2);
    table.dataset().first();
    terror read;
    table.readfields(read);
    EXPECT_EQ(read.cod, 111);
    // Places come back at full column width, so "  12" gains a blank, while spara loses its
    // padding: nine letters return from a C30 column.
    EXPECT_EQ(read.otdel, "  12 ");
    EXPECT_EQ(read.pod, "    3а  "_w);
    EXPECT_EQ(read.line, 5);
    EXPECT_EQ(read.table, 3);
    EXPECT_EQ(read.ipara, -7);
    EXPECT_DOUBLE_EQ(read.rpara, 1234.56);
    EXPECT_EQ(read.nom, 9);
    EXPECT_EQ(read.spara, "пояснение"_w);
    EXPECT_EQ(read.otdel1, "   15");
    EXPECT_EQ(read.pod1, "  б     "_w);
    // The type was not passed to the constructor. It follows from the code: 1 for 111, 2 for 233.
    EXPECT_EQ(read.errtype, 1);
    EXPECT_EQ(read.message(), written.message());
    table.dataset().next();
    table.readfields(read);
    EXPECT_EQ(read.cod, 233);
    EXPECT_EQ(read.errtype, 2);
    EXPECT_EQ(message(), "(none)");
}

// A dotted exchange-file name keeps its dots in the table's name: the table
// is made, opened and filled under that name and no other file is touched.
TEST_F(Terrdbfiletest, DottedNamesKeepTheirDots)
{
    // If the extension of "AB.2er" were replaced once more on the way to the dbf, the result would
    // be "AB.dbf", so this file has to keep its text.
    projecttest::writefile(dir / "AB.dbf", "not a table of ours");
    {
        Terrdbfile table(at("AB.2.zem"));
        ASSERT_TRUE(table.isactive()) << message();
        table.append(terror(233));
    }
    EXPECT_TRUE(fs::exists(dir / "AB.2er.dbf"));
    EXPECT_EQ(projecttest::readfile(dir / "AB.dbf"), "not a table of ours");
    Terrdbfile again(at("AB.2.zem"));
    EXPECT_EQ(again.count(), 1);
}

// A project folder named in Cyrillic: the statements over the table find it
// as the table object does.
TEST_F(Terrdbfiletest, DeletingCodesWorksInACyrillicFolder)
{
    const std::string folder = std::string("проект"_w);
    // The file system needs the native form of the path, while Terrdbfile below is given the
    // engine form.
    fs::create_directories(nativepath(enginepath(dir) + "/" + folder));
    Terrdbfile table(enginepath(dir) + "/" + folder + "/AB.zem");
    ASSERT_TRUE(table.isactive()) << message();
    table.append(terror(112));
    table.append(terror(233));
    table.deletecodes(std::vector<int32_t>{112});
    EXPECT_EQ(table.count(), 1);
}

TEST_F(Terrdbfiletest, LongTextParameterIsCutToTheColumn)
{
    Terrdbfile table(reffile());
    terror e(120);
    e.spara = std::string(45, 'x');
    table.append(e);
    table.dataset().first();
    terror read;
    table.readfields(read);
    EXPECT_EQ(read.spara, std::string(30, 'x'));
    EXPECT_EQ(message(), "(none)");
}

TEST_F(Terrdbfiletest, DeleteCodeRemovesOnlyThatCodeAndRunningTwiceLeavesOneSet)
{
    Terrdbfile table(reffile());
    // A check run in small: clear the codes, then append. Without the deletes the second call
    // would leave 112, 119, 112 in the table twice.
    auto run = [&] {
        table.deletecode(112);
        table.deletecode(119);
        for (int32_t cod : {112, 119, 112})
            table.append(terror(cod));
    };
    table.append(terror(240));
    run();
    run();
    EXPECT_EQ(codes(), (std::vector<int32_t>{240, 112, 119, 112}));
    EXPECT_EQ(table.count(), 4);

    table.deletecode(500); // no rows of the code
    EXPECT_EQ(codes(), (std::vector<int32_t>{240, 112, 119, 112}));
    table.deletecode(112);
    EXPECT_EQ(codes(), (std::vector<int32_t>{240, 119}));
    EXPECT_EQ(table.dataset().recordcount(), 2);
    // The limit counts the rows that are there after a delete.
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(message(), "(none)");
}

// Repeated runs delete and append the same findings; the file must not grow
// with the rows deleted before.
TEST_F(Terrdbfiletest, RepeatedRunsDoNotPileUpDeletedRows)
{
    Terrdbfile table(reffile());
    const std::vector<int32_t> codes{112, 119};
    // A run appends 750 rows of either code. If deleted rows stayed in the file, six runs and the
    // 240 would make 9001 physical rows, against the 2049 allowed below.
    for (int run = 0; run < 6; ++run) {
        table.deletecodes(codes);
        for (int i = 0; i < 1500; ++i)
            table.append(terror(i % 2 ? 112 : 119));
    }
    table.append(terror(240));
    table.deletecodes(codes);
    EXPECT_EQ(table.dataset().recordcount(), 1);
    EXPECT_LE(table.dataset().physicalcount(), 2 * 1024 + 1u);
    EXPECT_EQ(table.count(), 1);
}

TEST_F(Terrdbfiletest, OldElevenColumnTableIsRebuiltKeepingRows)
{
    {
        auto def = Terrdbfile::definition();
        // ERRTYPE is the last definition, so leaving it off gives the eleven columns. The block
        // closes this table before Terrdbfile opens the same file.
        std::vector<tdefrec> old(def.begin(), def.end() - 1);
        db::Table::create(dir / "AB_1er.dbf", old);
        db::Table t(dir / "AB_1er.dbf");
        t.append();
        t.setinteger("COD", 116);
        t.setstring("SPARA", "old");
        t.setfloat("rpara", 12.5);
        t.post();
    }
    Terrdbfile table(reffile());
    ASSERT_TRUE(table.isactive());
    EXPECT_EQ(table.dataset().fields().size(), 12u);
    EXPECT_EQ(table.count(), 1);
    table.dataset().first();
    terror read;
    table.readfields(read);
    EXPECT_EQ(read.cod, 116);
    EXPECT_EQ(read.spara, "old");
    EXPECT_DOUBLE_EQ(read.rpara, 12.5);
    // The rebuild cannot know the type of an old row: ERRTYPE stays null and reads as 0, where a
    // new finding of code 116 would have 2.
    EXPECT_EQ(read.errtype, 0);
    EXPECT_TRUE(table.dataset().isnull(table.dataset().fieldindex("ERRTYPE")));
}

TEST_F(Terrdbfiletest, BeyondTheLimitFindingsAreDroppedButSaidSo)
{
    {
        // A full table written as bytes: appending the rows one by one would
        // make the test slow.
        std::string bytes = db::Table::headerbytes(Terrdbfile::definition());
        const uint32_t n = Terrdbfile::maxrows;
        // Header bytes 4 to 7 hold the row count, lowest byte first, and have to match the rows
        // appended below.
        for (int i = 0; i < 4; ++i)
            bytes[size_t(4 + i)] = char((n >> (8 * i)) & 0xFF);
        // A row is 100 bytes: the deletion mark, blank for a live row, and 99 for the twelve
        // columns. COD comes first, so it takes bytes 1 to 5.
        std::string row(100, ' ');
        row.replace(1, 5, "  240");
        for (uint32_t i = 0; i < n; ++i)
            bytes += row;
        bytes += '\x1A';
        writefile(dir / "AB_1er.dbf", bytes);
    }
    Terrdbfile table(reffile());
    ASSERT_EQ(table.count(), Terrdbfile::maxrows);
    table.append(terror(119)); // exactly at the limit: still stored
    EXPECT_EQ(table.count(), Terrdbfile::maxrows + 1);
    EXPECT_FALSE(table.overflowed());
    EXPECT_EQ(message(), "(none)");

    // A finding is still stored when the count equals maxrows, so the table ends at maxrows + 1
    // rows and these two are dropped.
    table.append(terror(112));
    table.append(terror(113));
    EXPECT_EQ(table.count(), Terrdbfile::maxrows + 1);
    EXPECT_TRUE(table.overflowed());
    EXPECT_EQ(table.dataset().recordcount(), Terrdbfile::maxrows + 1);
    // One message, not one per dropped finding.
    EXPECT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(message().find("229001"), std::string::npos);
}

// A project folder that refuses the table says so once for the table, naming
// the folder, however many findings follow; what is on disk stays as it was.
TEST_F(Terrdbfiletest, ATableTheFolderRefusesIsSaidOnceNotOnceARow)
{
    const fs::path file = dir / "AB_1er.dbf";
    struct tcase {
        const char *name;
        std::function<void()> prepare;
    };
    const std::vector<tcase> cases{
        // The table cannot be made: something else has its name.
        {"cannot be created", [&] { fs::create_directory(file); }},
        // The table is there with a row, but the file cannot be written.
        {"cannot be written",
         [&] {
             Terrdbfile table(reffile());
             table.append(terror(240));
         }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        c.prepare();
        // Taken before the file is locked. When a directory has the name there is no file to read
        // or lock, and the text stays empty.
        const std::string before = fs::is_regular_file(file) ? readfile(file) : std::string();
        std::optional<tunwritable> locked;
        if (fs::is_regular_file(file) && !locked.emplace(file).made())
            GTEST_SKIP() << "no way to make a file unwritable here";
        asker.clear();
        {
            Terrdbfile table(reffile());
            for (int i = 0; i < 300; ++i)
                EXPECT_NO_THROW(table.append(terror(112)));
            EXPECT_TRUE(table.writefailed());
        }
        ASSERT_EQ(asker.asked().size(), 1u) << message(1);
        EXPECT_NE(message().find(dir.string()), std::string::npos) << message();
        EXPECT_NE(message().find("AB_1er.dbf"), std::string::npos) << message();
        locked.reset();
        EXPECT_EQ(fs::is_regular_file(file) ? readfile(file) : std::string(), before);
    }
}

class Terrdbfilecheckrun : public checktest
{
  protected:
    // Static because the hook is a lambda without captures, which can reach this counter but not
    // the test object.
    static inline int sitechecks = 0;
};

// A check run whose error table the folder refuses says so once and stops:
// the checks after the first refused finding do not run.
TEST_F(Terrdbfilecheckrun, ACheckRunOverARefusedTableSaysSoOnceAndStops)
{
    square("1", "a", 0, 0, 10);
    pod("1", "b", {{5, 5}, {20, 5}, {20, 20}, {5, 20}});       // overlaps a
    pod("1", "c", {{100, 0}, {110, 10}, {110, 0}, {100, 10}}); // a bow-tie
    const fs::path file = dir / "maper.dbf";
    // The hooks outlive the test, so the saved copy is put back on both ways out, the skip and the
    // normal end. The loop uses EXPECT because a failing ASSERT would return before that.
    const tsitecheckhooks saved = sitecheckhooks();
    sitecheckhooks().checksitedata = [](tafile &, tcheckprogress *, Terrdbfile &) { ++sitechecks; };
    struct tcase {
        const char *name;
        std::function<void()> prepare;
    };
    const std::vector<tcase> cases{
        {"cannot be created", [&] { fs::create_directory(file); }},
        {"cannot be written", [&] { runchecks(*map, nullptr, true); }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        c.prepare();
        std::optional<tunwritable> locked;
        if (fs::is_regular_file(file) && !locked.emplace(file).made()) {
            sitecheckhooks() = saved;
            GTEST_SKIP() << "no way to make a file unwritable here";
        }
        asker.clear();
        sitechecks = 0;
        EXPECT_NO_THROW(runchecks(*map, nullptr, true));
        EXPECT_EQ(asker.asked().size(), 1u) << message(1);
        EXPECT_NE(message().find(dir.string()), std::string::npos) << message();
        EXPECT_EQ(sitechecks, 0);
    }
    sitecheckhooks() = saved;
}

TEST_F(Terrdbfiletest, RefusedPostIsShownAndNothingRaised)
{
    Terrdbfile table(reffile());
    terror e(116);
    // The value has 13 digits before the point and the column ten characters in all, so the post
    // fails. The table has to return to browse state without the row, ready for another append.
    e.rpara = 1e12; // wider than N10.2
    EXPECT_NO_THROW(table.append(e));
    EXPECT_EQ(message().rfind("error  ", 0), 0u) << message();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.dataset().state(), db::Table::State::browse);
}

} // namespace
