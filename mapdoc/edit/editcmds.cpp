/*
 * Commands that change single elements of a map and take the change back, together with the
 * helpers that file, unfile and redraw those elements. A command holds one element and a flag
 * telling whether the map has it; while the flag is off, the command owns the element. Adding and
 * deleting switch that flag, whereas moves, rotations and edits exchange the element's values with
 * those stored in the command, so running the same routine again reverses it. In those exchanges
 * the old picture is painted over before anything changes, and the element is drawn again once its
 * new values are in place.
 */
#include "mapdoc/edit/editcmds.h"

#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/services/shellsvc.h"

#include <functional>
#include <utility>

namespace
{
// The stop flag of an edit's drawing, which nothing raises.
const bool noabort = false;

// Draws on the window's canvas and again into its picture, when it keeps one.
void drawonwindow(tafile &map, const std::function<void(trealcanvas &)> &draw)
{
    // A map without a window can still be edited; the drawing is then skipped. With a picture
    // window the same function runs twice, once per canvas, so it must give the same result on
    // each call.
    tmapwindow *window = map.owner;
    if (!window)
        return;
    if (trealcanvas *canvas = window->canvas())
        draw(*canvas);
    if (auto *pictured = dynamic_cast<tpicturewindow *>(window))
        pictured->drawonpicture(draw);
}

// Finds the colour by trying the element's kinds in turn. Sign and fraction numbers are checked
// against their table sizes, so a number equal to the table's count already gives 0, as does an
// element of another kind.
tcolor typecolour(const tgobject &element)
{
    if (auto *sign = dynamic_cast<const tsign *>(&element))
        return sign->number() < signtypecount ? signtypes()[sign->number()].color : 0;
    if (auto *line = dynamic_cast<const tline *>(&element))
        return linetypes()[line->linetype].color;
    if (auto *label = dynamic_cast<const tdrob *>(&element))
        return label->drobtype() < drobtypecount ? drobtypes()[label->drobtype()].color : 0;
    if (auto *text = dynamic_cast<const ttext *>(&element))
        return text->style().color;
    return 0;
}

// An unchecked cast, like the three after it. It holds because the commands that call it accept
// only a sign in their constructors; a command taking any element has to use dynamic_cast instead.
tsign *assign(tgobject *element)
{
    return static_cast<tsign *>(element);
}
ttext *astext(tgobject *element)
{
    return static_cast<ttext *>(element);
}
tline *asline(tgobject *element)
{
    return static_cast<tline *>(element);
}
tdrob *asfraction(tgobject *element)
{
    return static_cast<tdrob *>(element);
}

// Compartment entries; hunting regions are not edited.
totdel *forestentry(tgobject *element)
{
    // A tlovrajon passes the first cast because it is itself a totdel, hence the second test.
    // Callers get null for it and treat it as an ordinary element.
    auto *entry = dynamic_cast<totdel *>(element);
    return entry && !dynamic_cast<tlovrajon *>(entry) ? entry : nullptr;
}
} // namespace

// Unfiles the entry but does not delete it; the caller keeps it alive. The current compartment and
// contour are dropped only if they belong to this entry, so a selection elsewhere survives.
void takeoutotdel(tafile &map, totdel *entry)
{
    // By the entry, not by name: the lookup by name trims blanks, so it may
    // miss a padded name or take another compartment's entry.
    map.otdels().remove(entry);
    if (map.curotdel == entry)
        map.curotdel = nullptr;
    if (map.curcontour && map.curcontour->owner == entry)
        map.curcontour = nullptr;
    // Nothing may point into the entry while it is out: the history may free it.
    for (tcontour *c = entry->contours; c; c = c->next) {
        // The counterpart of attachcontour in putbackotdel: a contour is detached on the way out
        // and attached on the way in, so the two calls have to stay paired.
        detachcontour(*c);
        map.errmarkers().forget(c);
        map.leaves(c);
    }
    map.leaves(entry);
    map.markchanged();
}

// Returns false when the list refuses the entry. In that case no contour is attached and the map
// is not marked here, so the caller must go on treating the entry as out of the map.
bool putbackotdel(tafile &map, totdel *entry)
{
    entry->mapfile = &map;
    if (!map.otdels().add(entry))
        return false;
    for (tcontour *c = entry->contours; c; c = c->next)
        attachcontour(*c);
    map.markchanged();
    return true;
}

// ---- teditcmd ----

teditcmd::teditcmd(tafile &map, tgobject *element) : element_(element), map_(&map) {}

teditcmd::~teditcmd()
{
    // Ownership rests on this flag alone. It must be set right after every filing or removal: left
    // on after a removal the element leaks, left off after a filing the map keeps a pointer to a
    // deleted element.
    if (!inmap_)
        delete element_;
}

// Paints the element over in the window's background colour, using its present position, shape and
// angle. So it has to run before these change, but works just as well after the element has left
// the map's lists, since the command still holds it.
void teditcmd::erase(tgobject &element)
{
    const tcolor background = map_->owner ? map_->owner->backgroundcolor() : 0;
    drawonwindow(*map_, [&](trealcanvas &canvas) { element.DrawColour(noabort, canvas, background); });
}

void teditcmd::showincolour(tgobject &element)
{
    // Looked up on each call, so after a change of type the element appears in the colour of its
    // new type.
    const tcolor colour = typecolour(element);
    drawonwindow(*map_, [&](trealcanvas &canvas) { element.DrawColour(noabort, canvas, colour); });
}

void teditcmd::show()
{
    drawonwindow(*map_, [&](trealcanvas &canvas) { element_->Draw(noabort, canvas); });
}

// Files a sign even where insertsign refuses it. A number outside the table falls back to the
// sign's own, and to 0 if that is out of range too: asked for -1, a sign numbered 5 is filed under
// 5, provided 5 is below signnumbers.
void refilesign(tafile &map, tsign *sign, int32_t number)
{
    if (number < 0 || number >= tafile::signnumbers)
        number = sign->number() < tafile::signnumbers ? sign->number() : 0;
    if (map.insertsign(sign, number))
        return;
    // After a refusal the number is set by hand before the sign goes to the head of that number's
    // list, so that the sign and the list it sits in agree.
    sign->setnumber(uint16_t(number));
    map.signs(number).pushfront(sign);
}

// Works as refilesign does, for fraction labels. The kind is unsigned, so only the upper limit
// needs a test.
void refilefraction(tafile &map, tdrob *label, uint8_t kind)
{
    if (kind >= tafile::fractionkinds)
        kind = label->drobtype() < tafile::fractionkinds ? label->drobtype() : 0;
    if (map.insertfraction(label, kind))
        return;
    label->setdrobtype(kind);
    map.fractions(kind).pushfront(label);
}

// ---- Signs ----

taddsigncmd::taddsigncmd(tafile &map, tsign *sign) : teditcmd(map, sign) {}

void taddsigncmd::redo()
{
    map().markchanged();
    tsign *sign = assign(element());
    refilesign(map(), sign, sign->number());
    showincolour();
    setinmap(true);
}

void taddsigncmd::undo()
{
    map().markchanged();
    map().removesign(assign(element()));
    erase();
    setinmap(false);
}

tdelsigncmd::tdelsigncmd(tafile &map, tsign *sign) : teditcmd(map, sign)
{
    // The command counts as the sign's owner from the start, even before redo has run. Destroying
    // it without running redo would delete the sign, so the sign must not stay filed in the map in
    // that case.
    setinmap(false);
}

void tdelsigncmd::redo()
{
    map().markchanged();
    map().removesign(assign(element()));
    erase();
    setinmap(false);
}

void tdelsigncmd::undo()
{
    map().markchanged();
    tsign *sign = assign(element());
    refilesign(map(), sign, sign->number());
    showincolour();
    setinmap(true);
}

tmovesigncmd::tmovesigncmd(tafile &map, tsign *sign, double x, double y) : teditcmd(map, sign), x_(x), y_(y)
{
}

void tmovesigncmd::undo()
{
    map().markchanged();
    tsign *sign = assign(element());
    erase();
    // The present position is saved before MoveTo overwrites it, then stored in the command. With
    // the sign at (10, 20) and (3, 4) stored, the sign goes to (3, 4) and the command keeps (10,
    // 20) for the next run.
    const double x = sign->x(), y = sign->y();
    sign->MoveTo(float(x_), float(y_));
    x_ = x;
    y_ = y;
    showincolour();
}

trotatesigncmd::trotatesigncmd(tafile &map, tsign *sign, float angle) : teditcmd(map, sign), angle_(angle) {}

void trotatesigncmd::undo()
{
    map().markchanged();
    tsign *sign = assign(element());
    erase();
    const float angle = sign->angle();
    sign->SetAngle(angle_);
    angle_ = angle;
    showincolour();
}

// Takes a snapshot of the sign as it is now, so the command must be made before the edit is
// applied; made afterwards, undo would exchange equal values.
teditsigncmd::teditsigncmd(tafile &map, tsign *sign)
    : teditcmd(map, sign), x_(sign->x()), y_(sign->y()), angle_(sign->angle()), number_(sign->number())
{
}

void teditsigncmd::undo()
{
    map().markchanged();
    tsign *sign = assign(element());
    erase();
    const int32_t number = sign->number();
    // Signs are listed by number, so a changed number means moving the sign to another list. With
    // the same number it keeps its place in its list.
    if (number_ != number) {
        map().removesign(sign);
        refilesign(map(), sign, number_);
        number_ = number;
    }
    const double x = sign->x(), y = sign->y();
    const float angle = sign->angle();
    sign->MoveTo(float(x_), float(y_));
    sign->SetAngle(angle_);
    x_ = x;
    y_ = y;
    angle_ = angle;
    sign->CalcBounds();
    showincolour();
}

// ---- Texts ----

taddtextcmd::taddtextcmd(tafile &map, ttext *text) : teditcmd(map, text) {}

void taddtextcmd::redo()
{
    map().markchanged();
    ttext *text = astext(element());
    map().inserttext(text, text->texttype());
    showincolour();
    setinmap(true);
}

void taddtextcmd::undo()
{
    map().markchanged();
    map().removetext(astext(element()));
    erase();
    setinmap(false);
}

tmovetextcmd::tmovetextcmd(tafile &map, ttext *text, float x, float y) : teditcmd(map, text), x_(x), y_(y) {}

void tmovetextcmd::undo()
{
    map().markchanged();
    ttext *text = astext(element());
    erase();
    const float x = text->x(), y = text->y();
    text->MoveTo(x_, y_);
    x_ = x;
    y_ = y;
    text->CalcBounds();
    showincolour();
}

trotatetextcmd::trotatetextcmd(tafile &map, ttext *text, float angle) : teditcmd(map, text), angle_(angle) {}

void trotatetextcmd::undo()
{
    map().markchanged();
    ttext *text = astext(element());
    erase();
    const float angle = text->angle();
    text->SetAngle(angle_);
    angle_ = angle;
    showincolour();
}

tedittextcmd::tedittextcmd(tafile &map, ttext *text)
    : teditcmd(map, text), type_(text->texttype()), text_(text->text()), spacing_(text->spacing()),
      x_(text->x()), y_(text->y()), angle_(text->angle()), placement_(text->placement())
{
    // The own style is optional: a text without one leaves ownstyle_ empty, and undo then has no
    // style to put back.
    if (const ttextstyle *own = text->ownstyle())
        ownstyle_ = *own;
}

void tedittextcmd::undo()
{
    map().markchanged();
    ttext *text = astext(element());
    erase();
    const int32_t type = text->texttype();
    // Copied before the text is filed under another type, because the style the text has now is
    // what the next run must restore.
    std::optional<ttextstyle> ownstyle;
    if (const ttextstyle *own = text->ownstyle())
        ownstyle = *own;
    if (type_ != type) {
        map().removetext(text);
        map().inserttext(text, uint8_t(type_));
        type_ = type;
    }
    // A type-0 text gets back the very look it had, not a copy of the style it had last.
    if (ownstyle_ && text->ownstyle())
        *text->ownstyle() = *ownstyle_;
    ownstyle_ = ownstyle;

    // A copy, since settext replaces the string. The old text is then moved into the command, so
    // "A" in the map and "B" in the command change places.
    std::string string = text->text();
    text->settext(text_);
    text_ = std::move(string);
    const float spacing = text->spacing();
    text->setspacing(spacing_);
    spacing_ = spacing;
    const double x = text->x(), y = text->y();
    text->MoveTo(float(x_), float(y_));
    x_ = x;
    y_ = y;
    const float angle = text->angle();
    text->SetAngle(angle_);
    angle_ = angle;
    const uint8_t placement = text->placement();
    text->setplacement(placement_);
    placement_ = placement;
    text->CalcBounds();
    showincolour();
}

// ---- Lines ----

taddlinecmd::taddlinecmd(tafile &map, tline *line) : teditcmd(map, line) {}

void taddlinecmd::redo()
{
    map().markchanged();
    tline *line = asline(element());
    map().insertline(line, line->linetype);
    showincolour();
    setinmap(true);
}

void taddlinecmd::undo()
{
    map().markchanged();
    map().removeline(asline(element()));
    erase();
    setinmap(false);
}

tlinerangecmd::tlinerangecmd(tafile &map, tline *line, int32_t firstpoint, int32_t lastpoint)
    : teditcmd(map, line), first_(firstpoint), last_(lastpoint)
{
}

// Only the range of points in use is exchanged; the points themselves stay in the store. A line
// using 3 to 9 with 3 to 5 stored becomes 3 to 5, and the next run brings back 3 to 9.
void tlinerangecmd::undo()
{
    map().markchanged();
    tline *line = asline(element());
    erase();
    std::swap(line->firstpoint, first_);
    std::swap(line->lastpoint, last_);
    // The box has to follow the range, as linesthrough passes over a line whose box does not
    // contain the point it looks for.
    line->calcbounds();
    showincolour();
}

teditlinecmd::teditlinecmd(tafile &map, tline *line)
    : teditcmd(map, line), linetype_(line->linetype), width_(line->width), patterned_(line->patterned),
      storedflag_(line->storedflag)
{
}

void teditlinecmd::undo()
{
    map().markchanged();
    tline *line = asline(element());
    erase();
    const int32_t type = line->linetype;
    // Lines are kept in one list per type, so the line leaves its old list before it is inserted
    // under the stored type. The other properties are exchanged whether or not the type differs.
    if (linetype_ != type) {
        map().removeline(line);
        map().insertline(line, uint8_t(linetype_));
        linetype_ = type;
    }
    std::swap(line->width, width_);
    std::swap(line->patterned, patterned_);
    std::swap(line->storedflag, storedflag_);
    line->calcbounds();
    showincolour();
}

treverselinecmd::treverselinecmd(tafile &map, tline *line)
    : teditcmd(map, line), first_(line->firstpoint), last_(line->lastpoint), dashphase_(line->dashphase)
{
}

// Exchanges the point range together with the dash phase, so the dashes go with the direction they
// belong to. The contours are told on every run, undo and repeat alike, because the line's
// direction changes each time.
void treverselinecmd::undo()
{
    map().markchanged();
    tline *line = asline(element());
    erase();
    std::swap(line->firstpoint, first_);
    std::swap(line->lastpoint, last_);
    std::swap(line->dashphase, dashphase_);
    line->reverseincontours();
    line->calcbounds();
    showincolour();
}

// Collects the other lines that have a point at exactly the same coordinates as the given one.
// Only lines sharing the same point store count, and the box test spares walking the points of
// distant lines. The result is empty when no other line passes there.
std::vector<tline *> linesthrough(const tafile &map, const tline &line, int32_t index)
{
    std::vector<tline *> out;
    float x = 0, y = 0;
    line.pointstore->getxy(index, x, y);
    for (int t = 0; t < tafile::linetypes; ++t)
        for (tline *l = map.lines(uint8_t(t)).head; l; l = l->next) {
            if (l == &line || l->pointstore != line.pointstore || !l->bounds.containspoint(x, y))
                continue;
            for (int32_t i = l->firstpoint; i <= l->lastpoint; ++i) {
                float px = 0, py = 0;
                l->pointstore->getxy(i, px, py);
                if (px == x && py == y) {
                    out.push_back(l);
                    // One match is enough: a closed line whose first and last points coincide is
                    // listed once, so it is not erased and redrawn twice.
                    break;
                }
            }
        }
    return out;
}

// The chain end is noted here, before undo runs, so that undo can tell whether the point's chain
// has changed since.
tmovepointcmd::tmovepointcmd(tafile &map, tline *line, int32_t index, float x, float y)
    : teditcmd(map, line), index_(index), own_(line->pointstore->chainend(index)), x_(x), y_(y)
{
}

void tmovepointcmd::undo()
{
    map().markchanged();
    tline *line = asline(element());
    // The neighbours are found by the point's coordinates, so the search must come before the
    // point moves. The same list then serves for erasing and for redrawing them.
    const std::vector<tline *> others = linesthrough(map(), *line, index_);
    erase();
    for (tline *other : others)
        erase(*other);
    float x = 0, y = 0;
    tpointstore &store = *line->pointstore;
    store.getxy(index_, x, y);
    // A chain end other than the noted one means the point's links have changed since the command
    // was made. The noted end is then separated to the stored position; otherwise the point is
    // moved in place.
    if (store.chainend(index_) != own_)
        store.separate(own_, x_, y_);
    else
        store.movepoint(index_, x_, y_);
    x_ = x;
    y_ = y;
    line->calcbounds();
    // The neighbours share the moved point, so their boxes are out of date as well. The line
    // itself is drawn last, over them.
    for (tline *other : others) {
        other->calcbounds();
        showincolour(*other);
    }
    showincolour();
}

// ---- Fraction labels ----

taddfractioncmd::taddfractioncmd(tafile &map, tdrob *label) : teditcmd(map, label) {}

void taddfractioncmd::redo()
{
    map().markchanged();
    tdrob *label = asfraction(element());
    refilefraction(map(), label, label->drobtype());
    showincolour();
    setinmap(true);
}

void taddfractioncmd::undo()
{
    map().markchanged();
    map().removefraction(asfraction(element()));
    erase();
    setinmap(false);
}

tmovefractioncmd::tmovefractioncmd(tafile &map, tdrob *label, float x, float y)
    : teditcmd(map, label), x_(x), y_(y)
{
}

void tmovefractioncmd::undo()
{
    map().markchanged();
    tdrob *label = asfraction(element());
    erase();
    const float x = label->x(), y = label->y();
    label->MoveTo(x_, y_);
    x_ = x;
    y_ = y;
    label->CalcBounds();
    showincolour();
}

teditfractioncmd::teditfractioncmd(tafile &map, tdrob *label)
    : teditcmd(map, label), kind_(label->drobtype()), numerator_(label->numerator()),
      denominator_(label->denominator()), x_(label->x()), y_(label->y())
{
}

void teditfractioncmd::undo()
{
    map().markchanged();
    tdrob *label = asfraction(element());
    erase();
    const int32_t kind = label->drobtype();
    // Labels are listed by kind, so a changed kind is handled like a changed sign number: out of
    // the old list, then filed under the stored kind even where the insertion is refused.
    if (kind_ != kind) {
        map().removefraction(label);
        refilefraction(map(), label, uint8_t(kind_));
        kind_ = kind;
    }
    std::string numerator = label->numerator();
    label->setnumerator(numerator_);
    numerator_ = std::move(numerator);
    std::string denominator = label->denominator();
    label->setdenominator(denominator_);
    denominator_ = std::move(denominator);
    const double x = label->x(), y = label->y();
    label->MoveTo(float(x_), float(y_));
    x_ = x;
    y_ = y;
    label->CalcBounds();
    showincolour();
}

// ---- Any element ----

tdeletecmd::tdeletecmd(tafile &map, tgobject *element) : teditcmd(map, element)
{
    setinmap(false);
}

taddotdelcmd::taddotdelcmd(tafile &map, totdel *entry) : teditcmd(map, entry) {}

void taddotdelcmd::undo()
{
    // Marks the map changed itself, and leaves the entry alive so that erase can still draw it.
    takeoutotdel(map(), static_cast<totdel *>(element()));
    erase();
    setinmap(false);
}

void taddotdelcmd::redo()
{
    // On a refusal the in-map flag stays off, so the entry still belongs to the command and is
    // freed with it.
    if (!putbackotdel(map(), static_cast<totdel *>(element())))
        return;
    show();
    setinmap(true);
}

void tdeletecmd::redo()
{
    map().markchanged();
    // A compartment needs its contours detached and the pointers to it cleared, which takeoutotdel
    // does; other elements, hunting regions among them, go through removeelement.
    if (totdel *entry = forestentry(element()))
        takeoutotdel(map(), entry);
    else
        map().removeelement(element());
    erase();
    setinmap(false);
}

void tdeletecmd::undo()
{
    map().markchanged();
    tgobject *element = this->element();
    if (totdel *entry = forestentry(element)) {
        // A compartment of the same name made since then keeps its place; the
        // entry stays with the command.
        if (!putbackotdel(map(), entry))
            return;
        // Drawn with show, in the element's normal look, rather than with showincolour: typecolour
        // has no colour for a compartment and would give 0.
        show();
        setinmap(true);
        return;
    }
    // Signs and fraction labels must not be refused as near duplicates.
    if (auto *sign = dynamic_cast<tsign *>(element))
        refilesign(map(), sign, sign->number());
    else if (auto *label = dynamic_cast<tdrob *>(element))
        refilefraction(map(), label, label->drobtype());
    else
        map().reinsertelement(element);
    show();
    setinmap(true);
}

tmovecmd::tmovecmd(tafile &map, tgobject *element, float x, float y) : teditcmd(map, element), x_(x), y_(y) {}

void tmovecmd::undo()
{
    map().markchanged();
    tgobject *element = this->element();
    erase();
    // Starts from the stored values in case GetPos leaves x and y untouched for some kind of
    // element. The command then simply keeps its own values instead of taking undefined ones.
    float x = x_, y = y_;
    element->GetPos(x, y);
    element->MoveTo(x_, y_);
    x_ = x;
    y_ = y;
    show();
}

trotatecmd::trotatecmd(tafile &map, tgobject *element, float angle) : teditcmd(map, element), angle_(angle) {}

void trotatecmd::undo()
{
    map().markchanged();
    tgobject *element = this->element();
    erase();
    // The same precaution for the angle: without an answer from GetAngle, the stored angle is
    // kept.
    float angle = angle_;
    element->GetAngle(angle);
    element->SetAngle(angle_);
    angle_ = angle;
    show();
}
