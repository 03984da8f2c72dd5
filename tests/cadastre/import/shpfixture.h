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

// A square ring with its lower left corner at (x, y), as GeoJSON coordinates.
inline std::string ring(double x, double y, double side)
{
    std::string out = "[";
    const auto pt = [&](double a, double b, const char *after) {
        out.append("[")
            .append(std::to_string(a))
            .append(",")
            .append(std::to_string(b))
            .append("]")
            .append(after);
    };
    pt(x, y, ",");
    pt(x + side, y, ",");
    pt(x + side, y + side, ",");
    pt(x, y + side, ",");
    pt(x, y, "]");
    return out;
}

inline std::string polygon(double x, double y, double side, std::string holes = {})
{
    return R"({"type":"Polygon","coordinates":[)" + ring(x, y, side) + holes + "]}";
}

// The attributes of the first layout.
inline std::string layout1(std::string_view id, int vtn, int vtz, int vs, std::string_view ntpn,
                           std::string_view ntpz, std::string_view mestnost)
{
    const std::string ekatte(id.substr(0, id.find('.')));
    return R"("ZЕКАТТЕ":")" + ekatte + R"(","KADIDENT":")" + std::string(id) + R"(","VTN":)" +
           std::to_string(vtn) + R"(,"VTZ":)" + std::to_string(vtz) + R"(,"VS":)" + std::to_string(vs) +
           R"(,"NTPN":")" + std::string(ntpn) + R"(","NTPZ":")" + std::string(ntpz) + R"(","MESTNOST":")" +
           std::string(mestnost) + R"(")";
}

// The properties of one land district as a district has them: squares of
// side metres side by side in rows of perrow, numbered in regions of a
// thousand, with their kinds, land uses and one of forty localities; every
// fiftieth has a hole that holds a property of its own.
inline std::vector<std::string> districtfeatures(std::string_view ekatte, int32_t count, double x, double y,
                                                 double side = 20, int32_t perrow = 250)
{
    static const char *const names[] = {"Дълбок дол", "Рид", "Горна ливада", "Старо лозе", "Кайряка"};
    std::vector<std::string> out;
    out.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const double px = x + (i % perrow) * side, py = y + (i / perrow) * side;
        const std::string id =
            std::string(ekatte) + "." + std::to_string(501 + i / 1000) + "." + std::to_string(1 + i % 1000);
        const std::string locality = std::string(names[i % 5]) + " " + std::to_string(i % 8);
        const int kind = 1 + i % 9, use = 2000 + 10 * (i % 40);
        const bool holed = i % 50 == 0 && i + 1 < count;
        const double inner = side / 4;
        out.push_back(
            feature(layout1(id, kind, kind, 1 + i % 12, std::to_string(use), std::to_string(use), locality),
                    polygon(px, py, side,
                            holed ? std::string(",").append(ring(px + inner, py + inner, inner)) : "")));
        if (holed) {
            ++i;
            const std::string inid = std::string(ekatte) + "." + std::to_string(501 + i / 1000) + "." +
                                     std::to_string(1 + i % 1000);
            out.push_back(feature(layout1(inid, 1, 1, 1, "2000", "2000", locality),
                                  polygon(px + inner, py + inner, inner)));
        }
    }
    return out;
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
