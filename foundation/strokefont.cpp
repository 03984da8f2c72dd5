/*
 * Loads stroke fonts from .chr files into one shared table and draws or measures their characters
 * on a map canvas. Text fonts fill the first records and symbol fonts follow. Loading checks a
 * file as a whole and replaces a record only on success. Drawing and measuring look up the font,
 * let tstrokereader turn its 16-bit words into strokes, and scale these by the font height, so
 * that sizes are given per character height. Upright characters go through drawplain and turned
 * ones through drawmatrix.
 */
#include "foundation/strokefont.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/objects.h"
#include "foundation/realcanvas.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace
{

// Built on first use and never resized, so references handed out by the lookup functions stay
// valid for the rest of the run.
std::array<tstrokefont, fontrecordcount> &fonttable()
{
    static std::array<tstrokefont, fontrecordcount> table;
    return table;
}

std::string missingmessage(const std::string &name)
{
    return std::string("Файла "_w) + name + ".chr" + std::string(" не е намерен."_w);
}

std::string damagedmessage(const std::string &name)
{
    return std::string("Файла "_w) + name + ".chr" + std::string(" е повреден."_w);
}

// Reads the low seven bits as a signed number from -64 to 63: 0x3F is 63, 0x40 is -64 and 0x7F is
// -1. The top bit is dropped, as it belongs to the stroke's operation.
int seven(uint8_t b)
{
    int v = b & 0x7F;
    return v >= 64 ? v - 128 : v;
}

// Low byte first. There is no range check here, so the caller must know that at + 1 lies inside
// the span.
unsigned word16(std::span<const uint8_t> b, size_t at)
{
    return b[at] | (unsigned(b[at + 1]) << 8);
}

// The one division every routine makes; only a record that was never loaded has no height.
double fontunit(const tstrokefont &f)
{
    return f.height > 0 ? f.height : 1.0;
}

// The executable's folder, ending in a separator.
std::string programfolder()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable link the current folder is used, still with the separator that
    // loadfontsfrom needs.
    if (ec)
        return "./";
    std::string folder = enginepath(exe.parent_path());
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A font file cannot hold more than its 128-byte preamble and 64 KB of data:
// the rest of a longer file is never read.
constexpr size_t maxchrfile = 128 + 0x10000;

} // namespace

// Records count from 1 across both kinds of font. A number outside the table is reported as an
// error, unlike in textfont, which falls back to font 1, and symbolfont, which returns null.
tstrokefont &fontrecord(int record)
{
    if (record < 1 || record > fontrecordcount)
        collectionerror();
    return fonttable()[record - 1];
}

tstrokefont &textfont(int font)
{
    if (font < 1 || font > textfontcount)
        font = 1;
    return fonttable()[font - 1];
}

tstrokefont *symbolfont(int font)
{
    if (font < 1 || font > symbolfontcount)
        return nullptr;
    // Symbol fonts start right after the text fonts, so symbol font 1 is record textfontcount + 1.
    return &fonttable()[textfontcount + font - 1];
}

// ---- Loading ----

std::string readchrfont(tstrokefont &font, std::span<const uint8_t> bytes, const std::string &name,
                        bool symbol)
{
    if (bytes.size() < chrheadersize)
        return damagedmessage(name);
    // The font is built in a local object, so a damaged file leaves the caller's font as it was.
    tstrokefont f;
    f.symbol = symbol;
    std::copy(bytes.begin(), bytes.begin() + chrheadersize, f.header.begin());

    size_t k = 0;
    // The text at the start ends with the byte 0x1A, and the data size stands seven bytes after
    // it. If none is found, k stops at 128, which keeps the read within the header.
    while (k < 128 && bytes[k] != 0x1A)
        ++k;
    long datasize = long(word16(bytes, k + 7));
    long n = int16_t(word16(bytes, 129));
    long first = bytes[132];
    // The tables have 256 entries, one for each character code, so the last code first + n - 1
    // must not pass 255.
    if (n < 0 || first + n > 256)
        return damagedmessage(name);
    // In 16 bits this difference would wrap to a huge block.
    long strokebytes = datasize - 3 * n - 16;
    if (strokebytes < 0)
        return damagedmessage(name);
    size_t tables = chrheadersize + 3 * size_t(n);
    // The size stated in the file is checked against the bytes really present before the tables
    // are read.
    if (tables + size_t(strokebytes) > bytes.size())
        return damagedmessage(name);

    for (long i = 0; i < n; ++i) {
        // Offsets come first, two bytes each, then the widths, one byte each. Offsets are stored
        // in bytes and halved, because strokes is indexed by word.
        f.offsets[first + i] = uint16_t(word16(bytes, chrheadersize + 2 * i) / 2);
        f.widths[first + i] = bytes[chrheadersize + 2 * n + i];
    }
    f.strokesize = uint16_t(strokebytes);
    f.strokes.resize(size_t(strokebytes) / 2);
    for (size_t i = 0; i < f.strokes.size(); ++i)
        f.strokes[i] = uint16_t(word16(bytes, tables + 2 * i));
    // Text fonts carry their height as a signed byte, and one that is not positive is refused
    // because coordinates are divided by it. Symbol fonts use a fixed height.
    f.height = symbol ? symbolfontheight : float(int8_t(bytes[136]));
    if (!symbol && f.height <= 0)
        return damagedmessage(name);

    // Every defined character must end inside the data, so that drawing never
    // has to decide what a cut-off character was meant to be.
    for (int ch = 0; ch < 256; ++ch) {
        if (!f.defined(uint8_t(ch)))
            continue;
        tstrokereader reader(f, uint8_t(ch));
        tstroke s;
        // This ends for any data, since each call to next either takes at least one word or
        // finishes the character.
        while (reader.next(s)) {
        }
        if (reader.overrun())
            return damagedmessage(name);
    }
    font = std::move(f);
    return {};
}

std::string loadchrfont(tstrokefont &font, const std::string &name, bool symbol)
{
    std::filesystem::path path = findfile(name + ".chr");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return missingmessage(name);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return missingmessage(name);
    std::vector<uint8_t> bytes(maxchrfile);
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
    // A file shorter than the buffer sets the end and fail flags, which is the normal case, so
    // only bad counts as an error and gcount gives the true length.
    if (in.bad())
        return damagedmessage(name);
    bytes.resize(size_t(in.gcount()));
    return readchrfont(font, bytes, name, symbol);
}

// The folder must end in a separator, as file names are appended directly. Loading stops at the
// first failure and returns its message; fonts loaded before it stay in the table.
std::string loadfontsfrom(const std::string &folder)
{
    for (int i = 1; i <= textfontcount; ++i) {
        std::string message = loadchrfont(fontrecord(i), folder + "fon" + std::to_string(i), false);
        if (!message.empty())
            return message;
    }
    for (int i = 1; i <= symbolfontcount; ++i) {
        tstrokefont &f = fontrecord(textfontcount + i);
        std::string message = loadchrfont(f, folder + "sym" + std::to_string(i), true);
        if (!message.empty())
            return message;
        f.height = symbolfontheight;
    }
    return {};
}

std::string loadfonts()
{
    tenginevars &vars = enginevars();
    // The folder found is stored in the shared engine variables, so other users of workfolder see
    // it too; one that is already set is left alone.
    if (vars.workfolder.empty())
        vars.workfolder = programfolder();
    return loadfontsfrom(vars.workfolder);
}

// ---- Decoding ----

tstrokereader::tstrokereader(const tstrokefont &font, unsigned char ch) : font_(font), pos_(font.offsets[ch])
{
}

// Takes one stroke from the word list, or two words for an arc, and returns false at the zero end
// word or at the end of the data. Only the second case sets the overrun mark, by which readchrfont
// recognises a cut-off character.
bool tstrokereader::next(tstroke &s)
{
    const std::vector<uint16_t> &w = font_.strokes;
    if (done_)
        return false;
    if (pos_ >= w.size()) {
        done_ = overrun_ = true;
        return false;
    }
    uint16_t word = w[pos_++];
    if (word == 0) {
        done_ = true;
        return false;
    }
    uint8_t b0 = uint8_t(word & 0xFF), b1 = uint8_t(word >> 8);
    s = tstroke{};
    // The top bit of the low byte marks a point, and that of the high byte tells a drawn line from
    // a move. 0x8A85 draws to (5, 10), and 0x0A85 moves there.
    if (b0 & 0x80) {
        s.op = (b1 & 0x80) ? tstrokeop::draw : tstrokeop::move;
        s.x = seven(b0);
        s.y = seven(b1);
        return true;
    }
    s.radius = b0 & 0x7F;
    if (b1 == 0) {
        s.op = tstrokeop::circle;
        return true;
    }
    // Only symbol fonts have these one-word operations. They must be told apart before the arc
    // case, which would take the next word as angles and lose step with the data.
    if (font_.symbol && b1 != 1 && b1 != 4) {
        s.op = b1 == 2 ? tstrokeop::fillopen : b1 == 3 ? tstrokeop::fillclose : tstrokeop::skip;
        return true;
    }
    if (pos_ >= w.size()) {
        done_ = overrun_ = true;
        return false;
    }
    // The high byte is the start and the low byte the end. After 0x0105, the word 0x0040 makes an
    // arc of radius 5 from 0 to 64, which strokeangle turns into 90 degrees in a text font.
    uint16_t angles = w[pos_++];
    s.op = tstrokeop::arc;
    s.start = uint8_t(angles >> 8);
    s.end = uint8_t(angles & 0xFF);
    return true;
}

// A byte splits the circle into 256 parts. Symbol fonts spread it over 361 degrees, so that 255
// gives 359.6 and rounds to a full 360 in drawplain; a text font gives 358.6.
double strokeangle(const tstrokefont &font, uint8_t b)
{
    return b / 256.0 * (font.symbol ? 361.0 : 360.0);
}

// ---- Drawing ----

namespace
{

// A character at (x, y) with a scale per axis, as both drawtextchar and drawsymbol draw it.
void drawplain(trealcanvas &canvas, const tstrokefont &f, unsigned char ch, double x, double y, double scalex,
               double scaley)
{
    if (!f.defined(ch))
        return;
    const double h = fontunit(f);
    // The current point starts at the character's origin. Moves and draws carry it along, while
    // circles and arcs are centred on it and leave it in place.
    double cx = x, cy = y;
    bool first = true;
    tstrokereader reader(f, ch);
    tstroke s;
    while (reader.next(s)) {
        switch (s.op) {
        case tstrokeop::move:
        case tstrokeop::draw: {
            // Font units over height times scale: x = 5 in a font 20 high at scale 10 lies 2.5 map
            // units from the origin.
            double px = x + scalex * s.x / h, py = y + scaley * s.y / h;
            if (s.op == tstrokeop::draw)
                canvas.line(cx, cy, px, py);
            cx = px;
            cy = py;
            if (first) {
                canvas.moveto(px, py);
                first = false;
            }
            break;
        }
        case tstrokeop::circle:
            // The radius follows the x scale alone, so a circle stays round even when the two
            // scales differ.
            canvas.circle(cx, cy, s.radius * scalex / h);
            break;
        case tstrokeop::arc: {
            double start = strokeangle(f, s.start), end = strokeangle(f, s.end);
            if (f.symbol) {
                start = std::nearbyint(start);
                end = std::nearbyint(end);
            }
            canvas.arc(cx, cy, s.radius * scalex / h, start, end);
            break;
        }
        default:
            break;
        }
    }
}

void mappoint(const tmatrix &m, double u, double v, double &x, double &y)
{
    x = m.a * u + m.b * v + m.c;
    y = m.d * u + m.e * v + m.f;
}

// Through a matrix from font space (font units / height). Text characters pass
// over circles and arcs; symbols draw them.
void drawmatrix(trealcanvas &canvas, const tmatrix &m, const tstrokefont &f, unsigned char ch, tcolor color,
                bool curves, double circlescale)
{
    if (!f.defined(ch))
        return;
    const double h = fontunit(f);
    // The origin (0, 0) of font space maps to (c, f), so a character that starts with a draw
    // begins there.
    double cx = m.c, cy = m.f;
    double fx = 0, fy = 0;
    bool first = true;
    tstrokereader reader(f, ch);
    tstroke s;
    while (reader.next(s)) {
        switch (s.op) {
        case tstrokeop::move:
        case tstrokeop::draw: {
            // The point is kept in font space as well, because matrixarc maps its own points,
            // whereas circle needs the mapped centre.
            fx = s.x / h;
            fy = s.y / h;
            double px, py;
            mappoint(m, fx, fy, px, py);
            if (s.op == tstrokeop::draw)
                canvas.line(cx, cy, px, py);
            cx = px;
            cy = py;
            if (first) {
                canvas.moveto(px, py);
                first = false;
            }
            break;
        }
        case tstrokeop::circle:
            if (curves)
                canvas.circle(cx, cy, s.radius * circlescale / h);
            break;
        case tstrokeop::arc:
            if (curves)
                matrixarc(canvas, m, color, fx, fy, s.radius / h, strokeangle(f, s.start),
                          strokeangle(f, s.end));
            break;
        default:
            break;
        }
    }
}

tfloatrect charbounds(const tstrokefont *f, unsigned char ch, double x, double y, double scalex,
                      double scaley)
{
    tfloatrect r;
    // The box begins as the origin itself, so the result contains (x, y), and an undefined
    // character or a null font yields just that point.
    r.init(float(x), float(y), float(x), float(y));
    if (!f || !f->defined(ch))
        return r;
    const double h = fontunit(*f);
    double cx = x, cy = y;
    tstrokereader reader(*f, ch);
    tstroke s;
    while (reader.next(s)) {
        if (s.op == tstrokeop::move || s.op == tstrokeop::draw) {
            cx = x + scalex * s.x / h;
            cy = y + scaley * s.y / h;
            r.extend(float(cx), float(cy));
        } else {
            // An arc counts as its full circle, so the box may be larger than the ink but does not
            // cut it off.
            double rr = s.radius * scalex / h;
            r.unionwith(floatrect(float(cx - rr), float(cy - rr), float(cx + rr), float(cy + rr)));
        }
    }
    return r;
}

} // namespace

// The width is a share of the character height, free of any drawing scale: 12 units in a font 24
// high gives 0.5.
float textcharwidth(int font, unsigned char ch)
{
    const tstrokefont &f = textfont(font);
    return float(f.widths[ch] / fontunit(f));
}

float textstrwidth(int font, std::string_view text)
{
    const tstrokefont &f = textfont(font);
    long sum = 0;
    for (char c : text)
        sum += f.widths[uint8_t(c)];
    return float(sum / fontunit(f));
}

void drawtextchar(trealcanvas &canvas, unsigned char ch, tcolor color, double x, double y, double scalex,
                  double scaley, int font)
{
    canvas.setcolor(color);
    drawplain(canvas, textfont(font), ch, x, y, scalex, scaley);
}

void drawrotchar(trealcanvas &canvas, const tmatrix &m, unsigned char ch, tcolor color, int font)
{
    canvas.setcolor(color);
    drawmatrix(canvas, m, textfont(font), ch, color, false, 0);
}

void drawtextstr(trealcanvas &canvas, std::string_view text, tcolor color, double x, double y, double scalex,
                 double scaley, double spacing, int font)
{
    // Characters stand at a fixed pitch and the width table is not used. Spacing 0.5 at scale 10
    // puts them 15 units apart.
    const double pitch = (spacing + 1) * scalex;
    for (size_t i = 0; i < text.size(); ++i)
        drawtextchar(canvas, uint8_t(text[i]), color, x + double(i) * pitch, y, scalex, scaley, font);
}

tfloatrect textcharbounds(unsigned char ch, int font, double x, double y, double scalex, double scaley)
{
    return charbounds(&textfont(font), ch, x, y, scalex, scaley);
}

tfloatrect textstrbounds(std::string_view text, int font, double x, double y, double scalex, double scaley,
                         double spacing)
{
    tfloatrect r;
    r.init(float(x), float(y), float(x), float(y));
    // Must stay the same pitch as in drawtextstr, or the box would no longer fit the drawn text.
    // No spacing is added after the last character.
    const double pitch = (spacing + 1) * scalex;
    for (size_t i = 0; i < text.size(); ++i)
        r.unionwith(textcharbounds(uint8_t(text[i]), font, x + double(i) * pitch, y, scalex, scaley));
    return r;
}

void drawsymbol(trealcanvas &canvas, unsigned char ch, int font, double x, double y, double scalex,
                double scaley, tcolor color)
{
    try {
        // The colour is set before the checks, so the pen changes even when code 0 or an unknown
        // font draws nothing.
        canvas.setcolor(color);
        const tstrokefont *f = symbolfont(font);
        if (ch == 0 || !f)
            return;
        drawplain(canvas, *f, ch, x, y, scalex, scaley);
    } catch (const std::exception &) {
        // A sign that cannot be drawn leaves the rest of the map to be drawn.
    }
}

void drawrotsymbol(trealcanvas &canvas, const tmatrix &m, unsigned char ch, double circlescale, int font,
                   tcolor color)
{
    canvas.setcolor(color);
    const tstrokefont *f = symbolfont(font);
    if (ch == 0 || !f)
        return;
    drawmatrix(canvas, m, *f, ch, color, true, circlescale);
}

// Code 0 leaves bounds as the caller had it, while an unknown font reduces it to the point (x, y).
void symbolbounds(unsigned char ch, int font, double x, double y, double scalex, double scaley,
                  tfloatrect &bounds)
{
    if (ch == 0)
        return;
    try {
        bounds = charbounds(symbolfont(font), ch, x, y, scalex, scaley);
    } catch (const std::exception &) {
    }
}

// Centre and radius are in font space and each point goes through the matrix, so a matrix with
// unequal scales or skew turns the arc into part of an ellipse, which a radius alone could not
// describe.
void matrixarc(trealcanvas &canvas, const tmatrix &m, tcolor color, double cx, double cy, double radius,
               double startangle, double endangle)
{
    canvas.setcolor(color);
    if (!std::isfinite(startangle) || !std::isfinite(endangle))
        return;
    // One subtraction of whole turns, the same as subtracting 360 until start <= end.
    if (startangle > endangle)
        startangle -= 360 * std::ceil((startangle - endangle) / 360);
    const double start = startangle * std::numbers::pi / 180, end = endangle * std::numbers::pi / 180;
    const double step = (end - start) / 36;
    const double cs = std::cos(step), sn = std::sin(step);
    double c = std::cos(start), s = std::sin(start);
    double px, py;
    mappoint(m, cx + radius * c, cy + radius * s, px, py);
    canvas.moveto(px, py);
    for (int i = 0; i < 36; ++i) {
        // Both new values need the old c and s, so they are held in c2 and s2 until the turn is
        // complete.
        double c2 = cs * c - sn * s, s2 = sn * c + cs * s;
        c = c2;
        s = s2;
        double nx, ny;
        mappoint(m, cx + radius * c, cy + radius * s, nx, ny);
        canvas.line(px, py, nx, ny);
        px = nx;
        py = ny;
    }
}
