// MapInfo interchange pairs of a map file: a MIF file with the header and one
// region per sub-compartment contour, and a MID file with the contour's row of
// keys, areas and coded values named from the nomenclature, in the same order.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/objects.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class T_DMData;
class tafile;
class tcontour;

// One attribute column: its name and its least CHAR width.
struct tmifcolumn {
    std::string_view name;
    std::string_view width;
};
inline constexpr int32_t mifpodcolumncount = 19;
extern const std::array<tmifcolumn, mifpodcolumncount> mifpodcolumns;

// red * 65536 + green * 256 + blue, each component modulo 256.
int32_t mifcolor(int32_t red, int32_t green, int32_t blue);
// Each component of the colour moved towards white: 255 - (255 - c) * p / 100,
// rounded; the result as mifcolor.
int32_t lightencolor(tcolor colour, int32_t percent);

class tmifwriter : public tbaseobj
{
  public:
    tmifwriter() = default;
    ~tmifwriter() override;

    // extents: first x, first y, second x, second y relative to the origin.
    void init(const std::string &basename, const tmifcolumn *columns, int32_t columncount, bool geographic,
              const std::array<float, 4> &extents, const std::array<float, 2> &origin);
    void initmap(const std::string &basename, const tmifcolumn *columns, int32_t columncount, tafile *map,
                 bool geographic, bool all);
    // The sub-compartments of the map file into basename.mif and basename.mid;
    // all false: only the selected contours.
    void initpod(const std::string &basename, tafile *map, bool geographic, bool all);
    // The module whose land-district table names ZEML; without one ZEML is empty.
    void setdata(T_DMData *data) { data_ = data; }

    // The whole export. Both files are made beside the targets and take their
    // names only when everything was written: false, the reason in error()
    // and any earlier pair as it was, otherwise.
    bool Export();
    const std::string &error() const { return error_; }
    // Regions written by the last export.
    int32_t written() const { return written_; }

  protected:
    void openfiles();
    void writeheader();
    void appendregions();
    virtual void writeobjects();
    // polygons: an owning collection of closed point buffers, the outer ring first.
    void writeregion(const tcollection &polygons, tcolor colour, int32_t percent);
    void writecontour(const tcontour &contour, const std::string &otdel);
    // Renames the finished files over the targets when commit is set,
    // otherwise removes them; clears both open marks.
    void closefiles(bool commit);

  private:
    struct tfile {
        std::string target; // native path
        std::string temp;
        std::FILE *handle = nullptr;
    };
    void put(tfile &file, std::string_view text);
    void line(tfile &file, std::string_view text);
    void writerow(const std::vector<std::string> &values);
    void opentemp(tfile &file, const std::string &target);
    void finish(tfile &file);
    void discard(tfile &file);
    std::string pointtext(double x, double y) const;

    std::string basename_;
    bool mifopen_ = false;
    bool midopen_ = false;
    bool geographic_ = false;
    // The regions are written into body_ first: the header's column widths
    // grow to the longest value, known only once every row is written.
    tfile mif_, body_, mid_;
    const tmifcolumn *columns_ = nullptr;
    int32_t columncount_ = 0;
    std::vector<size_t> longest_;
    std::array<float, 4> extents_{};
    std::array<float, 2> origin_{};
    tafile *map_ = nullptr;
    bool all_ = true;
    T_DMData *data_ = nullptr;
    std::string error_;
    int32_t written_ = 0;
};
