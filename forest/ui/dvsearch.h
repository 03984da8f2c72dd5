// What the search by tree species does over the project: the storey-2
// species rows joined to their sub-compartments, narrowed by the species,
// ranges of their values and the cuttings, with the names of the codes, and
// the found sub-compartments' contours marked on the map.
#pragma once

#include "forest/ui/projectsql.h"
#include "forest/ui/searchsql.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class tafile;

// Texts as typed (Windows-1251); a blank code is no criterion.
struct tdvcriteria {
    std::string dv;
    trangecriterion u, b, w, d, h, sech;
    std::string sech1, sech2;
};

// The columns of a result line, in the list's order.
enum tdvcolumn {
    dcOtdel,
    dcPod,
    dcVp,
    dcVg,
    dcDv,
    dcSech,
    dcSech1,
    dcSech2,
    dcU,
    dcH,
    dcB,
    dcW,
    dcD,
    dcLarea,
    dvcolumncount
};

// One species row found, shown as the list shows it.
struct tdvfound {
    std::string otdel, pod;         // as the tables hold them
    std::vector<std::string> texts; // by tdvcolumn
};

class tdvsearch
{
  public:
    // nomfolder: where the nomenclature tables are (the program folder).
    tdvsearch(const tprojectplace &project, std::filesystem::path nomfolder);

    static tsqlwhere conditions(const tdvcriteria &criteria);
    std::string statement(const tsqlwhere &where) const;
    // Runs the search; db and value errors pass to the caller with no
    // results left.
    void search(const tdvcriteria &criteria);
    const std::vector<tdvfound> &rows() const { return rows_; }
    void clear() { rows_.clear(); }

    // The lists beside the species and cutting fields.
    std::vector<tcodename> species() const;
    std::vector<tcodename> cuttings() const;

    // Selects (mark) or clears every contour of the found sub-compartments.
    void markcontours(tafile &map, bool mark) const;

    static const char *title(tdvcolumn column); // UTF-8

  private:
    tprojectplace project_;
    std::filesystem::path nomfolder_;
    std::vector<tdvfound> rows_;
};
