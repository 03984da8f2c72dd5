// The subjects of a land district (SO), their rights in its properties,
// buildings and units (OT), and the restrictions on properties (OG).
#pragma once

#include "cadastre/register/caddbfile.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cadreg
{

// One subject; each field holds the SO column of its name.
struct tperson {
    std::string egn, ime, eknm, nomul, nom, blok, vhod, nomap, etaj;
    bool nasle = false;
    int32_t vid = 0;
    std::string whnomer, pcod, whnomer4, date4, date11, egn1, udnasl, kodstr, adress;
};

// A subject not in the register yet: the number, no name or address, VID 1.
void newperson(std::string_view egn, tperson &rec);

class tsodbfile : public tcaddbfile
{
  public:
    tsodbfile(std::string_view ekatte, const std::string &refpath);

    // False, with newperson, when the register lacks the number.
    bool getperson(std::string_view egn, tperson &rec);
    // Stores on the number's row, appending one when missing (which a
    // read-only table refuses with the engine's error).
    void putperson(std::string_view egn, const tperson &rec);

  protected:
    bool current(db::Table &t) override { return hascolumn(t, "UDNASL") && widthof(t, "EGN") == 13; }

  private:
    void readperson(tperson &rec);
    void writeperson(const tperson &rec);
};

// One right: who holds which right in an object, under which document.
class tsobs
{
  public:
    // A new right of the object: VPR 1, registered today, PTYPE "-1".
    tsobs(std::string_view nomap, char datatype, int64_t nomke);
    virtual ~tsobs() = default;

    int64_t nomke = 0;
    std::string egn;
    int32_t viddok = 0;
    std::string nomdok, datdok;
    int32_t idp1 = 0;
    double idp2 = 0;
    int32_t api1 = 0;
    double api2 = 0;
    std::string nomap, tom;
    int32_t reg = 0, delo = 0;
    std::string tomzav;
    int32_t regzav = 0, delozav = 0;
    std::string spare1;
    double docarea = 0;
    int32_t vids = 0, vpr = 1;
    std::string srok;
    char datatype = ' ';
    std::string regdate, enddate;
    int32_t iz = 0;
    std::string spare2, ptype = "-1";
    int32_t parcel = 0, nomzav = 0;
    std::string datzav;
    bool dopdoc = false;
};

// Rights ordered by EGN; the last read of equal EGN comes first.
using trights = std::vector<std::unique_ptr<tsobs>>;

class totdbfile : public tcaddbfile
{
  public:
    totdbfile(std::string_view ekatte, const std::string &refpath);

    // The rights of an identifier whose kind lies in kinds and whose
    // data-type character in datatypes. A building's rights are those of
    // unit 0 (a blank NOMAP), a unit's those of its number; a property's are
    // all its rights.
    trights getrights(std::string_view id, int32_t unit, const std::bitset<256> &kinds,
                      std::string_view datatypes);
    // Overwrites the row of the same right or appends one; the document
    // number is not compared when ignoredocument is set.
    void putright(const tsobs &right, bool ignoredocument);
    // The right on the current row, and its write back there (for a walk
    // over the table in its own order).
    void readright(tsobs &right);
    void writeright(const tsobs &right);

  protected:
    bool current(db::Table &t) override;
};

class togdbfile : public tcaddbfile
{
  public:
    togdbfile(std::string_view ekatte, const std::string &refpath);

  protected:
    bool current(db::Table &t) override;
};

} // namespace cadreg
