/*
 * Connects the map window and the register's cards to one cadastral data module. The constructor
 * installs openers that capture this object and use its data_, and the destructor takes them out
 * again, so the object has to outlive every card opened through them. The two walks, for a
 * property and for a building, pick the cadastral file and a starting contour, move forward
 * through the layer to the first fitting contour, make it the file's current object and have the
 * window show its card.
 */
#include "cadastre/register/ui/cadregforms.h"

#include "cadastre/files/afilec.h"
#include "cadastre/register/ui/cardlinks.h"
#include "cadastre/register/ui/fimoti.h"
#include "cadastre/register/ui/fperson.h"
#include "cadastre/register/ui/fsearchcad.h"
#include "cadastre/register/ui/fsgradi.h"
#include "cadastre/register/ui/searchall.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"

tcadregisterforms::tcadregisterforms() : data_("", programfolder().string())
{
    cadcards::propertycard() = [this](QWidget *owner, const std::string &identifier, cadfiles::tafilec *file) {
        TfImoti card(owner, data_, identifier, file);
        card.exec();
    };
    cadcards::buildingcard() = [this](QWidget *owner, const std::string &identifier, cadfiles::tafilec *file) {
        TfSgradi card(owner, data_, identifier, file);
        card.exec();
    };
    settargetavailable(ttarget::cadcards, true);
    setcadforms(this);
    installrightcard(data_);
    installnomenclaturepicker(data_);
}

tcadregisterforms::~tcadregisterforms()
{
    // This body runs before data_ is destroyed, so the openers that refer to it are gone while it
    // still exists.
    cadcards::propertycard() = nullptr;
    cadcards::buildingcard() = nullptr;
    settargetavailable(ttarget::cadcards, false);
    // Another object may have registered itself since; its registration then stays.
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

void tcadregisterforms::propertycard(tmapchild &owner, const std::string &identifier, tafilec &file)
{
    // A file of another class comes out of the cast as null, and the opener is then called without
    // a file.
    if (cadcards::propertycard())
        cadcards::propertycard()(&owner, identifier, dynamic_cast<cadfiles::tafilec *>(&file));
}

void tcadregisterforms::buildingcard(tmapchild &owner, const std::string &identifier, tafilec &file)
{
    if (cadcards::buildingcard())
        cadcards::buildingcard()(&owner, identifier, dynamic_cast<cadfiles::tafilec *>(&file));
}

namespace
{

// The cadastral file of the map for the district walks: the current one, or
// the first; null without a land district.
cadfiles::tafilec *walkfile(tafile &map)
{
    if (map.cadastres().count() == 0)
        return nullptr;
    // The choice is written back to the map, so a map without a current cadastral file gets its
    // first one as current even if no card is shown afterwards.
    if (!map.curcadastre)
        map.curcadastre = map.cadastres().at(0);
    auto *file = dynamic_cast<cadfiles::tafilec *>(map.curcadastre);
    return file && file->currentzeml() ? file : nullptr;
}

// The file's current object when it is a contour of the district's first
// layer, else that layer's first contour.
tcontour *walkstart(cadfiles::tafilec &file)
{
    tcadlayer &layer = file.currentzeml()->layer(1);
    tcontour *current = file.currentobject;
    if (!current || current->layer != &layer)
        current = layer.first();
    return current;
}

} // namespace

void tcadregisterforms::showcurrentproperty(tmapchild &owner, tafile &map)
{
    cadfiles::tafilec *file = walkfile(map);
    if (!file)
        return;
    tcontour *current = walkstart(*file);
    if (current && isbuildingcontour(*current)) {
        // The property the building stands on.
        std::string id = current->name;
        // A building named "10100502" stands on "10100500". The length test keeps size() - 2 from
        // wrapping round on a shorter name. If the property is not found, the walk goes on from
        // the building itself.
        if (id.size() >= 2)
            id = id.substr(0, id.size() - 2) + "00";
        tcontour *property = nullptr;
        if (file->currentzeml()->layer(1).find(id, property, 0) && property)
            current = property;
    }
    while (current && isregioncontour(*current))
        current = current->nextinlayer();
    while (current && !ispropertycontour(*current))
        current = current->nextinlayer();
    if (!current)
        return;
    file->currentobject = current;
    owner.showcard(current, true);
}

void tcadregisterforms::showcurrentbuilding(tmapchild &owner, tafile &map)
{
    cadfiles::tafilec *file = walkfile(map);
    if (!file)
        return;
    tcontour *current = walkstart(*file);
    // The walk begins with the current contour itself, so a building that is already current is
    // shown again. It does not wrap round at the end of the layer, and finding none leaves
    // currentobject alone.
    while (current && !isbuildingcontour(*current))
        current = current->nextinlayer();
    if (!current)
        return;
    file->currentobject = current;
    owner.showcard(current, true);
}
