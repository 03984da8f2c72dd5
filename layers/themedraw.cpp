// The thematic layers' paint over a forest map file: each active layer fills
// the contours it classifies, in list order, so a higher kind covers a lower.
#include "foundation/realcanvas.h"
#include "layers/themefill.h"
#include "layers/themelayers.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "shell/settings.h"

namespace
{
bool stopped(const bool &abort, trealcanvas &canvas)
{
    return abort || canvas.aborted();
}

// Clears the layer's paint-time references however the paint ends.
class tpaintscope
{
  public:
    tpaintscope(tafile *&map, totdel *&otdel, tafile &current) : map_(map), otdel_(otdel)
    {
        map_ = &current;
        otdel_ = nullptr;
    }
    ~tpaintscope()
    {
        map_ = nullptr;
        otdel_ = nullptr;
    }
    tpaintscope(const tpaintscope &) = delete;
    tpaintscope &operator=(const tpaintscope &) = delete;

  private:
    tafile *&map_;
    totdel *&otdel_;
};
} // namespace

void tthemelayer::draw(const bool &abort, trealcanvas &canvas, tafile &map)
{
    if (!active || stopped(abort, canvas))
        return;
    tpaintscope scope(map_, otdel_, map);
    const bool hunting = id == themehuntregion || id == themehuntground || id == themehuntcontour;
    totdellist &list = hunting ? static_cast<totdellist &>(map.lovrajons()) : map.otdels();
    for (int32_t i = 0; i < list.count(); ++i) {
        otdel_ = list.at(i);
        for (tcontour *c = otdel_->contours; c && !abort; c = c->next) {
            if (canvas.aborted())
                return;
            if (c->isstrip() || c->name.find('*') != std::string::npos)
                continue;
            if (elementinview(canvas, *c))
                drawcontour(abort, canvas, *c);
        }
        if (canvas.aborted())
            return;
    }
}

void tthemelayer::drawcontour(const bool &abort, trealcanvas &canvas, tcontour &contour)
{
    if (abort)
        return;
    const int32_t n = classindex(contour);
    auto *self = dynamic_cast<tordinalmap *>(this);
    if (!self || n < 0 || n >= self->classcount() || abort)
        return;
    const tthemeitem &item = *self->item(n);
    if (item.visible)
        fillthemecontour(abort, canvas, contour, item);
}

void tordinalmap::draw(const bool &abort, trealcanvas &canvas, tafile &map)
{
    if (id == themecadastreerrors)
        drawcadastreerrors(abort, canvas, map);
    else
        tthemelayer::draw(abort, canvas, map);
}

void tthemeuserlayer::draw(const bool &abort, trealcanvas &canvas, tafile &map)
{
    if (active && !stopped(abort, canvas) && fieldpresent(map))
        tordinalmap::draw(abort, canvas, map);
}

void tordinalmap::drawcadastreerrors(const bool &, trealcanvas &, tafile &) {}

void tthemelist::draw(const bool &abort, trealcanvas &canvas, tafile &map)
{
    if (abort || !shelloptions().drawmap)
        return;
    for (int32_t i = 0; i < count(); ++i) {
        if (stopped(abort, canvas))
            return;
        at(i)->draw(abort, canvas, map);
    }
}
