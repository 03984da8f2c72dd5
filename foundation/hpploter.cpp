/*
 * Turns drawing calls in world coordinates into plotter commands and spools them to a temporary
 * file beside the target. Drawing methods convert points with todevice, build short command texts
 * and hand them to addcommand, which gathers them in pending_ until a line is full; writeln and
 * writetext then put the line in the stream. Construction writes the job header, and done writes
 * the trailer, closes the stream and renames the file over the target. Once the stream is closed,
 * by done or by a failure, further output is dropped.
 */
#include "foundation/hpploter.h"

#include "foundation/files.h"
#include "foundation/numtext.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <vector>

namespace
{

constexpr char esc = '\x1B';
constexpr std::string_view crlf = "\r\n";

// Plain decimal, whatever the locale.
void appendint(std::string &text, int64_t value)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    text.append(buf, res.ptr);
}

// Halves to even as the canvas rounds its points; held at the 32-bit range.
int32_t roundint(double value)
{
    // NaN fails both range tests below and would reach the cast, where the conversion is
    // undefined.
    if (std::isnan(value))
        return 0;
    const double r = std::nearbyint(value);
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

tfloatrect circlebox(double x, double y, double r)
{
    return floatrect(float(x - r), float(y - r), float(x + r), float(y + r));
}

} // namespace

Thpploter::Thpploter(std::string_view filename, const tdevicerect &devicerect, const tfloatrect &window,
                     double mapscale)
    : trealcanvas(nullptr, devicerect, window), filename_(filename), mapscale_(mapscale),
      uncaught_(std::uncaught_exceptions())
{
    setprintoutput(true);
    setnativecircle(false);
    pending_.reserve(2 * maxlinelength);
    target_ = nativepath(filename_);
    // The temporary name stays in the target's folder, so the rename in done need not cross file
    // systems.
    temp_ = target_;
    temp_ += ".tmp~";
    output_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!output_)
        writeerror();
    // A virtual call during construction runs this class's writeheader, not an override in a
    // derived class.
    writeheader();
}

Thpploter::~Thpploter()
{
    if (!output_.is_open())
        return;
    // The count is compared with the one taken at construction, so a plotter created and finished
    // while another exception is already unwinding still completes its file.
    if (std::uncaught_exceptions() > uncaught_) {
        discard();
        return;
    }
    try {
        done();
    } catch (...) {
        // An exception leaving a destructor ends the program, so it stops here and the temporary
        // file goes.
        discard();
    }
}

void Thpploter::done()
{
    if (!output_.is_open())
        return;
    writetrailer();
    // Closing pushes out the last buffered bytes; the stream is tested afterwards so that an
    // incomplete file is not renamed over the target.
    output_.close();
    if (!output_)
        writeerror();
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        std::filesystem::remove(temp_, ec);
        throw tgeneralerror(filename_ + ": " + ec.message());
    }
}

void Thpploter::discard()
{
    output_.close();
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
}

void Thpploter::writeerror()
{
    // errno is read before discard, whose close and remove may change it.
    const std::string reason = errno ? std::strerror(errno) : "write error";
    discard();
    throw tgeneralerror(filename_ + ": " + reason);
}

void Thpploter::writetext(std::string_view text)
{
    if (!output_.is_open())
        return;
    output_.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!output_)
        writeerror();
}

void Thpploter::writeln(std::string_view text)
{
    writetext(text);
    writetext(crlf);
}

// Commands are kept whole. With 75 characters pending, a command of 5 still fits the 80, while one
// of 6 sends the 75 out first and starts the next line. The CR LF is not counted.
void Thpploter::addcommand(std::string_view command)
{
    // A command longer than a line goes alone on its own line rather than
    // after an empty one.
    if (!pending_.empty() && pending_.size() + command.size() > maxlinelength) {
        writeln(pending_);
        pending_.clear();
    }
    pending_.append(command);
}

void Thpploter::writeline()
{
    if (pending_.empty())
        return;
    writeln(pending_);
    pending_.clear();
}

void Thpploter::flush(const std::string &)
{
    writeline();
}

void Thpploter::writeheader()
{
    const tdevicerect &d = devicerect();
    std::string length, width;
    appendint(length, int64_t(d.Right) - d.Left);
    appendint(width, int64_t(d.Bottom) - d.Top);

    std::string text;
    text += esc;
    text += "%-12345X@PJL JOB NAME = \"JORB\"";
    // The header goes straight to writeln, past pending_, because each PJL statement needs its own
    // line.
    writeln(text);
    writeln("@PJL SET DRIVERVERSION = v4.31 ( Win3.1/95 )");
    writeln("@PJL SET PALETTESOURCE = SOFTWARE");
    writeln("@PJL SET RENDERMODE = COLOR");
    writeln("@PJL SET COLORSPACE = SRGB");
    writeln("@PJL SET RET = OFF");
    writeln("@PJL SET PRINTAREA = FULLSIZE");
    writeln("@PJL SET RESOLUTION = 300");
    writeln("@PJL SET PAPERLENGTH = " + length);
    writeln("@PJL SET PAPERWIDTH = " + width);
    writeln("@PJL SET ORIENTATION = PORTRAIT");
    writeln("@PJL SET MEDIANUMBER = 32753");
    writeln("@PJL SET PAGE_MEMORY = 0");
    writeln("@PJL SET NUM_BANDS = 0");
    writeln("@PJL ENTER LANGUAGE = HPGL2");
    text.clear();
    text += esc;
    text += "%0B";
    text += crlf;
    text += "in;PS" + length + "," + width + ";SP1";
    writeln(text);
}

void Thpploter::writetrailer()
{
    // Commands still pending belong inside the job, so they go out before the end sequence.
    writeline();
    std::string text;
    text += esc;
    text += "%-12345X@PJL EOJ";
    text += crlf;
    writetext(text);
    if (output_.is_open()) {
        output_.flush();
        if (!output_)
            writeerror();
    }
}

void Thpploter::resetwindow()
{
    writeline();
    addcommand("IW;");
}

void Thpploter::setwindow(const tfloatrect &r)
{
    writeline();
    const tdevicepoint p1 = todevice(r.Left, r.Top);
    const tdevicepoint p2 = todevice(r.Right, r.Bottom);
    std::string command = "IW ";
    appendint(command, p1.x);
    command += ',';
    appendint(command, p1.y);
    command += ',';
    appendint(command, p2.x);
    command += ',';
    appendint(command, p2.y);
    command += ';';
    addcommand(command);
}

void Thpploter::addpoint(const char *mnemonic, int32_t dx, int32_t dy)
{
    // Exactly two characters are read from the mnemonic. No terminator is added: in
    // "PU10,20PD30,40" the letters of the next command end the previous one.
    std::string command(mnemonic, 2);
    appendint(command, dx);
    command += ',';
    appendint(command, dy);
    addcommand(command);
}

// World coordinates come in here as doubles and are converted; the integer overload takes plotter
// units and writes them unchanged.
void Thpploter::addpoint(const char *mnemonic, double x, double y)
{
    const tdevicepoint p = todevice(float(x), float(y));
    addpoint(mnemonic, p.x, p.y);
}

void Thpploter::line(double x1, double y1, double x2, double y2)
{
    if (!clipline(x1, y1, x2, y2))
        return;
    addpoint("PU", x1, y1);
    addpoint("PD", x2, y2);
}

void Thpploter::moveto(double x, double y)
{
    addpoint("PU", x, y);
}

void Thpploter::lineto(double x, double y)
{
    addpoint("PD", x, y);
}

void Thpploter::point(double x, double y)
{
    if (!clipwindow().containspoint(float(x), float(y)))
        return;
    addpoint("PU", x, y);
    std::string command = "CI";
    // A dot is a circle of half the pen width: width 0.5 at a scale of 40 gives radius 10.
    appendint(command, roundint(penwidth() / 2 * scalex()));
    command += ",10";
    addcommand(command);
}

void Thpploter::arc(double x, double y, double radius, double startangle, double endangle)
{
    if (circlebox(x, y, radius).intersects(clipwindow()))
        arcsegments(x, y, radius, startangle, endangle);
}

void Thpploter::circle(double x, double y, double radius)
{
    if (!circlebox(x, y, radius).intersects(clipwindow()))
        return;
    if (!nativecircle()) {
        arcsegments(x, y, radius, 0, 360);
        return;
    }
    addpoint("PU", x, y);
    std::string command = "CI";
    appendint(command, roundint(radius * scalex()));
    command += ",10";
    addcommand(command);
}

void Thpploter::outline(const tdevicepoint &p1, const tdevicepoint &p2)
{
    addpoint("PU", p1.x, p1.y);
    addpoint("PD", p1.x, p2.y);
    addpoint("PD", p2.x, p2.y);
    addpoint("PD", p2.x, p1.y);
    addpoint("PD", p1.x, p1.y);
}

void Thpploter::rectangle(const tfloatrect &r)
{
    tfloatrect cut = r;
    // Where r reaches beyond the window, the outline follows the window's edge instead.
    cut.intersect(clipwindow());
    if (cut.isempty())
        return;
    outline(todevice(cut.Left, cut.Top), todevice(cut.Right, cut.Bottom));
}

void Thpploter::framerect(const tfloatrect &r)
{
    rectangle(r);
}

void Thpploter::fillrect(const tfloatrect &) {}

void Thpploter::setpenmode(tpenmode) {}

void Thpploter::polyline(std::span<const tfloatpoint> points)
{
    if (points.empty())
        return;
    addpoint("PU", points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        addpoint("PD", points[i].x, points[i].y);
}

void Thpploter::closedpolyline(std::span<const tfloatpoint> points)
{
    if (points.empty())
        return;
    polyline(points);
    addpoint("PD", points[0].x, points[0].y);
}

// Style, bitmap and colour are ignored; the fill uses the same fill command each time.
void Thpploter::polygon(tbrushstyle, std::span<const tfloatpoint> points, const QImage *, tcolor)
{
    if (points.empty())
        return;
    std::vector<tdevicepoint> device(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        device[i] = todevice(points[i].x, points[i].y);
    writeline();
    addpoint("PU", device[0].x, device[0].y);
    // The pen must already stand on the first vertex when polygon mode starts, because that
    // position becomes the polygon's first point.
    addcommand("PM0");
    for (std::size_t i = 1; i < device.size(); ++i)
        addpoint("PD", device[i].x, device[i].y);
    // PM1 closes the figure, so no PD back to the start is needed, and PM2 ends polygon mode
    // before FP fills it.
    addcommand("PM1;PM2");
    addcommand("FT10,100FP");
}

void Thpploter::addpencommand()
{
    // A width of 5 at map scale 10000 gives 0.5 and is written as "PW0.50".
    double millimetres = penwidth() / mapscale_ * 1000;
    // A map scale of 0 would give a width no plotter reads.
    if (!std::isfinite(millimetres))
        millimetres = 0;
    // -1, the value held until setcolor changes it, goes out as white.
    const tcolor c = currentcolor_ == -1 ? rgbcolor(255, 255, 255) : currentcolor_;
    std::string command = "PW" + doubletostr(millimetres, 0, 2) + ";PC1,";
    appendint(command, colorred(c));
    command += ',';
    appendint(command, colorgreen(c));
    command += ',';
    appendint(command, colorblue(c));
    command += ';';
    addcommand(command);
}

double Thpploter::setpenwidth(double width)
{
    const double previous = penwidth();
    if (width != previous) {
        // Stored first, since addpencommand reads the width back through penwidth.
        storepenwidth(width);
        writeline();
        addpencommand();
    }
    return previous;
}

void Thpploter::setcolor(tcolor color)
{
    if (color == currentcolor_)
        return;
    currentcolor_ = color;
    writeline();
    addpencommand();
}
