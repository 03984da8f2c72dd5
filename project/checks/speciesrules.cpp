/*
 * Tests one sub-compartment's species rows and its future composition, appending a finding for
 * each rule that fails. checkspeciesrules makes a fresh tspeciespass, feeds it the rows in table
 * order, then calls storeysums, which needs the participation sums gathered by those calls, and
 * finally futurecomposition if a table was given. The expected diameters, heights, site classes
 * and stocks come from the yield table lookups, while most tolerances are set here. A species
 * without a group skips the yield table tests.
 */
#include "project/checks/speciesrules.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "project/tables/dmnom.h"
#include "project/findings/errdbfile.h"
#include "project/tables/otdpod.h"
#include "project/tables/projdbfile.h"
#include "project/tables/projtables.h"
#include "project/checks/yieldtables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

namespace
{

bool between(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

struct tspecies {
    std::string name, shortname;
    int32_t group = 0;
};

// An unknown code has no name and no group.
tspecies species(int32_t dv)
{
    tspecies s;
    // The reset drops whatever a failed lookup may have written, so callers can rely on group 0
    // and empty names.
    if (!speciesinfo(dv, s.name, s.shortname, s.group))
        s = tspecies{};
    return s;
}

// Stock figures as the findings word them.
std::string cubicmetres(double value, int decimals, std::string_view unit, const std::string &name)
{
    return doubletostr(value, 0, decimals) + std::string(unit) + name;
}

// Holds running state for a single sub-compartment: reusing an object for a second one would mix
// their storey sums. It keeps references, so the row and the error file must outlive it.
class tspeciespass
{
  public:
    tspeciespass(const tpodrec &row, Terrdbfile &errors) : row_(row), errors_(errors) {}

    void speciesrow(int32_t position, const tdvrow &r);
    void stockrules(const tdvrow &r, const tspecies &s);
    void storeysums();
    void futurecomposition(tcodbfile &co, const tdvrowlist &rows, std::string_view sitespecies);

  private:
    void finding(int32_t code, int32_t ipara, double rpara, const std::string &spara)
    {
        errors_.append(
            terror(code, normotdel(row_.otdel), normpod(row_.pod), 0, 0, ipara, rpara, 0, spara, {}, {}));
    }

    const tpodrec &row_;
    Terrdbfile &errors_;
    // Eight elements let ET serve directly as the index; element 0 stays unused.
    std::array<int32_t, 8> storeys_{}; // by ET 1-7
    bool firstoverstorey_ = true;
};

void tspeciespass::speciesrow(int32_t position, const tdvrow &r)
{
    const tspecies s = species(r.dv);
    if (between(r.et, 1, 7))
        storeys_[size_t(r.et)] += r.u;

    // The table comparisons need a participation, a diameter and a species group; a row lacking
    // one of them is passed over without a finding.
    const bool measured = r.u > 0 && r.d > 0 && s.group > 0;
    int32_t largest = 0;
    if (measured && !diameterfits(s.group, r.pr, r.d, largest))
        finding(254, r.d, 0, s.name);

    // Only the first overstorey row carries the sub-compartment's stock.
    if (r.et == 1 && firstoverstorey_) {
        if (r.u > 0 && r.hoardh > 0)
            finding(158, 0, r.hoardh, s.name);
        if (r.hoard <= 0)
            finding(159, 0, r.hoardh, s.name);
    }
    // Cleared after the stock tests above, so later overstorey rows of the same sub-compartment
    // skip them.
    if (r.et == 1)
        firstoverstorey_ = false;

    if (measured && row_.vp != 20) {
        // Species 289 and 21 have height-diameter tables chosen by species code, so the code
        // replaces the group for them.
        const int32_t code = r.dv == 289 || r.dv == 21 ? r.dv : s.group;
        int32_t low = 0, high = 0;
        if (!heightrange(code, r.pr, r.d, r.h, low, high))
            finding(255, r.d, 0,
                    s.name + std::string(" от "_w) + std::to_string(low) + std::string("м. до "_w) +
                        std::to_string(high) + std::string(" м., "_w) + doubletostr(r.h, 0, 0) + " m.");
    }

    if (r.et == 2 && r.u > 0 && s.group > 0) {
        int32_t table = 0;
        bool agebeyond = false;
        const int32_t cls = bonitetclass(s.group, r.pr, r.w, r.h, table, agebeyond);
        // Class 0 means that no class could be found, so the recorded class is not disputed.
        if (cls > 0 && cls != r.b)
            finding(247, cls, 0, s.name);
    }

    if (r.et == 1 && r.u > 0)
        finding(236, 0, 0, s.shortname);

    // Only the leading row, the one at position 0, is held against the kind, and only with more
    // than 4 tenths of storey 2.
    if (position == 0 && r.u > 4 && r.et == 2 && !originfitskind(r.pr, row_.vp))
        finding(248, 0, 0, s.name);

    if (((r.et == 2 && r.h >= 3) || (between(r.et, 2, 5) && r.d > 4)) && r.p > 0 && r.u > 0 &&
        row_.vp != 20 && row_.vp != 21)
        stockrules(r, s);
}

void tspeciespass::stockrules(const tdvrow &r, const tspecies &s)
{
    int32_t table = 0;
    float branch = 0;
    const float stock = tablestock(s.group, r.p, r.pr, r.h, table, branch);
    // tablestock has already applied the density, so only the share in tenths is left: 200 per
    // hectare at participation 6 gives 120.
    const float expected = stock * float(r.u) / 10;
    const bool fromtables = r.hoardm == 0 || r.hoardm == 1;
    if (fromtables) {
        const double off = std::fabs(double(expected) - r.hoardh);
        // Both limits must be exceeded. Against an expected 120, a recorded 131 passes (9.2 %) and
        // 133 is reported (10.8 %); against an expected 5, a difference of 0.9 passes although it
        // is 18 %.
        if (expected > 0 && off > 1 && off / double(expected) > 0.1)
            finding(235, 0, r.hoardh, cubicmetres(expected, 1, "куб.м. за "_w, s.name));
        // The total may agree with either area; it is reported only when it misses both products
        // by more than 10.1.
        if (std::fabs(r.hoard - r.hoardh * row_.xa) > 10.1 &&
            std::fabs(r.hoard - r.hoardh * row_.larea) > 10.1)
            finding(241, 0, r.hoard, cubicmetres(r.hoardh * row_.xa, 1, "куб.м. за "_w, s.name));
        // The branch share is a percentage on top of the stock: 12 % on 100 gives 112, and a
        // recorded value within 20.1 of that passes.
        const double withbranches = (double(branch) / 100 + 1) * r.hoard;
        if (branch > 0 && std::fabs(r.hoardk - withbranches) > 20.1)
            finding(242, 0, r.hoardk, cubicmetres(withbranches, 0, "куб.м.за "_w, s.name));
    }
    // This applies whatever hoardm holds, unlike the comparisons above.
    if ((r.hoard < r.usage || r.hoardk < r.usagek) && !stockuseexempt(r.dv))
        finding(245, 0, 0, std::string("за "_w) + s.name);
}

void tspeciespass::storeysums()
{
    for (int32_t et = 2; et <= 5; ++et) {
        const int32_t sum = storeys_[size_t(et)];
        // Storeys 2 and 3 must add up to exactly 10 tenths, while 4 and 5 may also reach 20 or 30.
        // Rows of 6 and 3 in storey 2 give 9 and a finding; a storey with sum 0 is passed over.
        const bool whole = et <= 3 ? sum == 10 : sum == 10 || sum == 20 || sum == 30;
        if (sum > 0 && !whole)
            finding(244, sum, 0, {});
    }
}

void tspeciespass::futurecomposition(tcodbfile &co, const tdvrowlist &rows, std::string_view sitespecies)
{
    // On these site types the species are not tested for suitability, but their shares still count
    // in the sum below.
    const bool placed = !(row_.mestoraste == 137 || between(row_.mestoraste, 151, 155));
    int32_t sum = 0;
    for (int32_t number = 0; number <= 15; ++number) {
        // A fresh row each time: an empty row is read only up to its species.
        tcorec c;
        // Numbers may have gaps, so a missing row does not end the search.
        if (!co.findrow(row_.otdel, row_.pod, c, number))
            continue;
        if (placed && c.u > 0) {
            const tspecies s = species(c.dv);
            // An unnamed species suits no site.
            const bool suits =
                !s.shortname.empty() && sitespecies.find(s.shortname) != std::string_view::npos;
            bool present = false;
            for (int32_t i = 0; i < rows.count() && !present; ++i)
                present = rows.row(i)->dv == c.dv;
            // A species already growing in the sub-compartment is accepted even where the site
            // list lacks it.
            if (!suits && !present)
                finding(243, 0, 0, s.name);
        }
        sum += c.u;
    }
    // A sum of 0 means that no future composition was entered, which is no error.
    if (sum > 0 && sum != 10)
        finding(249, sum, 0, {});
}

} // namespace

bool stockuseexempt(int32_t dv)
{
    static constexpr std::array<int32_t, 13> exempt{21,  27,  66,  74,  122, 124, 132,
                                                    133, 134, 146, 147, 148, 149};
    return std::find(exempt.begin(), exempt.end(), dv) != exempt.end();
}

bool originfitskind(int32_t pr, int32_t vp)
{
    const auto oneof = [vp](std::initializer_list<int32_t> kinds) {
        return std::find(kinds.begin(), kinds.end(), vp) != kinds.end();
    };
    switch (pr) {
    case 1:
        return oneof({1, 6, 7, 8, 21, 47});
    case 2:
        return oneof({3, 4, 5, 7, 8, 14, 21});
    case 3:
        return oneof({2, 3, 4, 5, 7, 8, 21});
    case 4:
        return oneof({3, 4, 5, 7, 8, 21});
    case 5:
        return between(vp, 1, 8) || oneof({14, 21, 47});
    default:
        return true;
    }
}

void checkspeciesrules(const tpodrec &row, const tdvrowlist &species, std::string_view sitespecies,
                       tcodbfile *co, Terrdbfile &errors)
{
    tspeciespass pass(row, errors);
    for (int32_t i = 0; i < species.count(); ++i)
        pass.speciesrow(i, *species.row(i));
    pass.storeysums();
    if (co)
        pass.futurecomposition(*co, species, sitespecies);
}
