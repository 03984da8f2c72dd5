// What the map file's reader and writer share: the version the writer
// produces, the sheet-kind names and the keys of the PARAMETERS block.
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr std::string_view afileversion = "V5.61";
inline constexpr std::string_view afilebanner = "ZELKGRAPH ";

// Sheet kinds 0..4 as the "КартенЛист" parameter names them (with the blank).
inline constexpr std::array<std::string_view, 5> sheetkindnames = {"K-0 ", "K-3 ", "K-5 ", "K-7 ", "K-9 "};

// Keys of the PARAMETERS block as the file stores them: the Cyrillic ones in
// the MIK code page, in which the reader also compares them.
struct tmapparamkeys {
    std::string scale;   // "МАЩАБ"
    std::string sheet;   // "КартенЛист"
    std::string gs;      // "Горско.стопанство"
    std::string zemfile; // "ZEM файл"
    std::string zemfirm; // "ZEM фирма"
    std::string zemdate; // "ZEM дата"
    std::string zemprog; // "ZEM програма"
};
const tmapparamkeys &mapparamkeys();

// The name with its extension replaced (a name without one gets it added).
std::string changeext(std::string_view name, std::string_view ext);
// The name relative to the data folder of the settings, when it lies in it;
// compared upper-cased with either separator.
std::string relativetodatadir(std::string_view name);
