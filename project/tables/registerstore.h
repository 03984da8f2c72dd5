// The project store's side of the map registration: the register and the
// cadastre locations of the table layer.
#pragma once

#include "mapdoc/services/registration.h"

class tregisterstore : public tregisterservice
{
  public:
    void close() override;
    bool find(std::string_view gs, std::string_view path, tprojectentry &row) override;
    void save(std::string_view gs, std::string_view path, tprojectentry &row) override;
    void savecadloc(const tcadlocentry &location) override;
};

// Makes the process-wide store the registration's register.
void registerregisterstore();
