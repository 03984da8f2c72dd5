/*
 * Keeps a map's cadastral files in a vector sorted by name and passes painting and property
 * searches to them in that order. Beside it stand program-wide slots for the registered service,
 * the reader functions and the temporary KML folder. The service pointer is not owned here.
 */
#include "mapdoc/services/cadsvc.h"

#include "foundation/files.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <cstdlib>

#include <algorithm>

namespace
{
tcadastreservice *cadservice_ = nullptr;
} // namespace

tcadastreservice *cadastreservice()
{
    return cadservice_;
}

void setcadastreservice(tcadastreservice *service)
{
    cadservice_ = service;
}

tafileccollection::tafileccollection() = default;
tafileccollection::~tafileccollection() = default;

// A binary search finds the place, so changing the name of a filed file would break the order
// later inserts rely on. On an equal name the argument still owns the new file and destroys it on
// return.
tafilec *tafileccollection::insert(std::unique_ptr<tafilec> file)
{
    const auto less = [](const std::unique_ptr<tafilec> &a, const std::string &name) {
        return a->name() < name;
    };
    const auto at = std::lower_bound(files_.begin(), files_.end(), file->name(), less);
    if (at != files_.end() && (*at)->name() == file->name())
        return nullptr;
    return files_.insert(at, std::move(file))->get();
}

std::unique_ptr<tafilec> tafileccollection::remove(const tafilec *file)
{
    const auto at =
        std::find_if(files_.begin(), files_.end(), [file](const auto &f) { return f.get() == file; });
    if (at == files_.end())
        return nullptr;
    // Ownership leaves the slot first, because erasing a slot that still held the file would
    // destroy it.
    std::unique_ptr<tafilec> taken = std::move(*at);
    files_.erase(at);
    return taken;
}

void tafileccollection::clear()
{
    files_.clear();
}

void tafileccollection::paint(const bool &abort, trealcanvas &canvas)
{
    for (const auto &f : files_) {
        // The flag is a reference, read afresh before each file, so a paint can be stopped midway.
        if (abort)
            return;
        if (f->shown())
            f->paint(abort, canvas);
    }
}

void tafileccollection::paintthemes(const bool &abort, trealcanvas &canvas)
{
    for (const auto &f : files_) {
        if (abort)
            return;
        if (f->shown())
            f->paintthemes(abort, canvas);
    }
}

bool tafileccollection::findproperty(std::string_view ekatte, int64_t region, int64_t property,
                                     tafilec *&file, tcontour *&contour) const
{
    file = nullptr;
    contour = nullptr;
    for (const auto &f : files_) {
        tcontour *found = nullptr;
        if (f->findpropertycontour(ekatte, region, property, found) && found) {
            file = f.get();
            contour = found;
            return true;
        }
    }
    return false;
}

bool &kmlwritten()
{
    static bool written = false;
    return written;
}

std::string &kmlfolder()
{
    static std::string folder;
    return folder;
}

std::string kmltempfolder(const std::string &parent)
{
    // The first successful call fixes the folder; a later call ignores its parent.
    std::string &folder = kmlfolder();
    if (!folder.empty())
        return folder;
    std::string base = parent.empty() ? temppath() : parent;
    if (!base.empty() && base.back() != '/')
        base += '/';
    std::string pattern = (nativepath(base) / "kvellorn_kml_XXXXXX").string();
    // mkdtemp replaces the six X in place; on failure nothing is stored, so the next call tries
    // again.
    if (!::mkdtemp(pattern.data()))
        return {};
    folder = enginepath(pattern) + "/";
    return folder;
}

tcadreaders &cadreaders()
{
    static tcadreaders readers;
    return readers;
}
