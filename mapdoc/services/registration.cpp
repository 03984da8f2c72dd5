/*
 * Enters a map in the project register and files its cadastral maps as locations of that project.
 * The row is looked up by forestry code and relative path, built and saved only when absent, then
 * copied into the map; its id keys the locations. Without a registered service or a forestry code
 * nothing happens.
 */
#include "mapdoc/services/registration.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/services/cadsvc.h"

namespace
{

tregisterservice *theregister = nullptr;

constexpr std::size_t datewidth = 10;

tprojectentry newentry(std::string_view gs, std::string_view path)
{
    tprojectentry row;
    row.gs = gs;
    row.god = 1900;
    row.path = cp1251::uppercase(path);
    return row;
}

} // namespace

tregisterservice *registerservice()
{
    return theregister;
}

void setregisterservice(tregisterservice *service)
{
    theregister = service;
}

int32_t exchangeyear(std::string_view date)
{
    // For "12.03.2019" the first cut leaves "03.2019" and the second "2019".
    std::string rest(date), field;
    cutfield(rest, '.', field);
    cutfield(rest, '.', field);
    return vallong(rest);
}

void registerproject(tafile &map, std::string_view oldname)
{
    tregisterservice *reg = registerservice();
    if (!map.gs().hascode() || !reg)
        return;
    const std::string &gs = map.gs().code();
    tprojectentry row = newentry(gs, map.name);
    reg->close();
    const std::string path = relativetodatadir(map.name);
    if (!reg->find(gs, path, row)) {
        row.firma = miktowin(map.exchangefirm);
        row.zemdata = map.exchangedate.substr(0, datewidth);
        row.god = exchangeyear(row.zemdata);
        if (!oldname.empty()) {
            // The old row replaces everything set above, so this map's own name, system and path
            // must be filled in after it.
            tprojectentry old;
            if (reg->find(gs, relativetodatadir(oldname), old))
                row = old;
        }
        row.gsime = map.gs().name();
        row.cs = map.csystem;
        row.path = cp1251::uppercase(path);
        reg->save(gs, path, row);
    }
    // Read after the save, which gives a new row its id.
    map.projid = row.projid;
    map.project = row;
    const tafileccollection &files = map.cadastres();
    for (int32_t i = 0; i < files.count(); ++i) {
        const tafilec &file = *files.at(i);
        // Reached for a project already registered too; a file without a land district is skipped,
        // since the district code is part of the location's key.
        if (!file.zemlcode().empty())
            reg->savecadloc(cadlocation(row.projid, file));
    }
}

tcadlocentry cadlocation(int32_t projid, const tafilec &file)
{
    tcadlocentry location;
    location.projid = projid;
    location.eknm = file.zemlcode();
    location.visible = true;
    location.source = relativetodatadir(file.name());
    location.datein = todaytext().substr(0, datewidth);
    location.ftype = file.ftype();
    return location;
}
