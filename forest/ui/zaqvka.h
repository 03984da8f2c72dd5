// What the query builder does without widgets: the field table a condition
// may test, the connectors, the bounds in their stored form, the filter built
// from the condition rows with every bound a parameter, the saved-query file
// (.zlk) and the run's current query, and the search with its result rows,
// current-file filter and marks on the map. Texts are Windows-1251.
#pragma once

#include "forest/ui/projectsql.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class T_dmNom;
class tafile;

// A field a condition can test: kind 0 text, 1 integer, 2 decimal.
struct tdefsql {
    std::string field;
    int32_t kind = 0;
    std::string caption;
};
// The 70 fields in the order the field list offers them; a condition row
// names its field by the row number here (from 1; 0 is no field).
const std::vector<tdefsql> &tdefssql();
// The row number of an exact field name; 0 when there is none.
int32_t defsqlrow(std::string_view field);

// The connectors as the grid shows them: "И", "ИЛИ", "И НЕ", "ИЛИ НЕ".
const std::vector<std::string> &connectortexts();

// One condition row of the grid.
struct tcondition {
    std::string connector;
    int32_t field = 0; // row of tdefssql, 0 for none
    std::string lower, upper;
    bool operator==(const tcondition &) const = default;
};

// A bound in the form the field's values are compared in: blank text is no
// bound; OTDEL right-aligned in 5 and POD in the sub-compartment's normal
// form, as the table stores them; numbers trimmed, with a decimal comma made
// a point when the separator is not a point.
std::string boundvalue(int32_t field, std::string_view typed, char decimalseparator);

// The filter of the query: "?" for every bound, in order, with the field's
// kind to bind it as.
struct tzaqvka {
    struct tvalue {
        int32_t kind = 0;
        std::string text;
        std::string field;
        bool operator==(const tvalue &) const = default;
    };
    std::string where;
    std::vector<tvalue> values;
};
// Null when no row has a field.
std::optional<tzaqvka> makezaqvka(const std::vector<tcondition> &rows, char decimalseparator);
// The whole statement over the quoted sub-compartment table.
std::string zaqvkasql(const tzaqvka &query, const std::string &table);

// Saved-query lines, without their CR LF: connector (empty on the first row),
// field name, lower bound, upper bound, separated by ";".
std::vector<std::string> zlklines(const std::vector<tcondition> &rows);
// One line back: blank after trimming is an empty row; the blanks after each
// ";" are dropped; a field name that is not in the table is no field.
tcondition zlkcondition(std::string_view line);
// The rows of a saved-query file's bytes (lines end in CR LF, LF or CR); at
// least one row.
std::vector<tcondition> zlkconditions(std::string_view bytes);
std::string zlktext(const std::vector<tcondition> &rows);
// Files larger than this are no saved queries.
inline constexpr size_t zlkmaxbytes = 1 << 20;

// The query kept from one opening of the builder to the next.
std::vector<std::string> &currentzaqvka();

// A row of the result list.
struct tresultrow {
    std::string otdel, pod, area, xa;
    std::string tu, vt, vg, vp, vs;
    // Looked up: NVP, NVG, NVT, NVS by code, the project's unit by TU.
    std::string vpname, vgname, vtname, vsname, tuname;
};

// The condition grid, the search and the result list of the builder's first
// page over one map file's project.
class tallsearch
{
  public:
    // map may be null (nothing to filter or mark); nom null names no codes.
    tallsearch(const tprojectplace &place, tafile *map, T_dmNom *nom);
    ~tallsearch();
    tallsearch(const tallsearch &) = delete;
    tallsearch &operator=(const tallsearch &) = delete;

    std::vector<tcondition> &conditions() { return rows_; }
    // "Ново условие" and "Изтрии условие": the last row of several goes, a
    // single one is emptied.
    void newcondition();
    void deletecondition(int row);

    std::optional<tzaqvka> makezaqvka() const;
    // Grid to and from the current query; an empty one leaves the grid.
    void savezaqvka() const;
    void loadzaqvka();
    // Grid to and from a saved-query file; false with the reason in error.
    bool savefile(const std::string &path, std::string &error) const;
    bool loadfile(const std::string &path, std::string &error);

    // "Търси": false without a query (results as they were). A failed
    // query leaves no results and the label as it was; error says why.
    bool search(bool currentfile, std::string &error);
    // "Само от текущия файл": the rows shown again, the label with their count.
    void setcurrentfile(bool currentfile);
    bool hasresults() const { return open_; }
    // The rows shown (through the current-file filter).
    const std::vector<tresultrow> &shown() const { return shown_; }
    // Empty until the first search.
    const std::string &label() const { return label_; }
    // Marks or unmarks the contours of the rows shown, each sub-compartment's
    // parts together; the rows found on the map.
    int32_t setselected(bool mark);
    // Closes the result query.
    void close();

  private:
    void filter();
    std::string name(const char *component, const std::string &code);

    tprojectplace place_;
    // Opened on the first search and kept: the tables' layouts are read once.
    std::unique_ptr<tprojectsql> sql_;
    tafile *map_;
    T_dmNom *nom_;
    std::vector<tcondition> rows_{1};
    std::vector<tresultrow> results_, shown_;
    bool open_ = false;
    bool currentfile_ = false;
    std::string label_;
    std::map<std::pair<std::string, std::string>, std::string> names_;
};
