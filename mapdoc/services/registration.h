// Entering a map file in the project register and its cadastral files in the
// cadastre locations, through the register the project store registers.
#pragma once

#include "mapdoc/services/projectsvc.h"

#include <cstdint>
#include <string>
#include <string_view>

// The project register and the cadastre locations as the registration sees
// them. The project store implements it; while none is registered, or when
// its tables cannot be opened, registering does nothing.
class tregisterservice
{
  public:
    virtual ~tregisterservice() = default;
    // Closes the register table, so that the next lookup opens it afresh.
    virtual void close() = 0;
    // The row of (gs, path upper-cased); not found: a new row with id 0 and year 1900.
    virtual bool find(std::string_view gs, std::string_view path, tprojectentry &row) = 0;
    // Overwrites the key's row, keeping its PROJID, or appends one with the
    // largest PROJID plus 1; the row takes the id either way.
    virtual void save(std::string_view gs, std::string_view path, tprojectentry &row) = 0;
    // Under the key (projid, eknm): updated when present, appended otherwise.
    virtual void savecadloc(const tcadlocentry &location) = 0;
};
tregisterservice *registerservice();
void setregisterservice(tregisterservice *service);

// Enters the map in the register under its path relative to the data folder
// when it is not there yet, starting from the row of oldname (when given and
// registered); the map takes the row's PROJID. Its cadastral files with a
// land district loaded become cadastre locations of the project. Nothing for
// a map without a forestry code.
void registerproject(tafile &map, std::string_view oldname);

// GOD of a register row: the number after the second "." of an exchange date
// ("12.03.2019" gives 2019); 0 when there is none.
int32_t exchangeyear(std::string_view date);

class tafilec;
// The register's entry for a cadastral file of the project: visible, dated
// today, its source relative to the data folder.
tcadlocentry cadlocation(int32_t projid, const tafilec &file);
