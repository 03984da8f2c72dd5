// What the text imports of a map need of the project store beyond the
// holder's tables: whole sub-compartment rows, species and composition rows,
// land districts and the national land-district names. The project store lies
// above the map document, so it registers the service at start-up; until then
// the imports that need it do nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// One species row of a forestry description line.
struct tlesospecies {
    int32_t dv = 0, et = 0, u = 0;
    std::string damrange; // at most 5 characters
    int32_t damage = 0, pr = 0, w = 0, p = 0;
    double h = 0;
    int32_t b = 0, d = 0, hoardm = 0;
    double hoardh = 0, hoard = 0, hoardk = 0, usage = 0, usagek = 0;
};

// One future-composition row of a forestry description line.
struct tlesocomposition {
    int32_t dv = 0, u = 0, b = 0;
    double ar = 0;      // hectares
    std::string shemal; // at most 8 characters
};

// The columns of a sub-compartment row that a description line sets; the row
// keeps every other column it had.
struct tlesopod {
    double larea = 0; // hectares
    int32_t zeml = 0, vg = 0, vp = 0, klas = 0, vs = 0;
    std::array<int32_t, 10> pred{};
    int32_t oblast = 0, podpoas = 0, wiso = 0, izl = 0, relef = 0, naklon = 0, mestoraste = 0, stroej = 0,
            status = 0;
    std::string shema; // at most 8 characters
    int32_t pochva = 0, mehs = 0, kamen = 0, platnost = 0, depth = 0, wlajnost = 0, erozia = 0;
    std::string explan1; // at most 8 characters
    std::string explan2;
    int32_t osnskala = 0, neleso = 0, bogat = 0, sech = 0;
    std::array<int32_t, 9> secharr{}; // SECH1..SECH9
    int32_t nasoka = 0, pcp1 = 0;
    double pcparea1 = 0;
    int32_t pcp2 = 0;
    double pcparea2 = 0;
    int32_t merge = 0;
    std::string shemal; // at most 8 characters
    int32_t purpos = 0, pasha = 0;
    // The restriction codes only ever switch these on or set MESTOOB; a line
    // without such codes leaves the row's values.
    bool naturab = false, naturah = false;
    std::optional<int32_t> mestoob;
};

// The tables of one project as the imports write them. Rows are found by the
// keys in normal form; a row that is missing is appended. A database error is
// shown and the import goes on.
class timporttables
{
  public:
    virtual ~timporttables() = default;

    // The compartment row gets TU; its other columns stay as they were (a new
    // row has them 0).
    virtual void writeotdel(std::string_view otdel, int32_t tu) = 0;
    // The existing row, with the line's columns set, written back.
    virtual void writepod(std::string_view otdel, std::string_view pod, const tlesopod &fields) = 0;
    // LAREA of the row; the sub-compartment name is in the MIK code page.
    virtual void setlarea(std::string_view otdel, std::string_view pod, double hectares) = 0;
    // The row of that NUMBER of the sub-compartment, overwritten or appended.
    virtual void writespecies(std::string_view otdel, std::string_view pod, int32_t number,
                              const tlesospecies &row) = 0;
    virtual void writecomposition(std::string_view otdel, std::string_view pod, int32_t number,
                                  const tlesocomposition &row) = 0;
    virtual void writezeml(int32_t zeml, std::string_view ekatte, std::string_view name) = 0;
};

class timportservice
{
  public:
    virtual ~timportservice() = default;
    // The tables of the code beside the map file; each is opened on first use.
    virtual std::unique_ptr<timporttables> opentables(std::string_view code, const std::string &mapname) = 0;
    // The display name of a land district from the national nomenclature,
    // empty when the code is unknown.
    virtual std::string zemlname(std::string_view ekatte) = 0;
};

// Null until the project store registers itself; the registrant keeps the service alive.
timportservice *importservice();
void setimportservice(timportservice *service);
