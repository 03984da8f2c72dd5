// The shapefile main header.
#include "cadastre/import/shpformat.h"

namespace shp
{

theader readheader(std::string_view bytes)
{
    theader h;
    // Input shorter than the header gives one with every field zero.
    if (bytes.size() < headersize)
        return h;
    const char *p = bytes.data();
    std::array<int32_t, 7> words{};
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = getle32(p + 4 * i);
    // In standard order 9994 is the bytes 00 00 27 0A, which getle32 reads as 0x0A270000; being
    // neither 0 nor filecode, it has all seven words swapped, the file length included.
    if (words[0] != 0 && words[0] != filecode)
        for (int32_t &w : words)
            w = int32_t(swap32(uint32_t(w)));
    h.filecode = words[0];
    for (size_t i = 0; i < h.unused.size(); ++i)
        h.unused[i] = words[i + 1];
    h.filelength = words[6];
    h.version = getle32(p + 28);
    h.shapetype = getle32(p + 32);
    double *box[] = {&h.xmin, &h.ymin, &h.xmax, &h.ymax, &h.zmin, &h.zmax, &h.mmin, &h.mmax};
    for (size_t i = 0; i < 8; ++i)
        *box[i] = getledouble(p + 36 + 8 * i);
    return h;
}

} // namespace shp
