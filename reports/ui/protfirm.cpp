// The acceptance protocol's settings.
#include "reports/ui/protfirm.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "platform/ini/inifile.h"
#include "reports/rvrpts.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace
{
tprotfirmparams *&instance()
{
    static tprotfirmparams *object = nullptr;
    return object;
}

std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return text + std::string("г."_w);
}
} // namespace

tprotfirmparams::tprotfirmparams() : tparams("ProtFirm"), Priel(std::string("ВЕМ - "_w)), datetext(today()) {}

void tprotfirmparams::Save(ini::IniFile &ini)
{
    ini.writestring(section(), "TestSTR", TestSTR);
    ini.writestring(section(), "Priel", Priel);
    ini.writestring(section(), "PrielIme", PrielIme);
    ini.writestring(section(), "Predal", Predal);
}

void tprotfirmparams::Load(ini::IniFile &ini)
{
    try {
        TestSTR = ini.readstring(section(), "TestSTR", "");
        Priel = ini.readstring(section(), "Priel", "");
        PrielIme = ini.readstring(section(), "PrielIme", "");
        Predal = ini.readstring(section(), "Predal", "");
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

tprotfirmparams *createprotfirmsettings()
{
    if (!instance()) {
        instance() = new tprotfirmparams();
        reports::reportcells().selectedonly = false;
    }
    return instance();
}

tprotfirmparams *protfirmsettings()
{
    return instance();
}
