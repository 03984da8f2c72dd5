// The map window's paint: the map is drawn into a picture of its own in
// slices run from the event loop, so that a redraw, Esc, the stop button or a
// close reaches the window between slices (and inside them through the
// canvas's abort polls). The expose only shows pictures and overlays.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/objects.h"
#include "foundation/pump.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/ui/runerror.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/paint/sheetgrid.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/picturejob.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace
{

void enablestop(QWidget *window, bool on)
{
    if (auto *form = dynamic_cast<TMainForm *>(window->window()))
        if (QAction *stop = form->action("doStop"))
            stop->setEnabled(on);
}

} // namespace

void TMDIChild::addabortflag(bool *flag)
{
    abortlist_.push_back(flag);
}

void TMDIChild::removeabortflag(bool *flag)
{
    abortlist_.erase(std::remove(abortlist_.begin(), abortlist_.end(), flag), abortlist_.end());
}

void TMDIChild::abortdraws()
{
    for (bool *flag : abortlist_)
        *flag = true;
}

void TMDIChild::setinter(bool abort)
{
    canvas_->setabort(abort);
    if (job_)
        job_->canvas->setabort(abort);
}

void TMDIChild::redraw()
{
    if (painting_)
        setinter(true);
    abortdraws();
    cached_ = QImage();
    surface_->update();
    schedulepaint();
}

void TMDIChild::refresh()
{
    if (painting_)
        setinter(true);
    cached_ = QImage();
    surface_->update();
    schedulepaint();
}

void TMDIChild::setbackground(tcolor color)
{
    color_ = color;
    redraw();
}

void TMDIChild::drawcached()
{
    surface_->update();
}

void TMDIChild::drawonpicture(const std::function<void(trealcanvas &)> &draw)
{
    if (painting_) {
        refresh();
        return;
    }
    if (cached_.isNull())
        return;
    tqpaintcanvas device(&cached_);
    tdevicecanvas *previous = device_->target();
    device_->settarget(&device);
    // The picture is the whole view: a clip window left from an earlier view
    // would hide the drawing.
    canvas_->resetclip();
    draw(*canvas_);
    device.flush();
    device_->settarget(previous);
    surface_->update();
}

bool TMDIChild::copypicture()
{
    if (cached_.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(cached_);
    return true;
}

void TMDIChild::setoverlay(const std::string &key, toverlaypainter painter)
{
    overlays_[key] = std::move(painter);
    surface_->update();
}

void TMDIChild::removeoverlay(const std::string &key)
{
    if (overlays_.erase(key) != 0)
        surface_->update();
}

void TMDIChild::schedulepaint()
{
    paintwanted_ = true;
    if (!closing_ && !slicer_->isActive())
        slicer_->start();
}

void TMDIChild::paintnow()
{
    // Inside another walk's events the map may be half changed: the slicer
    // paints once that walk has ended.
    if (inslice_ || longwalkwaiting())
        return;
    slicer_->stop();
    while (job_ || paintwanted_)
        paintslice();
}

void TMDIChild::paintslice()
{
    // A slice that polls the canvas lets events run; a timer of ours that
    // fires then must not start a second paint inside the first.
    if (inslice_)
        return;
    if (longwalkwaiting()) {
        if (!closing_ && !slicer_->isActive())
            slicer_->start();
        return;
    }
    inslice_ = true;
    if (!job_ && paintwanted_)
        startpaint();
    if (job_) {
        bool more = false;
        try {
            more = !job_->abort && !job_->canvas->abortflag() && paintstep(*job_);
        } catch (const std::exception &) {
            // A faulty element leaves a partial picture, and one message.
            more = false;
            notepainterror(std::current_exception(), job_->step == 1 ? mapfile(job_->file) : nullptr);
        }
        if (!more)
            finishpaint();
    }
    inslice_ = false;
    tellpaintproblems();
    if ((job_ || paintwanted_) && !closing_ && !slicer_->isActive())
        slicer_->start();
}

void TMDIChild::startpaint()
{
    paintwanted_ = false;
    canvas_->setabort(false);
    abortdraws();
    painting_ = true;
    enablestop(this, true);
    job_ = std::make_unique<tpaintjob>(*canvas_, qcolor(color_), false);
    addabortflag(&job_->abort);
    partial_ = QImage();
    timer1_->start();
}

bool TMDIChild::paintstep(tpaintjob &job)
{
    trealcanvas &canvas = *job.canvas;
    switch (job.step) {
    case 0:
        if (curmap_)
            drawzonesheetgrid(*curmap_, canvas);
        if (frameshown_ && !frameerased_)
            paintframe(job.abort, canvas);
        job.step = 1;
        return true;
    case 1:
        if (job.file < files_->count()) {
            tafile &map = *files_->file(job.file);
            if (!paint(map, job.abort, canvas))
                limitedfiles_.push_back(map.name);
            ++job.file;
            return true;
        }
        job.step = 2;
        return true;
    default:
        drawgridcrosses(nullptr, job.abort, canvas, 0, mapscale(), originx_, originy_);
        if (curmap_)
            drawsheetgrid(job.abort, canvas, rgbcolor(255, 0, 0), curmap_->originx, curmap_->originy, 4000,
                          4000,
                          tsheetgridtransform{coordcache_.transform, coordcache_.code, coordcache_.zone},
                          curmap_->csystem);
        return false;
    }
}

void TMDIChild::finishpaint()
{
    timer1_->stop();
    removeabortflag(&job_->abort);
    const bool stopped = job_->canvas->abortflag();
    job_->canvas.reset();
    job_->device->flush();
    job_->device.reset();
    // A redraw that came during the paint has asked for a new picture; the
    // stopped one is of no more use then.
    if (!paintwanted_)
        cached_ = std::move(job_->image);
    job_.reset();
    partial_ = QImage();
    if (curmap_)
        curmap_->lastview = canvas_->worldwindow();
    painting_ = false;
    overlaysshown_ = !stopped;
    if (overlaysshown_ && afterpaint_ && curmap_ && !cached_.isNull()) {
        tqpaintcanvas device(&cached_);
        device_->settarget(&device);
        try {
            afterpaint_(*curmap_);
        } catch (const std::exception &) {
            notepainterror(std::current_exception(), curmap_);
        }
        device.flush();
        device_->settarget(nullptr);
    }
    enablestop(this, false);
    surface_->update();
    if (closepending_) {
        // The close the user asked for during the paint.
        closepending_ = false;
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    }
}

void TMDIChild::notepainterror(std::exception_ptr error, const tafile *map)
{
    if (painterror_)
        return;
    painterror_ = std::move(error);
    painterrorfile_ = map ? map->name : std::string();
}

void TMDIChild::tellpaintproblems()
{
    if (inslice_ || closing_)
        return;
    std::vector<std::string> limited;
    limited.swap(limitedfiles_);
    for (const std::string &name : limited)
        if (limittold_.insert(name).second)
            showmsg(std::string("Блоковете на файла "_w) + name + std::string(" искат повече от "_w) +
                    std::to_string(maxblockcopies) + std::string(" копия: не са начертани всички."_w));
    if (painterror_ && !painterrortold_) {
        painterrortold_ = true;
        const std::exception_ptr error = painterror_;
        showmsg(std::string("Грешка при чертане на файла "_w) + painterrorfile_ + ": " +
                commanderrortext(error));
    }
    painterror_ = nullptr;
}

void TMDIChild::partialdisplay()
{
    if (!job_ || !job_->device)
        return;
    job_->device->flush();
    partial_ = job_->image.copy();
    surface_->update();
}

void TMDIChild::surfacepaint(QPaintEvent &)
{
    QPainter painter(surface_);
    const QSize size = surface_->size();
    const QImage *shown = nullptr;
    if (!cached_.isNull() && cached_.width() >= size.width() && cached_.height() >= size.height())
        shown = &cached_;
    else if (painting_ && !partial_.isNull())
        shown = &partial_;
    painter.fillRect(QRect(QPoint(0, 0), size), qcolor(color_));
    if (shown)
        painter.drawImage(dragoffset_, *shown);
    else if (!painting_ && !paintwanted_)
        schedulepaint();

    // Overlays go through the window's canvas onto the window; whatever the
    // paint had set on the canvas is put back afterwards.
    tqpaintcanvas device(&painter);
    tdevicecanvas *previous = device_->target();
    const tcolor pencolor = device_->pencolor();
    const int32_t penwidth = device_->penwidth();
    const tpenmode penmode = device_->penmode();
    const tbrush brush = device_->brush();
    const tfloatrect clip = canvas_->clipwindow();
    const double mapwidth = canvas_->penwidth();
    device_->settarget(&device);
    canvas_->resetclip();
    if (shown == &cached_ && dragoffset_.isNull() && overlaysshown_)
        for (auto &[key, draw] : overlays_)
            if (draw)
                draw(*canvas_);
    if (commands_)
        commands_->paintoverlay(*canvas_);
    device.flush();
    device_->settarget(previous);
    canvas_->setpenwidth(mapwidth);
    canvas_->setclipwindow(clip);
    device_->setpencolor(pencolor);
    device_->setpenwidth(penwidth);
    device_->setpenmode(penmode);
    device_->setbrushstyle(brush.style);
    device_->setbrushcolor(brush.color);
    device_->setbrushbitmap(brush.bitmap);
}

void TMDIChild::surfaceresize()
{
    if (!canvas_)
        return;
    const QSize size = surface_->size();
    if (size.isEmpty())
        return;
    const tdevicerect old = canvas_->devicerect();
    const bool grew = !(old.Right >= size.width() - 1 && old.Bottom >= size.height() - 3);
    const tdevicerect now{0, 0, size.width(), size.height()};
    // The map point at the top-left corner and the scale stay.
    const tfloatrect world = canvas_->recttoworld(now);
    canvas_->setdevicerect(now);
    canvas_->setworldwindow(world);
    canvas_->setscale();
    if (grew)
        refresh();
}
