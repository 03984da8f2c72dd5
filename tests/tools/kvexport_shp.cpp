// kvtool's shapefile export: every layer of the map, through the writers the
// graphics export dialog calls, as the sets OUTpod, OUTnas, OUTtexts,
// OUTsings and OUTlines beside OUT.shp.
#include "tests/tools/kvexport_shp.h"

#include "exports/shpexport.h"
#include "foundation/cp1251.h"

#include <cstdio>

bool kvexportshp(tafile &map, const std::string &base, bool geographic)
{
    for (int layer = 1; layer <= 5; ++layer) {
        std::string error;
        if (!exports::exportshplayer(layer, base, map, geographic, true, error)) {
            std::fprintf(stderr, "kvtool: %s\n", cp1251::toutf8(error).c_str());
            return false;
        }
        std::printf("%s.shp\n", cp1251::toutf8(exports::shplayerbase(layer, base)).c_str());
    }
    return true;
}
