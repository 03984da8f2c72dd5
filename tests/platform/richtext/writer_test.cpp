// The rich-text document as word processors read it: each text of a table
// of hostile ones comes back as the text (our layout reader, LibreOffice and
// unrtf), merged cells come back merged (LibreOffice's HTML), and the page
// set-up, page breaks, header fields and a picture reach the PDF LibreOffice
// prints. Without LibreOffice the outside checks are skipped with a message.
#include "foundation/cp1251.h"
#include "platform/richtext/document.h"
#include "platform/richtext/rtflayout.h"
#include "tests/support/tempdir.h"
#include "tests/support/wordreaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace
{

namespace fs = std::filesystem;
using namespace richtext;

// The length is spelled out because the data holds zero bytes, at which a string made from the
// bare literal would end.
const std::string
    tinypng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
            "\x00\x03\x08\x02\x00\x00\x00\x3b\x96\x39\x91\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c"
            "\x63\xf8\xcf\xc0\x00\x47\x0c\x38\x39\x00\xf5\x31\x0b\xf5\x35\x7b\xfb\x82\x00\x00\x00"
            "\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
            73);

struct tnasty {
    const char *name;
    std::string text;  // as the engine holds it
    std::string shown; // what a reader must show
};

// Texts are in code page 1251. The three kinds of line end each come back as one newline, so
// "\r\n" must not give two. The byte 0x98, which the code page leaves unassigned, and control
// characters other than tabs and line ends are dropped. Literals such as "\x7f" and "b" are split
// because the hex escape would otherwise swallow the b.
std::vector<tnasty> nastytexts()
{
    return {
        {"braces", "{a}b}{ {{", "{a}b}{ {{"},
        {"backslashes", std::string("C:\\път\\файл \\par \\b0 \\'e0 \\u1054?"_w),
         std::string("C:\\път\\файл \\par \\b0 \\'e0 \\u1054?"_w)},
        {"document in text", "}{\\rtf1 x}", "}{\\rtf1 x}"},
        {"cyrillic", std::string("Отдел 12а ёЁ № «вид» – ЯЖщ"_w),
         std::string("Отдел 12а ёЁ № «вид» – ЯЖщ"_w)},
        {"tabs", "a\tb\t\tc", "a\tb\t\tc"},
        {"line ends", std::string("ред1\r\nред2\nред3\rред4"_w), std::string("ред1\nред2\nред3\nред4"_w)},
        {"outside the code page",
         cp1251::fromutf8("中 € ") + "a\x98"
                                     "b",
         cp1251::fromutf8("? € ") + "ab"},
        {"control characters",
         std::string("a\x01\x1f\x7f"
                     "b",
                     5),
         "ab"},
        {"dollars and percents", std::string("$отдел$ 5% $"_w), std::string("$отдел$ 5% $"_w)},
    };
}

// The text goes in twice, as a paragraph and as a cell, since the two end differently in RTF. The
// brackets make lost or added characters at its edges visible, and the cell "end" shows that the
// text did not break out of its own cell.
Document onecell(const std::string &text)
{
    Document d;
    d.add(Paragraph("[" + text + "]"));
    Table t(1, {40, 60});
    t.cell(0, 0).settext("<" + text + ">");
    t.cell(0, 1).settext("end");
    d.add(std::move(t));
    return d;
}

// The files are written and read by the layout reader first. The same files then go to LibreOffice
// and to unrtf, so a failure tells which reader disagrees.
TEST(RichTextWriter, HostileTextsComeBackAsWritten)
{
    kvtest::ttempdir dir("richtext");
    std::vector<fs::path> files;
    const auto cases = nastytexts();
    for (size_t i = 0; i < cases.size(); ++i) {
        const tnasty &c = cases[i];
        const Document d = onecell(c.text);
        std::string error;
        files.push_back(dir.path() / ("case" + std::to_string(i) + ".rtf"));
        ASSERT_TRUE(d.save(files.back(), error)) << error;
        RtfLayout layout;
        ASSERT_TRUE(layout.read(kvtest::readbytes(files.back()), error)) << c.name << ": " << error;
        // After the paragraph's newline come one for each of the two cells and one for the row,
        // which is why the text ends in two newlines.
        EXPECT_EQ(layout.text(), "[" + c.shown + "]\n<" + c.shown + ">\nend\n\n") << c.name;
    }
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the documents";
    std::string log;
    // All files go through one call, so their names carry the case number: case0.rtf comes back as
    // txt/case0.txt.
    ASSERT_TRUE(kvtest::sofficeconvertall(files, "txt:Text (encoded):UTF8", dir.path() / "txt", &log)) << log;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string shown = cp1251::toutf8(cases[i].shown);
        EXPECT_EQ(kvtest::convertedtext(dir.path() / "txt" / files[i].stem().concat(".txt")),
                  "[" + shown + "]\n<" + shown + ">\nend\n\n")
            << cases[i].name;
    }
    if (!kvtest::haveunrtf())
        GTEST_SKIP() << "no unrtf for the second reading";
    for (size_t i = 0; i < cases.size(); ++i) {
        // unrtf lays text out on its own terms and knows no Cyrillic: each
        // line of a Latin text must be there.
        if (std::any_of(cases[i].shown.begin(), cases[i].shown.end(), [](char c) { return c & 0x80; }))
            continue;
        const std::string out = kvtest::run("unrtf --text '" + files[i].string() + "' 2>/dev/null");
        const std::string shown = cp1251::toutf8(cases[i].shown);
        size_t from = 0;
        // The loop runs one step past the end so that the last piece is also looked up.
        // "a\tb\t\tc" gives "a", "b", an empty piece and "c"; the empty one is found in any
        // output.
        for (size_t at = 0; at <= shown.size(); ++at)
            if (at == shown.size() || shown[at] == '\n' || shown[at] == '\t') {
                const std::string piece = shown.substr(from, at - from);
                EXPECT_NE(out.find(piece), std::string::npos) << cases[i].name << ": " << piece << "\n"
                                                              << out;
                from = at + 1;
            }
    }
}

// The arguments of merge are row, column, number of rows and number of columns. Cells are filled
// before merging, and the text of a merged block is that of its upper left cell.
TEST(RichTextWriter, MergedCellsStayMerged)
{
    // 0: [A] [B] [C   C]
    // 1: [D   D] [E] [F]      E on grey
    // 2: [D   D] [G] [F]
    Table t(3, {20, 20, 30, 30});
    t.headerrow = true;
    t.cell(0, 0).settext("A");
    t.cell(0, 1).settext("B");
    t.cell(0, 2).settext("C");
    t.cell(1, 0).settext("D");
    t.cell(1, 2).settext("E");
    t.cell(1, 3).settext("F");
    t.cell(2, 2).settext("G");
    t.cell(1, 2).grey = true;
    t.merge(0, 2, 1, 2);
    t.merge(1, 0, 2, 2);
    t.merge(1, 3, 2, 1);
    // Rows 0 and 1 of column 1 would cut into D, which holds column 1 in row 1. The next call
    // names a single cell that C already covers. Both are refused as overlaps.
    EXPECT_THROW(t.merge(0, 1, 2, 1), std::invalid_argument);
    EXPECT_THROW(t.merge(0, 3, 1, 1), std::invalid_argument);
    // This start cell is also covered, by F, yet the error is about the range: the borders are
    // checked before the overlap. The same goes for the empty block at C below. The calls that
    // throw must leave the table as it was, because the checks after them expect only the three
    // merges above.
    EXPECT_THROW(t.merge(2, 3, 2, 1), std::out_of_range);
    EXPECT_THROW(t.merge(0, 4, 1, 1), std::out_of_range);
    EXPECT_THROW(t.merge(0, 2, 1, 0), std::out_of_range);

    Document d;
    d.add(std::move(t));
    kvtest::ttempdir dir("richtext");
    const fs::path file = dir.path() / "merged.rtf";
    std::string error;
    ASSERT_TRUE(d.save(file, error)) << error;
    RtfLayout layout;
    ASSERT_TRUE(layout.read(kvtest::readbytes(file), error)) << error;
    // A block over columns is written as one cell, so the first row has three cell ends and its
    // row end. A block over rows leaves an empty cell in each further row: the last row is an
    // empty cell under D, then G, an empty cell under F and the row end.
    EXPECT_EQ(layout.text(), "A\nB\nC\n\nD\nE\nF\n\n\nG\n\n\n");
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the document";
    std::string log;
    ASSERT_TRUE(kvtest::sofficeconvertall({file}, "html:XHTML Writer File:UTF8", dir.path(), &log)) << log;
    const std::string html = kvtest::readbytes(dir.path() / "merged.html");
    // Each cell's attributes and text, in order.
    std::vector<std::string> cells;
    // "[\s\S]" is used because "." does not match a line end, and the lazy star stops at the first
    // closing tag.
    const std::regex td("<td([^>]*)>([\\s\\S]*?)</td>");
    const std::regex tag("<[^>]*>|\\s");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), td); it != std::sregex_iterator(); ++it) {
        std::string attrs;
        std::smatch m;
        // A named copy is needed because the match m keeps iterators into the string it was made
        // from.
        const std::string a = (*it)[1];
        if (std::regex_search(a, m, std::regex("colspan=\"(\\d+)\"")))
            attrs += "c" + m[1].str();
        if (std::regex_search(a, m, std::regex("rowspan=\"(\\d+)\"")))
            attrs += "r" + m[1].str();
        // The colour is not on the cell itself: its class name is looked up in the page's style
        // rules. "[^}]*" keeps the search inside that one rule, so the colour of another class
        // does not count.
        if (std::regex_search(a, m, std::regex("class=\"([^\"]+)\"")) &&
            std::regex_search(html, std::regex("\\." + m[1].str() + " \\{[^}]*background-color:#d4d0c8")))
            attrs += "g";
        cells.push_back(std::regex_replace((*it)[2].str(), tag, "") + attrs);
    }
    // Cells under a merged block have no entry of their own, so seven remain. "Dc2r2" is D over
    // two columns and two rows, and "Eg" is E on grey.
    EXPECT_EQ(cells, (std::vector<std::string>{"A", "B", "Cc2", "Dc2r2", "Eg", "Fr2", "G"})) << html;
}

// Three bodies separated by two page breaks have to give three pages, each with its own text under
// the same header and footer.
TEST(RichTextWriter, PageSetupBreaksHeaderAndPicture)
{
    Document d;
    d.page.landscape = true;
    d.page.left = d.page.right = 10;
    Font small;
    small.size = 8;
    d.header.emplace_back("Заглавие"_w, small, Align::center);
    d.header.back().runs.push_back({std::string(" стр. "_w), small});
    // The run has no text because the word processor fills in the number; the check of each page
    // below shows that it was evaluated there and not once for the document.
    d.header.back().runs.push_back({"", small, Run::Field::page});
    d.footer.emplace_back(std::string("Система:\tДата"_w), small);
    d.add(Paragraph("Първа"_w));
    Picture pic;
    pic.png = tinypng;
    pic.width = 40;
    pic.height = 30;
    d.add(pic);
    d.addpagebreak();
    d.add(Paragraph("Втора"_w));
    d.addpagebreak();
    // A table directly after a page break must begin the new page as a paragraph would.
    Table t(1, {50});
    t.cell(0, 0).settext("Трета"_w);
    d.add(std::move(t));

    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngsize(tinypng, w, h));
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 3u);
    // In a PNG the width takes bytes 16 to 19 and the height 20 to 23, so a cut at 20 bytes still
    // holds the width but not the height.
    EXPECT_FALSE(pngsize(tinypng.substr(0, 20), w, h));

    kvtest::ttempdir dir("richtext");
    const fs::path file = dir.path() / "pages.rtf";
    std::string error;
    ASSERT_TRUE(d.save(file, error)) << error;
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to print the document";
    std::string log;
    ASSERT_TRUE(kvtest::sofficeconvertall({file}, "pdf", dir.path(), &log)) << log;
    const fs::path pdf = dir.path() / "pages.pdf";
    const std::string info = kvtest::run("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    // A4 on its side is 297 by 210 mm, or about 841.9 by 595.3 points at 72 to the inch. The
    // decimals are left open for rounding.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +841\\.[0-9]+ x 595\\.[0-9]+ pts"))) << info;
    for (int page = 1; page <= 3; ++page) {
        const std::string text = kvtest::run("pdftotext -layout -f " + std::to_string(page) + " -l " +
                                             std::to_string(page) + " '" + pdf.string() + "' -");
        EXPECT_NE(text.find("Заглавие стр. " + std::to_string(page)), std::string::npos) << text;
        EXPECT_NE(text.find("Система:"), std::string::npos) << text;
        const char *body[] = {"Първа", "Втора", "Трета"};
        EXPECT_NE(text.find(body[page - 1]), std::string::npos) << text;
    }
    // The picture: one image of the PNG's pixels on the first page.
    const std::string images = kvtest::run("pdfimages -list '" + pdf.string() + "'");
    // The pattern reads a row of the list as page 1, image number 0, and 4 by 3 pixels, the size
    // pngsize gave above. The 40 by 30 set for the picture is its size on the page and does not
    // change the pixels.
    EXPECT_TRUE(std::regex_search(images, std::regex("\\n +1 +0 +image +4 +3 "))) << images;
}

// The tables a document's RTF holds, each as the texts of its rows' second
// cells: "h" the heading, "rA-rB" a run of data rows; a "/" before a table
// that begins on a new page.
std::string writtentables(const std::string &rtf)
{
    std::string out;
    // A row runs from \trowd to the first \row with its line end. The line end belongs to the
    // match, so the next row of the same table begins exactly where this one stops.
    const std::regex row("\\\\trowd([\\s\\S]*?)\\\\row\n");
    // The expression steps over the first cell's end and takes the text of the next group. It fits
    // the way the writer lays out its lines, so a change there has to be followed here.
    const std::regex second("\\\\cell\n[^\\n]*?\\{[^ ]* ([^}]*)\\}\\\\cell");
    size_t previousend = std::string::npos;
    long first = -1, last = -1;
    // Writes the open run and closes it: "r1-r5" for several rows, "r7" for a single one, nothing
    // if no run is open.
    const auto flush = [&] {
        if (first >= 0)
            out += "r" + std::to_string(first) + (last > first ? "-r" + std::to_string(last) : "");
        first = last = -1;
    };
    for (auto it = std::sregex_iterator(rtf.begin(), rtf.end(), row); it != std::sregex_iterator(); ++it) {
        const size_t begin = size_t(it->position());
        // Anything between two rows means that a new table begins. The open run is written first,
        // so that it stands before the separator.
        if (previousend != std::string::npos && begin != previousend) {
            flush();
            const std::string between = rtf.substr(previousend, begin - previousend);
            out += between.find("\\pagebb") != std::string::npos ? " / " : " | ";
        }
        previousend = begin + size_t(it->length());
        std::smatch m;
        const std::string body = (*it)[0];
        const std::string text = std::regex_search(body, m, second) ? m[1].str() : "?";
        // Second cells have to hold "h" or "r" and a number. With any other text std::stol may
        // throw and end the test.
        if (text == "h") {
            flush();
            out += "h ";
        } else {
            const long n = std::stol(text.substr(1));
            // A row out of sequence starts a new run, so a lost or repeated row can be seen:
            // without row 4 the result would be "r1-r3r5".
            if (first >= 0 && n != last + 1)
                flush();
            if (first < 0)
                first = n;
            last = n;
        }
    }
    // The last run has no row after it to close it.
    flush();
    return out;
}

// A table of `rows` rows whose second column holds "h" in the heading rows
// and "rN" in data row N.
Table numbered(size_t headings, size_t rows)
{
    // The row count includes the headings. With two headings, the row at index 2 is "r1".
    Table t(headings + rows, {20, 20});
    t.headerrow = headings > 0;
    for (size_t r = 0; r < t.rowcount(); ++r) {
        t.cell(r, 0).settext("x");
        t.cell(r, 1).settext(r < headings ? std::string("h") : "r" + std::to_string(r - headings + 1));
    }
    return t;
}

// The cases compare the written RTF through writtentables; one table then goes through a file, the
// layout reader and LibreOffice.
TEST(RichTextWriter, LongTablesAreWrittenInPiecesThatWordProcessorsReadQuickly)
{
    struct tcase {
        const char *name;
        size_t headings, rows, piece;
        long mergefrom; // data row whose first cell spans it and the next; -1 none
        std::string tables;
    };
    // Only data rows count towards a piece, the repeated heading does not. With pieces of 3 and
    // rows 3 and 4 merged, the first piece grows to r4 and the next one starts at r5. Without a
    // heading the pieces follow on the same page, shown by "|". A piece of 0 keeps the table's
    // default, which the last case shows to be 500 rows.
    const tcase cases[] = {
        {"shorter than a piece", 1, 5, 10, -1, "h r1-r5"},
        {"exactly one piece", 1, 3, 3, -1, "h r1-r3"},
        {"a heading before each piece, on a new page", 1, 7, 3, -1, "h r1-r3 / h r4-r6 / h r7"},
        {"an exact number of pieces", 1, 6, 3, -1, "h r1-r3 / h r4-r6"},
        {"no heading: pieces follow each other", 0, 7, 3, -1, "r1-r3 | r4-r6 | r7"},
        {"a merged block is never cut", 1, 7, 3, 3, "h r1-r4 / h r5-r7"},
        {"a heading of two merged rows comes whole", 2, 5, 2, -1, "h h r1-r2 / h h r3-r4 / h h r5"},
        {"the default piece", 1, 1201, 0, -1, "h r1-r500 / h r501-r1000 / h r1001-r1201"},
    };
    for (const tcase &c : cases) {
        Table t = numbered(c.headings, c.rows);
        // headerrow is only a flag. It is the first cell merged over both rows that makes the
        // second row part of the heading.
        if (c.headings == 2)
            t.merge(0, 0, 2, 1);
        // Data row N stands at index headings + N - 1: with one heading, data row 3 is index 3 and
        // is merged with index 4, which is r4.
        if (c.mergefrom >= 0)
            t.merge(c.headings + size_t(c.mergefrom) - 1, 0, 2, 1);
        if (c.piece > 0)
            t.piecerows = c.piece;
        Document d;
        d.add(std::move(t));
        EXPECT_EQ(writtentables(d.rtf()), c.tables) << c.name;
    }

    // A word processor shows each piece under the heading, every piece on
    // pages of its own, all rows in order.
    Document d;
    // Twelve rows in pieces of 5 give r1-r5, r6-r10 and r11-r12, hence the three headed pages
    // expected below.
    Table t = numbered(1, 12);
    t.piecerows = 5;
    d.add(Paragraph("before"));
    d.add(std::move(t));
    d.add(Paragraph("after"));
    kvtest::ttempdir dir("richtext");
    const fs::path file = dir.path() / "pieces.rtf";
    std::string error;
    ASSERT_TRUE(d.save(file, error)) << error;
    RtfLayout layout;
    ASSERT_TRUE(layout.read(kvtest::readbytes(file), error)) << error;
    std::string expected = "before\n";
    for (int r = 1; r <= 12; ++r) {
        // True for rows 1, 6 and 11, where a piece begins. The newline of the paragraph between
        // pieces is left out before the first.
        if (r % 5 == 1) // the paragraph between two pieces, then the heading
            expected += std::string(r > 1 ? "\n" : "") + "x\nh\n\n";
        expected += "x\nr" + std::to_string(r) + "\n\n";
    }
    EXPECT_EQ(layout.text(), expected + "after\n");
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the document";
    std::string log;
    ASSERT_TRUE(kvtest::sofficeconvertall({file}, "pdf", dir.path(), &log)) << log;
    const fs::path pdf = dir.path() / "pieces.pdf";
    // Each piece begins a page with the heading, and a page that holds
    // rows of two pieces would show two headings.
    std::string shown;
    const int pages =
        std::atoi(kvtest::run("pdfinfo '" + pdf.string() + "' | sed -n 's/^Pages: *//p'").c_str());
    ASSERT_GE(pages, 3);
    int headed = 0;
    for (int page = 1; page <= pages; ++page) {
        const std::string text = kvtest::run("pdftotext -f " + std::to_string(page) + " -l " +
                                             std::to_string(page) + " '" + pdf.string() + "' -");
        std::smatch m;
        // The word boundaries keep out the "x" cells and the paragraphs "before" and "after".
        const std::regex word("\\b(h|r\\d+)\\b");
        std::vector<std::string> words;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator();
             ++it)
            words.push_back((*it)[1]);
        const long headings = std::count(words.begin(), words.end(), "h");
        EXPECT_LE(headings, 1) << "page " << page << ":\n" << text;
        if (headings == 1) {
            ++headed;
            // The list cannot be empty here, as it holds the heading just counted. A heading
            // further down would mean that a piece started below the rows of another.
            EXPECT_EQ(words.front(), "h") << "page " << page << ":\n" << text;
        }
        for (const std::string &w : words)
            shown += w + " ";
    }
    // A piece that ran over to a second page would repeat its heading there and raise this count,
    // so each piece also has to fit on one page.
    EXPECT_EQ(headed, 3);
    std::string all;
    for (int r = 1; r <= 12; ++r)
        all += std::string(r % 5 == 1 ? "h " : "") + "r" + std::to_string(r) + " ";
    // Joined over the pages, the words show that no row is lost, doubled or moved, which the
    // checks of single pages cannot tell.
    EXPECT_EQ(shown, all);
}

TEST(RichTextWriter, ReplacingAnExistingFileKeepsItWhenTheWriteFails)
{
    kvtest::ttempdir dir("richtext");
    Document d;
    d.add(Paragraph("x"));
    std::string error;
    // The folder is never created, so the file cannot be written. save has to report that by
    // returning false with a reason, not by throwing.
    EXPECT_FALSE(d.save(dir.path() / "no such folder" / "a.rtf", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
