/*
 * Lays out strings in stroke fonts and draws them. frame() turns the anchor, placement, angles and
 * style into a character matrix, an advance and four corners; drawbody steps that matrix along the
 * string, while bounds and hit tests use the corners. style_ points either into the type table or
 * at the text's own record, so type_, style_ and ownstyle_ have to change together. The setters
 * leave the bounds alone: CalcBounds must follow them.
 */
#include "mapdoc/elements/texts.h"

#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/elements/elements.h"
#include "mapdoc/services/shellsvc.h"

#include <cmath>
#include <numbers>

namespace
{

// Above this second angle the box test of the painting is not trusted.
constexpr float maxunrotated = 0.05f;
// The stroke fonts leave this much of a character unit after the last character.
constexpr float trailingspace = 0.4f;

float radians(float degrees)
{
    return float(degrees / 180 * std::numbers::pi);
}

// Raises before the table is indexed, and its callers ask it first, so a bad type leaves an
// existing text unchanged.
const ttexttype &texttypeat(uint8_t type)
{
    if (type >= texttypecount)
        collectionerror();
    return texttypes()[type];
}

} // namespace

tfloatrect ttextframe::box() const
{
    tfloatrect r;
    // Starts as a point at the first corner; starting from zeros would pull the map's origin into
    // the box.
    r.init(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const tfloatpoint &p : corners)
        r.extend(p.x, p.y);
    return r;
}

ttextstyle defaulttextstyle()
{
    ttextstyle s;
    s.slant = float(std::numbers::pi / 2);
    s.angle2 = 0;
    s.width = 1;
    s.height = 1;
    // Millimetres become map units at the scale of this moment: 1 mm at 5000 gives 5. A later
    // change of scale has to recompute both sizes.
    s.swidth = s.width * mapscale() / 1000;
    s.sheight = s.height * mapscale() / 1000;
    s.color = 0;
    s.pen = 1;
    s.font = 1;
    return s;
}

ttext::ttext(uint8_t type)
{
    const ttexttype &t = texttypeat(type);
    type_ = type;
    if (type == 0) {
        ownstyle_ = std::make_unique<ttextstyle>(defaulttextstyle());
        style_ = ownstyle_.get();
    } else {
        style_ = &t.style;
    }
    levelmask_ = t.levelmask;
    level_ = shellsettings().curlevel;
}

void ttext::settexttype(uint8_t type)
{
    const ttexttype &t = texttypeat(type);
    type_ = type;
    if (type != 0) {
        // The pointer moves to the table before the own record is freed, so it never dangles.
        style_ = &t.style;
        ownstyle_.reset();
    } else if (!ownstyle_) {
        // A type-0 text is rescaled through its style: it must never share the table's.
        ownstyle_ = std::make_unique<ttextstyle>(*style_);
        style_ = ownstyle_.get();
    }
}

// After this even a type-0 text has no own style, and ownstyle() returns null for it.
void ttext::settablestyle(uint8_t type)
{
    const ttexttype &t = texttypeat(type);
    type_ = type;
    style_ = &t.style;
    ownstyle_.reset();
}

ttextframe ttext::frame(bool painting) const
{
    const ttextstyle &s = *style_;
    ttextframe fr;
    fr.cosa = float(std::cos(angle_));
    fr.sina = float(std::sin(angle_));
    tmatrix slant, rotation;
    slant.slant(s.slant);
    // The second angle turns the characters only; the string itself still advances along angle_.
    rotation.rotation(double(s.angle2) + angle_);
    tmatrix::multiply(fr.m, rotation, slant);
    // (a, d) is the step along a character's width and (b, e) the step up its height, as the
    // corners below use them.
    fr.m.a *= s.swidth;
    fr.m.d *= s.swidth;
    fr.m.b *= s.sheight;
    fr.m.e *= s.sheight;
    // Spacing widens the step, not the characters: spacing 0.5 with a scaled width of 2 advances 3
    // per unit.
    fr.advance = (1 + spacing_) * s.swidth;
    float w = textstrwidth(s.font, text_);
    if (painting)
        w -= trailingspace;
    const tplacement &p = placements[placement_ < placementcount ? placement_ : 0];
    // With scaled width 2, scaled height 3, spacing 0, w = 4.6 and placement 7, g = (0.4 + 9.2) *
    // -0.5 = -4.8 and l = -1.5.
    const float g = (0.2f * s.swidth + fr.advance * w) * p.width;
    const float l = p.height * s.sheight;
    // Turns the offset with the string: for those numbers the origin is (x - 4.8, y - 1.5) at
    // angle 0 and (x + 1.5, y - 4.8) at 90 degrees.
    fr.m.c = x_ + fr.cosa * g - fr.sina * l;
    fr.m.f = y_ + fr.sina * g + fr.cosa * l;
    const tfloatpoint o{fr.m.c, fr.m.f};
    const tfloatpoint up{o.x + fr.m.b, o.y + fr.m.e};
    fr.corners = {o, up, tfloatpoint{up.x + w * fr.m.a, up.y + w * fr.m.d},
                  tfloatpoint{o.x + w * fr.m.a, o.y + w * fr.m.d}};
    return fr;
}

void ttext::Draw(const bool &abort, trealcanvas &canvas)
{
    if (abort)
        return;
    drawbody(abort, canvas, selected ? shellsettings().selectedcolor : style_->color);
}

void ttext::DrawSelected(const bool &abort, trealcanvas &canvas)
{
    drawbody(abort, canvas, shellsettings().redcolor);
}

void ttext::DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    if (abort)
        return;
    drawbody(abort, canvas, colour);
}

void ttext::MoveTo(float x, float y)
{
    x_ = x;
    y_ = y;
}

void ttext::SetAngle(float angle)
{
    angle_ = angle;
}

void ttext::GetPos(float &x, float &y) const
{
    x = x_;
    y = y_;
}

void ttext::GetAngle(float &angle) const
{
    angle = angle_;
}

void ttext::CalcBounds()
{
    if (!text_.empty())
        bounds = frame().box();
}

bool ttext::hitsrect(const tfloatrect &r) const
{
    return !text_.empty() && frame().box().intersects(r);
}

void ttext::drawbody(const bool &, trealcanvas &canvas, tcolor colour)
{
    if (text_.empty())
        return;
    // Printed output keeps the type's thickness; the test for a zero scale guards the division
    // below.
    const bool thin = shellsettings().thinlines && !canvas.printoutput() && canvas.scalex() != 0;
    canvas.setpenwidth(thin ? 1.0 / canvas.scalex() : double(texttypes()[type_].sthickness));
    ttextframe fr = frame(true);
    // With a second angle the box leans away from the line the characters follow, so it could
    // reject a visible string; such texts skip the test.
    if (std::fabs(style_->angle2) <= maxunrotated && !fr.box().intersects(canvas.worldwindow()))
        return;
    canvas.setcolor(colour);
    const int font = style_->font;
    for (char c : text_) {
        // Character codes above 127 would turn negative where char is signed.
        const auto ch = uint8_t(c);
        drawrotchar(canvas, fr.m, ch, colour, font);
        const float step = fr.advance * textcharwidth(font, ch);
        // Only the translation moves; a character 1.5 wide with an advance of 3 shifts the next
        // origin by 4.5 along the string.
        fr.m.c += step * fr.cosa;
        fr.m.f += step * fr.sina;
    }
}

void ttext::drawplot(trealcanvas &canvas)
{
    DrawColour(paintabort(), canvas, texttypes()[type_].plotcolor);
}

void newtext(ttext *&text, uint8_t type)
{
    text = new ttext(type);
}

void newtextat(ttext *&text, std::string_view string, uint8_t type, uint8_t placement, float x, float y,
               float angle, float spacing, float slant, float angle2, float height, float width,
               tcolor colour)
{
    // Held by the smart pointer until complete, so an exception frees it and leaves the caller's
    // reference as it was.
    auto t = std::make_unique<ttext>(type);
    t->settext(string);
    t->setplacement(placement);
    t->MoveTo(x, y);
    t->SetAngle(radians(angle));
    t->setspacing(spacing);
    if (ttextstyle *s = t->ownstyle()) {
        s->slant = radians(slant);
        s->angle2 = radians(angle2);
        s->height = height;
        s->width = width;
        // The scaled sizes must be set with the plain ones, since layout reads only the scaled
        // pair.
        s->sheight = height * mapscale() / 1000;
        s->swidth = width * mapscale() / 1000;
        s->pen = 1;
        s->font = 1;
        s->color = colour;
    }
    text = t.release();
}

void disposetext(ttext *&text)
{
    tbaseobj::free(text);
    text = nullptr;
}

void drawtextat(const bool &abort, trealcanvas &canvas, uint8_t type, uint8_t placement, float x, float y,
                float spacing, float angle, std::string_view string, tcolor colour)
{
    // Checked first because the constructor would raise for such a type.
    if (type >= texttypecount)
        return;
    ttext t(type);
    // Makes type 0 draw in the table's style instead of the default own style the constructor gave
    // it.
    t.settablestyle(type);
    t.setplacement(placement);
    t.MoveTo(x, y);
    t.setspacing(spacing);
    t.SetAngle(angle);
    t.settext(string);
    t.CalcBounds();
    t.DrawColour(abort, canvas, canvas.printoutput() ? texttypes()[type].plotcolor : colour);
}

// Adds the plain character widths without spacing or the trailing cut: widths 1 and 2 at a scaled
// width of 3 give 9.
float textwidth(std::string_view string, uint8_t type)
{
    if (type >= texttypecount)
        return 0;
    const ttextstyle &s = texttypes()[type].style;
    float w = 0;
    for (char c : string)
        w += textcharwidth(s.font, uint8_t(c)) * s.swidth;
    return w;
}
