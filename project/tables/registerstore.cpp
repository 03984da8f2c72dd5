/*
 * Stands between the map registration and the table layer: each call fetches the table object anew
 * and translates rows between the registration's record types and the tables' own. The layer gives
 * null outside its startup and shutdown or for a table it left out; the saves then do nothing, and
 * find answers with a made-up row.
 */
#include "project/tables/registerstore.h"

#include "project/tables/projects.h"
#include "project/tables/tablelayer.h"

namespace
{

// The columns after the key, by the same names on both sides.
template <class From, class To> void copydetails(const From &from, To &to)
{
    to.status = from.status;
    to.testdate = from.testdate;
    to.apprin = from.apprin;
    to.zemdata = from.zemdata;
    to.gsime = from.gsime;
    to.zemver = from.zemver;
    to.tarea = from.tarea;
    to.cs = from.cs;
}

void toentry(const tproject &from, tprojectentry &to)
{
    to.projid = from.projid;
    to.gs = from.gs;
    to.god = from.god;
    to.firma = from.firma;
    to.path = from.path;
    copydetails(from, to);
}

void torow(const tprojectentry &from, tproject &to)
{
    to.init(from.projid, from.gs, from.god, from.firma, from.path);
    copydetails(from, to);
}

} // namespace

void tregisterstore::close()
{
    if (tprojectsdbfile *projects = tablelayer().projects())
        projects->close();
}

bool tregisterstore::find(std::string_view gs, std::string_view path, tprojectentry &row)
{
    tproject found;
    bool present = false;
    // Without a register the caller still gets a row with its own gs and path, projid 0 and god
    // 1900, next to the answer false.
    if (tprojectsdbfile *projects = tablelayer().projects())
        present = projects->find(gs, path, found);
    else
        found.init(0, gs, 1900, {}, path);
    row = tprojectentry{};
    toentry(found, row);
    return present;
}

void tregisterstore::save(std::string_view gs, std::string_view path, tprojectentry &row)
{
    tprojectsdbfile *projects = tablelayer().projects();
    if (!projects)
        return;
    tproject stored;
    torow(row, stored);
    projects->save(gs, path, stored);
    // The projid may have been set by the save, so the caller's row takes it over.
    row.projid = stored.projid;
}

void tregisterstore::savecadloc(const tcadlocentry &location)
{
    tcadlocdbfile *locations = tablelayer().cadloc();
    if (!locations)
        return;
    tcadloc row;
    row.init(location.projid, location.ftype, location.source, location.eknm);
    row.visible = location.visible;
    row.datein = location.datein;
    locations->save(location.projid, location.eknm, row);
}

void registerregisterstore()
{
    // Lives until exit, so the pointer handed over stays valid.
    static tregisterstore store;
    setregisterservice(&store);
}
