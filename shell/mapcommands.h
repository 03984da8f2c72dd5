// The map window's command state machine and its mouse and keyboard input.
// A command is a one-byte code the window makes current; it decides what a
// click on the map means, which rubber band follows the mouse and which
// prompt stands in the status bar. Longer commands wait for points in a loop
// that keeps handling the window's events; selecting another command during
// such a wait ends it with false and makes the interrupted command unwind.
//
// Nothing here paints: the rubber band and the line under construction are an
// overlay that the window paints over its cached picture (paintoverlay); marks
// that belong on the picture go through tmapview::drawonpicture.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class tafile;
class tafilecollection;
class tbit;
class tcontour;
class tframeview;
class tgobject;
class tline;
class trealcanvas;
class tsign;
class trefpoint;

// ---- Events, as the window hands them over ----

enum class tmousebutton : uint8_t { none, left, right, middle };

// Keys held and buttons down while an event happens.
struct tshiftstate {
    bool shift = false, ctrl = false, alt = false;
    bool left = false, right = false, middle = false;
};

// Client (device) coordinates of the map window.
struct tmouseevent {
    tmousebutton button = tmousebutton::none;
    tshiftstate shift;
    int32_t x = 0, y = 0;
};

// A character key: its Windows-1251 code (Esc is 27).
struct tcharevent {
    uint8_t character = 0;
};

// Keys released that the window acts on; the window maps its own key codes.
enum class tmapkey : uint8_t { other, f5, f6, f8, padplus, padminus };
struct tkeyupevent {
    tmapkey key = tmapkey::other;
};

// ---- What the state machine needs of the window ----

enum class tmapcursor : uint8_t { arrow, normal, hand, cross, screencross };

// Cards and dialogs that belong to other parts of the program. A window
// answers false from targetavailable until the part exists; the commands that
// need one are disabled meanwhile.
enum class tmaptarget : uint8_t {
    otdelcard,      // the compartment card on the map's current compartment
    podcard,        // the card of a sub-compartment or cadastral contour
    linedialog,     // editing a line
    signdialog,     // editing a sign
    textdialog,     // a new text, or editing one
    fractiondialog, // a new fraction label, or editing one
    pointdialog,    // editing a vertex
    coordinates,    // the coordinates dialog of keyboard point input
    numberdialog,   // the double-line distance of lineparams()
    ridgedialog,    // the comb parameters of lineparams()
    choosepod,      // the sub-compartment chooser
    measuring,      // distances, angles, perimeter, coordinates of a point
    linesigns,      // signs placed along a line
    contours,       // contour construction and regeneration
    refpoints,      // raster reference points
    outsidenumber,  // outside numbers of contours
    count
};

class tmapview
{
  public:
    virtual ~tmapview() = default;

    // The window's world canvas (device <-> map conversions, the view).
    virtual trealcanvas &canvas() = 0;
    virtual tafilecollection &collection() = 0;
    // Null while the window holds no map file.
    virtual tafile *curmapfile() const = 0;
    virtual void setcurmapfile(tafile *map) = 0;
    virtual tcolor backgroundcolor() const = 0;

    // View changes; each stops a paint under way and redraws.
    virtual void redraw() = 0;
    virtual void zoomrect(const tfloatrect &rect) = 0;
    // The world window multiplied by factor about its centre.
    virtual void zoomby(double factor) = 0;
    virtual void panby(float dx, float dy) = 0;
    // The cached picture shown shifted by the drag from the anchor to the
    // point, and shown in place again.
    virtual void dragpicture(float x, float y) = 0;
    virtual void enddrag() = 0;
    // Raises the abort flags of every paint under way.
    virtual void abortpaints() = 0;
    // A paint is running.
    virtual bool painting() const = 0;

    // The overlay (paintoverlay) changed and must be shown again.
    virtual void updateoverlay() = 0;
    // Draws on the cached picture (and so on the window); nothing while a paint runs.
    virtual void drawonpicture(const std::function<void(trealcanvas &)> &draw) = 0;
    virtual void setcursor(tmapcursor cursor) = 0;
    // Panel 0 the cursor coordinates, panel 2 the command and its prompts (Windows-1251).
    virtual void statustext(int32_t panel, const std::string &text) = 0;
    // Moves the mouse pointer to a client position; may do nothing where unsupported.
    virtual void setmousepos(int32_t x, int32_t y) = 0;
    // The mouse pointer's client position, wherever it is.
    virtual void mousepos(int32_t &x, int32_t &y) const = 0;
    // The popup menu at a client position.
    virtual void popupmenu(int32_t x, int32_t y) = 0;

    // Event handling while a point is awaited: processevents handles what is
    // pending; handleevents handles at least one event, waiting for it.
    virtual void processevents() = 0;
    virtual void handleevents() = 0;
    // The application is quitting: every wait ends.
    virtual bool terminating() const = 0;

    // The main window: tool-bar items for the current command, menu state,
    // the close-line button, the point-input method's item, cursor position
    // in absolute coordinates, the parameters dialog.
    virtual void setbuttons(uint8_t command) = 0;
    virtual void updatemenus() = 0;
    virtual void setclosebutton(bool enabled) = 0;
    virtual void pointmethodchanged(uint8_t method) = 0;
    virtual void newcoords(double x, double y, int32_t csystem) = 0;
    virtual void parameters() = 0;

    // Global editing state shared with the main window's tool bars.
    virtual int32_t linetype() const = 0;
    virtual int32_t signtype() const = 0;

    // Messages (Windows-1251).
    virtual bool ask(const std::string &question) = 0;
    virtual void message(const std::string &text) = 0;
    virtual void information(const std::string &text) = 0;
    virtual void beep() = 0;

    // Cards and dialogs of other parts.
    virtual bool targetavailable(tmaptarget target) const = 0;
    // Opens the target on the element of the map; false when not available.
    // The chooser answers true when the user chose, its choice being the map's
    // current contour.
    virtual bool opentarget(tmaptarget target, tafile *map, tgobject *element) = 0;
    // The dialog of a new text or fraction label (textdialog, fractiondialog):
    // the confirmed element, of the current type at the point, or null.
    virtual std::unique_ptr<tgobject> newelement(tmaptarget target, tafile &map, float x, float y)
    {
        (void)target, (void)map, (void)x, (void)y;
        return nullptr;
    }
    // The vertex dialog on the point-store index of a vertex of the line;
    // false when not available.
    virtual bool editpoint(tafile &map, tline &line, int32_t index)
    {
        (void)map, (void)line, (void)index;
        return false;
    }
    // The contour or compartment becomes the window's marked one.
    virtual void markcurrent(tgobject *element) = 0;
    // The contour is brought into view (also when it is in view already, with
    // force) and marked, its compartment first.
    virtual void showcontour(tcontour &contour, bool force) = 0;
    // The sub-compartment number of a new contour, typed in the chooser and
    // handed back in MIK; false when not given.
    virtual bool asknewcontournumber(std::string &) { return false; }
    // The coordinates dialog of keyboard input: the point relative to the
    // origin, shown and read back; false when cancelled or not available.
    virtual bool readpoint(double &x, double &y, double x0, double y0)
    {
        (void)x, (void)y, (void)x0, (void)y0;
        return false;
    }
    // The window's print frame; null for a window without one.
    virtual tframeview *mapframe() { return nullptr; }
    // The reference-point dialog on a raster's point with the map's origin;
    // true when the point took the edited position.
    virtual bool editrefpoint(tafile &map, trefpoint &point)
    {
        (void)map, (void)point;
        return false;
    }
};

// ---- The command table ----

// What a command needs before it can run; every code is in the table.
struct tmapcommandinfo {
    std::string_view name; // the status-bar name, Windows-1251
    bool built;            // its body exists in this program
    tmaptarget target;     // the card or dialog it needs, or count for none
};
inline constexpr int32_t mapcommandcount = 78;
const std::array<tmapcommandinfo, mapcommandcount> &mapcommandtable();
// Empty for 0 and for codes out of the table.
std::string mapcommandname(uint8_t code);

// Point-input methods.
enum : uint8_t { pimcursor = 0, pimpoint = 1, pimline = 2, pimkeyboard = 3, pimpointonce = 4 };

// Rubber-band kinds.
enum : uint8_t { rbnone = 0, rbline = 1, rbrect = 2, rbcallback = 3, rbpoint = 4, rbcross = 5 };

class tmapcommands
{
  public:
    explicit tmapcommands(tmapview &view);
    ~tmapcommands();
    tmapcommands(const tmapcommands &) = delete;
    tmapcommands &operator=(const tmapcommands &) = delete;

    // The command can be selected: its body exists and what it needs is there.
    bool commandavailable(uint8_t code) const;

    // The state machine.
    void SelectMapCommand(uint8_t code);
    // The running command is marked switched: its point wait ends without a
    // point and so does every further one, so that it unwinds; nothing starts.
    void interruptcommand();
    // An element leaves the map (mapdoc/document/watch.h): a move that drags
    // it stops, a contour under construction that lists it is dropped, and the
    // command bodies waiting for a point end, so that none goes on with an
    // element it found before the wait.
    void elementleaves(tafile &map, const tgobject *element);
    void everythingleaves(tafile &map);
    void StartMapCommand(float x, float y);
    void MapCommandClick(float x, float y);
    void finishcommand(bool fromrelease, float x, float y);
    void cancelcommand();
    // The element carried by a move or rotation not put down goes back; the
    // command goes on waiting for the next element.
    void putback();
    bool waitpoint(float &x, float &y, uint8_t kind);
    // A point wait of a body of its own (dialogs that ask for a point): an
    // earlier switch does not end it, one during it does.
    bool waitownpoint(float &x, float &y, uint8_t kind);
    // The band's new place: the overlay follows the cursor point.
    void rubberband(float x, float y);
    void prompt(std::string_view text);
    void beginmove(tgobject *element);
    void beginrotate(tgobject *element);
    void setmousepoint(double x, double y);
    // editing: a line of a cadastral file is not taken (the commands that
    // change lines act on the map's own); a beep, and the wait goes on.
    bool pickline(std::string_view prompttext, tline *&line, float &nx, float &ny, int32_t &segment,
                  bool editing = false);
    // The map file the line search found a line in, when that line is the
    // map's own and not one of its cadastral files'.
    tafile *ownline(bool found, tafile *const &file);
    bool picktwolines(tline *&first, float &x1, float &y1, int32_t &segment1, tline *&second, float &x2,
                      float &y2, int32_t &segment2, bool editing = false);
    // Two neighbouring sub-compartments pointed at become one under the number
    // asked as for a new contour, its label placed with a click
    // (mapcommands_merge.cpp).
    void mergesubcompartments();
    // Closes the line under construction and ends its point wait.
    void CloselineClick();

    // Input.
    void FormMouseDown(const tmouseevent &event);
    void FormMouseUp(const tmouseevent &event);
    void FormMouseMove(const tmouseevent &event);
    void FormKeyPress(const tcharevent &event);
    void FormKeyUp(const tkeyupevent &event);
    void zoomtwopoints();
    // The print frame follows the mouse to a point, or takes a box from two
    // corners (mapcommands_frame.cpp); false when no point or box was given.
    bool moveframe();
    bool frameonpoints();
    // A raster's reference point takes the pixel under an indicated point,
    // the mouse dragging it there; or its real position from an indicated
    // point (mapcommands_refpoints.cpp). Waits of their own; false when no
    // point was given, the point then as it was.
    bool moverefpoint(trefpoint &point);
    bool setrefpointreal(trefpoint &point);

    // The overlay: the rubber band and the line under construction.
    void paintoverlay(trealcanvas &canvas);

    // State.
    uint8_t currentcommand() const { return current_; }
    uint8_t previouscommand() const { return previous_; }
    bool rubberbandon() const { return bandon_; }
    uint8_t rubberbandkind() const { return bandkind_; }
    bool waitingforpoint() const { return !waits_.empty(); }
    tfloatpoint anchor() const { return anchor_; }
    tfloatpoint cursorpoint() const { return cursor_; }
    // The window moved the view under a still pointer (the pan keys).
    void setcursorpoint(tfloatpoint p) { cursor_ = p; }
    uint8_t pointmethod() const { return pointmethod_; }
    // An unavailable method leaves the method as it is.
    void setpointmethod(uint8_t method);
    bool pointmethodavailable(uint8_t method) const;
    // The line under construction can be closed.
    bool canclosline() const { return closebutton_; }
    // The line being built, or null.
    const tline *construction() const { return construction_; }

    // Contours built from boundary lines (mapcommands_contours.cpp).
    bool newcontour(bool regenerate);
    void pickcontourline(float x, float y);
    bool autocontour();
    bool generatecontour();
    void droplastcontourline();
    void restartcontour();
    int32_t contourlinecount() const;
    bool contourbusy() const;
    // The number of the contour under construction (MIK); empty when none.
    std::string newcontournumber() const;
    void drawcontourlines(trealcanvas &canvas);

  private:
    // A move or rotation ends without a word; the bodies waiting for a point
    // end as on a switch of command.
    void stopdrag();
    void endwaitingbodies();
    struct tframe;
    struct twait;
    class tbodyscope;
    enum class tfollow : uint8_t { none, move, rotate, newsign, drag, newitem, label };

    tafile *map() const;
    trealcanvas &canvas() const;
    void toworld(int32_t x, int32_t y, float &wx, float &wy) const;
    void drawelement(tgobject *element);
    void eraseelement(tgobject *element);
    void drawcross(tcolor colour, float x, float y);
    void showcursor();
    void snappoint(float &x, float &y);
    void bandoff();
    void pan(const tmouseevent &event);
    // The innermost wait ends: with a point, or cancelled.
    void endwait(bool cancelled);
    // The hit of a search becomes the current map file; null when nothing was hit.
    // The file is read after the search has run, whatever the order of the arguments.
    tafile *hit(bool found, tafile *const &file);

    // Command bodies.
    void newline();
    void splitlines();
    void joinlines();
    // Joins b onto a by the pairing of their nearest ends, with its undo item.
    void joinpair(tafile &map, tline *a, tline *b, int32_t pairing);
    void nodepoint();
    // Mode 0 point by point, 1 straight on.
    void extendline(uint8_t mode);
    // Kind 0 perpendicular, 2 parallel.
    void rightlines(uint8_t kind);
    void doubleline(tafile &map, tline *line, bool through);
    // Command 72: ticks along picked lines (mapcommands_comb.cpp).
    void ridge();
    // A command selected during the running body's waits.
    bool bodyswitched() const;
    // The anchor plus the cursor's projection on the direction.
    tfloatpoint alongdirection(tfloatpoint cursor) const;
    // regenerate: the contour is deleted to be built again, and the question
    // says so.
    bool deleteelement(tafile &map, tgobject *element, bool regenerate = false);
    void reverseline(tafile &map, tline *line);
    void retypeline(tafile &map, tline *line);
    // Commands 34 to 36 (mapcommands_vertex.cpp).
    void insertvertex();
    void deletevertex(tafile &map, tline *line, float x, float y);
    void movevertex();
    void startnewsign(float x, float y);
    // Commands 25 and 42: the new text or label from its dialog follows the mouse.
    void startnewitem(float x, float y);
    bool placenewitem(tafile &map);
    // Command 31: the element's dialog or card, where that part exists.
    void editelement(tafile &map, tgobject *element);
    // Command 77: the chooser, then the chosen contour's label follows the mouse.
    void movelabelbynumber();
    // The sub-compartment holding the point given, drawn selected; null, told
    // when nothing was found, or when the wait ended without a point.
    tcontour *pickcontour(std::string_view prompttext);
    // Command 73: the outside number of the contour whose label was hit, in
    // the window's dialog (mapcommands_merge.cpp).
    void outsidenumberat(float x, float y);
    // Commands 51 to 65: a sign on the nearest line, turned along it (mapcommands_signs.cpp).
    void placelinesign(float x, float y);
    // Moves what follows the mouse to the point.
    void follow(float x, float y);
    struct tcontourwork;
    tcontourwork &contourwork();
    bool finishcontour(bool allpairs);
    // The box brought into view, grown by a quarter on each side when it is
    // not in view already.
    void showbox(const tfloatrect &box);
    // A contour's label that follows the mouse from the box's centre until a
    // point is given: a wait of the running body, or with own of its own.
    bool placelabel(std::unique_ptr<tcontour> preview, float &x, float &y, bool own);
    void regeneratecontour(float x, float y);
    // Commands 67 and 68: the reference point nearest to each indicated
    // point opens in its dialog, or is dragged.
    void pickrefpoint();
    void moverefpoints();

    // Measuring (mapcommands_measure.cpp): commands 38 to 41 and 46 to 48.
    enum class tmeasure : uint8_t { none, distance, toline, angle };
    void measuredistance();
    void measuretoline();
    void showperimeter(float x, float y);
    void showcoordinates(float x, float y);
    void measurelineangle();
    void measurebearing();
    void measureangle();
    // The measuring call-back at the mouse point: status text and rubber line.
    void measureband(float x, float y);
    void paintmeasure(trealcanvas &canvas);

    tmapview &view_;
    uint8_t current_ = 0, previous_ = 0;
    bool bandon_ = false;
    uint8_t bandkind_ = rbnone;
    tfollow follow_ = tfollow::none;
    tfloatpoint anchor_{}, cursor_{};
    bool closeline_ = false, closebutton_ = false;
    uint8_t pointmethod_ = pimcursor;
    double dirx_ = 0, diry_ = 0, length_ = 0;
    float startangle_ = 0;
    tline *construction_ = nullptr;
    // The kind 3 band follows the direction from the anchor.
    bool perpendicular_ = false;
    // The neighbours a vertex edit draws rubber lines to from the mouse.
    std::vector<tfloatpoint> bandends_;
    // The sign of command 20 that follows the mouse until it is placed.
    std::unique_ptr<tsign> newsign_;
    // The text or fraction label of commands 25 and 42 until it is placed.
    std::unique_ptr<tgobject> newitem_;
    // The label of a contour not filed yet while its place is awaited.
    std::unique_ptr<tcontour> label_;
    // The element a move or rotation drags, and its map file.
    tgobject *dragged_ = nullptr;
    tafile *draggedmap_ = nullptr;
    // Running command bodies, innermost last; a switch marks them all.
    std::vector<tframe *> frames_;
    // Running point waits, innermost last.
    std::vector<twait *> waits_;
    // The measuring call-back and its state.
    tmeasure measure_ = tmeasure::none;
    double total_ = 0, lastdistance_ = 0, lastangle_ = 0;
    tfloatpoint measurefrom_{}, measureto_{}, angleto_{};
    tline *measureline_ = nullptr;
    std::unique_ptr<tcontourwork> contourwork_;
    // The print frame following the mouse, and its box when it set out.
    tframeview *frameband_ = nullptr;
    tfloatrect frameanchor_{};
    void placeframe(tframeview &frame, const tfloatrect &start, float x, float y);
    // The reference point whose pixel follows the mouse, and its raster;
    // the point is looked up before each move, as the wait lets it be deleted.
    trefpoint *refband_ = nullptr;
    tbit *refbandraster_ = nullptr;
    void followrefband(float x, float y);
};
