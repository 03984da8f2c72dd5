#include "project/tables/tablelayer.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "platform/ini/inifile.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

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

// A user without a register table of his own starts from the program
// folder's copy, the installation's default, when there is one.
void seedregistertable(std::string_view name)
{
    const std::string file = std::string(name) + ".dbf";
    std::error_code ec;
    const fs::path own = findfile(registerfolder() + file);
    if (fs::exists(own, ec))
        return;
    const fs::path installed = findpath(programfolder() / file);
    if (!fs::is_regular_file(installed, ec))
        return;
    // Copied aside and renamed, so that a failed copy leaves no half table.
    fs::path temporary = own;
    temporary += ".tmp~";
    if (fs::copy_file(installed, temporary, fs::copy_options::overwrite_existing, ec)) {
        fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        fs::rename(temporary, own, ec);
    }
    if (ec)
        fs::remove(temporary, ec);
}

// A register table that cannot be read is said at start and left out: the
// program works on without it, and the file stays as it is.
template <class T>
std::unique_ptr<T> openregistertable(const std::string &folder, std::string_view name,
                                     std::vector<std::string> &leftout)
{
    const std::string filename = folder + std::string(name);
    try {
        return std::make_unique<T>(filename);
    } catch (const db::Error &e) {
        leftout.emplace_back(name);
        const bool damaged = e.code() == db::Error::Code::damaged;
        showmsg(std::string("Таблицата "_w) + filename + ".dbf" +
                std::string(damaged ? " е повредена"_w : " не може да се отвори"_w) +
                std::string("; програмата работи без нея."_w));
        return nullptr;
    }
}

} // namespace

std::string registerfolder()
{
    // An empty name gives the folder itself, made, with its separator.
    return enginepath(userfile(tuserfolder::data, ""));
}

bool isregistertable(std::string_view file)
{
    std::string folder, name, extension;
    splitfilename(file, folder, name, extension);
    return cp1251::sametext(name, "projects") || cp1251::sametext(name, "cadloc");
}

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
    leftout_.clear();
    const std::string folder = registerfolder();
    seedregistertable("projects");
    seedregistertable("cadloc");
    projects_ = openregistertable<tprojectsdbfile>(folder, "projects", leftout_);
    cadloc_ = openregistertable<tcadlocdbfile>(folder, "cadloc", leftout_);
}

bool ttablelayer::leftout(std::string_view name) const
{
    return std::any_of(leftout_.begin(), leftout_.end(),
                       [&](const std::string &n) { return cp1251::sametext(n, name); });
}

void ttablelayer::shutdown()
{
    for (auto &table : codetables_)
        table.reset();
    projects_.reset();
    cadloc_.reset();
    leftout_.clear();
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
