// Shared by the shapefile tests: shapefiles made at test time by ogr2ogr from
// GeoJSON written here, small raw files for what ogr2ogr never writes, and
// the answers of the outside tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace shptest
{

namespace fs = std::filesystem;

inline bool hastool(const char *name)
{
    return fs::exists(std::string("/usr/bin/") + name);
}

#define KV_NEEDS_TOOL(name)                                                                                  \
    if (!shptest::hastool(name))                                                                             \
    GTEST_SKIP() << name << " is not installed (gdal-bin, libxml2-utils, proj-bin)"

inline std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writebytes(const fs::path &p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Standard output of a command; empty when it failed.
inline std::string run(const std::string &command)
{
    std::string out;
    if (FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        if (pclose(pipe) != 0)
            out.clear();
    }
    return out;
}

// A GeoJSON feature: properties as JSON text, geometry as JSON text.
inline std::string feature(std::string_view properties, std::string_view geometry)
{
    return std::string(R"({"type":"Feature","properties":{)") + std::string(properties) + R"(},"geometry":)" +
           std::string(geometry) + "}";
}

// The features (UTF-8) through ogr2ogr into dir/name.shp; options go to
// ogr2ogr as given (-a_srs, -lco ENCODING=...); without -a_srs there is no
// .prj. False when ogr2ogr failed.
inline bool makeshapefile(const fs::path &dir, std::string_view name,
                          const std::vector<std::string> &features,
                          std::string_view options = "-lco ENCODING=CP1251")
{
    std::string json = R"({"type":"FeatureCollection","features":[)";
    for (size_t i = 0; i < features.size(); ++i)
        json += (i ? "," : "") + features[i];
    json += "]}";
    const fs::path source = dir / (std::string(name) + ".geojson");
    writebytes(source, json);
    const fs::path target = dir / (std::string(name) + ".shp");
    const std::string command = "ogr2ogr -f \"ESRI Shapefile\" " + std::string(options) + " '" +
                                target.string() + "' '" + source.string() + "' && echo ok";
    if (run(command).find("ok") == std::string::npos || !fs::exists(target))
        return false;
    // GeoJSON is WGS 84 to ogr2ogr: a file meant to have no system loses the .prj.
    if (options.find("-a_srs") == std::string_view::npos)
        fs::remove(dir / (std::string(name) + ".prj"));
    return true;
}

// Raw files: big-endian and little-endian words and doubles.
inline void putbe(std::string &s, int32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += char((uint32_t(v) >> (8 * i)) & 0xFF);
}
inline void putle(std::string &s, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char((uint32_t(v) >> (8 * i)) & 0xFF);
}
inline void putdouble(std::string &s, double v)
{
    char b[8];
    std::memcpy(b, &v, 8);
    s.append(b, 8);
}

// A main header; the first seven words big-endian unless littlecode.
inline std::string header(int32_t type, int32_t filewords, bool littlecode = false)
{
    std::string s;
    const auto word = [&](int32_t v) { littlecode ? putle(s, v) : putbe(s, v); };
    word(9994);
    for (int i = 0; i < 5; ++i)
        word(0);
    word(filewords);
    putle(s, 1000);
    putle(s, type);
    for (double v : {1.0, 2.0, 30.0, 40.0, 0.0, 0.0, 0.0, 0.0})
        putdouble(s, v);
    return s;
}

// A .shp and .shx of the given record contents (each starting with its
// shape type), numbered from 1.
inline void writeraw(const fs::path &shpfile, int32_t type, const std::vector<std::string> &contents,
                     bool littlecode = false)
{
    std::string body, index;
    size_t offset = 100;
    for (size_t i = 0; i < contents.size(); ++i) {
        putbe(body, int32_t(i + 1));
        putbe(body, int32_t(contents[i].size() / 2));
        body += contents[i];
        putbe(index, int32_t(offset / 2));
        putbe(index, int32_t(contents[i].size() / 2));
        offset += 8 + contents[i].size();
    }
    writebytes(shpfile, header(type, int32_t((100 + body.size()) / 2), littlecode) + body);
    fs::path shx = shpfile;
    shx.replace_extension(".shx");
    writebytes(shx, header(type, int32_t((100 + index.size()) / 2), littlecode) + index);
}

// A point record's content.
inline std::string pointrecord(double x, double y)
{
    std::string s;
    putle(s, 1);
    putdouble(s, x);
    putdouble(s, y);
    return s;
}

} // namespace shptest
