// The project register form's work on the register tables, apart from its
// widgets: the projects it lists under the status boxes and the chosen order,
// the cadastre locations of the project under the cursor, the texts of their
// cells, and the changes the form makes to both tables.
#pragma once

#include "mapdoc/services/projectsvc.h"
#include "project/tables/projects.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The three status boxes "Тестван", "Приет", "Работен".
using tstatusboxes = std::array<bool, 3>;

// What the form keeps between its showings for the rest of the run.
struct tprojcadmemory {
    tstatusboxes statuses{true, true, true};
    std::string index = "god"; // the register's order, a tag name
    void reset() { *this = tprojcadmemory{}; }
};
tprojcadmemory &projcadmemory();

// The register's filter for the boxes: empty with all three checked (no
// filter), "STATUS>3" with none, else the checked statuses joined with " or ".
std::string statusfilter(const tstatusboxes &boxes);
// "тестван", "приет", "работен"; another status as its number.
std::string statustext(int32_t status);

// The grids' columns: the register's field and the title.
struct tgridcolumn {
    std::string_view field, title;
};
inline constexpr int projectcolumns = 11;
inline constexpr int cadloccolumns = 6;
const std::array<tgridcolumn, projectcolumns> &projectgrid();
const std::array<tgridcolumn, cadloccolumns> &cadlocgrid();
// The cell texts as the grids show them; VISIBLE is drawn as a check box and
// has no text.
std::string projectcell(const tprojectentry &row, int column);
std::string cadloccell(const tcadlocentry &row, int column);
inline constexpr int visiblecolumn = 3;

// A register path relative to the data folder as one file name: the data
// folder, then the path with its separators made "/"; a full name stays.
std::string registerfile(std::string_view relative);

class tprojcad
{
  public:
    // Either table may be null (left out at start-up): nothing is listed from it.
    tprojcad(tprojectsdbfile *projects, tcadlocdbfile *cadloc);

    // Reads both tables afresh under the remembered boxes and order. The
    // cursor stays on its project when that is still listed, else goes to
    // the first row.
    void refresh();
    const std::vector<tprojectentry> &projects() const { return projects_; }
    const std::vector<tcadlocentry> &cadlocs() const { return cadlocs_; }
    // The row under the cursor, -1 with none.
    int current() const { return current_; }
    const tprojectentry *currentproject() const;
    // Moves the cursor; the cadastre locations follow it.
    void setcurrent(int row);
    // Puts the cursor on the project of (gs, path relative to the data folder),
    // compared as the register stores it; false when it is not listed.
    bool locate(std::string_view gs, std::string_view path);

    // The status boxes clicked: the register is filtered by them.
    void setstatuses(const tstatusboxes &boxes);
    const tstatusboxes &statuses() const { return statuses_; }
    // Leaving with "Изход": the boxes hold for the next showing.
    void rememberstatuses() const { projcadmemory().statuses = statuses_; }
    const std::string &filter() const { return filter_; }
    // A title clicked: when the register has a tag of the column's field name,
    // it becomes the order for the rest of the run. False otherwise.
    bool ordertitle(std::string_view field);
    const std::string &order() const { return projcadmemory().index; }

    // The map file of the current project; empty with none.
    std::string currentmapfile() const;
    // A cadastral source as a full name.
    static std::string cadastralfile(const tcadlocentry &row) { return registerfile(row.source); }

    // Deletes every cadastre location of the current project, then its
    // register row; false, with the tables as they were for what was not
    // done, when a table refused (it has said so).
    bool deletecurrent();
    // Deletes a location of the current project's list.
    bool deletecadloc(int row);
    // Shows or hides a location.
    void setvisible(int row, bool visible);
    // "Приемане на проект": accepted today.
    void acceptcurrent();
    // The current project becomes a working one, its map file editable.
    void workingcurrent();

  private:
    void readcadlocs();
    void savecurrent(int32_t status, const std::string &apprin);

    tprojectsdbfile *projects_table_;
    tcadlocdbfile *cadloc_table_;
    std::vector<tprojectentry> projects_;
    std::vector<tcadlocentry> cadlocs_;
    tstatusboxes statuses_;
    std::string filter_;
    int current_ = -1;
};
