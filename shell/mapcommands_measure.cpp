// The map window's measuring commands: distances along points and to a line,
// the coordinates of a point, the perimeter and area of a sub-compartment and
// three kinds of angle. Results go to the status bar while the mouse moves and
// to information boxes.
#include "shell/mapcommands.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/realcanvas.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"

#include <cmath>
#include <numbers>

namespace
{
const bool noabort = false;
constexpr tcolor red = 255;
constexpr tcolor black = 0;

// Each part must convert to std::string_view, so numbers go through doubletostr first. The comma
// fold appends the parts from left to right.
template <class... tparts> std::string cat(const tparts &...parts)
{
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

std::string measure(double value)
{
    return doubletostr(value, 10, 2);
}

// The grads and degrees texts of an angle, each padded to 12.
std::string angletexts(double a)
{
    return shortpadleft(gradstext(a), 12) + shortpadleft(degreestext(a), 12);
}

double distanceof(tfloatpoint a, tfloatpoint b)
{
    return distancedbl(a.x, a.y, b.x, b.y);
}
} // namespace

// Shows live figures for the point x, y and keeps it in measureto_, where paintmeasure finds the
// end of its line. It reads total_, lastdistance_ and lastangle_ but does not change them; the
// command loops update those when a point is given.
void tmapcommands::measureband(float x, float y)
{
    measureto_ = {x, y};
    switch (measure_) {
    case tmeasure::distance:
        // total_ holds the finished stretches without the one still moving. With (0,0) and (3,4)
        // given and the mouse at (3,10), the text shows 6 for the current stretch, 5 in total and
        // 5 for the last.
        prompt(cat("разстояние "_w, measure(distanceof(measurefrom_, measureto_)), " Общо: "_w,
                   measure(total_), " последно:"_w, measure(lastdistance_)));
        break;
    case tmeasure::toline:
        if (measureline_) {
            const tnearest n = measureline_->nearestpoint(x, y);
            // The start moves too: it is put on the line's nearest point, so paintmeasure draws
            // the stretch whose length is shown.
            measurefrom_ = {n.x, n.y};
            prompt(cat("Разстояние:"_w, measure(distanceof(measurefrom_, measureto_)), " последно:"_w,
                       measure(lastdistance_)));
        }
        break;
    case tmeasure::angle: {
        double a = 0;
        // The first point given is the vertex and angleto_ fixes one arm; x, y ends the other. The
        // result goes to a local, leaving lastangle_ for the previous measurement.
        vertexangle(a, measurefrom_.x, measurefrom_.y, angleto_.x, angleto_.y, x, y);
        prompt(cat("Ъгъл: "_w, angletexts(a), " Последен: "_w, angletexts(lastangle_)));
        break;
    }
    default:
        break;
    }
}

// Draws the stretch being measured from the two ends that measureband keeps current. In the angle
// mode this is the moving arm, from the vertex to the mouse.
void tmapcommands::paintmeasure(trealcanvas &c)
{
    c.setcolor(black);
    c.line(measurefrom_.x, measurefrom_.y, measureto_.x, measureto_.y);
}

void tmapcommands::measuredistance()
{
    prompt("посочете точка"_w);
    total_ = 0;
    lastdistance_ = 0;
    float x = 0, y = 0;
    // The first point is awaited without a call-back band, since there is no start to measure from
    // yet.
    if (waitpoint(x, y, rbnone)) {
        measurefrom_ = {x, y};
        // measureband chooses its text by measure_, so the start point and the mode are set before
        // the first wait with rbcallback.
        measure_ = tmeasure::distance;
        while (waitpoint(x, y, rbcallback)) {
            lastdistance_ = distanceof(measurefrom_, {x, y});
            total_ += lastdistance_;
            drawcross(red, x, y);
            // The given point starts the next stretch, which makes total_ the length of the whole
            // path and not the distance from the first point.
            measurefrom_ = {x, y};
        }
    }
    measure_ = tmeasure::none;
    bandoff();
}

// The outer loop takes one line after another until pickline returns false; the inner one measures
// points to that line until its wait ends.
void tmapcommands::measuretoline()
{
    tline *line = nullptr;
    float nx = 0, ny = 0;
    int32_t segment = -1;
    while (pickline("Посочете линия"_w, line, nx, ny, segment)) {
        if (tafile *m = map())
            m->foundline = line;
        view_.drawonpicture([&](trealcanvas &c) { line->DrawColour(noabort, c, red); });
        // measureband reads the line from this member, as it cannot see the local one.
        measureline_ = line;
        measure_ = tmeasure::toline;
        lastdistance_ = 0;
        float x = 0, y = 0;
        // Stays false if the wait ends before a point is given, so that no figures are shown for a
        // point that was never measured.
        bool measured = false;
        while (waitpoint(x, y, rbcallback)) {
            drawcross(red, x, y);
            const tnearest n = line->nearestpoint(x, y);
            lastdistance_ = distancedbl(x, y, n.x, n.y);
            view_.drawonpicture([&](trealcanvas &c) {
                c.setcolor(red);
                c.line(x, y, n.x, n.y);
            });
            measured = true;
        }
        // The values of the last point stay in the status bar.
        if (measured)
            measureband(x, y);
        // Cleared only after the closing measureband call, which needs both the mode and the line
        // to write its text.
        measure_ = tmeasure::none;
        measureline_ = nullptr;
        bandoff();
    }
}

void tmapcommands::showcoordinates(float x, float y)
{
    tafile *m = map();
    if (!m)
        return;
    // Snapping may change x and y, so it comes first: the cross, the status figures and the box
    // then all tell of the same point.
    snappoint(x, y);
    drawcross(shellsettings().redcolor, x, y);
    view_.newcoords(x + m->originx, y + m->originy, m->csystem);
    const auto number = [](double v) { return doubletostr(v, 0, 2); };
    // The full coordinates widen x and y to double before adding the origin. A float between
    // 4,194,304 and 8,388,608 moves in steps of a half, too coarse for two decimals.
    if (shelloptions().fullcoord)
        view_.information(cat("Координати Изток "_w, number(double(x) + m->originx), " м. Север "_w,
                              number(double(y) + m->originy), " м."_w));
    else
        view_.information(cat("Локални Координати Изток "_w, number(x), " м. Север "_w, number(y), " м."_w));
}

void tmapcommands::showperimeter(float x, float y)
{
    tafile *file = nullptr;
    std::string otdel, pod;
    // The tests run in order: file is looked at only after the search has succeeded and has been
    // checked for null.
    if (!view_.collection().findpodotdel(x, y, otdel, pod, file) || !file || file->curcadastre)
        return;
    view_.setcurmapfile(file);
    const tcontour *contour = file->curcontour;
    if (!contour)
        return;
    // The perimeter is summed from the lines of the ring, passing over null entries, while the
    // area in the text is the value stored in the contour.
    double perimeter = 0;
    for (int32_t i = 0; i < contour->ringcount(); ++i)
        if (const tline *line = contour->ringline(i))
            perimeter += line->length();
    const auto number = [](double v) { return doubletostr(v, 0, 2); };
    view_.information(cat("Подотдел "_w, miktowin(otdel), "/", miktowin(pod), " периметър "_w,
                          number(perimeter), " м. пълна площ "_w, number(contour->area), " кв.м."_w));
}

void tmapcommands::measurelineangle()
{
    tline *first = nullptr, *second = nullptr;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t segment1 = -1, segment2 = -1;
    while (picktwolines(first, x1, y1, segment1, second, x2, y2, segment2)) {
        tfloatpoint a0, a1, b0, b1;
        int32_t index = -1;
        first->segmentfrom(segment1, a0, a1, index);
        second->segmentfrom(segment2, b0, b1, index);
        const tcolor highlight = shellsettings().redcolor;
        drawcross(highlight, a1.x, a1.y);
        drawcross(highlight, b1.x, b1.y);
        double a = 0;
        // The second segment is shifted to start at a0, so the lines need not meet. With a0 (0,0),
        // a1 (10,0), b0 (5,5) and b1 (5,9) the third point is (0,4), which gives a right angle.
        vertexangle(a, a0.x, a0.y, a1.x, a1.y, double(a0.x) + (double(b1.x) - b0.x),
                    double(a0.y) + (double(b1.y) - b0.y));
        // The sign and the direction in which a segment runs do not matter between two lines, so
        // the smaller angle is taken: -120 degrees becomes 120 and then 60.
        a = std::fabs(a);
        if (a > std::numbers::pi / 2)
            a = std::numbers::pi - a;
        const std::string text = cat("Ъгъл: "_w, angletexts(a));
        prompt(text);
        view_.information(text);
        drawelement(first);
        drawelement(second);
    }
}

void tmapcommands::measurebearing()
{
    tline *line = nullptr;
    float nx = 0, ny = 0;
    int32_t segment = -1;
    while (pickline("Посочете линия"_w, line, nx, ny, segment)) {
        view_.drawonpicture([&](trealcanvas &c) { line->DrawColour(noabort, c, red); });
        tfloatpoint a0, a1;
        int32_t index = -1;
        line->segmentfrom(segment, a0, a1, index);
        drawcross(shellsettings().redcolor, a1.x, a1.y);
        // The angle runs from a0 to a1 and is then folded: 200 degrees becomes 20, 300 stays as it
        // is, and 100 becomes -80, so bearinggradstext can be handed a negative value.
        double a = vectorangledbl(double(a1.x) - a0.x, double(a1.y) - a0.y);
        // A line has no direction of its own: the half turn towards the x axis.
        if (a > std::numbers::pi / 2 && a < 3 * std::numbers::pi / 2)
            a -= std::numbers::pi;
        view_.information(cat("Посочен ъгъл: "_w, bearinggradstext(a)));
        drawelement(line);
    }
}

void tmapcommands::measureangle()
{
    prompt("Посочете първа точка"_w);
    lastangle_ = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Leaving here or at the second point needs no clearing up of measure_, which is set only once
    // both points are known.
    if (!waitpoint(x1, y1, rbnone))
        return;
    prompt("Посочете втора точка"_w);
    if (!waitpoint(x2, y2, rbline))
        return;
    // The vertex and the fixed arm are copied to members for measureband; the loop below goes on
    // using the locals.
    measurefrom_ = {x1, y1};
    angleto_ = {x2, y2};
    view_.drawonpicture([&](trealcanvas &c) {
        c.setcolor(red);
        c.line(x1, y1, x2, y2);
    });
    prompt("Посочете третата точка"_w);
    measure_ = tmeasure::angle;
    float x = 0, y = 0;
    while (waitpoint(x, y, rbcallback)) {
        // Written straight into lastangle_, so the next mouse move shows this angle as the last
        // one beside the new one.
        vertexangle(lastangle_, x1, y1, x2, y2, x, y);
        view_.drawonpicture([&](trealcanvas &c) {
            c.setcolor(black);
            c.line(x1, y1, x, y);
        });
        prompt(cat("Ъгъл: "_w, angletexts(lastangle_)));
    }
    measure_ = tmeasure::none;
    bandoff();
}
