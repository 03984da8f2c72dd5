// The project data module: the current project's tables and queries for the
// forms, reports and exports of every subsystem, re-pointed at the project of
// the map file they serve; display texts of some fields, small row records for
// the forms, and the project backup as a zip archive.
#pragma once

#include "platform/db/dbf.h"
#include "platform/db/sql.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class tafile;

// The program-wide editing permission; the main window recomputes it, and the
// project tables open read-only without it.
bool &editpermitted();

// A query of the module: its users set the text, then open it.
class tdmquery
{
  public:
    tdmquery(std::string name, std::string sql) : name_(std::move(name)), sql_(std::move(sql)) {}
    ~tdmquery();

    const std::string &name() const { return name_; }
    const std::string &sql() const { return sql_; }
    // Closes the query first and drops the parameters.
    void setsql(std::string sql);
    // The folder the query's tables lie in; closes the query first.
    void setfolder(std::string folder)
    {
        close();
        folder_ = std::move(folder);
    }
    // A named parameter (":otdel") bound whenever the query opens.
    void setparam(std::string name, std::string value);
    // Runs the text over the folder and stands on the first row; a failure is
    // raised to the caller, who chose the text, and leaves the query closed.
    void open();
    void close();
    bool isopen() const { return query_ != nullptr; }
    bool eof() const { return eof_; }
    void next();
    // Columns of the current row by name regardless of letter case; -1 when missing.
    int findfield(std::string_view name) const;
    std::string asstring(std::string_view name) const;
    int64_t asinteger(std::string_view name) const;
    double asfloat(std::string_view name) const;
    bool isnull(std::string_view name) const;

  private:
    friend class T_DMData;
    std::string name_, sql_;
    std::vector<std::pair<std::string, std::string>> params_;
    std::string folder_;
    std::unique_ptr<db::Database> database_;
    std::unique_ptr<db::Query> query_;
    bool eof_ = true;
};

// One game row of a region.
struct tgamerec {
    int32_t NOMERR = 0, NOMERC = 0, VIDD = 0;
    double HOARD = 0, BONITET = 0;
};

struct trecdv {
    std::string OTDEL, POD, DAMRANGE;
    int32_t NUMBER = 0, DV = 0, ET = 0, U = 0, PR = 0, W = 0, P = 0;
    double H = 0;
    int32_t B = 0, D = 0, HOARD = 0, HOARDH = 0, HOARDM = 0, HOARDK = 0, USAGEK = 0, DAMAGE = 0;
    double USAGE = 0;
    // The sub-compartment's area and forested area (ha); not in the species
    // table, the card puts them in from its row.
    double XA = 0, LAREA = 0;
};

struct trecco {
    std::string OTDEL, POD, SHEMAL;
    int32_t NUMBER = 0, DV = 0, U = 0, B = 0;
    double AR = 0;
};

struct trecze {
    std::string ZEML, NAME, EKNM;
};

struct trectu {
    std::string NAME;
    int32_t TU = 0, NGO = 0, NPO = 0, NTL = 0, AREA = 0;
};

// Record loaders: nothing happens when the dataset is closed (null) or has no row.
void readgamerec(tgamerec &rec, const db::Table *dataset);
void readgamerec(tgamerec &rec, const tdmquery *dataset);
void readtrecdv(trecdv &rec, const db::Table *dataset);
void readtrecdv(trecdv &rec, const tdmquery *dataset);
void readtrecco(trecco &rec, const db::Table *dataset);
void readtrecco(trecco &rec, const tdmquery *dataset);
void readtrecze(trecze &rec, const db::Table *dataset);
void readtrecze(trecze &rec, const tdmquery *dataset);
void readtrectu(trectu &rec, const db::Table *dataset);
void readtrectu(trectu &rec, const tdmquery *dataset);
void cleargamerec(tgamerec &rec);
void cleartrecdv(trecdv &rec);
void cleartrecco(trecco &rec);
void cleartrecze(trecze &rec);
void cleartrectu(trectu &rec);

// Name of a hunting contour kind (TYPEL 0-7); empty for 0 and outside.
std::string huntcontourkindname(int64_t typel);

class T_DMData
{
  public:
    // Create: the module over the project folder and code.
    T_DMData(const std::string &folder, const std::string &code);
    ~T_DMData();
    T_DMData(const T_DMData &) = delete;
    T_DMData &operator=(const T_DMData &) = delete;

    // Re-points the tables at another project when folder or code changed, and
    // opens every table that is closed. A code that is not two letters or
    // digits is refused like an empty one: it becomes file names.
    void SetDirEknm(const std::string &folder, const std::string &code);
    // Closes every table and query.
    void closetables();

    const std::string &code() const { return code_; }
    // The open table of a component ("tpo", "tOTPOD" ...); null when it is
    // unknown or closed.
    db::Table *table(std::string_view component) const;
    // The table's current file name ("ABPO.DBF") and database folder.
    const std::string &tablename(std::string_view component) const;
    const std::string &tablefolder(std::string_view component) const;
    // A query of the module ("qDV" ...); null when unknown.
    tdmquery *query(std::string_view component) const;

    // The compartment whose sub-compartments tpo shows.
    void setotdelfilter(std::string filter);
    const std::string &otdelfilter() const { return otdelfilter_; }
    bool tpoFilterRecord(const db::Table &table) const;
    // tDV follows the current row of tpo, tOTPOD that of tOtdeli.
    void followtpo();
    void followotdeli();

    // Display texts of fields of the current rows.
    std::string tOTPODSECHGetText() const;
    std::string tOTPODLAREAGetText() const;
    std::string qDVWGetText() const;
    std::string qDVHGetText() const;
    std::string qDVDGetText() const;
    std::string qDVPGetText() const;
    void qDVCalcFields() const {}
    // Lookups by the tables' keys: the name of the forest-management unit of
    // the current compartment; for the current sub-compartment the unit code
    // and name and the management sheet of its compartment. Empty without a
    // row or a matching key; the tables' cursors stay where they are.
    std::string tOtdelitehnuna() const;
    std::string tpoTUcod() const;
    std::string tpotehnuna() const;
    std::string tpostoplist() const;
    // typelov of the current row of qlovlc.
    std::string qlovlcCalcFields() const;

    struct tcomponent;

  private:
    tcomponent *find(std::string_view component) const;
    void opentable(tcomponent &c);

    std::string code_;
    std::string otdelfilter_;
    std::vector<std::unique_ptr<tcomponent>> tables_;
    std::vector<std::unique_ptr<tdmquery>> queries_;
};

// The save dialog of the backup; the shell registers the platform's, tests a
// scripted one. Answers false when cancelled; chosen holds the file name.
struct tsavedialogrequest {
    std::string filter;
    std::string initialdir;
    std::string filename;
    std::string defaultext;
    bool overwriteprompt = false;
    bool hidereadonly = false;
    bool resizable = false;
};
using tsavedialog = std::function<bool(const tsavedialogrequest &request, std::string &chosen)>;
void setsavedialog(tsavedialog dialog);

// "dd-mm-yyyy" of the backup names.
std::string backupdatetext(int year, int month, int day);

// Archives the map file's project (map, ini and the seven project tables) into
// a zip file the user names; true when the archive was written.
bool backupproject(const tafile &map, bool noquestion);
