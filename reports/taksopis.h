// The taxation description of one sub-compartment (report 12): the header
// block with its identification and coded properties written out, the table
// of its present species composition with the totals, and the closing blocks
// with the damages, the planned cuts, the afforestation, the forms for hand
// entries and the system-and-date line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class T_DMData;
class tdmquery;
namespace db
{
class Table;
}

namespace reports
{

class tdescriptionnames;

// A field of a table's current row as a number; 0 when the table lacks it or
// it is blank or no number.
double fieldnumber(const db::Table &table, std::string_view field);
// The same for a query's current row.
double querynumber(const tdmquery &query, std::string_view field);

// Opens the data module's species-row query ("qDV") or composition query
// ("qCO") on the rows of the current sub-compartment in their order; null
// without a sub-compartment. A query that fails raises its error.
tdmquery *opensubcompartmentrows(T_DMData &data, std::string_view query);

// A number cell of the species table: the display text up to its first
// blank (the unit dropped), "-" for 0 or nothing. A text cell (number false)
// keeps its words.
std::string TPTaksOpisURowSetup(std::string_view text, bool number);
// The usage percentage of the total row: usage over stock in per cent,
// rounded to a multiple of 5 (a half-way value to the multiple of 10); "-"
// without stock.
std::string TPTaksOpisprocentFooterSetup(double usagetotal, double stocktotal);
// "Държавна собственост", "Общинска собственост", or the kind's name with
// " собственост"; empty for a kind the nomenclature lacks.
std::string ownershiptext(int64_t vs, const tdescriptionnames &names);
// The structure and the state of the stand in one text.
std::string structuretext(int64_t stroej, int64_t status, const tdescriptionnames &names);

void registertaksopis();

} // namespace reports
