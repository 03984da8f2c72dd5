// Painting of a cadastral map file: on screen, in one colour and for the
// plotter. The elements draw themselves as they do in a forest map; the file
// decides what is drawn, in which order and under which switches.
#include "cadastre/files/afilec.h"

#include "foundation/fill.h"
#include "foundation/realcanvas.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"

#include <array>

namespace cadfiles
{

namespace
{

constexpr uint8_t labelcolourstyle = 101;

// The role groups of the line passes: regulation, old cadastre, the rest.
// Their union is every role, so a line whose role the mask admits falls into
// exactly one pass: the first whose group it meets.
constexpr std::array<uint16_t, 3> linepasses = {0x0070, 0x0100, 0xFE8F};

bool stop(const bool &abort, trealcanvas &canvas)
{
    return abort || canvas.aborted();
}

// Puts the canvas into plotter output for the length of a plot paint, so that
// every element takes its plotter colours.
class tplotscope
{
  public:
    explicit tplotscope(trealcanvas &canvas) : canvas_(canvas), old_(canvas.printoutput())
    {
        canvas.setprintoutput(true);
    }
    ~tplotscope() { canvas_.setprintoutput(old_); }
    tplotscope(const tplotscope &) = delete;
    tplotscope &operator=(const tplotscope &) = delete;

  private:
    trealcanvas &canvas_;
    bool old_;
};

} // namespace

void tafilec::paint(const bool &abort, trealcanvas &canvas)
{
    if (canvas.printoutput())
        drawplot(abort, canvas, true);
    else
        draw(abort, canvas, true);
}

void tafilec::draw(const bool &abort, trealcanvas &canvas, bool themes)
{
    if (!loaded || !visible)
        return;
    paintfile(abort, canvas, themes, tinsetmode::screen, 0);
}

void tafilec::drawcolour(const bool &abort, trealcanvas &canvas, bool themes, tcolor colour)
{
    if (!loaded || !visible)
        return;
    paintfile(abort, canvas, themes, tinsetmode::colour, colour);
}

void tafilec::drawplot(const bool &abort, trealcanvas &canvas, bool)
{
    if (!loaded || !extents().intersects(canvas.worldwindow()))
        return;
    const tplotscope plot(canvas);
    // The plotter always gets the inset boxes.
    paintfile(abort, canvas, true, tinsetmode::plot, 0);
}

void tafilec::paintfile(const bool &abort, trealcanvas &canvas, bool themes, tinsetmode mode, tcolor colour)
{
    const tshellsettings &s = shellsettings();
    const tshelloptions &o = shelloptions();
    canvas.setabort(false);
    if (mode != tinsetmode::screen && !stop(abort, canvas))
        rasters_->draw(abort, canvas);
    if (!stop(abort, canvas)) {
        const tfillstyle fill = selectionfillstyle();
        for (const auto &z : zemls_)
            for (int32_t i = 1; i <= z->layercount(); ++i) {
                const tcadcontourlist &list = z->layer(i).contours();
                for (int32_t k = 0; k < list.count(); ++k) {
                    if (stop(abort, canvas))
                        return;
                    tcontour *c = list.at<tcontour>(k);
                    if (c->selected && c->contourlevel == s.curlevel)
                        c->fill(abort, canvas, fill);
                }
            }
    }
    if (o.plotlinesc && !stop(abort, canvas))
        paintlines(abort, canvas, mode, colour);
    // The one-colour paint is a background: its labels show whatever the switch says.
    if ((o.plotnomers || mode == tinsetmode::colour) && !stop(abort, canvas)) {
        const ttexttype &style = texttypes()[labelcolourstyle];
        paintlabels(abort, canvas,
                    mode == tinsetmode::colour ? colour
                    : mode == tinsetmode::plot ? style.plotcolor
                                               : style.color);
    }
    if (s.plotuzsc)
        for (auto &tree : signtrees_) {
            if (stop(abort, canvas))
                return;
            if (mode == tinsetmode::screen)
                tree.draw(abort, canvas);
            else if (mode == tinsetmode::colour)
                tree.drawcolour(abort, canvas, colour);
            else
                tree.drawplot(canvas);
        }
    if (o.plottextsc)
        for (const auto &bucket : texts_)
            for (ttext *text : bucket) {
                if (stop(abort, canvas))
                    return;
                if (mode == tinsetmode::screen)
                    text->Draw(abort, canvas);
                else if (mode == tinsetmode::colour)
                    text->DrawColour(abort, canvas, colour);
                else
                    text->drawplot(canvas);
            }
    for (const auto &bucket : points_) {
        if (stop(abort, canvas))
            return;
        if (mode == tinsetmode::screen)
            bucket.tree.draw(abort, canvas);
        else if (mode == tinsetmode::colour)
            bucket.tree.drawcolour(abort, canvas, colour);
        else
            bucket.tree.drawplot(canvas);
    }
    if (themes && !stop(abort, canvas))
        drawinsets(abort, canvas, mode, colour);
}

void tafilec::paintlines(const bool &abort, trealcanvas &canvas, tinsetmode mode, tcolor colour)
{
    if (mode == tinsetmode::colour) {
        for (const auto &bucket : lines_)
            for (tline *l = bucket.head; l; l = l->next) {
                if (stop(abort, canvas))
                    return;
                l->DrawColour(abort, canvas, colour);
            }
        return;
    }
    const uint16_t roles = shellsettings().cadlevelmask;
    uint16_t earlier = 0;
    for (const uint16_t pass : linepasses) {
        const uint16_t mask = roles & pass;
        if (mask == 0)
            continue;
        for (const auto &bucket : lines_)
            for (tline *l = bucket.head; l; l = l->next) {
                if (stop(abort, canvas))
                    return;
                // A line with roles in several groups is drawn in the first
                // of them only: a second stroke would darken it.
                if ((l->levelmask & mask) != 0 && (l->levelmask & earlier) == 0)
                    l->Draw(abort, canvas);
            }
        earlier |= mask;
    }
}

void tafilec::paintlabels(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    for (const auto &z : zemls_)
        for (int32_t i = 1; i <= z->layercount(); ++i) {
            if (i == lkpk)
                continue;
            const tcadcontourlist &list = z->layer(i).contours();
            for (int32_t k = 0; k < list.count(); ++k) {
                if (stop(abort, canvas))
                    return;
                canvas.setcolor(colour);
                list.at<tcontour>(k)->drawlabel(canvas, 0);
            }
        }
}

} // namespace cadfiles
