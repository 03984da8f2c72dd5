// The page stream of a generated report: pages of items placed in millimetres
// from the top-left corner of the paper. Every output (printer, PDF, preview,
// HTML, RTF, plain text, snapshot file) renders this one model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace report
{

enum class Align : uint8_t { left, center, right };

struct Font {
    std::string name = "MS Sans Serif";
    double size = 8; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const Font &) const = default;
};

// Colours are 0xRRGGBB; a fill of nofill leaves the inside unpainted.
constexpr uint32_t black = 0x000000;
constexpr uint32_t nofill = 0xFFFFFFFF;

// A grey of the given per cent of black, as the shading of table sections.
uint32_t shade(double percent);

struct Item {
    enum class Kind : uint8_t { text, line, rect, image };
    Kind kind = Kind::text;
    // text, rect, image: the box; line: from (x, y) to (x + w, y + h).
    double x = 0, y = 0, w = 0, h = 0;
    // text: Windows-1251 bytes, aligned inside the box horizontally, its top
    // at the box's top; clipped to the box when clip is set.
    std::string text;
    Font font;
    Align align = Align::left;
    bool clip = false;
    uint32_t color = black; // text colour or pen colour
    double pen = 0;         // pen width in mm; 0 is the thinnest line the device draws
    uint32_t fill = nofill; // rect only
    std::string image;      // image only: the encoded picture (PNG)

    bool operator==(const Item &) const = default;
};

struct Page {
    double width = 210;  // mm
    double height = 297; // mm
    std::vector<Item> items;

    bool operator==(const Page &) const = default;
};

struct Document {
    std::string title;
    std::vector<Page> pages;

    bool operator==(const Document &) const = default;
};

// The text items of a page in reading order: by line (tops closer than half a
// millimetre are one line), then from left to right. Each line is a list of
// item indexes.
std::vector<std::vector<size_t>> textlines(const Page &page);

} // namespace report
