// The KML, separated-text and workbook exports of kvtool, through the
// writers the program's menus and report routines use.
#include "tests/tools/kvexports.h"

#include "exports/csv.h"
#include "exports/kml.h"
#include "exports/ogf1xls.h"
#include "exports/protocolxls.h"
#include "exports/xlsexport.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "project/tables/tablelayer.h"
#include "reports/gt1.h"
#include "reports/rvrpts.h"

#include <cstdio>
#include <exception>

namespace kvexports
{

namespace
{

// Takes the message in the engine's Windows-1251, prints it as UTF-8 and gives back 1, so a caller
// can report and leave in one statement.
int failed(const std::string &message)
{
    std::fprintf(stderr, "kvtool: %s\n", cp1251::toutf8(message).c_str());
    return 1;
}

// Writers signal failure by throwing: a std::exception becomes a message and 1, and a normal
// return counts as written and gives 0. Other exception types pass through to the caller.
template <class F> int guarded(F &&write)
{
    try {
        write();
    } catch (const std::exception &e) {
        return failed(e.what());
    }
    return 0;
}

} // namespace

int kml(tafile &map, const std::string &out, const std::vector<std::string> &options)
{
    // This export has no variants, so any option at all is answered with 2, which the command line
    // turns into the usage text.
    if (!options.empty())
        return 2;
    return guarded([&] { exports::writemapkml(out, map, false); });
}

int csv(tafile &map, const std::string &out, const std::vector<std::string> &options)
{
    // At most one option is taken, and it is checked before any table is loaded or file written.
    if (options.size() > 1 || (options.size() == 1 && options[0] != "--codes" && options[0] != "--zem"))
        return 2;
    // The names come from the nomenclature tables of the program folder.
    if (!_dmNom())
        createdmnom();
    const std::string form = options.empty() ? std::string() : options[0];
    return guarded([&] {
        if (form.empty())
            exports::csvsubcompnames(map, out);
        else if (form == "--codes")
            exports::csvsubcompcodes(map, out);
        else
            for (void (*writer)(tafile &, std::string &) :
                 {&exports::csvsubcompartments, &exports::csvspecies, &exports::csvcomposition,
                  &exports::csvhuntingregions, &exports::csvhuntingunits}) {
                // Each writer gets its own copy of the output name because it takes the name by
                // non-const reference and may change it. Sharing one string would carry the first
                // writer's change into the second. The line printed is the name as the writer left
                // it; if a writer throws, the names printed before it stay printed and the
                // remaining writers do not run.
                std::string written = out;
                writer(map, written);
                std::printf("%s\n", cp1251::toutf8(written).c_str());
            }
    });
}

int xls(tafile &map, const std::string &out, const std::vector<std::string> &options)
{
    if (options.size() > 1 || (options.size() == 1 && options[0] != "--ogf1" && options[0] != "--protocol"))
        return 2;
    // The code is needed below to open the project's tables, so a map without one ends here with
    // 1.
    if (!map.gs().hascode())
        return failed("the map has no project");
    const bool protocol = options.size() == 1 && options[0] == "--protocol";
    std::string folder, name, extension;
    splitfilename(map.name, folder, name, extension);
    T_DMData data(folder, map.gs().code());
    if (!_dmNom())
        createdmnom();
    // The module carries the report number, 16 for the protocol and 10 for the form. It lives
    // outside the lambda, which uses it by reference and runs before this function returns.
    reports::TfRVRPTS module(protocol ? 16 : 10, map, data, _dmNom());
    return guarded([&] {
        if (protocol) {
            // As report 16 gathers the protocol's texts.
            exports::tprotocolsources sources;
            // The error table is looked up by the map's owner name, the same way the check and
            // errors commands find it.
            sources.errortable = findpath(nativepath(Terrdbfile::tablefile(errortableowner(map))));
            sources.gt1table = reports::gt1tablefile(module);
            sources.registerfolder = nativepath(registerfolder());
            const exports::tprotocol content = exports::protocolcontent(map, sources);
            // Messages gathered with the content do not stop the export: they go to standard error
            // and the workbook is still saved.
            for (const std::string &message : content.messages)
                std::fprintf(stderr, "%s\n", cp1251::toutf8(message).c_str());
            exports::saveworkbook(exports::protocolworkbook(content), nativepath(out));
            return;
        }
        // As report 10 computes the 1ГТ table before its form.
        if (!reports::build1gttable(module))
            throw tgeneralerror("the 1GT table was not computed");
        // The table is read only after the build above has succeeded, once for part 1 and once for
        // part 2.
        const auto table = reports::gt1tablefile(module);
        exports::saveworkbook(exports::ogf1workbook(map.gs().rdgname(), map.gs().name(),
                                                    exports::readgt1table(table, 1),
                                                    exports::readgt1table(table, 2)),
                              nativepath(out));
    });
}

} // namespace kvexports
