// The raster list of a map file: its order, its refusal of a second raster of
// one name, the "BITMAP=" values, the ini section and the binary list.
#include "mapdoc/raster/rasterlist.h"

#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/raster/loadraster.h"
#include "mapdoc/raster/rasterio.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

// Each raster becomes its file name, a colon and its visible flag, such as "/x/a.tif:1", so one
// comparison checks the order, the names and the flags together.
std::vector<std::string> names(const trasterlist &list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i)
        out.push_back(list.at(i)->filename() + ":" + std::to_string(list.at(i)->visible));
    return out;
}

TEST(RasterList, SortsByNameWithoutFolderAndRefusesASecondOfOneName)
{
    // Sorted by full path the three names would keep the order they are added in. Without their
    // folders they are "0.tif", "B.tif" and "a.tif", which is byte order, upper case before lower,
    // and the exact reverse. The backslash counts as a folder separator too.
    trasterlist list;
    EXPECT_TRUE(list.add(std::make_unique<tbit>(tfloatrect{}, nullptr, "/x/a.tif")));
    EXPECT_TRUE(list.add(std::make_unique<tbit>(tfloatrect{}, nullptr, "/y/B.tif")));
    EXPECT_TRUE(list.add(std::make_unique<tbit>(tfloatrect{}, nullptr, "C:\\z\\0.tif")));
    // Only the folder differs from the first entry. The refusal shows as a null result, and the
    // list keeps the raster it had.
    EXPECT_FALSE(list.add(std::make_unique<tbit>(tfloatrect{}, nullptr, "/other/a.tif")));
    EXPECT_EQ(names(list), (std::vector<std::string>{"C:\\z\\0.tif:1", "/y/B.tif:1", "/x/a.tif:1"}));
}

TEST(RasterList, ReadsTheNameAndTheFlagOfAValue)
{
    struct tcase {
        const char *value;
        const char *name;
        uint8_t visible;
    };
    // The name ends at the first comma and what follows must be exactly 1, apart from leading
    // spaces. So "a,b,1" is the name "a" with the flag text "b,1", which hides it, as do a
    // trailing space and a missing flag.
    const tcase cases[] = {
        {"orto.jpg,1", "orto.jpg", 1},  {"orto.jpg, 1", "orto.jpg", 1}, {"orto.jpg,yes", "orto.jpg", 0},
        {"orto.jpg,0", "orto.jpg", 0},  {"orto.jpg", "orto.jpg", 0},    {"a,b,1", "a", 0},
        {"orto.jpg,1 ", "orto.jpg", 0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.value);
        trasterlist list;
        tbit *r = list.addparam(c.value);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->filename(), c.name);
        EXPECT_EQ(r->visible, c.visible);
        // Writing gives the plain form whatever was read: "orto.jpg,yes" goes back as
        // "orto.jpg,0".
        EXPECT_EQ(bitmapparam(*r), std::string(c.name) + "," + std::to_string(c.visible));
    }
}

TEST(RasterList, AnIniSectionWithKeysReplacesTheList)
{
    // The settings are shared by the whole test program, so the test resets them at its end.
    shellsettings().datadir = "/data/";
    trasterlist list;
    // addparam keeps the name as written. Only the names read from the ini section below turn into
    // cache file names.
    list.addparam("fromparams.tif,1");

    ini::IniFile file;
    file.settext("[bitmaps]\n");
    list.loadini(file);
    EXPECT_EQ(names(list), std::vector<std::string>{"fromparams.tif:1"}) << "an empty section";
    file.settext("[other]\nx=1\n");
    list.loadini(file);
    EXPECT_EQ(names(list), std::vector<std::string>{"fromparams.tif:1"}) << "no section";

    // Both z.tif and z.jpg lead to z.BMPJORB, so the later one is refused and the flag 0 of the
    // first stays. The entry that came from addparam is gone.
    file.settext("[bitmaps]\nbitmap0=z.tif,0\nbitmap1=a.tif, 1\nbitmap2=z.jpg,1\n");
    list.loadini(file);
    // This list belongs to no map, so its names go to the folder for coordinate system -1.
    EXPECT_EQ(names(list), (std::vector<std::string>{rastercachefolder(-1) + "a.BMPJORB:1",
                                                     rastercachefolder(-1) + "z.BMPJORB:0"}))
        << "z.jpg has the cache file of z.tif";

    // The old key bitmap5 must vanish: saving replaces the whole section, numbers the keys from 0
    // in list order and writes the names without their folder.
    ini::IniFile saved;
    saved.settext("[bitmaps]\nbitmap5=old.tif,1\n");
    list.saveini(saved);
    EXPECT_EQ(saved.keys("bitmaps"), (std::vector<std::string>{"bitmap0", "bitmap1"}));
    EXPECT_EQ(saved.readstring("bitmaps", "bitmap0", ""), "a.BMPJORB,1");
    EXPECT_EQ(saved.readstring("bitmaps", "bitmap1", ""), "z.BMPJORB,0");
    shellsettings().reset();
}

// A map file names its rasters without folder; their tiles are in the cache
// files of those names: beside the map file for its "BITMAP=" lines, in the
// rasters folder of the map's coordinate system for its ini file.
TEST(RasterList, ListedNamesBecomeTheCacheFilesOfTheirNames)
{
    shellsettings().datadir = "/data/";
    // The map supplies the coordinate system that picks the rasters folder for ini names. The
    // lists below keep a pointer to it, so it is declared before them.
    tafile map;
    map.csystem = 7;
    const std::string rasters = "/data/rasters_" + coordsys(7).shortname + "/";

    struct tcase {
        const char *value, *mapfile, *param, *ini;
        uint8_t visible;
    };
    // Only the last extension is replaced, so "a.b.tif" gives "a.b.BMPJORB". A folder in the value
    // is dropped at either kind of separator, and the map file's own folder is put in front as it
    // is spelled, or nothing when the map file has none.
    const tcase cases[] = {
        {"orto.tif,1", "/maps/K1.A", "/maps/orto.BMPJORB", "orto.BMPJORB", 1},
        {"Scan.JPEG, 0", "C:\\maps\\K1.A", "C:\\maps\\Scan.BMPJORB", "Scan.BMPJORB", 0},
        {"a.b.tif,1", "K1.A", "a.b.BMPJORB", "a.b.BMPJORB", 1},
        {"noextension,1", "/m/K1.A", "/m/noextension.BMPJORB", "noextension.BMPJORB", 1},
        {"orto.BMPJORB,yes", "/m/K1.A", "/m/orto.BMPJORB", "orto.BMPJORB", 0},
        {"old/scans\\x.bmp,1", "/m/K1.A", "/m/x.BMPJORB", "x.BMPJORB", 1},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.value);
        trasterlist list(&map);
        tbit *r = list.readparam(c.value, c.mapfile);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->filename(), c.param);
        EXPECT_EQ(r->visible, c.visible);
        // The entry only waits to be read from its cache file; no such file has to exist for the
        // name to be listed.
        EXPECT_EQ(r->loadstate, tbit::loadcache);
        EXPECT_EQ(r->owner(), &map);

        ini::IniFile file;
        file.settext(std::string("[bitmaps]\nbitmap0=") + c.value + "\n");
        // The same list is loaded again on purpose. Its entry from readparam has the same bare
        // name, so if it were not removed first the ini entry would be refused and the old folder
        // would show in the file name.
        list.loadini(file);
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.at(0)->filename(), rasters + c.ini);
        EXPECT_EQ(list.at(0)->visible, c.visible);
        EXPECT_EQ(list.at(0)->loadstate, tbit::loadcache);
    }
    trasterlist list(&map);
    // A value without a name gives null and adds no entry.
    EXPECT_FALSE(list.readparam(",1", "/m/K1.A"));
    EXPECT_EQ(list.count(), 0);
    shellsettings().reset();
}

TEST(RasterList, BinaryListRoundTripsIntoTheFolderOfItsFile)
{
    // The rasters are added as b.tif, then a.jpg, and come back in name order, which is why the
    // checks below find b.tif at index 1.
    trasterlist list;
    tbit *a = list.add(std::make_unique<tbit>(floatrect(1, 2, 3, 4), nullptr, "C:\\old\\b.tif"));
    a->refpoints.add(trefpoint(1, 2, 3, 4, a));
    list.add(std::make_unique<tbit>(floatrect(5, 6, 7, 8), nullptr, "a.jpg"))->visible = 0;
    std::string bytes;
    list.store(bytes);
    EXPECT_EQ(list.version, 1);
    ASSERT_EQ(bytes[0], 1);

    // Four bytes follow the list, and all four must still be unread after the load, so the list
    // has to find its end from its own contents and not from the end of the stream.
    std::istringstream in(bytes + "tail");
    trasterin reader(in);
    trasterlist back;
    // The stored folder is replaced by that of the map file: "C:\old\b.tif" comes back as
    // "/data/maps/b.tif". The extension stays, unlike with readparam.
    ASSERT_TRUE(back.load(reader, "/data/maps/K1.A"));
    EXPECT_EQ(reader.left(), 4u) << "the list ends where its last record does";
    EXPECT_EQ(names(back), (std::vector<std::string>{"/data/maps/a.jpg:0", "/data/maps/b.tif:1"}));
    EXPECT_TRUE(back.at(1)->bounds.equals(floatrect(1, 2, 3, 4)));
    ASSERT_EQ(back.at(1)->refpoints.count(), 1);
    EXPECT_EQ(back.at(1)->refpoints.at(0).east, 3);

    // Every cut is tried, from no bytes at all to one byte short. Records read before the cut must
    // not reach the list either.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::istringstream shortin(bytes.substr(0, n));
        trasterin shortreader(shortin);
        trasterlist damaged;
        EXPECT_FALSE(damaged.load(shortreader, "/m/x.a")) << n;
        EXPECT_EQ(damaged.count(), 0) << "a damaged list adds nothing";
    }
}

TEST(RasterList, NearestReferencePointOverTheVisibleRasters)
{
    trasterlist list;
    tbit *r = nullptr;
    EXPECT_EQ(list.nearestrefpoint(0, 0, &r), nullptr);

    // Both rasters map pixel (0, 0) to their north-west corner.
    auto make = [&](const char *name, tfloatrect rect) {
        // calcmapping works from the bounds and the pixel size, so both are set before it. The
        // points carry the map position (0, 0) in both rasters and could not tell them apart; what
        // differs is where their pixel is mapped.
        auto b = std::make_unique<tbit>(rect, nullptr, name);
        b->width = b->height = 100;
        b->calcmapping();
        b->refpoints.add(trefpoint(0, 0, 0, 0, b.get()));
        return list.add(std::move(b));
    };
    tbit *far = make("a.tif", floatrect(50, 0, 150, 100));
    tbit *near = make("b.tif", floatrect(10, 0, 110, 100));
    // Pixel (0, 0) lies at (50, 100) in the first raster and at (10, 100) in the second, so the
    // distances from (0, 100) are 50 and 10.
    trefpoint *p = list.nearestrefpoint(0, 100, &r);
    EXPECT_EQ(p, &near->refpoints.at(0));
    EXPECT_EQ(r, near);
    // The nearer point no longer counts once its raster is hidden, and the raster handed back
    // changes along with the point.
    near->visible = 0;
    EXPECT_EQ(list.nearestrefpoint(0, 100, &r), &far->refpoints.at(0));
    EXPECT_EQ(r, far);
}

} // namespace
