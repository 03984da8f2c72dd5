// The thematic layers' paint over a forest map file: each active layer fills
// the contours it classifies, in list order, so a higher kind covers a lower.
#include "foundation/codepage.h"
#include "foundation/fill.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "layers/themefill.h"
#include "layers/themelayers.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/cadids.h"
#include "platform/db/sql.h"
#include "project/findings/errdbfile.h"
#include "shell/settings.h"

namespace
{
// Two separate sources end a paint: the caller's flag, taken by reference so that a change made
// during the paint is seen, and the canvas's own state.
bool stopped(const bool &abort, trealcanvas &canvas)
{
    return abort || canvas.aborted();
}

// Clears the layer's paint-time references however the paint ends.
class tpaintscope
{
  public:
    // Binds to the layer's own pointers, so the layer must outlive the scope.
    tpaintscope(tafile *&map, totdel *&otdel, tafile &current) : map_(map), otdel_(otdel)
    {
        map_ = &current;
        otdel_ = nullptr;
    }
    ~tpaintscope()
    {
        map_ = nullptr;
        otdel_ = nullptr;
    }
    tpaintscope(const tpaintscope &) = delete;
    tpaintscope &operator=(const tpaintscope &) = delete;

  private:
    tafile *&map_;
    totdel *&otdel_;
};
} // namespace

void tthemelayer::draw(const bool &abort, trealcanvas &canvas, tafile &map)
{
    if (!active || stopped(abort, canvas))
        return;
    tpaintscope scope(map_, otdel_, map);
    // The hunting layers walk the map's hunting regions instead of its compartments; the cast to
    // the common list type lets one loop serve both.
    const bool hunting = id == themehuntregion || id == themehuntground || id == themehuntcontour;
    totdellist &list = hunting ? static_cast<totdellist &>(map.lovrajons()) : map.otdels();
    for (int32_t i = 0; i < list.count(); ++i) {
        // Set before the contours are visited, so that code reached from drawcontour finds the
        // compartment being painted.
        otdel_ = list.at(i);
        for (tcontour *c = otdel_->contours; c && !abort; c = c->next) {
            if (canvas.aborted())
                return;
            if (c->isstrip() || c->name.find('*') != std::string::npos)
                continue;
            if (elementinview(canvas, *c))
                drawcontour(abort, canvas, *c);
        }
        if (canvas.aborted())
            return;
    }
}

void tthemelayer::drawcontour(const bool &abort, trealcanvas &canvas, tcontour &contour)
{
    if (abort)
        return;
    // A contour whose class number is negative or not below classcount stays unpainted. The
    // classes belong to tordinalmap, so a layer of another type paints nothing here. The abort
    // flag is read again because it may have changed during the classification.
    const int32_t n = classindex(contour);
    auto *self = dynamic_cast<tordinalmap *>(this);
    if (!self || n < 0 || n >= self->classcount() || abort)
        return;
    const tthemeitem &item = *self->item(n);
    if (item.visible)
        fillthemecontour(abort, canvas, contour, item);
}

void tordinalmap::draw(const bool &abort, trealcanvas &canvas, tafile &map)
{
    if (id == themecadastreerrors)
        drawcadastreerrors(abort, canvas, map);
    else
        tthemelayer::draw(abort, canvas, map);
}

void tthemeuserlayer::draw(const bool &abort, trealcanvas &canvas, tafile &map)
{
    if (active && !stopped(abort, canvas) && fieldpresent(map))
        tordinalmap::draw(abort, canvas, map);
}

tthemepropertysearch &themepropertysearch()
{
    // Created at the first call, so it can be assigned during start-up whatever the order in which
    // files are initialised.
    static tthemepropertysearch search;
    return search;
}

// Paints from the table of findings instead of classifying contours. Each row names a
// sub-compartment by OTDEL and POD and a property by the identifier in SPARA; both contours must
// be found and be in view before they are drawn together in the style of the row's class.
void tordinalmap::drawcadastreerrors(const bool &abort, trealcanvas &canvas, tafile &map)
{
    if (!active || map.name.empty())
        return;
    // Reading never makes the table: a map without findings has none.
    const std::string file = Terrdbfile::tablefile(map.name);
    if (!filepresent(file))
        return;
    Terrdbfile errors(map.name);
    if (!errors.isactive())
        return;
    const std::string name = errors.name() + ".dbf";
    // A table name cannot be bound as a query parameter, so it is checked here and quoted before
    // it becomes part of the SQL text.
    if (!db::validtablename(name))
        return;
    db::Database base(errors.nativefolder());
    db::Query q(base, "SELECT COD, OTDEL, POD, SPARA FROM " + db::quoteidentifier(name) +
                          " WHERE COD IN (250, 251, 252, 253)");
    while (!abort && q.step()) {
        const std::string pod = wintomik(trimblanks(q.asstring(2)));
        const std::string otdel = trimblanks(q.asstring(1));
        tcontour *contour = nullptr;
        if (!map.findpodotdel(otdel, pod, contour) || !contour || !elementinview(canvas, *contour))
            continue;
        std::string ekatte;
        int32_t unit = 0;
        const std::optional<int64_t> nomke = fullcadidtonomke(q.asstring(3), ekatte, unit);
        if (!nomke || !themepropertysearch())
            continue;
        // The number is split by decimal places: 12345678 gives region 12 and property 3456, and
        // the last two digits are dropped.
        const auto region = int32_t(*nomke / 1000000);
        // The property part of the key is four digits.
        const auto property = int32_t((*nomke / 100) % 10000);
        tcontour *found = themepropertysearch()(map, ekatte, region, property);
        if (!found || !elementinview(canvas, *found) || abort)
            continue;
        // The finding's code picks the class: 250 is class 0 and 253 is class 3. A layer with
        // fewer classes skips the codes it has no class for.
        const int32_t n = int32_t(q.asinteger(0)) - 250;
        if (n < 0 || n >= classcount() || !item(n)->visible)
            continue;
        const tthemeitem &c = *item(n);
        tfillstyle style;
        defaultfillstyle(style);
        // Fill kinds above 2 are drawn as kind 2, so a stored 5 becomes 2.
        style.kind = tfill(c.fillkind > 2 ? 2 : c.fillkind);
        style.brushstyle = tbrushstyle(c.brushstyle);
        style.colour = c.color;
        // Written so that a NaN fails the comparison too and gets the minimum, as 0.05 does.
        style.spacing = c.spacing >= minthemespacing ? c.spacing : minthemespacing;
        style.angle = c.slant;
        style.penwidth = 0;
        drawoverlap(abort, canvas, *contour, style, *found);
    }
}

void tthemelist::draw(const bool &abort, trealcanvas &canvas, tafile &map)
{
    // The drawmap option switches off all the layers at once, whatever their own active flags say.
    if (abort || !shelloptions().drawmap)
        return;
    for (int32_t i = 0; i < count(); ++i) {
        if (stopped(abort, canvas))
            return;
        at(i)->draw(abort, canvas, map);
    }
}
