/*
 * Converts single points between two coordinate systems by the method an entry holds. Both apply
 * and applyinverse end in applyway, which dispatches on the method: it evaluates a polynomial,
 * calls the zone change, runs two other cells of the table one after the other, or hands over to
 * the overridden forward and inverse. The reason an entry cannot convert is found by a separate
 * walk over the same structure, without a point of the caller. A derived init must call the base
 * init first, since that resets the method and the centres. The free functions at the end go
 * through the shared table.
 */
#include "geodesy/cstransform.h"

#include "foundation/cp1251.h"
#include "geodesy/csystem.h"
#include "geodesy/projection.h"
#include "geodesy/transtable.h"
#include "platform/trans/trans.h"

#include <cmath>

namespace
{

// Metres per polynomial unit. The coefficients belong to this scale, so the two can only change
// together.
constexpr double unit = 100000.0;
constexpr double widest = 10000000.0;

// An index outside the table is printed as a number, because looking up its row would end in an
// error instead of a message.
std::string head(int32_t source, int32_t target)
{
    std::string text("Няма трансформация от "_w);
    text += validcoordsys(source) ? coordsys(source).longname : std::to_string(source);
    text += " към "_w;
    text += validcoordsys(target) ? coordsys(target).longname : std::to_string(target);
    return text;
}

// Zone number of a UTM row of the table.
int32_t utmzone(int32_t index)
{
    // Zone index 0 gives 34 and 1 gives 35; it holds for UTM rows only.
    return coordsys(index).zoneindex + 34;
}

} // namespace

const char *methodname(uint8_t method)
{
    switch (method) {
    case csmpolynomial:
        return "pol";
    case csmzonechange:
        return "gaus";
    case csmcomposite:
        return "comp";
    case csmfiveparam:
        return "5para";
    case csmdelegated:
        return "virt";
    default:
        return "-";
    }
}

// The counts are those of complete polynomials: degrees 1 to 4 have 3, 6, 10 and 15 terms. A count
// in between would cut a degree in half.
bool validtermcount(int32_t count)
{
    return count == 0 || count == 3 || count == 6 || count == 10 || count == 15;
}

// Adds one whole degree at a time and stops at the count. At least the three linear terms are
// evaluated, so the identity count 0 has to be handled by the caller.
double evalpolynomial(const tcoefficients &c, int32_t count, double u, double v)
{
    double sum = c[0] + c[1] * u + c[2] * v;
    if (count <= 3)
        return sum;
    const double uu = u * u, vv = v * v, uv = u * v;
    sum += c[3] * uu + c[4] * vv + c[5] * uv;
    if (count <= 6)
        return sum;
    sum += c[6] * uu * u + c[7] * vv * v + c[8] * uu * v + c[9] * u * vv;
    if (count <= 10)
        return sum;
    // The mixed products follow the coefficient order: uu * uv is u³v and uv * vv is uv³.
    return sum + c[10] * uu * uu + c[11] * vv * vv + c[12] * uu * uv + c[13] * uv * vv + c[14] * uu * vv;
}

bool tcstransform::forward(tnortheast, tnortheast &) const
{
    throw tgeneralerror("forward of a plain transformation entry");
}

bool tcstransform::inverse(tnortheast, tnortheast &) const
{
    throw tgeneralerror("inverse of a plain transformation entry");
}

// The single 1 in each set makes north equal u and east equal v. With zero centres, north 4700000
// becomes u = 47 and returns as 100000 * 47, so the polynomial starts as the identity in both
// directions.
void tcstransform::init(int32_t source, int32_t target)
{
    source_ = source;
    target_ = target;
    sourcecentre_ = targetcentre_ = {};
    forwardnorth_ = forwardeast_ = inversenorth_ = inverseeast_ = {};
    forwardnorth_[1] = forwardeast_[2] = inversenorth_[1] = inverseeast_[2] = 1;
    count_ = 15;
    sourcemax_ = targetmax_ = {widest, widest};
    sourcemin_ = targetmin_ = {};
    const Tprojection &from = coordsys(source), &to = coordsys(target);
    // Comparing pointers is enough, as the rows point into one ellipsoid table. The null test
    // matters: the 1970 rows share a kind but have no ellipsoid, so they get no zone change. UTM34
    // and 2005Z34 share WGS84 but differ in kind, and also start with none.
    method_ =
        from.ellipsoid && from.ellipsoid == to.ellipsoid && from.kind == to.kind ? csmzonechange : csmnone;
}

// Coefficients, term count and method stay those of the receiving entry.
void tcstransform::copyscaling(tcstransform &into, const tcstransform &from)
{
    into.sourcecentre_ = from.sourcecentre_;
    into.targetcentre_ = from.targetcentre_;
    into.sourcemax_ = from.sourcemax_;
    into.targetmax_ = from.targetmax_;
    into.sourcemin_ = from.sourcemin_;
    into.targetmin_ = from.targetmin_;
}

// Only the cell indices are kept, so the table must outlive the entry. The centres are copied here
// once, from the outer ends of the chain, and do not follow a cell that is replaced later; a cell
// still empty leaves its centre as it was.
void tcstransform::compose(const ttranstable &table, tcellindex first, tcellindex second)
{
    method_ = csmcomposite;
    table_ = &table;
    first_ = first;
    second_ = second;
    if (const tcstransform *a = table.cell(first))
        sourcecentre_ = a->sourcecentre_;
    if (const tcstransform *b = table.cell(second))
        targetcentre_ = b->targetcentre_;
}

// Null both for an entry that was never composed and for an empty cell, so callers test the
// result.
const tcstransform *tcstransform::part(tcellindex cell) const
{
    return table_ ? table_->cell(cell) : nullptr;
}

// The way back uses its own fitted coefficients, not an algebraic inversion, so there and back
// agrees only as well as the two sets do. The centres swap roles with the direction.
bool tcstransform::polynomial(bool backwards, tnortheast in, tnortheast &out) const
{
    if (!validtermcount(count_))
        return false;
    // The identity copies the point as it is and does not apply the shift between the centres.
    if (count_ == 0) {
        out = in;
        return true;
    }
    const tnortheast from = backwards ? targetcentre_ : sourcecentre_;
    const tnortheast to = backwards ? sourcecentre_ : targetcentre_;
    // Centring and scaling keep the powers small: 50 km north of the centre gives u = 0.5, where
    // raw metres to the fourth power would lose digits.
    const double u = (in.n - from.n) / unit, v = (in.e - from.e) / unit;
    out.n = to.n + unit * evalpolynomial(backwards ? inversenorth_ : forwardnorth_, count_, u, v);
    out.e = to.e + unit * evalpolynomial(backwards ? inverseeast_ : forwardeast_, count_, u, v);
    return true;
}

// The methods write to a local result, which reaches out only on success; a chain that breaks at
// its second link therefore leaves no half-converted point. The input is taken by value, so a
// caller may pass the same variable for both.
bool tcstransform::applyway(bool backwards, tnortheast in, tnortheast &out) const
{
    tnortheast result = in;
    bool done = false;
    switch (method_) {
    case csmpolynomial:
        done = polynomial(backwards, in, result);
        break;
    case csmzonechange:
        result = backwards ? zonechange(target_, source_, in) : zonechange(source_, target_, in);
        done = std::isfinite(result.n) && std::isfinite(result.e);
        break;
    case csmcomposite: {
        // A chain A to B to C runs backwards as C to B through the second cell, then B to A
        // through the first, each by its own inverse.
        const tcstransform *a = part(backwards ? second_ : first_);
        const tcstransform *b = part(backwards ? first_ : second_);
        tnortheast middle;
        // The order of the conditions is needed: middle holds a point only after the first link
        // has succeeded.
        done = a && b && a->applyway(backwards, in, middle) && b->applyway(backwards, middle, result);
        break;
    }
    case csmdelegated:
        done = backwards ? inverse(in, result) : forward(in, result);
        break;
    default:
        break;
    }
    out = done ? result : in;
    return done;
}

bool tcstransform::apply(tnortheast in, tnortheast &out) const
{
    return applyway(false, in, out);
}

bool tcstransform::applyinverse(tnortheast in, tnortheast &out) const
{
    return applyway(true, in, out);
}

// Puts the names of the outer pair before the reason of a failing link. When a link is missing,
// the reason already names that pair, so it is not added twice.
std::string tcstransform::whynot() const
{
    std::string reason = cause();
    if (method_ == csmcomposite && part(first_) && part(second_) && !reason.empty())
        reason = head(source_, target_) + ". " + reason;
    return reason;
}

std::string tcstransform::cause() const
{
    switch (method_) {
    case csmpolynomial:
        if (validtermcount(count_))
            break;
        return head(source_, target_) + ": " + std::string("неправилен брой членове на полинома ("_w) +
               std::to_string(count_) + ")";
    // A zone change is never refused in advance; it can fail only for a particular point, when the
    // result is not finite.
    case csmzonechange:
        break;
    case csmcomposite: {
        // The links are asked through cause, not whynot, so that a chain within a chain adds no
        // heading of its own.
        const tcstransform *a = part(first_), *b = part(second_);
        if (!a || !b)
            return head(source_, target_);
        // The link that fails says why, not every chain around it.
        std::string reason = a->cause();
        return reason.empty() ? b->cause() : reason;
    }
    case csmdelegated:
        return unable();
    default:
        if (!hascoefficients_)
            return std::string("Няма коефициенти за трансформация от "_w) + coordsys(source_).longname +
                   std::string(" към "_w) + coordsys(target_).longname;
        return head(source_, target_);
    }
    return {};
}

// The base init chooses a method from the two rows, so the delegated method has to be set after
// it.
void tdlltransform::init(int32_t source, int32_t target, const std::array<int32_t, 8> &codes)
{
    tcstransform::init(source, target);
    setmethod(csmdelegated);
    codes_ = codes;
}

std::string tdlltransform::unable() const
{
    // A system the library has no definition for fails for every point; one
    // call with a point of the country tells, so that the cell can say so
    // before anything is converted.
    const Tprojection &from = coordsys(source());
    // The probe must look plausible in the source system. The default is a UTM-like point; in a
    // numbered Gauss-Krüger zone the zone goes in front of the easting, so zone 8 gives 8500000.
    tnortheast probe{4700000, 500000};
    if (from.kind == kind1970)
        probe = {4650000, from.zoneindex == 1 || from.zoneindex == 2 ? 9400000.0 : 8600000.0};
    else if (from.numbering == numberinggk)
        probe.e += 1000000.0 * coordsyszone(source());
    // The library may write a zone back into its arguments; the copy keeps this trial from
    // changing the entry.
    std::array<int32_t, 8> c = codes_;
    double x = probe.n, y = probe.e, z = 0;
    const int32_t result = trans::TRANS(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], x, y, z);
    // Only these two results condemn the pair. Another failure concerns the probe point and still
    // counts as convertible.
    if (result != trans::unknownsystem && result != trans::notransformation)
        return {};
    // The library names the systems in its own words; ours when it has none.
    return trans::lasterror().empty() ? head(source(), target()) : trans::lasterror();
}

// Going back swaps the codes of each pair, so source and target change places. The codes are
// passed from the entry itself, which is why they are mutable.
bool tdlltransform::call(bool backwards, tnortheast in, tnortheast &out) const
{
    auto &c = codes_;
    double x = in.n, y = in.e, z = 0;
    const int32_t result = backwards ? trans::TRANS(c[1], c[0], c[3], c[2], c[5], c[4], c[7], c[6], x, y, z)
                                     : trans::TRANS(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], x, y, z);
    if (result != trans::ok || !std::isfinite(x) || !std::isfinite(y))
        return false;
    out = {x, y};
    return true;
}

bool tdlltransform::forward(tnortheast in, tnortheast &out) const
{
    return call(false, in, out);
}

bool tdlltransform::inverse(tnortheast in, tnortheast &out) const
{
    return call(true, in, out);
}

namespace
{

// UTM of the given row to the cadastral system and back, on the row's
// ellipsoid (WGS84) and scale.
bool utmtocad(int32_t utmrow, tnortheast in, tnortheast &out)
{
    const Tprojection &row = coordsys(utmrow);
    const tgeodegrees geo = row.ellipsoid->tminversezone(6, utmzone(utmrow), in, double(row.scalefactor));
    const tnortheast cad = geotocad(*row.ellipsoid, geo);
    if (!std::isfinite(cad.n) || !std::isfinite(cad.e))
        return false;
    out = cad;
    return true;
}

// The mirror of utmtocad, with latitude and longitude as the middle step; out is written only when
// both results are finite.
bool cadtoutm(int32_t utmrow, tnortheast in, tnortheast &out)
{
    const Tprojection &row = coordsys(utmrow);
    const tgeodegrees geo = cadtogeo(*row.ellipsoid, in);
    int32_t zone = utmzone(utmrow);
    const tnortheast utm = row.ellipsoid->tmforwardzone(6, zone, geo, double(row.scalefactor));
    if (!std::isfinite(utm.n) || !std::isfinite(utm.e))
        return false;
    out = utm;
    return true;
}

} // namespace

void tutmtocad::init(int32_t source, int32_t target)
{
    tcstransform::init(source, target);
    setmethod(csmdelegated);
    // Equal centres make the reported shift zero. The conversion itself does not read them.
    setcentres({4700000, 500000}, {4700000, 500000});
}

bool tutmtocad::forward(tnortheast in, tnortheast &out) const
{
    return utmtocad(source(), in, out);
}

bool tutmtocad::inverse(tnortheast in, tnortheast &out) const
{
    return cadtoutm(source(), in, out);
}

void tcadtoutm::init(int32_t source, int32_t target)
{
    tcstransform::init(source, target);
    setmethod(csmdelegated);
    setcentres({4700000, 500000}, {4700000, 500000});
}

bool tcadtoutm::forward(tnortheast in, tnortheast &out) const
{
    // Here the UTM row is the target, so the helpers are used the other way round than in
    // tutmtocad.
    return cadtoutm(target(), in, out);
}

bool tcadtoutm::inverse(tnortheast in, tnortheast &out) const
{
    return utmtocad(target(), in, out);
}

bool transformpoint(int32_t source, int32_t target, tmapxy &point)
{
    return transtables().transformpoint(source, target, point);
}

tgeodegrees towgs84(int32_t source, tmapxy point)
{
    return transtables().towgs84(source, point);
}

// A UTM system counts as reached without a table entry. For others canconvert may make a trial
// call to the library, so the answer is not a plain lookup.
bool reacheswgs84(int32_t source)
{
    for (const int32_t target : {csutm34, csutm35}) {
        if (source == target)
            return true;
        if (const tcstransform *entry = transtables().cell(source, target); entry && entry->canconvert())
            return true;
    }
    return false;
}
