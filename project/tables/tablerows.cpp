/*
 * Small helpers for column reads, statements and row writes of the table objects.
 */
#include "project/tables/tablerows.h"

#include "foundation/strutil.h"
#include "platform/db/sql.h"
#include "project/tables/dbfile.h"

std::string keytext(const db::Table &t, int field)
{
    std::string text = t.asstring(field); // an engine error for a missing column
    // With a column width of 5, "12" comes back as "12" and three blanks.
    return padright(text, t.fields()[size_t(field)].width);
}

int32_t int32of(const db::Table &t, int field)
{
    return int32_t(t.asinteger(field));
}

std::string sqltable(const tdbfile &table)
{
    return db::quoteidentifier(table.name() + ".dbf");
}

bool editorappend(db::Table &t, bool found)
{
    if (found)
        t.edit();
    else
        t.append();
    return found;
}
