// The project store's side of the map document's project interface: the
// thirteen project tables, the enterprise nomenclature and the register, as
// the map document reaches them.
#pragma once

#include "mapdoc/services/projectsvc.h"

class tgsstore : public tprojectservice
{
  public:
    std::unique_ptr<tprojecttable> opentable(tgstable which, std::string_view code,
                                             const std::string &mapname) override;
    void newpodrec(std::string_view otdel, std::string_view pod, tpodfields &rec) override;
    void newotdrec(std::string_view otdel, totdfields &rec) override;
    tgsinfo gsinfo(std::string_view code) override;
    std::string rdgname(std::string_view code) override;
    bool findproject(std::string_view gs, std::string_view path, tprojectentry &entry) override;
    bool cadlocs(std::string_view gs, std::string_view path, std::vector<tcadlocentry> &list) override;
};

// Makes the process-wide store the map document's project service.
void registergsstore();
