// Generator of cadastral exchange files (CAD and ZEM variants) for tests and
// fuzzing: a land district of square properties in a row whose contours share
// their boundary lines, a regulation layer, a soil layer, texts, signs,
// control points, a control block of cut records and register tables, in
// Windows-1251, CP866 or MIK. Problems of the reading log can be planted;
// the result says which log lines the reader has to write, in order.
//
// The element codes used are the few below; a test gives them types in the
// nomenclature it reads with.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cadgen
{

inline constexpr int32_t linecode = 1;
inline constexpr int32_t textcode = 1;
inline constexpr int32_t signcode = 1;
inline constexpr int32_t pointkind = 1;

enum class tcodepage { win1251, cp866, mik };

// Problems the reader logs and goes on.
enum class tproblem {
    unknownblock,   // a top-level line of no block
    unknownlayer,   // a LAYER of a name no variant knows
    unknowncommand, // a record key the layer does not know
    badside,        // a contour naming a line its layer lacks
    unclosed,       // a contour whose ring does not close
    duplicate,      // a second contour of an identifier, no unit
    badlinetype,    // a line code no type carries
    badtext,        // a text that refers to an object of no kind
    cutmissing,     // a cut record whose contour is not in the layer
    unknowntable,   // a TABLE of a name no dispatch knows
    // Problems of the ZEM register tables; CAD files ignore them.
    zemmissingcontour,    // an IMOTI row whose IDENT names no contour
    zemduplicateperson,   // a PERSONS row repeating an EGN under another name
    zemduplicatelocality, // a MESTNOSTI row repeating a code under another name
    zemmissingnumber,     // NISKINIVA and SGRADI rows of a key no contour has
    // Register tables of the CAD variant.
    missingcontour,  // an IMOTI row of an identifier no contour has
    longstreetcode,  // a ULIC code longer than 5 characters
    duplicateorder,  // a ZAPOVEDI code given again with another order number
    missingplot,     // REGCONTURI and OTREGDANE rows of a plot no contour has
    missingdocument, // a right whose document DOCS lacks (4.00 and later)
    missingaddress,  // a property and a subject whose address ADDRESS lacks (4.00 and later)
    missingstreet,   // a property's street that ULIC lacks
    missinglocality, // a property's locality that MESTNOSTI lacks (2.00 and 4.00 on)
};
inline constexpr tproblem lastproblem = tproblem::missinglocality;

// What the CAD register tables of the district hold after the import.
struct tcadgenproperty {
    int64_t key = 0;
    std::string nomul, nom, partida; // NOMUL as stored: the code right-aligned in 5
    int32_t mes = 0, vs = 0;         // vs -1: not known
};
struct tcadgenperson {
    std::string egn, name, nomul, nom;
};
struct tcadgenright {
    int64_t key = 0;
    std::string egn, nomdok;
    int32_t viddok = 0, vpr = 0;
};
struct tcadgencode {
    std::string code, name;
};
struct tcadgenregister {
    std::vector<tcadgenproperty> properties;
    std::vector<tcadgenperson> persons;
    std::vector<tcadgenright> rights;
    std::vector<tcadgencode> streets, localities, issuers, orders;
};

struct tcadgenoptions {
    bool cad = true;
    tcodepage codepage = tcodepage::win1251;
    // The VERSION value as written; ZEM files use "3.00".
    std::string version = "4.03";
    std::string ekatte = "12345";
    // No EKNM/EKATTE in the header: the reader refuses the file.
    bool noekatte = false;
    // The cadastral layer's name written in Cyrillic ("КАДАСТЪР").
    bool cyrilliclayer = false;
    int32_t properties = 4;
    double refnorth = 4650000, refeast = 8450000;
    bool texts = true, signs = true, points = true, control = true, tables = true;
    // The rows of the first table: its F lines and D lines.
    int32_t rows = 3;
    // The first table's declaration leaves out its second field.
    bool dropfield = false;
    // The reader has a reader of the first table (IMOTI, with the fields
    // NOMER C 12 0, PLOST N 12 2, DATA D 10 0, IME C 40 0): the table is not
    // logged as unknown, a dropped field is logged as missing.
    bool readfirsttable = false;
    std::set<tproblem> plant;
};

// What the register tables of a generated ZEM file hold after the import.
struct tzemregister {
    struct tproperty {
        std::string key; // the 10-character key
        // vt 0: a key the properties table does not name. typ 1 is the
        // register's own for a record no lower level or building changed.
        int32_t vt = 0, ntp = 0, vs = 0, kat = 0, kat2 = 0, wast = 0, mes = 0, nwg = 0, typ = 1;
        bool reg = false;
        double docarea = 0, a2 = 0;
        std::string oldnomke;
        std::string regdate; // empty: not set by the file
    };
    struct tperson {
        std::string egn, name, eknm, nomul;
    };
    struct tright {
        int64_t nomke = 0;
        std::string egn, nomdok;
        int32_t vpr = 1, idp1 = 0;
        double docarea = 0;
        bool dopdoc = false;
        char datatype = ' ';
        int32_t parcel = 0;
    };
    struct tbuilding {
        std::string key;
        int32_t cnst = 0, funcp = 0, god = 0, etaj = 0, et2 = 0;
    };
    struct thistory {
        int64_t imot1 = 0, imot2 = 0;
        int32_t typ = 0;
        std::string regdate;
    };
    std::vector<tproperty> properties;
    std::vector<tperson> persons;
    std::vector<tright> rights;
    std::vector<tbuilding> buildings;
    std::vector<thistory> history;
    // Locality codes and their names.
    std::vector<std::pair<int32_t, std::string>> localities;
};

struct tcadgenfile {
    std::string bytes; // the file in its code page
    // What the reading log holds after its first line: the header lines as the
    // reader copies them, then every planted problem, in order (Windows-1251).
    std::vector<std::string> log;
    // What reaches the cadastral map file.
    int32_t lines = 0, contours = 0, texts = 0, signs = 0, points = 0;
    // The contours of the cadastral layer, by identifier as the file writes it.
    std::vector<std::string> contourids;
    // The first table's name and its field declarations as written.
    std::string firsttable;
    // ZEM files: the names the properties table gives the cadastral layer's
    // contours, in the order of contourids (empty for CAD files), and what
    // the register holds.
    std::vector<std::string> contournames;
    tzemregister zem;
    // CAD files with register tables (not readfirsttable).
    tcadgenregister registers;
};

tcadgenfile generatecad(const tcadgenoptions &options);

// Windows-1251 text in the code page (Cyrillic letters only move).
std::string tocodepage(const std::string &win, tcodepage codepage);

} // namespace cadgen
