// The main window's dockable tool bars and tool windows: the command buttons
// that forward their code to the active map window and show which command it
// runs, the layer and display switches, the point-input method, the lock and
// the positions kept in toolbars.ini. The main window reaches them through
// ttoolbars and gives them what they need through ttoolbarhost.
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QDockWidget;
class QMainWindow;
class QToolBar;
class QWheelEvent;
class tpickers;

// The bars and tool windows, in the order they are created.
enum class tbar {
    standard,  // "Стандартни"
    zoom,      // "Лупа"
    general,   // "Общи"
    text,      // "Текст"
    line,      // "Линия"
    files,     // "Файлове"
    contour,   // "Контур"
    rasters,   // "Растери"
    measure,   // "Мерене"
    point,     // "Точка"
    drob,      // "Дроби"
    autosigns, // "Автоматични условни знаци"
    otdel,     // "Отдел"
    sign,      // "Условен знак": the bar inside the tool window "Условни знаци"
};
inline constexpr int barcount = 14;

enum class ttoolwindow {
    signs,     // "Условни знаци"
    districts, // "Землища за проекта"
};

// Operations of the main window and the map window that buttons call. The
// host says which of them exist yet; a button whose operation does not is disabled.
enum class ttoolop {
    saveas,              // "Запис като"
    showallfiles,        // "покажи всички файлове"
    options,             // "Параметри"
    texttypes,           // "Тип на текста"
    linetypes,           // "изтриване / смяна на тип линия"
    signtypes,           // "тип" of the sign window
    closeline,           // "Close"
    showcadfile,         // "Покажи цял": the current cadastral file's extents
    newcontour,          // "нов контур"
    showchosenpodotdel,  // "Извеждане"
    querysearchpodotdel, // "Търсене" of "Контур"
    autocontour,         // "Авто"
    droplastcontourline, // "Изтриване на линия"
    generatecontour,     // "Генерация"
    restartcontour,      // "начало"
    renumberpodotdel,    // "Редакция на номер"
    addandeditrasters,   // "Нов" of "Растери"
    editbm,              // "Редакция" of "Растери"
    newotdel,            // "Нов отдел"
    showchosenotdel,     // "Извеждане отдел"
    querysearchotdel,    // "Търсене" of "Отдел"
    renumberotdel,       // "Редакция на номер на отдел"
    searchspecies,       // doSearch, when the host has no action for it
};

// Switches of the layers and display modes.
enum class tswitch {
    cadastre,   // "К": "cadastreisvisible"
    forestmap,  // "Г": not stored
    lov,        // "Л": "lovisvisible"
    natura2000, // "Н2": "natura2000draw"
    thematic,   // no caption: "drawmap"
    errors,     // "Грешки": not stored
    ortho,      // "Орто": "ortofoto"
    points,     // "подробни точки": "Plotpoints"
};

// How indicated points are taken.
enum tpointmethod : int { pmCursor = 0, pmPoint = 1, pmLine = 2, pmCadLine = 3 };

// What the main window's UpdateMenuItems knows and the bars' enabling needs.
struct ttoolbarstate {
    bool active = false;        // there is an active map window
    bool anywindow = false;     // at least one map window is open
    bool editpermitted = false; // editpermitted
    bool canclose = false;      // the active window can close the line under construction
    bool boundarylines = false; // the active window's list of boundary lines is not empty
    bool autotracing = false;   // contour tracing runs
    int command = 0;            // the active window's current command
    // The commands the active window can run (the map command codes).
    std::vector<bool> commands;
    // Panels of the contour and compartment bars (Windows-1251).
    std::string contourpanel, otdelpanel;
};

// A cadastral file as the file lists show it (Windows-1251): the land
// district's name when the file has one, else its file name.
struct tcadfileitem {
    std::string caption;
    bool shown = false;
};
struct tfilelists {
    std::vector<std::string> mapfiles; // names of the active window's map files
    int currentmap = -1;
    std::vector<tcadfileitem> cadfiles; // of the current map file
    int currentcad = -1;
};

// What the bars need of the main window; TMainForm implements it.
class ttoolbarhost
{
  public:
    virtual ~ttoolbarhost() = default;
    virtual QMainWindow &mainwindow() = 0;
    // The action of the shared action list by its name (`Open`, `FileSave`,
    // `doZoomIn` ...), or null while the main window has none.
    virtual QAction *action(std::string_view name) = 0;
    // There is an active map window.
    virtual bool hasmapwindow() const = 0;
    // The active map window's current command; 0 without one.
    virtual int runningcommand() const = 0;
    // SelectMapCommand on the active map window; nothing without one.
    virtual void selectmapcommand(int code) = 0;
    // The active map window's point-input method; nothing without one.
    virtual void setpointmethod(int) {}
    virtual bool operationavailable(ttoolop op) const = 0;
    virtual void runoperation(ttoolop op) = 0;
    // Redraws the active map window; nothing without one.
    virtual void redraw() = 0;
    // UpdateMenuItems; it calls ttoolbars::updatetoolbuttons in turn.
    virtual void updatemenuitems() = 0;
    // The map window's wheel zoom.
    virtual void wheelzoom(QWheelEvent &event) = 0;

    // The thematic-map switch ("drawmap") and whether a thematic layer is active.
    virtual bool drawmap() const = 0;
    virtual void setdrawmap(bool on) = 0;
    virtual bool thematiclayeractive() const = 0;
    // After "К" changed "cadastreisvisible": the active window's cadastral
    // files take its origin and, when shown, the marked ones not yet read are read.
    virtual void cadastreswitched() = 0;

    virtual tfilelists filelists() const = 0;
    // Makes the map file of the list's index the window's current one.
    virtual void choosemapfile(int index) = 0;
    virtual void choosecadfile(int index) = 0;
    // The land-district box: shown flag, reading a file not yet read, redraw, cadloc.dbf.
    virtual void setcadfileshown(int index, bool shown) = 0;
};

// The code items: bar, caption (or hint where the item has none; UTF-8) and command code.
struct tcodeitem {
    tbar bar;
    const char *caption;
    uint8_t code;
};
const std::vector<tcodeitem> &codeitemtable();

// The bars, their items and the two tool windows of one main window.
class ttoolbars : public QObject
{
  public:
    // Creates every bar and tool window in the main window's docks, gives the
    // code items their codes (tbcommands) and shows the bars of a first start.
    explicit ttoolbars(ttoolbarhost &host);
    ~ttoolbars() override;

    QToolBar *bar(tbar which) const;
    QDockWidget *toolwindow(ttoolwindow which) const;
    tpickers &pickers() const;
    // The item of a bar by caption, or by hint where it has none (UTF-8).
    QAction *item(tbar which, std::string_view caption) const;
    QAction *switchitem(tswitch which) const;
    QAction *pointmethoditem(int method) const;
    QAction *vidimostitem() const;

    // tblinenewClick: forwards the code to the active map window and marks the command it then runs.
    void tblinenewClick(int code);
    // UpdateCommands: each code item checked exactly when its code equals code.
    void UpdateCommands(int code);
    // The enabling of 5.104's UpdateMenuItems and EnaDisa for the bars'
    // items, the panels, then the check marks (UpdateCommands, updatepointmethod).
    void updatetoolbuttons(const ttoolbarstate &state);
    // Checks the one method's button and the layer switches from their settings.
    void updatepointmethod(int method);
    int pointmethod() const;
    // A click on a switch: toggles its setting, marks the new value, redraws.
    void toggleswitch(tswitch which);
    // The area/graphics switch's hint and picture follow "Режим".
    void updatevidimost();

    // Every dock allows dragging exactly when lock is false.
    void locktoolbars(bool lock);
    bool locked() const;

    // Positions, docks, rows and visibility of every bar and tool window.
    // Loading a missing or unreadable file keeps the first-start layout.
    void loadtoolbars(const std::string &path);
    bool savetoolbars(const std::string &path, std::string &error) const;

    // A list is dropped down: the wheel stays with it.
    bool listdroppeddown() const;

  private:
    class timpl;
    std::unique_ptr<timpl> impl_;
};

// toolbars.ini to read: the user's own, else the program folder's copy.
std::string toolbarsinipath();
// The user's toolbars.ini, where the positions are written.
std::string toolbarssavepath();
