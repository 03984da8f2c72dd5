// The cadastral exchange file generator.
#include "tests/tools/cadgen.h"
#include "tests/tools/cadgenzem.h"

#include "foundation/cp1251.h"

#include <cstdio>

namespace cadgen
{

std::string tocodepage(const std::string &win, tcodepage codepage)
{
    std::string out = win;
    for (char &c : out) {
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

class tbuilder
{
  public:
    tbuilder(const tcadgenoptions &o, tcadgenfile &out) : o_(o), out_(out) {}

    // Appends a line (Windows-1251) and answers its number.
    int32_t put(const std::string &line)
    {
        text_ += line + "\r\n";
        return ++count_;
    }
    int32_t next() const { return count_ + 1; }
    void expect(const std::string &line) { out_.log.push_back(line); }
    bool planted(tproblem p) const { return o_.plant.count(p) != 0; }
    std::string at(int32_t line) const { return std::string(" на ред "_w) + std::to_string(line); }

    bool dotted() const { return o_.cad && o_.version >= "3"; }
    std::string id(int32_t property) const
    {
        return dotted() ? "1." + std::to_string(property) : std::to_string(property);
    }
    // The identifier as the reader's log writes it: an integer identifier is
    // a key whose last two digits are a building.
    std::string idtext(int32_t property) const
    {
        return dotted() ? id(property) : "0.0." + std::to_string(property);
    }
    int64_t key(int32_t property) const { return dotted() ? 1000000 + int64_t(property) * 100 : property; }
    bool v400() const { return o_.version >= "4"; }
    bool v301() const { return o_.version > "3.00" && o_.version != "3.0"; }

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
        put("C 0 " + ident + " " + fmt(n) + " " + fmt(e) + " 1");
        ++out_.contours;
        return put(numbers);
    }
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

    std::string text_;

  private:
    const tcadgenoptions &o_;
    tcadgenfile &out_;
    int32_t count_ = 0;
};

void tbuilder::header()
{
    put("HEADER");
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
        for (char &c : shown)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        expect(shown);
    }
    put("END_HEADER");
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
    for (int32_t j = 0; j <= n; ++j)
        line(linecode, 300 + j, 0, j * 100.0, 100, j * 100.0);
    if (planted(tproblem::badlinetype)) {
        line(999, 900, 150, 0, 150, 50);
        expect(std::string("Грешен тип на линия 999"_w) + at(next()));
    }
    if (planted(tproblem::unknowncommand)) {
        const int32_t l = put("Q 1 2");
        expect(std::string("Непозната команда Q"_w) + at(l));
    }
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
        std::snprintf(k, sizeof k, "%6lld", (long long)key(1));
        expect(std::string("Слой "_w) + (o_.cyrilliclayer ? std::string("КАДАСТЪР"_w) : "CADASTER") +
               std::string(" Дублиран контур "_w) + k);
    }
    if (planted(tproblem::badside)) {
        const int32_t l = contour(id(n + 1), 50, 50, "999 " + ring(0));
        expect(std::string(" Грешна страна 999 в "_w) + idtext(n + 1) + at(l));
    }
    if (planted(tproblem::unclosed)) {
        contour(id(n + 2), 50, 50, "101 301");
        expect(std::string(" Незатворен контур "_w) + idtext(n + 2) + at(next()));
    }
    if (o_.texts) {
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

void tbuilder::control()
{
    put("CONTROL CADASTER");
    put("CONTUR_SURROUND " + id(2) + " " + id(1));
    if (planted(tproblem::cutmissing)) {
        const int32_t l = put("CONTUR_SURROUND " + id(99) + " " + id(1));
        char a[32], b[32];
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
    put("LAYER LESO");
    put("L 1 1 0 0.35");
    put("1 0.00 0.00;2 1.00 1.00");
    put("END_LAYER");
    put("CONTROL LESO");
    put("CONTUR_SURROUND 1 2");
    put("END_CONTROL");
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
        writezemtables(
            o_, out_, [this](const std::string &l) { return put(l); },
            [this](const std::string &l) { expect(l); });
        return;
    }
    const auto unknown = [&](const std::string &name, int32_t l) {
        expect(std::string("Непозната таблица "_w) + name + (o_.cad ? at(l) : std::string()));
    };
    out_.firsttable = "IMOTI";
    int32_t l = put("TABLE IMOTI");
    if (!o_.readfirsttable)
        unknown("IMOTI", l);
    put("F NOMER C 12 0");
    if (!o_.dropfield)
        put("F PLOST N 12 2");
    put("F DATA D 10 0");
    put("F IME C 40 0");
    if (o_.readfirsttable && o_.dropfield && o_.rows > 0)
        expect(std::string("Tаблица IMOTI- липсващо поле PLOST"_w));
    for (int32_t r = 0; r < o_.rows; ++r)
        put("D \"" + id(r + 1) + "\"," + (o_.dropfield ? std::string() : fmt(100.0 * (r + 1)) + ",") +
            "5.3.98," + std::string("\"Нива, \\\"горна\\\"\""_w));
    put("END_TABLE");
    // The ZEM variant reads persons: a table of other fields is not theirs.
    if (o_.cad) {
        l = put("TABLE PERSONS");
        unknown("PERSONS", l);
        put("F EGN C 10 0");
        put("D \"7501011234\"");
        put("END_TABLE");
    }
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

} // namespace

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
        if (o.tables)
            b.tables();
        if (b.planted(tproblem::unknownblock)) {
            const int32_t l = b.put("XYZ 1 2");
            b.expect(std::string("Непознат блок XYZ в ред "_w) + std::to_string(l));
        }
        b.put("");
    }
    out.bytes = tocodepage(b.text_, o.codepage);
    return out;
}

} // namespace cadgen
