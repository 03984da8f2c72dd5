// The import entry points and their registration.
#include "cadastre/import/cadimport.h"

#include "cadastre/files/afilec.h"
#include "cadastre/import/cadreaders.h"
#include "cadastre/import/tincadfile.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "mapdoc/services/cadsvc.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace cadimport
{

namespace
{
// Runs a reading to its end; an error that escapes it is the command's
// failure, shown, and the map stays as far as it was read.
bool run(TinCadfile &reader)
{
    try {
        if (!reader.countlines()) {
            showmsgdlg(std::string("Файлът "_w) + reader.filename() +
                           std::string(" не може да бъде отворен"_w),
                       mtError, mbOK, 0);
            return false;
        }
        const bool ok = reader.read();
        reader.closefile();
        return ok;
    } catch (const std::exception &e) {
        reader.closefile();
        showmsgdlg(e.what(), mtError, mbOK, 0);
        return false;
    }
}

bool importfile(cadfiles::tafilec &file, const std::string &filename, const std::string &mappath,
                tprogress *progress, double east, double north, bool cad)
{
    std::error_code ec;
    if (!fs::exists(filename, ec)) {
        plainmessage(std::string("Файлаt:"_w) + filename + std::string(" не е намерен"_w));
        return false;
    }
    const fs::path mapfolder = fs::absolute(fs::path(mappath)).parent_path();
    const fs::path source = fs::absolute(fs::path(filename));
    file.setfilename((mapfolder / source.stem()).string() + ".a");
    std::string name = source.string();
    if (fs::weakly_canonical(mapfolder, ec) != fs::weakly_canonical(source.parent_path(), ec)) {
        const fs::path copy = mapfolder / source.filename();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            showmsgdlg(std::string("Файлът "_w) + source.string() +
                           std::string(" не може да бъде копиран в "_w) + mapfolder.string(),
                       mtError, mbOK, 0);
            return false;
        }
        name = copy.string();
    }
    std::unique_ptr<TinCadfile> reader;
    if (cad)
        reader = std::make_unique<TinCadfile>(name, true, progress, &file);
    else
        reader = std::make_unique<TinZemfile>(&file, progress, name);
    file.originx = east;
    file.originy = north;
    reader->openlog = false;
    return run(*reader);
}
} // namespace

bool importcad(cadfiles::tafilec &file, const std::string &filename, const std::string &mappath,
               tprogress *progress, double east, double north)
{
    return importfile(file, filename, mappath, progress, east, north, true);
}

bool importzem(cadfiles::tafilec &file, const std::string &filename, const std::string &mappath,
               tprogress *progress, double east, double north)
{
    return importfile(file, filename, mappath, progress, east, north, false);
}

void registercadimport()
{
    cadfiles::cadformats().readcad = [](cadfiles::tafilec &file, const std::string &name, tprogress *progress,
                                        bool quiet, bool oldcadastre) {
        TinCadfileOpen reader(&file, cadreaderoptions().detectcodepage, progress, name);
        reader.oldproperties = oldcadastre;
        reader.quiet = quiet;
        return run(reader);
    };
    cadfiles::cadformats().readzem = [](cadfiles::tafilec &file, const std::string &name, tprogress *progress,
                                        bool openlog) {
        TinZemfile reader(&file, progress, name);
        reader.openlog = openlog;
        return run(reader);
    };
    const auto route = [](bool cad) {
        return [cad](::tafilec &file, const std::string &path, const std::string &mappath,
                     tprogress *progress, double east, double north) {
            auto *target = dynamic_cast<cadfiles::tafilec *>(&file);
            if (!target)
                return false;
            return cad ? importcad(*target, path, mappath, progress, east, north)
                       : importzem(*target, path, mappath, progress, east, north);
        };
    };
    cadreaders().importcad = route(true);
    cadreaders().importzem = route(false);
    registercadtablereaders();
}

} // namespace cadimport
