// The lists of sub-compartments: the full list (or the ones selected on the
// map), the list in state ownership, and the lists of one ownership kind or
// one territory kind; and the pieces the other list-like reports of the
// module share with them: the page header, the number texts of the cells,
// the lookup columns over a row source and the project's table names.
#pragma once

#include "foundation/cp1251.h"
#include "platform/report/builder.h"
#include "platform/report/rowsource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class T_DMData;
class T_dmNom;

namespace reports
{

class TfRVRPTS;

// A page header of the lists: centred 12 pt bold title lines, then the 8 pt
// italic line with the directorate and date at the left and the page text
// right-aligned, and the cursor put where the table starts (positions in mm
// from the paper's top-left corner).
struct tlistheader {
    std::vector<std::pair<double, std::string>> titles; // y, text
    double infoy = 0;
    double infox = 20;
    double rightgap = 16; // the page text ends this far before the paper's right edge
    std::string directorate = std::string("РДГ "_w);
    double tabley = 0;
    double tablex = 20;
};
void printlistheader(report::Builder &builder, const tlistheader &header, const TfRVRPTS &module);
// "в " + the unit's kind + two blanks + the unit's name: the second title line.
std::string unitline(const TfRVRPTS &module);
// The kind of unit, two blanks and the unit's name.
std::string unitname(const TfRVRPTS &module);

// "%10.1f" with the program's decimal separator.
std::string tenthstext(double value);

// A row source with computed columns over another one: a field the map holds
// is answered by its function, every other field by the inner source.
class tlookuprows : public report::RowSource
{
  public:
    using tcolumn = std::function<std::string(const report::RowSource &inner)>;
    tlookuprows(report::RowSource &inner, std::map<std::string, tcolumn, std::less<>> columns)
        : inner_(inner), columns_(std::move(columns))
    {
    }
    bool next() override { return inner_.next(); }
    std::string text(std::string_view field) const override;
    double number(std::string_view field) const override;

  private:
    report::RowSource &inner_;
    std::map<std::string, tcolumn, std::less<>> columns_;
};

// NAME by code of a nomenclature table (a component of the nomenclature
// module: "tNVS" ...) or of the project's land districts; empty without the
// module or the table.
std::map<int64_t, std::string> codenames(const T_dmNom *nom, std::string_view component,
                                         std::string_view keyfield);
std::map<int64_t, std::string> landdistrictnames(const T_DMData &data);
// The name of a code's row, empty when there is none.
std::string namebycode(const std::map<int64_t, std::string> &names, std::string_view code);

// The quoted file name of a project table of the data module ("tpo",
// "tOtdeli") for a statement over its folder; a name that could not be a
// table's is refused.
std::string quotedprojecttable(const T_DMData &data, std::string_view component);

void registerspislists();

} // namespace reports
