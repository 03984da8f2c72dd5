/*
 * Carries out what the map window's menus and lists ask about one object or one map file: it makes
 * the object current and marked, brings it into view, opens its card, or runs a check over the
 * map. Most functions start from the window's current map file and quietly do nothing without it.
 * Cards, choosers, forms and reports come through services that may be absent; installing one also
 * switches its menu targets. Card and form commands point the project data module at the map's
 * folder and code before they call the service, since the module is shared between maps.
 */
#include "shell/ui/childtools.h"

#include "shell/reportsvc.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/numtext.h"
#include "foundation/pointbuf.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "foundation/ui/readfile.h"
#include "foundation/utils.h"
#include "geodesy/affine.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/db/dbf.h"
#include "project/checks/checkrun.h"
#include "project/checks/gtcheck.h"
#include "project/checks/hcvcheck.h"
#include "project/checks/naturacheck.h"
#include "project/checks/siterules.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errlist.h"
#include "project/tables/dmdata.h"
#include "project/tables/projdbfile.h"
#include "project/ui/errlistform.h"
#include "shell/cardsvc.h"
#include "shell/mapcommands.h"
#include "shell/projreg.h"
#include "shell/ui/cadforms.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"

#include <memory>
#include <optional>

namespace
{

// The marked object and the crossing segment are separate overlays, so showerrors can take the
// segment away and leave the mark standing.
const std::string markkey = "mark";
const std::string segmentkey = "segment";

tedittransdialog &edittransdialog()
{
    // Built at the first call and empty until setedittransdialog fills it, so it does not depend
    // on the order in which other globals are set up.
    static tedittransdialog dialog;
    return dialog;
}

void updatemenus()
{
    if (TMainForm *form = mainform())
        form->UpdateMenuItems();
}

bool iscadastral(const tcontour &contour)
{
    // The contour's class decides, not its contourkind field. The cast is made on a pointer
    // because a failed cast then gives null, where a cast to a reference would throw.
    return dynamic_cast<const tcadcontour *>(&contour) != nullptr;
}

// The project data module follows the map the forms are opened for.
void pointdatamodule(const tafile &map)
{
    T_DMData *module = DMData();
    if (!module)
        return;
    std::string folder, name, extension;
    splitfilename(map.name, folder, name, extension);
    module->SetDirEknm(folder, map.gs().code());
}

// The module took the map's project: a code it refused leaves it on another.
bool datamoduleon(const tafile &map)
{
    const T_DMData *module = DMData();
    if (!module || trimblanks(map.gs().code()).empty())
        return false;
    std::string folder, name, extension;
    splitfilename(map.name, folder, name, extension);
    // The folder must end in a separator before it is compared with the module's: "maps" becomes
    // "maps/", while "maps/" and an empty folder stay as they are.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    // Both the code and the folder must agree, because two folders can hold projects of the same
    // code. The codes are compared untrimmed; trimming served above only to refuse a blank one.
    return !module->code().empty() && module->code() == map.gs().code() &&
           module->tablefolder("tpo") == folder;
}

// The normal form of a compartment number: trimmed, right-aligned in five.
std::string paddedotdel(const std::string &otdel)
{
    // "7" and " 7 " both become four blanks and a 7. A number longer than five characters is kept
    // whole, and an empty one becomes five blanks.
    std::string padded = trimblanks(otdel);
    if (padded.size() < 5)
        padded.insert(0, 5 - padded.size(), ' ');
    return padded;
}

// A compartment of the map that its project's table lacks gets a row with
// its number alone, so that its card shows it and not another row; only
// where the project takes edits. The data module is pointed at the project.
void addotdelrow(const tafile &map, const std::string &otdel)
{
    T_DMData *module = DMData();
    // datamoduleon is asked before the table is fetched, so a module still on another project
    // never gets this map's compartment. A missing or read-only table, a refused edit or a blank
    // number ends the call without a message.
    db::Table *table = datamoduleon(map) ? module->table("tOtdeli") : nullptr;
    if (!table || table->readonly() || !editpermitted() || !projectworking(map) || trimblanks(otdel).empty())
        return;
    // The number is searched for as passed, so the caller gives it in the padded form; a number
    // already in the table gets no second row.
    if (table->findkey({otdel}))
        return;
    try {
        table->append();
        table->setstring("OTDEL", otdel);
        table->post();
    } catch (const db::Error &) {
        // The command reports it; no half row stays behind.
        table->cancel();
        throw;
    }
}

// The rule shared by every way of bringing an object into view.
void bringintoview(TMDIChild &window, tfloatrect bounds, bool force, void (*mark)(TMDIChild &, void *),
                   void *object)
{
    // Without a canvas there is no view to move, but the object is still marked.
    trealcanvas *canvas = window.canvas();
    if (!canvas) {
        mark(window, object);
        return;
    }
    // The view is copied before the mark is set, and the mark is set before the view is judged, so
    // the object ends up marked even when the view stays where it is.
    const tfloatrect old = canvas->worldwindow();
    mark(window, object);
    // An unforced call leaves the user's view alone when the whole object is already inside it; a
    // partly visible object still moves the view.
    if (!force && old.containsrect(bounds))
        return;
    float width = 0, height = 0;
    bounds.size(width, height);
    // The object gets a margin in proportion to its size: a box 300 by 150 is inflated by 100 and
    // 50. This is why bounds is taken by value, as the caller's rectangle must not grow.
    bounds.inflate(width / 3, height / 3);
    canvas->showrect(bounds);
    // When fitting gives a view equal to the old one, the old window is put back together with its
    // scale, and the full redraw is spared.
    if (canvas->worldwindow().equals(old)) {
        canvas->setworldwindow(old);
        canvas->setscale();
        return;
    }
    window.redraw();
}

// Fits the mark parameter of bringintoview, which hands back the untyped pointer it was given.
// That pointer must have been passed as a tcontour, as showcontour does; passing another class's
// pointer would make this cast invalid.
void markcontourof(TMDIChild &window, void *contour)
{
    markcontour(window, static_cast<tcontour *>(contour));
}

// The compartment's counterpart of markcontourof: the object given to bringintoview with it must
// be a totdel.
void markotdelof(TMDIChild &window, void *otdel)
{
    markotdel(window, static_cast<totdel *>(otdel));
}

void showcontour(TMDIChild &window, tcontour &contour, bool force, bool wholename)
{
    tfloatrect bounds;
    // wholename takes the bounds from podotdelbounds, otherwise from contourbounds. When neither
    // can give a rectangle, the contour is only marked and the view does not move.
    const bool known = wholename ? podotdelbounds(contour, bounds) : contourbounds(contour, bounds);
    if (!known) {
        markcontour(window, &contour);
        return;
    }
    bringintoview(window, bounds, force, markcontourof, &contour);
}

// The map document leaves the crossing of a self-intersecting contour to the
// window: the view goes to the first segment, centred on the crossing, which
// stays highlighted.
void showselfcrossing(TMDIChild &window, tafile &map)
{
    tcontour *contour = map.curcontour;
    trealcanvas *canvas = window.canvas();
    if (!contour || !canvas)
        return;
    // The level is switched before the crossing is looked for, so it stays on the contour's level
    // even when no crossing is found.
    shellsettings().curlevel = contour->contourlevel;
    tringcrossing crossing;
    if (!contour->selfcrossing(crossing))
        return;
    // The overlay is painted long after this function has returned, so its lambda shares ownership
    // of the segment; a local object would be gone by then.
    auto first = std::make_shared<tsegmark>(crossing.a1.x, crossing.a1.y, crossing.a2.x, crossing.a2.y);
    tfloatrect box;
    // The segment may run in any direction, while the box needs its lower corner first: ends (30,
    // 5) and (10, 20) give the box 10, 5, 30, 20.
    box.init(std::min(crossing.a1.x, crossing.a2.x), std::min(crossing.a1.y, crossing.a2.y),
             std::max(crossing.a1.x, crossing.a2.x), std::max(crossing.a1.y, crossing.a2.y));
    canvas->showrect(box);
    float x = crossing.point.x, y = crossing.point.y;
    double t = 0, u = 0;
    // Parallel lines leave the crossing point the ring walk found.
    intersectlines(x, y, t, crossing.a1.x, crossing.a1.y, crossing.a2.x, crossing.a2.y, crossing.b1.x,
                   crossing.b1.y, crossing.b2.x, crossing.b2.y, u);
    // Centring comes after showrect, which fits the view to the segment; in the other order the
    // fit would move the view off the crossing again.
    canvas->centreon(x, y);
    window.setoverlay(segmentkey, [first](trealcanvas &c) {
        const bool abort = false;
        first->DrawSelected(abort, c);
    });
    window.redraw();
}

using tsinglecheck = void (*)(tafile &, tcheckprogress *, Terrdbfile &);

// Runs one check with its own progress window and error table, then tells the count. Errors found
// by the check are counted through what it appended to the table.
void singletest(TMDIChild &window, std::string_view caption, tsinglecheck check)
{
    tafile *map = window.curmapfile();
    if (!map)
        return;
    Tformprogressbar1 progresswindow(&window);
    progresswindow.setWindowTitle(fromwin(caption));
    progresswindow.show();
    // A map with no exchange file name takes its own file name without the folder, and keeps it
    // after the test. This must happen before errortableowner is asked, as that works from the
    // map.
    if (map->exchangefile.empty()) {
        std::string folder, name, extension;
        splitfilename(map->name, folder, name, extension);
        map->exchangefile = name + extension;
    }
    // errortableowner puts a bare exchange-file name beside the map, where
    // the error list looks for the table, not in the process's folder.
    Terrdbfile errors(errortableowner(*map));
    // Every check puts its caption up when it begins; one that cannot begin
    // (no project, no service) says why itself.
    struct tbeginning : tmapcheckprogress {
        using tmapcheckprogress::tmapcheckprogress;
        // Set by the first caption. A check that returns before giving one leaves it false, and
        // then no "no errors found" message appears for a check that never ran.
        bool began = false;
        void setline1(std::string_view text) override
        {
            began = true;
            tmapcheckprogress::setline1(text);
        }
    } progress(progresswindow);
    {
        // The inner block ends the hourglass before the message box below is shown.
        thourglass cursor;
        check(*map, &progress, errors);
    }
    // The window is not repainted: the test says what it found, nothing included.
    if (progress.began) {
        progresswindow.hide();
        showmsg(std::string(caption) + ": " +
                (errors.appended() == 0
                     ? std::string("не са открити грешки."_w)
                     : std::string("открити грешки: "_w) + std::to_string(errors.appended()) + "."));
    }
}

} // namespace

// --- Marks -----------------------------------------------------------------

void markobject(TMDIChild &window)
{
    // The overlay holds the window, not the object, and asks for the marked object at each paint.
    // A later change of mark is therefore drawn correctly, and a window with nothing marked draws
    // nothing. A marked contour goes before a marked compartment.
    TMDIChild *w = &window;
    window.setoverlay(markkey, [w](trealcanvas &canvas) {
        const bool abort = false;
        // Exclusive-or: the marked area shows inverted over whatever the map has there.
        canvas.setpenmode(pmXor);
        if (tcontour *contour = w->markedcontour())
            contour->DrawSelected(abort, canvas);
        else if (totdel *otdel = w->markedotdel())
            otdel->DrawSelected(abort, canvas);
        // Whatever is drawn after this overlay on the same canvas expects the plain pen mode.
        canvas.setpenmode(pmCopy);
    });
    // Only asks for a repaint of the surface, where the overlays are shown; the map itself is not
    // redrawn through the window.
    if (QWidget *surface = window.surface())
        surface->update();
}

void markcontour(TMDIChild &window, tcontour *contour)
{
    // A null contour is ignored and does not clear the present mark.
    if (!contour)
        return;
    // A contour found over every map file of the window belongs to its own.
    tafile *map = contour->mapfile() ? contour->mapfile() : window.curmapfile();
    // The current object is set before the test for an unchanged mark, so that marking the same
    // contour again still makes it current in its map or cadastre.
    if (iscadastral(*contour)) {
        if (map && map->curcadastre)
            if (auto *hits = dynamic_cast<tafilechits *>(map->curcadastre))
                hits->setcurrent(contour);
    } else if (map) {
        map->curcontour = contour;
    }
    if (window.markedcontour() == contour)
        return;
    // At most one of the two marks is set at a time; the other is cleared before the overlay is
    // renewed.
    window.setmarkedotdel(nullptr);
    window.setmarkedcontour(contour);
    markobject(window);
}

void markotdel(TMDIChild &window, totdel *otdel)
{
    // Unlike markcontour, a null here does clear the map's current compartment, though the mark on
    // the screen stays.
    if (tafile *map = window.curmapfile())
        map->curotdel = otdel;
    if (!otdel || window.markedotdel() == otdel)
        return;
    window.setmarkedcontour(nullptr);
    window.setmarkedotdel(otdel);
    markobject(window);
}

// --- Locating --------------------------------------------------------------

void showcurcontour(TMDIChild &window, bool force)
{
    tafile *map = window.curmapfile();
    if (map && map->curcontour)
        showcontour(window, *map->curcontour, force, true);
}

void showcurcadobject(TMDIChild &window, bool force)
{
    tafile *map = window.curmapfile();
    tcontour *contour = map && map->curcadastre ? map->curcadastre->currentcontour() : nullptr;
    if (contour)
        showcontour(window, *contour, force, false);
}

void showbynumber(TMDIChild &window, const std::string &compartment, const std::string &subcompartment,
                  bool force)
{
    tafile *map = window.curmapfile();
    if (!map)
        return;
    // Chooses between three cases: a sub-compartment of the map, a compartment alone, and a
    // sub-compartment number given while a cadastre is current.
    if (!subcompartment.empty() && !map->curcadastre) {
        tcontour *contour = map->curcontour;
        // The numbers are compared without blanks, so " 12" and "12" count as the same compartment
        // and the current contour is used without a lookup.
        const bool current = contour && trimblanks(contour->compartment) == trimblanks(compartment) &&
                             trimblanks(contour->name) == trimblanks(subcompartment);
        if (!current) {
            // The lookup moves the current compartment even when the
            // sub-compartment is missing; a failed lookup must change nothing.
            totdel *oldotdel = map->curotdel;
            contour = nullptr;
            if (!map->findpodotdel(compartment, subcompartment, contour) || !contour) {
                map->curotdel = oldotdel;
                return;
            }
            // The contour and its owning compartment are set as a pair, so later commands on
            // either one refer to the same place.
            map->curcontour = contour;
            map->curotdel = contour->owner;
        }
        showcontour(window, *contour, force, true);
        return;
    }
    if (subcompartment.empty()) {
        totdel *otdel = map->curotdel;
        if (!otdel || trimblanks(otdel->name) != trimblanks(compartment)) {
            otdel = nullptr;
            if (!map->findotdel(trimblanks(compartment), otdel) || !otdel)
                return;
        }
        tfloatrect bounds;
        otdelbounds(*otdel, bounds);
        bringintoview(window, bounds, force, markotdelof, otdel);
        return;
    }
    // With a cadastre current the numbers are not looked up: the map's current contour is shown,
    // by its own bounds rather than the whole sub-compartment's.
    if (map->curcontour)
        showcontour(window, *map->curcontour, force, false);
}

void showfinding(TMDIChild &window, const terror &finding)
{
    tafile *map = window.curmapfile();
    if (!map || trimblanks(finding.otdel).empty())
        return;
    // A finding without a sub-compartment concerns the compartment, so its card opens whatever the
    // finding's code is.
    if (trimblanks(finding.pod).empty()) {
        tcardservice *cards = cardservice();
        if (!cards)
            return;
        pointdatamodule(*map);
        cards->otdelcard(window, *map, finding.otdel);
        return;
    }
    // The finding's code decides where it leads: a hunting contour, a place on the map, or, for
    // the other codes, the sub-compartment's card at the page errlistcardpage gives.
    switch (finding.cod) {
    case 121:
    case 122: {
        const thuntid id = parsehuntid(finding.spara);
        map->showhuntcontour(id.region, id.subnumber, id.areanumber, id.contournumber, true);
        return;
    }
    case 111:
    case 112:
    case 119:
    case 240: {
        // The findings keep the name in the Windows code page and the map's contours in MIK, so it
        // is converted before the lookup.
        const std::string pod = wintomik(trimblanks(finding.pod));
        showbynumber(window, trimblanks(finding.otdel), pod, true);
        if (finding.cod == 111)
            window.redraw();
        else if (finding.cod == 119)
            showselfcrossing(window, *map);
        return;
    }
    default:
        break;
    }
    tcardservice *cards = cardservice();
    if (!cards)
        return;
    pointdatamodule(*map);
    cards->podotdelcard(window, *map, finding.otdel, finding.pod, errlistcardpage(finding.cod));
}

bool showproperty(TMDIChild &window, const terror &finding)
{
    tafile *map = window.curmapfile();
    if (!map)
        return false;
    // The finding names the property by its full identifier, district first.
    std::string ekatte;
    int32_t unit = 0;
    const std::optional<int64_t> nomke = fullcadidtonomke(trimblanks(finding.spara), ekatte, unit);
    ::tafilec *file = nullptr;
    tcontour *contour = nullptr;
    // The order of the tests matters: the number is used only after it is known to have been
    // parsed, and file and contour only after the search has succeeded.
    if (!nomke ||
        !map->cadastres().findproperty(trimblanks(ekatte), nomkeregion(*nomke), nomkeproperty(*nomke), file,
                                       contour) ||
        !file || !contour)
        return false;
    // The cadastre must be current first: markcontour sets the current object in it, and showcard
    // takes the file's folder and district from it.
    map->curcadastre = file;
    markcontour(window, contour);
    showcard(window, contour, true);
    window.redraw();
    return true;
}

void showerrors(TMDIChild &window)
{
    tafile *map = window.curmapfile();
    if (!map)
        return;
    // A segment left from an earlier self-crossing would otherwise stay over the map while a new
    // list is worked through.
    window.removeoverlay(segmentkey);
    if (map->gs().hascode())
        pointdatamodule(*map);
    showerrorlist(*map, &window, &window);
}

// --- Cards -----------------------------------------------------------------

void showcard(TMDIChild &window, tgobject *element, bool card)
{
    if (!element)
        return;
    updatemenus();
    auto *contour = dynamic_cast<tcontour *>(element);
    // A contour knows its own map file, which may differ from the window's current one; the
    // current one serves only when it has none.
    tafile *map = contour && contour->mapfile() ? contour->mapfile() : window.curmapfile();
    if (!contour || !map)
        return;
    if (iscadastral(*contour)) {
        if (map->curcadastre)
            if (auto *hits = dynamic_cast<tafilechits *>(map->curcadastre))
                hits->setcurrent(contour);
        contour->calcarea();
        contour->storearea();
        tcadformsif *forms = cadforms();
        ::tafilec *file = map->curcadastre;
        if (!card || !forms || !file)
            return;
        const std::string &name = file->name();
        // Keeps the folder with its separator: "data/k1.cad" gives "data/", and a bare file name
        // gives an empty folder.
        const size_t cut = name.find_last_of("\\/");
        forms->SetDirEknm(cut == std::string::npos ? std::string() : name.substr(0, cut + 1),
                          file->zemlcode());
        if (contour->contourkind != ckcadastre)
            return;
        if (ispropertycontour(*contour))
            forms->propertycard(window, contour->name, *file);
        else if (isbuildingcontour(*contour))
            forms->buildingcard(window, contour->name, *file);
        return;
    }
    auto *hunting = dynamic_cast<thuntcontour *>(contour);
    // The contour becomes current before the code is tested, so a map without a forestry code
    // still gets its current contour and compartment, but no mark, area or card.
    map->curcontour = contour;
    map->curotdel = contour->owner;
    if (!map->gs().hascode()) {
        showmsg("Липса код на лесничейство"_w);
        return;
    }
    markcontour(window, contour);
    contour->calcarea();
    if (!hunting)
        contour->storearea();
    tcardservice *cards = cardservice();
    if (!card || !cards)
        return;
    pointdatamodule(*map);
    if (hunting) {
        const thuntcontour &h = *hunting;
        // The finest number that is set picks the card: a contour number above 0, else an area
        // number above 0, else the region's card.
        if (h.contournumber > 0)
            cards->lconturcard(*map, h.contournumber, h.areanumber, h.region, h.subnumber);
        else if (h.areanumber > 0)
            cards->lovishtecard(*map, h.areanumber, h.region, h.subnumber);
        else
            cards->lrajoncard(*map, h.region, h.subnumber);
        return;
    }
    const std::string otdel = miktowin(contour->compartment);
    const std::string pod = miktowin(contour->name);
    tpodfields record;
    map->gs().readpodrec(otdel, pod, false, record);
    // The card searches by the table's form of the numbers, so the map's names are converted to
    // the Windows code page and normalized first. The empty last argument asks for no particular
    // page.
    cards->podotdelcard(window, *map, paddedotdel(otdel), normpod(pod), std::string());
}

bool choosepodotdel(TMDIChild &window)
{
    tchooserservice *choosers = chooserservice();
    tafile *map = window.curmapfile();
    if (!choosers || !map || !choosers->choosepod(window, *map))
        return false;
    // The map's own contours become the target of locating.
    map->curcadastre = nullptr;
    updatemenus();
    return true;
}

void showchosenpodotdel(TMDIChild &window)
{
    if (!choosepodotdel(window))
        return;
    tafile *map = window.curmapfile();
    if (!map->curcontour)
        return;
    tcontour *contour = map->curcontour;
    // The numbers passed are the current contour's own, so without a cadastre showbynumber
    // recognises it and goes straight to the view.
    showbynumber(window, contour->compartment, contour->name, true);
    showcard(window, map->curcontour, true);
}

bool chooseotdel(TMDIChild &window)
{
    tchooserservice *choosers = chooserservice();
    tafile *map = window.curmapfile();
    return choosers && map && choosers->chooseotd(window, *map);
}

void showotdeli(TMDIChild &window, tafile &map, totdel *otdel)
{
    tcardservice *cards = cardservice();
    if (!cards)
        return;
    if (!trimblanks(map.gs().code()).empty())
        pointdatamodule(map);
    // Without a given compartment the map's current one is used and no row is added; if there is
    // none either, the card is opened with an empty number.
    if (otdel) {
        map.curotdel = otdel;
        // Has to follow pointdatamodule, since the row goes only into a table of the project the
        // module is on.
        addotdelrow(map, paddedotdel(miktowin(otdel->name)));
    }
    markotdel(window, map.curotdel);
    cards->otdelcard(window, map, map.curotdel ? miktowin(map.curotdel->name) : std::string());
}

void otdelcardof(TMDIChild &window, tafile &map)
{
    if (map.curotdel)
        showotdeli(window, map, map.curotdel);
}

void showchosenotdel(TMDIChild &window)
{
    if (chooseotdel(window))
        otdelcardof(window, *window.curmapfile());
}

bool asknewpodotdel(TMDIChild &window, std::string &name)
{
    tchooserservice *choosers = chooserservice();
    tafile *map = window.curmapfile();
    // The answer is taken into a local string, so a cancelled question leaves the caller's name
    // untouched; an accepted one is returned in MIK, as the map keeps it.
    std::string typed;
    if (!choosers || !map || !choosers->enterpod(window, *map, typed))
        return false;
    name = wintomik(typed);
    return true;
}

bool asknewotdel(TMDIChild &window)
{
    tchooserservice *choosers = chooserservice();
    tafile *map = window.curmapfile();
    return choosers && map && choosers->newotd(window, *map);
}

bool asknumber(TMDIChild &window, std::string &otdel, std::string &pod, bool otdelonly,
               const tgobject *element)
{
    tchooserservice *choosers = chooserservice();
    return choosers && choosers->asknumber(window, otdel, pod, otdelonly, element);
}

void pointpodotdel(TMDIChild &window)
{
    const tfloatpoint p = window.cursorpoint();
    std::string otdel, pod;
    tafile *file = nullptr;
    // The search covers the window's map files, and file tells which one was hit; the card is then
    // opened for that file's current contour, not for the window's current map.
    if (!window.files().findpodotdel(p.x, p.y, otdel, pod, file) || !file)
        return;
    if (file->curcontour)
        showcard(window, file->curcontour, true);
}

void pointotdel(TMDIChild &window)
{
    const tfloatpoint p = window.cursorpoint();
    tafile *file = nullptr;
    if (window.files().findotdel(p.x, p.y, file) && file)
        otdelcardof(window, *file);
}

void installcardservice(tcardservice *service)
{
    // The service is set first, then its targets, and the menus last, so that they are refreshed
    // from the new state. A null service switches all three targets off.
    setcardservice(service);
    settargetavailable(ttarget::cards, service != nullptr);
    settargetavailable(ttarget::otdelcard, service && service->hasotdelcard());
    settargetavailable(ttarget::huntcards, service && service->hashuntcards());
    updatemenus();
}

void installchooserservice(tchooserservice *service)
{
    setchooserservice(service);
    settargetavailable(ttarget::choosers, service != nullptr);
    updatemenus();
}

void installnomservice(tnomservice *service)
{
    setnomservice(service);
    settargetavailable(ttarget::nombrowsers, service != nullptr);
    updatemenus();
}

void installformservice(tformservice *service)
{
    setformservice(service);
    // A null service has no forms, so every target below turns unavailable with it.
    auto has = [service](tforestform form) { return service && service->has(form); };
    settargetavailable(ttarget::searches, has(tforestform::allsearch));
    settargetavailable(ttarget::speciessearch, has(tforestform::searchdv));
    // Group editing needs both forms; a service with just one of them leaves the target off.
    settargetavailable(ttarget::groupedits, has(tforestform::greditpod) && has(tforestform::greditotdel));
    updatemenus();
}

void installreportservice(treportservice *service)
{
    setreportservice(service);
    settargetavailable(ttarget::reports, service != nullptr);
    updatemenus();
}

void runreportof(TMDIChild &window, int32_t number)
{
    tafile *map = window.curmapfile();
    treportservice *reports = reportservice();
    // The service takes the number as one byte, so the range is tested before the cast: 256 would
    // otherwise arrive as report 0.
    if (!map || !reports || !map->gs().hascode() || number < 0 || number > 255)
        return;
    reports->run(uint8_t(number), *map, {}, {});
}

void showforestform(TMDIChild &window, tforestform form, int32_t page)
{
    tformservice *forms = formservice();
    tafile *map = window.curmapfile();
    if (!forms || !map || !forms->has(form))
        return;
    pointdatamodule(*map);
    forms->show(form, window, *map, page);
    window.redraw();
}

void shownomenclature(TMDIChild &window, int32_t kind)
{
    updatemenus();
    tnomservice *noms = nomservice();
    tafile *map = window.curmapfile();
    T_DMData *module = DMData();
    if (!noms || !map || !module)
        return;
    pointdatamodule(*map);
    // If the module did not take this map's project, the browser is not opened, as it would show
    // another project's tables.
    if (!datamoduleon(*map))
        return;
    std::string code, second;
    noms->choosenom(window, *map, kind, code, second);
}

// --- Tests and map tools ---------------------------------------------------

void naturatest(TMDIChild &window)
{
    if (tnaturaservice *service = naturaservice())
        service->retell();
    singletest(window, "Тест на Натура 2000"_w, checknatura);
}

void test1gt(TMDIChild &window)
{
    singletest(window, "Тест 1ГТ"_w, check1gt);
}

void sitetest(TMDIChild &window)
{
    singletest(window, "Тест на месторастене"_w, checksitedata);
}

void hcvtest(TMDIChild &window)
{
    singletest(window, "Тест на вкс"_w, checkhcv);
}

void extendmap(TMDIChild &window)
{
    tafile *map = window.curmapfile();
    // The map is tested first, so no question is asked when there is nothing to extend.
    if (!map || showmsgdlg("Сигурни ли сте, че желаете да разширите графиката?"_w, mtConfirmation, mbYesNo,
                           0) != mrYes)
        return;
    map->calcextents();
    window.showextents(map->extents);
}

void setedittransdialog(tedittransdialog dialog)
{
    edittransdialog() = std::move(dialog);
    // Availability is read back from the stored dialog, so passing an empty one turns the command
    // off.
    settargetavailable(ttarget::transdialog, edittransavailable());
    updatemenus();
}

bool edittransavailable()
{
    return static_cast<bool>(edittransdialog());
}

void transform(TMDIChild &window, int32_t page)
{
    tafile *map = window.curmapfile();
    const tedittransdialog &dialog = edittransdialog();
    if (!map || !dialog)
        return;
    // The pairs belong to the window and are held by reference, so points gathered in one round
    // are there when the dialog returns, and still there at the next call.
    taffinetrans &pairs = window.transformation();
    for (;;) {
        // The result steers the loop: 100 shows the map's new extents and ends, 101 opens the
        // dialog again, 102 waits for a point on the map and then reopens it, and other values end
        // the command.
        const int result = dialog(window, *map, pairs, page);
        if (result == 100) {
            window.showextents(map->extents);
            return;
        }
        if (result == 101)
            continue;
        if (result != 102)
            return;
        float x = 0, y = 0;
        tmapcommands *commands = window.commands();
        // A new pair has the same place as source and target, so it moves nothing until it is
        // edited. It is named by its position: after 3 pairs comes "4". If no point is given, the
        // dialog returns without a new pair.
        if (commands && commands->waitownpoint(x, y, rbpoint))
            pairs.addpoint(new ttranspoint(intstr(pairs.points.count() + 1, 0), x, y, x, y));
    }
}
