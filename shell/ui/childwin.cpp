/*
 * Runs one map window: it owns a collection of map files, one of them current, and opens, merges,
 * saves and closes them. Mouse and key events from the drawing surface go to the command machine,
 * which reaches back through a view adapter for drawing, dialogs, marks and the event loop.
 * Canvas, origin and marks are shared by the maps of the window, so code that replaces or frees a
 * map has to take it out of the collection, drop the marks and choose another current map. Files
 * are read under a progress window, and errors are reported after it has gone.
 */
#include "shell/ui/childwin.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "foundation/ui/readfile.h"
#include "geodesy/affine.h"
#include "layers/mapframe.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/services/cadsvc.h"
#include "project/exchange/zemimport.h"
#include "project/findings/errdbfile.h"
#include "project/tables/dmdata.h"
#include "shell/cardsvc.h"
#include "shell/mapcommands.h"
#include "shell/mapcommands_comb.h"
#include "shell/mapcommands_frame.h"
#include "shell/projreg.h"
#include "shell/settings.h"
#include "shell/ui/cadforms.h"
#include "shell/ui/childtools.h"
#include "shell/ui/dialreal.h"
#include "shell/ui/edittranspoint.h"
#include "shell/ui/elemdialogs.h"
#include "shell/ui/grebenpara.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/options.h"
#include "shell/ui/pickers.h"
#include "shell/ui/picturejob.h"
#include "shell/ui/readpoint.h"
#include "shell/ui/setprint.h"
#include "shell/ui/vidimost.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

// Cuts after the last separator of either kind, since names stored in map files may carry
// backslashes on a platform that uses slashes. A path without a separator comes back whole:
// "maps\k12.a" gives "k12.a", and "k12.a" stays "k12.a".
std::string filepart(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the closing separator, so that a file name can be appended directly, and is empty for a
// bare name. Together with filepart it splits a path without loss: "maps/k12.a" is "maps/" and
// "k12.a".
std::string folderpart(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string withoutextension(const std::string &name)
{
    const auto dot = name.find_last_of('.');
    const auto slash = name.find_last_of("/\\");
    // A dot before the last separator belongs to a folder, not to an extension: "sheets.old/k12"
    // stays whole, while "sheets.old/k12.a" loses its ".a".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

// Null as long as the map window does not stand inside a main form, so callers have to test the
// result. The cast is needed because window() gives whatever widget is topmost, which for an
// unplaced map window is the window itself.
TMainForm *mainformof(const QWidget *widget)
{
    return widget ? dynamic_cast<TMainForm *>(widget->window()) : nullptr;
}

// The common frame of the open front ends: progress window, marks forgotten,
// hourglass; all undone on every way out.
class tfrontend
{
  public:
    // With twolines the progress window is a Tformprogressbar1, and FormOpenZem relies on that
    // when it casts. The marks are forgotten here because they point at elements of a map that the
    // reading may replace or free.
    tfrontend(TMDIChild &window, const std::string &path, bool twolines)
    {
        if (twolines)
            window_ = std::make_unique<Tformprogressbar1>(&window);
        else
            window_ = std::make_unique<Tformprogressbar>(&window);
        setcaption(path);
        window_->show();
        window.forgetmarks();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Qt keeps override cursors on a stack, so this restore has to match the one set in the
    // constructor. Copying is forbidden for the same reason: a second object would pop a cursor it
    // had not pushed.
    ~tfrontend() { QGuiApplication::restoreOverrideCursor(); }
    tfrontend(const tfrontend &) = delete;
    tfrontend &operator=(const tfrontend &) = delete;

    // The front ends name the file without its folder, a sheet list's entries
    // with it.
    void setcaption(const std::string &path, bool fullpath = false)
    {
        window_->setWindowTitle(fromwin(std::string("Четене на "_w) + (fullpath ? path : filepart(path))));
    }
    Tformprogressbar &window() { return *window_; }

  private:
    std::unique_ptr<Tformprogressbar> window_;
};

} // namespace

// ---------------------------------------------------------------------------
// Progress adapters

void tmapprogress::setrange(int64_t maximum)
{
    // File sizes are 64-bit and the gauge counts in 32, so the range is capped: 3000000000 becomes
    // 2147483647, and a negative size becomes 0.
    window_.start(int32_t(std::clamp<int64_t>(maximum, 0, INT32_MAX)));
}

void tmapprogress::setcaption(std::string_view caption)
{
    window_.setWindowTitle(fromwin(caption));
}

void tmapprogress::stepit()
{
    window_.advance(1);
}

void tmapcheckprogress::setline1(std::string_view text)
{
    window_.Label1()->setText(fromwin(text));
}

void tmapcheckprogress::setline2(std::string_view text)
{
    window_.Label2()->setText(fromwin(text));
}

void tmapcheckprogress::setmaximum(int32_t maximum)
{
    window_.start(maximum);
}

void tmapcheckprogress::setposition(int32_t position)
{
    window_.setposition(position);
}

void tmapcheckprogress::pump()
{
    window_.advance(0);
}

// ---------------------------------------------------------------------------
// The switchable device

void tswitchdevice::settarget(tdevicecanvas *target)
{
    // Brings the new target up to the pen and brush recorded in this device, because the setters
    // below record a value even when there is no target. Without this a target attached in the
    // middle of drawing would go on with its own old pen. The target is not owned; null detaches
    // it and the drawing calls then do nothing.
    target_ = target;
    if (!target_)
        return;
    target_->setpencolor(pencolor());
    target_->setpenwidth(penwidth());
    target_->setpenmode(penmode());
    brushrestored();
}

// Drawing calls, unlike pen and brush settings, are not recorded. A position set while no target
// is attached is lost, so a line has to be started again after a switch.
void tswitchdevice::moveto(int32_t x, int32_t y)
{
    if (target_)
        target_->moveto(x, y);
}

void tswitchdevice::lineto(int32_t x, int32_t y)
{
    if (target_)
        target_->lineto(x, y);
}

void tswitchdevice::ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (target_)
        target_->ellipse(x1, y1, x2, y2);
}

void tswitchdevice::rectangle(const tdevicerect &r)
{
    if (target_)
        target_->rectangle(r);
}

void tswitchdevice::fillrect(const tdevicerect &r)
{
    if (target_)
        target_->fillrect(r);
}

void tswitchdevice::framerect(const tdevicerect &r)
{
    if (target_)
        target_->framerect(r);
}

void tswitchdevice::polygon(std::span<const tdevicepoint> points, const tdevicerect *clip)
{
    if (target_)
        target_->polygon(points, clip);
}

void tswitchdevice::setpencolor(tcolor color)
{
    // The base class gets the value first and regardless of the target, since settarget later
    // reads it back from there. The other pen and brush setters keep the same order.
    tdevicecanvas::setpencolor(color);
    if (target_)
        target_->setpencolor(color);
}

void tswitchdevice::setpenwidth(int32_t width)
{
    tdevicecanvas::setpenwidth(width);
    if (target_)
        target_->setpenwidth(width);
}

void tswitchdevice::setpenmode(tpenmode mode)
{
    tdevicecanvas::setpenmode(mode);
    if (target_)
        target_->setpenmode(mode);
}

void tswitchdevice::setbrushstyle(tbrushstyle style)
{
    tdevicecanvas::setbrushstyle(style);
    if (target_)
        target_->setbrushstyle(style);
}

void tswitchdevice::setbrushcolor(tcolor color)
{
    tdevicecanvas::setbrushcolor(color);
    if (target_)
        target_->setbrushcolor(color);
}

void tswitchdevice::setbrushbitmap(const QImage *bitmap)
{
    tdevicecanvas::setbrushbitmap(bitmap);
    if (target_)
        target_->setbrushbitmap(bitmap);
}

// Hands the whole recorded brush to the target in one go; settarget ends with it. A brush property
// added to this device needs a line here as well, or it gets lost when the target changes.
void tswitchdevice::brushrestored()
{
    if (!target_)
        return;
    target_->setbrushstyle(brush().style);
    target_->setbrushcolor(brush().color);
    target_->setbrushbitmap(brush().bitmap);
}

// ---------------------------------------------------------------------------
// The view the command machine sees

class TMDIChild::tviewadapter : public tmapview
{
  public:
    // Keeps a plain reference, so the adapter must not outlive its window. As a nested class it
    // also reads private members of the window, such as closing_ and coordcache_.
    explicit tviewadapter(TMDIChild &window) : w_(window) {}

    trealcanvas &canvas() override { return *w_.canvas(); }
    tafilecollection &collection() override { return w_.files(); }
    tafile *curmapfile() const override { return w_.curmapfile(); }
    void setcurmapfile(tafile *map) override { w_.setcurmapfile(map); }
    tcolor backgroundcolor() const override { return w_.backgroundcolor(); }
    void redraw() override { w_.redraw(); }
    void zoomrect(const tfloatrect &rect) override { w_.zoomrect(rect); }
    void zoomby(double factor) override { w_.zoomby(factor); }
    void panby(float dx, float dy) override { w_.panby(dx, dy); }
    void dragpicture(float x, float y) override { w_.dragpicture(x, y); }
    void enddrag() override
    {
        w_.enddrag();
        w_.surface()->update();
    }
    // Only the draws' own flags: a paint stopped so still shows its marks.
    void abortpaints() override { w_.abortdraws(); }
    bool painting() const override { return w_.painting(); }
    void updateoverlay() override { w_.surface()->update(); }
    void drawonpicture(const std::function<void(trealcanvas &)> &draw) override { w_.drawonpicture(draw); }
    void setcursor(tmapcursor cursor) override
    {
        switch (cursor) {
        case tmapcursor::arrow:
        case tmapcursor::normal:
            w_.surface()->setCursor(Qt::ArrowCursor);
            break;
        case tmapcursor::hand:
            w_.surface()->setCursor(Qt::OpenHandCursor);
            break;
        case tmapcursor::cross:
        case tmapcursor::screencross:
            w_.surface()->setCursor(Qt::CrossCursor);
            break;
        }
    }
    void statustext(int32_t panel, const std::string &text) override { w_.showstatus(panel, text); }
    void setmousepos(int32_t x, int32_t y) override
    {
        // Platforms such as Wayland do not let a program move the pointer.
        if (QGuiApplication::platformName() == "wayland" || QGuiApplication::platformName() == "offscreen")
            return;
        QCursor::setPos(w_.surface()->mapToGlobal(QPoint(x, y)));
    }
    // The inverse of the mapping in setmousepos: screen position to surface pixels. With the
    // pointer outside the surface the result is negative or beyond its size, so callers cannot
    // take it for a point of the picture.
    void mousepos(int32_t &x, int32_t &y) const override
    {
        const QPoint p = w_.surface()->mapFromGlobal(QCursor::pos());
        x = p.x();
        y = p.y();
    }
    void popupmenu(int32_t x, int32_t y) override { w_.popupmenu(QPoint(x, y)); }
    void processevents() override { QCoreApplication::processEvents(); }
    // Unlike processevents, which returns once the queue is empty, this sleeps until something
    // arrives. A loop that waits with it has to ask terminating() after it returns, or it would go
    // on waiting in a window that is closing.
    void handleevents() override { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }
    // True from the moment a close is accepted, because closeEvent sets closing_ before the window
    // goes; the destructor sets it too, for a window that is deleted without a close event.
    bool terminating() const override { return w_.closing_ || QCoreApplication::closingDown(); }
    void setbuttons(uint8_t command) override
    {
        TMainForm *form = mainformof(&w_);
        if (!form)
            return;
        form->setbuttons(command);
        // Picking boundary lines brings the contour bar out.
        if (command == 66 && form->toolbars())
            form->toolbars()->bar(tbar::contour)->show();
    }
    void updatemenus() override
    {
        if (TMainForm *form = mainformof(&w_))
            form->UpdateMenuItems();
    }
    // The bar's close-line item reads canclosline when the menus are updated.
    void setclosebutton(bool) override { updatemenus(); }
    void pointmethodchanged(uint8_t method) override
    {
        // The bars have a button for each method but the one-time point.
        TMainForm *form = mainformof(&w_);
        if (form && form->toolbars() && method <= pimkeyboard)
            form->toolbars()->updatepointmethod(method);
    }
    // The map-sheet grid of the next paint follows the map's system.
    void newcoords(double, double, int32_t csystem) override
    {
        // Of the three values just the coordinate system is used; the two numbers are ignored.
        TMainForm::setnewcoords(w_.coordcache_, csystem);
    }
    void parameters() override {}
    int32_t linetype() const override { return edittypes().linetype; }
    int32_t signtype() const override { return edittypes().signtype; }
    bool ask(const std::string &question) override
    {
        // Yes is the sole answer that counts as agreement; dismissing the box is a no.
        return stdmsgdlg(question, mtConfirmation, mbYesNo, 0) == mrYes;
    }
    void message(const std::string &text) override { showmsg(text); }
    void information(const std::string &text) override { stdmsgdlg(text, mtInformation, mbOK, 0); }
    void beep() override { QApplication::beep(); }
    // The cards and choosers come with the forms, and so does the chooser
    // that asks a new contour's number.
    bool targetavailable(tmaptarget target) const override
    {
        // Element dialogs are asked about first, in the same order as in opentarget. A target
        // handled by both would otherwise be judged by one rule here and opened by another there.
        if (elementdialog(target))
            return true;
        switch (target) {
        case tmaptarget::podcard:
            return cardservice() != nullptr;
        case tmaptarget::otdelcard:
            // A registered card service may still lack the compartment card, so its presence alone
            // does not settle this case.
            return cardservice() && cardservice()->hasotdelcard();
        case tmaptarget::choosepod:
        case tmaptarget::contours:
        case tmaptarget::outsidenumber:
            return chooserservice() != nullptr;
        case tmaptarget::coordinates:
        case tmaptarget::numberdialog:
        case tmaptarget::ridgedialog:
        case tmaptarget::refpoints:
            return true;
        default:
            return false;
        }
    }
    // What true means depends on the target. For the two cards it says that the call was passed
    // on, for the choosers and dialogs that the user confirmed. An unavailable target or a null
    // map ends here with false, so the cases below can use the map freely.
    bool opentarget(tmaptarget target, tafile *map, tgobject *element) override
    {
        if (!targetavailable(target) || !map)
            return false;
        if (elementdialog(target))
            return openelementdialog(*this, w_, target, *map, element);
        switch (target) {
        case tmaptarget::podcard:
            w_.showcard(element, true);
            return true;
        case tmaptarget::otdelcard:
            // An element that is null or no compartment leaves the map's current compartment as it
            // is, and the card then opens on that one. The change has to come before the next two
            // calls, which both work from curotdel.
            if (auto *otdel = dynamic_cast<totdel *>(element))
                map->curotdel = otdel;
            markotdel(w_, map->curotdel);
            otdelcardof(w_, *map);
            return true;
        case tmaptarget::choosepod:
            return choosepodotdel(w_);
        case tmaptarget::outsidenumber:
            // The dynamic_cast guards the static_cast behind it: for null or another kind of
            // element the && stops and the result is false.
            return dynamic_cast<tcontour *>(element) &&
                   w_.outsidenumber(*map, *static_cast<tcontour *>(element));
        case tmaptarget::numberdialog:
            return TSingleDlg(&w_).Execute("Въведете разстояние"_w, lineparams().doubledistance, 3);
        case tmaptarget::ridgedialog:
            return TFgrebenpara(&w_, lineparams().comb).exec() == QDialog::Accepted;
        default:
            return false;
        }
    }
    std::unique_ptr<tgobject> newelement(tmaptarget target, tafile &map, float x, float y) override
    {
        return newelementdialog(w_, target, map, x, y);
    }
    bool editpoint(tafile &map, tline &line, int32_t index) override
    {
        return openpointdialog(*this, w_, map, line, index);
    }
    // An element that is neither a contour nor a compartment, null included, leaves the present
    // mark standing.
    void markcurrent(tgobject *element) override
    {
        if (auto *contour = dynamic_cast<tcontour *>(element))
            markcontour(w_, contour);
        else if (auto *otdel = dynamic_cast<totdel *>(element))
            markotdel(w_, otdel);
    }
    // Passes the contour on by compartment and name, not by address. What comes into view is
    // therefore the sub-compartment of the window's current map file that bears this pair.
    void showcontour(tcontour &contour, bool force) override
    {
        ::showbynumber(w_, contour.compartment, contour.name, force);
    }
    bool asknewcontournumber(std::string &mik) override { return asknewpodotdel(w_, mik); }
    tframeview *mapframe() override { return w_.frameview_.get(); }
    bool editrefpoint(tafile &map, trefpoint &point) override
    {
        trefpointfields fields;
        // The number shown is the point's place in its owner's list counted from 1, found by
        // comparing addresses: the third point matches at i = 2 and gets 3. The caller must
        // therefore hand over the list's own element; a copy would match nothing and leave the
        // number at its default.
        if (point.owner)
            for (int32_t i = 0; i < point.owner->refpoints.count(); ++i)
                if (&point.owner->refpoints.at(i) == &point)
                    fields.number = i + 1;
        fields.column = point.pixelx;
        fields.row = point.pixely;
        fields.east = point.east;
        fields.north = point.north;
        if (!Tfeditref::editref(fields, map.originx, map.originy, &w_))
            return false;
        // Just the ground coordinates are taken over; column and row were given to the dialog but
        // are not written back. A cancelled dialog has returned before this, with the point
        // untouched.
        point.east = fields.east;
        point.north = fields.north;
        return true;
    }
    bool readpoint(double &x, double &y, double x0, double y0) override
    {
        // A method chosen in the dialog reaches the bars and the window at once.
        TMainForm *form = mainformof(&w_);
        TFreadpoint dialog(w_.commands()->pointmethod(), [form, this](int method) {
            if (form)
                form->setpointmethod(method);
            else
                w_.setpointmethod(uint8_t(method));
        });
        return dialog.Execute(x, y, x0, y0);
    }

  private:
    TMDIChild &w_;
};

// ---------------------------------------------------------------------------
// The client area

tmapsurface::tmapsurface(TMDIChild &owner) : owner_(owner)
{
    // Without tracking Qt reports moves just while a button is held, and the cursor position in
    // the status bar would stand still in between.
    setMouseTracking(true);
    // The surface has to accept the keyboard focus by click and by Tab, or the key events below
    // would not reach it.
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to clear the background before a paint. In return surfacepaint has to cover the
    // whole exposed area itself, or old pixels stay on the screen.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void tmapsurface::paintEvent(QPaintEvent *event)
{
    owner_.surfacepaint(*event);
}

void tmapsurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    owner_.surfaceresize();
}

void tmapsurface::mousePressEvent(QMouseEvent *event)
{
    owner_.mousedown(*event);
}

void tmapsurface::mouseReleaseEvent(QMouseEvent *event)
{
    owner_.mouseup(*event);
}

void tmapsurface::mouseMoveEvent(QMouseEvent *event)
{
    owner_.mousemove(*event);
}

// Qt sends this event in place of the second press of a double click. Unless it were passed on as
// a press, the command machine would get two releases for one press, and of two quick clicks one
// would be lost.
void tmapsurface::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click does nothing of its own; its press still counts.
    owner_.mousedown(*event);
}

// One event is one zoom step, whatever its size: a delta of 240 counts like 120. A purely
// horizontal turn has y = 0 and changes nothing, but is accepted too, so that it does not travel
// on to the parent.
void tmapsurface::wheelEvent(QWheelEvent *event)
{
    if (event->angleDelta().y() < 0)
        owner_.FormMouseWheelDown();
    else if (event->angleDelta().y() > 0)
        owner_.FormMouseWheelUp();
    event->accept();
}

void tmapsurface::keyPressEvent(QKeyEvent *event)
{
    owner_.keydown(*event);
}

void tmapsurface::keyReleaseEvent(QKeyEvent *event)
{
    owner_.keyup(*event);
}

// ---------------------------------------------------------------------------
// Creation and destruction

TMDIChild::TMDIChild(QWidget *parent) : tmapchild(parent)
{
    color_ = shelloptions().scrcolor;
    abortlist_.reserve(8);
    setnomscale(mapscale());

    files_ = std::make_unique<tafilecollection>();
    files_->init("");
    newmapfile();

    // Ownership passes to Qt with setWidget; surface_ is a plain pointer that must not be deleted
    // here.
    surface_ = new tmapsurface(*this);
    setWidget(surface_);
    resize(640, 480);
    device_ = std::make_unique<tswitchdevice>();
    const QSize size = surface_->size();
    canvas_ = std::make_unique<trealcanvas>(device_.get(), tdevicerect{0, 0, size.width(), size.height()},
                                            curmap_->extents);
    trans_ = std::make_unique<taffinetrans>();
    makeframe();

    // Set up but not started. While it runs it calls partialdisplay twice a second, so that a long
    // paint shows its progress.
    timer1_ = new QTimer(this);
    timer1_->setInterval(500);
    connect(timer1_, &QTimer::timeout, this, [this] { partialdisplay(); });
    // With an interval of zero and single shot it fires once, after the waiting window events have
    // been handled. A paint cut into slices thus lets input through between them, but the timer
    // has to be started anew for each further slice.
    slicer_ = new QTimer(this);
    slicer_->setSingleShot(true);
    slicer_->setInterval(0);
    connect(slicer_, &QTimer::timeout, this, [this] { paintslice(); });
    connect(this, &QMdiSubWindow::aboutToActivate, this, [this] { FormActivate(); });

    // The command machine reaches the window through the view adapter only.
    view_ = std::make_unique<tviewadapter>(*this);
    commands_ = std::make_unique<tmapcommands>(*view_);
    makepopupmenu();

    setWindowState(Qt::WindowMaximized);
}

TMDIChild::~TMDIChild()
{
    // Set first, so that a loop waiting for events in this window sees terminating() and ends.
    closing_ = true;
    canvas_->setabort(true);
    abortdraws();
    // The command machine goes before the maps, because it may hold pointers into them. From here
    // on commands_ is null, and elementleaves and everythingleaves test for that when the maps are
    // freed below.
    commands_.reset();
    job_.reset();
    device_->settarget(nullptr);
    // A destructor must not let an exception out: the program would be terminated. The tables are
    // closed after the maps are gone, and the main form may already be absent, hence the tests.
    try {
        saveframe();
        curmap_ = nullptr;
        files_.reset();
        if (TMainForm *form = mainformof(this))
            if (T_DMData *data = form->DMData())
                data->closetables();
    } catch (...) {
        // Freeing the maps and closing the tables must not stop the window going.
    }
}

// The collection owns a map once insert has accepted it, so release comes after the insertion and
// not before. When the collection refuses, the new map is freed here and the current one stays,
// which means that the result can be an older map, or null if there was none.
tafile *TMDIChild::newmapfile()
{
    auto map = std::make_unique<tafile>(this);
    tafile *raw = map.get();
    if (files_->insert(map.get()) < 0)
        return curmap_;
    map.release();
    curmap_ = raw;
    return raw;
}

int32_t TMDIChild::mapfilecount() const
{
    return files_->count();
}

tafile *TMDIChild::mapfile(int32_t index) const
{
    return index >= 0 && index < files_->count() ? files_->file(index) : nullptr;
}

bool TMDIChild::mapfilemaybechanged() const
{
    return curmap_ && projectworking(*curmap_);
}

// Compares full names, folder included, without regard to case in Windows-1251, so that Cyrillic
// names match as well. Outer blanks are cut from the name asked for, not from the stored ones.
bool TMDIChild::hasmapfile(std::string_view name) const
{
    const std::string key = cp1251::uppercase(trimblanks(name));
    for (int32_t i = 0; i < files_->count(); ++i)
        if (cp1251::uppercase(files_->file(i)->name) == key)
            return true;
    return false;
}

// The marks are plain pointers into a map and are drawn again at every expose, so they have to be
// dropped before the element is freed. The test is by address alone. The command machine is told
// as well, for it may be holding the same element; it is null early in construction and late in
// destruction.
void TMDIChild::elementleaves(tafile &map, const tgobject *element)
{
    // A compartment's contours are told before it, so a marked contour of it
    // has gone already.
    if (element && (element == markedcontour_ || element == markedotdel_))
        forgetmarks();
    if (commands_)
        commands_->elementleaves(map, element);
}

// Drops the marks whichever map of the window they lie in, without comparing them with the map
// given.
void TMDIChild::everythingleaves(tafile &map)
{
    if (markedcontour_ || markedotdel_)
        forgetmarks();
    if (commands_)
        commands_->everythingleaves(map);
}

// Pointers and overlay go together: clearing one without the other would leave a drawn mark that
// belongs to nothing, or an element still taken for marked.
void TMDIChild::forgetmarks()
{
    markedcontour_ = nullptr;
    markedotdel_ = nullptr;
    removeoverlay("mark");
}

// ---------------------------------------------------------------------------
// Front ends

bool TMDIChild::closewhenempty()
{
    if (files_->count() != 0)
        return false;
    curmap_ = nullptr;
    // Deferred: the caller still holds the window.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
    return true;
}

// Reads into the window's current map, not beside it, so a caller that wants to keep that map must
// make a fresh one current first. The map is owned by a local pointer during the reading and
// therefore freed when the file cannot be read. The inner block closes the progress window and
// restores the cursor before an error is shown.
bool TMDIChild::FormOpen(const std::string &path)
{
    bool read = false;
    std::exception_ptr failure;
    {
        tfrontend frame(*this, path, false);
        tmapprogress gauge(frame.window());
        // Out of the collection while it reads: its sorting key changes.
        std::unique_ptr<tafile> map(curmap_);
        if (map)
            files_->takeout(map.get());
        else
            map = std::make_unique<tafile>(this);
        curmap_ = nullptr;
        try {
            read = map->open(path, &gauge, originx_, originy_, false);
        } catch (const std::exception &) {
            // The half-read map goes; the other maps of the window stay as
            // they are, and the error is said once the progress window is gone.
            failure = std::current_exception();
        }
        if (read) {
            // The origin belongs to the window: it is passed to the reader and taken back from the
            // map, so the next file opened here starts from the origin of this one.
            originx_ = map->originx;
            originy_ = map->originy;
            tafile *raw = map.get();
            if (files_->insert(raw) >= 0)
                map.release();
            curmap_ = raw;
            setWindowTitle(fromwin(path));
            loadframe();
            resetsavedwindows();
            // A map without a forestry code has no project to look for or to create.
            if (!curmap_->gs().code().empty())
                findelsecreateproject(*curmap_);
        } else if (files_->count() > 0) {
            // The window keeps a current map, and a fresh one: the next file
            // of the same command is read into it, never into a map the
            // window holds already.
            newmapfile();
        }
    }
    if (failure)
        reportfileerror(path, failure);
    if (closewhenempty())
        return false;
    // A single map is shown whole. With several the view stays where the user has it and is just
    // redrawn with the new map in it.
    if (files_->count() == 1)
        showextents(files_->file(0)->extents);
    else
        redraw();
    return read;
}

// Merges the file into the current map instead of adding a map to the window, so ownership, the
// current map and the collection stay as they are. When the file adds nothing, or an error ends
// the reading, the view is kept and redrawn.
void TMDIChild::addmapfile(const std::string &path)
{
    if (!curmap_)
        return;
    bool added = false;
    std::exception_ptr failure;
    {
        tfrontend frame(*this, path, false);
        tmapprogress gauge(frame.window());
        try {
            added = curmap_->addfile(path, &gauge, originx_, originy_);
        } catch (const std::exception &) {
            // What was read before the error stays, as the reader leaves it.
            curmap_->markchanged();
            failure = std::current_exception();
        }
    }
    if (failure) {
        reportfileerror(path, failure);
    } else if (added) {
        // The extents have to be computed anew before they are shown, or the added elements could
        // lie outside the view.
        curmap_->calcextents();
        // The saved windows belong to the folder's sheets; a file of the same
        // folder only widens them.
        if (cp1251::uppercase(folderpart(path)) != cp1251::uppercase(folderpart(curmap_->name)))
            resetsavedwindows();
        showextents(curmap_->extents);
        return;
    }
    redraw();
}

// Reads the sheets of a list one by one into a spare empty map that is current between two
// entries. The map current on entry serves as the first spare and must hold nothing worth keeping:
// it takes the first sheet or is deleted at the end. A list that cannot be opened yields no
// entries, so in a fresh window the collection ends up empty and the window closes.
bool TMDIChild::FormOpenSTL(const std::string &path)
{
    bool any = false;
    // The file the list was at when an error ended it, and the error.
    std::string failedfile = path;
    std::exception_ptr failure;
    {
        tfrontend frame(*this, path, false);
        tmapprogress gauge(frame.window());
        const std::string folder = folderpart(path);
        // Frees the spare map left over from the loop and makes the last map of the collection
        // current. After an error the spare is the half-read sheet, already out of the collection,
        // because curmap_ still points at it; so that one goes too.
        auto finish = [this] {
            if (curmap_) {
                files_->takeout(curmap_);
                delete curmap_;
                curmap_ = nullptr;
            }
            if (files_->count() > 0)
                curmap_ = files_->file(files_->count() - 1);
        };
        try {
            std::ifstream in(findfile(path), std::ios::binary);
            std::string line;
            while (in && std::getline(in, line)) {
                // The first word; lines may end in CR LF and begin with tabs.
                const auto first = line.find_first_not_of(" \t\r");
                std::string entry = first == std::string::npos ? std::string() : line.substr(first);
                const auto blank = entry.find_first_of(" \t\r");
                if (blank != std::string::npos)
                    entry.resize(blank);
                if (entry.empty())
                    continue;
                // The folder and extension written in the list are dropped: a sheet is looked for
                // beside the list, with the extension ".a". In the list "m/all.stl" a line with a
                // tab followed by "old\k12.dat 5" is cut to "old\k12.dat", then to "k12", and
                // gives "m/k12.a".
                const std::string file = folder + withoutextension(filepart(entry)) + ".a";
                // Sheets the window holds already and sheets that do not exist are passed over
                // without a message, so a name listed twice is read once.
                if (hasmapfile(file) || !std::filesystem::is_regular_file(findfile(file)))
                    continue;
                frame.setcaption(file, true);
                failedfile = file;
                tafile *map = curmap_;
                files_->takeout(map);
                if (map->open(file, &gauge, originx_, originy_, false)) {
                    originx_ = map->originx;
                    originy_ = map->originy;
                    if (files_->insert(map) < 0)
                        delete map;
                    // Cleared before newmapfile, which leaves curmap_ alone when it cannot insert.
                    // The sheet just read must not stay current there, or the next entry would be
                    // read over it.
                    curmap_ = nullptr;
                    any = true;
                    newmapfile();
                } else {
                    // The map was not read, so it goes back into the collection as the spare for
                    // the next entry; curmap_ still points at it.
                    files_->insert(map);
                }
            }
        } catch (const std::exception &) {
            // The list ends here; the files read so far stay.
            failure = std::current_exception();
        }
        // Outside the try block, so that the spare map is removed after an error as well. It has
        // to come before the count is looked at below, which would otherwise include an empty map.
        finish();
        loadframe();
        if (files_->count() > 0) {
            tfloatrect all;
            files_->extents(all);
            canvas_->showrect(all);
            setWindowTitle(fromwin(path));
            // Gives the collection the path of the list; FormSAVESTL builds the name it writes to
            // from the collection's name.
            files_->init(path);
        }
    }
    if (failure)
        reportfileerror(failedfile, failure);
    if (closewhenempty())
        return false;
    redraw();
    return any;
}

// Runs the checks on the current map. With full, as from the menu, the number of findings is told
// at the end; FormOpenZem passes false, and then just an error speaks up. The inner block takes
// the progress window and hourglass away before either message, and the redraw follows in all
// these cases.
void TMDIChild::datatest(bool full)
{
    if (!curmap_)
        return;
    std::exception_ptr failure;
    {
        thourglass busy;
        Tformprogressbar1 window(this);
        window.setWindowTitle(fromwin("Тест на данните"_w));
        window.show();
        tmapcheckprogress progress(window);
        try {
            runchecks(*curmap_, &progress, full);
        } catch (const std::exception &) {
            // The findings written so far stay; the map is not touched.
            failure = std::current_exception();
        }
    }
    if (failure) {
        reportcommanderror(fromwin("Тест на данните"_w), failure);
    } else if (full) {
        // The test from the menu says what it found, as the single tests do.
        const Terrdbfile errors(errortableowner(*curmap_));
        const int32_t found = errors.count();
        showmsg(std::string("Тест на данните: "_w) +
                (found == 0 ? std::string("не са открити грешки."_w)
                            : std::string("открити грешки: "_w) + std::to_string(found) + "."));
    }
    redraw();
}

// Imports into the current map, which stays in the collection throughout, unlike in FormOpen. An
// error is reported and ends the work before the project is touched.
bool TMDIChild::FormOpenZem(const std::string &path)
{
    if (!curmap_)
        return false;
    bool imported = false;
    std::exception_ptr failure;
    {
        tfrontend frame(*this, path, true);
        // The cast holds because the frame above was made with twolines true; changing that
        // argument alone would make it invalid.
        tmapcheckprogress progress(static_cast<Tformprogressbar1 &>(frame.window()));
        try {
            imported = importforestzem(*curmap_, path, &progress);
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        if (imported) {
            // The window's origin follows the import just when this is its sole map. With others
            // present it stays as they set it.
            if (files_->count() == 1) {
                originx_ = curmap_->originx;
                originy_ = curmap_->originy;
            }
            canvas_->showrect(curmap_->extents);
            setWindowTitle(fromwin(path));
            loadframe();
        }
    }
    if (failure) {
        reportfileerror(path, failure);
        return false;
    }
    if (imported && !curmap_->gs().code().empty()) {
        // The project is written from the imported map first and tested after that. A map without
        // a forestry code skips both steps.
        rewriteproject(*curmap_);
        datatest(false);
    }
    if (imported)
        redraw();
    return imported;
}

void TMDIChild::FormSAVE()
{
    if (!curmap_)
        return;
    // A failed save says so itself.
    thourglass cursor;
    curmap_->save(curmap_->name);
}

// Writes one file name per line without its folder, in the order of the collection. FormOpenSTL
// looks for the sheets beside the list, so maps from other folders are not found again through it.
// The name gets the extension ".stl" whatever it had: "m/all.lst" is written as "m/all.stl".
void TMDIChild::FormSAVESTL()
{
    thourglass cursor;
    std::string text;
    for (int32_t i = 0; i < files_->count(); ++i)
        text += filepart(files_->file(i)->name) + "\r\n";
    std::string error;
    const std::string name = withoutextension(files_->name()) + ".stl";
    if (!writefileatomic(nativepath(name), text, error))
        showmsg(error);
}

// ---------------------------------------------------------------------------
// Closing

bool TMDIChild::FormCloseQuery()
{
    // The state of the window is checked before the questions, so that the user does not answer
    // them for a close that is refused anyway.
    if (!canclose())
        return false;
    std::vector<tafile *> maps;
    for (int32_t i = 0; i < files_->count(); ++i)
        maps.push_back(files_->file(i));
    return mayclose(maps);
}

// Refuses while something that uses the maps may still be running further up the call stack.
// During a paint the wish is kept in closepending_. A command waiting for a point is interrupted,
// but this close is still refused and the user has to ask for it again.
bool TMDIChild::canclose()
{
    abortdraws();
    if (painting_) {
        closepending_ = true;
        return false;
    }
    if (waitingforpoint()) {
        commands_->interruptcommand();
        stdmsgdlg("Завършете текущата команда"_w, mtWarning, mbOK, 0);
        return false;
    }
    return true;
}

// Works in two passes. The first asks and saves; the second marks the maps as saved once every
// question is settled. With three changed maps, No to the first and Cancel at the second return
// false, and the first still counts as changed, so it is asked about again next time.
bool TMDIChild::mayclose(const std::vector<tafile *> &maps)
{
    // Unsaved maps are asked about before anything is discarded.
    for (tafile *map : maps) {
        if (map->saved == 1)
            continue;
        const int answer = stdmsgdlg(std::string("Файлът "_w) + map->name +
                                         std::string(" е променен. Да се запишат ли промените?"_w),
                                     mtConfirmation, mbYesNoCancel, 0);
        // mrNone, a box dismissed without an answer, is treated like Cancel: nothing is lost by
        // accident.
        if (answer == mrCancel || answer == mrNone)
            return false;
        // A failed save has said so and keeps the window.
        if (answer == mrYes && !map->save(map->name))
            return false;
    }
    // Covers the maps answered with No as well, so that they are not asked about a second time on
    // the way out.
    for (tafile *map : maps)
        map->saved = 1;
    return true;
}

void TMDIChild::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // FormClose: a paint still on the way stops.
    setinter(true);
    // Set after the close is settled, not before: terminating() reads it, and a refused close must
    // leave the commands working.
    closing_ = true;
    tmapchild::closeEvent(event);
}

// Closes the current map, or the whole window when it is the last one. The current map is read
// after canclose, and mayclose gets that map alone.
void TMDIChild::closemapfile()
{
    // The window's own close asks its questions once.
    if (files_->count() <= 1) {
        close();
        return;
    }
    // Only the map that goes is asked about; the others keep their changes.
    if (!canclose() || !curmap_ || !mayclose({curmap_}))
        return;
    tafile *map = curmap_;
    // The map leaves the collection, the marks and curmap_ before it is deleted, so that nothing
    // reachable from the window points at freed memory. At least two maps were there, so file(0)
    // exists afterwards.
    files_->takeout(map);
    forgetmarks();
    curmap_ = files_->file(0);
    delete map;
    if (TMainForm *form = mainformof(this))
        form->UpdateMenuItems();
    tfloatrect all;
    files_->extents(all);
    showextents(all);
}

bool TMDIChild::event(QEvent *event)
{
    return tmapchild::event(event);
}

// The status panels belong to the main form and are shared by the map windows, so a window writes
// its own scale and command there when it becomes active. The format has a precision of zero: a
// scale of 10000 reads "1:10000".
void TMDIChild::FormActivate()
{
    char scale[32];
    std::snprintf(scale, sizeof scale, "1:%0.f", double(mapscale()));
    showstatus(1, scale);
    showstatus(2, mapcommandname(currentcommand()));
    if (TMainForm *form = mainformof(this))
        form->UpdateMenuItems();
}

// ---------------------------------------------------------------------------
// Status bar

void TMDIChild::showstatus(int32_t panel, const std::string &text)
{
    if (statushook_) {
        statushook_(panel, text);
        return;
    }
    if (TMainForm *form = mainformof(this))
        if (panel >= 0 && panel < 3)
            form->statuspanel(panel).setText(fromwin(text));
}

// ---------------------------------------------------------------------------
// The command machine: every mouse and key event of the map goes to it.

namespace
{

// The buttons come as a parameter because QInputEvent, the common base of mouse and key events,
// does not know them.
tshiftstate shiftof(const QInputEvent &event, Qt::MouseButtons buttons)
{
    tshiftstate s;
    s.shift = event.modifiers() & Qt::ShiftModifier;
    s.ctrl = event.modifiers() & Qt::ControlModifier;
    s.alt = event.modifiers() & Qt::AltModifier;
    s.left = buttons & Qt::LeftButton;
    s.right = buttons & Qt::RightButton;
    s.middle = buttons & Qt::MiddleButton;
    return s;
}

// The button that caused the event and the buttons held are kept apart. On a release of the left
// button m.button is left, while m.shift.left is already false, since Qt no longer counts it as
// held. A move has no causing button and keeps the default.
tmouseevent mouseof(const QMouseEvent &event)
{
    tmouseevent m;
    switch (event.button()) {
    case Qt::LeftButton:
        m.button = tmousebutton::left;
        break;
    case Qt::RightButton:
        m.button = tmousebutton::right;
        break;
    case Qt::MiddleButton:
        m.button = tmousebutton::middle;
        break;
    default:
        break;
    }
    m.shift = shiftof(event, event.buttons());
    const QPoint p = event.position().toPoint();
    m.x = p.x();
    m.y = p.y();
    return m;
}

} // namespace

void TMDIChild::mousedown(QMouseEvent &event)
{
    commands_->FormMouseDown(mouseof(event));
}

void TMDIChild::mouseup(QMouseEvent &event)
{
    commands_->FormMouseUp(mouseof(event));
}

void TMDIChild::mousemove(QMouseEvent &event)
{
    const QPoint p = event.position().toPoint();
    // The ground position is renewed before the command machine runs, so that whatever reads
    // cursor_ during the move, and the status text after it, refers to the new point.
    canvas_->toworld(p.x(), p.y(), cursor_.x, cursor_.y);
    commands_->FormMouseMove(mouseof(event));
    showcursorposition();
}

void TMDIChild::keydown(QKeyEvent &event)
{
    FormKeyDown(event);
}

// Navigation keys are taken first and do not reach the command machine. Escape is sent as
// character 27 by its key code. Other keys count when their text is exactly one byte in
// Windows-1251, so Shift or a function key sends nothing; the cast keeps the upper half positive,
// as Cyrillic Б, which is 193.
void TMDIChild::FormKeyDown(QKeyEvent &event)
{
    if (navigationkey(event.key())) {
        event.accept();
        return;
    }
    const std::string text = towin(event.text());
    if (event.key() == Qt::Key_Escape)
        commands_->FormKeyPress(tcharevent{27});
    else if (text.size() == 1)
        commands_->FormKeyPress(tcharevent{uint8_t(text[0])});
}

void TMDIChild::keyup(QKeyEvent &event)
{
    tkeyupevent up;
    // Plus and minus count here just from the numeric keypad. Those of the main row have already
    // gone to the command machine as characters in FormKeyDown and would otherwise act twice.
    const bool pad = event.modifiers() & Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_F5:
        up.key = tmapkey::f5;
        break;
    case Qt::Key_F6:
        up.key = tmapkey::f6;
        break;
    case Qt::Key_F8:
        up.key = tmapkey::f8;
        break;
    case Qt::Key_Plus:
        up.key = pad ? tmapkey::padplus : tmapkey::other;
        break;
    case Qt::Key_Minus:
        up.key = pad ? tmapkey::padminus : tmapkey::other;
        break;
    default:
        break;
    }
    if (up.key != tmapkey::other)
        commands_->FormKeyUp(up);
}

void TMDIChild::SelectMapCommand(uint8_t code)
{
    commands_->SelectMapCommand(code);
}

void TMDIChild::putbackcarried()
{
    commands_->putback();
}

uint8_t TMDIChild::currentcommand() const
{
    return commands_->currentcommand();
}

void TMDIChild::setpointmethod(uint8_t method)
{
    commands_->setpointmethod(method);
}

bool TMDIChild::commandavailable(uint8_t code) const
{
    return commands_->commandavailable(code);
}

bool TMDIChild::canclosline() const
{
    return commands_->canclosline();
}

void TMDIChild::CloselineClick()
{
    commands_->CloselineClick();
}

int32_t TMDIChild::contourlinecount() const
{
    return commands_->contourlinecount();
}

void TMDIChild::newcontour()
{
    commands_->newcontour(false);
}

void TMDIChild::autocontour()
{
    commands_->autocontour();
}

void TMDIChild::generatecontour()
{
    commands_->generatecontour();
}

void TMDIChild::droplastcontourline()
{
    commands_->droplastcontourline();
}

void TMDIChild::restartcontour()
{
    commands_->restartcontour();
}

bool TMDIChild::contourtracing() const
{
    return commands_->contourbusy();
}

std::string TMDIChild::newcontournumber() const
{
    return commands_->newcontournumber();
}

// Tests commands_ unlike the plain forwards above, so it can be asked while the window is being
// built or taken down; the answer is then false.
bool TMDIChild::waitingforpoint() const
{
    return commands_ && commands_->waitingforpoint();
}

void TMDIChild::RepeatlastcommClick()
{
    SelectMapCommand(commands_->previouscommand());
}

// Builds the menu once; what can change between two openings, the state of the command items and
// of the deletion, is worked out afresh in the aboutToShow handler at the end.
void TMDIChild::makepopupmenu()
{
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu1");
    auto add = [this](const char *name, std::string_view caption, std::function<void()> run) {
        QAction *action = popup_->addAction(fromwin(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (run)
            connect(action, &QAction::triggered, this, std::move(run));
        else
            action->setEnabled(false); // nothing of its own to do
        return action;
    };
    // The command items are alive when their command is: some wait for the cards.
    std::vector<std::pair<QAction *, uint8_t>> commands;
    // Makes a handler for a command code. The code is captured by value, since the parameter is
    // gone by the time the item is clicked.
    auto command = [this](uint8_t code) { return [this, code] { SelectMapCommand(code); }; };
    add("Repeatlastcomm", "Повтори последната команда"_w, [this] { RepeatlastcommClick(); });
    add("Closeline", "Затвори линията"_w, nullptr);
    popup_->addSeparator();
    commands.emplace_back(add("Editany", "Редакция"_w, command(31)), 31);
    commands.emplace_back(add("Moveany", "Движение"_w, command(5)), 5);
    commands.emplace_back(add("Rotateany", "Въртене"_w, command(32)), 32);
    commands.emplace_back(add("Deleteany", "Изтриване"_w, command(33)), 33);
    popup_->addSeparator();
    add("N11", "Запазване на тек. прозорец"_w, [this] { N11Click(); });
    add("N12", "Запазен прозорец"_w, [this] { N12Click(); });
    popup_->addSeparator();
    QAction *deleting = add("Deleteselected", "Изтриване на избраните"_w, [this] {
        deleteselected();
        if (TMainForm *form = mainformof(this))
            form->UpdateMenuItems();
    });
    add("Copy1", "copy "_w, nullptr);
    add("Paste1", "Paste"_w, nullptr);
    add("Parameters", "Параметри"_w, [this] {
        if (TMainForm *form = mainformof(this))
            ParafileClick(*form);
    });
    // Choosing it closes the menu, as any item does.
    add("Closemenu", "Затвори менюто"_w, [] {});
    // The list is captured by copy because the local one ends with this method, so items added to
    // it after this line would not be updated.
    connect(popup_, &QMenu::aboutToShow, this, [this, deleting, commands] {
        deleting->setEnabled(curmapfile() && anyselected(*curmapfile()));
        for (const auto &[action, code] : commands)
            action->setEnabled(commandavailable(code));
    });
}

// Takes a position in pixels of the surface. exec runs its own event loop and returns when the
// menu has closed, so the window may have changed by then.
void TMDIChild::popupmenu(const QPoint &client)
{
    popup_->exec(surface_->mapToGlobal(client));
}

// ---------------------------------------------------------------------------
// Cards, locating and the tests live with the map window's tools.

void TMDIChild::showfinding(const terror &finding)
{
    ::showfinding(*this, finding);
}

bool TMDIChild::showproperty(const terror &finding)
{
    // The leading :: is needed here and in the forwards around it: inside the class the bare name
    // finds the member, which hides the free function of the same name.
    return ::showproperty(*this, finding);
}

void TMDIChild::showbynumber(const std::string &compartment, const std::string &subcompartment, bool force)
{
    ::showbynumber(*this, compartment, subcompartment, force);
}

void TMDIChild::showcurcontour(bool force)
{
    ::showcurcontour(*this, force);
}

void TMDIChild::showcurcadobject(bool force)
{
    ::showcurcadobject(*this, force);
}

void TMDIChild::showcard(tgobject *element, bool open)
{
    ::showcard(*this, element, open);
}

void TMDIChild::report(int32_t number)
{
    runreportof(*this, number);
}

void TMDIChild::showerrors()
{
    ::showerrors(*this);
}

void TMDIChild::showchosenpodotdel()
{
    ::showchosenpodotdel(*this);
}

void TMDIChild::showchosenotdel()
{
    ::showchosenotdel(*this);
}

void TMDIChild::sitetest()
{
    ::sitetest(*this);
}

void TMDIChild::hcvtest()
{
    ::hcvtest(*this);
}

void TMDIChild::naturatest()
{
    ::naturatest(*this);
}

void TMDIChild::test1gt()
{
    ::test1gt(*this);
}

void TMDIChild::transform(int32_t page)
{
    ::transform(*this, page);
}

void TMDIChild::showotdeli()
{
    if (tafile *map = curmapfile())
        ::showotdeli(*this, *map, nullptr);
}

void TMDIChild::querysearch(int32_t page)
{
    showforestform(*this, tforestform::allsearch, page);
}

// Needs a current map, the cadastral forms and loaded cadastral data; the last is told to the
// user, the other two end it quietly. Without a current cadastral file the first one becomes
// current and stays so afterwards.
void TMDIChild::dosearchallcad()
{
    tafile *map = curmapfile();
    tcadformsif *forms = cadforms();
    if (!map || !forms)
        return;
    if (map->cadastres().count() == 0) {
        showmsg("Нямате заредени данни от кадастъра"_w);
        return;
    }
    if (!map->curcadastre)
        map->curcadastre = map->cadastres().at(0);
    const std::string &name = map->curcadastre->name();
    const size_t cut = name.find_last_of("\\/");
    // The forms get the folder and the land code before the search starts. The folder keeps its
    // separator: "kad\05.cad" gives "kad\", and a bare name gives an empty folder.
    forms->SetDirEknm(cut == std::string::npos ? std::string() : name.substr(0, cut + 1),
                      map->curcadastre->zemlcode());
    forms->searchall(*this, *map);
}

// The shared guard of the property and building cards: the card to open comes as a pointer to a
// method of the forms and is called when map, forms and cadastral data are there. A new card of
// this kind needs just another one-line caller.
void TMDIChild::showcurrentcard(void (tcadformsif::*show)(tmapchild &, tafile &))
{
    tafile *map = curmapfile();
    tcadformsif *forms = cadforms();
    if (!map || !forms)
        return;
    if (map->cadastres().count() == 0) {
        showmsg("Нямате заредени данни от кадастъра"_w);
        return;
    }
    (forms->*show)(*this, *map);
}

void TMDIChild::showcurrentproperty()
{
    showcurrentcard(&tcadformsif::showcurrentproperty);
}

void TMDIChild::showcurrentbuilding()
{
    showcurrentcard(&tcadformsif::showcurrentbuilding);
}

void TMDIChild::searchspecies()
{
    showforestform(*this, tforestform::searchdv, 0);
}

void TMDIChild::groupeditpod()
{
    showforestform(*this, tforestform::greditpod, 0);
}

void TMDIChild::groupeditotdel()
{
    showforestform(*this, tforestform::greditotdel, 0);
}

void TMDIChild::shownomunits()
{
    shownomenclature(*this, 1);
}

void TMDIChild::shownomzemlista()
{
    shownomenclature(*this, 11);
}

// Blanks are cut from the code first, so a code made of spaces counts as missing. Success is the
// one outcome of the backup itself that is told here.
void TMDIChild::archiveproject()
{
    tafile *map = curmapfile();
    if (!map)
        showmsg("Нямате дефинирано горско стопанство."_w);
    else if (trimblanks(map->gs().code()).empty())
        showmsg("Нямате код на горско стопанство."_w);
    else if (backupproject(*map, false))
        showmsg("Архивът на проекта е записан."_w);
}

void TMDIChild::extendmap()
{
    ::extendmap(*this);
}

void TMDIChild::visibility()
{
    tafile *map = curmapfile();
    if (!map)
        return;
    Tfvidimost dialog(*map, this);
    // The ranges hold for every map drawn from now on.
    if (dialog.exec() == QDialog::Accepted)
        redraw();
}

// ---------------------------------------------------------------------------

void registermapchild()
{
    setmapchildfactory([] { return new TMDIChild(); });
    registerprintsetup();
}
