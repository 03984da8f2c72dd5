// The cadastral register's forms as the map window reaches them: the run's
// cadastral data module, the property search and the property and building
// cards, registered at start-up.
#pragma once

#include "cadastre/register/dmcaddata.h"
#include "shell/ui/cadforms.h"

class tcadregisterforms : public tcadformsif
{
  public:
    // Registers itself; the module serves no district yet.
    tcadregisterforms();
    // Takes itself back out of the shell.
    ~tcadregisterforms() override;
    tcadregisterforms(const tcadregisterforms &) = delete;
    tcadregisterforms &operator=(const tcadregisterforms &) = delete;

    void SetDirEknm(const std::string &folder, const std::string &ekatte) override;
    void CloseTables() override;
    void searchall(tmapchild &owner, tafile &map) override;
    void propertycard(tmapchild &owner, const std::string &identifier, tafilec &file) override;
    void buildingcard(tmapchild &owner, const std::string &identifier, tafilec &file) override;
    void showcurrentproperty(tmapchild &owner, tafile &map) override;
    void showcurrentbuilding(tmapchild &owner, tafile &map) override;

    T_dmCadData &data() { return data_; }

  private:
    T_dmCadData data_;
};
