/*
 * Finds the folder and code of a map's project and opens local SQL over that folder. The
 * constructor checks the code before it opens anything, because the same code later goes into
 * statement text as part of table names.
 */
#include "forest/ui/projectsql.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"

tprojectplace projectplace(const tafile &map)
{
    tprojectplace place;
    std::string name, extension;
    splitfilename(map.name, place.folder, name, extension);
    // A bare file name gives an empty folder. It stays empty, since adding the separator would
    // turn it into the root.
    if (!place.folder.empty() && place.folder.back() != '/' && place.folder.back() != '\\')
        place.folder += '/';
    place.code = map.gs().code();
    return place;
}

tprojectsql::tprojectsql(const tprojectplace &place) : place_(place)
{
    if (!db::validtablename(place_.code + "tu.dbf"))
        throw db::SqlError(std::string("Невалиден код на проект: "_w) + place_.code);
    database_ =
        std::make_unique<db::Database>(nativepath(place_.folder.empty() ? std::string(".") : place_.folder));
}

std::string tprojectsql::table(std::string_view suffix) const
{
    return db::quoteidentifier(place_.code + std::string(suffix) + ".dbf");
}

bool tprojectsql::hasrow(std::string_view suffix, std::string_view column, int64_t value)
{
    // The value is bound, but the column goes in as plain text, so callers must pass a fixed name.
    db::Query q(*database_,
                "SELECT 1 FROM " + table(suffix) + " WHERE " + std::string(column) + " = ? LIMIT 1");
    q.bind(1, value);
    return q.step();
}
