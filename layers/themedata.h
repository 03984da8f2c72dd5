// What the thematic layers read of a map's project while they classify its
// contours: the sub-compartment and compartment rows and the hunting
// contours' kinds, through the tables of the map's project holder.
#pragma once

#include "mapdoc/document/afile.h"
#include "mapdoc/services/projectsvc.h"
#include "project/tables/otdpod.h"

#include <string>
#include <string_view>

class thuntcontour;

// The stored table of the map's holder, null when there is none.
template <class T> T *themetable(tafile &map, tgstable which)
{
    tprojecttable *table = map.gs().table(which);
    return table ? dynamic_cast<T *>(table->dbfile()) : nullptr;
}

// The sub-compartment row (the name in MIK); a missing row or table gives the
// cleared record (sech1 and sech2 -1). Valid until the next call.
const tpodrec &podvalues(tafile &map, std::string_view otdel, std::string_view pod);
// The compartment row; a missing row gives tu and vt 0, a missing table vt 2.
totdfields otdelvalues(tafile &map, std::string_view otdel);
// The integer value of the column of the sub-compartment row; 0 when missing.
int32_t podfield(tafile &map, std::string_view otdel, std::string_view pod, std::string_view column);
// The integer value of the hunting contour's kind (TYPEL).
int32_t huntkind(tafile &map, const thuntcontour &contour);
