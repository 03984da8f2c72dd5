// The shapefile layout shared by its reader and its writers: the 100-byte main
// header of the .shp and the .shx, the shape types, the record header and the
// byte orders the format mixes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace shp
{

inline constexpr int32_t filecode = 9994;
inline constexpr int32_t version = 1000;
inline constexpr size_t headersize = 100;
// Record number and content length, both big-endian.
inline constexpr size_t recordheadersize = 8;
// Offset and content length of one .shx entry, big-endian, in 16-bit words.
inline constexpr size_t indexentrysize = 8;

enum shapetype : int32_t {
    nullshape = 0,
    point = 1,
    polyline = 3,
    polygon = 5,
    multipoint = 8,
    pointz = 11,
    polylinez = 13,
    polygonz = 15,
    multipointz = 18,
    pointm = 21,
    polylinem = 23,
    polygonm = 25,
    multipointm = 28,
    multipatch = 31,
};

// Bytes of a polyline or polygon record before its part starts: type, box,
// number of parts, number of points.
inline constexpr size_t polyfixedsize = 4 + 4 * 8 + 4 + 4;
inline constexpr size_t pointsize = 16;

inline uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Little-endian and big-endian values at p; the caller has checked the bytes.
inline int32_t getle32(const char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = swap32(v);
    return int32_t(v);
}
inline int32_t getbe32(const char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        v = swap32(v);
    return int32_t(v);
}
inline double getledouble(const char *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = (uint64_t(swap32(uint32_t(v))) << 32) | swap32(uint32_t(v >> 32));
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// The main header as laid out in the file; words 0 to 6 big-endian in the
// standard, the rest little-endian.
struct theader {
    int32_t filecode = 0;
    std::array<int32_t, 5> unused{};
    int32_t filelength = 0; // in 16-bit words
    int32_t version = 0;
    int32_t shapetype = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0, zmin = 0, zmax = 0, mmin = 0, mmax = 0;
};

// The header of the first headersize bytes. The first seven words are taken
// in machine order and swapped only when the file code is neither 0 nor
// filecode, so a header some program wrote little-endian reads as well.
theader readheader(std::string_view bytes);

} // namespace shp
