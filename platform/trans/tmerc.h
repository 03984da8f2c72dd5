// Transverse Mercator by Krueger's series in the third flattening to n^6
// (Karney 2011): errors of a few nanometres within a zone, still well below a
// millimetre 10 degrees away from the central meridian.
#pragma once

#include "platform/trans/geodetic.h"

#include <array>

namespace trans
{

class transversemercator
{
  public:
    transversemercator(const ellipsoid &el, double centralmeridian, double scale, double falseeasting,
                       double falsenorthing = 0);

    plane forward(geographic g) const;
    geographic inverse(plane p) const;

  private:
    const ellipsoid *el_;
    double lon0_; // radians
    double k0a_;  // scale times the rectifying radius
    double fe_, fn_;
    std::array<double, 6> alpha_{}; // forward series
    std::array<double, 6> beta_{};  // inverse series
};

} // namespace trans
