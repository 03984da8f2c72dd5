// The group edits without their windows: which rows of the project tables a
// range and the map file's drawn set reach, which columns change, the
// three-state Natura boxes, codes checked against their lists before anything
// is written, texts that try to be SQL, the read-only project, a failure in
// the middle of the update, and a big project in one go.
#include "forest/ui/greditcore.h"
#include "foundation/codepage.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/projdbfile.h"
#include "tests/forest_ui/nomproject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace nomtest;

namespace
{

// The compartment number is padded to five characters, as fillpo() stores it; draw() trims it, so
// "7" and "    7" name the same compartment there. An empty pod means a compartment drawn without
// any sub-compartment.
struct tporow {
    const char *otdel;
    const char *pod; // UTF-8
};

// Seven sub-compartments; every one starts with VT 1, VS 1, ZEML 3, VG 1,
// NATURAB 0 and NATURAH 1.
const std::vector<tporow> porows = {{"    5", "а"}, {"    7", "а"}, {"    7", "б"}, {"   10", "а"},
                                    {"   15", "1"}, {"   20", "а"}, {"   21", "а"}};
// Parallel to startvalues by index: fillpo() writes startvalues[i] into podcolumns[i], and the
// first test computes its expected rows from the same pairs. A column added to one array needs its
// value in the other.
const char *const podcolumns[] = {"VT", "VS", "ZEML", "VG", "NATURAB", "NATURAH"};
// The cases of the first test write values that differ from these, so a column that was skipped
// and one that was written cannot look alike.
const char *const startvalues[] = {"1", "1", "3", "1", "0", "1"};

// Each test fills the project tables through fillpo() and fillo(), puts names into an in-memory
// map with draw(), runs the object edit() returns, and then reads the tables again with rows().
// The map is handed over by pointer and is not saved to disk here.
class GroupEdit : public tnomproject
{
  protected:
    // The districts and units are the project's own code lists, against which the ZEML and TU
    // codes are checked. With these, ZEML 5 is accepted while 4 is refused, and so is 65231, which
    // is a district's national number and not its code.
    void SetUp() override
    {
        tnomproject::SetUp();
        districts({{3, "65231", "Самоков"}, {5, "68134", "Дол"}});
        units({{1, "Север"}, {2, "Юг"}});
    }

    // Appends without clearing, so a second call on the same project would double the rows. The
    // table object goes out of scope before the function returns, so the edit does not meet it
    // still open.
    void fillpo(const std::vector<tporow> &rows)
    {
        db::Table t(file("po"));
        for (const tporow &r : rows) {
            t.append();
            t.setstring("OTDEL", r.otdel);
            t.setstring("POD", w(r.pod));
            for (size_t i = 0; i < std::size(podcolumns); ++i)
                t.setinteger(podcolumns[i], std::stoll(startvalues[i]));
            t.post();
        }
    }
    // Sets the four columns to 1, which is why the expected strings of the compartment cases start
    // from "1/1/1/1".
    void fillo(const std::vector<const char *> &otdels)
    {
        db::Table t(file("o"));
        for (const char *o : otdels) {
            t.append();
            t.setstring("OTDEL", o);
            for (const char *c : {"TU", "VT", "PO", "SL"})
                t.setinteger(c, 1);
            t.post();
        }
    }
    // The map draws these sub-compartments (names as typed, UTF-8).
    void draw(const std::vector<tporow> &rows)
    {
        for (const tporow &r : rows) {
            // Names in the map are kept in a different encoding from those in the tables, hence
            // wintomik() here and for the contour below, where the UTF-8 literal goes through w()
            // first.
            const std::string otdel = wintomik(trimspaces(r.otdel));
            totdel *entry = nullptr;
            // Rows of one compartment share one map entry: 7/а and 7/б would give a single entry
            // "7" with two contours.
            if (!map.findotdel(otdel, entry))
                entry = map.addotdel(otdel);
            // Only the compartment entry is made. An edit of compartments counts that as drawn,
            // while an edit of sub-compartments finds no name in it to match.
            if (!*r.pod)
                continue;
            tcontour *c = newpodcontour();
            c->name = wintomik(w(r.pod));
            map.insertcontour(entry, c);
        }
    }
    // Row by row the columns joined with "/", as a fresh reader sees them.
    std::vector<std::string> rows(const char *suffix, const std::vector<const char *> &columns) const
    {
        // Opened anew at each call, so the values come from what the edit left in the file and not
        // from an object that took part in the edit.
        db::Table t(file(suffix), db::Table::Mode::readonly);
        std::vector<std::string> all;
        // Rows come back in table order, which is the order of filling, so an index into porows is
        // also an index into the result.
        for (t.first(); !t.eof() && !t.empty(); t.next()) {
            std::string line;
            for (const char *c : columns)
                line += (line.empty() ? "" : "/") + trimspaces(t.asstring(c));
            all.push_back(line);
        }
        return all;
    }
    // With writable false the edit is told that the project is read-only; the files themselves
    // stay writable, so a refusal has to come from the edit and not from the file system.
    tgroupedit edit(tgreditkind kind, bool writable = true)
    {
        return tgroupedit(kind, {folder(), "AB"}, _dmNom()->folder(), &map, writable);
    }

    // Must stay declared before the reference below, which binds to this object during
    // construction. Calling SetUp() again inside a test renews the project but not this member:
    // names drawn for earlier cases remain, and the loops draw the same names each time.
    std::unique_ptr<tafile> mapfile = std::make_unique<tafile>();
    tafile &map = *mapfile;
};

// The codes go by position: VT, VS, ZEML, VG for sub-compartments and TU, VT, PO, SL for
// compartments. An empty code leaves its column alone. The Natura values are 1 for ticked, 0 for
// cleared and -1 for grey, which leaves the column alone too.
tgreditrequest podrequest(std::vector<const char *> codes, int naturab = -1, int naturah = -1,
                          bool ranged = false, const char *from = "", const char *to = "",
                          bool currentfile = false)
{
    tgreditrequest r;
    for (const char *c : codes)
        r.codes.push_back(w(c));
    r.naturab = naturab;
    r.naturah = naturah;
    r.ranged = ranged;
    r.from = w(from);
    r.to = w(to);
    r.currentfile = currentfile;
    return r;
}

// The expected table is computed and not listed: each row begins with the start values, and a
// value is replaced only where the row is in changed and the column is in written. Comparing all
// six columns of all rows also catches a write that was not asked for.
TEST_F(GroupEdit, SubCompartmentsInARangeOrDrawnTakeTheChosenColumnsOnly)
{
    struct tcase {
        const char *name;
        tgreditrequest request;
        std::vector<size_t> changed;                // rows of porows
        std::map<std::string, std::string> written; // column -> value
    };
    // Bounds may come in either order and compare as numbers: "20" to "10" takes rows 3, 4 and 5,
    // that is compartments 10, 15 and 20. With the drawn set added a row must satisfy both, so 10
    // to 20 leaves rows 3 and 5, because 15/1 is not drawn.
    const tcase cases[] = {
        {"every row, one field", podrequest({"", "", "", "3"}), {0, 1, 2, 3, 4, 5, 6}, {{"VG", "3"}}},
        {"a range given downwards",
         podrequest({"2", "", "", ""}, -1, -1, true, "20", "10"),
         {3, 4, 5},
         {{"VT", "2"}}},
        {"one compartment", podrequest({"", "4", "", ""}, -1, -1, true, "7", "7"), {1, 2}, {{"VS", "4"}}},
        {"an empty bound is 0",
         podrequest({"", "4", "", ""}, -1, -1, true, "", "7"),
         {0, 1, 2},
         {{"VS", "4"}}},
        {"drawn in the map file",
         podrequest({"", "", "5", ""}, -1, -1, false, "", "", true),
         {1, 3, 5},
         {{"ZEML", "5"}}},
        {"drawn and in the range",
         podrequest({"2", "4", "", ""}, -1, -1, true, "10", "20", true),
         {3, 5},
         {{"VT", "2"}, {"VS", "4"}}},
        {"drawn, one compartment",
         podrequest({"2", "", "", ""}, -1, -1, true, "7", "7", true),
         {1},
         {{"VT", "2"}}},
        {"birds ticked, habitats cleared",
         podrequest({"", "", "", ""}, 1, 0),
         {0, 1, 2, 3, 4, 5, 6},
         {{"NATURAB", "1"}, {"NATURAH", "0"}}},
        {"birds grey, habitats cleared",
         podrequest({"", "", "", ""}, -1, 0, true, "21", "21"),
         {6},
         {{"NATURAH", "0"}}},
        {"every field",
         podrequest({"3", "2", "5", "2"}, 1, 0, true, "15", "5"),
         {0, 1, 2, 3, 4},
         {{"VT", "3"}, {"VS", "2"}, {"ZEML", "5"}, {"VG", "2"}, {"NATURAB", "1"}, {"NATURAH", "0"}}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp() once before the body. Starting over gives each
        // case an empty table, since earlier edits would otherwise persist and fillpo() would
        // append seven more rows. The last SetUp() is matched by the framework's own TearDown().
        TearDown();
        SetUp();
        fillpo(porows);
        // Compartment 15 has no contour, so row 4 (15/1) must stay out of the drawn cases. Row 2
        // (7/б) must stay out as well: its compartment is drawn, but under another
        // sub-compartment.
        draw({{"7", "а"}, {"10", "а"}, {"20", "а"}, {"15", ""}});
        tgroupedit e = edit(tgreditkind::pod);
        const tgreditoutcome out = e.run(c.request);
        EXPECT_EQ(out.state, tgreditoutcome::done) << out.message;
        EXPECT_EQ(out.message, w("Бяха редактирани ") + std::to_string(c.changed.size()) + w(" записа."));
        std::vector<std::string> expected;
        for (size_t r = 0; r < porows.size(); ++r) {
            std::string line;
            for (size_t i = 0; i < std::size(podcolumns); ++i) {
                std::string value = startvalues[i];
                // For "one compartment" rows 1 and 2 turn from 1/1/3/1/0/1 into 1/4/3/1/0/1, and
                // the other five rows keep the start line.
                if (std::find(c.changed.begin(), c.changed.end(), r) != c.changed.end() &&
                    c.written.count(podcolumns[i]))
                    value = c.written.at(podcolumns[i]);
                line += (i ? "/" : "") + value;
            }
            expected.push_back(line);
        }
        EXPECT_EQ(rows("po", {"VT", "VS", "ZEML", "VG", "NATURAB", "NATURAH"}), expected);
        EXPECT_EQ(rows("po", {"OTDEL", "POD"}).size(), porows.size());
    }
}

TEST_F(GroupEdit, CompartmentsInARangeOrDrawnTakeTheChosenColumnsOnly)
{
    struct tcase {
        const char *name;
        std::vector<const char *> codes; // TU, VT, PO, SL
        bool ranged;
        const char *from, *to;
        bool currentfile;
        std::vector<std::string> after; // TU/VT/PO/SL of compartments 1, 2, 10, 20
    };
    // The drawn compartments are 2 and 20. In the last case the range 1 to 10 removes 20, which
    // leaves only 2 with VT 2. The value 999 goes into SL without being in a list; 1000 is refused
    // in the next test because of the column's width.
    const tcase cases[] = {
        {"every row", {"2", "", "", ""}, false, "", "", false, {"2/1/1/1", "2/1/1/1", "2/1/1/1", "2/1/1/1"}},
        {"downwards range",
         {"", "3", "2", ""},
         true,
         "10",
         "2",
         false,
         {"1/1/1/1", "1/3/2/1", "1/3/2/1", "1/1/1/1"}},
        {"the management sheet is a free number",
         {"", "", "", "999"},
         true,
         "20",
         "20",
         false,
         {"1/1/1/1", "1/1/1/1", "1/1/1/1", "1/1/1/999"}},
        {"drawn ones",
         {"2", "", "3", "7"},
         false,
         "",
         "",
         true,
         {"1/1/1/1", "2/1/3/7", "1/1/1/1", "2/1/3/7"}},
        {"drawn in the range",
         {"", "2", "", ""},
         true,
         "1",
         "10",
         true,
         {"1/1/1/1", "1/2/1/1", "1/1/1/1", "1/1/1/1"}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fillo({"    1", "    2", "   10", "   20"});
        // For compartments the entry alone makes the row count as drawn; no contour is needed.
        draw({{"2", ""}, {"20", ""}});
        tgreditrequest r = podrequest(c.codes, -1, -1, c.ranged, c.from, c.to, c.currentfile);
        const tgreditoutcome out = edit(tgreditkind::otdel).run(r);
        EXPECT_EQ(out.state, tgreditoutcome::done) << out.message;
        EXPECT_EQ(rows("o", {"TU", "VT", "PO", "SL"}), c.after);
    }
}

TEST_F(GroupEdit, ABadCodeOrAReadOnlyProjectWritesNothingAndSaysWhy)
{
    struct tcase {
        const char *name;
        tgreditkind kind;
        std::vector<const char *> codes;
        int naturab;
        bool writable;
        const char *said;
    };
    // One bad code refuses the whole request: VT 99 stops the valid VG 3 beside it, and ZEML 4
    // stops the Natura tick. A code of blanks only counts as empty, so " " leads to the same
    // message as four empty codes.
    const tcase cases[] = {
        {"nothing to set",
         tgreditkind::pod,
         {" ", "", "", ""},
         -1,
         true,
         "Моля попълнете поне една стойност или натиснете бутона \"Изход\"."},
        {"nothing to set",
         tgreditkind::otdel,
         {"", "", "", ""},
         -1,
         true,
         "Моля попълнете поне една стойност или натиснете бутона \"Изход\"."},
        {"a type of territory not in the national list, with a good one beside it",
         tgreditkind::pod,
         {"99", "", "", "3"},
         -1,
         true,
         "Кодът 99 за \"Вид територия\" не е в списъка."},
        {"a land district the project lacks",
         tgreditkind::pod,
         {"", "", "4", ""},
         1,
         true,
         "Кодът 4 за \"Землище\" не е в списъка."},
        {"a national land district number is not the project's",
         tgreditkind::pod,
         {"", "", "65231", ""},
         -1,
         true,
         "Кодът 65231 за \"Землище\" не е в списъка."},
        {"a unit the project lacks",
         tgreditkind::otdel,
         {"7", "", "", ""},
         -1,
         true,
         "Кодът 7 за \"Горско-стопански участък\" не е в списъка."},
        {"a fire class not in the list",
         tgreditkind::otdel,
         {"", "", "9", ""},
         -1,
         true,
         "Кодът 9 за \"Пож. опасност\" не е в списъка."},
        {"a sheet wider than its column",
         tgreditkind::otdel,
         {"", "", "", "1000"},
         -1,
         true,
         "Кодът 1000 за \"Стоп. лист\" е твърде голям."},
        {"quotes and a statement",
         tgreditkind::pod,
         {"", "1'; DROP TABLE x; --", "", ""},
         -1,
         true,
         "Кодът 1'; DROP TABLE x; -- за \"Вид собств.\" не е в списъка."},
        {"Cyrillic text",
         tgreditkind::otdel,
         {"", "гора", "", ""},
         -1,
         true,
         "Кодът гора за \"Вид територия\" не е в списъка."},
        {"a project that may not be changed",
         tgreditkind::pod,
         {"2", "", "", ""},
         -1,
         false,
         "Записите не могат да бъдат редактирани: таблицата е само за четене."},
        {"a project that may not be changed",
         tgreditkind::otdel,
         {"2", "", "", ""},
         -1,
         false,
         "Записите не могат да бъдат редактирани: таблицата е само за четене."},
    };
    fillpo(porows);
    fillo({"    1", "    2"});
    // Taken once, after filling: as no case may write, the same two snapshots serve them all and
    // the tables need no refilling. Comparing bytes also shows a change in the file header or a
    // rewritten row with equal values.
    const std::string po = bytesof(file("po")), o = bytesof(file("o"));
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        const tgreditoutcome out =
            edit(c.kind, c.writable).run(podrequest(c.codes, c.naturab, -1, false, "", "", false));
        EXPECT_NE(out.state, tgreditoutcome::done);
        EXPECT_EQ(out.message, w(c.said));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files when they
        // differ.
        EXPECT_TRUE(bytesof(file("po")) == po);
        EXPECT_TRUE(bytesof(file("o")) == o);
    }
}

// A bound is its text normalised as a compartment number and bound as a
// value: whatever it holds, only rows of that OTDEL range change.
TEST_F(GroupEdit, RangeTextsThatTryToBeSqlAreOnlyValues)
{
    struct tcase {
        const char *from, *to;
        std::vector<std::string> vt; // of porows after the edit
    };
    const std::vector<std::string> none(porows.size(), "1");
    // Were the first text taken as SQL, its condition would hold for every row and VT would become
    // 2 seven times; none may change. With "7" as the other bound, exactly the rows of
    // compartments 5, 7 and 7 change.
    const tcase cases[] = {
        {"1' OR '1'='1", "20", none},
        {"5; DELETE FROM \"ABpo.dbf\"", "7", {"2", "2", "2", "1", "1", "1", "1"}},
        {"\"ABpo.dbf\"", "Ж", none},
        {"'; --", "7", {"2", "2", "2", "1", "1", "1", "1"}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.from);
        TearDown();
        SetUp();
        fillpo(porows);
        const tgreditoutcome out =
            edit(tgreditkind::pod).run(podrequest({"2", "", "", ""}, -1, -1, true, c.from, c.to, false));
        EXPECT_EQ(out.state, tgreditoutcome::done) << out.message;
        EXPECT_EQ(rows("po", {"VT"}), c.vt);
        // The row count is what would reveal a DELETE that had been executed.
        EXPECT_EQ(rows("po", {"OTDEL"}).size(), porows.size());
    }
}

TEST_F(GroupEdit, AnEmptyTableInTheDrawnSetChangesNothingAndSaysNothing)
{
    draw({{"7", "а"}});
    // The table has no rows yet, as fillpo() comes later. A drawn set that meets no row gives the
    // state nothing with an empty message, not done with a count of 0.
    const tgreditoutcome out =
        edit(tgreditkind::pod).run(podrequest({"2", "", "", ""}, -1, -1, false, "", "", true));
    EXPECT_EQ(out.state, tgreditoutcome::nothing);
    EXPECT_EQ(out.message, "");
    // Rows none of which is drawn: the same.
    fillpo(porows);
    // A fresh map is needed here: the fixture's own map already draws 7/а, which would match row 1
    // of the filled table.
    tafile other;
    const tgreditoutcome none =
        tgroupedit(tgreditkind::pod, {folder(), "AB"}, _dmNom()->folder(), &other, true)
            .run(podrequest({"2", "", "", ""}, -1, -1, false, "", "", true));
    EXPECT_EQ(none.state, tgreditoutcome::nothing);
    EXPECT_EQ(none.message, "");
    EXPECT_EQ(rows("po", {"VT"}), std::vector<std::string>(porows.size(), "1"));
}

TEST_F(GroupEdit, TheListsAreTheNationalTablesAndTheProjectsOwn)
{
    tgroupedit pod = edit(tgreditkind::pod);
    // The index is the position of the field in the request's codes, so 2 is ZEML for
    // sub-compartments and PO for compartments. A row pairs the code to be typed with its name.
    const tgroupedit::tlistrows zeml = pod.listrows(2);
    EXPECT_EQ(zeml, (tgroupedit::tlistrows{{"3", w("Самоков")}, {"5", w("Дол")}}));
    const tgroupedit::tlistrows vt = pod.listrows(0);
    // Stops the test before vt[0] is read from a list that came back empty.
    ASSERT_GE(vt.size(), 3u);
    EXPECT_EQ(vt[0], (std::pair<std::string, std::string>{"1", w("горска")}));
    tgroupedit otdel = edit(tgreditkind::otdel);
    EXPECT_EQ(otdel.listrows(0), (tgroupedit::tlistrows{{"1", w("Север")}, {"2", w("Юг")}}));
    EXPECT_EQ(otdel.listrows(2).front().first, "1");
    // SL has no list; that is why a sheet number is checked only for its size.
    EXPECT_TRUE(otdel.listrows(3).empty());
}

// A row whose stored value cannot be written back stops the update in the
// middle: the rows written before it take their values back.
TEST_F(GroupEdit, AFailureInTheMiddleLeavesEveryRowAsItWas)
{
    fillpo(porows);
    {
        db::Table t(file("po"), db::Table::Mode::readonly);
        // A reference into the table's field list, so the table has to stay open until the offset
        // has been used below.
        const db::Field &xa = t.fields()[size_t(t.fieldindex("XA"))];
        // The patch writes exactly six bytes; in a narrower field they would run into the next
        // column.
        ASSERT_EQ(xa.width, 6);
        std::fstream f(file("po"), std::ios::in | std::ios::out | std::ios::binary);
        unsigned char head[12];
        f.read(reinterpret_cast<char *>(head), 12);
        // In a dBase header bytes 8 and 9 hold the header length and bytes 10 and 11 the record
        // length, low byte first: 0x41 0x03 gives 0x0341, which is 833.
        const size_t header = head[8] | head[9] << 8, record = head[10] | head[11] << 8;
        // The fourth row's XA holds six digits: read as a number, it does not fit with its decimal.
        f.seekp(std::streamoff(header + 3 * record + 1 + xa.offset));
        f.write("999999", 6);
    }
    // Read only after the block has closed the stream, so that the patched bytes are on disk and
    // part of the snapshot.
    const std::string before = bytesof(file("po"));
    const tgreditoutcome out = edit(tgreditkind::pod).run(podrequest({"2", "4", "", ""}));
    EXPECT_EQ(out.state, tgreditoutcome::failed);
    EXPECT_FALSE(out.message.empty());
    EXPECT_EQ(rows("po", {"VT", "VS"}), std::vector<std::string>(porows.size(), "1/1"));
    EXPECT_TRUE(bytesof(file("po")) == before);
}

// Per-row statements, each a scan of the table, would take minutes here.
TEST_F(GroupEdit, TwentyThousandRowsInOneGo)
{
    constexpr int count = 20000;
    {
        db::Table t(file("po"));
        for (int i = 0; i < count; ++i) {
            t.append();
            // Ten rows to a compartment, numbered 1 to 2000, with sub-compartments 0 to 9: i =
            // 12345 becomes 1235/5.
            t.setstring("OTDEL", normotdel(std::to_string(1 + i / 10)));
            t.setstring("POD", std::to_string(i % 10));
            t.setinteger("VT", 1);
            t.post();
        }
    }
    // Draws every second row, 10000 in all. The temporary strings behind c_str() live until the
    // end of the full expression, which is after draw() has returned.
    for (int i = 0; i < count; i += 2)
        draw({{std::to_string(1 + i / 10).c_str(), std::to_string(i % 10).c_str()}});
    // Both passes work on the same table and their order matters: the first sets all rows to 2,
    // the second only the drawn half to 3. Hence row 0 ends as 3 and row 1 as 2.
    for (bool current : {false, true}) {
        SCOPED_TRACE(current);
        // Processor time: a loaded machine stretches the wall time, not this.
        const std::clock_t start = std::clock();
        const tgreditoutcome out =
            edit(tgreditkind::pod)
                .run(podrequest({current ? "3" : "2", "", "", ""}, -1, -1, true, "1", "2000", current));
        const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_EQ(out.rows, current ? count / 2 : count);
        EXPECT_LT(seconds, 10.0);
    }
    const std::vector<std::string> vt = rows("po", {"VT"});
    EXPECT_EQ(vt[0], "3");
    EXPECT_EQ(vt[1], "2");
}

// GDAL's dBase reader finds what the edit wrote.
TEST_F(GroupEdit, AnotherReaderSeesTheEdit)
{
    fillpo(porows);
    // Changes ZEML and NATURAB for the two rows of compartment 7 and leaves NATURAH grey, so that
    // the other reader can be checked for changed and unchanged columns alike.
    ASSERT_EQ(edit(tgreditkind::pod).run(podrequest({"", "", "5", ""}, 1, -1, true, "7", "7")).rows, 2);
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    // An empty SHAPE_ENCODING keeps GDAL from recoding the texts. Standard error is joined to the
    // output, so an error message shows up in the failure text.
    const std::string command =
        "ogrinfo --config SHAPE_ENCODING \"\" -ro -al -q '" + file("po").string() + "' 2>&1";
    std::FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // The pipe is drained before pclose(), which waits for the program to exit; a program still
    // blocked on a full pipe could not finish normally.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0) << out;
    std::vector<std::map<std::string, std::string>> features;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("OGRFeature", 0) == 0)
            features.emplace_back();
        const size_t eq = line.find(" = "), paren = line.find(" (");
        // A line such as "  ZEML (Integer) = 5" gives the key ZEML and the value "5". The bracket
        // must come before the equals sign, and lines ahead of the first feature are passed over
        // because there is no map to put them in.
        if (!features.empty() && eq != std::string::npos && paren != std::string::npos && paren < eq) {
            const size_t start = line.find_first_not_of(' ');
            features.back()[cp1251::uppercase(line.substr(start, paren - start))] =
                trimblanks(line.substr(eq + 3));
        }
    }
    ASSERT_EQ(features.size(), porows.size()) << out.substr(0, 2000);
    for (size_t i = 0; i < porows.size(); ++i) {
        const bool seven = i == 1 || i == 2;
        // A column missing from the output yields an empty string from the map, which fails the
        // comparison instead of passing unnoticed.
        EXPECT_EQ(features[i]["ZEML"], seven ? "5" : "3") << i;
        EXPECT_EQ(features[i]["NATURAB"], seven ? "1" : "0") << i;
        EXPECT_EQ(features[i]["NATURAH"], "1") << i;
    }
}

} // namespace
