// The site description rules: every forest sub-compartment's row against the
// national rules that tie the site type to region, altitude, soil, slope,
// depth, stoniness, richness, moisture, erosion and the planned cuts; its
// species rows and future composition follow (project/checks/speciesrules.h).
#pragma once

#include <cstdint>
#include <string>

class Terrdbfile;
class tafile;
class tcheckprogress;
class tcodbfile;
class tdvrowlist;
struct tpodrec;

// Caption "Месторастене": codes 229-232, 234-239, 241-249, 254, 255 and
// 151-165 are replaced by this run's findings.
void checksitedata(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
// Makes the check run call checksitedata.
void registersiterules();

// One of SECH1..SECH9 is 1 or more.
bool anycutplanned(const tpodrec &row);
// Whether the management direction admits the kind of the first planned cut.
bool cutfitsdirection(int32_t nasokist, int32_t sech1);
// The kinds of a stocked area: 1-8, 14, 21, 104.
bool stockedkind(int32_t vp);

// The rules of one pass over the sub-compartments. The parts of one
// sub-compartment follow each other; only the first is tested by the site
// rules, every part by the forest-group rule.
class tsiterules
{
  public:
    // co: the future composition of the project; null tests none.
    tsiterules(Terrdbfile &errors, tcodbfile *co, bool directionsused);

    // Findings 231 and 232.
    void checksitealtitude(const tpodrec &row);
    // Findings 229, 230, 238, 239, 153, 154, 156, 157, 162-165, then the
    // species and composition rules. sechgod: the row's SECHGOD.
    void checksiterules(const tpodrec &row, int32_t sechgod, const tdvrowlist &species);
    // Finding 237.
    void checkforestgroup(const tpodrec &row);

  private:
    bool skipped(const tpodrec &row) const;
    void finding(const tpodrec &row, int32_t code, int32_t ipara = 0, double rpara = 0,
                 const std::string &spara = {});
    void descriptionrules(const tpodrec &row, int32_t sechgod, const std::string &bovl);

    Terrdbfile &errors_;
    tcodbfile *co_;
    bool directionsused_;
    bool remembered_ = false;
    std::string otdel_, pod_;
};
