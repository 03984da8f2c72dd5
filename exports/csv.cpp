// The separated-text writers: the sub-compartment lines (names or codes), the
// sub-compartment, species and composition files and the two hunting files.
#include "exports/csv.h"

#include "exports/textfile.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/exchange/zemtables.h"
#include "project/tables/dmnom.h"
#include "project/tables/hunting.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace exports
{

namespace
{

// The full file reserves this many species groups after the sub-compartment columns, and the next
// constant does the same for composition. A line there holds 75 + 11 * 18 + 5 * 6 = 303 fields.
constexpr int32_t fullspeciesgroups = 11;
constexpr int32_t fullcompositiongroups = 5;
// Must equal the number of headers in speciesheaders and of values from speciesvalues: fullfile
// steps back by it in the header and pads by it in the lines. The next constant is tied to the
// composition lists in the same way.
constexpr int32_t speciesfields = 18;
constexpr int32_t compositionfields = 6;

enum class tform { names, codes };

// A value as a field: quoted, with its quotes doubled, when it holds the
// separator, a quote or a line end, so that the columns stay in place.
std::string field(std::string_view value)
{
    // A plain value goes out as it is. The value a;"b" comes out as "a;""b""", which a reader
    // takes as one field with its own quotes intact.
    if (value.find_first_of(";\"\r\n") == std::string_view::npos)
        return std::string(value);
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string num(int64_t value)
{
    return std::to_string(value);
}

std::string dec1(double value)
{
    return doubletostr(value, 0, 1);
}

// The nomenclature's NAME of the code; empty without the table or the row.
std::string nomname(std::string_view component, int32_t code)
{
    T_dmNom *nom = _dmNom();
    return nom ? nom->codename(component, code) : std::string();
}

// The lines of one file, written whole at the end, with the progress window
// of the export.
class tcsvfile
{
  public:
    // steps must be the number of step() calls the walk will make, skipped contours included, or
    // the gauge will not end at its range. There may be no progress window, so each use tests the
    // pointer.
    tcsvfile(const std::string &filename, int64_t steps) : file_(nativepath(filename)), filename_(filename)
    {
        progress_ = openprogresswindow();
        if (progress_) {
            progress_->setcaption(std::string("Писане на "_w) + filename_);
            progress_->setrange(steps);
        }
    }

    // Every value followed by ";" (or, not terminated, only between them).
    void line(const std::vector<std::string> &values, bool terminated = true)
    {
        // The values a and b give a;b; when terminated and a;b when not. The header and the lines
        // of one file must agree in this, or they differ by an empty last column.
        for (size_t i = 0; i < values.size(); ++i) {
            file_.write(field(values[i]));
            if (terminated || i + 1 < values.size())
                file_.write(";");
        }
        file_.write("\r\n");
    }
    void text(std::string_view header)
    {
        // The header arrives with its separators in it, so it goes past field(), which would quote
        // the whole string as a single value.
        file_.write(header);
        file_.write("\r\n");
    }
    void step()
    {
        if (progress_)
            progress_->stepit();
    }
    // The writers call this last, after all their lines, so an exception raised while the tables
    // are read leaves before anything is committed.
    void write() { file_.commit(); }

  private:
    ttextfile file_;
    std::string filename_;
    std::unique_ptr<tprogress> progress_;
};

// What a sub-compartment line is made of.
struct tsubcompartment {
    // Both pointers lead into the map's own lists and are not owned. One object serves all
    // contours of a compartment: otdel, dl, dlname, o and unitname are set once, the other fields
    // anew for each contour.
    const totdel *otdel = nullptr;
    const tcontour *contour = nullptr;
    std::string lesoid;
    std::string dl, dlname;
    totdrec o;
    std::string unitname;
    tpodrec rec;
    int32_t caryear = 0;
    std::string ekatte, zemname;
};

// The project tables behind the map file; none when the map has no project.
class tproject
{
  public:
    explicit tproject(const tafile &map)
    {
        // A map without a code leaves tables_ null. The code that uses tables() has to test for
        // that; the sub-compartment lines are then made from new records, without table data.
        if (map.gs().hascode())
            tables_ = std::make_unique<tzemproject>(map.gs().code(), map.name);
    }
    tzemproject *tables() const { return tables_.get(); }

  private:
    std::unique_ptr<tzemproject> tables_;
};

// Every contour of the map's compartments in list and chain order, those of
// sub-compartments named by letters with their records; the file's gauge
// advances once per contour.
void forsubcompartments(tafile &map, tproject &project, tcsvfile &file,
                        const std::function<void(tsubcompartment &)> &row)
{
    tzemproject *p = project.tables();
    const std::string code = map.gs().code();
    const totdellist &otdels = map.otdels();
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        tsubcompartment s;
        s.otdel = &otdel;
        s.dl = code;
        s.dlname = map.gs().name();
        if (p)
            p->otd().readrec(otdel.name, s.o);
        else
            newotdrec(otdel.name, s.o);
        s.unitname = p ? p->tu().getname(s.o.tu) : std::string();
        // A unit whose name is blank is shown by its number: tu 3 gives "ГСУ 3".
        if (trimblanks(s.unitname).empty())
            s.unitname = std::string("ГСУ "_w) + num(s.o.tu);
        // The compartment's name is turned into a number and back, so only its numeric value
        // enters LESOID. Code 12, compartment 15 and letter а give 12-15-а.
        const std::string prefix = code + "-" + num(valint(miktowin(otdel.name))) + "-";
        for (const tcontour *c = otdel.contours; c; c = c->next) {
            // Done before the filter below, because the gauge's range is map.contourcount(), which
            // does not know which contours will be skipped.
            file.step();
            const std::string pod = miktowin(c->name);
            // The enterprise's outline and the contours no row described are
            // no sub-compartments.
            if (pod.find('*') != std::string::npos || valint(pod) != 0 || !projectcontour(*c))
                continue;
            s.contour = c;
            // s still holds the previous contour's values here. Without this, a contour whose zeml
            // is 0 would repeat the EKATTE and district name of the one before it.
            s.caryear = 0;
            s.ekatte.clear();
            s.zemname.clear();
            if (p) {
                p->pod().readrec(otdel.name, c->name, true, s.rec);
                p->pod().getint(otdel.name, c->name, true, "SECHGOD", s.caryear);
                if (s.rec.zeml != 0) {
                    p->ze().read(s.rec.zeml, s.ekatte, s.zemname);
                    s.ekatte = trimblanks(s.ekatte);
                }
            } else {
                newpodrec(otdel.name, pod, s.rec);
            }
            // The letter comes from the record, not from the contour. It is trimmed for LESOID
            // only; the PODOTDEL column prints the record's text as it stands.
            s.lesoid = prefix + trimblanks(s.rec.pod);
            // The callback gets s by reference, and the next contour overwrites it, so whatever is
            // to outlive the call must be copied.
            row(s);
        }
    }
}

// One sub-compartment column: its header, its code and, where the names form
// differs, the name's nomenclature component (or a value of its own).
struct tcolumn {
    // Three shapes are in use: code alone, printed alike in both forms; code with component and
    // codeof, looked up for the names form; and code with name, which makes the names form itself.
    // A component without codeof would call an empty std::function, which throws.
    const char *header;
    std::function<std::string(const tsubcompartment &)> code;
    const char *component = nullptr;
    std::function<int32_t(const tsubcompartment &)> codeof = nullptr;
    std::function<std::string(const tsubcompartment &)> name = nullptr;
};

tcolumn coded(const char *header, const char *component,
              std::function<int32_t(const tsubcompartment &)> value)
{
    // One getter serves twice: as text for the codes form, and as the number looked up in the
    // component for the names form.
    return {header, [value](const tsubcompartment &s) { return num(value(s)); }, component, value, nullptr};
}

tcolumn plain(const char *header, std::function<std::string(const tsubcompartment &)> value)
{
    // The remaining members stay null, and that is what sends both forms to the code function.
    return {header, std::move(value)};
}

const std::vector<tcolumn> &subcompcolumns()
{
    using S = const tsubcompartment &;
    // Built on first use. Header and values both walk this list, so a column added here appears in
    // both. Its order is the column order of the files: an inserted column shifts those to its
    // right, the group columns of the full file among them.
    static const std::vector<tcolumn> columns = [] {
        std::vector<tcolumn> c = {
            plain("LESOID", [](S s) { return s.lesoid; }),
            {"DL", [](S s) { return s.dl; }, nullptr, nullptr, [](S s) { return s.dlname; }},
            plain("OTDEL", [](S s) { return miktowin(s.otdel->name); }),
            plain("PODOTDEL", [](S s) { return s.rec.pod; }),
            coded("VT", "tNVT", [](S s) { return s.rec.vt; }),
            coded("VIDGORA", "tNVG", [](S s) { return s.rec.vg; }),
            coded("VIDPOD", "tNVP", [](S s) { return s.rec.vp; }),
            plain("DOCAREA", [](S s) { return dec1(s.rec.xa); }),
            plain("EKATTE", [](S s) { return s.ekatte; }),
            plain("ZEMLISHTE", [](S s) { return s.zemname; }),
            plain("STLIST", [](S s) { return num(s.o.sl); }),
            {"SECTION", [](S s) { return num(s.o.tu); }, nullptr, nullptr, [](S s) { return s.unitname; }},
            coded("FIRE", "tNPO", [](S s) { return s.o.po; }),
            plain("SECSECT", [](S s) { return num(s.rec.secsect); }),
            coded("SOBST", "tNVS", [](S s) { return s.rec.vs; }),
            coded("SKLAS", "tNKLAS", [](S s) { return s.rec.klas; }),
            coded("OBLAST", "tNOBLAST", [](S s) { return s.rec.oblast; }),
            coded("SUBBAND", "tNPODPOAS", [](S s) { return s.rec.podpoas; }),
            plain("NADMVIS", [](S s) { return num(s.rec.wiso); }),
            coded("FRONTAGE", "tNIZL", [](S s) { return s.rec.izl; }),
            coded("RELIFF", "tNRELEF", [](S s) { return s.rec.relef; }),
            {"MESTO", [](S s) { return num(s.rec.mestoraste); }, nullptr, nullptr,
             [](S s) {
                 // A semicolon in the name becomes a comma, so A;B is written A,B and field() need
                 // not quote it for that. The column needs a name function of its own for this, as
                 // the component path passes the text on unchanged.
                 std::string name = nomname("tNMESTO", s.rec.mestoraste);
                 for (char &ch : name)
                     if (ch == ';')
                         ch = ',';
                 return name;
             }},
            plain("SLOPE", [](S s) { return num(s.rec.naklon); }),
            coded("STRUCTURE", "tNSTROEJ", [](S s) { return s.rec.stroej; }),
            coded("STATE", "tNSAST", [](S s) { return s.rec.status; }),
            plain("STALK", [](S s) { return num(s.rec.stalk); }),
            plain("SCHEME", [](S s) { return s.rec.shema; }),
            coded("SOIL", "tNPOCHVA", [](S s) { return s.rec.pochva; }),
            coded("COMPOSIT", "tNMEHSAST", [](S s) { return s.rec.mehs; }),
            coded("STONY", "tNKAMEN", [](S s) { return s.rec.kamen; }),
            coded("DENSITY", "tNDENS", [](S s) { return s.rec.platnost; }),
            coded("DEPTH", "tNDEPTH", [](S s) { return s.rec.depth; }),
            coded("NUMIDITY", "tNVL", [](S s) { return s.rec.wlajnost; }),
            coded("EROSIA", "tNEROZIA", [](S s) { return s.rec.erozia; }),
            coded("EROSION1", "tNVIDERO", [](S s) { return s.rec.erosion1; }),
            plain("EXPLAN1", [](S s) { return s.rec.explan1; }),
            coded("EROSION2", "tNVIDERO", [](S s) { return s.rec.erosion2; }),
            plain("EXPLAN2", [](S s) { return s.rec.explan2; }),
            coded("ROCK", "tNOSS", [](S s) { return s.rec.osnskala; }),
            coded("RICHES", "tNBOG", [](S s) { return s.rec.bogat; }),
            plain("NELESO", [](S s) { return num(s.rec.neleso); }),
            plain("CARNAGE", [](S s) { return num(s.rec.sech); }),
            plain("CARYARE", [](S s) { return num(s.caryear); }),
        };
        // The nine cuttings each under a header of its own.
        static const char *const carnage[9] = {"CARNAGE1", "CARNAGE2", "CARNAGE3", "CARNAGE4", "CARNAGE5",
                                               "CARNAGE6", "CARNAGE7", "CARNAGE8", "CARNAGE9"};
        // i is captured by value, because the functions run long after the loop has ended.
        // CARNAGE1 reads secharr[0] and CARNAGE9 reads secharr[8].
        for (size_t i = 0; i < 9; ++i)
            c.push_back(coded(carnage[i], "tNSECH", [i](S s) { return s.rec.secharr[i]; }));
        std::vector<tcolumn> rest = {
            plain("NASOKA", [](S s) { return num(s.rec.nasoka); }),
            coded("PCP1", "tNPPOD", [](S s) { return s.rec.pcp1; }),
            plain("PCPAREA1", [](S s) { return dec1(s.rec.pcparea1); }),
            coded("PCP2", "tNPPOD", [](S s) { return s.rec.pcp2; }),
            plain("PCPAREA2", [](S s) { return dec1(s.rec.pcparea2); }),
            coded("MERGE", "tNSMES", [](S s) { return s.rec.merge; }),
            plain("SCHEMEL", [](S s) { return s.rec.shemal; }),
            coded("PURPOSE", "tNSTCEL", [](S s) { return s.rec.purpos; }),
            coded("GRAZING", "tNPASHA", [](S s) { return s.rec.pasha; }),
        };
        c.insert(c.end(), rest.begin(), rest.end());
        static const char *const purpose[7] = {"PURPOSE1", "PURPOSE2", "PURPOSE3", "PURPOSE4",
                                               "PURPOSE5", "PURPOSE6", "PURPOSE7"};
        // PURPOSE1 reads pred[0], PURPOSE7 reads pred[6]. The columns keep the headers as bare
        // pointers, which works because string literals last for the whole run.
        for (size_t i = 0; i < 7; ++i)
            c.push_back(coded(purpose[i], "tNPRED", [i](S s) { return s.rec.pred[i]; }));
        // The list can be reused, as its earlier columns were copied into c above. Its first two
        // new columns are flags, written 1 or 0 in both forms.
        rest = {
            plain("N2KHABIT", [](S s) { return std::string(s.rec.naturah ? "1" : "0"); }),
            plain("N2BIRD", [](S s) { return std::string(s.rec.naturab ? "1" : "0"); }),
            coded("HABITAT", "tnnatob", [](S s) { return s.rec.mestoob; }),
            coded("N2HCODE", "tNN2kH", [](S s) { return s.rec.zonanh; }),
            coded("N2BCODE", "tNN2kB", [](S s) { return s.rec.zonanb; }),
            coded("WIDGORA", "tnvg18", [](S s) { return s.rec.vg18; }),
            coded("NASOKAST", "tnns", [](S s) { return s.rec.nasokist; }),
        };
        c.insert(c.end(), rest.begin(), rest.end());
        return c;
    }();
    return columns;
}

std::vector<std::string> subcompvalues(const tsubcompartment &s, tform form)
{
    std::vector<std::string> values;
    for (const tcolumn &c : subcompcolumns()) {
        // A name function goes before a component, and the codes form falls through to the code.
        // In the names form a code without a row in the nomenclature gives an empty field, not its
        // number. Each column yields exactly one value, which keeps the line in step with the
        // header.
        if (form == tform::names && c.name)
            values.push_back(c.name(s));
        else if (form == tform::names && c.component)
            values.push_back(nomname(c.component, c.codeof(s)));
        else
            values.push_back(c.code(s));
    }
    return values;
}

void appendheaders(std::vector<std::string> &headers, std::initializer_list<const char *> names,
                   int32_t group)
{
    // Group 2 turns TYPE into TYPE2, so the columns of repeated groups stay distinct.
    for (const char *name : names)
        headers.push_back(name + num(group));
}

// Must match speciesvalues in order and number, since only the position ties a value to its
// header.
const std::initializer_list<const char *> speciesheaders = {
    "NUMBER",   "TYPE",  "STAGE",  "PART",   "ORIGIN", "AGE",   "FULLNESS", "HIGHT",    "BONITET",
    "DIAMITER", "HOARD", "HOARDH", "HOARDM", "HOARDK", "USEGE", "USAGEK",   "DAMRANGE", "DAMAGE"};
const std::initializer_list<const char *> compositionheaders = {"NUMBER",  "TYPE", "PART",
                                                                "BONITET", "AREA", "SCHEMEL"};

std::vector<std::string> speciesvalues(const tdvrow &r, int32_t number, tform form)
{
    const bool names = form == tform::names;
    // r.p is divided by ten, so 8 is written as 0.8. The form changes only the fields made from
    // dv, et and pr; the others are the same in both.
    return {num(number),
            names ? nomname("tNDV", r.dv) : num(r.dv),
            names ? nomname("tNETAJDV", r.et) : num(r.et),
            num(r.u),
            names ? nomname("tNPROIZ", r.pr) : num(r.pr),
            num(r.w),
            dec1(r.p / 10.0),
            dec1(r.h),
            num(r.b),
            num(r.d),
            dec1(r.hoard),
            dec1(r.hoardh),
            num(r.hoardm),
            dec1(r.hoardk),
            dec1(r.usage),
            dec1(r.usagek),
            r.damrange,
            num(r.damage)};
}

std::vector<std::string> compositionvalues(const tcorec &r, int32_t number, tform form)
{
    // Six values in the order of compositionheaders; the form changes only the second.
    return {num(number), form == tform::names ? nomname("tNDV", r.dv) : num(r.dv),
            num(r.u),    num(r.b),
            dec1(r.ar),  r.shemal};
}

using tgroups = std::vector<std::vector<std::string>>;

// The groups of the species rows in NUMBER order, numbered 1, 2, ...
tgroups speciesgroups(tproject &project, const tsubcompartment &s, tform form)
{
    tgroups groups;
    tzemproject *p = project.tables();
    if (!p)
        return groups;
    const std::unique_ptr<tdvrowlist> rows = p->dv().readrows(s.otdel->name, s.contour->name);
    // The loop test also covers a null list. Rows beyond the eleventh are returned too: the full
    // file cuts them off itself, while the file of one line per species row writes them all.
    for (int32_t i = 0; rows && i < rows->count(); ++i)
        groups.push_back(speciesvalues(*rows->row(i), i + 1, form));
    return groups;
}

// The groups of the future-composition rows of NUMBER 1 to 5 that exist, in
// that order, numbered 1, 2, ... over the rows found.
tgroups compositiongroups(tproject &project, const tsubcompartment &s, tform form)
{
    tgroups groups;
    tzemproject *p = project.tables();
    if (!p)
        return groups;
    const std::string pod = miktowin(s.contour->name);
    for (int32_t number = 1; number <= fullcompositiongroups; ++number) {
        // A new record for each number, so nothing of a row found earlier stays in it.
        tcorec r;
        // The number written counts the groups found so far: when only rows 1 and 3 exist, they
        // are numbered 1 and 2.
        if (p->co().findrow(s.otdel->name, pod, r, number))
            groups.push_back(compositionvalues(r, int32_t(groups.size() + 1), form));
    }
    return groups;
}

void fullfile(tafile &map, const std::string &filename, tform form)
{
    // A copy, because the group headers are appended to it and the shared list must keep its 75.
    std::vector<std::string> headers = csvsubcompcolumns();
    // The first header of every species group is NUMBER1, as the files
    // others read have always had it.
    for (int32_t n = 1; n <= fullspeciesgroups; ++n) {
        appendheaders(headers, speciesheaders, n);
        // Finds the first header of the group just appended, so it must run before the next group
        // moves the end. After the second group the size is 75 + 36 = 111, and index 111 - 18 = 93
        // holds NUMBER2, which becomes NUMBER1.
        headers[headers.size() - speciesfields] = "NUMBER1";
    }
    for (int32_t k = 1; k <= fullcompositiongroups; ++k)
        appendheaders(headers, compositionheaders, k);
    tproject project(map);
    tcsvfile file(filename, map.contourcount());
    file.line(headers);
    forsubcompartments(map, project, file, [&](tsubcompartment &s) {
        std::vector<std::string> values = subcompvalues(s, form);
        // At most as many groups as the header has, the rest empty.
        const auto append = [&values](const tgroups &groups, size_t most, size_t fields) {
            for (size_t g = 0; g < groups.size() && g < most; ++g)
                values.insert(values.end(), groups[g].begin(), groups[g].end());
            // With 3 species groups, 54 values are copied and (11 - 3) * 18 = 144 empty ones
            // added, 198 in all, so the composition columns begin at the same place in every line.
            // std::min keeps the unsigned difference from wrapping when there are more groups than
            // fit.
            values.resize(values.size() + (most - std::min(groups.size(), most)) * fields);
        };
        // Species before composition, as in the header; the padding is right only in this order.
        append(speciesgroups(project, s, form), fullspeciesgroups, speciesfields);
        append(compositiongroups(project, s, form), fullcompositiongroups, compositionfields);
        file.line(values);
    });
    file.write();
}

// A file of one line per group of a sub-compartment: LESOID, DL (the code),
// OTDEL and PODOTDEL, then the group's values in codes form.
void groupfile(tafile &map, std::string &filename, std::string_view suffix,
               std::initializer_list<const char *> groupheaders,
               tgroups (*groups)(tproject &, const tsubcompartment &, tform))
{
    // The name is changed before the file is opened and stays changed for the caller: stand.txt
    // with the suffix _dv.csv becomes stand_dv.csv.
    filename = replaceextension(filename, suffix);
    tproject project(map);
    tcsvfile file(filename, map.contourcount());
    std::vector<std::string> headers = {"LESOID", "DL", "OTDEL", "PODOTDEL"};
    // A line holds a single group, so the headers end in 1 whichever group it is; the value under
    // NUMBER1 tells the groups of a sub-compartment apart.
    appendheaders(headers, groupheaders, 1);
    file.line(headers);
    forsubcompartments(map, project, file, [&](tsubcompartment &s) {
        // A sub-compartment without rows gets no line, and a map without a project gives a file of
        // the header alone.
        for (const std::vector<std::string> &group : groups(project, s, tform::codes)) {
            std::vector<std::string> values = {s.lesoid, s.dl, miktowin(s.otdel->name), s.rec.pod};
            values.insert(values.end(), group.begin(), group.end());
            file.line(values);
        }
    });
    file.write();
}

// Every hunting contour of the map's regions with its LOVID, once for a run
// of contours of one region entry with the same LOVID.
void forhuntcontours(tafile &map, tcsvfile &file, const std::function<bool(const thuntcontour &)> &wanted,
                     const std::function<void(const thuntcontour &, const std::string &lovid)> &row)
{
    const std::string code = map.gs().code();
    const tlovrajonlist &regions = map.lovrajons();
    for (int32_t i = 0; i < regions.count(); ++i) {
        std::string last;
        for (const tcontour *c = regions.region(i)->contours; c; c = c->next) {
            file.step();
            // The cast is not checked at run time: it relies on a region's chain holding only
            // thuntcontour objects.
            const auto &h = static_cast<const thuntcontour &>(*c);
            if (!wanted(h))
                continue;
            const std::string lovid = code + "_" + h.idtext();
            // Only neighbours are compared, so the sequence A, A, B, A gives rows for A, B and A.
            // An unwanted contour leaves last as it was and does not break a run.
            if (lovid == last)
                continue;
            last = lovid;
            row(h, lovid);
        }
    }
}

int64_t huntcontourcount(const tafile &map)
{
    // Counts by the same walk as forhuntcontours, wanted contours or not, because that is how
    // often it calls step(). If the walk there changes, this range must follow.
    int64_t count = 0;
    const tlovrajonlist &regions = map.lovrajons();
    for (int32_t i = 0; i < regions.count(); ++i)
        for (const tcontour *c = regions.region(i)->contours; c; c = c->next)
            ++count;
    return count;
}

} // namespace

const std::vector<std::string> &csvsubcompcolumns()
{
    // The list is built once and handed out by reference, so a caller that wants to extend it
    // takes a copy first.
    static const std::vector<std::string> headers = [] {
        std::vector<std::string> h;
        for (const tcolumn &c : subcompcolumns())
            h.emplace_back(c.header);
        return h;
    }();
    return headers;
}

std::string_view huntkindnames(int32_t kind)
{
    static constexpr std::array<std::string_view, 7> names = {
        "ловище"_w,        "дивечова нива"_w,   "полигон за обучение на кучета"_w,  "дивечова ливада"_w,
        "ловна просека"_w, "дивечово сечище"_w, "База за интензивно стопанисване"_w};
    // Kind 1 sits at index 0, so 4 gives "дивечова ливада", while 0 and 8 give an empty text.
    return kind >= 1 && kind <= 7 ? names[size_t(kind - 1)] : std::string_view();
}

void csvsubcompnames(tafile &map, const std::string &filename)
{
    fullfile(map, filename, tform::names);
}

void csvsubcompcodes(tafile &map, const std::string &filename)
{
    fullfile(map, filename, tform::codes);
}

void csvsubcompartments(tafile &map, std::string &filename)
{
    // This file holds the 75 columns alone, in codes form and without group columns. The caller
    // gets the new name back through filename.
    filename = replaceextension(filename, "_podotdeli.csv");
    tproject project(map);
    tcsvfile file(filename, map.contourcount());
    file.line(csvsubcompcolumns());
    forsubcompartments(map, project, file,
                       [&](tsubcompartment &s) { file.line(subcompvalues(s, tform::codes)); });
    file.write();
}

void csvspecies(tafile &map, std::string &filename)
{
    // The headers and the function that makes the groups go in as a pair and must be of the same
    // kind, as groupfile does not compare their lengths.
    groupfile(map, filename, "_dv.csv", speciesheaders, speciesgroups);
}

void csvcomposition(tafile &map, std::string &filename)
{
    groupfile(map, filename, "_co.csv", compositionheaders, compositiongroups);
}

void csvhuntingregions(tafile &map, std::string &filename)
{
    filename = replaceextension(filename, "_lr.csv");
    tproject project(map);
    tzemproject *p = project.tables();
    tcsvfile file(filename, huntcontourcount(map));
    // There is no separator after USER, so the lines below are written with terminated false.
    file.text("LOVID;DL;NAME;VIDD;BONITET;HOARD;USER");
    const std::string dl = map.gs().code();
    forhuntcontours(
        map, file, [](const thuntcontour &h) { return h.isregion(); },
        [&](const thuntcontour &h, const std::string &lovid) {
            // The region's own name and user, from the regions table.
            tlovrec region;
            std::unique_ptr<tcollection> game;
            if (p) {
                // Without a project neither read happens: game stays null, region keeps its
                // initial values, and the line still goes out.
                p->lr().readname(h.region, h.subnumber, region);
                game = p->vd().readgame(h.region, h.subnumber);
            }
            if (!game || game->count() == 0) {
                // A region without game still gets one line, its three game columns empty, so that
                // it is not lost from the file.
                file.line({lovid, dl, region.name, "", "", "", region.userlr}, false);
                return;
            }
            // A region with three game rows gives three lines that repeat its LOVID, DL, NAME and
            // USER.
            for (int32_t g = 0; g < game->count(); ++g) {
                const tvdrec &r = *game->at<tvdrec>(g);
                file.line({lovid, dl, region.name, num(r.vidd), num(r.bonitet), dec1(r.hoard), region.userlr},
                          false);
            }
        });
    file.write();
}

void csvhuntingunits(tafile &map, std::string &filename)
{
    filename = replaceextension(filename, "_hu.csv");
    tproject project(map);
    tzemproject *p = project.tables();
    tcsvfile file(filename, huntcontourcount(map));
    file.text("LOVID;DL;TYPE;NAME");
    const std::string dl = map.gs().code();
    forhuntcontours(
        map, file, [](const thuntcontour &h) { return !h.isregion(); },
        [&](const thuntcontour &h, const std::string &lovid) {
            tlovrec row;
            if (h.isarea()) {
                // An area whose row is not found is still written, with an empty name. Its type is
                // fixed at 1 and not read from the table.
                if (p && !p->lov().readname(h.region, h.subnumber, h.areanumber, row))
                    row.name.clear();
                file.line({lovid, dl, "1", row.name, std::string(huntkindnames(1))}, false);
                return;
            }
            if (p)
                p->lc().readname(h.region, h.subnumber, h.areanumber, h.contournumber, row);
            // typel is text: it is written unchanged as the type and parsed to a number for the
            // kind's name, so "2" gives "дивечова нива".
            file.line({lovid, dl, row.typel, row.name, std::string(huntkindnames(valint(row.typel)))}, false);
        });
    file.write();
}

} // namespace exports
