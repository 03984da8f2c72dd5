// What a map document must hold after every command, and a text of its
// elements that two documents can be compared by.
//
// mapfault walks every list of the document once: each chain ends, no
// element is in two lists, each line's contour list and each contour's ring
// name one another, the compartments' chains hold only their own contours,
// and every slot that points at an element (the current and found ones, the
// window's marks) points at one the lists hold.
//
// mapelements writes the elements as the map file keeps them, sorted, so that
// a document read back from its file, or brought back by undoing, compares
// equal to the one it came from. Lines are named by their points, not by
// their numbers, which the writer gives anew.
#pragma once

#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kvtest
{

namespace mapcheckdetail
{

// At the decimals the map file keeps: two for coordinates, four for a
// sign's angle (radians).
inline std::string num(double v, int decimals = 2)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    std::string text = buffer;
    // A negative zero is zero.
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-')
        text.erase(0, 1);
    return text;
}

// A point repeated at once is one point: the map file's reader keeps one.
inline std::string linekey(const tline &line)
{
    std::string key = std::to_string(line.linetype) + ":", last;
    for (int32_t i = 0; i < line.pointcount(); ++i) {
        const tfloatpoint p = line.pointat(line.firstpoint + i);
        std::string point = num(p.x) + "," + num(p.y) + ";";
        if (point != last)
            key += point;
        last = std::move(point);
    }
    return key;
}

// A chain that runs longer than this has a loop.
constexpr size_t chainlimit = 10'000'000;

} // namespace mapcheckdetail

// Empty when the document is whole, else what is wrong first.
// cadastral: the contours and lines of the map's cadastral files, which the
// window may mark and the searches find too.
inline std::string mapfault(tafile &map, const tcontour *markedcontour = nullptr,
                            const totdel *markedotdel = nullptr,
                            const std::unordered_set<const tgobject *> &cadastral = {})
{
    using namespace mapcheckdetail;
    std::unordered_set<const tgobject *> elements;
    std::unordered_set<const tline *> lines;
    std::unordered_set<const tcontour *> contours;
    std::unordered_set<const totdel *> otdels;

    for (int type = 0; type < tafile::linetypes; ++type) {
        const tlinebucket &bucket = map.lines(uint8_t(type));
        bool tailseen = bucket.tail == nullptr;
        size_t n = 0;
        for (const tline *line = bucket.head; line; line = line->next) {
            if (++n > chainlimit)
                return "the chain of line type " + std::to_string(type) + " loops";
            if (!elements.insert(line).second)
                return "a line of type " + std::to_string(type) + " is in two lists";
            lines.insert(line);
            if (line->linetype != type)
                return "a line of type " + std::to_string(line->linetype) + " is in the chain of type " +
                       std::to_string(type);
            if (line->pointcount() < 1)
                return "a line of type " + std::to_string(type) + " has no points";
            tailseen = tailseen || line == bucket.tail;
        }
        // The tail is a hint kept while a file is read; a split may put lines after it.
        if (!tailseen)
            return "the tail of line type " + std::to_string(type) + " is not in its chain";
    }
    for (int type = 0; type < tafile::texttypecount; ++type)
        for (const ttext *text : map.texts(uint8_t(type)))
            if (!elements.insert(text).second)
                return "a text of type " + std::to_string(type) + " is in two lists";
    for (int number = 0; number < tafile::signnumbers; ++number) {
        size_t n = 0;
        for (const tsign *sign = map.signs(number).head(); sign; sign = sign->next()) {
            if (++n > chainlimit)
                return "the chain of sign " + std::to_string(number) + " loops";
            if (!elements.insert(sign).second)
                return "a sign " + std::to_string(number) + " is in two lists";
            if (sign->number() != number)
                return "sign " + std::to_string(sign->number()) + " is in the chain of " +
                       std::to_string(number);
        }
    }
    for (int kind = 0; kind < tafile::fractionkinds; ++kind) {
        size_t n = 0;
        for (const tdrob *label = map.fractions(uint8_t(kind)).head(); label; label = label->next()) {
            if (++n > chainlimit)
                return "the chain of fraction kind " + std::to_string(kind) + " loops";
            if (!elements.insert(label).second)
                return "a fraction label is in two lists";
        }
    }

    auto chains = [&](const totdellist &list, const char *what, bool hunting) -> std::string {
        for (int32_t i = 0; i < list.count(); ++i) {
            const totdel *otdel = list.at(i);
            if (!otdel)
                return std::string(what) + " " + list.nameat(i) + " is null";
            if (!otdels.insert(otdel).second || !elements.insert(otdel).second)
                return std::string(what) + " " + list.nameat(i) + " is listed twice";
            size_t n = 0;
            for (const tcontour *c = otdel->contours; c; c = c->next) {
                if (++n > chainlimit)
                    return std::string("the chain of ") + what + " " + list.nameat(i) + " loops";
                if (!contours.insert(c).second || !elements.insert(c).second)
                    return "contour " + c->compartment + "/" + c->name + " is in two chains (found in " +
                           list.nameat(i) + ")";
                // Hunting contours keep no owner: no compartment command reaches them.
                if (c->owner != otdel && (c->owner || !hunting))
                    return "contour " + c->compartment + "/" + c->name + " in the chain of " +
                           list.nameat(i) + " names another owner";
            }
        }
        return {};
    };
    if (std::string fault = chains(map.otdels(), "compartment", false); !fault.empty())
        return fault;
    if (std::string fault = chains(map.lovrajons(), "hunting region", true); !fault.empty())
        return fault;

    // Rings and the lines' contour lists name one another.
    for (const tcontour *c : contours) {
        for (const tlinelink &link : c->ring()) {
            if (!link.line)
                continue;
            if (!lines.count(link.line))
                return "contour " + c->compartment + "/" + c->name +
                       " runs through a line the map does not hold";
            if (!link.line->usedbycontour(c))
                return "contour " + c->compartment + "/" + c->name +
                       " runs through a line that does not list it";
        }
        for (const tcontour *cut : c->cutouts)
            if (!contours.count(cut))
                return "contour " + c->compartment + "/" + c->name + " lists a cut-out the map does not hold";
    }
    for (const tline *line : lines)
        for (const tlinecontour *lc : line->contours()) {
            const auto *c = dynamic_cast<const tcontour *>(lc);
            if (!c)
                return "a line lists a contour of no known kind";
            if (!contours.count(c))
                continue; // a cadastral file's contour over a line of its own
            if (!c->useslines(line))
                return "a line lists contour " + c->compartment + "/" + c->name +
                       ", whose ring leaves it out";
        }

    // The slots that point at elements.
    auto held = [&](const tgobject *element, const char *slot) -> std::string {
        if (element && !elements.count(element) && !cadastral.count(element))
            return std::string(slot) + " points at an element the map does not hold";
        return {};
    };
    for (const auto &[element, slot] : std::initializer_list<std::pair<const tgobject *, const char *>>{
             {map.curcontour, "the current contour"},
             {map.curotdel, "the current compartment"},
             {map.foundline, "the found line"},
             {map.foundsign, "the found sign"},
             {map.foundtext, "the found text"},
             {map.foundfraction, "the found fraction label"},
             {markedcontour, "the window's marked contour"},
             {markedotdel, "the window's marked compartment"}})
        if (std::string fault = held(element, slot); !fault.empty())
            return fault;
    // The found line and element may be a cadastral file's (foundcadastre).
    if (map.foundelement && !elements.count(map.foundelement) && !cadastral.count(map.foundelement) &&
        !map.foundcadastre)
        return "the found element points at an element the map does not hold";

    const tundohistory &history = map.undo();
    if (history.cursor() < -1 || history.cursor() >= history.count())
        return "the undo cursor lies outside the history";
    for (int32_t i = 0; i < history.count(); ++i)
        if (!dynamic_cast<const tundoitem *>(history.item(i)))
            return "undo entry " + std::to_string(i) + " is no undo item";
    return {};
}

// The elements as the file keeps them, one per line, sorted.
inline std::string mapelements(const tafile &map)
{
    using namespace mapcheckdetail;
    std::vector<std::string> rows;
    for (int type = 0; type < tafile::linetypes; ++type)
        for (const tline *line = map.lines(uint8_t(type)).head; line; line = line->next)
            rows.push_back("L " + linekey(*line));
    for (int type = 0; type < tafile::texttypecount; ++type)
        for (const ttext *text : map.texts(uint8_t(type)))
            // The file keeps a text's angle in degrees to two decimals.
            rows.push_back("T " + std::to_string(type) + " " + num(text->x()) + " " + num(text->y()) + " " +
                           num(text->angle() * 180 / 3.14159265358979) + " " + text->text());
    for (int number = 0; number < tafile::signnumbers; ++number)
        for (const tsign *sign = map.signs(number).head(); sign; sign = sign->next())
            rows.push_back("S " + std::to_string(number) + " " + num(sign->x()) + " " + num(sign->y()) + " " +
                           num(sign->angle(), 4));
    for (int kind = 0; kind < tafile::fractionkinds; ++kind)
        for (const tdrob *label = map.fractions(uint8_t(kind)).head(); label; label = label->next())
            rows.push_back("F " + std::to_string(kind) + " " + num(label->x()) + " " + num(label->y()) + " " +
                           label->numerator() + "/" + label->denominator());
    auto contours = [&](const totdellist &list, const char *tag) {
        for (int32_t i = 0; i < list.count(); ++i)
            for (const tcontour *c = list.at(i)->contours; c; c = c->next) {
                std::string row = std::string(tag) + " " + list.nameat(i) + " " + c->compartment + "/" +
                                  c->name + " strip " + std::to_string(c->strip) + " ring";
                for (const tlinelink &link : c->ring())
                    row += " [" + (link.line ? linekey(*link.line) : std::string("-")) +
                           (link.forward ? " >" : " <") + "]";
                rows.push_back(row);
            }
    };
    contours(map.otdels(), "C");
    contours(map.lovrajons(), "H");
    std::sort(rows.begin(), rows.end());
    std::string all;
    for (const std::string &row : rows)
        all += row + "\n";
    return all;
}

// The first row in which two element texts differ, for a failure message.
// Two lists of elements equal but for a number rounded the other way at its
// last decimal: a coordinate on a half of the last place prints either way
// once it has been through the file.
inline bool sameasfile(const std::string &a, const std::string &b);

// The rows without a sign that another sign of its number covers (nearer
// than half a metre both ways): the reader files such a sign once, as the
// placing of a new sign does.
inline std::string filedsigns(const std::string &rows)
{
    std::istringstream in(rows);
    std::vector<std::tuple<std::string, double, double>> kept;
    std::string out;
    for (std::string row; std::getline(in, row);) {
        std::istringstream words(row);
        std::string kind, number;
        double x = 0, y = 0;
        if (words >> kind >> number >> x >> y && kind == "S") {
            bool covered = false;
            for (const auto &[n, kx, ky] : kept)
                covered = covered || (n == number && std::fabs(kx - x) < 0.5 && std::fabs(ky - y) < 0.5);
            if (covered)
                continue;
            kept.emplace_back(number, x, y);
        }
        out += row + "\n";
    }
    return out;
}

inline bool sameasfile(const std::string &first, const std::string &second)
{
    if (first == second)
        return true;
    const std::string a = filedsigns(first), b = filedsigns(second);
    std::istringstream la(a), lb(b);
    std::string ra, rb;
    while (true) {
        const bool ga = bool(std::getline(la, ra)), gb = bool(std::getline(lb, rb));
        if (ga != gb)
            return false;
        if (!ga)
            return true;
        if (ra == rb)
            continue;
        for (std::string *row : {&ra, &rb})
            for (char &c : *row)
                if (c == ',' || c == ';' || c == ':')
                    c = ' ';
        std::istringstream ta(ra), tb(rb);
        std::string wa, wb;
        while (true) {
            const bool ha = bool(ta >> wa), hb = bool(tb >> wb);
            if (ha != hb)
                return false;
            if (!ha)
                break;
            if (wa == wb)
                continue;
            char *ea = nullptr, *eb = nullptr;
            const double da = std::strtod(wa.c_str(), &ea), db = std::strtod(wb.c_str(), &eb);
            if (*ea || *eb || std::fabs(da - db) > 0.0101)
                return false;
        }
    }
}

inline std::string firstdifference(const std::string &a, const std::string &b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const size_t start = a.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    auto row = [from](const std::string &s) {
        const size_t end = s.find('\n', from);
        return from >= s.size() ? std::string("(end)") : s.substr(from, end - from);
    };
    return "expected: " + row(a) + "\n     got: " + row(b);
}

} // namespace kvtest
