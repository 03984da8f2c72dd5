/*
 * Draws single symbol-font characters at map points and walks them in position order. The colour
 * variants of a sign's drawing meet in drawbody, which looks the sign type up by number at each
 * call. The tree compares the signs' live coordinates, so a sign must not be moved while a tree
 * holds it. Moving a sign leaves its bounds stale until CalcBounds runs.
 */
#include "mapdoc/elements/signs.h"

#include "foundation/geometry.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/elements/elements.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace
{

// Below this angle a sign is drawn upright, which is cheaper and looks the same.
constexpr float minrotation = 0.05f;

uint32_t nextserial = 0;

} // namespace

// A number outside the table is accepted: type() then gives null and the sign draws nothing.
tsign::tsign(uint16_t number) : number_(number), serial_(++nextserial)
{
    if (const tsigntype *t = type(); t && t->symbol != 0)
        CalcBounds();
    level_ = shellsettings().curlevel;
}

const tsigntype *tsign::type() const
{
    return number_ < signtypecount ? &signtypes()[number_] : nullptr;
}

void tsign::Draw(const bool &abort, trealcanvas &canvas)
{
    if (abort)
        return;
    const tsigntype *t = type();
    // drawbody checks the type again; the test is needed here because the colour is read from it
    // first.
    if (!t)
        return;
    drawbody(canvas, selected ? shellsettings().selectedcolor : t->color);
}

void tsign::DrawSelected(const bool &, trealcanvas &canvas)
{
    drawbody(canvas, shellsettings().redcolor);
}

void tsign::DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    if (abort)
        return;
    drawbody(canvas, colour);
}

void tsign::MoveTo(float x, float y)
{
    x_ = x;
    y_ = y;
}

void tsign::SetAngle(float angle)
{
    angle_ = angle;
}

void tsign::GetPos(float &x, float &y) const
{
    x = x_;
    y = y_;
}

void tsign::GetAngle(float &angle) const
{
    angle = angle_;
}

void tsign::CalcBounds()
{
    const tsigntype *t = type();
    if (!t || t->symbol == 0)
        return;
    symbolbounds(uint8_t(t->symbol), t->font, x_, y_, t->sscale, t->sscale, bounds);
}

// The window test looks at the insertion point alone, not at the bounds. That matches the tree,
// which prunes by the same x without losing a sign this would draw.
void tsign::drawbody(trealcanvas &canvas, tcolor colour)
{
    const tsigntype *t = type();
    if (!t || t->symbol == 0 || !canvas.worldwindow().containspoint(x_, y_))
        return;
    canvas.setcolor(colour);
    canvas.setpenwidth(t->sthickness);
    const float f = scale_ * t->sscale;
    const auto ch = uint8_t(t->symbol);
    if (std::fabs(angle_) <= minrotation) {
        drawsymbol(canvas, ch, t->font, x_, y_, f, f, colour);
        return;
    }
    tmatrix m;
    m.rotation(angle_);
    // Only the four linear terms are scaled; the position goes in afterwards, unscaled. A sign
    // scale of 1.5 with a type scale of 2 gives f = 3.
    m.a *= f;
    m.b *= f;
    m.d *= f;
    m.e *= f;
    m.c = x_;
    m.f = y_;
    drawrotsymbol(canvas, m, ch, f, t->font, colour);
}

void tsign::drawplot(trealcanvas &canvas)
{
    const tsigntype *t = type();
    if (t)
        DrawColour(paintabort(), canvas, t->plotcolor);
}

void newsign(tsign *&sign, uint16_t number)
{
    sign = new tsign(number);
}

void newsignat(tsign *&sign, uint16_t number, float x, float y, float angle)
{
    sign = new tsign(number);
    sign->MoveTo(x, y);
    // 90 degrees is stored as about 1.5708. The bounds are still those at (0, 0), so the caller
    // has to run CalcBounds.
    sign->SetAngle(float(angle / 180 * std::numbers::pi));
}

void disposesign(tsign *sign)
{
    tbaseobj::free(sign);
}

// ---- tsigntree ----

int32_t tsigntree::compare(const void *key, const tbaseobj *item) const
{
    // The void pointer is read as a tbaseobj first, so callers must pass the key as a tbaseobj
    // pointer.
    const auto *a = static_cast<const tsign *>(static_cast<const tbaseobj *>(key));
    const auto *b = static_cast<const tsign *>(item);
    if (a == b)
        return 0;
    // Exact comparison, x before y: (2, 5) comes before (2, 7), and both before (3, 1).
    if (a->x() != b->x())
        return a->x() < b->x() ? -1 : 1;
    if (a->y() != b->y())
        return a->y() < b->y() ? -1 : 1;
    // Equal positions must not compare equal: the insert would drop the newcomer
    // and, as the tree owns nothing, the sign would vanish from the map unseen.
    return a->serial() < b->serial() ? -1 : 1;
}

// Descends by position alone and ignores the serial, so among several signs at one place it
// returns the one nearest the root.
tsign *tsigntree::findat(float x, float y) const
{
    for (const tavlnode *n = root(); n;) {
        auto *s = static_cast<tsign *>(n->item);
        if (x != s->x())
            n = x < s->x() ? n->left.get() : n->right.get();
        else if (y != s->y())
            n = y < s->y() ? n->left.get() : n->right.get();
        else
            return s;
    }
    return nullptr;
}

namespace
{

// In order, pruned by x; abort is null for the plot walk, which has no flag.
void walksigns(const tavlnode *node, const bool *abort, trealcanvas &canvas,
               const std::function<void(tsign &)> &visit)
{
    auto stopped = [abort] { return abort && *abort; };
    if (stopped() || !node || canvas.aborted() || stopped())
        return;
    auto &sign = *static_cast<tsign *>(node->item);
    const tfloatrect &window = canvas.worldwindow();
    // The left subtree holds no larger x, so it can be skipped once this sign is left of the
    // window. Equality still descends, because signs with the same x may stand on either side.
    if (sign.x() >= window.Left)
        walksigns(node->left.get(), abort, canvas, visit);
    if (stopped() || canvas.abortflag())
        return;
    visit(sign);
    if (sign.x() <= window.Right)
        walksigns(node->right.get(), abort, canvas, visit);
}

} // namespace

void tsigntree::draw(const bool &abort, trealcanvas &canvas)
{
    walksigns(root(), &abort, canvas, [&](tsign &s) { s.Draw(abort, canvas); });
}

void tsigntree::drawcolour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    walksigns(root(), &abort, canvas, [&](tsign &s) { s.DrawColour(abort, canvas, colour); });
}

void tsigntree::drawplot(trealcanvas &canvas)
{
    // Without a flag only the canvas stops the walk; each sign's drawplot tests paintabort()
    // itself.
    walksigns(root(), nullptr, canvas, [&](tsign &s) { s.drawplot(canvas); });
}
