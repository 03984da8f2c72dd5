// The fixture of the tests that take cadastral exchange files into the map
// window of a forest project through the real main and map windows: the
// cadastral readers and front ends registered as at start-up, a generated
// forest project imported from the menu, and generated exchange files.
#pragma once

#include "cadastre/files/afilec.h"
#include "cadastre/files/afileccoll.h"
#include "cadastre/files/afileio.h"
#include "cadastre/files/cadservice.h"
#include "cadastre/import/cadimport.h"
#include "cadastre/import/shpimport.h"
#include "cadastre/import/tincadfile.h"
#include "foundation/strutil.h"
#include "layers/themelayers.h"
#include "mapdoc/edit/maptrans.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/checks/propertychecks.h"
#include "shell/ui/cadopen.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/tools/cadgen.h"

#include <array>
#include <cstdlib>
#include <map>
#include <set>

// Most of what SetUp changes is process-wide: the format registry, the table readers and five
// exchange codes in the nomenclature. They are copied into the private fields first and written
// back in TearDown, so that other tests in the process find them as they were. The helpers build
// on each other: project() yields a map window, writeexchange() places a file relative to that
// window's map, and choose() feeds the file through a menu item.
class tcadwindowtest : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        // Both registries are copied before the register calls below add to them.
        formats = cadfiles::cadformats();
        zemtables = cadimport::cadtablereaders(false);
        // TearDown writes codes[0] to codes[4] back by position, so an index changed here must be
        // changed there too. The copy has to come before the assignments below, or the test's own
        // values would be restored.
        codes = {linetypes()[10].exchangecode, texttypes()[5].exchangecode, signtypes()[20].exchangecode,
                 pnttypes()[3].exchangecode, linetypes()[2].exchangecode};
        // A nomenclature of the current format.
        linetypes()[2].exchangecode = 0;
        // The generator's element codes have types in the nomenclature.
        linetypes()[10].exchangecode = cadgen::linecode;
        texttypes()[5].exchangecode = cadgen::textcode;
        signtypes()[20].exchangecode = cadgen::signcode;
        pnttypes()[3].exchangecode = cadgen::pointkind;
        registercadastrefiles();
        registercadastrecollection();
        cadfiles::registercadafile();
        cadimport::registercadimport();
        // The map file is looked up when an import asks for it, so it is the one current at that
        // moment. A window that is not a TMDIChild gives no map.
        registershpimport([](tmapwindow *window) -> tafile * {
            auto *child = dynamic_cast<TMDIChild *>(window);
            return child ? child->curmapfile() : nullptr;
        });
        // The names of the logs are collected for the test to inspect. The function holds this
        // fixture's address, so TearDown must replace it before the fixture is gone.
        cadimport::cadlogopener() = [this](const std::string &name) {
            logsshown.push_back(name);
            return std::string();
        };
        registercadfrontends();
        // The form already exists when the readers and front ends are registered, so its menu is
        // brought up to date afterwards.
        form->UpdateMenuItems();
    }
    void TearDown() override
    {
        // The base class comes down first, while the services are still registered; they are
        // withdrawn after it.
        tmainroad::TearDown();
        setcadastreservice(nullptr);
        setcadtransformer(nullptr);
        setcadpropertyservice(nullptr);
        themepropertysearch() = nullptr;
        cadreaders() = {};
        cadfiles::cadformats() = formats;
        cadimport::cadtablereaders(false) = zemtables;
        cadimport::cadlogopener() = {};
        linetypes()[10].exchangecode = codes[0];
        texttypes()[5].exchangecode = codes[1];
        signtypes()[20].exchangecode = codes[2];
        pnttypes()[3].exchangecode = codes[3];
        linetypes()[2].exchangecode = codes[4];
        // Runs last, when the readers, services and formats are back to their earlier state.
        registercadfrontends();
    }

    // Null when the import gives no window, so a caller checks the result before using its map.
    TMDIChild *project()
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 3;
        options.hunting = false;
        TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
        if (window)
            settle(*window);
        return window;
    }
    static tfloatrect forestbounds(tafile &map)
    {
        // Right and Bottom below Left and Top mark the rectangle as empty. The first contour
        // therefore replaces it, and the point 0,0 never stretches the result; a map without
        // contours returns it unchanged.
        tfloatrect all{0, 0, -1, -1};
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next) {
                // Recomputed before reading, so the result does not depend on bounds stored
                // earlier.
                c->calcbounds();
                if (all.isempty())
                    all = c->bounds;
                else
                    all.unionwith(c->bounds);
            }
        return all;
    }
    // A generated exchange file whose properties lie over the forest, or
    // with beside east of it.
    path writeexchange(tafile &map, bool cad, const char *name, bool beside = false)
    {
        const tfloatrect f = forestbounds(map);
        cadgen::tcadgenoptions o;
        o.cad = cad;
        o.version = cad ? "4.03" : "3.00";
        o.codepage = cad ? cadgen::tcodepage::win1251 : cadgen::tcodepage::mik;
        o.properties = 5;
        // The bounds are relative to the map's origin, which is added to get full coordinates.
        // With originx 1000 and a forest from 0 to 500, the reference is 1000 over the forest and
        // 1600 beside it.
        o.refeast = map.originx + (beside ? std::max(f.Left, f.Right) + 100 : std::min(f.Left, f.Right));
        o.refnorth = map.originy + std::min(f.Top, f.Bottom);
        generated = cadgen::generatecad(o);
        const path file = dir / "in" / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(file, std::ios::binary) << generated.bytes;
        return file;
    }
    // The menu item with the file chosen in its dialog; the filter it showed.
    QString choose(const char *item, const path &file)
    {
        QString filter;
        // The hook writes to a local variable, so it must be removed before returning. If several
        // dialogs open, the filter of the last one is returned.
        setfiledialoghook([&](QWidget &, const tfiledialog &dialog) {
            filter = dialog.filter;
            return std::vector<std::string>{enginepath(file)};
        });
        run(item);
        setfiledialoghook(nullptr);
        return filter;
    }
    // A name found in several cadastres counts once. The property service must still be
    // registered, and each property must have a contour.
    static std::set<std::string> propertynames(tafile &map)
    {
        std::set<std::string> names;
        for (int32_t i = 0; i < map.cadastres().count(); ++i)
            for (const tcadproperty &p : cadpropertyservice()->properties(*map.cadastres().at(i)))
                names.insert(trimblanks(p.contour->name));
        return names;
    }
    // Saved for a look when KV_SHOTS names a folder.
    void shot(QWidget &widget, const char *name)
    {
        if (const char *folder = std::getenv("KV_SHOTS"); folder && *folder)
            widget.grab().save(QString::fromUtf8(folder) + "/" + name);
    }

    // Holds the file of the latest writeexchange() call; the next call replaces it.
    cadgen::tcadgenfile generated;
    std::vector<std::string> logsshown;

  private:
    cadfiles::tcadformats formats;
    std::map<std::string, cadimport::ttablefactory, std::less<>> zemtables;
    std::array<int32_t, 5> codes{};
};
