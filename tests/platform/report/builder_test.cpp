// The builder and the table printer: page breaks that repeat the table's
// headings and run the page events, totals recomputed from the rows, group
// lines, word wrap, tab-stop lines and rows read from dBase tables and SQL.
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "platform/report/render.h"
#include "tests/platform/report/sampledoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

namespace
{

using namespace report;
namespace fs = std::filesystem;

// Pointers lead into page.items, so the page must outlive the result and keep its items unchanged.
// They come in the order textlines() gives, line by line, which lets a test read one table column
// from top to bottom. Positions within 0.01 mm count as equal.
std::vector<const Item *> textsat(const Page &page, double x)
{
    std::vector<const Item *> out;
    for (const auto &line : textlines(page))
        for (size_t i : line)
            if (std::abs(page.items[i].x - x) < 0.01)
                out.push_back(&page.items[i]);
    return out;
}

// Compares the whole text of an item, not a part of it, so a caller must spell out inner blanks
// such as the two after the page number.
bool hastext(const Page &page, std::string_view text)
{
    for (const Item &item : page.items)
        if (item.kind == Item::Kind::text && item.text == text)
            return true;
    return false;
}

// Strips blanks only, not tabs or line ends. "  12.5 " has its first other character at 2 and its
// last at 5, so 5 - 2 + 1 = 4 characters stay. A text of nothing but blanks gives an empty one.
std::string trim(const std::string &s)
{
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

TEST(TablePrinter, BreaksOntoANewPageWithHeaderHeadingsAndTotal)
{
    const Document doc = sample::document();
    ASSERT_EQ(doc.pages.size(), 2u);

    // Gathered over both pages, so that one comparison at the end shows whether a row was lost,
    // doubled or moved at the page break.
    std::vector<std::string> otdels;
    std::string total;
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        const Page &page = doc.pages[p];
        SCOPED_TRACE(p);
        // The page event ran on each page, with the count filled in afterwards.
        EXPECT_TRUE(hastext(page, std::string("Стр: "_w) + std::to_string(p + 1) + std::string("  от  2"_w)));
        EXPECT_TRUE(hastext(page, "Пълен списък на подотделите"_w));
        // The headings open the table on every page, and only there.
        const auto first = textsat(page, 20.5);
        // Must stop the test here, as front() on an empty vector is undefined.
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.front()->text, "Отдел"_w);
        for (const Item *item : first) {
            if (item->text == "Отдел"_w)
                continue;
            // The total's label stands in the same column as the row keys and has to be kept out
            // of them. Its number is found as the text at the same height to the right of x = 90;
            // were there several, the last would win.
            if (item->text == "Всичко"_w) {
                EXPECT_EQ(p, 1u) << "the total closes the table on its last page";
                for (const Item &cell : page.items)
                    if (cell.kind == Item::Kind::text && std::abs(cell.y - item->y) < 0.01 && cell.x > 90)
                        total = cell.text;
                continue;
            }
            otdels.push_back(item->text);
        }
        // Nothing may reach below 287 mm, the paper's 297 less the margin of 10. A line with a
        // negative h has its lowest point at y itself, hence the height of at least zero for
        // lines.
        for (const Item &item : page.items)
            EXPECT_LE(item.y + (item.kind == Item::Kind::line ? std::max(0.0, item.h) : item.h),
                      297 - 10 + 1e-6);
    }
    std::vector<std::string> expected;
    // Summed as whole tenths and divided once at the end, so no rounding error builds up over the
    // rows.
    int tenths = 0;
    for (int r = 0; r < sample::rowcount; ++r) {
        expected.push_back(sample::otdel(r));
        tenths += sample::areatenths(r);
    }
    EXPECT_EQ(otdels, expected);
    char sum[32];
    std::snprintf(sum, sizeof sum, "%.1f", tenths / 10.0);
    // The printed total may be padded with blanks by its cell, so only the number itself is
    // compared.
    EXPECT_EQ(trim(total), sum);
}

TEST(TablePrinter, GroupLinesCarryEachGroupsTotals)
{
    // Rows of three compartments; the groups' sums recomputed by hand.
    std::vector<std::vector<std::string>> data = {
        {"1", "2.5"}, {"1", "1.5"}, {"2", "4.0"}, {"3", "0.5"}, {"3", "0.5"}, {"3", "3.0"},
    };
    ListRows rows({"OTDEL", "AREA"}, data);
    TablePrinter tp;
    // The last value, true, asks for a total of the column, and "%.1f" shapes both its cells and
    // its sums.
    tp.columns = {{"OTDEL", 20, "N"}, {"AREA", 20, "A", Align::right, Align::center, "%.1f", true}};
    tp.groupfield = "OTDEL";
    // A refused row counts nowhere, and its group ends no other.
    data.insert(data.begin() + 3, {"2", "100"});
    // The insert further back came first, so this position still counts in the original rows. The
    // keys now run 1 1 9 2 2 3 3 3, where the 9 and the second 2 carry the area 100 that accept
    // refuses. Had the 9 counted, it would show up as a fourth group.
    data.insert(data.begin() + 2, {"9", "100"});
    rows = ListRows({"OTDEL", "AREA"}, data);
    tp.accept = [](const RowSource &row) { return row.number("AREA") < 100; };
    std::vector<std::pair<std::string, std::string>> groups;
    // Keeps the group's key with its sum as printed: 2.5 + 1.5, then 4.0 alone, then 0.5 + 0.5 +
    // 3.0, each giving "4.0".
    tp.ongroup = [&](Cells &c) { groups.emplace_back(c.group, c.texts[1]); };
    std::vector<std::string> footer;
    tp.onfooter = [&](Cells &c) { footer = c.texts; };
    Builder b;
    // The result counts the accepted rows only, 6 of the 8 given.
    EXPECT_EQ(tp.print(b, rows), 6);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"1", "4.0"}, {"2", "4.0"}, {"3", "4.0"}};
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(footer, (std::vector<std::string>{"", "12.0"}));
    EXPECT_DOUBLE_EQ(tp.totals()[1], 12.0);
}

TEST(TablePrinter, RowEventsChangeCellsAndFooterLinesAreNumbered)
{
    ListRows rows({"V"}, {{"0"}, {"7"}});
    TablePrinter tp;
    // Without headings the page holds just the two rows and the footer, so all its texts can be
    // compared in one list.
    tp.headings = false;
    tp.columns = {{"V", 20, "", Align::right, Align::center, "%.1f", true}, {"", 20}};
    // The event sees the cells already formatted and may overwrite them. The second column has no
    // field, so its text comes from here alone.
    tp.onrow = [](Cells &c, const RowSource &row) {
        if (row.number("V") == 0)
            c.texts[0] = "-";
        c.texts[1] = "r" + row.text("V");
    };
    // onfooter runs once for each footer line, with c.line counting from 0.
    tp.footerlines = 2;
    tp.onfooter = [](Cells &c) { c.texts[1] = "line " + std::to_string(c.line); };
    Builder b;
    tp.print(b, rows);
    const Document doc = b.finish();
    std::vector<std::string> texts;
    for (const auto &line : textlines(doc.pages.at(0)))
        for (size_t i : line)
            texts.push_back(doc.pages[0].items[i].text);
    // The total 0 + 7 stands in both footer lines, since the event changes only the second cell.
    // The first "7.0" is the row's own.
    EXPECT_EQ(texts, (std::vector<std::string>{"-", "r0", "7.0", "r7", "7.0", "line 0", "7.0", "line 1"}));
}

// The vertical rules of a line: the table's edges and each column's left
// edge, except where a column joins the one before.
TEST(TablePrinter, AColumnWithoutItsLeftRuleJoinsTheOneBefore)
{
    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined);
        ListRows rows({"V"}, {{"1"}});
        TablePrinter tp;
        tp.headings = false;
        // With headings and footer off, a single row is drawn, so each vertical rule appears once
        // in the list.
        tp.footerlines = 0;
        tp.left = 10;
        tp.columns = {{"V", 20}, {"V", 30}, {"V", 15}};
        tp.columns[1].leftrule = !joined;
        Builder b;
        tp.print(b, rows);
        const Document doc = b.finish();
        std::vector<double> verticals;
        for (const Item &item : doc.pages.at(0).items)
            if (item.kind == Item::Kind::line && item.w == 0)
                verticals.push_back(item.x);
        // From the left edge 10 the widths 20, 30 and 15 put the rules at 10, 30, 60 and 75.
        // Joining the second column takes away the one at 30 and moves no other.
        EXPECT_EQ(verticals,
                  joined ? (std::vector<double>{10, 60, 75}) : (std::vector<double>{10, 30, 60, 75}));
    }
}

TEST(Builder, WrapsWordsInsideTheWidth)
{
    const Font f;
    // Measured rather than written down, because it depends on the font found. A tenth more or
    // less then falls just on either side of the break.
    const double two = textwidth(f, "aaa bbb");
    struct Case {
        std::string text;
        double width;
        std::vector<std::string> lines;
    };
    // Besides the widths, the cases fix that an empty text still gives one empty line, that runs
    // of blanks shrink to one, that "\r\n" ends a line like "\n", and that an empty line between
    // two others stays.
    const std::vector<Case> cases = {
        {"", 50, {""}},
        {"aaa bbb", two + 0.1, {"aaa bbb"}},
        {"aaa bbb", two - 0.1, {"aaa", "bbb"}},
        {"aaa  bbb\r\nccc", 100, {"aaa bbb", "ccc"}},
        {"aaa\n\nbbb", 100, {"aaa", "", "bbb"}},
        {std::string("Землище Бели извори"_w),
         textwidth(f, "Землище Бели"_w) + 0.1,
         {std::string("Землище Бели"_w), std::string("извори"_w)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Builder::wrap(f, c.text, c.width), c.lines) << c.text;

    // A word wider than the column is cut into pieces that each fit.
    const std::string word(40, 'W');
    // Room for five letters, so the forty cannot stay whole. The pieces joined again must give the
    // word back, which shows that cutting neither drops a letter nor adds a hyphen.
    const double width = textwidth(f, "WWWWW");
    const auto pieces = Builder::wrap(f, word, width);
    std::string joined;
    for (const std::string &p : pieces) {
        EXPECT_LE(textwidth(f, p), width + 1e-9);
        EXPECT_FALSE(p.empty());
        joined += p;
    }
    EXPECT_EQ(joined, word);
}

TEST(Builder, MemoAndTabLinesBreakPagesAndRunTheEvents)
{
    PageSetup setup;
    // A low page, whose body must end at 60 - 5 = 55, makes a short text break several times.
    setup.height = 60;
    setup.top = 5;
    setup.bottom = 5;
    Builder b(setup);
    int headers = 0;
    int footers = 0;
    b.onnewpage = [&](Builder &x) {
        ++headers;
        x.printleft(5, "H" + std::to_string(x.page()));
        // Moves below the header, so the body starts at y = 12 on every page. The checks on the
        // words' positions at the end rely on it.
        x.gotoxy(10, 12);
    };
    b.onpagefooter = [&](Builder &x) {
        ++footers;
        x.printright(200, "F" + std::to_string(x.page()));
    };
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "word" + std::to_string(i) + " ";
    // The memo runs from x = 10 to x = 60, which is the width of 50 that the next line wraps to
    // when it counts the lines expected.
    b.printmemo(10, 60, text);
    const int lines = int(Builder::wrap(b.font(), text, 50).size());
    // Tab stops: two cells, the second boxed; the line ends after the last one.
    b.cleartabs();
    b.settab({10, 30, Align::left});
    b.settab({40, 20, Align::right, box, 10});
    const double before = b.y();
    // Taken before the cells are printed, because the last tab stop ends the line and may thereby
    // start a new page.
    const int left = b.linesleft();
    b.tab("a");
    EXPECT_DOUBLE_EQ(b.y(), before);
    b.tab("b");
    // On the last line of a page, ending the line may break the page, and the new y could not be
    // compared with the old one.
    if (left > 1) {
        EXPECT_NEAR(b.y(), before + b.lineheight(), 1e-9);
        EXPECT_EQ(b.linesleft(), left - 1);
    }
    const Document doc = b.finish();

    // The body from 12 to 55 is 43 high; the whole lines that fit, less one, are taken as the
    // page's share. The page count below is rounded up: with 8 to a page, 17 lines would need (17
    // + 7) / 8 = 3 pages.
    const int perpage = int(std::floor((55 - 12) / b.lineheight())) - 1;
    EXPECT_GE(doc.pages.size(), size_t((lines + perpage - 1) / perpage));
    // Both events must run exactly once a page, also for the first page and for the last, which
    // finish() closes.
    EXPECT_EQ(headers, int(doc.pages.size()));
    EXPECT_EQ(footers, int(doc.pages.size()));
    // The text breaks at blanks, so each printed line begins with "word" and counts once, while
    // headers, footers and tab cells do not match.
    int printed = 0;
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        EXPECT_TRUE(hastext(doc.pages[p], "H" + std::to_string(p + 1)));
        EXPECT_TRUE(hastext(doc.pages[p], "F" + std::to_string(p + 1)));
        for (const Item &item : doc.pages[p].items)
            if (item.kind == Item::Kind::text && item.text.rfind("word", 0) == 0) {
                EXPECT_GE(item.y, 12 - 1e-9);
                EXPECT_LE(item.y + item.h, 55 + 1e-9);
                ++printed;
            }
    }
    EXPECT_EQ(printed, lines);
    // The boxed cell: four rules and its shading behind the text.
    const Page &last = doc.pages.back();
    // The boxed cell was printed last and nothing else here draws rules, so all four on the last
    // page belong to it.
    int rules = 0, fills = 0;
    for (const Item &item : last.items) {
        rules += item.kind == Item::Kind::line;
        fills += item.kind == Item::Kind::rect && item.fill == shade(10);
    }
    EXPECT_EQ(rules, 4);
    EXPECT_EQ(fills, 1);
}

TEST(Builder, PageCountMarkKeepsRightAlignedTextsOnTheirEdge)
{
    Builder b;
    // Thirteen pages make the final count two digits long, while the mark was printed when the
    // count was still unknown. The first newpage() opens page 1 and leaves no empty page before
    // it.
    for (int i = 0; i < 13; ++i) {
        b.newpage();
        b.printright(150, std::string(Builder::pagecount()) + "/" + std::to_string(b.page()));
    }
    const Document doc = b.finish();
    ASSERT_EQ(doc.pages.size(), 13u);
    const Item &item = doc.pages[0].items.at(0);
    EXPECT_EQ(item.text, "13/1");
    // Once the mark is replaced, x and w must both fit the new text, or the right edge would leave
    // 150.
    EXPECT_NEAR(item.x + item.w, 150, 1e-9);
    EXPECT_NEAR(item.w, textwidth(item.font, "13/1"), 1e-9);
}

class DatabaseRows : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("kvreport-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const std::vector<tdefrec> def = {{"OTDEL", db::FieldType::Character, 5},
                                          {"AREA", db::FieldType::Numeric, 2, 10}};
        db::Table::create(dir_ / "PO.DBF", def);
        db::Table t(dir_ / "PO.DBF");
        // The keys are out of order on purpose, so that the table's own order and the query's
        // sorted one can be told apart.
        const std::vector<std::pair<std::string, double>> rows = {{"2", 1.25}, {"1", 3.5}, {"3", 0.75}};
        for (const auto &[o, a] : rows) {
            t.append();
            t.setstring("OTDEL", o);
            t.setfloat("AREA", a);
            t.post();
        }
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(DatabaseRows, TableAndQueryFeedTheSameTotals)
{
    // One printer serves both sources, so the second run also shows that print() starts its totals
    // afresh.
    TablePrinter tp;
    tp.columns = {{"OTDEL", 20, "O"}, {"AREA", 20, "A", Align::right, Align::center, "%.2f", true}};
    std::vector<std::string> order;
    tp.onrow = [&](Cells &c, const RowSource &) { order.push_back(c.texts[0]); };
    {
        db::Table t(dir_ / "PO.DBF", db::Table::Mode::readonly);
        TableRows rows(t);
        Builder b;
        EXPECT_EQ(tp.print(b, rows), 3);
        EXPECT_DOUBLE_EQ(tp.totals()[1], 5.5);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"2", "1", "3"}));
    // The row event still writes into this list, which would otherwise keep the first run's keys.
    order.clear();
    db::Database d(dir_);
    db::Query q(d, R"(SELECT OTDEL, AREA FROM "PO.DBF" WHERE AREA > ? ORDER BY OTDEL)");
    // The bound 1.0 leaves out the row with 0.75, so 3.5 + 1.25 = 4.75 remains, with key 1 before
    // key 2.
    q.bind(1, 1.0);
    QueryRows rows(q);
    Builder b;
    EXPECT_EQ(tp.print(b, rows), 2);
    EXPECT_DOUBLE_EQ(tp.totals()[1], 4.75);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2"}));
}

} // namespace
