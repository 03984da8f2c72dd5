// The national code tables of the program folder as the register and the
// cadastral readers translate codes through them: land use (old and new),
// territory, ownership and document kinds, site types with their regional
// recommendations, functional purposes of buildings, land districts,
// municipalities and regions; the built-in sub-compartment kinds with the land
// uses each admits, and the fixed conversions of territory kinds.
//
// The species lookup and its table object live with the project store
// (project/tables/dmnom.h), whose checks read them.
#pragma once

#include "project/tables/dbfile.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db
{
class Database;
}

// One code table of the program folder; the first index tag is the code.
class tnomfile : public tdbfile
{
  public:
    // name without extension; a table without a definition that is missing
    // stays closed.
    tnomfile(std::string_view name, std::vector<std::string> tags, std::span<const tdefrec> definition = {});

    // Makes the row of the code current on the first tag; false for a blank
    // code, an absent one, a closed table or a code the key cannot hold.
    bool find(std::string_view code);
    // A column of the current row; empty when the table has no such column.
    std::string text(std::string_view column);
    // The column of the code's row; empty when there is none.
    std::string lookup(std::string_view code, std::string_view column);

  protected:
    bool createtable() override;

  private:
    std::vector<tdefrec> definition_;
};

// One sub-compartment kind: the land-use codes it admits are those in the
// range from..to (text comparison) and those listed as ",code," in ntps.
struct tvp {
    int32_t vp;
    std::string_view name;
    std::string_view ntpfrom, ntpto;
    std::string_view ntps;
};
inline constexpr int vpcount = 113;
extern const std::array<tvp, vpcount> vptable;

// False for a kind outside the table.
bool ntpfitsvp(int32_t vp, std::string_view ntp);

int32_t vtoldtonew(int32_t vt);
int32_t vtnewtoold(int32_t vt);

// Land use.
std::string ntpnewbyname(std::string_view name);
int32_t ntpfromnew(std::string_view ntpnew, int32_t fallback);
// ntpnew keeps its value when the code is absent or the column unreadable.
void ntpinfo(std::string_view ntp, std::string &name, int32_t &ntpnew);

std::string vtname(std::string_view vt);
std::string vsname(std::string_view vs);
std::string viddokname(int32_t viddok);

// Functional purposes of buildings; 100 stands for an unknown purpose.
void funcpinfo(std::string_view funcp, std::string &shortname, int32_t &funcpnew);
int32_t funcpfromnew(std::string_view funcpnew);

// The recommendations for a site type in a region. Without a row, dv, dv1 and
// bovl are cleared (bovl has a default for two site types) and the other
// fields keep what the caller put in.
struct tmestoobl {
    std::string typme, naklon, izl, pochva, bovl, dv1, dv;
};
void mestooblinfo(int32_t site, int32_t region, tmestoobl &info);
void mestoobldv(int32_t site, int32_t region, std::string &dv, std::string &dv1, std::string &bovl);

// Regions 1..255.
using tregionset = std::bitset<256>;
// An absent site type gives empty texts, zero altitudes and no regions.
void mestoinfo(int32_t site, std::string &name, std::string &shortname, int32_t &hmin, int32_t &hmax,
               tregionset &regions);

// What a land district's title is made of. Without the district, postcode and
// rajon keep what the caller put in.
struct tzemlinfo {
    std::string name;
    std::string obs; // municipality code; its first two characters are the region
    std::string rajon;
    std::string pcode;
    std::string obsname, obsname2;
    std::string oblname;
};
void zemlinfo(std::string_view ekatte, tzemlinfo &info);

// The code-table objects of the run, each made on first use over the program
// folder, and the answers the site-type lookups remember; one instance.
class tregcodes
{
  public:
    tregcodes();
    ~tregcodes();

    tnomfile &ntp();
    tnomfile &ntpnew();
    tnomfile &vt();
    tnomfile &vs();
    tnomfile &dok();
    tnomfile &mesto();
    tnomfile &mestoobl();
    tnomfile &func();
    // Local SQL over the program folder; null when it cannot be opened.
    db::Database *database();

    // Frees everything, so that the next use starts over (a test changes the
    // program folder).
    void reset();

    struct tdvmemo {
        int32_t site = 0, region = 0;
        std::string dv, dv1, bovl;
    };
    struct tmestomemo {
        int32_t site = 0;
        std::string name, shortname;
        int32_t hmin = 0, hmax = 0;
        tregionset regions;
    };
    // Every pair asked for so far: the table does not change during a run,
    // and a check asks once per sub-compartment.
    std::map<std::pair<int32_t, int32_t>, tdvmemo> dvmemo;
    std::optional<tmestomemo> mestomemo;

  private:
    std::unique_ptr<tnomfile> ntp_, ntpnew_, vt_, vs_, dok_, mesto_, mestoobl_, func_;
    std::unique_ptr<db::Database> database_;
};
tregcodes &regcodes();
