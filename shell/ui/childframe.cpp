// The map window's print frame: made with the window, read from "ramka.ini"
// when the window holds one map file, written beside its first map file when
// the window goes, painted under the map and lent to the frame commands.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/utils.h"
#include "layers/mapframe.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/checks/checkrun.h"
#include "project/exchange/zemtables.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "shell/mapcommands.h"
#include "shell/mapcommands_frame.h"
#include "shell/ui/childwin.h"

#include <optional>
#include <set>
#include <string>

class TMDIChild::tframeadapter : public tframeview
{
  public:
    explicit tframeadapter(TMDIChild &window) : w_(window) {}

    tfloatrect box() const override { return w_.frame_->boxrect(); }
    void setbox(const tfloatrect &box, bool resize) override
    {
        tmapframe &f = *w_.frame_;
        if (resize) {
            f.setboxrect(box);
            return;
        }
        f.west = box.Left;
        f.south = box.Top;
        f.east = box.Right;
        f.north = box.Bottom;
    }
    tfloatrect bounds() override
    {
        w_.frame_->CalcBounds();
        return w_.frame_->bounds;
    }
    void drawband(trealcanvas &canvas) override
    {
        const bool never = false;
        w_.paintframe(never, canvas);
    }
    bool visible() const override { return w_.frameshown_; }
    void setvisible(bool visible) override { w_.frameshown_ = visible; }
    void erase(bool erased) override
    {
        if (w_.frameerased_ == erased)
            return;
        w_.frameerased_ = erased;
        if (w_.frameshown_ || !erased)
            w_.redraw();
    }

  private:
    TMDIChild &w_;
};

void TMDIChild::makeframe()
{
    frame_ = std::make_unique<tmapframe>();
    frameview_ = std::make_unique<tframeadapter>(*this);
}

void TMDIChild::paintframe(const bool &abort, trealcanvas &canvas)
{
    const float previous = mapscale();
    setnomscale(float(frame_->scale));
    try {
        frame_->Draw(abort, canvas);
    } catch (...) {
        setnomscale(previous);
        throw;
    }
    setnomscale(previous);
}

std::filesystem::path TMDIChild::frameininame() const
{
    if (files_->count() == 0)
        return {};
    const std::string &name = files_->file(0)->name;
    // A map that never had a file has no folder.
    if (name == tafile::newname || std::filesystem::path(name).filename() == tafile::newname)
        return {};
    return findpath(nativepath(name).parent_path() / std::string(frameinifile));
}

namespace
{

// The name of the forest-management section that holds every compartment of
// the map; empty when they lie in several, or the project has no tables (a
// map opened is not the moment to make them).
std::string mapsection(tafile &map)
{
    if (!map.gs().hascode())
        return {};
    const auto exists = [&](std::string_view suffix) {
        return std::filesystem::exists(
            findpath(nativepath(tprojdbfile::tablename(map.name, map.gs().code(), suffix) + ".dbf")));
    };
    if (!exists("O") || !exists("tu"))
        return {};
    try {
        tzemproject project(map.gs().code(), map.name);
        std::optional<int32_t> section;
        for (int32_t i = 0; i < map.otdels().count(); ++i) {
            const std::string &name = map.otdels().at(i)->name;
            if (!projectotdel(name) || isenterpriseoutline(name, {}))
                continue;
            totdrec rec;
            project.otd().readrec(name, rec);
            if (section && *section != rec.tu)
                return {};
            section = rec.tu;
        }
        return section ? project.tu().getname(*section) : std::string();
    } catch (const std::exception &) {
        // The title stays as it was; the tables say what is wrong with them
        // where they are used.
        return {};
    }
}

} // namespace

void TMDIChild::loadframe()
{
    if (files_->count() != 1)
        return;
    const std::filesystem::path file = frameininame();
    if (!file.empty()) {
        try {
            frame_->loadini(file);
        } catch (const std::exception &) {
            // A frame file that cannot be read leaves the defaults; writing
            // it when the window closes says what is wrong with it.
        }
    }
    // A frame that knows nothing of the map starts around it, its title
    // naming the map's enterprise.
    tafile &map = *files_->file(0);
    frame_->fitbox(map.extents);
    if (map.gs().hascode())
        frame_->nametitle(map.gs().name(), mapsection(map));
}

void TMDIChild::saveframe()
{
    const std::filesystem::path file = frameininame();
    if (file.empty())
        return;
    std::string error;
    try {
        if (frame_->saveini(file, error))
            return;
    } catch (const std::exception &e) {
        // The file there could not be read to be updated.
        error = e.what();
    }
    // The frame settings are a convenience of the window: a folder that
    // cannot take them is said once, not at every window closed.
    static std::set<std::string> told;
    if (told.insert(file.string()).second)
        showmsg(std::string("Настройките на рамката не могат да се запишат във файла "_w) + enginepath(file) +
                " (" + error + ")");
}

bool TMDIChild::moveframe()
{
    return commands_->moveframe();
}

bool TMDIChild::frameonpoints()
{
    return commands_->frameonpoints();
}
