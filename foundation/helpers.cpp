/*
 * Keeps one pending input/output error for the program, translates errno values into run-time
 * codes and prints them, and works out printer page geometry. A failed operation sets the code,
 * and ioresult or checkio takes it and clears it, so an error is reported once. The page
 * calculation is separate and depends on nothing but the capabilities passed in.
 */
#include "foundation/helpers.h"

#include "foundation/numtext.h"
#include "foundation/pump.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace
{

// Holds a single code: a newer one replaces an older one not yet read, and 0 means no error.
int pendingio = 0;

struct tcodetext {
    int code;
    std::string_view text;
};

// Held in 30 characters by the run time, hence the cut ends.
constexpr tcodetext iotexts[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid files access code"},
    {15, "invalid drive number"},
    {16, "Cannot remove current director"},
    {17, "Cannot rename across drivers"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "Files not assigned"},
    {103, "Files not open"},
    {104, "File not open for input"},
    {105, "file not open for output"},
    {106, "Invalid numerical format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bat drive request structure le"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device drive fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Devision by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid poiter operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operati"},
    {208, "Overlay manager not instaled"},
    {209, "Overlay file read error"},
};

int32_t topixels(double mm, int32_t resolution)
{
    // There are 25.4 mm to the inch: 210 mm at 600 dots per inch is 4960.6, rounded to 4961.
    return static_cast<int32_t>(std::lround(resolution * mm / 25.4));
}

double tomm(int32_t pixels, int32_t resolution)
{
    // A resolution of zero or less gives 0 instead of a division by zero.
    return resolution > 0 ? pixels / double(resolution) * 25.4 : 0;
}

} // namespace

bool checkabort()
{
    pumpmessages();
    return false;
}

void keyrejected(int) {}

void setioresult(int code)
{
    pendingio = code;
}

int ioresult()
{
    // Copied before clearing, so a second call in a row returns 0.
    int code = pendingio;
    pendingio = 0;
    return code;
}

// Several errno values share a code, so the way back is not unique.
int ioerrorcode(int err)
{
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
        return 5;
    case EBADF:
        return 6;
    case EINVAL:
        return 12;
    case EXDEV:
        return 17;
    case EROFS:
        return 150;
    case ENOSPC:
    case EFBIG:
        return 101;
    case ENXIO:
    case ENODEV:
        return 152;
    default:
        // Unlisted errors become a general read error rather than 0, which would pass for success.
        return 100;
    }
}

std::string_view ioerrortext(int code)
{
    for (const tcodetext &t : iotexts)
        if (t.code == code)
            return t.text;
    // writeerror still prints the number when the text is empty.
    return {};
}

void writeerror(int code, std::string_view prefix)
{
    if (code == 0)
        return;
    std::string line(1, '\n');
    // Built whole and written in one call, then flushed so that it shows at once even when the
    // output is buffered.
    line.append(prefix).append(intstr(code, 3)).append(1, ' ').append(ioerrortext(code)).append(1, '\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

int checkio()
{
    // Reading the code clears it; with nothing pending, writeerror gets 0 and prints nothing.
    writeerror(ioresult(), " ioerror ");
    return 0;
}

tprinterpage printerpagefrom(const tprintercaps &caps)
{
    tprinterpage p;
    p.widthmm = caps.horzsize;
    p.heightmm = caps.vertsize;
    p.resx = caps.logpixelsx;
    p.resy = caps.logpixelsy;
    // The offsets and paper size arrive in pixels and the printable size in millimetres, so each
    // is converted the other way.
    p.leftmm = tomm(caps.physicaloffsetx, caps.logpixelsx);
    p.topmm = tomm(caps.physicaloffsety, caps.logpixelsy);
    p.physwidthmm = tomm(caps.physicalwidth, caps.logpixelsx);
    p.physheightmm = tomm(caps.physicalheight, caps.logpixelsy);
    // The far margins are what remains of the paper, so the paper size and near offset must be set
    // first.
    p.rightmm = p.physwidthmm - p.widthmm - p.leftmm;
    p.bottommm = p.physheightmm - p.heightmm - p.topmm;
    p.widthpx = topixels(caps.horzsize, caps.logpixelsx);
    p.heightpx = topixels(caps.vertsize, caps.logpixelsy);
    p.leftpx = caps.physicaloffsetx;
    p.toppx = caps.physicaloffsety;
    p.physwidthpx = caps.physicalwidth;
    p.physheightpx = caps.physicalheight;
    // Taken in pixels rather than converted from rightmm, so that the three parts add up to the
    // paper exactly: 4961 - 4724 - 100 = 137.
    p.rightpx = p.physwidthpx - p.widthpx - p.leftpx;
    p.bottompx = p.physheightpx - p.heightpx - p.toppx;
    return p;
}
