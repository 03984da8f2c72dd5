/*
 * Compares the balance rows of one project with each other and records a finding for each column
 * in which a compared pair differs. The rows are read once into a list; a nested walk pairs rows
 * of the same vg, and comparedpair decides which table numbers belong together. It needs a project
 * code and at least one row of table 3.
 */
#include "project/checks/gtcheck.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/projtables.h"

#include <memory>
#include <string>

namespace
{

constexpr int32_t gtcode = 167;

// Table 1 is compared with 3 and table 2 with 4.
bool comparedpair(int32_t a, int32_t b)
{
    return (a == 1 && b == 3) || (a == 2 && b == 4);
}

} // namespace

void check1gt(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    begincheck(progress, "Тест 1ГТ"_w, map.otdels().count(), errors, {});
    if (!map.gs().hascode())
        return;
    // Old findings go before the table is read, so they are gone even when the message below ends
    // the check.
    errors.deletecode(gtcode);
    togf1dbfile table(map.name, map.gs().code());
    if (table.isactive())
        table.pack();
    const std::unique_ptr<togf1list> rows = table.readall();
    bool read = false;
    for (int32_t i = 0; i < rows->count() && !read; ++i)
        read = rows->row(i)->tnum == 3;
    if (!read) {
        showmsg("Не е прочетен 1ГТ excel."_w);
        return;
    }
    for (int32_t i = 0; i < rows->count(); ++i) {
        const togf1row &a = *rows->row(i);
        // Stopping at the first larger vg counts on rows sorted by vg, with tables 1 and 2 ahead
        // of 3 and 4 within it.
        for (int32_t j = i + 1; j < rows->count() && rows->row(j)->vg <= a.vg; ++j) {
            const togf1row &b = *rows->row(j);
            if (b.vg != a.vg || !comparedpair(a.tnum, b.tnum))
                continue;
            for (int32_t column = 1; column <= 9; ++column) {
                const double difference = a.c[column - 1] - b.c[column - 1];
                // Column 6 of table 1 is left out of the comparison; table 2 is compared in all
                // nine columns.
                if (a.c[column - 1] == b.c[column - 1] || (a.tnum == 1 && column == 6))
                    continue;
                errors.append(
                    terror(gtcode, {}, std::to_string(a.vg), 0, a.tnum, column, difference, 0, {}, {}, {}));
            }
        }
    }
}
