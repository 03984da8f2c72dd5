/*
 * Supplies the texts of the map file page and the sketch margin page, checks what was typed and
 * writes it back. Each page's fill keeps the texts it showed; validate and apply compare against
 * them, so an untouched field is neither parsed nor rounded to its displayed decimals. The caller
 * should validate before applying, because apply passes over text it cannot read. Changes to the
 * map's area and coordinate system also go to the project's row in the register, which is read
 * again before each write.
 */
#include "shell/optfile.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/services/registration.h"
#include "shell/typednum.h"

namespace
{

// The register row of the map's project: (enterprise code, path relative to
// the data folder, upper-cased); null when nothing can be registered.
tregisterservice *projectrow(const tafile &map, std::string &key)
{
    tregisterservice *reg = registerservice();
    if (!reg || !map.gs().hascode())
        return nullptr;
    // Set only when a register is returned; on null the key keeps the caller's value.
    key = cp1251::uppercase(relativetodatadir(map.name));
    // Read afresh: another program may have changed the table.
    reg->close();
    return reg;
}

// The row as the register holds it now, else the map's record: what another
// form changed in the row since the map was opened stays.
void writetarea(tafile &map)
{
    std::string key;
    tregisterservice *reg = projectrow(map, key);
    if (!reg)
        return;
    tprojectentry row;
    if (!reg->find(map.gs().code(), key, row)) {
        row = map.project;
        row.gs = map.gs().code();
        row.path = key;
    }
    // The area is the one field taken from the map when the row already exists.
    row.tarea = map.project.tarea;
    reg->save(map.gs().code(), key, row);
    // The map's record takes the row's id as it stands after the save.
    map.project.projid = row.projid;
}

// Updates an existing row only; unlike writetarea, it does not create one.
void writesystem(tafile &map)
{
    std::string key;
    tregisterservice *reg = projectrow(map, key);
    tprojectentry row;
    if (!reg || !reg->find(map.gs().code(), key, row))
        return;
    row.cs = map.csystem;
    reg->save(map.gs().code(), key, row);
}

} // namespace

std::vector<std::string> systemitems()
{
    std::vector<std::string> items;
    for (int32_t cs = firstcoordsys; cs <= lastcoordsys; ++cs)
        items.push_back(coordsys(cs).longname);
    return items;
}

tmapfilepage::tmapfilepage(tafile &map) : map_(map), startsystem_(map.csystem)
{
    fill();
}

void tmapfilepage::fill()
{
    tmapfileview v;
    v.filename = map_.name;
    v.firma = miktowin(map_.header1);
    v.programa = miktowin(map_.header2);
    v.version = map_.project.zemver;
    v.year = std::to_string(map_.project.god);
    if (map_.gs().hascode()) {
        v.gscode = map_.gs().code();
        v.gsname = map_.gs().name();
        v.rdgname = map_.gs().rdgname();
    }
    // Items are one above the system number, with 0 for a number that is not valid: system 3 shows
    // as item 4, and apply subtracts the 1 again.
    v.systemitem = validcoordsys(map_.csystem) ? map_.csystem + 1 : 0;
    v.east = doubletostr(map_.originx, 12, 2);
    v.north = doubletostr(map_.originy, 12, 2);
    v.area = doubletostr(map_.project.tarea, 9, 3);
    view_ = std::move(v);
}

std::string tmapfilepage::validate(std::string_view area) const
{
    double v = 0;
    if (area == view_.area || typeddouble(area, v))
        return {};
    return notanumber(area);
}

// A changed area alone goes to the register without saving the map file. A changed system saves
// the file, and a failed save is the only case that returns false.
bool tmapfilepage::apply(int32_t systemitem, std::string_view area)
{
    map_.csystem = systemitem - 1;
    double v = 0;
    if (area != view_.area && typeddouble(area, v) && v != map_.project.tarea) {
        map_.project.tarea = v;
        writetarea(map_);
    }
    if (!systemchanged())
        return true;
    map_.project.cs = map_.csystem;
    // Before writesystem, so the register does not get a system that the file failed to store.
    if (!map_.save(map_.name))
        return false;
    writesystem(map_);
    return true;
}

bool tmapfilepage::systemchanged() const
{
    return map_.csystem != startsystem_;
}

void tsketchpage::fill()
{
    work_ = sketchparams();
    // Left, right, top, bottom: the same order as in apply and as the index validate returns.
    const std::array<double, margincount> margins{work_.lmargin, work_.rmargin, work_.tmargin, work_.bmargin};
    for (int i = 0; i < margincount; ++i)
        shown_[size_t(i)] = doubletostr(margins[size_t(i)], 4, 1);
}

// Returns the index of the first margin that cannot be read, with its message, or -1 with the
// message cleared.
int tsketchpage::validate(const std::array<std::string, margincount> &margins, std::string &message) const
{
    for (int i = 0; i < margincount; ++i) {
        const std::string &text = margins[size_t(i)];
        double v = 0;
        if (text != shown_[size_t(i)] && !typeddouble(text, v)) {
            message = notanumber(text);
            return i;
        }
    }
    message.clear();
    return -1;
}

void tsketchpage::apply(const std::array<std::string, margincount> &margins, bool razshirenie)
{
    const std::array<double *, margincount> values{&work_.lmargin, &work_.rmargin, &work_.tmargin,
                                                   &work_.bmargin};
    for (int i = 0; i < margincount; ++i) {
        double v = 0;
        // Parsed into a local first, so unreadable text leaves the margin as it was.
        if (margins[size_t(i)] != shown_[size_t(i)] && typeddouble(margins[size_t(i)], v))
            *values[size_t(i)] = v;
    }
    work_.razshirenie = razshirenie;
    // The settings are replaced in one step, after all margins are in the working copy.
    sketchparams() = work_;
}

std::string scaletext(float scale)
{
    return doubletostr(scale, 0, 0);
}

// An empty result means success; scale is written only then.
std::string typedscale(std::string_view text, float &scale)
{
    float v = 0;
    if (!typedsingle(text, v))
        return notanumber(text);
    if (v <= 0)
        return std::string("Мащабът трябва да е по-голям от 0."_w);
    scale = v;
    return {};
}
