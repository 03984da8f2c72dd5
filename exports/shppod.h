// The two sub-compartment layers of the shapefile export: the walk over the
// compartments' contours and each contour's attribute row, with every value
// read from the project's tables and named through the nomenclature.
#pragma once

#include "exports/shpwriter.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class tpodbfile;
class tcontour;

namespace exports
{

class tshpsubcompartments
{
  public:
    explicit tshpsubcompartments(tshpo &writer);
    ~tshpsubcompartments();
    tshpsubcompartments(const tshpsubcompartments &) = delete;
    tshpsubcompartments &operator=(const tshpsubcompartments &) = delete;

    void run();

  private:
    using trow = std::vector<std::pair<std::string_view, std::string>>;

    // The row's values; raises when a table cannot be read.
    trow podrow(const std::string &pidprefix, const std::string &otdelname, const tcontour &contour);
    trow nasrow(const std::string &otdelname, const tcontour &contour);
    void speciesfields(const std::string &otdelname, const tcontour &contour, trow &row);
    void loadspecies();
    void loadlanddistricts();

    tshpo &writer_;
    bool full_;
    std::unique_ptr<tpodbfile> pod_;
    // The first five species rows of each sub-compartment by the trimmed
    // compartment and sub-compartment keys, in the order of their NUMBER;
    // each row as the texts of its group's fields.
    struct tspecies {
        int64_t number = 0;
        std::vector<std::string> values;
    };
    std::map<std::pair<std::string, std::string>, std::vector<tspecies>> species_;
    std::map<int64_t, std::string> landdistricts_;
    // The table's column of each value of a row, by position.
    std::vector<int> columns_;
};

} // namespace exports
