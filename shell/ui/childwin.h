// The map window: an MDI child that shows the map files of its collection
// through a world-coordinate canvas, paints them into a cached picture from
// the event loop, navigates the view and closes only when idle. Cards,
// marking, locating, tests and registration work on it from childtools.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/progress.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkrun.h"
#include "project/findings/errlist.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QTimer;
class Tformprogressbar;
class Tformprogressbar1;
struct tpicturejob;

class TMDIChild;
class taffinetrans;
class tcadformsif;
class tafilecollection;
class tcontour;
class tframeview;
class tmapcommands;
class tmapframe;
class totdel;
class tqpaintcanvas;
class trealcanvas;

// A progress window of the map window as the map document sees it.
class tmapprogress : public tprogress
{
  public:
    explicit tmapprogress(Tformprogressbar &window) : window_(window) {}
    void setrange(int64_t maximum) override;
    void setcaption(std::string_view caption) override;
    void stepit() override;

  private:
    Tformprogressbar &window_;
};

// The two-line progress window as the checks and the importer see it.
class tmapcheckprogress : public tcheckprogress
{
  public:
    explicit tmapcheckprogress(Tformprogressbar1 &window) : window_(window) {}
    void setline1(std::string_view text) override;
    void setline2(std::string_view text) override;
    void setmaximum(int32_t maximum) override;
    void setposition(int32_t position) override;
    void pump() override;

  private:
    Tformprogressbar1 &window_;
};

// The window canvas's device: what the canvas draws goes to the target (the
// picture being painted, the window during an expose) or nowhere, so that
// the one world canvas of the window serves every kind of drawing.
class tswitchdevice : public tdevicecanvas
{
  public:
    tdevicecanvas *target() const { return target_; }
    // The new target takes the pen and the brush of this device.
    void settarget(tdevicecanvas *target);

    void moveto(int32_t x, int32_t y) override;
    void lineto(int32_t x, int32_t y) override;
    void ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void rectangle(const tdevicerect &r) override;
    void fillrect(const tdevicerect &r) override;
    void framerect(const tdevicerect &r) override;
    void polygon(std::span<const tdevicepoint> points, const tdevicerect *clip) override;
    void setpencolor(tcolor color) override;
    void setpenwidth(int32_t width) override;
    void setpenmode(tpenmode mode) override;
    void setbrushstyle(tbrushstyle style) override;
    void setbrushcolor(tcolor color) override;
    void setbrushbitmap(const QImage *bitmap) override;

  protected:
    void brushrestored() override;

  private:
    tdevicecanvas *target_ = nullptr;
};

// The client area of the map window: it shows the cached picture and the
// overlays, and hands its input to the window.
class tmapsurface : public QWidget
{
  public:
    explicit tmapsurface(TMDIChild &owner);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

  private:
    TMDIChild &owner_;
};

class TMDIChild : public tmapchild, public tmapwindow, public tpicturewindow, public terrlisthost
{
  public:
    // FormCreate.
    explicit TMDIChild(QWidget *parent = nullptr);
    // Destroy and FormDestroy.
    ~TMDIChild() override;
    TMDIChild(const TMDIChild &) = delete;
    TMDIChild &operator=(const TMDIChild &) = delete;

    // --- Map files --------------------------------------------------------
    tafilecollection &files() { return *files_; }
    const tafilecollection &files() const { return *files_; }
    int32_t mapfilecount() const override;
    tafile *mapfile(int32_t index) const override;
    tafile *curmapfile() const override { return curmap_; }
    void setcurmapfile(tafile *map) override { curmap_ = map; }
    bool mapfilemaybechanged() const override;
    // A new empty map file of this window, filed and made current.
    tafile *newmapfile() override;
    void addmapfile(const std::string &path) override;
    // The text imports (childread.cpp).
    void Formreadtxt(const std::string &path) override;
    void Formreadleso(const std::string &path) override;
    void Formreadzemls(const std::string &path) override;
    void Formreadar(const std::string &path) override;
    // Trimmed and upper-cased against each file's full name.
    bool hasmapfile(std::string_view name) const;
    double originx() const { return originx_; }
    double originy() const { return originy_; }
    void setorigin(double x, double y)
    {
        originx_ = x;
        originy_ = y;
    }
    taffinetrans &transformation() { return *trans_; }

    // --- Front ends -------------------------------------------------------
    bool FormOpen(const std::string &path) override;
    bool FormOpenSTL(const std::string &path) override;
    bool FormOpenZem(const std::string &path) override;
    void FormSAVE() override;
    void FormSAVESTL();
    void closemapfile() override;
    bool FormCloseQuery() override;
    void FormActivate();

    // --- Painting ---------------------------------------------------------
    trealcanvas *canvas() override { return canvas_.get(); }
    const trealcanvas *canvas() const { return canvas_.get(); }
    tcolor backgroundcolor() const override { return color_; }
    void setbackground(tcolor color) override;
    // Stops a paint and has everything painted afresh from the event loop.
    void redraw() override;
    // As redraw, but the abort list is left alone.
    void refresh();
    // Raises every flag of the abort list.
    void abortdraws();
    void setinter(bool abort) override;
    bool painting() const override { return painting_; }
    bool closepending() const { return closepending_; }
    // The last complete or partial picture; null when there is none.
    const QImage *cachedpicture() const { return cached_.isNull() ? nullptr : &cached_; }
    // A paint is asked for and has not finished yet.
    bool paintpending() const { return paintwanted_ || painting_; }
    // Flags of the draws in progress, not owned: raised to stop them.
    void addabortflag(bool *flag);
    void removeabortflag(bool *flag);
    // Called with the current map file after every complete paint.
    using tafterpaint = std::function<void(tafile &map)>;
    void setafterpaint(tafterpaint hook) { afterpaint_ = std::move(hook); }
    // Runs the paint that is asked for now, instead of from the event loop.
    void paintnow();
    // The shown picture onto the window at the next expose.
    void drawcached();
    // An edit's drawing into the cached picture, shown at once; a paint that
    // runs meanwhile starts again, as it may have drawn the element before.
    void drawonpicture(const std::function<void(trealcanvas &)> &draw) override;
    bool copypicture() override;

    // Overlays: drawn over the picture at every expose through the window's
    // canvas, never into the picture. Marks, rubber bands and the like register
    // here under a key of their own; the same key replaces the earlier one.
    using toverlaypainter = std::function<void(trealcanvas &canvas)>;
    void setoverlay(const std::string &key, toverlaypainter painter);
    void removeoverlay(const std::string &key);
    bool hasoverlay(const std::string &key) const { return overlays_.count(key) != 0; }
    // False after a paint stopped through the canvas flag: no marks then.
    bool overlaysshown() const { return overlaysshown_; }

    // The marked contour and compartment (at most one of them is set).
    tcontour *markedcontour() const { return markedcontour_; }
    totdel *markedotdel() const { return markedotdel_; }
    void setmarkedcontour(tcontour *contour) { markedcontour_ = contour; }
    void setmarkedotdel(totdel *otdel) { markedotdel_ = otdel; }
    // Forgets both marks without drawing.
    void forgetmarks();

    // --- Navigation -------------------------------------------------------
    void showextents(const tfloatrect &extents) override;
    void zoomrect(const tfloatrect &r) override;
    void zoomby(double factor) override;
    bool undozoom() override;
    bool redozoom() override;
    void Zoomin() { zoomby(2); }
    void panby(float dx, float dy);
    // The wheel: factor 1.3 down, 1/1.3 up, about the stored cursor point.
    void FormMouseWheelDown();
    void FormMouseWheelUp();
    void mousewheel(bool down) override { down ? FormMouseWheelDown() : FormMouseWheelUp(); }
    // Pan keys and Esc; true when the key was one of them.
    bool navigationkey(int key);
    void resetsavedwindows();
    // The popup menu's "Запазване на тек. прозорец" and "Запазен прозорец".
    void N11Click();
    void N12Click();
    // Numbers (childmerge.cpp).
    void mergepodotdeli() override;
    void newotdel() override;
    void renumberotdel() override;
    void renumberpodotdel() override;
    // The number dialog on the contour's outside number; false when cancelled.
    bool outsidenumber(tafile &map, tcontour &contour);
    void savewindow(double number);
    void showsavedwindow(double number);
    const tfloatrect &savedwindow(int32_t index) const { return savedwindows_.at(size_t(index)); }
    // What the last mouse move worked out for the map-sheet grid.
    const tcoordcache &coordcache() const { return coordcache_; }
    int32_t lastsavedwindow() const { return lastsaved_; }
    // The user indicates a rectangle (corners in order); false when cancelled.
    bool askwindow(const std::string &prompt, tfloatrect &rect);
    // Shows the cached picture moved by the drag from the anchor point.
    void dragpicture(float x, float y);
    QPoint dragoffset() const { return dragoffset_; }
    void enddrag() { dragoffset_ = {}; }

    // The map point under the mouse and where the current drag began.
    tfloatpoint cursorpoint() const { return cursor_; }
    void setcursorpoint(tfloatpoint p) { cursor_ = p; }
    tfloatpoint anchorpoint() const { return anchor_; }
    void setanchorpoint(tfloatpoint p) { anchor_ = p; }

    // --- Print frame (childframe.cpp) -------------------------------------
    tmapframe &mapframe() { return *frame_; }
    bool frameshown() const { return frameshown_; }
    void setframeshown(bool shown) { frameshown_ = shown; }
    // At the frame's scale, the nomenclature put back to the map scale after.
    void paintframe(const bool &abort, trealcanvas &canvas);
    // "ramka.ini" of the folder of the first map file.
    std::filesystem::path frameininame() const;
    void loadframe();
    void saveframe();
    // The user places the frame with the mouse, or gives its box by two corners.
    bool moveframe();
    bool frameonpoints();

    // --- Status bar -------------------------------------------------------
    // Panel index from 0, text Windows-1251. Without a hook the main window
    // that holds the window gets it.
    using tstatushook = std::function<void(int32_t panel, const std::string &text)>;
    void setstatushook(tstatushook hook) { statushook_ = std::move(hook); }
    void showstatus(int32_t panel, const std::string &text);
    // Panel 0: the cursor point as after a mouse move.
    void showcursorposition();

    // --- Command machine --------------------------------------------------
    tmapcommands *commands() const { return commands_.get(); }
    void SelectMapCommand(uint8_t code) override;
    uint8_t currentcommand() const override;
    void putbackcarried() override;
    void setpointmethod(uint8_t method) override;
    bool commandavailable(uint8_t code) const override;
    bool canclosline() const override;
    void CloselineClick() override;
    int32_t contourlinecount() const override;
    void newcontour() override;
    void autocontour() override;
    void generatecontour() override;
    void droplastcontourline() override;
    void restartcontour() override;
    bool contourtracing() const override;
    std::string newcontournumber() const override;
    void FormKeyDown(QKeyEvent &event) override;
    // The command that was current before the last change becomes current again.
    void RepeatlastcommClick();
    // The popup menu of the right button; its items' enabling follows the map
    // file each time it opens.
    QMenu *PopupMenu1() const { return popup_; }
    // A point wait runs (the close query refuses then).
    bool waitingforpoint() const;
    QWidget *surface() const { return surface_; }

    // --- terrlisthost (childtools) ----------------------------------------
    void showfinding(const terror &finding) override;
    bool showproperty(const terror &finding) override;

    // --- tmapwindow -------------------------------------------------------
    void showbynumber(const std::string &compartment, const std::string &subcompartment, bool force) override;
    void showcurcontour(bool force) override;
    void showcurcadobject(bool force) override;
    // What the window and its commands hold of a map lets go of an element
    // that leaves it, or of everything (mapdoc/document/watch.h).
    void elementleaves(tafile &map, const tgobject *element) override;
    void everythingleaves(tafile &map) override;

    // --- Print set-up and preview (childprint.cpp) ------------------------
    // The set-up dialog until it closes with OK or Cancel; then a redraw.
    void printsetup() override;
    void printpreview() override;
    // On the current printer; the plot file after its dialog (printmap.cpp).
    void doplot() override;
    void plottofile() override;

    // --- Menu commands of later parts (disabled until they exist) ---------
    void deleteselected() override;
    void deleteinwindow(bool inside) override;
    void deleteincontour(bool inside) override;
    void selectinwindow() override;
    void querysearch(int32_t page) override;
    void searchspecies() override;
    void dosearchallcad() override;
    void showchosenpodotdel() override;
    void showchosenotdel() override;
    void showcard(tgobject *element, bool open) override;
    void showotdeli() override;
    void shownomunits() override;
    void shownomzemlista() override;
    void groupeditpod() override;
    void groupeditotdel() override;
    void showcurrentproperty() override;
    void showcurrentbuilding() override;
    // The card of the current cadastral outline, when the map has cadastral files.
    void showcurrentcard(void (tcadformsif::*show)(tmapchild &, tafile &));
    void signtypes() override;
    void linetypes() override;
    void texttypes() override;
    // Rasters (childraster.cpp): images chosen in the window's open dialog
    // added to the current map file, then the rasters dialog.
    void addandeditrasters() override;
    void addrasters() override { chooserasters(); }
    void editbm() override;
    // False when the open dialog was cancelled.
    bool chooserasters();
    void extendmap() override;
    void transform(int32_t page) override;
    void visibility() override;
    void datatest(bool full) override;
    void sitetest() override;
    void hcvtest() override;
    void naturatest() override;
    void test1gt() override;
    void showerrors() override;
    void report(int32_t number) override;
    void archiveproject() override;

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

  private:
    // No paint or point wait stands in the way of closing; a paint closes the
    // window itself once it ends.
    bool canclose();
    // Asks about each unsaved map (Yes saves); true when they may go.
    bool mayclose(const std::vector<tafile *> &maps);
    friend class tmapsurface;

    // Surface events.
    void surfacepaint(QPaintEvent &event);
    void surfaceresize();
    void mousedown(QMouseEvent &event);
    void mouseup(QMouseEvent &event);
    void mousemove(QMouseEvent &event);
    void keydown(QKeyEvent &event);
    void keyup(QKeyEvent &event);
    void popupmenu(const QPoint &client);
    void makepopupmenu();
    // A text import: the reader on the current map file with a progress
    // window named after the file, then a redraw whatever the reader did.
    void readtext(const std::string &path, const std::function<void(tafile &map, tprogress *gauge)> &read);

    // The paint, in slices from the event loop: the grids, then one map file
    // a slice, then the grids over the map.
    using tpaintjob = tpicturejob;
    class tviewadapter;
    void schedulepaint();
    void paintslice();
    void startpaint();
    // True when the job has more to draw.
    bool paintstep(tpaintjob &job);
    void finishpaint();
    // The first error that stopped a paint, with the map file being painted.
    void notepainterror(std::exception_ptr error, const tafile *map);
    // Tells what the paints found, each thing once; after the slice, so that
    // no message box runs inside one.
    void tellpaintproblems();
    void partialdisplay();
    // Open front ends' common end: the window closes when it holds no map file.
    bool closewhenempty();

    std::unique_ptr<tafilecollection> files_;
    tafile *curmap_ = nullptr;
    double originx_ = 0, originy_ = 0;
    std::unique_ptr<taffinetrans> trans_;
    std::unique_ptr<tmapframe> frame_;
    std::unique_ptr<tframeview> frameview_;
    bool frameshown_ = true;
    // Left out of the picture while it follows the mouse.
    bool frameerased_ = false;
    class tframeadapter;
    void makeframe();

    tmapsurface *surface_ = nullptr;
    std::unique_ptr<tswitchdevice> device_;
    std::unique_ptr<trealcanvas> canvas_;
    tcolor color_ = rgbcolor(192, 192, 192);

    QImage cached_;
    // The picture of the running paint as last shown by the timer.
    QImage partial_;
    std::unique_ptr<tpaintjob> job_;
    QTimer *slicer_ = nullptr;
    bool inslice_ = false;
    bool painting_ = false;
    bool paintwanted_ = false;
    bool closepending_ = false;
    bool closing_ = false;
    bool overlaysshown_ = true;
    std::vector<bool *> abortlist_;
    // Map files whose blocks asked for more copies than are drawn, to be
    // told, and those told already (by name).
    std::vector<std::string> limitedfiles_;
    std::set<std::string> limittold_;
    // An error that stopped a paint, with the map file it was painting; one
    // is told in the life of the window.
    std::exception_ptr painterror_;
    std::string painterrorfile_;
    bool painterrortold_ = false;
    tafterpaint afterpaint_;
    QTimer *timer1_ = nullptr;
    std::map<std::string, toverlaypainter> overlays_;
    tcontour *markedcontour_ = nullptr;
    totdel *markedotdel_ = nullptr;

    tfloatpoint cursor_{}, anchor_{};
    // What the last mouse move computed for the map-sheet grid.
    tcoordcache coordcache_;
    QPoint dragoffset_;
    std::array<tfloatrect, 10> savedwindows_{};
    int32_t lastsaved_ = 1;

    tstatushook statushook_;
    QMenu *popup_ = nullptr;
    uint8_t command_ = 0; // while no command machine is attached
    std::unique_ptr<tviewadapter> view_;
    std::unique_ptr<tmapcommands> commands_;
};

// Puts the map window behind the main window's "new map window".
void registermapchild();
