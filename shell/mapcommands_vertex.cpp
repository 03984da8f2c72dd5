// Commands 34 to 36: inserting, deleting and moving the vertices of a line.
// A line's vertices are a contiguous range of the point store, so a new
// vertex sequence is appended to the store and the line moved onto it; the
// old records stay where they are for the undo item to move the line back.
#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/mapcommands.h"
#include "shell/settings.h"

#include <limits>
#include <vector>

namespace
{
const bool noabort = false;

// The vertex nearest to the point; on equal distances the first.
int32_t nearestvertex(const tline &line, float x, float y)
{
    int32_t best = line.firstpoint;
    double bestdistance = std::numeric_limits<double>::max();
    for (int32_t i = line.firstpoint; i <= line.lastpoint; ++i) {
        const tfloatpoint p = line.pointat(i);
        // The squared distance orders the vertices just as the distance would. The comparison
        // below is strict, so a closed line whose two ends coincide gives firstpoint, not
        // lastpoint.
        const double dx = double(p.x) - x, dy = double(p.y) - y;
        const double d = dx * dx + dy * dy;
        if (d < bestdistance) {
            bestdistance = d;
            best = i;
        }
    }
    return best;
}

// Appends a copy of record i with its attribute, so a rebuilt line keeps what its vertices
// carried. Calls must follow the order of the line, because the appended records become its new
// range.
void copyvertex(tpointstore &store, int32_t i)
{
    float x = 0, y = 0;
    int32_t attribute = 0;
    store.getpoint(i, x, y, attribute);
    store.addattr(attribute, x, y);
}
} // namespace

// Works line after line until the pick or the point is given up. With a line at records 10 to 13,
// segment 11 and 40 records in the store, 10 and 11 are copied to 40 and 41, the new point becomes
// 42, 12 and 13 go to 43 and 44, and the line then spans 40 to 44.
void tmapcommands::insertvertex()
{
    tline *line = nullptr;
    float fx = 0, fy = 0;
    int32_t segment = -1;
    while (pickline("Посочете линия"_w, line, fx, fy, segment, true)) {
        tafile *m = map();
        if (!m || segment < line->firstpoint || segment > line->lastpoint)
            continue;
        view_.drawonpicture([&](trealcanvas &c) { line->DrawSelected(noabort, c); });
        bandends_ = {line->pointat(segment)};
        // Past the last vertex there is no second neighbour: the band has one end and the new
        // point extends the line.
        if (segment < line->lastpoint)
            bandends_.push_back(line->pointat(segment + 1));
        prompt("Въведете точка"_w);
        float x = 0, y = 0;
        const bool given = waitpoint(x, y, rbcallback);
        bandends_.clear();
        // No point was given: the plain redraw replaces the selected look and the command ends
        // with the line unchanged.
        if (!given) {
            drawelement(line);
            break;
        }
        // Erased while the line still has its old shape; after the range moves, the old picture
        // could no longer be drawn over.
        eraseelement(line);
        // Takes the old range, so it must be made before firstpoint and lastpoint change.
        m->undo().add(new tlinerangecmd(*m, line, line->firstpoint, line->lastpoint));
        tpointstore &store = *line->pointstore;
        const int32_t start = store.count();
        for (int32_t i = line->firstpoint; i <= segment; ++i)
            copyvertex(store, i);
        store.add(x, y);
        for (int32_t i = segment + 1; i <= line->lastpoint; ++i)
            copyvertex(store, i);
        // Only after both copy loops, which still read the old range through these two fields.
        line->firstpoint = start;
        line->lastpoint = store.count() - 1;
        m->markchanged();
        line->calcbounds();
        drawelement(line);
    }
    bandends_.clear();
}

// Rebuilds the line without the vertex nearest to the point; a null line only clears the rubber
// band. Since just an inner vertex can go, the line had at least three and keeps at least two.
// Records 10 to 13 without 12, appended at 40, give the range 40 to 42.
void tmapcommands::deletevertex(tafile &m, tline *line, float x, float y)
{
    view_.updatemenus();
    bandoff();
    bandkind_ = rbnone;
    if (!line)
        return;
    const int32_t vertex = nearestvertex(*line, x, y);
    eraseelement(line);
    // The ends hold the line to its neighbours and are never deleted.
    if (vertex != line->firstpoint && vertex != line->lastpoint) {
        m.undo().add(new tlinerangecmd(m, line, line->firstpoint, line->lastpoint));
        tpointstore &store = *line->pointstore;
        const int32_t start = store.count();
        for (int32_t i = line->firstpoint; i <= line->lastpoint; ++i)
            if (i != vertex)
                copyvertex(store, i);
        line->firstpoint = start;
        line->lastpoint = store.count() - 1;
        m.markchanged();
    }
    // Also reached when the nearest vertex was an end: the line was erased above and has to be
    // drawn again.
    line->calcbounds();
    drawelement(line);
}

// Moves the vertex's record in place, unlike inserting and deleting, so the line keeps its range
// and undo needs only the old coordinates.
void tmapcommands::movevertex()
{
    tline *line = nullptr;
    float fx = 0, fy = 0;
    int32_t segment = -1;
    while (pickline("Посочете линия"_w, line, fx, fy, segment, true)) {
        tafile *m = map();
        if (!m || line->pointcount() < 2)
            continue;
        view_.drawonpicture([&](trealcanvas &c) { line->DrawSelected(noabort, c); });
        drawcross(shellsettings().redcolor, fx, fy);
        const int32_t vertex = nearestvertex(*line, fx, fy);
        // An end has one neighbour, which then serves as both band ends: in records 10 to 13,
        // vertex 10 gives 11 twice and vertex 13 gives 12 twice. This is why lines of fewer than
        // two points are passed over above.
        const int32_t before = vertex == line->firstpoint ? vertex + 1 : vertex - 1;
        const int32_t after = vertex == line->lastpoint ? vertex - 1 : vertex + 1;
        bandends_ = {line->pointat(before), line->pointat(after)};
        prompt("Въведете точка"_w);
        float x = 0, y = 0;
        const bool given = waitpoint(x, y, rbcallback);
        bandends_.clear();
        if (!given) {
            drawelement(line);
            break;
        }
        // Collected and erased before the move, while the vertex is still at its old place;
        // afterwards they get new bounds and are redrawn with the picked line.
        const std::vector<tline *> others = linesthrough(*m, *line, vertex);
        eraseelement(line);
        for (tline *other : others)
            eraseelement(other);
        float oldx = 0, oldy = 0;
        line->pointstore->getxy(vertex, oldx, oldy);
        drawcross(view_.backgroundcolor(), oldx, oldy);
        // Before the move: the undo item takes the point's record as it is.
        m->undo().add(new tmovepointcmd(*m, line, vertex, oldx, oldy));
        line->pointstore->movepoint(vertex, x, y);
        line->calcbounds();
        for (tline *other : others) {
            other->calcbounds();
            drawelement(other);
        }
        drawelement(line);
        m->markchanged();
    }
    bandends_.clear();
}
