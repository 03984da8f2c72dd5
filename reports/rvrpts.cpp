// The report module and the dispatcher: the registry of report systems and
// routines, the run of a report number through an output, the unit's kind
// texts, the temporary SQL file names and the module's temporary folder.
#include "reports/rvrpts.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "platform/db/dbf.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

namespace reports
{

namespace fs = std::filesystem;

namespace
{
// A function-local static is built at the first call, so a registration works however early it
// comes. The transparent less<> lets find take a string_view without making a string of it.
std::map<std::string, tsystemfactory, std::less<>> &factories()
{
    static std::map<std::string, tsystemfactory, std::less<>> all;
    return all;
}

std::map<uint8_t, treportroutine> &routines()
{
    static std::map<uint8_t, treportroutine> all;
    return all;
}

tsketchroutine &sketch()
{
    static tsketchroutine routine;
    return routine;
}

// The report systems by number; the numbers missing run a routine or nothing.
constexpr std::pair<uint8_t, std::string_view> systemnames[] = {
    {1, "rptProtFirm"},  {3, "rptSpisAll"},   {4, "rptspisVS"},   {5, "rptSpisVT"},
    {6, "rptSpisDS"},    {8, "rptBalGF"},     {9, "rtBalOGF1"},   {11, "rptPOList"},
    {12, "rptTaksOpis"}, {14, "rptStopList"}, {15, "rptPlanVed"},
};

// A folder of its own under the system's temporary folder; the program folder
// when none can be made.
fs::path maketempfolder()
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        return ::programfolder();
    // mkdtemp writes the generated letters over the six X in place, so after it succeeds pattern
    // holds the name of the folder it made.
    std::string pattern = (base / "kvreport-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return ::programfolder();
    return fs::path(pattern);
}
} // namespace

void registerreportsystem(std::string name, tsystemfactory factory)
{
    if (!factory)
        factories().erase(name);
    else
        factories()[std::move(name)] = std::move(factory);
}

// The pointer leads into the map's node: registering other names leaves it valid, erasing this
// name does not, and registering the name again changes the factory it points to.
const tsystemfactory *reportsystemfactory(std::string_view name)
{
    auto it = factories().find(name);
    return it == factories().end() ? nullptr : &it->second;
}

void registerreportroutine(uint8_t number, treportroutine routine)
{
    if (routine)
        routines()[number] = std::move(routine);
    else
        routines().erase(number);
}

const treportroutine *reportroutine(uint8_t number)
{
    auto it = routines().find(number);
    return it == routines().end() ? nullptr : &it->second;
}

void registersketchroutine(tsketchroutine routine)
{
    sketch() = std::move(routine);
}

treportcells &reportcells()
{
    static treportcells cells;
    return cells;
}

std::string_view reportsystemname(uint8_t number)
{
    for (const auto &[n, name] : systemnames)
        if (n == number)
            return name;
    return {};
}

// Follows the same split as the run: 13 asks for the sketch, 10, 16 and 17 for a routine, the rest
// for a named system. A number in the name table still counts as unavailable until its factory is
// registered.
bool reportavailable(uint8_t number)
{
    if (number == 13)
        return bool(sketch());
    if (number == 10 || number == 16 || number == 17)
        return reportroutine(number) != nullptr;
    const std::string_view name = reportsystemname(number);
    return !name.empty() && reportsystemfactory(name) != nullptr;
}

fs::path protocolerrortable(const tafile &map)
{
    // The table the checks write: the exchange file's name with its last
    // extension replaced.
    return findpath(fs::path(Terrdbfile::tablefile(errortableowner(map))));
}

void TPSpisAllOTDELHeaderBefore(report::Column &column)
{
    column.headalign = report::Align::center;
}

void TPSpisAllLAREAHeaderAfter(report::Column &column)
{
    column.align = report::Align::right;
}

void TPSpisAllOTDELHeaderAfter(report::Column &column)
{
    column.align = report::Align::left;
}

// The column is taken by value, so the caller's own stays as it was and the aligned copy is
// returned.
report::Column alignedcolumn(report::Column column, bool numeric)
{
    TPSpisAllOTDELHeaderBefore(column);
    if (numeric)
        TPSpisAllLAREAHeaderAfter(column);
    else
        TPSpisAllOTDELHeaderAfter(column);
    return column;
}

std::string randomfilename(uint32_t value)
{
    // The remainder keeps the number below 1110000000: 1110000005 gives "sql5.sql".
    return "sql" + std::to_string(value % 1110000000u) + ".sql";
}

std::string randomfilename()
{
    // Seeded from the clock at every call, mixed with a counter so that two
    // calls in the same tick still differ.
    static uint64_t calls = 0;
    // The multiplier is odd, so the low 32 bits differ from one call to the next and equal clock
    // readings still give different seeds. Different seeds can still draw the same number, which
    // is why drawsqlfiles compares the names.
    std::mt19937 generator(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           uint32_t(++calls * 0x9E3779B9u));
    return randomfilename(std::uniform_int_distribution<uint32_t>(0, 1110000000u - 1)(generator));
}

void createsqlfiles(const fs::path &path, const std::string &statement)
{
    // Binary mode keeps the "\r\n" as written. The stream is closed before it is tested, so a
    // failure that shows up when the buffer is flushed is reported too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << statement << "\r\n";
    out.close();
    if (!out)
        throw tgeneralerror(std::string("Файлът не може да бъде записан: "_w) + path.string());
}

treportresult runreport(uint8_t number, tafile &map, T_DMData &data, T_dmNom *nom, treportoutput &output,
                        const std::string &otdel, const std::string &pod)
{
    try {
        std::string folder, name, extension;
        splitfilename(map.name, folder, name, extension);
        // The data module must point at the map's folder and unit before the sketch or a report
        // reads from it. The sketch and numbers above 17 return before a module is made, so they
        // create no temporary folder.
        data.SetDirEknm(folder, map.gs().code());
        if (number == 13) {
            if (!sketch())
                return treportresult::nosystem;
            sketch()(map, otdel, pod);
            return treportresult::done;
        }
        if (number > 17)
            return treportresult::nothing;
        TfRVRPTS module(number, map, data, nom, &output);
        return module.printreport(number);
    } catch (const std::exception &e) {
        output.message(e.what());
        return treportresult::failed;
    }
}

TfRVRPTS::TfRVRPTS(uint8_t number_, tafile &map_, T_DMData &data_, T_dmNom *nom_, treportoutput *output)
    : map(map_), data(data_), nom(nom_), programfolder(maketempfolder()), number(number_), output_(output)
{
    unitkind(nom, map.gs().code(), unitkindname, unitkindabbreviation);
    drawsqlfiles();
}

TfRVRPTS::~TfRVRPTS()
{
    // Runs while the folder still exists and reports a file it cannot delete through the output;
    // the folder's own removal below ignores errors.
    FormDestroy();
    // The folder is the module's own: what a report left in it goes too.
    std::error_code ec;
    // maketempfolder falls back to the program folder when it can make none; without this test
    // remove_all would then delete the program's folder and all in it.
    if (programfolder != ::programfolder())
        fs::remove_all(programfolder, ec);
}

void TfRVRPTS::unitkind(T_dmNom *nom, const std::string &code, std::string &name, std::string &abbreviation)
{
    name.clear();
    abbreviation.clear();
    db::Table *ngs = nom ? nom->table("tNGS") : nullptr;
    const std::string key = trimblanks(code);
    // Both texts were cleared above, so a missing nomenclature, a blank code or an unknown unit
    // leaves them empty. Of the units found, VID 1 is a station and every other value a forestry.
    if (!ngs || key.empty() || !ngs->locate("GS", {key}))
        return;
    const bool station = ngs->asinteger("VID") == 1;
    name = std::string(station ? "държавна дивечовъдна станция"_w : "Държавно горско стопаанство"_w);
    abbreviation = std::string(station ? "ДДС"_w : "ДГС"_w);
}

// Each slot is compared with the slots before it, so names left from an earlier draw do not count.
// With a draw that returns "sql5.sql" for ever, slot 0 takes it, and slots 1 and 2 give up after
// the tries run out and become "1sql5.sql" and "2sql5.sql".
void TfRVRPTS::drawsqlfiles(const std::function<std::string()> &draw)
{
    for (size_t i = 0; i < sqlfiles.size(); ++i) {
        std::string name;
        // A generator that repeats itself for ever would hang the run: after
        // many tries the name gets the slot's number.
        for (int tries = 0;; ++tries) {
            name = draw();
            if (tries > 1000)
                name = std::to_string(i) + name;
            bool taken = false;
            for (size_t j = 0; j < i; ++j)
                taken = taken || sqlfiles[j] == name;
            if (!taken)
                break;
        }
        sqlfiles[i] = name;
    }
}

void TfRVRPTS::FormDestroy()
{
    try {
        // The shared pointer is cleared before the table files are deleted, so that it does not
        // outlive them.
        reportcells().balancetable = nullptr;
        for (const char *name : {"BalOGF1.MDX", "BalOGF1.DBF", "BalGF.dbf"}) {
            const fs::path file = findpath(programfolder / name);
            std::error_code ec;
            // A false result without an error code means the file was already gone, which is no
            // failure. A real error ends the loop and is shown as a message, not passed on to the
            // destructor.
            if (fs::exists(file, ec) && !fs::remove(file, ec) && ec)
                throw tgeneralerror(ec.message());
        }
    } catch (const std::exception &e) {
        if (output_)
            output_->message(e.what());
    }
}

report::Document TfRVRPTS::generate(treportsystem &system)
{
    // Runs before the guard below exists, so a beforeprint that throws gets no afterprint.
    if (system.beforeprint)
        system.beforeprint();
    // The guard's destructor calls afterprint on every way out once beforeprint has succeeded. On
    // the normal way the returned document is finished first, so the data is still open while the
    // builder completes it.
    struct tafter {
        treportsystem &system;
        ~tafter()
        {
            if (system.afterprint)
                system.afterprint();
        }
    } after{system};
    report::Builder builder(system.setup);
    // A treportcancelled thrown by progress leaves through the builder and the guard, and
    // printreport turns it into the cancelled result.
    if (output_)
        builder.onprogress = [this, &system](int page) { output_->progress(system, page); };
    if (system.generate)
        system.generate(builder);
    return builder.finish(system.name);
}

treportresult TfRVRPTS::runsystem(treportsystem &system)
{
    if (!output_)
        return treportresult::nothing;
    // Set before the output set-up, which may already need the table printer of this system.
    reportcells().tableprinter = system.tableprinter.get();
    bool confirmed = false;
    if (system.setup_override) {
        setuppending = false;
        confirmed = system.setup_override();
    } else {
        setuppending = false;
        confirmed = output_->setup(*this, system);
    }
    // Cancelling here comes before generate, so beforeprint has opened nothing and there is
    // nothing to close.
    if (!confirmed)
        return treportresult::cancelled;
    const report::Document document = generate(system);
    // By now afterprint has run; delivery works from the finished document.
    output_->deliver(*this, system, document);
    return treportresult::done;
}

treportresult TfRVRPTS::runnamed(std::string_view name)
{
    const tsystemfactory *factory = reportsystemfactory(name);
    if (!factory)
        return treportresult::nosystem;
    // The system lives in this function until runsystem returns, so its callbacks and table
    // printer last through the delivery. A factory may return null, which counts as no system.
    std::unique_ptr<treportsystem> system = (*factory)(*this);
    if (!system)
        return treportresult::nosystem;
    return runsystem(*system);
}

treportresult TfRVRPTS::printreport(uint8_t number_)
{
    try {
        // treportcancelled derives from std::exception, so its handler has to stand first;
        // otherwise a cancelled run would be shown as an error. Errors of the module's constructor
        // do not pass here but are caught in runreport.
        return printreportunguarded(number_);
    } catch (const treportcancelled &) {
        return treportresult::cancelled;
    } catch (const std::exception &e) {
        if (output_)
            output_->message(e.what());
        return treportresult::failed;
    }
}

treportresult TfRVRPTS::printreportunguarded(uint8_t number_)
{
    treportcells &cells = reportcells();
    cells.reportnumber = number_;
    cells.mapfile = &map;
    switch (number_) {
    case 1: {
        // Tested before the system is made: without the error table of an earlier test there is
        // nothing to count, so the user is asked to run one.
        const fs::path errors = protocolerrortable(map);
        if (!fs::exists(errors)) {
            if (output_)
                output_->message(
                    std::string("Липсва файлът с грешки от теста на \"ZEM\" файла, пуснете нов тест."_w));
            return treportresult::nothing;
        }
        return runnamed(reportsystemname(1));
    }
    case 4:
    case 5: {
        const std::string_view name = reportsystemname(number_);
        // Looked up before the question, so that the user is not asked for a kind when the report
        // cannot run.
        if (!reportsystemfactory(name))
            return treportresult::nosystem;
        int32_t code = 0;
        if (!output_ || !output_->choosekind(number_ == 5, code))
            return treportresult::nothing;
        // The choice is stored in the module before runnamed, because the factory receives the
        // module and can read it from there. Without a nomenclature the kind's name stays empty.
        chosenkindcode = code;
        chosenkindname = nom ? nom->codename(number_ == 5 ? "tNVT" : "tNVS", code) : std::string();
        return runnamed(name);
    }
    case 9: {
        const std::string_view name = reportsystemname(9);
        const tsystemfactory *factory = reportsystemfactory(name);
        if (!factory)
            return treportresult::nosystem;
        // Made here and not through runnamed, because the system's balance table has to be in the
        // shared cells before the output set-up runs.
        std::unique_ptr<treportsystem> system = (*factory)(*this);
        cells.balancetable = system->balancetable;
        // Declared after the system, so it is destroyed first: the shared pointer is cleared while
        // the system still exists, also when the run throws. The total area goes back to 0 so that
        // another run of this module does not add to it.
        struct tclose {
            TfRVRPTS &module;
            ~tclose()
            {
                reportcells().balancetable = nullptr;
                module.totalarea = 0;
            }
        } close{*this};
        // The balance table closes with its system.
        return runsystem(*system);
    }
    case 16:
        // Report 16 needs a chosen project: a projid of 0 or less ends with a message. Otherwise
        // it falls through to the routines, which 10 and 17 enter without this test.
        if (map.projid <= 0) {
            if (output_)
                output_->message(std::string("Моля изберете проект!"_w));
            return treportresult::nothing;
        }
        [[fallthrough]];
    case 10:
    case 17: {
        // A routine returns no result, so one that comes back counts as done; it can report
        // failure by throwing, which printreport catches.
        const treportroutine *routine = reportroutine(number_);
        if (!routine)
            return treportresult::nosystem;
        (*routine)(*this);
        return treportresult::done;
    }
    default:
        break;
    }
    // The remaining named reports, such as 3, 6 and 8, need no preparation. No name gives nothing,
    // while a name without a registered factory gives nosystem from runnamed.
    const std::string_view name = reportsystemname(number_);
    if (name.empty())
        return treportresult::nothing; // 0, 2, 7
    return runnamed(name);
}

} // namespace reports
