// The main window: the MDI frame of the map windows with the menu, the tool
// bars and the status bar, its life from creation to the end of the program,
// and the services through which other parts open map files in map windows.
#pragma once

#include "foundation/devcanvas.h"
#include "shell/lastfiles.h"
#include "shell/ui/toolbars.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMdiArea;
class QMenu;
class QTranslator;
class T_DMData;
class tafile;
class tcstransform;
class tmapchild;
class tsettingshost;

// What a menu item needs before it can act, besides the map window its rule
// asks for. Parts of the system that come later make their entry available.
enum class ttarget : uint8_t {
    shell,         // the main window itself
    mapwindow,     // the map window's own operations
    files,         // open, add and import dialogs of map files
    saveas,        // Save As and the exchange-file exports
    exports,       // KML and separated text
    options,       // the options dialog
    projregister,  // the project register form
    cards,         // cards and nomenclature browsers
    otdelcard,     // the compartment card
    huntcards,     // the cards of hunting regions, grounds and contours
    choosers,      // the compartment and sub-compartment choosers, the number dialog
    reports,       // reports and protocols
    layers,        // rasters
    cadastre,      // cadastral files, their imports and tests
    cadregister,   // the cadastral data module and the property search
    cadcards,      // property and building cards
    about,         // the about box
    transdialog,   // the transformation dialog of a map file
    mapdialogs,    // the map window's type, visibility and selection dialogs, deleting the selection
    searches,      // the query builder (sub-compartments and compartments)
    nombrowsers,   // the nomenclature browsers of the project's units and land districts
    speciessearch, // the search by tree species
    groupedits,    // the group edits of sub-compartments and compartments
    cadopena,      // reading a cadastral map file into a map window ("*.a")
    cadimportzem,  // the cadastral exchange files and shapefiles of "Import"
    cadimportcad,
    cadimportshp,
    mifexport, // the graphics export dialog of "MIF/MID && SHP"
};
inline constexpr int targetcount = 28;
void settargetavailable(ttarget target, bool available);
bool targetavailable(ttarget target);

// When an item is enabled (UpdateMenuItems).
enum class trule : uint8_t {
    always,
    active,    // an active map window
    anywindow, // at least one map window
    edit,      // editing permitted and a map window
};

struct tmenuitem {
    QAction *action = nullptr;
    // The titles above the item, nearest last.
    std::vector<QAction *> titles;
    ttarget target = ttarget::shell;
    trule rule = trule::always;
    // Empty for an item that has no action: such an item is never enabled.
    std::function<void()> run;
    bool inmenu = true; // false for the shared actions of the tool bars
    // The map command the item selects, or -1.
    int16_t command = -1;
    // The numbered report the item starts, or -1: enabled only while that
    // report is installed.
    int16_t report = -1;
};

// The coordinate read-out cache of a map window.
struct tcoordcache {
    int32_t code = -2; // the map's system the rest was made for
    int32_t target = 0;
    int32_t zone = 0;
    const tcstransform *transform = nullptr;
};

class TMainForm : public QMainWindow, public ttoolbarhost, public tlastfileopener
{
  public:
    // FormCreate runs here; arguments are the program's command-line
    // arguments after its name.
    explicit TMainForm(const std::vector<std::string> &arguments = {});
    ~TMainForm() override;

    // Map windows.
    QMdiArea &mdiarea() const { return *mdi_; }
    tmapchild *activemapwindow() const;
    std::vector<tmapchild *> mapwindows() const;
    // A new map window from the registered factory, shown in the MDI area;
    // null while no map window kind is registered.
    tmapchild *newmapwindow();

    void openany(const std::string &path);
    void openfile(const std::string &path);
    bool activateopenfile(const std::string &path) override;
    void openinnewwindow(const std::string &path) override;
    void setcolor();
    void setmaxundo();
    static void setnewcoords(tcoordcache &cache, int32_t mapsystem);

    // The menu.
    void UpdateMenuItems();
    void EnaDisa(bool active);
    void Setcommand(uint8_t code);
    void setbuttons(uint8_t code);
    const std::vector<tmenuitem> &menuitems() const { return items_; }
    // The menu entry, title or item, by its caption path ("&Файл/Запис на файл").
    QAction *menuaction(const QString &path) const;
    // A key as the menu sees it before anything else: true when an item took
    // it, whether or not it acted.
    bool menukey(int key, Qt::KeyboardModifiers modifiers);

    QLabel &statuspanel(int index) const { return *panels_.at(size_t(index)); }
    const std::string &pendingfile() const { return pending_; }
    // The folder the file dialogs start in ("loaddir").
    const std::string &loaddir() const;
    void setloaddir(const std::string &folder);
    ttoolbars *toolbars() const { return toolbars_.get(); }
    T_DMData *DMData() const { return dmdata_.get(); }

    void FormActivate();
    // A first start's size on a screen of that free area: the whole menu and
    // the bars shown at the top unfolded (in rows), or maximised when they do
    // not fit.
    void fitfirststart(const QRect &screen);
    // The width the menu bar needs to show every title.
    int menuwidth() const;
    // Start-up step 6: the whole settings file; a note for the user when a
    // setting could not be applied.
    std::string readsettings();
    // What the settings file's reader and writer need of the window: "Load
    // Ini" and "Save Ini" of the options dialog go through it.
    tsettingshost &settingshost();

    // ttoolbarhost
    QMainWindow &mainwindow() override { return *this; }
    QAction *action(std::string_view name) override;
    bool hasmapwindow() const override;
    int runningcommand() const override;
    void selectmapcommand(int code) override;
    void setpointmethod(int method) override;
    bool operationavailable(ttoolop op) const override;
    void runoperation(ttoolop op) override;
    void redraw() override;
    void updatemenuitems() override { UpdateMenuItems(); }
    void wheelzoom(QWheelEvent &event) override;
    bool drawmap() const override;
    void setdrawmap(bool on) override;
    bool thematiclayeractive() const override;
    void cadastreswitched() override {}
    tfilelists filelists() const override;
    void choosemapfile(int index) override;
    void choosecadfile(int index) override;
    void setcadfileshown(int index, bool shown) override;

  protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

  private:
    class tkeyrouter;
    // What the settings file needs of the window; apart, so that the window's
    // header stays free of the settings file's types.
    class tsettingsbridge;
    struct tsettingsfree {
        void operator()(tsettingsbridge *bridge) const;
    };

    void FormCreate(const std::vector<std::string> &arguments);
    // FormCreate's partial read: the file to open at the first activation.
    void readstartsettings();
    bool savesettings(std::string &error);
    // "TBdock1.AllowDrag" follows the lock of the bars.
    void storelock();
    void applystate(int32_t state);
    tcolor background() const;
    void FormClose();
    void FormDestroy();
    void createstatusbar();
    void createactions();
    void createmenus();
    void filemenu();
    void editmenu();
    void windowmenu();
    void objectsmenu();
    void datamenu();
    void documentsmenu();
    void testmenu();
    void toolsmenu();
    void helpmenu();
    void fillwindowlist();
    void filllastfiles();
    void editmenuopening();
    void toolsmenuopening();
    void showhelp();
    void showdatacard(int kind);
    void routekey(QObject *receiver, QKeyEvent &event, bool &consumed);

    QMenu *title(QMenu *parent, const QString &caption);
    QAction *item(QMenu *menu, const QString &caption, const char *shortcut, ttarget target, trule rule,
                  std::function<void()> run);
    QAction *command(QMenu *menu, const QString &caption, uint8_t code);
    // With the active map window; nothing without one.
    std::function<void()> onwindow(std::function<void(tmapchild &)> run);
    bool itemenabled(const tmenuitem &entry, bool active, bool anywindow) const;

    QMdiArea *mdi_ = nullptr;
    std::array<QLabel *, 3> panels_{};
    std::vector<tmenuitem> items_;
    std::vector<QMenu *> menustack_;
    std::vector<std::pair<std::string, QAction *>> actions_;
    QMenu *filemenu_ = nullptr;
    QMenu *windowmenu_ = nullptr;
    QMenu *toolsmenu_ = nullptr;
    QAction *lastfilesanchor_ = nullptr; // the separator after "&Параметри"
    QAction *exititem_ = nullptr;
    // "Регенерация" of the sub-compartments: only while boundary lines are listed.
    QAction *regenerateitem_ = nullptr;
    std::vector<QAction *> lastfileitems_;
    std::vector<QAction *> windowlist_;
    std::vector<std::pair<QAction *, std::function<bool()>>> toolchecks_;
    std::unique_ptr<ttoolbars> toolbars_;
    std::unique_ptr<T_DMData> dmdata_;
    std::unique_ptr<tsettingsbridge, tsettingsfree> settings_;
    tkeyrouter *keyrouter_ = nullptr;
    std::string pending_;
    bool closing_ = false;
};

// Qt's own texts (standard buttons, file dialogs, context menus) in
// Bulgarian, from the platform's translations, installed in the application;
// null when they are not there and Qt speaks English.
QTranslator *installqttranslations();

// The main window while it exists, else null.
TMainForm *mainform();
// The project data module of the main window, else null.
T_DMData *DMData();
