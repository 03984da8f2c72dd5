/*
 * Keeps the shell's settings in one shared instance and derives the data folder from them on each
 * call, so a changed setting takes effect at once.
 */
#include "mapdoc/services/shellsvc.h"

#include "foundation/files.h"
#include "foundation/strutil.h"

#include <cstdlib>
#include <filesystem>

tshellsettings &shellsettings()
{
    static tshellsettings settings;
    return settings;
}

std::string datafolder()
{
    std::string folder = shellsettings().datadir;
    if (isblank(folder)) {
        // An unset or empty HOME falls back to the current directory.
        const char *home = std::getenv("HOME");
        const std::filesystem::path base =
            home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
        folder = enginepath(base / "kvellorn3" / "data");
    }
    replacechar(folder, '\\', '/');
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}
