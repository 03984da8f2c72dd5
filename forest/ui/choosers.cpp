/*
 * Connects the shell's service interfaces to the dialogs of the forest forms. The picker methods
 * build a modal dialog on the stack, run it and turn its result into a bool, while the card
 * methods check that what they need is there and pass the call on. The owner arrives as a
 * tmapwindow and is cast to the type each dialog wants.
 */
#include "forest/ui/choosers.h"

#include "forest/ui/chooseotd.h"
#include "forest/ui/choosepod.h"
#include "forest/ui/hunting.h"
#include "forest/ui/newpod.h"
#include "forest/ui/pickerlists.h"
#include "forest/ui/podotdeli.h"
#include "forest/ui/searchedit.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"

namespace
{
// Null when the owner is not a tmapchild; the picker then works on the given map alone.
tmapchild *mapchildof(tmapwindow &owner)
{
    return dynamic_cast<tmapchild *>(&owner);
}

// A cast across to another base of the same object, which only dynamic_cast can do from
// tmapwindow. Null gives a dialog without a parent.
QWidget *widgetof(tmapwindow &owner)
{
    return dynamic_cast<QWidget *>(&owner);
}
} // namespace

tforestchoosers::tforestchoosers()
{
    pickerplacement("fchooseotd");
    pickerplacement("fchoosepod");
}

bool tforestchoosers::choosepod(tmapwindow &owner, tafile &map)
{
    Tfchoosepod picker(mapchildof(owner), map, false, widgetof(owner));
    return picker.exec() == QDialog::Accepted;
}

// On a cancel name keeps its old value. The text is copied out while the picker and its field
// still exist.
bool tforestchoosers::enterpod(tmapwindow &owner, tafile &map, std::string &name)
{
    Tfchoosepod picker(mapchildof(owner), map, true, widgetof(owner));
    if (picker.exec() != QDialog::Accepted)
        return false;
    name = picker.podtext();
    return true;
}

bool tforestchoosers::chooseotd(tmapwindow &owner, tafile &map)
{
    Tfchooseotd picker(mapchildof(owner), map, false, widgetof(owner));
    return picker.exec() == QDialog::Accepted;
}

bool tforestchoosers::newotd(tmapwindow &owner, tafile &map)
{
    Tfchooseotd picker(mapchildof(owner), map, true, widgetof(owner));
    return picker.exec() == QDialog::Accepted;
}

bool tforestchoosers::asknumber(tmapwindow &owner, std::string &otdel, std::string &pod, bool otdelonly,
                                const tgobject *element)
{
    return TfNewPod::asknumber(widgetof(owner), otdel, pod, otdelonly, element);
}

tforestnoms::tforestnoms()
{
    pickerplacement("fSearchEdit");
    // The national land-district chooser is reached through the district editor.
    pickerplacement("fZeml");
}

bool tforestnoms::choosenom(tmapwindow &owner, tafile &map, int32_t kind, std::string &code,
                            std::string &second)
{
    // The leading :: is needed: without it the name would find this member and not the free
    // function.
    return ::choosenom(widgetof(owner), &map, kind, code, second);
}

tforestcards::tforestcards()
{
    podotdeliplacement();
    huntingplacements();
}

void tforestcards::podotdelcard(tmapwindow &owner, tafile &map, const std::string &otdel,
                                const std::string &pod, const std::string &page)
{
    // Without a data module no card opens.
    if (T_DMData *data = DMData())
        TfPodotdeli::showcard(widgetof(owner), &map, otdel, pod, page, *data);
}

void tforestcards::otdelcard(tmapwindow &owner, tafile &map, const std::string &otdel)
{
    // Calling an empty std::function throws, so a card that was never set is passed over silently.
    if (otdelcard_)
        otdelcard_(owner, map, otdel);
}

void tforestcards::lconturcard(tafile &map, int32_t contour, int32_t ground, int32_t region,
                               int32_t subregion)
{
    // The arguments change order: the service gives contour, ground, region, subregion, and the
    // card takes region, subregion, ground, contour. All are int32_t, so the compiler would not
    // notice a swap. The service passes no owner, hence the null.
    showlcontur(nullptr, map, region, subregion, ground, contour);
}

void tforestcards::lovishtecard(tafile &map, int32_t ground, int32_t region, int32_t subregion)
{
    showlovishte(nullptr, map, region, subregion, ground);
}

void tforestcards::lrajoncard(tafile &map, int32_t region, int32_t subregion)
{
    showlrajon(nullptr, map, region, subregion);
}
