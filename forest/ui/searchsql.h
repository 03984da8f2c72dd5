// The conditions of the search forms over local SQL: a field compared with
// what the user typed, every value a bound parameter and every field name one
// the form fixes, so nothing typed becomes part of the statement.
#pragma once

#include "foundation/objects.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db
{
class Query;
}

// A criterion with a switch and two inclusive bounds as typed (Windows-1251);
// a blank bound is open.
struct trangecriterion {
    bool on = false;
    std::string low, high;
};

// A bound that is no number of its kind; the message names it.
class tsearchvalueerror : public tgeneralerror
{
  public:
    using tgeneralerror::tgeneralerror;
};

class tsqlwhere
{
  public:
    enum tkind { whole, decimal };
    using tvalue = std::variant<int64_t, double>;

    // Reads a bound: digits for a whole number; for a decimal one a comma
    // stands for the point. Blank gives false; anything else that is no
    // number throws tsearchvalueerror.
    static bool number(std::string_view typed, tkind kind, tvalue &value);

    // field BETWEEN low AND high, field >= low or field <= high as the
    // switched-on criterion's bounds are given; nothing when it is off or
    // both are blank.
    void range(std::string_view field, const trangecriterion &criterion, tkind kind);
    // field = value, nothing for a blank text.
    void equal(std::string_view field, std::string_view typed, tkind kind = whole);
    // A fixed condition of the form's own, with its values.
    void add(std::string condition, std::vector<tvalue> values = {});

    // " WHERE a AND b", or empty.
    std::string text() const;
    // Binds the values from the first parameter on.
    void bind(db::Query &query, int first = 1) const;
    const std::vector<tvalue> &values() const { return values_; }

  private:
    std::vector<std::string> conditions_;
    std::vector<tvalue> values_;
};

// A code and its name, for the lists beside the fields and the names of the
// results.
struct tcodename {
    int64_t code = 0;
    std::string name;
};
// The rows of a code table (the code field and NAME); empty when the file
// is not there.
std::vector<tcodename> readcodenames(const std::filesystem::path &file, const char *codefield);
// The name of a code in the list; empty when it has none.
std::string codename(const std::vector<tcodename> &list, int64_t code);
