// Start-up and shut-down of the table layer: the first-run database settings,
// and the process-wide table objects of the work folder (the project register,
// the cadastre locations and the national code tables) held in one context.
#pragma once

#include "project/tables/projects.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The settings file of the database engine in the work folder.
inline constexpr std::string_view bdeconfigname = "kvellorn3BDE.CFG";
// Its presence in the work folder marks the first run after installation.
inline constexpr std::string_view firstrunmarker = "first";

// The work folder (with its separator), set to the program's folder when it is
// still unset.
std::string workfolder();

// The folder of the project register and the cadastre locations, with its
// separator: the user's data folder (foundation/files.h), since the program
// folder may be read-only and each user keeps a register of his own.
std::string registerfolder();
// Whether a table name (folder and extension aside) is one of those two.
bool isregistertable(std::string_view file);

// On the first run (the marker file present) writes the dBase settings of the
// engine into its settings file, then deletes the marker, even when the
// settings could not be written.
void setupbde();

enum class tcodetable { ngs, nzeml, nrdg, nn2k };

class ttablelayer
{
  public:
    ~ttablelayer();

    // The open-table list, the register and the cadastre locations (both
    // created when missing, or copied from the program folder's copy when it
    // has one; one that cannot be read is said and left out);
    // the code tables wait for their first use.
    void startup();
    // Releases every object of the layer; their tables are closed.
    void shutdown();

    // Null outside startup() .. shutdown(), and for a table left out.
    tprojectsdbfile *projects() const { return projects_.get(); }
    tcadlocdbfile *cadloc() const { return cadloc_.get(); }
    // Built on first use and kept until shut-down; it stays closed when its
    // table is missing.
    tcodedbfile *codetable(tcodetable which);
    // Whether startup() left out the register table of that name ("projects",
    // "cadloc", any letter case): it has been said, and nobody opens it again.
    bool leftout(std::string_view name) const;

  private:
    std::unique_ptr<tprojectsdbfile> projects_;
    std::unique_ptr<tcadlocdbfile> cadloc_;
    std::vector<std::string> leftout_;
    std::array<std::unique_ptr<tcodedbfile>, 4> codetables_;
};

// The one table layer of the process.
ttablelayer &tablelayer();

// Start-up in the program's order: the first-run settings, then the layer.
void tablelayerstartup();
void tablelayershutdown();
