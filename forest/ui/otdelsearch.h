// What the compartment page of the query builder does over the project: the
// search by five ranges, the names beside the codes, the current-file filter,
// the marks on the map and the delete of a compartment with everything the
// project holds under it.
#pragma once

#include "forest/ui/projectsql.h"
#include "forest/ui/searchsql.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class tafile;

// The criteria in the page's order: kind of territory, fire danger, unit,
// management sheet, area.
struct totdelcriteria {
    trangecriterion vt, po, tu, sl, xa;
};

// A result row, texts in Windows-1251 as the table holds them.
struct totdelrow {
    std::string otdel;
    std::string xa; // as the query gives it
    int64_t vt = 0, po = 0, tu = 0, sl = 0;
    std::string vtname, poname, tuname;
};

class totdelsearch
{
  public:
    // nomfolder: where the nomenclature tables are (the program folder).
    totdelsearch(const tprojectplace &project, std::filesystem::path nomfolder);

    // The statement and its conditions for the criteria.
    static tsqlwhere conditions(const totdelcriteria &criteria);
    std::string statement(const tsqlwhere &where) const;

    // Runs the search; db and value errors pass to the caller, the earlier
    // results then gone.
    void search(const totdelcriteria &criteria);
    bool searched() const { return searched_; }
    const std::vector<totdelrow> &rows() const { return rows_; }
    // The rows the current-file filter lets through: with a map, those whose
    // compartment the map file has.
    std::vector<int> shown(tafile *map) const;

    // The lists beside the fields: kinds of territory, fire-danger classes,
    // the project's units.
    std::vector<tcodename> territories() const;
    std::vector<tcodename> firedangers() const;
    std::vector<tcodename> units() const;

    // Sets or clears the selection flag of the map's compartment entry of
    // every result; the number of results the map has.
    int32_t setselectedo(tafile &map, bool mark) const;

    // Deletes the compartment's species rows, composition rows and
    // sub-compartments and then its own row, all or nothing; with a map the
    // map file loses the compartment too once the tables are done. False
    // for a blank number. db errors pass to the caller, nothing deleted.
    bool deleteorecord(const std::string &otdel, tafile *map);

  private:
    tprojectplace project_;
    std::filesystem::path nomfolder_;
    std::vector<totdelrow> rows_;
    bool searched_ = false;
};

// The map file loses the compartment with its contours (unlinked from their
// lines first); false when it has none of that name.
bool dropotdel(tafile &map, const std::string &otdel);
