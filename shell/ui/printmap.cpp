// Printing and plotting the map page. The page shows the frame, the
// plan-square crosses and the window's map files at the frame's scale; names
// beginning with "*" and the contours' second labels stay off paper. The
// frame itself draws unturned, so a turned frame is placed as any other: its
// offsets come from the same extents, x from x and y from y, in the units of
// the device at hand.
#include "shell/ui/printmap.h"

#include "foundation/overwrite.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/hpploter.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "layers/mapframe.h"
#include "layers/themelayers.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"
#include "shell/ui/childwin.h"
#include "shell/ui/printtofile.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{

// Built at the first call, so the hook exists whatever order static objects are initialised in.
tprintdialoghook &printhook()
{
    static tprintdialoghook hook;
    return hook;
}

// Runs the first word as the program and hands over the rest as arguments with the file last:
// "hp2xx -m pre" becomes hp2xx with -m, pre and the path.
bool startviewer(const std::string &command, const std::string &file, std::string &error)
{
    QStringList words = QProcess::splitCommand(fromwin(command));
    // An empty command starts nothing and counts as success; takeFirst below needs at least one
    // word.
    if (words.isEmpty())
        return true;
    QProcess process;
    process.setProgram(words.takeFirst());
    // Added after the splitting, so a path with blanks in it stays one argument.
    words.append(QString::fromStdString(nativepath(file).string()));
    process.setArguments(words);
    // Detached, the viewer outlives the local QProcess. The result tells only whether it started,
    // not how it ended.
    if (process.startDetached())
        return true;
    error = towin(process.errorString());
    return false;
}

tplotviewerhook &viewerhook()
{
    static tplotviewerhook hook;
    return hook;
}

// The map scale and the painting switches that printing changes, put back
// however the drawing ends.
class tprintstate
{
  public:
    // Takes the values as they are now, so it must be constructed before the drawing first changes
    // the scale or the switches.
    tprintstate()
        : scale_(mapscale()), stars_(shellsettings().starnamesshown),
          secondlabels_(paintswitches().parentlabels)
    {
    }
    ~tprintstate()
    {
        // Writing the saved values a second time does no harm, so this also covers an exception
        // thrown between labelsoff and labelsback.
        labelsback();
        setnomscale(scale_);
    }
    // A copy would put the values back a second time when it dies, possibly in the middle of a
    // drawing.
    tprintstate(const tprintstate &) = delete;
    tprintstate &operator=(const tprintstate &) = delete;

    float scale() const { return scale_; }
    void labelsoff()
    {
        shellsettings().starnamesshown = false;
        paintswitches().parentlabels = false;
    }
    void labelsback()
    {
        shellsettings().starnamesshown = stars_;
        paintswitches().parentlabels = secondlabels_;
    }

  private:
    float scale_;
    bool stars_, secondlabels_;
};

void showwindow(trealcanvas &canvas, const tfloatrect &r)
{
    canvas.setworldwindow(r);
    canvas.setclipwindow(r);
}

// Leaves the map scale at the frame's. Whoever paints maps afterwards has to set the saved scale
// again first.
void drawframeat(tmapframe &frame, const bool &abort, trealcanvas &canvas, const tfloatrect &extents)
{
    showwindow(canvas, extents);
    setnomscale(float(frame.scale));
    frame.Draw(abort, canvas);
}

// The switches are off around the maps alone, so the frame is drawn with the user's settings.
void paintmaps(const tprintpage &page, tprintstate &state, const bool &abort, trealcanvas &canvas)
{
    state.labelsoff();
    for (tafile *map : page.maps)
        paint(*map, abort, canvas);
    state.labelsback();
}

} // namespace

void setprintdialoghook(tprintdialoghook hook)
{
    printhook() = std::move(hook);
}

bool askprinter(QWidget &parent, QPrinter &printer)
{
    // A hook that is set decides alone, and the dialog is not even constructed.
    if (printhook())
        return printhook()(parent, printer);
    QPrintDialog dialog(&printer, &parent);
    return dialog.exec() == QDialog::Accepted;
}

void setplotviewerhook(tplotviewerhook hook)
{
    viewerhook() = std::move(hook);
}

std::string plotviewercommand()
{
    const std::string &set = shelloptions().plotviewer;
    // Blanks alone count as no setting; anything else is returned untrimmed and without looking
    // for a display.
    if (!trimblanks(set).empty())
        return set;
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    return display && QGuiApplication::platformName() != QStringLiteral("offscreen") ? "hp2xx -m pre"
                                                                                     : std::string();
}

// Dots per inch over 25.4 are pixels per millimetre of paper, and 1000 / scale is the millimetres
// a map metre takes. At 600 dpi and 1:1000 a map metre is about 23.6 pixels.
tpagemapping printmapping(const tmapframe &frame, double dpix, double dpiy, double pagewidth,
                          double pageheight)
{
    const tfloatrect &e = frame.bounds;
    tpagemapping m;
    m.scalex = dpix / 25.4 * 1000 / frame.scale;
    // Negative because map y grows upwards and page y downwards.
    m.scaley = -dpiy / 25.4 * 1000 / frame.scale;
    if (frame.centre) {
        // Solves scale x middle + offset = half the page. With edges 100 and 200, scale 20 and a
        // page of 4000, the offset is 2000 - 3000 = -1000, and 150 lands on 2000. Adding as double
        // keeps digits that a float sum of large coordinates would lose.
        m.offsetx = pagewidth / 2 - (double(e.Left) + e.Right) / 2 * m.scalex;
        m.offsety = pageheight / 2 - (double(e.Top) + e.Bottom) / 2 * m.scaley;
    } else {
        // Margins are centimetres of paper: 2 cm at 1:1000 is 20 m of map, so the point 20 m left
        // of the frame falls on pixel 0.
        m.offsetx = -(e.Left - frame.marginx * frame.scale / 100) * m.scalex;
        // Bottom holds the larger map y, which is the upper edge on paper, so the margin is added
        // to it.
        m.offsety = -(e.Bottom + frame.marginy * frame.scale / 100) * m.scaley;
    }
    return m;
}

// 1016 units an inch over 25.4 are 40 a millimetre, so at 1:500 a map metre is 80 units.
tpagemapping plotmapping(const tmapframe &frame, double width, double height)
{
    const tfloatrect &e = frame.bounds;
    tpagemapping m;
    // Plotter units per map metre at the frame's scale, as the paper has it.
    m.scalex = m.scaley = 1016 / 25.4 * 1000 / frame.scale;
    if (frame.centre) {
        m.offsetx = width * 400 / 2 - (double(e.Left) + e.Right) / 2 * m.scalex;
        m.offsety = height * 400 / 2 - (double(e.Top) + e.Bottom) / 2 * m.scaley;
    } else {
        m.offsetx = -(e.Left - frame.marginx * frame.scale / 100) * m.scalex;
        // With y upwards the origin is the sheet's lower edge: the margin is measured down from
        // Top, the smaller y.
        m.offsety = -(e.Top - frame.marginy * frame.scale / 100) * m.scaley;
    }
    return m;
}

// The page refers to the window's own frame and map files, so it must not outlive them.
tprintpage pageof(TMDIChild &window)
{
    tprintpage page{window.mapframe(), {}, window.curmapfile(), window.originx(), window.originy()};
    for (int32_t i = 0; i < window.files().count(); ++i)
        page.maps.push_back(window.files().file(i));
    return page;
}

void printpage(const tprintpage &page, QPrinter &printer)
{
    tmapframe &frame = page.frame;
    // The name has to be set before the painter begins, since that starts the print job.
    if (!page.maps.empty())
        printer.setDocName(fromwin(page.maps.front()->name));
    QPainter painter;
    if (!painter.begin(&printer))
        throw tgeneralerror(std::string("Принтерът не може да започне печат."_w));
    const int width = printer.width(), height = printer.height();
    tqpaintcanvas device(&painter);
    trealcanvas canvas(&device, tdevicerect{0, 0, width - 1, height - 1}, frame.boxrect());
    canvas.setprintoutput(true);
    // Nothing sets this flag, so a print ends only by finishing or by an exception.
    const bool abort = false;
    tprintstate state;
    try {
        // printmapping reads frame.bounds, so the bounds are calculated first.
        frame.CalcBounds();
        const tfloatrect extents = frame.bounds;
        setnomscale(float(frame.scale));
        const tpagemapping m =
            printmapping(frame, printer.logicalDpiX(), printer.logicalDpiY(), width, height);
        canvas.setmapping(float(m.scalex), float(m.scaley), float(m.offsetx), float(m.offsety));
        drawframeat(frame, abort, canvas, extents);
        // The crosses and the maps are drawn at the saved map scale; only the frame uses its own.
        setnomscale(state.scale());
        showwindow(canvas, frame.boxrect());
        drawgridcrosses(nullptr, abort, canvas, 0, mapscale(), page.originx, page.originy);
        paintmaps(page, state, abort, canvas);
        // Drawn a second time so that the frame's lines lie over whatever the maps covered.
        drawframeat(frame, abort, canvas, extents);
        // Drawing the device still holds must go out while the painter is active.
        device.flush();
    } catch (...) {
        painter.end();
        throw;
    }
    painter.end();
}

void writeplotfile(const tprintpage &page, const std::string &filename, float width, float height)
{
    tmapframe &frame = page.frame;
    frame.CalcBounds();
    const tfloatrect extents = frame.bounds;
    // Centimetres times 400 units, rounded to the nearest: a width of 29.7 gives 11880.
    const tdevicerect paper{0, 0, int32_t(std::lround(double(width) * 400)),
                            int32_t(std::lround(double(height) * 400))};
    tprintstate state;
    // Pen widths are millimetres of paper at the frame's scale.
    Thpploter plotter(filename, paper, extents, frame.scale);
    plotter.setprintoutput(true);
    const bool abort = false;
    frame.CalcBounds();
    const tpagemapping m = plotmapping(frame, width, height);
    plotter.setmapping(float(m.scalex), float(m.scaley), float(m.offsetx), float(m.offsety));
    // A page may have no current map. The scale passed is the saved one, not the frame's.
    if (page.current)
        page.current->scaletexts(state.scale());
    showwindow(plotter, extents);
    plotter.resetwindow();
    setnomscale(float(frame.scale));
    frame.Draw(abort, plotter);
    setnomscale(state.scale());
    // Holds for the maps; the window is reset before each drawing of the frame.
    plotter.setwindow(frame.boxrect());
    showwindow(plotter, frame.boxrect());
    paintmaps(page, state, abort, plotter);
    // The thematic fills cover the frame's lines: it is drawn over them again.
    if (anythemeactive()) {
        plotter.resetwindow();
        showwindow(plotter, extents);
        setnomscale(float(frame.scale));
        frame.Draw(abort, plotter);
        setnomscale(state.scale());
        plotter.setwindow(frame.boxrect());
    }
    // Reached only when all drawing has succeeded; an exception passes it by.
    plotter.done();
}

void TMDIChild::doplot()
{
    printpage(pageof(*this), currentprinter());
}

void TMDIChild::plottofile()
{
    tafile *map = curmapfile();
    if (!map)
        return;
    std::string folder, name, extension;
    splitpathname(map->name, folder, name, extension);
    std::string filename = folder + name + ".plt";
    tmapframe &frame = mapframe();
    frame.CalcBounds();
    const tfloatrect &e = frame.bounds;
    // Map metres become centimetres of paper, plus one margin: 250 m at 1:1000 is 25 cm, and a
    // marginx of 2 makes the width 27.
    float width = float((double(e.Right) - e.Left) * 100 / frame.scale + frame.marginx);
    float height = float((double(e.Bottom) - e.Top) * 100 / frame.scale + frame.marginy);
    if (!TFprinttofile::Execute(this, *map, frame, width, height, filename))
        return;
    // Asked after the dialog has closed and before anything is written; a refusal leaves without
    // plotting.
    if (!overwriteallowed(filename))
        return;
    // A failed plot reaches the command's error message and starts no viewer.
    writeplotfile(pageof(*this), filename, width, height);
    const std::string command = plotviewercommand();
    if (command.empty())
        return;
    std::string error;
    const bool started =
        viewerhook() ? viewerhook()(command, filename, error) : startviewer(command, filename, error);
    // The plot file is already written by now and stays, even when no viewer could show it.
    if (!started)
        showmsg(std::string("Програмата "_w) + command + std::string(" не може да бъде стартирана: "_w) +
                error);
}
