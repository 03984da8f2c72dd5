/*
 * Computes the stock, site class and admissible heights of one species row, then marks the row's
 * values that disagree. The species group comes first, since the stock and site class lookups take
 * it; the computed stock serves both the result texts and the later comparisons. Nothing is kept
 * between calls.
 */
#include "project/checks/dvcheck.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "project/checks/yieldtables.h"
#include "project/tables/dmnom.h"

#include <cmath>

namespace
{

std::string number(double value, int decimals)
{
    return doubletostr(value, 0, decimals);
}

// To tens above 50, then to fives.
double areastock(double stock)
{
    // Rounding to fives leaves a ten as it is: 448 becomes 450 and stays so, while 47 becomes 45.
    if (stock > 50)
        stock = dvround(stock / 10) * 10;
    return dvround(stock / 5) * 5;
}

double withbranches(double stock, double factor)
{
    const double v = factor * stock;
    // The product decides the step, not the stock: 45 with factor 1.12 gives 50.4, hence 50 by
    // tens.
    return v > 50 ? dvround(v / 10) * 10 : dvround(v / 5) * 5;
}

bool fromtables(int32_t hoardm)
{
    return hoardm == 0 || hoardm == 1;
}

} // namespace

double dvround(double value)
{
    // The default rounding mode rounds halves to the even neighbour.
    return std::nearbyint(value);
}

tdvcheckresult dvcheck(const tdvcheckinput &in)
{
    tdvcheckresult r;
    std::string name, shortname;
    if (!speciesinfo(in.dv, name, shortname, r.group))
        r.group = 0;
    int32_t groupofgroup = 0;
    // The group number is itself looked up as a species code, only for its name.
    if (!speciesinfo(r.group, r.groupname, shortname, groupofgroup))
        r.groupname.clear();
    const std::string group = std::to_string(r.group) + " " + r.groupname;

    if (fromtables(in.hoardm) && in.p > 0 && in.d > 0 && in.u > 0) {
        r.stockcomputed = true;
        const double full = tablestock(r.group, in.p, in.pr, in.h, r.stocktable, r.branch);
        // The share counts in tenths: 200 from the table with u 7 gives 140.
        r.perhectare = full * in.u / 10;
        const double factor = double(r.branch) / 100 + 1;
        r.whole = areastock(r.perhectare * in.xa);
        r.wholebranches = withbranches(r.whole, factor);
        r.forested = areastock(r.perhectare * in.larea);
        r.forestedbranches = withbranches(r.forested, factor);
        // Scales density and share back to 10: 140 with p 8 and u 7 shows 250.
        r.stocklabel = std::string("Изчислен запас    през "_w) + group + std::string(" индекс="_w) +
                       std::to_string(r.stocktable) + std::string(" запас при 10="_w) +
                       number(r.perhectare / in.p * 10 / in.u * 10, 0) + std::string(" запас на ха "_w) +
                       number(r.perhectare, 0);
        r.formulalabel = std::string("Изчислен запас "_w) + number(r.perhectare, 0) + "*" + number(in.xa, 1) +
                         " = " + number(r.whole, 0) + std::string(", с клони "_w) + number(r.whole, 0) + "*" +
                         number(factor, 2) + "=" + number(r.wholebranches, 0);
    }

    r.siteclass = bonitetclass(r.group, in.pr, in.w, in.h, r.yieldtable, r.agebeyond);
    r.sitelabel = std::string("Изчислен бонитет през "_w) + group + std::string(" индекс="_w) +
                  std::to_string(r.yieldtable) + std::string(" бонитет="_w) + std::to_string(r.siteclass);

    if (in.d > 0 && r.group > 0) {
        // These two species are looked up by their own code, not by their group's.
        const int32_t code = in.dv == 289 || in.dv == 21 ? in.dv : r.group;
        if (!heightrange(code, in.pr, in.d, in.h, r.heightlow, r.heighthigh)) {
            r.heightoutside = true;
            // The "a" of the first word is a Latin letter, as the message has always been.
            r.heightlabel = std::string("Изчислен"_w) + "a" + std::string(" височина от "_w) +
                            std::to_string(r.heightlow) + std::string(" до "_w) +
                            std::to_string(r.heighthigh);
            r.h = tdvmark::fuchsia;
        }
    }
    if (r.agebeyond)
        r.w = tdvmark::fuchsia;
    // With no class found, siteclass is 0 and a b above 0 is marked.
    if (in.b != r.siteclass)
        r.b = tdvmark::red;

    if (fromtables(in.hoardm)) {
        if (in.hoardh != dvround(r.perhectare))
            r.hoardh = tdvmark::fuchsia;
        // Agreeing with either area is enough, and the extra 0.1 lets a difference of exactly 10
        // pass.
        if (std::fabs(in.hoard - r.whole) > 10.1 && std::fabs(in.hoard - r.forested) > 10.1)
            r.hoard = tdvmark::fuchsia;
        if (std::fabs(in.hoardk - r.wholebranches) > 20.1 && std::fabs(in.hoardk - r.forestedbranches) > 20.1)
            r.hoardk = tdvmark::fuchsia;
    }
    // For et 1 a share is marked when given and the stock when absent.
    if (in.et == 1) {
        if (in.u > 0)
            r.u = tdvmark::fuchsia;
        if (in.hoard <= 0)
            r.hoard = tdvmark::fuchsia;
    }
    return r;
}
