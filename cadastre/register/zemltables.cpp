/*
 * Builds the register tables of one district from the same code and map path, and lists them by
 * base pointer for work done alike on them all.
 */
#include "cadastre/register/zemltables.h"

namespace cadreg
{

tzemltables::tzemltables(std::string_view ekatte, const std::string &refpath)
    : ke(ekatte, refpath), sk(ekatte, refpath), le(ekatte, refpath), rg(ekatte, refpath), pm(ekatte, refpath),
      pk(ekatte, refpath), so(ekatte, refpath), ot(ekatte, refpath), og(ekatte, refpath), sg(ekatte, refpath),
      hi(ekatte, refpath), gi(ekatte, refpath), im(ekatte, refpath), np(ekatte, refpath), nu(ekatte, refpath),
      nk(ekatte, refpath), me(ekatte, refpath), iz(ekatte, refpath)
{
}

std::vector<tcaddbfile *> tzemltables::all()
{
    // The pointers aim at members, valid only while this object lives.
    return {&ke, &sk, &le, &rg, &pm, &pk, &so, &ot, &og, &sg, &hi, &gi, &im, &np, &nu, &nk, &me, &iz};
}

} // namespace cadreg
