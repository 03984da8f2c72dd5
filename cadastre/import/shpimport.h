// The import of a shapefile of cadastral properties into a cadastral map
// file: every polygon's outer ring a property contour of its land district's
// first layer, its attributes the property's register row.
#pragma once

#include "cadastre/import/shpread.h"
#include "foundation/geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class tafile;
class tcadcontourlist;
class tcontour;
class tline;
class tmapwindow;
class tprogress;

namespace cadfiles
{
class tafilec;
class tzemllayer;
} // namespace cadfiles

// Whether the project holds the land district of the EKATTE code.
using tdistrictcheck = std::function<bool(std::string_view ekatte)>;

// A shapefile read into a cadastral map file: points converted to the file's
// system and origin, lines filed in the file.
class tshpafilecimport : public tshpreader
{
  public:
    tshpafilecimport(cadfiles::tafilec &file, const std::string &shapefile);

    // Shapes left out because a point of theirs could not be transformed.
    int32_t untransformed() const { return untransformed_; }

  protected:
    // Converts every point of the shape into the file's system, less its
    // origin, for addpart; false, with a line in the reading report, when a
    // point cannot be transformed: the shape is then left out.
    bool convertshape(const tshppolygon &shape);
    // A new line of the file with the part's points as convertshape left
    // them, not filed yet.
    tline *addpart(const tshppolygon &shape, int32_t part);

    cadfiles::tafilec &file_;
    int32_t layerkind_ = 1;
    cadfiles::tzemllayer *layer_ = nullptr;

  private:
    int32_t source_ = 0;
    bool transform_ = false;
    std::vector<tfloatpoint> points_;
    int32_t untransformed_ = 0;
};

class tshpcadimport : public tshpafilecimport
{
  public:
    tshpcadimport(cadfiles::tafilec &file, const std::string &shapefile, tdistrictcheck indistricts);

    // The attribute fields of the table's layout that it lacks, separated by
    // ", "; all of them when there is no table.
    std::string missingfields() const;

  protected:
    void addpolyline(const tshppolygon &shape) override;
    void addpolygon(const tshppolygon &shape) override;
    // The property's identifier and register row.
    virtual void recordcontour(tcontour &contour);
    // True when the record's district is one of the project's.
    virtual bool districtof();

  private:
    std::string districttext();
    std::string identifiertext();
    // Makes the district current, created when absent; a change of district
    // starts its first layer and its locality codes afresh.
    void makecurrent(const std::string &ekatte);
    int32_t localitycode(const std::string &name);

    tdistrictcheck indistricts_;
    int32_t nextlocality_ = 1;
    int32_t layout_ = 1;
    std::string lastdistrict_;
};

// Every contour of the list that lies inside another gets a cut-out reference
// naming it and joins its list of contours inside, as a walk over every
// ordered pair in the list's order gives them; only contours whose boxes
// meet are compared. The progress moves once per contour.
void cutoutsinside(tcadcontourlist &list, tprogress *progress);

// The import into the file; true when it has run, false (said) when the
// shapefile's .prj names no system the reader knows or a shapefile of
// polygons lacks an attribute field of its layout: the file is then as it
// was. Shapes with a point that cannot be transformed are left out, said
// once and listed in the reading report. indistricts answers for the
// project of the map file that will hold the file.
bool importshp(cadfiles::tafilec &file, const std::string &shapefile, tprogress *progress,
               const tdistrictcheck &indistricts);

// Installs the map window's shapefile reader. mapof gives the map file of the
// window that owns a cadastral file (null when none): its project's land
// districts decide which properties are taken.
void registershpimport(std::function<tafile *(tmapwindow *)> mapof);
