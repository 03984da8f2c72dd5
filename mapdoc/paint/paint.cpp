/*
 * Draws a loaded map on a canvas as a stack of layers: backgrounds first, then selection, lines,
 * numbers, texts, signs, fractions, points and error markers. paint runs that order and first sets
 * the shared scale index that the label visibility tests read. Layers implemented elsewhere are
 * reached through the hooks in layerpainters, while this code puts its own label painters into
 * hooks that the map elements can call. The abort flag travels by reference and is polled between
 * elements together with the canvas's own state. The sketch functions build a canvas fitted to one
 * contour or otdel and run the same paint on it, and the two grid functions stand apart from that
 * path.
 */
#include "mapdoc/paint/paint.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/numtext.h"
#include "foundation/pointstore.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "foundation/undo.h"
#include "geodesy/cstransform.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/linestyles.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"

#include <QImage>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr tcolor red = 255;
// In map units, not pixels, so the circle grows and shrinks with the map scale.
constexpr float huntcircleradius = 100;
constexpr uint8_t gridcrosstype = 7;
constexpr uint8_t celllabeltype = 87;

// Depends on curscaleindex, which paint sets before any layer. A label drawn outside paint is
// judged by whatever index was set last.
bool groupvisible(tvisgroup group)
{
    const tenginevars &v = enginevars();
    return inscalerange(v.visranges[group], v.curscaleindex);
}

bool hiddenstar(std::string_view name)
{
    // The empty test must come first, because front() on an empty view is undefined. An unnamed
    // element therefore counts as not hidden.
    return !name.empty() && name.front() == '*' && !shellsettings().starnamesshown;
}

bool labelledotdel(const totdel &otdel)
{
    // 9999 and 20000 pass; 10000, 19999 and 20001 do not.
    const int32_t n = otdelleadnumber(otdel);
    return n < 10000 || n == 20000;
}

bool stop(const bool &abort, trealcanvas &canvas)
{
    // The flag is a reference, so a change made while an element is being drawn is seen at the
    // next call.
    return abort || canvas.aborted();
}

// A one-off text in stroke font 1 at the given character size (map units).
void drawfonttext(trealcanvas &canvas, std::string_view string, float x, float y, uint8_t placement,
                  float size, tcolor colour)
{
    ttext t(0);
    ttextstyle &style = *t.ownstyle();
    style.font = 1;
    style.sheight = style.swidth = size;
    style.color = colour;
    t.settext(string);
    t.MoveTo(x, y);
    t.setplacement(placement);
    // The draw call wants a flag to watch. A constant false one keeps a single short text from
    // being cut off halfway.
    const bool unaborted = false;
    t.DrawColour(unaborted, canvas, colour);
}

// The point at half the line's length along its segments.
tfloatpoint middlepoint(const tline &line)
{
    const int32_t n = line.pointcount();
    if (n == 0)
        return {};
    tfloatpoint a = line.pointat(line.firstpoint);
    // Half the length is used up segment by segment. For (0,0), (10,0), (10,30) the length is 40
    // and rest starts at 20; the first segment leaves 10, and the second, 30 long, gives t = 1/3
    // and the point (10,10).
    double rest = line.length() / 2;
    for (int32_t i = line.firstpoint + 1; i <= line.lastpoint; ++i) {
        const tfloatpoint b = line.pointat(i);
        const double d = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        // The d > 0 test skips doubled points, which would otherwise lead to a division by zero.
        if (d > 0 && rest <= d) {
            const double t = rest / d;
            return {float(a.x + (b.x - a.x) * t), float(a.y + (b.y - a.y) * t)};
        }
        rest -= d;
        a = b;
    }
    // Reached by a line of one point, or when rounding leaves a trace of rest after the last
    // segment; the answer is then the last point.
    return a;
}

// The variable exists for its initialiser, which installs the label hooks when this unit's statics
// are set up, without a call from the program.
const bool registered = [] {
    registerlabelpainters();
    return true;
}();

} // namespace

tpaintswitches &paintswitches()
{
    // Built on the first call, so other static initialisers can use it whatever the order in which
    // units are initialised.
    static tpaintswitches switches;
    return switches;
}

tlayerpainters &layerpainters()
{
    static tlayerpainters painters;
    return painters;
}

void registerlabelpainters()
{
    labelpainters().contour = [](tcontour &contour, trealcanvas &canvas, tcolor colour) {
        // Both kinds arrive through the one contour hook, so the run-time type decides which label
        // is drawn.
        if (dynamic_cast<thuntcontour *>(&contour))
            painthuntlabel(contour, canvas, colour);
        else
            paintcontourlabel(contour, canvas, colour);
    };
    labelpainters().otdel = paintotdellabel;
    linelabelpainter() = paintlinelabel;
}

std::string arealabel(double area)
{
    // An area of 125000 becomes 12.5 here; the decimal point is then turned into a comma for
    // display.
    std::string text = floatstr(float(area / 10000), 0, 1);
    replacechar(text, '.', ',');
    return text;
}

void paintotdellabel(totdel &otdel, trealcanvas &canvas, tcolor colour)
{
    const tshellsettings &s = shellsettings();
    if (hiddenstar(otdel.name) || !groupvisible(vgCompartmentNumbers))
        return;
    // Zero stands for an area not yet computed. It is worked out only when the fraction form is on
    // and the label point lies in the window, which spares the calculation for everything out of
    // view.
    if (s.plototdelasdrob && otdel.area == 0 && pointinwindow(canvas, otdel.labelx, otdel.labely))
        otdel.calcarea();
    tdrob label(1);
    label.MoveTo(otdel.labelx, otdel.labely);
    label.setnumerator(miktowin(otdel.name));
    std::string area = floatstr(otdel.area / 10000, 0, 1);
    if (otdel.area == 0)
        area = "0" + area;
    replacechar(area, '.', ',');
    label.setdenominator(area);
    const bool unaborted = false;
    // The fraction needs both the setting and the area group visible at this scale. Failing
    // either, the number alone is still drawn.
    if (s.plototdelasdrob && groupvisible(vgCompartmentAreas))
        label.DrawColour(unaborted, canvas, colour);
    else
        label.drawnumerator(unaborted, canvas, 3, colour);
}

void paintcontourlabel(tcontour &contour, trealcanvas &canvas, tcolor colour)
{
    const tshellsettings &s = shellsettings();
    if (hiddenstar(contour.name))
        return;
    // The window test below relies on the bounds, so stale ones are refreshed first; otherwise a
    // moved or edited contour could be dropped or kept wrongly.
    if (contour.boundsdirty)
        contour.CalcBounds();
    if (!contour.bounds.intersects(canvas.worldwindow()) || !groupvisible(vgSubcompartmentNumbers))
        return;
    // The area is taken from the map's records once and kept in the contour, so later paints skip
    // the lookup. When no record is found it stays zero and the lookup is repeated at the next
    // paint.
    if (contour.netarea == 0) {
        if (tafile *map = contour.mapfile()) {
            tpodfields rec;
            const std::string &otdel = contour.owner ? contour.owner->name : contour.compartment;
            // The inverse of the division in arealabel: a record value of 2.5 is stored as 25000
            // and shown from 2.5 again.
            if (map->gs().readpodrec(otdel, contour.name, false, rec))
                contour.netarea = float(rec.xa * 10000);
        }
    }
    tdrob label(1);
    label.MoveTo(contour.labelx, contour.labely);
    // The map keeps names in MIK; the stroke fonts draw Windows-1251.
    label.setnumerator(miktowin(contour.name));
    label.setdenominator(contour.arealabel ? arealabel(contour.netarea) : std::string());
    const bool unaborted = false;
    // Number-only labels leave here, so the parent's name further down appears only beside a full
    // fraction.
    if (!(s.plotasdrob && groupvisible(vgSubcompartmentAreas))) {
        label.drawnumerator(unaborted, canvas, 1, colour);
        return;
    }
    label.DrawColour(unaborted, canvas, colour);
    if (contour.parent && paintswitches().parentlabels) {
        float width, numheight, denheight;
        // Must follow the setting of numerator and denominator, since the measured width depends
        // on both. Half of it moves the parent's text from the label point to the fraction's side.
        label.size(width, numheight, denheight);
        const std::string text =
            " " + otdelpodname(contour.parent->compartment, contour.parent->subcompartment);
        drawfonttext(canvas, text, contour.labelx + width / 2, contour.labely, 6, labelheight() * 2 / 3,
                     colour);
    }
}

void painthuntlabel(tcontour &contour, trealcanvas &canvas, tcolor colour)
{
    auto *hunt = dynamic_cast<thuntcontour *>(&contour);
    if (!hunt)
        return;
    // Recomputed on each call, whatever boundsdirty says, before the window test reads the bounds.
    contour.CalcBounds();
    if (hiddenstar(contour.name) || !contour.bounds.intersects(canvas.worldwindow()) ||
        !groupvisible(vgSubcompartmentNumbers))
        return;
    canvas.setcolor(colour);
    if (tdevicecanvas *device = canvas.device()) {
        device->savebrush();
        // An empty brush keeps the circle from covering the map beneath it. The saved brush is put
        // back so that later drawing is not affected, and a canvas without a device has no brush
        // to guard.
        device->setbrushstyle(bsClear);
        canvas.circle(contour.labelx, contour.labely, huntcircleradius);
        device->restorebrush();
    } else {
        canvas.circle(contour.labelx, contour.labely, huntcircleradius);
    }
    drawfonttext(canvas, miktowin(hunt->idtext()), contour.labelx, contour.labely, 7, labelheight(), colour);
}

void paintlinelabel(trealcanvas &canvas, tline &line)
{
    const tshellsettings &s = shellsettings();
    if (s.rezhim == 0 || !s.plotnomerb || !line.label)
        return;
    tlinelabel &label = *line.label;
    const float h = labelheight();
    const std::string text = "+" + otdelpodname(label.compartment, label.subcompartment);
    // A label can be placed far from its line, so a line out of view does not settle the matter.
    // An x of 0 means no position was ever set; the text would then sit on the line itself and is
    // out of view too.
    if (!line.inwindow(canvas)) {
        // Only the shown text can still reach the window.
        if (!label.shown || label.x == 0)
            return;
        tfloatrect reach = canvas.worldwindow();
        // The margin is a generous bound on the text's extent: six characters at height 20 widen
        // the window by 140, so a label starting outside but reaching in is still drawn.
        reach.inflate(h * float(text.size() + 1), h * float(text.size() + 1));
        if (!reach.containspoint(label.x, label.y))
            return;
    }
    // Changed only after the early returns above, so each path that sets the width also restores
    // it at the end.
    const double previous = canvas.setpenwidth(0.1);
    const tfloatpoint m = middlepoint(line);
    // The middle of the line is written back into the label, so painting fixes the position and
    // later paints reuse it even if the line has changed since.
    if (label.x == 0) {
        label.x = m.x;
        label.y = m.y;
    }
    const tlinetype &type = linetypes()[line.linetype];
    const tcolor colour = canvas.printoutput() ? type.plotcolor : type.color;
    // The mark on the line is drawn even when the label's text is switched off.
    drawfonttext(canvas, "+", m.x, m.y, 7, h / 2, colour);
    if (label.shown)
        drawfonttext(canvas, text, label.x, label.y, 6, h * 3 / 4, colour);
    canvas.setpenwidth(previous);
}

bool paint(tafile &map, const bool &abort, trealcanvas &canvas)
{
    if (!map.loaded)
        return true;
    const tshellsettings &s = shellsettings();
    tenginevars &v = enginevars();
    tlayerpainters &layers = layerpainters();
    // Has to precede the layers, since groupvisible reads it. Without masscr the index is fixed at
    // 1, and visibility no longer follows the map scale.
    if (!abort)
        v.curscaleindex = v.masscr ? scaleindex(v.mapscale) : 1;
    if (!abort && s.ortofoto && layers.orthophoto) {
        const tdevicerect &r = canvas.devicerect();
        QImage image;
        // Device rectangles include both edges, hence the added 1: Left 0 and Right 799 make 800
        // pixels.
        if (layers.orthophoto(map, abort, canvas, image, r.Right - r.Left + 1, r.Bottom - r.Top + 1,
                              canvas.worldwindow()))
            if (auto *device = dynamic_cast<tqpaintcanvas *>(canvas.device())) {
                // The image bypasses the canvas and goes straight to its painter, so pending
                // output is flushed first to keep the drawing order.
                device->flush();
                device->painter()->drawImage(QPoint(r.Left, r.Top), image);
            }
    }
    if (!abort && s.rasterisvisible && layers.rasters)
        layers.rasters(map, abort, canvas);
    if (!abort && s.forestmapshown && layers.themes)
        layers.themes(map, abort, canvas);
    if (!abort && s.natura2000draw && layers.natura2000)
        layers.natura2000(map, abort, canvas);
    if (!abort && s.cadastreisvisible) {
        map.cadastres().paintthemes(abort, canvas);
        map.cadastres().paint(abort, canvas);
    }
    // Photograph, rasters, themes and cadastre come before this exit; the cadastre, rasters and
    // photograph thus remain visible with the forest map switched off.
    if (!s.forestmapshown)
        return true;
    if (!abort)
        paintselection(map, abort, canvas);
    if (!abort && s.drawfilebox && !canvas.printoutput()) {
        canvas.setcolor(0);
        canvas.rectoutline(map.extents);
    }
    if (!abort && s.thematicmode > 0 && layers.thememode)
        layers.thememode(map, abort, canvas);
    if (!abort && s.plotlinesb) {
        const tpaintswitches &shown = paintswitches();
        for (int t = 0; t < linetypecount; ++t) {
            if (stop(abort, canvas))
                break;
            // A line type must be enabled in both places: in its own style and in the paint
            // switches.
            if (linetypes()[t].visible && shown.linetypes.test(size_t(t)))
                paintlines(map, abort, canvas, uint8_t(t));
        }
    }
    if (!abort)
        paintnumbers(map, abort, canvas);
    if (!abort && s.plottextsb)
        painttexts(map, abort, canvas);
    if (!abort && s.plotuzsb)
        paintsigns(map, abort, canvas);
    if (!abort && s.plotdrobsb)
        paintfractions(map, abort, canvas);
    if (!abort && s.Plotpoints)
        paintpoints(map, abort, canvas);
    if (!abort && s.plotlabel && layers.titleblock)
        layers.titleblock(map, abort, canvas, red);
    const bool whole = abort || drawblocklist(map.blocks(), abort, canvas);
    if (!abort && s.errormarkersshown)
        painterrors(map, abort, canvas);
    return whole;
}

void paintlines(tafile &map, const bool &abort, trealcanvas &canvas, uint8_t linetype)
{
    // The next pointer is read after Draw returns, so drawing must not unlink or free the line.
    for (tline *l = map.lines(linetype).head; l; l = l->next) {
        if (stop(abort, canvas))
            return;
        l->Draw(abort, canvas);
    }
}

tfillstyle selectionfillstyle()
{
    tfillstyle style;
    defaultfillstyle(style);
    style.kind = ftFill;
    style.colour = shellsettings().selectionfillcolor;
    style.percent = 10;
    return style;
}

void paintselection(tafile &map, const bool &abort, trealcanvas &canvas)
{
    const tfillstyle style = selectionfillstyle();
    const totdellist &list = map.otdels();
    for (int32_t i = 0; i < list.count() && !abort; ++i) {
        totdel &otdel = *list.at(i);
        if (otdel.selected) {
            // A selected otdel is tinted as a whole, and its contours are then not examined one by
            // one, which avoids filling a selected contour twice.
            otdel.paintcontours(abort, canvas, tintcolor(style.colour, style.percent));
            continue;
        }
        for (tcontour *c = otdel.contours; c && !abort; c = c->next)
            if (c->selected)
                c->fill(abort, canvas, style);
    }
}

void paintnumbers(tafile &map, const bool &abort, trealcanvas &canvas)
{
    const tshellsettings &s = shellsettings();
    canvas.flush(std::string("Номера"_w));
    const totdellist &otdels = map.otdels();
    for (int32_t i = 0; i < otdels.count(); ++i) {
        if (stop(abort, canvas))
            return;
        totdel &otdel = *otdels.at(i);
        if (s.plototdelnomerb)
            otdel.Draw(abort, canvas);
        if (!labelledotdel(otdel) || !s.plotnomerb || !groupvisible(vgCompartmentAreas))
            continue;
        const tcontour *previous = nullptr;
        for (tcontour *c = otdel.contours; c; previous = c, c = c->next) {
            if (stop(abort, canvas))
                return;
            // With plleso on, a run of neighbours sharing a name gets one label: A, A, B, A is
            // drawn at the first, third and fourth. previous advances over undrawn contours as
            // well.
            if (!s.plleso || !previous || c->name != previous->name)
                c->Draw(abort, canvas);
        }
    }
    if (!s.lovisvisible)
        return;
    const tlovrajonlist &regions = map.lovrajons();
    const uint16_t level = s.drawlevel;
    for (int32_t i = 0; i < regions.count(); ++i) {
        if (stop(abort, canvas))
            return;
        tlovrajon &region = *regions.region(i);
        if (!labelledotdel(region) || !s.plotnomerb || !groupvisible(vgCompartmentAreas))
            continue;
        const tcontour *last = nullptr;
        for (tcontour *c = region.contours; c; c = c->next) {
            if (stop(abort, canvas))
                return;
            // Each bit of the level admits one kind, so 0x30 shows regions and areas but no plain
            // contours.
            const bool wanted = (c->isregion() && (level & 0x10)) || (c->isarea() && (level & 0x20)) ||
                                (c->iscontour() && (level & 0x40));
            // Here last is the last contour drawn, not the last visited. An unwanted contour
            // between two of the same name therefore does not bring the label back.
            if (!wanted || (s.plleso && last && last->name == c->name))
                continue;
            painthuntlabel(*c, canvas, red);
            last = c;
        }
    }
}

void painttexts(tafile &map, const bool &abort, trealcanvas &canvas)
{
    for (int t = 0; t < texttypecount; ++t)
        for (ttext *text : map.texts(uint8_t(t))) {
            if (stop(abort, canvas))
                return;
            // The print variant takes no abort flag, so on paper an abort takes effect between
            // texts, not inside one.
            if (canvas.printoutput())
                text->drawplot(canvas);
            else
                text->Draw(abort, canvas);
        }
}

void paintsigns(tafile &map, const bool &abort, trealcanvas &canvas)
{
    for (int n = 0; n < signtypecount; ++n)
        for (tsign &sign : map.signs(n)) {
            if (stop(abort, canvas))
                return;
            if (canvas.printoutput())
                sign.drawplot(canvas);
            else
                sign.Draw(abort, canvas);
        }
}

void paintfractions(tafile &map, const bool &abort, trealcanvas &canvas)
{
    for (int k = 0; k < drobtypecount; ++k)
        for (tdrob &label : map.fractions(uint8_t(k))) {
            if (stop(abort, canvas))
                return;
            label.Draw(abort, canvas);
        }
}

void paintpoints(tafile &map, const bool &abort, trealcanvas &canvas)
{
    // Detail points are a screen mark, never put on paper.
    if (canvas.printoutput())
        return;
    const tcolor colour = shellsettings().redcolor;
    const tfloatrect window = canvas.worldwindow();
    // More marks than one to a square of 10 x 10 pixels would cover the map
    // (the whole of a large project): then there are none until the view is
    // near enough to tell them apart.
    const tdevicerect &r = canvas.devicerect();
    // A view of 800 x 600 pixels has room for 4800 marks.
    const double room = double(r.Right - r.Left + 1) * double(r.Bottom - r.Top + 1) / 100;
    double inside = 0;
    map.points().foreachinrect(
        &abort,
        [&](const tpointrec &p, int32_t, bool &done) {
            // This first pass only counts, and it ends as soon as the limit is passed, so a
            // crowded view costs little and nothing has been drawn yet.
            if (window.containspoint(p.x, p.y))
                done = ++inside > room;
        },
        window);
    if (inside > room)
        return;
    map.points().foreachinrect(
        &abort,
        [&](const tpointrec &p, int32_t, bool &done) {
            if (!window.containspoint(p.x, p.y))
                return;
            drawdetailpoint(canvas, colour, p.x, p.y);
            done = canvas.aborted();
        },
        window);
}

void painterrors(tafile &map, const bool &abort, trealcanvas &canvas)
{
    map.errmarkers().draw(abort, canvas);
}

void drawdetailpoint(trealcanvas &canvas, tcolor colour, float x, float y)
{
    canvas.setcolor(colour);
    // Dividing by the scale gives a radius of 2 pixels at any zoom: at 0.5 pixels per unit it is 4
    // units. A zero scale is excluded because it would divide by zero.
    if (pointinwindow(canvas, x, y) && canvas.scalex() != 0)
        canvas.circle(x, y, 2 / std::fabs(double(canvas.scalex())));
}

void drawgridcrosses(tafile *map, const bool &abort, trealcanvas &canvas, tcolor colour, float scale,
                     double originx, double originy)
{
    if (!shellsettings().plotnet)
        return;
    // At scale 10000 the crosses stand 1000 units apart with arms of 15 units.
    const double step = double(scale) * 0.1, arm = double(scale) * 0.0015;
    if (step <= 0)
        return;
    // On screen, crosses less than 10 pixels apart are left out altogether. Crosses stored in a
    // map are not subject to this.
    if (!map && (canvas.scalex() == 0 || 10 / std::fabs(double(canvas.scalex())) > step))
        return;
    // With a map the crosses become lines of that map, over its whole extents; without one they
    // are only drawn, over the visible window.
    const tfloatrect area = map ? map->extents : canvas.worldwindow();
    // Snapping is done in full coordinates and the origin taken off afterwards, so crosses fall on
    // round values. With origin plus Left at 501234 and a step of 1000, the first column is
    // 501000.
    const double x0 = std::trunc((originx + area.Left) / step) * step - originx;
    // Counted beforehand because every second row runs from right to left and needs to know its
    // last column.
    int64_t columns = 0;
    while (x0 + double(columns) * step <= area.Right)
        ++columns;
    std::unique_ptr<tundogroup> group;
    if (map)
        group = std::make_unique<tundogroup>(2);
    auto segment = [&](double x1, double y1, double x2, double y2) {
        if (!map) {
            drawlinecolor(canvas, colour, float(x1), float(y1), float(x2), float(y2));
            return;
        }
        tline *line =
            newtwopointline(&map->points(), gridcrosstype, float(x1), float(y1), float(x2), float(y2));
        map->insertline(line, gridcrosstype);
        // The line is already in the map at this point; the command records the insertion so that
        // it can be undone.
        group->add(new taddlinecmd(*map, line));
    };
    bool upward = true;
    bool done = false;
    for (double y = std::trunc((originy + area.Top) / step) * step - originy; y <= area.Bottom && !done;
         y += step) {
        for (int64_t k = 0; k < columns; ++k) {
            const double x = x0 + double(upward ? k : columns - 1 - k) * step;
            segment(x - arm, y, x + arm, y);
            segment(x, y - arm, x, y + arm);
            if (stop(abort, canvas)) {
                done = true;
                break;
            }
        }
        upward = !upward;
    }
    if (!map)
        return;
    // All crosses form one undo step, including those placed before an abort. An empty group is
    // not handed over, and the unique_ptr then frees it.
    if (group->entries().count() > 0)
        map->undo().add(group.release());
}

uint8_t sheetgridlinetype(double coordinate)
{
    auto whole = [coordinate](double factor) {
        const double v = coordinate * factor;
        // The tolerance absorbs rounding in the multiplication, which would make an exact
        // comparison fail.
        return std::fabs(v - std::round(v)) <= 0.01;
    };
    // The order matters: an exact multiple at 60 is also whole at 360 and 3600, so the coarsest is
    // tried first. 0.5 gives 30 here and type 10; 0.0025 gives 0.15, then 0.9, then 9, and so type
    // 8.
    if (whole(60))
        return 10;
    if (whole(360))
        return 9;
    if (whole(3600))
        return 8;
    return 11;
}

std::string sheetcelllabel(double x, double y)
{
    // Squares of 60000 take a letter by northing and a digit by easting, and each holds 15 x 15
    // cells of 4000. The point is a cell's upper left corner. x 108000, y 4624000 gives g 1, h 0,
    // l 1, m 2, n 213, hence B1-213. Coordinates below the two bases are not expected;
    // drawsheetgrid clamps its start to them.
    int32_t g = int32_t(std::trunc((y - 4560000) / 60000));
    const int32_t h = int32_t(std::trunc((x - 100000) / 60000));
    // Only nine columns exist, which also keeps the digit to one character.
    if (h >= 9)
        return {};
    const int32_t l = int32_t(std::trunc((y - 4560000 - 60000.0 * g) / 4000));
    const int32_t m = int32_t(std::trunc((x - 100000 - 60000.0 * h) / 4000));
    int32_t n = m - 15 * l + 226;
    // A point on a square's lower edge tops a cell of the square below. For x 108000, y 4620000, n
    // comes to 228 and becomes 3 one letter down: A1-3. Below the first row of squares there is
    // none, so no label.
    if (n > 225) {
        if (g == 0)
            return {};
        --g;
        n -= 225;
    }
    std::string label = " ";
    label += char('A' + g);
    label += char('1' + h);
    return label + "-" + std::to_string(n);
}

void drawsheetgrid(const bool &abort, trealcanvas &canvas, tcolor labelcolour, double originx, double originy,
                   double stepx, double stepy, const tsheetgridtransform &window, int32_t mapsystem)
{
    constexpr int32_t utm35 = 9;
    if (!shellsettings().plotiseknet || !window.transform || originx < 100000 || stepx <= 0 || stepy <= 0)
        return;
    const tcstransform *entry = window.transform;
    // The given transform serves only if it starts from the map's own system and leads to zone 35;
    // otherwise the matching table entry replaces it.
    if (window.source != mapsystem || window.zonemark != 35)
        entry = transtables().cell(mapsystem, utm35);
    const bool native = mapsystem == utm35;
    if (!entry || (!native && entry->method() == 0))
        return;
    const tfloatrect &w = canvas.worldwindow();
    // Top is the smaller y, so c1 is the south-west corner and c2 the north-east one; northing
    // comes first in the pair.
    tnortheast c1{w.Top + originy, w.Left + originx}, c2{w.Bottom + originy, w.Right + originx};
    if (!native) {
        tnortheast t1, t2;
        entry->apply(c1, t1);
        entry->apply(c2, t2);
        c1 = t1;
        c2 = t2;
    }
    const double x1 = c1.e, y1 = c1.n, x2 = c2.e, y2 = c2.n;
    // Starts at a multiple of the step at or before the view's edge, but not below the bases that
    // sheetcelllabel counts from.
    const double startx = std::max(std::trunc(x1 / stepx) * stepx, 100000.0);
    const double starty = std::max(std::trunc(y1 / stepy) * stepy, 4560000.0);
    // The loops run one step beyond the end, so a step is taken off at the limit: with 4000 the
    // end is 636000 and the last line falls on 640000, the edge of the ninth square.
    const double endx = x2 >= 640000 ? 640000 - stepx : x2;
    const double endy = y2 >= 4920000 ? 4920000 - stepy : y2;
    // A view so wide that it needs more than 1000 steps either way gets no grid at all.
    if ((endx - x1) / stepx > 1000 || (endy - y1) / stepy > 1000)
        return;
    auto tomap = [&](double x, double y) {
        tnortheast p{y, x};
        if (!native) {
            tnortheast q;
            entry->applyinverse(p, q);
            p = q;
        }
        return tfloatpoint{float(p.e - originx), float(p.n - originy)};
    };
    auto gridline = [&](bool row, double constant) {
        const uint8_t type = sheetgridlinetype(constant);
        const tcolor colour = linetypes()[type].color;
        const double from = row ? startx : starty, to = (row ? endx : endy) + (row ? stepx : stepy);
        const double step = row ? stepx : stepy;
        tfloatpoint previous{};
        bool first = true;
        // Lines are drawn node by node, because a straight grid line may bend once converted to
        // the map's system. Multiplying by k instead of adding steps keeps rounding errors from
        // piling up.
        for (int64_t k = 0; from + double(k) * step <= to; ++k) {
            const double v = from + double(k) * step;
            const double x = row ? v : constant, y = row ? constant : v;
            const tfloatpoint p = tomap(x, y);
            if (!first)
                drawlinecolor(canvas, colour, previous.x, previous.y, p.x, p.y);
            // Labels are written by the rows alone; the columns pass through the same nodes and
            // would write them again.
            if (row && type != 8) {
                const std::string label = sheetcelllabel(x, y);
                if (!label.empty())
                    drawtextat(abort, canvas, celllabeltype, 3, p.x, p.y, 0.1f, 0, label, labelcolour);
            }
            previous = p;
            first = false;
        }
    };
    for (int64_t k = 0; starty + double(k) * stepy <= endy + stepy; ++k) {
        if (stop(abort, canvas))
            return;
        gridline(true, starty + double(k) * stepy);
    }
    for (int64_t k = 0; startx + double(k) * stepx <= endx + stepx; ++k) {
        if (stop(abort, canvas))
            return;
        gridline(false, startx + double(k) * stepx);
    }
}

namespace
{

// A canvas on the device rectangle at the map scale, centred on the box.
void paintsketch(tafile &map, const bool &abort, tdevicecanvas &device, const tdevicerect &rect, double dpix,
                 double dpiy, const tfloatrect &box, const std::function<void(trealcanvas &)> &fill)
{
    float w, h;
    box.size(w, h);
    tfloatrect window = box;
    // The window is wider than the box, so that the surroundings are drawn too.
    window.inflate(w / 3, h / 3);
    trealcanvas canvas(&device, rect, window);
    // A sketch goes on paper: plotter colours, no screen marks.
    canvas.setprintoutput(true);
    // Pixels per map unit: at 254 dpi and scale 10000 this is 10 x 1000 / 10000 = 1. The vertical
    // scale is negative because device rows grow downwards and northings upwards.
    const double sx = dpix / 25.4 * 1000 / mapscale(), sy = -dpiy / 25.4 * 1000 / mapscale();
    float cx, cy;
    box.centre(cx, cy);
    // The offsets are solved so that the box's centre maps to the middle of the rectangle.
    canvas.setmapping(float(sx), float(sy), float((rect.Left + rect.Right) / 2.0 - sx * cx),
                      float((rect.Top + rect.Bottom) / 2.0 - sy * cy));
    // Filled before painting, so that lines and labels stay on top of the grey.
    if (fill)
        fill(canvas);
    paint(map, abort, canvas);
}

tfillstyle sketchfill()
{
    tfillstyle style;
    defaultfillstyle(style);
    style.kind = ftFill;
    style.colour = 0;
    style.percent = 10;
    return style;
}

} // namespace

void paintotdelsketch(tafile &map, const bool &abort, tdevicecanvas &device, const tdevicerect &rect,
                      double dpix, double dpiy, std::string_view otdel, bool withnumbers)
{
    totdel *entry = map.curotdel;
    // The current otdel is used when its name fits, which saves the search; an unknown name draws
    // nothing.
    if (!entry || entry->name != otdel)
        if (!map.findotdel(otdel, entry))
            entry = nullptr;
    if (!entry)
        return;
    entry->CalcBounds();
    std::function<void(trealcanvas &)> fill;
    if (withnumbers)
        // The same light grey as a sub-compartment's sketch, whatever thematic fills are about.
        fill = [&](trealcanvas &canvas) {
            for (tcontour *c = entry->contours; c && !abort; c = c->next)
                c->fill(abort, canvas, sketchfill());
        };
    paintsketch(map, abort, device, rect, dpix, dpiy, entry->bounds, fill);
}

void paintcontoursketch(tafile &map, const bool &abort, tdevicecanvas &device, const tdevicerect &rect,
                        double dpix, double dpiy, bool withnumbers)
{
    tcontour *contour = map.curcontour;
    if (!contour)
        return;
    contour->CalcBounds();
    std::function<void(trealcanvas &)> fill;
    if (withnumbers)
        fill = [&](trealcanvas &canvas) { contour->fill(abort, canvas, sketchfill()); };
    paintsketch(map, abort, device, rect, dpix, dpiy, contour->bounds, fill);
}

void sketchsize(tafile &map, double factor, std::string_view otdel, double &width, double &height)
{
    // Both stay zero when there is no such otdel or no current contour, so a caller can tell that
    // nothing was measured.
    width = height = 0;
    tfloatrect box;
    // An empty name asks for the current contour instead of an otdel.
    if (otdel.empty()) {
        if (!map.curcontour)
            return;
        map.curcontour->CalcBounds();
        box = map.curcontour->bounds;
    } else {
        totdel *entry = nullptr;
        if (!map.findotdel(otdel, entry) || !entry)
            return;
        entry->CalcBounds();
        box = entry->bounds;
    }
    float w, h;
    box.size(w, h);
    box.inflate(float(w * factor), float(h * factor));
    box.size(w, h);
    // At scale 10000 a box 500 units wide, after the margin, gives 5.
    width = double(w) * 100 / mapscale();
    height = double(h) * 100 / mapscale();
}
