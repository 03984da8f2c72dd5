// The raster list of a map's ini file is read at every map opened: any bytes
// must give a list whose names are all different, and the list written back
// and read again must name the same rasters.
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/rasterlist.h"
#include "platform/ini/inifile.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> names(const trasterlist &list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i)
        out.push_back(list.at(i)->filenameonly());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ini::IniFile file;
    file.settext(std::string(reinterpret_cast<const char *>(data), size));
    trasterlist list;
    list.loadini(file);
    const std::vector<std::string> read = names(list);
    fuzzsupport::check(std::set<std::string>(read.begin(), read.end()).size() == read.size());
    ini::IniFile written;
    list.saveini(written);
    trasterlist again;
    again.loadini(written);
    fuzzsupport::check(names(again) == read);
    return 0;
}
