// What the group edits of sub-compartments and compartments do without their
// windows: the parameters each sets and the lists their codes come from, the
// check of the codes, and the update of the project table, over all rows or
// over those drawn in the map file, in a range of compartments or not.
#pragma once

#include "forest/ui/projectsql.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class tafile;

enum class tgreditkind { pod, otdel };

// One code parameter: its label (UTF-8, as the form shows it), the column it
// sets and the list its codes must be in: a national table of the program
// folder or a project table by its suffix; no list for a free number.
struct tgreditparam {
    const char *label;
    const char *column;
    bool national;
    const char *list; // file name, or project suffix; null: no list
    const char *key;
    const char *name;
};

// The code parameters in the order the update sets them: sub-compartments VT,
// VS, ZEML, VG; compartments TU, VT, PO, SL.
const std::vector<tgreditparam> &greditparams(tgreditkind kind);

// What the user asks for; texts in Windows-1251 as typed.
struct tgreditrequest {
    // One text per parameter of greditparams(kind), empty leaves the column.
    std::vector<std::string> codes;
    // Sub-compartments: -1 grey (the column stays), 0 cleared, 1 ticked.
    int naturah = -1, naturab = -1;
    bool ranged = false;
    std::string from, to;
    bool currentfile = true;
};

struct tgreditoutcome {
    enum tstate { nothing, refused, failed, done };
    tstate state = nothing;
    int64_t rows = 0;
    // The message to show (Windows-1251); empty for none.
    std::string message;
};

class tgroupedit
{
  public:
    using tlistrows = std::vector<std::pair<std::string, std::string>>;

    // programfolder holds the national tables; map is needed for the
    // current-file edit only. writable: the project may be changed.
    tgroupedit(tgreditkind kind, tprojectplace project, std::string programfolder, tafile *map,
               bool writable);

    tgreditkind kind() const { return kind_; }
    // The rows of a parameter's list (code, name) in code order; empty for a
    // parameter without a list or a list that cannot be read.
    tlistrows listrows(size_t param) const;

    // Checks everything, then writes in one go; a database error is reported
    // in the outcome and the rows changed before it are put back.
    tgreditoutcome run(const tgreditrequest &request);

  private:
    tgreditkind kind_;
    tprojectplace project_;
    std::string programfolder_;
    tafile *map_;
    bool writable_;
};
