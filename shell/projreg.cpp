/*
 * Ties an open map to its row in the project register, looked up by the map's code and its
 * upper-case path relative to the data folder. The project functions find or fill the row, save it
 * when needed and copy it with its projid into the map. projectworking() and registercadlocation()
 * rely on that copy, so one of them has to succeed first.
 */
#include "shell/projreg.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/registration.h"
#include "project/tables/projects.h"

#include <charconv>
#include <string>

namespace
{

constexpr std::size_t datewidth = 10;

struct tlookup {
    tregisterservice *reg = nullptr;
    std::string gs, key;
    tprojectentry row;
    bool found = false;
};

// Steps 1 to 4 of the lookup; false when nothing can be registered.
bool lookup(const tafile &map, tlookup &l)
{
    l.reg = registerservice();
    if (!l.reg || !map.gs().hascode())
        return false;
    l.gs = map.gs().code();
    l.row.gs = l.gs;
    l.row.god = 1900;
    l.row.path = cp1251::uppercase(map.name);
    // The table is read afresh: another program may have changed it.
    l.reg->close();
    l.key = cp1251::uppercase(relativetodatadir(map.name));
    l.found = l.reg->find(l.gs, l.key, l.row);
    return true;
}

void fillfromexchange(const tafile &map, tprojectentry &row)
{
    row.firma = miktowin(map.exchangefirm);
    row.zemdata = map.exchangedate.substr(0, datewidth);
    row.god = registeryear(map.exchangedate);
    row.gsime = map.gs().name();
    row.cs = map.csystem;
}

void keep(tafile &map, tlookup &l)
{
    // The path becomes the key first, so that the saved row and the map's copy both carry the path
    // later lookups search by.
    l.row.path = l.key;
    l.reg->save(l.gs, l.key, l.row);
    map.projid = l.row.projid;
    map.project = l.row;
}

} // namespace

// Reads what follows the second dot: "15.03.2004" gives 2004. "15.03.2004x" gives 0, since
// from_chars stops at the x, short of the end; an empty or overflowing year gives 0 too.
int32_t registeryear(std::string_view date)
{
    std::string rest(date), field;
    cutfield(rest, '.', field);
    cutfield(rest, '.', field);
    const std::string text = trimspaces(rest);
    int32_t year = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, year);
    if (text.empty() || ec != std::errc() || ptr != end)
        return 0;
    return year;
}

bool findelsecreateproject(tafile &map)
{
    tlookup l;
    if (!lookup(map, l))
        return false;
    if (l.found) {
        // A found row is saved again only when its name is missing or its system differs from the
        // map's; otherwise it is just copied into the map.
        if (l.row.gsime.empty() || l.row.cs != map.csystem) {
            l.row.gsime = map.gs().name();
            l.row.cs = map.csystem;
            keep(map, l);
        } else {
            map.projid = l.row.projid;
            map.project = l.row;
        }
        return true;
    }
    fillfromexchange(map, l.row);
    keep(map, l);
    return true;
}

bool rewriteproject(tafile &map)
{
    tlookup l;
    if (!lookup(map, l))
        return false;
    // Fields that fillfromexchange does not set, such as the status, stay as the lookup left them.
    fillfromexchange(map, l.row);
    l.row.testdate = todaytext().substr(0, datewidth);
    keep(map, l);
    return true;
}

bool projectworking(const tafile &map)
{
    return map.project.status == psWorking;
}

void registercadlocation(const tafile &map, const tafilec &file)
{
    tregisterservice *reg = registerservice();
    if (!reg || !map.gs().hascode() || file.zemlcode().empty())
        return;
    reg->savecadloc(cadlocation(map.projid, file));
}
