// The project store's side of the text imports of a map: whole
// sub-compartment rows, species, composition and land-district rows, and the
// national land-district names.
#pragma once

#include "mapdoc/services/importsvc.h"

class timportstore : public timportservice
{
  public:
    std::unique_ptr<timporttables> opentables(std::string_view code, const std::string &mapname) override;
    std::string zemlname(std::string_view ekatte) override;
};

// Makes the process-wide store the map document's import service.
void registerimportstore();
