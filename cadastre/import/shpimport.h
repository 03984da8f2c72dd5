// The import of a shapefile of cadastral properties into a cadastral map
// file: every polygon's outer ring a property contour of its land district's
// first layer, its attributes the property's register row.
#pragma once

#include "cadastre/import/shpread.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class tafile;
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

  protected:
    // The shapefile's point in the file's system, less its origin.
    void convert(double x, double y, float &fx, float &fy) const;
    // A new line of the file with the part's points, not filed yet.
    tline *addpart(const tshppolygon &shape, int32_t part);

    cadfiles::tafilec &file_;
    int32_t layerkind_ = 1;
    cadfiles::tzemllayer *layer_ = nullptr;

  private:
    int32_t source_ = 0;
    bool transform_ = false;
};

class tshpcadimport : public tshpafilecimport
{
  public:
    tshpcadimport(cadfiles::tafilec &file, const std::string &shapefile, tdistrictcheck indistricts);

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

// The import into the file; true when it has run. indistricts answers for the
// project of the map file that will hold the file.
bool importshp(cadfiles::tafilec &file, const std::string &shapefile, tprogress *progress,
               const tdistrictcheck &indistricts);

// Installs the map window's shapefile reader. mapof gives the map file of the
// window that owns a cadastral file (null when none): its project's land
// districts decide which properties are taken.
void registershpimport(std::function<tafile *(tmapwindow *)> mapof);
