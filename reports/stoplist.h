// The management sheet and the planimetry list, and the balancing of areas
// they do first: the hectares of a compartment's sub-compartments (and of a
// sheet's compartments) are worked out again from the square metres and
// corrected in steps of 0.1 ha so that the rounded parts add up to the
// rounded whole, and written back into the project's tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class T_DMData;

namespace reports
{

// The sheet of the management sheet report (0: none typed); the output
// dialog stores it before the run.
int32_t &managementsheetnumber();
// The compartment of the last planimetry list; its rich-text copy reads it.
std::string &planimetrycompartment();

// Square metres in tenths of a hectare, halves to the even tenth.
int64_t squaremetrestenths(int64_t squaremetres);

// Hands the difference between the sum of the parts and the target out in
// steps of one tenth, one step to each of the parts with the largest keys
// (equal keys in their order). False, with nothing changed, when there are
// more steps than parts.
bool spreadtenths(std::vector<int64_t> &tenths, const std::vector<int64_t> &keys, int64_t target);

struct tareabalance {
    double hectares = 0;
    int64_t squaremetres = 0;
};

// Balances the sub-compartments of one compartment and writes their XA; the
// compartment's rounded hectares and its square metres. A compartment whose
// parts cannot be balanced is reported with the message and keeps the
// hectares of its square metres.
tareabalance BalanceSubcompartmentAreas(T_DMData &data, std::string_view compartment);
// Balances every compartment of the management sheet (SL; 0 takes those
// without a sheet) and the sheet's compartments among themselves, writing
// XA and AREA of the compartments.
void BalanceStopListAreas(T_DMData &data, int32_t sheet);
// The number of sub-compartment rows of every compartment, by OTDEL.
std::map<std::string, int32_t> SubcompartmentCount(T_DMData &data);

void registerstoplist();

} // namespace reports
