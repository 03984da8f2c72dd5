// The query builder without its window: conditions run through local SQL
// over a small sub-compartment table, bounds in their stored form, the
// saved-query file written and read back, the current-file filter and the
// marks on a map's contour chains.
#include "forest/ui/zaqvka.h"
#include "foundation/codepage.h"
#include "foundation/numtext.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/projdbfile.h"
#include "tests/forest_ui/nomproject.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace
{

using nomtest::w;

// Runs the query builder over five known sub-compartments, so the rows a condition finds can be
// worked out by hand. The fixture writes porows into the project's table, builder() makes a fresh
// tallsearch over it, and a test sets conditions(), calls search() and reads the outcome from
// shown() and label(). The decimal separator is a global setting that decides how typed bounds are
// read, so the fixture saves and restores it. Bound conversion and query-line parsing are plain
// functions and are tested without a project. The last fixture adds a map whose contours only
// partly match the table.
struct tporow {
    const char *otdel; // stored form
    const char *pod;   // typed; stored in its normal form
    int vt;
    double xa;
    const char *shema; // UTF-8, null for none
};

// Compartment 12 has sub-compartments 1 and "а"; 3 has 2 and 5; 123 has 1.
const tporow porows[] = {
    {"   12", "1", 1, 2.5, "a'b;c"}, {"   12", "а", 2, 6.0, "Схема"}, {"    3", "2", 3, 4.9, nullptr},
    {"    3", "5", 5, 1.0, "x"},     {"  123", "1", 4, 7.5, "y"},
};

// Strips the padding of both stored forms, so "   12" and "     1  " become "12/1".
std::string key(const std::string &otdel, const std::string &pod)
{
    return trimblanks(otdel) + "/" + trimblanks(pod);
}

class QueryBuilder : public nomtest::tnomproject
{
  protected:
    void SetUp() override
    {
        tnomproject::SetUp();
        // The unit that the rows' TU 4 refers to; its name must come back in the results.
        units({{4, "Първи участък"}});
        db::Table t(file("po"));
        for (const tporow &r : porows) {
            t.append();
            t.setstring("OTDEL", r.otdel);
            // Stores the padded form: "1" becomes "     1  " and "а" becomes "       а", leaving a
            // number two places for letters after it.
            t.setstring("POD", normpod(w(r.pod)));
            t.setinteger("VT", r.vt);
            t.setfloat("XA", r.xa);
            t.setinteger("TU", 4);
            // A null leaves SHEMA unwritten, which gives the condition with both bounds empty its
            // one row, 3/2.
            if (r.shema)
                t.setstring("SHEMA", w(r.shema));
            t.post();
        }
        saved = formatsettings;
    }
    void TearDown() override
    {
        // Puts the separator back for whichever test runs next in this process.
        formatsettings = saved;
        tnomproject::TearDown();
    }

    // Without a map there is no current file to filter by or mark; the tests on the map pass one.
    std::unique_ptr<tallsearch> builder(tafile *map = nullptr)
    {
        return std::make_unique<tallsearch>(tprojectplace{folder(), "AB"}, map, _dmNom());
    }
    // Takes the field by name and stores its row number in the field table, where 0 means no
    // field.
    static tcondition cond(const char *connector, const char *field, const char *lower, const char *upper)
    {
        return {w(connector), defsqlrow(field), w(lower), w(upper)};
    }
    // The rows found as "compartment/sub-compartment", sorted.
    static std::set<std::string> found(const tallsearch &search)
    {
        // A set sorts the keys but merges equal ones, so a row returned twice does not show here.
        std::set<std::string> rows;
        for (const tresultrow &r : search.shown())
            rows.insert(key(r.otdel, r.pod));
        return rows;
    }

    tformatsettings saved;
};

TEST_F(QueryBuilder, ConditionsSelectTheRowsTheyDescribe)
{
    // "OR NOT" traced: VT 1 to 3 gives 12/1, 12/а and 3/2; XA from 5 gives 12/а and 123/1, so its
    // negation gives 12/1, 3/2 and 3/5; together that is all but 123/1. In "AND binds before OR",
    // 3/5 with XA 1.0 is the telling row: read from left to right, the last condition would drop
    // it.
    struct tcase {
        const char *name;
        char separator;
        std::vector<tcondition> rows;
        std::set<std::string> expected; // UTF-8
    } cases[] = {
        {"a compartment's bounds equal is an equality on the padded key",
         ',',
         {cond("", "OTDEL", "12", "12")},
         {"12/1", "12/а"}},
        {"both bounds empty is a null field", ',', {cond("", "SHEMA", "", "")}, {"3/2"}},
        {"OR NOT negates its own condition alone",
         ',',
         {cond("", "VT", "1", "3"), cond("ИЛИ НЕ", "XA", "5", "")},
         {"12/1", "12/а", "3/2", "3/5"}},
        {"AND binds before OR",
         ',',
         {cond("", "VT", "5", "5"), cond("ИЛИ", "OTDEL", "12", "12"), cond("И", "XA", "5", "")},
         {"3/5", "12/а"}},
        {"AND NOT takes the whole range",
         ',',
         {cond("", "OTDEL", "12", "12"), cond("И НЕ", "VT", "1", "1")},
         {"12/а"}},
        {"any other connector text is AND",
         ',',
         {cond("", "OTDEL", "3", "3"), cond("НЕ", "VT", "", "3")},
         {"3/2"}},
        {"a decimal comma is the point", ',', {cond("", "XA", "2,5", "2,5")}, {"12/1"}},
        {"only an upper bound", ',', {cond("", "XA", "", " 2,5 ")}, {"12/1", "3/5"}},
        {"with a point as separator a point is typed", '.', {cond("", "XA", "4.9", "7")}, {"12/а", "3/2"}},
        {"a row without a field is skipped, and the next has no connector",
         ',',
         {{"", 0, "1", "1"}, cond("ИЛИ", "VT", "4", "4")},
         {"123/1"}},
        {"a sub-compartment typed without padding", ',', {cond("", "POD", "1", "1")}, {"12/1", "123/1"}},
        {"a Cyrillic sub-compartment", ',', {cond("", "POD", "а", "а")}, {"12/а"}},
        {"quotes and semicolons are found literally", ',', {cond("", "SHEMA", "a'b;c", "a'b;c")}, {"12/1"}},
        {"Cyrillic text is found literally", ',', {cond("", "SHEMA", "Схема", "Схема")}, {"12/а"}},
        {"an injected OR finds nothing", ',', {cond("", "SHEMA", "x' OR 'a'='a", "x' OR 'a'='a")}, {}},
        {"an injected statement finds nothing", ',', {cond("", "OTDEL", "1; DELETE FROM x", "")}, {}},
    };
    // Taken before the first query, so that the comparison after the loop covers all of them, also
    // the bounds that look like SQL.
    const std::string before = nomtest::bytesof(file("po"));
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // The separator is set before the builder is made, and differs from case to case.
        formatsettings.decimalseparator = c.separator;
        auto search = builder();
        search->conditions() = c.rows;
        std::string error;
        EXPECT_TRUE(search->search(false, error)) << error;
        std::set<std::string> expected;
        for (const std::string &e : c.expected)
            expected.insert(w(e.c_str()));
        EXPECT_EQ(found(*search), expected);
        // The label counts rows rather than distinct keys, so it would show a duplicate that
        // found() hides.
        EXPECT_EQ(search->label(), w(("Намерени са " + std::to_string(expected.size()) + " записа").c_str()));
    }
    // Nothing above wrote to the table.
    EXPECT_EQ(nomtest::bytesof(file("po")), before);
}

TEST_F(QueryBuilder, ResultRowsCarryTheLookedUpNames)
{
    auto search = builder();
    // Matches 12/а alone, which the checks on the first row rely on.
    search->conditions() = {cond("", "POD", "а", "а")};
    std::string error;
    ASSERT_TRUE(search->search(false, error)) << error;
    ASSERT_EQ(search->shown().size(), 1u);
    const tresultrow &r = search->shown().front();
    // The value is text with one decimal and a point.
    EXPECT_EQ(r.xa, "6.0");
    EXPECT_EQ(r.vt, "2");
    EXPECT_EQ(r.tuname, w("Първи участък"));
    // The expected name is read from the nomenclature itself, so the next check is needed: two
    // empty names would also be equal.
    EXPECT_EQ(r.vtname, _dmNom()->codename("tNVT", 2));
    EXPECT_FALSE(r.vtname.empty());
}

TEST_F(QueryBuilder, WithoutAFieldNothingRunsAndABadBoundLeavesNoResults)
{
    auto search = builder();
    search->conditions() = {cond("", "OTDEL", "3", "3")};
    std::string error;
    ASSERT_TRUE(search->search(false, error));
    // Kept because a failed search must leave the label of the last good one standing.
    const std::string label = search->label();

    // No row with a field: the results stay.
    search->conditions() = {{"", 0, "5", ""}, {w("ИЛИ"), 0, "", ""}};
    // False with an empty error means there was nothing to run, and the two rows of compartment 3
    // stay. A bad bound also gives false, but with an error, and clears the results.
    EXPECT_FALSE(search->search(false, error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(search->shown().size(), 2u);

    // Letters, a number with something after it, and a fraction in SECHGOD are all refused.
    struct tcase {
        const char *field, *lower;
    } bad[] = {{"VT", "abc"}, {"XA", "2,5x"}, {"SECHGOD", "1.5"}};
    for (const tcase &c : bad) {
        SCOPED_TRACE(c.field);
        search->conditions() = {cond("", c.field, c.lower, "")};
        error.clear();
        EXPECT_FALSE(search->search(false, error));
        // The message must name the field, so that the user can tell which row to correct.
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
        EXPECT_FALSE(search->hasresults());
        EXPECT_TRUE(search->shown().empty());
        EXPECT_EQ(search->label(), label);
    }
}

TEST(QueryBounds, TakeTheFormTheTableStores)
{
    // Compartments are trimmed and then padded to five places, so "12" and " 12 " give the same
    // key. SHEMA keeps its outer blanks, yet blanks alone count as no bound. A comma becomes a
    // point only when it is the separator: with '.' set, "2,5" stays as typed.
    struct tcase {
        const char *field, *typed;
        char separator;
        const char *expected; // UTF-8
    } cases[] = {
        {"OTDEL", "12", ',', "   12"}, {"OTDEL", " 12 ", ',', "   12"}, {"OTDEL", "  ", ',', ""},
        {"POD", "1", ',', "     1  "}, {"POD", "а", ',', "       а"},   {"SHEMA", " a b ", ',', " a b "},
        {"SHEMA", " ", ',', ""},       {"VT", " 7 ", ',', "7"},         {"XA", " 2,5 ", ',', "2.5"},
        {"XA", "2,5", '.', "2,5"},     {"LAREA", "1,25", ',', "1.25"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        EXPECT_EQ(boundvalue(defsqlrow(c.field), w(c.typed), c.separator), w(c.expected));
    }
    // Row numbers count from 1, so the last field, VS, has the number equal to the size. Names are
    // matched by case, and 0 means not found. Adding or moving a field shifts the numbers written
    // out in SavedQueryLines.
    EXPECT_EQ(tdefssql().size(), 70u);
    EXPECT_EQ(defsqlrow("VS"), 70);
    EXPECT_EQ(defsqlrow("vs"), 0);
}

TEST_F(QueryBuilder, SavedQueryFileReadsBackTheGrid)
{
    auto search = builder();
    search->conditions() = {cond("", "OTDEL", "12", "12"),
                            cond("ИЛИ НЕ", "XA", "  2,5", "5"),
                            {w("И"), 0, "x", "y"},
                            cond("И НЕ", "SHEMA", "Схема", "a;b")};
    const std::string path = folder() + "query.zlk";
    std::string error;
    ASSERT_TRUE(search->savefile(path, error)) << error;
    // One line per row as connector;field;lower;upper, in Windows-1251 with CR LF. A row without a
    // field leaves its place empty, as in "И;;x;y". Nothing is escaped: "a;b" survives because the
    // upper bound is the rest of the line.
    EXPECT_EQ(nomtest::bytesof(path),
              w(";OTDEL;12;12\r\nИЛИ НЕ;XA;  2,5;5\r\nИ;;x;y\r\nИ НЕ;SHEMA;Схема;a;b\r\n"));

    auto back = builder();
    // Gives the second builder a row of its own, to show that loading replaces the conditions
    // instead of adding to them.
    back->newcondition();
    ASSERT_TRUE(back->loadfile(path, error)) << error;
    std::vector<tcondition> expected = search->conditions();
    expected[1].lower = "2,5"; // the blanks after ";" are dropped
    EXPECT_EQ(back->conditions(), expected);

    // A file that cannot be written leaves what was there.
    EXPECT_FALSE(search->savefile(folder() + "missing/query.zlk", error));
    EXPECT_FALSE(back->loadfile(folder() + "missing.zlk", error));
    EXPECT_EQ(back->conditions(), expected);
    // Nor is a file far larger than any query read.
    std::ofstream(folder() + "big.zlk", std::ios::binary) << std::string(zlkmaxbytes + 1, ';');
    EXPECT_FALSE(back->loadfile(folder() + "big.zlk", error));
    EXPECT_EQ(back->conditions(), expected);
}

TEST(SavedQueryLines, AreReadTolerantly)
{
    // The numbers are rows of the field table: 2 is POD, 4 XA, 7 VT and 10 VP. The first row has
    // nothing to connect to, so a leading "И" is dropped. Parts missing at the end of a line are
    // empty, and an empty file still gives one empty row.
    struct tcase {
        const char *name;
        std::string bytes; // UTF-8
        std::vector<tcondition> expected;
    } cases[] = {
        {"empty file", "", {{}}},
        {"LF ends and no last end", "И;VT;1;2\nИЛИ;XA;3", {{"", 7, "1", "2"}, {w("ИЛИ"), 4, "3", ""}}},
        {"a lone CR ends a line", ";VT;1;2\rИ;VP", {{"", 7, "1", "2"}, {w("И"), 10, "", ""}}},
        {"blank lines are empty rows", "\r\n  \r\n;VT;1;1\r\n", {{}, {}, {"", 7, "1", "1"}}},
        {"an unknown field is none", ";vt;1;1\r\n;NOSUCH;2;2", {{"", 0, "1", "1"}, {"", 0, "2", "2"}}},
        {"the rest of the line is the upper bound", ";POD; 1 ;2;3;", {{"", 2, "1 ", "2;3;"}}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zlkconditions(w(c.bytes.c_str())), c.expected);
    }
    // The length is given because the text starts with a zero byte, at which a plain literal would
    // end. An unknown connector and field are dropped, while the bound keeps its byte unchanged.
    EXPECT_EQ(zlkconditions(std::string("\0\xff;\x01;\xfe", 6)),
              (std::vector<tcondition>{{"", 0, "\xfe", ""}}));
}

TEST_F(QueryBuilder, CurrentQueryOutlivesTheBuilder)
{
    // The current query is shared by the whole process, so it is cleared here and again at the end
    // to keep the tests independent.
    currentzaqvka().clear();
    auto first = builder();
    first->conditions() = {cond("", "VT", "1", "3"), cond("ИЛИ", "POD", "а", "")};
    auto untouched = builder();
    untouched->loadzaqvka();
    // With nothing saved, loading leaves one empty row, and the conditions in first are not seen
    // until it saves them.
    EXPECT_EQ(untouched->conditions(), std::vector<tcondition>(1));
    first->savezaqvka();
    auto next = builder();
    next->loadzaqvka();
    EXPECT_EQ(next->conditions(), first->conditions());
    currentzaqvka().clear();
}

// Compartment 12 drawn with sub-compartment 1 in two parts and "а"; 3 with 2.
class QueryBuilderOnTheMap : public QueryBuilder
{
  protected:
    void SetUp() override
    {
        QueryBuilder::SetUp();
        // The map and the table differ on purpose: 12/1 has two contours, 12/б has no row in the
        // table, and rows 3/5 and 123/1 are not drawn.
        for (auto [otdel, pod] : {std::pair{"12", "1"}, std::pair{"12", "1"}, std::pair{"12", "а"},
                                  std::pair{"12", "б"}, std::pair{"3", "2"}}) {
            totdel *entry = nullptr;
            // Compartment 12 comes up four times but must be added once, with its contours on one
            // chain.
            if (!map.findotdel(otdel, entry))
                entry = map.addotdel(otdel);
            tcontour *c = newpodcontour();
            // Contour names are kept in the MIK code page, unlike the table's Windows-1251;
            // selected() converts them back.
            c->name = wintomik(w(pod));
            map.insertcontour(entry, c);
        }
    }
    std::multiset<std::string> selected()
    {
        // A multiset, because the two parts of 12/1 give equal marks and both must be seen.
        std::multiset<std::string> marks;
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
                marks.insert(trimblanks(map.otdels().at(i)->name) + "/" + miktowin(c->name) + "=" +
                             std::to_string(c->selected));
        return marks;
    }

    tafile map;
};

TEST_F(QueryBuilderOnTheMap, CurrentFileFilterAndMarksFollowTheMap)
{
    auto search = builder(&map);
    search->conditions() = {cond("", "XA", "2", "")};
    std::string error;
    ASSERT_TRUE(search->search(false, error)) << error;
    // XA from 2 finds 12/1, 12/а, 3/2 and 123/1; the filter then drops 123/1, which is not on the
    // map.
    EXPECT_EQ(search->shown().size(), 4u);

    search->setcurrentfile(true);
    EXPECT_EQ(found(*search), (std::set<std::string>{"12/1", w("12/а"), "3/2"}));
    EXPECT_EQ(search->label(), w("Намерени са 3 записа"));

    // Returns the number of rows, 3, although four contours are marked, since 12/1 has two parts.
    EXPECT_EQ(search->setselected(true), 3);
    EXPECT_EQ(selected(),
              (std::multiset<std::string>{"12/1=1", "12/1=1", w("12/а=1"), w("12/б=0"), "3/2=1"}));
    search->conditions() = {cond("", "POD", "1", "1")};
    ASSERT_TRUE(search->search(true, error));
    // Only 12/1 is both found and drawn. Both its parts lose the mark, while 12/а and 3/2 keep
    // theirs from the earlier query.
    EXPECT_EQ(search->setselected(false), 1);
    EXPECT_EQ(selected(),
              (std::multiset<std::string>{"12/1=0", "12/1=0", w("12/а=1"), w("12/б=0"), "3/2=1"}));

    // Turning the filter off brings 123/1 back without a new search, so the filter hides rows and
    // does not discard them.
    search->setcurrentfile(false);
    EXPECT_EQ(found(*search), (std::set<std::string>{"12/1", "123/1"}));
    EXPECT_EQ(search->label(), w("Намерени са 2 записа"));
}

} // namespace
