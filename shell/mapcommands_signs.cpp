/*
 * Places a sign on an existing line and turns it along that line. The current command code selects
 * the sign number, the click is snapped to the nearest point of a line, and the angle comes from
 * the segment there and, for signs that read differently from each side, from the side clicked.
 * The sign goes into the map file first; only then is it recorded for undo and drawn.
 */
#include "shell/mapcommands_signs.h"

#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/mapcommands.h"

#include <cmath>
#include <numbers>

namespace
{
const bool noabortsign = false;
constexpr uint8_t firstcode = 51;
constexpr uint16_t numbers[] = {146, 139, 140, 141, 138, 151, 37, 38, 476, 477, 478, 479, 488, 202, 203};

// Compartment, section, community and hunting boundaries read the same from either side.
bool sideless(uint16_t number)
{
    return number == 139 || number == 140 || number == 146 || number == 151;
}
} // namespace

// The code is an offset into the table, so the table's order is the order of the commands: 51
// gives 146, 58 gives 38 and 65 gives the last entry, 203.
uint16_t linesignnumber(uint8_t code)
{
    if (code < firstcode || code >= firstcode + std::size(numbers))
        return 0;
    return numbers[code - firstcode];
}

double linesignangle(const tline &line, int32_t segment, tfloatpoint p, tfloatpoint c, uint16_t number)
{
    const tfloatpoint b = line.pointat(segment);
    tfloatpoint a = p;
    int k = 1;
    if (p.x == b.x && p.y == b.y) {
        // At the vertex itself the direction comes from the next vertex that
        // differs, or, at the line's end, from the one before.
        bool found = false;
        for (int32_t i = segment + 1; i <= line.lastpoint && !found; ++i) {
            const tfloatpoint q = line.pointat(i);
            if (q.x != b.x || q.y != b.y) {
                a = q;
                found = true;
            }
        }
        for (int32_t i = segment - 1; i >= line.firstpoint && !found; --i) {
            const tfloatpoint q = line.pointat(i);
            if (q.x != b.x || q.y != b.y) {
                a = q;
                k = -1;
                found = true;
            }
        }
    }
    double angle = vectorangledbl(double(a.x) - b.x, double(a.y) - b.y);
    if (!sideless(number)) {
        // Twice the signed area of the triangle c, b, a. With b (0, 0) and a (10, 0), a click at
        // (5, -3) gives -30 and half a turn is added; one at (5, 3) gives 30 and the angle stays.
        const double cross =
            (double(b.x) - c.x) * (double(a.y) - c.y) - (double(a.x) - c.x) * (double(b.y) - c.y);
        if (k * cross < 0)
            angle += std::numbers::pi;
    }
    return angle;
}

void tmapcommands::placelinesign(float x, float y)
{
    const uint16_t number = linesignnumber(current_);
    if (number == 0)
        return;
    tafile *file = nullptr;
    float px = 0, py = 0;
    int32_t segment = -1;
    tafile *m = hit(view_.collection().findline(canvas(), x, y, file, px, py, segment), file);
    if (!m || !m->foundline)
        return;
    tline *line = m->foundline;
    view_.updatemenus();
    view_.drawonpicture([&](trealcanvas &c) { line->DrawSelected(noabortsign, c); });
    drawcross(shellsettings().redcolor, px, py);
    // The snapped point gives the direction, the raw click only the side.
    const double angle = linesignangle(*line, segment, {px, py}, {x, y}, number);
    tsign *sign = nullptr;
    newsignat(sign, number, px, py, 0);
    // newsignat takes degrees; the angle is in radians.
    sign->SetAngle(static_cast<float>(angle));
    // After SetAngle, so that the bounds belong to the turned sign.
    sign->CalcBounds();
    // One sign of a number at a place: a second click there files nothing.
    if (!m->insertsign(sign, number)) {
        // The file did not take the sign, so it is still owned here; returning now also keeps it
        // out of the undo list.
        delete sign;
        return;
    }
    m->undo().add(new taddsigncmd(*m, sign));
    m->markchanged();
    drawelement(sign);
}
