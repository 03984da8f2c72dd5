// The program's own nomenclature files: the first-use defaults with names,
// colours, line styles, sizes and exchange codes for the types the program
// itself uses. An administration's own kvellorn.nom can replace the file.
//
//   makenom [output folder]     (default: the source tree's resources/)
#include "foundation/cp1251.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <cstdio>
#include <exception>
#include <string>

namespace
{

// Fills the program's shared nomenclature tables from the definition arrays below and saves them
// as two files. main first has fillkvellorn load the general types, writes kvellorn.nom, empties
// the tables, reads the file again and lets checkkvellorn compare the names. Only then does
// fillcadastral fill the separate cadastral tables, which go to 1000.nom. The definitions are
// addressed by number: each row's number is the index of the entry it overwrites, so two rows of
// one array with the same number would leave only the later one.
constexpr tcolor black = 0;

tcolor rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return rgbcolor(r, g, b);
}

// Static objects of one source file are initialised from top to bottom, so the colours must stay
// above the arrays that copy them.
const tcolor brown = rgb(150, 75, 0);
const tcolor blue = rgb(0, 0, 255);
const tcolor darkblue = rgb(0, 0, 160);
const tcolor red = rgb(255, 0, 0);
const tcolor green = rgb(0, 128, 0);
const tcolor grey = rgb(128, 128, 128);
const tcolor magenta = rgb(255, 0, 255);
const tcolor orange = rgb(255, 128, 0);

// One line type. The members follow the order of the values in linedefs, where a skipped value
// would shift the rest of the row into the wrong members.
struct tlinedef {
    int number;
    std::string_view name;
    tcolor color;
    uint8_t kind;
    float thickness, hatch, interval, distance;
    int points, transverse;
    uint8_t area;
    int exchange; // 0: the type's own number
};

// Styles (kind): 1 plain, 2/8/24 dashed (interval gap, hatch dash), 5 dot-dash,
// 11/13/9 tick groups (hatched), 14 alternating ticks, 15 double line,
// 16 hollow dashes (strips), 18 ladder, 19 dot pairs.
const tlinedef linedefs[] = {
    {0, "Временна линия"_w, grey, 1, 0.1f, 0, 0, 0, 0, 0, 0, 0},
    {1, "Граница на подотдел"_w, black, 1, 0.18f, 0, 0, 0, 0, 0, 1, 0},
    {2, "Граница на отдел"_w, black, 1, 0.35f, 0, 0, 0, 0, 0, 1, 0},
    {3, "Граница на горски фонд"_w, black, 5, 0.5f, 4.0f, 1.5f, 0, 1, 0, 1, 0},
    {4, "Граница на горско стопанство"_w, red, 5, 0.5f, 6.0f, 1.5f, 0, 2, 0, 1, 0},
    {5, "Мащабна линия"_w, black, 1, 0.25f, 0, 0, 0, 0, 0, 0, 0},
    {6, "Граница на землище"_w, magenta, 8, 0.35f, 3.0f, 1.0f, 0, 0, 0, 1, 0},
    {7, "Линия на отсечки"_w, red, 1, 0.1f, 0, 0, 0, 0, 0, 0, 0},
    {8, "Мрежа през 1 секунда"_w, grey, 1, 0.1f, 0, 0, 0, 0, 0, 0, 0},
    {9, "Мрежа през 10 секунди"_w, grey, 1, 0.1f, 0, 0, 0, 0, 0, 0, 0},
    {10, "Мрежа през 1 минута"_w, grey, 1, 0.18f, 0, 0, 0, 0, 0, 0, 0},
    {11, "Километрична мрежа"_w, grey, 1, 0.1f, 0, 0, 0, 0, 0, 0, 0},
    {12, "Граница на отдел по просека"_w, black, 11, 0.35f, 5.0f, 1.0f, 0.8f, 2, 0, 1, 0},
    {13, "Граница на защитена територия"_w, green, 13, 0.35f, 6.0f, 2.0f, 1.0f, 3, 0, 1, 0},
    {14, "Шосе с настилка"_w, brown, 15, 0.25f, 1.0f, 0, 0, 2, 0, 1, 0},
    {15, "Второкласен път"_w, brown, 1, 0.5f, 0, 0, 0, 0, 0, 1, 0},
    {16, "Граница на ловностопански район"_w, orange, 9, 0.35f, 5.0f, 2.0f, 0.8f, 2, 0, 1, 0},
    {17, "Граница на ползване"_w, black, 14, 0.25f, 3.0f, 1.0f, 1.0f, 0, 0, 1, 0},
    {18, "Железопътна линия"_w, black, 18, 0.25f, 3.0f, 0.6f, 0, 0, 0, 1, 0},
    {19, "Ограда"_w, black, 19, 0.18f, 3.0f, 0, 0.4f, 0, 0, 1, 0},
    {25, "Ивица с ширина"_w, grey, 16, 0.18f, 4.0f, 1.0f, 0, 0, 0, 1, 0},
    {26, "Голяма река"_w, blue, 1, 0.5f, 0, 0, 0, 0, 0, 1, 0},
    {27, "Сечищна ивица"_w, green, 16, 0.18f, 4.0f, 1.0f, 0, 0, 0, 1, 0},
    {28, "Канал"_w, blue, 1, 0.35f, 0, 0, 0, 0, 0, 1, 0},
    {30, "Горски път"_w, brown, 2, 0.35f, 3.0f, 1.0f, 0, 0, 0, 1, 73},
    {33, "Средна река"_w, blue, 1, 0.35f, 0, 0, 0, 0, 0, 1, 74},
    {38, "Пътека"_w, brown, 8, 0.18f, 1.5f, 1.0f, 0, 0, 0, 1, 0},
    {40, "Щрихована граница"_w, black, 13, 0.25f, 4.0f, 1.0f, 1.2f, 1, 0, 1, 0},
    {41, "Поток"_w, blue, 1, 0.18f, 0, 0, 0, 0, 0, 1, 0},
    {42, "Ивица без ширина"_w, grey, 16, 0.18f, 3.0f, 1.0f, 0, 0, 0, 1, 0},
    {52, "Черен път"_w, brown, 2, 0.25f, 2.0f, 1.0f, 0, 0, 0, 1, 0},
    {62, "Просека"_w, black, 24, 0.25f, 4.0f, 1.0f, 0, 0, 0, 1, 0},
    {70, "Друга линия"_w, black, 1, 0.18f, 0, 0, 0, 0, 0, 0, 0},
    {71, "Суходолие"_w, darkblue, 5, 0.18f, 4.0f, 1.0f, 0, 1, 0, 1, 0},
    {93, "Тракторен път"_w, brown, 24, 0.25f, 2.0f, 1.5f, 0, 0, 0, 1, 0},
    {100, "Автомагистрала"_w, red, 15, 0.35f, 1.4f, 0, 0, 2, 0, 1, 0},
    {154, "Граница на кадастрален контур"_w, magenta, 1, 0.18f, 0, 0, 0, 0, 0, 1, 0},
    {174, "Черта на дроб"_w, black, 1, 0.18f, 0, 0, 0, 0, 0, 0, 0},
    {175, "Спомагателна линия"_w, grey, 1, 0.1f, 0, 0, 0, 0, 0, 0, 0},
    {220, "Граница на ловен район"_w, orange, 2, 0.5f, 5.0f, 1.5f, 0, 0, 0, 1, 0},
    {221, "Граница на ловна площ"_w, orange, 8, 0.35f, 3.0f, 1.0f, 0, 0, 0, 1, 0},
    {222, "Граница на ловен контур"_w, orange, 1, 0.25f, 0, 0, 0, 0, 0, 1, 0},
};

// One text type. Height and width are given separately; the rows keep the width at about 0.8 of
// the height, as in 2.5 and 2.0.
struct ttextdef {
    int number;
    std::string_view name;
    tcolor color;
    float height, width;
    uint8_t font;
    int exchange;
};

const ttextdef textdefs[] = {
    {1, "Номер на подотдел"_w, black, 2.0f, 1.6f, 1, 0},
    {2, "Текст"_w, black, 2.5f, 2.0f, 1, 0},
    {3, "Номер на отдел"_w, black, 4.0f, 3.2f, 1, 503},
    {4, "Числител на дроб"_w, black, 2.0f, 1.6f, 1, 0},
    {5, "Знаменател на дроб"_w, black, 2.0f, 1.6f, 1, 0},
    {6, "Име на река"_w, blue, 2.5f, 2.0f, 3, 0},
    {7, "Име на селище"_w, black, 3.0f, 2.4f, 1, 0},
    {8, "Име на местност"_w, black, 2.5f, 2.0f, 3, 0},
    {19, "Идентификатор на имот"_w, magenta, 2.0f, 1.6f, 4, 0},
    {50, "Втори надпис"_w, magenta, 1.8f, 1.4f, 4, 0},
    {62, "Мащаб под рамка"_w, black, 3.5f, 2.8f, 1, 0},
    {63, "Надпис вдясно на рамка"_w, black, 2.5f, 2.0f, 1, 0},
    {64, "Надпис вляво под рамка"_w, black, 2.5f, 2.0f, 1, 0},
    {65, "Числа на мащабна линия"_w, black, 2.0f, 1.6f, 1, 0},
    {66, "Надпис на мащабна линия"_w, black, 2.5f, 2.0f, 1, 0},
    {73, "Номер на лист в рамка"_w, black, 3.0f, 2.4f, 1, 0},
    {74, "Заглавие на карта"_w, black, 10.0f, 8.0f, 1, 0},
    {75, "Име в заглавие"_w, black, 6.0f, 4.8f, 1, 0},
    {76, "Подзаглавие"_w, black, 4.0f, 3.2f, 1, 0},
    {77, "Площ в заглавие"_w, black, 4.0f, 3.2f, 1, 0},
    {84, "Зона на картна мрежа"_w, red, 4.0f, 3.2f, 1, 0},
    {85, "Лист 10 км"_w, red, 3.5f, 2.8f, 1, 0},
    {86, "Лист 5 км от 10 км"_w, red, 3.0f, 2.4f, 1, 0},
    {87, "Лист 5 км"_w, red, 3.0f, 2.4f, 1, 0},
    {88, "Лист 2,5 км"_w, red, 2.5f, 2.0f, 1, 0},
};

// One sign: font chooses the symbol font and symbol the character in it. With the first sign at
// "!", the '+' of sign 8 is ten characters further on, the eleventh sign of font 4.
struct tsigndef {
    int number;
    std::string_view name;
    tcolor color;
    int font;
    char symbol;
    float scale;
    int exchange;
};

// Symbols are characters of the symbol fonts sym1..sym8 (tools/makefonts),
// the first sign of each at "!".
const tsigndef signdefs[] = {
    {1, "Триангулачна точка"_w, black, 4, '"', 1.0f, 0},
    {2, "Знак"_w, black, 4, '!', 1.0f, 0},
    {3, "Сграда"_w, black, 3, '!', 1.0f, 0},
    {4, "Извор"_w, blue, 2, '"', 1.0f, 0},
    {5, "Кладенец"_w, blue, 2, '#', 1.0f, 0},
    {6, "Горски дом"_w, brown, 3, '"', 1.0f, 0},
    {7, "Хижа"_w, brown, 3, '&', 1.0f, 0},
    {8, "Гранична точка"_w, black, 4, '+', 0.6f, 0},
    {9, "Друг знак"_w, black, 4, ',', 0.6f, 0},
    {10, "Мост"_w, black, 5, '"', 1.0f, 0},
    {12, "Широколистно дърво"_w, green, 1, '!', 1.0f, 0},
    {20, "Иглолистно дърво"_w, green, 1, '"', 1.0f, 50},
    {52, "Смесена гора"_w, green, 1, '#', 1.0f, 0},
    {542, "Горски разсадник"_w, green, 1, '$', 1.0f, 0},
};

// One fraction type. linetype is a number from linedefs; the three rows use 174, so that line type
// must stay defined.
struct tdrobdef {
    int number;
    std::string_view name; // one word: the file keeps no more
    uint8_t kind, numtype, dentype, linetype;
};

const tdrobdef drobdefs[] = {
    {1, "Подотдел"_w, 0, 4, 5, 174},
    {2, "Отдел"_w, 0, 3, 5, 174},
    {3, "Площ"_w, 1, 4, 5, 174},
};

void fillkvellorn()
{
    // These calls come first because they set the state that the loops then overwrite entry by
    // entry. A reset after the loops would throw the definitions away, and types without a row
    // keep what is set here.
    nomtables().reset();
    numbernomtables();
    nomfirstusedefaults();
    for (const tlinedef &d : linedefs) {
        // A reference into the shared table, so the assignments change the table itself. The
        // number must be a valid index.
        tlinetype &l = linetypes()[d.number];
        // The stored name is made from the number and the text together. checkkvellorn builds it
        // with the same function, so the two sides of its comparison stay alike when the format
        // changes.
        l.name = nomentryname(d.number, d.name);
        l.color = d.color;
        // Screen and plot get the same colour, and below both thicknesses get the same value,
        // because a definition row carries only one of each.
        l.plotcolor = d.color;
        l.pen = 1;
        l.pen2 = 1;
        l.kind = d.kind;
        l.area = d.area;
        l.thickness = d.thickness;
        l.thickness2 = d.thickness;
        l.hatch = d.hatch;
        l.interval = d.interval;
        l.distance = d.distance;
        l.points = d.points;
        l.transverse = d.transverse;
        l.exchangecode = d.exchange ? d.exchange : d.number;
    }
    for (const ttextdef &d : textdefs) {
        ttexttype &x = texttypes()[d.number];
        x.name = nomentryname(d.number, d.name);
        // A text type holds colour, plot colour and pen twice, once itself and once in its style.
        // Both are set so that they agree whichever one is read.
        x.color = x.style.color = d.color;
        x.plotcolor = x.style.plotcolor = d.color;
        x.pen = x.style.pen = 1;
        x.style.height = d.height;
        x.style.width = d.width;
        x.style.font = d.font;
        x.thickness = 0.18f;
        x.exchangecode = d.exchange ? d.exchange : d.number;
    }
    // Signs without a drawing stay out of the file; on loading they keep the
    // first-use defaults.
    for (tsigntype &s : signtypes())
        s.symbol = ' ';
    // Runs after the blanking loop, which would otherwise wipe the symbols set here and keep these
    // signs out of the file.
    for (const tsigndef &d : signdefs) {
        tsigntype &s = signtypes()[d.number];
        s.name = nomentryname(d.number, d.name);
        s.color = s.plotcolor = d.color;
        s.pen = 1;
        s.font = d.font;
        s.symbol = d.symbol;
        s.scale = d.scale;
        s.thickness = 0.18f;
        s.exchangecode = d.exchange ? d.exchange : d.number;
    }
    for (const tdrobdef &d : drobdefs) {
        // Fraction types get neither colour nor exchange code here; those keep what the calls at
        // the start of the function left.
        tdrobtype &f = drobtypes()[d.number];
        f.name = nomentryname(d.number, d.name);
        f.kind = d.kind;
        f.numtype = d.numtype;
        f.dentype = d.dentype;
        f.linetype = d.linetype;
        f.pen = 1;
        f.thickness = 0.18f;
    }
    // Pen 1 has the same 0.18 as the thickness given to texts, signs and fractions above, and the
    // types filled here name pen 1. The other three pens match the larger thicknesses found in
    // linedefs.
    setpen(1, 0.18f, 0, 0, 0);
    setpen(2, 0.25f, 0, 0, 0);
    setpen(3, 0.35f, 0, 0, 0);
    setpen(4, 0.5f, 0, 0, 0);
    setnomscale(10000);
}

// Compares the loaded tables with the definition arrays, by name only; colours, sizes and codes
// are not compared. It goes on after a mismatch, so one run reports each lost name.
bool checkkvellorn()
{
    bool ok = true;
    // Taking the common tnomtype lets one lambda serve the line, text, sign and fraction tables.
    // It captures ok by reference, so a single failure decides the result.
    auto same = [&ok](const tnomtype &t, int n, std::string_view name) {
        if (t.name != nomentryname(n, name)) {
            std::fprintf(stderr, "makenom: type %d lost its name\n", n);
            ok = false;
        }
    };
    for (const tlinedef &d : linedefs)
        same(linetypes()[d.number], d.number, d.name);
    for (const ttextdef &d : textdefs)
        same(texttypes()[d.number], d.number, d.name);
    for (const tsigndef &d : signdefs)
        same(signtypes()[d.number], d.number, d.name);
    for (const tdrobdef &d : drobdefs)
        same(drobtypes()[d.number], d.number, d.name);
    return ok;
}

// Puts both numbers, right-aligned to three places, in front of the name: 11 and 11 give " 11  11
// " and then the text. The inner min keeps the unsigned subtraction from wrapping for longer
// numbers; 1000 simply gets no padding and pushes the name one place to the right.
std::string cadname(int number, int cad, std::string_view name)
{
    return std::string(3 - std::min<size_t>(3, std::to_string(number).size()), ' ') + std::to_string(number) +
           ' ' + std::string(3 - std::min<size_t>(3, std::to_string(cad).size()), ' ') + std::to_string(cad) +
           ' ' + std::string(name);
}

void fillcadastral()
{
    // Must come before the next line, which dereferences the tables pointer.
    cadnomalloc();
    tcadnom &t = *cadnomstate().tables;
    // Local row type for the cadastral lines. It has no exchange code or tick values, since the
    // loop below sets none.
    struct {
        int n;
        std::string_view name;
        tcolor color;
        uint8_t kind;
        float thickness, hatch, interval;
    } lines[] = {
        {1, "Граница на поземлен имот"_w, black, 1, 0.25f, 0, 0},
        {2, "Граница на землище"_w, magenta, 8, 0.5f, 3.0f, 1.0f},
        {3, "Сграда"_w, black, 1, 0.35f, 0, 0},
        {4, "Път"_w, brown, 1, 0.35f, 0, 0},
        {5, "Воден обект"_w, blue, 1, 0.25f, 0, 0},
        {6, "Граница на отдел"_w, black, 1, 0.35f, 0, 0},
        {7, "Граница на подотдел"_w, black, 1, 0.18f, 0, 0},
    };
    for (const auto &d : lines) {
        tcadnomline &l = t.lines[d.n];
        l.name = cadname(d.n, d.n, d.name);
        l.source = "   1";
        // The entry's index also serves as its cadastral code, and cadname is given the same
        // number twice for that reason.
        l.cadcode = d.n;
        l.color = l.plotcolor = d.color;
        l.kind = d.kind;
        l.thickness = d.thickness;
        l.hatch = d.hatch;
        l.interval = d.interval;
        l.pen = l.pen2 = 1;
    }
    struct {
        int n;
        std::string_view name;
        float height;
    } texts[] = {
        {1, "Номер на имот"_w, 2.0f},   {2, "Текст"_w, 2.5f},          {7, "Име на местност"_w, 2.5f},
        {8, "Номер на сграда"_w, 1.8f}, {9, "Номер на отдел"_w, 3.0f},
    };
    for (const auto &d : texts) {
        tcadnomtext &x = t.texts[d.n];
        x.name = cadname(d.n, d.n, d.name);
        x.source = "   1";
        x.cadcode = d.n;
        x.height = d.height;
        // The width follows from the height: 2.5 gives 2.0.
        x.width = d.height * 0.8f;
    }
    struct {
        int n;
        std::string_view name;
        uint8_t font;
        char symbol;
    } signs[] = {
        {1, "Гранична точка"_w, 4, '+'},
        {2, "Геодезическа точка"_w, 4, '"'},
        {3, "Сграда"_w, 3, '!'},
        {11, "Знак на дроб"_w, 4, ','},
    };
    for (const auto &d : signs) {
        tcadnomsign &s = t.signs[d.n];
        s.name = cadname(d.n, d.n, d.name);
        s.source = "   1";
        s.cadcode = d.n;
        s.font = d.font;
        s.symbol = d.symbol;
        s.scale = 1.0f;
    }
    // A single fraction is defined, at index 1, so it is set directly without a table of rows.
    tcadnomfraction &f = t.fractions[1];
    f.name = cadname(1, 1, "Имот"_w);
    f.source = "   1";
    f.cadcode = 1;
    f.suffix = "  ";
    // Fills are addressed by two numbers, the group and the entry within it. All four rows are in
    // group 1.
    struct {
        int group, entry;
        std::string_view name;
        tcolor color;
    } fills[] = {
        {1, 1, "Гора"_w, green},
        {1, 2, "Нива"_w, rgb(255, 255, 0)},
        {1, 3, "Ливада"_w, rgb(128, 255, 128)},
        {1, 4, "Воден обект"_w, blue},
    };
    for (const auto &d : fills) {
        tcadnomfill &e = t.fills[d.group].entries[d.entry];
        // The bare name is stored here, without the number columns that cadname adds for the other
        // cadastral types.
        e.name = std::string(d.name);
        e.color = e.plotcolor = d.color;
        e.value = d.entry;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Without an argument the output goes to the folder compiled in as KV_RESOURCES.
    std::string folder = argc > 1 ? argv[1] : KV_RESOURCES;
    // File names are appended directly to the folder, so it must end in a slash: "out" becomes
    // "out/". An empty argument stays empty and means the current folder, where adding a slash
    // would mean the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    try {
        fillkvellorn();
        writenomfile(folder + "kvellorn.nom");
        // The file keeps only names long enough for its rows: check that
        // every type defined here comes back.
        nomtables().reset();
        // The tables were emptied just before, so names left in memory cannot pass for names read
        // from the file. The check runs only when the reading succeeded.
        if (!readnomfile(folder + "kvellorn.nom") || !checkkvellorn()) {
            std::fprintf(stderr, "makenom: kvellorn.nom does not read back\n");
            return 1;
        }
        fillcadastral();
        // cadnomwrite is given only the number 1000, so the target file is set beforehand in the
        // shared state.
        cadnomstate().path = folder + "1000.nom";
        if (!cadnomwrite(1000)) {
            std::fprintf(stderr, "makenom: cannot write %s1000.nom\n", folder.c_str());
            return 1;
        }
    } catch (const std::exception &e) {
        // Exceptions from either half end here with exit code 1. kvellorn.nom may already be in
        // the folder by then, as nothing removes it.
        std::fprintf(stderr, "makenom: %s\n", e.what());
        return 1;
    }
    return 0;
}
