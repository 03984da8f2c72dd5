/*
 * Rewrites a map's coordinates in place, by the plane formula of a taffinetrans or by conversion
 * to another coordinate system. Both routes wrap their formula in a tmover and give it first to
 * movestore, then to moveelements: lines refer to points in the shared store, so the store must be
 * moved before bounds are worked out. Rotation and scaling then adjust what a point formula cannot
 * reach, angles and fonts. The conversion route also changes the origin, hands the qualifying
 * cadastral files to the registered transformer, and ends with renaming, registration and saving.
 */
#include "mapdoc/edit/maptrans.h"

#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "geodesy/affine.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/blocks.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/registration.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

// Stays null until setcadtransformer is called; while it is null, transform passes over the
// cadastral files.
tcadtransformer *thetransformer = nullptr;

// A coordinate mover: takes a map-relative point and writes the moved one back.
using tmover = std::function<void(float &x, float &y)>;

void movecontours(tcontour *chain, const tmover &move)
{
    for (tcontour *c = chain; c; c = c->next) {
        move(c->labelx, c->labely);
        // Recomputed from the ring, not moved like the label: after a rotation, the box of the
        // moved points is not the moved box.
        c->calcbounds();
    }
}

void moveentries(const totdellist &list, const tmover &move)
{
    for (int32_t i = 0; i < list.count(); ++i) {
        totdel *entry = list.at(i);
        move(entry->labelx, entry->labely);
        movecontours(entry->contours, move);
        pumpmessages();
    }
}

template <class T> void moveelement(T &element, const tmover &move)
{
    // The mover writes through its references, so it works on local copies. The bounds come last
    // because they depend on the position MoveTo stores.
    float x = element.x(), y = element.y();
    move(x, y);
    element.MoveTo(x, y);
    element.CalcBounds();
}

// The items of a block list or definition. Their lines hold store indexes,
// so only their bounds change.
void moveblockitems(const tblocklist &list, const tmover &move)
{
    // A block reference moves only its own x and y; the contents of the definitions are moved
    // separately by moveelements.
    for (int32_t i = 0; i < list.count(); ++i) {
        const tblockitem &item = *list.at(i);
        if (tline *line = item.line())
            line->calcbounds();
        else if (ttext *text = item.text())
            moveelement(*text, move);
        else if (tsign *sign = item.sign())
            moveelement(*sign, move);
        else if (tblockref *ref = item.blockref())
            move(ref->x, ref->y);
    }
}

// A marker keeps its place for good, so a moved one is a new marker in the
// old one's slot.
void moveerrmarkers(tafile &map, const tmover &move)
{
    terrmarkerlist &list = map.errmarkers();
    for (int32_t i = 0; i < list.count(); ++i) {
        // Holds the old marker until the end of the turn, so that its address can still be
        // compared with foundelement after the new marker has taken its slot.
        std::unique_ptr<terrmarker> old(list.at<terrmarker>(i));
        float x = old->x(), y = old->y();
        move(x, y);
        auto *moved = new terrmarker(old->code(), x, y);
        moved->setcontours(old->firstcontour(), old->secondcontour());
        moved->selected = old->selected;
        moved->range = old->range;
        list.replaceat(i, moved);
        if (map.foundelement == old.get())
            map.foundelement = moved;
    }
}

// Every element of the map that holds its own coordinates; the point store
// and the lines are moved by the caller.
void moveelements(tafile &map, const tmover &move)
{
    for (int t = 0; t < tafile::linetypes; ++t)
        for (tline *line = map.lines(uint8_t(t)).head; line; line = line->next)
            line->calcbounds();
    moveentries(map.otdels(), move);
    moveentries(map.lovrajons(), move);
    for (int t = 0; t < tafile::texttypecount; ++t)
        for (ttext *text : map.texts(uint8_t(t)))
            moveelement(*text, move);
    for (int32_t n = 0; n < tafile::signnumbers; ++n)
        for (tsign &sign : map.signs(n))
            moveelement(sign, move);
    for (int k = 0; k < tafile::fractionkinds; ++k)
        for (tdrob &label : map.fractions(uint8_t(k)))
            moveelement(label, move);
    moveblockitems(map.blocks(), move);
    const tblockdefs &defs = map.blockdefs();
    for (int32_t i = 0; i < defs.count(); ++i) {
        // The base point moves with the items, so that both stay in the same coordinates.
        tblockdef &def = *defs.at(i);
        move(def.basex, def.basey);
        moveblockitems(def.items(), move);
    }
    moveerrmarkers(map, move);
    for (std::size_t i = 0; i < map.refx.size(); ++i)
        move(map.refx[i], map.refy[i]);
}

void movestore(tafile &map, const tmover &move)
{
    // Lines with a point in common share its record, so walking the store instead of the lines
    // moves such a point once, not once per line.
    map.points().updateall([&](tpointrec &p, bool &) {
        move(p.x, p.y);
        return true;
    });
    // Snapping and the nearest-point searches go through the index, which
    // updateall leaves ordered by the old coordinates.
    map.points().reindex();
}

// Texts of the block list and definitions as well as the map's own.
template <class F> void foreachtext(tafile &map, F f)
{
    for (int t = 0; t < tafile::texttypecount; ++t)
        for (ttext *text : map.texts(uint8_t(t)))
            f(*text);
    auto items = [&](const tblocklist &list) {
        for (int32_t i = 0; i < list.count(); ++i)
            if (ttext *text = list.at(i)->text())
                f(*text);
    };
    items(map.blocks());
    for (int32_t i = 0; i < map.blockdefs().count(); ++i)
        items(map.blockdefs().at(i)->items());
}

template <class F> void foreachsign(tafile &map, F f)
{
    for (int32_t n = 0; n < tafile::signnumbers; ++n)
        for (tsign &sign : map.signs(n))
            f(sign);
    auto items = [&](const tblocklist &list) {
        for (int32_t i = 0; i < list.count(); ++i)
            if (tsign *sign = list.at(i)->sign())
                f(*sign);
    };
    items(map.blocks());
    for (int32_t i = 0; i < map.blockdefs().count(); ++i)
        items(map.blockdefs().at(i)->items());
}

// Accepts both kinds of separator: "maps/a.map" and "maps\a.map" give "a.map", and a name without
// a folder comes back unchanged.
std::string withoutfolder(const std::string &name)
{
    const std::size_t sep = name.find_last_of("/\\");
    return sep == std::string::npos ? name : name.substr(sep + 1);
}

} // namespace

// An exact half goes to the even multiple under the default rounding mode: 4730000 gives 4700000,
// 250000 gives 200000 and 350000 gives 400000. The remainder is not lost, as convertpoint leaves
// it in the relative coordinates.
double roundedshift(double shift)
{
    return std::nearbyint(shift / 100000) * 100000;
}

// The entry works on full coordinates with the northing first, hence the swapped order. With oldx
// 8500000, an x of 1200 goes in as easting 8501200; if it comes out as 4523400 and newx is
// 4500000, x becomes 23400.
void convertpoint(const tcstransform &entry, double oldx, double oldy, double newx, double newy, double &x,
                  double &y)
{
    tnortheast out;
    entry.apply({y + oldy, x + oldx}, out);
    x = out.e - newx;
    y = out.n - newy;
}

// ---- plane transformations

void applytomap(taffinetrans &trans, tafile &map)
{
    // Written first, while the pairs and coefficients are still those of the fit being reported.
    trans.report(changeext(map.name, ".af"), map.originy, map.originx);
    const tmover move = [&](float &x, float &y) { trans.applypoint(x, y); };
    movestore(map, move);
    moveelements(map, move);
    map.calcextents();
    map.markchanged();
    // The mover reads trans by reference, so the pairs are updated and fitted again only after the
    // whole map has moved with the old coefficients.
    trans.updatepoints();
    trans.AffineTransform();
}

void translate(taffinetrans &trans, tafile &map)
{
    trans.a1 = 1, trans.b1 = 0, trans.c1 = trans.shifteast;
    trans.a2 = 1, trans.b2 = 0, trans.c2 = trans.shiftnorth;
    applytomap(trans, map);
    map.calcextents();
}

void rotate(taffinetrans &trans, tafile &map)
{
    const double theta = trans.angle / 180 * std::numbers::pi;
    const double c = std::cos(theta), s = std::sin(theta);
    // x becomes a1*x + b1*y + c1 and y becomes a2*y + b2*x + c2, so each b belongs to the other
    // axis. The constants keep the centre in place: for 90 degrees about (10, 20), c1 is 30 and c2
    // is 10, and (10, 20) gives 0 - 20 + 30 = 10 and 0 + 10 + 10 = 20.
    trans.a1 = c, trans.b1 = -s, trans.c1 = (1 - c) * trans.centreeast + s * trans.centrenorth;
    trans.a2 = c, trans.b2 = s, trans.c2 = (1 - c) * trans.centrenorth - s * trans.centreeast;
    applytomap(trans, map);
    // Moving the positions does not turn the elements themselves. This changes text boxes after
    // applytomap has taken the extents, so the extents are taken again below.
    rotateangles(map, theta);
    map.calcextents();
}

void scale(taffinetrans &trans, tafile &map)
{
    const double se = trans.scaleeast, sn = trans.scalenorth;
    // The constant holds the centre still: with se = 2 and a centre at 100, c1 is -100, so 100
    // stays 100 while 110 becomes 120.
    trans.a1 = se, trans.b1 = 0, trans.c1 = (1 - se) * trans.centreeast;
    trans.a2 = sn, trans.b2 = 0, trans.c2 = (1 - sn) * trans.centrenorth;
    applytomap(trans, map);
    scaletextfonts(map, se, sn);
    map.calcextents();
}

void rotateangles(tafile &map, double theta)
{
    const auto turn = static_cast<float>(theta);
    // A text's box turns with it.
    foreachtext(map, [&](ttext &text) {
        text.SetAngle(text.angle() + turn);
        text.CalcBounds();
    });
    foreachsign(map, [&](tsign &sign) { sign.SetAngle(sign.angle() + turn); });
}

void scaletextfonts(tafile &map, double scaleeast, double scalenorth)
{
    const auto se = static_cast<float>(scaleeast), sn = static_cast<float>(scalenorth);
    foreachtext(map, [&](ttext &text) {
        // Texts of other types, and type-0 texts without a style of their own, keep their size.
        // Widths follow the east factor and heights the north one: factors 2 and 3 turn a 4 by 5
        // font into 8 by 15.
        ttextstyle *style = text.texttype() == 0 ? text.ownstyle() : nullptr;
        if (!style)
            return;
        style->width *= se;
        style->swidth *= se;
        style->height *= sn;
        style->sheight *= sn;
        text.CalcBounds();
    });
}

bool insidearea(const tafile &map, const tcstransform &entry)
{
    const tnortheast lo = entry.sourcemin(), hi = entry.sourcemax();
    bool outside = false;
    auto test = [&](float x, float y) {
        // The entry's source area is in full coordinates, so the origin is added in double before
        // the comparison.
        const double n = y + map.originy, e = x + map.originx;
        if (n < lo.n || n > hi.n || e < lo.e || e > hi.e)
            outside = true;
    };
    const tpointstore &store = map.points();
    for (int32_t i = 0; i < store.count(); ++i)
        if (const tpointrec &p = store.record(i); p.link == -1)
            test(p.x, p.y);
    auto entries = [&](const totdellist &list) {
        for (int32_t i = 0; i < list.count(); ++i) {
            const totdel *entry = list.at(i);
            test(entry->labelx, entry->labely);
            for (const tcontour *c = entry->contours; c; c = c->next)
                test(c->labelx, c->labely);
        }
    };
    entries(map.otdels());
    entries(map.lovrajons());
    for (int t = 0; t < tafile::texttypecount; ++t)
        for (const ttext *text : map.texts(uint8_t(t)))
            test(text->x(), text->y());
    for (int32_t n = 0; n < tafile::signnumbers; ++n)
        for (const tsign &sign : map.signs(n))
            test(sign.x(), sign.y());
    for (int k = 0; k < tafile::fractionkinds; ++k)
        for (const tdrob &label : map.fractions(uint8_t(k)))
            test(label.x(), label.y());
    for (int32_t i = 0; i < map.blocks().count(); ++i) {
        const tblockitem &item = *map.blocks().at(i);
        if (const ttext *text = item.text())
            test(text->x(), text->y());
        else if (const tsign *sign = item.sign())
            test(sign->x(), sign->y());
        else if (const tblockref *ref = item.blockref())
            test(ref->x, ref->y);
    }
    return !outside;
}

// ---- conversion between coordinate systems

tmaptransoptions &maptransoptions()
{
    static tmaptransoptions options;
    return options;
}

tcadtransformer *cadtransformer()
{
    return thetransformer;
}

void setcadtransformer(tcadtransformer *transformer)
{
    thetransformer = transformer;
}

tcaptionwindowmaker &captionwindowmaker()
{
    static tcaptionwindowmaker maker;
    return maker;
}

namespace
{

void caption(tprogress *window, std::string_view text, const std::string &name)
{
    if (window)
        window->setcaption(std::string(text) + withoutfolder(name));
}

void convertmap(tafile &map, const tcstransform &entry)
{
    const tnortheast shift = entry.shift();
    const double oldx = map.originx, oldy = map.originy;
    const double newx = oldx + roundedshift(shift.e), newy = oldy + roundedshift(shift.n);
    // The conversion runs in double and only the relative result is narrowed. A float near 8500000
    // has steps of 1, so a full easting of 8501200.25 would lose its fraction.
    const tmover move = [&](float &x, float &y) {
        double dx = x, dy = y;
        convertpoint(entry, oldx, oldy, newx, newy, dx, dy);
        x = static_cast<float>(dx);
        y = static_cast<float>(dy);
    };
    movestore(map, move);
    moveelements(map, move);
    // Set only after all elements have moved, so that the map's origin changes together with the
    // coordinates relative to it.
    map.originx = newx;
    map.originy = newy;
    map.calcextents();
    map.markchanged();
}

// With forestry on, a file qualifies when it and the map are both in the source system; with it
// off, when the file is in the source system and the map is not. If forestry is on but the map is
// in another system, no file qualifies.
bool cadastrequalifies(const tafilec &file, const tafile &map, int32_t source, bool forestry)
{
    if (file.csystem() != source)
        return false;
    return forestry ? file.csystem() == map.csystem : file.csystem() != map.csystem;
}

} // namespace

void transform(tafile &map, const tcstransform &entry, int32_t source, int32_t target)
{
    // A copy, so one pair of choices holds for the whole run even if the shared options change
    // while messages are pumped.
    const tmaptransoptions options = maptransoptions();
    std::unique_ptr<tprogress> window;
    if (const tcaptionwindowmaker &maker = captionwindowmaker())
        window = maker();
    const bool convertforestry = options.transforestry && map.csystem == source;
    if (convertforestry) {
        caption(window.get(), "Трансформация на "_w, map.name);
        convertmap(map, entry);
    }
    // The place of this step matters: the files receive the map's origin, which convertmap has
    // already moved, while cadastrequalifies compares with the map's system, which must still be
    // the old one.
    if (tcadtransformer *cad = cadtransformer(); cad && options.transcadastre) {
        // Renaming may re-sort the collection.
        std::vector<tafilec *> files;
        for (int32_t i = 0; i < map.cadastres().count(); ++i)
            if (tafilec *file = map.cadastres().at(i);
                cadastrequalifies(*file, map, source, options.transforestry))
                files.push_back(file);
        for (tafilec *each : files) {
            tafilec &file = *each;
            caption(window.get(), "Трансформация на "_w, file.name());
            cad->transform(file, entry, false, map.originx, map.originy);
            std::string name = file.name();
            cssuffixname(name, file.csystem(), target);
            cad->rename(file, name, target);
            caption(window.get(), "Запазване на "_w, file.name());
            cad->save(file, file.name(), true);
        }
    }
    // The name may get another suffix below, and the registration needs both names. Without a
    // conversion the two are equal, and the map is registered all the same.
    const std::string oldname = map.name;
    if (convertforestry) {
        cssuffixname(map.name, map.csystem, target);
        // Before the registration, whose new row records the system of the
        // file it names.
        map.csystem = target;
    }
    registerproject(map, oldname);
    if (convertforestry) {
        caption(window.get(), "Запазване на "_w, map.name);
        map.save(map.name);
    }
}
