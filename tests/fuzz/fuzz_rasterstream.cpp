// Raster records and binary raster lists are read from map files of any
// origin: any bytes must read without harm, a record that reads must write
// back to exactly its bytes, and a list settles after one pass.
#include "fuzzsupport.h"
#include "mapdoc/raster/rasterio.h"
#include "mapdoc/raster/rasterlist.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);

    {
        std::istringstream in(input);
        trasterin reader(in);
        tbit raster(tfloatrect{}, nullptr, "");
        if (raster.load(reader)) {
            std::string out;
            raster.store(out);
            fuzzsupport::check(out == input.substr(0, reader.consumed()));
        }
    }

    std::istringstream in(input);
    trasterin reader(in);
    trasterlist list;
    if (!list.load(reader, "/maps/K1.A"))
        return 0;
    std::string first;
    list.store(first);
    std::istringstream again(first);
    trasterin reader2(again);
    trasterlist second;
    fuzzsupport::check(second.load(reader2, "/maps/K1.A"));
    std::string back;
    second.store(back);
    // Names gain the folder of the file read on the first pass only.
    fuzzsupport::check(second.count() == list.count());
    std::istringstream third(back);
    trasterin reader3(third);
    trasterlist settled;
    fuzzsupport::check(settled.load(reader3, "/maps/K1.A"));
    std::string last;
    settled.store(last);
    fuzzsupport::check(last == back);
    return 0;
}
