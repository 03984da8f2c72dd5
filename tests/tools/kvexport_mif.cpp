// kvtool's MIF/MID export: the map file's sub-compartments through the
// program's writer, OUT without its extension as the base of the pair.
#include "exports/mifwriter.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "project/tables/dmdata.h"
#include "tests/tools/kvtool.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

int exportmif(int argc, char **argv)
{
    if (argc != 4 && !(argc == 5 && std::string_view(argv[4]) == "--geographic"))
        return kvtoolfail("usage: kvtool export MAP.A OUT.mif [--geographic]");
    const bool geographic = argc == 5;
    std::string base = kvtoolpath(argv[3]);
    base.erase(base.size() - 4);
    return kvtoolwithmap(argv[2], [&](tafile &map) {
        // The land districts' names come from the project's own table.
        std::unique_ptr<T_DMData> data;
        if (map.gs().hascode()) {
            std::string folder, name, extension;
            splitfilename(map.name, folder, name, extension);
            data = std::make_unique<T_DMData>(folder, map.gs().code());
        }
        tmifwriter writer;
        writer.initpod(base, &map, geographic, true);
        writer.setdata(data.get());
        if (!writer.Export())
            return kvtoolfail(cp1251::toutf8(writer.error()));
        return 0;
    });
}
