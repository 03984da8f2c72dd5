// The report module: one object per run of a numbered report, holding the
// module-wide state the report systems share (the map file, the unit's kind
// texts, the balance totals of the OGF1 report, the chosen ownership or
// territory kind, the temporary SQL files) and the report systems the run
// chooses from by number. Each report's own file makes its systems through a
// factory registered by name; the module runs them through an output (the
// program's set-up dialog, status window and preview, or a file), and the
// dispatcher runreport makes one module per report.
#pragma once

#include "platform/report/builder.h"
#include "platform/report/printjob.h"
#include "platform/report/tableprinter.h"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class tafile;
class T_DMData;
class T_dmNom;
namespace db
{
class Table;
}

namespace reports
{

class TfRVRPTS;
class tbalogf1;

// Where a run sends its report: the output set-up chooses, the run delivers.
enum class tdestination : uint8_t { printer, preview, file };

struct treportoutputsettings {
    // What the set-up may offer.
    bool allowcopies = true, allowcollate = true, allowduplex = true;
    bool allowpreview = true, allowprinter = true, allowfile = true, allowprintersetup = true;
    tdestination defaultdestination = tdestination::preview;
    // The choice of this run.
    tdestination destination = tdestination::preview;
    std::filesystem::path outputfile;
    bool nativeoutput = false; // the printer's own output into the file
    int renderer = -1;         // index into report::renderers(); -1: the snapshot file
    report::PrintJob job;      // copies, collation, duplex (the pages stay all)
};

// One report system: its page set-up and the events the run calls. Before
// print opens and fills its data, generate builds the pages, after print
// closes what before print opened. The output dialog's Word route calls
// before and after print alone, with the table printer's data between them.
struct treportsystem {
    std::string name; // "rptSpisAll"
    report::PageSetup setup = report::PageSetup::a4();
    bool inmemory = false; // generated into memory instead of a temporary file
    // Becomes the module's current table printer when the system runs; owned
    // by the system.
    std::unique_ptr<report::TablePrinter> tableprinter;
    std::function<void()> beforeprint;
    std::function<void(report::Builder &)> generate;
    std::function<void()> afterprint;
    // Custom output set-up (the acceptance protocol has its own); false on Cancel.
    std::function<bool()> setup_override;
    // What the output set-up chose; read when the report is delivered.
    treportoutputsettings output;
    // The balance table the run fills (report 9), for the Word route.
    db::Table *balancetable = nullptr;
    // Report 9's balance, which its before print builds; owned by the system.
    tbalogf1 *balance = nullptr;
};

using tsystemfactory = std::function<std::unique_ptr<treportsystem>(TfRVRPTS &module)>;

// Report files register their systems by name ("rptSpisAll", "rtBalOGF1" ...)
// at start-up (registerreports()); a name registered twice keeps the last,
// and an empty factory takes the name's registration out.
void registerreportsystem(std::string name, tsystemfactory factory);
// Null when no file registered the name.
const tsystemfactory *reportsystemfactory(std::string_view name);

// Thrown by an output's progress to stop a report being generated.
class treportcancelled : public std::exception
{
  public:
    const char *what() const noexcept override { return "cancelled"; }
};

// The output of the report runs: the program's output dialog, status window
// and preview, or a file written without a window.
class treportoutput
{
  public:
    virtual ~treportoutput() = default;
    // Chooses the destination into system.output; false: the run is cancelled
    // and nothing is generated.
    virtual bool setup(TfRVRPTS &module, treportsystem &system) = 0;
    // As each page starts; may throw treportcancelled.
    virtual void progress(treportsystem &, int /*page*/) {}
    // Sends the generated report where the set-up chose.
    virtual void deliver(TfRVRPTS &module, treportsystem &system, const report::Document &document) = 0;
    // Reports 4 and 5: an ownership kind (territory false) or a territory kind;
    // false when none is chosen.
    virtual bool choosekind(bool territory, int32_t &code) = 0;
    // A message of a run (Windows-1251).
    virtual void message(const std::string &text) = 0;
};

// The module-wide cells: written by printreport and the output set-up, read
// by the reports, keeping their last values between runs.
struct treportcells {
    uint8_t reportnumber = 0;
    tafile *mapfile = nullptr;
    report::TablePrinter *tableprinter = nullptr; // of the system being run
    db::Table *balancetable = nullptr;            // report 9 only
    bool selectedonly = false;                    // report 3: only the sub-compartments selected on the map
    int32_t balancefiltermode = 0;                // not 0: overrides the module's own filter
    int32_t balancefilterlimit = 0;
    int32_t managementsheet = 0; // report 14: the sheet number; 0 none in particular
};
treportcells &reportcells();

// How a run ended.
enum class treportresult : uint8_t {
    done,      // the report went to its destination
    nothing,   // the number does nothing (0, 2, 7, 18 and above) or the user declined
    cancelled, // the output set-up or the status window was cancelled
    nosystem,  // no system or routine is registered for the number
    failed,    // an error, shown with its message
};

// The report systems of the numbered reports by number ("rptSpisAll" for
// 3); empty for numbers that run a routine or nothing.
std::string_view reportsystemname(uint8_t number);

// Reports 10, 16 and 17 run routines that write or read workbooks, and 13
// (the sketch) a report of its own; their files register them by number.
using treportroutine = std::function<void(TfRVRPTS &module)>;
void registerreportroutine(uint8_t number, treportroutine routine);
const treportroutine *reportroutine(uint8_t number);
using tsketchroutine = std::function<void(tafile &map, const std::string &otdel, const std::string &pod)>;
void registersketchroutine(tsketchroutine routine);

// Whether runreport would do anything for the number: its system or routine
// is registered.
bool reportavailable(uint8_t number);

// The dispatcher: points the data module at the map file's project, then
// prints the sketch (13) or makes the report module for the number, runs its
// report and frees it; an error is shown through the output's message.
treportresult runreport(uint8_t number, tafile &map, T_DMData &data, T_dmNom *nom, treportoutput &output,
                        const std::string &otdel = {}, const std::string &pod = {});

// The error table the acceptance protocol reads: the one the checks write,
// the exchange file's name with its last extension replaced by "er.dbf"
// (beside the map when the name has no folder); the file as it lies on disk
// when only the letter case differs.
std::filesystem::path protocolerrortable(const tafile &map);

// The column-heading alignment of every table printer: the heading centred,
// then the cells right-justified (numbers) or left-justified (texts).
void TPSpisAllOTDELHeaderBefore(report::Column &column);
void TPSpisAllLAREAHeaderAfter(report::Column &column);
void TPSpisAllOTDELHeaderAfter(report::Column &column);
// A column aligned by that rule: numeric columns right, text columns left.
report::Column alignedcolumn(report::Column column, bool numeric);

// "sql", a random number below 1110000000, ".sql".
std::string randomfilename();
std::string randomfilename(uint32_t value);
// Writes the statement into the file as one line; throws tgeneralerror.
void createsqlfiles(const std::filesystem::path &path, const std::string &statement);

class TfRVRPTS
{
  public:
    // The module of a report over the map's project, its unit kind texts
    // looked up and its temporary names drawn; output null runs without one
    // (the reports' tests run systems through generate()).
    TfRVRPTS(uint8_t number, tafile &map, T_DMData &data, T_dmNom *nom, treportoutput *output = nullptr);
    ~TfRVRPTS();
    TfRVRPTS(const TfRVRPTS &) = delete;
    TfRVRPTS &operator=(const TfRVRPTS &) = delete;

    tafile &map;
    T_DMData &data;
    T_dmNom *nom; // the nomenclature module; may be null in tests without one
    // Where the run's temporary files go (balance tables, SQL files): a
    // folder of its own in the system's temporary folder, removed with the
    // module, since the program folder may be read-only and shared.
    std::filesystem::path programfolder;
    uint8_t number;

    std::array<std::string, 3> sqlfiles; // temporary SQL file names, pairwise different
    std::string unitkindname; // "Държавно горско стопаанство" / "държавна дивечовъдна станция"
    std::string unitkindabbreviation; // "ДГС" / "ДДС"
    int32_t footercounter = 0;
    int32_t balancefiltermode = 0;
    int32_t balancefilterlimit = 0;
    double totalarea = 0;
    bool setuppending = true;
    std::array<std::array<double, 8>, 4> columntotals{}; // report 9: VG1..VG7 and the row total per table
    int32_t chosenkindcode = 0;
    std::string chosenkindname;
    // Report 3 lists only the sub-compartments selected on the map.
    bool selectedonly = false;

    // Runs a system without output set-up or preview: before print, the
    // pages, after print (also when building the pages throws).
    report::Document generate(treportsystem &system);

    // Runs the report of a number through the output; errors are shown
    // through the output's message.
    treportresult printreport(uint8_t number);
    // Set-up, generation and delivery of one system through the output.
    treportresult runsystem(treportsystem &system);

    // Draws the three temporary SQL file names, each again until it differs
    // from those already drawn.
    void drawsqlfiles(const std::function<std::string()> &draw = [] { return randomfilename(); });

    // Deletes the temporary balance tables the reports left, those that exist.
    void FormDestroy();

    // The kind texts of a unit by its kind in the enterprise nomenclature;
    // both empty when the code is not there.
    static void unitkind(T_dmNom *nom, const std::string &code, std::string &name, std::string &abbreviation);

  private:
    treportresult printreportunguarded(uint8_t number);
    treportresult runnamed(std::string_view name);
    treportoutput *output_;
};

} // namespace reports
