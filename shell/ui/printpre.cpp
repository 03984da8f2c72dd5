// The print preview: the sheet, the frame and the map are drawn into a picture
// of their own in slices run from the event loop, as the map window paints,
// and the expose only shows that picture.
#include "shell/ui/printpre.h"
#include "shell/ui/picturejob.h"

#include "foundation/cp1251.h"
#include "foundation/helpers.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/printerpage.h"
#include "layers/mapframe.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/shellsvc.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

namespace
{

// The first rectangle comes by value, so the caller's own is not narrowed.
tfloatrect cut(tfloatrect r, const tfloatrect &a, const tfloatrect &b)
{
    r.intersect(a);
    r.intersect(b);
    return r;
}

// The mapping may turn an axis over, so the mapped corners are sorted before they make a QRect.
QRect devicerect(const trealcanvas &canvas, const tfloatrect &r)
{
    const tdevicepoint a = canvas.todevice(r.Left, r.Top);
    const tdevicepoint b = canvas.todevice(r.Right, r.Bottom);
    return QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                 QPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
}

// The clip window, and the painter held to it too: the canvas leaves whole
// elements out by it but draws those it meets whole, and nothing may reach
// past the box or the sheet.
void clipto(trealcanvas &canvas, tqpaintcanvas &device, const tfloatrect &r)
{
    canvas.setclipwindow(r);
    // Drawing still held in the device belongs to the previous clip and must go out before the
    // clip changes.
    device.flush();
    device.painter()->setClipRect(devicerect(canvas, r).adjusted(0, 0, 1, 1));
}

} // namespace

tpreviewsurface::tpreviewsurface(TPrintpreview &owner) : QWidget(&owner), owner_(owner)
{
    setObjectName("previewsurface");
    // Moves are wanted without a pressed button too: doubleclick relies on the position that
    // mousemove last stored.
    setMouseTracking(true);
    // surfacepaint covers the whole widget itself, so Qt need not erase it first, which would
    // flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void tpreviewsurface::paintEvent(QPaintEvent *)
{
    owner_.surfacepaint();
}

void tpreviewsurface::resizeEvent(QResizeEvent *)
{
    owner_.surfaceresize();
}

void tpreviewsurface::mouseMoveEvent(QMouseEvent *event)
{
    owner_.mousemove(event->position().toPoint());
}

void tpreviewsurface::mouseDoubleClickEvent(QMouseEvent *)
{
    owner_.doubleclick();
}

void tpreviewsurface::wheelEvent(QWheelEvent *event)
{
    owner_.wheel(event->angleDelta().y() > 0, event->position().toPoint());
    event->accept();
}

TPrintpreview::TPrintpreview(QWidget *owner, tcallback printersetup, tcallback print, tafilecollection &files,
                             tmapframe &frame)
    : QDialog(owner), printersetup_(std::move(printersetup)), print_(std::move(print)), files_(files),
      frame_(frame)
{
    setObjectName("Printpreview");
    // The size of the screen also where no window manager maximises it.
    if (QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    auto button = [this](std::string_view caption, const char *name) {
        auto *b = new QPushButton(fromwin(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default, and Enter would otherwise press one of them.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *out = button("Навън"_w, "zoomout");
    QPushButton *in = button("Навътре"_w, "zoomin");
    QPushButton *whole = button("цял лист"_w, "wholepaper");
    printbutton_ = button("Принт"_w, "print");
    // Without a print callback the button stays grey.
    printbutton_->setEnabled(bool(print_));
    QPushButton *setup = button("принтер настройки"_w, "printersetup");
    QPushButton *again = button("Redraw", "redraw");
    auto *panel = new QHBoxLayout;
    for (QPushButton *b : {out, in, whole, printbutton_, setup, again})
        panel->addWidget(b);
    panel->addStretch();
    surface_ = new tpreviewsurface(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addLayout(panel);
    layout->addWidget(surface_, 1);

    slicer_ = new QTimer(this);
    // A zero interval fires once the waiting events are handled, which lets input in between
    // slices. Being single-shot, the timer is started again by slice while work remains.
    slicer_->setInterval(0);
    slicer_->setSingleShot(true);
    connect(slicer_, &QTimer::timeout, this, &TPrintpreview::slice);
    timer1_ = new QTimer(this);
    timer1_->setInterval(500);
    connect(timer1_, &QTimer::timeout, this, [this] {
        if (!job_)
            return;
        job_->device->flush();
        // A deep copy, because the job goes on painting into its image while the surface shows
        // this one.
        partial_ = job_->image.copy();
        surface_->update();
    });

    connect(out, &QPushButton::clicked, this, [this] {
        // From here on the view is the user's, and a resize no longer fits the sheet again.
        fitted_ = false;
        // The factor applies to the map window: 2 shows twice the width and height, 0.5 half.
        canvas_->zoom(2);
        requestredraw();
    });
    connect(in, &QPushButton::clicked, this, [this] {
        fitted_ = false;
        canvas_->zoom(0.5f);
        requestredraw();
    });
    connect(whole, &QPushButton::clicked, this, &TPrintpreview::wholepaper);
    connect(again, &QPushButton::clicked, this, &TPrintpreview::requestredraw);
    // The callbacks open windows of their own: never from inside a slice.
    connect(printbutton_, &QPushButton::clicked, this, [this] {
        outsideslice([this] {
            if (print_)
                print_();
        });
    });
    connect(setup, &QPushButton::clicked, this, [this] {
        outsideslice([this] {
            if (printersetup_)
                printersetup_();
            // The setup may have changed the paper, so the sheet's size is read again.
            fitpaper();
        });
    });

    // The canvas must exist first, as fitpaper ends by setting its view.
    makecanvas();
    fitpaper();
}

TPrintpreview::~TPrintpreview()
{
    stopdraws();
    if (job_) {
        // The canvas draws through the device and the device into the image, so they are taken
        // down in that order.
        job_->canvas.reset();
        job_->device.reset();
    }
}

QWidget *TPrintpreview::surface() const
{
    return surface_;
}

// This canvas has no device and paints nothing: it holds the view, which each job copies. The
// window of 1000 by 1000 is only a start that wholepaper replaces.
void TPrintpreview::makecanvas()
{
    const tdevicerect r{0, 0, std::max(1, surface_->width()), std::max(1, surface_->height())};
    canvas_ = std::make_unique<trealcanvas>(nullptr, r, floatrect(0, 0, 1000, 1000));
    canvas_->setprintoutput(true);
    canvas_->setscale();
}

void TPrintpreview::fitpaper()
{
    frame_.calcbounds();
    const tfloatrect e = frame_.bounds;
    const tprintercaps caps = printercaps(currentprinter());
    const double scale = frame_.scale;
    // Millimetres of paper become map metres: 210 mm at 1:500 is 105 m.
    const double w = caps.horzsize * scale / 1000, h = caps.vertsize * scale / 1000;
    double left = 0, bottom = 0;
    if (frame_.centre) {
        left = (double(e.Left) + e.Right) / 2 - w / 2;
        bottom = (double(e.Top) + e.Bottom) / 2 - h / 2;
    } else {
        // The frame's left edge marginx and its top edge marginy centimetres
        // in from the sheet's, as printing places it.
        left = e.Left - frame_.marginx * scale / 100;
        // Bottom is the larger y, so this is the sheet's upper edge and the sheet reaches down
        // from it by h.
        const double top = e.Bottom + frame_.marginy * scale / 100;
        bottom = top - h;
    }
    paper_ = floatrect(float(left), float(bottom), float(left + w), float(bottom + h));
    wholepaper();
}

void TPrintpreview::wholepaper()
{
    stopdraws();
    canvas_->showrect(paper_);
    float x = 0, y = 0;
    paper_.centre(x, y);
    canvas_->centreon(x, y);
    // Shows a tenth more than the sheet needs, so that its edges stand clear of the surface's.
    canvas_->zoom(1.1f);
    fitted_ = true;
    requestredraw();
}

// Only raises flags. The job stays alive until a slice sees them and calls finish, so this may be
// called from inside a paint.
void TPrintpreview::stopdraws()
{
    if (job_) {
        job_->abort = true;
        job_->canvas->setabort(true);
    }
    for (bool *flag : abortlist_)
        *flag = true;
}

// A job under way is not replaced here: the next slice ends it, finish drops its picture because
// wanted_ is set, and the slice after that starts the new one.
void TPrintpreview::requestredraw()
{
    stopdraws();
    cached_ = QImage();
    wanted_ = true;
    surface_->update();
    schedule();
}

void TPrintpreview::schedule()
{
    if (!slicer_->isActive())
        slicer_->start();
}

void TPrintpreview::paintnow()
{
    // Inside a slice the nested call of slice would return at once, and the loop below would never
    // end.
    if (inslice_)
        return;
    slicer_->stop();
    // These slices start the timer too; it may fire once more afterwards and then finds nothing to
    // do.
    while (job_ || wanted_)
        slice();
}

void TPrintpreview::slice()
{
    // Turns away a nested call should painting let events through, so a job is never stepped twice
    // at once.
    if (inslice_)
        return;
    inslice_ = true;
    if (!job_ && wanted_) {
        // Cleared before painting, so a request made during the paint sets it again and brings
        // another picture.
        wanted_ = false;
        painting_ = true;
        job_ = std::make_unique<tjob>(*canvas_, palette().color(QPalette::Window), true);
        // The list keeps the address of a flag inside the job; finish removes it before the job is
        // freed.
        abortlist_.push_back(&job_->abort);
        partial_ = QImage();
        timer1_->start();
    }
    if (job_) {
        bool more = false;
        try {
            // The flags are looked at before each step, so a job stopped between slices draws
            // nothing more.
            more = !job_->abort && !job_->canvas->abortflag() && step(*job_);
        } catch (const std::exception &) {
            // The picture stays as far as it got.
            more = false;
        }
        if (!more)
            finish();
    }
    inslice_ = false;
    if (pending_) {
        // Taken out before it runs, with inslice_ already false, so the callback may paint or
        // leave another callback behind.
        const tcallback run = std::move(pending_);
        pending_ = nullptr;
        run();
    }
    if ((job_ || wanted_) && !slicer_->isActive())
        slicer_->start();
}

// During a slice the paint is told to stop and the callback waits for that slice's end. There is
// room for one: a later callback replaces a waiting one.
void TPrintpreview::outsideslice(tcallback run)
{
    if (!inslice_) {
        run();
        return;
    }
    stopdraws();
    pending_ = std::move(run);
}

// Does one piece and returns whether more may follow: first the sheet and the frame, then one map
// file a call. Three files take four calls; with none, the second call returns false.
bool TPrintpreview::step(tjob &job)
{
    trealcanvas &canvas = *job.canvas;
    const tfloatrect view = canvas.worldwindow();
    // Read anew at each step and set back before returning, so code running between slices never
    // meets the frame's scale.
    const float remembered = mapscale();
    if (job.step == 0) {
        job.device->painter()->fillRect(devicerect(canvas, paper_), Qt::white);
        frame_.calcbounds();
        clipto(canvas, *job.device, cut(frame_.bounds, paper_, view));
        setnomscale(float(frame_.scale));
        try {
            frame_.Draw(job.abort, canvas);
        } catch (...) {
            setnomscale(remembered);
            throw;
        }
        setnomscale(remembered);
        job.step = 1;
        return true;
    }
    // Tested at each step, since the collection may be empty or have shrunk since the last slice.
    if (job.file >= files_.count())
        return false;
    // Maps are held to the frame's box, while the frame itself had its full bounds.
    clipto(canvas, *job.device, cut(frame_.boxrect(), paper_, view));
    // Names beginning with "*" and the cut-outs' second labels stay off paper.
    bool &stars = shellsettings().starnamesshown;
    bool &second = paintswitches().parentlabels;
    const bool starsbefore = stars;
    stars = false;
    second = false;
    try {
        paint(*files_.file(job.file), job.abort, canvas);
    } catch (...) {
        second = true;
        stars = starsbefore;
        throw;
    }
    second = true;
    stars = starsbefore;
    ++job.file;
    return job.file < files_.count();
}

void TPrintpreview::finish()
{
    timer1_->stop();
    // Must come before the job is freed, or stopdraws would write through a dangling pointer.
    abortlist_.erase(std::remove(abortlist_.begin(), abortlist_.end(), &job_->abort), abortlist_.end());
    job_->canvas.reset();
    job_->device->flush();
    // Ends the painting on the image before the image is moved out.
    job_->device.reset();
    // A waiting request means the view has changed, so this picture is dropped.
    if (!wanted_)
        cached_ = std::move(job_->image);
    job_.reset();
    partial_ = QImage();
    painting_ = false;
    surface_->update();
}

void TPrintpreview::surfacepaint()
{
    QPainter painter(surface_);
    const QSize size = surface_->size();
    // A picture larger than the surface still serves after shrinking; one too small in either
    // direction does not.
    if (!cached_.isNull() && cached_.width() >= size.width() && cached_.height() >= size.height()) {
        painter.drawImage(0, 0, cached_);
        return;
    }
    painter.fillRect(QRect(QPoint(0, 0), size), palette().color(QPalette::Window));
    if (painting_ && !partial_.isNull())
        painter.drawImage(0, 0, partial_);
    else if (!painting_ && !wanted_) {
        // Asks for a picture without requestredraw, which would call update from inside the paint
        // event.
        wanted_ = true;
        schedule();
    }
}

void TPrintpreview::surfaceresize()
{
    // The surface can be resized before the constructor has made the canvas.
    if (!canvas_)
        return;
    const QSize size = surface_->size();
    if (size.isEmpty())
        return;
    if (fitted_) {
        // The window is sized after it is shown, maximised by the desktop:
        // the whole sheet stays in view until the user moves the view.
        makecanvas();
        wholepaper();
        return;
    }
    const tdevicerect old = canvas_->devicerect();
    const bool grew = size.width() > old.Right || size.height() > old.Bottom;
    const tdevicerect now{0, 0, size.width(), size.height()};
    // The scale stays; the window takes what the new area shows.
    const tfloatrect world = canvas_->recttoworld(now);
    // The world rectangle above was taken with the old mapping, so it had to be worked out before
    // this call.
    canvas_->setdevicerect(now);
    canvas_->setworldwindow(world);
    canvas_->setscale();
    // Growth in one direction is enough: from 800 x 600 to 700 x 650 repaints, while a plain
    // shrink keeps the picture.
    if (grew)
        requestredraw();
}

void TPrintpreview::mousemove(QPoint p)
{
    canvas_->toworld(p.x(), p.y(), cursor_.x, cursor_.y);
    // Two ints of at most 11 characters, a blank and the closing zero need 24 bytes.
    char caption[32];
    std::snprintf(caption, sizeof caption, "%d %d", p.x(), p.y());
    setWindowTitle(QString::fromLatin1(caption));
}

void TPrintpreview::doubleclick()
{
    fitted_ = false;
    // Centres on the point of the last mouse move, as the double click passes no position.
    canvas_->centreon(cursor_.x, cursor_.y);
    requestredraw();
}

void TPrintpreview::wheel(bool away, QPoint p)
{
    stopdraws();
    fitted_ = false;
    float x = 0, y = 0;
    canvas_->toworld(p.x(), p.y(), x, y);
    const tdevicepoint before = canvas_->todevice(x, y);
    // 0.7692308 is 1 / 1.3, so a turn away and a turn back restore the scale.
    canvas_->zoom(away ? 0.7692308f : 1.3f);
    const tdevicepoint after = canvas_->todevice(x, y);
    // The point under the pointer stays put.
    canvas_->panpixels(before.x - after.x, before.y - after.y);
    requestredraw();
}

void TPrintpreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only now has the layout given the surface its size, so the canvas from the constructor is
    // replaced.
    makecanvas();
    fitpaper();
}

void TPrintpreview::closeEvent(QCloseEvent *event)
{
    stopdraws();
    QDialog::closeEvent(event);
}
