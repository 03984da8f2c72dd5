/*
 * Computes the layout of a map sheet's frame (border, corner sheet numbers, marginal labels, scale
 * bar) and either paints it on a canvas or turns it into lines and texts of a map. Both ways run
 * through drawframe; the generating flag passed down to the three base helpers decides which.
 * Sizes on paper are multiplied by unit(), the map distance of one millimetre, so the box, labels
 * and bar follow the scale. Generating relies on target and generated_, which generate sets for
 * the length of one run, so that all new elements form a single undo step. Settings travel through
 * an ini object, and the paper size is rebuilt from the box and scale on loading.
 */
#include "layers/mapframe.h"

#include "foundation/hpploter.h"
#include "foundation/numtext.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace
{

// Indexes into the line type table, from which drawframeline takes the pen width when painting.
constexpr uint8_t borderline = 2, outerline = 3, barline = 5;
// Indexes into the text type table. The first three label rows below use 66 as well, and
// calcbounds takes the height of toplefttype for the room above them, so the two must change
// together.
constexpr uint8_t sheetnumbertype = 73, scalebartype = 65, toplefttype = 66;

// Fixed decimals with a full stop, whatever the locale.
std::string fixed(double value, int decimals)
{
    char buffer[64];
    // The locale matters because commas separate the numbers of a box in the ini file; a decimal
    // comma would split one number into two. A value too long for the buffer gives "0".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

std::string cut(std::string text)
{
    // The limit counts bytes, which in Windows-1251 are also characters, so the cut cannot split a
    // letter.
    if (text.size() > framelabellength)
        text.resize(framelabellength);
    return text;
}

// A type outside the table has height 0 instead of reading past its end.
float textheight(uint8_t type)
{
    return type < texttypecount ? texttypes()[type].style.sheight : 0;
}

// One row of the defaults: where a label stands and what it says before the user changes it.
struct tlabeldefault {
    tframelabelplace place;
    std::string_view text; // Windows-1251
};

// Rows 0 to 8 stand above the box and 9 to 17 below it, three each at the left, middle and right.
// The row number is the label's identity: drawframe fills 12 and 13 and shifts 12 to 14, nametitle
// edits 2, and the ini keys are the row number plus one. Reordering rows breaks all of these.
const std::array<tlabeldefault, framelabelcount> labeldefaults = {{
    {{0, 66, 0, 1, 1, 30}, ""},
    {{0, 66, 0, 1, 1, 18}, ""},
    {{0, 66, 0, 1, 1, 6}, "ДЛ \"\" - ГСУ \"\""_w},
    {{1, 1, 0.5f, 1, 1, 18}, ""},
    {{1, 1, 0.5f, 1, 1, 12}, ""},
    {{1, 1, 0.5f, 1, 1, 6}, ""},
    {{2, 63, 1, 1, 1, 18}, ""},
    {{2, 63, 1, 1, 1, 12}, "ЗА СЛУЖЕБНО ПОЛЗВАНЕ !"_w},
    {{2, 63, 1, 1, 1, 6}, "КОПИРАНЕ И ПРЕПЕЧАТВАНЕ - ЗАБРАНЕНО !"_w},
    {{0, 64, 0, 0, -1, -10}, "РЪКОВОДИТЕЛ ГРУПА:.........."_w},
    {{0, 64, 0, 0, -1, -20}, "НАЧАЛНИК ОТДЕЛ:........../              /"_w},
    {{0, 64, 0, 0, -1, -30}, ""},
    {{1, 62, 0.5f, 0, -1, -8}, ""},
    {{1, 65, 0.5f, 0, -1, -13}, ""},
    {{1, 65, 0.5f, 0, -1, -30}, ""},
    {{2, 63, 1, 0, -1, -6}, "Изпълнител:                                    "_w},
    {{2, 63, 1, 0, -1, -20}, "Управител: .......... /                 /   "_w},
    {{2, 63, 1, 0, -1, -30}, ""},
}};

} // namespace

// Built from labeldefaults, so it must stay below it: objects of one source file are initialised
// in the order of their definitions.
const std::array<tframelabelplace, framelabelcount> framelabellayout = [] {
    std::array<tframelabelplace, framelabelcount> places{};
    for (int i = 0; i < framelabelcount; ++i)
        places[size_t(i)] = labeldefaults[size_t(i)].place;
    return places;
}();

// ---- tframebase ----

tframebase::tframebase()
{
    bounds.init(1000, 1000, 2000, 2000);
}

void tframebase::drawframeline(trealcanvas &canvas, bool generating, uint8_t linetype, float x1, float y1,
                               float x2, float y2)
{
    if (generating) {
        if (!target)
            return;
        // The points go into the target's own store, so the line belongs to that map and cannot be
        // moved to another as it is. The undo command is filed only after the line is in the map.
        tline *line = newtwopointline(&target->points(), linetype, x1, y1, x2, y2);
        target->insertline(line, linetype);
        if (generated_)
            generated_->add(new taddlinecmd(*target, line));
        return;
    }
    // In the thickness of the line type, as the map's lines of the type.
    const double previous = canvas.penwidth();
    // With thin lines on screen the width is the reciprocal of the canvas scale: at a scale of
    // 0.25 the pen is 4 map units wide. Printing keeps the real thickness, and the test for zero
    // avoids a division by it.
    if (shellsettings().thinlines && !canvas.printoutput() && canvas.scalex() != 0)
        canvas.setpenwidth(1 / std::fabs(double(canvas.scalex())));
    else
        canvas.setpenwidth(linetypes()[linetype].sthickness);
    canvas.setcolor(0);
    canvas.line(x1, y1, x2, y2);
    // The canvas is shared with other drawing, so the width found on entry is put back.
    canvas.setpenwidth(previous);
}

void tframebase::drawframerect(trealcanvas &canvas, bool generating, uint8_t linetype, const tfloatrect &r)
{
    // The first corner is repeated at the end to close the outline, giving four sides from five
    // points.
    const std::array<tfloatpoint, 5> corners = {
        {{r.Left, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top}, {r.Left, r.Top}}};
    if (!generating) {
        for (size_t i = 1; i < corners.size(); ++i)
            drawframeline(canvas, false, linetype, corners[i - 1].x, corners[i - 1].y, corners[i].x,
                          corners[i].y);
        return;
    }
    if (!target)
        return;
    // One line through the corners: its points follow each other in the store.
    auto *line = new tline(&target->points(), linetype);
    // The line knows only its first and last point, so nothing else may add to the store until the
    // loop ends. Bounds are calculated after the last point and before the line enters the map.
    line->firstpoint = target->points().add(corners[0].x, corners[0].y);
    for (size_t i = 1; i < corners.size(); ++i)
        line->lastpoint = target->points().add(corners[i].x, corners[i].y);
    line->calcbounds();
    target->insertline(line, linetype);
    if (generated_)
        generated_->add(new taddlinecmd(*target, line));
}

void tframebase::drawframetext(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour,
                               uint8_t texttype, uint8_t placement, std::string_view text, float x, float y)
{
    // An empty text shows nothing and would only be a stray element of the map.
    if (text.empty() || texttype >= texttypecount)
        return;
    // A generated text takes its look from its type alone; the colour passed in serves painting
    // only.
    if (generating) {
        if (!target)
            return;
        ttext *element = nullptr;
        newtextat(element, text, texttype, placement, x, y, 0, 0);
        element->CalcBounds();
        target->inserttext(element, texttype);
        if (generated_)
            generated_->add(new taddtextcmd(*target, element));
        return;
    }
    ttext element(texttype);
    element.settablestyle(texttype);
    element.setplacement(placement);
    element.MoveTo(x, y);
    element.settext(text);
    element.CalcBounds();
    // On a plotter the colour comes from the text type, not from the caller.
    const bool plotter = dynamic_cast<Thpploter *>(&canvas) != nullptr;
    element.DrawColour(abort, canvas, plotter ? texttypes()[texttype].plotcolor : colour);
}

// ---- tmapframe ----

tmapframe::tmapframe()
{
    Init();
}

void tmapframe::Init()
{
    west = 1000;
    south = 1000;
    east = 6000;
    north = 6000;
    type = 2;
    paperwidth = 70;
    paperheight = 50;
    shift = 0;
    sheetnumber = 5;
    scalebarlength = 6;
    marginx = marginy = 0;
    orientation = centre = rotation = 0;
    for (int i = 0; i < framelabelcount; ++i) {
        labels[size_t(i)] = labeldefaults[size_t(i)].text;
        // Offsets are copied into the frame so that each frame can move its labels; drawframe
        // reads these and not the offset in the shared layout.
        offsets[size_t(i)] = labeldefaults[size_t(i)].place.offset;
    }
    scale = mapscale();
    CalcBounds();
}

// Copies the settings and bounds but not target or generated_, which belong to a running generate
// of the other frame.
void tmapframe::InitCopy(const tmapframe &other)
{
    west = other.west;
    south = other.south;
    east = other.east;
    north = other.north;
    type = other.type;
    bounds = other.bounds;
    paperwidth = other.paperwidth;
    paperheight = other.paperheight;
    shift = other.shift;
    sheetnumber = other.sheetnumber;
    scalebarlength = other.scalebarlength;
    labels = other.labels;
    offsets = other.offsets;
    scale = other.scale;
    marginx = other.marginx;
    marginy = other.marginy;
    orientation = other.orientation;
    centre = other.centre;
    rotation = other.rotation;
}

// Top holds the south side and Bottom the north, so Top is the smaller y. setboxrect reads a
// rectangle the same way, and calcbounds grows downwards by lowering Top.
tfloatrect tmapframe::boxrect() const
{
    tfloatrect r;
    r.init(west, south, east, north);
    return r;
}

void tmapframe::fitbox(const tfloatrect &extent)
{
    // Written as a negation so that an extent with a NaN side is refused along with an empty or
    // reversed one.
    if (!(extent.Right > extent.Left && extent.Bottom > extent.Top))
        return;
    // Touching counts as meeting: a box from 1000 to 6000 stays put for an extent that begins at
    // 6000. Only a frame wholly apart from the extent is moved onto it.
    if (east >= extent.Left && west <= extent.Right && north >= extent.Top && south <= extent.Bottom)
        return;
    setboxrect(extent);
    CalcBounds();
}

void tmapframe::nametitle(std::string_view enterprise, std::string_view section)
{
    std::string &title = labels[2];
    // Only the untouched default is filled in, so a title typed by the user survives, and a later
    // call with other names leaves the first result alone.
    if (title != labeldefaults[2].text || trimblanks(enterprise).empty())
        return;
    title = std::string("ДЛ \""_w) + trimblanks(enterprise) + "\"";
    if (!trimblanks(section).empty())
        title += std::string(" - ГСУ \""_w) + trimblanks(section) + "\"";
    if (title.size() > framelabellength)
        title.resize(framelabellength);
}

void tmapframe::setboxrect(const tfloatrect &box)
{
    west = box.Left;
    south = box.Top;
    east = box.Right;
    north = box.Bottom;
    // Drawing makes the box the paper's size again: the paper follows the box.
    if (scale > 0) {
        // Paper sizes are in centimetres: a box 5000 wide at scale 5000 gives 5000 / 5000 * 100 =
        // 100. The subtraction is done in double to keep the precision of large coordinates.
        paperwidth = float((double(east) - west) / scale * 100);
        paperheight = float((double(north) - south) / scale * 100);
    }
}

// Distance from the box to the outermost border line, in map units. Labels and the scale bar start
// from it, so a new frame type with an outer border needs its own case here.
double tmapframe::borderdistance() const
{
    switch (type) {
    case 2:
        return 15 * unit();
    case 3:
        return 3.5 * unit();
    default:
        return 0;
    }
}

void tmapframe::calcbounds()
{
    const double a = unit();
    bounds = boxrect();
    if (type != 2 && type != 3)
        return;
    const float d = float(borderdistance());
    bounds.inflate(d, d);
    // The first label's offset stands for the reach of all labels, above and below. With the
    // defaults of type 2 the bounds go 15 + 30 = 45 mm beyond the box on both sides, plus one text
    // height at the top. A label moved further out than the first is not counted.
    const float labels1 = float(a * offsets[0]);
    bounds.Top -= labels1;
    bounds.Bottom += labels1 + textheight(toplefttype);
}

void tmapframe::drawframe(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour)
{
    if (abort)
        return;
    const double a = unit();
    // The south-west corner is fixed and the paper size decides the other two sides, so drawing
    // changes the box. At 5 map units to the millimetre, paper of 70 by 50 cm gives a box of 3500
    // by 2500.
    east = float(west + paperwidth * 10 * a);
    north = float(south + paperheight * 10 * a);
    const float w = west, s = south, e = east, n = north;
    double d = 0;
    switch (type) {
    case 1:
        drawframeline(canvas, generating, borderline, w, s, w, n);
        drawframeline(canvas, generating, borderline, w, n, e, n);
        drawframeline(canvas, generating, borderline, e, n, e, s);
        drawframeline(canvas, generating, borderline, e, s, w, s);
        break;
    case 2: {
        d = borderdistance();
        const float f = float(d);
        // The four border lines run on through the margin to the outer rectangle, which cuts off a
        // square of side d at each corner for the sheet number.
        drawframeline(canvas, generating, borderline, w, s - f, w, n + f);
        drawframeline(canvas, generating, borderline, e, s - f, e, n + f);
        drawframeline(canvas, generating, borderline, w - f, n, e + f, n);
        drawframeline(canvas, generating, borderline, w - f, s, e + f, s);
        drawframerect(canvas, generating, outerline, floatrect(w - f, s - f, e + f, n + f));
        // The lower left corner of each corner square, from which drawsheetnumber finds the
        // middle.
        const std::array<tfloatpoint, 4> corners = {{{w - f, s - f}, {w - f, n}, {e, n}, {e, s - f}}};
        for (const tfloatpoint &c : corners)
            drawsheetnumber(abort, canvas, generating, colour, c.x, c.y, d);
        break;
    }
    case 3: {
        drawframeline(canvas, generating, borderline, w, s, w, n);
        drawframeline(canvas, generating, borderline, w, n, e, n);
        drawframeline(canvas, generating, borderline, e, n, e, s);
        drawframeline(canvas, generating, borderline, e, s, w, s);
        const float inner = float(2.5 * a);
        // Set to the outer of the two rectangles, so that the labels below are measured from
        // beyond both.
        d = borderdistance();
        const float outer = float(d);
        drawframerect(canvas, generating, outerline, floatrect(w - inner, s - inner, e + inner, n + inner));
        drawframerect(canvas, generating, outerline, floatrect(w - outer, s - outer, e + outer, n + outer));
        break;
    }
    default:
        break;
    }
    if (type != 2 && type != 3)
        return;
    // Written anew at each drawing, so a text loaded or typed for these two labels does not last.
    // At scale 5000 the first reads "1:5000".
    labels[12] = "1:" + fixed(scale, 0);
    labels[13] =
        std::string("1 см от картата отговаря на "_w) + fixed(10 * a, 0) + std::string(" м от местността"_w);
    for (int k = 0; k < framelabelcount; ++k) {
        const tframelabelplace &p = framelabellayout[size_t(k)];
        // The shift moves the middle labels under the box; drawscalebar adds the same amount, so
        // they stay together.
        const double xshift = k >= 12 && k <= 14 ? shift : 0;
        const double x = w + p.fx * (double(e) - w) + xshift;
        // The direction takes the label out past the border, and the offset carries its own sign.
        // By default with type 2, label 0 stands 15 + 30 = 45 mm above the box and label 9 stands
        // 15 + 10 = 25 mm below it.
        const double y = s + p.fy * (double(n) - s) + p.direction * d + offsets[size_t(k)] * a;
        drawframetext(abort, canvas, generating, colour, p.texttype, p.placement, labels[size_t(k)], float(x),
                      float(y));
    }
    drawscalebar(abort, canvas, generating, colour, d);
}

void tmapframe::drawsheetnumber(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour,
                                float x, float y, double d)
{
    // The whole number: a sheet of three digits is still told apart from its neighbours.
    if (sheetnumber <= 0)
        return;
    // Half of d leads to the middle of the square, and half the text height is taken off so that
    // the digits straddle it.
    drawframetext(abort, canvas, generating, colour, sheetnumbertype, 1, std::to_string(sheetnumber),
                  float(x + d / 2), float(y + d / 2 - textheight(sheetnumbertype) / 2));
}

void tmapframe::drawscalebar(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour, double d)
{
    const double a = unit(), cm = 10 * a;
    const int32_t count = scalebarlength;
    const double length = count * cm;
    const double x0 = (double(west) + east) / 2 - length / 2 + shift;
    // By default this lies between labels 13 and 14, whose offsets are -13 and -30; moving either
    // may run it into the bar.
    const double y0 = south - d - 22 * a;
    auto line = [&](double x1, double y1, double x2, double y2) {
        drawframeline(canvas, generating, barline, float(x1), float(y1), float(x2), float(y2));
    };
    line(x0, y0, x0 + length, y0);
    line(x0, y0 + a, x0 + length, y0 + a);
    // Inclusive, since a bar of 6 cm needs 7 ticks.
    for (int32_t m = 0; m <= count; ++m)
        line(x0 + m * cm, y0, x0 + m * cm, y0 + 3 * a);
    // Only the first centimetre is divided into millimetres. Odd ticks just bridge the gap between
    // the two long lines, even ones rise twice as high.
    for (int mm = 1; mm <= 10; ++mm)
        line(x0 + mm * a, y0, x0 + mm * a, y0 + (mm % 2 == 1 ? 1 : 2) * a);
    // Zero stands at the second tick, so the divided centimetre lies to its left. With 50 m to the
    // centimetre and a length of 6 the numbers read 50, 0, 50, 100, 150, 200, 250.
    for (int32_t m = 0; m <= count; ++m)
        drawframetext(abort, canvas, generating, colour, scalebartype, 1, fixed(std::abs(m - 1) * cm, 0),
                      float(x0 + m * cm), float(y0 + 4 * a));
}

void tmapframe::generate(tafile &map)
{
    target = &map;
    // The local pointer keeps the group until it is handed to the map's undo list; generated_ only
    // borrows it and must be cleared before the group can go.
    auto group = std::make_unique<tundogroup>(2);
    generated_ = group.get();
    // Generating draws on no canvas.
    trealcanvas none(nullptr, tdevicerect{0, 0, 1, 1}, floatrect(0, 0, 1, 1));
    const bool never = false;
    try {
        drawframe(never, none, true, 0);
    } catch (...) {
        generated_ = nullptr;
        target = nullptr;
        // What was filed stays undoable.
        if (group->entries().count() > 0) {
            map.undo().add(group.release());
            map.markchanged();
        }
        throw;
    }
    generated_ = nullptr;
    // The map may go before the frame does.
    target = nullptr;
    // A frame of a type that draws nothing leaves the group empty; then no blank undo step is
    // filed and the map is not marked as changed.
    if (group->entries().count() > 0) {
        map.undo().add(group.release());
        map.markchanged();
    }
}

// ---- ramka.ini ----

void tmapframe::SaveFrameSettings(ini::IniFile &file) const
{
    file.writeinteger(framesection, "type", type);
    // The paper size is not written, as loading works it out from this box and the scale.
    file.writestring(framesection, "box",
                     fixed(west, 2) + "," + fixed(south, 2) + "," + fixed(east, 2) + "," + fixed(north, 2));
    file.writestring(framesection, "p0", fixed(marginx, 2) + "," + fixed(marginy, 2));
    // No decimals are kept, so a fractional scale comes back rounded.
    file.writestring(framesection, "мащаб"_w, fixed(scale, 0));
    file.writeinteger(framesection, "ориентация"_w, orientation);
    file.writeinteger(framesection, "въртене"_w, rotation);
    file.writeinteger(framesection, "tn", sheetnumber);
    file.writebool(framesection, "center", centre != 0);
    for (int i = 0; i < framelabelcount; ++i)
        file.writestring(framesection, std::to_string(i + 1), labels[size_t(i)]);
}

void tmapframe::LoadFrameSettings(const ini::IniFile &file)
{
    const double read = valdouble(file.readstring(framesection, "мащаб"_w, fixed(scale, 0)));
    // The paper and every millimetre size derive from the scale: a scale that
    // is not a positive number gives way to the map's.
    scale = read > 0 && std::isfinite(read) ? read : double(mapscale());
    const int32_t kind = file.readinteger(framesection, "type", type);
    // Checked before narrowing to eight bits, where 258 would otherwise pass for type 2.
    if (kind >= 0 && kind < int32_t(frametypes.size()))
        type = uint8_t(kind);
    std::string field;
    // Without a box the paper stays as it is: a missing file leaves the defaults.
    if (file.valueexists(framesection, "box")) {
        std::string box = file.readstring(framesection, "box", "");
        std::array<float, 4> sides{};
        for (float &side : sides) {
            cutfield(box, ',', field);
            side = valsingle(field);
        }
        // A box beyond any map's coordinates (or no number at all) is none:
        // the frame keeps its own.
        if (std::all_of(sides.begin(), sides.end(),
                        [](float v) { return std::isfinite(v) && std::fabs(v) < 1e9f; })) {
            west = sides[0];
            south = sides[1];
            east = sides[2];
            north = sides[3];
            // Uses the scale read above, which is why the scale is loaded first. A box of
            // "0,0,5000,2500" at scale 5000 gives paper of 100 by 50 cm.
            paperwidth = float((double(east) - west) / scale * 100);
            paperheight = float((double(north) - south) / scale * 100);
        }
    }
    std::string margins = file.readstring(framesection, "p0", fixed(marginx, 2) + "," + fixed(marginy, 2));
    // Unlike the box, each margin is judged alone: a bad one keeps its old value while the other
    // is still taken.
    for (float *margin : {&marginx, &marginy}) {
        cutfield(margins, ',', field);
        const float v = valsingle(field);
        if (std::isfinite(v) && std::fabs(v) < 1e6f)
            *margin = v;
    }
    orientation = uint8_t(file.readinteger(framesection, "ориентация"_w, orientation));
    rotation = uint8_t(file.readinteger(framesection, "въртене"_w, rotation));
    sheetnumber = file.readinteger(framesection, "tn", sheetnumber);
    centre = file.readbool(framesection, "center", centre != 0) ? 1 : 0;
    for (int i = 0; i < framelabelcount; ++i) {
        std::string &label = labels[size_t(i)];
        // The present label is the fallback for a missing key, and the cut holds text from the
        // file to the same length limit as a composed title.
        label = cut(file.readstring(framesection, std::to_string(i + 1), label));
    }
}

bool tmapframe::saveini(const std::filesystem::path &file, std::string &error) const
{
    ini::IniFile ini(file);
    SaveFrameSettings(ini);
    // The settings reach the disk only here; the outcome and the error text pass straight to the
    // caller.
    return ini.save(error);
}

void tmapframe::loadini(const std::filesystem::path &file)
{
    LoadFrameSettings(ini::IniFile(file));
}
