// TABLE blocks: fields bound by name, the field check, values and their
// conversions, lines that do not belong, and errors inside a table.
#include "cadastre/import/cadtable.h"
#include "foundation/codepage.h"
#include "tests/cadastre/import/cadimportfixture.h"

#include <stdexcept>

using namespace cadimporttest;

namespace
{

// Feeds IMOTI tables to the CAD and ZEM imports and compares what a table reader gets with what
// the text holds. SetUp enters ttestreader for both variants, and readtable joins a block to a
// small header, imports it and closes the tables. While the import runs, the reader turns data
// rows into trow records in rows, which the tests check together with the text log or the
// messages. The field numbers used in readrow count from 1 through this list, and count says how
// many of its entries the reader is given.
constexpr cadimport::tmyfield fields[] = {
    {"NOMER", 'C', 12, 0}, {"PLOST", 'N', 12, 2},     {"DATA", 'D', 10, 0},
    {"IME", 'C', 40, 0},   {"FLAG", 'B', 1, 0, true},
};

// What a row gave through the accessors.
struct trow {
    std::string nomer, ime, data, raw;
    double plost = 0;
    int32_t integer = 0;
    bool flag = false;
    char first = 0;
    std::string beyond;
};

class ttestreader : public cadimport::tcadtable
{
  public:
    // The reader writes into the fixture's vector by reference, so the rows outlive the reader and
    // the import.
    ttestreader(cadimport::TinCadfile &reader, std::vector<trow> &rows, int32_t count)
        : tcadtable("IMOTI", fields, count, reader), rows_(rows)
    {
    }
    void readrow() override
    {
        // Thrown before anything is stored, so a failing row leaves no trace in rows.
        if (text(1) == "boom")
            throw std::runtime_error("boom");
        trow r;
        r.nomer = text(1);
        r.plost = real(2);
        // Reads the same field as the line above, so 12.5 gives 12.5 there and 12 here.
        r.integer = integer(2);
        r.data = date(3);
        r.ime = text(4);
        r.raw = raw(4);
        r.flag = boolean(5);
        r.first = firstchar(4);
        // The list has five entries, so 6 asks for a field past its end and must give an empty
        // text.
        r.beyond = raw(6);
        rows_.push_back(r);
    }

  private:
    std::vector<trow> &rows_;
};

class CadTableTest : public cadimporttest
{
  protected:
    // Registers the test reader for IMOTI in both variants, for count fields.
    void SetUp() override
    {
        // The lambda reads count when the import asks for a reader, not here, so a test may still
        // change count after SetUp and before readtable.
        for (const bool cad : {true, false})
            cadimport::cadtablereaders(cad)["IMOTI"] = [this](cadimport::TinCadfile &reader,
                                                              std::string_view) {
                return std::make_unique<ttestreader>(reader, rows, count);
            };
    }
    bool readtable(std::string_view block, bool cad = true)
    {
        auto file = newfile();
        const bool ok = readtext(*file, smallheader("3.00") + std::string(block), cad);
        // The tables are closed before the test looks at the result, hence the result is kept in
        // ok.
        opentables().done();
        return ok;
    }

    std::vector<trow> rows;
    int32_t count = 5;
};

TEST_F(CadTableTest, ValuesReachTheirFieldsByName)
{
    // The F lines stand in another order than the field list, so the values must be matched by
    // name: the first value of a D line is IME, the fourth NOMER. The quoted text holds a comma
    // and escaped quotes, neither of which may split or end it.
    ASSERT_TRUE(
        readtable("TABLE IMOTI\nF ime C 40 0\nF FLAG B 1 0\nF DATA D 10 0\nF NOMER C 12 0\nF PLOST N 12 2\n" +
                  std::string("D \"Нива, \\\"горна\\\"\",T,5.3.98,\"1.7\",12.5\n"_w) +
                  std::string("D Ливада,0,0.3.1998,\"x\",abc\n"_w) + "D\nEND_TABLE\n"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ime, std::string("Нива, \"горна\""_w));
    EXPECT_EQ(rows[0].nomer, "1.7");
    EXPECT_EQ(rows[0].plost, 12.5);
    EXPECT_EQ(rows[0].integer, 12);
    EXPECT_EQ(rows[0].data, "05.03.1998");
    EXPECT_TRUE(rows[0].flag);
    EXPECT_EQ(rows[0].first, std::string_view("Н"_w)[0]);
    // Values are held in MIK, as the file's code page converts them.
    EXPECT_EQ(rows[0].raw, wintomik("\"Нива, \\\"горна\\\"\""_w));
    EXPECT_EQ(rows[0].beyond, "");
    // An unquoted text of a "C" field keeps the blank the quoted-text rule gives it.
    EXPECT_EQ(rows[1].ime, std::string(" ") + std::string("Ливада"_w));
    // The text abc is no number and reads as 0.
    EXPECT_EQ(rows[1].plost, 0);
    // Day 0 makes the date empty, as it is no real day.
    EXPECT_EQ(rows[1].data, "");
    EXPECT_FALSE(rows[1].flag);
    // A row without values: an empty text is one blank.
    EXPECT_EQ(rows[2].nomer, " ");
    EXPECT_EQ(rows[2].first, ' ');
    EXPECT_EQ(textlog().size(), 2u) << "the header's lines only";
}

TEST_F(CadTableTest, GeneratedTablesReachTheirReaderInEveryCodePage)
{
    struct tcase {
        const char *what;
        bool cad;
        cadgen::tcodepage codepage;
        // Leaves PLOST out of the generated table; the rows must then read 0 for it.
        bool dropfield;
    };
    const tcase cases[] = {
        {"CAD 1251", true, cadgen::tcodepage::win1251, false},
        {"CAD CP866, a field left out", true, cadgen::tcodepage::cp866, true},
        {"ZEM MIK, a field left out", false, cadgen::tcodepage::mik, true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        rows.clear();
        cadgen::tcadgenoptions o;
        o.cad = c.cad;
        o.version = c.cad ? "4.03" : "3.00";
        o.codepage = c.codepage;
        o.dropfield = c.dropfield;
        o.readfirsttable = true;
        // The generator returns the bytes of the file together with the log its import must write.
        const cadgen::tcadgenfile g = cadgen::generatecad(o);
        const fs::path source = dir / "src" / (c.cad ? "t.cad" : "t.zem");
        writebytes(source, g.bytes);
        // The copy of the case before is another file of the same name.
        fs::remove(dir / "map" / source.filename());
        auto file = newfile();
        const auto &slot = c.cad ? cadreaders().importcad : cadreaders().importzem;
        ASSERT_TRUE(slot(*file, source.string(), (dir / "map" / "m.dat").string(), nullptr, 0, 0));
        EXPECT_EQ(logbody(dir / "map" / "t.txt"), g.log);
        ASSERT_EQ(int32_t(rows.size()), o.rows);
        for (int32_t r = 0; r < o.rows; ++r) {
            // The CAD tables number their rows 1.1, 1.2 and so on, the ZEM tables 1, 2.
            EXPECT_EQ(rows[size_t(r)].nomer, c.cad ? "1." + std::to_string(r + 1) : std::to_string(r + 1));
            EXPECT_EQ(rows[size_t(r)].plost, c.dropfield ? 0 : 100.0 * (r + 1));
            EXPECT_EQ(rows[size_t(r)].data, "05.03.1998");
            EXPECT_EQ(rows[size_t(r)].ime, std::string("Нива, \"горна\""_w));
        }
        opentables().done();
    }
}

TEST_F(CadTableTest, DatesBecomeDayMonthYear)
{
    struct tcase {
        const char *value;
        const char *date;
    };
    // A year of one or two digits is completed: 98 and 99 fall in the 1900s, 00 and 5 in the
    // 2000s. A zero day or month gives an empty date, and a text with other separators than points
    // comes back unchanged.
    const tcase cases[] = {
        {"5.3.98", "05.03.1998"}, {"05.03.2001", "05.03.2001"}, {"0.3.1998", ""},         {"5.0.1998", ""},
        {"5-3-98", "5-3-98"},     {"05/03/1998", "05/03/1998"}, {"1.12.5", "01.12.2005"}, {"", ""},
        {"1.1.99", "01.01.1999"}, {"31.12.00", "31.12.2000"},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(cadimport::cadtabledate(c.value), c.date) << c.value;
}

TEST_F(CadTableTest, TheFieldCheckLogsWhatTheFileDeclaresOtherwise)
{
    // PLOST differs in both length and decimals and gets two lines. FLAG differs too and EXTRA is
    // not in the list, yet neither is logged.
    ASSERT_TRUE(
        readtable("TABLE IMOTI\nF NOMER N 12 0\nF PLOST N 10 3\nF DATA D 10 0\nF FLAG C 9 9\nF EXTRA C 1 0\n"
                  "D 1,2,3\nD 4\nEND_TABLE\n"));
    const std::string head = std::string("Tаблица IMOTI"_w);
    EXPECT_EQ(textlog(), (std::vector<std::string>{
                             "VERSION 3.00",
                             "EKATTE 54321",
                             head + std::string(" - грешен тип на поле NOMER"_w),
                             head + std::string(" - грешна дължина на поле PLOST"_w),
                             head + std::string(" - грешни десетични знаци на поле PLOST"_w),
                             head + std::string("- липсващо поле IME"_w),
                         }));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ime, " ") << "the placeholder's value";
    EXPECT_EQ(rows[0].raw, " ");
    EXPECT_EQ(rows[0].nomer, "1") << "a mismatch is only logged";
    // The second row has one value, for NOMER; the number missing after it reads as 0.
    EXPECT_EQ(rows[1].plost, 0);
}

TEST_F(CadTableTest, FieldsBeyondTheVersionAreNeitherCheckedNorRead)
{
    // Must be set before readtable, since the reader is made during the import. With 3, IME and
    // FLAG lie beyond the reader's fields.
    count = 3;
    ASSERT_TRUE(readtable("TABLE IMOTI\nF NOMER C 12 0\nF PLOST N 12 2\nF DATA D 10 0\nF IME C 40 0\n"
                          "D \"a\",1,1.1.1,\"b\"\nEND_TABLE\n"));
    ASSERT_EQ(rows.size(), 1u);
    // Empty, not the one blank that a checked but missing field gives.
    EXPECT_EQ(rows[0].ime, "");
    EXPECT_EQ(textlog().size(), 2u);
}

TEST_F(CadTableTest, LinesThatDoNotBelongAreLogged)
{
    ASSERT_TRUE(
        readtable("TABLE IMOTI\nF NOMER C 12 0\n\nD \"a\"\nF IME C 40 0\nX y z\nD \"b\"\nEND_TABLE\n"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].nomer, "b");
    // After the header and the three fields missing at the first row.
    const std::vector<std::string> log = textlog();
    // Two header lines, then PLOST, DATA and IME missing at the first D line, then the three
    // compared below. The late F line and the X line account for those three, as the text of the
    // wrong line follows its message; the empty line is not logged.
    ASSERT_EQ(log.size(), 2u + 3u + 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{std::string("Дефинирани полета след данни в таблица IMOTI"_w),
                                        std::string("Грешен ред в таблица IMOTI"_w), "X y z"}));
}

TEST_F(CadTableTest, AnErrorInACadTableIsLoggedWithItsLineAndTheTableIsPassedOver)
{
    ASSERT_TRUE(
        readtable("TABLE IMOTI\nF NOMER C 12 0\nD \"boom\"\nD \"a\"\nEND_TABLE\nTABLE FOO\nEND_TABLE\n"));
    EXPECT_TRUE(messages().empty()) << "a row's failure is no message box";
    EXPECT_TRUE(rows.empty()) << "the rest of the failed table is not read";
    const std::vector<std::string> log = textlog();
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()),
              (std::vector<std::string>{std::string("Tаблица IMOTI- липсващо поле PLOST"_w),
                                        std::string("Tаблица IMOTI- липсващо поле DATA"_w),
                                        std::string("Tаблица IMOTI- липсващо поле IME"_w),
                                        std::string("Грешка в таблица IMOTI на ред 7: boom"_w),
                                        std::string("Непозната таблица FOO на ред 10"_w)}));
}

TEST_F(CadTableTest, AnErrorInAZemTableEndsTheImport)
{
    // The same failing row as in the CAD test, but here the import returns false and the error's
    // text becomes a message. The log file is written all the same.
    writebytes(dir / "src" / "z.zem",
               smallheader("3.00") + "TABLE IMOTI\nF NOMER C 12 0\nD \"boom\"\nEND_TABLE\n");
    auto file = newfile();
    EXPECT_FALSE(cadimport::importzem(*file, (dir / "src" / "z.zem").string(),
                                      (dir / "map" / "m.dat").string(), nullptr, 0, 0));
    EXPECT_EQ(messages(), std::vector<std::string>{"boom"});
    EXPECT_TRUE(fs::exists(dir / "map" / "z.txt"));
    opentables().done();
}

} // namespace
