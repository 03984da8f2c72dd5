// Filing and unfiling of elements of any kind, the two-way links between
// contours and their lines, and the containment tests of lines and contours.
#include "mapdoc/document/afile.h"

#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace
{
// Takes the first node of the contour out of the line's contour list; the
// others keep their order.
void unlinkcontour(tline &line, const tlinecontour *contour)
{
    // The list is copied and rebuilt. Since addcontour puts a node at the front, refilling from
    // the back restores the order: A B C without B is refilled as C, then A, and reads A C.
    std::vector<tlinecontour *> kept(line.contours().begin(), line.contours().end());
    bool removed = false;
    // Stops at the first match, so a contour listed twice on this line keeps its other node.
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (*it == contour) {
            kept.erase(it);
            removed = true;
            break;
        }
    if (!removed)
        return;
    line.clearcontours();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        line.addcontour(*it);
}
} // namespace

bool tafile::insertsign(tsign *sign, int32_t number)
{
    // The revision moves even when the sign is then refused.
    ++revision;
    if (number < 0 || number >= signnumbers)
        return false;
    // Both differences must be under 0.5 for a duplicate: with equal y, x 10.0 and 10.4 clash,
    // 10.0 and 10.5 do not. A refused sign keeps its number and stays unfiled.
    for (const tsign &s : signs_[size_t(number)])
        if (std::fabs(s.x() - sign->x()) < 0.5f && std::fabs(s.y() - sign->y()) < 0.5f)
            return false;
    sign->setnumber(uint16_t(number));
    signs_[size_t(number)].pushfront(sign);
    return true;
}

void tafile::removesign(tsign *sign)
{
    ++revision;
    // The number indexes the table, so it is checked first; leaves runs only if the sign really
    // was in that list.
    if (sign->number() < signnumbers && signs_[sign->number()].unlink(sign))
        leaves(sign);
}

void tafile::removeelement(tgobject *element)
{
    ++revision;
    // Tested ahead of the chain, so these two kinds never reach the casts below, whatever else
    // they might match.
    if (dynamic_cast<thuntcontour *>(element) || dynamic_cast<tlovrajon *>(element))
        return;
    if (auto *sign = dynamic_cast<tsign *>(element))
        removesign(sign);
    else if (auto *text = dynamic_cast<ttext *>(element))
        removetext(text);
    else if (auto *line = dynamic_cast<tline *>(element))
        removeline(line);
    else if (auto *label = dynamic_cast<tdrob *>(element))
        removefraction(label);
    else if (auto *contour = dynamic_cast<tcontour *>(element))
        removecontour(contour, true);
    else if (auto *entry = dynamic_cast<totdel *>(element))
        deleteotdel(entry->name);
}

void tafile::reinsertelement(tgobject *element)
{
    ++revision;
    if (dynamic_cast<thuntcontour *>(element) || dynamic_cast<tlovrajon *>(element))
        return;
    // Each kind goes back under the number or type it still carries itself.
    if (auto *sign = dynamic_cast<tsign *>(element)) {
        insertsign(sign, sign->number());
    } else if (auto *text = dynamic_cast<ttext *>(element)) {
        inserttext(text, text->texttype());
    } else if (auto *line = dynamic_cast<tline *>(element)) {
        insertline(line, line->linetype);
    } else if (auto *label = dynamic_cast<tdrob *>(element)) {
        insertfraction(label, label->drobtype());
    } else if (auto *contour = dynamic_cast<tcontour *>(element)) {
        // The owner is the section the contour is filed under; without one there is nowhere to put
        // it.
        if (!contour->owner)
            return;
        insertcontour(contour->owner, contour);
        markchanged();
        attachcontour(*contour);
        linkcutout(contour);
    } else if (auto *entry = dynamic_cast<totdel *>(element)) {
        attachotdel(entry);
    }
}

void tafile::setfilename(std::string_view filename)
{
    // A relative name is resolved against the current directory and dots are folded as text, so
    // the file need not exist.
    name = std::filesystem::absolute(std::filesystem::path(filename)).lexically_normal().string();
}

void detachcontour(tcontour &contour)
{
    // Unlinks once per ring link, matching attachcontour; the ring itself stays intact, so the
    // contour can be attached again.
    for (const tlinelink &link : contour.ring())
        if (link.line)
            unlinkcontour(*link.line, &contour);
}

void attachcontour(tcontour &contour)
{
    // No check for an existing node: attaching twice would list the contour twice.
    for (const tlinelink &link : contour.ring())
        if (link.line)
            link.line->addcontour(&contour);
}

void insertsplitlink(tcontour &contour, tline *line, tline *newline)
{
    for (int32_t i = 0; i < contour.ringcount(); ++i) {
        if (contour.ringline(i) != line)
            continue;
        // The new line follows the old one in drawing direction, so a ring running backwards meets
        // it first. Inserting at i pushes the old line to i + 1, where the loop would find it
        // again but for the return.
        if (contour.ringreversed(i))
            contour.insertring(i, newline, true);
        else
            contour.insertring(i + 1, newline, false);
        newline->addcontour(&contour);
        return;
    }
}

bool lineinside(const tline &line, const tcontour &contour)
{
    if (!contour.bounds.containsrect(line.bounds))
        return false;
    // A shared line counts as inside without testing its points, which lie on the contour's own
    // edge.
    if (line.usedbycontour(&contour))
        return true;
    // Only a result of 1 rejects; a line without points passes on its box alone.
    for (int32_t i = line.firstpoint; i <= line.lastpoint && line.pointcount() > 0; ++i) {
        const tfloatpoint p = line.pointat(i);
        if (contour.pointincontour(p.x, p.y) == 1)
            return false;
    }
    return true;
}

bool contourinside(const tcontour &inner, const tcontour &outer)
{
    if (!outer.bounds.containsrect(inner.bounds))
        return false;
    // Stricter than the line test: anything but 0 rejects. It decides when all lines are shared
    // and lineinside would accept each.
    if (outer.pointincontour(inner.innerx, inner.innery) != 0)
        return false;
    for (const tlinelink &link : inner.ring())
        if (link.line && !lineinside(*link.line, outer))
            return false;
    return true;
}

float contourperimeter(const tcontour &contour)
{
    // Summed in double to limit rounding over many lines; an empty ring gives 0.
    double sum = 0;
    for (const tlinelink &link : contour.ring())
        if (link.line)
            sum += link.line->length();
    return float(sum);
}

void calcorientation(tcontour &)
{
    // The orientation is the one the last area computation found.
}

int32_t linenumbercompare(const tline &a, const tline &b)
{
    // Compares instead of subtracting, so large numbers cannot overflow; 7 against 9 gives -1.
    return a.number < b.number ? -1 : a.number == b.number ? 0 : 1;
}
