// The shapefile reader: the .shp, its .shx, its .dbf and its .prj read record
// by record, each shape handed to an operation that a descendant fills in,
// the attribute table's cursor moved in step, and a reading report written
// beside the shapefile.
#pragma once

#include "cadastre/import/shpformat.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class tprogress;
namespace db
{
class Table;
}

// A polyline or polygon record. parts holds one more entry than numparts,
// the number of points, so that part i runs from parts[i] to parts[i + 1] - 1.
struct tshppolygon {
    struct tpoint {
        double x = 0, y = 0;
    };
    int32_t shapetype = 0;
    double box[4] = {0, 0, 0, 0};
    int32_t numparts = 0;
    int32_t numpoints = 0;
    std::vector<int32_t> parts;
    std::vector<tpoint> points;
};

class tshpreader
{
  public:
    // Names from the .shp's full path; the report is created anew, the
    // record count read from the .shx, the shape type from the .shp, the
    // system from the .prj, and the attribute table opened when there is one.
    explicit tshpreader(const std::string &shapefile);
    virtual ~tshpreader();
    tshpreader(const tshpreader &) = delete;
    tshpreader &operator=(const tshpreader &) = delete;

    // Every record to the operation of its shape kind. A damaged file is
    // said with its name and ends the reading; what was read stays.
    void readall(tprogress *progress);

    const std::string &shapefile() const { return shapefile_; }
    const std::string &dbfname() const { return dbfname_; }
    const std::string &folder() const { return folder_; }
    // -1 when the .shp does not exist.
    int32_t shapetype() const { return shapetype_; }
    const shp::theader &header() const { return header_; }
    int32_t recordcount() const { return recordcount_; }
    bool hasdbf() const { return table_ != nullptr; }
    // Index of the system table; -1 when there is no .prj.
    int32_t csystem() const { return csystem_; }
    // True when there is a .prj whose first line names none of the systems
    // the reader knows (the system is then 0).
    bool prjunknown() const { return prjunknown_; }
    // The reading report beside the shapefile.
    const std::string &reportfile() const { return reportfile_; }
    int32_t currentrecord() const { return currentrecord_; }

    // The system a .prj's first line names (0 when it names none).
    static int32_t prjsystem(std::string_view firstline);

  protected:
    virtual void addpoint(double x, double y, double z);
    virtual void addpolyline(const tshppolygon &shape);
    virtual void addpolygon(const tshppolygon &shape);

    // The current record's attributes; null without a table.
    db::Table *table() const { return table_.get(); }
    // A column of the current row as Windows-1251 text (trailing blanks cut),
    // whatever the .cpg names; db::Error when the table lacks the column.
    std::string fieldtext(std::string_view name) const;
    // True when the attribute table has the field.
    bool hasfield(std::string_view name) const;
    // One line of the reading report.
    void report(std::string_view line);

    bool movecursor = false;
    bool ringcontours = false;

  private:
    void reportheader(const shp::theader &h);
    // False when the record's bytes are not all there.
    bool readrecord(const std::string &shp, size_t &at, const std::string &shx, size_t &shxat, bool &stop);

    std::string shapefile_, dbfname_, folder_;
    int32_t shapetype_ = -1;
    shp::theader header_;
    int32_t recordcount_ = 0;
    int32_t csystem_ = -1;
    bool prjunknown_ = false;
    std::string reportfile_;
    std::unique_ptr<db::Table> table_;
    bool utf8_ = false;
    std::ofstream report_;
    int32_t currentrecord_ = 0;
    tshppolygon shape_;
};
