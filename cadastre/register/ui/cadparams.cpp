/*
 * Stores the cadastral reader's settings: each switch name is paired by index with its value,
 * while the producer lives in the reader's own options and not in this object. The current values
 * serve as defaults on loading, so a key absent from the settings file changes nothing.
 */
#include "cadastre/register/ui/cadparams.h"

#include "cadastre/import/tincadfile.h"
#include "platform/ini/inifile.h"

tcadparams::tcadparams() : tparams("CAD") {}

void tcadparams::Save(ini::IniFile &ini)
{
    for (size_t i = 0; i < switches.size(); ++i)
        ini.writebool(section(), switches[i], values[i]);
    ini.writestring(section(), "producer", cadimport::cadreaderoptions().producer);
}

void tcadparams::Load(ini::IniFile &ini)
{
    for (size_t i = 0; i < switches.size(); ++i)
        values[i] = ini.readbool(section(), switches[i], values[i]);
    cadimport::cadreaderoptions().producer =
        ini.readstring(section(), "producer", cadimport::cadreaderoptions().producer);
}

tcadparams *registercadparams()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tcadparams *>(list.at<tbaseobj>(i)))
            return p;
    return new tcadparams(); // the list owns it
}
