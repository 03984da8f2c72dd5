// The cadastral thematic maps: their classes and class text, the default
// classes of each kind, the key of a contour, the land-use names, the list
// and its maps.ini.
#include "layers/cadthemes/cadthemes.h"

#include "cadastre/files/afilec.h"
#include "cadastre/files/zeml.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/utils.h"
#include "layers/themelayers.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "platform/db/dbf.h"
#include "platform/ini/inifile.h"

#include <algorithm>
#include <bitset>

using namespace themecolours;

namespace
{
// The data-type characters a map may colour, in the order of "datatypes".
constexpr char datatypechars[3] = {' ', '1', '5'};

// The name is only a view; ttemrec1 copies it into a string when the map's constructor turns the
// default into a class. A percent left out means 100.
struct tdefault {
    int32_t key;
    std::string_view name;
    tcolor colour;
    int32_t percent = 100;
};

// The keys are the values classindex returns for the kind. A register value without a class here,
// in maps.ini or from prepare finds nothing in drawcontour, and its contour stays unfilled. The
// order of a list does not matter, because putclass sorts by key.
std::vector<tdefault> defaultclasses(tcadthemekind kind)
{
    switch (kind) {
    case tcadthemekind::ownership:
        return {{1, "Държавна публична"_w, red},
                {2, "Държавна частна"_w, red, 50},
                {3, "Общинска публична"_w, blue},
                {4, "Общинска частна"_w, blue, 50},
                {5, "Частна"_w, grey},
                {6, "Кооперативна"_w, lime},
                {7, "Обществени организации"_w, aqua},
                {8, "Чуждестранна"_w, yellow},
                {9, "Международни организации"_w, purple},
                {10, "Религиознa"_w, fuchsia},
                {11, "Съсобственост"_w, maroon},
                {12, "Изключителна държ.собственост"_w, sky},
                {97, "Стопанисвано от държавата"_w, navy},
                {98, "Държавна собственост по чл.6"_w, teal},
                {99, "Стопанисвано от общината"_w, silver}};
    case tcadthemekind::territory:
        return {{1, "ССФ"_w, yellow},
                {2, "ГГФ"_w, lime},
                {3, "Населени места"_w, black, 50},
                {4, "Води"_w, blue, 50},
                {5, "Полезни изкопаеми"_w, olive},
                {6, "Транспорт"_w, grey, 75},
                {7, "ЕИРВИ"_w, silver},
                {8, "Скали и пясъци"_w, cream},
                {9, "Пром.отпадъци"_w, silver}};
    case tcadthemekind::buildings:
        return {{1, "сграда без сам. обекти"_w, red}, {2, "сграда със сам. обекти"_w, red}};
    case tcadthemekind::purpose:
        return {{1, "Урбанизирана територия"_w, white},
                {2, "Територия за транспорт"_w, grey, 75},
                {3, "Земеделска територия"_w, yellow},
                {4, "Горска територия"_w, lime},
                {5, "Води и водни площи"_w, blue, 50},
                {6, "Защитена територия"_w, fuchsia},
                {7, "Нарушена територия"_w, rgbcolor(128, 64, 64)}};
    case tcadthemekind::landuse:
    case tcadthemekind::oldlanduse:
        // Both land-use kinds start with this one class. Their other classes come from maps.ini or
        // from prepare, which adds one for each code of the nomenclature table that has none yet.
        return {{1000, "NTP", red, 3}};
    case tcadthemekind::rights:
        return {{1, "Собственост"_w, white}, {2, "Ползване"_w, yellow},    {3, "Право на строеж"_w, lime},
                {4, "Пристрояване"_w, aqua}, {5, "Надстрояване"_w, cream}, {6, "Концесия"_w, sky},
                {7, "Аренда"_w, red},        {8, "Сервитут"_w, silver},    {9, "Преминаване"_w, navy},
                {10, "Наем"_w, purple}};
    case tcadthemekind::restitution:
        return {{1, "Нови граници"_w, white},
                {2, "Стари реални грaници"_w, yellow},
                {3, "Възстановими граници"_w, lime},
                {4, "Оземляване"_w, aqua},
                {5, "Обезщетяване"_w, cream},
                {6, "Същ.собственост"_w, sky},
                {7, "Параграф 4"_w, red},
                {8, "по чл.4 при усл. на чл 7"_w, silver},
                {9, "В ревир"_w, navy}};
    case tcadthemekind::district:
    // Both kinds colour by a remainder: a locality by its number modulo 10, a district by its
    // number modulo the class count, which is ten with these defaults. Hence the keys 0 to 9. The
    // two differ only at digit 8, which a district fills at 70 percent instead of 30.
    case tcadthemekind::locality: {
        static constexpr tcolor colours[10] = {red,    blue,   green, grey,  purple,
                                               silver, yellow, aqua,  cream, maroon};
        static constexpr std::string_view names[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        std::vector<tdefault> digits;
        for (int32_t k = 0; k < 10; ++k)
            digits.push_back({k, names[k], colours[k], kind == tcadthemekind::district && k == 8 ? 70 : 30});
        return digits;
    }
    case tcadthemekind::category: {
        static constexpr std::string_view names[10] = {"Първа"_w,  "Втора"_w, "Трета"_w, "Четвърта"_w,
                                                       "Пета"_w,   "Шеста"_w, "Седма"_w, "Осма"_w,
                                                       "Девета"_w, "Десета"_w};
        std::vector<tdefault> steps;
        // The first five categories fade in red through 100, 80, 60, 40 and 20 percent, and the
        // next five do the same in blue. For k = 7 the class gets key 8, blue and 100 - 20 * 2 =
        // 60 percent.
        for (int32_t k = 0; k < 10; ++k)
            steps.push_back({k + 1, names[k], k < 5 ? red : blue, 100 - 20 * (k % 5)});
        return steps;
    }
    case tcadthemekind::properties:
        return {{1, "имот"_w, blue}};
    case tcadthemekind::layout:
        return {{1, "свободно"_w, red}, {2, "свързано"_w, yellow}, {3, "комплексно"_w, blue}};
    case tcadthemekind::character:
        return {{1, "малкоетажно 1-3 етажа"_w, yellow},
                {2, "средноетажно 4-5 етажа"_w, blue},
                {3, "многоетажно"_w, red}};
    }
    // Every enumerator returns above, so only a value outside the enumeration gets here, and its
    // map starts without classes.
    return {};
}

// The register record of the contour's identifier in its layer's table; the
// table's new record when the register lacks it.
cadreg::timot registerrecord(const tcontour &contour)
{
    // The record stays as constructed when the contour has no layer or the layer's table is not a
    // timotadapter. The caller always gets a record and has to live with its initial fields in
    // that case.
    cadreg::timot rec;
    auto *table =
        contour.layer ? dynamic_cast<cadfiles::timotadapter *>(contour.layer->propertytable()) : nullptr;
    if (table)
        table->table().getimot(contour.name, rec);
    return rec;
}

// Null when the contour has no layer or lies in one that is not a district's. The cast of a null
// layer is itself null, so no separate test is needed.
cadfiles::tzeml *districtof(const tcontour &contour)
{
    auto *layer = dynamic_cast<cadfiles::tzemllayer *>(contour.layer);
    return layer ? layer->owner() : nullptr;
}

// The largest kind of right from 2 to 20 among the property's rights of the
// contour's data type; -1 when there is none.
int32_t largestright(const tcontour &contour)
{
    cadfiles::tzeml *zeml = districtof(contour);
    if (!zeml || !zeml->tables())
        return -1;
    // The set is indexed by the kind of right itself, so bits 2 to 20 select the kinds of the same
    // numbers.
    std::bitset<256> kinds;
    for (int k = 2; k <= 20; ++k)
        kinds.set(size_t(k));
    // The start value doubles as the answer for "no right". With rights 2 and 7 on one property
    // the result is 7, so a contour is filled by one class even when several rights apply.
    int32_t largest = -1;
    for (const auto &right :
         zeml->tables()->ot.getrights(contour.name, contour.unit, kinds, std::string(1, contour.classchar)))
        largest = std::max(largest, right->vpr);
    return largest;
}

// One character per member, in the order of datatypechars: the blank alone gives "100", the blank
// with '5' gives "101". loadini reads the text back by position, so reordering the characters
// would change the meaning of saved files.
std::string fixedwidthset(const bool (&members)[3])
{
    std::string text;
    for (bool member : members)
        text += member ? '1' : '0';
    return text;
}
} // namespace

// ---- ttemrec1

ttemrec1::ttemrec1(int32_t key_, std::string_view name_, tcolor colour_, int32_t percent_,
                   uint8_t brushstyle_, uint8_t fillkind_, float width, float spacing_, float slant_)
{
    key = key_;
    name = std::string(name_);
    colour = colour_;
    // Values from 0 to 100 stay as they are, while 101 becomes 0 and 102 becomes 1. prepare counts
    // on this when its running percent passes 100.
    percent = percent_ % 101;
    brushstyle = brushstyle_;
    fillkind = fillkind_;
    thickness = width;
    spacing = spacing_;
    slant = slant_;
    penmode = 0;
    visible = 1;
}

// Builds a separate item on each call, so changing the result does not touch the class. The paint,
// totext and fromtext all go through it, and an attribute added to the class has to be copied here
// to reach them.
tthemeitem ttemrec1::fillitem() const
{
    tthemeitem item(name, colour, colour, fillkind, spacing, slant, percent);
    // The forest class keeps every kind of fill the text may name.
    item.fillkind = fillkind;
    item.brushstyle = brushstyle;
    item.penmode = penmode;
    item.thickness = thickness;
    item.visible = visible;
    return item;
}

std::string ttemrec1::totext()
{
    // fromtext ends the name at the first comma, so one left in the caption would shift every
    // field behind it. "a,b" is therefore kept and saved as "a b".
    std::replace(name.begin(), name.end(), ',', ' ');
    return std::to_string(key) + "," + name + "," + fillitem().totext();
}

// Reads the key and the name here and leaves the rest to the fill item. From "7, Lease,2,..." it
// takes key 7 and name "Lease" and hands on "2,...". Since the key changes in place, call it
// before putclass; a class already in a map would end up out of order.
void ttemrec1::fromtext(std::string_view text)
{
    // Each field runs to the next ","; the blanks after a separator are dropped.
    auto nextfield = [&text]() {
        const std::size_t comma = text.find(',');
        const std::string_view field = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t start = text.find_first_not_of(' ');
        text = start == std::string_view::npos ? std::string_view() : text.substr(start);
        return field;
    };
    key = valint(nextfield());
    name = std::string(nextfield());
    // The item starts from the class's present fill, so whatever the text does not set comes back
    // unchanged. The pen mode is not copied back below.
    tthemeitem item = fillitem();
    item.fromtext(text);
    fillkind = item.fillkind;
    colour = item.color;
    brushstyle = item.brushstyle;
    spacing = item.spacing;
    slant = item.slant;
    thickness = item.thickness;
    percent = item.percent;
    visible = item.visible;
}

// ---- tcadthememap

tcadthememap::tcadthememap(std::string_view name_, std::string_view type_, tcadthemekind kind)
    : name(name_), type(type_), kind_(kind)
{
    // These two kinds classify the contours of another layer than the rest, which keep the layer
    // number given in the class. draw opens the layer of this number in every district.
    if (kind == tcadthemekind::layout || kind == tcadthemekind::character)
        layernumber = cadfiles::lkrg;
    for (const tdefault &d : defaultclasses(kind))
        putclass(std::make_unique<ttemrec1>(d.key, d.name, d.colour, d.percent));
}

tcadthememap::~tcadthememap() = default;

// A binary search, which relies on classes_ being in ascending key order. Changing the key of a
// class that is already in the map breaks that order and can hide classes. The map keeps ownership
// of the result, which dies when putclass replaces that class.
ttemrec1 *tcadthememap::findclass(int32_t key) const
{
    const auto at =
        std::lower_bound(classes_.begin(), classes_.end(), key,
                         [](const std::unique_ptr<ttemrec1> &c, int32_t k) { return c->key < k; });
    return at != classes_.end() && (*at)->key == key ? at->get() : nullptr;
}

// Takes ownership and keeps the keys ascending and unique. With keys 1 and 3 present, a class of
// key 2 goes between them, while another of key 3 destroys the old one, together with any pointer
// or reference to it.
void tcadthememap::putclass(std::unique_ptr<ttemrec1> item)
{
    const auto at =
        std::lower_bound(classes_.begin(), classes_.end(), item->key,
                         [](const std::unique_ptr<ttemrec1> &c, int32_t k) { return c->key < k; });
    if (at != classes_.end() && (*at)->key == item->key)
        *at = std::move(item);
    else
        classes_.insert(at, std::move(item));
}

// A character outside datatypechars is never a member. paintdistrict asks this only for contours
// of the lkke layer.
bool tcadthememap::hasdatatype(char c) const
{
    for (int i = 0; i < 3; ++i)
        if (datatypechars[i] == c)
            return datatypes_[i];
    return false;
}

// A character outside datatypechars is ignored without an error.
void tcadthememap::setdatatype(char c, bool member)
{
    for (int i = 0; i < 3; ++i)
        if (datatypechars[i] == c)
            datatypes_[i] = member;
}

int32_t tcadthememap::classindex(tcontour &contour)
{
    // These four kinds apply their own contour test and return here. The kinds after the switch
    // classify property contours only, so the general test below must not come first.
    switch (kind_) {
    case tcadthemekind::buildings:
        return isbuildingcontour(contour) ? (buildinghasunits(contour) ? 2 : 1) : -1;
    case tcadthemekind::properties:
        return ispropertycontour(contour) ? 1 : -1;
    case tcadthemekind::layout:
        return isupicontour(contour) ? registerrecord(contour).rg.vidz : -1;
    case tcadthemekind::character:
        return isupicontour(contour) ? registerrecord(contour).rg.harz : -1;
    default:
        break;
    }
    if (!ispropertycontour(contour))
        return -1;
    if (kind_ == tcadthemekind::rights)
        return largestright(contour);
    if (kind_ == tcadthemekind::district) {
        const cadfiles::tzeml *zeml = districtof(contour);
        // The class count is the divisor below, so a map without classes has to leave here.
        if (!zeml || classes_.empty())
            return -1;
        // With ten classes the number 10447 gives key 7. Adding a class changes the divisor and so
        // moves districts to other colours, and a class is reached only if its key is below the
        // count.
        return valint(zeml->ekatte()) % classcount();
    }
    // From here on the key is one field of the register record, returned as it stands. When no
    // class has that value, drawcontour leaves the contour unfilled.
    const cadreg::timotrec ke = registerrecord(contour).ke;
    switch (kind_) {
    case tcadthemekind::ownership:
        return ke.vs;
    case tcadthemekind::territory:
        return ke.vt;
    case tcadthemekind::purpose:
        return ke.vtnew;
    case tcadthemekind::landuse:
        return ke.ntpnew;
    case tcadthemekind::oldlanduse:
        return ke.ntp;
    case tcadthemekind::restitution:
        return ke.wast;
    case tcadthemekind::locality:
        // Locality 0 counts as none and stays unfilled, while 20 is a real locality whose last
        // digit gives key 0. Testing the remainder instead would lose every tenth locality.
        return ke.mes == 0 ? -1 : ke.mes % 10;
    case tcadthemekind::category:
        return ke.kat;
    default:
        return -1;
    }
}

// draw calls this for every district, so the first test has to be cheap: other kinds and a map
// whose names are already merged return at once.
void tcadthememap::prepare()
{
    const bool fresh = kind_ == tcadthemekind::landuse;
    if ((!fresh && kind_ != tcadthemekind::oldlanduse) || namesloaded)
        return;
    db::Table table(findpath(programfolder() / (fresh ? "nntpnew.dbf" : "nntp.dbf")),
                    db::Table::Mode::readonly);
    const int number = table.fieldindex("ntp"), caption = table.fieldindex("name");
    int32_t running = 1;
    for (table.first(); !table.eof(); table.next(), ++running) {
        const auto k = int32_t(table.asinteger(number));
        // A class that is already there, from the defaults or from maps.ini, keeps its fill and
        // its caption; the table only supplies a caption where it is empty.
        if (ttemrec1 *item = findclass(k)) {
            if (item->name.empty())
                item->name = table.asstring(caption);
        } else {
            // The percent is twice the record's number, counted over all records, also those that
            // already had a class. Record 10 gives 20 percent, record 50 gives 100, and record 51
            // gives 102, which the constructor turns into 1.
            putclass(
                std::make_unique<ttemrec1>(k, table.asstring(caption), fresh ? red : green, running * 2));
        }
    }
    // Set only after the whole table was read. If an exception ends the loop early, the next paint
    // reads the table again, and the classes added so far are simply found.
    namesloaded = true;
}

// The classes are numbered by their place in key order, so "map0" is the class of the smallest key
// and not that of key 0. Although the method is const, totext replaces commas in the names of the
// live classes.
void tcadthememap::saveini(ini::IniFile &file) const
{
    // Written whole, so that no key of an earlier layout stays behind.
    file.erasesection(name);
    file.writestring(name, "type", type);
    file.writeinteger(name, "mode", mode);
    file.writeinteger(name, "all", all ? 1 : 0);
    file.writeinteger(name, "active", active ? 1 : 0);
    file.writestring(name, "datatypes", fixedwidthset(datatypes_));
    for (int32_t i = 0; i < classcount(); ++i)
        file.writestring(name, "map" + std::to_string(i), classes_[size_t(i)]->totext());
}

// The present values serve as fallbacks, so a setting that the section lacks stays as it is. The
// name is not read, because it is the section itself.
void tcadthememap::loadini(const ini::IniFile &file)
{
    type = file.readstring(name, "type", type);
    mode = uint8_t(file.readinteger(name, "mode", mode));
    all = file.readinteger(name, "all", all ? 1 : 0) == 1;
    active = file.readinteger(name, "active", active ? 1 : 0) == 1;
    // Unlike the settings above, a missing set does not keep the present one but falls back to the
    // blank alone.
    const std::string set = file.readstring(name, "datatypes", "100");
    // A short text leaves the remaining types off: "11" selects the blank and '1' and clears '5'.
    for (std::size_t i = 0; i < 3; ++i)
        datatypes_[i] = i < set.size() && set[i] == '1';
    // The section holds settings and classes side by side; only the keys that begin with "map" are
    // classes.
    for (const auto &[keyname, value] : file.values(name)) {
        if (keyname.compare(0, 3, "map") != 0)
            continue;
        // The key and name given here are only a start, because fromtext always overwrites both.
        auto item = std::make_unique<ttemrec1>(100000000, "", black, 100);
        item->fromtext(value);
        // The purpose map's classes of an earlier layout began with a yellow
        // class: the defaults stay.
        if (valint(std::string_view(keyname).substr(3)) == 0 && kind_ == tcadthemekind::purpose &&
            item->colour == yellow)
            break;
        // Classes merge by key: a saved one replaces the default of its key, and defaults that the
        // file does not mention stay.
        putclass(std::move(item));
    }
}

// The word must match byte for byte, so upper and lower case count as different. A null result
// makes the list's loadini pass over the section.
std::unique_ptr<tcadthememap> newcadthememap(std::string_view name, std::string_view type)
{
    struct tword {
        std::string_view word;
        tcadthemekind kind;
    };
    static const tword words[] = {
        {"вид собственост"_w, tcadthemekind::ownership},
        {"вид територия"_w, tcadthemekind::territory},
        {"имоти"_w, tcadthemekind::properties},
        {"сгради"_w, tcadthemekind::buildings},
        {"трайно предназначение"_w, tcadthemekind::buildings},
        {"отреждане на парцели"_w, tcadthemekind::buildings},
        {"застрояване на парцели"_w, tcadthemekind::layout},
        {"нарактер на застрояване на парцели"_w, tcadthemekind::character},
        {"НТП"_w, tcadthemekind::landuse},
    };
    for (const tword &w : words)
        if (w.word == type) {
            return std::make_unique<tcadthememap>(name, type, w.kind);
        }
    return nullptr;
}

// ---- tcadthemelist

tcadthemelist::tcadthemelist()
{
    const std::pair<std::string_view, tcadthemekind> builtins[] = {
        {"Вид собственост"_w, tcadthemekind::ownership},
        {"Вид територия"_w, tcadthemekind::territory},
        {"Сгради"_w, tcadthemekind::buildings},
        {"Трайно предназначение"_w, tcadthemekind::purpose},
        {"Начин на трайно ползване"_w, tcadthemekind::landuse},
        {"Стар НТП"_w, tcadthemekind::oldlanduse},
        {"Вид на правото"_w, tcadthemekind::rights},
        {"Начин на възстановяване"_w, tcadthemekind::restitution},
        {"Землище"_w, tcadthemekind::district},
        {"Местност"_w, tcadthemekind::locality},
        {"Категория"_w, tcadthemekind::category},
    };
    // Paired with builtins by position: the loop below reads types[i] for each entry there, so
    // both arrays need the same length and order.
    static constexpr std::string_view types[] = {"вид собственост"_w,
                                                 "вид територия"_w,
                                                 "Сгради"_w,
                                                 "трайно предназначение"_w,
                                                 "НТП"_w,
                                                 "НТП Стар"_w,
                                                 "Вид на правото"_w,
                                                 "Начин на възстановяване"_w,
                                                 "Землище"_w,
                                                 "Местност"_w,
                                                 "Категория"_w};
    for (std::size_t i = 0; i < std::size(builtins); ++i)
        insert(std::make_unique<tcadthememap>(builtins[i].first, types[i], builtins[i].second));
}

tcadthemelist::~tcadthemelist() = default;

// The scan runs to the end on purpose. insert puts a newcomer in front of its equals, so the last
// match is the one that has been in place longest.
tcadthememap *tcadthemelist::find(std::string_view name) const
{
    tcadthememap *found = nullptr;
    for (const auto &map : maps_)
        if (map->name == name)
            found = map.get();
    return found;
}

void tcadthemelist::insert(std::unique_ptr<tcadthememap> map)
{
    // In front of the maps of an equal name.
    const auto at = std::lower_bound(
        maps_.begin(), maps_.end(), map->name,
        [](const std::unique_ptr<tcadthememap> &m, const std::string &n) { return m->name < n; });
    maps_.insert(at, std::move(map));
}

void tcadthemelist::loadini(const std::filesystem::path &file)
{
    loadini(ini::IniFile(file));
}

void tcadthemelist::loadini(const ini::IniFile &file)
{
    // A section named like a map updates that map, and any other section makes a new one if its
    // type word is known. Maps without a section keep their settings.
    for (const std::string &section : file.sections()) {
        std::unique_ptr<tcadthememap> map;
        if (tcadthememap *found = find(section)) {
            const auto at =
                std::find_if(maps_.begin(), maps_.end(), [found](const auto &m) { return m.get() == found; });
            // The pointer is moved out before its empty place is erased; erasing first would
            // destroy the map.
            map = std::move(*at);
            maps_.erase(at);
        } else {
            // The fallback word matches no known type, so a section without a type is skipped.
            map = newcadthememap(section, file.readstring(section, "type", "ordinalmap"));
            if (!map)
                continue;
        }
        map->name = section;
        // Refers to the map object itself, which does not move when its owning pointer goes into
        // the vector on the next line.
        tcadthememap &placed = *map;
        insert(std::move(map));
        placed.loadini(file);
    }
}

bool tcadthemelist::saveini(const std::filesystem::path &path, std::string &error)
{
    // Opened on the existing path, so the sections of the file that belong to no map here are left
    // alone when the maps rewrite their own.
    ini::IniFile file(path);
    saveini(file);
    return file.save(error);
}

void tcadthemelist::saveini(ini::IniFile &file) const
{
    for (const auto &map : maps_)
        map->saveini(file);
}

// ---- the run's list

namespace
{
// Holds null until createcadthemes fills it. The result is a reference, so creating and freeing
// act on the one owner.
std::unique_ptr<tcadthemelist> &theglobal()
{
    static std::unique_ptr<tcadthemelist> list;
    return list;
}
} // namespace

// The caller does not own the list and should not keep the pointer past freecadthemes.
tcadthemelist *cadthemes()
{
    return theglobal().get();
}

void createcadthemes()
{
    // A second call keeps the existing list with everything loaded into it and only installs the
    // painter again.
    if (!theglobal())
        theglobal() = std::make_unique<tcadthemelist>();
    // The painter asks for the list at each paint instead of holding a pointer, so it cannot
    // outlive the list; without one it paints nothing.
    cadfiles::cadthemepainter() = [](const bool &abort, trealcanvas &canvas, cadfiles::tafilec &file) {
        if (tcadthemelist *list = cadthemes())
            list->draw(abort, canvas, file);
    };
}

void freecadthemes()
{
    // The painter goes first, so that no paint is still hooked up when the list is destroyed.
    cadfiles::cadthemepainter() = nullptr;
    theglobal().reset();
}
