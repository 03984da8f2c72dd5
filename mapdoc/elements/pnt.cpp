#include "mapdoc/elements/pnt.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "mapdoc/elements/elements.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <cmath>
#include <numbers>

namespace
{

// Point types come from files as plain bytes: one beyond the table has none.
const tpnttype *pnttypeof(uint8_t number)
{
    return number < pnttypecount ? &pnttypes()[number] : nullptr;
}

// A position is taken to its tolerance cell, the nearest hundredth: equality
// within the cell is transitive, which a plain |a - b| < tolerance is not.
// NaN sorts after every number so that the order stays total.
int32_t comparecell(double a, double b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    const double ca = std::round(a / tpnt::tolerance), cb = std::round(b / tpnt::tolerance);
    return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

int32_t comparevalue(float a, float b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

enum class twalk { draw, colour, plot };

struct twalker {
    const bool *abort; // null for the plot walk, which follows the canvas's own flag
    trealcanvas &canvas;
    twalk kind;
    tcolor colour;

    bool stopped() const { return abort ? *abort : canvas.abortflag(); }

    // Visits only the part of the tree whose x range can meet the window. A
    // subtree may hold points up to one tolerance cell beyond its node's x, so
    // the edges are widened by the tolerance.
    void walk(const tavlnode *node)
    {
        if (stopped() || !node || canvas.aborted())
            return;
        auto *p = static_cast<tpnt *>(node->item);
        const tfloatrect &window = canvas.worldwindow();
        // Written negated so that a NaN node, which sorts last, keeps both sides.
        if (!(p->x + tpnt::tolerance < window.Left))
            walk(node->left.get());
        if (stopped())
            return;
        switch (kind) {
        case twalk::draw:
            p->Draw(*abort, canvas);
            break;
        case twalk::colour:
            p->DrawColour(*abort, canvas, colour);
            break;
        case twalk::plot:
            p->DrawColour(paintabort(), canvas, -2);
            break;
        }
        if (!(p->x - tpnt::tolerance > window.Right))
            walk(node->right.get());
    }
};

} // namespace

tpnt::tpnt(uint8_t type) : pnttype(type)
{
    const tpnttype *t = pnttypeof(type);
    levelmask = t ? t->levelmask : alllevels;
    range = defaultrange;
    level = shellsettings().curlevel;
}

void tpnt::setname(std::string_view value)
{
    name_ = value.substr(0, namecapacity);
}

void tpnt::Draw(const bool &abort, trealcanvas &canvas)
{
    DrawColour(abort, canvas, selected ? shellsettings().selectedcolor : -1);
}

void tpnt::DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    if (abort || !inscalerange(range, enginevars().curscaleindex))
        return;
    const tshellsettings &s = shellsettings();
    if (!canvas.worldwindow().containspoint(static_cast<float>(x), static_cast<float>(y)) ||
        (levelmask & s.cadlevelmask) == 0 || level != s.curlevel)
        return;
    const tpnttype *t = pnttypeof(pnttype);
    if (!t)
        return;
    const tsigntype &sign = signtypes()[t->sign < signtypecount ? t->sign : 0];
    if (colour == -1)
        colour = sign.color;
    else if (colour == -2)
        colour = sign.plotcolor;
    canvas.setcolor(colour);
    // No point type names a sign or a label text type, so nothing further is
    // drawn; how they would be laid out was never settled.
}

void tpnt::MoveTo(float ax, float ay)
{
    x = ax;
    y = ay;
}

void tpnt::SetAngle(float angle)
{
    constexpr double pi = std::numbers::pi;
    if (std::isnan(angle)) {
        rotation = 0;
        return;
    }
    double r = std::round(angle / pi * 100);
    // The byte covers 0..2.55 pi; a turn outside it is first brought into one
    // revolution rather than wrapped bytewise onto an unrelated direction.
    if (r < 0 || r > 255)
        r = std::round(std::fmod(std::fmod(static_cast<double>(angle), 2 * pi) + 2 * pi, 2 * pi) / pi * 100);
    rotation = static_cast<uint8_t>(r > 255 ? 0 : r);
}

void tpnt::GetPos(float &ax, float &ay) const
{
    ax = static_cast<float>(x);
    ay = static_cast<float>(y);
}

void tpnt::GetAngle(float &angle) const
{
    angle = static_cast<float>(rotation / 100.0 * std::numbers::pi);
}

void tpnt::CalcBounds()
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    bounds.init(fx, fy, fx, fy);
}

std::string tpnt::GetName() const
{
    return std::string("опорна точка № "_w) + name_.substr(0, 25);
}

bool tpnt::Equal(const tgobject &other) const
{
    const auto *o = dynamic_cast<const tpnt *>(&other);
    return o && tgobject::Equal(other) && pnttype == o->pnttype && std::fabs(x - o->x) < 0.001 &&
           std::fabs(y - o->y) < 0.001 && value == o->value && name_ == o->name_ && attrbyte == o->attrbyte &&
           attrbyte2 == o->attrbyte2 && rotation == o->rotation && level == o->level &&
           attrvalues[0] == o->attrvalues[0] && attrvalues[2] == o->attrvalues[2] &&
           attrbytes == o->attrbytes && levelmask == o->levelmask && text == o->text;
}

void tpnt::Assign(const tgobject &other)
{
    tgobject::Assign(other);
    const auto *o = dynamic_cast<const tpnt *>(&other);
    if (!o)
        return;
    pnttype = o->pnttype;
    x = o->x;
    y = o->y;
    value = o->value;
    name_ = o->name_;
    attrbyte = o->attrbyte;
    rotation = o->rotation;
    attrbyte2 = o->attrbyte2;
    level = o->level;
    attrvalues = o->attrvalues;
    attrbytes = o->attrbytes;
    levelmask = o->levelmask;
    range = o->range;
    text = o->text;
}

int32_t comparepnt(const tpnt &a, const tpnt &b)
{
    if (&a == &b)
        return 0;
    if (int32_t c = comparecell(a.x, b.x))
        return c;
    if (int32_t c = comparecell(a.y, b.y))
        return c;
    if (int32_t c = comparevalue(a.value, b.value))
        return c;
    const int c = a.name().compare(b.name());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t tpnttree::compare(const void *key, const tbaseobj *item) const
{
    return comparepnt(*static_cast<const tpnt *>(static_cast<const tbaseobj *>(key)),
                      *static_cast<const tpnt *>(item));
}

void tpnttree::draw(const bool &abort, trealcanvas &canvas) const
{
    twalker{&abort, canvas, twalk::draw, -1}.walk(root());
}

void tpnttree::drawcolour(const bool &abort, trealcanvas &canvas, tcolor colour) const
{
    twalker{&abort, canvas, twalk::colour, colour}.walk(root());
}

void tpnttree::drawplot(trealcanvas &canvas) const
{
    twalker{nullptr, canvas, twalk::plot, -2}.walk(root());
}
