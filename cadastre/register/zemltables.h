// The eighteen register tables of one land district, constructed together
// for the district and freed with it. Nothing is opened until first used.
#pragma once

#include "cadastre/register/imotdbfile.h"
#include "cadastre/register/sgdbfile.h"
#include "cadastre/register/sodbfile.h"

#include <string>
#include <string_view>
#include <vector>

namespace cadreg
{

struct tzemltables {
    // refpath: the district's cadastral map file.
    tzemltables(std::string_view ekatte, const std::string &refpath);

    tkedbfile ke;
    tskdbfile sk;
    tledbfile le;
    trgdbfile rg;
    tpmdbfile pm;
    tpkdbfile pk;
    tsodbfile so;
    totdbfile ot;
    togdbfile og;
    tsgdbfile sg;
    thidbfile hi;
    tgidbfile gi;
    timdbfile im;
    tnpdbfile np;
    tnudbfile nu;
    tnkdbfile nk;
    tmedbfile me;
    tizdbfile iz;

    // Every table, in the order above.
    std::vector<tcaddbfile *> all();
};

} // namespace cadreg
