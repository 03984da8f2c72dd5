// The import entry points and their registration.
#include "cadastre/import/cadimport.h"

#include "cadastre/files/afilec.h"
#include "cadastre/import/cadreaders.h"
#include "cadastre/import/tincadfile.h"
#include "cadastre/import/zemreaders.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "mapdoc/services/cadsvc.h"

#include <filesystem>
#include <fstream>
#include <iterator>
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
    // The reader's exceptions end here: the text goes to a message box and the caller sees false,
    // the same answer as for a file that would not open. closefile is called on both paths once
    // the counting has succeeded.
    try {
        if (!reader.countlines()) {
            showmsgdlg(std::string("Файлът "_w) + reader.filename() +
                           std::string(" не може да бъде отворен"_w),
                       mtError, mbOK, 0);
            return false;
        }
        // The result is kept in a variable so that the file is closed whether the reading
        // succeeded or not.
        const bool ok = reader.read();
        reader.closefile();
        return ok;
    } catch (const std::exception &e) {
        reader.closefile();
        showmsgdlg(e.what(), mtError, mbOK, 0);
        return false;
    }
}

std::string contentof(const fs::path &path, bool &ok)
{
    // Binary mode keeps the line ends as they are, so two files can be compared byte for byte and
    // the copy equals its source. An empty file gives an empty string with ok true; ok is what
    // tells it from a file that would not open.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ok = !in.bad() && in.is_open();
    return bytes;
}

// The exchange file beside the map. A file of that name already there is
// replaced only when the user says so; one with the same bytes is read as
// it is. The copy is written aside and put in place whole.
bool copyaside(const fs::path &source, const fs::path &copy)
{
    bool read = false, there = false;
    const std::string bytes = contentof(source, read);
    std::error_code ec;
    if (read && fs::exists(copy, ec)) {
        // The left side runs first and sets there, which is tested after it. Without that test an
        // existing copy that cannot be read would pass for equal to an empty source.
        if (contentof(copy, there) == bytes && there)
            return true;
        if (showmsgdlg(std::string("Файлът "_w) + copy.string() +
                           std::string(" вече съществува. Желаете ли да го замените?"_w),
                       mtConfirmation, mbYesNo, 0) != mrYes)
            return false;
    }
    std::string error;
    // When the source could not be read, writefileatomic is skipped and error stays empty, so the
    // message then ends with the folder name.
    if (!read || !writefileatomic(copy, bytes, error)) {
        showmsgdlg(std::string("Файлът "_w) + source.string() + std::string(" не може да бъде копиран в "_w) +
                       copy.parent_path().string() + (error.empty() ? std::string() : "\n" + error),
                   mtError, mbOK, 0);
        return false;
    }
    return true;
}

bool importfile(cadfiles::tafilec &file, const std::string &filename, const std::string &mappath,
                tprogress *progress, double east, double north, bool cad)
{
    std::error_code ec;
    if (!fs::exists(filename, ec)) {
        plainmessage(std::string("Файлаt:"_w) + filename + std::string(" не е намерен"_w));
        return false;
    }
    // The path is made absolute first because a bare file name has an empty parent path, which
    // could not be joined with the source name below.
    const fs::path mapfolder = fs::absolute(fs::path(mappath)).parent_path();
    const fs::path source = fs::absolute(fs::path(filename));
    // The map file takes the stem of the exchange file and the ending ".a": k12.cad beside a map
    // in /maps gives /maps/k12.a.
    file.setfilename((mapfolder / source.stem()).string() + ".a");
    std::string name = source.string();
    // Canonical forms are compared so that one folder written in two ways, with ".." or through a
    // link, does not lead to a copy. The error_code overload keeps a path that cannot be resolved
    // from throwing.
    if (fs::weakly_canonical(mapfolder, ec) != fs::weakly_canonical(source.parent_path(), ec)) {
        const fs::path copy = mapfolder / source.filename();
        if (!copyaside(source, copy))
            return false;
        name = copy.string();
    }
    // Files of either variant come in every code page: each is classified.
    std::unique_ptr<TinCadfile> reader;
    if (cad)
        reader = std::make_unique<TinCadfile>(name, true, progress, &file);
    else
        reader = std::make_unique<TinZemfile>(&file, progress, name, true);
    // The origin must be in the file before run, since the reading reduces the coordinates to it.
    file.originx = east;
    file.originy = north;
    // The user sees what the reading found.
    reader->openlog = true;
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
    registerzemtablereaders();
    cadfiles::cadformats().readcad = [](cadfiles::tafilec &file, const std::string &name, tprogress *progress,
                                        bool quiet, bool oldcadastre) {
        // The option is looked up inside the lambda, so a change of it after registration holds
        // for the next file opened.
        TinCadfileOpen reader(&file, cadreaderoptions().detectcodepage, progress, name);
        // Must be set before run: the table readers ask this flag row by row to choose between the
        // SK and KE tables.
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
        // cad is captured by value because the returned lambda outlives the call of route.
        return [cad](::tafilec &file, const std::string &path, const std::string &mappath,
                     tprogress *progress, double east, double north) {
            // The slot is typed on the general map file. A file of another class is refused with
            // false and no message.
            auto *target = dynamic_cast<cadfiles::tafilec *>(&file);
            if (!target)
                return false;
            return cad ? importcad(*target, path, mappath, progress, east, north)
                       : importzem(*target, path, mappath, progress, east, north);
        };
    };
    cadreaders().importcad = route(true);
    cadreaders().importzem = route(false);
    cadreaders().convert = [](::tafilec &abstract, int32_t system, double east, double north) {
        auto *file = dynamic_cast<cadfiles::tafilec *>(&abstract);
        if (!file || file->csystem() == system)
            return;
        // A pair the tables cannot convert leaves the file as it is.
        const tcstransform *entry = transtables().cell(file->csystem(), system);
        if (!entry || !entry->canconvert())
            return;
        // The order matters: cssuffixname needs the system the file had before, so the name is
        // changed after the coordinates, and setcsystem comes last.
        file->transform(*entry, false, east, north);
        std::string name = file->name();
        cssuffixname(name, file->csystem(), system);
        file->setfilename(name);
        file->setcsystem(system);
    };
    cadreaders().save = [](::tafilec &abstract) {
        auto *file = dynamic_cast<cadfiles::tafilec *>(&abstract);
        return file && file->save(file->name(), true);
    };
    registercadtablereaders();
}

} // namespace cadimport
