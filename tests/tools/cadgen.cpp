// The cadastral exchange file generator.
#include "tests/tools/cadgen.h"
#include "tests/tools/cadgenzem.h"

#include "foundation/cp1251.h"

#include <cstdio>
#include <iterator>

namespace cadgen
{

// In Windows-1251 the letters from А to я fill 0xC0 to 0xFF without a gap. MIK has the same run
// from 0x80, while CP866 splits it and puts the last sixteen letters at 0xE0. So 0xCF becomes 0x8F
// in both, and 0xFF becomes 0xBF in MIK but 0xEF in CP866. Any other code page value leaves the
// text as it is.
std::string tocodepage(const std::string &win, tcodepage codepage)
{
    std::string out = win;
    for (char &c : out) {
        // Where char is signed these letters are negative, and without the cast they would all
        // pass for bytes below 0xC0.
        const auto b = uint8_t(c);
        if (b < 0xC0)
            continue;
        if (codepage == tcodepage::mik)
            c = char(b - 0x40);
        else if (codepage == tcodepage::cp866)
            c = char(b < 0xF0 ? b - 0x40 : b - 0x10);
    }
    return out;
}

namespace
{

std::string fmt(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// Writes the text and, beside it, what a reader should make of that text: the expected log lines,
// counts and registers go into out_ next to the calls that put the matching lines. It keeps
// references to the options and the result, so both have to outlive it.
class tbuilder
{
  public:
    tbuilder(const tcadgenoptions &o, tcadgenfile &out) : o_(o), out_(out) {}

    // Appends a line (Windows-1251) and answers its number.
    int32_t put(const std::string &line)
    {
        // Expected messages quote these line numbers, so the text passed in must hold no line
        // break of its own. The first line gets number 1.
        text_ += line + "\r\n";
        return ++count_;
    }
    // Serves messages that are expected at the line after a record, and has to be asked before
    // that line is put.
    int32_t next() const { return count_ + 1; }
    // The order of the calls is the expected order of the log, so moving a call moves its line
    // there.
    void expect(const std::string &line) { out_.log.push_back(line); }
    bool planted(tproblem p) const { return o_.plant.count(p) != 0; }
    std::string at(int32_t line) const { return std::string(" на ред "_w) + std::to_string(line); }

    // Versions are compared as text, which orders "2.00", "3", "3.01" and "4.00" rightly as long
    // as the major number has one digit. ZEM files keep plain numbers in any version.
    bool dotted() const { return o_.cad && o_.version >= "3"; }
    // Dotted identifiers number the properties within regions of a thousand,
    // as a real district does: a number has at most four digits in its region.
    static int32_t region(int32_t property) { return 1 + (property - 1) / 1000; }
    static int32_t number(int32_t property) { return (property - 1) % 1000 + 1; }
    // Property 1001 is "2.1" when dotted and "1001" otherwise.
    std::string id(int32_t property) const
    {
        return dotted() ? std::to_string(region(property)) + "." + std::to_string(number(property))
                        : std::to_string(property);
    }
    // The identifier as the reader's log writes it: an integer identifier is
    // a key whose last two digits are a building.
    std::string idtext(int32_t property) const
    {
        return dotted() ? id(property) : "0.0." + std::to_string(property);
    }
    // The dotted key leaves its last two digits at zero for the building: property 1001 is region
    // 2, number 1, and gives 2000100. Without dots the key is the property number itself.
    int64_t key(int32_t property) const
    {
        return dotted() ? int64_t(region(property)) * 1000000 + int64_t(number(property)) * 100 : property;
    }
    bool v400() const { return o_.version >= "4"; }
    // Also true for 4.00, unlike the flag of the same name in cadtables, which stops below 4.
    bool v301() const { return o_.version > "3.00" && o_.version != "3.0"; }

    // Takes two lines of text, the record and its two end points, each with north before east.
    // out_.lines grows here, so L records put by hand are not counted.
    void line(int32_t code, int32_t number, double n1, double e1, double n2, double e2)
    {
        put(v400() ? "L " + std::to_string(code) + " " + std::to_string(number) + " 0 0 1 0.35"
                   : "L " + std::to_string(code) + " " + std::to_string(number) + " 0 0.35");
        put("1 " + fmt(n1) + " " + fmt(e1) + ";2 " + fmt(n2) + " " + fmt(e2));
        ++out_.lines;
    }
    // Its number line answered.
    int32_t contour(const std::string &ident, double n, double e, const std::string &numbers)
    {
        // Damaged contours are counted here too, while contourids gets just the good ones in
        // cadastre. The number answered is that of the side list, the line at which a wrong side
        // is expected to be reported.
        put("C 0 " + ident + " " + fmt(n) + " " + fmt(e) + " 1");
        ++out_.contours;
        return put(numbers);
    }
    // Answers only the first of the record's two lines; the caller puts it and then the content
    // line. Before 4.00 the placement is dropped, as the shorter layout has no place for it.
    std::string textrecord(double n, double e, const std::string &placement) const
    {
        return v400() ? "T " + std::to_string(textcode) + " 0 " + fmt(n) + " " + fmt(e) + " 0 0 0 100 " +
                            placement
                      : "T " + std::to_string(textcode) + " 0 " + fmt(n) + " " + fmt(e) + " 100";
    }

    void header();
    void cadastre();
    void control();
    void regulation();
    void soil();
    void otherlayers();
    void tables();
    // The CAD variant's register tables (cadgen_cad.cpp's part of the file).
    void cadtables();
    void emit(const std::string &name, const std::vector<std::string> &fields,
              const std::vector<std::vector<std::string>> &rows);
    // Lines the steps after the last line write, in their order.
    void expectlate(const std::string &line) { late_.push_back(line); }
    // Moves the held lines behind everything expected so far. Clearing the list keeps a second
    // call from repeating them.
    void flushlate()
    {
        for (const std::string &l : late_)
            expect(l);
        late_.clear();
    }

    // Public so that generatecad can convert it as a whole. Until then each piece added has to be
    // in Windows-1251.
    std::string text_;

  private:
    const tcadgenoptions &o_;
    tcadgenfile &out_;
    int32_t count_ = 0;
    std::vector<std::string> late_;
};

void tbuilder::header()
{
    put("HEADER");
    // Without an EKATTE the FIRM line takes its place. WINDOW allows 100 to the east for each
    // property and for three more, so 4 properties give 700.00; its 400.00 to the north takes in
    // the regulation square, which ends at 300.
    const std::vector<std::string> lines = {
        "VERSION " + o_.version,
        std::string("NAME Землище Пробно"_w),
        o_.noekatte ? std::string("FIRM TEST") : "EKATTE " + o_.ekatte,
        "PROGRAM TESTGEN",
        "REFERENCE " + fmt(o_.refnorth) + " " + fmt(o_.refeast),
        "WINDOW 0.00 0.00 400.00 " + fmt(100.0 * (o_.properties + 3)),
        "COORDTYPE 1970,any,K9",
    };
    for (const std::string &l : lines) {
        put("  " + l);
        std::string shown = l;
        // The log is expected to show header lines without their indent and in capitals. Just a to
        // z change, so "any" becomes "ANY" while the Cyrillic name keeps its small letters.
        for (char &c : shown)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        expect(shown);
    }
    put("END_HEADER");
    // This closes the expected log in that case, since generatecad puts nothing after such a
    // header.
    if (o_.noekatte)
        expect(std::string("Липсва ЕКНМ на населено място"_w));
}

void tbuilder::cadastre()
{
    put(std::string("LAYER ") + (o_.cyrilliclayer ? std::string("КАДАСТЪР"_w) : std::string("CADASTER")));
    const int32_t n = o_.properties;
    for (int32_t i = 0; i < n; ++i) {
        line(linecode, 101 + i, 0, i * 100.0, 0, (i + 1) * 100.0);
        line(linecode, 201 + i, 100, i * 100.0, 100, (i + 1) * 100.0);
    }
    // There is one line more than there are properties, as the last one closes the last square.
    for (int32_t j = 0; j <= n; ++j)
        line(linecode, 300 + j, 0, j * 100.0, 100, j * 100.0);
    if (planted(tproblem::badlinetype)) {
        line(999, 900, 150, 0, 150, 50);
        // The wrong type is expected to be reported at the line after the coordinates, hence
        // next() and not the number of the L line.
        expect(std::string("Грешен тип на линия 999"_w) + at(next()));
    }
    if (planted(tproblem::unknowncommand)) {
        const int32_t l = put("Q 1 2");
        expect(std::string("Непозната команда Q"_w) + at(l));
    }
    // For i = 0 this is "101 301 201 -300", the four sides in turn round the square.
    const auto ring = [](int32_t i) {
        return std::to_string(101 + i) + " " + std::to_string(301 + i) + " " + std::to_string(201 + i) +
               " -" + std::to_string(300 + i);
    };
    for (int32_t i = 0; i < n; ++i) {
        contour(id(i + 1), 50, i * 100.0 + 50, ring(i));
        out_.contourids.push_back(id(i + 1));
    }
    if (planted(tproblem::duplicate)) {
        contour(id(1), 50, 50, ring(0));
        char k[32];
        // The message pads the key to six places: key 1 follows five spaces, while the dotted
        // 1000100 is longer and stands as it is.
        std::snprintf(k, sizeof k, "%6lld", (long long)key(1));
        expect(std::string("Слой "_w) + (o_.cyrilliclayer ? std::string("КАДАСТЪР"_w) : "CADASTER") +
               std::string(" Дублиран контур "_w) + k);
    }
    if (planted(tproblem::badside)) {
        // Property n + 1 is new, so that no duplicate is reported along with the bad side. No line
        // of the layer has the number 999; the one planted above has it as its type.
        const int32_t l = contour(id(n + 1), 50, 50, "999 " + ring(0));
        expect(std::string(" Грешна страна 999 в "_w) + idtext(n + 1) + at(l));
    }
    if (planted(tproblem::unclosed)) {
        // Two sides cannot close the square. As with the wrong line type, the message is expected
        // at the line that follows.
        contour(id(n + 2), 50, 50, "101 301");
        expect(std::string(" Незатворен контур "_w) + idtext(n + 2) + at(next()));
    }
    if (o_.texts) {
        // Of the texts put here the quoted one is counted, while those whose content line is a
        // command are not.
        put(textrecord(50, 50, "CC"));
        put(std::string("\"Имот на улица\""_w));
        ++out_.texts;
        put(textrecord(60, 50, "DL"));
        put("C " + id(1) + " SI");
        if (planted(tproblem::badtext)) {
            put(textrecord(10, 10, "DL"));
            const int32_t l = put("X 1 AD");
            expect(std::string("Грешно зададен теkст X"_w) + at(l));
        }
    }
    if (o_.points) {
        for (int32_t i = 0; i < 2; ++i) {
            std::string p = "P " + std::to_string(pointkind) + " " + std::to_string(1000001 + i) + " " +
                            fmt(5 + i) + " " + fmt(5 + 10.0 * i) + " 512.25 1";
            // Versions after 3.00 end the record with a longer row of fields and two dates; up to
            // 3.00 a single 1 follows the common part.
            p += v301() ? " 0.5 0.5 1 0.0 1 1 1 1 T \"01.02.2003\" \"04.05.2006\"" : " 1";
            put(p);
            ++out_.points;
        }
    }
    if (o_.signs) {
        put("S " + std::to_string(signcode) + " 0 70.00 70.00 100 1");
        ++out_.signs;
    }
    put("END_LAYER");
}

// Has to follow cadastre, whose contours it names, and needs at least two properties.
void tbuilder::control()
{
    put("CONTROL CADASTER");
    put("CONTUR_SURROUND " + id(2) + " " + id(1));
    if (planted(tproblem::cutmissing)) {
        // Property 99 stands for one that does not exist, so fewer than 99 must be generated when
        // this problem is planted.
        const int32_t l = put("CONTUR_SURROUND " + id(99) + " " + id(1));
        char a[32], b[32];
        // Dotted keys are expected right-aligned in ten places, so property 99 is 1009900 after
        // three spaces; plain ones get no padding.
        if (dotted()) {
            std::snprintf(a, sizeof a, "%10lld", (long long)key(99));
            std::snprintf(b, sizeof b, "%10lld", (long long)key(1));
        } else {
            std::snprintf(a, sizeof a, "%lld", (long long)key(99));
            std::snprintf(b, sizeof b, "%lld", (long long)key(1));
        }
        expect(a + std::string(" се изважда от негенериран "_w) + b + at(l));
    }
    put("END_CONTROL");
}

// Draws a closed square beyond the cadastre, from 200 to 300 north. Its lines start from 1 again
// in this layer. Its contour is the plot that REGCONTURI and OTREGDANE name in cadtables; it is
// counted in out_.contours but not listed in contourids.
void tbuilder::regulation()
{
    put("LAYER REGPLAN");
    line(linecode, 1, 200, 0, 200, 100);
    line(linecode, 2, 200, 100, 300, 100);
    line(linecode, 3, 300, 100, 300, 0);
    line(linecode, 4, 300, 0, 200, 0);
    contour(dotted() ? "1.1" : "101", 250, 50, "1 2 3 4");
    put("END_LAYER");
}

// With signs switched off the layer is still written, but empty.
void tbuilder::soil()
{
    put("LAYER POCHKATEG");
    if (o_.signs) {
        put("S " + std::to_string(signcode) + " 0 20.00 20.00 100 0");
        ++out_.signs;
    }
    put("END_LAYER");
}

void tbuilder::otherlayers()
{
    // These records are put by hand, which leaves their line out of out_.lines. No log line is
    // expected for the layer or for its control block.
    put("LAYER LESO");
    put("L 1 1 0 0.35");
    put("1 0.00 0.00;2 1.00 1.00");
    put("END_LAYER");
    put("CONTROL LESO");
    put("CONTUR_SURROUND 1 2");
    put("END_CONTROL");
    // One message is expected for the whole layer, at its LAYER line; the record inside adds none.
    if (planted(tproblem::unknownlayer)) {
        const int32_t l = put("LAYER ZZZ");
        put("L 1 1 0 0.35");
        put("END_LAYER");
        expect(std::string("Непознат слой ZZZ"_w) + at(l));
    }
}

void tbuilder::tables()
{
    // ZEM files carry the register tables the ZEM readers take, unless the
    // test reads the first table with a reader of its own.
    if (!o_.cad && !o_.readfirsttable) {
        // The callbacks lead back to this builder, so the lines put through them take part in the
        // same numbering and their messages join the same log.
        writezemtables(
            o_, out_, [this](const std::string &l) { return put(l); },
            [this](const std::string &l) { expect(l); });
        return;
    }
    // CAD messages end with the line number, ZEM ones do not.
    const auto unknown = [&](const std::string &name, int32_t l) {
        expect(std::string("Непозната таблица "_w) + name + (o_.cad ? at(l) : std::string()));
    };
    out_.firsttable = "IMOTI";
    int32_t l = put("TABLE IMOTI");
    if (!o_.readfirsttable)
        unknown("IMOTI", l);
    put("F NOMER C 12 0");
    // The D lines below leave out the value along with the field, so that the values after it stay
    // in their columns.
    if (!o_.dropfield)
        put("F PLOST N 12 2");
    put("F DATA D 10 0");
    put("F IME C 40 0");
    // The missing field is expected to be reported once however many rows there are, and not at
    // all for an empty table.
    if (o_.readfirsttable && o_.dropfield && o_.rows > 0)
        expect(std::string("Tаблица IMOTI- липсващо поле PLOST"_w));
    // Row 1 is the identifier, 100.00, the date and a text. That text has a comma and escaped
    // quotes inside it, so a reader that splits rows at commas without minding the quotes gets too
    // many values.
    for (int32_t r = 0; r < o_.rows; ++r)
        put("D \"" + id(r + 1) + "\"," + (o_.dropfield ? std::string() : fmt(100.0 * (r + 1)) + ",") +
            "5.3.98," + std::string("\"Нива, \\\"горна\\\"\""_w));
    put("END_TABLE");
    // Both variants read PERSONS with readers of their own: no table of them here.
    put(o_.cad ? "TABLE CADRAJON" : "TABLE SKICI");
    put("D 1");
    put("END_TABLE");
    if (planted(tproblem::unknowntable)) {
        l = put("TABLE FOO");
        put("F A C 1 0");
        put("END_TABLE");
        unknown("FOO", l);
    }
}

// The CAD variant's register tables: rows of a small district that agree
// with one another (streets, localities, issuers, addresses and documents
// that the properties, subjects and rights refer to), and the problems
// planted among them.

void tbuilder::emit(const std::string &name, const std::vector<std::string> &fields,
                    const std::vector<std::vector<std::string>> &rows)
{
    // Values come ready formatted, with text columns already quoted. Nothing compares a row's
    // length with the fields, so a caller that adds a column for some version has to add its value
    // under the same test.
    put("TABLE " + name);
    for (const std::string &f : fields)
        put("F " + f);
    for (const auto &row : rows) {
        std::string line = "D ";
        for (size_t i = 0; i < row.size(); ++i)
            line += (i ? "," : "") + row[i];
        put(line);
    }
    put("END_TABLE");
}

namespace
{
// Quotes inside the text are not escaped, so it must have none.
std::string q(const std::string &text)
{
    return "\"" + text + "\"";
}
std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}
// right("7", 5) gives 7 after four spaces; text that is already wide enough is answered whole,
// never cut.
std::string right(const std::string &text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
} // namespace

// Each step writes a table, and most also store in out_.registers what reading it should give. The
// helpers that choose addresses, streets, localities and documents serve both sides, so a planted
// reference reaches the file and the expectation together. Planting missingstreet needs a second
// property and missinglocality a third, as those are the ones altered.
void tbuilder::cadtables()
{
    const bool v400 = o_.version >= "4";
    const bool v300 = o_.version >= "3";
    const bool v301 = v300 && !v400 && o_.version != "3.00" && o_.version != "3.0" && o_.version != "3";
    const bool v200 = o_.version >= "2";
    // Set for 4.00 in its three spellings and not for later 4.x versions; the rights below expect
    // other document kinds when it holds.
    const bool exact400 = o_.version == "4.00" || o_.version == "4.0" || o_.version == "4";
    const int32_t n = o_.properties;
    tcadgenregister &reg = out_.registers;
    const auto key10 = [&](int32_t property) { return right(std::to_string(key(property)), 10); };

    // Streets, localities and issuers.
    std::vector<std::vector<std::string>> rows = {{"1", q("1"), q(w("Витоша"))},
                                                  {"2", q(w("бул.")), q(w("Левски"))}};
    // With EKATTE 12345, street 1 gets the ten-digit code 1234500001.
    if (v400)
        for (auto &r : rows)
            r.insert(r.end(), {q(o_.ekatte), q(o_.ekatte + "0000" + r[0])});
    reg.streets = {{"    1", w("Витоша")}, {"    2", w("Левски")}};
    // The code has six characters for a field of five. The street is expected to be refused, so it
    // is absent from reg.streets and a message follows the table. Its two extra 4.00 values are
    // added here because the loop over the rows has already run.
    if (planted(tproblem::longstreetcode)) {
        rows.push_back({"123456", q("1"), q(w("Дълга"))});
        if (v400)
            rows.back().insert(rows.back().end(), {q(o_.ekatte), q("")});
    }
    std::vector<std::string> fields = {"NULIC L 5 0", "TYPE C 4 0", "NAME C 45 0"};
    if (v400)
        fields.insert(fields.end(), {"EKATTE C 5 0", "GRAO C 10 0"});
    emit("ULIC", fields, rows);
    if (planted(tproblem::longstreetcode))
        expect(std::string("Tаблица ULIC- грешен код на улица 123456. По дълъг от 5 символа"_w));
    emit("MESTNOSTI", {"MESTNOST S 4 0", "NAME C 20 0"}, {{"1", q(w("Герена"))}, {"2", q(w("Кория"))}});
    reg.localities = {{"1", w("Герена")}, {"2", w("Кория")}};
    emit("IZDATELI", {"DOCIZD C 4 0", "IME C 30 0"},
         {{q("05"), q(w("Община Пробна"))}, {q("12"), q(w("Служба по геодезия"))}});
    // Code 05 is expected back as 105, the number by which the orders below name that issuer,
    // while 12 stays as it is.
    reg.issuers = {{"105", w("Община Пробна")}, {"12", w("Служба по геодезия")}};

    // Orders.
    const std::string izdatel = o_.version == "2.00" ? "IZDATEL C 25 0" : "IZDATEL S 4 0";
    fields = {"CODZAP S 4 0", "NOMZAP C 15 0", "DATAZAP D 10 0", izdatel};
    if (v400)
        fields.insert(fields.end(), {"BEG_DATE D 10 0", "END_DATE D 10 0"});
    rows = {{"1", q(w("РД-1")), "1.2.2003", "105"}};
    reg.orders = {{"1", w("РД-1")}};
    // The second order with code 1 is expected to be kept under a new code, 2, and three log lines
    // tell of the change.
    if (planted(tproblem::duplicateorder)) {
        rows.push_back({"1", q(w("РД-7")), "1.2.2004", "105"});
        reg.orders.push_back({"2", w("РД-7")});
    }
    // Comes after the planted row is added, so that it gets its dates too. The empty string leaves
    // END_DATE blank.
    if (v400)
        for (auto &r : rows)
            r.insert(r.end(), {"1.2.2003", ""});
    emit("ZAPOVEDI", fields, rows);
    if (planted(tproblem::duplicateorder)) {
        expect(std::string("Tаблица ZAPOVEDI- дублиран код на заповед 1"_w));
        expect(std::string("Старо име : "_w) + w("РД-1"));
        expect(std::string("Ново  име : "_w) + w("РД-7") + std::string(" нов код: 2"_w));
    }

    // Addresses and documents, which 4.00 files keep in tables of their own.
    const auto addresscode = [&](int32_t i) {
        // The last property then refers to 9000 + n, a code that the ADDRESS loop skips. Normal
        // codes start at 1001 and have to stay below 9000, as comparing with that number is how
        // the code below tells a missing address from a real one.
        return planted(tproblem::missingaddress) && i == n ? 9000 + i : 1000 + i;
    };
    const auto streetof = [&](int32_t i) {
        // Odd properties lie on street 1 and even ones on street 2; 77 is in no row of ULIC.
        return planted(tproblem::missingstreet) && i == 2 ? 77 : 1 + (i + 1) % 2;
    };
    const auto localityof = [&](int32_t i) { return planted(tproblem::missinglocality) && i == 3 ? 9 : 1; };
    const int32_t kinds[] = {503, 150, 40, 501, 502, 507};
    // The six kinds repeat, so property 7 has 503 again.
    const auto kindof = [&](int32_t i) { return kinds[size_t(i - 1) % std::size(kinds)]; };
    const auto documentof = [&](int32_t i) {
        // 999 marks the document that DOCS leaves out, so ordinary codes, which start at 501, must
        // not reach it.
        return planted(tproblem::missingdocument) && i == 1 ? 999 : 500 + i;
    };
    if (v400) {
        rows.clear();
        for (int32_t i = 1; i <= n; ++i)
            if (addresscode(i) < 9000)
                rows.push_back({std::to_string(1000 + i), "1000", std::to_string(streetof(i)),
                                q(std::to_string(i)), q(w("А")), q(""), q(""), "1.1.2005", ""});
        emit("ADDRESS",
             {"ADDRCODE L 10 0", "PCOD L 4 0", "NULIC L 5 0", "ADDRNUM C 4 0", "ADDRSUB C 4 0",
              "ADDRBLK C 4 0", "ADDRWH C 4 0", "BEG_DATE D 10 0", "END_DATE D 10 0"},
             rows);
        rows.clear();
        for (int32_t i = 1; i <= n; ++i)
            if (documentof(i) != 999)
                rows.push_back({std::to_string(500 + i), std::to_string(kindof(i)), q(std::to_string(70 + i)),
                                "3.4.2005", q("II"), q("15"), q("33"), "5", "3.4.2005", ""});
        emit("DOCS",
             {"DOCCOD L 10 0", "DOCVID S 4 0", "DOCNOM C 6 0", "DOCDATE D 10 0", "DOCTOM C 12 0",
              "DOCREG C 6 0", "DOCDEL C 6 0", "DOCIZD S 4 0", "BEG_DATE D 10 0", "END_DATE D 10 0"},
             rows);
    }

    // Properties.
    if (v400)
        fields = {"IDENT C 20 0",   "VIDT S 1 0",      "NTP S 4 0",      "VIDTOLD S 1 0", "NTPOLD S 4 0",
                  "NOMER1 C 10 0",  "VIDS S 2 0",      "ZACON S 2 0",    "CODZAP S 4 0",  "MESTNOST S 4 0",
                  "PARTIDA C 20 0", "ADDRCODE L 10 0", "KVARTAL C 10 0", "PARCEL C 10 0", "GODCAD N 4 0",
                  "GODREG N 4 0",   "KAT S 2 0",       "NVAST S 1 0",    "VAVOD B 1 0",   "BEG_DATE D 10 0",
                  "END_DATE D 10 0"};
    else if (v301)
        fields = {"IDENT N 9 0",   "VIDT S 1 0", "NTP S 4 0",   "NULIC L 5 0", "ADDRNUM C 4 0",
                  "NOMER1 C 10 0", "VIDS S 3 0", "ZACON S 2 0", "CODZAP S 4 0"};
    else if (v300)
        fields = {"IDENT C 17 0",  "VIDT S 1 0",     "NTP S 4 0",   "NULIC L 5 0", "ADDRNUM C 4 0",
                  "NOMER1 C 10 0", "MESTNOST S 4 0", "ZACON S 2 0", "CODZAP S 4 0"};
    else
        fields = {"IDENT N 9 0",
                  "VIDT S 1 0",
                  "NTP S 4 0",
                  "NULIC L 5 0",
                  "ADDRNUM C 4 0",
                  "NOMER1 C 10 0",
                  v200 ? "MESTNOST S 4 0" : "VIDS S 2 0"};
    rows.clear();
    // The branches follow those that chose the fields, in the same order, so that values line up
    // with their columns. The identifier is passed separately so that the row for a property
    // without a contour can borrow its other values from property 1.
    const auto propertyrow = [&](int32_t i, const std::string &ident) {
        if (v400)
            return std::vector<std::string>{q(ident),
                                            "1",
                                            "2000",
                                            "0",
                                            "0",
                                            q(""),
                                            "2",
                                            "0",
                                            "1",
                                            std::to_string(localityof(i)),
                                            q("P" + std::to_string(i)),
                                            std::to_string(addresscode(i)),
                                            q("12"),
                                            q(std::to_string(i)),
                                            "2001",
                                            "2002",
                                            "3",
                                            "1",
                                            "1",
                                            "1.2.2003",
                                            ""};
        // IDENT is a numeric field in 3.01, so even a dotted identifier goes without quotes; 3.00
        // declares it as text and quotes it.
        if (v301)
            return std::vector<std::string>{
                ident, "1", "2000", std::to_string(streetof(i)), q(std::to_string(i)), q(""), "2", "0", "1"};
        if (v300)
            return std::vector<std::string>{q(ident),
                                            "1",
                                            "2000",
                                            std::to_string(streetof(i)),
                                            q(std::to_string(i)),
                                            q(""),
                                            std::to_string(localityof(i)),
                                            "0",
                                            "1"};
        // The last column is the locality in 2.x and VIDS before that, as in the field list.
        return std::vector<std::string>{ident,
                                        "1",
                                        "2000",
                                        std::to_string(streetof(i)),
                                        q(std::to_string(i)),
                                        q(""),
                                        v200 ? std::to_string(localityof(i)) : "2"};
    };
    for (int32_t i = 1; i <= n; ++i) {
        rows.push_back(propertyrow(i, id(i)));
        tcadgenproperty p;
        p.key = key(i);
        if (v400) {
            // In 4.00 the street and number come through the address, so a missing address leaves
            // both empty. Otherwise property 1 has street 1 after four spaces and number "1А",
            // whose letter is the ADDRSUB value.
            p.nomul = addresscode(i) < 9000 ? right(std::to_string(streetof(i)), 5) : "";
            p.nom = addresscode(i) < 9000 ? std::to_string(i) + w("А") : "";
            p.partida = "P" + std::to_string(i);
            p.mes = localityof(i);
            p.vs = 2;
        } else {
            p.nomul = right(std::to_string(streetof(i)), 5);
            p.nom = std::to_string(i);
            // Among the versions before 4.00 a locality is expected in 2.x alone. A 3.00 row fills
            // MESTNOST as well, yet 0 is expected there.
            p.mes = v200 && !v300 ? localityof(i) : 0;
            // The ownership step gives 2.00 and 3.00 properties their rights' kind.
            p.vs = v200 && !v301 ? 2 : -1;
        }
        reg.properties.push_back(p);
    }
    // This row names property 99, which has no contour. It goes into the file but not into
    // reg.properties, and a message follows the table.
    if (planted(tproblem::missingcontour))
        rows.push_back(propertyrow(1, id(99)));
    emit("IMOTI", fields, rows);
    if (planted(tproblem::missingcontour))
        expect(std::string("IMOTI Кадастралния номер не е намерен "_w) +
               (dotted() ? key10(99) : std::to_string(99)));

    // Subjects and their rights.
    const auto egn = [](int32_t i) { return "75010100" + std::to_string(10 + i); };
    const auto person = [&](int32_t i) { return w("Иван Петров ") + std::to_string(i); };
    rows.clear();
    for (int32_t i = 1; i <= n; ++i) {
        if (v400)
            rows.push_back({q(egn(i)), q(person(i)), q("BG"), std::to_string(addresscode(i)), q(""), q(""),
                            q(""), "1.2.2003", "", q("2"), q("5"), "0", "1"});
        else
            rows.push_back({q(egn(i)), q(person(i)), "100", "00000", "1000", "1", q(std::to_string(i)),
                            q("0"), q(""), q("2"), q("5"), "0", "1"});
        tcadgenperson p;
        // Eight fixed digits and 10 + i make ten digits up to subject 89; the first is 7501010011.
        p.egn = egn(i);
        p.name = person(i);
        if (v400) {
            p.nomul = addresscode(i) < 9000 ? right(std::to_string(streetof(i)), 5) : "";
            p.nom = addresscode(i) < 9000 ? std::to_string(i) + w("А") : "";
        } else {
            // Rows before 4.00 put each subject on street 1 whatever streetof says, which is why a
            // missing street is expected for a subject in 4.00 only.
            p.nomul = right("1", 5);
            p.nom = std::to_string(i);
        }
        reg.persons.push_back(p);
    }
    if (v400)
        fields = {"PERSON C 13 0",  "NAME C 45 0",    "NSTATE C 2 0",    "ADDRCODE L 10 0", "ADDR C 50 0",
                  "SPERSON C 10 0", "FIRMREG C 50 0", "BEG_DATE D 10 0", "END_DATE D 10 0", "ADDRET C 4 0",
                  "ADDRAP C 4 0",   "FLAG B 1 0",     "SUBTYPE S 1 0"};
    else
        fields = {"PERSON C 13 0", "NAME C 45 0",   "NSTATE S 3 0",  "ADDEKNM L 5 0", "PCOD L 4 0",
                  "NULIC L 5 0",   "ADDRNUM C 4 0", "ADDRBLK C 4 0", "ADDRWH C 4 0",  "ADDRET C 4 0",
                  "ADDRAP C 4 0",  "FLAG B 1 0",    "SUBTYPE S 1 0"};
    emit("PERSONS", fields, rows);

    rows.clear();
    for (int32_t i = 1; i <= n; ++i) {
        tcadgenright r;
        r.key = key(i);
        r.egn = egn(i);
        if (v400) {
            rows.push_back({q(id(i)), std::to_string(documentof(i)), q(egn(i)), "100.000", "1", "", "1",
                            "1.000", q(""), "0", "1.2.2003", "", "2", "1", ""});
            // A right without its document is expected to show the code 999 in place of the
            // document number; document 501, for instance, has number 71.
            r.nomdok = documentof(i) == 999 ? "999" : std::to_string(70 + i);
            int32_t kind = kindof(i);
            // DOCS holds the kind as listed, but for exactly 4.00 a shifted one is expected: 150
            // becomes 170 and 40 becomes 50, while the kinds above 500 stay.
            if (exact400 && kind > 100 && kind < 200)
                kind += 20;
            else if (exact400 && kind >= 10 && kind <= 100)
                kind += 10;
            r.viddok = documentof(i) == 999 ? 0 : kind;
            // Runs parallel to kinds, 503 going with 15 and 501 with 10, so the two lists have to
            // change together. The rows all carry PRAVOVID 1, and that is the value expected when
            // the document is missing.
            const int32_t vpr[] = {15, 1, 1, 10, 7, 6};
            r.vpr = documentof(i) == 999 ? 1 : vpr[size_t(i - 1) % std::size(vpr)];
        } else {
            // The identifier is quoted from 3.00 on, in 3.01 too, although the IMOTI table of that
            // version has it as a number.
            std::vector<std::string> row = {v300 ? q(id(i)) : id(i),
                                            "0",
                                            q(egn(i)),
                                            "2",
                                            q(std::to_string(70 + i)),
                                            "3.4.2005",
                                            "1",
                                            v300 ? "1.000" : "1",
                                            q("II"),
                                            q("15"),
                                            q("33"),
                                            q(""),
                                            "2"};
            // These are the values for PRAVOVID and DOCIZD, which the field list below gains for
            // the same versions.
            if (v300)
                row.insert(row.end(), {"1", "5"});
            rows.push_back(row);
            r.nomdok = std::to_string(70 + i);
            r.viddok = 2;
            r.vpr = 1;
        }
        reg.rights.push_back(r);
    }
    if (v400)
        fields = {"IDENT C 20 0",    "DOCCOD L 10 0",   "PERSON C 13 0", "PLDOC N 11 3",    "PTYPE S 2 0",
                  "SROK D 10 0",     "DOCID1 S 3 0",    "DOCID2 N 8 3",  "DOCIDENT C 30 0", "DOP B 1 0",
                  "BEG_DATE D 10 0", "END_DATE D 10 0", "VIDS S 2 0",    "PRAVOVID S 2 0",  "END_TIME T 5 0"};
    else
        fields = {v300 ? "IDENT C 17 0" : "IDENT N 9 0",
                  "NOBEKT S 3 0",
                  "PERSON C 13 0",
                  "NVIDD S 3 0",
                  "DOCNOM C 10 0",
                  "DOCDATE D 10 0",
                  "DOCID1 S 3 0",
                  v300 ? "DOCID2 N 8 3" : "DOCID2 S 3 0",
                  "DOCTOM C 6 0",
                  "DOCREG C 6 0",
                  "DOCDEL C 6 0",
                  "NOMAP C 20 0",
                  "VIDS S 2 0"};
    if (v300 && !v400)
        fields.insert(fields.end(), {"PRAVOVID S 2 0", "DOCIZD S 4 0"});
    emit("SOBSTVENOST", fields, rows);

    // Buildings, regulation plots, history, restrictions and what is read past.
    if (v400) {
        // These tables get one row each about property 1, and HISTORY and SERVITUTI name property
        // 2 as well. Nothing from them enters the registers and no message is expected.
        emit("SGRADI",
             {"IDENT C 20 0", "CONST S 2 0", "VFUNC S 3 0", "GOD S 4 0", "ET S 3 0", "ET1 S 3 0",
              "VIDS S 2 0", "VFUNCOLD S 3 0", "LEGALDOC C 20 0", "PARTIDA C 20 0", "NOMER1 C 10 0",
              "BRPOM S 3 0", "ADDRCODE L 10 0", "LEGAL S 1 0", "BEG_DATE D 10 0", "END_DATE D 10 0"},
             {{q(id(1)), "1", "110", "1980", "3", "0", "2", "0", q(""), q("P1"), q(""), "4",
               std::to_string(addresscode(1)), "1", "1.2.2003", ""}});
        // IDENT is numeric here and takes the key, 1000100 for property 1, not the dotted text.
        emit("ZEMIMOTI", {"IDENT N 9 0", "KATEG S 2 0", "NVAST S 1 0"}, {{std::to_string(key(1)), "3", "1"}});
        emit("HISTORY", {"IDENT1 C 20 0", "IDENT2 C 20 0", "TYPE S 1 0", "REGDATE D 10 0"},
             {{q(id(1)), q(id(2)), "1", "1.2.2003"}});
        emit("SERVITUTI",
             {"IDENT1 C 20 0", "IDENT2 C 20 0", "TYPE S 2 0", "AREA N 8 3", "WIDTH N 6 3", "DOCCOD L 10 0",
              "BEG_DATE D 10 0", "END_DATE D 10 0"},
             {{q(id(1)), q(id(2)), "1", "12.500", "2.500", "0", "1.2.2003", ""}});
    }
    emit("OGRPIMO",
         {v400   ? "IDENT C 20 0"
          : v300 ? "IDENT C 17 0"
                 : "IDENT N 9 0",
          "TYPE S 3 0"},
         {{v300 ? q(id(1)) : id(1), "7"}});
    // The regulation contour "1.1" (3.00 on) or "101" is plot 1 of block 1.
    const std::string plot = v400 ? q("1.1") : v300 ? "10101" : "101";
    const std::string noplot = v400 ? q("9.9") : "909";
    // The first four columns are common to all versions. The planted row names a plot that the
    // REGPLAN layer does not draw; it is added before the loops below, so that they complete both
    // rows.
    rows = {{plot, "1", "2", "0"}};
    if (planted(tproblem::missingplot))
        rows.push_back({noplot, "1", "2", "0"});
    // In 3.01 and 4.00 the order code and two dates follow the common columns; in the other
    // versions IDCODMER and the order code do.
    if (v301 || v400) {
        fields = {v400 ? "PIDENT C 20 0" : "PIDENT N 11 0",
                  "OTR S 2 0",
                  "NZASTR S 2 0",
                  "HZASTR S 2 0",
                  "CODZAP S 4 0",
                  "BEG_DATE D 10 0",
                  "END_DATE D 10 0"};
        for (auto &r : rows)
            r.insert(r.end(), {"1", "1.2.2003", ""});
    } else {
        fields = {"PIDENT N 11 0", "OTR S 2 0",      "NZASTR S 2 0",
                  "HZASTR S 2 0",  "IDCODMER S 4 0", "CODZAP S 4 0"};
        for (auto &r : rows)
            r.insert(r.end(), {"0", "1"});
    }
    emit("REGCONTURI", fields, rows);
    // The message shows the plot without the quotes that its 4.00 row has.
    const std::string shownplot = v400 ? "9.9" : "909";
    if (planted(tproblem::missingplot))
        expect(std::string("REGCONTURI Контур номер не е намерен "_w) + shownplot);
    if (v400) {
        rows = {{plot, q(id(1)), "1.2.2003", ""}};
        if (planted(tproblem::missingplot))
            rows.push_back({noplot, q(id(1)), "1.2.2003", ""});
        emit("OTREGDANE", {"PIDENT C 20 0", "IDENT C 20 0", "BEG_DATE D 10 0", "END_DATE D 10 0"}, rows);
    } else {
        rows = {{plot, id(1)}};
        if (planted(tproblem::missingplot))
            rows.push_back({noplot, id(1)});
        emit("OTREGDANE", {"PIDENT N 11 0", "IDENT N 9 0"}, rows);
    }
    // The unknown plot stands in both tables, so one planted problem gives two messages, each
    // expected after its own table.
    if (planted(tproblem::missingplot))
        expect(std::string("OTREGDANE контур номер не е намерен "_w) + shownplot);
    put("TABLE CADRAJON");
    put("D 1");
    put("END_TABLE");
    if (planted(tproblem::unknowntable)) {
        const int32_t l = put("TABLE FOO");
        put("F A C 1 0");
        put("END_TABLE");
        expect(std::string("Непозната таблица FOO"_w) + at(l));
    }

    // What the steps after the last line find missing, in their order.
    if (v400 && planted(tproblem::missingdocument))
        expectlate(std::string("Липсващ документ 999 в право за "_w) + idtext(1));
    // The last property and the last subject share the missing address, so the one code gives two
    // messages.
    if (v400 && planted(tproblem::missingaddress)) {
        expectlate(std::string("Липсващ адрес "_w) + std::to_string(9000 + n) + std::string(" в имот "_w) +
                   idtext(n));
        expectlate(std::string("Липсващ адрес "_w) + std::to_string(9000 + n) + std::string(" в персон "_w) +
                   person(n));
    }
    // Street 77 belongs to property 2. In 4.00 its subject reaches the same street through the
    // shared address, which adds the second message.
    if (planted(tproblem::missingstreet)) {
        expectlate(std::string("Липсваща улица в контур "_w) + idtext(2) + " 77");
        if (v400)
            expectlate(std::string("Липсваща улица в ЕГН "_w) + egn(2) + " 77");
    }
    // Covers the versions for which a locality is expected in reg.properties; in 3.x none is
    // expected, so none can be missing.
    if (planted(tproblem::missinglocality) && ((v200 && !v300) || v400))
        expectlate(std::string("Липсваща местност в контур "_w) + idtext(3));
}

} // namespace

// The parts go in the order their references need: contours before the control block that names
// them, and the cadastral and regulation layers before the tables. The text is converted in one go
// at the end, while the lines stored by expect are left unconverted whatever the code page.
tcadgenfile generatecad(const tcadgenoptions &o)
{
    tcadgenfile out;
    tbuilder b(o, out);
    b.header();
    if (!o.noekatte) {
        b.cadastre();
        if (o.control)
            b.control();
        if (o.cad) {
            b.regulation();
            b.soil();
        }
        b.otherlayers();
        if (o.tables) {
            // With readfirsttable a CAD file gets the short set from tables in place of the full
            // registers; ZEM files go through tables in either case.
            if (o.cad && !o.readfirsttable)
                b.cadtables();
            else
                b.tables();
        }
        if (b.planted(tproblem::unknownblock)) {
            const int32_t l = b.put("XYZ 1 2");
            b.expect(std::string("Непознат блок XYZ в ред "_w) + std::to_string(l));
        }
        // Comes after the unknown block, so that the late lines close the expected log.
        b.flushlate();
        b.put("");
    }
    out.bytes = tocodepage(b.text_, o.codepage);
    return out;
}

} // namespace cadgen
