// The forest thematic layers' model: the classes, the twenty built-in kinds
// with their default classes and class rules, the name loaders and the one
// list of the run.
#include "layers/themelayers.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "layers/themedata.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomhooks.h"
#include "mapdoc/paint/paint.h"
#include "platform/db/dbf.h"
#include "project/tables/projtables.h"

#include <exception>
#include <memory>
#include <set>

namespace
{
using namespace themecolours;

// One row of a default list. It carries no number: the row's place in the list decides the class
// number.
struct tdefaultclass {
    std::string_view name;
    tcolor colour;
    int32_t percent = 100;
};

// Appends at the end, so the class gets the number classcount() had before the call. The order of
// the calls is therefore the numbering, and a row put in the middle of a default list would shift
// every class after it. The filler values are a black plot colour, a solid fill and a spacing of
// 10.
void addclass(tordinalmap &layer, std::string_view name, tcolor colour, int32_t percent = 100)
{
    layer.classes.insert(new tthemeitem(name, colour, 0, 2, 10.0f, 0, percent));
}

void addclasses(tordinalmap &layer, std::initializer_list<tdefaultclass> list)
{
    for (const tdefaultclass &c : list)
        addclass(layer, c.name, c.colour, c.percent);
}

// The unnamed class 0 makes the remaining numbers agree with the Roman numerals, so a stored value
// of 3 finds "III клас".
void firedanger(tordinalmap &l)
{
    addclasses(l, {{"", white},
                   {"I клас"_w, red},
                   {"II клас"_w, blue},
                   {"III клас"_w, yellow},
                   {"IV клас"_w, green},
                   {"V клас"_w, grey},
                   {"VI клас"_w, olive},
                   {"VII клас"_w, lime}});
}

// classindex takes the compartment number modulo the class count. With these four classes
// compartment 7 gives 7 % 4 = 3, yellow, and compartment 8 gives 0, white. Adding a class
// recolours nearly every compartment.
void compartments(tordinalmap &l)
{
    addclasses(l, {{"", white}, {"1", blue}, {"2", red}, {"3", yellow}});
}

// Forty classes: 0 is unnamed, 1 to 10 are the first ten letters, 11 to 20 the second ten, 21 to
// 30 the third and 31 to 39 the digits 1 to 9. Within each group the percent falls by 10 a class,
// so equal colours remain distinguishable.
void subcompartments(tordinalmap &l)
{
    addclass(l, "", yellow, 0);
    static constexpr std::string_view first[] = {"а"_w, "б"_w, "в"_w, "г"_w, "д"_w,
                                                 "е"_w, "ж"_w, "з"_w, "и"_w, "й"_w};
    static constexpr tcolor firstcolours[] = {yellow, maroon, green, olive,  navy,
                                              purple, teal,   grey,  silver, red};
    for (int i = 0; i < 10; ++i)
        addclass(l, first[i], firstcolours[i], 100 - 10 * i);
    static constexpr std::string_view second[] = {"к"_w, "л"_w, "м"_w, "н"_w, "о"_w,
                                                  "п"_w, "р"_w, "с"_w, "т"_w, "у"_w};
    static constexpr tcolor secondcolours[] = {lime, blue, fuchsia, aqua};
    // Only four colours are given for this group. The test on i keeps the index inside
    // secondcolours, and the other six letters fall back to yellow.
    for (int i = 0; i < 10; ++i)
        addclass(l, second[i], i < 4 ? secondcolours[i] : yellow, 100 - 10 * i);
    static constexpr std::string_view third[] = {"ф"_w, "х"_w, "ц"_w, "ч"_w, "ш"_w,
                                                 "щ"_w, "ь"_w, "ъ"_w, "ю"_w, "я"_w};
    for (int i = 0; i < 10; ++i)
        addclass(l, third[i], yellow, 100 - 10 * i);
    // Nine digits, so the percent runs from 100 down to 20. The temporary string lives until
    // addclass returns, which is as long as the view to it is needed.
    for (int i = 0; i < 9; ++i)
        addclass(l, std::string(1, char('1' + i)), grey, 100 - 10 * i);
}

// The position is the vt value of the compartment's row: 4, for example, is "Води", blue at half
// strength.
void territory(tordinalmap &l)
{
    addclasses(l, {{"", white},
                   {"ССФ"_w, yellow},
                   {"ГСФ"_w, lime},
                   {"Населени места"_w, black, 50},
                   {"Води"_w, blue, 50},
                   {"Полезни изкопаеми"_w, olive},
                   {"Транспорт"_w, grey, 75},
                   {"ЕИРВИ"_w, silver},
                   {"Скали и пясъци"_w, maroon, 50},
                   {"Пром.отпадъци"_w, silver}});
}

// The class number is the ownership code itself, so the list must reach 99 even though many codes
// have no name.
void ownership(tordinalmap &l)
{
    addclasses(l, {{"", white},
                   {"Дьржавна публична"_w, yellow},
                   {"Дьржавна частна"_w, blue},
                   {"Общинска публична"_w, red},
                   {"Общинска частна"_w, green},
                   {"Частна"_w, 0x40FF00},
                   {"Кооперативна"_w, lime}});
    // The seven classes above took 0 to 6, so this loop must start at 7 for n to equal the number
    // of the class it appends. Codes without a case are appended unnamed to hold their places;
    // without them code 97 would not land on class 97.
    for (int32_t n = 7; n < 100; ++n) {
        std::string_view name;
        switch (n) {
        case 9:
            name = "Международни организации"_w;
            break;
        case 10:
            name = "Религиозна"_w;
            break;
        case 11:
            name = "Съсобственост"_w;
            break;
        case 12:
            name = "Изключително държавна собственост"_w;
            break;
        case 97:
            name = "Стопанисвано от държавата"_w;
            break;
        case 98:
            name = "Държавна собственост по чл.6"_w;
            break;
        case 99:
            name = "Стопанисвано от общината"_w;
            break;
        default:
            break;
        }
        // At percent 0 the fill is white, whatever colour is given.
        addclass(l, name, white, 0);
    }
}

// The order matches the numbers classindex builds from the two flags: 0 neither, 1 birds, 2
// habitats, 3 both.
void natura(tordinalmap &l)
{
    addclasses(l, {{"", white},
                   {"Натура 2000 за птици"_w, blue},
                   {"Натура 2000 за местообитания"_w, red},
                   {"Натура 2000 за птици и местообитания"_w, yellow}});
}

// Class 0 is a real error here, not an unnamed class. classindex gives -1 for this kind, since
// these classes are not chosen from a contour's stored attribute.
void cadastreerrors(tordinalmap &l)
{
    addclasses(l, {{"Грешно ЕКАТТЕ"_w, grey},
                   {"Грешен вид територия"_w, yellow},
                   {"Грешен вид собственост"_w, lime},
                   {"Несъответствие с НТП"_w, blue, 50}});
}

// Shared by the hunting regions and hunting grounds. With ten classes the modulo in classindex
// leaves the last digit, so region 23 is painted as class 3.
void digits(tordinalmap &l)
{
    addclasses(l, {{"0", white},
                   {"1", red},
                   {"2", blue},
                   {"3", yellow},
                   {"4", green},
                   {"5", grey},
                   {"6", olive},
                   {"7", lime},
                   {"8", navy},
                   {"9", maroon}});
}

// The class number comes from huntkind, so the rows must keep their order.
void huntcontours(tordinalmap &l)
{
    addclasses(l, {{"", white},
                   {"ловен контур"_w, red},
                   {"дивечова нива"_w, blue},
                   {"полигон за обучение на кучета"_w, yellow},
                   {"дивечова ливада"_w, green},
                   {"ловна просека"_w, navy},
                   {"дивечово сечище"_w, grey},
                   {"База за интензивно стопанисване"_w, olive},
                   {"????", maroon}});
}

// Describes a built-in layer. A code makes the constructor load the names from the "names" table,
// while defaults, when not null, appends fixed classes afterwards. No row of the table has both:
// defaults appended behind loaded classes would get the wrong numbers.
struct tkind {
    std::string_view caption;
    int32_t id;
    std::string_view code;
    void (*defaults)(tordinalmap &);
};

// The built-in kinds in the order createthemelayers appends them.
const tkind kinds[] = {
    {"вид гори"_w, themeforesttype, "vg", nullptr},
    {"пожарна опасност"_w, themefiredanger, "", firedanger},
    {"вид подотдел"_w, themesubkind, "vp", nullptr},
    {"сеч"_w, themefelling, "vs", nullptr},
    {"Отдели"_w, themecompartments, "", compartments},
    {"Подотдели"_w, themesubcompartments, "", subcompartments},
    {"тип месторастене"_w, themesitetype, "tm", nullptr},
    {"технически участък"_w, themetechunit, "", nullptr},
    {"почва"_w, themesoil, "pt", nullptr},
    {"тип основна скала"_w, themebedrock, "os", nullptr},
    {"землище"_w, themelanddistrict, "", nullptr},
    {"предназначение"_w, themepurpose, "nzn", nullptr},
    {"Вид територия"_w, themeterritory, "", territory},
    {"Вид собственост"_w, themeownership, "", ownership},
    {"Натура 2000"_w, themenatura, "", natura},
    {"Местообитания"_w, themehabitats, "", nullptr},
    {"Грешки с кадастъра"_w, themecadastreerrors, "", cadastreerrors},
    {"Ловен район"_w, themehuntregion, "", digits},
    {"Ловище"_w, themehuntground, "", digits},
    {"Ловен контур"_w, themehuntcontour, "", huntcontours},
};

// 5, 10, ... 100, then 5 again.
int32_t nextpercent(int32_t percent)
{
    percent += 5;
    return percent > 100 ? 5 : percent;
}

// Has the signature growwith expects of a maker. The new class belongs to the collection it is
// inserted into.
tthemeitem *whitefiller()
{
    return new tthemeitem("", white, 0, 2, 10.0f, 0, 100);
}

// The nomenclature table of the program folder; db::Error when it is missing.
std::unique_ptr<db::Table> programtable(std::string_view name)
{
    return std::make_unique<db::Table>(programfolder() / (std::string(name) + ".dbf"),
                                       db::Table::Mode::readonly);
}

// Returned by reference so that callers can create or reset the list in place. The static inside
// the function is initialised at the first call, which avoids any dependence on the order of
// start-up in other sources.
std::unique_ptr<tthemelist> &theglobal()
{
    static std::unique_ptr<tthemelist> list;
    return list;
}
} // namespace

// ---- tthemeitem

tthemeitem::tthemeitem(std::string_view name, tcolor colour, tcolor plotcolour, int32_t kind, float space,
                       float angle, int32_t pct)
{
    init(name, colour, plotcolour, 0.1f);
    // The range is tested before the narrowing: 0, 1 and 2 stay, while 5 or -1 becomes 2. Casting
    // first would let 256 wrap to 0 and turn into a hatch.
    fillkind = uint8_t(kind >= 3 || kind < 0 ? 2 : kind);
    spacing = space;
    slant = angle;
    brushstyle = 0;
    penmode = 4;
    percent = pct;
}

// ---- tthemelayer

tthemelayer::tthemelayer(std::string_view caption, int32_t kind) : name(caption), type(caption), id(kind) {}

// A plain layer classifies nothing; the layers with classes override this.
int32_t tthemelayer::classindex(tcontour &)
{
    return -1;
}

void tthemelayer::loadnames() {}

void tthemelayer::prepare(tafile *) {}

// ---- tordinalmap

tordinalmap::tordinalmap(std::string_view caption, int32_t kind, std::string_view typecode)
    : tthemelayer(caption, kind), code(typecode)
{
    // The base constructor has already set id, which loadnames reads. The habitats layer has no
    // code, so its names are not loaded here and need a call of loadnames later.
    if (!code.empty())
        tordinalmap::loadnames();
}

// The bound is tested before anything is appended, so a refused number leaves the list as it was.
// With 3 classes and n = 5, classes 3, 4 and 5 are made; when class n exists already, nothing is
// added and the result is true.
bool tordinalmap::growwith(int32_t n, tthemeitem *(*make)())
{
    if (n < 0 || n >= maxthemeclasses)
        return false;
    while (classes.count() <= n)
        classes.insert(make());
    return true;
}

bool tordinalmap::growto(int32_t n)
{
    return growwith(n, whitefiller);
}

void tordinalmap::nameclass(int32_t n, std::string_view name, int32_t percent)
{
    // Must be read before growto, after which class n exists in either case.
    const bool existed = n < classes.count();
    if (!growto(n))
        return;
    tthemeitem *c = item(n);
    c->name = name;
    // A class that was there keeps its colour and percent, so loading names again does not undo
    // the user's colours. This also holds for a white class appended only to fill a gap: with code
    // 5 read before code 3, class 5 becomes red and class 3 is named but stays white.
    if (!existed) {
        c->color = red;
        c->percent = percent;
    }
}

void tordinalmap::loadnames()
{
    // The habitats have a table of their own in which every row counts, so there is no type to
    // filter by and number 0 is accepted.
    if (id == themehabitats) {
        // Errors reach the caller here.
        std::unique_ptr<db::Table> t = programtable("nmestoob");
        const int number = t->fieldindex("mestoob"), caption = t->fieldindex("name");
        int32_t percent = 5;
        for (t->first(); !t->eof(); t->next()) {
            const int64_t n = t->asinteger(number);
            // Tested on the 64-bit value, before the cast could cut a large number down to a valid
            // one.
            if (n >= 0 && n < maxthemeclasses)
                nameclass(int32_t(n), t->asstring(caption), percent);
            // Advances for skipped rows too, so the shade depends on the row's place in the table.
            percent = nextpercent(percent);
        }
        return;
    }
    if (code.empty())
        return;
    int32_t percent = 5;
    try {
        std::unique_ptr<db::Table> t = programtable("names");
        const int type = t->fieldindex("type"), number = t->fieldindex("code"),
                  caption = t->fieldindex("print");
        // Both sides are trimmed because character fields of a dbf are padded with blanks to the
        // field width.
        const std::string wanted = trimblanks(code);
        for (t->first(); !t->eof(); t->next()) {
            if (trimblanks(t->asstring(type)) != wanted)
                continue;
            const int64_t n = t->asinteger(number);
            // Code 0 is passed over, so class 0 remains the unnamed white one that growto makes on
            // the way to the first higher code.
            if (n == 0 || n < 0 || n >= maxthemeclasses)
                continue;
            nameclass(int32_t(n), t->asstring(caption), percent);
            // Advances only for accepted rows, so the shades of one type run 5, 10, 15 without
            // gaps, however the types are mixed in the table.
            percent = nextpercent(percent);
        }
    } catch (const std::exception &) {
        // A missing table or column leaves what was read.
    }
}

// Takes the land districts from the open map's own table rather than from the program folder. The
// walk moves the record position of that table and leaves it at the end.
void tordinalmap::prepare(tafile *map)
{
    if (id != themelanddistrict || !map)
        return;
    tzedbfile *ze = themetable<tzedbfile>(*map, tgstable::ze);
    if (!ze || !ze->isactive())
        return;
    db::Table &t = ze->dataset();
    // findfield reports a missing column as a negative index. Without ZEML there are no numbers
    // and nothing is done; without NAME the classes are still made, with empty names.
    const int zeml = t.findfield("ZEML"), caption = t.findfield("NAME");
    if (zeml < 0)
        return;
    int32_t percent = 5;
    for (t.first(); !t.eof(); t.next()) {
        const int64_t n = t.asinteger(zeml);
        if (n >= 0 && n < maxthemeclasses) {
            const bool existed = n < classes.count();
            // The result can be ignored because n has just been checked against the same bound.
            growto(int32_t(n));
            tthemeitem *c = item(int32_t(n));
            c->name = caption >= 0 ? t.asstring(caption) : std::string();
            // Unlike nameclass, this also recolours an existing class whose colour is 0, that is
            // black. Other colours are kept when the map is prepared again.
            if (!existed || c->color == 0) {
                c->color = red;
                c->percent = percent;
            }
        }
        percent = nextpercent(percent);
    }
}

// Turns the contour's record in the project tables into a class number. Most kinds look up the
// sub-compartment by compartment and name; the technical unit and the territory use the
// compartment's row alone.
int32_t tordinalmap::classindex(tcontour &contour)
{
    // map_ is set only while painting, so a call at another time yields no class.
    if (!map_)
        return -1;
    tafile &map = *map_;
    // The compartment being painted takes precedence; the contour's own text serves only when
    // there is none.
    const std::string otdel = otdel_ ? otdel_->name : contour.compartment;
    switch (id) {
    case themeforesttype:
        return podvalues(map, otdel, contour.name).vg;
    case themefiredanger:
        return podvalues(map, otdel, contour.name).po;
    case themesubkind:
        return podvalues(map, otdel, contour.name).vp;
    case themefelling: {
        const tpodrec &r = podvalues(map, otdel, contour.name);
        // For the values 1, 5 and 14 the second felling decides: sech1 = 5 with sech2 = 8 gives
        // class 8, whereas sech1 = 3 gives 3 whatever sech2 holds.
        return r.sech1 == 1 || r.sech1 == 5 || r.sech1 == 14 ? r.sech2 : r.sech1;
    }
    case themecompartments:
        // The count is tested first because a modulo by an empty class list would divide by zero.
        return classcount() > 0 ? vallong(contour.compartment) % classcount() : -1;
    case themesubcompartments:
        // The cast to uint8_t is needed where char is signed, since bytes above 127 would
        // otherwise be negative. Byte 160 gives class 1.
        return contour.name.empty() ? -1 : int32_t(uint8_t(contour.name[0])) - 159;
    case themesitetype:
        return podvalues(map, otdel, contour.name).mestoraste;
    case themetechunit:
        return otdelvalues(map, otdel).tu;
    case themesoil:
        return podvalues(map, otdel, contour.name).pochva;
    case themebedrock:
        return podvalues(map, otdel, contour.name).osnskala;
    case themelanddistrict:
        return podvalues(map, otdel, contour.name).zeml;
    case themepurpose:
        return podvalues(map, otdel, contour.name).pred[0];
    case themeterritory:
        return otdelvalues(map, otdel).vt;
    case themeownership:
        return podvalues(map, otdel, contour.name).vs;
    case themenatura: {
        const tpodrec &r = podvalues(map, otdel, contour.name);
        // Both flags must be tested first, or a site protected for birds and habitats would be
        // reported as only one of them.
        return r.naturab && r.naturah ? 3 : r.naturah ? 2 : r.naturab ? 1 : 0;
    }
    case themehabitats:
        return podvalues(map, otdel, contour.name).mestoob;
    case themehuntregion:
    case themehuntground:
    case themehuntcontour: {
        auto *h = dynamic_cast<thuntcontour *>(&contour);
        // Covers contours that are not hunting contours, and guards the two modulos below against
        // an empty class list.
        if (!h || classcount() == 0)
            return -1;
        if (id == themehuntregion)
            return h->isregion() ? h->region % classcount() : -1;
        if (id == themehuntground)
            return h->isarea() ? h->areanumber % classcount() : -1;
        return h->iscontour() ? huntkind(map, *h) : -1;
    }
    default:
        return -1;
    }
}

// ---- tthemeuserlayer

tthemeuserlayer::tthemeuserlayer(std::string_view caption, std::string_view fieldname)
    : tordinalmap(caption, themeuser), field(fieldname)
{
}

int32_t tthemeuserlayer::classindex(tcontour &contour)
{
    if (!map_)
        return -1;
    // The value of the chosen field is the class number, with no modulo or mapping.
    return podfield(*map_, otdel_ ? otdel_->name : contour.compartment, contour.name, field);
}

bool tthemeuserlayer::loadnamesfrom(std::string &error)
{
    // These fields have no table of names, which counts as success. The test must precede the
    // prefix test below, because "SECHGOD" also starts with "SECH".
    if (field == "STALK" || field == "SECHGOD" || field == "MESTORASTE")
        return true;
    // Numbered fields share one table: "SECH2" becomes "SECH", which names both the file nSECH.dbf
    // and its number column.
    std::string key = field;
    if (field.starts_with("PRED"))
        key = "PRED";
    else if (field.starts_with("SECH"))
        key = "SECH";
    try {
        std::unique_ptr<db::Table> t = programtable("n" + key);
        const int number = t->fieldindex(key), caption = t->fieldindex("name");
        int32_t percent = 5;
        for (t->first(); !t->eof(); t->next()) {
            const int64_t n = t->asinteger(number);
            if (n >= 0 && n < maxthemeclasses)
                nameclass(int32_t(n), t->asstring(caption), percent);
            percent = nextpercent(percent);
        }
    } catch (const std::exception &e) {
        // Names read before the failure stay in the classes.
        error = e.what();
        return false;
    }
    return true;
}

void tthemeuserlayer::loadnames()
{
    std::string error;
    if (!loadnamesfrom(error))
        showmsg("error  " + error);
}

void tthemeuserlayer::loadnamesquietly()
{
    std::string error;
    loadnamesfrom(error);
}

bool tthemeuserlayer::fieldpresent(tafile &map)
{
    tpodbfile *pod = themetable<tpodbfile>(map, tgstable::pod);
    // Without a table every row reads as missing, which is class 0.
    if (!pod || !pod->isactive() || pod->dataset().findfield(field) >= 0)
        return true;
    // Kept for the whole run, so repaints do not repeat the message. The key is the table's file
    // and the field, not the layer: two layers over the same missing field produce one message,
    // with the name of the first.
    static std::set<std::string> told;
    if (told.insert(pod->filename() + "|" + field).second)
        showmsg(std::string("Тематичната карта \""_w) + name +
                std::string("\" не се рисува: таблицата на подотделите "_w) + pod->name() +
                std::string(" няма поле "_w) + field + ".");
    return false;
}

// ---- tthemelist

tthemelist::tthemelist() : tsortedcollection(10, 2)
{
    // User layers all carry the number 28, so equal keys have to be accepted.
    duplicates = true;
}

// The keys are whole layers, not bare numbers. Comparing instead of subtracting cannot overflow.
int32_t tthemelist::compare(const void *key1, const void *key2) const
{
    const int32_t a = static_cast<const tthemelayer *>(key1)->id,
                  b = static_cast<const tthemelayer *>(key2)->id;
    return a < b ? -1 : a > b ? 1 : 0;
}

// The caller owns the new layer. Default classes are added after construction, when the list is
// still empty for every kind that has them.
tordinalmap *newbuiltinlayer(int32_t kind)
{
    for (const tkind &k : kinds) {
        if (k.id != kind)
            continue;
        auto *layer = new tordinalmap(k.caption, k.id, k.code);
        if (k.defaults)
            k.defaults(*layer);
        return layer;
    }
    return nullptr;
}

tthemelist *themelist()
{
    // The list keeps ownership; the pointer is dead after freethemelayers.
    return theglobal().get();
}

void createthemelayers()
{
    // A second call keeps the existing list, with the user's layers and settings in it.
    if (theglobal())
        return;
    theglobal() = std::make_unique<tthemelist>();
    // The numbers come from the same table that newbuiltinlayer searches, so it cannot return null
    // here.
    for (const tkind &k : kinds)
        theglobal()->insert(newbuiltinlayer(k.id));
}

void freethemelayers()
{
    theglobal().reset();
}

bool anythemeactive()
{
    tthemelist *list = themelist();
    if (!list)
        return false;
    for (int32_t i = 0; i < list->count(); ++i)
        if (list->at(i)->active)
            return true;
    return false;
}

// The hooks look the list up at each call and capture nothing, so they may be registered before
// the list exists and stay valid after it is freed.
void registerthemelayers()
{
    nomhooks().createthemelayers = createthemelayers;
    nomhooks().themewritenom = [](std::string &out) {
        if (tthemelist *list = themelist())
            list->writenom(out);
        else
            out += "-1\r\n";
    };
    layerpainters().themes = [](tafile &map, const bool &abort, trealcanvas &canvas) {
        if (tthemelist *list = themelist())
            list->draw(abort, canvas, map);
    };
}
