/*
 * Reads the map nomenclature from text into the shared tables and writes those tables back as
 * layout V3.00. A file is loaded whole, with "kvellorn.nom" as the fall-back, and its banner
 * decides the reader. V3 rows carry their colours and widths themselves, while older rows hold
 * palette and pen numbers that a second pass resolves once the pens are known. Both paths end by
 * setting the map scale. The V3 readers depend on the column order of nomfiletext, so the two have
 * to change together.
 */
#include "mapdoc/nomenclature/nomfile.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "mapdoc/nomenclature/nomhooks.h"
#include "mapdoc/nomenclature/nomreader.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>

namespace
{

constexpr size_t maxnamelength = 80;
constexpr char crlf[] = "\r\n";

// Without a line end the whole text is the first line, since substr accepts npos as the length.
std::string firstline(std::string_view text)
{
    const size_t end = text.find_first_of("\r\n");
    return std::string(text.substr(0, end));
}

// A pen number from a file is taken only when it names a pen of the table.
void takepen(int32_t &pen, int64_t value)
{
    if (value >= 0 && value <= maxpen)
        pen = static_cast<int32_t>(value);
}

// pen + 1000 x second pen, or the pen alone when both are the same.
void takepencode(tlinetype &l, int32_t code)
{
    if (code < 0)
        return;
    // 3007 gives second pen 3 and pen 7; 12 gives 12 for both. The second pen is stored in a byte,
    // so a code whose second pen exceeds 255, such as 300, is dropped whole and both pens stay.
    const int32_t second = code >= 1000 ? code / 1000 : code % 1000;
    if (second > 255)
        return;
    l.pen = code % 1000;
    l.pen2 = static_cast<uint8_t>(second);
}

// Numbers beyond a byte wrap: 257 becomes 1.
uint8_t lowbyte(int32_t value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

int32_t roundint(float value)
{
    // Written as a negated "less than" so that a NaN, which fails every comparison, also ends as 0
    // and does not reach lround.
    if (!(std::fabs(value) < 2e9f))
        return 0;
    return static_cast<int32_t>(std::lround(value));
}

// The file holds degrees and the style radians: 180 is read as about 3.1416, and nomfiletext
// converts back.
float toradians(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

float todegrees(float radians)
{
    return radians * 180.0f / std::numbers::pi_v<float>;
}

bool textbreaker(char c)
{
    return c == '\0' || c == '\r' || c == '\n';
}

// A name as its text column holds it: a NUL or a line end would cut the row
// short or in two for the next reader, so it is written as a blank.
std::string namefrom(const std::string &name, size_t position)
{
    std::string text = name.size() > position ? name.substr(position) : std::string();
    std::replace_if(text.begin(), text.end(), textbreaker, ' ');
    return text;
}

// Rows replace only the entries they name. The two thickness columns come second pen first, in the
// order nomfiletext writes them.
void readlinesv3(tnomreader &r)
{
    tnomtables &t = nomtables();
    readsection(r, 0, linetypecount - 1, [&](int32_t n) {
        tlinetype &l = t.linetypes[n];
        l.color = r.readint();
        l.plotcolor = r.readint();
        takepencode(l, r.readint());
        l.kind = lowbyte(r.readint());
        l.area = r.readint() != 0;
        l.hatch = r.readreal();
        l.interval = r.readreal();
        l.distance = r.readreal();
        l.points = r.readint();
        l.transverse = r.readint();
        l.thickness2 = r.readreal();
        l.thickness = r.readreal();
        l.exchangecode = r.readint();
        l.name = nomentryname(n, ltrim(r.restofline()));
        // 112 is 16 + 32 + 64, the three bits that entries 220 to 222 get singly. Their test comes
        // afterwards, so each of those three ends with its one bit whatever its exchange code is.
        if (l.exchangecode > 600)
            l.levelmask = 112;
        if (n == 220)
            l.levelmask = 16;
        else if (n == 221)
            l.levelmask = 32;
        else if (n == 222)
            l.levelmask = 64;
    });
}

void readtextsv3(tnomreader &r)
{
    tnomtables &t = nomtables();
    readsection(r, 0, texttypecount - 1, [&](int32_t n) {
        ttexttype &x = t.texttypes[n];
        x.color = r.readint();
        x.plotcolor = r.readint();
        takepen(x.pen, r.readint());
        x.style.height = r.readreal();
        x.style.width = r.readreal();
        x.style.slant = toradians(r.readreal());
        x.style.angle2 = toradians(r.readreal());
        x.style.font = lowbyte(r.readint());
        x.thickness = r.readreal();
        x.exchangecode = r.readint();
        // The style holds its own copies of colour, plotter colour and pen, so they are set again
        // whenever the entry's fields change; its pen is narrowed to a byte.
        x.style.color = x.color;
        x.style.plotcolor = x.plotcolor;
        x.style.pen = lowbyte(x.pen);
        x.name = nomentryname(n, ltrim(r.restofline()));
    });
}

void readsignsv3(tnomreader &r)
{
    tnomtables &t = nomtables();
    readsection(r, 0, signtypecount - 1, [&](int32_t n) {
        tsigntype &s = t.signtypes[n];
        s.color = r.readint();
        s.plotcolor = r.readint();
        takepen(s.pen, r.readint());
        s.font = r.readint();
        // Takes off the single blank before the symbol. The symbol is read as a character because
        // it may be a digit or another sign that a number read would misplace.
        r.readchar();
        s.symbol = r.readchar();
        s.scale = r.readreal();
        s.thickness = r.readreal();
        s.exchangecode = r.readint();
        // Entry 20 has a fixed exchange code. The column is still read first, so that the name
        // after it starts in the right place.
        if (n == 20)
            s.exchangecode = 50;
        s.name = nomentryname(n, ltrim(r.restofline()));
    });
}

void readdrobsv3(tnomreader &r)
{
    tnomtables &t = nomtables();
    readsection(r, 0, drobtypecount - 1, [&](int32_t n) {
        tdrobtype &d = t.drobtypes[n];
        d.color = r.readint();
        d.plotcolor = r.readint();
        takepen(d.pen, r.readint());
        d.kind = lowbyte(r.readint());
        d.numtype = lowbyte(r.readint());
        d.dentype = lowbyte(r.readint());
        d.linetype = lowbyte(r.readint());
        d.thickness = r.readreal();
        d.exchangecode = r.readint();
        // The whole rest: a name of several words, as the writer puts it,
        // comes back whole instead of as its last word.
        d.name = nomentryname(n, trimblanks(r.restofline()));
    });
}

// The mark must be followed by the line's end, a blank or a tab, so a line starting with "-12" or
// "-1a" does not count as the end.
bool startswithminusone(std::string_view line)
{
    const std::string trimmed = ltrim(line);
    return trimmed.starts_with("-1") && (trimmed.size() == 2 || trimmed[2] == ' ' || trimmed[2] == '\t');
}

// Text in code page 866 is first brought to MIK, so one conversion to Windows-1251 serves both
// kinds of old file.
std::string frommik(std::string_view text, bool cp866)
{
    return miktowin(cp866 ? cp866tomik(text) : std::string(text));
}

// Reads the layouts before V3. v2 adds a pen column and v201 an exchange code column to the rows
// that have them; reading a column the file lacks would shift the rest of the row. Colours stay
// palette numbers here until colourpass turns them into colours.
void readoldlayout(std::string_view text, bool v2, bool v201)
{
    tnomtables &t = nomtables();
    // The code page is judged once, from the whole text, so every name is converted the same way.
    const bool cp866 = textcodepagebytes(text) == 2;
    tnomreader r(text, true);
    for (int i = 0; i < 5; ++i)
        r.skipline();

    // Line types: a name line, then a row that begins with the number.
    bool closed = false;
    while (!closed && !r.atend()) {
        const std::string nameline = r.restofline();
        if (startswithminusone(nameline))
            break;
        if (r.atend())
            return;
        const int32_t n = r.readint();
        // Only a -1 in the place of the row number closes this section. A -1 where a name belongs,
        // or the end of the text, leaves it unclosed, and the later sections are then not read.
        if (n == -1) {
            r.skipline();
            closed = true;
            break;
        }
        // The name line is already used up, so skipping this row too keeps names and rows in step.
        if (n < 0 || n >= linetypecount) {
            r.skipline();
            continue;
        }
        tlinetype &l = t.linetypes[n];
        l.color = r.readint();
        l.kind = lowbyte(r.readint());
        l.area = r.readint() != 0;
        // The columns depend on the kind. Kind 5 has no distance and two transverse numbers, the
        // second of which stays. Kind 0 and kinds from 12 up have a real fourth value, with
        // transverse as its rounded copy: 2.6 gives 3. The others have one whole transverse
        // number.
        if (l.kind == 5) {
            l.hatch = r.readreal();
            l.interval = r.readreal();
            l.points = r.readint();
            l.transverse = r.readint();
            l.transverse = r.readint();
        } else if (l.kind == 0 || l.kind >= 12) {
            l.hatch = r.readreal();
            l.interval = r.readreal();
            l.distance = r.readreal();
            l.points = r.readint();
            l.fourth = r.readreal();
            l.transverse = roundint(l.fourth);
        } else {
            l.hatch = r.readreal();
            l.interval = r.readreal();
            l.distance = r.readreal();
            l.points = r.readint();
            l.transverse = r.readint();
        }
        if (v2)
            takepencode(l, r.readint());
        if (v201)
            l.exchangecode = r.readint();
        r.skipline();
        // The name is cut to 42 bytes before the conversion, so the limit applies to the file's
        // column.
        l.name = nomentryname(n, frommik(nameline.substr(0, 42), cp866));
    }
    if (!closed)
        return;
    // One more line stands between the closing row and the first text row.
    r.skipline();

    readsection(r, 0, texttypecount - 1, [&](int32_t n) {
        ttexttype &x = t.texttypes[n];
        x.color = r.readint();
        takepen(x.pen, r.readint());
        x.style.height = r.readreal();
        x.style.width = r.readreal();
        x.style.slant = toradians(r.readreal());
        x.style.angle2 = toradians(r.readreal());
        x.style.font = lowbyte(r.readint());
        // The later pen column wins over the earlier one; when its number names no pen, the
        // earlier pen stays.
        if (v2)
            takepen(x.pen, r.readint());
        if (v201)
            x.exchangecode = r.readint();
        x.style.color = x.color;
        x.style.pen = lowbyte(x.pen);
        x.name = intstr(n, 2) + frommik(r.restofline().substr(0, 40), cp866);
    });

    readsection(r, 0, signtypecount - 1, [&](int32_t n) {
        tsigntype &s = t.signtypes[n];
        s.color = r.readint();
        takepen(s.pen, r.readint());
        s.font = r.readint();
        r.readchar();
        s.symbol = r.readchar();
        s.scale = r.readreal();
        if (v2)
            takepen(s.pen, r.readint());
        if (v201)
            s.exchangecode = r.readint();
        std::string name = intstr(n, 3) + frommik(r.restofline(), cp866);
        // The limit covers the prefix too: after a three-character number 37 characters remain for
        // the name.
        if (name.size() > 40)
            name.resize(40);
        s.name = name;
    });

    readsection(r, 0, drobtypecount - 1, [&](int32_t n) {
        tdrobtype &d = t.drobtypes[n];
        d.color = r.readint();
        takepen(d.pen, r.readint());
        d.kind = lowbyte(r.readint());
        d.numtype = lowbyte(r.readint());
        d.dentype = lowbyte(r.readint());
        d.linetype = lowbyte(r.readint());
        if (v2)
            takepen(d.pen, r.readint());
        d.name = intstr(n, 3) + frommik(r.restofline().substr(0, 40), cp866);
    });

    readsection(r, 1, maxpen, [&](int32_t n) {
        // The columns are read into variables first, because C++ leaves the order in which call
        // arguments are evaluated open, and reads placed in the call could mix up the colours.
        const float width = r.readreal();
        const int32_t red = r.readint();
        const int32_t green = r.readint();
        const int32_t blue = r.readint();
        r.skipline();
        setpen(n, width, lowbyte(red), lowbyte(green), lowbyte(blue));
    });
}

// Replaces the palette number in color by the colour itself, so it must not run twice over the
// same value. The pen gives the thickness and the plotter colour, which old rows do not carry.
void colourfrompen(tnomtype &entry)
{
    entry.thickness = penwidth(entry.pen);
    entry.plotcolor = pencolor(entry.pen);
    entry.color = palettecolor(entry.color);
}

// Must follow readoldlayout, whose last section sets the pens that are looked up here.
void colourpass()
{
    tnomtables &t = nomtables();
    for (tlinetype &l : t.linetypes) {
        colourfrompen(l);
        // A line has two pens: colourfrompen covers the first, and the second gives only its
        // width.
        l.thickness2 = penwidth(l.pen2);
    }
    for (ttexttype &x : t.texttypes) {
        colourfrompen(x);
        // readoldlayout copied the palette number into the style, so the finished colour has to be
        // copied again.
        x.style.color = x.color;
    }
    for (tsigntype &s : t.signtypes)
        colourfrompen(s);
    for (tdrobtype &d : t.drobtypes)
        colourfrompen(d);
    for (tdrobtype2 &d : t.drobtypes2)
        colourfrompen(d);
    // Only the point types 0 to 10 are coloured.
    for (int i = 0; i <= 10; ++i)
        colourfrompen(t.pnttypes[i]);
}

bool loadfile(const std::string &name, std::string &text)
{
    std::ifstream in(findfile(name), std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string cut(std::string text, size_t length)
{
    if (text.size() > length)
        text.resize(length);
    return text;
}

std::string real(float value, int width)
{
    return floatstr(value, width, 2);
}

// Numbers wider than their column would run into the one before them and
// read back as one token: such a number gets a blank in front.
std::string joinfields(std::initializer_list<std::string> fields)
{
    std::string row;
    for (const std::string &f : fields) {
        if (!row.empty() && !f.empty() && row.back() != ' ' && f.front() != ' ')
            row += ' ';
        row += f;
    }
    return row;
}

} // namespace

// Takes five characters from the first V on, so "ZELKWIN V3.00" gives "V3.00". A banner without a
// V counts as V1.00 and leads to the old layout.
std::string nomversion(std::string_view line1)
{
    const size_t v = line1.find('V');
    if (v == std::string_view::npos)
        return "V1.00";
    return std::string(line1.substr(v, 5));
}

void readnomv3text(std::string_view text)
{
    tnomreader r(text, false);
    // An older text is left alone here, because its rows have other columns; readnomtext sends it
    // to readoldlayout.
    if (nomversion(firstline(text)) < "V3.00")
        return;
    for (int i = 0; i < 5; ++i)
        r.skipline();
    // Each reader goes on where the one before it stopped, so the order must be that of
    // nomfiletext.
    readlinesv3(r);
    readtextsv3(r);
    readsignsv3(r);
    readdrobsv3(r);
}

bool readnomtext(std::string_view text)
{
    // The defaults go in before any row is read, since entries without a row keep what the tables
    // hold.
    if (nomtables().firstuse)
        nomfirstusedefaults();
    const std::string line1 = firstline(text);
    const std::string version = nomversion(line1);
    if (version >= "V3.00") {
        readnomv3text(text);
    } else {
        // "V2.01" sets both flags, another V2 version only the first, and V1 neither.
        readoldlayout(text, line1.find("V2.") != std::string::npos, line1.find("V2.01") != std::string::npos);
        colourpass();
        // The hook is called after the colour pass, so it finds the entries with their final
        // colours and widths.
        if (nomhooks().oldlayoutread)
            nomhooks().oldlayoutread();
    }
    // Comes last so that the scale is applied to the values just read.
    setnomscale(mapscale());
    return true;
}

// Only lays the V3 rows over the current tables: no first-use defaults, no fall-back file and no
// setting of the scale. A file that cannot be read or is older changes nothing.
void ReadNomenclatureV3(const std::string &name)
{
    std::string text;
    if (loadfile(name, text))
        readnomv3text(text);
}

// A name that does not exist as given is tried in the work folder. False can still mean that
// tables were loaded, namely from "kvellorn.nom" in place of the named file; when that fails too,
// no rows are read.
bool readnomfile(const std::string &givenname)
{
    if (nomtables().firstuse)
        nomfirstusedefaults();
    std::string name = cut(givenname, maxnamelength);
    std::error_code ec;
    if (!std::filesystem::exists(findfile(name), ec))
        name = cut(enginevars().workfolder + name, maxnamelength);
    bool result = true;
    std::string text;
    if (!loadfile(name, text)) {
        result = false;
        if (!loadfile(cut(enginevars().workfolder + "kvellorn.nom", maxnamelength), text))
            return false;
    }
    readnomtext(text);
    return result;
}

bool reloaddefaultnom()
{
    return readnomfile(enginevars().workfolder + "kvellorn.nom");
}

// Five lines come before the first row, and readnomv3text skips just as many. A row beginning with
// -1 ends each section and holds the headings of the next.
std::string nomfiletext()
{
    const tnomtables &t = nomtables();
    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += crlf;
    };
    line(std::string("ZELKWIN V3.00 Номенклатура на линии, текст и условни знаци за мащаб 1:"_w) +
         floatstr(mapscale(), 0, 0));
    line("");
    line("");
    line("");
    line("Номер цвят цвятПлотер Писец тип площ щрих интервал разстояние точки Напречни Дебелина име"_w);

    for (int n = 0; n < linetypecount; ++n) {
        const tlinetype &l = t.linetypes[n];
        // An entry whose name is too short to hold more than its prefix counts as unused; the
        // sections with a shorter prefix test for 4.
        if (l.name.size() < 9)
            continue;
        // Pen 7 with second pen 3 is written as 3007; equal pens are written as one number, which
        // takepencode gives to both.
        const int32_t pencode = l.pen2 == l.pen ? l.pen : l.pen + 1000 * l.pen2;
        line(joinfields({intstr(n, 3), std::string(1, ' '), intstr(l.color, 8), std::string(1, ' '),
                         intstr(l.plotcolor, 8), intstr(pencode, 5), intstr(l.kind, 3), intstr(l.area, 2),
                         real(l.hatch, 6), real(l.interval, 6), real(l.distance, 6), intstr(l.points, 3),
                         intstr(l.transverse, 3), real(l.thickness2, 6), real(l.thickness, 6),
                         std::string(1, ' '), intstr(l.exchangecode, 3), std::string(1, ' '),
                         namefrom(l.name, 3)}));
    }
    line("-1 Номер цвят цвятПлотер Писец Височина Ширина Наклон Шрифт Дебелина име"_w);

    for (int n = 0; n < texttypecount; ++n) {
        const ttexttype &x = t.texttypes[n];
        if (x.name.size() < 4)
            continue;
        // The angles go out in degrees, and the colour comes from the style, which readtextsv3
        // keeps equal to the entry's own.
        line(joinfields({intstr(n, 3),
                         std::string(1, ' '),
                         intstr(x.style.color, 8),
                         std::string(1, ' '),
                         intstr(x.plotcolor, 8),
                         std::string(1, ' '),
                         intstr(x.pen, 5),
                         std::string(1, ' '),
                         real(x.style.height, 6),
                         std::string(1, ' '),
                         real(x.style.width, 6),
                         std::string(1, ' '),
                         real(todegrees(x.style.slant), 6),
                         std::string(1, ' '),
                         real(todegrees(x.style.angle2), 6),
                         intstr(x.style.font, 3),
                         std::string(1, ' '),
                         real(x.thickness, 6),
                         std::string(1, ' '),
                         intstr(x.exchangecode, 3),
                         std::string(1, ' '),
                         namefrom(x.name, 3)}));
    }
    line("-1 Номер цвят цвятПлотер Писец Фонт Символ Машаб Дебелина име"_w);

    for (int n = 0; n < signtypecount; ++n) {
        const tsigntype &s = t.signtypes[n];
        // A blank marks an entry not in use; a sign that draws nothing (NUL)
        // has no character a text line can carry, and is left as unused.
        if (s.symbol == ' ' || textbreaker(s.symbol))
            continue;
        // Just one blank stands before the symbol, as readsignsv3 drops one character and takes
        // the next.
        line(
            joinfields({intstr(n, 3), std::string(1, ' '), intstr(s.color, 8), std::string(1, ' '),
                        intstr(s.plotcolor, 8), intstr(s.pen, 5), intstr(s.font, 3), std::string(1, ' '),
                        std::string(1, s.symbol), real(s.scale, 6), real(s.thickness, 6), std::string(1, ' '),
                        intstr(s.exchangecode, 3), std::string(1, ' '), namefrom(s.name, 4)}));
    }
    line("-1 Номер цвят цвятПлотер Писец тип числител знаменател линия дебелина ZEM име"_w);

    for (int n = 0; n < drobtypecount; ++n) {
        const tdrobtype &d = t.drobtypes[n];
        if (d.name.size() < 4)
            continue;
        line(joinfields({intstr(n, 3), std::string(1, ' '), intstr(d.color, 8), std::string(1, ' '),
                         intstr(d.plotcolor, 8), intstr(d.pen, 5), intstr(d.kind, 3), std::string(1, ' '),
                         intstr(d.numtype, 5), intstr(d.dentype, 5), intstr(d.linetype, 5),
                         real(d.thickness, 6), std::string(1, ' '), intstr(d.exchangecode, 3),
                         std::string(1, ' '), namefrom(d.name, 4)}));
    }
    line("-1 Номер цвят цвятПлотер Писец тип числите знаменател линия дебелина ZEM име"_w);

    for (int n = 0; n < drobtype2count; ++n) {
        const tdrobtype2 &d = t.drobtypes2[n];
        if (d.name.size() < 4)
            continue;
        line(joinfields({intstr(n, 3), std::string(1, ' '), intstr(d.color, 8), std::string(1, ' '),
                         intstr(d.plotcolor, 8), intstr(d.pen, 5), intstr(d.kind, 3), std::string(1, ' '),
                         real(d.value1, 5), real(d.value2, 5), real(d.thickness, 6), std::string(1, ' '),
                         intstr(d.exchangecode, 3), std::string(1, ' '), namefrom(d.name, 3)}));
    }
    line("-1 Номер цвят цвятПлотер Писец Знак Числите Знаменател Дебелина име"_w);

    for (int n = 0; n < pencount; ++n) {
        const tpenentry &p = t.pentable[n];
        // Only a pen that is both black and within 0.01 of the default width is left out; a black
        // pen of another width is written.
        if (std::fabs(p.width - defaultpenwidth) <= 0.01f && p.color() == 0)
            continue;
        line(joinfields({intstr(n, 3), std::string(1, ' '), real(p.width, 6), intstr(p.red, 4),
                         intstr(p.green, 4), intstr(p.blue, 4)}));
    }
    line("-1 Номер цвят цвятПлотер Писец тип % наклон име"_w);

    // The last section belongs to the hook, which gets the text so far; without a hook the section
    // is only its end mark.
    if (nomhooks().themewritenom)
        nomhooks().themewritenom(out);
    else
        line("-1");
    return out;
}

// The text is complete before the file is touched. A failed write raises tgeneralerror with the
// writer's message, so callers need no result to check.
void writenomfile(const std::string &name)
{
    std::string error;
    if (!writefileatomic(findfile(name), nomfiletext(), error))
        throw tgeneralerror(error);
}
