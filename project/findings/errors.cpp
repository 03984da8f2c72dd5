/*
 * Turns a finding, a numeric code plus a few general-purpose fields, into the texts a user reads.
 * A sorted catalogue gives each known code its severity and plain name; terror::init takes the
 * severity from it and cuts the key texts. When a message is wanted, a switch on the code decides
 * which fields are formatted in and what they mean, since the same field holds different things
 * under different codes. Names of table fields and nomenclature codes come through one shared set
 * of functions that has to be registered first; until then those parts of a message are empty.
 */
#include "project/findings/errors.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{

// One catalogue row: the code, its severity (1 an error, 2 a possible error) and the plain name
// that CheckErrorName returns.
struct tcatalogueentry {
    int32_t cod;
    int32_t errtype;
    std::string_view name;
};

// The rows must stay in ascending order of code without duplicates, because findentry searches by
// halving. A row added out of order could be missed, and its code would then be named as unknown
// and rated 1.
constexpr tcatalogueentry catalogue[] = {
    {1, 1, "Грешна версия на файла"_w},
    {10, 1, "Непознат слой"_w},
    {11, 1, "Данни за липсващ контур"_w},
    {12, 1, "Непознат блок"_w},
    {13, 1, "Непозната таблица"_w},
    {14, 1, "Недефинирана координатна система"_w},
    {15, 1, "Липсва край на блок"_w},
    {101, 1, "Грешен тип на текст"_w},
    {102, 1, "Грешно зададен теkст"_w},
    {103, 1, "Грешен тип на знак"_w},
    {104, 1, "Грешен тип на точка"_w},
    {105, 1, "Грешен тип на линия"_w},
    {106, 1, "Грешнa страна в контур"_w},
    {107, 1, "Дублиран контур"_w},
    {108, 1, "Контур без линии"_w},
    {109, 1, "Непозната команда"_w},
    {110, 1, "Разлика м/у площта по графика и площта в контролния блок"_w},
    {111, 1, "Припокриване на подотдели"_w},
    {112, 1, "Отворен контур"_w},
    {113, 1, "Отдалечени подотдели с еднакви номера"_w},
    {114, 1, "Липсват данни в таблица подотдели за графичен контур"_w},
    {115, 1, "Дублирани данни в таблица подотдели за контур"_w},
    {116, 2, "Голям подотдел"_w},
    {117, 1, "Грешно изваден подотдел"_w},
    {118, 1, "Изваден от липсващ подотдел"_w},
    {119, 1, "Самопресичане на подотдел"_w},
    {120, 1, "Липсваща таблица"_w},
    {121, 1, "Припокриване на ловни райони или ловища"_w},
    {122, 1, "Отворен ловен контур"_w},
    {123, 1, "Грешна координата"_w},
    {124, 1, "Линия без точки"_w},
    {151, 2, "Грешна каменливост за богатство ( Таблица 9 )"_w},
    {152, 2, "Грешна дълбочина за богатство (Таблица 9 )"_w},
    {153, 2, "Грешен механичен състав за богатство (Таблица 9 )"_w},
    {154, 2, "Грешна почва за месторастене"_w},
    {155, 2, "Грешна връзка влажност,изложение,наклон,терен и каменливост  (Таблица 8 )"_w},
    {156, 2, "Грешна връзка Ерозия, богатство, дълбочина и каменливост (Таблица 7 )"_w},
    {157, 2, "Липсва или грешна година на сечта"_w},
    {158, 2, "Надлес със запас на хектар"_w},
    {159, 2, "Надлес без запас на цялата площ"_w},
    {160, 2, "Грешна година или височина"_w},
    {161, 1, "Грешна обща площ на бъдещ състав"_w},
    {162, 1, "Грешна насока на стопанисване"_w},
    {163, 2, "Грешен наклон за месторастене"_w},
    {164, 2, "Грешна дълбочина за месторастене"_w},
    {165, 2, "Грешна каменливост за месторастене"_w},
    {166, 1, "Липса на зона по Нaтура 2000"_w},
    {167, 1, "Разлика в 1ГТ"_w},
    {168, 1, "Грешно въведена зона по Нaтура 2000"_w},
    {201, 1, "Липсващо поле в таблица"_w},
    {202, 1, "Грешен тип на поле"_w},
    {203, 1, "Грешна дължина на поле"_w},
    {204, 1, "Грешни десетични знаци на поле"_w},
    {205, 1, "Дефинирани полета след данни в таблица"_w},
    {206, 1, "Грешен ред в таблица"_w},
    {207, 1, "Липсва код на лесничейство"_w},
    {208, 1, "Липсва код на отдел"_w},
    {209, 1, "Липсва код на подотдел"_w},
    {210, 1, "Грешен код за поле"_w},
    {211, 1, "Данни за липсващ контур"_w},
    {212, 1, "Данни за дублиран контур"_w},
    {213, 1, "Грешна стойност за поле"_w},
    {214, 1, "Липсва код на лесничейство за горскостопански участък"_w},
    {215, 1, "Липсва END_TABLE"_w},
    {216, 1, "Дублиран код на ГСУ"_w},
    {217, 1, "Липсваща стойност за ГСУ"_w},
    {218, 1, "Грешна стойност за ГСУ"_w},
    {219, 1, "Липсваща стойност за ЕКАТТЕ"_w},
    {220, 1, "Грешна стойност за ЕКАТТЕ"_w},
    {221, 1, "Липсваща стойност за поле"_w},
    {222, 1, "Разлика м/у площта по графика и площта от проекта"_w},
    {223, 1, "Номер на подотдел, който не е на кирилица"_w},
    {224, 1, "Липсващ код за ГСУ"_w},
    {225, 1, "Грешен код за ГСУ"_w},
    {226, 1, "Данни за липсващ в таблица PODOTDELI подотдел"_w},
    {227, 1, "Отделът липсва в графиката"_w},
    {228, 1, "Подотделът липсва в графиката"_w},
    {229, 1, "Грешна стойност за вид подотдел за незалесена площ"_w},
    {230, 1, "Грешна стойност за вид подотдел за залесена площ"_w},
    {231, 2, "Грешна стойност на месторастене"_w},
    {232, 2, "Грешна надморска височина за месторастене"_w},
    {233, 2, "Липса на ВКС"_w},
    {234, 2, "Възможен грешен дървесен вид"_w},
    {235, 2, "Грешен запас на хектар за дървесен вид"_w},
    {236, 1, "Надлес с участие"_w},
    {237, 1, "Несъответствие между вид гора и група гори"_w},
    {238, 2, "Грешно богатство за месторастене"_w},
    {239, 2, "Грешнa влажност за месторастене"_w},
    {240, 1, "Близки точки"_w},
    {241, 2, "Грешен запас за дървесен вид"_w},
    {242, 2, "Грешен запас с клони за дървесен вид"_w},
    {243, 2, "Грешен бъдещ състав"_w},
    {244, 2, "Грешнo общо участие за етаж"_w},
    {245, 2, "Грешно ползване - по-голямо от запаса"_w},
    {246, 1, "Грешен бонитет за стопански клас"_w},
    {247, 1, "Грешен бонитет за дървесен вид"_w},
    {248, 1, "Несъответствие между произход и вид пототдел"_w},
    {249, 1, "Грешно общо участие за бъдещ състав"_w},
    {250, 1, "Различно екатте на землище"_w},
    {251, 2, "Различен вид собственост"_w},
    {252, 2, "Различен вид територия"_w},
    {253, 2, "Несъответстващ вид подотдел и НТП"_w},
    {254, 2, "Грешен диаметър за дървесен вид"_w},
    {255, 2, "Грешен диаметър или височина за дървесен вид"_w},
};

// Returns the row of the code, or null when there is none. The pointer refers to the constant
// table, so it stays valid for the whole run.
const tcatalogueentry *findentry(int32_t cod)
{
    // The search stops at the first row whose code is not smaller, which need not be a match: 16
    // stops at the row for 101, and 300 runs to the end. Hence both tests in the return.
    auto it = std::lower_bound(std::begin(catalogue), std::end(catalogue), cod,
                               [](const tcatalogueentry &e, int32_t c) { return e.cod < c; });
    return it != std::end(catalogue) && it->cod == cod ? it : nullptr;
}

// The one set of name functions shared by all findings. It is created on first use, so registering
// works even from another unit's static initialisation. A function in it may be unset, and calling
// an empty std::function throws, so each use tests it first.
terrornamesources &sources()
{
    static terrornamesources s;
    return s;
}

// Integer right-aligned in at least width characters.
std::string I(int64_t value, int width = 1)
{
    // A 64-bit number takes at most 20 characters with its sign, and the widths used here go up to
    // 6, so 32 is enough. The width only pads: 7 in width 3 gives "  7", while 12345 stays whole.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%*lld", width, static_cast<long long>(value));
    return buffer;
}

// Real with the decimals, right-aligned in at least width characters.
std::string R(double value, int width, int decimals)
{
    // Sized for the largest double, which has 309 digits before the point; sign, point, 4 decimals
    // and the closing zero still fit in 400.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
    return buffer;
}

// Used when a text is put into a message. The record itself keeps its key texts with their blanks,
// as init stores them.
std::string trimmed(std::string_view text)
{
    return trimblanks(text);
}

// Looks up the name by table kind and field number. Without a registered source it is empty, and
// the message ends after its fixed words.
std::string fieldname(const terror &e)
{
    return sources().fieldname ? sources().fieldname(e.table, e.nom) : std::string();
}

// Words for ipara of code 166: 1 for birds, 2 for habitats. Other values give an empty text and
// the message goes on without the kind.
std::string_view zonekind(int32_t ipara)
{
    switch (ipara) {
    case 1:
        return "за птици"_w;
    case 2:
        return "за местообитание"_w;
    default:
        return {};
    }
}

// Names the report that a code 167 finding belongs to: 1 for forested area, 2 for unforested area,
// anything else empty.
std::string_view reportname(int32_t r)
{
    switch (r) {
    case 1:
        return "Справка за зал. площ"_w;
    case 2:
        return "Справка за незал. площ"_w;
    default:
        return {};
    }
}

// Column headings of report 1, where column n sits at index n - 1. The empty sixth entry holds its
// place: without it the headings after it would move one column forward.
constexpr std::string_view forestedcolumns[9] = {
    "Естествени насаждения"_w,
    "Култури склопени"_w,
    "Култури несклопени"_w,
    "Естествени редини"_w,
    "Изредени култури"_w,
    {},
    "Клек"_w,
    "Незалесена площ за залесяване"_w,
    "Недървопроизвод. гор. площ"_w,
};
// Column headings of report 2, numbered in the same way but with all nine filled.
constexpr std::string_view unforestedcolumns[9] = {
    "Пожарища"_w, "Голини"_w,     "Сечища"_w,          "Обработ. площи"_w,           "Ливади"_w,
    "Поляни"_w,   "Разсадници"_w, "Пътища, просеки"_w, "Реки, скали, сипеи и др."_w,
};

// Picks the heading by report and 1-based column. Report 1 with column 7 reads index 6, "Клек";
// report 2 with column 3 reads index 2, "Сечища".
std::string_view columnname(int32_t r, int32_t ipara)
{
    // The range is checked before 1 is subtracted, so a column of 0, as in a finding that never
    // set ipara, does not index outside the arrays.
    if (ipara < 1 || ipara > 9)
        return {};
    if (r == 1)
        return forestedcolumns[ipara - 1];
    if (r == 2)
        return unforestedcolumns[ipara - 1];
    return {};
}

// Trailing zeros of the fraction dropped: the value of a 213 finding may be
// whole or not.
std::string plainreal(double value)
{
    // Four decimals are written first and then shortened: 12.5 becomes "12.5000" and then "12.5";
    // 30 becomes "30.0000", "30." and then "30". Digits beyond the fourth decimal are rounded
    // away.
    std::string text = R(value, 1, 4);
    if (text.find('.') != std::string::npos) {
        // The loop halts at the point at the latest, so zeros of the whole part survive: 100 stays
        // "100".
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// Keeps the first width characters; a shorter text comes back unchanged and is not padded.
std::string cut(std::string_view text, int width)
{
    return std::string(text.substr(0, std::min<size_t>(text.size(), size_t(width))));
}

} // namespace

// A code without a row counts as an error, 1, which also covers the code 0 of a
// default-constructed finding.
int32_t errortype(int32_t cod)
{
    const tcatalogueentry *e = findentry(cod);
    return e ? e->errtype : 1;
}

// Sets every field, so a reused finding keeps nothing from its earlier contents. The texts passed
// in must not be views of this object's own strings, since those are overwritten one after
// another.
void terror::init(int32_t cod_, std::string_view otdel_, std::string_view pod_, int32_t line_, int32_t table_,
                  int32_t ipara_, double rpara_, int32_t nom_, std::string_view spara_,
                  std::string_view otdel1_, std::string_view pod1_)
{
    cod = cod_;
    otdel = cut(otdel_, otdelwidth);
    pod = cut(pod_, podwidth);
    line = line_;
    table = table_;
    ipara = ipara_;
    rpara = rpara_;
    nom = nom_;
    spara = std::string(spara_);
    otdel1 = cut(otdel1_, otdelwidth);
    pod1 = cut(pod1_, podwidth);
    // Worked out only here. Assigning cod directly later leaves errtype at the severity of the old
    // code; call init again to change both.
    errtype = errortype(cod_);
}

// Says where the finding arose. Below 200 the code alone decides, so code 112 gives "Графика"
// whatever its table holds; from 200 up the exchange table kind decides, and an unknown kind gives
// ten blanks.
std::string CheckErrorPlace(const terror &e)
{
    if (e.cod < 100)
        return std::string("Заглавие  "_w);
    if (e.cod < 200)
        return std::string("Графика   "_w);
    switch (e.table) {
    case 1:
        return "IMOTI     ";
    case 2:
        return "SECTIONS  ";
    case 3:
        return "PODOTDELI ";
    case 4:
        return "PODOTDELI1";
    case 5:
        return "WOODTYPE  ";
    case 6:
        return "COMPOSITE ";
    case 7:
        return "CONTROL ";
    case 8:
        return "HRAJONI ";
    case 9:
        return "HUNTINGS ";
    default:
        return std::string(10, ' ');
    }
}

// Plain name without the finding's values. A code without a row still gets a text: 300 gives
// "Грешка код 300".
std::string CheckErrorName(const terror &e)
{
    if (const tcatalogueentry *entry = findentry(e.cod))
        return std::string(entry->name);
    return std::string("Грешка код "_w) + std::to_string(e.cod);
}

// Most cases carry their own wording, so editing a catalogue name does not change them; only 250
// to 253 and the default branch build on CheckErrorName. A new code needs a case here only if its
// message shows values.
std::string terror::message() const
{
    switch (cod) {
    case 1:
        // Here ipara is the version in hundredths: 250 is shown as "2.50".
        return std::string("Грешна версия на файла "_w) + R(ipara / 100.0, 1, 2);
    case 11:
        return std::string("Данни за липсващ контур с номер "_w) + I(ipara);
    case 15:
        return std::string("Липсва "_w) + spara + std::string(" в ред "_w) + I(line);
    case 101:
        return std::string("Грешен тип на текст "_w) + I(ipara, 3);
    case 103:
        return std::string("Грешен тип на знак  "_w) + I(ipara, 3);
    case 104:
        return std::string("Грешен тип на точка "_w) + I(ipara, 3);
    case 105:
        return std::string("Грешен тип на линия "_w) + I(ipara, 3);
    case 106:
        return std::string("Грешнa страна       "_w) + I(ipara, 6);
    case 107:
        return std::string("Дублиран контур     "_w) + I(ipara, 6);
    case 108:
        return std::string("Контур без линии    "_w) + I(ipara, 6);
    case 110:
        // The two areas arrive differently: the one from the drawing is a number in rpara, the one
        // from the control block is text in pod1 and so was cut to 8 characters by init. The
        // contour number is in ipara.
        return std::string("Разлика м/у площта по графика "_w) + R(rpara, 8, 0) +
               std::string(" кв.м и площта в контролния блок "_w) + pod1 +
               std::string(" кв.м. за контур "_w) + I(ipara);
    case 111:
        return std::string("Припокриване с подотдел "_w) + otdel1 + "/" + trimmed(pod1);
    case 112:
        return std::string("Отворен контур с номер "_w) + I(ipara);
    case 114:
        return std::string("Липсват данни в таблица подотдели за контур с номер "_w) + I(ipara);
    case 115:
        return std::string("Дублирани данни в таблица подотдели за контур "_w) + I(ipara);
    case 116:
        return std::string("Голям подотдел "_w) + R(rpara, 8, 1) + " xa.";
    case 117:
        return std::string("Грешно изваден от подотдел "_w) + otdel1 + "/" + trimmed(pod1);
    case 118:
        return std::string("Изваден от липсващ подотдел "_w) + otdel1 + "/" + trimmed(pod1);
    case 120:
        return std::string("Липсваща таблица "_w) + spara;
    case 122:
        return std::string("Отворен контур на "_w) + spara;
    case 124:
        return std::string("Линия без точки с номер "_w) + I(ipara);
    case 166:
        return std::string("Липса на зона по Нaтура 2000 "_w) + std::string(zonekind(ipara)) + " " + spara;
    case 167: {
        int32_t r = line > 0 ? line : table;
        std::string forest = sources().forestkind ? sources().forestkind(vallong(pod)) : std::string();
        return std::string("Разлика в 1ГТ "_w) + std::string(reportname(r)) + " " + forest + " " +
               std::string(columnname(r, ipara));
    }
    case 201:
        return std::string("Липсващо поле "_w) + fieldname(*this);
    case 202:
        return std::string("Грешен тип на поле "_w) + fieldname(*this);
    case 203:
        return std::string("Грешна дължина на поле "_w) + fieldname(*this);
    case 204:
        return std::string("Грешни десетични знаци на поле "_w) + fieldname(*this);
    case 207:
        return std::string("Липсва код на лесничейство "_w) + otdel + "/" + trimmed(pod);
    case 208:
        return std::string("Липсва код на отдел        в ред "_w) + I(line) + std::string(" подотдел "_w) +
               trimmed(pod);
    case 209:
        return std::string("Липсва код на подотдел     в ред "_w) + I(line) + std::string(" отдел "_w) +
               otdel;
    case 210:
        return std::string("Грешен код за "_w) + trimmed(fieldname(*this)) + ", " + I(ipara);
    case 211:
        return std::string("Данни за липсващ контур  в ред "_w) + I(line);
    case 212:
        return std::string("Данни за дублиран контур в ред "_w) + I(line);
    case 213:
        // The finding carries its value in RPARA and leaves IPARA at 0.
        return std::string("Грешна стойност за "_w) + trimmed(fieldname(*this)) + ", " + plainreal(rpara);
    case 214:
        return std::string("Липсва код на лесничейство за горскостопански участък "_w) + I(ipara);
    case 215:
        return std::string("Липсва END_TABLE в ред "_w) + I(line);
    case 216:
        return std::string("Дублиран код на ГСУ - "_w) + I(ipara);
    case 221:
        return std::string("Липсваща стойност за "_w) + fieldname(*this);
    case 222:
        // The drawing's area is in hectares in rpara, the project's in tenths of a hectare in
        // ipara: 125 is shown as 12.5, padded to 8 characters.
        return std::string("Разлика м/у площта по графика "_w) + R(rpara, 8, 1) +
               std::string(" ха. и площта от проекта - "_w) + R(ipara / 10.0, 8, 1) + std::string("ха."_w);
    case 231:
        return std::string("Грешна подобласт за месторастене"_w);
    case 232:
        return std::string("Грешна надмовска височина за месторастене "_w) + trimmed(spara) + " - " +
               R(rpara, 1, 0) + "m.";
    case 233:
        return std::string("Липса на вkс"_w) + I(ipara);
    case 234:
        return std::string("Възможeн грешен дървесен вид "_w) + spara;
    case 235:
        return std::string("Възможен грешен запас на хектар за дървесен вид "_w) + spara;
    case 238:
        return std::string("Грешно богатство"_w);
    case 239:
        return std::string("Грешна влажност"_w);
    case 244:
        return std::string("Грешно общо участие за етаж "_w);
    case 247:
        return std::string("Грешен бонитет за "_w) + spara;
    case 248:
        return std::string("Несъответствие между произход и вид подотдел за "_w) + spara;
    case 250:
        // For 250 to 253 spara identifies the property. Their remaining values, the area and the
        // code found, are left to CheckErrorDetail.
        return CheckErrorName(*this) + std::string(". с имот "_w) + spara;
    case 251:
    case 252:
    case 253:
        return CheckErrorName(*this) + std::string(" с имот "_w) + spara;
    default:
        return CheckErrorName(*this);
    }
}

std::string CheckErrorDetail(const terror &e)
{
    if (e.cod < 250 || e.cod > 253)
        return {};
    std::string s = std::string("Площ на сечението "_w) + R(e.rpara, 1, 0) + std::string(" кв.м."_w);
    // Two forms of the same number are used: the lookup gets it padded to 4 characters, the reader
    // sees it unpadded.
    const std::string code = I(e.ipara, 4);
    // Appends one line to s: the label, the code, a dash and the looked-up name. With ipara 12 the
    // lookup gets "  12" and the line ends in "12-" plus the name, or just "12-" when no source is
    // set or nothing is found.
    auto line = [&](std::string_view label, const std::function<std::string(std::string_view)> &name) {
        s += "\n\r";
        s += label;
        s += I(e.ipara) + "-" + (name ? name(code) : std::string());
    };
    switch (e.cod) {
    case 251:
        line("Вид собственост на имота "_w, sources().vsname);
        break;
    case 252:
        line("Вид територия на имота "_w, sources().vtname);
        break;
    case 253:
        line("НТП на имота "_w, sources().ntpinfo);
        break;
    // Code 250 ends up here: its detail is the area of the intersection alone.
    default:
        break;
    }
    return s;
}

// Replaces the whole set at once, so functions left unset in the new one are lost even if they
// were registered before. Texts already formatted do not change.
void seterrornamesources(terrornamesources s)
{
    sources() = std::move(s);
}
