/*
 * Fits a plane transformation to pairs of old and new coordinates, applies it to points, and keeps
 * what is left over at each pair as its error. readpoints fills the list from a text file and
 * solves at once; after any other change to the points or their used flags, AffineTransform has to
 * run again before the coefficients and errors match. report only prints what the last solution
 * left in the object. In the formulas x is east and y is north, while the files put north first.
 */
#include "geodesy/affine.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "geodesy/coords.h"
#include "geodesy/pointlist.h"

#include <cmath>
#include <vector>

ttranspoint::ttranspoint(std::string_view name, double oldeast, double oldnorth, double neweast,
                         double newnorth)
    : name(name), oldeast(oldeast), oldnorth(oldnorth), neweast(neweast), newnorth(newnorth)
{
}

taffinetrans::taffinetrans() = default;

void taffinetrans::applypoint(float &x, float &y) const
{
    // Copies are needed because x is overwritten before y is computed from it. The sums run in
    // double precision and are rounded only when stored.
    const double ox = x, oy = y;
    x = static_cast<float>(a1 * ox + b1 * oy + c1);
    y = static_cast<float>(b2 * ox + a2 * oy + c2);
}

void taffinetrans::applypointd(double &x, double &y) const
{
    const double ox = x, oy = y;
    x = a1 * ox + b1 * oy + c1;
    y = b2 * ox + a2 * oy + c2;
}

int32_t taffinetrans::usedcount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < points.count(); ++i)
        if (point(i)->used)
            ++n;
    return n;
}

void taffinetrans::identity()
{
    a1 = 1, b1 = 0, c1 = 0;
    a2 = 1, b2 = 0, c2 = 0;
}

bool taffinetrans::AffineTransform()
{
    bool solved = true;
    std::vector<const ttranspoint *> used;
    for (int32_t i = 0; i < points.count(); ++i)
        if (point(i)->used)
            used.push_back(point(i));
    // Having no used pair counts as solved: the identity leaves coordinates where they are.
    if (used.empty()) {
        identity();
    } else if (kind == affine || kind == helmert) {
        const double n = static_cast<double>(used.size());
        double mx = 0, my = 0, mX = 0, mY = 0;
        for (const ttranspoint *p : used) {
            mx += p->oldeast;
            my += p->oldnorth;
            mX += p->neweast;
            mY += p->newnorth;
        }
        // Differences from the mean points take the shift out of the equations, so c1 and c2 can
        // follow from the means afterwards, and keep the sums small when coordinates are large.
        mx /= n, my /= n, mX /= n, mY /= n;
        double sxx = 0, syy = 0, sxy = 0, sxX = 0, syX = 0, sxY = 0, syY = 0;
        for (const ttranspoint *p : used) {
            const double dx = p->oldeast - mx, dy = p->oldnorth - my;
            const double dX = p->neweast - mX, dY = p->newnorth - mY;
            sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
            sxX += dx * dX, syX += dy * dX, sxY += dx * dY, syY += dy * dY;
        }
        // Coincident old points (or a single pair) leave the scale and the
        // turn undetermined, and points on one line leave the affine fit so:
        // dividing anyway, as by a guarded tiny determinant, would give a
        // finite transformation that folds the whole map onto a point or a line.
        if (kind == affine) {
            // d / (sxx * syy) is 1 minus the squared correlation of the old coordinates, so the
            // second test rejects points almost on one line at any scale. For (0, 0), (1, 1), (2,
            // 2) the three sums are 2 and d is 0.
            const double d = sxx * syy - sxy * sxy;
            solved = d >= 1e-7 && d > 1e-9 * sxx * syy;
            if (solved) {
                a1 = (sxX * syy - syX * sxy) / d;
                b1 = (syX * sxx - sxX * sxy) / d;
                a2 = (syY * sxx - sxY * sxy) / d;
                b2 = (sxY * syy - syY * sxy) / d;
            }
        } else {
            // Here both axes share one scale and one turn, hence a single divisor. Old (0, 0), (2,
            // 0) with new (0, 0), (0, 2) give d = 2, a1 = 0, b1 = -1 and b2 = 1, a quarter turn
            // counter-clockwise.
            const double d = sxx + syy;
            solved = d >= 1e-7;
            if (solved) {
                a1 = (sxX + syY) / d;
                b1 = (syX - sxY) / d;
                a2 = a1;
                b2 = -b1;
            }
        }
        if (solved) {
            // The shift is chosen so that the mean old point lands on the mean new one.
            c1 = mX - a1 * mx - b1 * my;
            c2 = mY - a2 * my - b2 * mx;
            // Coordinates beyond any map overflow the sums.
            for (double v : {a1, b1, c1, a2, b2, c2})
                solved = solved && std::isfinite(v);
        }
        // Coefficients that overflowed are replaced too, so a later applypoint leaves coordinates
        // unchanged instead of making them infinite.
        if (!solved)
            identity();
    } else {
        // Any other kind keeps the coefficients it has, and the errors below are taken with those.
        solved = false;
    }
    residuals();
    return solved;
}

void taffinetrans::residuals()
{
    // Unused points get their errors as well, which shows how they would fit. The error is new
    // minus transformed old: 10.00 against 10.02 gives -0.02.
    for (int32_t i = 0; i < points.count(); ++i) {
        ttranspoint *p = point(i);
        double x = p->oldeast, y = p->oldnorth;
        applypointd(x, y);
        p->erreast = p->neweast - x;
        p->errnorth = p->newnorth - y;
    }
}

void taffinetrans::updatepoints()
{
    for (int32_t i = 0; i < points.count(); ++i) {
        ttranspoint *p = point(i);
        // The coefficients stay as they are, so a second call moves the old points once more.
        applypointd(p->oldeast, p->oldnorth);
    }
    residuals();
}

namespace
{

// Blanks or tabs between the numbers, as a free-form number reader takes them.
std::vector<std::string_view> words(std::string_view line)
{
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Blanks at the end of the line leave an empty last word, which is not kept.
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

struct tpairline {
    int32_t number = 0;
    tnortheast oldpoint, newpoint;
};

bool readpairline(std::string_view line, tpairline &pair)
{
    // The order is number, old north, old east, new north, new east; further words are ignored.
    // After a failure pair may be partly filled, and readpoints drops it.
    const std::vector<std::string_view> w = words(line);
    if (w.size() < 5 || !readinteger(w[0], pair.number))
        return false;
    return readnumber(w[1], pair.oldpoint.n) && readnumber(w[2], pair.oldpoint.e) &&
           readnumber(w[3], pair.newpoint.n) && readnumber(w[4], pair.newpoint.e);
}

std::string crlf(std::string_view line)
{
    return std::string(line) + "\r\n";
}

} // namespace

bool taffinetrans::readpoints(const std::string &filename, double origineast, double originnorth)
{
    std::vector<std::string> lines;
    switch (readpointtext(filename, lines)) {
    case tpointtext::missing:
        // A missing file is no error: nothing is said, and the points and coefficients stay as
        // they were.
        return true;
    case tpointtext::damaged:
        showmsg(damagedfilemessage(filename));
        return false;
    case tpointtext::ok:
        break;
    }
    int32_t header = 0;
    const std::vector<std::string_view> first =
        lines.empty() ? std::vector<std::string_view>{} : words(lines[0]);
    // The first word must be a whole number, but its value is not compared with the pairs that
    // follow. A failure here still leaves the earlier points in place.
    if (first.empty() || !readinteger(first[0], header)) {
        showmsg(badlinemessage(filename, 1));
        return false;
    }
    std::vector<tpairline> pairs;
    std::size_t bad = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // A blank line (typically the last) holds no pair.
        if (words(lines[i]).empty())
            continue;
        tpairline pair;
        if (!readpairline(lines[i], pair)) {
            bad = i + 1;
            break;
        }
        pairs.push_back(pair);
    }
    // The first pair decides for the whole file: an old easting above 1000000 marks full
    // coordinates, from which the origin is taken off. With an origin of 4500000, 4500120 becomes
    // 120.
    const bool full = !pairs.empty() && pairs.front().oldpoint.e > 1000000;
    points.disposeall();
    for (tpairline &p : pairs) {
        if (full) {
            p.oldpoint.n -= originnorth, p.oldpoint.e -= origineast;
            p.newpoint.n -= originnorth, p.newpoint.e -= origineast;
        }
        addpoint(
            new ttranspoint(intstr(p.number, 0), p.oldpoint.e, p.oldpoint.n, p.newpoint.e, p.newpoint.n));
    }
    // The outcome is not passed on, since the return value speaks only of the file; pairs that
    // cannot be solved leave the identity.
    AffineTransform();
    if (bad != 0) {
        showmsg(badlinemessage(filename, bad));
        return false;
    }
    return true;
}

// The origins come north first here but east first in readpoints, and as both are doubles the
// compiler will not notice a swap.
bool taffinetrans::report(const std::string &filename, double originnorth, double origineast) const
{
    std::string text;
    // The file is read whole and written back with the new report at its end; a missing one starts
    // empty.
    switch (readwholefile(filename, text)) {
    case tpointtext::missing:
        text.clear();
        break;
    case tpointtext::damaged:
        // Unreadable: rewriting it would lose the earlier reports.
        showmsg(cannotwritemessage(filename));
        return false;
    case tpointtext::ok:
        break;
    }
    text += crlf("");
    text += crlf(std::string("Грешки на афинната трансформация "_w) + todaytext());
    text += crlf("Номер    Нови координати           Стари координати            Разлика"_w);
    for (int32_t i = 0; i < points.count(); ++i) {
        const ttranspoint *p = point(i);
        if (!p->used)
            continue;
        // The origins turn reduced coordinates back into full ones. The errors are differences, in
        // which an origin cancels out, so they are printed as they are.
        text +=
            crlf(padleft(p->name, 6) + doubletostr(p->newnorth + originnorth, 13, 2) +
                 doubletostr(p->neweast + origineast, 13, 2) + doubletostr(p->oldnorth + originnorth, 13, 2) +
                 doubletostr(p->oldeast + origineast, 13, 2) + doubletostr(p->errnorth, 10, 4) + " " +
                 doubletostr(p->erreast, 10, 4));
    }
    text += crlf("a1= " + doubletostr(a1, 10, 2) + "   b1= " + doubletostr(b1, 10, 6) +
                 "   c1= " + doubletostr(c1, 10, 6));
    text += crlf("a2= " + doubletostr(a2, 10, 2) + "   b2= " + doubletostr(b2, 10, 6) +
                 "   c2= " + doubletostr(c2, 10, 6));
    return writepointtext(filename, text);
}
