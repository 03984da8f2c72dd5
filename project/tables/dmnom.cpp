/*
 * Opens the program's dictionary tables and the project register at start-up and then keeps them
 * open, with their lookups and queries, for the rest of the program. One table of files and key
 * expressions drives both passes: opendatabasesession opens each listed file once so that its
 * index tags exist, and T_dmNom later opens the components itself and picks a tag for each. The
 * session must therefore be opened before createdmnom builds the module. Failures are reported per
 * file and leave that component null, so the text and lookup methods return empty text instead of
 * failing. The components have shared cursors: a lookup moves the table it searches.
 */
#include "project/tables/dmnom.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/listsel.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "geodesy/csystem.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/tables/projects.h"
#include "project/tables/tablelayer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Key expressions by file, matched without regard to letter case when the module opens a table. A
// file may have several rows and they add up: the two "projects" rows together give PROJID, GS,
// GOD and GSIME. A file listed twice with the same keys is merely gone over twice.
const std::array<tnomindex, nomindexcount> nomindexes = {{
    {"nbog", {"NAME", "BOG"}},
    {"ncelza", {"CEL", "NAME"}},
    {"ndepth", {"DEPTH", "NAME"}},
    {"ndens", {"DENSITY", "NAME"}},
    {"ndv", {"DV", "NAME"}},
    {"nerozia", {"EROZIA", "NAME"}},
    {"netajdv", {"ETAJ", "NAME"}},
    {"ngs", {"GS", "IME"}},
    {"nizl", {"IZL", "NAME"}},
    {"nkamen", {"KAMEN", "NAME"}},
    {"nklas", {"KLAS", "NAME"}},
    {"nmehsast", {"SASTAV", "NAME"}},
    {"nmesto", {"MESTORASTE", "NAME"}},
    {"noblast", {"OBLAST", "NAME"}},
    {"nobl", {"OBL", "IME"}},
    {"nobs", {"OBS", "IME"}},
    {"noss", {"OSS", "NAME"}},
    {"npasha", {"PASHA", "NAME"}},
    {"npo", {"PO", "NAME"}},
    {"npochva", {"POCHVA", "NAME"}},
    {"npodpo", {"PODPOAS", "NAME"}},
    {"npodpoas", {"PODPOAS"}},
    {"npop", {"OP", "NAME"}},
    {"npovredi", {"POVREDI", "NAME", "CKOD"}},
    {"nppod", {"NAME", "PODG"}},
    {"npred", {"PRED", "NAME"}},
    {"nproiz", {"PROIZ", "NAME"}},
    {"nrdg", {"RDG", "IME"}},
    {"nrelef", {"RELEF", "NAME"}},
    {"nsech", {"SECH", "NAME"}},
    {"nsast", {"SAST", "NAME"}},
    {"nsmes", {"SMES", "NAME"}},
    {"nstcel", {"STCEL", "NAME"}},
    {"nstroej", {"STROEJ", "NAME"}},
    {"ntl", {"TL"}},
    {"nvg", {"VG", "NAME"}},
    {"nvidero", {"EROZIA", "NAME"}},
    {"nvl", {"VLAGA", "NAME"}},
    {"nvo", {"VO", "NAME"}},
    {"nvp", {"VP", "NAME"}},
    {"nvs", {"VS", "NAME"}},
    {"nvt", {"VT", "NAME"}},
    {"nzapas", {"ZAPAS", "NAME"}},
    {"nzeml", {"EKNM", "IME", "obs"}},
    {"nmestoob", {"MESTOOB", "NAME"}},
    {"projects", {"PROJID", "GS", "GOD"}},
    {"projects", {"GSIME"}},
    {"cadloc", {"PROJID", "NAME", "EKNM"}},
    {"nreg", {"REG", "NAME"}},
    {"nrese", {"RESE", "TEXT"}},
    {"nstr", {"KODSTR", "NAME"}},
    {"nzem", {"NOMER", "NAME"}},
    {"nzakon", {"NWG", "NAME"}},
    {"nza", {"N1", "NAME"}},
    {"nvtnew", {"VT", "NAME"}},
    {"nvt", {"VT", "NAME"}},
    {"nvs", {"VS", "NAME"}},
    {"nvpr", {"VPR", "NAME"}},
    {"nvp", {"VP", "NAME"}},
    {"nvidz", {"VIDZ", "NAME"}},
    {"nvids", {"VIDS", "NAME"}},
    {"nvidn", {"VIDNAST", "NAME"}},
    {"nvg", {"VG", "NAME"}},
    {"ntyp", {"TYP", "NAME"}},
    {"ntabk2", {"VIS", "NAME"}},
    {"ntabk1", {"IZLOG", "NAME"}},
    {"ntabk3", {"RAZP", "NAME"}},
    {"ntabk4", {"K4"}},
    {"ntable1", {"CONST"}},
    {"ntable2", {"KAT"}},
    {"nconst", {"CONST", "NAME"}},
    {"ndok", {"NAME", "VIDDOK"}},
    {"ndv", {"DV", "NAME"}},
    {"nfpnew", {"FUNCP", "NAME"}},
    {"nfunc", {"FUNCP", "FUNCPNEW", "NAME"}},
    {"ngs", {"GS", "IME"}},
    {"ni", {"IME", "NOMUL", "VID"}},
    {"nkvart", {"IME", "RAJON"}},
    {"nlegal", {"LEGAL", "NAME"}},
    {"nnkpr", {"NKPR", "IME"}},
    {"nntpnew", {"NTP", "NAME"}},
    {"nntpnn", {"NAME", "TYP"}},
    {"nobl", {"OBL", "IME"}},
    {"nobs", {"OBS", "IME"}},
    {"nopp", {"NOMER", "NAME"}},
    {"notr", {"OTR"}},
    {"noza", {"N1", "NAME"}},
    {"nplan", {"PLAN", "NAME"}},
    {"npred", {"PRED", "NAME"}},
    {"nprid", {"COD", "IME"}},
    {"nzeml", {"EKNM", "IME", "OBS"}},
    {"nntp", {"NAME", "NTP", "NTPNEW"}},
    {"nfirmi", {"FIRMNO", "BULSTAT", "PERSON"}},
    {"ntabgr", {"KOD", "NAME"}},
    {"nserv", {"COD", "VID"}},
    {"nhars", {"VIDS", "NAME"}},
    {"ntabkat", {"KOD"}},
    {"ntabpm", {"KOD"}},
    {"ngrao", {"EKNM", "NAME"}},
    {"NN2K", {"COD", "IME"}},
    {"nvidd", {"VIDD", "NAME"}},
    {"nvg18", {"KOD", "NAME"}},
    {"nns", {"KOD", "NAME"}},
}};

namespace
{

// A component is a separately opened table with its own cursor, index and filter, so one file may
// serve several: tndv1 and tNDV both open NDV.dbf, and tNN2kH and tNN2kB show different rows of
// NN2K.DBF.
struct tcomponentdef {
    std::string_view name;
    std::string_view file;
};

// The module's tables in their order of opening.
constexpr tcomponentdef componentdefs[] = {
    {"tndv1", "NDV.dbf"},          {"tNBOG", "NBOG.DBF"},         {"tNCELZA", "NCELZA.dbf"},
    {"tNDENS", "NDENS.dbf"},       {"tNDEPTH", "NDEPTH.dbf"},     {"tNDV", "NDV.dbf"},
    {"tNEROZIA", "NEROZIA.DBF"},   {"tNETAJDV", "NETAJDV.DBF"},   {"tNGS", "NGS.DBF"},
    {"tNIZL", "NIZL.dbf"},         {"tNKAMEN", "NKAMEN.dbf"},     {"tNKLAS", "NKLAS.DBF"},
    {"tNMEHSAST", "NMEHSAST.DBF"}, {"tNMESTO", "NMESTO.dbf"},     {"tNOBLAST", "NOBLAST.DBF"},
    {"tNOBS", "NOBS.DBF"},         {"tNOSS", "NOSS.dbf"},         {"tNPASHA", "NPASHA.dbf"},
    {"tNPO", "NPO.DBF"},           {"tNPOCHVA", "NPOCHVA.dbf"},   {"tNPODPO", "NPODPO.dbf"},
    {"tNPODPOAS", "NPODPOAS.dbf"}, {"tNPOP", "NPOP.dbf"},         {"tNPOVREDI", "NPOVREDI.dbf"},
    {"tNPPOD", "NPPOD.dbf"},       {"tNPRED", "NPRED.dbf"},       {"tNPROIZ", "NPROIZ.DBF"},
    {"tNRDG", "NRDG.DBF"},         {"tNRELEF", "NRELEF.DBF"},     {"tNSECH", "NSECH.DBF"},
    {"tNSAST", "NSAST.DBF"},       {"tNSMES", "NSMES.DBF"},       {"tNSTCEL", "NSTCEL.DBF"},
    {"tNSTROEJ", "NSTROEJ.DBF"},   {"tNTL", "NTL.DBF"},           {"tNVG", "NVG.DBF"},
    {"tNVIDERO", "NVIDERO.DBF"},   {"tNVL", "NVL.DBF"},           {"tNVO", "NVO.DBF"},
    {"tNVP", "NVP.DBF"},           {"tNVS", "NVS.DBF"},           {"tNVT", "NVT.DBF"},
    {"tNZAPAS", "NZAPAS.DBF"},     {"tNZEML", "NZEML.DBF"},       {"Table1", "NOBL.DBF"},
    {"tnnatob", "nmestoob.DBF"},   {"tProjects", "projects.dbf"}, {"tCadLoc", "cadloc.dbf"},
    {"Table2", "NOBS.DBF"},        {"tNntp", "NNTP.DBF"},         {"tNntpnew", "NNTPNEW.DBF"},
    {"tNvtnew", "Nvtnew.DBF"},     {"tNza", "NZA.DBF"},           {"Table4", "NZEML.DBF"},
    {"tNobl", "NOBL.DBF"},         {"tNvids", "NVIDS.DBF"},       {"tNzakon", "NZAKON.DBF"},
    {"tNntpnn", "NNTPNN.DBF"},     {"Table5", "NVS.DBF"},         {"tNvidz", "NVIDZ.DBF"},
    {"tNvidn", "NVIDN.DBF"},       {"tNstr", "NSTR.DBF"},         {"tNtable1", "NTABLE1.DBF"},
    {"tNconst", "NCONST.DBF"},     {"tNdok", "NDOK.DBF"},         {"tNtyp", "NTYP.DBF"},
    {"tNfunc", "NFUNC.DBF"},       {"tNvpr", "NVPR.DBF"},         {"tNotr", "NOTR.DBF"},
    {"tNfpNew", "Nfpnew.DBF"},     {"tNres", "NRESE.DBF"},        {"tNopp", "NOPP.DBF"},
    {"tNreg", "Nreg.DBF"},         {"tNprid", "nprid.dbf"},       {"tNzem", "NZEM.DBF"},
    {"tNN2kH", "NN2K.DBF"},        {"tNN2kB", "NN2K.DBF"},        {"tnvidd", "nvidd.DBF"},
    {"tnvg18", "nvg18.dbf"},       {"tnns", "NNS.DBF"},
};

// The last statement's pieces lacked the blank between "701" and "order".
constexpr std::string_view queries[][2] = {
    {"qNVT", "select * from NVT"},
    {"qNNtp", "select * from nntp order by NTP"},
    {"qNFUNC", "select * from 'nfunc.dbf' order by funcp"},
    {"qFuncpnew", "select * from 'nfpnew.dbf' "
                  "where funcp>499 and funcp<701 "
                  "order by funcp"},
};

// The value of keyfield in the component's current row is sought in sourcekey of the source
// component, and the result column of the row found is the field's text. For dv1name, a tNDV row
// with DV1 = 13 finds the row with DV = 13 in tndv1 and yields its NAME.
struct tlookupdef {
    std::string_view component, field, keyfield, source, sourcekey, result;
};
// The source has to be a different component from the one being shown, even over the same file,
// because the search moves its cursor. That is why tNDV looks into tndv1 and not into itself.
constexpr tlookupdef lookupdefs[] = {
    {"tNDV", "dv1name", "DV1", "tndv1", "DV", "NAME"},
    {"tNGS", "rdgname", "RDG", "tNRDG", "RDG", "IME"},
    {"tProjects", "gsname", "GS", "tNGS", "GS", "IME"},
    {"tCadLoc", "zemlime", "EKNM", "tNZEML", "EKNM", "IME"},
    {"Table4", "obsname", "OBS", "Table2", "OBS", "IME"},
};

const tdefrec dvdefinition[] = {
    {"DV", db::FieldType::Numeric, 0, 3},
    {"NAME", db::FieldType::Character, 30, 0},
    {"SNAME", db::FieldType::Character, 8, 0},
    {"DV1", db::FieldType::Numeric, 0, 3},
};

// A file system error while the path is examined counts as "not there" and does not throw.
bool exists(const std::string &engine)
{
    std::error_code ec;
    return fs::is_regular_file(findfile(engine), ec);
}

// An empty folder stays empty, since adding a slash would turn it into the root. "data" becomes
// "data/", while "data/" and "data\" are left alone.
std::string withseparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

// The file part of a name without its extension, upper-cased.
std::string basename(std::string_view file)
{
    std::string folder, name, extension;
    splitfilename(file, folder, name, extension);
    return cp1251::uppercase(name);
}

// Owns the one module; null before createdmnom and after freedmnom.
std::unique_ptr<T_dmNom> &instance()
{
    static std::unique_ptr<T_dmNom> dm;
    return dm;
}

// Holds an empty function until setsitetextsource is called, so it has to be tested before it is
// called.
tsitetextsource &sitetextsource()
{
    static tsitetextsource source;
    return source;
}

} // namespace

// ---- tdvfile

tdvfile::tdvfile(const std::string &filename) : tdbfile(filename, {"DV", "NAME"}, deferopen{})
{
    // Called here and not by the base constructor: while the base is being built, calls to
    // createtable and bindfields could not reach this class's versions.
    start();
    // Species whose group (and so yield table) the national rules changed; the
    // file is brought in line on every open, whatever the installed table says.
    struct tregroup {
        int32_t group;
        std::vector<int32_t> species;
    };
    // Each listed species gets the group number in DV1, so DV 63 ends with DV1 = 11. No species
    // stands in two lists, so the order of the groups does not matter; one that did would be
    // rewritten twice on every open, with the later group winning.
    const tregroup regroups[] = {
        {13, {12, 13, 25, 30, 59, 60,  61,  62,  75,  77,  78,  79,  88,  89, 90,
              91, 92, 93, 94, 96, 280, 171, 172, 174, 175, 176, 177, 107, 108}},
        {21, {288, 21,  122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137,
              138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 163, 164, 165, 166, 167, 168}},
        {65, {66, 67, 68, 69, 70, 71, 72, 277, 278, 279, 160, 161, 162, 86, 106, 159}},
        {11, {17, 63, 73, 87, 116, 201}},
    };
    // The statements write the file itself, so a read-only open is respected.
    if (!isactive() || dataset().readonly() || dataset().findfield("DV1") < 0 ||
        !db::validtablename(name() + ".dbf"))
        return;
    try {
        // The statements run over a separate connection to the same folder, so whatever the
        // dataset still holds has to reach the file first.
        dataset().flush();
        db::Database base(nativefolder());
        for (const tregroup &r : regroups) {
            // One placeholder for each species, joined by commas. The group 11 with its six
            // species gives "?,?,?,?,?,?", and the whole statement then takes eight values.
            std::string list;
            for (size_t i = 0; i < r.species.size(); ++i)
                list += i == 0 ? "?" : ",?";
            // Rows already in line are left alone, so a table that is
            // already right is not written at all.
            db::Query q(base, "UPDATE " + db::quoteidentifier(name() + ".dbf") +
                                  " SET DV1 = ? WHERE DV IN (" + list + ") AND (DV1 IS NULL OR DV1 <> ?)");
            int position = 1;
            q.bind(position++, r.group);
            for (int32_t dv : r.species)
                q.bind(position++, dv);
            // The group is bound a second time for the comparison at the end of the statement. DV1
            // IS NULL is tested separately there because in SQL a comparison with NULL is never
            // true, and rows without a group would be passed over.
            q.bind(position++, r.group);
            q.exec();
        }
    } catch (const tgeneralerror &e) {
        // Shown and not passed on, so the constructor still completes; the groups after the failed
        // one keep the DV1 they had.
        showerror(e.what());
    }
}

bool tdvfile::createtable()
{
    return createfrom(dvdefinition);
}

// Column positions are looked up once here and kept; info takes a negative one to mean that the
// column is missing.
void tdvfile::bindfields()
{
    // An administration's table may lack a column; its value then reads empty.
    fname_ = dataset().findfield("NAME");
    fsname_ = dataset().findfield("SNAME");
    fdv1_ = dataset().findfield("DV1");
}

// Finds the species through the DV tag. On false the three results are left untouched, so the
// caller must not read them; on true a missing text column gives an empty string and a missing DV1
// gives group 0.
bool tdvfile::info(int32_t code, std::string &name, std::string &shortname, int32_t &group)
{
    if (!isactive())
        return false;
    touch();
    db::Table &t = dataset();
    try {
        t.setindex("DV");
        if (!t.findkey({std::to_string(code)}))
            return false;
    } catch (const db::Error &) {
        return false; // the table could not carry its code tag
    }
    name = fname_ < 0 ? std::string() : t.asstring(fname_);
    shortname = fsname_ < 0 ? std::string() : t.asstring(fsname_);
    group = fdv1_ < 0 ? 0 : int32_t(t.asinteger(fdv1_));
    return true;
}

// Uses the table the session start opened, or opens it on first need, for instance after reset.
// Nothing is caught here: if that open throws, the caller gets the exception, dvfile stays null
// and the next call tries again.
bool speciesinfo(int32_t code, std::string &name, std::string &shortname, int32_t &group)
{
    tdbsession &s = dbsession();
    if (!s.dvfile)
        s.dvfile = std::make_unique<tdvfile>(withseparator(enginepath(programfolder())) + "NDV");
    return s.dvfile->info(code, name, shortname, group);
}

// ---- the session

void tdbsession::reset()
{
    workdir.clear();
    configfile.clear();
    active = false;
    dateseparator = '.';
    localdateformat.clear();
    dvfile.reset();
}

tdbsession &dbsession()
{
    static tdbsession session;
    return session;
}

void deletetempqueries(const std::string &folder)
{
    std::error_code ec;
    // The names are gathered first and removed afterwards, because it is unspecified whether a
    // running directory iterator notices files deleted under it.
    std::vector<fs::path> leftovers;
    for (const auto &entry : fs::directory_iterator(nativepath(folder), ec)) {
        const std::string name = cp1251::uppercase(enginepath(entry.path().filename()));
        if (name.rfind("_QSQL", 0) == 0 && entry.is_regular_file(ec))
            leftovers.push_back(entry.path());
    }
    // Removal errors are ignored: a file still in use simply stays until the next start.
    for (const fs::path &p : leftovers)
        fs::remove(p, ec);
}

// The order matters: work folder first, then the registers, then the index pass over the
// dictionaries. It may be run again, since it begins by finishing with the open tables and marking
// the session inactive.
void opendatabasesession()
{
    tdbsession &s = dbsession();
    opentables().done();
    s.active = false;

    std::string folder = trimspaces(enginevars().workfolder);
    if (folder.empty()) {
        // programdir puts the program folder into workfolder, which serves as the work folder when
        // none has been set.
        programdir();
        folder = enginevars().workfolder;
    }
    folder = withseparator(folder);

    s.workdir = folder;
    s.configfile = folder + std::string(tdbsession::configname);
    deletetempqueries(folder);
    s.active = true;
    // With the separator '.' this gives "dd.mm.yyyy".
    s.localdateformat = std::string("dd") + s.dateseparator + "mm" + s.dateseparator + "yyyy";

    // Missing registers are created empty before anything below opens them.
    const std::string registers = registerfolder();
    if (!exists(registers + "projects.dbf"))
        createdbf(registers, "projects", projectsdefinition());
    if (!exists(registers + "cadloc.dbf"))
        createdbf(registers, "cadloc", cadlocdefinition());

    // This overwrites the shared workfolder with the program folder, where the dictionaries lie.
    // The user's work folder was copied into the session above, and from here on it has to be read
    // from there.
    programdir();
    const std::string program = enginevars().workfolder;
    // A damaged table must not stop the start: it is reported by its file,
    // and the module reports it again when it cannot open it.
    auto guarded = [](std::string_view file, auto &&make) {
        // A register table the table layer left out has been said already.
        if (tablelayer().leftout(file))
            return;
        try {
            make();
        } catch (const std::exception &e) {
            showmsg(std::string("Грешка "_w) + std::string(file) + " " + e.what());
        }
    };
    // Its open creates or repairs the register.
    guarded("projects", [&] { tprojectsdbfile projects(registers + "projects"); });
    guarded("NDV", [&] { s.dvfile = std::make_unique<tdvfile>(program + "NDV"); });

    for (const tnomindex &def : nomindexes) {
        // Rows with fewer keys than the array has room for end in empty expressions, which are not
        // keys and are dropped.
        std::vector<std::string> expressions;
        for (std::string_view e : def.expressions)
            if (!e.empty())
                expressions.emplace_back(e);
        // Registers lie in a folder of their own, all other dictionaries beside the program. The
        // name hides the work folder declared above.
        const std::string &folder = isregistertable(def.file) ? registers : program;
        // The table object lives only for this statement: its construction is the work wanted, and
        // the module later opens the file for itself.
        guarded(def.file, [&] { tdbfile table(folder + std::string(def.file), std::move(expressions)); });
    }
}

void setsitetextsource(tsitetextsource source)
{
    sitetextsource() = std::move(source);
}

// ---- T_dmNom

struct T_dmNom::tcomponent {
    std::string name;
    std::string file;
    // Null when the file was left out or could not be opened; table() passes that null on, so
    // callers have to test it.
    std::unique_ptr<db::Table> table;
};

struct T_dmNom::tquery {
    std::string name;
    std::string sql;
    // Null when the statement could not be made, which query() answers in the same way as an
    // unknown name.
    std::unique_ptr<db::Query> query;
};

T_dmNom::T_dmNom(const std::string &folder) : folder_(withseparator(folder))
{
    for (const tcomponentdef &d : componentdefs) {
        auto c = std::make_unique<tcomponent>();
        c->name = d.name;
        c->file = d.file;
        tables_.push_back(std::move(c));
    }
    for (auto &c : tables_)
        opentable(*c);
    // Needs both tProjects and tCadLoc open, so it comes after the loop.
    followprojects();

    for (const auto &q : queries) {
        auto c = std::make_unique<tquery>();
        c->name = q[0];
        c->sql = q[1];
        try {
            // All queries share one connection, made with the first of them. If it fails, the next
            // query tries again and reports its own error.
            if (!database_)
                database_ = std::make_unique<db::Database>(nativepath(folder_));
            c->query = std::make_unique<db::Query>(*database_, c->sql);
        } catch (const std::exception &e) {
            showmsg(std::string("Грешка "_w) + c->name + " " + e.what());
        }
        queries_.push_back(std::move(c));
    }
}

T_dmNom::~T_dmNom()
{
    // Statements go before the connection they run on.
    queries_.clear();
}

// Opens the component, or leaves it null after a message. Key tags, the starting index and the row
// filter follow in that order, and the cursor is placed last.
void T_dmNom::opentable(tcomponent &c)
{
    c.table.reset();
    if (tablelayer().leftout(basename(c.file)))
        return;
    const fs::path path = findfile((isregistertable(c.file) ? registerfolder() : folder_) + c.file);
    try {
        try {
            c.table = std::make_unique<db::Table>(path);
        } catch (const db::Error &e) {
            // Only a refusal to write is answered with a second, read-only attempt; any other
            // error goes to the outer handler and is reported.
            if (e.code() != db::Error::Code::readonly)
                throw;
            c.table = std::make_unique<db::Table>(path, db::Table::Mode::readonly);
        }
    } catch (const std::exception &e) {
        showmsg(std::string("Грешка "_w) + c.name + " " + e.what());
        return;
    }
    db::Table &t = *c.table;
    // The tags the start-up made sure of; one the table cannot carry is left out.
    const std::string base = basename(c.file);
    for (const tnomindex &def : nomindexes) {
        if (cp1251::uppercase(def.file) != base)
            continue;
        for (std::string_view e : def.expressions)
            if (!e.empty()) {
                try {
                    t.addindex(e);
                } catch (const db::Error &) {
                }
            }
    }
    // Opened on its code index: the first of its tags that is not the name.
    const std::vector<std::string> tags = t.tags();
    // With the tags NAME and BOG the table starts on BOG; with NAME alone it starts on NAME. A
    // table without tags keeps its record order.
    if (!tags.empty()) {
        auto code = std::find_if(tags.begin(), tags.end(),
                                 [](const std::string &tag) { return !cp1251::sametext(tag, "NAME"); });
        t.setindex(code != tags.end() ? *code : tags.front());
    }
    if (c.name == "tNN2kH")
        t.setfiltercallback(&T_dmNom::tNN2kHFilterRecord);
    else if (c.name == "tNN2kB")
        t.setfiltercallback(&T_dmNom::tNN2kBFilterRecord);
    if (c.name == "tNN2kH" || c.name == "tNN2kB")
        t.setfiltered(true);
    // Comes after the index and the filter, so that the table stands on the first row visible
    // under both.
    t.first();
}

// Component names are compared exactly, including letter case: "tNDV" is found, "tndv" is not.
T_dmNom::tcomponent *T_dmNom::find(std::string_view component) const
{
    for (const auto &c : tables_)
        if (c->name == component)
            return c.get();
    return nullptr;
}

db::Table *T_dmNom::table(std::string_view component) const
{
    tcomponent *c = find(component);
    return c ? c->table.get() : nullptr;
}

db::Query *T_dmNom::query(std::string_view component) const
{
    for (const auto &q : queries_)
        if (q->name == component)
            return q->query.get();
    return nullptr;
}

const std::string &T_dmNom::tablefile(std::string_view component) const
{
    // The answer is a reference, so an unknown name needs an empty string that outlives the call.
    static const std::string none;
    tcomponent *c = find(component);
    return c ? c->file : none;
}

namespace
{

// The table of a component with a current row, else null.
const db::Table *current(const T_dmNom &dm, std::string_view component)
{
    const db::Table *t = dm.table(component);
    return t && !t->empty() ? t : nullptr;
}

} // namespace

std::string T_dmNom::tNDVDVGetText() const
{
    const db::Table *t = current(*this, "tNDV");
    return t ? std::to_string(t->asinteger("DV")) : std::string();
}

std::string T_dmNom::tNZEMLCalcFields() const
{
    const db::Table *t = current(*this, "tNZEML");
    return t ? t->asstring("SELO") + " " + t->asstring("IME") : std::string();
}

std::string T_dmNom::tProjectsSTATUSGetText() const
{
    const db::Table *t = current(*this, "tProjects");
    if (!t || t->recordcount() == 0)
        return {};
    switch (t->asinteger("STATUS")) {
    case 0:
        return std::string("тестван"_w);
    case 1:
        return std::string("приет"_w);
    case 2:
        return std::string("работен"_w);
    default:
        return {};
    }
}

std::string T_dmNom::tProjectsCSGetText() const
{
    const db::Table *t = current(*this, "tProjects");
    if (!t)
        return {};
    // A value outside the table of systems names none rather than failing.
    const int64_t cs = t->asinteger("CS");
    // The range is tested on the 64-bit value before it is narrowed; otherwise 4294967297 would
    // wrap to 1 and could name a system.
    return cs >= firstcoordsys && cs <= lastcoordsys ? coordsys(int32_t(cs)).longname : std::string();
}

// A row with both HAB and BIRD set shows in tNN2kH and in tNN2kB, one with neither in none of the
// two.
bool T_dmNom::tNN2kHFilterRecord(const db::Table &table)
{
    return table.asboolean("HAB");
}

bool T_dmNom::tNN2kBFilterRecord(const db::Table &table)
{
    return table.asboolean("BIRD");
}

std::string T_dmNom::tNGSVIDGetText() const
{
    const db::Table *t = current(*this, "tNGS");
    if (!t)
        return {};
    switch (t->asinteger("VID")) {
    case 0:
        return std::string("ДГС"_w);
    case 1:
        return std::string("ДЛС"_w);
    default:
        return {};
    }
}

tmestotexts T_dmNom::tNMESTOCalcFields() const
{
    const db::Table *t = current(*this, "tNMESTO");
    // Calling an empty std::function throws, so without a registered source the texts stay empty.
    if (!t || !sitetextsource())
        return {};
    return sitetextsource()(int32_t(t->asinteger("MESTORASTE")));
}

// The component and field pair picks the definition, the component's current row gives the key,
// and the source is searched for it. An unknown pair, a closed table, a missing row or an
// unmatched key all give empty text.
std::string T_dmNom::lookupfield(std::string_view component, std::string_view field) const
{
    for (const tlookupdef &l : lookupdefs) {
        if (l.component != component || l.field != field)
            continue;
        const db::Table *t = current(*this, component);
        db::Table *source = table(l.source);
        if (!t || !source)
            return {};
        // This moves the cursor of the source, even though the method is const: asking tProjects
        // for gsname leaves tNGS on the row found, which also changes what tNGSVIDGetText shows.
        if (!source->locate(l.sourcekey, {t->asstring(l.keyfield)}))
            return {};
        return source->asstring(l.result);
    }
    return {};
}

std::string T_dmNom::codename(std::string_view component, int32_t code) const
{
    // A form may have put the table on its NAME tag; the code is looked up
    // on the code tag and the form's tag put back.
    class tcodenames : public tnametable
    {
      public:
        explicit tcodenames(db::Table *t) : t_(t) {}
        // findname uses the table without testing it, so it may be called only when this is true.
        bool active() const override { return t_ != nullptr; }
        std::optional<std::string> findname(int32_t code) override
        {
            // Remembered before any switch, so that the form gets back the very tag it had chosen.
            const std::string tag = t_->indexname();
            bool switched = false;
            if (cp1251::sametext(tag, "NAME"))
                for (const std::string &other : t_->tags())
                    if (!cp1251::sametext(other, "NAME")) {
                        t_->setindex(other);
                        switched = true;
                        break;
                    }
            bool found = false;
            try {
                found = t_->findkey({std::to_string(code)});
            } catch (const db::Error &) {
                // A code the key cannot hold names nothing.
            }
            // Done whether or not the code was found or the key was refused. The name is read only
            // afterwards, so the cursor has to stay on the found row through the change of tag.
            if (switched)
                t_->setindex(tag);
            if (!found)
                return std::nullopt;
            // The Natura 2000 sites name themselves in IME.
            return t_->asstring(t_->findfield("NAME") < 0 && t_->findfield("IME") >= 0 ? "IME" : "NAME");
        }

      private:
        db::Table *t_;
    } names(table(component));
    return lookupname(code, &names);
}

// Narrows tCadLoc to the locations of the current tProjects row. The range is taken once from that
// row, so this has to be called again whenever tProjects moves.
void T_dmNom::followprojects()
{
    db::Table *projects = table("tProjects");
    db::Table *cadloc = table("tCadLoc");
    if (!projects || !cadloc)
        return;
    // Without any project the range is set to PROJID 0 instead of being left open to every
    // location.
    const std::string projid = std::to_string(projects->empty() ? 0 : projects->asinteger("PROJID"));
    try {
        // The range applies to the current index, so the tag has to be set first.
        cadloc->setindex("PROJID");
        cadloc->setrange({projid}, {projid});
        cadloc->first();
    } catch (const db::Error &) {
        // Without its PROJID tag the table shows every location.
    }
}

// Null until createdmnom has run and again after freedmnom.
T_dmNom *_dmNom()
{
    return instance().get();
}

T_dmNom &createdmnom()
{
    // The old module goes first, so its tables are closed before the new one opens the same files.
    // Table and query pointers taken from it are invalid from here on, and if the constructor
    // throws there is no module at all.
    instance().reset();
    programdir();
    instance() = std::make_unique<T_dmNom>(enginevars().workfolder);
    return *instance();
}

void freedmnom()
{
    instance().reset();
}
