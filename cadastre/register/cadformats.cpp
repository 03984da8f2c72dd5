/*
 * Fixes the column layout of the register's tables and classifies identifiers by arithmetic on
 * their digits. Each layout is a constant vector, and a small index ties a table suffix to the
 * address of its vector, so a lookup hands out a view of the shared list and copies nothing. The
 * vectors are filled during static initialisation, so a lookup belongs after that. The classifiers
 * keep no state and build on one another: the history rule and the property test both start from
 * the general kind.
 */
#include "cadastre/register/cadformats.h"

#include <algorithm>
#include <vector>

namespace cadreg
{

namespace
{

using db::FieldType;

// The width goes into size here and precision stays 0, the reverse of what N does, so the two
// helpers can't be swapped or merged.
tdefrec C(const char *name, int width)
{
    return {name, FieldType::Character, width, 0};
}
// A numeric definition holds the decimals in size and the width in precision.
tdefrec N(const char *name, int width, int decimals = 0)
{
    // N("PLOST", 12, 2) gives size 2 and precision 12; without decimals, N("NOMKE", 10) gives size
    // 0 and precision 10.
    return {name, FieldType::Numeric, decimals, width};
}
// Dates and logicals take no width from the lists, so both numbers stay 0.
tdefrec D(const char *name)
{
    return {name, FieldType::Date, 0, 0};
}
tdefrec L(const char *name)
{
    return {name, FieldType::Logical, 0, 0};
}

// Serves both the KE and the SK table, so a change here alters the two together. The lower-case
// letters in names such as nomer14 and DATEoc belong to the format and must stay.
const std::vector<tdefrec> ke = {
    N("NOMKE", 10),    N("HANDLE", 10),  C("NTP", 4),    C("VT", 1),        C("VS", 2),
    N("PLOST", 12, 2), C("NOMKV", 3),    C("NOMUL", 5),  C("NOM", 6),       C("RAJON", 2),
    N("TYP", 2),       L("REG"),         N("PLAN", 4),   C("FNAME", 8),     N("MES", 4),
    N("KAT", 2),       N("WAST", 2),     N("KAT2", 2),   N("KAT3", 2),      N("A2", 9),
    N("A3", 9),        N("OGR1", 3),     N("OGR2", 3),   N("OGR3", 3),      C("SKICANOMER", 6),
    D("SKICADATA"),    N("DOCAREA", 12), C("NWG", 2),    N("NIMOT", 2),     N("REVIR", 2),
    C("NTPNEW", 4),    C("VTNEW", 1),    N("IMTYPE", 2), C("DATATYPE", 1),  D("REGDATE"),
    D("ENDDATE"),      C("PARTIDA", 20), L("VAVOD"),     N("SUMA4", 11, 2), C("KVNOMER4", 12),
    D("KVDATA4"),      N("PLAN14", 4),   N("PLANOC", 4), C("nomer14", 10),  D("DATE14"),
    C("nomeroc", 10),  D("DATEoc"),
};

// Not a subset of ke: NOM is four wide here against six, and PLOST is a nine-wide whole number
// against twelve with two decimals, so a KE value may not fit unchanged.
const std::vector<tdefrec> le = {
    N("NOMKE", 10),   N("HANDLE", 10), C("NTP", 4),      C("VT", 1),      C("VS", 2),       N("PLOST", 9),
    C("NOMKV", 3),    C("NOMUL", 5),   C("NOM", 4),      C("RAJON", 2),   N("TYP", 2),      L("REG"),
    N("PLAN", 4),     C("FNAME", 8),   C("VG", 1),       N("VP", 2),      C("PROIZHOD", 1), N("PRED", 3),
    N("DV", 3),       C("DL", 2),      C("PODNOMER", 4), N("WASR", 3),    N("WISO", 3),     N("DIAM", 3),
    N("ZAPAS", 8, 1), N("MES", 4),     N("WAST", 2),     N("DOCAREA", 9),
};

const std::vector<tdefrec> rg = {
    N("PARCEL", 8), N("PLOST", 9, 2), N("OTR", 2),  N("VIDZ", 2),
    N("PLAN", 4),   C("FNAME", 8),    N("HARZ", 2), N("VS", 2),
};

const std::vector<tdefrec> pm = {
    N("PRNOMER", 6), N("NOMKE", 10), N("PARCEL", 8),   L("URED"),
    C("NOMDOK", 10), D("DATDOK"),    N("PLOST", 9, 2),
};

const std::vector<tdefrec> pk = {
    N("ID", 10),         N("LAYER", 2),     N("DIAM", 8),       N("DEPTH", 8, 2),  N("GOD", 4),
    N("MATER", 2),       N("FORMA", 2),     N("TYPEKL", 2),     N("BROJ", 2),      N("DIAM2", 8),
    N("DIST", 8, 2),     N("TYPEPT", 2),    N("POLAGANE", 2),   N("DERIVAT", 2),   N("HARAKT", 2),
    N("TYPEEL", 2),      N("BROJKAB", 2),   N("BROJCEVI", 2),   N("VOLTAGE", 4),   N("NOMKE", 10),
    N("PLOST", 12, 2),   N("WALLWI", 6, 2), N("LENGTH", 12, 2), C("NOMER", 10),    C("ZABEL", 50),
    N("Pressure", 4, 1), N("USAGE", 2),     N("CABLETYPE", 2),  N("CABLESECH", 2),
};

const std::vector<tdefrec> so = {
    C("EGN", 13),     C("IME", 45),    C("KODSTR", 2),  C("EKNM", 5),     C("NOMUL", 5),     C("NOM", 6),
    C("RAJON", 4),    C("BLOK", 4),    C("VHOD", 4),    C("NOMAP", 3),    C("ETAJ", 4),      L("NASLE"),
    N("VID", 2),      C("WHNOMER", 6), C("PCOD", 4),    C("EGN1", 10),    C("FDNOM", 8),     N("FDGOD", 4),
    N("REGWID", 2),   C("REGTOM", 4),  N("REGSTR", 5),  N("AKTIZD", 2),   C("AKTNOM", 10),   D("AKTDATA"),
    C("REGPART", 10), N("REGIZD", 2),  C("ADRESS", 35), D("DATE4"),       C("WHNOMER4", 10), D("DATE11"),
    C("DATATYPE", 1), D("REGDATE"),    D("ENDDATE"),    C("UDNASL", 100),
};

// The width of a numeric column includes the decimal point: IDP2 and API2, ten wide with four
// decimals, leave five digits before the point, up to 99999.9999.
const std::vector<tdefrec> ot = {
    N("NOMKE", 10),   C("EGN", 13),      N("VIDDOK", 3),  C("NOMDOK", 10),  D("DATDOK"),
    N("IDP1", 4),     N("IDP2", 10, 4),  C("NOMAP", 3),   C("TOM", 12),     N("REG", 6),
    N("DELO", 6),     L("NOTZAV"),       N("NOMZAV", 6),  D("DATZAV"),      N("API1", 4),
    N("API2", 10, 4), L("FL_PROD"),      D("DATUP"),      N("USERIND", 3),  N("DOCAREA", 12, 3),
    N("PARCEL", 12),  N("VIDS", 2),      N("IZ", 4),      N("VPR", 2),      C("PART", 17),
    D("SROK"),        C("DOCIDENT", 30), N("IMTYPE", 2),  C("DATATYPE", 1), D("REGDATE"),
    D("ENDDATE"),     N("PTYPE", 2),     C("TOMzav", 12), N("REGzav", 6),   N("DELOzav", 6),
    C("DOPDOC", 1),
};

const std::vector<tdefrec> og = {
    N("NOMKE", 10),   N("VIDOGR", 4),  N("VIDDOK", 3),   C("NOMDOK", 10), D("DATDOK"),
    N("IZ", 4),       N("VIDDOK1", 3), C("NOMDOK1", 10), D("DATDOK1"),    N("IZ1", 4),
    C("DATATYPE", 1), D("REGDATE"),    D("ENDDATE"),
};

const std::vector<tdefrec> sg = {
    N("NOMKE", 10), N("CONST", 2),    N("FUNCP", 4),   C("GOD", 4),   C("ETAJ", 2),
    N("VIS", 5, 2), N("PLOST", 9, 2), L("OI"),         L("AS"),       C("GOD1", 4),
    C("GOD2", 4),   N("POD", 9),      C("ET2", 2),     L("PRAVO"),    C("ZONA", 2),
    N("RPLOST", 9), N("FUNCPNEW", 4), C("BLOK", 5),    N("LEGAL", 2), C("LEGALDATA", 20),
    N("DOCIZD", 4), N("CODZAP", 4),   C("OLDNOM", 10), N("BRPOM", 3), N("OBJECTID", 10),
    C("VHOD", 4),
};

// Each row pairs two identifiers with their unit numbers. historyimtype judges the kind from the
// first pair, which is why it needs the unit number beside the identifier.
const std::vector<tdefrec> hi = {
    N("IMOT1", 10), N("IMOT2", 10), N("TYP", 2), D("REGDATE"), C("NOMAP1", 4), C("NOMAP2", 4), N("IMTYPE", 2),
};

const std::vector<tdefrec> gi = {
    N("NOMKE", 10),   N("NOMLE", 10), C("DL", 2),        N("OTDEL", 3),
    C("PODOTDEL", 4), N("AREA", 9),   N("SUMA1", 11, 2), N("SUMA2", 11, 2),
};

// The former-plan search joins this table to KE on NOMKE and reads OLDNOMKE, PARCEL and KW by
// name. PARCEL is text here, while RG, PM and OT keep a number under the same name.
const std::vector<tdefrec> im = {
    N("NOMKE", 10),  C("ZONA", 2),       L("PRAVO"),     N("POD", 9),    C("OLDNOMKE", 30),
    N("OLDPLAN", 4), N("MESTO", 2),      N("KK1", 5, 2), N("KK2", 5, 2), N("KK3", 5, 2),
    C("A1", 1),      C("PARCEL", 30),    C("KW", 10),    N("GODCAD", 4), N("GODREG", 4),
    N("BT", 2),      N("BK", 3),         N("NAP", 1),    N("PAZAR", 4),  N("FTIP", 1),
    N("BRIAG", 7),   N("GRAD", 5, 2),    L("PAT"),       N("KPA", 4, 2), N("OCAREA", 12, 2),
    N("PAT1", 2),    N("IMAREA", 12, 2),
};

const std::vector<tdefrec> np = {
    N("PLAN", 4), C("NAME", 35), C("ZAPN", 15), D("ZAPD"), C("NA", 40), N("IZD", 4),
};

const std::vector<tdefrec> nu = {
    C("NOMUL", 5), C("IME", 45), C("VID", 4), C("EKNM", 5), C("GRAO", 5),
};

// The key of this list is text, while the two lists below are keyed by a number.
const std::vector<tdefrec> nk = {C("RAJON", 2), C("IME", 60)};
const std::vector<tdefrec> me = {N("MES", 4), C("IME", 20)};
const std::vector<tdefrec> iz = {N("COD", 4), C("IME", 60)};

// ETAJ is numeric here but text in SO and SG, so code that handles several of these tables can't
// assume one type for the name.
const std::vector<tdefrec> ap = {
    N("NOMKE", 10),    C("NOMAP", 3),     N("ETAJ", 2),     N("PLOST", 11, 3), N("FUNCP", 4),
    N("IZLOG", 2),     N("RAZP", 2),      N("VIS", 5, 2),   N("POD", 9),       C("NOMUL", 5),
    C("VHOD", 4),      C("NOMERAP", 5),   N("FUNCPNEW", 4), N("BRET", 2),      C("DOPS", 80),
    N("CODZAP", 4),    N("VIDS", 2),      N("AREA", 9, 2),  C("DATATYPE", 1),  D("REGDATE"),
    D("ENDDATE"),      C("PARTIDA", 20),  N("GRETAJ", 3),   N("OBJECTID", 10), C("NOM", 6),
    C("OPISANIE", 20), N("ADDRCODE", 10),
};

const std::vector<tdefrec> za = {N("NOMKE", 10), C("NOMAP", 3), N("PLAN", 4), N("IMTYPE", 2)};

// Holds a pointer rather than a copy, which lets two suffixes share one list.
struct tnamed {
    std::string_view suffix;
    const std::vector<tdefrec> *definition;
};

// Suffixes must be written in capitals, because the lookup converts only the text it is given. AP
// and ZA are here but not in zemlsuffixes, as the register doesn't create them.
const tnamed tables[] = {
    {"KE", &ke}, {"SK", &ke}, {"LE", &le}, {"RG", &rg}, {"PM", &pm}, {"PK", &pk}, {"SO", &so},
    {"OT", &ot}, {"OG", &og}, {"SG", &sg}, {"HI", &hi}, {"GI", &gi}, {"IM", &im}, {"NP", &np},
    {"NU", &nu}, {"NK", &nk}, {"ME", &me}, {"IZ", &iz}, {"AP", &ap}, {"ZA", &za},
};

} // namespace

// Searches the index in order, ignoring letter case, so "ke" and "KE" give the same list. The span
// refers to a vector that lives as long as the program.
std::span<const tdefrec> cadtabledefinition(std::string_view suffix)
{
    for (const tnamed &t : tables) {
        // The sizes are compared first because std::equal takes its length from the first range
        // alone and would read past a shorter entry. Clearing bit 0x20 turns 'k' (0x6B) into 'K'
        // (0x4B).
        if (t.suffix.size() == suffix.size() && std::equal(suffix.begin(), suffix.end(), t.suffix.begin(),
                                                           [](char a, char b) { return (a & ~0x20) == b; }))
            return *t.definition;
    }
    return {};
}

// Works on trailing decimal digits: 12000000 is region 12 and gives 1, 12034500 is property 345 in
// it and gives 2, 12034501 is building 1 on that property and gives 3.
int32_t imtypeof(int64_t nomke)
{
    // Must come before the test for 100, since each multiple of 1000000 is also a multiple of 100
    // and would pass for a property. Zero counts as a region too.
    if (nomke % 1000000 == 0)
        return 1;
    return nomke % 100 == 0 ? 2 : 3;
}

// Only a building can become a unit: 12034501 with "7" gives 4, with blanks alone it stays 3, and
// 12034500 stays 2 whatever the unit number says.
int32_t historyimtype(int64_t imot1, std::string_view nomap1)
{
    const int32_t kind = imtypeof(imot1);
    if (kind == 3 && nomap1.find_first_not_of(' ') != std::string_view::npos)
        return 4;
    return kind;
}

bool isproperty(int64_t nomke)
{
    return imtypeof(nomke) == 2;
}

// Takes the first character as it stands, without trimming, so a value with a leading blank reads
// as blank.
char datatypeof(std::string_view column)
{
    return column.empty() ? ' ' : column.front();
}

// The digits are compared directly, so the locale plays no part. "02508" passes, while "2508" or a
// text holding a dot or a path separator fails, which keeps such characters out of file names.
bool validekatte(std::string_view ekatte)
{
    return ekatte.size() == 5 &&
           std::all_of(ekatte.begin(), ekatte.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace cadreg
