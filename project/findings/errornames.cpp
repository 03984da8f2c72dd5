/*
 * Gives the error catalogue functions that find a code in a nomenclature table and return the NAME
 * of its row. Registering only stores them; the module and table are fetched anew on each lookup.
 */
#include "project/findings/errornames.h"

#include "foundation/strutil.h"
#include "platform/db/dbf.h"
#include "project/tables/dmnom.h"
#include "project/findings/errors.h"
#include "project/exchange/zemformat.h"

#include <string>
#include <string_view>

namespace
{

// NAME of the row with the key on the table's code tag.
std::string nameof(std::string_view component, std::string_view key)
{
    T_dmNom *dm = _dmNom();
    db::Table *t = dm ? dm->table(component) : nullptr;
    // CheckErrorDetail passes codes right-aligned in 4 characters, such as "  12", so the key is
    // trimmed before the search.
    const std::string code = trimblanks(key);
    if (!t || code.empty())
        return {};
    try {
        if (t->findkey({code}))
            return t->asstring("NAME");
    } catch (const db::Error &) {
        // A key the column cannot hold names nothing.
    }
    return {};
}

} // namespace

void registererrornames()
{
    terrornamesources s;
    s.forestkind = [](int32_t code) { return nameof("tNVG", std::to_string(code)); };
    s.vsname = [](std::string_view code) { return nameof("tNVS", code); };
    s.vtname = [](std::string_view code) { return nameof("tNVT", code); };
    s.ntpinfo = [](std::string_view code) { return nameof("tNntp", code); };
    s.fieldname = ExchangeFieldName;
    seterrornamesources(std::move(s));
}
