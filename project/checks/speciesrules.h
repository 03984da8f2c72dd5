// The species and composition rules of one forest sub-compartment: each
// species row against the yield tables and the sub-compartment's kind, the
// participation sums per storey, and the future composition against the
// species that suit the site.
#pragma once

#include <cstdint>
#include <string_view>

class Terrdbfile;
class tcodbfile;
class tdvrowlist;
struct tpodrec;

// Findings 254, 158, 159, 255, 247, 236, 248, 235, 241, 242, 245 and 244 of
// the species rows, then 243 and 249 of the future composition (none when co
// is null). sitespecies: the short names of the species that suit the site.
void checkspeciesrules(const tpodrec &row, const tdvrowlist &species, std::string_view sitespecies,
                       tcodbfile *co, Terrdbfile &errors);

// Species whose planned use is not held against their stock.
bool stockuseexempt(int32_t dv);
// Whether the sub-compartment kind suits the origin of its leading species;
// an origin outside 1-5 is not tested.
bool originfitskind(int32_t pr, int32_t vp);
