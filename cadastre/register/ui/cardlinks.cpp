/*
 * Keeps one opener per card in a function-local static, returned by reference so that assigning to
 * it installs or clears it for the whole program. An empty std::function throws when called, so
 * callers have to test it first.
 */
#include "cadastre/register/ui/cardlinks.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"

#include <exception>
#include <string>

namespace cadcards
{

trightcardopener &rightcard()
{
    static trightcardopener opener;
    return opener;
}

void openrightcard(QWidget *owner, const trightcardrequest &request)
{
    if (!rightcard())
        return;
    try {
        rightcard()(owner, request);
    } catch (const std::exception &e) {
        showmsg(std::string("Грешка при инициализация на форма Собственост/Права "_w) + e.what());
    }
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
