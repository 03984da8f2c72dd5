// Any data set's records as a rich-text table: the visible fields under
// their labels, the error statistics with their total, the protocol's
// header lines and a landscape page for the forest queries, read back by
// LibreOffice; the best widths of the columns; the file written where the
// user chose and opened once, or nothing when the dialog is cancelled.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "mapdoc/document/gs.h"
#include "platform/office/office.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/ui/errlistform.h"
#include "project/ui/wordprint.h"
#include "reports/ui/rvword.h"
#include "shell/ui/saveas.h"
#include "tests/support/reportproject.h"
#include "tests/support/wordreaders.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>

#include <regex>

namespace
{

namespace fs = std::filesystem;
using reports::twordfield;

// Splits on newlines. The newline that ends the text adds no entry, so a trailing "" in the
// expected lists below stands for a real empty line at the end of the converted document. Empty
// text gives an empty vector.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The expected numbers fit this arithmetic: where the display width is smaller than the size, the
// size counts 3 dots a character (40 * 3 = 120), or 4 for qAllSearch (40 * 4 = 160). Otherwise it
// is (display width + 1) * 7, so 10 gives 77 and 0 gives 7. A display width of 60 would give 427
// and is cut to 350.
TEST(RvWord, BestWidthsFollowTheFieldsAndStopAt350)
{
    struct tcase {
        int32_t displaywidth, size;
        const char *dataset;
        int32_t width;
    };
    for (const tcase &c : {tcase{5, 40, "qAllSearch", 160}, tcase{5, 40, "qerr1", 120},
                           tcase{60, 10, "qerr", 350}, tcase{10, 10, "qerr", 77}, tcase{0, 0, "x", 7}}) {
        twordfield f;
        f.displaywidth = c.displaywidth;
        f.size = c.size;
        EXPECT_EQ(reports::wordbestwidth(f, c.dataset), c.width)
            << c.displaywidth << " " << c.size << c.dataset;
    }
}

TEST(RvWord, DataSetsReachTheWordProcessorWithTheirHeader)
{
    reporttest::tproject project;
    // The folder is there to be dropped: the headings checked at the end name LES.ZEM alone.
    project.map.exchangefile = "/somewhere/LES.ZEM";
    kvtest::ttempdir dir("rvword");
    std::vector<tsavefiledialog> asked;
    std::vector<fs::path> opened;
    // The dialog hook reads this flag by reference, so setting it later turns the same hook into a
    // cancelled dialog.
    bool cancel = false;
    // Takes the place of the save dialog. The request is copied before its name is changed, so
    // asked keeps the folder that was offered, while the file itself goes to the temporary
    // directory. Returning false counts as Cancel.
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &d) {
        asked.push_back(d);
        d.name = (dir.path() / d.name).string();
        return !cancel;
    });
    // Records the file in place of starting a word processor, which lets the test count the
    // openings and compare their order.
    office::setopener([&](const fs::path &f) {
        opened.push_back(f);
        return true;
    });

    // Labels go in as Windows-1251, the encoding of the cell texts too, while the converted
    // documents are compared as UTF-8.
    const auto field = [](const char *label, bool right, bool visible = true) {
        twordfield f;
        f.label = cp1251::fromutf8(label);
        f.displaywidth = 10;
        f.size = 10;
        f.rightjustified = right;
        f.visible = visible;
        return f;
    };
    // Braces and the backslash are control characters in RTF, so these cells come back whole only
    // if the writer escapes them. The last column adds up to the total expected below, 12 + 30 =
    // 42.
    reports::tworddataset stat{"qerr",
                               {field("Код", false), field("Грешка", false), field("Брой", true)},
                               {{"1", cp1251::fromutf8("Липсва площ {a}"), "12"}, {"7", "x\\y", "30"}}};
    // The middle field is invisible but still has a value in each record. Dropping the label
    // without its cell, or the cell without its label, would shift the columns and show in the
    // text read back.
    reports::tworddataset errors{
        "qerr1",
        {field("Отдел", false), field("Скрито", false, false), field("Текст", false)},
        {{"1", "hidden", cp1251::fromutf8("първа")}, {"2", "hidden", "second"}}};
    // No records at all: the document must still be written, with just its row of labels.
    reports::tworddataset empty{"qAllSearch", {field("Отдел", false), field("Площ", true)}, {}};

    std::vector<fs::path> files;
    const std::pair<const reports::tworddataset *, const char *> runs[] = {
        {&stat, "StatErr"}, {&errors, "ProtTestZem"}, {&empty, "Search"}};
    for (const auto &[data, name] : runs) {
        // A title is passed for the empty data set alone. The other two get an empty one, and
        // their headings checked below come from the form itself.
        reports::TfRVWORD form(nullptr, project.map, _dmNom(), name, data,
                               std::string(data == &empty ? "Списък на"_w : ""), true);
        EXPECT_TRUE(form.written);
        // The hook put nothing but the directory in front, so this path also checks that the
        // dialog was offered the data set's name with .rtf added.
        files.push_back(dir.path() / (std::string(name) + ".rtf"));
        EXPECT_EQ(form.outputfile, files.back().string());
    }
    EXPECT_EQ(opened, files); // each once
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(fs::path(asked[0].folder), fs::path(project.folder()));

    // From here the hook answers false. No file may appear under the offered name, and the count
    // of openings has to stay at the three made before.
    cancel = true;
    reports::TfRVWORD cancelled(nullptr, project.map, _dmNom(), "Other", &stat, "", true);
    EXPECT_FALSE(cancelled.written);
    EXPECT_FALSE(fs::exists(dir.path() / "Other.rtf"));
    EXPECT_EQ(opened.size(), 3u);
    // Both hooks hold references to locals of this test, so they are cleared before the skip below
    // can leave the function.
    setsavefiledialoghook({});
    office::setopener({});

    // The skip returns from the test here. The checks of file names, openings and cancelling have
    // already run by then and don't depend on LibreOffice.
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the documents";
    std::string log;
    // Two conversions for two purposes: the plain text gives the table cell by cell, one to a
    // line, and the PDF gives the page with its heading lines and its size.
    ASSERT_TRUE(kvtest::sofficeconvertall(files, "txt:Text (encoded):UTF8", dir.path(), &log)) << log;
    ASSERT_TRUE(kvtest::sofficeconvertall(files, "pdf", dir.path(), &log)) << log;
    const auto text = [&](const char *name) {
        return lines(kvtest::convertedtext(dir.path() / (std::string(name) + ".txt")));
    };
    const auto pdf = [&](const char *name) {
        return kvtest::run("pdftotext -layout -enc UTF-8 '" +
                           (dir.path() / (std::string(name) + ".pdf")).string() + "' -");
    };
    // After the two records come the total's label and 42. The braces and the backslash are back
    // as plain characters.
    EXPECT_EQ(text("StatErr"),
              (std::vector<std::string>{"Код", "Грешка", "Брой", "1", "Липсва площ {a}", "12", "7", "x\\y",
                                        "30", "Общ брой грешки във файла", "42", ""}));
    // Neither the label of the invisible field nor its "hidden" values appear, and no total
    // follows, unlike the statistics.
    EXPECT_EQ(text("ProtTestZem"),
              (std::vector<std::string>{"Отдел", "Текст", "1", "първа", "2", "second", ""}));
    EXPECT_EQ(text("Search"), (std::vector<std::string>{"Отдел", "Площ", ""}));

    const std::string statpage = pdf("StatErr");
    EXPECT_NE(statpage.find("Статистика на грешките от тест на файл LES.ZEM"), std::string::npos) << statpage;
    // Forest name and code come from the project, converted to UTF-8 and trimmed as the page shows
    // them. Runs of blanks are matched loosely because pdftotext -layout pads with blanks to keep
    // the columns in place.
    const std::string unitline = "за .*: +" + cp1251::toutf8(trimspaces(project.map.gs().name())) +
                                 ", КОД: +" + cp1251::toutf8(trimspaces(project.map.gs().code())) +
                                 ", РДГ: +.* ДАТА:[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} г\\.";
    EXPECT_TRUE(std::regex_search(statpage, std::regex(unitline))) << statpage;
    EXPECT_TRUE(std::regex_search(statpage, std::regex("Система: +Kvellorn v3\\.00 +Дата: "))) << statpage;
    EXPECT_NE(pdf("ProtTestZem").find("Протокол на грешките от тест на файл LES.ZEM"), std::string::npos);
    EXPECT_NE(pdf("Search").find("Списък на"), std::string::npos);
    const std::string info = kvtest::run("pdfinfo '" + (dir.path() / "Search.pdf").string() + "'");
    // A4 on its side in points: 297 mm / 25.4 * 72 = 841.9 wide and 210 mm gives 595.3 high. An
    // upright page would have the two numbers the other way round.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +841\\.[0-9]+ x 595\\.[0-9]+ pts"))) << info;
}

} // namespace

namespace
{

// The error list's print buttons through the installed print: the shown
// findings and the statistics reach the document LibreOffice reads.
TEST(RvWord, TheErrorListPrintsThroughTheInstalledTablePrint)
{
    reporttest::tproject project;
    project.map.exchangefile = "LES.ZEM"; // beside the map, with its error table
    {
        // The inner block ends the table object's life before the form below opens the same error
        // table.
        Terrdbfile table(errortableowner(project.map));
        ASSERT_TRUE(table.isactive());
        // Two findings with different first arguments, 116 and 1, so the statistics get two rows
        // of one finding each. Their total is 1 + 1 = 2, whatever the other numbers in the records
        // are.
        table.append(terror(116, "    3", "б"_w, 2, 0, 0, 0, 0, "", "", ""));
        table.append(terror(1, "   12", "а"_w, 5, 0, 0, 0, 0, "", "", ""));
    }
    kvtest::ttempdir dir("rvword_errlist");
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &d) {
        d.name = (dir.path() / d.name).string();
        return true;
    });
    std::vector<fs::path> opened;
    office::setopener([&](const fs::path &f) {
        opened.push_back(f);
        return true;
    });
    // Sets the global print routine that the form's buttons go through, so it has to come before
    // the clicks. It is put back to null below, before the first check that could leave the test.
    reports::installwordprinter();
    std::vector<std::string> messages;
    {
        TfErrlist form(nullptr, project.map, nullptr);
        ASSERT_FALSE(form.missingerrtable());
        form.show();
        // The messages are taken from the grid while the form is alive, since its model can't be
        // read after the block. They serve as the expected text of the printed list.
        for (int r = 0; r < form.grid()->model()->rowCount(); ++r)
            messages.push_back(form.grid()->model()->index(r, 0).data().toString().toStdString());
        // The list is printed first and the statistics second; the comparison with files below
        // depends on that order.
        form.printbutton()->click();
        form.statprintbutton()->click();
    }
    wordprinter() = nullptr;
    setsavefiledialoghook({});
    office::setopener({});
    const std::vector<fs::path> files = {dir.path() / "ProtTestZem.rtf", dir.path() / "StatErr.rtf"};
    ASSERT_EQ(opened, files);
    ASSERT_EQ(messages.size(), 2u);
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the documents";
    std::string log;
    ASSERT_TRUE(kvtest::sofficeconvertall(files, "txt:Text (encoded):UTF8", dir.path(), &log)) << log;
    // LibreOffice's text keeps a run of blanks with a narrow space after each.
    const std::string list = std::regex_replace(kvtest::convertedtext(dir.path() / "ProtTestZem.txt"),
                                                std::regex("\xE2\x80\x86"), "");
    // Each message the grid showed has to be somewhere in the printed list. The order isn't
    // checked here.
    for (const std::string &m : messages)
        EXPECT_NE(list.find(m), std::string::npos) << m << "\n" << list;
    // Position 0 means that the text starts with the four labels, one cell to a line, ahead of any
    // record.
    EXPECT_EQ(list.find("Грешка\nОтдел\nПодотдел\nРед\n"), 0u) << list;
    const std::vector<std::string> stats = lines(kvtest::convertedtext(dir.path() / "StatErr.txt"));
    // The total's value is the line right after its label. The two assertions keep the iterator
    // from being read past the end when the label is missing or is the last line.
    const auto total = std::find(stats.begin(), stats.end(), "Общ брой грешки във файла");
    ASSERT_NE(total, stats.end());
    ASSERT_NE(total + 1, stats.end());
    EXPECT_EQ(*(total + 1), "2") << "the findings of the two rows, added";
}

} // namespace
