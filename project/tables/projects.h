// The tables that list what the user has worked on, in the user's data folder:
// the project register projects.dbf and the cadastre locations cadloc.dbf; and
// the lookups in the national code tables ngs, nzeml, nrdg and nn2k of the
// program folder.
#pragma once

#include "project/tables/dbfile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A date column as "dd.mm.yyyy", empty for an empty column; a stored value that
// is no date comes back as the column's own text.
std::string getdatefield(const db::Table &table, int field);
// The column from a "dd.mm.yyyy" text; the empty text, or one that is no date,
// clears it.
void setdatefield(db::Table &table, int field, std::string_view text);

// Project statuses of the register.
enum : int32_t { psTested = 0, psAccepted = 1, psWorking = 2 };

// One row of the project register.
class tproject : public tbaseobj
{
  public:
    // A fresh row: PATH upper-cased, the rest cleared.
    void init(int32_t aprojid, std::string_view ags, int32_t agod, std::string_view afirma,
              std::string_view apath);

    int32_t projid = 0;
    std::string gs; // up to 2 characters
    int32_t god = 0;
    std::string firma;
    std::string path; // upper case
    int32_t status = psTested;
    std::string testdate, apprin, zemdata; // "dd.mm.yyyy", empty when unset
    std::string gsime;
    std::string zemver;
    int32_t cs = 0;
    double tarea = 0;
};

// One row of the cadastre locations.
class tcadloc : public tbaseobj
{
  public:
    // A new location: shown, dated today.
    void init(int32_t aprojid, std::string_view aftype, std::string_view asource, std::string_view aeknm);

    int32_t projid = 0;
    std::string eknm; // EKATTE code, up to 5 characters
    bool visible = false;
    std::string source;
    std::string datein; // "dd.mm.yyyy"
    std::string ftype;
};

class tcadlocdbfile : public tdbfile
{
  public:
    // The table's file name without extension (registerfolder() and "cadloc").
    explicit tcadlocdbfile(const std::string &filename);

    bool find(int32_t projid, std::string_view eknm, tcadloc &row);
    void save(int32_t projid, std::string_view eknm, const tcadloc &row);
    // The project's locations in the table's order (capacity 2, growth 2).
    std::unique_ptr<tcollection> list(int32_t projid);
    // Deletes the pair's row, or every row of the project when eknm is not
    // given; the table is then packed, rewritten aside and put in its place.
    // False, and said, when the table refused.
    bool remove(int32_t projid, std::optional<std::string_view> eknm = std::nullopt);

  protected:
    void bindfields() override;
    bool createtable() override;
    void checkstructure() override;

  private:
    bool locaterow(int32_t projid, std::string_view eknm);
    void readrow(tcadloc &row);

    int fprojid_ = -1, feknm_ = -1, fvisible_ = -1, fsource_ = -1, fdatein_ = -1, fftype_ = -1;
};

class tprojectsdbfile : public tdbfile
{
  public:
    // The table's file name without extension (registerfolder() and "projects").
    explicit tprojectsdbfile(const std::string &filename);

    // Rows are keyed by (GS, PATH upper-cased). Not found: a new row with
    // PROJID 0 and GOD 1900.
    bool find(std::string_view gs, std::string_view path, tproject &row);
    // Overwrites the pair's row, or appends one with a new PROJID (the largest
    // plus 1), which the row takes either way.
    void save(std::string_view gs, std::string_view path, tproject &row);
    void setcs(std::string_view gs, std::string_view path, int32_t cs);
    // The project's cadastre locations in locations; null when the project is
    // not registered.
    std::unique_ptr<tcollection> cadlocs(std::string_view gs, std::string_view path,
                                         tcadlocdbfile &locations);
    // The same over the table layer's cadastre locations.
    std::unique_ptr<tcollection> cadlocs(std::string_view gs, std::string_view path);
    // The largest PROJID; 0 for an empty table.
    int32_t maxprojid();
    // Deletes the pair's row and packs the table as tcadlocdbfile::remove does.
    // False, and said, when the table refused; true also when there was no row.
    bool remove(std::string_view gs, std::string_view path);

  protected:
    void bindfields() override;
    bool createtable() override;
    void checkstructure() override;

  private:
    bool locaterow(std::string_view gs, std::string_view path);
    void readrow(tproject &row);

    int fprojid_ = -1, fgs_ = -1, fgod_ = -1, fpath_ = -1, fstatus_ = -1, ftestdate_ = -1, fapprin_ = -1,
        ffirma_ = -1, fzemdata_ = -1, fgsime_ = -1, fcs_ = -1, fzemver_ = -1, ftarea_ = -1;
};

// A national code table: one tag on the key column, one result column. It has
// no definition, so a missing table stays closed and finds nothing.
class tcodedbfile : public tdbfile
{
  public:
    tcodedbfile(const std::string &filename, std::string keycolumn, std::string resultcolumn);

    // The result column of the key's row; false and empty when there is none.
    bool lookup(std::string_view key, std::string &result);
    // A further column of the row the last successful lookup found.
    std::string column(std::string_view name);
    // The column's width in the table; 0 when there is no such column.
    int32_t columnwidth(std::string_view name);

  private:
    std::string result_;
};

// From ngs: name (IME), EKATTE code (EKNM), short name (SNAME) and kind (VID).
// An unknown code empties the name and leaves the rest.
void gsinfo(std::string_view gs, std::string &name, std::string &eknm, std::string &shortname, int32_t &kind);
// From nzeml: SELO without leading blanks, then IME; empty when unknown.
std::string zemlname(std::string_view eknm);
// From nrdg: the directorate named by the first character of the code.
std::string rdgname(std::string_view gs);
// From nn2k: ID of the site whose COD is the first three characters of the code.
std::string n2kid(std::string_view zone);

// Column definitions of the two tables, in column order.
std::span<const tdefrec> projectsdefinition();
std::span<const tdefrec> cadlocdefinition();
