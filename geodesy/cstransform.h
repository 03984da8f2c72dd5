// One entry of the transformation table between two coordinate systems: a
// polynomial of up to the fourth degree, a zone change, a chain of two other
// entries or a conversion delegated to special code and the outside library.
// Entries take and return (northing, easting).
#pragma once

#include "foundation/objects.h"
#include "geodesy/coords.h"

#include <array>
#include <cstdint>
#include <string>

class ttranstable;

// Methods of an entry, with their short names "-", "pol", "gaus", "comp",
// "5para" and "virt". Method 4 is reserved: no entry has it.
inline constexpr uint8_t csmnone = 0;
inline constexpr uint8_t csmpolynomial = 1;
inline constexpr uint8_t csmzonechange = 2;
inline constexpr uint8_t csmcomposite = 3;
inline constexpr uint8_t csmfiveparam = 4;
inline constexpr uint8_t csmdelegated = 5;

const char *methodname(uint8_t method);

// Coefficients in the order 1, u, v, u², v², uv, u³, v³, u²v, uv², u⁴, v⁴,
// u³v, uv³, u²v², with u and v the centred coordinates in units of 100 km.
inline constexpr int32_t maxterms = 15;
using tcoefficients = std::array<double, maxterms>;

// Evaluates the first count terms (count 3, 6, 10 or 15) at (u, v).
double evalpolynomial(const tcoefficients &set, int32_t count, double u, double v);
// Whether a polynomial of so many terms can be evaluated: 0 (identity), 3, 6,
// 10 or 15.
bool validtermcount(int32_t count);

// A cell of the table: source and target system index, each -1 ... 13.
struct tcellindex {
    int32_t source = 0;
    int32_t target = 0;
};

class tcstransform : public tbaseobj
{
  public:
    tcstransform() = default;

    // Delegated kinds only; a plain entry never has method 5, so reaching
    // these through apply is impossible and calling them directly is a
    // programming error (raises tgeneralerror).
    virtual bool forward(tnortheast in, tnortheast &out) const;
    virtual bool inverse(tnortheast in, tnortheast &out) const;

    // Identity coefficients, count 15, zero centres, the widest area; zone
    // change when both rows share a kind and an ellipsoid, otherwise none.
    void init(int32_t source, int32_t target);
    // Centres and the eight area bounds.
    static void copyscaling(tcstransform &into, const tcstransform &from);
    // Makes the entry a chain of two cells of the table; the parts are looked
    // up when the entry is applied, so replacing a cell never leaves a chain
    // pointing at a released entry.
    void compose(const ttranstable &table, tcellindex first, tcellindex second);

    // Both return false, with the input point written to out, when the entry cannot
    // convert (see canconvert) or the conversion fails for this point.
    bool apply(tnortheast in, tnortheast &out) const;
    bool applyinverse(tnortheast in, tnortheast &out) const;

    // Whether the entry yields a coordinate: false for the cells without a
    // transformation, the pairs without coefficients, chains through such a
    // cell and library conversions the library cannot do.
    bool canconvert() const { return whynot().empty(); }
    // Why it cannot, as a message for the user (Windows-1251); empty when it
    // can.
    std::string whynot() const;

    int32_t source() const { return source_; }
    int32_t target() const { return target_; }
    uint8_t method() const { return method_; }
    int32_t count() const { return count_; }
    bool hascoefficients() const { return hascoefficients_; }
    tnortheast sourcecentre() const { return sourcecentre_; }
    tnortheast targetcentre() const { return targetcentre_; }
    // The shift of the entry: target centre - source centre.
    tnortheast shift() const
    {
        return {targetcentre_.n - sourcecentre_.n, targetcentre_.e - sourcecentre_.e};
    }
    const tcoefficients &forwardnorth() const { return forwardnorth_; }
    const tcoefficients &forwardeast() const { return forwardeast_; }
    const tcoefficients &inversenorth() const { return inversenorth_; }
    const tcoefficients &inverseeast() const { return inverseeast_; }
    tnortheast sourcemax() const { return sourcemax_; }
    tnortheast targetmax() const { return targetmax_; }
    tnortheast sourcemin() const { return sourcemin_; }
    tnortheast targetmin() const { return targetmin_; }
    // Composite only.
    tcellindex first() const { return first_; }
    tcellindex second() const { return second_; }

  protected:
    void setmethod(uint8_t method) { method_ = method; }
    void setcentres(tnortheast source, tnortheast target)
    {
        sourcecentre_ = source;
        targetcentre_ = target;
    }

    // Delegated kinds: why the conversion cannot be done at all; empty when
    // it can (it may still fail for a point outside its domain).
    virtual std::string unable() const { return {}; }

  private:
    friend class ttranstable;

    std::string cause() const;
    bool applyway(bool backwards, tnortheast in, tnortheast &out) const;
    bool polynomial(bool backwards, tnortheast in, tnortheast &out) const;
    const tcstransform *part(tcellindex cell) const;

    int32_t source_ = 0;
    int32_t target_ = 0;
    tnortheast sourcecentre_;
    tnortheast targetcentre_;
    tcoefficients forwardnorth_{};
    tcoefficients forwardeast_{};
    tcoefficients inversenorth_{};
    tcoefficients inverseeast_{};
    tnortheast sourcemax_;
    tnortheast targetmax_;
    tnortheast sourcemin_;
    tnortheast targetmin_;
    int32_t count_ = 0;
    uint8_t method_ = csmnone;
    // A polynomial cell of the table whose pair has no coefficient data: kept
    // at method none and reported as such.
    bool hascoefficients_ = true;
    tcellindex first_;
    tcellindex second_;
    const ttranstable *table_ = nullptr;
};

// Delegated to the outside library with eight codes c0 ... c7: forward passes
// them in order with c7 as the target zone; inverse swaps each pair.
class tdlltransform : public tcstransform
{
  public:
    // tcstransform::init, then method 5 and the codes.
    void init(int32_t source, int32_t target, const std::array<int32_t, 8> &codes);

    bool forward(tnortheast in, tnortheast &out) const override;
    bool inverse(tnortheast in, tnortheast &out) const override;

    const std::array<int32_t, 8> &codes() const { return codes_; }

  protected:
    std::string unable() const override;

  private:
    bool call(bool backwards, tnortheast in, tnortheast &out) const;

    // The library may write a target zone back; it stays in the entry.
    mutable std::array<int32_t, 8> codes_{};
};

// The UTM zone of the source row to the 2005 cadastral system.
class tutmtocad : public tcstransform
{
  public:
    void init(int32_t source, int32_t target);
    bool forward(tnortheast in, tnortheast &out) const override;
    bool inverse(tnortheast in, tnortheast &out) const override;
};

// The 2005 cadastral system to the UTM zone of the target row.
class tcadtoutm : public tcstransform
{
  public:
    void init(int32_t source, int32_t target);
    bool forward(tnortheast in, tnortheast &out) const override;
    bool inverse(tnortheast in, tnortheast &out) const override;
};

// Through the program-wide table (transtable.h). Map order: x east, y north.
// Returns false, with the point unchanged, when the cell cannot convert; two
// equal systems convert to the point itself.
bool transformpoint(int32_t source, int32_t target, tmapxy &point);
// Latitude and longitude on WGS84 in degrees; (0, 0) when there is no result.
tgeodegrees towgs84(int32_t source, tmapxy point);
// Whether the system has a conversion to WGS84 at all (through either UTM
// zone); false for a system whose cells have no coefficients here.
bool reacheswgs84(int32_t source);
