// The Natura 2000 check: the zones a sub-compartment's description declares
// against the zones its contour overlaps. The zones come from the map layers,
// which lie above the project store and register their service here.
#pragma once

#include "foundation/geometry.h"

#include <cstdint>
#include <memory>
#include <string>

class Terrdbfile;
class tafile;
class tcheckprogress;
class tcontour;

// The zones of one fetch.
class tnaturasites
{
  public:
    virtual ~tnaturasites() = default;
    virtual int32_t count() const = 0;
    // 1: zones of the service's layer 3; 2: of its layer 4.
    virtual int32_t kind(int32_t index) const = 0;
    virtual std::string sitecode(int32_t index) const = 0;
    // Windows-1251, enclosing quotes included.
    virtual std::string sitename(int32_t index) const = 0;
    // Whether the zone and the contour overlap; the area in m², counting only
    // pieces larger than minimum.
    virtual bool overlaparea(int32_t index, tcontour &contour, double minimum, double &area) = 0;
};

class tnaturaservice
{
  public:
    virtual ~tnaturaservice() = default;
    // The zones of the box (relative to the map's origin), or null with the
    // reason (Windows-1251) when the service did not give them all; an empty
    // reason is one the user has been told already.
    virtual std::unique_ptr<tnaturasites> fetch(tafile &map, const tfloatrect &box, std::string &error) = 0;
    // The user asks for the check: a reason told already is told again.
    virtual void retell() {}
};

// The registered service, not owned; null until the layers register one.
// Kept in the header so that the layers set it without linking the store.
inline tnaturaservice *&naturaserviceslot()
{
    static tnaturaservice *service = nullptr;
    return service;
}
inline void setnaturaservice(tnaturaservice *service)
{
    naturaserviceslot() = service;
}
inline tnaturaservice *naturaservice()
{
    return naturaserviceslot();
}

// Findings 166 (a counting zone other than the declared one) and 168 (a
// declared zone the contour does not overlap). When the zones cannot be had
// (no service, no address, a failed request) the check says so in a message
// and ends, leaving the findings of its last run in place.
void checknatura(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
// The number in a site code: its characters 3 to 12 as an integer, 0 when
// they are none.
int32_t naturazonenumber(const std::string &sitecode);
// Puts checknatura into the check run.
void registernaturacheck();
