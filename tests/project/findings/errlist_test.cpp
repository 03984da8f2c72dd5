/*
 * Covers the list through which findings are browsed, and the texts shown with it. Tests write
 * findings through a Terrdbfile on the map's owner file, then build a terrlist on the same map, so
 * writer and reader have to agree on the table's path. The list keeps its type filter, code filter
 * and clicked column between calls, so the order of calls matters. The errlisttexts tests need no
 * table: they pass codes or findings to free functions and compare the Bulgarian text.
 */
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "mapdoc/document/afile.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errlist.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using namespace projecttest;

terror finding(int32_t cod, std::string_view otdel, std::string_view pod, int32_t line, int32_t nom = 0,
               int32_t table = 0, std::string_view spara = {})
{
    return terror(cod, otdel, pod, line, table, 0, 0, nom, spara, {}, {});
}

class errlisttest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        map = std::make_unique<tafile>();
        map->setfilename(at("map.a"));
        // Setting the path does not make the file. The path alone decides where the table goes.
        map->exchangefile = at("AB_1.zem");
    }
    void TearDown() override
    {
        map.reset();
        tempfoldertest::TearDown();
    }
    // Written as the checks write them: through the table of the map's owner file.
    void write(const std::vector<terror> &findings)
    {
        // The table is closed on return, before a terrlist opens it. A failing ASSERT here leaves
        // only this helper, and the calling test goes on.
        Terrdbfile table(errortableowner(*map));
        ASSERT_TRUE(table.isactive());
        for (const terror &e : findings)
            table.append(e);
    }
    // In table order: two errors 111, two possible errors 116, a header error
    // and a property finding 251; no two rows tie in any sort order.
    void writefixture()
    {
        // The line values 5, 2, 0, 9, 4 and 7 all differ, so the tests can name a row by its line
        // alone.
        write({finding(111, "   12", "а"_w, 5, 2, 3), finding(116, "    3", "б"_w, 2), finding(1, "", "", 0),
               finding(111, "    3", "а"_w, 9, 1, 3), finding(251, "    7", "в"_w, 4, 0, 1, "12345.678.9"),
               finding(116, "   12", "г"_w, 7, 0, 4)});
    }
    static std::vector<int32_t> lines(const terrlist &list)
    {
        std::vector<int32_t> out;
        for (const terrrow &r : list.rows())
            out.push_back(r.finding.line);
        return out;
    }

    std::unique_ptr<tafile> map;
};

TEST_F(errlisttest, FindsTheTableWhereTheChecksWriteIt)
{
    {
        terrlist list(*map);
        EXPECT_TRUE(list.missingerrtable());
        EXPECT_TRUE(list.rows().empty());
    }
    // A bare exchange-file name: the table lies beside the map.
    map->exchangefile = "AB_1.zem";
    write({finding(112, "    1", "а"_w, 3)});
    terrlist besidemap(*map);
    EXPECT_FALSE(besidemap.missingerrtable());
    EXPECT_EQ(besidemap.tablefile(), at("AB_1er.dbf"));
    ASSERT_EQ(besidemap.rows().size(), 1u);

    // An exchange file elsewhere: the table lies beside it, not beside the map.
    fs::create_directories(dir / "zem");
    map->exchangefile = at("zem/AB_2.zem");
    write({finding(240, "    4", "б"_w, 8), finding(240, "    4", "в"_w, 9)});
    terrlist elsewhere(*map);
    EXPECT_FALSE(elsewhere.missingerrtable());
    EXPECT_EQ(elsewhere.tablefile(), Terrdbfile::tablefile(at("zem/AB_2.zem")));
    // This table has two rows and the one beside the map has one, so opening the wrong table would
    // show in the count.
    EXPECT_EQ(elsewhere.totalcount(), 2);
}

TEST_F(errlisttest, ListsAllRowsInTableOrderWithTheirFields)
{
    writefixture();
    terrlist list(*map);
    ASSERT_FALSE(list.missingerrtable());
    EXPECT_EQ(list.totalcount(), 6);
    EXPECT_EQ(lines(list), (std::vector<int32_t>{5, 2, 0, 9, 4, 7}));
    const terrrow &r = list.rows()[4];
    EXPECT_EQ(r.finding.cod, 251);
    EXPECT_EQ(r.finding.otdel, "    7");
    EXPECT_EQ(r.finding.spara, "12345.678.9");
    EXPECT_EQ(r.errtype, 2);
    EXPECT_EQ(list.rows()[0].errtype, 1);
    EXPECT_EQ(errnametext(list.rows()[1].finding), std::string("Голям подотдел      0.0 xa."_w));
}

TEST_F(errlisttest, StatisticsCountEachCodeAndTypeInCodeOrder)
{
    writefixture();
    terrlist list(*map);
    list.openstats();
    struct row {
        int32_t cod, errtype;
        int64_t count;
    };
    // One entry for each pair of code and type, sorted by code although the table starts with 111.
    // The counts add up to the six rows.
    const row expected[] = {{1, 1, 1}, {111, 1, 2}, {116, 2, 2}, {251, 2, 1}};
    ASSERT_EQ(list.stats().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(list.stats()[i].cod, expected[i].cod) << i;
        EXPECT_EQ(list.stats()[i].errtype, expected[i].errtype) << i;
        EXPECT_EQ(list.stats()[i].count, expected[i].count) << i;
    }
    EXPECT_EQ(errstatname(116), std::string("Голям подотдел"_w));
}

TEST_F(errlisttest, FiltersByCodeAndTypeInTableOrder)
{
    writefixture();
    terrlist list(*map);
    list.openstats();
    // Code 0 means no code filter, and the type none lists the same rows as all. Type and code
    // narrow together: 116 is a possible error, so errors with 116 finds nothing.
    struct {
        terrtypefilter type;
        int32_t code;
        std::vector<int32_t> lines;
    } const cases[] = {
        {terrtypefilter::none, 0, {5, 2, 0, 9, 4, 7}},
        {terrtypefilter::all, 0, {5, 2, 0, 9, 4, 7}},
        {terrtypefilter::errors, 0, {5, 0, 9}},
        {terrtypefilter::possible, 0, {2, 4, 7}},
        {terrtypefilter::all, 111, {5, 9}},
        {terrtypefilter::errors, 116, {}},
        {terrtypefilter::possible, 116, {2, 7}},
    };
    for (const auto &c : cases) {
        list.settypefilter(c.type);
        list.applyfilters(c.code);
        EXPECT_EQ(lines(list), c.lines) << int(c.type) << " " << c.code;
        EXPECT_EQ(list.codefilter(), c.code);
    }
}

TEST_F(errlisttest, NoChosenItemListsTheTypeAloneAndKeepsTheCode)
{
    writefixture();
    terrlist list(*map);
    list.openstats();
    list.applyfilters(111);
    list.settypefilter(terrtypefilter::possible);
    // Having no chosen item is not the same as choosing code 0: the rows follow the type alone,
    // yet 111 stays stored as the code filter.
    list.applyfilters(std::nullopt);
    EXPECT_EQ(lines(list), (std::vector<int32_t>{2, 4, 7}));
    EXPECT_EQ(list.codefilter(), 111);
    // The kept code still narrows the next sort.
    list.sort(errlistfield::LINE);
    EXPECT_TRUE(lines(list).empty());
}

TEST_F(errlisttest, EmptyTableHasNoStatisticsAndFiltersDoNothing)
{
    write({});
    terrlist list(*map);
    ASSERT_FALSE(list.missingerrtable());
    list.openstats();
    EXPECT_TRUE(list.stats().empty());
    // The table exists but has no rows, so the call changes nothing and the code filter stays 0
    // instead of becoming 111.
    list.applyfilters(111);
    EXPECT_EQ(list.codefilter(), 0);
    EXPECT_TRUE(list.rows().empty());
    // A blank name counts as no name, so the label gives the total.
    EXPECT_EQ(errcountlabel(0, " "), std::string("Брой грешки:0 общо"_w));
}

TEST_F(errlisttest, SecondClickSortsDescendingAndAThirdAscendingAgain)
{
    writefixture();
    terrlist list(*map);
    list.openstats();
    struct {
        std::string_view column;
        std::vector<int32_t> lines;
        std::string_view pending;
    } const steps[] = {
        {errlistfield::OTDEL, {0, 9, 2, 4, 5, 7}, errlistfield::OTDEL},
        {errlistfield::OTDEL, {7, 5, 4, 2, 9, 0}, ""},
        {errlistfield::OTDEL, {0, 9, 2, 4, 5, 7}, errlistfield::OTDEL},
        {errlistfield::POD, {0, 9, 2, 4, 5, 7}, errlistfield::POD},
        // By code, then field number, then table kind; not by the shown text.
        {errlistfield::errname, {0, 9, 5, 2, 7, 4}, errlistfield::errname},
        {errlistfield::LINE, {0, 2, 4, 5, 7, 9}, errlistfield::LINE},
        {errlistfield::LINE, {9, 7, 5, 4, 2, 0}, ""},
        // A column without an order runs nothing but becomes pending.
        {"SPARA", {9, 7, 5, 4, 2, 0}, "SPARA"},
    };
    for (const auto &s : steps) {
        list.sort(s.column);
        EXPECT_EQ(lines(list), s.lines) << s.column;
        EXPECT_EQ(list.sortcolumn(), s.pending) << s.column;
    }
}

TEST_F(errlisttest, SortKeepsTheCodeAndTypeFilters)
{
    writefixture();
    terrlist list(*map);
    list.openstats();
    list.settypefilter(terrtypefilter::errors);
    list.applyfilters(111);
    list.sort(errlistfield::LINE);
    EXPECT_EQ(lines(list), (std::vector<int32_t>{5, 9}));
    list.sort(errlistfield::LINE);
    EXPECT_EQ(lines(list), (std::vector<int32_t>{9, 5}));
    // A filter change reopens in table order and leaves the pending column alone.
    list.sort(errlistfield::OTDEL);
    // The type filter is still errors and 116 has type 2, so no row is left.
    list.applyfilters(116);
    EXPECT_TRUE(lines(list).empty());
    EXPECT_EQ(list.sortcolumn(), errlistfield::OTDEL);
}

TEST_F(errlisttest, ExchangeLineOfAFinding)
{
    writefixture();
    {
        terrlist nofile(*map);
        EXPECT_FALSE(nofile.exchangeloaded());
        EXPECT_EQ(nofile.exchangeline(1), std::string("Липсва ZEM файла"_w));
    }
    // The file holds MIK text and the list gives back Windows-1251. The last line has no line end
    // and still counts as a line.
    writefile(dir / "AB_1.zem", "HEADER\r\n" + wintomik("ред две"_w) + "\r\nlast");
    terrlist list(*map);
    ASSERT_TRUE(list.exchangeloaded());
    // Lines count from 1. Numbers outside 1 to 3, negative ones included, give an empty string and
    // raise nothing.
    EXPECT_EQ(list.exchangeline(0), "");
    EXPECT_EQ(list.exchangeline(1), "HEADER");
    EXPECT_EQ(list.exchangeline(2), std::string("ред две"_w));
    EXPECT_EQ(list.exchangeline(3), "last");
    EXPECT_EQ(list.exchangeline(4), "");
    EXPECT_EQ(list.exchangeline(-1), "");
}

TEST(errlisttexts, ValueLabelsByChosenCode)
{
    // Codes without labels of their own, such as 0 and 111, get the general ones. 122 and 249
    // change one label, 232 two and 251 all three.
    struct {
        int32_t cod;
        std::string_view ipara, rpara, spara;
    } const cases[] = {
        {0, "Цяла стойност "_w, "Реална Стойност"_w, "Текст"_w},
        {251, "Вид собственост "_w, "Площ на сечението"_w, "Номер на имот"_w},
        {232, "Цяла стойност "_w, "Надморска височина"_w, "Месторастене"_w},
        {122, "Цяла стойност "_w, "Реална Стойност"_w, "Идентификатор"_w},
        {249, "Сума"_w, "Реална Стойност"_w, "Текст"_w},
        {111, "Цяла стойност "_w, "Реална Стойност"_w, "Текст"_w},
    };
    for (const auto &c : cases) {
        tvaluelabels l = errvaluelabels(c.cod);
        EXPECT_EQ(l.ipara, c.ipara) << c.cod;
        EXPECT_EQ(l.rpara, c.rpara) << c.cod;
        EXPECT_EQ(l.spara, c.spara) << c.cod;
    }
}

TEST(errlisttexts, ShownTexts)
{
    EXPECT_EQ(errcountlabel(3, "Близки точки "_w), std::string("Брой грешки:3 от тип \"Близки точки\""_w));
    EXPECT_EQ(errcountlabel(6, ""), std::string("Брой грешки:6 общо"_w));
    EXPECT_EQ(errtypetext(1), std::string("грешка"_w));
    EXPECT_EQ(errtypetext(2), std::string("възможна грешка"_w));
    EXPECT_EQ(errtypetext(0), "");
    EXPECT_EQ(errplacetext(finding(215, "", "", 3, 0, 0)), "");
    EXPECT_EQ(errplacetext(finding(215, "", "", 3, 0, 7)), "CONTROL ");
    EXPECT_EQ(errvaluetext(1234.5), "1234.5");
    // This finding has not been through the table, so its text is still 200 characters long and
    // the cut to 150 is made by errnametext.
    terror longtext = finding(120, "", "", 0, 0, 0, std::string(200, 'x'));
    EXPECT_EQ(errnametext(longtext).size(), 150u);
}

TEST(errlisttexts, DescriptionNamesTheSubcompartmentUnlessTheCodeHasNone)
{
    EXPECT_EQ(errlistdescription(finding(111, "   12", "а  "_w, 5)),
              std::string("Припокриване на подотдели за пототдел 12/а\n\r"_w));
    // A place is given here and still left out, so the code decides this and not an empty otdel.
    EXPECT_EQ(errlistdescription(finding(1, "   12", "а"_w, 0)), std::string("Грешна версия на файла\n\r"_w));
    // Findings of the exchange reader's records.
    EXPECT_EQ(errlistdescription(finding(123, "", "", 0)), std::string("Грешна координата\n\r"_w));
    EXPECT_EQ(errlistdescription(finding(124, "", "", 0)), std::string("Линия без точки\n\r"_w));
    // Built directly because finding() sets rpara to 0. The area 35.4 is shown as 35.
    terror property(250, "    7", "в"_w, 0, 0, 0, 35.4, 0, "x", {}, {});
    EXPECT_EQ(errlistdescription(property),
              std::string("Различно екатте на землище за пототдел 7/в\n\rПлощ на сечението 35 кв.м."_w));
}

TEST(errlisttexts, CardPageByCode)
{
    struct {
        int32_t cod;
        std::string_view page;
    } const cases[] = {{151, "Почви"_w},
                       {239, "Почви"_w},
                       {158, "Дървесен вид"_w},
                       {248, "Дървесен вид"_w},
                       {243, "Бъдещ състав"_w},
                       {157, "Сечи"_w},
                       {240, ""},
                       {250, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(errlistcardpage(c.cod), c.page) << c.cod;
}

} // namespace
