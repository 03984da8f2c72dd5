// The export front ends of the main window's menu.
#include "shell/ui/exportmenu.h"

#include "exports/csv.h"
#include "exports/kml.h"
#include "exports/xlsexport.h"
#include "foundation/overwrite.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/hourglass.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadsvc.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/saveas.h"

#include <filesystem>
#include <random>

namespace
{

std::string &sharedfilter()
{
    static std::string filter = "*.stl|*.stl";
    return filter;
}

// The export's filter in the shared dialog while the export runs; the
// dialog's own comes back however the export ends.
class tdialogfilter
{
  public:
    explicit tdialogfilter(std::string filter) : saved_(sharedfilter())
    {
        sharedfilter() = std::move(filter);
    }
    ~tdialogfilter() { sharedfilter() = saved_; }
    tdialogfilter(const tdialogfilter &) = delete;
    tdialogfilter &operator=(const tdialogfilter &) = delete;

  private:
    std::string saved_;
};

tafile *currentmap(TMainForm &form)
{
    tmapchild *window = form.activemapwindow();
    return window ? window->curmapfile() : nullptr;
}

// The export dialog proposing the map file's name with the extension, then
// the question before an existing file is replaced. Empty when the user
// cancels or says No.
std::string choosefile(TMainForm &form, const tafile &map, std::string_view extension)
{
    tsavefiledialog dialog;
    dialog.filter = dialogfilter(exportdialogfilter());
    dialog.name = replaceextension(map.name, extension);
    std::string folder, name, ext;
    splitfilename(map.name, folder, name, ext);
    dialog.folder = folder;
    dialog.type = 1;
    if (!choosesavefile(form, dialog) || trimblanks(dialog.name).empty())
        return {};
    const std::string path = enginepath(std::filesystem::absolute(nativepath(dialog.name)));
    if (!overwriteallowed(path))
        return {};
    return path;
}

void opencsv(const std::string &file)
{
    exports::shellopenfile(nativepath(file), "Нямате инсталиран Excel."_w);
}

} // namespace

const std::string &exportdialogfilter()
{
    return sharedfilter();
}

void KMLexportClick(TMainForm &form, int32_t tag)
{
    tafile *map = currentmap(form);
    if (!map)
        return;
    const tdialogfilter filter("KML|*.kml");
    const std::string file = choosefile(form, *map, ".kml");
    if (file.empty())
        return;
    const thourglass busy;
    exports::openmapkml(*map, file, tag == 1);
}

void GoogleEarthClick(TMainForm &form)
{
    tafile *map = currentmap(form);
    if (!map)
        return;
    if (!anyselected(*map)) {
        showmsg("Нямате избрани елементи."_w);
        return;
    }
    std::string file;
    {
        const thourglass busy;
        // The map file's name and a number below 10000, then the extension
        // ".kml": a name with an extension loses the number with it, and a
        // document of that name written before is replaced.
        const std::string folder = kmltempfolder(nomtables().tempfolder);
        if (folder.empty())
            throw tgeneralerror(std::string("Не може да бъде създадена временна папка за KML."_w));
        static std::mt19937 numbers{std::random_device{}()};
        std::string folderpart, name, extension;
        splitfilename(map->name, folderpart, name, extension);
        file = replaceextension(folder + name + extension +
                                    std::to_string(std::uniform_int_distribution<int>(0, 9999)(numbers)),
                                ".kml");
        exports::writemapkml(file, *map, true);
    }
    exports::openkml(file);
}

void CSVexportClick(TMainForm &form, tcsvexport kind)
{
    tafile *map = currentmap(form);
    if (!map)
        return;
    const tdialogfilter filter("CSV|*.csv");
    const std::string file = choosefile(form, *map, ".csv");
    if (file.empty())
        return;
    if (kind != tcsvexport::zem) {
        {
            const thourglass busy;
            if (kind == tcsvexport::names)
                exports::csvsubcompnames(*map, file);
            else
                exports::csvsubcompcodes(*map, file);
        }
        opencsv(file);
        return;
    }
    for (void (*writer)(tafile &, std::string &) :
         {&exports::csvsubcompartments, &exports::csvspecies, &exports::csvcomposition,
          &exports::csvhuntingregions, &exports::csvhuntingunits}) {
        std::string written = file;
        {
            const thourglass busy;
            writer(*map, written);
        }
        opencsv(written);
    }
}
