// The acceptance protocol: every compartment of the project with the number,
// area and names of its sub-compartments, the findings of the last test
// counted by class of error, the stage of the test and the signature block of
// the firm that handed the data over and of the administration that took it.
#pragma once

#include "platform/report/builder.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class T_DMData;

namespace reports
{

// The texts of the protocol's closing block (Windows-1251); the program's
// protocol settings supply them, a run without them the defaults below.
struct tprotfirmtexts {
    std::string TestSTR;  // the stage before which the test was made
    std::string Priel;    // who took the data
    std::string PrielIme; // the administration's representative
    std::string Predal;   // the firm
    std::string firmrepresentative;
    std::string datetext;
};
tprotfirmtexts defaultprotfirmtexts();
// Where the protocol reads its texts; empty: the defaults.
std::function<tprotfirmtexts()> &protfirmtexts();
// Today as the protocol dates itself: "15.12.2026г.".
std::string protocoldatetext();

// The findings of the error table by class (the code's hundreds): general
// (below 100), graphic (100-199), data (200-299) and their sum; codes of 300
// and above are in none.
struct terrorcounts {
    std::array<int32_t, 4> counts{};
};
terrorcounts counterrorclasses(const std::filesystem::path &errortable);

// The names of a compartment's sub-compartments, trimmed, in the order of
// the sub-compartment table's index, separated by ", ", those holding "*"
// left out; empty when the compartment table does not hold the compartment.
// Moves the data module's compartment table to the compartment.
std::string getpodnomers(T_DMData &data, std::string_view compartment);

// The sum a column total prints: each cell read as a number after dropping
// every character but digits, "-" and the decimal separator (0 when that is
// no number), in hundredths.
int64_t cellhundredths(std::string_view text);
// Hundredths as a plain decimal number with the decimal separator and no
// trailing zeros.
std::string hundredthstext(int64_t hundredths);

// The closing block from the builder's cursor on: the error classes in a
// ruled table (on a new page when fewer than 6 lines are left), the stage of
// the test and the signatures (on a new page when 12 lines or fewer are left
// after the table), the date and the place.
void rsProtFirmRowPrint(report::Builder &builder, const terrorcounts &counts, const tprotfirmtexts &texts);

void registerprotfirm();

} // namespace reports
