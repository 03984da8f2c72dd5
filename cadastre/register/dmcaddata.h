// The cadastral data module: the register tables of one land district as the
// cadastral cards and searches read them, with the register's presentation
// rules: which rows a dataset shows, the master links that keep details on
// the current property or building, computed and looked-up fields, and the
// display and entry formats of areas, categories, dates and codes.
#pragma once

#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Program-wide: the property card and the building card show the rights of
// every data type of their object instead of those of the object's own type.
bool &imotallowners();
bool &sgradiallowners();

// A visible column of a grid over a dataset of the module.
struct tcadcolumn {
    std::string_view field;
    std::string_view caption; // Windows-1251
    int width = 0;            // characters; 0 for the field's own
};

class T_dmCadData
{
  public:
    // The module over the district of the code in the folder; an empty code
    // opens nothing.
    T_dmCadData(const std::string &code, const std::string &folder);
    ~T_dmCadData();
    T_dmCadData(const T_dmCadData &) = delete;
    T_dmCadData &operator=(const T_dmCadData &) = delete;

    // Re-points every table and query at the district and opens the tables;
    // nothing happens for an empty code or for the district already served.
    // A table that cannot be opened is reported and stays closed.
    void SetDirEknm(const std::string &folder, const std::string &code);
    // Closes every table and query and forgets the district, so that the
    // next SetDirEknm opens again.
    void CloseTables();
    // Opens every table that is closed.
    void OpenTables();
    // Closes and reopens every table, then every query that has a text; the
    // first failure ends it.
    void Refreshtables();

    static std::string padleftstr(std::string_view text, int width);
    // "sql", a random number and ".sql": a fresh name for a query file.
    static std::string newsqlfilename();

    const std::string &code() const { return code_; }
    const std::string &folder() const { return folder_; }

    // The open table of a dataset ("tNomKE" ...); null when unknown or closed.
    db::Table *table(std::string_view component) const;
    // Its file name ("12345KE.DBF"); empty for an unknown dataset.
    std::string tablename(std::string_view component) const;
    // A query of the module ("qIMSGR" ...); null when unknown.
    tdmquery *query(std::string_view component) const;
    // The datasets in the module's order, tables first.
    std::vector<std::string> components() const;

    // The details of the dataset (and theirs) follow its current row. Who
    // moves a master's cursor calls this afterwards.
    void afterscroll(std::string_view master);

    // The text a grid or edit shows for a field of the dataset's current row:
    // a stored field in its display format, a computed field or a looked-up
    // one. Empty without a row or for an unknown field.
    std::string fieldtext(std::string_view component, std::string_view field) const;
    // Stores typed text into a field of the row being edited (append or edit)
    // through the field's entry format; false when the text is no value for it.
    bool setfieldtext(std::string_view component, std::string_view field, std::string_view text);

    // The visible columns of the grids that show the dataset; empty when it
    // has no grid of its own.
    static const std::vector<tcadcolumn> &columns(std::string_view component);
    // The label the district's table gives one of its columns (Windows-1251),
    // for a grid that shows the table whole; empty for a column without one.
    static std::string displaylabel(std::string_view component, std::string_view field);
    // A column such a grid leaves out.
    static bool hiddenfield(std::string_view component, std::string_view field);

    // The shown value of the source's field on the row whose key field holds
    // the key: a dataset of the module, or a national code table of the
    // nomenclature module ("tNVS" ...). The source's cursor is put back.
    std::string lookup(std::string_view source, std::string_view keyfield, std::string_view key,
                       std::string_view result) const;

    struct tcomponent;

  private:
    tcomponent *find(std::string_view component) const;
    void opentable(tcomponent &c);
    bool acceptrow(const tcomponent &c, const db::Table &t) const;
    std::string computed(const tcomponent *c, std::string_view component, std::string_view field,
                         bool &known) const;
    std::string alldata(const db::Table &history) const;
    void setquerytexts();

    std::string code_;
    std::string folder_;
    std::vector<std::unique_ptr<tcomponent>> tables_;
    std::vector<std::unique_ptr<tdmquery>> queries_;
};
