// The database session of the program folder and the nomenclature data
// module: the national nomenclature tables that the forms, lookups and reports
// of every subsystem read. Forms build their models on the tables held here.
#pragma once

#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "project/tables/dbfile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One nomenclature table whose index tags are made sure of at start-up.
struct tnomindex {
    std::string_view file;                       // in the program folder, without extension
    std::array<std::string_view, 3> expressions; // empty after the last
};
inline constexpr int nomindexcount = 103;
extern const std::array<tnomindex, nomindexcount> nomindexes;

// The species nomenclature NDV; created when missing.
class tdvfile : public tdbfile
{
  public:
    // The table's file name without extension.
    explicit tdvfile(const std::string &filename);

    // Name, short name and group (DV1) of a species; false and the outputs
    // untouched when the code is not in the table.
    bool info(int32_t code, std::string &name, std::string &shortname, int32_t &group);

  protected:
    void bindfields() override;
    bool createtable() override;

  private:
    int fname_ = -1, fsname_ = -1, fdv1_ = -1;
};

// The species object of the run over the program folder's NDV, made on first
// use when the session has not made it yet.
bool speciesinfo(int32_t code, std::string &name, std::string &shortname, int32_t &group);

// The engine environment of the program folder and what the session set-up
// leaves for the rest of the run; one program-wide instance.
struct tdbsession {
    static constexpr int engineversion = 500;
    static constexpr std::string_view configname = "kvellorn3BDE.CFG";

    std::string workdir;    // with its separator
    std::string configfile; // workdir and configname
    bool active = false;
    // The system's date separator, and the date format built from it.
    char dateseparator = '.';
    std::string localdateformat;
    std::unique_ptr<tdvfile> dvfile;

    void reset();
};
tdbsession &dbsession();

// Deletes every "_QSQL*.*" file (leftovers of local SQL) of the folder.
void deletetempqueries(const std::string &folder);

// Run once before the main window exists: closes the session (open tables
// reopen on their next use), clears the leftovers of earlier runs, opens the
// session on the program folder, creates the register tables in the user's
// data folder (registerfolder()) when missing, makes the species object and
// makes sure of the nomenclature index tags.
void opendatabasesession();

// What a site type allows, as the site-type compatibility tables word it.
struct tmestotexts {
    std::string pochva, depth, kamen, naklon;
};
// Registered by the site-type compatibility tables at start-up.
using tsitetextsource = std::function<tmestotexts(int32_t site)>;
void setsitetextsource(tsitetextsource source);

class T_dmNom
{
  public:
    // Opens every table and query over the folder (DataModuleCreate), the
    // register tables over registerfolder(); one that fails is reported and
    // left closed, and the others go on.
    explicit T_dmNom(const std::string &folder);
    ~T_dmNom();
    T_dmNom(const T_dmNom &) = delete;
    T_dmNom &operator=(const T_dmNom &) = delete;

    const std::string &folder() const { return folder_; }
    // The open table of a component ("tNDV", "Table4", "tNN2kH" ...); null
    // when the component is unknown or its table did not open.
    db::Table *table(std::string_view component) const;
    // The open query of a component ("qNVT" ...), positioned before its first row.
    db::Query *query(std::string_view component) const;
    const std::string &tablefile(std::string_view component) const;

    // Field handlers, on the current row of their table.
    std::string tNDVDVGetText() const;
    std::string tNZEMLCalcFields() const; // zemime
    std::string tProjectsSTATUSGetText() const;
    std::string tProjectsCSGetText() const;
    static bool tNN2kHFilterRecord(const db::Table &table);
    static bool tNN2kBFilterRecord(const db::Table &table);
    std::string tNGSVIDGetText() const;
    tmestotexts tNMESTOCalcFields() const;

    // Lookup fields: dv1name (tNDV), rdgname (tNGS), gsname (tProjects),
    // zemlime (tCadLoc), obsname (Table4); empty when the key has no row.
    std::string lookupfield(std::string_view component, std::string_view field) const;
    // The NAME of the row that the component's code index finds for the code,
    // through lookupname; empty without the table or the row. The table's
    // current row moves to the row found.
    std::string codename(std::string_view component, int32_t code) const;
    // tCadLoc follows the current row of tProjects.
    void followprojects();

    struct tcomponent;
    struct tquery;

  private:
    tcomponent *find(std::string_view component) const;
    void opentable(tcomponent &c);

    std::string folder_;
    std::vector<std::unique_ptr<tcomponent>> tables_;
    std::unique_ptr<db::Database> database_;
    std::vector<std::unique_ptr<tquery>> queries_;
};

// The one nomenclature data module of the run; null until createdmnom().
T_dmNom *_dmNom();
// Creates the module over the program folder, replacing an earlier one.
T_dmNom &createdmnom();
void freedmnom();
