// What the map document needs of the forest project store: the project tables
// beside the map file, the enterprise nomenclature, the project register and
// the error-marker file. The project store lies above the map document, so it
// fills these interfaces in and registers them at start-up; until then a map
// has no tables, its records are the cleared ones and nothing is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class tafile;
class tdbfile;

// The columns of a sub-compartment row that the map document reads and writes.
// Writing one changes these columns only: the row keeps its other columns.
struct tpodfields {
    std::string otdel;
    std::string pod;
    double area = 0;  // square metres (AREA)
    double xa = 0;    // hectares (XA)
    double larea = 0; // documented area, hectares (LAREA)
    std::string otdelout;
    std::string podout;
};

// One compartment row.
struct totdfields {
    std::string otdel; // at most 10 characters
    int32_t tu = 0, po = 0, sl = 0, vo = 0, vt = 0;
    double area = 0; // hectares (XA)
};

// What the enterprise nomenclature knows of a forestry-enterprise code; all
// empty for an unknown code.
struct tgsinfo {
    std::string name;
    std::string ekatte;
    std::string shortname;
    std::string rdgcode; // the regional directorate's code
    int32_t kind = 0;    // 1: hunting enterprise
};

// One row of the project register.
struct tprojectentry {
    int32_t projid = 0;
    std::string gs;
    int32_t god = 0;
    std::string firma;
    std::string path; // upper case, relative to the data folder
    int32_t status = 0;
    std::string testdate, apprin, zemdata;
    std::string gsime;
    std::string zemver;
    double tarea = 0;
    int32_t cs = 0;
};

// One cadastre location of a registered project.
struct tcadlocentry {
    int32_t projid = 0;
    std::string eknm;
    bool visible = false;
    std::string source; // relative to the data folder
    std::string datein;
    std::string ftype;
};

// The thirteen project tables in the holder's order.
enum class tgstable : int {
    pod, // sub-compartments
    dv,  // tree-species rows
    co,  // composition rows
    otd, // compartments
    tu,  // forest-management units
    ze,  // land districts
    sl,
    lr,  // hunting regions
    vd,  // game species
    lov, // hunting grounds
    lc,  // hunting contours
    se,  // sub-compartment and property intersections
    ogf1 // the balance
};
inline constexpr int gstablecount = 13;

// One table object. Each operation opens a table closed earlier; a table that
// cannot be opened is never empty and ignores writes.
class tprojecttable
{
  public:
    virtual ~tprojecttable() = default;
    virtual bool isempty() = 0;
    // Deletes every record; failures are swallowed.
    virtual void zap() = 0;
    // The stored table behind the object, for readers above the map document
    // that need all of its columns; null when there is none.
    virtual tdbfile *dbfile() { return nullptr; }
};

class tpodtable : public tprojecttable
{
  public:
    // 1 when the row exists and was read; 0 with the record cleared (keys in
    // normal form) otherwise. mik: the sub-compartment name is in MIK.
    virtual int readrec(std::string_view otdel, std::string_view pod, bool mik, tpodfields &rec) = 0;
    // Appends the row when missing.
    virtual void writerec(std::string_view otdel, std::string_view pod, bool mik, const tpodfields &rec) = 0;
    // AREA in square metres, 0 when the row is missing.
    virtual double getarea(std::string_view otdel, std::string_view pod) = 0;
    // AREA and XA (hectares); appends the row when missing.
    virtual void setarea(std::string_view otdel, std::string_view pod, double area) = 0;
    // The keys of every row in index order (compartment, then
    // sub-compartment), as stored (Windows-1251, normal form).
    virtual std::vector<std::pair<std::string, std::string>> keys() = 0;
};

class totdtable : public tprojecttable
{
  public:
    // A missing row leaves the cleared record with vt 0.
    virtual void readrec(std::string_view otdel, totdfields &rec) = 0;
    virtual void writerec(std::string_view otdel, const totdfields &rec) = 0;
};

class tlrtable : public tprojecttable
{
  public:
    virtual void setarea(int32_t region, int32_t sub, double area) = 0;
};

class tprojectservice
{
  public:
    virtual ~tprojectservice() = default;

    // The table object of the code's table beside the map file. The
    // sub-compartment, compartment and hunting-region tables implement
    // tpodtable, totdtable and tlrtable.
    virtual std::unique_ptr<tprojecttable> opentable(tgstable which, std::string_view code,
                                                     const std::string &mapname) = 0;
    // Cleared records with their keys in normal form.
    virtual void newpodrec(std::string_view otdel, std::string_view pod, tpodfields &rec) = 0;
    virtual void newotdrec(std::string_view otdel, totdfields &rec) = 0;

    virtual tgsinfo gsinfo(std::string_view code) = 0;
    virtual std::string rdgname(std::string_view code) = 0;

    // The register row of (code, path); not found: a new row (id 0, year 1900).
    virtual bool findproject(std::string_view gs, std::string_view path, tprojectentry &entry) = 0;
    // The project's cadastre locations; false when the project is not registered.
    virtual bool cadlocs(std::string_view gs, std::string_view path, std::vector<tcadlocentry> &list) = 0;
};

// Null until the project store registers itself; the registrant keeps the service alive.
tprojectservice *projectservice();
void setprojectservice(tprojectservice *service);

// The error-marker file beside a map (its name with the extension ".errors").
class terrmarkerstore
{
  public:
    virtual ~terrmarkerstore() = default;
    virtual void save(tafile &map) = 0;
    virtual void load(tafile &map) = 0;
};
terrmarkerstore *errmarkerstore();
void seterrmarkerstore(terrmarkerstore *store);

// Through the registered store; nothing when none is registered.
void saveerrmarkers(tafile &map);
void loaderrmarkers(tafile &map);
