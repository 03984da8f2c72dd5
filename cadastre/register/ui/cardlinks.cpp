#include "cadastre/register/ui/cardlinks.h"

namespace cadcards
{

trightcardopener &rightcard()
{
    static trightcardopener opener;
    return opener;
}

tpickeropener &nomenclaturepicker()
{
    static tpickeropener opener;
    return opener;
}

tcardopener &propertycard()
{
    static tcardopener opener;
    return opener;
}

tcardopener &buildingcard()
{
    static tcardopener opener;
    return opener;
}

} // namespace cadcards
