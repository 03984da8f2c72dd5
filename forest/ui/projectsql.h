// The project tables the nomenclature chooser and its edit dialogs change,
// reached through local SQL in the project folder: a table is named by the
// project code and a suffix ("tu", "ze", "po"), quoted, and every value is a
// bound parameter.
#pragma once

#include "platform/db/sql.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class tafile;

// The project folder (with its separator) and the two-character code.
struct tprojectplace {
    std::string folder;
    std::string code;
};
// The folder of the map file and the code of its project holder.
tprojectplace projectplace(const tafile &map);

class tprojectsql
{
  public:
    // db::SqlError when the code cannot name a table.
    explicit tprojectsql(const tprojectplace &place);

    db::Database &database() { return *database_; }
    // The quoted name of the project's table with the suffix.
    std::string table(std::string_view suffix) const;
    // A row of the table whose integer column holds the value.
    bool hasrow(std::string_view suffix, std::string_view column, int64_t value);

  private:
    tprojectplace place_;
    std::unique_ptr<db::Database> database_;
};
