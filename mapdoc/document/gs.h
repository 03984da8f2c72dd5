// The project-database holder of a map: the forestry-enterprise code, its
// names from the nomenclature and the thirteen project tables beside the map
// file, reached through the project store's registered service.
#pragma once

#include "foundation/objects.h"
#include "mapdoc/services/projectsvc.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class tgs : public tbaseobj
{
  public:
    // The code as given; names looked up; no tables.
    explicit tgs(std::string_view code);
    ~tgs() override;
    tgs(const tgs &) = delete;
    tgs &operator=(const tgs &) = delete;

    // The code upper-cased, the names looked up again and the thirteen tables
    // made anew for the map file. A failure is shown and leaves the holder as
    // far as it got.
    void open(std::string_view code, const std::string &mapname);
    // Every table but the balance is open and holds no record.
    bool tablesok();
    // Empties every present table.
    void refreshtables();
    // The row and 1, or a cleared record and 0 (also when there is no table).
    int readpodrec(std::string_view otdel, std::string_view pod, bool mik, tpodfields &rec);
    // The row, or a cleared record when there is no table.
    void readotdelrec(std::string_view otdel, totdfields &rec);
    // Releases the tables.
    void closetables();

    const std::string &code() const { return code_; }
    // The code trimmed is not empty.
    bool hascode() const;
    const std::string &name() const { return name_; }
    int32_t kind() const { return kind_; }
    const std::string &rdgcode() const { return rdgcode_; }
    const std::string &rdgname() const { return rdgname_; }
    const std::string &ekatte() const { return ekatte_; }

    // Null while not opened.
    tprojecttable *table(tgstable which) const { return tables_[size_t(which)].get(); }
    tpodtable *pod() const;
    totdtable *otd() const;
    tlrtable *lr() const;

  private:
    void lookupnames();

    std::string code_;
    std::string name_;
    int32_t kind_ = 0;
    std::string rdgcode_;
    std::string rdgname_;
    std::string ekatte_;
    std::array<std::unique_ptr<tprojecttable>, gstablecount> tables_;
};
