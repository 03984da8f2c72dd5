// Editing a line, sign or fraction label through its property dialog.
#include "shell/elemedit.h"

#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "project/tables/dmdata.h"
#include "shell/mapcommands.h"

#include <memory>
#include <vector>

namespace
{
const bool noabort = false;

// Draws straight onto the existing picture, without a full redraw of the window. Each editor below
// calls this before its dialog opens and ends with draw, which puts the ordinary look back.
void drawmarked(tmapview &view, tgobject &element)
{
    view.drawonpicture([&](trealcanvas &c) { element.DrawSelected(noabort, c); });
}

// Paints the element's own shape in the background colour. It has to run while the element still
// has its old place, type and values; called after the change it would paint the new shape and
// leave the old one on the picture.
void erase(tmapview &view, tgobject &element)
{
    const tcolor background = view.backgroundcolor();
    view.drawonpicture([&](trealcanvas &c) { element.DrawColour(noabort, c, background); });
}

void draw(tmapview &view, tgobject &element)
{
    view.drawonpicture([&](trealcanvas &c) { element.Draw(noabort, c); });
}
} // namespace

void editline(tmapview &view, tafile &map, tline &line, int32_t &linetype, const tlinedialogfn &dialog)
{
    view.updatemenus();
    // The copy is made on the line's own point store and is freed by the unique_ptr on every way
    // out.
    std::unique_ptr<tline> copy(newline(line.pointstore));
    copy->linetype = line.linetype;
    copy->Assign(line);
    drawmarked(view, line);
    // The caller's current type is overwritten here and afterwards keeps whatever the dialog
    // leaves in it, even when the edit is not applied.
    linetype = line.linetype;
    const bool cadastre = map.curcadastre != nullptr;
    // Without the editing permission the dialog still takes edits; they are
    // not applied.
    if (dialog(*copy, linetype, cadastre) && !cadastre && editpermitted() &&
        (copy->width != line.width || copy->storedflag != line.storedflag ||
         copy->patterned != line.patterned || linetype != line.linetype)) {
        // The undo item is made while the line still has its old type, width and flags; after the
        // assignments below it could only see the new ones.
        map.undo().add(new teditlinecmd(map, &line));
        erase(view, line);
        // The order matters: the line is removed while it still carries the old type, then gets
        // the new one and is inserted under it. Going from 3 to 7, removeline sees a line of type
        // 3 and insertline one of type 7.
        if (linetype != line.linetype) {
            map.removeline(&line);
            line.linetype = uint8_t(linetype);
            map.insertline(&line, uint8_t(linetype));
        }
        line.width = copy->width;
        line.storedflag = copy->storedflag;
        line.patterned = copy->patterned;
        line.calcbounds();
        map.markchanged();
    }
    // Runs after a cancelled dialog too, because the line was drawn as selected above.
    draw(view, line);
}

void editsign(tmapview &view, tafile &map, tsign &sign, int32_t &signtype, const tsigndialogfn &dialog)
{
    view.updatemenus();
    drawmarked(view, sign);
    signtype = sign.number();
    tsign *made = nullptr;
    // The new sign comes back through the pointer argument, and the unique_ptr takes it over at
    // once.
    newsignat(made, sign.number(), sign.x(), sign.y(), sign.angle());
    std::unique_ptr<tsign> copy(made);
    // The map's origin is passed beside the copy, for the dialog's use; the comparison and the
    // later MoveTo work with the coordinates as the copy holds them.
    if (dialog(*copy, signtype, map.originx, map.originy) &&
        (copy->x() != sign.x() || copy->y() != sign.y() || copy->angle() != sign.angle() ||
         signtype != copy->number())) {
        map.undo().add(new teditsigncmd(map, &sign));
        erase(view, sign);
        // The same object is filed again under the new type, and the lines below go on using the
        // reference, so the refiling must leave the sign alive.
        if (signtype != sign.number()) {
            map.removesign(&sign);
            refilesign(map, &sign, signtype);
        }
        sign.MoveTo(copy->x(), copy->y());
        sign.SetAngle(copy->angle());
        sign.CalcBounds();
        map.markchanged();
    }
    draw(view, sign);
}

void edittext(tmapview &view, tafile &map, ttext &text, int32_t &texttype, const ttextdialogfn &dialog)
{
    view.updatemenus();
    drawmarked(view, text);
    texttype = text.texttype();
    ttext copy(text.texttype());
    copy.settext(text.text());
    copy.setspacing(text.spacing());
    copy.MoveTo(text.x(), text.y());
    copy.SetAngle(text.angle());
    copy.setplacement(text.placement());
    // The contents of the font record are copied, not the pointer, so edits in the dialog stay in
    // the copy until they are applied.
    if (copy.ownstyle() && text.ownstyle())
        *copy.ownstyle() = *text.ownstyle();
    // A confirmed dialog with an emptied text counts as no edit: the element keeps its old text.
    if (dialog(copy, texttype, map.originx, map.originy) && !copy.text().empty() &&
        (copy.text() != text.text() || copy.spacing() != text.spacing() || copy.x() != text.x() ||
         copy.y() != text.y() || copy.angle() != text.angle() || copy.placement() != text.placement() ||
         texttype != text.texttype() || text.texttype() == 0)) {
        map.undo().add(new tedittextcmd(map, &text));
        erase(view, text);
        if (texttype != text.texttype()) {
            map.removetext(&text);
            map.inserttext(&text, uint8_t(texttype));
        }
        text.settext(copy.text());
        text.setspacing(copy.spacing());
        text.MoveTo(copy.x(), copy.y());
        text.SetAngle(copy.angle());
        text.setplacement(copy.placement());
        // Comes after the refiling, so the text is asked for its record under its final type.
        // Going from type 0 to type 5 copies no record.
        if (texttype == 0 && text.ownstyle() && copy.ownstyle())
            *text.ownstyle() = *copy.ownstyle();
        text.CalcBounds();
        map.markchanged();
    }
    draw(view, text);
}

bool editfraction(tmapview &view, tafile &map, tdrob &label, int32_t &drobtype,
                  const tfractiondialogfn &dialog)
{
    drobtype = label.drobtype();
    tdrob copy(label.drobtype());
    copy.setnumerator(label.numerator());
    copy.setdenominator(label.denominator());
    copy.MoveTo(label.x(), label.y());
    drawmarked(view, label);
    bool changed = false;
    // Both parts must be filled in; an empty numerator or denominator discards the edit.
    // Confirming without a difference makes no undo item and returns false.
    if (dialog(copy, drobtype, map.originx, map.originy) && !copy.numerator().empty() &&
        !copy.denominator().empty() &&
        (copy.numerator() != label.numerator() || copy.denominator() != label.denominator() ||
         copy.x() != label.x() || copy.y() != label.y() || drobtype != label.drobtype())) {
        map.undo().add(new teditfractioncmd(map, &label));
        erase(view, label);
        changed = true;
        if (drobtype != label.drobtype()) {
            map.removefraction(&label);
            refilefraction(map, &label, uint8_t(drobtype));
        }
        label.setnumerator(copy.numerator());
        label.setdenominator(copy.denominator());
        label.MoveTo(copy.x(), copy.y());
        label.CalcBounds();
        map.markchanged();
    }
    draw(view, label);
    return changed;
}

// Compares squared distances, so no root is needed. On a tie the earlier vertex wins, and a line
// without points gives firstpoint. For vertices (0,0) and (3,4) and the point (3,0) the values are
// 9 and 16, so the first is taken.
int32_t nearestvertex(const tline &line, float x, float y)
{
    int32_t best = line.firstpoint;
    double distance = 1e300;
    for (int32_t i = line.firstpoint; i <= line.lastpoint; ++i) {
        float px = 0, py = 0;
        line.pointstore->getxy(i, px, py);
        const double d = (double(px) - x) * (double(px) - x) + (double(py) - y) * (double(py) - y);
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

// The result tells whether the dialog was confirmed, not whether the point moved.
bool editpoint(tmapview &view, tafile &map, tline &line, int32_t index, const tpointdialogfn &dialog)
{
    float oldx = 0, oldy = 0;
    line.pointstore->getxy(index, oldx, oldy);
    float x = oldx, y = oldy;
    if (!dialog(x, y))
        return false;
    if (x != oldx || y != oldy) {
        map.undo().add(new tmovepointcmd(map, &line, index, oldx, oldy));
        // The lines sharing the vertex are collected before it moves, while they still meet at the
        // old coordinates. Their bounds are recalculated afterwards because the point has moved
        // under them as well.
        const std::vector<tline *> others = linesthrough(map, line, index);
        line.pointstore->movepoint(index, x, y);
        line.calcbounds();
        for (tline *other : others)
            other->calcbounds();
        map.markchanged();
    }
    view.redraw();
    return true;
}
