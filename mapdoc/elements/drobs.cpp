/*
 * Draws a label of two numbers around a point and estimates its extent. The fraction type picks a
 * table row, which in turn names a text type for the numerator and one for the denominator; an
 * index outside either table ends in nothing drawn. Drawing measures the real strings, while the
 * bounds come from a fixed advance per character, so the two widths may differ. The bounds reflect
 * the texts and type at the last MoveTo or CalcBounds, as the setters leave them alone.
 */
#include "mapdoc/elements/drobs.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/texts.h"

#include <algorithm>

namespace
{

// Room between the bar and the numbers, in style heights.
constexpr float numbergap = 0.25f;
// One text height plus the 0.25 gap to the bar, so a style 2 high takes 2.5 on its side of the
// point.
constexpr float lineheight = 1.25f;

const tdrobtype *drobtypeat(uint8_t type)
{
    return type < drobtypecount ? &drobtypes()[type] : nullptr;
}

// A fraction type may name a text type the table does not have: its numbers are not drawn.
const ttexttype *texttypeat(uint8_t type)
{
    return type < texttypecount ? &texttypes()[type] : nullptr;
}

// One number through a text made for it, in the table style of its type.
void drawnumber(const bool &abort, trealcanvas &canvas, uint8_t type, std::string_view string, float x,
                float y, uint8_t placement, tcolor colour)
{
    // The type indexes the text table unchecked further down, so callers must have tested it with
    // texttypeat first. On a printout the text type's plot colour replaces the colour passed in.
    ttext t(type);
    t.settablestyle(type);
    t.settext(string);
    t.MoveTo(x, y);
    t.setplacement(placement);
    t.DrawColour(abort, canvas, canvas.printoutput() ? texttypes()[type].plotcolor : colour);
}

} // namespace

tdrob::tdrob(uint8_t type) : type_(type) {}

void tdrob::Draw(const bool &abort, trealcanvas &canvas)
{
    if (abort)
        return;
    if (const tdrobtype *t = drobtypeat(type_))
        drawbody(abort, canvas, t->color);
}

void tdrob::DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    if (abort)
        return;
    drawbody(abort, canvas, colour);
}

void tdrob::MoveTo(float x, float y)
{
    x_ = x;
    y_ = y;
    CalcBounds();
}

void tdrob::GetPos(float &x, float &y) const
{
    x = x_;
    y = y_;
}

void tdrob::CalcBounds()
{
    float width, numheight, denheight;
    size(width, numheight, denheight);
    bounds.init(x_ - width / 2, y_ - denheight, x_ + width / 2, y_ + numheight);
}

std::string tdrob::GetName() const
{
    return std::string("дроб"_w);
}

void tdrob::size(float &width, float &numheight, float &denheight) const
{
    width = numheight = denheight = 0;
    const tdrobtype *t = drobtypeat(type_);
    if (!t)
        return;
    // Each half is measured on its own: one with an unknown text type adds no height, and the
    // other still counts. Three characters at a width of 3 give 3 * 3 - 1 = 8.
    const ttexttype *n = texttypeat(t->numtype), *d = texttypeat(t->dentype);
    float numwidth = 0, denwidth = 0;
    if (n) {
        const float sw = n->style.swidth;
        numwidth = float(numerator_.size()) * sw - sw / 3;
        numheight = lineheight * n->style.sheight;
    }
    if (d) {
        const float sw = d->style.swidth;
        denwidth = float(denominator_.size()) * sw - sw / 3;
        denheight = lineheight * d->style.sheight;
    }
    width = std::max(numwidth, denwidth);
}

void tdrob::drawbody(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    const tdrobtype *t = drobtypeat(type_);
    if (!t)
        return;
    const ttexttype *n = texttypeat(t->numtype), *d = texttypeat(t->dentype);
    // Unlike size, drawing needs both text types, even when the denominator is empty.
    if (!n || !d)
        return;
    canvas.setcolor(colour);
    canvas.setpenwidth(t->sthickness);
    const ttextstyle &ns = n->style, &ds = d->style;
    const float numwidth = textstrwidth(ns.font, numerator_) * ns.swidth - ns.swidth / 4;
    const float denwidth = textstrwidth(ds.font, denominator_) * ds.swidth - ds.swidth / 4;
    const float bar = std::max(numwidth, denwidth);
    drawnumber(abort, canvas, t->numtype, numerator_, x_, y_ + numbergap * ns.sheight, 1, colour);
    // Without a denominator there is no bar either; the numerator keeps its place above the point.
    if (denominator_.empty())
        return;
    // Set again because the numerator has been drawn on the same canvas since the first call.
    canvas.setpenwidth(t->sthickness);
    canvas.colorline(canvas.printoutput() ? t->plotcolor : colour, x_ - bar / 2, y_, x_ + bar / 2, y_);
    drawnumber(abort, canvas, t->dentype, denominator_, x_, y_ - numbergap * ds.sheight, 4, colour);
}

void tdrob::drawnumerator(const bool &abort, trealcanvas &canvas, uint8_t texttype, tcolor colour)
{
    const tdrobtype *t = drobtypeat(type_);
    if (!t)
        return;
    const uint8_t type = texttype != 0 ? texttype : t->numtype;
    // The denominator is not drawn here, but its text type must exist because its height sets the
    // downward shift: a height of 2 moves the number 0.25 below the point.
    const ttexttype *d = texttypeat(t->dentype);
    if (!texttypeat(type) || !d)
        return;
    drawnumber(abort, canvas, type, numerator_, x_, y_ - numbergap * d->style.sheight / 2, defaultplacement,
               colour);
}

void newdrob(tdrob *&drob)
{
    // Whatever the reference held before is overwritten, not freed.
    drob = new tdrob(1);
}

void disposedrob(tdrob *&drob)
{
    // Unlink a label from its bucket before this call, since the bucket would otherwise delete it
    // a second time.
    tbaseobj::free(drob);
    drob = nullptr;
}
