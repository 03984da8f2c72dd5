/*
 * Keeps an in-memory copy of the project register and of one project's cadastre locations, to be
 * shown and changed. refresh() reads the register under the order and filter into projects_, puts
 * the cursor current_ back and loads cadlocs_ for that row; it has to run after construction,
 * which reads nothing. A change goes to the table first and the copy is then read again, so
 * pointers into the lists do not outlive it. The order lives in projcadmemory(), shared by every
 * tprojcad.
 */
#include "shell/projcad.h"

#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "geodesy/csystem.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>

namespace
{

// The position here is the column number projectcell switches on, so the two have to be changed
// together.
const std::array<tgridcolumn, projectcolumns> projectdef = {{
    {"GS", "Код"_w},
    {"GSIME", "Име"_w},
    {"GOD", "Година"_w},
    {"PATH", "Директория на проекта"_w},
    {"STATUS", "Статус"_w},
    {"TESTDATE", "Дата на тест"_w},
    {"APPRIN", "Дата на приемане"_w},
    {"FIRMA", "Фирма"_w},
    {"CS", "Координатна система"_w},
    {"ZEMVER", "Версия zem"_w},
    {"TAREA", "Обща площ ха"_w},
}};

const std::array<tgridcolumn, cadloccolumns> cadlocdef = {{
    {"EKNM", "ЕКАТТЕ"_w},
    {"zemlime", "Име на землище"_w},
    {"SOURCE", "Източник"_w},
    {"VISIBLE", "Видим"_w},
    {"DATEIN", "Дата на приемане"_w},
    {"FTYPE", "Тип на файла"_w},
}};

// A path as the register compares it: upper case, one kind of separator.
std::string pathkey(std::string_view path)
{
    // Both sides of a comparison go through here, so "Gs1\a.map" and "GS1/A.MAP" give the same
    // key.
    std::string key = cp1251::uppercase(trimblanks(path));
    replacechar(key, '\\', '/');
    return key;
}

// The register's index and filter are the form's while it reads them; the
// registration that searches the same table afterwards sees neither.
class tviewscope
{
  public:
    explicit tviewscope(db::Table &t) : t_(t), index_(t.indexname()) {}
    ~tviewscope()
    {
        t_.setfiltered(false);
        // setindex may throw, and an exception leaving a destructor would end the program, so a
        // failure is swallowed here.
        try {
            t_.setindex(index_);
        } catch (const db::Error &) {
        }
    }
    tviewscope(const tviewscope &) = delete;
    tviewscope &operator=(const tviewscope &) = delete;

  private:
    db::Table &t_;
    std::string index_;
};

std::string field(const db::Table &t, std::string_view name)
{
    // A column the register lacks and a value that cannot be read both give an empty text, so one
    // bad field does not stop the listing.
    const int f = t.findfield(name);
    if (f < 0)
        return {};
    try {
        return t.asstring(f);
    } catch (const db::Error &) {
        return {};
    }
}

int32_t number(const db::Table &t, std::string_view name)
{
    const int f = t.findfield(name);
    if (f < 0)
        return 0;
    try {
        return int32_t(t.asinteger(f));
    } catch (const db::Error &) {
        return 0;
    }
}

std::string date(const db::Table &t, std::string_view name)
{
    const int f = t.findfield(name);
    // Cut to ten characters, the length of a date such as 31.12.2004; a shorter text stays whole.
    return f < 0 ? std::string() : getdatefield(t, f).substr(0, 10);
}

tprojectentry readproject(const db::Table &t)
{
    tprojectentry row;
    row.projid = number(t, "PROJID");
    row.gs = field(t, "GS");
    row.god = number(t, "GOD");
    row.firma = field(t, "FIRMA");
    row.path = field(t, "PATH");
    row.status = number(t, "STATUS");
    row.testdate = date(t, "TESTDATE");
    row.apprin = date(t, "APPRIN");
    row.zemdata = date(t, "ZEMDATA");
    row.gsime = field(t, "GSIME");
    row.zemver = field(t, "ZEMVER");
    row.cs = number(t, "CS");
    const int area = t.findfield("TAREA");
    try {
        row.tarea = area < 0 ? 0 : t.asfloat(area);
    } catch (const db::Error &) {
        row.tarea = 0;
    }
    return row;
}

} // namespace

tprojcadmemory &projcadmemory()
{
    static tprojcadmemory memory;
    return memory;
}

std::string statusfilter(const tstatusboxes &boxes)
{
    if (boxes[0] && boxes[1] && boxes[2])
        return {};
    if (!boxes[0] && !boxes[1] && !boxes[2])
        return "STATUS>3";
    // The box index is the status number: boxes 0 and 2 give "STATUS=0 or STATUS=2".
    std::string filter;
    for (int status = 0; status < 3; ++status)
        if (boxes[size_t(status)])
            filter += (filter.empty() ? "STATUS=" : " or STATUS=") + std::to_string(status);
    return filter;
}

std::string statustext(int32_t status)
{
    switch (status) {
    case psTested:
        return std::string("тестван"_w);
    case psAccepted:
        return std::string("приет"_w);
    case psWorking:
        return std::string("работен"_w);
    }
    return std::to_string(status);
}

const std::array<tgridcolumn, projectcolumns> &projectgrid()
{
    return projectdef;
}

const std::array<tgridcolumn, cadloccolumns> &cadlocgrid()
{
    return cadlocdef;
}

std::string projectcell(const tprojectentry &row, int column)
{
    switch (column) {
    case 0:
        return row.gs;
    case 1:
        return row.gsime;
    case 2:
        return std::to_string(row.god);
    case 3:
        return row.path;
    case 4:
        return statustext(row.status);
    case 5:
        return row.testdate;
    case 6:
        return row.apprin;
    case 7:
        return row.firma;
    case 8:
        // coordsys is asked only for a number that passes validcoordsys; any other is shown as the
        // number itself.
        return validcoordsys(row.cs) ? coordsys(row.cs).longname : std::to_string(row.cs);
    case 9:
        return row.zemver;
    case 10:
        return doubletostr(row.tarea, 0, 3);
    }
    return {};
}

std::string cadloccell(const tcadlocentry &row, int column)
{
    switch (column) {
    case 0:
        return row.eknm;
    case 1:
        return zemlname(row.eknm);
    case 2:
        return row.source;
    case 4:
        return row.datein;
    case 5:
        return row.ftype;
    }
    return {};
}

// "GS1\A.MAP" gives the data folder followed by "GS1/A.MAP". The separators are turned first, so
// one test for '/' finds a full name; an empty name gives the data folder alone.
std::string registerfile(std::string_view relative)
{
    std::string name(trimblanks(relative));
    replacechar(name, '\\', '/');
    // A map outside the data folder is registered under its full name.
    if (!name.empty() && name.front() == '/')
        return name;
    return datafolder() + name;
}

// filter_ is built from statuses_, which works because the class declares statuses_ first; members
// are initialised in the order of declaration, whatever the order written here.
tprojcad::tprojcad(tprojectsdbfile *projects, tcadlocdbfile *cadloc)
    : projects_table_(projects), cadloc_table_(cadloc), statuses_(projcadmemory().statuses),
      filter_(statusfilter(statuses_))
{
}

void tprojcad::refresh()
{
    // The code and path are copied because was points into projects_, which is cleared before they
    // are needed.
    const tprojectentry *was = currentproject();
    const std::string gs = was ? was->gs : std::string(), path = was ? was->path : std::string();
    const bool had = was != nullptr;
    projects_.clear();
    if (projects_table_ && projects_table_->isactive()) {
        db::Table &t = projects_table_->dataset();
        // Lives to the end of this block, so the filter is off and the index put back before the
        // locations are read below.
        tviewscope scope(t);
        try {
            t.setindex(order());
        } catch (const db::Error &) {
            // A register without the tag is listed in its own order.
        }
        if (!filter_.empty()) {
            t.setfilter(filter_);
            t.setfiltered(true);
        }
        for (t.first(); !t.eof(); t.next())
            projects_.push_back(readproject(t));
    }
    // The first row is the fallback. locate() moves the cursor and reads the locations itself
    // through setcurrent(), so readcadlocs() is called here only when it found nothing or there
    // was no project to look for.
    current_ = projects_.empty() ? -1 : 0;
    if (!had || !locate(gs, path))
        readcadlocs();
}

const tprojectentry *tprojcad::currentproject() const
{
    return current_ >= 0 && size_t(current_) < projects_.size() ? &projects_[size_t(current_)] : nullptr;
}

void tprojcad::setcurrent(int row)
{
    // A row out of range leaves the cursor where it is: with 5 projects and the cursor on 2,
    // setcurrent(7) keeps 2. An empty list gives -1.
    current_ = row >= 0 && size_t(row) < projects_.size() ? row : (projects_.empty() ? -1 : current_);
    readcadlocs();
}

bool tprojcad::locate(std::string_view gs, std::string_view path)
{
    const std::string key = pathkey(path);
    for (size_t i = 0; i < projects_.size(); ++i)
        if (projects_[i].gs == gs && pathkey(projects_[i].path) == key) {
            setcurrent(int(i));
            return true;
        }
    return false;
}

void tprojcad::readcadlocs()
{
    cadlocs_.clear();
    const tprojectentry *project = currentproject();
    if (!project || !cadloc_table_)
        return;
    const std::unique_ptr<tcollection> list = cadloc_table_->list(project->projid);
    for (int32_t i = 0; i < list->count(); ++i) {
        const tcadloc &row = *list->at<tcadloc>(i);
        cadlocs_.push_back({row.projid, row.eknm, row.visible, row.source, row.datein, row.ftype});
    }
}

void tprojcad::setstatuses(const tstatusboxes &boxes)
{
    statuses_ = boxes;
    filter_ = statusfilter(boxes);
    refresh();
}

bool tprojcad::ordertitle(std::string_view field)
{
    if (!projects_table_ || !projects_table_->isactive())
        return false;
    for (const std::string &tag : projects_table_->dataset().tags())
        if (cp1251::sametext(tag, field)) {
            // The tag is stored in the table's own spelling, and before refresh(), which reads it
            // through order().
            projcadmemory().index = tag;
            refresh();
            return true;
        }
    return false;
}

std::string tprojcad::currentmapfile() const
{
    const tprojectentry *project = currentproject();
    return project ? registerfile(project->path) : std::string();
}

bool tprojcad::deletecurrent()
{
    const tprojectentry *project = currentproject();
    if (!project || !projects_table_)
        return false;
    const tprojectentry row = *project;
    // The locations go first: a project row is never gone while rows that
    // name its id stay behind for a later project of the same id.
    const bool done =
        (!cadloc_table_ || cadloc_table_->remove(row.projid)) && projects_table_->remove(row.gs, row.path);
    // If the first removal fails, the register row is not touched; if the second fails, the
    // locations are already gone. The lists are therefore read again either way.
    refresh();
    return done;
}

bool tprojcad::deletecadloc(int row)
{
    const tprojectentry *project = currentproject();
    if (!project || !cadloc_table_ || row < 0 || size_t(row) >= cadlocs_.size())
        return false;
    const bool done = cadloc_table_->remove(project->projid, cadlocs_[size_t(row)].eknm);
    readcadlocs();
    return done;
}

void tprojcad::setvisible(int row, bool visible)
{
    const tprojectentry *project = currentproject();
    if (!project || !cadloc_table_ || row < 0 || size_t(row) >= cadlocs_.size())
        return;
    const tcadlocentry &entry = cadlocs_[size_t(row)];
    tcadloc location;
    // save() is given a whole record, so the unchanged fields are carried over from the listed
    // row. init takes them in another order than the list in readcadlocs().
    location.init(entry.projid, entry.ftype, entry.source, entry.eknm);
    location.datein = entry.datein;
    location.visible = visible;
    cadloc_table_->save(project->projid, location.eknm, location);
    readcadlocs();
}

void tprojcad::acceptcurrent()
{
    savecurrent(psAccepted, todaytext().substr(0, 10));
}

void tprojcad::workingcurrent()
{
    if (const tprojectentry *project = currentproject())
        savecurrent(psWorking, project->apprin);
}

void tprojcad::savecurrent(int32_t status, const std::string &apprin)
{
    const tprojectentry *project = currentproject();
    if (!project || !projects_table_)
        return;
    // The whole record is saved, so every field has to be carried over from the listed row; one
    // left out would not reach the table with its old value.
    tproject row;
    row.init(project->projid, project->gs, project->god, project->firma, project->path);
    row.status = status;
    row.testdate = project->testdate;
    // For workingcurrent() apprin refers to a string inside projects_, so it has to be copied
    // before refresh() clears that list.
    row.apprin = apprin;
    row.zemdata = project->zemdata;
    row.gsime = project->gsime;
    row.zemver = project->zemver;
    row.cs = project->cs;
    row.tarea = project->tarea;
    projects_table_->save(project->gs, project->path, row);
    // When the new status is not among the checked boxes, the project leaves the list and the
    // cursor goes to the first row.
    refresh();
}
