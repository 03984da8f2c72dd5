/*
 * Keeps the field definitions of the exchange tables as compile-time arrays and picks the set for
 * a table kind and version; it also splits lines into values, converts quoted texts and bearings,
 * and tells the text form of a stream. A TABLE name becomes a kind in tablekindof, and
 * expectedfields leads from that kind and a version to one of the arrays. The one piece of state
 * that changes is preparedversion, set by prepareexchangefields and read by ExchangeFieldName. The
 * line functions shorten the string they are given, so a caller peels a line by calling them again
 * and again.
 */
#include "project/exchange/zemformat.h"

#include "foundation/cp1251.h"
#include "foundation/strutil.h"

#include <array>
#include <numbers>
#include <utility>

namespace
{

// Lets a row leave out what it does not have. An empty description makes ExchangeFieldName fall
// back on the name, and a fifth of -1 means no fifth column; a row with a fifth but no description
// has to pass {} in between.
constexpr tmyfield f(std::string_view name, char type, int32_t width, int32_t decimals,
                     std::string_view description = {}, int32_t fifth = -1)
{
    return tmyfield{name, type, width, decimals, description, fifth};
}

// The place of a row is its field number, counted from 1, so a new row in the middle renumbers
// those after it. The count in the type must follow the rows: one row too many does not compile,
// but one too few leaves a nameless entry at the end. This holds for the other tables as well.
constexpr std::array<tmyfield, 11> imoti = {
    f("IDENT", 'N', 8, 0),   f("IDENTM", 'N', 4, 0),  f("IDENTI", 'N', 4, 0),   f("IDENTN", 'N', 2, 0),
    f("VIDT", 'S', 1, 0),    f("NTP", 'S', 4, 0),     f("VIDS", 'S', 2, 0),     f("NULIC", 'L', 5, 0),
    f("ADDRNUM", 'C', 4, 0), f("NOMER1", 'C', 10, 0), f("DOCAREA", 'N', 12, 3),
};

constexpr std::array<tmyfield, 3> sections = {
    f("DL", 'C', 2, 0, {}, 2),
    f("COD", 'S', 2, 0),
    f("NAME", 'C', 40, 0),
};

// PODOTDELI: OTDEL, PODOTDEL and VIDPOD are narrower without a VERSION line;
// PREDNA is 3 wide from 2.11.
constexpr std::array<tmyfield, 15> podotdeli(int32_t otdel, int32_t pod, int32_t vidpod, int32_t predna)
{
    return {
        f("IDENT", 'N', 8, 0, {}, 1),
        f("DL", 'C', 2, 0, "държавно лесничейство"_w, 2),
        f("OTDEL", 'S', otdel, 0, "отдел"_w),
        f("PODOTDEL", 'C', pod, 0, "подотдел"_w),
        f("VT", 'S', 1, 0, "вид територия"_w, 2),
        f("VIDGORA", 'S', 1, 0, "Група гора"_w, 2),
        f("VIDPOD", 'S', vidpod, 0, "вид подотдел"_w, 2),
        f("PROIZHOD", 'S', 1, 0, "произход"_w, 2),
        f("PREDNA", 'S', predna, 0, "предназначение"_w, 2),
        f("DVID", 'S', 3, 0, "дървесен вид"_w, 2),
        f("WASR", 'N', 4, 0, "възраст"_w),
        f("WISO", 'N', 3, 0, "височина"_w),
        f("DIAM", 'N', 3, 0, "диаметър"_w),
        f("ZAPAS", 'N', 9, 0, "запас"_w),
        f("DOCAREA", 'N', 8, 1, "площ"_w),
    };
}

constexpr auto podotdeli100 = podotdeli(3, 4, 2, 2);
constexpr auto podotdeli210 = podotdeli(4, 5, 3, 2);
constexpr auto podotdeli211 = podotdeli(4, 5, 3, 3);

// PODOTDELI1 in its 2.12 form (69 fields) or with the 2.11 fields 66 and 67.
constexpr std::array<tmyfield, 69> podotdeli1(bool v212)
{
    // Both forms have 69 rows and differ only at 66 and 67, so a field number means the same place
    // in either. expectedfields cuts this list by count, after row 62 (PURPOSE7) and after row 67,
    // so a row put in before those points would move the cuts.
    return {
        f("DL", 'C', 2, 0, "държавно лесничейство"_w, 2),
        f("OTDEL", 'S', 4, 0),
        f("PODOTDEL", 'C', 5, 0),
        f("EKATTE", 'S', 5, 0, "ЕКАТТЕ"_w, 2),
        f("STLIST", 'S', 3, 0, "стопански лист"_w),
        f("SECTION", 'S', 2, 0, "горскостопански участък"_w, 3),
        f("FIRE", 'S', 1, 0, "пожарна опастност"_w, 2),
        f("SECSECT", 'S', 2, 0, "секретен участък"_w),
        f("SOBST", 'S', 2, 0, "вид собственост"_w, 2),
        f("SKLAS", 'S', 3, 0, "стопански клас"_w, 2),
        f("OBLAST", 'S', 2, 0, "подобласт"_w, 2),
        f("SUBBAND", 'S', 2, 0, "подпояс"_w, 2),
        f("NADMVIS", 'S', 4, 0, "надморска височина"_w),
        f("FRONTAGE", 'S', 1, 0, "изложение"_w, 2),
        f("RELIEF", 'S', 2, 0, "релеф"_w, 2),
        f("MESTO", 'S', 3, 0, "месторастене"_w, 2),
        f("SLOPE", 'N', 2, 0, "наклон"_w),
        f("STRUCTURE", 'S', 1, 0, "структура"_w, 2),
        f("STATE", 'S', 1, 0, "състояние"_w, 2),
        f("STALK", 'N', 2, 0, "правостъбленост"_w),
        f("SCHEME", 'C', 8, 0, "схема"_w),
        f("SOIL", 'S', 2, 0, "почва"_w, 2),
        f("COMPOSIT", 'S', 1, 0, "състав"_w, 2),
        f("STONY", 'S', 2, 0, "каменливост"_w, 2),
        f("DENSITY", 'S', 1, 0, "плътност"_w, 2),
        f("DEPTH", 'S', 2, 0, "дълбочина"_w, 2),
        f("HUMIDITY", 'S', 2, 0, "влажност"_w, 2),
        f("EROSION", 'S', 2, 0, "степен на ерозия"_w, 2),
        f("EROSION1", 'S', 2, 0, "вид на ерозия_1"_w, 2),
        f("EXPLAN1", 'C', 8, 0, "вид на ерозия"_w),
        f("EROSION2", 'S', 2, 0, "вид на ерозия_2"_w, 2),
        f("EXPLAN2", 'C', 8, 0, "вид ерозия"_w),
        f("ROCK", 'S', 2, 0, "основна скала"_w, 2),
        f("RICHES", 'S', 1, 0, "богатство"_w, 2),
        f("NELESO", 'N', 2, 0, "нелесопригодност"_w),
        f("CARNAGE", 'N', 2, 0, "сеч"_w),
        f("CARYEAR", 'S', 4, 0, "година на сечта"_w),
        f("CARNAGE1", 'C', 20, 0, "сеч 1"_w),
        f("CARNAGE2", 'C', 20, 0, "сеч 2"_w),
        f("CARNAGE3", 'C', 20, 0, "сеч 3"_w),
        f("CARNAGE4", 'C', 20, 0, "сеч 4"_w),
        f("CARNAGE5", 'C', 20, 0, "сеч 5"_w),
        f("CARNAGE6", 'C', 20, 0, "сеч 6"_w),
        f("CARNAGE7", 'C', 20, 0, "сеч 7"_w),
        f("CARNAGE8", 'C', 20, 0, "сеч 8"_w),
        f("CARNAGE9", 'C', 20, 0, "сеч 9"_w),
        f("NASOKA", 'S', 2, 0, "насока"_w, 2),
        f("PCP1", 'S', 2, 0, "почвоподготовка_1"_w, 2),
        f("PCPAREA1", 'N', 8, 2, "площ за почвоподготовка_1"_w, 0),
        f("PCP2", 'S', 2, 0, "почвоподготовка_2"_w, 2),
        f("PCPAREA2", 'N', 8, 2, "площ за почвоподготовка_2"_w, 0),
        f("MERGE", 'S', 2, 0, "смесване"_w, 2),
        f("SCHEMEL", 'C', 8, 0, "схама"_w),
        f("PURPOSE", 'S', 2, 0, "предназаначение"_w, 2),
        f("GRAZING", 'S', 2, 0, "паша"_w, 2),
        f("PURPOSE1", 'S', 3, 0, "предназначение_1"_w, 2),
        f("PURPOSE2", 'S', 3, 0, "предназначение_2"_w, 2),
        f("PURPOSE3", 'S', 3, 0, "предназначение_3"_w, 2),
        f("PURPOSE4", 'S', 3, 0, "предназначение_4"_w, 2),
        f("PURPOSE5", 'S', 3, 0, "предназначение_5"_w, 2),
        f("PURPOSE6", 'S', 3, 0, "предназначение_6"_w, 2),
        f("PURPOSE7", 'S', 3, 0, "предназначение_7"_w, 2),
        f("N2KHABIT", 'B', 1, 0, "НАТУРА хабитат"_w),
        f("N2KBIRDS", 'B', 1, 0, "НАТУРА птици"_w),
        f("HABITAT", 'S', 3, 0, "местообитание"_w),
        v212 ? f("N2HCODE", 'C', 9, 0, "Зона местообитание"_w, 2)
             : f("ZONAN2KH", 'S', 5, 0, "Зона местообитание"_w),
        v212 ? f("N2BCODE", 'C', 9, 0, "Зона за птици"_w, 2) : f("ZONAN2KB", 'S', 5, 0, "Зона за птици"_w),
        f("WIDGORA", 'N', 3, 0, "Вид гора по Наредба 18"_w, 2),
        f("NASOKAST", 'N', 3, 0, "Насока на стопанисване"_w, 2),
    };
}

// Also serves the versions before 2.11: their 62 fields end before the two rows in which the forms
// differ.
constexpr auto podotdeli1of211 = podotdeli1(false);
constexpr auto podotdeli1of212 = podotdeli1(true);

constexpr std::array<tmyfield, 21> woodtype = {
    f("DL", 'C', 2, 0, {}, 2),
    f("OTDEL", 'S', 4, 0, {}, 1),
    f("PODOTDEL", 'C', 5, 0, {}, 1),
    f("NUMBER", 'S', 2, 0, "пореден номер"_w, 1),
    f("TYPE", 'S', 3, 0, "дървесен вид"_w, 2),
    f("STAGE", 'S', 1, 0, "етаж"_w, 2),
    f("PART", 'N', 2, 0, "участие"_w),
    f("ORIGIN", 'S', 1, 0, "произход"_w, 2),
    f("AGE", 'S', 3, 0, "възраст"_w),
    f("FULLNESS", 'S', 3, 0, "пълнота"_w, 2),
    f("HEIGHT", 'N', 4, 1, "височина"_w),
    f("BONITET", 'N', 1, 0, "бонитет"_w),
    f("DIAMETER", 'N', 3, 0, "диаметър"_w),
    f("HOARD", 'N', 9, 0, "запас"_w),
    f("HOARDH", 'N', 9, 0, "запас на хектар"_w),
    f("HOARDM", 'S', 2, 0, "запас метод"_w, 2),
    f("HOARDK", 'N', 9, 0, "запас с клони"_w),
    f("USAGE", 'N', 9, 0, "ползване"_w),
    f("USAGEK", 'N', 9, 0, "ползване с клони"_w),
    f("DAMRANGE", 'C', 5, 0, "степен на повреда"_w),
    f("DAMAGE", 'S', 2, 0, "вид на повреда"_w, 2),
};

// Same-named fields differ between tables, so rows cannot be shared: BONITET is 3 wide here, 1
// wide in WOODTYPE, and 9 wide with 2 decimals in HRAJON.
constexpr std::array<tmyfield, 9> composite = {
    f("DL", 'C', 2, 0, "държавно лесничейство"_w, 2),
    f("OTDEL", 'S', 4, 0, {}, 1),
    f("PODOTDEL", 'C', 5, 0, {}, 1),
    f("NUMBER", 'S', 2, 0, "пореден номер"_w, 1),
    f("TYPE", 'S', 3, 0, "дървесен вид"_w, 2),
    f("PART", 'N', 2, 0, "участие"_w),
    f("BONITET", 'N', 3, 0, "бонитет"_w),
    f("AREA", 'N', 5, 1, "площ"_w),
    f("SCHEMEL", 'C', 8, 0, "схема"_w),
};

// DL stands second here, as in HUNTINGS and PODOTDELI. prescanexchange relies on that place: it
// drops the first value of a D row in these three tables and takes the second as the code.
constexpr std::array<tmyfield, 7> hrajon = {
    f("NOMER", 'C', 4, 0, "номер на ловен район"_w),
    f("DL", 'C', 2, 0, "държавно лесничейство"_w, 2),
    f("NAME", 'C', 60, 0, "Име на ловен район"_w),
    f("VIDD", 'S', 2, 0, "Вид дивеч"_w, 2),
    f("BONITET", 'N', 9, 2, "БОНИТЕТ"_w),
    f("HOARD", 'N', 9, 2, "запас"_w),
    f("USER", 'C', 60, 0, "ползвател"_w),
};

constexpr std::array<tmyfield, 4> huntings = {
    f("NOMER", 'C', 9, 0, "номер на ловен контур"_w),
    f("DL", 'C', 2, 0, {}, 2),
    f("TYPE", 'C', 1, 0, "Тип на ловен контур"_w, 2),
    f("NAME", 'C', 60, 0, "Име на ловен контур"_w),
};

// The version whose PODOTDELI1 names the field lookup gives.
int32_t preparedversion = zemversion211;

} // namespace

int32_t tablekindof(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, int32_t>, 9> kinds = {{
        {"IMOTI", tkimoti},
        {"SECTIONS", tksections},
        {"PODOTDELI", tkpodotdeli},
        {"PODOTDELI1", tkpodotdeli1},
        {"WOODTYPE", tkwoodtype},
        {"COMPOSITE", tkcomposite},
        {"CONTROL", tkcontrol},
        {"HRAJON", tkhrajon},
        {"HUNTINGS", tkhuntings},
    }};
    // The whole name must match, letter case included, so PODOTDELI and PODOTDELI1 cannot be taken
    // for each other whatever their order in the list.
    for (const auto &[text, kind] : kinds)
        if (text == name)
            return kind;
    return 0;
}

// The spans point into arrays that live as long as the program, so a caller may keep them.
std::span<const tmyfield> expectedfields(int32_t kind, int32_t version)
{
    switch (kind) {
    case tkimoti:
        return imoti;
    case tksections:
        return sections;
    case tkpodotdeli:
        // The versions are thresholds, not exact matches: anything below 210 gets the narrow form,
        // 210 gets the middle one, and 211 and 212 share the last.
        if (version < zemversion210)
            return podotdeli100;
        return version < zemversion211 ? std::span<const tmyfield>(podotdeli210) : podotdeli211;
    case tkpodotdeli1:
        if (version >= zemversion212)
            return podotdeli1of212;
        // Here the match is exact. 2.11 stops before WIDGORA and NASOKAST, which only the 2.12
        // form hands out; what is left below, 100 and 210 among them, gets 62 fields.
        if (version == zemversion211)
            return std::span<const tmyfield>(podotdeli1of211).first(67);
        return std::span<const tmyfield>(podotdeli1of211).first(62);
    case tkwoodtype:
        return woodtype;
    case tkcomposite:
        return composite;
    case tkhrajon:
        return hrajon;
    case tkhuntings:
        return huntings;
    // CONTROL ends here too: tablekindof gives it a kind, but it has no definitions, so its field
    // names come out as blanks.
    default:
        return {};
    }
}

void prepareexchangefields(int32_t version)
{
    // One value for the whole program: a later reading replaces it, and names asked for afterwards
    // follow the new version. Until the first call 2.11 applies.
    preparedversion = version;
}

std::string ExchangeFieldName(int32_t kind, int32_t nom)
{
    std::span<const tmyfield> fields;
    // Takes the full array instead of asking expectedfields, whose list for 2.10 ends at 62: field
    // 68 would then come out blank, while here it gives its description under every version.
    if (kind == tkpodotdeli1)
        fields =
            preparedversion >= zemversion212 ? std::span<const tmyfield>(podotdeli1of212) : podotdeli1of211;
    else
        fields = expectedfields(kind, preparedversion);
    // Checked while nom is still signed; a zero or negative number would turn into a huge index in
    // the cast below.
    if (nom < 1 || nom > int32_t(fields.size()))
        return std::string(12, ' ');
    const tmyfield &field = fields[size_t(nom - 1)];
    return padright(field.description.empty() ? field.name : field.description, 12);
}

int32_t pointsignnumber(int32_t code)
{
    // Indexed by code minus 1: code 8 gives sign 3, code 24 gives 10 and code 27 gives 12. Several
    // codes share a sign, so the code cannot be found back from it.
    static constexpr std::array<int8_t, 28> signs = {1, 2, 9, 4, 9, 9, 9, 3, 5, 8,  8, 8, 8,  9,
                                                     9, 6, 9, 7, 9, 8, 9, 9, 9, 10, 9, 9, 12, 9};
    if (code < 1 || code > int32_t(signs.size()))
        return -1;
    return signs[size_t(code - 1)];
}

void stripleading(std::string &line)
{
    // A line of blanks only becomes empty, because the search then returns npos and erase takes
    // everything.
    line.erase(0, line.find_first_not_of(' '));
}

std::string takefield(std::string &line)
{
    // A line that still starts with a blank gives an empty field, which is why callers run
    // stripleading first.
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        std::string field = std::move(line);
        // A moved-from string may hold anything, and callers go by the line being empty once its
        // last field is taken.
        line.clear();
        return field;
    }
    std::string field = line.substr(0, blank);
    // "DATE  05.06.2015" gives "DATE" and leaves "05.06.2015". If only blanks follow the field,
    // the whole line goes.
    line.erase(0, line.find_first_not_of(' ', blank));
    return field;
}

std::string takevalue(std::string &row)
{
    const std::size_t comma = row.find(',');
    if (comma == std::string::npos) {
        std::string value = std::move(row);
        row.clear();
        return value;
    }
    std::string value = row.substr(0, comma);
    // The row 12, "AB",3 gives 12 and leaves "AB",3. After a last comma nothing is found and the
    // row becomes empty, so "5," and "5" leave the same state behind.
    row.erase(0, row.find_first_not_of(' ', comma + 1));
    return value;
}

std::string readquoted(std::string_view field)
{
    std::string text = trimblanks(field);
    // Missing quotes are made up with blanks so that the cut below can drop one character at each
    // end in every case. AB becomes two blanks, AB and a blank, and is cut to " AB"; an empty
    // field comes out as one blank.
    if (text.empty() || text.front() != '"')
        text.insert(0, "  ");
    if (text.back() != '"')
        text.push_back(' ');
    text = text.substr(1, text.size() - 2);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // The character after the backslash is skipped without being looked at. A backslash in
            // the last place still gives a quote, and the loop then ends.
            out.push_back('"');
            ++i;
        } else
            out.push_back(text[i]);
    }
    return out;
}

std::string writequoted(std::string_view text)
{
    std::string out = "\"";
    for (char ch : text) {
        // A record is one line: a line break in a value would end it.
        if (ch == '\r' || ch == '\n')
            ch = ' ';
        // The text a"b goes out as "a\"b", which readquoted turns back into a"b.
        if (ch == '"')
            out.push_back('\\');
        out.push_back(ch);
    }
    out.push_back('"');
    return out;
}

double bearingtoangle(double bearing)
{
    const double pi = std::numbers::pi;
    // Two offsets keep the result above 0 and up to 2 pi for bearings from 0 to below 400: 50
    // gives pi/4, 100 gives 2 pi and 200 gives 3 pi/2. With pi/2 alone, bearings above 100 would
    // come out negative.
    return (bearing >= 100 ? 5 * pi / 2 : pi / 2) - bearing * pi / 200;
}

double angletobearing(double angle)
{
    const double pi = std::numbers::pi;
    // The offset changes at pi/2 so that no bearing is negative: pi/4 gives 50, pi gives 300 and 3
    // pi/2 gives 200. An angle of exactly pi/2 gives 400, the full circle, not 0.
    return (angle < pi / 2 ? 100 : 500) - angle * 200 / pi;
}

namespace
{

// UTF-8 read a byte at a time: how many continuation bytes are still due and
// the range the next one must lie in (narrower after E0, ED, F0 and F4, so
// that overlong forms, surrogates and values past U+10FFFF are invalid).
struct tutf8scan {
    int due = 0;
    unsigned char low = 0x80, high = 0xBF;
    bool valid = true;
    bool multibyte = false;

    // Expects calls in byte order and none after valid has turned false, since due and the range
    // are then left as they were. For D0 94 the first byte sets due to 1 and the second brings it
    // back to 0.
    void take(unsigned char b)
    {
        if (due > 0) {
            if (b < low || b > high) {
                valid = false;
                return;
            }
            // The narrowed range holds only for the byte right after the lead. In E0 A0 80 the
            // last byte passes because low is back at 80.
            low = 0x80;
            high = 0xBF;
            --due;
            return;
        }
        if (b < 0x80)
            return;
        multibyte = true;
        // C0 and C1 could only start overlong forms and F5 and above would pass U+10FFFF, so they
        // fall to the last branch. So does a byte from 80 to BF with nothing due, the range where
        // MIK has its Cyrillic letters.
        if (b >= 0xC2 && b <= 0xDF)
            due = 1;
        else if (b >= 0xE0 && b <= 0xEF) {
            due = 2;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            due = 3;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else
            valid = false;
    }
};

} // namespace

// Reads from where the stream stands and does not go back, so textformrefusal gives it a stream of
// its own. An empty or unopened stream counts as own.
tzemtextform zemtextform(std::istream &in)
{
    std::array<char, 65536> buffer{};
    tutf8scan utf8;
    // Kept outside the loop because a CR may be the last byte of one block and its LF the first of
    // the next; first limits the byte-order marks to the start of the stream.
    bool first = true, lineended = false, crpending = false;
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        // The last read usually comes up short and sets the fail state, yet its bytes still count;
        // gcount tells how many there are, and the loop ends after them.
        const auto n = size_t(in.gcount());
        if (n == 0)
            break;
        const std::string_view bytes(buffer.data(), n);
        if (first) {
            first = false;
            if (bytes.starts_with("\xEF\xBB\xBF"))
                return tzemtextform::utf8;
            if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
                return tzemtextform::utf16;
        }
        if (bytes.find('\0') != std::string_view::npos)
            return tzemtextform::utf16;
        for (const char ch : bytes) {
            // Only the first line's ending is judged. A CR followed by anything but LF settles the
            // answer at once, before UTF-8 is considered.
            if (!lineended) {
                if (crpending) {
                    if (ch != '\n')
                        return tzemtextform::cronly;
                    lineended = true;
                } else if (ch == '\r')
                    crpending = true;
                else if (ch == '\n')
                    lineended = true;
            }
            if (utf8.valid)
                utf8.take(static_cast<unsigned char>(ch));
        }
        // The line ending is known and the bytes are no UTF-8: nothing more to learn.
        if (lineended && !utf8.valid)
            return tzemtextform::own;
    }
    // A text whose first and only CR is its very last byte had no next byte to decide on, so it is
    // settled here.
    if (crpending && !lineended)
        return tzemtextform::cronly;
    // Reached with valid still true only after the whole stream was read. A sequence cut off at
    // the end (due above 0) rules UTF-8 out, and plain ASCII, which has no multi-byte sequence,
    // stays own.
    if (utf8.valid && utf8.due == 0 && utf8.multibyte)
        return tzemtextform::utf8;
    return tzemtextform::own;
}
