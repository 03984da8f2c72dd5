// The shapefile writer: the elements of one map file as one shapefile set per
// layer (.shp, .shx, .dbf and their .cpg and .prj companions). Main and index
// file are built in memory, the attribute table is written beside them under
// a temporary name, and the whole set replaces the files of an earlier export
// only when every file was written.
#pragma once

#include "foundation/objects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class tafile;
class tcontour;
class totdel;

namespace exports
{

struct tshpfield {
    std::string_view name;
    int32_t width;
};

// The attribute fields of each layer, in table order.
std::span<const tshpfield> shppodfields();
std::span<const tshpfield> shpnasfields();
std::span<const tshpfield> shplinefields();
std::span<const tshpfield> shpsignfields();
std::span<const tshpfield> shptextfields();
// A text's placement code (0..8) as its align value.
inline constexpr std::array<std::string_view, 9> shpalignnames = {"LB", "CB", "RB", "LT", "CT",
                                                                  "RT", "LC", "CC", "RC"};

// The projection text of a set; empty when the map's system has none.
std::string shpprojection(int32_t csystem, bool geographic);
// The code page companion's content.
inline constexpr std::string_view shpcodepage = "CP1251";
// The language-driver byte of the attribute table (Windows-1251).
inline constexpr uint8_t shpdbfdriver = 0x57;

class tshpsubcompartments;

class tshpo : public tbaseobj
{
  public:
    enum class tlayer { pod, nas, lines, signs, texts };

    // The layer's writer over the map; base: the outputs' path without
    // extension (Windows-1251). all: every element, not only the selected.
    static std::unique_ptr<tshpo> initpod(std::string base, bool all, bool geographic, tafile &map);
    static std::unique_ptr<tshpo> initnas(std::string base, bool all, bool geographic, tafile &map);
    static std::unique_ptr<tshpo> initlines(std::string base, bool all, bool geographic, tafile &map);
    static std::unique_ptr<tshpo> initsigns(std::string base, bool all, bool geographic, tafile &map);
    static std::unique_ptr<tshpo> inittexts(std::string base, bool all, bool geographic, tafile &map);
    ~tshpo() override;

    // Writes the set. Raises tgeneralerror (Windows-1251 text) when it could
    // not be written; the files of an earlier export then stay as they were.
    void exportset();

    int32_t recordcount() const { return recordcount_; }

  private:
    friend class tshpsubcompartments;

    tshpo(tlayer layer, std::string base, bool all, bool geographic, tafile &map);

    // The map point (relative to the origin) in the file's coordinates.
    void convert(float x, float y, double &outx, double &outy) const;

    void writeheaders();
    void writerecheader(int32_t contentbytes);
    void extendbox(const std::array<double, 4> &box);
    void writepointrec(double x, double y);
    // parts: the start index of each part in xs/ys.
    void writepolyrec(const std::vector<int32_t> &parts, const std::vector<double> &xs,
                      const std::vector<double> &ys);

    bool contourshape(tcontour &contour);
    void writelines();
    void writesigns();
    void writetexts();

    // The attribute row: begun, fields set by name or position (a value
    // longer than its field is cut), written after the table's rows.
    void beginrow();
    void setfield(std::string_view name, std::string_view value);
    int column(std::string_view name) const;
    void setfield(int column, std::string_view value);
    void postrow();

    tlayer layer_;
    std::string base_;
    bool all_;
    bool geographic_;
    tafile *map_;
    int32_t shapetype_;
    std::span<const tshpfield> fields_;
    int32_t csystem_;

    std::string shp_, shx_;
    int32_t recordcount_ = 0;
    bool hasbox_ = false;
    std::array<double, 4> box_{};
    // The attribute table: its header made by the dBase layer, its rows
    // streamed to the file written aside.
    class tattributes;
    std::unique_ptr<tattributes> table_;
};

} // namespace exports
