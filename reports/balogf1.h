// The OGF1 balance: the project's area by land kind (VP) and forest kind (VG),
// built into a temporary dBase table "BalOGF1.dbf" of one row per land kind,
// and report 9 ("rtBalOGF1"), which prints it as four tables with cumulative
// total lines and shares of the total area. The same balance feeds the
// project's 1ГТ table (gt1.h).
#pragma once

#include "platform/report/builder.h"
#include "platform/report/tableprinter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace db
{
class Table;
}

namespace reports
{

class TfRVRPTS;
struct treportsystem;

// One balance row in hundredths of a hectare: the areas of the forest kinds
// VG1 .. VG7 (index 0 .. 6).
struct tbalogf1row {
    int32_t vp = 0;
    std::array<int64_t, 7> vg{};
    // VG1 + VG2 + VG3 + VG4 + VG6 + VG7; forest kind 5 is not in it.
    int64_t total() const;
};

// The balance rows by land kind, as the build computes them from the
// project's sub-compartment table (code + "po.dbf") and species-row table
// (code + "dv.dbf") in the folder. Land kinds 1 and 2 are the two density
// classes of storey 2 of the sub-compartments stored with kind 1 or 2; the
// other kinds are those above 2 as stored. Raises the engine's error.
std::map<int32_t, tbalogf1row> computebalogf1(const std::filesystem::path &folder, const std::string &code);

// The temporary balance table of one report run, in a folder of its own
// under the system's temporary folder; the folder goes with this object.
class tbalogf1
{
  public:
    explicit tbalogf1(TfRVRPTS &module);
    ~tbalogf1();
    tbalogf1(const tbalogf1 &) = delete;
    tbalogf1 &operator=(const tbalogf1 &) = delete;

    // Builds "BalOGF1.dbf" anew from the project's tables and adds its area
    // to the module's total area. Raises the engine's error; the table is
    // then closed.
    void createogf1temptable();
    bool built() const { return table_ != nullptr; }
    // Adds the row totals of the whole table to the module's total area.
    void calctotalplosht();
    // Null before the build.
    db::Table *tBalOGF1() const { return table_.get(); }
    void close();
    // The folder (empty when it could not be made) and the table's file.
    const std::filesystem::path &folder() const { return folder_; }
    std::filesystem::path file() const;

    // The filter of the printed tables by the module's balance filter:
    // mode 1 land kinds below the limit, 2 equal to it, 3 above it, 4 from 7
    // to 9; any other mode every row.
    bool tBalOGF1FilterRecord(const db::Table &table) const;
    // "%6.1f" of a real field of the current row, "-" for 0.
    std::string tBalOGF1VG1GetText(const std::string &field) const;
    // "%6.1f" of an area, "-" for 0.
    static std::string areatext(double value);
    // The name of the land kind of the current row (nomenclature NVP).
    std::string VPNAME() const;
    // VG1 + VG2 + VG3 + VG4 + VG6 + VG7 of the current row.
    double rTotal() const;

    // The fields the rich-text copy shows, with their headings: the land
    // kind's name, VG1 .. VG4, VG6 and the row total (VP, VG5 and VG7 are
    // hidden).
    struct tfield {
        std::string name, label;
    };
    static const std::vector<tfield> &visiblefields();

  private:
    TfRVRPTS &module_;
    std::filesystem::path folder_;
    std::unique_ptr<db::Table> table_;
};

// The report system "rtBalOGF1" of a module.
std::unique_ptr<treportsystem> makertBalOGF1(TfRVRPTS &module);

// Registers "rtBalOGF1".
void registerbalogf1();

} // namespace reports
