/*
 * Works out angles, bearings and line intersections, writes angles and addresses as text, and
 * reports and logs run-time errors; the short number and padding routines pass straight on to
 * shared helpers. The error texts sit in one constant table with two routes to the log. The
 * ordinary route builds strings and finds the log's path at each call, while the route for signal
 * handlers fills the caller's buffer and takes a path resolved beforehand. Both end in
 * appendrunlograw. The one piece of state that changes is the folder given to setprogramfolder,
 * which programfolder prefers to the executable's own.
 */
#include "foundation/utils.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fcntl.h>
#include <numbers>
#include <unistd.h>

namespace
{

constexpr double pi = std::numbers::pi;

// Empty means that programfolder asks the system where the executable is.
std::filesystem::path programfolderoverride;

// Callers pass values from 0 to 99, so the cast to 32 bits loses nothing.
std::string twodigits(long long v)
{
    return intstrzero(static_cast<int32_t>(v), 2);
}

// The whole part of |g|, "g", two digits of the hundredths and two of the
// ten-thousandths, as the grad texts share them.
std::string gradformat(double g)
{
    // The sign is written apart because the digits come from the magnitude: -0.5 has the whole
    // part 0, which could not carry it, and gives -0g50c00cc.
    std::string text = g < 0 ? "-" : "";
    const double a = std::fabs(g);
    const double whole = std::trunc(a);
    const double frac = a - whole;
    text += intstr(static_cast<int32_t>(whole), 0) + "g";
    text += twodigits(static_cast<long long>(std::trunc(frac * 100))) + "c";
    // The remainder keeps the last two of four decimals: 0.125 gives 1250, so 12c and 50cc. Digits
    // beyond them are cut, not rounded.
    text += twodigits(static_cast<long long>(std::trunc(frac * 10000)) % 100) + "cc";
    return text;
}

struct tcodetext {
    int code;
    std::string_view text;
};

// Searched by code from top to bottom, so the order is free. No text is longer than 30 characters,
// which together with a three-digit code and a blank stays within the 34 of RuntimeErrorText.
constexpr tcodetext runtimetexts[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid files access code"},
    {15, "invalid drive number"},
    {16, "Cannot remove current director"},
    {17, "Cannot rename across drivers"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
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
    {210, "Object not initialed"},
    {211, "Call to abstract metod"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
};

std::string_view runtimetext(int code)
{
    for (const tcodetext &t : runtimetexts)
        if (t.code == code)
            return t.text;
    // A code without a text, such as the 217 that runtimeerrorcode gives for other exceptions, is
    // reported by its number alone.
    return {};
}

// Appends to a fixed buffer, cutting at its end.
struct tfixedwriter {
    // Belongs to the caller. No end mark is written, so only len tells where the text stops.
    char *buf;
    std::size_t size;
    std::size_t len = 0;
    void put(std::string_view s)
    {
        for (char c : s)
            if (len < size)
                buf[len++] = c;
    }
    void putint(long long v, int width, char fill)
    {
        char digits[24];
        int n = 0;
        const bool negative = v < 0;
        // Negating in unsigned arithmetic is defined even for the smallest long long, whose
        // magnitude a signed variable cannot hold.
        unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v) : v;
        // The digits come out lowest first, 216 as 6, 1, 2, and are written backwards below. The
        // loop runs at least once, so 0 still gives a digit.
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative)
            digits[n++] = '-';
        for (int i = n; i < width; ++i)
            put(std::string_view(&fill, 1));
        while (n)
            put(std::string_view(&digits[--n], 1));
    }
};

} // namespace

// The minus turns clockwise grads into counter-clockwise radians: 100 grads become -π/2.
double gradstorad(double g)
{
    return -g * pi / 200;
}

std::string degreestext(double a)
{
    const double d = a * 180 / pi;
    std::string text = d < 0 ? "-" : "";
    const double v = std::fabs(d);
    const double whole = std::trunc(v);
    const double frac = v - whole;
    text += intstr(static_cast<int32_t>(whole), 0) + std::string("°"_w);
    text += twodigits(static_cast<long long>(std::trunc(frac * 60))) + "'";
    // Whole seconds modulo 60: for 0.5 radians the fraction 0.6479 makes 2332 seconds, of which 38
    // minutes take 2280 and 52 remain.
    text += twodigits(static_cast<long long>(std::trunc(frac * 3600)) % 60) + "\"";
    return text;
}

std::string gradstext(double a)
{
    return gradformat(-a * 200 / pi);
}

// A bearing starts at north and turns clockwise, a mathematical angle starts at east: 0 gives 100
// grads and π gives 300. From π/2 up the count starts at 500, so that angles below 2π stay
// positive.
std::string bearinggradstext(double a)
{
    return gradformat(a < pi / 2 ? 100 - a * 200 / pi : 500 - a * 200 / pi);
}

double vectorangledbl(double dx, double dy)
{
    // A nearly vertical direction is settled by the sign of dy, before the division. A zero vector
    // gives 0, the same as due east.
    if (std::fabs(dx) < 0.0001)
        return dy > 0 ? pi / 2 : dy < 0 ? 3 * pi / 2 : 0;
    // The arc tangent covers only the right half-plane, so the left half is turned by π and the
    // fourth quadrant by 2π: (-1, 1) gives -π/4 and then 3π/4.
    const double t = static_cast<float>(std::atan(dy / dx));
    if (dx < 0)
        return pi + t;
    if (t < 0)
        return 2 * pi + t;
    return t;
}

double anglebetweendbl(double dx1, double dy1, double dx2, double dy2)
{
    // This is the turn from the second vector counter-clockwise to the first, so the order
    // matters: (0, 1) and (1, 0) give π/2, swapped they give 3π/2.
    double a = vectorangledbl(dx1, dy1) - vectorangledbl(dx2, dy2);
    if (a < 0)
        a += 2 * pi;
    return a;
}

bool vertexangle(double &angle, double vx, double vy, double x1, double y1, double x2, double y2)
{
    if ((x1 == vx && y1 == vy) || (x2 == vx && y2 == vy))
        return false;
    const double ux = x1 - vx, uy = y1 - vy, wx = x2 - vx, wy = y2 - vy;
    const double dot = ux * wx + uy * wy;
    // The absolute value keeps theta between 0 and π/2; the signs of dot and k move it to its real
    // quadrant below.
    const double c = std::fabs(dot) / (std::hypot(ux, uy) * std::hypot(wx, wy));
    // Near a right angle the arc cosine is taken as π/2 - c, which avoids dividing by a c close to
    // 0. The fabs keeps the root real when rounding lifts c slightly above 1.
    double theta = c < 0.001 ? pi / 2 - c : std::atan(std::sqrt(std::fabs(1 - c * c)) / c);
    // Positive when the second point lies counter-clockwise of the first. With (1, 0) and (-1, 1)
    // from the vertex, dot is -1, k is 1 and theta π/4, so the result is 3π/4. Exactly opposite
    // points have k = 0 and take the branch that gives π, not -π.
    const double k = ux * wy - uy * wx;
    if (k <= 0 && dot >= 0)
        theta = -theta;
    else if (k >= 0 && dot < 0)
        theta = pi - theta;
    else if (k <= 0 && dot < 0)
        theta = theta - pi;
    angle = theta;
    return true;
}

bool intersectlinesdbl(double &x, double &y, double &t, float x1, float y1, float x2, float y2, float x3,
                       float y3, float x4, float y4, double &u)
{
    const double dx21 = double(x2) - x1, dy21 = double(y2) - y1;
    const double dx43 = double(x4) - x3, dy43 = double(y4) - y3;
    const double dx31 = double(x3) - x1, dy31 = double(y3) - y1;
    const double d = dx21 * dy43 - dy21 * dx43;
    // Parallel lines, and segments too short for this fixed limit, leave x, y, t and u as they
    // were.
    if (std::fabs(d) <= 0.001)
        return false;
    // t and u are the shares of the way along the first and the second segment; outside 0..1 the
    // lines meet beyond the segment's ends. For (0, 0)-(10, 0) and (5, -5)-(5, 5) d is 100, both
    // shares are 0.5 and the point is (5, 0).
    t = (dy43 * dx31 - dx43 * dy31) / d;
    u = (dy21 * dx31 - dx21 * dy31) / d;
    x = x1 + dx21 * t;
    y = y1 + dy21 * t;
    return true;
}

double distancedbl(float x1, float y1, float x2, float y2)
{
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    return std::sqrt(dx * dx + dy * dy);
}

int32_t textint(std::string_view text)
{
    return valint(text);
}

float textsingle(std::string_view text)
{
    return valsingle(text);
}

double textdouble(std::string_view text)
{
    // Blanks are trimmed here, while textint and textsingle pass the text on as it is.
    return valdouble(trimblanks(text));
}

int32_t strtointor(std::string_view text, int32_t def)
{
    return safestrtoint(text, def);
}

double strtodoubleor(std::string_view text, double def)
{
    return safestrtodouble(text, def);
}

float strtosingleor(std::string_view text, float def)
{
    return safestrtosingle(text, def);
}

std::string fillchars(int count, char character)
{
    return blanks(count, character);
}

std::string shortpadleft(std::string_view text, int width)
{
    return leftpad(text, width);
}

std::string stripright(std::string_view text)
{
    return rtrim(text);
}

std::string stripleft(std::string_view text)
{
    return ltrim(text);
}

std::string stripspaces(std::string_view text)
{
    return trimblanks(text);
}

void cuttoken(std::string &line, char separator, std::string &token)
{
    nexttoken(line, separator, token);
}

std::string smallroman(int32_t n)
{
    // 1994 leaves 994, whose digits 9, 9 and 4 are turned one by one with the letters of their
    // place.
    const int32_t v = n % 1000;
    return romandigit(v / 100, 'C', 'D', 'M') + romandigit(v / 10 % 10, 'X', 'L', 'C') +
           romandigit(v % 10, 'I', 'V', 'X');
}

std::string romandigitsmall(int digit, char one, char five, char ten)
{
    return romandigit(digit, one, five, ten);
}

std::string todaystr()
{
    return datetext();
}

std::string addresstext(std::string_view place, std::string_view streetkind, std::string_view streetname,
                        std::string_view number, std::string_view block, std::string_view entrance,
                        std::string_view floor, std::string_view flat)
{
    std::string text = trimblanks(place);
    // Kind and name are trimmed and joined with nothing between them.
    const std::string street = trimblanks(streetkind) + trimblanks(streetname);
    if (!street.empty()) {
        if (!text.empty())
            text += ", ";
        text += street;
    }
    // Tested after trimming, so a "0" among blanks is left out too: place "A", number "0" and flat
    // " 7 " give "A ап.7".
    auto given = [](const std::string &part) { return !part.empty() && part != "0"; };
    const std::string num = trimblanks(number);
    if (given(num)) {
        if (!text.empty())
            text += ' ';
        text += std::string("№ "_w) + num;
    }
    // The labels bring their own leading blank, so the loop adds no separator.
    const std::pair<std::string_view, std::string_view> rest[] = {
        {" бл."_w, block}, {" вх."_w, entrance}, {" ет."_w, floor}, {" ап."_w, flat}};
    for (const auto &[label, value] : rest) {
        const std::string v = trimblanks(value);
        if (given(v))
            text += std::string(label) + v;
    }
    return text;
}

float greater(float a, float b)
{
    return a > b ? a : b;
}

float lesser(float a, float b)
{
    return a < b ? a : b;
}

int signof(float x)
{
    return x > 0 ? 1 : x < 0 ? -1 : 0;
}

bool filepresent(const std::string &path)
{
    return fileexist(path);
}

std::filesystem::path programfolder()
{
    if (!programfolderoverride.empty())
        return programfolderoverride;
    std::error_code ec;
    // On Linux this link names the running executable. When it cannot be read, the current folder
    // serves instead.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

void setprogramfolder(const std::filesystem::path &folder)
{
    // An empty path brings back the executable's folder.
    programfolderoverride = folder;
}

std::string RuntimeErrorText(int code)
{
    if (code == 0)
        return {};
    std::string text = intstr(code, 3) + " " + std::string(runtimetext(code));
    if (text.size() > 34)
        text.resize(34);
    return text;
}

void reporterror(int code, std::string_view prefix)
{
    // The blank is added even after a prefix that ends in one, as that of runtimeerrorexit does;
    // onfatalsignal writes the same two blanks.
    if (code != 0)
        confirmok(std::string(prefix) + " " + RuntimeErrorText(code));
}

std::size_t runerrorline(char *buf, std::size_t size, int code, int year, int month, int day)
{
    tfixedwriter w{buf, size};
    w.putint(day, 2, '0');
    w.put(".");
    w.putint(month, 2, '0');
    w.put(".");
    w.putint(year, 0, ' ');
    w.put(" г. "_w);
    // Code 0 stops after the date. onfatalsignal uses the length of that shorter line to skip the
    // date in the full one, so "05.03.2024 г. 216 General Protection fault" is shown from 216 on.
    if (code != 0) {
        w.putint(code, 3, ' ');
        w.put(" ");
        w.put(runtimetext(code));
    }
    return std::min<std::size_t>(w.len, size);
}

std::string runerrorline(int code)
{
    return todaystr() + " " + RuntimeErrorText(code);
}

std::filesystem::path runlogpath()
{
    // Builds strings, so a signal handler cannot call it; installruntimeerrorhandler stores the
    // result in advance.
    return findpath(userfile(tuserfolder::data, "Jorb.err"));
}

void appendrunlograw(const char *path, const char *line, std::size_t length)
{
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // Lines end as the program's other text files do.
    const char eol[] = "\r\n";
    // The line end follows only a completely written line. Just open, write and close are called,
    // which POSIX allows inside a signal handler.
    bool ok = ::write(fd, line, length) == static_cast<ssize_t>(length);
    if (ok)
        (void)!::write(fd, eol, 2);
    ::close(fd);
}

void appendrunlog(std::string_view line)
{
    const std::string path = runlogpath().string();
    // The length goes along because a string_view need not end in a null character.
    appendrunlograw(path.c_str(), line.data(), line.size());
}
