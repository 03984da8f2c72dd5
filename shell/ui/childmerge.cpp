// The map window's numbers: a new compartment whose label follows the mouse,
// compartments and sub-compartments renumbered in the number dialog, a
// contour's outside number, and the merge of two neighbouring
// sub-compartments (the command body waits for the points and asks the
// number). The dialogs give Windows-1251; the map keeps MIK.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/numbering.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "shell/mapcommands.h"
#include "shell/ui/childtools.h"
#include "shell/ui/childwin.h"

void TMDIChild::mergepodotdeli()
{
    if (commands_ && curmapfile())
        commands_->mergesubcompartments();
}

// The dialog is prefilled from the parent's numbers, or left blank when the contour has no parent.
// A cancelled dialog returns false before the contour is touched.
bool TMDIChild::outsidenumber(tafile &map, tcontour &contour)
{
    std::string otdel, pod;
    if (contour.parent) {
        otdel = miktowin(trimblanks(contour.parent->compartment));
        pod = miktowin(trimblanks(contour.parent->subcompartment));
    }
    if (!asknumber(*this, otdel, pod, false, &contour))
        return false;
    setoutsidenumber(map, contour, wintomik(trimblanks(otdel)), wintomik(trimblanks(pod)));
    return true;
}

void TMDIChild::newotdel()
{
    tafile *map = curmapfile();
    if (!map || !commands_)
        return;
    // The code is checked before the dialog opens, so nobody fills in a compartment that cannot be
    // made.
    if (!map->gs().hascode()) {
        showmsg("Липса код на лесничейство"_w);
        return;
    }
    if (!asknewotdel(*this) || !map->curotdel)
        return;
    totdel *otdel = map->curotdel;
    // Placed as a move of command 5, whose completion records it.
    commands_->SelectMapCommand(0);
    commands_->SelectMapCommand(5);
    // The label is put under the cursor before the move begins, so that it follows the mouse from
    // there. Its bounds depend on its position and are computed again after MoveTo.
    const tfloatpoint at = commands_->cursorpoint();
    otdel->MoveTo(at.x, at.y);
    otdel->CalcBounds();
    commands_->beginmove(otdel);
}

void TMDIChild::renumberotdel()
{
    tafile *map = curmapfile();
    if (!map || !chooseotdel(*this) || !map->curotdel)
        return;
    // The entry is held separately because the map's curotdel may be pointed at another
    // compartment further down.
    totdel *entry = map->curotdel;
    if (map->curcontour)
        markcontour(*this, map->curcontour);
    std::string otdel = miktowin(trimblanks(entry->name)), pod;
    if (!asknumber(*this, otdel, pod, true, nullptr))
        return;
    const std::string name = trimblanks(wintomik(otdel));
    // When the number is taken, the compartment already bearing it becomes the current one.
    // Renumbering 12 to 15 while 15 exists makes 15 current and reports it. The redraw follows in
    // either case; only a cancelled dialog skips it.
    if (::renumberotdel(*map, *entry, name) == tnumbering::exists) {
        totdel *other = nullptr;
        if (map->findotdel(name, other) && other)
            map->curotdel = other;
        showmsg(std::string("Отдел "_w) + miktowin(name) + std::string(" съществува"_w));
    }
    redraw();
}

void TMDIChild::renumberpodotdel()
{
    tafile *map = curmapfile();
    if (!map || !choosepodotdel(*this) || !map->curcontour)
        return;
    // The contour is held here, so the steps below work on the chosen one whatever happens to
    // curcontour meanwhile.
    tcontour *contour = map->curcontour;
    if (map->curotdel)
        markotdel(*this, map->curotdel);
    map->showpodotdel(contour->compartment, contour->name, false);
    std::string otdel = miktowin(trimblanks(contour->compartment));
    std::string pod = miktowin(trimblanks(contour->name));
    if (!asknumber(*this, otdel, pod, false, nullptr))
        return;
    // Kept in MIK, as the map needs it; the message for a missing compartment converts it back to
    // Windows-1251.
    const std::string newotdel = trimblanks(wintomik(otdel));
    switch (::renumberpodotdel(*map, *contour, newotdel, trimblanks(wintomik(pod)))) {
    case tnumbering::missing:
        showmsg(std::string("Отдел "_w) + miktowin(newotdel) + std::string(" липсва"_w));
        break;
    case tnumbering::changed:
        // The contour may now belong to another compartment, so the current compartment follows
        // its owner.
        map->curotdel = contour->owner;
        break;
    default:
        break;
    }
    redraw();
}
