// The report module: one object per run of a numbered report, holding the
// module-wide state the report systems share (the map file, the unit's kind
// texts, the balance totals of the OGF1 report, the chosen ownership or
// territory kind, the temporary SQL files) and the report systems the run
// chooses from by number. Each report's own file makes its systems through a
// factory registered by name; the module runs them through the output set-up,
// the status window and the preview.
#pragma once

#include "platform/report/builder.h"
#include "platform/report/tableprinter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class tafile;
class T_DMData;
class T_dmNom;

namespace reports
{

class TfRVRPTS;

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
};

using tsystemfactory = std::function<std::unique_ptr<treportsystem>(TfRVRPTS &module)>;

// Report files register their systems by name ("rptSpisAll", "rtBalOGF1" ...)
// at start-up (registerreports()); a name registered twice keeps the last.
void registerreportsystem(std::string name, tsystemfactory factory);
// Null when no file registered the name.
const tsystemfactory *reportsystemfactory(std::string_view name);

class TfRVRPTS
{
  public:
    TfRVRPTS(uint8_t number, tafile &map, T_DMData &data, T_dmNom *nom);
    ~TfRVRPTS();
    TfRVRPTS(const TfRVRPTS &) = delete;
    TfRVRPTS &operator=(const TfRVRPTS &) = delete;

    tafile &map;
    T_DMData &data;
    T_dmNom *nom; // the nomenclature module; may be null in tests without one
    std::filesystem::path programfolder;

    std::array<std::string, 3> sqlfiles; // temporary SQL file names, pairwise different
    std::string unitkindname;            // "Държавно горско стопаанство" / "държавна дивечовъдна станция"
    std::string unitkindabbreviation;    // "ДГС" / "ДДС"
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
};

} // namespace reports
