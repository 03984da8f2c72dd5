/*
 * Writes the descriptive tables of the exchange file: a TABLE line, F lines declaring the fields,
 * then D lines with the rows. tables() drives the run once compartments, sub-compartments and
 * contours exist; the row builders deliver values in the order of the field lists, as rows carry
 * no field names. Builders that draw random values seed a generator from the file's seed, a table
 * number and the sub-compartment's index, so a row can be rebuilt and altered for a planted
 * finding. lasttable_ and lastkind_ carry the open table between steps, and findings take their
 * lines from the output's counter, in step with the writing.
 */
#include "tests/tools/zemgenimpl.h"

#include <cstdio>

namespace zemgenimpl
{

namespace
{

// The widths follow the version: 1.00 has narrower OTDEL, PODOTDEL and VIDPOD fields, and PREDNA
// grows from 2 to 3 from 2.11 on. The order is fixed by podotdelirow, and tables() changes the
// entries at indexes 10 to 12 for findings 202 to 204, so a field added before them would move
// those findings.
std::vector<tfdef> podotdelifields(int32_t version)
{
    const bool old = version == 100;
    return {{"IDENT", 'N', 8, 0, "1"},
            {"DL", 'C', 2, 0, "2"},
            {"OTDEL", 'S', old ? 3 : 4, 0, ""},
            {"PODOTDEL", 'C', old ? 4 : 5, 0, ""},
            {"VT", 'S', 1, 0, "2"},
            {"VIDGORA", 'S', 1, 0, "2"},
            {"VIDPOD", 'S', old ? 2 : 3, 0, "2"},
            {"PROIZHOD", 'S', 1, 0, "2"},
            {"PREDNA", 'S', version >= 211 ? 3 : 2, 0, "2"},
            {"DVID", 'S', 3, 0, "2"},
            {"WASR", 'N', 4, 0, ""},
            {"WISO", 'N', 3, 0, ""},
            {"DIAM", 'N', 3, 0, ""},
            {"ZAPAS", 'N', 9, 0, ""},
            {"DOCAREA", 'N', 8, 1, ""}};
}

// Gives 62 fields below 2.11, 67 for 2.11 and 69 for 2.12. podotdeli1row pushes its values in this
// same order and under the same version tests, so a change here needs its twin there. tables()
// also replaces values by position (4, 9, 13 and 14), which ties it to the order of the first
// entries.
std::vector<tfdef> podotdeli1fields(int32_t version)
{
    std::vector<tfdef> f = {
        {"DL", 'C', 2, 0, "2"},       {"OTDEL", 'S', 4, 0, ""},     {"PODOTDEL", 'C', 5, 0, ""},
        {"EKATTE", 'S', 5, 0, "2"},   {"STLIST", 'S', 3, 0, ""},    {"SECTION", 'S', 2, 0, "3"},
        {"FIRE", 'S', 1, 0, "2"},     {"SECSECT", 'S', 2, 0, ""},   {"SOBST", 'S', 2, 0, "2"},
        {"SKLAS", 'S', 3, 0, "2"},    {"OBLAST", 'S', 2, 0, "2"},   {"SUBBAND", 'S', 2, 0, "2"},
        {"NADMVIS", 'S', 4, 0, ""},   {"FRONTAGE", 'S', 1, 0, "2"}, {"RELIEF", 'S', 2, 0, "2"},
        {"MESTO", 'S', 3, 0, "2"},    {"SLOPE", 'N', 2, 0, ""},     {"STRUCTURE", 'S', 1, 0, "2"},
        {"STATE", 'S', 1, 0, "2"},    {"STALK", 'N', 2, 0, ""},     {"SCHEME", 'C', 8, 0, ""},
        {"SOIL", 'S', 2, 0, "2"},     {"COMPOSIT", 'S', 1, 0, "2"}, {"STONY", 'S', 2, 0, "2"},
        {"DENSITY", 'S', 1, 0, "2"},  {"DEPTH", 'S', 2, 0, "2"},    {"HUMIDITY", 'S', 2, 0, "2"},
        {"EROSION", 'S', 2, 0, "2"},  {"EROSION1", 'S', 2, 0, "2"}, {"EXPLAN1", 'C', 8, 0, ""},
        {"EROSION2", 'S', 2, 0, "2"}, {"EXPLAN2", 'C', 8, 0, ""},   {"ROCK", 'S', 2, 0, "2"},
        {"RICHES", 'S', 1, 0, "2"},   {"NELESO", 'N', 2, 0, ""},    {"CARNAGE", 'N', 2, 0, ""},
        {"CARYEAR", 'S', 4, 0, ""}};
    for (int i = 1; i <= 9; ++i)
        f.push_back({"CARNAGE" + intstr(i), 'C', 20, 0, ""});
    f.push_back({"NASOKA", 'S', 2, 0, "2"});
    f.push_back({"PCP1", 'S', 2, 0, "2"});
    f.push_back({"PCPAREA1", 'N', 8, 2, "0"});
    f.push_back({"PCP2", 'S', 2, 0, "2"});
    f.push_back({"PCPAREA2", 'N', 8, 2, "0"});
    f.push_back({"MERGE", 'S', 2, 0, "2"});
    f.push_back({"SCHEMEL", 'C', 8, 0, ""});
    f.push_back({"PURPOSE", 'S', 2, 0, "2"});
    f.push_back({"GRAZING", 'S', 2, 0, "2"});
    for (int i = 1; i <= 7; ++i)
        f.push_back({"PURPOSE" + intstr(i), 'S', 3, 0, "2"});
    // The Natura 2000 part differs between the two versions in names, type and width: 2.11 has
    // site fields of type S and width 5, 2.12 has type C and width 9 and adds two more fields at
    // the end.
    if (version >= 211) {
        f.push_back({"N2KHABIT", 'B', 1, 0, ""});
        f.push_back({"N2KBIRDS", 'B', 1, 0, ""});
        f.push_back({"HABITAT", 'S', 3, 0, ""});
        if (version == 211) {
            f.push_back({"ZONAN2KH", 'S', 5, 0, ""});
            f.push_back({"ZONAN2KB", 'S', 5, 0, ""});
        } else {
            f.push_back({"N2HCODE", 'C', 9, 0, "2"});
            f.push_back({"N2BCODE", 'C', 9, 0, "2"});
            f.push_back({"WIDGORA", 'N', 3, 0, "2"});
            f.push_back({"NASOKAST", 'N', 3, 0, "2"});
        }
    }
    return f;
}

// HOARDK stands at index 16, field number 17. Finding 201 removes it by that index, both here in a
// copy and in the rows of woodtyperows, so moving it means changing both places and the number
// reported.
const std::vector<tfdef> woodtypefields = {
    {"DL", 'C', 2, 0, "2"},       {"OTDEL", 'S', 4, 0, "1"},   {"PODOTDEL", 'C', 5, 0, "1"},
    {"NUMBER", 'S', 2, 0, "1"},   {"TYPE", 'S', 3, 0, "2"},    {"STAGE", 'S', 1, 0, "2"},
    {"PART", 'N', 2, 0, ""},      {"ORIGIN", 'S', 1, 0, "2"},  {"AGE", 'S', 3, 0, ""},
    {"FULLNESS", 'S', 3, 0, "2"}, {"HEIGHT", 'N', 4, 1, ""},   {"BONITET", 'N', 1, 0, ""},
    {"DIAMETER", 'N', 3, 0, ""},  {"HOARD", 'N', 9, 0, ""},    {"HOARDH", 'N', 9, 0, ""},
    {"HOARDM", 'S', 2, 0, "2"},   {"HOARDK", 'N', 9, 0, ""},   {"USAGE", 'N', 9, 0, ""},
    {"USAGEK", 'N', 9, 0, ""},    {"DAMRANGE", 'C', 5, 0, ""}, {"DAMAGE", 'S', 2, 0, "2"}};

const std::vector<tfdef> compositefields = {
    {"DL", 'C', 2, 0, "2"},     {"OTDEL", 'S', 4, 0, "1"}, {"PODOTDEL", 'C', 5, 0, "1"},
    {"NUMBER", 'S', 2, 0, "1"}, {"TYPE", 'S', 3, 0, "2"},  {"PART", 'N', 2, 0, ""},
    {"BONITET", 'N', 3, 0, ""}, {"AREA", 'N', 5, 1, ""},   {"SCHEMEL", 'C', 8, 0, ""}};

const std::vector<tfdef> sectionsfields = {
    {"DL", 'C', 2, 0, "2"}, {"COD", 'S', 2, 0, ""}, {"NAME", 'C', 40, 0, ""}};

const std::vector<tfdef> hrajonfields = {
    {"NOMER", 'C', 4, 0, ""},   {"DL", 'C', 2, 0, "2"},   {"NAME", 'C', 60, 0, ""}, {"VIDD", 'S', 2, 0, "2"},
    {"BONITET", 'N', 9, 2, ""}, {"HOARD", 'N', 9, 2, ""}, {"USER", 'C', 60, 0, ""}};

const std::vector<tfdef> huntingsfields = {
    {"NOMER", 'C', 9, 0, ""}, {"DL", 'C', 2, 0, "2"}, {"TYPE", 'C', 1, 0, "2"}, {"NAME", 'C', 60, 0, ""}};

const std::vector<tfdef> imotifields = {
    {"IDENT", 'N', 8, 0, ""},   {"IDENTM", 'N', 4, 0, ""},  {"IDENTI", 'N', 4, 0, ""},
    {"IDENTN", 'N', 2, 0, ""},  {"VIDT", 'S', 1, 0, ""},    {"NTP", 'S', 4, 0, ""},
    {"VIDS", 'S', 2, 0, ""},    {"NULIC", 'L', 5, 0, ""},   {"ADDRNUM", 'C', 4, 0, ""},
    {"NOMER1", 'C', 10, 0, ""}, {"DOCAREA", 'N', 12, 3, ""}};

// Pads the name to ten characters, or adds a single space when it is that long already, so that
// the type stays in one column. The width takes 4 places and the decimals 3: TEXT of type C and
// width 40 becomes "F TEXT      C  40  0". The fifth column appears only when it is set.
std::string fline(const tfdef &f)
{
    std::string s = "F " + f.name;
    s.append(f.name.size() < 10 ? 10 - f.name.size() : 1, ' ');
    s += f.type;
    s += intw(f.width, 4);
    s += intw(f.decimals, 3);
    if (!f.fifth.empty())
        s += "  " + f.fifth;
    return s;
}

} // namespace

// ---------------------------------------------------------------- tables

void tgenerator::table(std::string_view name, const std::vector<tfdef> &fields, bool endprevious)
{
    // The previous table is closed here, when the next one opens, so callers don't end tables
    // themselves. An empty lasttable_ means none is open and suppresses the END_TABLE line;
    // finding 215 relies on that.
    if (!lasttable_.empty() && endprevious)
        out_.put("END_TABLE");
    out_.put("");
    out_.put("TABLE " + std::string(name));
    lasttable_ = name;
    for (const tfdef &f : fields)
        out_.put(fline(f));
}

// Clears lasttable_ so that a later table() doesn't close the same table twice.
void tgenerator::endtable()
{
    out_.put("END_TABLE");
    lasttable_.clear();
}

// Returns the number of the line the row lands on, read before the row is written, since next()
// moves on with each line. Callers use it to place a finding on a row they have just written.
int32_t tgenerator::drowline(const std::vector<std::string> &values, bool trailingcomma)
{
    std::string s = "D ";
    for (size_t k = 0; k < values.size(); ++k) {
        if (k > 0)
            s += ',';
        s += values[k];
    }
    if (trailingcomma)
        s += ',';
    const int32_t line = out_.next();
    out_.put(s);
    return line;
}

void tgenerator::drow(const std::vector<std::string> &values, bool trailingcomma)
{
    drowline(values, trailingcomma);
}

// One row describes one contour, so a sub-compartment with several contours repeats its values,
// DOCAREA included, under different identifiers. The 15 values follow podotdelifields.
std::vector<std::string> tgenerator::podotdelirow(const tsub &s, int64_t ident) const
{
    return {intw(ident, 8),         quoted(dlcode, 4), intw(comps_[size_t(s.comp)].number, 3),
            quoted(mik(s.name), 6), intstr(s.vt),      intstr(s.vg),
            intw(s.vp, 2),          intstr(s.pr),      intw(s.pred, 2),
            intw(s.dv, 3),          intw(s.age, 3),    intw(s.height, 3),
            intw(s.diam, 3),        intw(0, 3),        fixw(s.docarea, 8, 1)};
}

std::vector<std::string> tgenerator::podotdeli1row(const tsub &s, int32_t index) const
{
    // A generator per row keeps rows independent: the number of draws varies with the kind of
    // sub-compartment, and with a shared generator one changed row would shift the rows after it.
    // The 5 separates this table's stream from those of WOODTYPE (6) and COMPOSITE (7).
    trng r(mix(opt_.seed, 5, uint64_t(index)));
    const tcomp &comp = comps_[size_t(s.comp)];
    // This test takes in kinds 5 and 6, whereas the species rows go by s.forest, so one can't
    // stand in for the other.
    const bool forest = s.vp <= 6;
    // Has to be the same minimum as in tables(), or SECTION could name a section that has no row
    // there. With 4 sections, compartment 4 gets (3 % 4) + 1 = 4 and compartment 5 starts again at
    // 1.
    const size_t nsections = std::min<size_t>(sectionnames().size(), comps_.size());
    const tsiteprofile &site = siteprofiles()[size_t(s.profile)];
    std::vector<std::string> v;
    v.push_back(quoted(dlcode, 4));
    v.push_back(intw(comp.number, 4));
    v.push_back(quoted(mik(s.name), 6));
    char ek[8];
    // Zero-padding keeps the code at five digits, the width of EKATTE, even when the number is
    // shorter.
    std::snprintf(ek, sizeof ek, "%05d", ekattes[size_t(comp.number % 2)]);
    v.push_back(ek);
    v.push_back(intw((comp.number - 1) / 10 + 1, 3));                       // STLIST
    v.push_back(intw(int64_t(size_t(comp.number - 1) % nsections) + 1, 2)); // SECTION
    v.push_back(intw(r.pick(1, 5), 1));                                     // FIRE
    v.push_back(intw(0, 2));                                                // SECSECT
    v.push_back(intw(r.chance(0.8) ? 1 : 3, 2));                            // SOBST
    v.push_back(intw(forest ? r.pick(1, 3) : 0, 3));                        // SKLAS
    v.push_back(intw(site.region, 2));                                      // OBLAST
    v.push_back(intw(r.pick(1, 2), 2));                                     // SUBBAND
    v.push_back(intw(r.pick(site.hmin, site.hmax), 4));                     // NADMVIS
    v.push_back(intw(r.pick(1, 5), 1));                                     // FRONTAGE
    v.push_back(intw(r.pick(1, 3), 2));                                     // RELIEF
    v.push_back(intw(forest ? site.site : 0, 3));                           // MESTO
    v.push_back(intw(r.pick(0, site.maxslope), 3));                         // SLOPE
    v.push_back(intw(forest ? r.pick(1, 2) : 0, 1));                        // STRUCTURE
    v.push_back(intw(forest ? r.pick(1, 3) : 0, 1));                        // STATE
    v.push_back(intw(forest ? r.pick(0, 9) * 10 : 0, 2));                   // STALK
    v.push_back(quoted(s.vp == 3 || s.vp == 4 ? "2.5x1" : ""));             // SCHEME
    v.push_back(intw(pickfrom(r, site.soils), 2));                          // SOIL
    v.push_back(intw(r.pick(site.complow, site.comphigh), 1));              // COMPOSIT
    v.push_back(intw(site.stony, 2));                                       // STONY
    v.push_back(intw(r.pick(1, 3), 1));                                     // DENSITY
    v.push_back(intw(pickfrom(r, site.depths), 2));                         // DEPTH
    v.push_back(intw(r.pick(site.moistlow, site.moisthigh), 2));            // HUMIDITY
    v.push_back(intw(r.pick(0, 1), 2));                                     // EROSION
    v.push_back(intw(r.pick(0, 1), 2));                                     // EROSION1
    v.push_back(quoted("", 8));                                             // EXPLAN1
    v.push_back(intw(0, 2));                                                // EROSION2
    v.push_back(quoted("", 8));                                             // EXPLAN2
    v.push_back(intw(r.pick(1, 3), 2));                                     // ROCK
    v.push_back(intw(r.pick(site.richlow, site.richhigh), 1));              // RICHES
    v.push_back(intw(forest ? 0 : 100, 2));                                 // NELESO
    // A planned cut comes with a management direction that allows it.
    static constexpr std::array<std::array<int32_t, 2>, 5> cuts = {
        {{5, 19}, {38, 41}, {21, 23}, {50, 50}, {5, 23}}};
    // The direction picks a row of cuts, and the cut is drawn from that row's inclusive range:
    // direction 2 gives 38 to 41, direction 4 only 50. Without a direction both stay 0 and so does
    // CARYEAR. Only 2.12 writes the direction itself, as NASOKAST, but the cut follows it in the
    // other versions too.
    const int32_t direction = forest && r.chance(0.6) ? r.pick(1, 5) : 0;
    const int32_t carnage =
        direction > 0 ? r.pick(cuts[size_t(direction - 1)][0], cuts[size_t(direction - 1)][1]) : 0;
    v.push_back(intw(carnage, 2));                              // CARNAGE
    v.push_back(intw(carnage > 0 ? r.pick(2025, 2033) : 0, 4)); // CARYEAR
    for (int i = 0; i < 9; ++i)
        v.push_back(quoted(intw(i == 0 ? carnage : 0, 2))); // CARNAGE1..9
    v.push_back(intw(r.pick(1, 5), 2));                     // NASOKA
    // Only kind 9 gets a PCP1 code, and its area is then the whole documented area; for other
    // kinds code and area are both 0, so the pair stays consistent.
    const int32_t pcp = s.vp == 9 ? 2 : 0;
    v.push_back(intw(pcp, 2));                       // PCP1
    v.push_back(fixw(pcp ? s.docarea : 0, 8, 2));    // PCPAREA1
    v.push_back(intw(0, 2));                         // PCP2
    v.push_back(fixw(0, 8, 2));                      // PCPAREA2
    v.push_back(intw(forest ? r.pick(0, 2) : 0, 2)); // MERGE
    v.push_back(quoted("", 8));                      // SCHEMEL
    v.push_back(intw(r.pick(1, 3), 2));              // PURPOSE
    v.push_back(intw(r.pick(0, 2), 2));              // GRAZING
    // A purpose that calls for conservation value 1 comes with it (201).
    const bool valueone = s.pred == 2 || s.pred == 3;
    for (int i = 0; i < 7; ++i)
        v.push_back(intw(i == 0 ? s.pred : (i == 1 && valueone ? 201 : 0), 3)); // PURPOSE1..7
    if (version_ >= 211) {
        // The site membership follows from the compartment number, so the sub-compartments of one
        // compartment agree: compartment 3 has only the habitat flag, 4 only the birds flag, 12
        // both.
        const bool hab = comp.number % 3 == 0, birds = comp.number % 4 == 0;
        const int32_t hsite = habitatsites[size_t(comp.number % 3)];
        const int32_t bsite = birdsites[size_t(comp.number % 2)];
        v.push_back(hab ? "T" : "F");
        v.push_back(birds ? "T" : "F");
        v.push_back(intw(hab && forest ? 100 + r.pick(0, 98) : 0, 3)); // HABITAT
        // From here on the name site means this lambda and hides nothing less than the site
        // profile above, so values taken from the profile must be pushed earlier. In 2.11 the code
        // is unquoted and blank when off; in 2.12 it is quoted, with the number zero-padded to
        // seven digits, which with BG makes the nine characters the field holds.
        auto site = [&](bool on, int32_t number) {
            if (version_ == 211)
                return on ? padleft("BG" + intstr(number), 5) : std::string();
            char code[16];
            std::snprintf(code, sizeof code, "BG%07d", number);
            return quoted(on ? code : "", 11);
        };
        v.push_back(site(hab, hsite));
        v.push_back(site(birds, bsite));
        if (version_ == 212) {
            // Forest kinds by forest group: those the group admits.
            static constexpr std::array<int32_t, 5> kinds = {11, 12, 21, 22, 31};
            static constexpr std::array<int32_t, 4> broadleaf = {51, 101, 151, 201};
            const int32_t kind = s.vg == 2 ? broadleaf[size_t(r.pick(0, 3))] : kinds[size_t(r.pick(0, 4))];
            v.push_back(intw(forest ? kind : 0, 3)); // WIDGORA
            v.push_back(intw(direction, 3));         // NASOKAST
        }
    }
    return v;
}

// Builds one to three species rows whose parts add up to 10. The result is empty for a
// sub-compartment without forest or one added for a finding, so callers that need a row must pick
// a sub-compartment that has one.
std::vector<std::vector<std::string>> tgenerator::woodtyperows(const tsub &s, int32_t index) const
{
    std::vector<std::vector<std::string>> rows;
    if (!s.forest || s.planted)
        return rows;
    trng r(mix(opt_.seed, 6, uint64_t(index)));
    const tcomp &comp = comps_[size_t(s.comp)];
    const int32_t count = r.pick(1, 3);
    int32_t left = 10;
    for (int32_t k = 1; k <= count; ++k) {
        // Each draw leaves at least 1 for every species still to come, and the last takes the
        // rest. With three species the first draws 1 to 8; after an 8, the second can only get 1
        // of the remaining 2, and the third gets 1.
        const int32_t part = k == count ? left : r.pick(1, left - (count - k));
        left -= part;
        // The first species repeats the species, age, height and diameter of the PODOTDELI row, so
        // the two tables agree; the others vary around those values, with lower bounds that keep
        // young stands above zero.
        const int32_t type = k == 1 ? s.dv : species[size_t(r.pick(0, int32_t(species.size()) - 1))];
        const int32_t age = k == 1 ? s.age : std::max(5, s.age + r.pick(-10, 10));
        const double height = k == 1 ? s.height : std::max(2, s.height + r.pick(-3, 3));
        const int32_t diam = k == 1 ? s.diam : std::max(4, s.diam + r.pick(-4, 4));
        // Stock of the species: its share of the stand's stock per hectare,
        // and that over the sub-compartment's area.
        const double standstock = double(s.vp >= 3 ? r.pick(0, 60) : r.pick(80, 520));
        // For example, a stand stock of 300 with part 4 gives 120 per hectare; over 2.5 ha that is
        // a HOARD of 300 and a HOARDK of 336. A usage factor of 0.1 then gives 30 for USAGE and 33
        // for USAGEK.
        const double hoardh = std::round(standstock * part / 10);
        const double hoard = std::round(hoardh * s.docarea);
        const double usage = std::round(hoard * r.range(0, 0.2));
        // The draws inside the braces happen from left to right, as the language guarantees for a
        // braced list, so the row is the same with any compiler. Moving them into ordinary
        // function arguments would lose that.
        std::vector<std::string> v = {quoted(dlcode, 4),
                                      intw(comp.number, 4),
                                      quoted(mik(s.name), 6),
                                      intw(k, 2),
                                      intw(type, 3),
                                      intw(2, 1), // the first storey
                                      intw(part, 2),
                                      intw(s.pr, 1),
                                      intw(age, 3),
                                      intw(r.pick(5, 10), 3),
                                      fixw(height, 4, 1),
                                      intw(r.pick(1, 5), 1),
                                      intw(diam, 3),
                                      fixw(hoard, 9, 0),
                                      fixw(hoardh, 9, 0),
                                      intw(r.pick(1, 2), 2),
                                      fixw(std::round(hoard * 1.12), 9, 0),
                                      fixw(usage, 9, 0),
                                      fixw(std::min(10000.0, std::round(usage * 1.1)), 9, 0),
                                      quoted(r.chance(0.1) ? mik("А"_w) : "", 5),
                                      intw(0, 2)};
        if (planted(201))
            v.erase(v.begin() + 16); // HOARDK, with its F line
        rows.push_back(std::move(v));
    }
    return rows;
}

// Builds one or two rows with parts that add up to 10: a single row takes all 10, otherwise the
// first gets 5 to 8 and the second the rest. The conditions for an empty result are those of
// woodtyperows.
std::vector<std::vector<std::string>> tgenerator::compositerows(const tsub &s, int32_t index) const
{
    std::vector<std::vector<std::string>> rows;
    if (!s.forest || s.planted)
        return rows;
    trng r(mix(opt_.seed, 7, uint64_t(index)));
    const tcomp &comp = comps_[size_t(s.comp)];
    const int32_t count = r.pick(1, 2);
    int32_t left = 10;
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t part = k == count ? left : r.pick(5, 8);
        left -= part;
        // The future composition keeps to species that suit the site.
        const int32_t type = k == 1 ? s.dv : pickfrom(r, siteprofiles()[size_t(s.profile)].suited);
        // Rounds the share down to a tenth of a hectare so that the rows together don't exceed the
        // documented area: 2.5 ha with parts 7 and 3 gives 1.7 and 0.7. The min caps a single row
        // at that area as well.
        const double area = std::min(s.docarea, std::floor(s.docarea * part) / 10);
        rows.push_back({quoted(dlcode, 4), intw(comp.number, 4), quoted(mik(s.name), 6), intw(k, 2),
                        intw(type, 3), intw(part, 2), intw(r.pick(1, 3), 3), fixw(area, 5, 1),
                        quoted("", 8)});
    }
    return rows;
}

void tgenerator::tables()
{
    // This table writes its own END_TABLE and leaves lasttable_ alone, so the tables after it are
    // not affected. The blank line goes out before next() is read, which puts the finding on the
    // TABLE line.
    if (planted(13)) {
        out_.put("");
        finding(13, out_.next());
        out_.put("TABLE NOTES");
        out_.put("F TEXT      C  40  0");
        out_.put("D " + quoted(mik("бележка"_w), 42));
        out_.put("END_TABLE");
    }
    // Walks the sub-compartments by compartment and passes along their index in subs_, which the
    // row builders need as part of their seed; a running count in its place would change the rows.
    auto rowsofcomps = [&](auto &&each) {
        for (const tcomp &comp : comps_)
            for (int32_t si : comp.subs)
                each(subs_[size_t(si)], si);
    };

    // PODOTDELI
    {
        std::vector<tfdef> fields = podotdelifields(version_ == 200 ? 210 : version_);
        // The blank line comes first, so the TABLE line is one further than the next line. The
        // header is written out here rather than through table(), because findings 202 to 204 each
        // change one F line and have to be recorded just before it is written.
        const int32_t tableline = out_.next() + 1;
        out_.put("");
        out_.put("TABLE PODOTDELI");
        lasttable_ = "PODOTDELI";
        lastkind_ = 3;
        for (size_t k = 0; k < fields.size(); ++k) {
            tfdef f = fields[k];
            if (k == 10 && planted(202)) {
                f.type = 'S';
                finding(202, out_.next(), 3, 11, 0, f.name);
            }
            if (k == 11 && planted(203)) {
                f.width = 4;
                finding(203, out_.next(), 3, 12, 0, f.name);
            }
            if (k == 12 && planted(204)) {
                f.decimals = 1;
                finding(204, out_.next(), 3, 13, 0, f.name);
            }
            out_.put(fline(f));
        }
        bool first = true;
        rowsofcomps([&](const tsub &s, int32_t) {
            for (int32_t c : s.contours) {
                if (c == dup107_)
                    continue;
                drow(podotdelirow(s, contours_[size_t(c)].id));
                if (first) {
                    // The misplaced lines go in once, after the first row, where data has already
                    // begun. Finding 205 is recorded on the TABLE line although its extra F line
                    // stands here, while 206 points at the X line itself.
                    first = false;
                    if (planted(205)) {
                        finding(205, tableline, 3);
                        out_.put("F EXTRA     N   2  0");
                    }
                    if (planted(206)) {
                        finding(206, out_.next(), 3, 0, 0, "PODOTDELI");
                        out_.put("X " + intw(1, 8));
                    }
                }
            }
        });
        // A negative index means the finding isn't planted. Such a contour still gets a full row
        // with its own identifier; for 207 only the DL value is blanked.
        for (int32_t c : {extra207_, extra223_}) {
            if (c < 0)
                continue;
            const tsub &s = subs_[size_t(contours_[size_t(c)].sub)];
            std::vector<std::string> row = podotdelirow(s, contours_[size_t(c)].id);
            if (c == extra207_) {
                row[1] = quoted("", 4);
                finding(207, out_.next(), 3);
            } else {
                finding(223, out_.next(), 3, 3);
            }
            drow(row);
        }
        const tsub &first110 = subs_[size_t(target110_)];
        if (planted(211)) {
            finding(211, out_.next(), 3);
            drow(podotdelirow(first110, maxid_ + 700));
        }
        // Repeats the identifier of a row already written above, so this must come after the
        // regular rows.
        if (planted(212)) {
            finding(212, out_.next(), 3);
            drow(podotdelirow(first110, contours_[size_t(first110.contours.front())].id));
        }
        // A 2.00 file ends with this table, so it is closed here; findings belonging to later
        // tables are neither written nor recorded.
        if (version_ == 200) {
            endtable();
            return;
        }
    }

    // SECTIONS
    const std::vector<std::string> &names = sectionnames();
    const size_t nsections = std::min(names.size(), comps_.size());
    table("SECTIONS", sectionsfields);
    lastkind_ = 2;
    for (size_t k = 0; k < nsections; ++k)
        drow({quoted(dlcode, 4), intw(int64_t(k) + 1, 4), quoted(mik(names[k]))});
    // Adds one more section row after the regular ones and records the finding on it. Code 216
    // depends on that order: it repeats number 1, which the first regular row already holds.
    auto section = [&](int32_t code, std::string_view dl, int64_t cod) {
        finding(code, out_.next(), 2, 0, cod);
        drow({quoted(dl, 4), intw(cod, 4), quoted(mik("Резерва"_w))});
    };
    if (planted(214))
        section(214, "", 98);
    if (planted(216))
        section(216, dlcode, 1);
    if (planted(224))
        section(224, dlcode, 0);
    if (planted(225))
        section(225, dlcode, -3);

    // PODOTDELI1
    const bool trailing = version_ == 210 || version_ == 211 || version_ == 100;
    table("PODOTDELI1", podotdeli1fields(version_ == 100 ? 210 : version_));
    lastkind_ = 4;
    rowsofcomps([&](const tsub &s, int32_t si) {
        if (!s.planted)
            drow(podotdeli1row(s, si), trailing);
    });
    {
        const tsub &base = subs_[size_t(target110_)];
        // Rebuilds the regular row of the target sub-compartment, replaces one value by its
        // 1-based field number and writes it as an additional row, so the regular row stays
        // intact. A code of 00000 also raises 220 on the same line, which is recorded as a
        // consequence and not as planted.
        auto altered = [&](int32_t code, size_t field, std::string value, int32_t nom, int64_t ipara) {
            std::vector<std::string> row = podotdeli1row(base, target110_);
            row[field - 1] = std::move(value);
            const int32_t line = drowline(row, trailing);
            finding(code, line, 4, nom, ipara);
            if (code == 219)
                finding(220, line, 4, 0, 0, {}, false);
        };
        if (planted(210))
            altered(210, 14, intw(12, 1), 14, 12);
        if (planted(213))
            altered(213, 13, intw(3500, 4), 13, 0);
        if (planted(219))
            altered(219, 4, "00000", 0, 0);
        if (planted(220))
            altered(220, 4, "99999", 0, 0);
        if (planted(221))
            altered(221, 9, intw(0, 2), 9, 0);
    }

    // WOODTYPE
    {
        std::vector<tfdef> fields = woodtypefields;
        if (planted(201))
            fields.erase(fields.begin() + 16);
        // Worked out before table() runs, because that call writes the lines: END_TABLE if a table
        // is open, a blank line, then TABLE. If the next line is 500 and PODOTDELI1 is open, the
        // TABLE line is 502. Finding 201 points there, as the missing field has no line of its
        // own.
        const int32_t tableline = out_.next() + 1 + (lasttable_.empty() ? 0 : 1);
        table("WOODTYPE", fields);
        lastkind_ = 5;
        if (planted(201))
            finding(201, tableline, 5, 17, 0, "HOARDK");
        rowsofcomps([&](const tsub &s, int32_t si) {
            for (const auto &row : woodtyperows(s, si))
                drow(row);
        });
        const tsub &base = subs_[size_t(target110_)];
        // front() needs at least one species row, so target110_ must be a forest sub-compartment
        // that wasn't added for a finding. The altered fields 2 and 3 come before HOARDK, so their
        // positions hold even when 201 has shortened the row.
        auto altered = [&](int32_t code, size_t field, std::string value) {
            std::vector<std::string> row = woodtyperows(base, target110_).front();
            row[field - 1] = std::move(value);
            finding(code, out_.next(), 5);
            drow(row);
        };
        if (planted(208))
            altered(208, 2, "");
        if (planted(209))
            altered(209, 3, quoted("", 6));
        if (planted(226))
            altered(226, 3, quoted(mik("ь"_w), 6));
    }

    // COMPOSITE, the table left out for finding 120
    if (planted(120)) {
        // With the table left out, lasttable_ and lastkind_ still describe WOODTYPE, so the next
        // table() closes that one and finding 215 would name it where no hunting tables follow.
        finding(120, 0, 0, 0, 0, "COMPOSITE");
    } else {
        table("COMPOSITE", compositefields);
        lastkind_ = 6;
        rowsofcomps([&](const tsub &s, int32_t si) {
            for (const auto &row : compositerows(s, si))
                drow(row);
        });
    }

    if (version_ == 212) {
        table("HRAJON", hrajonfields);
        lastkind_ = 8;
        if (opt_.hunting) {
            const std::string user = mik("ДГС Самоков"_w);
            drow({quoted("A1", 6), quoted(dlcode, 4), quoted(mik("Ловен район Бели Искър"_w)), intw(1, 2),
                  fixstr(2, 1), fixstr(45, 1), quoted(user)});
            drow({quoted("A1", 6), quoted(dlcode, 4), quoted(mik("Ловен район Бели Искър"_w)), intw(2, 2),
                  fixstr(1, 1), fixstr(120, 1), quoted(user)});
            drow({quoted("A2.1", 6), quoted(dlcode, 4), quoted(mik("Ловен район Ярема"_w)), intw(0, 2),
                  fixstr(0, 1), fixstr(0, 1), quoted(user)});
        }
        table("HUNTINGS", huntingsfields);
        lastkind_ = 9;
        if (opt_.hunting)
            for (const char *region : {"A1", "A2.1"})
                for (int j = 1; j <= 2; ++j) {
                    // Each ground gives two rows that differ in the last part of the number and in
                    // the type: A1-1-0 has type 1 and A1-1-1 type 2.
                    const std::string ground = std::string(region) + '-' + intstr(j);
                    drow({quoted(ground + "-0", 11), quoted(dlcode, 4), quoted("1"),
                          quoted(mik("Ловище "_w) + intstr(j))});
                    drow({quoted(ground + "-1", 11), quoted(dlcode, 4), quoted("2"),
                          quoted(mik("Хранилка"_w))});
                }
    }

    // IMOTI: properties, recognised and passed over by the reader.
    if (planted(215)) {
        // Records the table left open and its kind before clearing the name, which makes table()
        // below skip END_TABLE. Only the blank line then comes before TABLE IMOTI, hence next() +
        // 1.
        finding(215, out_.next() + 1, lastkind_, 0, 0, lasttable_);
        lasttable_.clear();
    }
    table("IMOTI", imotifields);
    // At most ten rows, four to a group: the sixth (k = 5) has identifier 6, group 2, place 2,
    // number 106 and an area of 17000.5.
    for (size_t k = 0; k < std::min<size_t>(comps_.size(), 10); ++k)
        drow({intw(int64_t(k) + 1, 8), intw(int64_t(k) / 4 + 1, 4), intw(int64_t(k) % 4 + 1, 4), intw(0, 2),
              "1", intw(2110, 4), intw(1, 2), intw(0, 5), quoted("", 6), quoted(intstr(int64_t(k) + 101), 12),
              fixw(12000.5 + 1000 * double(k), 12, 3)});
    // No further table() call follows to close this one.
    endtable();
}

} // namespace zemgenimpl
