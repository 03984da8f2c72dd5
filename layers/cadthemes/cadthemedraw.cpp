// The cadastral thematic maps' paint over a cadastral map file: each active
// map fills the contours it classifies in one layer of every land district.
#include "cadastre/files/afilec.h"
#include "cadastre/files/zeml.h"
#include "foundation/realcanvas.h"
#include "layers/cadthemes/cadthemes.h"
#include "layers/themefill.h"
#include "layers/themelayers.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "shell/settings.h"

namespace
{
bool stopped(const bool &abort, trealcanvas &canvas)
{
    return abort || canvas.aborted();
}

// Puts the copy pen mode back and forgets the paint's file and layer however
// the district's paint ends.
class tdistrictscope
{
  public:
    tdistrictscope(trealcanvas &canvas, cadfiles::tzemllayer *&layer) : canvas_(canvas), layer_(layer) {}
    ~tdistrictscope()
    {
        canvas_.setpenmode(pmCopy);
        layer_ = nullptr;
    }
    tdistrictscope(const tdistrictscope &) = delete;
    tdistrictscope &operator=(const tdistrictscope &) = delete;

  private:
    trealcanvas &canvas_;
    cadfiles::tzemllayer *&layer_;
};
} // namespace

void tcadthememap::draw(const bool &abort, trealcanvas &canvas, cadfiles::tafilec &file)
{
    if (!active || stopped(abort, canvas))
        return;
    file_ = &file;
    for (const auto &zeml : file.zemls()) {
        if (stopped(abort, canvas))
            break;
        try {
            tdistrictscope scope(canvas, layer_);
            prepare();
            file.linkcuts();
            canvas.setpenmode(tpenmode(mode));
            if (stopped(abort, canvas))
                break;
            layer_ = &zeml->layer(layernumber);
            paintdistrict(abort, canvas, *layer_);
        } catch (...) {
            // A district that cannot be painted ends the map's paint unseen.
            break;
        }
    }
    file_ = nullptr;
}

void tcadthememap::paintdistrict(const bool &abort, trealcanvas &canvas, cadfiles::tzemllayer &layer)
{
    tcadcontourlist &contours = layer.contours();
    for (int32_t i = 0; i < contours.count(); ++i) {
        tcontour &c = *contours.at<tcontour>(i);
        if (!elementinview(canvas, c))
            continue;
        if (stopped(abort, canvas))
            return;
        c.loadattrs();
        if (layernumber == cadfiles::lkke && !hasdatatype(c.classchar))
            continue;
        if (c.isstrip() || (!all && !c.selected))
            continue;
        if (layernumber == cadfiles::lkrg && !isupicontour(c))
            continue;
        drawcontour(abort, canvas, c);
    }
}

void tcadthememap::drawcontour(const bool &abort, trealcanvas &canvas, tcontour &contour)
{
    if (abort)
        return;
    const int32_t key = classindex(contour);
    if (key < 0)
        return;
    const ttemrec1 *item = findclass(key);
    if (item && !abort && item->visible)
        fillthemecontour(abort, canvas, contour, item->fillitem());
}

void tcadthemelist::draw(const bool &abort, trealcanvas &canvas, cadfiles::tafilec &file)
{
    if (abort)
        return;
    try {
        if (canvas.aborted() || !shelloptions().drawmap)
            return;
        for (const auto &map : maps_) {
            if (stopped(abort, canvas))
                return;
            if (map->active)
                map->draw(abort, canvas, file);
        }
    } catch (...) {
        // The paint of the cadastral themes ends quietly; the file itself is
        // painted after them.
    }
}
