#include "project/exchange/zemwriter.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/texts.h"
#include "project/exchange/zemformat.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using maptest::addline;
using maptest::addring;

// Two character units per character, whatever the font.
float fakewidth(int, std::string_view text)
{
    return 2.0f * float(text.size());
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

// The D rows of one table.
std::vector<std::string> rows(const std::string &text, const std::string &table)
{
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string &l : lines(text)) {
        if (l == "TABLE " + table)
            inside = true;
        else if (l == "END_TABLE")
            inside = false;
        else if (inside && l.starts_with("D "))
            out.push_back(l.substr(2));
    }
    return out;
}

std::vector<std::string> values(std::string row)
{
    std::vector<std::string> out;
    while (!row.empty())
        out.push_back(takevalue(row));
    return out;
}

class ZemWriterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        nomtables().reset();
        linetypes()[1].exchangecode = 1;
        texttypes()[5].exchangecode = 4;
        texttypes()[5].style.width = 1;  // mm: 10 map units at 1:10000
        texttypes()[5].style.height = 2; // mm: 20 map units
        texttypes()[5].style.font = 1;
        setnomscale(5000);
        map.originx = 8530000;
        map.originy = 4540000;
    }
    void TearDown() override { nomtables().reset(); }

    // Two squares side by side sharing the middle line.
    void twocontours(std::string_view otdel, std::string_view first, std::string_view second)
    {
        tline *bottom1 = addline(map, {{0, 0}, {100, 0}});
        tline *bottom2 = addline(map, {{100, 0}, {200, 0}});
        tline *right = addline(map, {{200, 0}, {200, 100}});
        tline *top2 = addline(map, {{200, 100}, {100, 100}});
        tline *top1 = addline(map, {{100, 100}, {0, 100}});
        tline *left = addline(map, {{0, 100}, {0, 0}});
        tline *middle = addline(map, {{100, 0}, {100, 100}});
        totdel *o = maptest::otdel(map, otdel);
        a = addring(map, o, wintomik(first), {{bottom1, true}, {middle, true}, {top1, true}, {left, true}});
        b = addring(map, o, wintomik(second),
                    {{bottom2, true}, {right, true}, {top2, true}, {middle, false}});
    }

    std::string compose(int32_t version)
    {
        tcadfile writer(map, version, nullptr, "65231", "name"_w.data(), "LESO", "unused", fakewidth);
        writer.compose();
        return writer.text();
    }

    tscriptedasker asker;
    taskerscope scope{&asker};
    tafile map;
    tcontour *a = nullptr, *b = nullptr;
};

TEST_F(ZemWriterTest, WritingLeavesTheMapAndTheNomenclatureAsTheyWere)
{
    twocontours("12", "а", "б");
    for (tline *l = map.lines(1).head; l; l = l->next)
        l->number = 700;
    a->exchangenumber = 4242;
    b->exchangenumber = 4343;
    // A label point outside its contour is written inside it, and stays.
    a->labelx = 500;
    a->labely = 500;
    const float height = texttypes()[5].style.sheight;

    const std::string first = compose(212);
    EXPECT_EQ(mapscale(), 5000.0f);
    EXPECT_EQ(texttypes()[5].style.sheight, height);
    for (tline *l = map.lines(1).head; l; l = l->next)
        EXPECT_EQ(l->number, 700);
    EXPECT_EQ(a->exchangenumber, 4242);
    EXPECT_EQ(b->exchangenumber, 4343);
    EXPECT_EQ(a->labelx, 500.0f);
    EXPECT_NE(first.find("SCALE      1:10000"), std::string::npos);
    // Label points: contour 1 gets a point inside it.
    std::string crecord;
    for (const std::string &l : lines(first))
        if (l.starts_with("C  2     1 "))
            crecord = l;
    ASSERT_FALSE(crecord.empty());
    std::istringstream c(crecord.substr(11));
    double y = 0, x = 0;
    c >> y >> x;
    EXPECT_TRUE(x > 0 && x < 100 && y > 0 && y < 100) << crecord;

    // The same project written again gives the same file: EKNM included.
    EXPECT_EQ(compose(212), first);
}

TEST_F(ZemWriterTest, PointsGoThreeOnTheFirstLineAndFourOnEachFurther)
{
    // New lines go to the head of their type's list: this one is numbered 2.
    addline(map, {{0, 5}, {1, 5}, {2, 5}});
    addline(map, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
    const std::vector<std::string> l = lines(compose(210));
    size_t at = 0;
    while (at < l.size() && !l[at].starts_with("L  1     1 0"))
        ++at;
    ASSERT_LT(at + 4, l.size());
    auto points = [](const std::string &s) { return std::count(s.begin(), s.end(), ';'); };
    EXPECT_EQ(points(l[at + 1]), 3);
    EXPECT_EQ(points(l[at + 2]), 4);
    EXPECT_EQ(l[at + 1].find("    0.0000    0.0000; "), 8u) << l[at + 1];
    EXPECT_TRUE(l[at + 3].starts_with("L  1     2 0")) << l[at + 3];
    EXPECT_EQ(points(l[at + 4]), 3);
    EXPECT_TRUE(l[at + 5].starts_with("T ") || l[at + 5] == "END_LAYER") << l[at + 5];
}

TEST_F(ZemWriterTest, TerritoryKindWithoutProjectTables)
{
    // name, sub-compartment, VT written
    const struct {
        const char *otdel;
        std::string_view pod;
        int vt;
    } cases[] = {{"12", "а", 2}, {"5500", "б", 1}, {"*7", "в", 1}, {"13", "*1", 1}};
    for (const auto &c : cases) {
        tline *l = addline(map, {{0, 0}, {10, 0}, {10, 10}, {0, 0}});
        addring(map, maptest::otdel(map, c.otdel), wintomik(c.pod), {{l, true}});
    }
    const std::vector<std::string> r = rows(compose(212), "PODOTDELI");
    ASSERT_EQ(r.size(), 4u);
    std::vector<int> got;
    for (const std::string &row : r) {
        const std::vector<std::string> v = values(row);
        ASSERT_EQ(v.size(), 15u) << row;
        got.push_back(std::stoi(v[4]));
    }
    // Compartments in name order: "*7", "12", "13", "5500".
    EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 1}));
}

TEST_F(ZemWriterTest, TwoContoursOfOneSubCompartmentGiveTwoIdentsAndOneDescription)
{
    twocontours("12", "а", "а");
    const std::string text = compose(212);
    const std::vector<std::string> podotdeli = rows(text, "PODOTDELI");
    ASSERT_EQ(podotdeli.size(), 2u);
    EXPECT_EQ(values(podotdeli[0])[0], "       1");
    EXPECT_EQ(values(podotdeli[1])[0], "       2");
    EXPECT_EQ(rows(text, "PODOTDELI1").size(), 1u);
    EXPECT_NE(text.find("CONTUR_AREA          1   10000.00"), std::string::npos) << text;
}

// The enterprise's outline (compartment "999") goes back under the identifier
// that marks it, with its area, and no table describes it as a sub-compartment.
TEST_F(ZemWriterTest, TheEnterpriseOutlineKeepsItsIdentifierAndGetsNoRows)
{
    twocontours("12", "а", "б");
    tcontour *outline = maptest::addoutline(map, maptest::otdel(map, "999"), "65231",
                                            {{-10, -10}, {210, -10}, {210, 110}, {-10, 110}});
    outline->exchangenumber = enterpriseoutline;
    a->parent = newparentref();
    a->parent->compartment = "999";
    a->parent->subcompartment = "65231";
    for (int32_t version : {210, 211, 212}) {
        SCOPED_TRACE(version);
        const std::string text = compose(version);
        std::vector<std::string> ids;
        for (const std::string &l : lines(text))
            if (l.starts_with("C ")) {
                std::istringstream record(l.substr(1));
                std::string code, id;
                record >> code >> id;
                ids.push_back(id);
            }
        // Compartments in name order: "12", then "999".
        EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "999000000"}));
        EXPECT_NE(text.find("NUMBER_CONTURS 3\r\n"), std::string::npos);
        // 220 x 120 without the cut-out "а".
        EXPECT_NE(text.find("CONTUR_AREA  999000000   16400.00\r\n"), std::string::npos);
        EXPECT_NE(text.find("CONTUR_SURROUND      1 999000000\r\n"), std::string::npos);
        for (const char *table : {"PODOTDELI", "PODOTDELI1"})
            EXPECT_EQ(rows(text, table).size(), 2u) << table;
    }
}

// The contours no row described stay in compartment "*" of the map; written
// back, they get no rows either, so that they read back as they were and make
// no compartment of their own.
TEST_F(ZemWriterTest, UndescribedContoursAreWrittenWithoutRows)
{
    twocontours("12", "а", "б");
    maptest::addoutline(map, maptest::otdel(map, "*"), "16", {{300, 0}, {400, 0}, {400, 100}, {300, 100}});
    const std::string text = compose(212);
    EXPECT_NE(text.find("NUMBER_CONTURS 3\r\n"), std::string::npos);
    for (const char *table : {"PODOTDELI", "PODOTDELI1"})
        EXPECT_EQ(rows(text, table).size(), 2u) << table;
}

// Every table of a version carries the fields the reader expects of that
// version, in its order, and every row a value for each.
TEST_F(ZemWriterTest, EachVersionWritesTheFieldsTheReaderExpects)
{
    twocontours("12", "а", "б");
    for (int32_t version : {210, 211, 212}) {
        SCOPED_TRACE(version);
        const std::string text = compose(version);
        for (auto [table, kind] :
             {std::pair{"PODOTDELI", tkpodotdeli}, std::pair{"PODOTDELI1", tkpodotdeli1}}) {
            SCOPED_TRACE(table);
            std::vector<std::string> written, expected;
            bool inside = false;
            for (const std::string &l : lines(text)) {
                inside = (inside || l == std::string("TABLE ") + table) && l != "END_TABLE";
                if (inside && l.starts_with("F "))
                    written.push_back(l.substr(2, l.find(' ', 2) - 2));
            }
            for (const tmyfield &f : expectedfields(kind, version))
                expected.emplace_back(f.name);
            EXPECT_EQ(written, expected);
            for (const std::string &row : rows(text, table))
                EXPECT_EQ(values(row).size(), expected.size()) << row;
        }
    }
}

// The F lines carry the fifth column as the format lists it, a listed 0
// included, and nothing where it lists none.
TEST_F(ZemWriterTest, FieldLinesCarryTheListedFifthColumn)
{
    twocontours("12", "а", "б");
    const std::string text = compose(212);
    struct tcase {
        const char *line;
    };
    for (const tcase c : {tcase{"F PCPAREA1  N   8  2  0\r\n"}, tcase{"F PCP1      S   2  0  2\r\n"},
                          tcase{"F SCHEME    C   8  0\r\n"}})
        EXPECT_NE(text.find(c.line), std::string::npos) << c.line;
}

// Each section's gauge runs from its element count down to no more steps than
// that: the sub-compartment tables count their rows, not the compartments.
TEST_F(ZemWriterTest, EachSectionSetsItsGaugeToWhatItSteps)
{
    twocontours("12", "а", "б");
    struct trecorder : tprogress {
        struct tsection {
            std::string caption;
            int64_t range = 0, steps = 0;
        };
        std::vector<tsection> sections;
        void setrange(int64_t maximum) override { sections.back().range = maximum; }
        void setcaption(std::string_view caption) override { sections.push_back({std::string(caption)}); }
        void stepit() override { ++sections.back().steps; }
    } gauge;
    tcadfile writer(map, 212, &gauge, "65231", "name"_w.data(), "LESO", "unused", fakewidth);
    writer.compose();
    bool podotdeli1 = false;
    for (const auto &section : gauge.sections) {
        EXPECT_LE(section.steps, section.range) << section.caption;
        if (section.caption == "Table " + std::string("Подотдели1"_w)) {
            podotdeli1 = true;
            EXPECT_EQ(section.range, 2);
            EXPECT_EQ(section.steps, 2);
        }
    }
    EXPECT_TRUE(podotdeli1);
}

// A cut-out names the contour around it by compartment and sub-compartment,
// compared without the blanks around them; the compartment counts to its
// tenth character.
TEST_F(ZemWriterTest, CutOutNamesItsSurroundingContourByTrimmedNames)
{
    const struct {
        const char *compartment;
        const char *subcompartment;
        bool surrounded;
    } cases[] = {
        {"12", "1", true},  {"  12 ", " 1  ", true}, {"12        7", "1", true}, {"13", "1", false},
        {"12", "3", false}, {"1", "1", false},       {"5", "1", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.compartment) + "/" + c.subcompartment);
        tafile m;
        m.originx = 8530000;
        m.originy = 4540000;
        // A decoy of the same sub-compartment name in another compartment.
        tcontour *decoy =
            maptest::addoutline(m, maptest::otdel(m, "5"), "1", {{500, 0}, {600, 0}, {600, 100}, {500, 100}});
        tcontour *outer =
            maptest::addoutline(m, maptest::otdel(m, "12"), "1", {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        tcontour *inner =
            maptest::addoutline(m, maptest::otdel(m, "12"), "2", {{40, 40}, {60, 40}, {60, 60}, {40, 60}});
        inner->parent = newparentref();
        inner->parent->compartment = c.compartment;
        inner->parent->subcompartment = c.subcompartment;
        tcadfile writer(m, 212, nullptr, "65231", "name"_w.data(), "LESO", "unused", fakewidth);
        writer.compose();
        // Identifiers run over the contours in the map's order.
        std::map<const tcontour *, int32_t> ids;
        int32_t next = 0;
        for (int32_t i = 0; i < m.otdels().count(); ++i)
            for (const tcontour *k = m.otdels().at(i)->contours; k; k = k->next)
                ids[k] = ++next;
        const int32_t expected = ids[std::string_view(c.compartment) == "5" ? decoy : outer];
        const int32_t innerid = ids[inner];
        std::vector<std::string> surround, nested;
        for (const std::string &l : lines(writer.text())) {
            if (l.starts_with("CONTUR_SURROUND"))
                surround.push_back(l);
            if (l.starts_with("CONTUR_NESTED"))
                nested.push_back(l);
        }
        if (!c.surrounded) {
            EXPECT_TRUE(surround.empty()) << writer.text();
            EXPECT_TRUE(nested.empty());
            continue;
        }
        auto six = [](int32_t n) {
            const std::string s = std::to_string(n);
            return std::string(6 - s.size(), ' ') + s;
        };
        EXPECT_EQ(surround, (std::vector<std::string>{"CONTUR_SURROUND " + six(innerid) + six(expected)}));
        EXPECT_EQ(nested, (std::vector<std::string>{"CONTUR_NESTED   " + six(expected) + six(innerid)}));
    }
}

// The file is written as the text is made, in pieces: whatever their number,
// the file holds the composed text and nothing of what was there before.
// The project year goes with the file, so that it is imported into the
// same project folder again; DATE is the day of writing.
TEST_F(ZemWriterTest, TheProjectFolderGivesThePlanDate)
{
    const struct {
        std::string mapname;
        std::string plandate; // empty: no line
    } cases[] = {
        {"/data/AB_2014/les.A", "PLANDATE   01.01.2014"},
        {"C:\\KV\\DATA\\AB_2014\\LES.A", "PLANDATE   01.01.2014"},
        {"/data/AB_2014/", "PLANDATE   01.01.2014"},
        {"/data/les.A", ""},
        {"/data/AB_14/les.A", ""},
        {"/data/AB_1899/les.A", ""},
        {"/data/AB_20x4/les.A", ""},
        {"noname", ""},
    };
    for (const auto &c : cases) {
        map.name = c.mapname;
        const std::vector<std::string> header = lines(compose(212));
        const auto end = std::find(header.begin(), header.end(), "END_HEADER");
        ASSERT_NE(end, header.end());
        std::vector<std::string> plandate;
        std::copy_if(header.begin(), end, std::back_inserter(plandate),
                     [](const std::string &l) { return l.starts_with("PLANDATE"); });
        EXPECT_EQ(plandate,
                  c.plandate.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.plandate})
            << c.mapname;
        EXPECT_EQ(std::count_if(header.begin(), end,
                                [](const std::string &l) { return l.starts_with("PLANDATA"); }),
                  1);
    }
}

TEST_F(ZemWriterTest, WrittenFileHoldsExactlyTheComposedText)
{
    namespace fs = std::filesystem;
    const fs::path dir = kvtest::uniquetempdir("kv_zemwriter");
    fs::create_directories(dir);
    const struct {
        int lines;
        int points;
        size_t before; // bytes of an older file in the place
    } cases[] = {{1, 2, 0}, {1, 2, 5000000}, {500, 40, 0}, {500, 40, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.before) + " bytes before");
        tafile m;
        m.originx = 8530000;
        m.originy = 4540000;
        for (int i = 0; i < c.lines; ++i) {
            std::vector<tfloatpoint> pts;
            for (int k = 0; k < c.points; ++k)
                pts.push_back({float(k * 3 + i), float(i * 7 - k)});
            addline(m, pts);
        }
        const fs::path target = dir / "out.zem";
        fs::remove(target);
        if (c.before > 0)
            std::ofstream(target, std::ios::binary) << std::string(c.before, 'x');
        tcadfile writer(m, 212, nullptr, "65231", "name"_w.data(), "LESO", target.string(), fakewidth);
        ASSERT_TRUE(writer.write());
        tcadfile composer(m, 212, nullptr, "65231", "name"_w.data(), "LESO", "unused", fakewidth);
        composer.compose();
        std::ifstream in(target, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written.size(), composer.text().size());
        EXPECT_TRUE(written == composer.text());
        EXPECT_FALSE(fs::exists(dir / "out.zem.tmp"));
        EXPECT_EQ(writer.linecount(), c.lines);
    }
    // A folder that is not there: refused, and nothing is left behind.
    tcadfile writer(map, 212, nullptr, "65231", "name"_w.data(), "LESO", (dir / "none" / "out.zem").string(),
                    fakewidth);
    EXPECT_FALSE(writer.write());
    EXPECT_FALSE(fs::exists(dir / "none"));
    fs::remove_all(dir);
}

TEST_F(ZemWriterTest, TextPositionIsTheLowerLeftCornerFromTheGivenWidths)
{
    // Right, bottom placement at angle 0: the corner lies 0.2 c + w to the left.
    ttext *t = nullptr;
    newtextat(t, "abc", 5, 2, 1000, 500, 0, 0);
    ASSERT_TRUE(map.inserttext(t, 5));
    // Centre, middle, turned half round: the offsets turn with it.
    ttext *u = nullptr;
    newtextat(u, "ab", 5, 7, 0, 0, 180, 0);
    ASSERT_TRUE(map.inserttext(u, 5));
    std::vector<std::string> records;
    for (const std::string &l : lines(compose(212)))
        if (l.starts_with("T  4"))
            records.push_back(l);
    ASSERT_EQ(records.size(), 2u) << compose(212);
    // c = 10, h = 20; w(abc) = 6 c = 60; w(ab) = 40.
    // u: d = -0.5 (2 + 40) = -21, e = -10, both turned: x = 21, y = 10.
    EXPECT_EQ(records[0], "T  4     1   10.000   21.000  300.000");
    EXPECT_EQ(records[1], "T  4     2  500.000  938.000  100.000");
}

} // namespace
