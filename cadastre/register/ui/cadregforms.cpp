#include "cadastre/register/ui/cadregforms.h"

#include "cadastre/register/ui/cardlinks.h"
#include "cadastre/register/ui/fperson.h"
#include "cadastre/register/ui/fsearchcad.h"
#include "cadastre/register/ui/searchall.h"
#include "foundation/utils.h"
#include "shell/ui/mapwinif.h"

tcadregisterforms::tcadregisterforms() : data_("", programfolder().string())
{
    setcadforms(this);
    installrightcard(data_);
    installnomenclaturepicker(data_);
}

tcadregisterforms::~tcadregisterforms()
{
    if (cadforms() == this)
        setcadforms(nullptr);
    cadcards::rightcard() = nullptr;
    cadcards::nomenclaturepicker() = nullptr;
}

void tcadregisterforms::SetDirEknm(const std::string &folder, const std::string &ekatte)
{
    data_.SetDirEknm(folder, ekatte);
}

void tcadregisterforms::CloseTables()
{
    data_.CloseTables();
}

void tcadregisterforms::searchall(tmapchild &owner, tafile &map)
{
    TfSearchALL form(owner, map, data_);
    form.exec();
}
