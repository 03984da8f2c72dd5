/*
 * Builds a binary cadastral A file in memory, with functions that answer the identifiers and
 * counts a test can compare it with. Numbers and strings go through one little-endian byte writer,
 * whose current size serves as the file offset of whatever comes next. The grid arithmetic gives
 * each shared edge one number, so neighbouring properties refer to the same line record. The
 * offsets of lines, properties and sections are noted while these are written; the indexes and the
 * closing offset table repeat them, so they have to come last.
 */
#include "tests/tools/cadagen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

// Appends values low byte first whatever the machine: i16(0x0E) gives 0E 00. Only patch changes
// bytes already written.
class tout
{
  public:
    std::string bytes;

    void u8(int32_t v) { bytes.push_back(char(v & 0xFF)); }
    void i16(int32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    // Taking 64 bits lets unsigned 32-bit patterns and file offsets in without a sign change; the
    // low four bytes are kept, so -1 becomes four FF bytes.
    void i32(int64_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(int32_t(v >> (8 * i)));
    }
    void f32(float v) { i32(std::bit_cast<uint32_t>(v)); }
    void f64(double v)
    {
        const uint64_t b = std::bit_cast<uint64_t>(v);
        i32(int64_t(b & 0xFFFFFFFF));
        i32(int64_t(b >> 32));
    }
    // The length takes one byte, so the text has to stay within 255 bytes; an empty string is a
    // single zero byte.
    void str(const std::string &s)
    {
        u8(int32_t(s.size()));
        bytes += s;
    }
    void range(int32_t low, int32_t high)
    {
        u8(low);
        u8(high);
    }
    size_t size() const { return bytes.size(); }
    // The four bytes starting at this offset must already exist, since nothing is appended here.
    void patch(size_t at, size_t v)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    }
};

struct tgrid {
    int32_t cols, rows;
    // Horizontal edge (row r = 0..rows, column c) and vertical edge (row r,
    // column c = 0..cols), numbered from 1 in that order.
    int32_t h(int32_t r, int32_t c) const { return 1 + r * cols + c; }
    // Vertical numbers start after the (rows + 1) * cols horizontal ones. In a grid of 4 by 4, h
    // runs from 1 to 20, v(0, 0) is 21 and v(3, 4) is 40, which equals lines().
    int32_t v(int32_t r, int32_t c) const { return 1 + (rows + 1) * cols + r * (cols + 1) + c; }
    int32_t lines() const { return (rows + 1) * cols + rows * (cols + 1); }
};

tgrid gridof(const tcadagenoptions &o)
{
    // At least one cell keeps the divisor below from being zero. Ten properties give ceil(3.16) =
    // 4 columns and (10 + 3) / 4 = 3 rows; the two cells left over hold no property but still get
    // their edges.
    const int32_t n = std::max(o.properties, 1);
    tgrid g;
    g.cols = int32_t(std::ceil(std::sqrt(double(n))));
    g.rows = (n + g.cols - 1) / g.cols;
    return g;
}

} // namespace

std::string cadagenid(int32_t index)
{
    char buf[32];
    // Index 0 gives "1000100" after three spaces, and index 9999 starts region 2 with "2000100".
    std::snprintf(buf, sizeof buf, "%4d%04d00", index / 9999 + 1, index % 9999 + 1);
    return buf;
}

tcadagencounts cadagencounts(const tcadagenoptions &o)
{
    const tgrid g = gridof(o);
    tcadagencounts c;
    c.lines = g.lines();
    c.properties = o.properties;
    // Adding 9 before dividing by 10 rounds up, which matches a loop stepping by ten from 0: 16
    // properties have 2 own texts and, rounded the same way, 4 signs.
    c.texts = o.properties + (o.properties + 9) / 10;
    c.signs = (o.properties + 4) / 5;
    // Nodes are numbered from 0 row by row, cols + 1 to a row. cadagenfile repeats this test, so
    // the two must change together. A 4 by 4 grid has nodes 0, 4 ... 24, that is 7 points.
    for (int32_t r = 0; r <= g.rows; ++r)
        for (int32_t k = 0; k <= g.cols; ++k)
            c.points += (r * (g.cols + 1) + k) % 4 == 0;
    return c;
}

std::string cadagenfile(const tcadagenoptions &o)
{
    const int32_t v = o.version;
    const tgrid g = gridof(o);
    const float s = o.cell;
    tout out;
    char head[64];
    std::snprintf(head, sizeof head, "JORB V%d.%02d 01.02.2025 \xE3.\r\n", v / 100, v % 100);
    out.bytes = head;
    out.u8(4);
    out.str("TXR");
    // Together with the three letters these zeros fill ten bytes after the length byte.
    out.bytes.append(7, '\0');
    out.i32(1);
    if (v >= 614) {
        // Four bytes are reserved here and patched when the block is complete, so that they hold
        // the file offset just past it.
        const size_t end = out.size();
        out.i32(0);
        out.f32(0.1f);
        out.f32(1000);
        out.u8(0);
        out.f32(0);
        out.u8(0);
        out.u8(2);
        out.f32(1);
        // Older files end the block before the raster list.
        if (v >= 617) {
            out.u8(1);
            out.i32(0);
            out.i32(-1);
            out.i32(0);
        }
        out.patch(end, out.size());
    }
    for (const char *h : {"generated", "", "", ""})
        out.str(h);
    const float width = float(g.cols) * s, height = float(g.rows) * s;
    for (float f : {0.f, 0.f, width, height})
        out.f32(f);
    for (float f : {0.f, 0.f, width, 0.f, width, height, 0.f, height})
        out.f32(f);
    out.f64(o.originx);
    out.f64(o.originy);

    // Lines: every grid edge, type 1, three points.
    std::vector<size_t> lineat(size_t(g.lines()) + 1);
    // A section is a type, a record count and the records; a type of -1 ends the group.
    out.i16(1);
    out.i32(g.lines());
    const auto edge = [&](int32_t number, float x1, float y1, float x2, float y2) {
        // Noted before the first byte of the record, for the line index. Slot 0 of lineat stays
        // unused, as line numbers start at 1.
        lineat[size_t(number)] = out.size();
        if (v >= 617)
            out.range(0, 20);
        out.f32(0); // dash phase
        out.u8(1);  // byte A
        if (v <= 611)
            out.i16(number);
        else
            out.i32(number);
        out.u8(0);      // flag
        out.f32(0.18f); // width
        out.u8(0);      // byte B, inverted
        out.i16(0x0E);  // role flags
        if (v >= 621)
            out.u8(127);
        out.u8(0);
        out.i32(3);
        const float px[3] = {x1, (x1 + x2) / 2, x2}, py[3] = {y1, (y1 + y2) / 2, y2};
        for (int i = 0; i < 3; ++i) {
            out.f32(px[i]);
            out.f32(py[i]);
            out.i32(0);
            if (v >= 622)
                out.i32(0);
        }
    };
    // Horizontal edges first, row by row, is the order in which h and v count, so the records come
    // out numbered 1, 2, 3 and so on.
    for (int32_t r = 0; r <= g.rows; ++r)
        for (int32_t c = 0; c < g.cols; ++c)
            edge(g.h(r, c), float(c) * s, float(r) * s, float(c + 1) * s, float(r) * s);
    for (int32_t r = 0; r < g.rows; ++r)
        for (int32_t c = 0; c <= g.cols; ++c)
            edge(g.v(r, c), float(c) * s, float(r) * s, float(c) * s, float(r + 1) * s);
    out.i16(-1);

    // The properties in the district's first layer.
    const size_t contours = out.size();
    std::vector<size_t> propertyat;
    out.str(o.ekatte + "KE");
    out.f32(0);
    out.f32(0);
    for (int32_t i = 0; i < o.properties; ++i) {
        const int32_t r = i / g.cols, c = i % g.cols;
        propertyat.push_back(out.size());
        out.str(cadagenid(i));
        out.f32((float(c) + 0.5f) * s);
        out.f32((float(r) + 0.5f) * s);
        if (v >= 619) {
            for (int k = 0; k < 4; ++k)
                out.f32(0);
            out.i32(i);
        }
        out.u8(0);  // strip
        out.i16(0); // sub-number
        if (v >= 617)
            out.range(0, 20);
        if (v >= 621) {
            out.u8(127);
            out.i16(0);
        }
        out.u8(0); // no cuts
        // The ring goes round the cell, two edges along their own direction (1) and two against it
        // (0). Property 0 in a 4 by 4 grid has 1, 22, 5, 21, written after version 611 as 1, 22,
        // -5, -21.
        const int32_t ring[4][2] = {{g.h(r, c), 1}, {g.v(r, c + 1), 1}, {g.h(r + 1, c), 0}, {g.v(r, c), 0}};
        out.i16(4);
        for (const auto &link : ring) {
            if (v <= 611) {
                out.i16(link[0]);
                out.u8(link[1]);
            } else {
                out.i32(link[1] ? link[0] : -link[0]);
            }
        }
    }
    out.str("");
    out.str("");

    const auto textrecord = [&](float x, float y) {
        if (v >= 617)
            out.range(0, 20);
        out.f32(x);
        out.f32(y);
        out.u8(7);
        out.f32(0);
        out.f32(0);
        if (v >= 617)
            out.i16(0xFFFF);
        if (v >= 621)
            out.u8(127);
    };
    const size_t texts = out.size();
    out.i16(0);
    out.i32((o.properties + 9) / 10);
    for (int32_t i = 0; i < o.properties; i += 10) {
        textrecord((float(i % g.cols) + 0.3f) * s, (float(i / g.cols) + 0.3f) * s);
        for (float f : {1.5707964f, 0.f, 1.f, 1.f})
            out.f32(f);
        out.u8(4);
        out.u8(1);
        out.u8(1);
        out.str("own");
    }
    out.i16(5);
    out.i32(o.properties);
    for (int32_t i = 0; i < o.properties; ++i) {
        textrecord((float(i % g.cols) + 0.5f) * s, (float(i / g.cols) + 0.5f) * s);
        char number[16];
        std::snprintf(number, sizeof number, "%d", i % 9999 + 1);
        out.str(number);
    }
    out.i16(-1);

    const size_t signs = out.size();
    out.i16(10);
    out.i32((o.properties + 4) / 5);
    for (int32_t i = 0; i < o.properties; i += 5) {
        if (v >= 617)
            out.range(0, 20);
        out.f32((float(i % g.cols) + 0.7f) * s);
        out.f32((float(i / g.cols) + 0.7f) * s);
        out.f32(0);
        if (v >= 617) {
            out.f32(1);
            out.i16(0xFFFF);
        }
        if (v >= 621)
            out.u8(127);
    }
    out.i16(-1);

    const size_t points = out.size();
    // The count stands before the records, so it has to be known before the loop runs.
    const int32_t pointcount = cadagencounts(o).points;
    if (pointcount > 0) {
        out.i16(4);
        out.i32(pointcount);
        for (int32_t r = 0; r <= g.rows; ++r)
            for (int32_t k = 0; k <= g.cols; ++k) {
                const int32_t n = r * (g.cols + 1) + k;
                if (n % 4 != 0)
                    continue;
                const double x = double(k) * s, y = double(r) * s;
                if (v >= 617)
                    out.range(0, 20);
                if (v >= 620) {
                    char name[16];
                    std::snprintf(name, sizeof name, "%d", n + 1);
                    out.str(name);
                    // Zeros fill the name to ten characters: node 4 is "5" and nine zeros.
                    out.bytes.append(10 - std::string(name).size(), '\0');
                } else {
                    out.i32(n + 1);
                }
                if (v >= 623) {
                    out.f64(x);
                    out.f64(y);
                } else {
                    out.f32(float(x));
                    out.f32(float(y));
                }
                out.f32(float(n));
                out.u8(0);
                out.u8(0);
                if (v >= 617)
                    out.u8(0);
                if (v >= 623) {
                    for (int b = 0; b < 28; ++b)
                        out.u8(0);
                }
                if (v >= 617)
                    out.i16(0);
                if (v >= 621)
                    out.u8(127);
                if (v >= 623)
                    out.str("");
            }
    }
    out.i16(-1);

    out.str("generated");
    const size_t propertyindex = out.size();
    // This index stores the count less one, whereas the line index below stores the full count.
    out.i32(o.properties - 1);
    for (int32_t i = 0; i < o.properties; ++i) {
        const int32_t r = i / g.cols, c = i % g.cols;
        // The last digits of cadagenid without the region: property 5 gives 600, and property 9999
        // gives 100 again.
        out.i32((i % 9999 + 1) * 100);
        out.i32(int64_t(propertyat[size_t(i)]));
        for (float f : {float(c) * s, float(r) * s, float(c + 1) * s, float(r + 1) * s})
            out.f32(f);
    }
    const size_t lineindex = out.size();
    out.i32(g.lines());
    for (int32_t n = 1; n <= g.lines(); ++n) {
        out.i32(n);
        out.i32(int64_t(lineat[size_t(n)]));
        for (int k = 0; k < 4; ++k)
            out.f32(0);
        out.u8(1);
        out.i16(0x0E);
    }
    // With the four floats after them, the six offsets make a tail of 40 bytes.
    for (size_t offset : {texts, signs, points, propertyindex, lineindex, contours})
        out.i32(int64_t(offset));
    for (float f : {0.f, 0.f, width, height})
        out.f32(f);
    return out.bytes;
}
