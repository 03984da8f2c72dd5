/*
 * Stores the point grid's cells, paints contours as fills or outlines, places their labels, reads
 * cadastral attributes, and turns contours into names and point lists. Thematic fills build a
 * record with themeclass and hand it to the hook in themefill(), while outlines walk the ring's
 * lines segment by segment. Labels and attributes come from the contour's layer and are left out
 * or defaulted without one. Bounds have to be computed before they are tested against the window.
 * resetpointsgrid writes the header texts that tcontour::pointsgrid later measures for its column
 * widths, so it has to run first.
 */
#include "mapdoc/paint/contourpaint.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/numtext.h"
#include "foundation/pointbuf.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "geodesy/cstransform.h"
#include "geodesy/projection.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The point list grid.

const std::string_view pointsgridnumber = "№ по ред"_w;
const std::string_view pointsgridpoint = "№ на точка"_w;
const std::string_view pointsgridx = "      X";
const std::string_view pointsgridy = "      Y";

// Cells lie row by row, so a change in the column count moves them: cell (1, 1) is index 3 with
// two columns but 5 with four. The overlap is therefore moved into a fresh vector. at() still
// needs the old cols_ and rows_ for that, which is why both are updated last. Negative sizes count
// as 0.
void tpointsgrid::setsize(int32_t cols, int32_t rows)
{
    cols = std::max(cols, 0);
    rows = std::max(rows, 0);
    std::vector<std::string> cells(std::size_t(cols) * std::size_t(rows));
    for (int32_t r = 0; r < std::min(rows, rows_); ++r)
        for (int32_t c = 0; c < std::min(cols, cols_); ++c)
            cells[std::size_t(r) * std::size_t(cols) + std::size_t(c)] = std::move(cells_[at(c, r)]);
    cells_ = std::move(cells);
    // Rows that remain keep their object and columns that remain keep their width; new ones start
    // at -1 and 0.
    objects_.resize(std::size_t(rows), -1);
    widths_.resize(std::size_t(cols), 0);
    cols_ = cols;
    rows_ = rows;
}

// Row-major index: column 2 of row 1 in a grid of four columns is 1 * 4 + 2 = 6.
std::size_t tpointsgrid::at(int32_t col, int32_t row) const
{
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        collectionerror();
    return std::size_t(row) * std::size_t(cols_) + std::size_t(col);
}

const std::string &tpointsgrid::cell(int32_t col, int32_t row) const
{
    return cells_[at(col, row)];
}

void tpointsgrid::setcell(int32_t col, int32_t row, std::string_view text)
{
    cells_[at(col, row)] = std::string(text);
}

void tpointsgrid::clearrow(int32_t row)
{
    // Checked here as well as in at(): a grid without columns never enters the loop, yet objects_
    // is still indexed by row.
    if (row < 0 || row >= rows_)
        collectionerror();
    for (int32_t c = 0; c < cols_; ++c)
        cells_[at(c, row)].clear();
    objects_[std::size_t(row)] = -1;
}

int32_t tpointsgrid::rowobject(int32_t row) const
{
    // at() cannot serve as the check, since it needs a column too and would refuse every row of a
    // grid without columns.
    if (row < 0 || row >= rows_)
        collectionerror();
    return objects_[std::size_t(row)];
}

void tpointsgrid::setrowobject(int32_t row, int32_t value)
{
    if (row < 0 || row >= rows_)
        collectionerror();
    objects_[std::size_t(row)] = value;
}

int32_t tpointsgrid::colwidth(int32_t col) const
{
    if (col < 0 || col >= cols_)
        collectionerror();
    return widths_[std::size_t(col)];
}

void tpointsgrid::setcolwidth(int32_t col, int32_t width)
{
    if (col < 0 || col >= cols_)
        collectionerror();
    widths_[std::size_t(col)] = width;
}

// Thematic fills.

tthemeclass themeclass(int32_t value1, int32_t value2, float size, int32_t fillkind, tcolor colour,
                       tcolor plotcolour)
{
    tthemeclass item;
    item.value1 = value1;
    item.value2 = value2;
    item.size = size;
    // Clamped before narrowing to a byte: 10 and 256 both become 2, and -1 becomes 0 instead of
    // wrapping to 255.
    item.fillkind = uint8_t(fillkind >= 3 ? 2 : std::max(fillkind, 0));
    item.colour = colour;
    item.plotcolour = plotcolour;
    return item;
}

// One shared instance, built on first use and returned by reference, so a hook registered once is
// seen by every painter here.
tthemefill &themefill()
{
    static tthemefill fill;
    return fill;
}

namespace
{
// Every segment of the ring's lines, in line order.
void drawring(const bool &abort, trealcanvas &canvas, const tcontour &contour)
{
    for (const tlinelink &link : contour.ring()) {
        const tline *line = link.line;
        if (!line)
            continue;
        // Both end points belong to the line: points 5 to 8 give three segments, and a line with a
        // single point draws nothing. abort is a reference, so a stop raised during painting takes
        // effect at the next segment.
        for (int32_t i = line->firstpoint; i < line->lastpoint; ++i) {
            if (abort)
                return;
            const tfloatpoint a = line->pointat(i);
            const tfloatpoint b = line->pointat(i + 1);
            canvas.line(a.x, a.y, b.x, b.y);
        }
    }
}

// The store of the first line present stands for the whole ring; pointsgrid looks up all its point
// indexes there. Null when the ring has no line.
tpointstore *storeof(const tcontour &contour)
{
    for (const tlinelink &link : contour.ring())
        if (link.line)
            return link.line->pointstore;
    return nullptr;
}
} // namespace

// abort is looked at once, before the polygons are built; fillrings is not handed the flag. A
// contour that yields no polygons draws nothing.
void tcontour::fill(const bool &abort, trealcanvas &canvas, const tfillstyle &style)
{
    if (abort)
        return;
    std::unique_ptr<tcollection> polygons;
    if (!makepolygons(polygons))
        return;
    // The caller's record keeps its own colour; only the copy is paled.
    tfillstyle paled = style;
    paled.colour = tintcolor(style.colour, style.percent);
    fillrings(*polygons, canvas, paled);
}

void tcontour::fillcolour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    calcbounds();
    if (!bounds.intersects(canvas.worldwindow()) || !themefill().fillcontour)
        return;
    // Kind 10 is stored as 2, a solid fill. The caller's colour travels in the plotter colour
    // field.
    themefill().fillcontour(abort, canvas, *this, themeclass(100, 0, 100.0f, 10, 1, colour));
}

void tcontour::drawboundary(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    if (abort)
        return;
    canvas.setcolor(colour);
    drawring(abort, canvas, *this);
    // Holes are outlined in the same colour and pen; cutouts of a cutout are not followed.
    for (const tcontour *cutout : cutouts) {
        if (abort)
            return;
        if (cutout)
            drawring(abort, canvas, *cutout);
    }
}

// Marks the selection in one of two ways, by settings.fillcurcontur. The fill also covers the
// contours that follow in the next chain as long as they bear the same name, ending at the first
// different one; the outline covers this contour and its cutouts only.
void tcontour::DrawSelected(const bool &abort, trealcanvas &canvas)
{
    if (abort)
        return;
    const tshellsettings &settings = shellsettings();
    if (settings.fillcurcontur) {
        const auto &fill = themefill().fillcontour;
        if (!fill)
            return;
        const tthemeclass item = themeclass(100, 0, 50.0f, 10, 1, 0xFFFFFF);
        fill(abort, canvas, *this, item);
        for (tcontour *part = next; part && part->name == name; part = part->next) {
            if (abort)
                return;
            // The window test below reads bounds, so stale ones are recomputed first.
            if (part->boundsdirty)
                part->calcbounds();
            if (part->bounds.intersects(canvas.worldwindow()))
                fill(abort, canvas, *part, item);
        }
        return;
    }
    // Thin lines divide by the canvas scale, so the width in map units shrinks as the view is
    // enlarged; the absolute value allows for a negative scale. Otherwise the line is 2 mm on the
    // sheet: at 1:10000 that is 10000 * 2 / 1000 = 20 map units.
    const double width =
        settings.thinlines ? 6.0 / std::fabs(double(canvas.scalex())) : mapscale() * 2.0 / 1000.0;
    const double previous = canvas.setpenwidth(width);
    drawboundary(abort, canvas, settings.redcolor);
    // drawboundary returns normally on abort, so the earlier width is put back then too.
    canvas.setpenwidth(previous);
}

// Labels through the cadastral layer.

namespace
{
void layerlabel(tcontour &contour, trealcanvas &canvas, int32_t argument, bool clipped)
{
    tcadlayer *layer = contour.layer;
    if (!layer)
        return;
    // The contour's own label point is used when the name is "0", when the point is on screen, or
    // when the contour is neither a property nor a building. Regions join those two only for
    // clipped drawing, so in drawlabel a region keeps its own point even off screen.
    const bool ownpoint =
        trimblanks(contour.name) == "0" || pointinwindow(canvas, contour.labelx, contour.labely) ||
        !(ispropertycontour(contour) || isbuildingcontour(contour) || (clipped && isregioncontour(contour)));
    if (ownpoint) {
        layer->drawlabel(canvas, contour, argument);
        return;
    }
    // The label point is off screen: the label goes to the middle of what
    // shows of the contour, when that middle lies in it.
    if (!contour.bounds.intersects(canvas.worldwindow()))
        return;
    tfloatrect visible = contour.bounds;
    visible.intersect(canvas.worldwindow());
    float width = 0, height = 0;
    visible.size(width, height);
    // The visible part must exceed 2 mm on the sheet both ways, which is 20 map units at 1:10000;
    // smaller slivers get no label.
    const float least = 0.002f * mapscale();
    if (!(width > least && height > least))
        return;
    float cx = 0, cy = 0;
    visible.centre(cx, cy);
    if (pointincontour(&contour, cx, cy) != 0)
        return;
    // drawlabel is given no position, so the contour's label point is moved for the call and then
    // restored, leaving the stored position unchanged.
    const float oldx = contour.labelx, oldy = contour.labely;
    contour.labelx = cx;
    contour.labely = cy;
    layer->drawlabel(canvas, contour, argument);
    contour.labelx = oldx;
    contour.labely = oldy;
}
} // namespace

void tcontour::drawlabel(trealcanvas &canvas, int32_t argument)
{
    calcbounds();
    layerlabel(*this, canvas, argument, false);
}

// window decides whether to draw at all, but layerlabel measures the visible part against the
// canvas's own world window.
void tcontour::drawlabelclipped(trealcanvas &canvas, const tfloatrect &window)
{
    calcbounds();
    if (bounds.intersects(window))
        layerlabel(*this, canvas, 0, true);
}

// Cadastral attributes and the place in the layer.

void tcontour::loadattrs()
{
    // Does its work only while attrspending is set and clears it on both paths, so later calls
    // return at once until it is set again.
    if (!attrspending)
        return;
    // Other kinds of contour, and units, get a blank class only; ownership, territory and use stay
    // as they were.
    if (contourkind != ckcadastre || isunitcontour(*this)) {
        classchar = ' ';
    } else {
        // Without a layer the record's initial values are stored.
        timotrec record;
        if (layer)
            layer->readimot(name, record, int16_t(cadword));
        ownership = record.vs;
        territory = record.vt;
        use = record.nt;
        classchar = record.klas;
    }
    attrspending = 0;
}

// Position of this very object in the layer's list, or -1. The cached index is believed only if
// the list still holds this object there, since insertions and deletions shift entries.
int32_t tcontour::indexinlayer()
{
    if (!layer)
        return cachedindex = -1;
    const tcadcontourlist &list = layer->contours();
    const tbaseobj *self = this;
    if (cachedindex >= 0 && cachedindex < list.count() && list.item(cachedindex) == self)
        return cachedindex;
    int32_t found = -1;
    int32_t index = 0;
    const void *key = self;
    // The search finds an entry with an equal key, which may be another contour. Its equal
    // neighbours are tried by address, forwards and then backwards: with equals at 4 to 7 and a
    // hit at 6, the order is 6, 7, 5, 4.
    if (list.search(key, index)) {
        const auto equal = [&](int32_t i) { return list.compare(key, list.item(i)) == 0; };
        for (int32_t i = index; found < 0 && i < list.count() && equal(i); ++i)
            if (list.item(i) == self)
                found = i;
        for (int32_t i = index - 1; found < 0 && i >= 0 && equal(i); --i)
            if (list.item(i) == self)
                found = i;
    }
    return cachedindex = found;
}

tcontour *tcontour::nextinlayer()
{
    const int32_t index = indexinlayer();
    // A contour without a layer gives -1 here, so layer is not dereferenced below when null.
    if (index < 0 || index + 1 >= layer->contours().count())
        return nullptr;
    return layer->contours().at<tcontour>(index + 1);
}

int32_t countparcels(const tline &line, uint8_t &mixed)
{
    mixed = 0;
    int32_t count = 0;
    bool first = true;
    int64_t region = 0;
    // Comparing with the first region is enough, because if two regions differ, at least one
    // differs from the first. Regions 12, 12 and 15 give a count of 3 and set mixed.
    const auto note = [&](int64_t r) {
        if (first)
            region = r;
        else if (r != region)
            mixed = 1;
        first = false;
        ++count;
    };
    for (const tlinecontour *owner : line.contours()) {
        const auto *contour = dynamic_cast<const tcontour *>(owner);
        if (!contour || !ispropertycontour(*contour))
            continue;
        // classchar is read as it stands; loadattrs is not called here, so attributes have to be
        // loaded beforehand.
        if (contour->classchar != ' ' && contour->classchar != '0')
            continue;
        note(contourregion(*contour));
        // ispropertycontour already leaves buildings out, whose references
        // would only name other buildings.
        if (!contour->cutlist)
            continue;
        for (int32_t i = 0; i < contour->cutlist->count(); ++i) {
            // Padding to ten puts the region in the first four characters whatever its length:
            // "12340005" gives region 12.
            const std::string target = padleft(contour->cutlist->at<tcutref>(i)->target(), 10);
            note(valtrim(std::string_view(target).substr(0, 4)));
        }
    }
    return count;
}

// Descriptions.

std::string otdelpodname(std::string_view compartment, std::string_view name)
{
    std::string text(compartment);
    text += '/';
    text += name;
    return miktowin(text);
}

std::string DescribeContour(const tcontour &contour)
{
    switch (contour.contourkind) {
    case ckforest:
        return std::string("подотдел "_w) + otdelpodname(contour.compartment, contour.name);
    case ckcadastre: {
        // Regions, buildings and units are tested in turn, and what remains is described as a
        // property.
        if (isregioncontour(contour))
            return std::string("район "_w) + std::to_string(contourregion(contour));
        const std::string id = cadidtext(contour.name, contour.unit, false);
        if (isbuildingcontour(contour))
            return std::string("сграда "_w) + id;
        if (isunitcontour(contour))
            return std::string("сам. обект "_w) + id;
        return std::string("имот "_w) + id;
    }
    case ckregulation: {
        // The number holds the quarter times 100 plus the plot: 1503 is plot III of quarter 15,
        // and 1500 is quarter 15 itself.
        const int64_t k = valint64(trimblanks(contour.name));
        if (k % 100 != 0)
            return std::string("УПИ "_w) + inttoroman(int32_t(k % 100)) + std::string(" от квартал "_w) +
                   std::to_string(k / 100);
        return std::string("квартал "_w) + std::to_string(k / 100);
    }
    case ckpropertynoregister:
        return std::string("имот "_w) + cadidtext(contour.name, 0, false);
    case ckforestregister: {
        // The sub-compartment text of the register record; the register's
        // record type carries no such field yet, so it stays empty.
        return std::string("подотдел "_w) + std::to_string(valint64(trimblanks(contour.name)) / 1000) + "/";
    }
    default:
        return std::string("контур "_w) + trimblanks(contour.name);
    }
}

std::string tcontour::GetName() const
{
    return DescribeContour(*this);
}

// Hunting identifiers.

std::string thuntcontour::idtext() const
{
    std::string text = prefix + std::to_string(region);
    if (subnumber > 0)
        text.append(1, '.').append(std::to_string(subnumber));
    // The area is written even when it is 0 if a contour number follows, so the fields keep their
    // places: "A12-0-5" and not "A12-5", which parsehuntid would read as area 5.
    if (areanumber > 0 || contournumber > 0)
        text.append(1, '-').append(std::to_string(areanumber));
    if (contournumber > 0)
        text.append(1, '-').append(std::to_string(contournumber));
    return text;
}

std::string thuntcontour::GetName() const
{
    if (isregion())
        return std::string("ловен район "_w) + idtext();
    if (isarea())
        return std::string("ловище "_w) + idtext();
    if (iscontour())
        return std::string("ловен контур "_w) + idtext();
    return idtext();
}

thuntid parsehuntid(std::string_view text)
{
    thuntid id;
    if (text.empty())
        return id;
    // The first character is taken as the prefix whatever it is, so "12-3" gives prefix "1" and
    // region 2. Empty text returns the default identifier.
    id.prefix = std::string(text.substr(0, 1));
    std::string rest(text.substr(1));
    std::string regionpart, areapart;
    // Each call cuts the part before the separator off its source, so the order matters.
    // "A12.3-2-5" leaves "12.3-2-5", then region part "12.3", area "2" and rest "5"; the split at
    // "." then leaves "3" in regionpart.
    nextfield(rest, '-', regionpart);
    nextfield(rest, '-', areapart);
    std::string regiontext;
    nextfield(regionpart, '.', regiontext);
    id.region = valtrim(regiontext);
    id.subnumber = regionpart.empty() ? 0 : valtrim(regionpart);
    id.areanumber = valtrim(areapart);
    id.contournumber = valtrim(rest);
    return id;
}

// The point list.

void resetpointsgrid(tpointsgrid &grid)
{
    grid.setsize(4, 2);
    grid.setfixedrows(1);
    grid.setcell(0, 0, pointsgridnumber);
    grid.setcell(1, 0, pointsgridpoint);
    grid.setcell(2, 0, pointsgridx);
    grid.setcell(3, 0, pointsgridy);
    grid.setdefaultrowheight(grid.textheight("Y") + 2);
    // No row of an earlier list may stay.
    grid.clearrow(1);
}

// Lists the simplified boundary, one point a row. The grid is left as it was when there is no
// polygon or no point store.
void tcontour::pointsgrid(tpointsgrid &grid, int32_t csystem, bool geographic, bool allpoints, double origin1,
                          double origin2)
{
    std::unique_ptr<tpointbuf> polygon;
    if (!contourpolygon(*this, polygon, true))
        return;
    polygon->simplify(0.1f);
    const tpointstore *store = storeof(*this);
    if (!store)
        return;
    const auto pointnumber = [&](int32_t index) { return pointattrnum(store->record(index).attribute); };

    std::vector<int32_t> rows;
    for (int32_t i = 1; i <= polygon->count(); ++i) {
        // The polygon's third value carries the point's index in the store as a floating number,
        // hence the rounding. The polygon arrays are read from 1 to count. Without allpoints,
        // points whose attribute is 0 are left out.
        const auto index = int32_t(std::lround(polygon->third()[i]));
        if (allpoints || store->record(index).attribute != 0)
            rows.push_back(i);
    }

    // At least one row stays under the header, even for an empty list.
    grid.setsize(4, std::max<int32_t>(2, int32_t(rows.size()) + 1));
    grid.setfixedrows(1);
    // setsize keeps old texts, and with no points to list the loop below would not overwrite row
    // 1.
    grid.clearrow(1);
    grid.setcolwidth(0, grid.textwidth(grid.cell(0, 0)) + 2);
    grid.setcolwidth(1, grid.textwidth(grid.cell(1, 0)) + 6);
    // Measured on a sample number, so the width does not depend on the coordinates listed.
    const int32_t coordwidth = grid.textwidth("0000000.0000") + 6;
    grid.setcolwidth(2, coordwidth);
    grid.setcolwidth(3, coordwidth);

    int32_t row = 0;
    for (const int32_t i : rows) {
        ++row;
        const auto index = int32_t(std::lround(polygon->third()[i]));
        // Widened to double before the origin is added: near 4700000 a float steps by 0.5, which
        // would swamp the two decimals shown. Note that origin2 belongs to x and origin1 to y.
        const double x = double(polygon->x()[i]) + origin2;
        const double y = double(polygon->y()[i]) + origin1;
        grid.setcell(0, row, intstr(row, 5));
        grid.setrowobject(row, index);
        grid.setcell(1, row, intstr(pointnumber(index), 8));
        if (geographic) {
            const tgeodegrees g = towgs84(csystem, tmapxy{x, y});
            // radtodms is given radians, while towgs84 returns degrees.
            grid.setcell(2, row, radtodms(4, g.lat * degtorad));
            grid.setcell(3, row, radtodms(4, g.lon * degtorad));
        } else {
            // The column headed X takes the map's y and the one headed Y its x, so the northing
            // stands where the latitude does in the geographic list.
            grid.setcell(2, row, doubletostr(y, 10, 2));
            grid.setcell(3, row, doubletostr(x, 10, 2));
        }
    }
}
