#include "cadastre/files/afileccoll.h"
#include "cadastre/files/afileio.h"
#include "cadastre/files/cadservice.h"
#include "cadastre/import/cadimport.h"
#include "cadastre/import/shpimport.h"
#include "cadastre/import/tincadfile.h"
#include "cadastre/register/ui/cadparams.h"
#include "cadastre/register/ui/cadregforms.h"
#include "exports/ui/mifexport.h"
#include "exports/ui/xlsbooks.h"
#include "forest/ui/allsearch.h"
#include "forest/ui/choosers.h"
#include "forest/ui/gredit.h"
#include "forest/ui/otdeli.h"
#include "forest/ui/searchdv.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/strokefont.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/messagepump.h"
#include "foundation/ui/msgdialog.h"
#include "foundation/ui/params.h"
#include "foundation/ui/readfile.h"
#include "foundation/ui/runerror.h"
#include "geodesy/transtable.h"
#include "layers/cadonline.h"
#include "layers/cadthemes/cadthemes.h"
#include "layers/natura.h"
#include "layers/themefill.h"
#include "layers/themelayers.h"
#include "layers/titleblock.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/searches.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/ortho.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/raster/draw.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/findings/errornames.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmnom.h"
#include "project/tables/gsstore.h"
#include "project/tables/importstore.h"
#include "project/tables/registerstore.h"
#include "project/tables/tablelayer.h"
#include "reports/registerreports.h"
#include "reports/ui/protfirm.h"
#include "reports/ui/reportrun.h"
#include "reports/ui/rvword.h"
#include "reports/ui/sketch.h"
#include "shell/ui/cadimports.h"
#include "shell/ui/cadopen.h"
#include "shell/ui/cadthemes.h"
#include "shell/ui/childtools.h"
#include "shell/ui/childwin.h"
#include "shell/ui/edittrans.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/projcad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    installruntimeerrorhandler();
    // An error a command lets through is shown and the program goes on; the
    // handler above is left for real crashes.
    tguardedapplication app(argc, argv);
    // Qt takes the user's locale for the C library too; every file the
    // program reads and writes has numbers with a full stop.
    std::setlocale(LC_NUMERIC, "C");
    installqttranslations();
    installmsgdlg();
    installprogresswindows();
    installmessagepump();
    // Without its twelve stroke fonts the program cannot draw a map.
    if (std::string missing = loadfonts(); !missing.empty()) {
        okmessage(missing);
        return 1;
    }
    // The nomenclature's start-up creates the thematic layers.
    registerthemelayers();
    if (std::string message = startengine(); !message.empty())
        showmsg(message);
    // The Natura 2000 sites come from the map layers' web service.
    registernaturaservice();
    registernaturapainter();
    // The cadastre check asks the online cadastre's service.
    registercadastreonline();
    // The cadastral map files of a project's register.
    registercadastrefiles();
    // The cadastral thematic maps paint over those files and show in the options.
    createcadthemes();
    setcadthemelist(cadthemes());
    // "SHP кадастър" imports into the map window's current map file.
    registershpimport([](tmapwindow *window) -> tafile * {
        auto *child = dynamic_cast<TMDIChild *>(window);
        return child ? child->curmapfile() : nullptr;
    });
    // Cadastral exchange files: the map window's imports and the opening of
    // ".CAD" and ".ZEM" files; the reading log is shown by the desktop.
    cadimport::registercadimport();
    // Its settings section, read with the settings file.
    registercadparams();
    cadimport::cadlogopener() = opencadlog;
    // The map's cadastral files for the property checks, the thematic maps and the "*.a" reader.
    registercadastrecollection();
    cadfiles::registercadafile();
    // The marked sub-compartment is filled through the thematic fill.
    registerthemefill();
    // Every map file has its title block.
    registertitleblock();
    registerrasterpainter();
    // The menus make real map windows.
    registermapchild();
    // The cadastral items for what the cadastral subsystems installed above.
    registercadfrontends();
    // The map window's transformation commands open the transformation dialog.
    setedittransdialog(Tfedittrans::transform);
    // The project backup asks for its archive's name.
    registersavedialog();
    // "Горскостопански планове": the project register form.
    registerprojcad();
    // The compartment and sub-compartment pickers and the number dialog make
    // the commands that choose or ask a number live.
    tforestchoosers choosers;
    installchooserservice(&choosers);
    // The nomenclature chooser makes the project's units and land districts
    // of the data menu live.
    tforestnoms noms;
    installnomservice(&noms);
    // The sub-compartment card opens from the map, the data menu and the error list.
    tforestcards cards;
    cards.setotdelcard([](tmapwindow &owner, tafile &map, const std::string &otdel) {
        showotdelcard(dynamic_cast<QWidget *>(&owner), map, otdel);
    });
    installcardservice(&cards);
    // The searches and group edits make their commands live as they plug in.
    tforestforms forms;
    forms.set(tforestform::allsearch, showallsearch);
    forms.set(tforestform::greditpod, greditpodform());
    forms.set(tforestform::greditotdel, greditotdelform());
    forms.set(tforestform::searchdv, searchdvform());
    installformservice(&forms);
    // The cadastral data module and the property search of the register.
    tcadregisterforms cadregister;
    // The numbered reports run through the dispatcher from the map window and the cards.
    reports::registerreports();
    reports::registersketch();
    // Reports 10, 16 and 17 write and read workbooks.
    exports::registerxlsbooks();
    exports::registermifexport();
    createprotfirmsettings();
    reports::treportrunner reportrunner([] { return DMData(); }, [] { return QApplication::activeWindow(); });
    installreportservice(&reportrunner);
    // The error list and the nomenclature chooser print their tables as documents.
    reports::installwordprinter();
    // A placement section no form uses; it is kept in the settings file all the same.
    new tformparams("podotdelDlg");
    layerpainters().orthophoto = [](tafile &map, const bool &abort, trealcanvas &canvas, QImage &image,
                                    int32_t width, int32_t height, const tfloatrect &view) {
        return orthophoto(map, abort, canvas, image, width, height, view, map.orthoyear);
    };
    struct shutdown {
        ~shutdown()
        {
            kmlcleanup();
            stopengine();
            freethemelayers();
            setcadthemelist(nullptr);
            freecadthemes();
        }
    } finish;
    try {
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i)
            arguments.emplace_back(argv[i]);
        // The main window first: it is the application's main window. The
        // shared dialogs of the type pickers and map windows come with their
        // own parts of the system.
        auto main = std::make_unique<TMainForm>(arguments);
        if (std::string note = main->readsettings(); !note.empty())
            showmsg(note);
        main->show();
        main->activateWindow();
        // A test hook: the main window as a picture once a file given on the
        // command line is open and every map window has finished painting,
        // then the end (at the latest after 30 seconds).
        if (const char *shot = std::getenv("KV_SCREENSHOT"); shot && *shot) {
            const QString file = QString::fromLocal8Bit(shot);
            auto *poll = new QTimer(main.get());
            auto started = std::make_shared<QElapsedTimer>();
            started->start();
            QObject::connect(poll, &QTimer::timeout, main.get(), [&main, file, started] {
                // A file being read shows the wait cursor and lets this timer
                // run inside its progress window: not yet.
                bool busy = !main->pendingfile().empty() || QGuiApplication::overrideCursor() != nullptr;
                int32_t maps = 0;
                for (TMDIChild *child : main->findChildren<TMDIChild *>()) {
                    busy = busy || child->paintpending();
                    maps += child->isHidden() ? 0 : child->mapfilecount();
                }
                if (busy && started->elapsed() < 30000)
                    return;
                // What the picture shows, for the script that checks it.
                std::printf("screenshot: %d map files shown\n", int(maps));
                std::fflush(stdout);
                const bool saved = main->grab().save(file, "PNG");
                QApplication::exit(saved ? 0 : 1);
            });
            poll->start(100);
        }
        const int result = app.exec();
        main.reset();
        return result;
    } catch (...) {
        runtimeerrorexit(runtimeerrorcode(std::current_exception()));
    }
}
