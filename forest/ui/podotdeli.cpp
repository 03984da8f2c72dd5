/*
 * Drives the sub-compartment card: which row is shown, which tabs and colours go with it, and when
 * edits are posted. The open, move and goto methods only place the cursor of the shared "tpo"
 * table; refresh() must follow to load the row, its neighbours in the compartment, the caption,
 * the map view and the colours. Since moving posts nothing, leave() has to be asked first.
 * Findings of the error table are read once on construction and looked up for each row. Methods
 * that walk the shared tables for their own ends put the cursors back before they return.
 */
#include "forest/ui/podotdeli.h"

#include "forest/ui/cardedit.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "platform/db/dbf.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "project/tables/projdbfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <filesystem>
#include <system_error>

namespace
{

// Empty for a blank name, so callers must test before they look at the character. One byte is one
// letter in Windows-1251.
std::string firstchar(std::string_view pod)
{
    const std::string t = trimblanks(pod);
    return t.empty() ? std::string() : t.substr(0, 1);
}

// Gives the form in which the table's keys hold the compartment: "12" becomes "   12". Text of
// five characters or more is only trimmed.
std::string padotdel(std::string_view otdel)
{
    std::string t = trimblanks(otdel);
    if (t.size() < 5)
        t.insert(0, 5 - t.size(), ' ');
    return t;
}

// The nomenclature of each coded field: its dataset in the nomenclature
// module, or "tZE" for the project's own land districts.
struct tcodedsource {
    std::string_view field, component;
};
constexpr tcodedsource codedsources[] = {
    {"VT", "tNVT"},           {"VS", "tNVS"},           {"ZEML", "tZE"},        {"VG", "tNVG"},
    {"VP", "tNVP"},           {"VG18", "tnvg18"},       {"RELEF", "tNRELEF"},   {"MESTORASTE", "tNMESTO"},
    {"STROEJ", "tNSTROEJ"},   {"STATUS", "tNSAST"},     {"KLAS", "tNKLAS"},     {"OBLAST", "tNOBLAST"},
    {"PODPOAS", "tNPODPOAS"}, {"IZL", "tNIZL"},         {"nasokist", "tnns"},   {"POCHVA", "tNPOCHVA"},
    {"MEHS", "tNMEHSAST"},    {"KAMEN", "tNKAMEN"},     {"PLATNOST", "tNDENS"}, {"WLAJNOST", "tNVL"},
    {"EROZIA", "tNEROZIA"},   {"OSNSKALA", "tNOSS"},    {"BOGAT", "tNBOG"},     {"DEPTH", "tNDEPTH"},
    {"EROSION1", "tNVIDERO"}, {"EROSION2", "tNVIDERO"}, {"PCP1", "tNPPOD"},     {"PCP2", "tNPPOD"},
    {"PASHA", "tNPASHA"},     {"PURPOS", "tNSTCEL"},    {"MERGE", "tNSMES"},    {"NASOKA", "tNCELZA"},
    {"MESTOOB", "tnnatob"},   {"PO", "tNPOP"},          {"ZONANH", "tNN2kH"},   {"ZONANB", "tNN2kB"},
};

// The table decides first; the numbered families come after it by their first four letters, so
// "SECH1" gives "tNSECH" and "PRED2" gives "tNPRED". The bare prefix has no nomenclature, and
// "SECHGOD" is kept out although it starts alike. An empty result means the field is not coded.
std::string_view componentof(std::string_view field)
{
    for (const tcodedsource &s : codedsources)
        if (cp1251::sametext(s.field, field))
            return s.component;
    if (field.size() > 4 && (cp1251::sametext(field.substr(0, 4), "SECH") && field != "SECHGOD"))
        return "tNSECH";
    if (field.size() > 4 && cp1251::sametext(field.substr(0, 4), "PRED"))
        return "tNPRED";
    return {};
}

} // namespace

// A tab the card does not have counts as hidden.
bool tpodtabs::shown(const std::string &tab) const
{
    auto it = visible.find(tab);
    return it != visible.end() && it->second;
}

// Changes tabs already in the map and adds none, so a name the card lacks is ignored without
// notice.
void tpodtabs::set(const std::string &tab, bool show)
{
    if (auto it = visible.find(tab); it != visible.end())
        it->second = show;
}

// A blank name is neither kind and gives false here, so a caller that means "forest" must also
// rule out the blank.
bool isnonforest(std::string_view pod)
{
    const std::string c = firstchar(pod);
    // The cast matters for Cyrillic letters: their bytes are negative where char is signed, and
    // std::isdigit is undefined for such values.
    return !c.empty() && (c[0] == '*' || std::isdigit(uint8_t(c[0])));
}

// The result tells whether the future composition tab appeared or went, not whether any tab
// changed. Going from a forest row to "1" gives true if that tab was shown; going on from "1" to
// "2" gives false, as it is hidden already. A blank name leaves the tabs alone.
bool podshowhide(std::string_view pod, tpodtabs &tabs)
{
    const std::string c = firstchar(pod);
    if (c.empty())
        return false;
    const std::string future = std::string("Бъдещ състав"_w);
    if (c[0] == '*')
        tabs.set(std::string("Грешки за подотдела"_w), false);
    if (isnonforest(pod)) {
        tabs.set(std::string("Сечи"_w), false);
        tabs.set(std::string("Дървесен вид"_w), false);
        if (tabs.shown(future)) {
            tabs.set(future, false);
            tabs.future = false;
            return true;
        }
        return false;
    }
    for (const char *tab : {"Сечи", "Дървесен вид", "Сечения с имоти", "Грешки за подотдела"})
        tabs.set(cp1251::fromutf8(tab), true);
    // Without the test for its presence, a card lacking this tab would report a change on each
    // forest row, because shown() is false for a missing tab.
    if (tabs.has(future) && !tabs.shown(future)) {
        tabs.set(future, true);
        tabs.future = true;
        return true;
    }
    return false;
}

// Each field that podfieldcolours() can paint must be listed here: the list is what gives a field
// its white entry when nothing is wrong with it.
const std::vector<std::string> &colouredfields()
{
    static const std::vector<std::string> fields = {
        "WISO", "POCHVA", "MEHS", "KAMEN", "DEPTH",      "WLAJNOST", "EROZIA",  "BOGAT", "SECHGOD",
        "VP",   "ZEML",   "VS",   "VT",    "MESTORASTE", "OBLAST",   "PODPOAS", "VG18",  "nasokist",
    };
    return fields;
}

std::map<std::string, tfieldcolour> podfieldcolours(const tpodcolourrow &row, bool findingsopen,
                                                    const std::vector<tpodfinding> &findings,
                                                    std::vector<tfindingproperty> &properties)
{
    std::map<std::string, tfieldcolour> colours;
    // Starting from white for all fields takes away the colours of the row shown before.
    for (const std::string &f : colouredfields())
        colours[f] = tfieldcolour::white;
    if (!findingsopen)
        return colours;
    properties.clear();
    // These two checks need no finding, just an open error table. A VG18 of 0 is red with VP 6 and
    // stays white with VP 7; PODPOAS is red whenever it is not positive. Non-forest and blank rows
    // are passed over.
    if (!firstchar(row.pod).empty() && !isnonforest(row.pod)) {
        if (row.vg18 <= 0 && row.vp <= 6)
            colours["VG18"] = tfieldcolour::red;
        if (row.podpoas <= 0)
            colours["PODPOAS"] = tfieldcolour::red;
    }
    // Findings are applied in order and the last one to touch a field wins, also over the red set
    // above. If 156 paints KAMEN red and a later 151 has type 2, KAMEN ends up fuchsia.
    for (const tpodfinding &f : findings) {
        const tfieldcolour c = f.errtype == 2 ? tfieldcolour::fuchsia : tfieldcolour::red;
        auto paint = [&](std::initializer_list<const char *> fields) {
            for (const char *name : fields)
                colours[name] = c;
        };
        switch (f.cod) {
        case 151:
            paint({"KAMEN"});
            break;
        case 152:
            paint({"DEPTH"});
            break;
        case 153:
            paint({"MEHS"});
            break;
        case 154:
            paint({"POCHVA"});
            break;
        case 155:
            paint({"WLAJNOST", "KAMEN"});
            break;
        case 156:
            paint({"EROZIA", "KAMEN", "DEPTH", "WLAJNOST", "BOGAT"});
            break;
        case 157:
            paint({"SECHGOD"});
            break;
        case 162:
            paint({"nasokist"});
            break;
        case 221:
            // This code colours the field for one table and number only; with others it leaves the
            // card as it is.
            if (f.table == 4 && f.nom == 48)
                paint({"VG18"});
            break;
        case 229:
        case 230:
            paint({"VP"});
            break;
        case 231:
            paint({"OBLAST"});
            break;
        case 232:
            paint({"WISO"});
            break;
        case 238:
            paint({"BOGAT"});
            break;
        case 239:
            paint({"WLAJNOST"});
            break;
        case 250:
            paint({"ZEML"});
            break;
        case 251:
            paint({"VS"});
            break;
        case 252:
            paint({"VT"});
            break;
        case 253:
            paint({"VP"});
            break;
        default:
            break;
        }
        // These four codes concern a property as well, so besides the colour they yield an entry
        // for the property list. A text that does not convert to a number adds none, but its field
        // stays coloured.
        if (f.cod >= 250 && f.cod <= 253) {
            tfindingproperty p;
            int32_t unit = 0;
            if (const auto nomke = fullcadidtonomke(f.spara, p.ekatte, unit)) {
                // The number is cut up by decimal places: 12034507 gives region 12 and, below,
                // property 345, while the last two digits are dropped.
                p.region = int32_t(*nomke / 1000000);
                // The whole property part: properties run to four digits.
                p.property = int32_t(*nomke / 100 % 10000);
                p.cod = f.cod;
                properties.push_back(p);
            }
        }
    }
    return colours;
}

// The first flag is for going back, the second for going forward. After a jump to an end the
// answer is known without asking the table; after a single step only the end in that direction is
// tested, so a step forward leaves the way back open.
tnavenabled podnavenabled(tpodnav move, bool bof, bool eof)
{
    switch (move) {
    case tpodnav::first:
        return {false, true};
    case tpodnav::prior:
        return {!bof, true};
    case tpodnav::next:
        return {true, !eof};
    case tpodnav::last:
        return {true, false};
    }
    return {};
}

std::string podcaption(std::string_view otdel, std::string_view pod, std::string_view kind,
                       std::string_view gscode, std::string_view gsname, std::string_view rdgname)
{
    return std::string("Информация за отдел: "_w) + std::string(otdel) + std::string("   подотдел: "_w) +
           trimblanks(pod) + std::string(" в "_w) + std::string(kind) + ": " + std::string(gscode) + "  " +
           std::string(gsname) + std::string(" РДГ: "_w) + std::string(rdgname);
}

// Only 1 means the hunting enterprise; any other known value reads as a forest one. Unknown gives
// an empty text.
std::string enterprisekind(bool known, int32_t kind)
{
    if (!known)
        return {};
    return kind == 1 ? std::string("държавно ловно стопанство"_w)
                     : std::string("държавно горско стопанство"_w);
}

// Returned by reference so that the caller stores the page through it. The two values are static:
// all cards share them and they last until the program ends, one for forest rows and one for the
// others.
int32_t &rememberedpage(bool forest)
{
    static int32_t pages[2] = {0, 0};
    return pages[forest ? 0 : 1];
}

// --- tpodotdeli ---------------------------------------------------------------

tpodotdeli::tpodotdeli(T_DMData &data, tafile *map) : data_(data), map_(map)
{
    // An enterprise without a name counts as unknown, and the caption then shows no kind.
    if (map_)
        kind_ = enterprisekind(!map_->gs().name().empty(), map_->gs().kind());
    if (db::Table *t = table()) {
        // The card walks every sub-compartment; the compartment card's filter
        // is put back when the card goes.
        wasfiltered_ = t->filtered();
        t->setfiltered(false);
        t->first();
    }
    edits_.settable(table());
    readfindings();
}

tpodotdeli::~tpodotdeli()
{
    // Switched on again only if it was on before, so a table that came unfiltered stays so.
    if (db::Table *t = table(); t && wasfiltered_)
        t->setfiltered(true);
}

// Asked for by name on each use and null when the data module has no such table, which callers
// must allow for.
db::Table *tpodotdeli::table() const
{
    return data_.table("tpo");
}

bool tpodotdeli::hasrow() const
{
    const db::Table *t = table();
    return t && !t->empty();
}

bool tpodotdeli::editable() const
{
    const db::Table *t = table();
    return editpermitted() && t && !t->readonly() && hasrow();
}

// Places the cursor and loads nothing. A pair that is not found gives the message and the first
// row; a blank compartment or sub-compartment gives the first row without a message.
void tpodotdeli::open(const std::string &otdel, const std::string &pod, std::string &message)
{
    message.clear();
    db::Table *t = table();
    if (!t)
        return;
    if (!trimblanks(otdel).empty() && !trimblanks(pod).empty()) {
        // The key must be in the table's own form, so both parts are normalised before the lookup;
        // the message shows them as they were given.
        if (!t->findkey({padotdel(otdel), normpod(pod)})) {
            message =
                std::string("Не е намерен запис за Отдел:"_w) + otdel + std::string(" подотдел:"_w) + pod;
            t->first();
        }
    } else {
        t->first();
    }
}

// Lists the compartments that have at least one sub-compartment, by narrowing the detail table to
// each in turn. This moves cursors and the range that others use, hence the way back at the end.
std::vector<std::string> tpodotdeli::compartments() const
{
    std::vector<std::string> list;
    db::Table *otdeli = data_.table("tOtdeli");
    db::Table *detail = data_.table("tOTPOD");
    if (!otdeli || !detail)
        return list;
    for (otdeli->first(); !otdeli->eof(); otdeli->next()) {
        const std::string otdel = otdeli->asstring("OTDEL");
        detail->setrange({otdel}, {otdel});
        detail->first();
        if (!detail->empty())
            list.push_back(otdel);
    }
    // Back on the shown compartment, its rows in the detail.
    if (shownotdel_.empty() || !otdeli->findkey({shownotdel_}))
        otdeli->first();
    data_.followotdeli();
    return list;
}

void tpodotdeli::readfindings()
{
    if (!map_)
        return;
    const std::filesystem::path path = findfile(Terrdbfile::tablefile(errortableowner(*map_)));
    // With the error code the test does not throw, so a path that cannot be read is treated like a
    // missing table: no findings and no colours.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return;
    try {
        db::Table t(path, db::Table::Mode::readonly);
        const int otdel = t.findfield("OTDEL"), pod = t.findfield("POD"), cod = t.findfield("COD"),
                  tab = t.findfield("TABLE"), nom = t.findfield("NOM"), type = t.findfield("ERRTYPE"),
                  spara = t.findfield("SPARA");
        // Compartment, sub-compartment and code are required. The remaining columns may be absent:
        // numbers then read as 0, the property text as empty, and the type is worked out from the
        // code.
        if (otdel < 0 || pod < 0 || cod < 0)
            return;
        auto number = [&](int f) { return f < 0 || t.isnull(f) ? 0 : int32_t(t.asfloat(f)); };
        for (t.first(); !t.eof() && !t.empty(); t.next()) {
            tpodfinding f;
            f.cod = number(cod);
            f.table = number(tab);
            f.nom = number(nom);
            f.errtype = type < 0 ? errortype(f.cod) : number(type);
            f.spara = spara < 0 ? std::string() : t.asstring(spara);
            // The key is trimmed on both sides, and refresh() has to trim the same way to find it.
            // Findings keep the table's order, which decides the colour where several touch one
            // field.
            findings_[{trimblanks(t.asstring(otdel)), trimblanks(t.asstring(pod))}].push_back(std::move(f));
        }
        // Set after the whole table has been read. An error table without rows also counts as
        // open, so the checks for missing codes still work.
        findingsopen_ = true;
    } catch (const std::exception &) {
        // A damaged error table colours nothing; the error list says why.
        findings_.clear();
        findingsopen_ = false;
    }
}

// Needs an open table standing on a row, which refresh() has made sure of. The walk relies on the
// index keeping a compartment's rows together: it starts at the nearest key and stops at the first
// other compartment.
void tpodotdeli::readpods(const std::string &otdel)
{
    // The rows of the compartment from the sub-compartment table's own
    // index, and back to the card's row.
    pods_.clear();
    db::Table *t = table();
    const std::vector<std::string> back = {t->asstring("OTDEL"), t->asstring("POD")};
    t->findnearest({otdel});
    for (; !t->eof() && t->asstring("OTDEL") == otdel; t->next())
        pods_.push_back(t->asstring("POD"));
    t->findkey(back);
}

// To be called after each change of row. The result is that of podshowhide(), and false when there
// is no row to show.
bool tpodotdeli::refresh(tpodtabs &tabs)
{
    db::Table *t = table();
    edits_.settable(t);
    // Without rows everything kept from the last one is cleared, so the card does not go on
    // showing a row that is gone.
    if (!t || t->empty()) {
        row_ = tpodcardrow{};
        row_.map = map_;
        pods_.clear();
        snapshot_.clear();
        colours_ = podfieldcolours({}, false, {}, properties_);
        caption_ = podcaption("", "", kind_, map_ ? map_->gs().code() : "", map_ ? map_->gs().name() : "",
                              map_ ? map_->gs().rdgname() : "");
        return false;
    }
    const std::string otdel = t->asstring("OTDEL");
    const std::string pod = t->asstring("POD");
    // The compartment's rows are read again only when it changes. The empty list is tested too
    // because the branch above clears it but leaves shownotdel_, which could name the same
    // compartment when rows come back.
    if (otdel != shownotdel_ || pods_.empty()) {
        shownotdel_ = otdel;
        if (db::Table *otdeli = data_.table("tOtdeli"))
            otdeli->findkey({otdel});
        data_.followotdeli();
        readpods(otdel);
    }
    const bool changed = podshowhide(pod, tabs);

    row_.map = map_;
    row_.otdel = padotdel(otdel);
    row_.pod = normpod(pod);
    // A missing column or a null value shows as 0.
    row_.xa = t->findfield("XA") >= 0 && !t->isnull(t->findfield("XA")) ? t->asfloat("XA") : 0;
    row_.larea = t->findfield("LAREA") >= 0 && !t->isnull(t->findfield("LAREA")) ? t->asfloat("LAREA") : 0;
    row_.editable = editable();

    if (map_) {
        map_->showpodotdel(otdel, wintomik(trimblanks(pod)), true);
        caption_ = podcaption(otdel, pod, kind_, map_->gs().code(), map_->gs().name(), map_->gs().rdgname());
    } else {
        caption_ = podcaption(otdel, pod, kind_, "", "", "");
    }

    snapshot_.clear();
    for (size_t f = 0; f < t->fields().size(); ++f)
        snapshot_.push_back(edits_.stored(t->fields()[f].name));

    // Lasting and empty, so that the reference below has something to bind to when the row has no
    // findings, and no list is copied.
    static const std::vector<tpodfinding> none;
    const auto found = findings_.find({trimblanks(otdel), trimblanks(pod)});
    const std::vector<tpodfinding> &findings = found == findings_.end() ? none : found->second;
    // Null and missing become 0, which podfieldcolours() takes as not filled in.
    auto number = [&](const char *field) -> int64_t {
        const int f = t->findfield(field);
        return f < 0 || t->isnull(f) ? 0 : int64_t(t->asfloat(f));
    };
    colours_ = podfieldcolours({pod, number("VG18"), number("VP"), number("PODPOAS")}, findingsopen_,
                               findings, properties_);
    return changed;
}

// False, with the message, means the edits could not be posted and the card must stay. Where
// editing is not allowed, pending edits are dropped and the card may always go.
bool tpodotdeli::leave(std::string &message)
{
    message.clear();
    if (!editable()) {
        edits_.discard();
        return true;
    }
    return edits_.post(message);
}

tnavenabled tpodotdeli::move(tpodnav how)
{
    db::Table *t = table();
    if (!t)
        return {false, false};
    switch (how) {
    case tpodnav::first:
        t->first();
        break;
    case tpodnav::prior:
        t->prior();
        break;
    case tpodnav::next:
        t->next();
        break;
    case tpodnav::last:
        t->last();
        break;
    }
    // Read after the move, since it is the step itself that tells whether an end was met.
    return podnavenabled(how, t->bof(), t->eof());
}

// True leaves the cursor on the row found. A failed lookup may have moved it, so the former row is
// sought again before false is returned.
bool tpodotdeli::gotopod(const std::string &otdel, const std::string &pod)
{
    db::Table *t = table();
    if (!t || t->empty())
        return false;
    const std::vector<std::string> back = {t->asstring("OTDEL"), t->asstring("POD")};
    if (t->findkey({padotdel(otdel), normpod(pod)}))
        return true;
    t->findkey(back);
    return false;
}

// Goes to the compartment by way of its detail rows, taking the sub-compartment the detail stands
// on after following. shownotdel_ still names the old compartment until refresh(), which is what
// makes the return on failure possible.
bool tpodotdeli::gotootdel(const std::string &otdel)
{
    db::Table *otdeli = data_.table("tOtdeli");
    db::Table *detail = data_.table("tOTPOD");
    if (!otdeli || !detail || !hasrow())
        return false;
    const std::string padded = padotdel(otdel);
    bool found = otdeli->findkey({padded});
    if (found) {
        data_.followotdeli();
        // A compartment without sub-compartments counts as not found, for the card would have no
        // row to show.
        found = !detail->empty() && gotopod(padded, detail->asstring("POD"));
    }
    if (!found) {
        otdeli->findkey({shownotdel_});
        data_.followotdeli();
    }
    return found;
}

std::string tpodotdeli::text(std::string_view field) const
{
    return edits_.stored(field);
}

std::string tpodotdeli::codename(std::string_view field, std::string_view codetext) const
{
    const std::string code = trimspaces(codetext);
    const std::string_view component = componentof(field);
    if (code.empty() || component.empty())
        return {};
    int32_t value = 0;
    const char *end = code.data() + code.size();
    double real = 0;
    // The whole text must be a number: "12.0" gives 12, while "12a" stops at the letter and gets
    // no name. Reading it as a real number lets codes written with decimals through.
    if (std::from_chars(code.data(), end, real).ptr != end)
        return {};
    value = int32_t(real);
    // Land districts are looked up in the project's own table, the other codes in the nomenclature
    // module. An error in this lookup costs the name and nothing more.
    if (component == "tZE") {
        db::Table *ze = data_.table("tZE");
        try {
            return ze && ze->findkey({std::to_string(value)}) ? ze->asstring("NAME") : std::string();
        } catch (const std::exception &) {
            return {};
        }
    }
    T_dmNom *nom = _dmNom();
    return nom ? nom->codename(component, value) : std::string();
}

std::string tpodotdeli::tucod() const
{
    return data_.tpoTUcod();
}

std::string tpodotdeli::tehnuna() const
{
    return data_.tpotehnuna();
}

std::string tpodotdeli::stoplist() const
{
    return data_.tpostoplist();
}

// Gives the key of the next row, or of the previous one when the card is on the last. With rows 1,
// 2 and 3 both 1 and 3 give 2; a sole row gives an empty pair. The cursor ends where it began.
std::pair<std::string, std::string> tpodotdeli::neighbour() const
{
    db::Table *t = table();
    if (!t || t->empty())
        return {};
    const std::vector<std::string> here = {t->asstring("OTDEL"), t->asstring("POD")};
    std::pair<std::string, std::string> key;
    t->next();
    if (t->eof()) {
        // Back on the row itself first, so that the step to the previous one starts from it and
        // not from beyond the end.
        t->findkey(here);
        t->prior();
        if (t->bof()) {
            t->findkey(here);
            return {};
        }
    }
    key = {t->asstring("OTDEL"), t->asstring("POD")};
    t->findkey(here);
    return key;
}

tprojectplace tpodotdeli::place() const
{
    return cardplace(data_);
}
