/*
 * Turns a raster's name into drawable tiles. LoadRasterImage steps through the load state: it
 * tries the two cache files, then opens the image, takes its size, places it on the map, and
 * either keeps it whole or hands it to buildrastertiles. Placement comes before tiling because the
 * tile layout is computed from the bounds, and the cache folder from the coordinate system, that
 * place settles. The raster itself carries the state between these steps, and a failure on the
 * image path ends with it hidden or without tiles.
 */
#include "mapdoc/raster/loadraster.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/progress.h"
#include "geodesy/csystem.h"
#include "layers/raster/rasterfile.h"
#include "layers/raster/rasterimage.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace
{

std::string extensionof(std::string_view filename)
{
    // The folder is cut off first, so that a dot in a folder name is not taken for an extension:
    // "maps.v2/sheet" gives an empty string, "maps.v2/sheet.tif" gives ".TIF", dot included.
    const std::string name = withoutfolder(filename);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : cp1251::uppercase(std::string_view(name).substr(dot));
}

bool samefile(const std::string &a, const std::string &b)
{
    // With the error code the comparison does not throw; a file that cannot be examined counts as
    // different, so the caller goes on to try the second cache.
    std::error_code ec;
    return std::filesystem::equivalent(findfile(a), findfile(b), ec);
}

// The cache file named after the raster, then the one in the rasters folder
// of its system; each refused when cut from another image than the raster's.
// A raster named by its cache file (as a map file lists it) has no image to
// hold the cache against.
bool readanycache(tbit &raster)
{
    const std::string image = raster.filename();
    const std::string own = cachefilename(image);
    const std::string against = extensionof(image) == ".BMPJORB" ? std::string() : image;
    if (raster.readcache(own, against))
        return true;
    const std::string shared = rastercachefolder(raster.csystem) + cachefilename(withoutfolder(image));
    // The own cache has already failed at this point, so when both names lead to one file it is
    // not read a second time.
    return !samefile(own, shared) && raster.readcache(shared, against);
}

// Where the tiles' pixels lie in the full image: level 0 and the levels made
// from the full image (wider than 4000 pixels) give their source rectangle in
// it, the halved levels in the image of their level.
struct tstrip {
    int32_t y = 0, height = 0, width = 0, x = 0;
};

tstrip stripof(const ttileplace &p, int32_t w)
{
    // The two cases give sourcex and sourcey in different units, and the strip is asked for in
    // full-image pixels but comes back reduced by the level. Halved, width 3001 at level 2:
    // sourcey 256 becomes y 1024, the width is trimmed to 3000, a multiple of 4, and x stays in
    // level pixels. Wider than 4000 at level 1: sourcey is used as it is, and sourcex 512 becomes
    // x 256 in the reduced strip.
    const bool halved = p.level > 0 && w <= 4000;
    tstrip s;
    if (halved) {
        s.y = p.sourcey << p.level;
        s.height = p.sourceheight << p.level;
        s.width = (w >> p.level) << p.level;
        s.x = p.sourcex;
    } else {
        s.y = p.sourcey;
        s.height = p.sourceheight;
        s.width = w;
        s.x = p.sourcex >> p.level;
    }
    return s;
}

// Takes a raster out of view after a failed load. Its load state is already loadnone by then, so
// showing it again does not retry the decoding.
void hide(tbit &raster)
{
    raster.image.reset();
    raster.visible = 0;
}

void report(const std::string &message)
{
    if (!message.empty())
        showmsgdlg(message, mtError, mbOK, 0);
}

// Opens the image the raster names (the JPEG standing in for a missing BMP
// becomes its name) and reads its resolution. False when there is nothing to
// show; empty is set for a BMP name that has no file at all.
bool openimage(tbit &raster, trasterimage &image, bool &empty, std::string &error)
{
    const trastersource src = resolverasterfile(raster.filename());
    empty = false;
    switch (src.kind) {
    case trasterkind::none:
        return false;
    case trasterkind::empty:
        // Success without an opened image: the caller has to test empty before it asks the image
        // for its size.
        empty = true;
        return true;
    case trasterkind::jpeg:
        // The name changes before the decoding is tried, so it stays changed even when the JPEG
        // does not open.
        raster.setfilename(src.filename);
        if (!image.open(src.filename, error, "JPEG")) {
            error.clear(); // a JPEG that does not decode only hides the raster
            return false;
        }
        readjfifdpi(src.filename, raster.dpix, raster.dpiy);
        return true;
    case trasterkind::bmp:
        if (!image.open(src.filename, error, "BMP")) {
            error.clear();
            return false;
        }
        readbmpdpi(src.filename, raster.dpix, raster.dpiy);
        return true;
    case trasterkind::tiff:
        // Unlike BMP and JPEG, the error text is kept here and below, so the user is told why the
        // picture did not open. The raster's resolution stays as it was.
        return image.open(src.filename, error, "GTiff");
    case trasterkind::picture:
        return image.open(src.filename, error);
    }
    return false;
}

// Fixes the bounds from the first source that answers: the sheet named by the file name, then a
// TIFF's world file, then resolution and map scale. In these bounds Top holds the south edge and
// Bottom the north edge.
void place(tbit &raster, bool tiff)
{
    raster.calcmapping();
    raster.bounds = floatrect(0, 0, static_cast<float>(raster.width), static_cast<float>(raster.height));
    const double ox = raster.originx(), oy = raster.originy();
    auto relative = [&](const trasterrect &r) {
        // The origin is subtracted in double and only then narrowed: a float near 4700000 moves in
        // steps of 0.5, while the small difference keeps its fraction.
        return floatrect(static_cast<float>(r.west - ox), static_cast<float>(r.south - oy),
                         static_cast<float>(r.east - ox), static_cast<float>(r.north - oy));
    };
    std::optional<trasterrect> world;
    if (const auto sheet = RasterSheetExtent(raster.filenameonly())) {
        raster.bounds = relative(*sheet);
        // The tile build that follows takes its cache folder from this system, not from the one
        // the raster came with.
        raster.csystem = 9;
    } else if (tiff && (world = ReadWorldFile(raster.filename(), raster.width, raster.height))) {
        raster.bounds = relative(*world);
    } else {
        const trasterrect r =
            rasterdpiextent(raster.width, raster.height, raster.dpix, raster.dpiy, raster.mapscale);
        // Left and Top are still 0 from the pixel rectangle set above; only the extent is
        // replaced.
        raster.bounds.Right = raster.bounds.Left + static_cast<float>(r.east - r.west);
        raster.bounds.Bottom = raster.bounds.Top + static_cast<float>(r.north - r.south);
    }
    // The mapping is computed again because the bounds have changed since the first call.
    raster.calcmapping();
    // Existing reference points are kept. Otherwise the four corner pixels are tied to the corners
    // of the bounds; row 0 is the top of the image, so it gets the north edge, Bottom.
    if (raster.refpoints.count() == 0) {
        const tfloatrect &b = raster.bounds;
        const int32_t right = raster.width - 1, bottom = raster.height - 1;
        raster.refpoints.add(trefpoint(0, bottom, b.Left, b.Top, &raster));
        raster.refpoints.add(trefpoint(0, 0, b.Left, b.Bottom, &raster));
        raster.refpoints.add(trefpoint(right, 0, b.Right, b.Bottom, &raster));
        raster.refpoints.add(trefpoint(right, bottom, b.Right, b.Top, &raster));
    }
}

} // namespace

std::string rastercachefolder(int32_t csystem)
{
    // A number that is no valid system falls back to system -1, so there is a folder name in that
    // case too.
    const int32_t system = validcoordsys(csystem) ? csystem : -1;
    return datafolder() + "rasters_" + coordsys(system).shortname + "/";
}

std::string cachefilename(std::string_view filename)
{
    const std::size_t slash = filename.find_last_of("/\\");
    const std::size_t dot = filename.rfind('.');
    // A dot counts only after the last separator: "a.b/sheet" becomes "a.b/sheet.BMPJORB", not
    // "a.BMPJORB". A cache file's name comes back unchanged.
    const bool hasext = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    return std::string(hasext ? filename.substr(0, dot) : filename) + ".BMPJORB";
}

bool buildrastertiles(tbit &raster, const trasterimage &image, const std::string &imagefile,
                      std::string &error)
{
    const std::string name = withoutfolder(raster.filename());
    std::unique_ptr<tprogress> progress = openprogresswindow();
    if (progress)
        progress->setcaption(std::string("Конвертиране на "_w) + name);

    // The old tiles go before anything can fail, so even an early return leaves the raster without
    // tiles.
    raster.tiles.clear();
    tilecache().flush();
    const std::string folder = rastercachefolder(raster.csystem);
    std::error_code ec;
    std::filesystem::create_directories(nativepath(folder), ec);
    if (ec) {
        error = std::string("Папката "_w) + folder + std::string(" не може да бъде създадена."_w);
        return false;
    }
    const std::string cachefile = folder + cachefilename(name);

    // Strip by strip: the tiles of one row of one level follow each other.
    std::vector<ttileplace> places = tilelayout(raster.width, raster.height, raster.bounds);
    // The sort must be finished before the map below takes addresses into places; moving the
    // elements later would leave it pointing at the wrong tiles.
    std::stable_sort(places.begin(), places.end(), [](const ttileplace &a, const ttileplace &b) {
        return std::tie(a.level, a.row, a.column) < std::tie(b.level, b.row, b.column);
    });
    std::map<const tbitrect *, const ttileplace *> placeof;
    raster.tiles.cachefile = cachefile;
    for (const ttileplace &p : places) {
        auto tile = std::make_unique<tbitrect>(p.rect, &raster, cachefile);
        tile->pixelx = p.pixelx;
        tile->pixely = p.pixely;
        tile->level = p.level;
        tile->column = p.column;
        tile->row = p.row;
        placeof[&raster.tiles.add(std::move(tile))] = &p;
    }
    raster.tiles.calcmaxlevel();

    QImage strip;
    int32_t striplevel = -1, stripy = -1;
    std::string readerror;
    // Called back by writecache for a tile's pixels. The last strip is kept, so a row of 4 tiles
    // asked for in order costs one read instead of 4. The first read error sticks: later calls
    // return null images without touching the file.
    auto tileimage = [&](const tbitrect &tile) -> QImage {
        if (!readerror.empty())
            return {};
        const ttileplace &p = *placeof.at(&tile);
        const tstrip s = stripof(p, raster.width);
        // Level and y identify the strip; this relies on the tiles of one row sharing their source
        // row and height.
        if (p.level != striplevel || s.y != stripy) {
            strip = image.read(0, s.y, s.width, s.height, p.level, readerror);
            striplevel = p.level;
            stripy = s.y;
            if (strip.isNull()) {
                if (readerror.empty())
                    readerror = std::string("Файлът не може да бъде отворен: "_w) + imagefile;
                return {};
            }
        }
        return strip.copy(s.x, 0, p.width, p.height);
    };

    const std::string oldname = raster.filename();
    // Source and name are set before the write, so the raster already carries them while its cache
    // file is produced. The failure path below puts the name back and clears the source.
    raster.source = timagesource::of(imagefile);
    raster.setfilename(folder + name);
    const bool written = raster.writecache(cachefile, tileimage, progress.get());
    for (int32_t i = 0; i < raster.tiles.count(); ++i)
        raster.tiles.at(i).inuse = false;
    // Both tests are needed: the write can succeed although tileimage delivered null images after
    // a read error.
    if (written && readerror.empty())
        return true;

    // A cache of missing tiles would stand for the image from now on.
    if (written)
        std::filesystem::remove(nativepath(cachefile), ec);
    error = !readerror.empty()
                ? readerror
                : std::string("Файлът "_w) + cachefile + std::string(" не може да бъде записан."_w);
    raster.setfilename(oldname);
    raster.source = {};
    raster.tiles.clear();
    raster.tiles.calcmaxlevel();
    return false;
}

void LoadRasterImage(tbit &raster, uint8_t visible, bool build)
{
    raster.visible = visible;
    // Nothing is left to load, so the call only changes the visible flag.
    if (raster.loadstate == tbit::loadnone)
        return;
    if (raster.loadstate == tbit::loadcache) {
        if (readanycache(raster)) {
            raster.loadstate = tbit::loadnone;
            return;
        }
        // The miss is remembered, so a hidden raster does not search for its cache files again
        // when it is shown.
        raster.loadstate = tbit::loadimage;
    }
    // A hidden raster is decoded when it is first shown.
    if (!raster.visible)
        return;

    // Set before the decoding, so a file that fails is tried and reported once, not on each later
    // call.
    raster.loadstate = tbit::loadnone;
    if (raster.image)
        return;
    tilecache().flush();

    trasterimage image;
    bool empty = false;
    std::string error;
    if (!openimage(raster, image, empty, error)) {
        report(error);
        hide(raster);
        return;
    }
    // An empty raster is still placed, with size 0, although its image was never opened.
    raster.width = empty ? 0 : image.width();
    raster.height = empty ? 0 : image.height();
    place(raster, extensionof(raster.filename()) == ".TIF" || extensionof(raster.filename()) == ".TIFF");
    if (empty) {
        // Nothing to cut and nothing to keep in a cache file.
        raster.tiles.clear();
        raster.tiles.calcmaxlevel();
        return;
    }
    if (!build) {
        raster.image = std::make_unique<QImage>(image.readall(error));
        if (raster.image->isNull()) {
            report(error);
            hide(raster);
        }
        return;
    }
    // A copy, because buildrastertiles renames the raster while it still needs the image's path
    // for the source and its error message.
    const std::string file = raster.filename();
    if (!buildrastertiles(raster, image, file, error)) {
        report(error);
        hide(raster);
    }
}
