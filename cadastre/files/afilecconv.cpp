// Conversion of a whole cadastral map file to another coordinate system, and
// the part of the map document's conversion that the cadastral files do.
#include "cadastre/files/afilec.h"

#include "foundation/pointstore.h"
#include "geodesy/cstransform.h"
#include "geodesy/transtable.h"
#include "mapdoc/edit/maptrans.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"

namespace cadfiles
{

// Returns silently when nothing can or need be converted. Even after a conversion the file keeps
// its old system number until setcsystem is called.
void tafilec::convertsystem(int32_t from, int32_t to, bool shift, double neworiginx, double neworiginy)
{
    if (from == to)
        return;
    const tcstransform *entry = transtables().cell(from, to);
    // The caller tells the user about a pair the table cannot convert.
    if (!entry || !entry->canconvert())
        return;
    transform(*entry, shift, neworiginx, neworiginy);
}

// Coordinates are relative to the file's origin, so each conversion takes the old origin and the
// new one together. Places move first, then the bounds and trees that depend on them, and the
// extents come last.
void tafilec::transform(const tcstransform &entry, bool shift, double neworiginx, double neworiginy)
{
    const double oldx = originx, oldy = originy;
    if (shift) {
        // Replaces the origin passed in: an old x origin of 200000 with a rounded shift of 300000
        // gives 500000.
        neworiginx = oldx + roundedshift(entry.shift().e);
        neworiginy = oldy + roundedshift(entry.shift().n);
    }
    const auto convert = [&](double &x, double &y) {
        convertpoint(entry, oldx, oldy, neworiginx, neworiginy, x, y);
    };
    // Calculates in double and narrows only the result. Control points hold doubles and use
    // convert directly, losing nothing to rounding.
    const auto convertf = [&](float &x, float &y) {
        double dx = x, dy = y;
        convert(dx, dy);
        x = float(dx);
        y = float(dy);
    };
    pointstore().updateall([&](tpointrec &p, bool &) {
        convertf(p.x, p.y);
        return true;
    });
    // The nearest-point searches go through the index, ordered by the old places.
    pointstore().reindex();
    // Has to follow the move of the points, or the bounds would describe the old places.
    for (auto &bucket : lines_)
        for (tline *l = bucket.head; l; l = l->next)
            l->calcbounds();
    for (const auto &z : zemls_)
        for (int32_t i = 1; i <= z->layercount(); ++i) {
            tzemllayer &layer = z->layer(i);
            convertf(layer.pointx, layer.pointy);
            const tcadcontourlist &list = layer.contours();
            for (int32_t k = 0; k < list.count(); ++k) {
                tcontour *c = list.at<tcontour>(k);
                // The label point is converted unconditionally. The optional points below keep x 0
                // as their unset mark, which a conversion would turn into a seemingly real place.
                convertf(c->labelx, c->labely);
                // A second or third point at x 0 is not set.
                if (c->cadx1 != 0)
                    convertf(c->cadx1, c->cady1);
                if (c->cadx2 != 0)
                    convertf(c->cadx2, c->cady2);
                c->calcbounds();
            }
        }
    // Serves texts and signs alike: their place is read as a copy, so it has to be written back
    // through MoveTo before the bounds are recalculated.
    const auto moveelement = [&](auto &element) {
        float x = element.x(), y = element.y();
        convertf(x, y);
        element.MoveTo(x, y);
        element.CalcBounds();
    };
    for (auto &bucket : texts_)
        for (ttext *t : bucket)
            moveelement(*t);
    for (auto &bucket : signs_)
        for (tsign &s : bucket)
            moveelement(s);
    // Both trees are ordered by place and prune the painting by it.
    for (auto &tree : signtrees_)
        tree.rebuild();
    for (auto &bucket : points_) {
        for (tpnt *p : bucket.list) {
            convert(p->x, p->y);
            p->CalcBounds();
        }
        bucket.tree.rebuild();
    }
    // Bound by reference, so the corners change in place.
    for (auto &[x, y] : corners)
        convertf(x, y);
    originx = neworiginx;
    originy = neworiginy;
    calcextents(nullptr, false);
    markchanged();
}

namespace
{
// Casts the base file down for the map document's conversion; another kind of file is left alone,
// and saving one returns false.
class tcadfiletransformer : public tcadtransformer
{
  public:
    void transform(::tafilec &file, const tcstransform &entry, bool shift, double originx,
                   double originy) override
    {
        if (auto *f = dynamic_cast<tafilec *>(&file))
            f->transform(entry, shift, originx, originy);
    }
    // Completes a conversion, since transform changes neither the name nor the system number. No
    // coordinates are touched here.
    void rename(::tafilec &file, const std::string &name, int32_t csystem) override
    {
        if (auto *f = dynamic_cast<tafilec *>(&file)) {
            f->setfilename(name);
            f->setcsystem(csystem);
        }
    }
    bool save(::tafilec &file, const std::string &name, bool backup) override
    {
        auto *f = dynamic_cast<tafilec *>(&file);
        return f && f->save(name, backup);
    }
};
} // namespace

void registercadtransformer()
{
    // Static because its address stays registered after the function returns.
    static tcadfiletransformer transformer;
    setcadtransformer(&transformer);
}

} // namespace cadfiles
