#include "project/tablelayer.h"

#include "foundation/files.h"
#include "foundation/gobject.h"
#include "mapdoc/nomtables.h"
#include "platform/ini/inifile.h"

#include <filesystem>

namespace
{

struct tbdesetting {
    std::string_view key, name, value;
};

// In the order they are written; the key paths are the section names.
constexpr tbdesetting bdesettings[] = {
    {"\\Software\\Borland\\Database Engine\\Settings\\DRIVERS\\DBASE\\INIT\\", "LANGDRIVER", "BGDB868"},
    {"\\Software\\Borland\\Database Engine\\Settings\\DRIVERS\\DBASE\\TABLE CREATE", "LEVEL", "3"},
    {"\\Software\\Borland\\Database Engine\\Settings\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"},
    {"\\Software\\Borland\\Database Engine\\Settings\\SYSTEM\\INIT", "MAXFILEHANDLES", "1024"},
};

struct tcodetabledef {
    std::string_view name, key, result;
};

constexpr tcodetabledef codetabledefs[] = {
    {"ngs", "GS", "IME"},
    {"nzeml", "EKNM", "IME"},
    {"nrdg", "RDG", "IME"},
    {"nn2k", "COD", "ID"},
};

} // namespace

std::string workfolder()
{
    if (enginevars().workfolder.empty())
        programdir();
    return enginevars().workfolder;
}

void setupbde()
{
    const std::string folder = workfolder();
    const std::filesystem::path marker = findfile(folder + std::string(firstrunmarker));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(marker, ec))
        return;
    // A settings file that cannot be read or written is skipped like a
    // registry key without rights: the marker still goes, so nothing is retried.
    try {
        ini::IniFile config(findfile(folder + std::string(bdeconfigname)));
        for (const tbdesetting &s : bdesettings)
            config.writestring(s.key, s.name, s.value);
        std::string error;
        config.save(error);
    } catch (const std::exception &) {
    }
    std::filesystem::remove(marker, ec);
}

ttablelayer::~ttablelayer()
{
    shutdown();
}

void ttablelayer::startup()
{
    opentables();
    for (auto &table : codetables_)
        table.reset();
    const std::string folder = workfolder();
    projects_ = std::make_unique<tprojectsdbfile>(folder + "projects");
    cadloc_ = std::make_unique<tcadlocdbfile>(folder + "cadloc");
}

void ttablelayer::shutdown()
{
    for (auto &table : codetables_)
        table.reset();
    projects_.reset();
    cadloc_.reset();
}

tcodedbfile *ttablelayer::codetable(tcodetable which)
{
    const auto i = size_t(which);
    if (!codetables_[i]) {
        const tcodetabledef &def = codetabledefs[i];
        codetables_[i] = std::make_unique<tcodedbfile>(workfolder() + std::string(def.name),
                                                       std::string(def.key), std::string(def.result));
    }
    return codetables_[i].get();
}

ttablelayer &tablelayer()
{
    // The open-table list must outlive the layer, whose tables leave it when
    // they are released at exit.
    opentables();
    static ttablelayer layer;
    return layer;
}

void tablelayerstartup()
{
    setupbde();
    tablelayer().startup();
}

void tablelayershutdown()
{
    tablelayer().shutdown();
}
