// Generator of forestry exchange files (.zem) for tests and benchmarks: a
// forestry enterprise of compartments split into sub-compartments whose
// contours share their boundary lines, cut-outs named in the control block,
// strip lines, texts, fraction labels, signs, a hunting layer (2.12) and the
// descriptive tables, all in the MIK code page. Findings of the exchange reader
// can be planted on request; the manifest says what the file holds and where
// the reader has to report each planted finding.
//
// The sign, text and line codes used are those the program's own nomenclature
// (resources/kvellorn.nom) carries; EKATTE codes, species and Natura 2000 sites
// are those of the shipped nomenclature tables. Everything else is in the
// ranges the table import checks, so a file without planted findings reads
// without findings; the site descriptions keep to site types and values the
// shipped site tables admit, so that the site rules find nothing in them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct tzemgenoptions {
    // 100: no VERSION line (read as 1.00); 200: refused by the reader (finding
    // 1, planted or not); 210, 211, 212.
    int32_t version = 212;
    int32_t compartments = 4;
    int32_t subcompartments = 6; // per compartment
    // Above 0: this many sub-compartments spread over the compartments
    // instead (the first compartments get one more when it does not divide).
    int32_t totalsubcompartments = 0;
    uint64_t seed = 1;
    // Finding codes to plant (zemplantablecodes()); planting 1 makes a 2.00 file.
    std::set<int32_t> plant;
    // HUNTING layer and the HRAJON and HUNTINGS rows; version 2.12 only. The
    // two tables are written (without rows) even when this is off, as the
    // reader wants them in every 2.12 file.
    bool hunting = true;
    // The header's DATE and PLANDATA (dd.mm.yyyy); DATE gives the project year.
    std::string date = "15.03.2024";
};

// A sub-compartment as its PODOTDELI row and the map describe it.
struct tzemgensub {
    std::string otdel;           // compartment number, e.g. "12"
    std::string pod;             // name, Windows-1251, trimmed (e.g. "а", "б1", "2")
    std::vector<int64_t> idents; // identifiers of its contours (C records)
    double docarea = 0;          // DOCAREA of its PODOTDELI row, ha
    double drawnarea = 0;        // sum of the net areas of its contours, m²
    bool forest = true;          // VIDPOD 1..4 (species rows), else a non-forest area
    bool cutout = false;         // lies inside parentpod of the same compartment
    std::string parentpod;       // Windows-1251
    bool planted = false;        // added for a planted finding
};

// A finding the exchange reader has to record for the file.
struct tzemgenfinding {
    int32_t code = 0;
    // 1-based line number of the file; 0 where the reader records none
    // (110, 114, 120, 222, 14).
    int32_t line = 0;
    int32_t table = 0; // table kind (1 IMOTI .. 9 HUNTINGS) of the 2xx findings
    int32_t nom = 0;   // field number, for 201-204, 210, 213, 221
    int64_t ipara = 0; // where the reader gives one: code, identifier, value
    std::string spara;
    // False for a finding that follows from a planted one (120 after 1, 220
    // after 219).
    bool planted = true;
};

struct tzemgenmanifest {
    int32_t version = 0;
    std::vector<tzemgensub> subcompartments;
    // In the order the reader raises them; those without a line last.
    std::vector<tzemgenfinding> findings;
    int32_t textlines = 0; // lines of the file
    // Records of the LESO layer, as the CONTROL block counts them.
    int32_t lines = 0, signs = 0, texts = 0, contours = 0;
    int32_t huntingcontours = 0;
};

struct tzemgenfile {
    std::string text; // MIK bytes, CR LF line ends
    tzemgenmanifest manifest;
};

// Deterministic for a given options value. Throws std::invalid_argument for a
// version or a code that cannot be planted.
tzemgenfile generatezem(const tzemgenoptions &options);

// The reader findings generatezem can plant, ascending.
const std::vector<int32_t> &zemplantablecodes();
