/*
 * Copies a record's fields to an array, compares them with it and writes them back. Values are
 * matched by position alone, so the field order must not change in between.
 */
#include "foundation/tablerow.h"

#include "foundation/ask.h"

#include <algorithm>
#include <exception>

void rowtoarray(const trecord &table, tav &values)
{
    const int n = table.fieldcount();
    values.assign(static_cast<size_t>(std::max(n, 0)), tfieldvalue{});
    for (int i = 0; i < n; ++i) {
        try {
            values[i] = table.fieldvalue(i);
        } catch (const std::exception &e) {
            // The message does not end the loop; the field keeps its empty value.
            plainmessage(e.what());
        }
    }
}

bool rowdiffers(const tav &values, const trecord &table)
{
    const int n = table.fieldcount();
    for (int i = 0; i < n; ++i) {
        // A short array counts as different, while surplus values are ignored.
        if (static_cast<size_t>(i) >= values.size())
            return true;
        tfieldvalue current;
        try {
            current = table.fieldvalue(i);
        } catch (const std::exception &) {
            // Read as rowtoarray reads it: empty.
        }
        if (current != values[i])
            return true;
    }
    return false;
}

void arraytorow(const tav &values, trecord &table)
{
    table.edit();
    const int n = std::min<int>(table.fieldcount(), static_cast<int>(values.size()));
    for (int i = 0; i < n; ++i) {
        // Autoincrement fields are not written, so the record keeps its own number.
        if (table.autoincrement(i))
            continue;
        try {
            table.setfieldvalue(i, values[i]);
        } catch (const std::exception &) {
            // A field that refuses its value keeps the one it had.
        }
    }
    table.post();
}
