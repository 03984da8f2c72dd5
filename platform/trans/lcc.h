// Lambert conformal conic with two standard parallels (EPSG method 9802).
#pragma once

#include "platform/trans/geodetic.h"

namespace trans
{

class lambertconic
{
  public:
    // Angles in degrees.
    lambertconic(const ellipsoid &el, double latorigin, double lonorigin, double parallel1, double parallel2,
                 double falseeasting, double falsenorthing);

    plane forward(geographic g) const;
    geographic inverse(plane p) const;

  private:
    const ellipsoid *el_;
    double lon0_; // radians
    double n_;    // cone constant
    double af_;   // a F
    double r0_;   // radius at the false origin
    double fe_, fn_;
};

} // namespace trans
