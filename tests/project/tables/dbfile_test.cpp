/*
 * Tests the common base of the project tables, tdbfile, through a small derived table that brings
 * its own definition. Most tests first write a file in an inner block, whose end closes the table,
 * then alter the file or its neighbours from outside and open it again to see what was repaired,
 * kept or refused. Open tables are entered in the shared list opentables(), so the counts checked
 * here rely on the fixture emptying it after each test. Messages go to the scripted asker, where
 * the tests count and read them.
 */
#include "project/tables/dbfile.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/progress.h"
#include "project/tables/tablerows.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace projecttest;
using db::FieldType;

namespace
{

// AREA has two decimals and a width of ten, N10.2. The date takes eight bytes in the file, so a
// record is 1 + 5 + 8 + 10 + 8 = 32 bytes with its deletion mark; the tests that reach into the
// file build on this.
const std::vector<tdefrec> plan = {
    {"OTDEL", FieldType::Character, 5, 0},
    {"POD", FieldType::Character, 8, 0},
    {"AREA", FieldType::Numeric, 2, 10},
    {"DATEIN", FieldType::Date, 0, 0},
};

// A table type with a definition, as the project tables are.
class tplanfile : public tdbfile
{
  public:
    // Opening is put off until the body. During the base constructor the virtual createtable()
    // would not reach this class, and definition_ would not exist yet.
    tplanfile(const std::string &filename, std::vector<tdefrec> definition = plan)
        : tdbfile(filename, {"OTDEL+POD", "POD"}, deferopen{}), definition_(std::move(definition))
    {
        start();
    }
    int binds = 0;

    // A row write as the project tables make one: a refused post is shown.
    void write(std::string_view otdel, double area)
    {
        // Asking isactive() also reopens a table that the open-table limit has closed, so it has
        // to come before dataset().
        if (!isactive())
            return;
        db::Table &t = dataset();
        // postrow() hands back the text of a refusal instead of letting it through; the "plan "
        // put before it is what the tests look for in the message.
        if (const auto error = postrow(t, [&] {
                t.append();
                t.setstring("OTDEL", otdel);
                t.setfloat("AREA", area);
            }))
            showerror("plan " + *error);
    }

  protected:
    bool createtable() override { return createfrom(definition_); }
    void bindfields() override { ++binds; }

  private:
    std::vector<tdefrec> definition_;
};

class countingprogress : public tprogress
{
  public:
    void setrange(int64_t m) override { range = m; }
    void setcaption(std::string_view c) override { caption = c; }
    void stepit() override { ++steps; }
    // Starts at -1 so that a range never set differs from a range of 0.
    int64_t range = -1;
    std::string caption;
    int steps = 0;
};

class DbfileTest : public tempfoldertest
{
};

// Keys are stored as given, so callers pad them themselves: five characters for OTDEL, eight for
// POD. DATEIN stays blank.
void addrow(db::Table &t, std::string_view otdel, std::string_view pod, double area)
{
    t.append();
    t.setstring("OTDEL", otdel);
    t.setstring("POD", pod);
    t.setfloat("AREA", area);
    t.post();
}

} // namespace

TEST_F(DbfileTest, MissingFileIsCreatedFromTheDefinition)
{
    tplanfile t(at("ABpo"));
    ASSERT_TRUE(t.isactive());
    EXPECT_TRUE(fs::exists(dir / "ABpo.dbf"));
    EXPECT_TRUE(t.isempty());
    EXPECT_EQ(t.dataset().fields().size(), plan.size());
    EXPECT_EQ(t.dataset().indexname(), "OTDEL+POD");
    EXPECT_GE(t.binds, 1);
    EXPECT_EQ(opentables().count(), 1);

    // A plain object has no definition: it stays closed and answers neutrally.
    tdbfile none(at("NOTHERE"), {"COD"});
    EXPECT_FALSE(none.isactive());
    // A closed table counts no records and yet is not called empty, so isempty() does not stand
    // for recordcount() == 0. It does not enter the list of open tables either.
    EXPECT_FALSE(none.isempty());
    EXPECT_EQ(none.recordcount(), 0);
    EXPECT_TRUE(none.isreadonly());
    EXPECT_FALSE(fs::exists(dir / "NOTHERE.dbf"));
    EXPECT_EQ(opentables().count(), 1);
}

TEST_F(DbfileTest, OpensAnExistingFileWhateverItsLetterCase)
{
    {
        tplanfile t(at("ABPO"));
        addrow(t.dataset(), "   12", "     1  ", 3.5);
    }
    // Both the name and the extension change case, so neither "ABpo.dbf" nor "ABPO.dbf" exists
    // when the table is opened.
    fs::rename(dir / "ABPO.dbf", dir / "abpo.DBF");
    tplanfile t(at("ABpo"));
    ASSERT_TRUE(t.isactive());
    EXPECT_EQ(t.recordcount(), 1);
    EXPECT_FALSE(fs::exists(dir / "ABpo.dbf")); // no second table made
}

TEST_F(DbfileTest, HeaderRepairsTouchOnlyTheirByte)
{
    // An announced production index that is not there, and a foreign
    // language driver: both bytes are rewritten, the rows are kept, the tags
    // are built from the expression list.
    {
        tplanfile t(at("ABpo"));
        // The rows go in as 7, then 3, so that finding 3 first at the end proves the order comes
        // from the index and not from the file.
        addrow(t.dataset(), "    7", "      а"_w, 1.25);
        addrow(t.dataset(), "    3", "     1  ", 2);
    }
    fs::path file = dir / "ABpo.dbf";
    std::string before = readfile(file);
    std::string bad = before;
    bad[28] = 1;
    bad[29] = char(0x57);
    writefile(file, bad);
    writefile(dir / "ABpo.MDX", "stale");

    tplanfile t(at("ABpo"));
    ASSERT_TRUE(t.isactive());
    std::string after = readfile(file);
    EXPECT_EQ(after[28], 0);
    EXPECT_EQ(uint8_t(after[29]), 0x8E);
    // The copy taken before the damage had the right values in both bytes, so equality with it
    // shows that no other byte was touched.
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(dir / "ABpo.MDX"));
    EXPECT_EQ(t.dataset().tags(), (std::vector<std::string>{"OTDEL+POD", "POD"}));
    t.dataset().first();
    EXPECT_EQ(t.dataset().asstring("OTDEL"), "    3");
}

TEST_F(DbfileTest, StaleIndexFilesGoAtConstruction)
{
    {
        tplanfile t(at("ABpo"));
    }
    // Two index expressions stand for two index files, the plain name and the one ending in 2. A
    // third is beyond what this table could have made and must survive.
    for (const char *name : {"ABpo.ntx", "ABpo2.ntx", "ABpo.mdx"})
        writefile(dir / name, "x");
    writefile(dir / "ABpo3.ntx", "not ours: only two expressions");
    tplanfile t(at("ABpo"));
    EXPECT_EQ(t.staleindexes(), (std::vector<std::string>{at("ABpo.ntx"), at("ABpo2.ntx")}));
    EXPECT_FALSE(fs::exists(dir / "ABpo.ntx"));
    EXPECT_FALSE(fs::exists(dir / "ABpo2.ntx"));
    EXPECT_FALSE(fs::exists(dir / "ABpo.mdx"));
    EXPECT_TRUE(fs::exists(dir / "ABpo3.ntx"));

    // Without a stale one the production index file is left alone.
    opentables().done();
    // The open table is closed first, and no .ntx is left that belongs to it; it is finding one of
    // those that makes the .mdx go as well.
    writefile(dir / "ABpo.mdx", "x");
    tplanfile again(at("ABpo"));
    EXPECT_TRUE(fs::exists(dir / "ABpo.mdx"));
}

TEST_F(DbfileTest, OpenTableLimitClosesTheLeastRecentlyUsed)
{
    std::vector<std::unique_ptr<tplanfile>> tables;
    for (int i = 0; i < topentables::limit; ++i)
        tables.push_back(std::make_unique<tplanfile>(at("T" + std::to_string(i))));
    EXPECT_EQ(opentables().count(), topentables::limit);
    // Counted twice on purpose: the list of table objects and the engine's own number of open
    // files have to agree.
    EXPECT_EQ(db::Table::opencount(), topentables::limit);

    tables[0]->touch(); // T1 is now the oldest
    // The name must not be among T0 to T(limit - 1), or this would be a second object on a file
    // already open.
    tables.push_back(std::make_unique<tplanfile>(at("T20")));
    EXPECT_EQ(opentables().count(), topentables::limit);
    EXPECT_EQ(db::Table::opencount(), topentables::limit);
    // The list runs from the least to the most recently used. T0 was touched and T1 was closed to
    // make room for T20, so T2 is now in front. Reopening T1 below closes T2 in turn and leaves T3
    // there.
    EXPECT_EQ(opentables().tables().front(), tables[2].get());
    EXPECT_TRUE(tables[0]->isactive());

    // Asking the closed one reopens it and closes the next oldest.
    ASSERT_TRUE(tables[1]->isactive());
    EXPECT_EQ(opentables().tables().back(), tables[1].get());
    EXPECT_EQ(opentables().tables().front(), tables[3].get());
    EXPECT_EQ(opentables().count(), topentables::limit);

    // A freed object leaves the list.
    tables[1].reset();
    EXPECT_EQ(opentables().count(), topentables::limit - 1);
}

TEST_F(DbfileTest, RestructureKeepsRowsThroughTheUpCopy)
{
    struct Case {
        std::string table;
        std::string up;
    };
    // The copy's name is made from the table's: "ABpo" keeps its four letters before "up", while
    // "projects" is cut to its first five, giving "projeup".
    for (const Case &c : {Case{"ABpo", "ABpoup.dbf"}, Case{"projects", "projeup.dbf"}}) {
        SCOPED_TRACE(c.table);
        std::vector<tdefrec> narrow = {plan[0], plan[1], {"AREA", FieldType::Numeric, 0, 4}};
        {
            tplanfile old(at(c.table), narrow);
            // 9999 is the largest value a column of width 4 holds; 123456.78 further down takes
            // nine characters and fits only N10.2.
            addrow(old.dataset(), "   12", "     1  ", 9999);
            addrow(old.dataset(), "    1", "       б"_w, 7);
        }
        // A leftover copy must neither stop the restructure nor find its way into the table.
        writefile(dir / c.up, "left over from an interrupted run");
        // Opening with another definition leaves the existing columns alone; only restructure()
        // changes them.
        tplanfile t(at(c.table));
        ASSERT_TRUE(t.restructure());
        ASSERT_TRUE(t.isactive());
        EXPECT_FALSE(fs::exists(dir / c.up));
        EXPECT_EQ(t.dataset().fields().size(), plan.size());
        EXPECT_EQ(t.recordcount(), 2);
        t.dataset().setindex("POD");
        ASSERT_TRUE(t.dataset().findkey({"     1  "}));
        EXPECT_EQ(t.dataset().asstring("OTDEL"), "   12");
        EXPECT_EQ(t.dataset().asfloat("AREA"), 9999);
        // The wider column now takes what the old one could not.
        t.dataset().edit();
        t.dataset().setfloat("AREA", 123456.78);
        t.dataset().post();
        EXPECT_EQ(t.dataset().asfloat("AREA"), 123456.78);
        opentables().done();
    }
}

// A value the new structure cannot hold stops the restructure, and the old
// table is back whole under its name.
TEST_F(DbfileTest, RestructureThatCannotTakeARowLeavesTheOldTable)
{
    std::vector<tdefrec> wide = {plan[0], plan[1], {"AREA", FieldType::Numeric, 0, 12}};
    {
        tplanfile old(at("ABpo"), wide);
        addrow(old.dataset(), "    1", "     1  ", 1);
        // The row that does not fit, nine digits against a width of 4, stands between two that do,
        // so the refusal comes after a row has already been taken.
        addrow(old.dataset(), "    2", "     1  ", 123456789);
        addrow(old.dataset(), "    3", "     1  ", 3);
    }
    const std::string before = readfile(dir / "ABpo.dbf");
    std::vector<tdefrec> narrow = {plan[0], plan[1], {"AREA", FieldType::Numeric, 0, 4}};
    tplanfile t(at("ABpo"), wide);
    t.close();
    tplanfile n(at("ABpo"), narrow);
    // The restructure starts from a closed table here, so it has to do its own opening.
    n.close();
    EXPECT_ANY_THROW(n.restructure());
    EXPECT_EQ(readfile(dir / "ABpo.dbf"), before);
    EXPECT_FALSE(fs::exists(dir / "ABpoup.dbf"));
}

TEST_F(DbfileTest, TestRecordsReplacesUnreadableValues)
{
    {
        tplanfile t(at("ABpo"));
        addrow(t.dataset(), "    1", "     1  ", 5);
        t.dataset().append();
        t.dataset().setstring("OTDEL", "    2");
        t.dataset().post(); // AREA and DATEIN stay blank
    }
    // A date that is no date, written into the file behind the engine's back.
    fs::path file = dir / "ABpo.dbf";
    std::string bytes = readfile(file);
    // Counted from the end: one byte for the end-of-file mark, then the eight of the date.
    size_t datein = bytes.size() - 1 - 8; // the last record's last field
    bytes.replace(datein, 8, "2023ab01");
    writefile(file, bytes);

    tplanfile t(at("ABpo"));
    ASSERT_TRUE(t.isactive());
    countingprogress progress;
    t.testrecords(&progress);
    EXPECT_EQ(progress.range, 2);
    EXPECT_EQ(progress.steps, 2);
    EXPECT_EQ(progress.caption, std::string("Тест "_w) + "ABpo 2" + std::string(" записа."_w));
    // The check of the records must leave the table in the order it had before.
    EXPECT_EQ(t.dataset().indexname(), "OTDEL+POD");

    // Without an index the rows come in file order, so last() is the row with the blank area and
    // the spoiled date. The null test shows that a zero was really stored, not just read out of a
    // blank.
    t.dataset().setindex("");
    t.dataset().last();
    EXPECT_FALSE(t.dataset().isnull(t.dataset().fieldindex("AREA")));
    EXPECT_EQ(t.dataset().asfloat("AREA"), 0);
    EXPECT_EQ(t.dataset().asdate(t.dataset().fieldindex("DATEIN")), "");
    t.dataset().first();
    EXPECT_EQ(t.dataset().asfloat("AREA"), 5);
}

TEST_F(DbfileTest, TestRecordsLeavesAReadOnlyTableAlone)
{
    {
        tplanfile t(at("ABpo"));
        t.dataset().append();
        t.dataset().setstring("OTDEL", "    2");
        t.dataset().post();
    }
    std::string before = readfile(dir / "ABpo.dbf");
    tplanfile t(at("ABpo"));
    // The read-only wish takes effect at the next opening, hence the close first; isactive() then
    // opens the table again. Its blank AREA is a value that testrecords() would replace in a
    // writable table.
    t.close();
    t.setreadonlyopen(true);
    ASSERT_TRUE(t.isactive());
    EXPECT_TRUE(t.isreadonly());
    countingprogress progress;
    t.testrecords(&progress);
    EXPECT_EQ(progress.steps, 0);
    EXPECT_EQ(readfile(dir / "ABpo.dbf"), before);
}

TEST_F(DbfileTest, ZapPackAndErase)
{
    tplanfile t(at("ABpo"));
    for (int i = 1; i <= 3; ++i)
        addrow(t.dataset(), "    " + std::to_string(i), "     1  ", i);
    t.dataset().first();
    // Removing only marks the row; the physical count drops from 3 to 2 with pack(). The key
    // search after it shows that the index followed the rows to their new places.
    t.dataset().remove();
    t.pack();
    EXPECT_EQ(t.dataset().physicalcount(), 2u);
    EXPECT_TRUE(t.dataset().findkey({"    3", "     1  "}));
    t.zap();
    EXPECT_TRUE(t.isempty());
    // A table that was closed (as the open-table limit closes them) is emptied too.
    addrow(t.dataset(), "    4", "     1  ", 4);
    t.close();
    t.zap();
    EXPECT_TRUE(t.isempty());
    // The odd letter case checks that erase() finds companion files however they are spelled.
    writefile(dir / "ABpo.Mdx", "x");
    t.erase();
    EXPECT_FALSE(fs::exists(dir / "ABpo.dbf"));
    EXPECT_FALSE(fs::exists(dir / "ABpo.Mdx"));
    EXPECT_EQ(opentables().count(), 0);
}

// A file that refuses every row is said once for the table; a row refused
// for its own values is still said each time.
TEST_F(DbfileTest, ARefusedFileIsSaidOnceARefusedValueEachTime)
{
    {
        tplanfile t(at("ABpo"));
        // This one row is what recordcount() must still give after the hundred refused writes
        // below.
        t.write("    1", 1);
    }
    {
        tplanfile t(at("ABpo"));
        // 1e12 has thirteen digits before the point, more than the ten characters of the column.
        // The fault lies in the value, so writefailed() stays false and the second refusal is said
        // as well.
        t.write("    2", 1e12); // wider than N10.2
        t.write("    3", 1e12);
        EXPECT_EQ(asker.asked().size(), 2u);
        EXPECT_EQ(message(1).rfind("plan ", 0), 0u) << message(1);
        EXPECT_FALSE(t.writefailed());
    }
    const std::string before = readfile(dir / "ABpo.dbf");
    // Made after the table above has closed and kept to the end of the test, so the table below is
    // opened and written wholly under the lock. Reading still works, which the comparison at the
    // end needs.
    tunwritable locked(dir / "ABpo.dbf");
    if (!locked.made())
        GTEST_SKIP() << "no way to make a file unwritable here";
    asker.clear();
    {
        tplanfile t(at("ABpo"));
        for (int i = 0; i < 100; ++i)
            t.write("    4", i);
        EXPECT_TRUE(t.writefailed());
        EXPECT_EQ(t.recordcount(), 1);
    }
    ASSERT_EQ(asker.asked().size(), 1u) << message(1);
    EXPECT_NE(message().find("ABpo.dbf"), std::string::npos) << message();
    EXPECT_NE(message().find(dir.string()), std::string::npos) << message();
    EXPECT_EQ(readfile(dir / "ABpo.dbf"), before);
}

// The file system failing part way through the rows (a full disk; here the
// process's limit on file sizes) is said once too.
TEST_F(DbfileTest, AFileSystemFailingPartWayIsSaidOnce)
{
    tplanfile t(at("ABpo"));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process; ignored, it lets the write fail with an error that
    // the table can report.
    const auto oldsignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again. 5000 rows of 32 bytes make 160,000 bytes, far beyond 4096.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Past the stream's buffer, so that rows reach the file system.
    for (int i = 0; i < 5000; ++i)
        t.write("    1", i);
    // The state is noted and the table closed while the limit still holds, so that rows waiting in
    // the buffer cannot reach the file after all. The checks wait until limit and signal are back,
    // because a failing ASSERT would leave them changed for the tests that follow.
    const bool failed = t.writefailed();
    t.close();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldsignal);
    EXPECT_TRUE(failed);
    ASSERT_EQ(asker.asked().size(), 1u) << message(1);
    EXPECT_NE(message().find(dir.string()), std::string::npos) << message();
}

TEST_F(DbfileTest, CreateErrorsAreShownNotRaised)
{
    std::vector<tdefrec> bad = {{"X", FieldType::Character, 0, 0}};
    // Two different failures: a folder that does not exist and a character column of width 0. Each
    // message has to name the full path of its table.
    createdbf(at("missing/"), "T", plan);
    createdbf(dir.string() + "/", "BAD", bad);
    ASSERT_EQ(asker.asked().size(), 2u);
    EXPECT_NE(asker.asked()[0].text.find(" " + at("missing/") + "T"), std::string::npos);
    EXPECT_NE(asker.asked()[1].text.find(" " + dir.string() + "/BAD"), std::string::npos);
}

TEST_F(DbfileTest, DamagedTableIsRaisedToTheCaller)
{
    writefile(dir / "ABpo.dbf", "not a table");
    // A damaged file, unlike a failed creation, throws out of the constructor. No object comes
    // into being, so nothing may stay behind in the list of open tables.
    EXPECT_THROW(tplanfile(at("ABpo")), db::Error);
    EXPECT_EQ(opentables().count(), 0);
}
