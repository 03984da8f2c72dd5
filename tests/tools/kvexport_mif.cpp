// kvtool's MIF/MID export: the map file's sub-compartments through the
// program's writer, OUT without its extension as the base of the pair.
#include "exports/mifwriter.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "project/tables/dmdata.h"
#include "tests/tools/kvexports.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kvexports
{

int mif(tafile &map, const std::string &out, const std::vector<std::string> &options)
{
    if (options.size() > 1 || (options.size() == 1 && options[0] != "--geographic"))
        return 2;
    const bool geographic = !options.empty();
    const std::string base = out.substr(0, out.size() - 4);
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
    if (!writer.Export()) {
        std::fprintf(stderr, "kvtool: %s\n", cp1251::toutf8(writer.error()).c_str());
        return 1;
    }
    return 0;
}

} // namespace kvexports
