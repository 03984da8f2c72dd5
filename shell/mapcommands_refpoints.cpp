// The reference points of a map file's rasters on the map: commands 67 and 68
// find the point nearest to a click and open it in its dialog or drag it to
// another pixel; the rasters dialog asks for a drag, or for a point's real
// position, of the point it hands over.
#include "foundation/cp1251.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/rasterlist.h"
#include "shell/mapcommands.h"

namespace
{
void markchanged(tafile *map)
{
    if (map)
        map->markchanged();
}
} // namespace

void tmapcommands::pickrefpoint()
{
    prompt("Покажете референтна точка"_w);
    float x = 0, y = 0;
    while (waitpoint(x, y, rbnone)) {
        tafile *m = map();
        trefpoint *point = m ? m->rasters().nearestrefpoint(x, y) : nullptr;
        // The dialog writes a confirmed position into the point at once.
        if (point && view_.editrefpoint(*m, *point))
            m->markchanged();
    }
    prompt("");
}

void tmapcommands::moverefpoints()
{
    prompt("Покажете референтна точка"_w);
    float x = 0, y = 0;
    while (waitpoint(x, y, rbnone)) {
        tafile *m = map();
        if (trefpoint *point = m ? m->rasters().nearestrefpoint(x, y) : nullptr)
            moverefpoint(*point);
    }
    prompt("");
}

namespace
{

// The point is still one of the raster's, and the raster one of a map the
// window shows: while a command waits, the user may delete rasters and their
// points or close the file.
bool refpointlives(tafilecollection &maps, const tbit *raster, const trefpoint *point)
{
    for (int32_t i = 0; i < maps.count(); ++i) {
        const trasterlist &rasters = maps.file(i)->rasters();
        for (int32_t r = 0; r < rasters.count(); ++r) {
            if (rasters.at(r) != raster)
                continue;
            for (int32_t p = 0; p < raster->refpoints.count(); ++p)
                if (&raster->refpoints.at(p) == point)
                    return true;
        }
    }
    return false;
}

} // namespace

void tmapcommands::followrefband(float x, float y)
{
    if (refpointlives(view_.collection(), refbandraster_, refband_))
        refbandraster_->maptopixel(x, y, refband_->pixelx, refband_->pixely);
}

bool tmapcommands::moverefpoint(trefpoint &point)
{
    tbit *raster = point.owner;
    if (!raster)
        return false;
    prompt("Въведете референтна точка"_w);
    const int32_t oldx = point.pixelx, oldy = point.pixely;
    float east = 0, north = 0;
    raster->pixeltomap(oldx, oldy, east, north);
    cursor_ = {east, north};
    setmousepoint(east, north);
    // The band call-back puts the point on the pixel under the mouse.
    refband_ = &point;
    refbandraster_ = raster;
    float x = east, y = north;
    const bool given = waitownpoint(x, y, rbcallback);
    refband_ = nullptr;
    refbandraster_ = nullptr;
    if (!refpointlives(view_.collection(), raster, &point))
        return false;
    if (given) {
        raster->maptopixel(x, y, point.pixelx, point.pixely);
        markchanged(raster->owner() ? raster->owner() : map());
    } else {
        point.pixelx = oldx;
        point.pixely = oldy;
    }
    prompt("");
    bandoff();
    bandkind_ = rbnone;
    return given;
}

bool tmapcommands::setrefpointreal(trefpoint &point)
{
    prompt("Въведете реална точка"_w);
    // Keyboard input starts from the point's present position.
    float x = point.east, y = point.north;
    tbit *raster = point.owner;
    const bool given = waitownpoint(x, y, rbnone);
    if (!refpointlives(view_.collection(), raster, &point))
        return false;
    if (given) {
        point.east = x;
        point.north = y;
        markchanged(point.owner && point.owner->owner() ? point.owner->owner() : map());
    }
    prompt("");
    return given;
}
