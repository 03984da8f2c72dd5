// The outputs of a page stream, each read back by an independent reader:
// the PDF by pdftotext, pdfinfo and pdftoppm, the RTF by LibreOffice, the
// HTML by xmllint; the plain text against hand-laid lines.
#include "foundation/objects.h"
#include "platform/report/html.h"
#include "platform/report/plaintext.h"
#include "platform/report/render.h"
#include "platform/report/rtf.h"
#include "tests/platform/report/sampledoc.h"
#include "tests/support/office.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace
{

using namespace report;
namespace fs = std::filesystem;

// The shell's "command -v" succeeds only for a program it can find. Tests ask this first and skip
// themselves when a reader is not installed.
bool have(const char *program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its output (with stderr) and its exit status.
std::pair<std::string, int> run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {out, -1};
    char buf[4096];
    size_t n;
    // The pipe is read to its end before pclose() waits for the command; a command with much
    // output could otherwise block on a full pipe.
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    // This is the status as pclose() gives it, where 0 means success but an exit code of 1 does
    // not come out as 1. Callers therefore compare it with 0 only.
    return {out, pclose(pipe)};
}

// Reads the bytes as they are, with no change of line ends. A file that cannot be opened gives an
// empty string and no error, so callers that need the file check for that.
std::string readfile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Document texts are in Windows-1251, while the readers' output is UTF-8, so expected texts pass
// through here before they are searched for.
std::string u(std::string_view win)
{
    return cp1251::toutf8(win);
}

class Outputs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Process id and test name together give each test its own directory, even when several
        // test programs run at once.
        dir_ = fs::temp_directory_path() / ("kvreportout-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Single quotes keep the shell from splitting a path at blanks; the path itself must not
    // contain one.
    std::string quoted(const fs::path &p) const { return "'" + p.string() + "'"; }
    fs::path dir_;
};

// The (compartment, sub-compartment) pairs of the row lines of a text, in order.
std::vector<std::string> rowkeys(const std::string &text)
{
    std::vector<std::string> keys;
    // std::regex works byte by byte here and a Cyrillic letter takes two bytes in UTF-8, so the
    // letters are alternatives and not a character class. A line "3  б  Горно поле  2.5" gives the
    // key "3б". Headings and the total do not fit the pattern and drop out.
    const std::regex row(R"(^\s*(\d+)\s+(а|б|в|г)\s+(Горно поле|Бели извори)\s+\d+\.\d\s*$)");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row))
            keys.push_back(m[1].str() + m[2].str());
    }
    return keys;
}

std::vector<std::string> expectedkeys()
{
    std::vector<std::string> keys;
    // The first part is used as it stands, the letter goes through u() to match the UTF-8 keys
    // that rowkeys() reads.
    for (int r = 0; r < sample::rowcount; ++r)
        keys.push_back(sample::otdel(r) + u(sample::pod(r)));
    return keys;
}

std::string expectedtotal()
{
    // Whole tenths keep the sum exact; 35 of them print as "3.5".
    int tenths = 0;
    for (int r = 0; r < sample::rowcount; ++r)
        tenths += sample::areatenths(r);
    char sum[32];
    std::snprintf(sum, sizeof sum, "%.1f", tenths / 10.0);
    return sum;
}

TEST_F(Outputs, PdfReadsBackWithHeadersRowsAndTotal)
{
    if (!have("pdftotext") || !have("pdfinfo"))
        GTEST_SKIP() << "poppler-utils missing";
    const fs::path pdf = dir_ / "list.pdf";
    writepdf(sample::document(), pdf);

    const auto [info, infostatus] = run("pdfinfo " + quoted(pdf));
    ASSERT_EQ(infostatus, 0) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+2\n)"))) << info;
    std::smatch size;
    ASSERT_TRUE(std::regex_search(info, size, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) << info;
    // A4 in points: 210 / 25.4 * 72 = 595.28 wide and 297 / 25.4 * 72 = 841.89 high.
    EXPECT_NEAR(std::stod(size[1]), 595.28, 0.5);
    EXPECT_NEAR(std::stod(size[2]), 841.89, 0.5);

    // With -layout the cells of a row stay on one text line, which rowkeys() needs. The lone "-"
    // sends the text to standard output.
    const auto [text, status] = run("pdftotext -layout " + quoted(pdf) + " -");
    ASSERT_EQ(status, 0) << text;
    // pdftotext ends each page with a form feed, so the first one parts the two pages.
    const size_t split = text.find('\f');
    ASSERT_NE(split, std::string::npos);
    const std::string first = text.substr(0, split), second = text.substr(split + 1);
    for (const auto &[page, number] : {std::pair{first, 1}, std::pair{second, 2}}) {
        SCOPED_TRACE(number);
        // Title, then the page line, then the repeated headings, in that order.
        const size_t title = page.find(u("Пълен списък на подотделите"_w));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            page, m, std::regex(u("Стр: "_w) + std::to_string(number) + R"(\s+)" + u("от"_w) + R"(\s+2)")));
        const size_t heading = page.find(u("Отдел"_w));
        ASSERT_NE(title, std::string::npos);
        ASSERT_NE(heading, std::string::npos);
        EXPECT_LT(title, size_t(m.position(0)));
        EXPECT_LT(size_t(m.position(0)), heading);
        EXPECT_NE(page.find(u("Площ в ха."_w)), std::string::npos);
    }
    // Compared over the whole text, so rows must neither repeat nor vanish at the page break; the
    // next check makes sure both pages hold some.
    EXPECT_EQ(rowkeys(text), expectedkeys());
    EXPECT_TRUE(rowkeys(first).size() > 0 && rowkeys(second).size() > 0);
    std::smatch total;
    ASSERT_TRUE(std::regex_search(second, total, std::regex(u("Всичко"_w) + R"(\s+([\d.]+))")));
    EXPECT_EQ(total[1].str(), expectedtotal());
    EXPECT_EQ(first.find(u("Всичко"_w)), std::string::npos);
}

TEST_F(Outputs, PdfPagesKeepTheirOwnSizeAndTheRulesLieWherePlaced)
{
    if (!have("pdfinfo") || !have("pdftoppm"))
        GTEST_SKIP() << "poppler-utils missing";
    Document doc = sample::document();
    Builder landscape(PageSetup::a4(true));
    landscape.printleft(20, "wide");
    // The upright sample has two pages, so the wide one becomes page 3.
    doc.pages.push_back(landscape.finish().pages.at(0));
    const fs::path pdf = dir_ / "mixed.pdf";
    writepdf(doc, pdf);
    // Given a page range, pdfinfo lists the size of each page by itself instead of one for the
    // document.
    const auto [info, status] = run("pdfinfo -f 1 -l 3 " + quoted(pdf));
    ASSERT_EQ(status, 0) << info;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Page\s+3 size:\s+([\d.]+) x ([\d.]+))"))) << info;
    // Width and height change places against the upright pages.
    EXPECT_NEAR(std::stod(m[1]), 841.89, 0.5);
    EXPECT_NEAR(std::stod(m[2]), 595.28, 0.5);

    // Page 1 at 100 dpi: the table's left rule runs down x = 20 mm below its
    // top at y = 24 mm; the margin left of it stays white.
    ASSERT_EQ(run("pdftoppm -r 100 -png -f 1 -l 1 " + quoted(pdf) + " " + quoted(dir_ / "page")).second, 0);
    QImage page;
    // Only one page was drawn, so the single PNG is found by its extension and the page number in
    // its name does not matter.
    for (const auto &e : fs::directory_iterator(dir_))
        if (e.path().extension() == ".png")
            page.load(QString::fromStdString(e.path().string()));
    ASSERT_FALSE(page.isNull());
    // Millimetres to pixels at 100 dpi: 20 mm is 78.7, rounded to 79.
    const auto px = [](double mm) { return int(std::lround(mm / 25.4 * 100)); };
    // Takes the darkest of five pixels side by side, so a thin rule is still met when rounding
    // puts it a pixel or two away. Grey runs from 0 for black to 255 for white.
    const auto darkest = [&](int x, int y) {
        int g = 255;
        for (int dx = -2; dx <= 2; ++dx)
            g = std::min(g, qGray(page.pixel(x + dx, y)));
        return g;
    };
    // Several heights down the page show that the rule is unbroken across the rows and not just
    // present at the top.
    for (double y : {40.0, 100.0, 200.0, 280.0}) {
        EXPECT_LT(darkest(px(20), px(y)), 128) << y;
        EXPECT_GT(darkest(px(12), px(y)), 250) << y;
    }
    EXPECT_GT(darkest(px(20), px(17)), 250) << "nothing above the page line";
}

TEST_F(Outputs, RtfReadsBackInLibreOffice)
{
    if (!have("soffice"))
        GTEST_SKIP() << "LibreOffice missing";
    const fs::path rtf = dir_ / "list.rtf";
    writertf(sample::document(), rtf);
    std::string out;
    ASSERT_TRUE(
        kvtest::tofficeservice::instance().convert({rtf}, "txt:Text (encoded):UTF8", dir_ / "txt", &out))
        << out;
    std::string text = readfile(dir_ / "txt" / "list.txt");
    ASSERT_FALSE(text.empty()) << out;
    // The byte order mark is no part of the text and would stand before the first line's content.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    // The import keeps runs of blanks as narrow spaces (U+2006); tabs and
    // those read as blanks here.
    std::string spaced = std::regex_replace(text, std::regex("\t|\xE2\x80\x86"), " ");
    EXPECT_EQ(rowkeys(spaced), expectedkeys());
    std::smatch one, two;
    // The run of blanks is matched loosely, as the import may change its length.
    ASSERT_TRUE(std::regex_search(spaced, one, std::regex(u("Стр: 1"_w) + R"(\s+)" + u("от"_w) + R"(\s+2)")));
    ASSERT_TRUE(std::regex_search(spaced, two, std::regex(u("Стр: 2"_w) + R"(\s+)" + u("от"_w) + R"(\s+2)")));
    EXPECT_LT(one.position(0), two.position(0));
    std::smatch total;
    ASSERT_TRUE(std::regex_search(spaced, total, std::regex(u("Всичко"_w) + R"(\s+([\d.]+))")));
    EXPECT_EQ(total[1].str(), expectedtotal());
}

TEST(Rtf, CyrillicIsUnicodeWithTheCodePageByteAsFallback)
{
    Builder b;
    // Holds two Cyrillic letters and the three characters that have a meaning of their own in RTF.
    b.printleft(10, "Жк{\\}"_w);
    const std::string rtf = rtftext(b.finish());
    EXPECT_NE(rtf.find("\\ansicpg1251"), std::string::npos);
    EXPECT_NE(rtf.find("\\uc1"), std::string::npos);
    EXPECT_NE(rtf.find("\\u1046\\'c6\\u1082\\'ea\\{\\\\\\}"), std::string::npos) << rtf;
}

TEST_F(Outputs, HtmlIsWellFormedAndHoldsEveryPage)
{
    const fs::path html = dir_ / "list.html";
    writehtml(sample::document(), html);
    const std::string text = readfile(html);
    size_t pages = 0;
    for (size_t at = text.find("class=\"page\""); at != std::string::npos;
         at = text.find("class=\"page\"", at + 1))
        ++pages;
    EXPECT_EQ(pages, 2u);
    EXPECT_NE(text.find(u("Стр: 2  от  2"_w)), std::string::npos);
    // The checks above need no outside program, so they run even where this one skips the rest.
    if (!have("xmllint"))
        GTEST_SKIP() << "xmllint missing";
    const auto [out, status] = run("xmllint --html --noout " + quoted(html));
    EXPECT_EQ(status, 0);
    // With --noout xmllint prints nothing but its complaints, so the output must be empty.
    EXPECT_EQ(out, "");
}

TEST(PlainText, TextsSitInTheirColumnsLineByLine)
{
    const auto item = [](double x, double y, double w, std::string text, Align align) {
        Item i;
        i.x = x;
        i.y = y;
        i.w = w;
        i.h = 3;
        i.text = std::move(text);
        i.align = align;
        return i;
    };
    struct Case {
        std::vector<Item> items;
        std::string text;
    };
    // A character column is 2 mm wide. Left: x = 10 gives 5 blanks. Right: the edge 30 + 10 = 40
    // is column 20, less 2 letters leaves 18. Centre: the middle 16 is column 8, less half of 3
    // letters is 6.5, and 7 blanks are expected. B would start at column 4, inside the six A's, so
    // it moves to column 7.
    const std::vector<Case> cases = {
        {{item(10, 5, 6, "abc", Align::left)}, "     abc\n"},
        {{item(30, 5, 10, "xy", Align::right)}, std::string(18, ' ') + "xy\n"},
        {{item(10, 5, 12, "mid", Align::center)}, std::string(7, ' ') + "mid\n"},
        // Same line within half a millimetre, ordered by place; texts that
        // would overlap keep one blank between them.
        {{item(8, 5.3, 4, "B", Align::left), item(0, 5, 20, "AAAAAA", Align::left)}, "AAAAAA B\n"},
        {{item(0, 9, 4, "two", Align::left), item(0, 5, 4, "one", Align::left)}, "one\ntwo\n"},
        {{item(0, 5, 4, "\xC6\t\xEA", Align::left)}, "\xC6 \xEA\n"},
        // Beyond the paper's right edge (210 mm) a text starts at the edge.
        {{item(5000, 5, 4, "far", Align::left)}, std::string(105, ' ') + "far\n"},
    };
    for (const Case &c : cases) {
        Document doc;
        doc.pages.emplace_back();
        doc.pages[0].items = c.items;
        EXPECT_EQ(plaintext(doc), c.text);
    }
    Document two;
    two.pages.resize(2);
    two.pages[0].items = {item(0, 5, 4, "p1", Align::left)};
    two.pages[1].items = {item(0, 5, 4, "p2", Align::left)};
    // The form feed stands between pages only; none follows the last.
    EXPECT_EQ(plaintext(two), "p1\n\fp2\n");
}

TEST_F(Outputs, AFailedWriteLeavesTheOldFile)
{
    const fs::path file = dir_ / "old.txt";
    std::ofstream(file) << "old";
    // Without the right to write, no file can be created, renamed or removed in the directory,
    // while those in it stay readable.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(dir_.c_str(), W_OK) == 0) {
        // Given back before skipping too, since TearDown() must be able to empty the directory.
        fs::permissions(dir_, fs::perms::owner_all);
        GTEST_SKIP() << "running with rights that ignore permissions";
    }
    const Document doc = sample::document();
    using Writer = void (*)(const Document &, const fs::path &);
    // Each writer has to report the failure by throwing. EXPECT_THROW lets the test go on after a
    // miss, so the rights below are still restored.
    for (Writer w : {Writer(writepdf), Writer(writehtml), Writer(writertf), Writer(writeplaintext)})
        EXPECT_THROW(w(doc, file), tgeneralerror);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(readfile(file), "old");
    // Exactly one entry, the old file: no half-written or temporary file may remain beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

} // namespace
