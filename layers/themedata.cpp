/*
 * Answers the thematic layers' questions about one project row at a time. A function gets its
 * table through the map's holder, reads by the row's key and returns a default, not an error, when
 * nothing is found.
 */
#include "layers/themedata.h"

#include "foundation/numtext.h"
#include "mapdoc/elements/contours.h"
#include "project/tables/hunting.h"

const tpodrec &podvalues(tafile &map, std::string_view otdel, std::string_view pod)
{
    static tpodrec rec;
    tpodbfile *table = themetable<tpodbfile>(map, tgstable::pod);
    // Either failure ends in newpodrec, which also replaces what an earlier call left in the
    // static record.
    if (!table || !table->readrec(otdel, pod, true, rec))
        newpodrec(otdel, pod, rec);
    return rec;
}

totdfields otdelvalues(tafile &map, std::string_view otdel)
{
    totdfields rec;
    map.gs().readotdelrec(otdel, rec);
    return rec;
}

int32_t podfield(tafile &map, std::string_view otdel, std::string_view pod, std::string_view column)
{
    int32_t value = 0;
    if (tpodbfile *table = themetable<tpodbfile>(map, tgstable::pod))
        table->getint(otdel, pod, true, column, value);
    return value;
}

int32_t huntkind(tafile &map, const thuntcontour &contour)
{
    tlcdbfile *table = themetable<tlcdbfile>(map, tgstable::lc);
    if (!table)
        return 0;
    tlovrec row;
    table->readname(contour.region, contour.subnumber, contour.areanumber, contour.contournumber, row);
    return valint(row.typel);
}
